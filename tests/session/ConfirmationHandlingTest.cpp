// Confirmations and failures of CT server requests: which request-tracking slot each reply finds, what it
// leaves in the slot, and what the operator is told (message box and its kind, status bar), row by row of
// the slot tables; the call rows against a fake call model.

#include "ReplyTestSupport.h"
#include "support/FakeEnvironmentServices.h"
#include "support/FakeReplyCallModel.h"
#include "support/FakeReplyServices.h"

#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "session/core/ConfirmationHandling.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/ScreenPopLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>
#include <vector>

namespace sessiontest {
namespace {

// A session host whose pending media-phrase request is the test's own slot.
class TMediaSlotHost final : public ICTServerEventsHost {
public:
    // The slot is borrowed: the shared events read and write the test's variable through this
    // pointer, so it has to outlive the host.
    explicit TMediaSlotHost(int32_t* slot) : FSlot(slot) {}
    TICDAgent* Agent() override { return nullptr; }
    int32_t* MediaPhrasesDownload() override { return FSlot; }
    QStringList* AgentSkillAmendments() override { return nullptr; }
    void SetRequestFailed() override {}
    TCustomSearchList* MediaPhrases() override { return nullptr; }
    TCustomSearchList* AgentSkills() override { return nullptr; }
    bool IsAutoGreetAvailable() override { return false; }

private:
    int32_t* FSlot;
};

// Base of the request ids. Tests add small offsets to tell several requests apart, while
// table-driven tests reuse the same id and clear the slots between rows.
constexpr int32_t kId = 0x70000010;
constexpr int32_t kCTError = 57; // "CT error."

class ReplyAgent : public TICDAgent {
public:
    // Starts logged in at server "PUB1", the name the refused-login messages quote.
    ReplyAgent() : TICDAgent(nullptr, false, false) {
        FLoggedIn = true;
        FServerName = QStringLiteral("PUB1");
    }
    // The handlers take the agent as their argument and read the id and reason from it. The
    // default reason of 0 is what confirmations carry.
    void Reply(int32_t invokeId, int32_t reason = 0) {
        FInvokeIdentifier = invokeId;
        FReasonCode = reason;
    }
    // The event fields keep their values until the next call, so one SetEvent can serve several
    // confirmations in a row.
    void SetEvent(const QString& agentRef, const QString& name = {}, const QString& sddid = {},
                  const QString& rrg = {}) {
        FEventAgentReference = agentRef;
        FEventName = name;
        FEventSDDID = sddid;
        FEventRRG = rrg;
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    int32_t BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId, const QString& dialNumber,
                          const QString& extendedText, const QString& resourceGroup,
                          int32_t trailingValue) override {
        // The three strings go in with a single arg call, which replaces their places in one pass;
        // a percent sign in one of them would not be taken for a place of the next.
        Sent << QStringLiteral("BlindTransfer(%1,%2,%3,%4,%5,%6)")
                    .arg(device)
                    .arg(callId)
                    .arg(dialNumber, extendedText, resourceGroup)
                    .arg(trailingValue);
        // The id is handed out on success alone. On failure the caller's variable keeps its old
        // value, and the caller has to go by the result.
        if (SendResult == ICDRC_SUCCESS) invokeId = 0x70000099;
        return SendResult;
    }
    QStringList Sent;
    int32_t SendResult = ICDRC_SUCCESS;
};

// Puts the id into the named slot (appends it to a list) and tells whether the slot still holds it.
template <class T> void Put(T& slot, int32_t id) {
    // The branches are chosen at compile time because each assignment compiles for its own slot
    // type only. Slots of other types, such as flags and plain strings, are left as they are.
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, std::atomic<int32_t>>)
        slot = id;
    else if constexpr (std::is_same_v<T, QList<int32_t>>)
        slot.append(id);
    else if constexpr (std::is_same_v<T, QStringList>)
        slot.append(QString::number(id));
}
template <class T> bool Holds(const T& slot, int32_t id) {
    // A scalar slot must equal the id, while a list slot may hold it among others. Slot types that
    // Put doesn't fill answer false.
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, std::atomic<int32_t>>)
        return slot == id;
    else if constexpr (std::is_same_v<T, QList<int32_t>>)
        return slot.contains(id);
    else if constexpr (std::is_same_v<T, QStringList>)
        return slot.contains(QString::number(id));
    else
        return false;
}
// Finds the slot by its name as text. The assertion ends this helper and not the calling test,
// which goes on with a failure recorded.
void SetSlot(const char* name, int32_t id) {
    bool found = false;
    G_InvokeIDs->ForEachSlot([&](const char* slotName, auto& slot) {
        if (qstrcmp(slotName, name) == 0) {
            Put(slot, id);
            found = true;
        }
    });
    ASSERT_TRUE(found) << "no slot " << name;
}
// An unknown name answers false, just as a cleared slot does. The tests set the slot by the same
// name first, and that is where a wrong name is reported.
bool SlotHolds(const char* name, int32_t id) {
    bool holds = false;
    G_InvokeIDs->ForEachSlot([&](const char* slotName, auto& slot) {
        if (qstrcmp(slotName, name) == 0) holds = Holds(slot, id);
    });
    return holds;
}
// Every slot's value as text, to see that nothing changed.
QStringList SlotSnapshot() {
    QStringList values;
    G_InvokeIDs->ForEachSlot([&](const char* name, auto& slot) {
        using T = std::decay_t<decltype(slot)>;
        // Numbers and texts are written out, a list of ids is given by its length, and the
        // remaining kinds by whether they are set.
        QString value;
        if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, bool>)
            value = QString::number(slot);
        else if constexpr (std::is_same_v<T, std::atomic<int32_t>>)
            value = QString::number(slot.load());
        else if constexpr (std::is_same_v<T, QString>)
            value = slot;
        else if constexpr (std::is_same_v<T, QStringList>)
            value = slot.join(',');
        else if constexpr (std::is_same_v<T, QList<int32_t>>)
            value = QString::number(slot.size());
        else
            value = slot ? "set" : "nil";
        values << QString::fromLatin1(name) + "=" + value;
    });
    return values;
}

