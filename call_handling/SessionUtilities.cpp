/*
 * Sends requests to the CT server through the agent and answers lookups from the session's shared
 * lists. The dial plan and the emergency switch follow one path: send, store the invoke id in a
 * slot of G_InvokeIDs, then wait until the slot is cleared or the time runs out. The lookups read
 * global lists that may be absent and then give an empty or null result.
 * TCallHandlingPreferenceServices offers some of this to the preference code as two registered
 * services, and its dial plan answer is read from the record that the dial plan request fills.
 */
#include "call_handling/SessionUtilities.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/PresenceStartup.h"
#include "call_handling/ReplyWait.h"
#include "core/ExceptionHandling.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"

#include <array>

namespace {

// Queue statuses of a queue location.
constexpr int32_t kQueueInService = 1;
constexpr int32_t kQueueInEmergency = 3;
// The overflow that routes a queue in emergency, and the destination type that leads nowhere.
constexpr int32_t kEmergencyOverflow = 4;
constexpr int32_t kNoDestination = 1;

// May return null when there is no agent, so each caller tests the pointer before using it.
TICDAgent* UtilityAgent() {
    return GP_Service<ICallsHost>().Agent();
}

QString ResultLine(const QString& request, int32_t result) {
    return request + " - " + GP_GetReturnCode(result);
}

// A sent request waits for the reply handler to clear its slot; a reply that does not come in time frees
// the slot so that the next request of the kind is not refused for ever.
void WaitForSlot(const QString& procedure, TReplyWaitKind kind, int32_t& slot,
                 const platform::IClock* clock) {
    // The wait also ends when G_InvokeIDs goes away. The slot is a reference into that object, so
    // the pointer is tested again before the slot is read or written.
    if (!GP_WaitForReply(
            kind, [&] { return !G_InvokeIDs || slot == 0; }, clock) &&
        G_InvokeIDs) {
        // Logged before the slot is cleared, otherwise the line would show invoke id 0 instead of
        // the request that got no reply.
        GP_SessionTrace({procedure, "Timed out waiting for the reply", "Invoke: " + QString::number(slot)});
        slot = 0;
    }
}

// The location's emergency overflow leads to a destination.
bool HasEmergencyDestination(TICDQueue& location) {
    // The first emergency overflow decides and later ones are not looked at. With Field2 = 4,
    // Field4 = 2 and a Field5 of blanks the answer is false, since a destination needs both a
    // usable type and a number that is not blank.
    for (int i = 0; i < location.Overflows.GetCount(); ++i) {
        const TICDQueueOverflowDetails* overflow = location.Overflows.GetItem(i);
        if (overflow->Field2 != kEmergencyOverflow) continue;
        return overflow->Field4 != kNoDestination && !overflow->Field5.trimmed().isEmpty();
    }
    return false;
}

} // namespace

void GP_ProcessDialPlan(const QString& device, const QString& dialPlan, bool inbound,
                        const platform::IClock* clock) {
    static const QString kProcedure = QStringLiteral("GP_ProcessDialPlan");
    GP_CatchLogContinue("GP_ProcessDialPlan", [&] {
        if (!G_InvokeIDs) return;
        GP_SessionTrace({kProcedure, "ProcessDialPlan(Device: " + device, "Dial Plan: " + dialPlan,
                         "Inbound: " + GP_GetStringValue(inbound) + ")"});
        TICDProcessDialPlan& plan = GP_DialPlan();
        // Emptied before the request is sent, because the reply is filed in this same shared
        // record and clearing it later could wipe an answer.
        plan.DialPlanReference.clear();
        plan.OriginalNumber.clear();
        plan.ModifiedNumber.clear();
        plan.InternalFlag.clear();
        plan.AuthorisationCode.clear();
        plan.AccountCode.clear();
        TICDAgent* agent = UtilityAgent();
        int32_t invokeId = 0;
        // A missing agent is turned into a result code, so it takes the same route as a refused
        // request: the slot is set to 0, the result is logged and nothing is waited for.
        const int32_t result =
            agent ? agent->ProcessDialPlan(invokeId, device, dialPlan, inbound) : ICDRC_NOSERVER;
        // The slot must hold the invoke id before the wait starts, as WaitForSlot takes 0 to mean
        // that the reply has been handled.
        G_InvokeIDs->ProcessDialPlan = result == ICDRC_SUCCESS ? invokeId : 0;
        GP_SessionTrace({kProcedure, ResultLine("ProcessDialPlan", result),
                         "Invoke: " + QString::number(G_InvokeIDs->ProcessDialPlan)});
        if (result == ICDRC_SUCCESS)
            WaitForSlot(kProcedure, TReplyWaitKind::DialPlan, G_InvokeIDs->ProcessDialPlan, clock);
    });
}

