#pragma once
// The window that shows everything the console knows about one contact's availability before the
// operator calls or transfers to it: a summary of each presence source that applies, a page per source,
// the phone's lamp and the contact's notes; in its third mode only the alternate numbers.

#include "dialogs/AltNumbersFrame.h"
#include "settings/QelTypes.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class TCalendarFrame;
class TCallDeviceSnapShot;
class TCTIServer;
class TCustomBLFDevice;
class TCustomBLFResource;
class TCustomContactRepository;
class TCustomPresenceStatus;
class TPhoneDisplayObject;
class TPresenceStatusROFrame;

// The modes the window is opened in.
enum TPresenceWarningMode : int32_t {
    pwmAlternatesWithPresence = 1,
    pwmPresenceWarning = 2,
    pwmAlternatesOnly = 3,
};

// The pages besides the sources' own (which are their driver types).
constexpr int32_t kPresenceSummaryPage = -1;
constexpr int32_t kPresencePhonePage = -2;
constexpr int32_t kPresenceNotesPage = -3;

// The sources in the order the window lists them.
inline constexpr std::array<TDriverType, 6> kPresenceSourceOrder{dtXMPPonSite, dtHalcot,   dtUCMA,
                                                                 dtSkype,      dtCalendar, dtKeldry};

// The pages of the buttons list: "Phone" with a lamp, then each applicable source in display order,
// "Summary" first once there are two or more, "Contact Notes" always last.
QList<int32_t> GP_PresenceWarningPages(bool phone, const QList<TDriverType>& applicable);
// Where the first selection goes: "Summary" when present (the source after it in a VIOC role), else the
// first button.
int32_t GP_PresenceWarningFirstSelection(const QList<int32_t>& pages, bool viocRole);
// A source that starts applying is inserted after "Summary", "Phone" and the sources before it (with
// "Summary" put first); one that stops applying is deleted. Gives the row to select: "Summary" for a new
// source unless the operator already picked a button; the same position (or the last row) after a
// deletion; otherwise the current row.
int32_t GP_PresenceWarningSourceChanged(QList<int32_t>& pages, TDriverType source, bool applies,
                                        int32_t selected, bool userChose);
// The window's caption for a contact.
QString GP_PresenceWarningCaption(const QString& displayName, const QString& defaultStatusText,
                                  TPresenceWarningMode mode);

// What the window shows of a contact.
struct TPresenceWarningSubject {
    QString DisplayName;
    QString DefaultStatusText;                        // empty without a default presence status
    std::array<TCustomPresenceStatus*, 6> Statuses{}; // by driver type
    bool OwnSourceEnabled = false;
    bool HasPhone = false; // the extension has a lamp to show
    QString Notes;
    QString AbsentMessage;
    // The contact's extension (its number of type 1), not owned; none without one. Its lamp is watched
    // while the operator's lamp preference is on.
    TPhoneDisplayObject* Extension = nullptr;
    bool BLFPreference = false;
    QString ContactRef;
    // The alternate numbers: the operator's column set (nullptr: none) and what fills the rows.
    const TMultiLineDisplayColumnList* AlternateColumns = nullptr;
    TAltNumbersSource Alternates;
};

// What the window asks of the console for the extension's on-demand subscriptions: the CTI server link
// (none while there is none), the driver and partitions of the extension's resource group (false when the
// operator is not assigned that group), and whether the driver may monitor resources or devices.
struct TPresenceWarningLink {
    std::function<TCTIServer*()> CTIServer;
    std::function<bool(const TPhoneDisplayObject& extension, QString& driver, QString& partitions)> GroupOf;
    std::function<bool(const QString& driver)> CanMonitorResource;
    std::function<bool(const QString& driver)> CanMonitorDevice;
};

class TPresenceSetWarningForm : public QDialog {
public:
    explicit TPresenceSetWarningForm(QWidget* parent = nullptr);
    ~TPresenceSetWarningForm() override;

    // serialCall: the window opens as the warning that stopped a serial call (its call has entries and
    // waits on the presence check); only the serial call goes on from it.
    void SetEnvironment(const TPresenceWarningSubject& subject, TPresenceWarningMode mode,
                        bool viocRole = false, bool serialCall = false);
    // Refreshes the source of that status when it belongs to the contact shown.
    void UpdatePresenceStatus(TCustomPresenceStatus* status);
    // The shown contact's presence of that source changed: the window takes the contact's statuses,
    // default status text and the own source's switch as they are now and refreshes the source (its
    // button, page and summary panel) and the caption.
    void FollowContactPresence(const std::array<TCustomPresenceStatus*, 6>& statuses,
                               const QString& defaultStatusText, bool ownSourceEnabled, TDriverType source);
    // The second line of a button: the picture and text of its status or lamp (empty for the others).
    QString ButtonStatusText(int32_t row) const;
    // The picture of a presence status image (the window's pages and button rows show it).
    std::function<QPixmap(int32_t image)> StatusPicture;
    // Adds or removes the buttons of sources that started or stopped applying.
    void EnsureCorrectPresenceVisiblity();

    // The page of each button in order.
    QList<int32_t> Pages() const { return FPages; }
    int32_t SelectedPage() const;
    // The operator picks a button.
    void ChooseButton(int32_t row);