// Sends single replies through the real handlers. A test puts an id in a slot, replies with
// Confirm or Fail, and then looks at the slot, at the message boxes and status panels recorded by
// the UI, at the calls noted in Hooked and at the fake call model.
class ReplyHandling : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        Env = std::make_unique<TLocalEnvironment>();
        // The tracking slots are a global. A new object for each test means that no request is
        // pending at its start.
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        GP_CreateRuntimeEventsThread(false);
        CallModel.Register(&Calls);
        // The hooks append to one list, so it also gives the order of calls across the connection,
        // download, dialog and window services. Arguments are written into the entry where the
        // tests compare them.
        Replies.Connection.MouseOn = [this] { Hooked << "MouseOn"; };
        Replies.Connection.ProcessLogoutFailure = [this] { Hooked << "ProcessLogoutFailure"; };
        Replies.Connection.ProcessServerInfoFailure = [this] { Hooked << "ProcessServerInfoFailure"; };
        Replies.Connection.ProcessServerDetailsFailure = [this] { Hooked << "ProcessServerDetailsFailure"; };
        Replies.Connection.ProcessLoginFailure = [this] { Hooked << "ProcessLoginFailure"; };
        Replies.Connection.ClearLostConnectionState = [this] { Hooked << "ClearLostConnectionState"; };
        Replies.SSO.SSORealmFailed = [this] { Hooked << "SSORealmFailed"; };
        // The flag is written as a number, so true reads "SetContactSourceReady(1)" in the tables.
        Replies.Download.SetContactSourceReady = [this](bool ready) {
            Hooked << QStringLiteral("SetContactSourceReady(%1)").arg(ready);
        };
        Replies.Download.StartLogonDownload = [this] { Hooked << "StartLogonDownload"; };
        Replies.Download.HandOnReceivedPreferences = [this] { Hooked << "HandOnReceivedPreferences"; };
        Replies.Download.ProcessDownloadFailure = [this](const QString& reason) {
            Hooked << "ProcessDownloadFailure(" + reason + ")";
        };
        Replies.Download.ClearAdministratorMessage = [this] { Hooked << "ClearAdministratorMessage"; };
        Replies.Dialogs.PassphraseChangeConfirmed = [this] { Hooked << "PassphraseChangeConfirmed"; };
        Replies.Dialogs.PassphraseChangeFailed = [this] { Hooked << "PassphraseChangeFailed"; };
        Replies.Connection.LoginDialogEnableControls = [this] { Hooked << "LoginDialogEnableControls"; };
        Replies.Dialogs.ContactEditingTakeReference = [this](const QString& ref) {
            Hooked << "ContactEditingTakeReference(" + ref + ")";
            return true;
        };
        Replies.Dialogs.PersonalDirGroupTakeReference = [this](const QString& ref) {
            Hooked << "PersonalDirGroupTakeReference(" + ref + ")";
        };
        Replies.Dialogs.CloseSpeedDialWindow = [this] { Hooked << "CloseSpeedDialWindow"; };
        Replies.Dialogs.StatusWindowFWDFailure = [this] { Hooked << "StatusWindowFWDFailure"; };
        Replies.Window.CurrentCallListClick = [this] { Hooked << "CurrentCallListClick"; };
        Replies.Window.SetLastParkLocation = [this](const QString& t) {
            Hooked << "SetLastParkLocation(" + t + ")";
        };
        Replies.Window.SetLastCallParkedForEdit = [this](const QString& t) {
            Hooked << "SetLastCallParkedForEdit(" + t + ")";
        };
        Replies.Window.SetDialingBoxText = [this](const QString& t) {
            Hooked << "SetDialingBoxText(" + t + ")";
        };
        Replies.Window.PostMakeCall = [this](const QString& n) { Hooked << "PostMakeCall(" + n + ")"; };
        // The services are registered after their hooks have been filled in.
        Replies.Register();
    }
    // The events thread is freed first, while the slots, the environment and the preferences still
    // exist.
    void TearDown() override {
        GP_FreeRuntimeEventsThread();
        G_InvokeIDs.reset();
        Env.reset();
        G_DBUserPreferences.reset();
        Qelcfg.reset();
        ReplyTest::TearDown();
    }

    void Confirm(int32_t id) {
        Agent.Reply(id);
        EVT_Process_Confirmation(Agent);
    }
    // A failure differs from Confirm by its reason code and by the handler called; the id finds
    // the slot in the same way.
    void Fail(int32_t id, int32_t reason) {
        Agent.Reply(id, reason);
        EVT_Process_Failure(Agent);
    }
    // The events queued on the runtime events thread, as "kind+delay".
    QStringList Queued() {
        QStringList items;
        // The delay is taken as the run time less the creation time, so "+1000" doesn't depend on
        // the clock.
        auto thread = GP_RuntimeEventsThread();
        for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
            items << RuntimeEventTypeName(item->EventType) + "+" +
                         QString::number(item->RunAt() - item->CreatedAt);
        return items;
    }
    // Hooks other than the mouse pointer.
    QStringList HooksWithoutPointer() const {
        // Works on a copy, so Hooked itself keeps the pointer entries for the checks that need
        // them.
        QStringList hooks = Hooked;
        hooks.removeAll("MouseOn");
        return hooks;
    }
    // Builds the usual failure text from the row's message, the fixed joining words and the
    // reason, for instance "CT error.".
    static QString WithReason(const QString& message, const QString& reason) {
        return message + strDUE_TO_REASON + reason;
    }
    // The form in which the UI records a box. Kind 1 is the usual one here and the refused logins
    // use 2; the other arguments are the same for all boxes compared this way.
    static QString Box(const QString& text, int32_t kind = 1) {
        return QStringLiteral("AutoMsgBox(%1,4,%2,)").arg(text).arg(kind);
    }

    ReplyAgent Agent;
    FakeReplyCallModel Calls;
    // Declared after the fake it registers, so it is destroyed before it.
    FakeRegistration<IReplyCallModel> CallModel;
    FakeReplyServices Replies;
    std::unique_ptr<TLocalEnvironment> Env;
    QStringList Hooked;
};

// ---- confirmations

TEST_F(ReplyHandling, EachConfirmationClearsItsSlotOrLeavesItAsTheTableSays) {
    // A false row has to keep its id after the confirmation, so that whatever follows for the
    // request still finds its slot. A true row is finished by the confirmation and has to be free
    // again.
    const struct {
        const char* Slot;
        bool Cleared;
    } cases[] = {
        {"Login", false},
        {"Logout", false},
        {"PasswordChange", true},
        {"AgentReady", false},
        {"AgentNotReady", false},
        {"ServerInformation", true},
        {"ServerDetailsDownload", false},
        {"SSOHomeRealm", false},
        {"ContactDBProperty", false},
        {"AdministratorMessageProperty", false},
        {"RoleDownload", false},
        {"ProcessDialPlan", false},
        {"UserPreferencesDownload", false},
        {"ContactDetailsDownload", false},
        {"SpeedDialsRefreshes", false},
        {"CreateContact", true},
        {"DeleteContact", true},
        {"ContactInfo", true},
        {"AmendContactNumbers", true},
        {"NewContactNumbers", true},
        {"DeleteContactNumbers", true},
        {"ContactItems", true},
        {"PresenceStatusAmendments", true},
        {"NewDirGroup", true},
        {"AmendDirGroupAllocation", true},
        {"DeleteDirGroup", true},
        {"BatchAmendDirGroupNumber", true},
        {"UpdateUserPreferences", true},
        {"DeleteSpeedDial", true},
        {"AmendSpeedDial", true},
        {"SetForward", true},
        {"SendXMLMessage", true},
        {"RecallXMLMessage", true},
        {"AnswerQCall", true},
        {"AnswerNextQCall", true},
        {"RetrieveServiceQueueCall", true},
        {"DevicePickupCall", true},
        {"CallCompletion", true},
        {"RouteCall", true},
        {"ConsultationTransfer", true},
        {"DirectTransfer", true},
        {"MakeCall", true},
        {"RetrieveCall", true},
        {"AnswerCall", true},
        {"ClearCall", true},
        {"HoldCall", true},
        {"RecordCall", true},
        {"MoveBlindTransfer", true},
        // Re-requests of record changes are answered by their records; the confirmation leaves them.
        {"QueueRefreshes", false},
        {"ContactNumbersRefreshes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Slot);
        // All rows use the same id. Without the clearing, an id kept by an earlier false row could
        // be matched in place of the slot under test.
        G_InvokeIDs->Clear();
        SetSlot(c.Slot, kId);
        Confirm(kId);
        EXPECT_EQ(!SlotHolds(c.Slot, kId), c.Cleared);
    }
    // Checked once for the whole table, as the boxes add up: no confirmation in it tells the
    // operator anything.
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ReplyHandling, AConfirmationThatMatchesNothingChangesNothing) {
    // Three slots are pending with ids close to the one confirmed, a list slot among them, so a
    // loose match would show in the snapshot.
    SetSlot("AgentReady", kId + 1);
    SetSlot("QueueRefreshes", kId);
    SetSlot("AmendContactNumbers", kId + 2);
    const QStringList before = SlotSnapshot();
    Confirm(kId + 7);
    // Freed scalar slots hold 0, as the refused moves further down show. A reply with id 0 must
    // not be taken for the answer to such an idle slot.
    Confirm(0);
    EXPECT_EQ(SlotSnapshot(), before);
    EXPECT_TRUE(Hooked.isEmpty());
}

TEST_F(ReplyHandling, ConfirmationsFinishTheirOperations) {
    // Three different call ids are set, and the one confirmation of AnswerCall puts all of them
    // back to -1, the value for "no call".
    G_InvokeIDs->LocalCallID = 5;
    G_InvokeIDs->AnswerQCallID = 6;
    G_InvokeIDs->AnswerNextQCallID = 7;
    SetSlot("AnswerCall", kId);
    Confirm(kId);
    EXPECT_EQ(G_InvokeIDs->LocalCallID, -1);
    EXPECT_EQ(G_InvokeIDs->AnswerQCallID, -1);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);

    // The reference of the sent page is kept so that it can be recalled. Confirming the recall
    // forgets it and disables the action again.
    Agent.SetEvent("PAGE-REF-1");
    UI.Actions["RetractLastPageMsgAction"] = {true, false, false, {}}; // shown, not yet enabled
    SetSlot("SendXMLMessage", kId + 1);
    Confirm(kId + 1);
    EXPECT_EQ(G_InvokeIDs->LastPageMessageRef, "PAGE-REF-1");
    EXPECT_TRUE(UI.Action("RetractLastPageMsgAction").Enabled);
    SetSlot("RecallXMLMessage", kId + 2);
    Confirm(kId + 2);
    EXPECT_EQ(G_InvokeIDs->LastPageMessageRef, "");
    EXPECT_FALSE(UI.Action("RetractLastPageMsgAction").Enabled);

    SetSlot("DevicePickupCall", kId + 3);
    Confirm(kId + 3);
    // The flag is raised by the confirmed pickup; a refused pickup lowers it, as the test of the
    // invalid state shows.
    EXPECT_TRUE(Env->AnswerPickedUpCall);

    // One event reference serves the next two confirmations, so both dialogs receive "CON-9".
    Agent.SetEvent("CON-9");
    SetSlot("CreateContact", kId + 4);
    Confirm(kId + 4);
    SetSlot("NewDirGroup", kId + 5);
    Confirm(kId + 5);
    SetSlot("AmendSpeedDial", kId + 6);
    Confirm(kId + 6);
    SetSlot("PasswordChange", kId + 7);
    Confirm(kId + 7);
    SetSlot("AdministratorMessageProperty", kId + 8);
    Confirm(kId + 8);
    // The list covers the test from its start and has no "MouseOn", so none of these confirmations
    // touches the pointer.
    EXPECT_EQ(Hooked, (QStringList{"ContactEditingTakeReference(CON-9)",
                                   "PersonalDirGroupTakeReference(CON-9)", "CloseSpeedDialWindow",
                                   "PassphraseChangeConfirmed", "ClearAdministratorMessage"}));
    EXPECT_TRUE(SlotHolds("AdministratorMessageProperty", kId + 8));

    // The login is confirmed before its reply: the administrator message is shown a second later.
    SetSlot("Login", kId + 9);
    Confirm(kId + 9);
    EXPECT_EQ(Queued(), QStringList{"retCMATextScreen+1000"});
}

