#pragma once
// Whether each call-control and contact action may run, worked out in one place from the selected call,
// the operator's other calls, the selected contact and number, the focused list and the operator's login
// and rights. The result is a plain table keyed by action name; the window applies it to its actions.

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

class TExtensionDetails;
class TLocalCall;
class TServiceQCall;
class TSpeedDial;

// The directory's side of the states: its tabs and the operator's rights over personal directory groups.
struct TDirectoryFacts {
    bool Closing = false;      // the window is closing: nothing changes
    bool MainTabActive = true; // the all-contacts tab, or no directory tab at all
    int32_t OpenTabs = 0;
    bool TabGroupOfOtherUser = false; // the active tab's group belongs to another user
    bool MayDeleteGroups = false;     // the group-delete right
    bool MayShareGroups = false;      // the group-sharing right
    bool ConnectedToPublisher = false;
    QStringList SharedWith; // the users the operator's groups are shared with
    QString OwnReference;   // the operator's client reference
    bool LateralSearch = false;

    bool operator==(const TDirectoryFacts&) const = default;
};

// The selected contact's presence, as the presence-source actions read it. A source's status is usable
// when the contact's setting for it is on, the source's driver is active and a status has come in.
struct TPresenceFacts {
    bool PresenceAvailable = false; // presence is available to the operator at all
    bool CalendarUsable = false;
    bool IMUsable = false;      // the local instant-messaging client's status
    int32_t IMAvailability = 0; // its availability state; 2 online
    bool RemoteSourceAllowed = false;
    bool OtherSourceUsable = false; // a usable status from one of the on-site, hosted or unified sources

    bool operator==(const TPresenceFacts&) const = default;
};

// What the states are worked out from. The window fills the selection and focus part; the call part comes
// from GP_FillCallFacts.
struct TToolButtonFacts {
    QSet<QString> Visible; // the actions shown now
    bool ContextMenuShowing = false;
    bool LoggedIn = false;

    // The selected contact and number row.
    bool HasContact = false;
    bool ContactHasEMail = false;
    bool ContactInternal = false;
    bool ContactHasNumbers = false;
    int32_t ContactAlternates = 0; // 0 none, 1 several numbers, 2 alternates, 3 an assistant
    bool DirectoryListShown = false;
    // The contact the call menu's contact entries work on: a directory list's selected contact while the
    // operator works there, else the selected current call's contact.
    bool HasWorkedContact = false;
    bool WorkedContactHasNumbers = false;
    int32_t WorkedContactAlternates = 0;
    bool NumberRowIntl = false;
    bool NumberRowDialable = false;
    bool LastPageMessageHeld = false;

    // The lists and the dial box. The rules tell no current call, one and more apart: two stands for more,
    // so that the facts of two calls and of twenty are one table (GP_CurrentCallRowsFact).
    int32_t CurrentCallRows = 0;
    bool FocusOnCallProgressWithSelection = false;
    bool FocusInParkPanelWithSelection = false;
    bool FocusOnCurrentCallsOrDialBox = false;
    // The active calls list itself has the focus: the actions that work on the list in focus take its call.
    bool FocusOnCurrentCallList = false;
    bool FocusOnOccupiedParkDevice = false;
    bool DialBoxHasDigits = false;
    bool VoicemailPrefixSet = false;
    bool CanRecordCalls = false;
    // The extension's current call is a consultation whose pair may be camped on.
    bool CurrentCallLinkCampon = false;

