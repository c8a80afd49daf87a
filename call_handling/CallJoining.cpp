#include "call_handling/CallJoining.h"

#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

#include <stdexcept>

namespace {

void JoiningTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

QString JoiningLineDDID(const TCustomCallObject* call) {
    const auto* local = dynamic_cast<const TLocalCall*>(call);
    return local && local->Line ? local->Line->DDID : QString();
}

QString JoiningResultText(int32_t result, int32_t invokeID) {
    return GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeID);
}

} // namespace

int32_t CC_CompleteTransfer(TLocalCall* chosen) {
    TCustomCallObject* active = nullptr;
    TCustomCallObject* held = nullptr;
    if (chosen) {
        const int32_t status = chosen->Status();
        if (status == ICDAC_STATUS_ALERTING || status == ICDAC_STATUS_CONNECTED) {
            active = chosen;
            held = chosen->LinkedCall();
        } else if (status == ICDAC_STATUS_HELD) {
            active = chosen->LinkedCall();
            held = chosen;
        }
    }
    if (!active) throw std::runtime_error("No active call");
    if (!held) throw std::runtime_error("No held call");
    held->Marks.CompletionRequested = true;
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    if (!agent) return ICDRC_NOSERVER;
    const QString heldDDID = JoiningLineDDID(held), activeDDID = JoiningLineDDID(active);
    JoiningTrace("CallControlTransferActionExecute",
                 QStringLiteral("G_OperatorOBJ.DirectTransfer(%1,%2,%3,%4)")
                     .arg(heldDDID, activeDDID)
                     .arg(held->CallID)
                     .arg(active->CallID));
    int32_t invokeID = 0;
    const int32_t result =
        agent->DirectTransfer(invokeID, heldDDID, activeDDID, held->CallID, active->CallID, 0);
    JoiningTrace("CallControlTransferActionExecute", JoiningResultText(result, invokeID));
    return result;
}

int32_t CC_ConferenceCalls(TExtensionDetails* extension) {
    TLocalDeviceLine* line = extension ? extension->ActiveLine : nullptr;
    TCustomCallObject* current = extension ? extension->CurrentCall : nullptr;
    TCustomCallObject* held = extension ? extension->LastHeldCall : nullptr;
    if (!held && current && current->LinkedCall() && current->LinkedCall()->Status() == ICDAC_STATUS_HELD)
        held = current->LinkedCall();
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    if (!line || !current || !held || !agent) {
        JoiningTrace("CallControlConferenceActionExecute",
                     QStringLiteral("Conference Call Failed\",\"No calls"));
        return -1;
    }
    JoiningTrace("CallControlConferenceActionExecute",
                 QStringLiteral("G_OperatorOBJ.ConferenceCall(%1,%2,%3)")
                     .arg(line->DDID)
                     .arg(held->CallID)
                     .arg(current->CallID));
    int32_t invokeID = 0;
    const int32_t result = agent->ConferenceCall(invokeID, line->DDID, held->CallID, current->CallID, 0);
    JoiningTrace("CallControlConferenceActionExecute", JoiningResultText(result, invokeID));
    return result;
}