TEST_F(ReplyHandling, TheContactAddingObjectAndTheSharedEventsAreAskedFirst) {
    QStringList asked;
    // Claims kId and declines other ids. Returning true ends the handling, which is why
    // DeleteContact still holds its id below.
    Replies.Dialogs.AddContactHandleConfirmation = [&](int32_t id, const QString&) {
        asked << "helper";
        return id == kId;
    };
    int32_t mediaSlot = kId + 1;
    TMediaSlotHost host(&mediaSlot);
    TScopedService<ICTServerEventsHost> hostService(&host);
    SetSlot("DeleteContact", kId);
    // The same id is also in the media slot. The helper declines it, the shared events then take
    // it, and the row for DeleteSpeedDial isn't reached. The helper is noted both times, so it is
    // asked ahead of the shared events.
    SetSlot("DeleteSpeedDial", kId + 1);
    Confirm(kId);
    EXPECT_TRUE(SlotHolds("DeleteContact", kId));
    Confirm(kId + 1);
    EXPECT_TRUE(SlotHolds("DeleteSpeedDial", kId + 1));
    EXPECT_EQ(asked, (QStringList{"helper", "helper"}));
}

// ---- failures, row by row

enum : unsigned { P = 1, F = 2, R = 4 }; // pointer restored, RequestFailed, retry instead of a box

// One row of expectations for a failure: the slot, the message without its reason, the effects,
// and the hooks joined with commas leaving out the pointer. In rows marked R the message isn't
// compared, because the retry takes the place of the box.
struct FailCase {
    const char* Slot;
    const char* Message; // nullptr: no box
    unsigned Flags;
    int32_t Calls; // rows in the current call list
    const char* Hooks = "";
    const char* Panel1 = "";
};

