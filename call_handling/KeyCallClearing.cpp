/*
 * Ends one of the operator's calls directly from a key press. Both entries find their call in
 * their own way, then share SendClear, which works out the line device, records the call's id and
 * sends the request through the agent. An exception on the way is logged under the entry's
 * procedure name and leaves the result false.
 */
#include "call_handling/KeyCallClearing.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallStatus.h"
#include "call_handling/SessionUtilities.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/messages/InvokeIDs.h"

namespace {

// The clear request of one of the operator's calls, logged under the procedure before and after.
bool SendClear(const char* procedure, TLocalCall& call) {
    const QString device = CC_LineDevice(&call, QStringLiteral("No line found"));
    TICDAgent& agent = CC_Agent();
    TInvokeIDs& ids = *G_InvokeIDs;
    ids.LocalCallID = call.CallID;
    const int32_t callID = call.CallID;
    CC_SendRequest(procedure, QStringLiteral("G_OperatorOBJ.ClearCall(%1,%2)").arg(device).arg(callID),
                   QStringLiteral("G_OperatorOBJ.ClearCall"), ids.ClearCall,
                   [&] { return agent.ClearCall(ids.ClearCall, device, callID, -1); });
    // Reached when nothing above has thrown; it says the request went out, not that the call has
    // ended.
    return true;
}

} // namespace

bool KP_ClearDialledDeviceCall(int32_t deviceCallID) {
    bool sent = false;
    GP_CatchLogContinue("KP_ProcessDialingBoxCharKey", [&] {
        if (G_DialledBLFDeviceDDID.isEmpty()) return;
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        TLocalCall* call = extension ? extension->FindCall(deviceCallID) : nullptr;
        // Caught by the surrounding wrapper, so it ends in the log and the caller just gets false.
        if (!call) throw Exception(QStringLiteral("No call found"));
        sent = SendClear("KP_ProcessDialingBoxKey", *call);
    });
    return sent;
}

bool GP_ClearConferenceControllerByKey() {
    bool sent = false;
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Message", [&] {
        TLocalCall* call = GP_GetConfController(false);
        if (!call || call->Status() != ICDAC_STATUS_CONNECTED) return;
        sent = SendClear("TConsoleForm.ApplicationEvents1Message", *call);
    });
    return sent;
}