// The result holds pointers to the entries of G_QueueLocationList, not copies, so it must not be
// used after those entries are gone. Without either list both vectors stay empty.
TEmergencyQueues GP_GetQueuesForEmergency() {
    TEmergencyQueues queues;
    GP_CatchLogContinue("GP_GetQueuesForEmergency", [&] {
        if (!G_QueueLocationList || !G_QueuesList) return;
        TQueueLocationSearchList& locations = *G_QueueLocationList;
        for (int i = 0; i < locations.GetCount(); ++i) {
            TICDQueue* location = locations.GetItem(i);
            // The location supplies the mode and the overflows, while the queue's kind comes from
            // the queue list. A location without a matching queue, or one of another kind, is left
            // out.
            const TQueueObject* queue = G_QueuesList->FindQueue(location->Reference);
            if (!queue || (queue->Kind != ICDQT_CONSOLE && queue->Kind != ICDQT_CONDQ)) continue;
            if (!HasEmergencyDestination(*location)) continue;
            // A location in a mode other than these two goes into neither vector.
            if (location->Mode == kQueueInService)
                queues.Available.emplace_back(location->Name, location);
            else if (location->Mode == kQueueInEmergency)
                queues.InEmergency.emplace_back(location->Name, location);
        }
    });
    return queues;
}

bool GP_SetQueueEmergencyMode(const QString& queueRef, bool emergencyOn, const platform::IClock* clock) {
    static const QString kProcedure = QStringLiteral("GP_SetQueueEmergencyMode");
    // Stays false when there are no invoke slots or the request fails, so the caller can tell that
    // nothing went out.
    bool sent = false;
    GP_CatchLogContinue("GP_SetQueueEmergencyMode", [&] {
        if (!G_InvokeIDs) return;
        GP_SessionTrace({kProcedure, "ICDSetQueueEmergencyStatus(" + queueRef + "," +
                                         GP_GetStringValue(emergencyOn) + ")"});
        TICDAgent* agent = UtilityAgent();
        int32_t invokeId = 0;
        const int32_t result =
            agent ? agent->ICDSetQueueEmergencyStatus(invokeId, queueRef, emergencyOn ? 1 : 0)
                  : ICDRC_NOSERVER;
        // Fixed before the wait, so a reply that times out still returns true: the result tells
        // that the request was accepted, not that the queue has switched.
        sent = result == ICDRC_SUCCESS;
        G_InvokeIDs->QueueEmergencyStatus = sent ? invokeId : 0;
        GP_SessionTrace({kProcedure, ResultLine("ICDSetQueueEmergencyStatus", result),
                         "Invoke: " + QString::number(G_InvokeIDs->QueueEmergencyStatus)});
        if (sent)
            WaitForSlot(kProcedure, TReplyWaitKind::EmergencyMode, G_InvokeIDs->QueueEmergencyStatus, clock);
    });
    return sent;
}

// Items that are not allowed leave no line. An allowed item Dial in a list named Undock would be
// logged as Role: Undock.Dial Permitted.
void GP_LogPermittedRoleItems(const TRolePermission& list) {
    for (const TRoleFeature& item : list.Features)
        if (item.Allowed) GP_SessionTrace({"Role: " + list.Name + "." + item.Name + " Permitted"});
}

void GP_LogRolePermissions() {
    // Logging is tested first, so the role is not walked when there is nowhere to write.
    if (!G_LoggingOn || !G_LocalEnvironment || !G_LocalEnvironment->Role) return;
    try {
        const TRoleType& role = *G_LocalEnvironment->Role;
        // Each of the three lists may be missing from a role and is then skipped.
        for (const TRolePermission* list : {role.Availability.get(), role.Undock.get(), role.Disable.get()})
            if (list) GP_LogPermittedRoleItems(*list);
    } catch (...) {
        // The role lines are a diagnostic; a failure to write them changes nothing.
    }
}

