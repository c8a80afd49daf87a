#pragma once
// The console's table of outstanding CT server requests: one slot per kind of request holding the
// invoke id the agent handed back (0: none pending), lists for kinds that may be outstanding several
// times, and the call ids and texts that go with some of them. Read and written on the main thread,
// except the four answer slots, which the application timer also resets; those are atomic, so a sender
// stores the agent's invoke id into them rather than handing them to the agent as its result variable.

#include "core/Object.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class TLocalCall;

// Each slot's kind: its type and the value Clear gives it.
struct TInvokeSlotId { // an invoke id
    using Type = int32_t;
    static Type Make() { return 0; }
};
struct TInvokeSlotCallId { // a call id, -1 for none
    using Type = int32_t;
    static Type Make() { return -1; }
};
struct TInvokeSlotAtomicId {
    using Type = std::atomic<int32_t>;
    static Type Make() { return 0; }
};
struct TInvokeSlotAtomicCallId {
    using Type = std::atomic<int32_t>;
    static Type Make() { return -1; }
};
struct TInvokeSlotIntList { // pending invoke ids
    using Type = QList<int32_t>;
    static Type Make() { return {}; }
};
struct TInvokeSlotStrList { // pending invoke ids as decimal text
    using Type = QStringList;
    static Type Make() { return {}; }
};
struct TInvokeSlotStr {
    using Type = QString;
    static Type Make() { return {}; }
};
struct TInvokeSlotBool {
    using Type = bool;
    static Type Make() { return false; }
};
struct TInvokeSlotObject { // the call a move or park is for, not owned
    using Type = TLocalCall*;
    static Type Make() { return nullptr; }
};