    // The phone side (PresenceWarningPhone.cpp). Re-evaluates the phone page for a lamp that changed (or
    // none): when it concerns the contact's extension, its state, its lines and its subscriptions.
    void RefreshPhoneStatus(TCustomBLFResource* resource);
    // A device the link freed: the subscriptions are closed and the phone page evaluated again.
    void Reset();
    // Closes the resource subscriptions the window opened and forgets the numbers it subscribed.
    void ClearSubscriptions();
    // The call of the selected line to pick up; none for another row or mode.
    TCallDeviceSnapShot* GetSelectedCall() const;
    // The window's contact, for the actions of its tool bar.
    TCustomContactRepository* Contact() const { return FContact; }
    // Whether lamp changes reach the window: prepared for a contact and not yet closed.
    bool Prepared() const { return FPrepared; }
    const QStringList& SubscribedNumbers() const { return FSubscribedNumbers; }
    const QStringList& SubscribedDrivers() const { return FSubscribedDrivers; }

    // The main window's call-control actions, shown on the tool bar in the given order.
    void SetCallControlActions(const QList<QAction*>& actions);
    // Browsing the directory behind the window with Ctrl+Up and Ctrl+Down: the list the keys go to, and
    // the subject of the contact selected there (false: none).
    std::function<QAbstractItemView*()> BrowseList;
    std::function<bool(TPresenceWarningSubject& subject, TCustomContactRepository*& contact)> BrowsedSubject;
    // Called when the selection of the lines list changes, after phone refreshes and once the window is
    // prepared.
    std::function<void()> OnButtonStates;
    // Set from the preparing until the window closes when it opened for a stopped serial call.
    bool SerialCall() const { return FSerialCall; }
    TPresenceWarningLink Link;
    // The picture of a lamp value (the window maps lamp values onto its pictures).
    std::function<QPixmap(int32_t image)> LampPicture;
    // Prepares the window for a contact (the mode-1 and mode-2 openings from the window).
    void SetContact(TCustomContactRepository* contact) { FContact = contact; }
    TPresenceWarningMode Mode() const { return FMode; }

    // The alternates side (PresenceWarningAlternates.cpp). Reloads the alternate numbers of that contact
    // when it is the window's.
    void RefreshAlternates(TCustomContactRepository* contact);
    // An assistant or alternate that went: its row leaves the list.
    void RemoveAlternate(const TCustomAlternateDisplayObject* alternate);
    // What the call-control actions work on: with the alternates list focused and a row selected, that
    // row's number and contact; with the list focused and nothing selected, nothing (false); otherwise
    // the window's contact and its preferred number.
    bool GetSelectedObject(TCustomContactRepository*& contact, TPhoneDisplayObject*& row,
                           QString& number) const;

    QLabel* WarningLabel = nullptr;
    QLabel* PresenceLabel = nullptr;
    QListWidget* ButtonsListView = nullptr;
    QStackedWidget* PresencePageControl = nullptr;
    std::array<TPresenceStatusROFrame*, 6> SourceFrames{};
    std::array<QLabel*, 6> SummaryTexts{};
    std::array<QLabel*, 6> SummaryImages{};
    QLabel* PhoneSummaryImage = nullptr;
    QPlainTextEdit* InformationMemo = nullptr;
    QPlainTextEdit* AbsentMessageMemo = nullptr;
    QPushButton* CloseButton = nullptr;
    TCalendarFrame* CalendarFrame = nullptr;
    QToolBar* CallControlActionToolBar = nullptr;
    // The phone page: the extension's lamp picture and text, the subscribed number and the lines.
    QLabel* PhoneStatusImage = nullptr;
    QLabel* PhoneStatusText = nullptr;
    QLabel* lbTechNo = nullptr;
    QTreeWidget* LinesEnhancedColumnsListView = nullptr;
    QLabel* PhoneSummaryText = nullptr;
    // The alternates section.
    QLabel* AlternatesLabel = nullptr;
    TAltNumbersFrame* AltNumbersFrame = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Applies(TDriverType source) const;
    void RebuildButtons(int32_t selected);
    void RefreshButtonRow(int32_t page);
    // The window's fonts at the configured size; the buttons list widens with the longest source caption.
    void SetupFont();
    void RefreshSource(TDriverType source);
    static QString PageCaption(int32_t page);
    void BuildPhonePage();
    void ShowSubject();
    void ClearLines();
    void EnsureCorrectDeviceVisibility(TCustomBLFResource* resource);
    void UpdateResourceLine(TCustomBLFDevice* device);
    // Opens the extension's on-demand subscriptions; may find the resource that shows it.
    void MonitorResource(TCustomBLFResource*& resource);
    bool RidSet() const;
    void ShowLampOf(TCustomBLFResource* resource);
    void Browse(bool keyUp);
    void ShowAlternates();

    TPresenceWarningSubject FSubject;
    TPresenceWarningMode FMode = pwmPresenceWarning;
    QList<int32_t> FPages;
    bool FUserChose = false;
    bool FInitialising = false;
    bool FViocRole = false;
    int32_t FButtonsWidth = 0; // as created
    QWidget* FPresenceSection = nullptr;
    QWidget* FSummaryPage = nullptr;
    QWidget* FPhonePage = nullptr;
    QWidget* FNotesPage = nullptr;
    TCustomContactRepository* FContact = nullptr;
    bool FPrepared = false;
    bool FSerialCall = false;
    bool FClosing = false;
    TCustomBLFResource* FPhoneResource = nullptr; // the extension's lamp shown on the phone page
    QStringList FSubscribedNumbers;               // sorted, without duplicates
    QStringList FSubscribedDrivers;               // sorted, without duplicates
    // The resource subscriptions opened, by driver, so that closing closes those alone.
    struct TOpenedSubscriptions;
    // Freed where the type is known (the constructor here must be able to free it too).
    struct TOpenedSubscriptionsDelete {
        void operator()(TOpenedSubscriptions* opened) const;
    };
    std::unique_ptr<TOpenedSubscriptions, TOpenedSubscriptionsDelete> FOpened;
    QHash<QString, TCustomBLFDevice*> FLineDevices; // the lines' devices by DDID
    bool FBrowsing = false;
};