    // The selected current call; the rest of this part means nothing without it.
    bool CallSelected = false;
    int32_t Status = 0;
    int32_t CallType = 0;
    bool DataItem = false;
    bool HeldByOperator = false;
    bool Standalone = false;
    bool ConferenceCall = false;
    bool CanJoinConference = false;
    bool ConferenceParty = false;
    bool ConferenceController = false;
    int32_t ExtensionCalls = 0;
    bool OtherCallActive = false; // another call of the extension is in an active state
    bool CallToHoldOnAnswer = false;
    bool HasLink = false;
    int32_t LinkStatus = 0;
    bool LinkAllowCampon = false;
    bool LinkConferenceParty = false;
    bool LinkIsController = false;
    bool AllowCampon = false;
    bool HeldWithoutData = false; // its hold event came without data
    bool Recording = false;
    bool RemoteHasNumber = false;
    bool HasCallForEMail = false;
    bool HasCallForExt = false;
    bool HasTransferDisplayNo = false; // the number the call was last sent on to
    bool PageResponsePending = false;
    // Re-establish.
    bool Recall = false;
    bool HasPageForGroup = false;
    bool HasXFerToDialledNo = false;
    bool HasInstigationData = false;
    QString RevertStatus;
    bool SerialCall = false;
    bool ShowsRevertReason = false;
    bool SerialCompletionSent = false;
    bool SerialAtLastNumber = false;

    // The presence window is open for a call whose serial call is running: only the serial call goes on.
    bool SerialPresenceWindowShowing = false;
    // A number row is selected (or the contact's preferred one stands for it).
    bool HasNumberRow = false;
    TDirectoryFacts Directory;
    TPresenceFacts Presence;
    bool operator==(const TToolButtonFacts&) const = default;
};

struct TActionState {
    bool Enabled = false;
    bool EnabledDecided = true;  // false: the rule only shows or hides the action
    std::optional<bool> Checked; // set only where the rule decides it
    QString Caption;             // empty: unchanged
    std::optional<bool> Visible; // set only where the rule decides it (menu items)

    bool operator==(const TActionState&) const = default;
};

// What the recording indicator of the Record action does.
enum TRecordingIndicator : uint8_t { riStop, riStart };

struct TActionStates {
    // Only the actions the rules decided; every other action keeps its state.
    std::map<QString, TActionState> Actions;
    TRecordingIndicator Indicator = riStop;

    bool Enabled(const QString& name) const;
    void Set(const char* name, bool enabled);
    void SetVisible(const char* name, bool visible);
    // Shows or hides the action and leaves its enabled state as it is.
    void ShowOnly(const char* name, bool visible);
    // The other table's decisions on top of these.
    void Merge(const TActionStates& other);
};

// Calls apply(name, state) for each action of now whose state is not the one applied (every action of now
// when applied is null). Tables of one window mostly decide the same actions: their names are then met in
// step and told equal, sizes first, without being put in order.
template <typename TApply>
void GP_ForChangedActionStates(const TActionStates& now, const TActionStates* applied, TApply&& apply) {
    auto before = applied ? applied->Actions.begin() : now.Actions.end();
    const auto beforeEnd = applied ? applied->Actions.end() : now.Actions.end();
    for (const auto& [name, state] : now.Actions) {
        bool met = before != beforeEnd && before->first == name;
        if (!met && before != beforeEnd) {
            while (before != beforeEnd && before->first < name)
                ++before;
            met = before != beforeEnd && before->first == name;
        }
        if (met && (before++)->second == state) continue;
        apply(name, state);
    }
}

// menus: the held-call and queued-call menus' states, worked out first (GP_ComputeCallsInProgressMenuStates,
// GP_ComputeQueueCallMenuStates, merged); the selected call's rules decide over them.
TActionStates GP_ComputeToolButtonStates(const TToolButtonFacts& facts, const TActionStates& menus = {});
// The current calls' count as the facts hold it: 0, 1, or 2 for two and more.
inline int32_t GP_CurrentCallRowsFact(int32_t rows) {
    return rows < 2 ? rows : 2;
}

// The actions whose visibility the rules read: the facts' Visible needs only these.
std::span<const char* const> GP_ToolButtonVisibilityActions();

// Fills what the session knows of the operator: the voicemail prefix and whether presence is available.
void GP_FillOperatorFacts(TToolButtonFacts& facts);

// Fills the call part of the facts from the selected call and its extension (nullptr: no call).
void GP_FillCallFacts(const TLocalCall* call, const TExtensionDetails* extension, TToolButtonFacts& facts);

