// Call information with its data packets, the packet requests and batches, and the device snapshots.

#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"

namespace {

// Drops the record's packets when the call information handler is left, whatever way.
class TPacketScope {
public:
    // The scope only takes hold here and closes nothing yet, so it can be set up before the
    // packets are opened further down the handler.
    explicit TPacketScope(TICDAgentCallRecord& call) : FCall(call) {}
    ~TPacketScope() { FCall.ClosePackets(); }
    // A copy would close the packets when it is destroyed, while the handler still needs them, so
    // copying is ruled out.
    TPacketScope(const TPacketScope&) = delete;
    TPacketScope& operator=(const TPacketScope&) = delete;

private:
    // Held by reference, so the call record must outlive the scope. The one use binds the agent's
    // own member to a local scope.
    TICDAgentCallRecord& FCall;
};

} // namespace

// ---- call information ----

void TICDAgent::CallInformationEvent(TRecordContext& record, bool sibling) {
    // Packets still open from an earlier record go first, so a failure while this record is read
    // cannot leave them to be fetched as if they belonged to it.
    FCall.ClosePackets();
    // From here each way out closes the packets, an exception included. GetDataPacket can
    // therefore fetch this record's packets only during the event raised at the end of the
    // handler.
    const TPacketScope scope(FCall);
    TRecordReader reader(record.Data, record.Size);
    TAgentCallInfoRecord info;
    CallInfoFixedPart(reader, info, sibling);
    // The values of the fixed part are taken at once, before the stream is read. They are the new
    // record's even when reading the stream then fails.
    FCall.CallCategory = info.CallCategory;
    FCall.CallStatus = info.CallStatus;
    FCall.CallInstance = info.CallInstance;
    FCall.CallData = info.CallData;
    FCall.CallQueuedTime = info.CallQueuedTime;
    FCall.CallCause = info.CallCause;
    FCall.CallPackets = info.PacketCount;
    FCall.DeviceDDID = info.DeviceDDID;
    // The DDID goes to one of two fields, so a sibling device's record does not overwrite the DDID
    // of the agent's own last call event.
    if (sibling)
        FSiblingDeviceDDID = info.DeviceDDID;
    else
        FEventDDID = info.DeviceDDID;
    // The call data is read whole before any of it is taken: a stream that cannot be read leaves the call
    // properties of the last record.
    reader.Stream(info.CallInformation);
    FCall.TakeCallData(info.CallInformation);
    // The packets are read one by one (GetDataPacket, the record's ReadPacket), never past the record's end.
    FCall.OpenPackets(QByteArray(reinterpret_cast<const char*>(record.Data + reader.Position()),
                                 qsizetype(reader.Limit() - reader.Position())));
    if (DebugOn())
        Debug(QStringLiteral("Call, CallID=") + QString::number(FCall.CallIdentifier) +
              QStringLiteral(", Status=") + QString::number(FCall.CallStatus));
    const TICDAgentEventCode event = sibling ? aeSiblingCallInformation : aeCallInformation;
    // Event type and invoke identifier are agent state, so they have to be set before the event is
    // raised for its receiver to see them.
    FEventType = event;
    FInvokeIdentifier = int32_t(info.Header.InvokeId);
    RaiseAgentEvent(event);
}

// Steps through the packets of the call information being raised: each call returns 0 with the
// next packet, or 1 when there is none left or it cannot be read. A caller loops while it gets 0.
// A record with two packets gives 0, 0, 1.
int32_t TICDAgent::GetDataPacket(int32_t& packetType, QString& label, QString& data) {
    try {
        TCallDataPacket packet;
        // The packet is read into a local first, so both returns with 1 below leave the caller's
        // three variables as they were.
        switch (FCall.ReadPacket(packet)) {
        case TICDAgentCallRecord::prPacket:
            break;
        case TICDAgentCallRecord::prNone:
            return 1;
        case TICDAgentCallRecord::prUnreadable:
            Error(QStringLiteral("GetDataPacket.Exception"));
            return 1;
        }
        packetType = packet.PacketType;
        label = packet.Label;
        data = packet.Data;
        if (DebugOn()) {
            if (!label.isEmpty())
                Debug(QStringLiteral("Label, Len=") + QString::number(label.size()) + QStringLiteral(", X=") +
                      label);
            if (!data.isEmpty())
                Debug(QStringLiteral("Data, Len=") + QString::number(data.size()) + QStringLiteral(", X=") +
                      data);
        }
        return 0;
    } catch (...) {
        // No exception leaves this method. The caller sees the same 1 as at the end of the
        // packets, and only the error line tells the two apart.
        Error(QStringLiteral("GetDataPacket.Exception"));
        return 1;
    }
}

