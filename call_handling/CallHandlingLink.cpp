/*
 * Hands the session's requests on to the call handling's free procedures and answers its questions
 * from the global lists and registered services. The class adds no state of its own, so an answer
 * holds only for what those globals contain at the moment of the call. Both park methods do
 * nothing or answer false while their list does not exist.
 */
#include "call_handling/CallHandlingLink.h"

#include "call_handling/CallDataBatches.h"
#include "call_handling/ParkPage.h"
#include "call_handling/SessionUtilities.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/threads/UtilityThreads.h"

#include <mutex>
#include <optional>

void TCallHandlingLink::PrepareBatchDataToCall(const QString& label, const QString& data,
                                               int32_t /*packetType*/, bool add) {
    // Every packet the console attaches is a system packet; the session's items are for its line calls.
    GP_PrepareBatchDataToCall(label, data, false, add);
}

void TCallHandlingLink::AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                                      const QString& data) {
    // The procedure takes wait last, after the data, while the session passes it before.
    GP_AddDataToCall(call, packetType, label, data, wait);
}

void TCallHandlingLink::LogRolePermissions() {
    GP_LogRolePermissions();
}

void TCallHandlingLink::SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) {
    if (call)
        GP_SendXMLMessage(call->PageMessage, serviceQueueRef, call->PageForExt, call->CallID,
                          call->PageForGroup);
}

void TCallHandlingLink::UpdateParkedCalls(TParkDevice* device) {
    if (!device || device->DDID.isEmpty() || !G_ServiceQueueList) return;
    // Held to the end of the method, since the calls are walked by index; recursive, so a thread
    // already holding it may enter again.
    std::optional<std::unique_lock<std::recursive_mutex>> lock;
    if (G_CriticalSections) lock.emplace(G_CriticalSections->ServiceQueueLock);
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    const QString own = agent ? agent->ClientReference() : QString();
    TQCallPriorityList& calls = G_ServiceQueueList->ServiceCalls;
    // One call per device: the first call on its port that the park procedure accepts.
    for (int32_t i = 0; i < calls.Count() && !device->ParkedCall(); ++i) {
        auto* call = dynamic_cast<TServiceQCall*>(calls.Items(i));
        // Entries of other call types are passed over, as are calls on another port.
        if (!call || call->ParkDDID != device->DDID) continue;
        // Without an agent own is empty, so a call with a filled InstigatorRef counts as another
        // operator's.
        if (call->InstigatorRef == own)
            GP_AddorUpdateParkDevice(pdsInUseByMe, call->ParkDDID, QString(), call);
        else
            GP_AddorUpdateParkDevice(pdsInUseByOther, call->ParkDDID, call->ParkedBy, call);
    }
}

bool TCallHandlingLink::IsServiceDevice(const QString& key) {
    return GP_Service<ICallsDownload>().IsServiceDevice(key);
}

bool TCallHandlingLink::AreCallsParkedByMe() {
    if (!G_CallParkDeviceList) return false;
    for (int32_t i = 0; i < G_CallParkDeviceList->GetCount(); ++i) {
        // The cast is unchecked, so the list must hold park devices only.
        const auto* device = static_cast<const TParkDevice*>(G_CallParkDeviceList->GetItem(i));
        if (device && device->IsState(pdsInUseByMe)) return true;
    }
    return false;
}