// The held-call menu (and the retrieve and transfer-to-park actions the park list shares with it) is worked
// out from the selected held call, the selected park device, the selected current call and the focus.
struct TCallsInProgressFacts {
    QSet<QString> Visible; // the actions shown now; GP_CallsInProgressVisibilityActions names those read
    bool Closing = false;  // the window is closing: nothing changes
    bool Ready = false;    // the operator is available
    bool FocusInHoldPanel = false;
    // The calls in progress list itself has the focus: the actions that work on the list in focus take its
    // call.
    bool FocusOnCallProgress = false;
    bool FocusInParkPanel = false;
    bool FocusOnParkList = false;
    int32_t CurrentCallRows = 0; // GP_CurrentCallRowsFact
    bool LineFree = false;       // the extension has a line and it holds no call

    bool HeldSelected = false;
    bool HeldDataItem = false;
    bool HeldRecall = false;
    bool HeldOwnedByMe = false;
    bool HeldHasXFerOrPageGroup = false;
    int32_t HeldEventCause = 0;
    QString HeldReason; // "Held", "Serial Call", ...
    bool HeldShowsRevertReason = false;
    bool OwnerReadyColleague = false; // the call's owner is a colleague who is ready
    bool SerialPresenceCheckPending = false;
    bool SerialCompleted = false;
    bool SerialOnLastEntry = false;
    QString UnseenPageReply; // the reply type of a page response not yet acknowledged; empty: none

    bool ParkSelected = false;
    bool ParkCanRetrieve = false;
    bool ParkFreeInService = false; // the selected park device is free and its lamp resource in service
    bool CurrentStandalone = false; // the selected current call is a stand-alone call

    bool operator==(const TCallsInProgressFacts&) const = default;
};
TActionStates GP_ComputeCallsInProgressMenuStates(const TCallsInProgressFacts& facts);
std::span<const char* const> GP_CallsInProgressVisibilityActions();
// Fills the held call's part of the facts (nullptr: no held call selected).
void GP_FillHeldCallFacts(const TServiceQCall* call, TCallsInProgressFacts& facts);

// The queued-call menu.
struct TQueueCallMenuFacts {
    bool Closing = false;
    bool Ready = false;
    bool AllQueuesHasCalls = false; // the all-queues entry holds at least one call
    int32_t CurrentCallRows = 0;    // GP_CurrentCallRowsFact
    bool CurrentStandalone = false;
    bool QueuedSelected = false;
    bool QueuedForcedDelivery = false; // its queue delivers it to the operator by force

    bool operator==(const TQueueCallMenuFacts&) const = default;
};
TActionStates GP_ComputeQueueCallMenuStates(const TQueueCallMenuFacts& facts);

// The active calls menu's "Retrieved Call Options" item, worked out as the menu opens: the number the
// selected call was for, and what may be done with it when the directory does not know it.
struct TRetrievedCallFacts {
    QString CallForExt;
    QString XFerToDisplayNo;
    // The directory's contact for the number, with its label (the name with the number); empty: none.
    QString ContactLabel;
    bool OneCallConnectedOrHeldByMe = false; // the list holds one call, connected or held by the operator
    bool DataItem = false;
    bool VoicemailPrefixSet = false;
    bool SummaryHasNoUR = false;
};
// The item's name in the table.
inline constexpr const char* kRetrievedCallOptionsItem = "RetrievedCallOptionsItem";
TActionStates GP_ComputeRetrievedCallOptions(const TRetrievedCallFacts& facts);
// Fills the facts from the selected call (nullptr: none) and the number of active call rows.
void GP_FillRetrievedCallFacts(const TLocalCall* call, int32_t currentCallRows, TRetrievedCallFacts& facts);

// The set of states that makes another call "active": every status but 0, alerting, held and finished.
constexpr uint16_t kActiveCallStates = 0xFFB4;