// ---- packet requests ----

int32_t TICDAgent::ICDAttachDataPacket(int32_t& invokeId, int32_t callId, int32_t packetType,
                                       const QString& label, const QString& data, const QString& device) {
    return FDataPackets.Attach(invokeId, callId, packetType, label, data, device);
}

// A queued call is named by queue reference and call identifier, where ICDAttachDataPacket takes a
// device as its last argument.
int32_t TICDAgent::ICDQueuedCallAttachDataPacket(int32_t& invokeId, const QString& queueReference,
                                                 int32_t callId, int32_t packetType, const QString& label,
                                                 const QString& data) {
    return FDataPackets.QueuedCallAttach(invokeId, queueReference, callId, packetType, label, data);
}

int32_t TICDAgent::ICDDeleteDataPacket(int32_t& invokeId, int32_t callId, int32_t packetType,
                                       const QString& label, const QString& device) {
    return FDataPackets.Delete(invokeId, callId, packetType, label, device);
}

int32_t TICDAgent::ICDQueuedCallDeleteDataPacket(int32_t& invokeId, const QString& queueReference,
                                                 int32_t callId, int32_t packetType, const QString& label) {
    return FDataPackets.QueuedCallDelete(invokeId, queueReference, callId, packetType, label);
}

// Names neither call nor device and returns no invoke identifier: those belong to
// SendDataPacketBatch. The two calls are tied together by batchKind, so pass the same value to
// both.
int32_t TICDAgent::PrepareDataPacketBatch(int32_t batchKind, int32_t packetType, const QString& label,
                                          const QString& data, int32_t action) {
    return FDataPackets.PrepareBatch(batchKind, packetType, label, data, action);
}

int32_t TICDAgent::SendDataPacketBatch(int32_t& invokeId, int32_t batchKind, int32_t callId,
                                       const QString& queueReference, const QString& device) {
    return FDataPackets.SendBatch(invokeId, batchKind, callId, queueReference, device);
}

// ---- device snapshots ----

bool TICDAgent::InstanceVisible(const QString& elementRef, const QString& instanceRef) const {
    // Without a permission object nothing is visible. It exists only between a valid permission
    // record (type 250) and the next one that is not valid.
    if (!FPermissions) return false;
    bool read = false, write = false;
    FPermissions->GetCommunityInstancePermissions(elementRef, instanceRef, read, write);
    // Either right is enough to see the instance.
    return read || write;
}