// Every slot, in declaration order: X(kind, name).
// clang-format off
#define TESMARA_INVOKE_ID_SLOTS(X) \
    X(Id, Login) \
    X(Id, Logout) \
    X(Id, AgentReady) \
    X(Id, AgentNotReady) \
    X(Id, AgentQueueStatus) \
    X(Id, PasswordChange) \
    X(Id, CallCompletion) \
    X(CallId, CompletionCallID) \
    X(Id, ContactDetailsDownload) \
    X(StrList, ContactDetailsRefreshes) \
    X(Id, ContactNumbersDownload) \
    X(Id, ContactInfoDownload) \
    X(StrList, ContactInfoRefreshes) \
    X(AtomicId, AnswerQCall) \
    X(AtomicCallId, AnswerQCallID) \
    X(AtomicId, AnswerNextQCall) \
    X(AtomicCallId, AnswerNextQCallID) \
    X(Id, CreateContact) \
    X(Id, DeleteContact) \
    X(Id, ContactInfo) \
    X(IntList, AmendContactNumbers) \
    X(IntList, NewContactNumbers) \
    X(IntList, DeleteContactNumbers) \
    X(StrList, ContactNumbersRefreshes) \
    X(StrList, DirGroupDetailsRefreshes) \
    X(StrList, DirGroupAllocationRefreshes) \
    X(StrList, DirGroupNumbersRefreshes) \
    X(IntList, ContactItems) \
    X(StrList, ContactItemRefreshes) \
    X(Id, DeviceDeallocateCall) \
    X(Id, DirGroupDetailsDownload) \
    X(Id, DirGroupNumbersDownload) \
    X(Id, DirGroupAllocationsDownload) \
    X(Id, MoveCall) \
    X(Object, MoveCallObject) \
    X(Str, MoveCallReason) \
    X(Id, MoveBlindTransfer) \
    X(Str, MoveBlindTransferReason) \
    X(Id, RouteCall) \
    X(Id, AttachDataPacket) \
    X(Id, DeleteDataPacket) \
    X(Id, RetrieveServiceQueueCall) \
    X(Id, DevicePickupCall) \
    X(Id, ContactNumbersExtDownload) \
    X(Id, RecordCall) \
    X(CallId, RecordCallID) \
    X(Id, HuntDevicesDownload) \
    X(Id, ParkCall) \
    X(Id, ContactPropertyDownload) \
    X(Id, ContactItemDownload) \
    X(Id, FilterItemDownload) \
    X(StrList, FilterItemRefreshes) \
    X(Id, QueueDownload) \
    X(Id, AgentDownload) \
    X(StrList, AgentRefreshes) \
    X(Id, PermissionGroupDownload) \
    X(StrList, PermissionGroupRefreshes) \
    X(Id, ContactDBProperty) \
    X(Id, AdministratorMessageProperty) \
    X(Id, UseDeviceProperty) \
    X(Id, BLFTypeProperty) \
    X(Id, CTIAuthenticationProperty) \
    X(Id, PresenceAuthenticationProperty) \
    X(Id, DatabaseDetailsDownload) \
    X(Id, MessageGroupsDownload) \
    X(StrList, MessageGroupRefreshes) \
    X(Id, SMSVendorsDownload) \
    X(StrList, SMSVendorRefreshes) \
    X(Id, DefaultDetailsDownload) \
    X(StrList, DefaultDetailsRefreshes) \
    X(Id, DirectoryRegionDownload) \
    X(StrList, DirectoryRegionRefreshes) \
    X(Id, SendXMLMessage) \
    X(Str, LastPageMessageRef) \
    X(Id, RecallXMLMessage) \
    X(Id, RetrieveLastTransferredCall) \
    X(Id, SpeedDialsDownload) \
    X(StrList, SpeedDialsRefreshes) \
    X(Id, DeleteSpeedDial) \
    X(Id, AmendSpeedDial) \
    X(Id, NotesKeywordDownload) \
    X(StrList, NotesKeywordRefreshes) \
    X(Id, QueueEmergencyStatus) \
    X(Id, ExtSourceDetailsDownload) \
    X(Id, ExtSourceMappingDownload) \
    X(Id, SetForward) \
    X(Id, SetDoNotDisturb) \
    X(Id, PresenceStatusDownload) \
    X(Id, ContactStatusDownload) \
    X(Id, ServerInformation) \
    X(Id, NewDirGroup) \
    X(Id, AmendDirGroupAllocation) \
    X(Id, AmendCommunityItem) \
    X(Id, AmendDirGroup) \
    X(Id, UserPreferencesDownload) \
    X(StrList, UserPreferencesRefreshes) \
    X(Id, RRGDetailsDownload) \
    X(Id, LoginAttemptsDownload) \
    X(Id, RoleDownload) \
    X(Id, ResourceGroupDownload) \
    X(Id, NewDirectoryPreferences) \
    X(Id, DirectoryFramesPreferences) \
    X(Id, DeleteUserPreferences) \
    X(Id, UpdateUserPreferences) \
    X(Id, UpdateXMLPreferences) \
    X(IntList, UnconfirmedPreferenceAdds) \
    X(StrList, LatePreferenceReferences) \
    X(Id, DeleteDirGroup) \
    X(Id, DeleteDirGroupNumber) \
    X(Id, DeleteDirGroupAllocation) \
    X(Id, AmendDirGroupNumber) \
    X(StrList, ContactStatusRefreshes) \
    X(StrList, PresenceStatusAmendments) \
    X(StrList, ContactPropertyRefreshes) \
    X(StrList, QueueRefreshes) \
    X(StrList, HuntDeviceRefreshes) \
    X(StrList, ExtSourceRefreshes) \
    X(StrList, ExtSourceMappingRefreshes) \
    X(StrList, RRGDetailsRefreshes) \
    X(StrList, ResourceGroupRefreshes) \
    X(StrList, AgentSkillAmendments) \
    X(Id, ProcessDialPlan) \
    X(Id, ServerDetailsDownload) \
    X(Id, JoinCalls) \
    X(Id, BatchAmendDirGroupNumber) \
    X(Id, SSOHomeRealm) \
    X(Id, RequestStaticVoicePort) \
    X(Id, DeallocateVoicePort) \
    X(Id, VoicePortConferenceTransfer) \
    X(Id, VoicePortConference) \
    X(Id, PlayPhrase) \
    X(Id, MediaPhrasesDownload) \
    X(Bool, RequestFailed) \
    X(Str, PendingDirGroupRef) \
    X(Id, ConferenceTransfer) \
    X(Id, ConferenceCall) \
    X(Id, ConsultationTransfer) \
    X(Id, DirectTransfer) \
    X(Id, AlternateCall) \
    X(Id, GenerateDigit) \
    X(Id, RetrieveCall) \
    X(Id, AnswerCall) \
    X(Id, ClearCall) \
    X(Id, HoldCall) \
    X(Id, MakeCall) \
    X(Id, DialFAC) \
    X(Id, DialCMC) \
    X(CallId, LocalCallID) \
    X(Id, DeleteQueuedDataCall) \
    X(Id, AssignAgentCallState)
// clang-format on

class TInvokeIDs : public TObject {
public:
    TInvokeIDs() { Clear(); }
    TInvokeIDs(const TInvokeIDs&) = delete;
    TInvokeIDs& operator=(const TInvokeIDs&) = delete;

#define TESMARA_DECLARE_INVOKE_SLOT(kind, name) TInvokeSlot##kind::Type name = TInvokeSlot##kind::Make();
    TESMARA_INVOKE_ID_SLOTS(TESMARA_DECLARE_INVOKE_SLOT)
#undef TESMARA_DECLARE_INVOKE_SLOT

    // Every invoke id to 0, every call id to -1, texts empty, lists empty, no move call, no failure.
    void Clear();

    // Calls fn(name, slot) for every slot in declaration order.
    template <class F> void ForEachSlot(F&& fn) {
#define TESMARA_VISIT_INVOKE_SLOT(kind, name) fn(#name, name);
        TESMARA_INVOKE_ID_SLOTS(TESMARA_VISIT_INVOKE_SLOT)
#undef TESMARA_VISIT_INVOKE_SLOT
    }
};

// The console's one table; created by the main window's start-up and freed at shut-down.
extern std::unique_ptr<TInvokeIDs> G_InvokeIDs;
