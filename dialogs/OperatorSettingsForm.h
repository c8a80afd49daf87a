#pragma once
// The "Preferences" dialog: a list of the pages that apply to the session on the left, the chosen page on
// the right, "&OK", "&Cancel", "&Apply" and "&Help" below. The pages (SettingsPages*.cpp) fill their
// controls from the operator's preferences and the current-user settings, and Apply writes them back in a
// fixed order of steps. Every value is checked before anything is written: a refused value shows its page
// and control with the message, and the dialog applies nothing of that Apply.
// Main thread; modal; made, filled, shown and freed once per opening.

#include "dialogs/OperatorSettingsHost.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TDBUserPreferences;
class TDisplayColumn;
class TOperatorSettingsForm;

// The steps of Apply that pages take part in; a page validates and applies at the steps it owns.
enum TSettingsStep : uint8_t {
    ssLogging = 1,
    ssSecurity = 2,
    ssFontSize = 4,
    ssGeneral = 5,
    ssPredefinedFields = 6,
    ssAutoDialCheck = 7,
    ssPresence = 8,
    ssQueueOrder = 9,
    ssDirectoryLists = 10,
    ssAlternateLists = 11,
    ssFieldHeaders = 12,
    ssSecondarySort = 13,
    ssDialling = 14,
    ssTones = 15,
    ssDisplay = 16,
    ssTransfersAndSearch = 17,
    ssAlternatesAndPriorities = 18,
    ssLateralSearch = 20,
    ssDirectoryPrefs = 21,
    ssDirectoryGroups = 22,
    ssDirectoryRefresh = 23,
    ssPopupsAndMute = 24,
    ssRelatedDevices = 25,
    ssQueueColours = 26,
    ssCallPark = 27,
    ssLastStep = 30
};

// One page of the dialog.
class TSettingsPage : public QWidget {
    friend class TOperatorSettingsForm;

public:
    TSettingsPage(TOperatorSettingsForm& form, const char* name, const QString& caption, int32_t helpContext);

    const QString& Caption() const { return FCaption; }
    int32_t HelpContext() const { return FHelpContext; }
    // Whether the page is listed for this session.
    virtual bool Listed() const = 0;
    // Whether the page follows the right to change settings (all but Security and Server Details).
    virtual bool FollowsRights() const { return true; }
    // Whether the page goes grey while the publisher or the directory database is out of reach.
    virtual bool NeedsPublisher() const { return true; }
    // Takes the stored values into the controls.
    virtual void Fill() {}
    // Checks the values for the step; a refusal calls the form's Refuse and returns false.
    virtual bool Validate(TSettingsStep) { return true; }
    // Writes the values of the step.
    virtual void Apply(TSettingsStep) {}
    // The dialog closes (whatever button closed it).
    virtual void Closing() {}
    // Another page is about to be shown instead of this one.
    virtual void Leaving() {}
    // A renamed header is carried into the page's own copies of the column's caption.
    virtual void CaptionRenamed(const TDisplayColumn*, const QString&) {}

protected:
    QGroupBox* AddGroup(const QString& caption, const char* name = nullptr);
    // A check box in the layout whose clicks enable Apply.
    QCheckBox* AddCheck(QVBoxLayout* layout, const char* name, const QString& caption);
    // The layout of a group made by AddGroup.
    static QVBoxLayout* GroupLayout(QGroupBox* group);
    TDBUserPreferences& Prefs() const;
    const TSettingsSession& Session() const;
    bool CanChange() const;

    TOperatorSettingsForm& Form;
    QVBoxLayout* Layout = nullptr;

private:
    QString FCaption;
    int32_t FHelpContext;
};

class TOperatorSettingsForm : public QDialog {
public:
    // host outlives the dialog. The stores are the console's: the operator's preferences, the current-user
    // and all-users settings, which must exist.
    TOperatorSettingsForm(IOperatorSettingsHost& host, QWidget* parent = nullptr);
    ~TOperatorSettingsForm() override;