// clang-format off
const FailCase kFailCases[] = {
    // Session and server.
    {"Logout", nullptr, 0, 0, "ProcessLogoutFailure"},
    {"PasswordChange", nullptr, 0, 0, "PassphraseChangeFailed"},
    {"AgentReady", "Failed to make operator available.\rCall processing will not be available.", P, 0, "", "Not Ready."},
    {"AgentNotReady", "Unable to make operator unavailable.", P, 0, "", "Ready."},
    {"ServerInformation", nullptr, 0, 0, "ProcessServerInfoFailure"},
    {"ServerDetailsDownload", nullptr, 0, 0, "ProcessServerDetailsFailure"},
    {"SSOHomeRealm", "Error retrieving login realm information from the server.", P, 0, "SSORealmFailed"},
    {"ContactDBProperty", nullptr, 0, 0, "SetContactSourceReady(1),StartLogonDownload"},
    {"DatabaseDetailsDownload", nullptr, 0, 0, "SetContactSourceReady(1)"},
    {"AdministratorMessageProperty", nullptr, 0, 0},
    {"UseDeviceProperty", nullptr, 0, 0},
    {"BLFTypeProperty", nullptr, 0, 0},
    {"CTIAuthenticationProperty", nullptr, 0, 0},
    {"PresenceAuthenticationProperty", nullptr, 0, 0},
    {"LoginAttemptsDownload", nullptr, 0, 0},
    {"RRGDetailsDownload", nullptr, 0, 0},
    {"ResourceGroupDownload", nullptr, 0, 0},
    {"RoleDownload", nullptr, 0, 0, "HandOnReceivedPreferences"},
    {"ProcessDialPlan", "Unable to process the number against the dial plan.", P, 0},
    // Configuration download.
    {"UserPreferencesDownload", "Unable to download user preferences.", P | R, 0},
    {"SpeedDialsDownload", "Error retrieving speed dials.", P | R, 0},
    {"NotesKeywordDownload", "Error retrieving important notes info.", P | R, 0},
    {"FilterItemDownload", "Error retrieving queue filter items.", P | R, 0},
    {"DirectoryRegionDownload", "Error retrieving directory regions.", P | R, 0},
    {"MessageGroupsDownload", "Error retrieving page messages.", P | R, 0},
    {"SMSVendorsDownload", "Error retrieving SMS vendors.", P | R, 0},
    {"DefaultDetailsDownload", "Error retrieving Default Details.", P | R, 0},
    {"HuntDevicesDownload", "Error retrieving hunt devices.", P | R, 0},
    {"QueueDownload", "Error retrieving queue details.", P | R, 0},
    {"ContactPropertyDownload", "Error retrieving contact properties.", P | R, 0},
    {"ExtSourceDetailsDownload", "Error retrieving external source details.", P | R, 0},
    {"DirGroupDetailsDownload", "Error retrieving directory group details.", P | R, 0},
    {"ContactInfoDownload", "Error retrieving Internal directory Info.", P | R, 0},
    {"ExtSourceMappingDownload", "Error retrieving external source details.", P, 0},
    {"ContactItemDownload", "Error retrieving contact items.", P, 0},
    {"ContactDetailsDownload", "Error retrieving Internal/External directory details.", P, 0},
    {"ContactNumbersDownload", "Error retrieving Internal/External directory Numbers.", P, 0},
    {"ContactNumbersExtDownload", "Error retrieving Internal/External directory Numbers.", P, 0},
    {"PresenceStatusDownload", "Error retrieving presence status details.", P, 0},
    {"ContactStatusDownload", "Error retrieving contact presence status details.", P, 0},
    {"DirGroupNumbersDownload", "Error retrieving directory group number details.", P, 0},
    {"DirGroupAllocationsDownload", "Error retrieving directory group allocation details.", P, 0},
    {"AgentDownload", nullptr, P, 0},
    {"PermissionGroupDownload", nullptr, P, 0},
    // Re-requests after record changes.
    {"SpeedDialsRefreshes", "Error retrieving speed dials.", P, 0},
    {"NotesKeywordRefreshes", "Error retrieving important notes info.", P, 0},
    {"FilterItemRefreshes", "Error retrieving queue filter items.", P, 0},
    {"ContactDetailsRefreshes", "Error retrieving Internal/External directory details.", P, 0},
    {"ContactInfoRefreshes", "Error retrieving Internal directory Info.", P, 0},
    {"ContactItemRefreshes", "Unable to amend contact details.", P, 0},
    {"DirGroupNumbersRefreshes", "Error retrieving directory group number details.", P, 0},
    {"DirGroupDetailsRefreshes", nullptr, 0, 0},
    {"DirGroupAllocationRefreshes", nullptr, 0, 0},
    {"AgentRefreshes", nullptr, 0, 0},
    {"UserPreferencesRefreshes", nullptr, 0, 0},
    {"ContactPropertyRefreshes", nullptr, 0, 0},
    {"QueueRefreshes", nullptr, 0, 0},
    {"MessageGroupRefreshes", nullptr, 0, 0},
    {"DirectoryRegionRefreshes", nullptr, 0, 0},
    {"SMSVendorRefreshes", nullptr, 0, 0},
    {"DefaultDetailsRefreshes", nullptr, 0, 0},
    {"HuntDeviceRefreshes", nullptr, 0, 0},
    {"ExtSourceRefreshes", nullptr, 0, 0},
    {"ExtSourceMappingRefreshes", nullptr, 0, 0},
    {"RRGDetailsRefreshes", nullptr, 0, 0},
    {"ResourceGroupRefreshes", nullptr, 0, 0},
    {"ContactNumbersRefreshes", "Unable to amend contact numbers.", P, 0},
    // Contact and directory edits.
    {"CreateContact", "Unable to add contact details.", P, 0},
    {"DeleteContact", "Unable to delete contact details.", P, 0},
    {"ContactInfo", "Unable to amend contact information.", P, 0},
    {"AmendContactNumbers", "Unable to amend contact numbers.", P, 0},
    {"NewContactNumbers", "Unable to amend contact number.", P, 0},
    {"DeleteContactNumbers", "Unable to delete contact number.", P, 0},
    {"ContactItems", "Unable to amend contact details.", P, 0},
    {"PresenceStatusAmendments", "Unable to amend contact status.", P, 0},
    {"NewDirGroup", "Unable to create Personal Directory Group.", P | F, 0},
    {"AmendDirGroupAllocation", "Unable to create Personal Directory Group.", P | F, 0},
    {"AmendCommunityItem", "Unable to create Personal Directory Group.", P | F, 0},
    {"AmendDirGroup", "Unable to amend Personal Directory Group.", P | F, 0},
    {"DeleteDirGroupAllocation", "Unable to change Personal Directory Group sharing settings", P | F, 0},
    {"DeleteDirGroup", "Unable to delete Personal Directory Group.", P | F, 0},
    {"BatchAmendDirGroupNumber", nullptr, F, 0},
    {"DeleteDirGroupNumber", "Unable to remove contact from directory group.", P, 0},
    {"AmendDirGroupNumber", "Unable to add contact to directory group.", P, 0},
    {"UpdateXMLPreferences", "Unable to update user preferences.", P | F, 0},
    {"NewDirectoryPreferences", nullptr, F, 0},
    {"DirectoryFramesPreferences", nullptr, F, 0},
    {"UpdateUserPreferences", nullptr, F, 0},
    {"DeleteUserPreferences", nullptr, 0, 0},
    {"DeleteSpeedDial", "Unable to delete speed dial.", 0, 0},
    {"AmendSpeedDial", "Unable to amend speed dial.", 0, 0},
    {"QueueEmergencyStatus", "Unable to set the queue emergency state.", P, 0},
    {"SetDoNotDisturb", "Unable to set Do Not Disturb.", P, 0, "StatusWindowFWDFailure"},
    {"SetForward", "Unable to set call forward.", P, 0, "StatusWindowFWDFailure"},
    {"SendXMLMessage", "Unable to perform page request.", 0, 0},
    {"RecallXMLMessage", "Unable to reclaim page message.", 0, 0},
    // Calls.
    {"AnswerQCall", nullptr, 0, 0},
    {"RetrieveServiceQueueCall", "Unable to retrieve call.", 0, 0},
    {"DevicePickupCall", "Unable to group pickup call.", 0, 0},
    {"CallCompletion", nullptr, 0, 0},
    {"RetrieveLastTransferredCall", "Unable to retrieve the last transferred call", P, 0},
    {"DeviceDeallocateCall", nullptr, 0, 0},
    {"AttachDataPacket", nullptr, 0, 0},
    {"DeleteDataPacket", nullptr, 0, 0},
    {"RouteCall", "Unable to route call.", P, 0},
    {"DeleteQueuedDataCall", "Unable to clear call.", P, 0},
    {"GenerateDigit", "Unable to generate digit.", P, 0},
    {"ConferenceTransfer", "Unable to start a conference.", P, 1},
    {"ConsultationTransfer", "Unable to consult call.", P, 1},
    {"DirectTransfer", "Unable to complete transfer.", P, 1},
    {"ConferenceCall", "Unable to conference call.", P, 1},
    {"AlternateCall", "Unable to alternate call.", P, 2},
    {"AssignAgentCallState", "Unable to assign call state.", P, 1},
    {"DialFAC", "Unable to dial Forced Authorisation Code.", P, 1},
    {"DialCMC", "Unable to dial Client Matter Code.", P, 1},
    {"JoinCalls", "Unable to join calls.", 0, 1},
    {"MakeCall", "Unable to make call.", P, 0},
    {"RecordCall", "Unable to record call.", 0, 1},
};
// clang-format on