void TICDAgent::IICDProcessDeviceCallSnapshotInfo(TRecordContext& record) {
    // Read whole first, so a record that does not fit its size reports nothing.
    TDeviceCallSnapshotRecord snapshot;
    ReadRecord(record, snapshot);
    // A snapshot without a device is dropped before the agent's objects are touched.
    if (snapshot.Device.isEmpty()) return;
    TICDDeviceCallSnapshot& call = RecordObject<TICDDeviceCallSnapshot>();
    TDeviceMessageSnapshot& message = RecordObject<TDeviceMessageSnapshot>();
    // Call and message objects share the header values, so both are filled once here and the loops
    // below change only the details.
    call.Device = message.Device = snapshot.Device;
    call.ElementType = message.ElementType = snapshot.ElementType;
    call.InstanceReference = message.InstanceReference = snapshot.InstanceReference;
    bool visible = false;
    // Types 0 and 2 depend on the permissions for the instance, type 3 is shown to everyone, and
    // any other type stays hidden.
    switch (snapshot.ElementType) {
    case 0:
        visible = InstanceVisible(QStringLiteral("RES"), snapshot.InstanceReference);
        break;
    case 2:
        visible = InstanceVisible(QStringLiteral("USR"), snapshot.InstanceReference);
        break;
    case 3:
        visible = true;
        break;
    default:
        break;
    }
    if (!visible) return;
    // Calls are raised first, one event each, then the messages. One object serves the whole loop,
    // so a receiver must take what it needs during the event.
    for (const TSnapshotCall& c : snapshot.Calls) {
        call.CallIdentifier = c.CallIdentifier;
        call.Kind = c.Kind;
        // A call of kind 1 keeps the details of the one before.
        if (c.Kind != 1) {
            // The record's count drives the loop, so the object's Values must have at least as
            // many elements as the record's.
            for (size_t i = 0; i < c.Values.size(); ++i)
                call.Values[i] = c.Values[i];
            call.Texts = c.Texts;
        }
        // Set again for each event, because the message loop points the same field at another
        // object.
        FEventObject = &call;
        RaiseAgentEvent(aeDeviceCallSnapshot);
    }
    for (const TSnapshotMessage& m : snapshot.Messages) {
        message.Text = m.Text;
        message.Kind = m.Kind;
        // Text and kind are taken for each message, the rest only when the kind is not 1. With
        // kinds 0 and 1 in a row, the second event has its own text but the first message's
        // values.
        if (m.Kind != 1) {
            message.Value1 = m.Value1;
            message.Value2 = m.Value2;
            message.ByteValue = m.ByteValue;
            message.Text1 = m.Text1;
            message.Text2 = m.Text2;
        }
        FEventObject = &message;
        RaiseAgentEvent(aeDeviceMessageSnapshot);
    }
}

void TICDAgent::IICDProcessDeviceSnapshotInfo(TRecordContext& record) {
    TDeviceSnapshotRecord snapshot;
    ReadRecord(record, snapshot);
    // Taken before the permission checks, so it changes even when the snapshot is then dropped.
    FInvokeIdentifier = int32_t(snapshot.Header.InvokeId);
    // Only types 0 and 2 are checked against the permissions. Any other type passes, unlike in the
    // call snapshot, where types other than 0, 2 and 3 are hidden.
    if (snapshot.ElementType == 0 && !InstanceVisible(QStringLiteral("RES"), snapshot.InstanceReference))
        return;
    if (snapshot.ElementType == 2 && !InstanceVisible(QStringLiteral("USR"), snapshot.InstanceReference))
        return;
    TICDDeviceSnapshot& device = RecordObject<TICDDeviceSnapshot>();
    device.DeviceURef = snapshot.DeviceURef;
    device.DDID = snapshot.DDID;
    device.DN = snapshot.DN;
    device.RID = snapshot.RID;
    device.LID = snapshot.LID;
    // The low byte holds single flags and the bits from 8 up a number. Flags 0x0305 sets
    // CT_Monitor_Ind (0x01) and Do_Not_Disturb (0x04) and gives 3 for Camped_On_Calls. Bits 0x40
    // and 0x80 are not looked at.
    device.CT_Monitor_Ind = snapshot.Flags & 0x01;
    device.Service_Ind = snapshot.Flags & 0x02;
    device.Do_Not_Disturb = snapshot.Flags & 0x04;
    device.Message_Wait_Indicator = snapshot.Flags & 0x08;
    device.Message_Capability = snapshot.Flags & 0x10;
    device.Message_Service = snapshot.Flags & 0x20;
    device.Camped_On_Calls = snapshot.Flags >> 8;
    device.Forward_Immediate = snapshot.ForwardImmediate;
    device.Forward_OnBusy = snapshot.ForwardOnBusy;
    device.Forward_NoAnswer = snapshot.ForwardNoAnswer;
    device.Driver = snapshot.Driver;
    FEventType = aeDeviceSnapshot;
    FEventObject = &device;
    RaiseAgentEvent(aeDeviceSnapshot);
}