// The directory's contact and group actions, then the presence-source actions (run by
// GP_ComputeToolButtonStates too, from the same facts).
TActionStates GP_ComputeDirectoryContactActionStates(const TToolButtonFacts& facts);
TActionStates GP_ComputePresenceActionStates(const TPresenceFacts& facts, bool closing);

// The speed dial list's menu, worked out from the selected entry and the selected current call.
struct TSpeedDialMenuFacts {
    bool LoggedIn = false;
    bool SpeedDialFeature = false; // the operator's role has speed dials
    bool ConnectedToPublisher = false;
    bool CanAmend = false; // speed dials may be changed
    int32_t CurrentCallRows = 0;

    bool EntrySelected = false;
    bool EntryDialable = false;
    QString EntryNumber;

    bool CallSelected = false;
    int32_t Status = 0;
    bool HeldByOperator = false;
    bool HasLink = false;
    int32_t LinkStatus = 0;
    QString RemoteNumber;     // the selected call's far party
    QString LinkRemoteNumber; // its linked call's far party
};
TActionStates GP_ComputeSpeedDialMenuStates(const TSpeedDialMenuFacts& facts);
// Fills the entry's and the call's part of the facts (either may be nullptr).
void GP_FillSpeedDialFacts(const TSpeedDial* entry, const TLocalCall* call, TSpeedDialMenuFacts& facts);

// A call of the active calls list as the directory menu matches it with the selected number.
struct TDirectoryMenuCall {
    int32_t Status = 0;
    QString RemoteNumber;
    bool LinkHeld = false;         // its linked call is held
    bool LinkInConference = false; // its linked call is a conference party or controller
};
TDirectoryMenuCall GP_DirectoryMenuCallOf(const TLocalCall& call);

// The directory list's menu, worked out from the selected contact and number row, the operator's calls
// and rights. The device checks (may the number's device features and calls be opened) and the presence
// lookups are made by the directory before; here they are plain answers.
struct TDirectoryMenuFacts {
    QSet<QString> Visible; // the actions shown now; GP_DirectoryMenuVisibilityActions names those read
    bool LoggedIn = false;
    bool ConnectedToPublisher = false;
    bool DeviceFeatureRight = false;
    bool ParkDevicesShown = false; // the active layout shows park devices
    bool MayAddContacts = false;   // internal or external contacts may be added, with the amend right
    bool OnDemandBLF = false;
    bool SerialPresenceWindowShowing = false;
    bool DirectoryListShown = false; // the active directory tab has a list view
    TDirectoryFacts Directory;

    bool HasContact = false;
    bool ContactHasEMail = false;
    bool ContactInternal = false;
    bool ContactHasNumbers = false;
    int32_t ContactAlternates = 0;
    int32_t IMStatusCode = 0; // the instant-messaging client's status code; 0 none, 2 online
    bool CalendarCanSubscribe = false;
    bool PresenceDriverActive = false; // the contact's resource group has an active presence driver

    bool HasNumberRow = false;
    int32_t NumberType = 0; // 1 internal
    bool NumberDialable = false;
    QString Number;
    bool NumberHasBLF = false;
    bool NumberDeviceCheck = false; // the device check passes for the number row
    bool HasInternalRow = false;
    bool InternalRowIsNumberRow = false;
    bool InternalRowHasBLF = false;
    bool InternalRowDeviceCheck = false;
    int32_t SnapshotCallState = 0; // the number's (or the presence window's) monitored call; 3 ringing

    std::vector<TDirectoryMenuCall> CurrentCalls; // the active calls list, in order
    bool CallSelected = false;
    bool DataItem = false;
    int32_t Status = 0;
    bool HeldByOperator = false;
    bool HasLink = false;
    bool InConference = false; // a conference party or its controller
    bool RemoteHasNumber = false;
    bool HasCallForEMail = false;
};
TActionStates GP_ComputeDirectoryMenuStates(const TDirectoryMenuFacts& facts);
std::span<const char* const> GP_DirectoryMenuVisibilityActions();
