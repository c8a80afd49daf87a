#pragma once
// The status window: one telephone number of a contact inspected on its pages, chosen from a list of page
// buttons: the lines and calls of its device (a ringing call may be picked up), the contact's presence
// from each source (the console's own status may be amended), and the device's do-not-disturb and call
// forward settings. The lamps write their changes into it while it is open; presence changes arrive
// through the presence windows' interface. Main thread; the lock serialises the lamps' updates with the
// window's own handlers.

#include "call_handling/PresenceForms.h"
#include "ct_client/DirectoryRecords.h"
#include "cti/CTIServer.h"
#include "dialogs/AlternatePicking.h"
#include "dialogs/PresenceStatusFrames.h"
#include "presence/BLFResource.h"
#include "presence/PresenceServices.h"
#include "settings/QelTypes.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

class QAction;
class QDate;
class QPlainTextEdit;
class TCalendarFrame;
class TCTIServer;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomContactRepository;
class TCustomPresenceStatus;
class TPhoneDisplayObject;
class TPresenceStatus;

// The pages, in the numbering the main window's status actions open them with.
enum TStatusPage : int32_t { spCalls, spMessages, spPresence, spDevice, spCalendar };

// What the page buttons depend on.
struct TStatusPageFacts {
    bool HasResource = false;
    bool InternalUnmarkedMaySubscribe = false; // an internal number, not static, whose device may be watched
    bool DeviceFeatureRight = false;
    bool DisplayCallStatusRight = false;
    bool PagingAvailable = false;
    bool PresenceAvailable = false;
    bool PresenceSourceSubscribable = false; // a status other than the calendar's can be subscribed
    bool CalendarSubscribable = false;
    bool MessagesPage = false; // the window shows whisper-page messages
    bool CalendarPage = false; // the window shows the calendar
};
// The page buttons in order: "Device Features", "Calls", "Messages", "Presence", "Calendar", each when
// its facts allow it.
QList<TStatusPage> GP_StatusFormPages(const TStatusPageFacts& facts);

// What the window reads of the console when it is filled; the main window fills it in.
struct TStatusFormEnvironment {
    bool PresenceAvailable = false;
    bool DeviceFeatureRight = false;
    bool DisplayCallStatusRight = false;
    bool PresenceRight = false;
    bool PagingAvailable = false;
    QString OperatorExtension;
    QString OperatorDeviceRID;
    // The CT server's presence status definitions, in display order: the window's own copies, since the
    // console frees its definitions when its own presence source goes off, also while the window is open.
    std::vector<TPresenceStatus> Definitions;
    // The main window's current-call list is empty (a ringing call may be picked up only then).
    std::function<bool()> NoCurrentCalls = [] { return true; };
    // Picks the ringing call up; unassigned: nothing.
    std::function<void(const TCallDeviceSnapShot* call)> PickUp;
    // Takes a whisper-page message back by its reference; unassigned: nothing.
    std::function<void(const QString& reference)> Reclaim;
    // The small list picture of a resource number (message rows); a null pixmap shows none.
    std::function<QPixmap(int32_t id)> SmallImage;
    // The picture of a call state (a lamp value) at the list's icon size; a null pixmap shows none.
    std::function<QPixmap(int32_t image)> StatePicture;
    // The large picture of a lamp value (the amend page of a contact without an own status).
    std::function<QPixmap(int32_t image)> LargeStatePicture;
    // The configured image size of the lists (the font size step's), in pixels.
    int32_t ImageSize = 16;
    // The large picture of a presence image index (the presence and calendar pages).
    TPresenceImageSource LargeImages;
    // Opens the operator's calendar at a day; unassigned while it cannot be opened.
    std::function<void(const QDate& day)> ViewCalendar;
    // Opens a help context; unassigned: the Help button stays disabled.
    std::function<void(int32_t context)> Help;
    // The CTI server link while there is one, the operator's lamp preference, and whether a driver may
    // watch resources or devices on demand.
    std::function<TCTIServer*()> CTIServer;
    bool BLFPreference = false;
    std::function<bool(const QString& driver)> CanMonitorResource;
    std::function<bool(const QString& driver)> CanMonitorDevice;
    // Picks a call forward destination from the directory for the contact under the caption: the chosen
    // contact, nullptr when the operator cancelled. Unassigned: "..." stays hidden.
    std::function<TCustomContactRepository*(const QString& caption, TCustomContactRepository* contact)>
        PickForwardDestination;
};

