#include "call_handling/CallJoining.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/DialKeyDestination.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/links/BLFListsLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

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

// The far party of the consultation: the number the operator called.
QString JoiningConsultedNumber(const TCustomCallObject* active) {
    const TCustomCallObject::TCTIInfo* remote = active->GetRemotePartyInfo();
    return remote ? remote->Number.trimmed() : QString();
}

// A consultation to a queue or a pre-queue device is completed on the server as it stands: logged here.
bool JoiningTransferToQueueTraced(const TCustomCallObject* active) {
    const QString number = JoiningConsultedNumber(active);
    if (number.isEmpty()) return false;
    const int32_t queue = G_QueueLocationList ? G_QueueLocationList->IndexByRRG(number) : -1;
    if (queue >= 0) {
        const TICDQueue* q = G_QueueLocationList->GetItem(queue);
        JoiningTrace(
            "CallControlTransferActionExecute",
            QStringLiteral("Transfering call to queue\",\"QueueRef:%1\",\"QueueName:%2\",\"Location:%3")
                .arg(q->Reference, q->Name, q->RRG));
        return true;
    }
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    const IBLFDevice* device = devices ? devices->FindByDN(number) : nullptr;
    if (device && device->IsSystemDevice() && dynamic_cast<TPreQDevice*>(device->HuntDevice())) {
        JoiningTrace(
            "CallControlTransferActionExecute",
            QStringLiteral("Transfering call to pre queue device\",\"DeviceRef:%1\",\"DDID:%2\",\"DN:%3")
                .arg(device->UniqueRef(), device->DDID(), device->DN()));
        return true;
    }
    return false;
}

// The held caller of a consultation that still rings learns where it goes; true when the consultation
// was cleared so that the caller follows through the service queue, false when the transfer is completed
// on the telephone system as it stands.
bool JoiningSendRingingTransferOn(TCustomCallObject* active, TCustomCallObject* held) {
    auto* heldCall = dynamic_cast<TLocalCall*>(held);
    auto* activeCall = dynamic_cast<TLocalCall*>(active);
    if (!heldCall || !activeCall) return false;
    const QString number = JoiningConsultedNumber(active);
    QString name;
    if (const TCustomCallObject::TCTIInfo* remote = active->GetRemotePartyInfo())
        remote->GetContactField(0, name);
    // A colleague the telephone system names no one: the directory's contact of the number.
    if (name.isEmpty() && !number.isEmpty())
        if (const std::optional<TContactSummary> owner =
                GP_Service<IContactSummaryLookup>().FindNumber(ReturnNumericOnlyString(number)))
            name = owner->DisplayName;
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    const IBLFDevice* device = nullptr;
    if (devices && !active->CallForDDID.isEmpty()) device = devices->FindByDDID(active->CallForDDID);
    if (devices && !device && !number.isEmpty()) device = devices->FindByDN(number);
    JoiningTrace("CallControlTransferActionExecute", QStringLiteral("Add data to call"));
    GP_PrepareBatchDataToCall(QStringLiteral("Console_DataAddedBy"), CC_ClientReference(), false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDisplayExt"), number, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDialledNumber"), number, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForName"), name, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallReason"), QStringLiteral("Transfer"), false, true);
    GP_AddBatchDataToCall(heldCall, false);
    // The blind transfer that follows the clear sends the caller to this number.
    held->TransferToDisplayExt = number;
    held->TransferToDialledNumber = number;
    const bool toServiceQueue = Qelcfg && Qelcfg->SendBLFcallstoServiceQueue;
    const bool direct = G_DBUserPreferences && G_DBUserPreferences->IsDirectTransfer(number);
    if ((!toServiceQueue && device) || direct) return false;
    held->Marks.PerformBlindXFer = true;
    // The operator chose this destination already: the blind transfer after the clear does not stop at
    // its presence again.
    held->Marks.OverridePresence = true;
    JoiningTrace("CallControlTransferActionExecute", QStringLiteral("Clear current call and blind transfer"));
    CC_ClearLocalCall(activeCall);
    return true;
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
    if (active->LinkedCall() != held) active->SetLinkedCall(held);
    held->Marks.CompletionRequested = true;
    // A consultation still ringing at a plain number: the held caller is sent on to it, so that the
    // caller is told whom the call is for (the data goes with the call) and, where the number is not
    // watched, the caller reaches it through the service queue once the consultation is cleared.
    const bool toQueue = JoiningTransferToQueueTraced(active);
    if (!toQueue && active->Status() != ICDAC_STATUS_CONNECTED && JoiningSendRingingTransferOn(active, held))
        return ICDRC_SUCCESS;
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
