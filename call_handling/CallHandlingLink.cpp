#include "call_handling/CallHandlingLink.h"

#include "call_handling/CallDataBatches.h"
#include "call_handling/SessionUtilities.h"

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