    // Fills every page; openedForSharing: the personal-group sharing action opened the dialog.
    void SetEnvironment(bool openedForSharing = false);
    // Validates and applies every page; false when a value was refused (nothing was applied then).
    bool ApplyChanges();

    IOperatorSettingsHost& Host() const { return FHost; }
    const TSettingsSession& Session() const { return FSession; }
    bool CanChangeSettings() const { return FCanChangeSettings; }
    // True while the pages take the stored values: changes then enable nothing.
    bool Filling() const { return FFilling; }
    // A control was changed: "&Apply" is enabled (not while filling).
    void Changed();
    // Shows the page and control of a refused value with its message; always false.
    bool Refuse(TSettingsPage* page, QWidget* control, const QString& text);
    // A question with Yes and No; true for Yes.
    bool Confirm(const QString& text);
    // An information box with OK.
    void Inform(const QString& text);
    // Enables or disables a control with all its children.
    static void SetControlState(QWidget* control, bool enabled);
    // A connection came or went: the Server Details page's controls are enabled again, under the update
    // flag (the page is never listed, but stays filled and usable).
    void SetServerTabEnabledState();

    // The listed pages in order, and the one shown.
    std::vector<TSettingsPage*> ListedPages() const;
    TSettingsPage* ActivePage() const;
    // The caption shown for the column in every list and combo of the dialog, and in every page's copies.
    void ChangeItemText(const TDisplayColumn* column, const QString& text);
    void ShowPage(TSettingsPage* page);
    TSettingsPage* Page(const QString& caption) const;
    QPushButton* ApplyButton() const { return FApplyBtn; }
    QPushButton* OkButton() const { return FOkBtn; }
    QPushButton* CancelButton() const { return FCancelBtn; }
    // The message shown on the sort-order change (step 28) is due.
    void SetLogoutNoticeDue() { FLogoutNoticeDue = true; }

    // Shared by the Directory, Contact Sidebar and Field Headers pages for one Apply: the directory
    // preferences changed; headers were renamed, so every directory tab takes the new captions; the side
    // bar's options, written while the directory preferences are held.
    bool DirectoryPrefsChanged = false;
    bool DirectoryCaptionRefresh = false;
    std::function<void()> ApplyContactSideBar;

    void ApplyBtnClick();
    void OkBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void AddPage(TSettingsPage* page);
    void SetupPageControl(bool openedForSharing);
    void PreferencesListBoxClick();
    bool ValidateAll();

    IOperatorSettingsHost& FHost;
    TSettingsSession FSession;
    std::vector<TSettingsPage*> FPages;
    QListWidget* FPageList = nullptr;
    QLabel* FPageLabel = nullptr;
    QStackedWidget* FStack = nullptr;
    QPushButton* FOkBtn = nullptr;
    QPushButton* FCancelBtn = nullptr;
    QPushButton* FApplyBtn = nullptr;
    QPushButton* FHelpBtn = nullptr;
    TSettingsPage* FShownPage = nullptr;
    bool FCanChangeSettings = false;
    bool FFilling = false;
    bool FLogoutNoticeDue = false;
    bool FClosed = false;
};

// The pages of each group, made in the order the dialog lists them (SettingsPages*.cpp).
namespace settingspages {
void AddGeneralPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages);
void AddCallPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages);
void AddContactPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages);
// The Directory and Contact Sidebar pages (SettingsPageDirectory.cpp, SettingsPageSideBar.cpp).
TSettingsPage* NewDirectoryPage(TOperatorSettingsForm& form);
TSettingsPage* NewContactSideBarPage(TOperatorSettingsForm& form);
void AddSystemPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages);
// The Personal Directory Groups page (SettingsPagePDGSharing.cpp).
TSettingsPage* NewPDGSharingPage(TOperatorSettingsForm& form);
} // namespace settingspages
