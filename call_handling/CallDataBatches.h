#pragma once
// Data packets attached to calls: single packets, and the batches the agent gathers until they are sent
// for a device call (kind 1) or a queued call (kind 2). Each request logs before and after it is sent.

#include <QString>

#include <cstdint>

class TLocalCall;

enum TDataPacketBatchKind : int32_t {
    DEVICE_DATAPACKET_BATCH = 1,
    QUEUE_DATAPACKET_BATCH = 2,
};

// Adds an item to the agent's pending batch; an add with an empty value deletes the label instead.
bool GP_PrepareBatchDataToCall(const QString& label, const QString& value, bool queueBatch, bool add);
// Sends the pending device batch for the call's line; false when the call has no line or nothing went out.
bool GP_AddBatchDataToCall(TLocalCall* call, bool wait);
// Sends the pending queue batch for the queued call; a CallID of 0 is refused.
bool GP_AddBatchQueueDataToCall(int32_t callID, const QString& queueRef, bool wait);
void GP_AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, const QString& value,
                      bool wait);
void GP_AddQueueDataToCall(int32_t callID, int32_t packetType, const QString& label, bool wait,
                           const QString& queueRef, const QString& value);
