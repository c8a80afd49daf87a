/*
 * Attaches data to calls, either as single packets or as a batch gathered in the agent and then
 * sent. The four sending procedures go through SendDataRequest, which checks, logs, sends and
 * optionally waits, and they share one request slot. Batch items must be prepared with the same
 * kind, device or queue, as the procedure that later sends them. Exceptions are caught and logged
 * here, so callers see at most a false result.
 */
#include "call_handling/CallDataBatches.h"

#include "call_handling/ReplyWait.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/messages/InvokeIDs.h"

#include <functional>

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
    // Returns a reference into the request table without testing it, so G_InvokeIDs must be
    // checked before each use.
    return G_InvokeIDs->AttachDataPacket;
}

// The device of the call's line; the call cannot carry device data without one.
QString LineDevice(const TLocalCall* call) {
    // The raise ends in SendDataRequest's handler: it is logged, nothing is sent, and a batch
    // sender returns false.
    if (!call || !call->Line) throw Exception("Line not associated to call");
    return call->Line->DDID;
}

// A sent request with wait set: other events are handled until the reply clears the slot, or the wait
// times out and the slot is cleared so that the next data request is not refused for ever.
void WaitForDataReply(const char* procedure, bool wait, int32_t result) {
    // A request that was not accepted gets no reply, so waiting for one would only run into the
    // timeout.
    if (!wait || result != ICDRC_SUCCESS || !G_InvokeIDs) return;
    // Other events run during the wait and the request table may be gone afterwards. The condition
    // then counts as met, and the table is tested again before the slot is written.
    if (!GP_WaitForReply(TReplyWaitKind::DataPacket, [] { return !G_InvokeIDs || DataSlot() == 0; }) &&
        G_InvokeIDs) {
        DataSlot() = 0;
        BatchTrace(QString("\"%1\",\"Timed out waiting for the data packet reply\"").arg(procedure));
    }
}

// One data request: checked and described by prepare (which may refuse by raising), logged before and
// after it is sent, then waited for when asked. False when it was refused or not sent.
using TDataSend = std::function<int32_t()>;
// prepare does the checks, fills in the argument text and hands back the actual send as a
// function. This lets the request be logged before it goes out, while a refusal raised in prepare
// leaves no request line and sends nothing.
bool SendDataRequest(const char* procedure, const char* request, bool wait,
                     const std::function<TDataSend(TICDAgent& agent, QString& args)>& prepare) {
    try {
        TICDAgent* agent = BatchAgent();
        // With no agent or no request table the answer is false and nothing is logged.
        if (!agent || !G_InvokeIDs) return false;
        QString args;
        const TDataSend send = prepare(*agent, args);
        BatchTrace(QString("\"%1\",\"%2%3\"").arg(procedure, request, args));
        const int32_t result = send();
        BatchTrace(QString("\"%1\",\"%2 - %3\",\"Invoke: %4\"")
                       .arg(procedure, request, BatchResult(result))
                       .arg(DataSlot()));
        WaitForDataReply(procedure, wait, result);
        // True means the agent accepted the request. The wait does not change it, so a reply that
        // timed out still gives true.
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException(procedure);
        return false;
    }
}

} // namespace

bool GP_PrepareBatchDataToCall(const QString& label, const QString& value, bool queueBatch, bool add) {
    try {
        TICDAgent* agent = BatchAgent();
        // The request table is not needed here: preparing an item uses no slot and has no reply to
        // wait for.
        if (!agent) return false;
        int32_t action = PACKET_ACTION_ADD;
        // An add of "abc" stays an add; an add of an empty value becomes a delete and is traced as
        // such; with add false the action is a delete whatever the value, without that trace.
        if (!add || value.isEmpty()) {
            if (add)
                BatchTrace("\"GP_PrepareBatchDataToCall\",\"PrepareDataPacketBatch (PACKET_ACTION_ADD): "
                           "packet data is "
                           "empty, changing operation to PACKET_ACTION_DELETE\"");
            action = PACKET_ACTION_DELETE;
        }
        // The two kinds are separate batches: an item prepared for the queue kind does not go out
        // with GP_AddBatchDataToCall, which sends the device kind.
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
    return SendDataRequest("GP_AddBatchDataToCall", "SendDataPacketBatch", wait,
                           [&](TICDAgent& agent, QString& args) {
                               // Read before the request is described, so a call without a line is
                               // refused before the request line is logged.
                               const QString device = LineDevice(call);
                               args = QString("(DEVICE_DATAPACKET_BATCH,%1,%2), wait: %3")
                                          .arg(call->CallID)
                                          .arg(device, GP_GetStringValue(wait));
                               // The call id and device are copied because this function runs
                               // after the enclosing one has returned and its local device is
                               // gone.
                               return [&agent, callID = call->CallID, device] {
                                   // A device batch is addressed by device, so the queue reference
                                   // is left empty; the queue batch below does the reverse.
                                   return agent.SendDataPacketBatch(DataSlot(), DEVICE_DATAPACKET_BATCH,
                                                                    callID, QString(), device);
                               };
                           });
}

bool GP_AddBatchQueueDataToCall(int32_t callID, const QString& queueRef, bool wait) {
    return SendDataRequest("GP_AddBatchQueueDataToCall", "SendDataPacketBatch", wait,
                           [&](TICDAgent& agent, QString& args) {
                               // The raise is turned into a logged exception and a false result by
                               // SendDataRequest.
                               if (callID == 0) throw Exception("Invalid CallID");
                               args = QString("(QUEUE_DATAPACKET_BATCH, %1,%2), wait: %3")
                                          .arg(callID)
                                          .arg(queueRef, GP_GetStringValue(wait));
                               return [&agent, callID, queueRef] {
                                   return agent.SendDataPacketBatch(DataSlot(), QUEUE_DATAPACKET_BATCH,
                                                                    callID, queueRef, QString());
                               };
                           });
}

void GP_AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, const QString& value,
                      bool wait) {
    // The result is not passed on, so a caller learns of a refused or failed packet only from the
    // log.
    SendDataRequest("GP_AddDataToCall", "ICDAttachDataPacket", wait, [&](TICDAgent& agent, QString& args) {
        const QString device = LineDevice(call);
        args = QString("(%1,%2,%3,%4,%5)").arg(call->CallID).arg(packetType).arg(label, value, device);
        return [&agent, callID = call->CallID, packetType, label, value, device] {
            return agent.ICDAttachDataPacket(DataSlot(), callID, packetType, label, value, device);
        };
    });
}

void GP_AddQueueDataToCall(int32_t callID, int32_t packetType, const QString& label, bool wait,
                           const QString& queueRef, const QString& value) {
    SendDataRequest(
        "GP_AddQueueDataToCall", "ICDQueuedCallAttachDataPacket", wait, [&](TICDAgent& agent, QString& args) {
            // This request takes the queue reference first and the call id second, and the log
            // keeps that order.
            args = QString("(%1,%2,%3,%4,%5)").arg(queueRef).arg(callID).arg(packetType).arg(label, value);
            return [&agent, callID, packetType, label, value, queueRef] {
                return agent.ICDQueuedCallAttachDataPacket(DataSlot(), queueRef, callID, packetType, label,
                                                           value);
            };
        });
}