TEST_F(ReplyHandling, EveryFailureRowClearsItsSlotAndTellsTheOperatorWhatItSays) {
    // The rows share one fixture and one id, so the slots, the recorded UI calls, both panels and
    // the hooks are emptied before each row.
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.Slot);
        G_InvokeIDs->Clear();
        UI.ClearCalls();
        UI.StatusPanels[1].clear();
        UI.StatusPanels[2].clear();
        Hooked.clear();
        // The rows about calls are reported only while enough calls are listed. The row gives the
        // number that lets its message through: two for AlternateCall, one for most others and
        // none for MakeCall.
        Calls.CurrentCalls = c.Calls;
        SetSlot(c.Slot, kId);

        Fail(kId, kCTError);

        EXPECT_FALSE(SlotHolds(c.Slot, kId));
        // Compared in both directions: rows marked F must raise the flag, and the others must find
        // it still lowered after Clear.
        EXPECT_EQ(G_InvokeIDs->RequestFailed, (c.Flags & F) != 0);
        EXPECT_EQ(Hooked.contains("MouseOn"), (c.Flags & P) != 0);
        // Just the two agent state rows expect text here: the panel falls back to "Not Ready."
        // when making ready fails, and to "Ready." when the opposite fails.
        EXPECT_EQ(UI.StatusPanels[1], QString::fromUtf8(c.Panel1));
        if (c.Flags & R) {
            // A failed request of the logon download has the download retried instead of a box.
            EXPECT_EQ(HooksWithoutPointer(), QStringList{"ProcessDownloadFailure(CT error.)"});
            EXPECT_TRUE(Boxes().isEmpty());
        } else if (c.Message) {
            // The hooks are compared as one string, so their order counts as well:
            // "SetContactSourceReady(1),StartLogonDownload" would not match the reverse.
            EXPECT_EQ(HooksWithoutPointer().join(','), QString::fromUtf8(c.Hooks));
            EXPECT_EQ(Boxes(), QStringList{Box(WithReason(c.Message, "CT error."))});
        } else {
            EXPECT_EQ(HooksWithoutPointer().join(','), QString::fromUtf8(c.Hooks));
            EXPECT_TRUE(Boxes().isEmpty());
        }
    }
}

TEST_F(ReplyHandling, AFailureWithReasonNotLoggedInClearsItsSlotAndSaysNothing) {
    // Runs the same table with the one reason that suppresses the report. The slot has to be freed
    // all the same, or it would stay pending.
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.Slot);
        G_InvokeIDs->Clear();
        Calls.CurrentCalls = c.Calls;
        SetSlot(c.Slot, kId);
        Fail(kId, ICDEC_NOTLOGGEDIN);
        EXPECT_FALSE(SlotHolds(c.Slot, kId));
    }
    EXPECT_TRUE(Boxes().isEmpty());
    // Other hooks may still run for this reason, so the check picks out the download's retry,
    // which must not be started.
    EXPECT_TRUE(Hooked.filter("ProcessDownloadFailure").isEmpty());
}

TEST_F(ReplyHandling, CallMessagesNeedTheCallsTheyAreAbout) {
    const struct {
        const char* Slot;
        int32_t Calls;
        bool Shown;
    } cases[] = {
        {"ConferenceTransfer", 0, false}, {"DialCMC", 0, false},       {"JoinCalls", 0, false},
        {"RecordCall", 0, false},         {"AlternateCall", 1, false}, {"AlternateCall", 2, true},
        {"MakeCall", 1, false},           {"MakeCall", 0, true},       {"ConsultationTransfer", 3, true},
    };
    // Opened before the loop, because the suppressed messages are counted in the log afterwards.
    OpenTraceLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 with %2 calls").arg(c.Slot).arg(c.Calls).toStdString());
        UI.ClearCalls();
        Calls.CurrentCalls = c.Calls;
        SetSlot(c.Slot, kId);
        Fail(kId, kCTError);
        // The slot is freed whether or not the message is shown; the number of calls decides about
        // the box alone.
        EXPECT_FALSE(SlotHolds(c.Slot, kId));
        EXPECT_EQ(Boxes().size(), c.Shown ? 1 : 0);
    }
    // Five rows have too few calls: ConferenceTransfer, DialCMC, JoinCalls and RecordCall with
    // none, and AlternateCall with one. MakeCall works the other way round, being shown when no
    // call is listed, and its silent row isn't counted here.
    EXPECT_EQ(
        TraceLines().filter("\"EVT_Process_Failure\",\"No call. Not displaying error message.\"").size(), 5);
}

TEST_F(ReplyHandling, ReadyAndUnavailableRefusalsShowTheAgentStateAgain) {
    SetSlot("AgentReady", kId);
    Fail(kId, ICDEC_ALREADY); // already being made ready: nothing to say
    EXPECT_FALSE(SlotHolds("AgentReady", kId));
    EXPECT_EQ(UI.StatusPanels[1], "");
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(Hooked.isEmpty());

    FakeEnvironmentCalls environment;
    // The answer stays true for the rest of the test, so the change of text below comes from the
    // agent status alone.
    environment.QueuesInEmergency = [] { return true; };
    // Status 2 with queues in emergency gives "Ready (Emergency).". With status 1 the same
    // emergency is not mentioned.
    Env->AgentStatus = 2;
    SetSlot("AgentNotReady", kId + 1);
    Fail(kId + 1, kCTError);
    EXPECT_EQ(UI.StatusPanels[1], "Ready (Emergency).");
    Env->AgentStatus = 1;
    SetSlot("AgentNotReady", kId + 2);
    Fail(kId + 2, kCTError);
    EXPECT_EQ(UI.StatusPanels[1], "Ready.");
}

TEST_F(ReplyHandling, InvalidStateSilencesQueueRetrievalAndPickup) {
    // Raised beforehand, so that the false below is the work of the failed pickup.
    Env->AnswerPickedUpCall = true;
    SetSlot("RetrieveServiceQueueCall", kId);
    // This reason is passed over in silence for both requests, while another reason would bring
    // the message of their table rows.
    Fail(kId, ICDEC_INVALIDSTATE);
    SetSlot("DevicePickupCall", kId + 1);
    Fail(kId + 1, ICDEC_INVALIDSTATE);
    EXPECT_FALSE(SlotHolds("RetrieveServiceQueueCall", kId));
    EXPECT_FALSE(SlotHolds("DevicePickupCall", kId + 1));
    EXPECT_FALSE(Env->AnswerPickedUpCall);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ReplyHandling, ARoleThatCannotBeSentFallsBackToTheDefaultRole) {
    // Emptied first, so the role found afterwards must have been put there by the failure.
    Env->Role.reset();
    SetSlot("RoleDownload", kId);
    Fail(kId, kCTError);
    ASSERT_TRUE(Env->Role);
    // The logon goes on with the received preferences as if the role had arrived: no box, no retry
    // and no change of the pointer.
    EXPECT_EQ(Hooked, QStringList{"HandOnReceivedPreferences"});
}

TEST_F(ReplyHandling, AFailureThatMatchesNothingEndsWithoutAReport) {
    // The pending id differs by one from the failing one and has to survive.
    SetSlot("AgentReady", kId + 1);
    const QStringList before = SlotSnapshot();
    Fail(kId, kCTError);
    EXPECT_EQ(SlotSnapshot(), before);
    EXPECT_TRUE(Boxes().isEmpty());
}

// The screen-pop server's pending requests: asks are noted, the one id given is its own.
class ScreenPopRequests final : public IScreenPopLink {
public:
    // The list belongs to the test and is shared with the other fakes, so the asks of all of them
    // end up in one order.
    ScreenPopRequests(QStringList& asked, int32_t own) : FAsked(asked), FOwn(own) {}
    void AgentEventHandled(int32_t) override {}
    bool FindInvokeID(int32_t invokeId) override {
        FAsked << "screenpop";
        return invokeId == FOwn;
    }

private:
    QStringList& FAsked;
    const int32_t FOwn;
};