// The name a call row shows for the other party: with the call's own name first (the contact matching
// priority of the contact's resource group begins with "P") the reported name, else the directory's; the
// directory is asked only when needed; "Unknown" when neither has one.
QString GP_StatusCallPartyName(bool callNameFirst, const QString& reported,
                               const std::function<QString()>& directoryName);
// The help context of a status window page; for the presence page that of its shown source (a driver
// type, or -1 for the amend page). 0: none.
int32_t GP_StatusPageHelpContext(TStatusPage page, int32_t presenceSource);

class TStatusForm : public QDialog,
                    public IBLFStatusWindow,
                    private IBLFStatusWindowHost,
                    private IPresenceForms {
public:
    explicit TStatusForm(TStatusFormEnvironment environment, QWidget* parent = nullptr);
    ~TStatusForm() override;
    // A forward or do-not-disturb request failed: the Device page may be edited again.
    void SetFWDFailure();

protected:
    void done(int result) override;

public:
    void SetEnvironment(int32_t page, TCustomContactRepository* contact, TPhoneDisplayObject* row);

    // IBLFStatusWindow
    const TCustomBLFResource* ShownResource() const override { return FResource; }
    void Lock() override { FLock.lock(); }
    void UnLock() override { FLock.unlock(); }
    void UpdateDeviceFeatures(TCustomBLFResource* resource) override;
    void UpdateCall(TCallDeviceSnapShot* call) override;
    void UpdateMessage(TCustomBLFResource* resource, TMessageDeviceSnapShot* message) override;

    void UpdateResourceLine(TCustomBLFDevice* device);
    void UpdateLineForwardInfo(TCustomBLFDevice* device);
    void RefreshSnapShotCount();
    void SetButtonStates();
    // A changed presence status of the window's contact.
    void UpdatePresenceStatus(TCustomPresenceStatus* status);
    void RefreshAllPresence();

    // The page shown; the button list's order.
    TStatusPage CurrentPage() const;
    QList<TStatusPage> Pages() const;

    QListWidget* ButtonsListView = nullptr;
    QStackedWidget* StatusPageControl = nullptr;
    QGroupBox* PageGroupBox = nullptr;
    QListWidget* LinesListBox = nullptr;
    QTreeWidget* CallsListView = nullptr;
    QTabWidget* PresencePageControl = nullptr;
    TPresenceStatusROFrame* PresenceROFrame = nullptr;
    TPresenceStatusAmendFrame* PresenceStatusAmendFrame = nullptr;
    // The read-only pages of the other sources, by driver type (the calendar and own source have none).
    std::array<TPresenceStatusROFrame*, kDriverTypeCount> RemoteFrames{};
    QPushButton* PresenceEditButton = nullptr;
    QPushButton* PresenceApplyButton = nullptr;
    QPushButton* PresenceCancelButton = nullptr;
    QLabel* DNDDisabledLabel = nullptr;
    QComboBox* DNDCombo = nullptr;
    QPushButton* DeviceEditButton = nullptr;
    QPushButton* DeviceApplyButton = nullptr;
    QPushButton* DeviceCancelButton = nullptr;
    QTreeWidget* CallFWDAllListView = nullptr;
    QLineEdit* CallFwdAllFilterAlignEdit = nullptr;
    QLabel* DestinationLabel = nullptr;
    QPushButton* CallFwdAllBrowseButton = nullptr;
    QPushButton* OKButton = nullptr;
    QAction* AnswerAction = nullptr;
    QListWidget* MessagesListBox = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;
    QAction* ReclaimMsgAction = nullptr;
    TCalendarFrame* CalendarFrame = nullptr;
    QPushButton* HelpButton = nullptr;

private:
    // IBLFStatusWindowHost
    IBLFStatusWindow* StatusWindow() override { return this; }
    // IPresenceForms: the window's own contact; every other change goes on to the windows before it.
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override;

    QWidget* MakeCallsPage();
    QWidget* MakePresencePage();
    QWidget* MakeDevicePage();
    QWidget* MakeMessagesPage();
    QWidget* MakeCalendarPage();
    void ReclaimMsgActionExecute();
    TMessageDeviceSnapShot* SelectedMessage() const;
    void ShowSelectedMessage();
    void HelpClick();
    int32_t ShownPresenceSource() const;
    void AddPageButton(TStatusPage page);
    void RemovePageButton(TStatusPage page);
    void InsertPresenceButton();
    void SelectPage(TStatusPage page);
    void ShowSelectedPage();
    TCustomPresenceStatus* ContactStatus(int32_t driverType) const;
    void ShowPresenceReadOnly();
    void PresenceEditClick();
    void PresenceApplyClick();
    void PresenceCancelClick();
    void FillOwnReadOnlyFrame();
    void ShowLineCalls();
    TCustomBLFDevice* SelectedLineDevice() const;
    TCallDeviceSnapShot* SelectedCall() const;
    // The contact's resource group puts the call's own name before the directory's.
    bool CallNameFirst() const;
    void AnswerActionExecute();
    void SetDefaultButton();
    // Device edit mode: the static lamp device a number's features are changed on, entering and leaving
    // the mode, and the changes sent.
    TCustomBLFResource* EditableDevice() const;
    // The number's device watched on demand through the CTI server link while the window is open.
    void OpenOnDemandSubscription(TCTIServer& cti, bool& maySubscribe);
    void CloseOnDemandSubscription();
    // Sends an edit of a device watched through the CTI server link; false when it was not sent.
    bool ApplyOnDemandDND(TCustomBLFResource& resource, bool on);
    bool ApplyOnDemandForward(TCustomBLFResource& resource, const QString& number);
    // The device of a forward row; its stored immediate destination.
    TCustomBLFDevice* ForwardRowDevice(const QTreeWidgetItem* item) const;
    static QString StoredForward(const TCustomBLFDevice* device);
    void DeviceEditClick();
    void LeaveDeviceEdit();
    // While changes are on their way the panel is read-only; a refusal makes it editable again.
    void SetDevicePanelReadOnly(bool readOnly);
    void DeviceChanged();
    void DeviceApplyClick();
    // "...": the forward destination picked from the directory.
    void ForwardBrowseClick();
    void ForwardBrowseStates();

    TStatusFormEnvironment FEnv;
    std::recursive_mutex FLock;
    TCustomBLFResource* FResource = nullptr;
    TPhoneDisplayObject* FPhoneRow = nullptr;
    TCustomContactRepository* FContact = nullptr;
    QString FNumber;
    bool FUpdating = false;
    // Which presence pages exist (own read-only page and the remote sources), by driver type.
    std::array<bool, kDriverTypeCount> FPresencePageVisible{};
    std::array<QWidget*, kDriverTypeCount> FPresenceTabs{};
    QWidget* FAmendTab = nullptr;
    bool FAmending = false;
    bool FDeviceEditing = false;
    bool FDNDChanged = false;
    bool FForwardChanged = false;
    bool FDevicePanelReadOnly = false;
    // The devices shown as lines, in the order of LinesListBox.
    QList<TCustomBLFDevice*> FLines;
    IBLFStatusWindowHost* FPreviousHost = nullptr;
    IPresenceForms* FPreviousForms = nullptr;
    // The resource each listed message belongs to, by message reference.
    QHash<QString, TCustomBLFResource*> FMessageOwners;
    int32_t FCallRowHeight = 0;
    // The CTI driver of the contact's resource group, and whether the window opened a resource
    // subscription for the number.
    QString FDriver;
    bool FSubscriptionOpened = false;
    std::vector<TDeviceSubscription> FOpenedRequests;
};
