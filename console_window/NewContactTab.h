#pragma once
// The side bar's "Add Contact" tab: the operator types a new contact's fields into a two-column list,
// edited in place, with its notes, absent message and notes colour, and saves it; the add-contact helper
// sends it to the server. The tab shows only while the operator may add a contact to the directory of
// the active directory tab.
//
// The controls are made with the tab (they size the side bar even while the tab hides); its contents, the
// rows and the colour list's drawing, the first time it shows or they are wanted: the window starts with
// the side bar hidden, and an operator seldom adds a contact.
//
// Main thread.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAddContactHelper;
class TDirectoryArea;
class TListViewHelper;

// A region or resource repository group a new contact may be given.
struct TNewContactChoice {
    QString Name;
    QString Reference;
};

class TNewContactTab : public QWidget {
public:
    explicit TNewContactTab(TDirectoryArea& area, QWidget* parent = nullptr);
    ~TNewContactTab() override;

    // Whether the contents were made; called once they are.
    bool HasContents() const { return FContentsMade; }
    std::function<void()> OnContentsMade;
    // Showing the tab makes its contents first.
    void setVisible(bool visible) override;

    // Rebuilds the rows for the contact types the operator may add and the fields the side-bar
    // preferences list; keepValues: the values typed so far stay in their rows.
    void UpdateDisplayedFields(bool keepValues = false);
    // Leaving Selected Contact for this tab: an untouched new contact takes the type and number of the
    // selected current call when the directory has no contact selected.
    void PrefillFromCall();
    // A contact dropped on the tab: its values fill the rows, except its names and main extension.
    bool DropContact(const QString& contactRef);
    // The groups a new contact may join from the active directory tab; false when none (the tab hides).
    bool DirectoryTabChanged();
    void ResetNewContactDetails();
    // Shows the notes and the absent message as the side-bar preferences say (neither: no notes area).
    void UpdateNotesPanels(bool notes, bool absent);
    // The note that a new contact of a shared personal group can be changed by every operator sharing it.
    QLabel& SharedGroupNote() const { return *FSharedPDGNoteLabel; }
    void SavePngBitBtnClick();

    QTreeWidget& DetailsList() const { return *Contents().FList; }
    // The list, with or without its rows.
    QTreeWidget* ListWidget() const { return FList; }
    TListViewHelper& Helper() const { return *FHelper; }
    QPushButton& SaveButton() const { return *FSave; }
    QPushButton& CancelButton() const { return *FCancel; }
    QPlainTextEdit& InformationMemo() const { return *FInfoMemo; }
    QPlainTextEdit& AbsentMemo() const { return *FAbsentMemo; }
    QComboBox& NotesColour() const { return *Contents().FNotesColour; }
    // The row of a caption; nullptr when the list has none.
    QTreeWidgetItem* Row(const QString& caption) const;
    TAddContactHelper* AddHelper() const { return FAddHelper.get(); }

    // Error messages go through here (tests record them).
    std::function<void(const QString& text)> ShowError;
    // Brings the Selected Contact tab (false) or this tab (true) to the front.
    std::function<void(bool addTab)> ShowTab;
    // The regions and resource repository groups of the session; unassigned: only "None".
    std::function<std::vector<TNewContactChoice>()> Regions;
    std::function<std::vector<TNewContactChoice>()> ResourceGroups;
    // The entries offered for a region ("REGION_REF") or group ("RRG_PKID") field: sorted by name, "None"
    // (nothing stored) first.
    std::vector<TNewContactChoice> Choices(const QString& field) const;

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tab with its contents made.
    const TNewContactTab& Contents() const;
    void BuildControls();
    // The captions of the fields the rows show, in their order.
    QStringList ListedCaptions() const;
    void SetRowValues(QTreeWidgetItem* row, const QString& display, const QString& stored);
    QTreeWidgetItem* AddRow(const QString& caption, const QString& field, int index = -1);
    void ContactTypeChanged();
    void RowWritten(QTreeWidgetItem* row, bool changed);
    void ShowValue(QTreeWidgetItem* row) const;
    int32_t ContactType() const;
    void AddContactFailed(const QString& message);
    void AddContactFinished(bool success);

    TDirectoryArea& FArea;
    QLabel* FSharedPDGNoteLabel = nullptr;
    QTreeWidget* FList = nullptr;
    QComboBox* FNotesColour = nullptr;
    QPlainTextEdit* FInfoMemo = nullptr;
    QPlainTextEdit* FAbsentMemo = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FCancel = nullptr;
    TListViewHelper* FHelper = nullptr;
    QStringList FAllowedContactTypes;
    // The listed fields the rows were built for.
    QStringList FListed;
    QTreeWidgetItem* FContactTypeRow = nullptr;
    QTreeWidgetItem* FMainNumberRow = nullptr;
    std::unique_ptr<TAddContactHelper> FAddHelper;
    bool FResetting = false;
    bool FContentsMade = false;
};

class TDownloadedLists;
// The session's regions and resource repository groups offered on the window's Add Contact tab; nullptr
// when the session stops.
void GP_AttachNewContactLists(QWidget& window, const TDownloadedLists* lists);