TEST_F(ReplyHandling, PreDispatchOrderOfFailures) {
    QStringList asked;
    // Three takers get an id of their own: the screen-pop link kId, the contact-adding object kId
    // + 2 and the media slot kId + 3. The id kId + 1 is left for a plain slot row.
    ScreenPopRequests screenPop(asked, kId);
    TScopedService<IScreenPopLink> screenPopService(&screenPop);
    Replies.Dialogs.AddContactHandleFailure = [&](int32_t id, const QString& reason) {
        asked << "helper:" + reason;
        return id == kId + 2;
    };
    int32_t mediaSlot = kId + 3;
    TMediaSlotHost host(&mediaSlot);
    TScopedService<ICTServerEventsHost> hostService(&host);

    // The screen-pop server's own request.
    SetSlot("DeleteContact", kId);
    // The link claims the id, so the handling stops there and the equal id in DeleteContact is not
    // touched.
    Fail(kId, kCTError);
    EXPECT_TRUE(SlotHolds("DeleteContact", kId));
    // A slot row is found before the contact-adding object is asked.
    SetSlot("DeleteSpeedDial", kId + 1);
    // The link is asked and declines, then the slot row matches. The helper isn't asked, so its
    // list entry is missing for this id.
    Fail(kId + 1, kCTError);
    EXPECT_FALSE(SlotHolds("DeleteSpeedDial", kId + 1));
    // The contact-adding object is asked before the list rows.
    SetSlot("AmendContactNumbers", kId + 2);
    // The link declines and no scalar slot holds the id, so the helper is asked and claims it
    // before the list slot is searched.
    Fail(kId + 2, kCTError);
    EXPECT_TRUE(SlotHolds("AmendContactNumbers", kId + 2));
    // The shared events take the media phrase download before anything else.
    Fail(kId + 3, kCTError);
    EXPECT_EQ(mediaSlot, 0);

    // Three failures reached the link and one of them the helper. The fourth left no entry: the
    // shared events had taken it first, whereas for confirmations the helper is asked before them.
    EXPECT_EQ(asked, (QStringList{"screenpop", "screenpop", "screenpop", "helper:CT error."}));
    // The two ids claimed by the link and the helper bring no box from here. The media message has
    // the reason on lines of its own, unlike the slot rows.
    EXPECT_EQ(Boxes(), (QStringList{Box(WithReason("Unable to delete speed dial.", "CT error.")),
                                    Box("Unable to retrieve media phrases.\r\n" + strDUE_TO_REASON +
                                        "\r\nCT error.")}));
}

TEST_F(ReplyHandling, TheSharedEventsWorkOnTheSessionsRequestTracking) {
    // The session's own host, in contrast to the test host above: it hands out the slots of
    // G_InvokeIDs, so the results are read there.
    TSessionCTServerEventsHost host([this] { return &Agent; });
    TScopedService<ICTServerEventsHost> hostService(&host);
    G_InvokeIDs->MediaPhrasesDownload = kId;
    // This slot keeps its ids as decimal text, so the id has to be converted before it is stored
    // or compared.
    G_InvokeIDs->AgentSkillAmendments = QStringList{QString::number(kId + 1)};
    Confirm(kId);
    EXPECT_EQ(G_InvokeIDs->MediaPhrasesDownload, kId); // pending until its end marker
    Fail(kId + 1, kCTError);
    EXPECT_TRUE(G_InvokeIDs->AgentSkillAmendments.isEmpty());
    EXPECT_TRUE(G_InvokeIDs->RequestFailed);
    Fail(kId, kCTError);
    EXPECT_EQ(G_InvokeIDs->MediaPhrasesDownload, 0);
    // The boxes come in the order of the failures, the skill amendment first and the media phrases
    // after it.
    const QString due = "\r\n" + strDUE_TO_REASON + "\r\nCT error.";
    EXPECT_EQ(Boxes(), (QStringList{Box("Unable to modify queue phrases." + due),
                                    Box("Unable to retrieve media phrases." + due)}));
}

// ---- refused login

TEST_F(ReplyHandling, ARefusedLoginForAnotherDeviceStaysSilent) {
    // The log has to be open before the failure, since the test counts the lines written for it.
    OpenTraceLog();
    SetSlot("Login", kId);
    Fail(kId, ICDEC_INVALID_MAC_ADDRESS);
    EXPECT_TRUE(SlotHolds("Login", kId)); // the device list of the reply continues the login
    // The login goes on, so the dialog's controls are not enabled again and the lost-connection
    // state is kept. The refusals in the next test do both.
    EXPECT_EQ(Hooked, (QStringList{"ProcessLoginFailure", "MouseOn"}));
    EXPECT_TRUE(Boxes().isEmpty());
    // The login's failure line carries the id alone.
    const QStringList lines = TraceLines();
    EXPECT_EQ(lines.filter("ErrReasonCode").size(), 0);
    EXPECT_EQ(lines.filter(QStringLiteral("\"EVT_Process_Failure\",\"InvokeID:%1\"").arg(kId)).size(), 1);
}

TEST_F(ReplyHandling, ARefusedLoginNamesTheServer) {
    // Box has three meanings: a text is compared as it stands, nullptr stands for the server
    // message with the reason added, and an empty string means that no box is shown.
    const struct {
        int32_t Reason;
        const char* Box;
    } cases[] = {
        {ICDEC_NOPRIVILEGE, "Failed to login to server PUB1.\r\rYou have entered an invalid login name for a "
                            "user of the Quorvel "
                            "Sorvane."},
        {ICDEC_INVALIDPASSWORD, nullptr}, // with its reason
        {ICDEC_NOTLOGGEDIN, ""},          // nothing shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        UI.ClearCalls();
        Hooked.clear();
        SetSlot("Login", kId);
        Fail(kId, c.Reason);
        // These refusals end the login, so its id is dropped; the refusal for another device above
        // keeps it.
        EXPECT_FALSE(SlotHolds("Login", kId));
        // The same four steps in the same order for all three reasons, the silent one included:
        // what is shown doesn't change how the login is wound up.
        EXPECT_EQ(Hooked, (QStringList{"ProcessLoginFailure", "LoginDialogEnableControls", "MouseOn",
                                       "ClearLostConnectionState"}));
        if (!c.Box)
            EXPECT_EQ(Boxes(), QStringList{Box(
                                   WithReason("Failed to login to server PUB1.", "Invalid password."), 2)});
        else if (*c.Box)
            EXPECT_EQ(Boxes(), QStringList{Box(c.Box, 2)});
        else
            EXPECT_TRUE(Boxes().isEmpty());
    }
}

// ---- call rows on the call model