TLocalCall* GP_GetConfController(bool noFallback) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    if (!extension) return nullptr;
    // The loop returns at the first marked call, so with two of them the lower index wins.
    for (int32_t i = 0; i < extension->Calls.Count(); ++i)
        if (TLocalCall* call = extension->Calls.Items(i); call->KeyConference) return call;
    // Lets a caller insist on a real conference controller instead of being given the call that
    // merely happens to be selected.
    if (noFallback) return nullptr;
    return extension->FindCall(GP_Service<ICallControlWindow>().SelectedCurrentCallID());
}

// The comparison is exact and case-sensitive, so an identifier must be spelled as in the table, in
// capitals and without braces, to get its name. One that does not match comes back unchanged.
QString GP_GetRoleName(const QString& roleId) {
    static const std::array<std::pair<const char*, const char*>, 5> kRoles{{
        {"03A738DC-A765-4F0D-832E-5218CC78F71F", "Standard"},
        {"AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", "Full"},
        {"DCEC1463-2AC7-4754-B344-5FFCAA3E3031", "Team"},
        {"B77F83FB-13CB-4A2B-BC33-6E5AB047E903", "Light"},
        {"F89C37B7-692B-4435-B530-B35C85A08279", "VIOC"},
    }};
    if (roleId.isEmpty()) return QStringLiteral("NOT ASSIGNED!");
    for (const auto& [id, name] : kRoles)
        if (roleId == QLatin1String(id)) return QString::fromLatin1(name);
    return roleId;
}

QString GP_GetOperatorName(const TColleague* entry) {
    return entry ? entry->Name : QString();
}

// An id that is not found passes through GP_GetOperatorName, which turns a null entry into an
// empty name.
QString GP_GetOperatorNameByID(const QString& operatorId) {
    return G_ColleagueList ? GP_GetOperatorName(G_ColleagueList->Find(operatorId)) : QString();
}

// Registers this object's own address under both interfaces, which is why copying is ruled out.
TCallHandlingPreferenceServices::TCallHandlingPreferenceServices() {
    GP_RegisterService<IPreferenceOperator>(this);
    GP_RegisterService<IPreferencePresence>(this);
}

// Both registrations are withdrawn, in reverse order, so that a later lookup does not reach a
// destroyed object.
TCallHandlingPreferenceServices::~TCallHandlingPreferenceServices() {
    GP_UnregisterService<IPreferencePresence>(this);
    GP_UnregisterService<IPreferenceOperator>(this);
}

// Empty while there is no agent, as is the event agent reference below.
QString TCallHandlingPreferenceServices::ClientReference() {
    const TICDAgent* agent = UtilityAgent();
    return agent ? agent->ClientReference() : QString();
}

QString TCallHandlingPreferenceServices::EventAgentReference() {
    const TICDAgent* agent = UtilityAgent();
    return agent ? agent->EventAgentReference() : QString();
}

// Blocks until the reply arrives or the wait ends. The flag is read straight afterwards because
// the record is shared and the next dial plan request empties it.
QString TCallHandlingPreferenceServices::DialPlanInternal(const QString& number) {
    GP_ProcessDialPlan(number, QString(), true);
    return GP_DialPlan().InternalFlag;
}

void TCallHandlingPreferenceServices::UpdateGlobalPresenceStatus() {
    // On the main thread the update runs at once, before this returns; from another thread it is
    // only queued. The queued call runs in the thread FContext belongs to, so this object has to
    // be created on the main thread.
    if (platform::IsMainThread())
        GP_UpdateGlobalPresenceStatus();
    else
        QMetaObject::invokeMethod(
            &FContext, [] { GP_UpdateGlobalPresenceStatus(); }, Qt::QueuedConnection);
}

bool TCallHandlingPreferenceServices::IsPresenceAvailable() {
    return GP_Service<IPresenceStartup>().IsPresenceAvailable();
}
