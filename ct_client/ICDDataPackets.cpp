/*
 * Sends data packets for calls, either one at a time or from two lists that collect entries until
 * they are sent together. The four single operations all go through SendRequest and differ in type
 * number and in whether they address a device or a queue. For a batch, PrepareBatch fills the list
 * for its kind and SendBatch then sends and empties it.
 */
#include "ct_client/ICDDataPackets.h"

#include "ct_client/ICDRequestSender.h"

#include <memory>

int32_t TICDDataPackets::SendRequest(int32_t& invokeId, uint16_t type, const QString& queueReference,
                                     const QString& device, int32_t callId, int32_t packetType,
                                     const QString& label, const QString& data) {
    // Any exception, from building the record or from sending, becomes ICDRC_FAILURE, so none
    // leaves this block.
    try {
        TDataPacketRequestRecord request;
        request.QueueReference = queueReference;
        request.ClientReference = FOperator.FClientReference;
        request.Device = device;
        request.CallIdentifier = callId;
        request.PacketCount = 1;
        // An empty label marks the packet as absent, though its type and data are still filled in.
        request.HasPacket = !label.isEmpty();
        request.Packet = TCallDataPacket{packetType, label, data};
        return FSender.SendRequest(type, request, invokeId);
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

int32_t TICDDataPackets::Attach(int32_t& invokeId, int32_t callId, int32_t packetType, const QString& label,
                                const QString& data, const QString& device) {
    return SendRequest(invokeId, 100, {}, device.isEmpty() ? FOperator.FDDID : device, callId, packetType,
                       label, data);
}

int32_t TICDDataPackets::QueuedCallAttach(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                          int32_t packetType, const QString& label, const QString& data) {
    // The device stays empty: a queued call is addressed by its queue reference, with no fallback
    // to the DDID.
    return SendRequest(invokeId, 94, queueReference, {}, callId, packetType, label, data);
}

int32_t TICDDataPackets::Delete(int32_t& invokeId, int32_t callId, int32_t packetType, const QString& label,
                                const QString& device) {
    return SendRequest(invokeId, 125, {}, device.isEmpty() ? FOperator.FDDID : device, callId, packetType,
                       label, {});
}

int32_t TICDDataPackets::QueuedCallDelete(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                          int32_t packetType, const QString& label) {
    return SendRequest(invokeId, 124, queueReference, {}, callId, packetType, label, {});
}

int32_t TICDDataPackets::PrepareBatch(int32_t batchKind, int32_t packetType, const QString& label,
                                      const QString& data, int32_t action) {
    try {
        if (action != PACKET_ACTION_ADD && action != PACKET_ACTION_DELETE) return 1;
        // Empty data is refused for an add but accepted for a delete. Login is required even to
        // collect entries.
        if (label.isEmpty() || (action == PACKET_ACTION_ADD && data.isEmpty()) || !FLink.FLoggedIn) return 1;
        if (batchKind != 1 && batchKind != 2) return 1;
        auto packet = std::make_unique<TDataPacket>();
        packet->PacketType = packetType;
        packet->Label = label;
        packet->Data = data;
        packet->Action = action;
        (batchKind == 1 ? FDevicePackets : FQueuePackets).Add(std::move(packet));
        // Success is 0 and refusal is 1 here, not the ICDRC codes that SendBatch returns.
        return 0;
    } catch (...) {
        return 1;
    }
}

int32_t TICDDataPackets::SendBatch(int32_t& invokeId, int32_t batchKind, int32_t callId,
                                   const QString& queueReference, const QString& device) {
    try {
        // The kind must be tested first, because the choice below treats anything but 1 as the
        // queue list; a kind of 3 would otherwise pick it.
        if (!FLink.FLoggedIn || (batchKind != 1 && batchKind != 2)) return ICDRC_FAILURE;
        TDataPacketList& list = batchKind == 1 ? FDevicePackets : FQueuePackets;
        if (list.Count() == 0 || (batchKind == 2 && queueReference.isEmpty())) return ICDRC_FAILURE;
        TDataPacketBatchRecord request;
        request.ClientReference = FOperator.FClientReference;
        if (batchKind == 1)
            request.Device = device.isEmpty() ? FOperator.FDDID : device;
        else
            request.QueueReference = queueReference;
        request.CallIdentifier = callId;
        request.PacketCount = int32_t(list.Count());
        for (size_t i = 0; i < list.Count(); ++i) {
            const TDataPacket& p = list.Items(i);
            // Entries are copied, so the list stays whole if sending fails.
            request.Packets.push_back({p.PacketType, p.Label, p.Data, p.Action});
        }
        const int32_t result = FSender.SendRequest(batchKind == 1 ? 673 : 674, request, invokeId);
        // With three device packets, request 673 goes out with a count of 3. On any other result
        // the three remain, and a later call sends them again with whatever was added since.
        if (result == ICDRC_SUCCESS) list.Clear();
        return result;
    } catch (...) {
        return ICDRC_FAILURE;
    }
}