TEST_F(ReplyHandling, LocalCallFailuresAreShownOnlyForTheCallStillInThatState) {
    // Each request has its own condition on the call: status 2 for holding, 3 for retrieving, and
    // status 1 with call type 1 for answering. Clearing asks only that the call exists. All of
    // them need at least one listed call.
    const struct {
        const char* Slot;
        int32_t CurrentCalls;
        bool Exists;
        int32_t Status, CallType;
        const char* Message; // nullptr: not shown
    } cases[] = {
        {"HoldCall", 1, true, 2, 1, "Unable to hold call."},
        {"HoldCall", 1, true, 3, 1, nullptr},  // no longer connected
        {"HoldCall", 1, false, 2, 1, nullptr}, // gone
        {"HoldCall", 0, true, 2, 1, nullptr},  // no call listed at all
        {"RetrieveCall", 1, true, 3, 2, "Unable to retrieve call."},
        {"RetrieveCall", 1, true, 2, 2, nullptr},
        {"AnswerCall", 1, true, 1, 1, "Unable to answer call."},
        {"AnswerCall", 1, true, 1, 2, nullptr}, // outbound
        {"AnswerCall", 1, true, 2, 1, nullptr}, // already answered
        {"ClearCall", 1, true, 7, 3, "Unable to clear call."},
        {"ClearCall", 1, false, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2/%3").arg(c.Slot).arg(c.Status).arg(c.CallType).toStdString());
        UI.ClearCalls();
        // Without an entry the lookup of call 44 finds nothing, which is how the rows for a call
        // already gone are made.
        Calls.Extension.clear();
        Calls.CurrentCalls = c.CurrentCalls;
        if (c.Exists) Calls.Extension[44] = {c.Status, c.CallType};
        // Ties the failure to its call. The id goes back to -1 even if the call is gone or the
        // message is held back.
        G_InvokeIDs->LocalCallID = 44;
        SetSlot(c.Slot, kId);
        Fail(kId, kCTError);
        EXPECT_FALSE(SlotHolds(c.Slot, kId));
        EXPECT_EQ(G_InvokeIDs->LocalCallID, -1);
        if (c.Message)
            EXPECT_EQ(Boxes(), QStringList{Box(WithReason(c.Message, "CT error."))});
        else
            EXPECT_TRUE(Boxes().isEmpty());
    }
}

TEST_F(ReplyHandling, AParkRefusedForWantOfDevicesSaysSo) {
    // The handle serves here as a key of the fake model and for comparing pointers.
    TLocalCall* call = FakeReplyCallModel::Handle(1);
    // The entry makes the call known to the model; a handle without one counts as freed.
    Calls.Moved[call] = {};
    Calls.CurrentCalls = 1;
    G_InvokeIDs->MoveCallObject = call;
    G_InvokeIDs->MoveCallReason = "Parked";
    SetSlot("ParkCall", kId);
    // For a park this reason has its own wording, "No more park devices available.", joined to the
    // message in the usual way.
    Fail(kId, ICDEC_NORESOURCE);
    EXPECT_EQ(Boxes(),
              QStringList{Box(WithReason("Unable to park the call", "No more park devices available."))});
    EXPECT_FALSE(SlotHolds("ParkCall", kId));
    // A refused move is wound up completely: slot, call object, reason and the call's pending mark
    // all go, so the next move starts from nothing.
    EXPECT_EQ(G_InvokeIDs->MoveCallObject, nullptr);
    EXPECT_EQ(G_InvokeIDs->MoveCallReason, "");
    EXPECT_FALSE(Calls.Moved[call].PendingMove);
    EXPECT_EQ(Hooked, (QStringList{"CurrentCallListClick", "MouseOn"}));
}

TEST_F(ReplyHandling, ARefusedMoveNamesWhatTheMoveWasFor) {
    // The text kept with the request picks the message. "Page" is worded as a park, and an unknown
    // text such as "Other" brings no box although the move is still wound up.
    const struct {
        const char* Reason;
        const char* Message;
    } cases[] = {
        {"Held", "Unable to place call on hold."},
        {"Page", "Unable to park the call"},
        {"AutoPark", "Unable to send call to destination."},
        {"Serial Call", "Unable to start the serial call."},
        {"Transfer", "Unable to transfer call."},
        {"Campon", "Unable to camp-on call."},
        {"Other", nullptr},
    };
    TLocalCall* call = FakeReplyCallModel::Handle(2);
    Calls.CurrentCalls = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        UI.ClearCalls();
        // Switched on for each row, so that the false below shows the failure ending the blind
        // transfer mode.
        UI.BlindXFer = true;
        // A new entry for each row, because the previous failure has changed the old one.
        Calls.Moved[call] = {};
        G_InvokeIDs->MoveCallObject = call;
        G_InvokeIDs->MoveCallReason = c.Reason;
        SetSlot("MoveCall", kId);
        Fail(kId, kCTError);
        EXPECT_FALSE(SlotHolds("MoveCall", kId));
        EXPECT_FALSE(Calls.Moved[call].PendingMove);
        EXPECT_EQ(G_InvokeIDs->MoveCallObject, nullptr);
        EXPECT_FALSE(UI.BlindXFer);
        if (c.Message)
            EXPECT_EQ(Boxes(), QStringList{Box(WithReason(c.Message, "CT error."))});
        else
            EXPECT_TRUE(Boxes().isEmpty());
    }
}

TEST_F(ReplyHandling, ARefusedBlindTransferToABusyLampFieldDestinationShowsBusyOrFailed) {
    TLocalCall* call = FakeReplyCallModel::Handle(3);
    Calls.CurrentCalls = 1;
    UI.Actions["CallControlCamponAction"] = {true, false, false, {}};
    // The first pass stands for a busy destination and the second for any other failure. Both are
    // shown in the dialling box and neither in a message box.
    for (int32_t reason : {ICDEC_INVALIDSTATE, kCTError}) {
        SCOPED_TRACE(reason);
        Hooked.clear();
        const bool busy = reason == ICDEC_INVALIDSTATE;
        Calls.Moved[call] = {};
        // The busy pass runs with the call's blind mark off and the other pass with it on. Camp-on
        // is therefore expected in the first and not in the second.
        Calls.Moved[call].BlindTransfer = !busy;
        G_InvokeIDs->MoveCallObject = call;
        G_InvokeIDs->MoveBlindTransferReason = "BLF Transfer";
        SetSlot("MoveBlindTransfer", kId);
        Fail(kId, reason);
        EXPECT_EQ(G_InvokeIDs->MoveBlindTransfer, 0);
        EXPECT_EQ(G_InvokeIDs->MoveCallObject, nullptr);
        EXPECT_EQ(G_InvokeIDs->MoveBlindTransferReason, "");
        EXPECT_FALSE(Calls.Moved[call].BlindTransfer);
        EXPECT_TRUE(Hooked.contains(busy ? "SetDialingBoxText(Busy)" : "SetDialingBoxText(Failed)"));
        // Busy: camp-on is offered unless the transfer was itself a blind one.
        EXPECT_EQ(Calls.Moved[call].CampOnOffer, busy);
    }
    // Enabled by the busy pass; the failed pass after it doesn't take the action back.
    EXPECT_TRUE(UI.Action("CallControlCamponAction").Enabled);
    EXPECT_TRUE(Boxes().isEmpty());

    // A reason other than "BLF Transfer" falls back to the ordinary box. The call object is
    // already null here, so the message doesn't depend on it.
    G_InvokeIDs->MoveBlindTransferReason = "Something";
    SetSlot("MoveBlindTransfer", kId);
    Fail(kId, kCTError);
    EXPECT_EQ(Boxes(), QStringList{Box(WithReason("Unable to transfer call.", "CT error."))});
}

TEST_F(ReplyHandling, AConfirmedMoveBlindTransfersTheCallToTheNamedDestination) {
    TLocalCall* call = FakeReplyCallModel::Handle(4);
    // The first fields are the call's id 321, the mark that it has a line, and its device
    // "DDID-7". All three are needed for the transfer; "For Jones" goes to the window's note of
    // the last parked call.
    Calls.Moved[call].Facts = {321, true, "DDID-7", "HDR1", "For Jones"};
    G_InvokeIDs->MoveCallObject = call;
    G_InvokeIDs->MoveCallReason = "Parked";
    // The second argument is the destination's number. Its blanks and its dash are removed, so "
    // 12-34 " is dialled, and shown as the park location, as "1234".
    Agent.SetEvent("", " 12-34 ", "SDDID-9", "RRG-2");
    SetSlot("ParkCall", kId);
    Confirm(kId);
    EXPECT_EQ(Agent.Sent, QStringList{"BlindTransfer(DDID-7,321,1234,SDDID-9,RRG-2,-1)"});
    // A move takes two requests: the first finds the destination and the second transfers the call
    // there. The id of the second goes to its own slot, where its reply will be looked up.
    EXPECT_EQ(G_InvokeIDs->MoveBlindTransfer, 0x70000099);
    // The reason moves along with the request, so that a refusal of the transfer can still tell
    // what the move was for.
    EXPECT_EQ(G_InvokeIDs->MoveBlindTransferReason, "Parked");
    EXPECT_EQ(G_InvokeIDs->MoveCallReason, "");
    EXPECT_FALSE(SlotHolds("ParkCall", kId));
    // "Parked" is what brings the two notes about the last park; the "Held" move below adds
    // neither.
    EXPECT_EQ(Hooked, (QStringList{"SetLastParkLocation(1234)", "SetLastCallParkedForEdit(For Jones)"}));

    // A blind transfer that cannot be sent ends the move with the reason's message.
    Hooked.clear();
    // The call object was left in place by the first confirmation, so the second move uses the
    // same call. The sending itself now fails, and no reply will follow to do the winding up.
    Agent.SendResult = ICDRC_FAILURE;
    G_InvokeIDs->MoveCallReason = "Held";
    SetSlot("MoveCall", kId + 1);
    Confirm(kId + 1);
    EXPECT_FALSE(SlotHolds("MoveCall", kId + 1));
    EXPECT_EQ(G_InvokeIDs->MoveBlindTransfer, 0);
    EXPECT_EQ(G_InvokeIDs->MoveCallObject, nullptr);
    // There is no reason text, as the server has not answered anything; the message stands alone.
    EXPECT_EQ(Boxes(), QStringList{Box("Unable to place call on hold.")});
    EXPECT_EQ(Hooked, (QStringList{"CurrentCallListClick", "MouseOn"}));
}

