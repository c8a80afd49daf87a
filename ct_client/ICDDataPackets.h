#pragma once
// Data packets attached to and deleted from calls, one by one or gathered in a batch (kind 1 device, 2
// queue) until the batch is sent; entries stay when it is not.

#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgentProperties.h"

#include <QString>

#include <cstdint>

class TICDRequestSender;

class TICDDataPackets {
public:
    // The operator's client reference and DDID, and the login state, are read when a request is built.
    TICDDataPackets(TICDRequestSender& sender, const TICDOperatorProperties& op,
                    const TICDLinkProperties& link)
        : FSender(sender), FOperator(op), FLink(link) {}
    TICDDataPackets(const TICDDataPackets&) = delete;
    TICDDataPackets& operator=(const TICDDataPackets&) = delete;

    // 100 and 125 go to the device, else the operator's DDID; 94 and 124 to a queued call.
    int32_t Attach(int32_t& invokeId, int32_t callId, int32_t packetType, const QString& label,
                   const QString& data, const QString& device);
    int32_t QueuedCallAttach(int32_t& invokeId, const QString& queueReference, int32_t callId,
                             int32_t packetType, const QString& label, const QString& data);
    int32_t Delete(int32_t& invokeId, int32_t callId, int32_t packetType, const QString& label,
                   const QString& device);
    int32_t QueuedCallDelete(int32_t& invokeId, const QString& queueReference, int32_t callId,
                             int32_t packetType, const QString& label);
    int32_t PrepareBatch(int32_t batchKind, int32_t packetType, const QString& label, const QString& data,
                         int32_t action);
    int32_t SendBatch(int32_t& invokeId, int32_t batchKind, int32_t callId, const QString& queueReference,
                      const QString& device);
    const TDataPacketList& DeviceBatch() const { return FDevicePackets; }
    const TDataPacketList& QueueBatch() const { return FQueuePackets; }

private:
    int32_t SendRequest(int32_t& invokeId, uint16_t type, const QString& queueReference,
                        const QString& device, int32_t callId, int32_t packetType, const QString& label,
                        const QString& data);

    TICDRequestSender& FSender;
    const TICDOperatorProperties& FOperator;
    const TICDLinkProperties& FLink;
    TDataPacketList FDevicePackets;
    TDataPacketList FQueuePackets;
};
