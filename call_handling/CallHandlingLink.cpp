#include "call_handling/CallHandlingLink.h"

#include "call_handling/CallDataBatches.h"
#include "call_handling/ParkPage.h"
#include "call_handling/SessionUtilities.h"
#include "session/calls/CustomCallObject.h"

void TCallHandlingLink::PrepareBatchDataToCall(const QString& label, const QString& data,
                                               int32_t /*packetType*/, bool add) {
    // Every packet the console attaches is a system packet; the session's items are for its line calls.
    GP_PrepareBatchDataToCall(label, data, false, add);
}

void TCallHandlingLink::AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                                      const QString& data) {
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