// The move or park request is answered whatever became of its call: no call named, a call freed while
// the request was out, a call without a line. Nothing is sent, and the slot is free for the next request.
TEST_F(ReplyHandling, AConfirmedMoveWithoutAUsableCallSendsNothingAndFreesItsSlot) {
    OpenTraceLog();
    // This handle gets no entry in the model, which is how a call freed in the meantime looks to
    // the handler.
    TLocalCall* freed = FakeReplyCallModel::Handle(6);
    TLocalCall* lineless = FakeReplyCallModel::Handle(5);
    // Writing the field creates the entry, so this call is known to the model and merely has no
    // line.
    Calls.Moved[lineless].Facts.HasLine = false;
    struct TCase {
        const char* Name;
        const char* Slot;
        TLocalCall* Call;
        const char* Trace;
        TLocalCall* CallAfter;
    } cases[] = {
        {"no call, move", "MoveCall", nullptr, "No call object found", nullptr},
        {"freed call, move", "MoveCall", freed, "No call object found", nullptr},
        {"freed call, park", "ParkCall", freed, "No call object found", nullptr},
        {"call without a line", "MoveCall", lineless, "\"EVT_Process_Confirmation\",\"Call has no line\"",
         lineless},
    };
    // Counted up before each use, so every row confirms an id that no earlier row has used.
    int32_t id = kId;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        G_InvokeIDs->MoveCallObject = c.Call;
        G_InvokeIDs->MoveCallReason = "Held";
        SetSlot(c.Slot, ++id);
        // The log grows through the whole loop. Looking from this position on keeps a row from
        // passing on the trace of an earlier one.
        const qsizetype before = TraceLines().size();
        Confirm(id);
        EXPECT_FALSE(SlotHolds(c.Slot, id));
        // A call that can't be found is dropped from the tracking, while the call without a line
        // stays named there.
        EXPECT_EQ(G_InvokeIDs->MoveCallObject, c.CallAfter);
        EXPECT_TRUE(Agent.Sent.isEmpty());
        EXPECT_TRUE(TraceLines().mid(before).join('\n').contains(c.Trace));
    }
}

TEST_F(ReplyHandling, AFailedAnswerOfTheNextQueuedCallTriesTheNextOne) {
    Calls.Queued[9] = {};
    G_InvokeIDs->AnswerNextQCallID = 9;
    SetSlot("AnswerNextQCall", kId);
    Fail(kId, kCTError);
    EXPECT_EQ(Calls.Queued[9].FailedAnswers, 1);
    // The call stays marked as being answered while the retry is posted to the main window, after
    // one counted failure.
    EXPECT_TRUE(Calls.Queued[9].Answering);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);
    EXPECT_EQ(UI.CallsStartingWith("PostToMainWindow"), QStringList{"PostToMainWindow(1028,0,0)"});

    // The call can be answered again; without retries allowed that is all.
    Qelcfg->AnswerNextFailureMaxRetries = 0;
    UI.ClearCalls();
    G_InvokeIDs->AnswerNextQCallID = 9;
    SetSlot("AnswerNextQCall", kId + 1);
    Fail(kId + 1, ICDEC_INVALIDSTATE);
    EXPECT_EQ(Calls.Queued[9].FailedAnswers, 2);
    EXPECT_FALSE(Calls.Queued[9].Answering);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);
    EXPECT_TRUE(UI.CallsStartingWith("PostToMainWindow").isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ReplyHandling, ACompletedServiceQueueCallIsShownOrPagedOrCalledBack) {
    // Call 11 has a page waiting and is to be removed on completion, call 12 was recalled by the
    // operator, and call 13 is parked for a person with extension 2001. The handler chooses its
    // steps from these facts.
    TServiceQCallFacts page;
    page.CallID = 11;
    page.CallReason = "Page";
    page.PageToSend = true;
    page.RemoveOnCompletion = true;
    TServiceQCallFacts recall;
    recall.CallID = 12;
    recall.UserRecalled = true;
    TServiceQCallFacts parked;
    parked.CallID = 13;
    parked.CallReason = "Parked";
    parked.ParkForHdrRef = "HDR";
    parked.CallForExt = "2001";
    Calls.ServiceQ = {{11, page}, {12, recall}, {13, parked}};
    // The page for call 11 goes out through the first of the two queues, "SQ1".
    Calls.ServiceQueues = {"SQ1", "SQ2"};
    // Together with the person and extension of call 13 this leads to the call back, posted as
    // "PostMakeCall(2001)". The other two calls lead to none.
    G_DBUserPreferences->AutoCallAfterPersonalPark = true;

    for (int32_t callID : {11, 12, 13}) {
        // The confirmation carries no call, so this id tells which one was completed; it is back
        // at -1 after each reply.
        G_InvokeIDs->CompletionCallID = callID;
        SetSlot("CallCompletion", kId);
        Confirm(kId);
        EXPECT_FALSE(SlotHolds("CallCompletion", kId));
        EXPECT_EQ(G_InvokeIDs->CompletionCallID, -1);
    }
    // The page mark is cleared before the page is sent, so the same page isn't sent a second time.
    // For call 12 the cause is changed before the display is updated, so the row is drawn from the
    // new state.
    EXPECT_EQ(Calls.Log, (QStringList{"UpdateHeldCallDisplay(11,1)", "ClearPageToSend(11)",
                                      "SendPageMessage(11,SQ1)", "SetCallCause(12,-1)",
                                      "UpdateHeldCallDisplay(12,0)", "UpdateHeldCallDisplay(13,2)"}));
    EXPECT_EQ(Hooked, QStringList{"PostMakeCall(2001)"});

    // No service queue to send the page through.
    Calls.Log.clear();
    Calls.ServiceQueues.clear();
    // Set again because the first run cleared the mark; otherwise the missing page would prove
    // nothing about the missing queue.
    Calls.ServiceQ[11].PageToSend = true;
    G_InvokeIDs->CompletionCallID = 11;
    SetSlot("CallCompletion", kId);
    Confirm(kId);
    // The mark is cleared even though no queue could take the page, so the page is given up and
    // not kept for a later completion.
    EXPECT_EQ(Calls.Log, (QStringList{"UpdateHeldCallDisplay(11,1)", "ClearPageToSend(11)"}));
}

TEST_F(ReplyHandling, AConfirmedRecordingMarksTheCallAndStartsTheFlash) {
    Calls.Extension[21] = {2, 1};
    // Names the call to be marked as recorded. It is used once and then put back to -1, together
    // with the freeing of the slot.
    G_InvokeIDs->RecordCallID = 21;
    SetSlot("RecordCall", kId);
    Confirm(kId);
    EXPECT_FALSE(SlotHolds("RecordCall", kId));
    EXPECT_EQ(G_InvokeIDs->RecordCallID, -1);
    EXPECT_TRUE(Calls.Extension[21].Recorded);
    EXPECT_FALSE(UI.Action("CallControlRecordAction").Enabled);
}

} // namespace
} // namespace sessiontest
