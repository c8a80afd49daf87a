#include "call_handling/CallDataBatches.h"

#include "call_handling/ReplyWait.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/base/InvokeIDs.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

namespace {

void BatchTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

QString BatchResult(int32_t result) {
    return GetICDCodeName(cfRequestResult, result);
}

TICDAgent* BatchAgent() {
    return GP_Service<ICallsHost>().Agent();
}

int32_t& DataSlot() {
    return G_InvokeIDs->AttachDataPacket;
}

// The device of the call's line; the call cannot carry device data without one.
QString LineDevice(const TLocalCall* call) {
    if (!call || !call->Line) throw Exception("Line not associated to call");
    return call->Line->DDID;
}

// A sent request with wait set: other events are handled until the reply clears the slot, or the wait
// times out and the slot is cleared so that the next data request is not refused for ever.
void WaitForDataReply(const char* procedure, bool wait, int32_t result) {
    if (!wait || result != ICDRC_SUCCESS || !G_InvokeIDs) return;
    if (!GP_WaitForReply(TReplyWaitKind::DataPacket, [] { return !G_InvokeIDs || DataSlot() == 0; }) &&
        G_InvokeIDs) {
        DataSlot() = 0;
        BatchTrace(QString("\"%1\",\"Timed out waiting for the data packet reply\"").arg(procedure));
    }
}

} // namespace

bool GP_PrepareBatchDataToCall(const QString& label, const QString& value, bool queueBatch, bool add) {
    try {
        TICDAgent* agent = BatchAgent();
        if (!agent) return false;
        int32_t action = PACKET_ACTION_ADD;
        if (!add || value.isEmpty()) {
            if (add)
                BatchTrace("\"GP_PrepareBatchDataToCall\",\"PrepareDataPacketBatch (PACKET_ACTION_ADD): "
                           "packet data is "
                           "empty, changing operation to PACKET_ACTION_DELETE\"");
            action = PACKET_ACTION_DELETE;
        }
        const int32_t kind = queueBatch ? QUEUE_DATAPACKET_BATCH : DEVICE_DATAPACKET_BATCH;
        BatchTrace(QString("\"GP_PrepareBatchDataToCall\",\"PrepareDataPacketBatch(%1,%2,%3,%4)\"")
                       .arg(queueBatch ? "QUEUE_DATAPACKET_BATCH" : "DEVICE_DATAPACKET_BATCH", label, value,
                            action == PACKET_ACTION_ADD ? "PACKET_ACTION_ADD" : "PACKET_ACTION_DELETE"));
        const int32_t result = agent->PrepareDataPacketBatch(kind, PACKET_TYPE_SYSTEM, label, value, action);
        BatchTrace("\"GP_PrepareBatchDataToCall\",\"PrepareDataPacketBatch - " + BatchResult(result) + "\"");
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_PrepareBatchDataToCall");
        return false;
    }
}

bool GP_AddBatchDataToCall(TLocalCall* call, bool wait) {
    try {
        const QString device = LineDevice(call);
        TICDAgent* agent = BatchAgent();
        if (!agent || !G_InvokeIDs) return false;
        BatchTrace(
            QString(
                "\"GP_AddBatchDataToCall\",\"SendDataPacketBatch(DEVICE_DATAPACKET_BATCH,%1,%2), wait: %3\"")
                .arg(call->CallID)
                .arg(device, GP_GetStringValue(wait)));
        const int32_t result =
            agent->SendDataPacketBatch(DataSlot(), DEVICE_DATAPACKET_BATCH, call->CallID, QString(), device);
        BatchTrace(QString("\"GP_AddBatchDataToCall\",\"SendDataPacketBatch - %1\",\"Invoke: %2\"")
                       .arg(BatchResult(result))
                       .arg(DataSlot()));
        WaitForDataReply("GP_AddBatchDataToCall", wait, result);
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_AddBatchDataToCall");
        return false;
    }
}

bool GP_AddBatchQueueDataToCall(int32_t callID, const QString& queueRef, bool wait) {
    try {
        if (callID == 0) throw Exception("Invalid CallID");
        TICDAgent* agent = BatchAgent();
        if (!agent || !G_InvokeIDs) return false;
        BatchTrace(
            QString(
                "\"GP_AddBatchQueueDataToCall\",\"SendDataPacketBatch(QUEUE_DATAPACKET_BATCH, %1,%2), wait: "
                "%3\"")
                .arg(callID)
                .arg(queueRef, GP_GetStringValue(wait)));
        const int32_t result =
            agent->SendDataPacketBatch(DataSlot(), QUEUE_DATAPACKET_BATCH, callID, queueRef, QString());
        BatchTrace(QString("\"GP_AddBatchQueueDataToCall\",\"SendDataPacketBatch - %1\",\"Invoke: %2\"")
                       .arg(BatchResult(result))
                       .arg(DataSlot()));
        WaitForDataReply("GP_AddBatchQueueDataToCall", wait, result);
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_AddBatchQueueDataToCall");
        return false;
    }
}

void GP_AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, const QString& value,
                      bool wait) {
    try {
        const QString device = LineDevice(call);
        TICDAgent* agent = BatchAgent();
        if (!agent || !G_InvokeIDs) return;
        BatchTrace(QString("\"GP_AddDataToCall\",\"ICDAttachDataPacket(%1,%2,%3,%4,%5)\"")
                       .arg(call->CallID)
                       .arg(packetType)
                       .arg(label, value, device));
        const int32_t result =
            agent->ICDAttachDataPacket(DataSlot(), call->CallID, packetType, label, value, device);
        BatchTrace(QString("\"GP_AddDataToCall\",\"ICDAttachDataPacket - %1\",\"Invoke: %2\"")
                       .arg(BatchResult(result))
                       .arg(DataSlot()));
        WaitForDataReply("GP_AddDataToCall", wait, result);
    } catch (...) {
        GP_LogCaughtException("GP_AddDataToCall");
    }
}

void GP_AddQueueDataToCall(int32_t callID, int32_t packetType, const QString& label, bool wait,
                           const QString& queueRef, const QString& value) {
    try {
        TICDAgent* agent = BatchAgent();
        if (!agent || !G_InvokeIDs) return;
        BatchTrace(QString("\"GP_AddQueueDataToCall\",\"ICDQueuedCallAttachDataPacket(%1,%2,%3,%4,%5)\"")
                       .arg(queueRef)
                       .arg(callID)
                       .arg(packetType)
                       .arg(label, value));
        const int32_t result =
            agent->ICDQueuedCallAttachDataPacket(DataSlot(), queueRef, callID, packetType, label, value);
        BatchTrace(QString("\"GP_AddQueueDataToCall\",\"ICDQueuedCallAttachDataPacket - %1\",\"Invoke: %2\"")
                       .arg(BatchResult(result))
                       .arg(DataSlot()));
        WaitForDataReply("GP_AddQueueDataToCall", wait, result);
    } catch (...) {
        GP_LogCaughtException("GP_AddQueueDataToCall");
    }
}
