#pragma once
// Records of call data packets and device snapshots: the packet requests and batches the console sends,
// the device call snapshot and the device snapshot it receives, and the objects its events carry.

#include "core/Object.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/RecordIO.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Packet types and batch actions.
constexpr int32_t PACKET_TYPE_SYSTEM = 0;
constexpr int32_t PACKET_ACTION_ADD = 1;
constexpr int32_t PACKET_ACTION_DELETE = 2;

// Data packet request (94 queued attach, 100 attach, 124 queued delete, 125 delete): a 144-byte head and,
// when the label is not empty, one packet; the i32 at 140 counts the bytes after the head.
struct TDataPacketRequestRecord {
    TRecordHeader Header;
    QString QueueReference;
    QString ClientReference;
    QString Device;
    int32_t CallIdentifier = 0;
    int32_t PacketCount = 1;
    bool HasPacket = false;
    TCallDataPacket Packet;
};

template <class TIO> void Layout(TIO& io, TDataPacketRequestRecord& r) {
    io.FixedPart(144);
    io.template SizeField<int32_t>(140, 144);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.Chars(28, 9, r.ClientReference);
    io.Chars(48, 40, r.Device);
    io.I32(132, r.CallIdentifier);
    io.I32(136, r.PacketCount);
    if constexpr (TIO::Direction == ldRead) r.HasPacket = io.Remaining() > 0;
    if (r.HasPacket) Layout(io, r.Packet);
}

// One entry of a data packet batch.
struct TBatchPacket {
    int32_t PacketType = 0;
    QString Label;
    QString Data;
    int32_t Action = PACKET_ACTION_ADD;
    bool operator==(const TBatchPacket&) const = default;
};

template <class TIO> void Layout(TIO& io, TBatchPacket& p) {
    io.SeqI32(p.PacketType);
    io.Counted32(p.Label);
    io.Counted32(p.Data);
    io.SeqI32(p.Action);
}

// Data packet batch (673 device, 674 queue): the head of the packet request, then the entries.
struct TDataPacketBatchRecord {
    TRecordHeader Header;
    QString QueueReference;
    QString ClientReference;
    QString Device;
    int32_t CallIdentifier = 0;
    int32_t PacketCount = 0;
    std::vector<TBatchPacket> Packets;
};

template <class TIO> void Layout(TIO& io, TDataPacketBatchRecord& r) {
    io.FixedPart(144);
    io.template SizeField<int32_t>(140, 144);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.Chars(28, 9, r.ClientReference);
    io.Chars(48, 40, r.Device);
    io.I32(132, r.CallIdentifier);
    io.I32(136, r.PacketCount);
    if constexpr (TIO::Direction == ldRead) {
        io.Count(r.PacketCount, 16);
        r.Packets.resize(size_t(r.PacketCount));
    }
    for (TBatchPacket& packet : r.Packets)
        Layout(io, packet);
}

// One pending entry of a batch.
class TDataPacket : public TObject {
public:
    int32_t PacketType = 0;
    QString Label;
    QString Data;
    int32_t Action = PACKET_ACTION_ADD;
};

// The entries of one pending batch, owned, in the order they were added.
class TDataPacketList {
public:
    void Add(std::unique_ptr<TDataPacket> packet) { FItems.push_back(std::move(packet)); }
    size_t Count() const { return FItems.size(); }
    const TDataPacket& Items(size_t index) const { return *FItems.at(index); }
    // Frees the entries from the front.
    void Clear() {
        while (!FItems.empty())
            FItems.erase(FItems.begin());
    }

private:
    std::vector<std::unique_ptr<TDataPacket>> FItems;
};

// One call of a device call snapshot; a call of kind 1 carries no details.
struct TSnapshotCall {
    int32_t CallIdentifier = 0;
    uint16_t Kind = 0;
    std::array<uint16_t, 3> Values{};
    std::array<QString, 8> Texts;
};

// One message of a device call snapshot; a message of kind 1 carries no details.
struct TSnapshotMessage {
    QString Text;
    uint16_t Kind = 0;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    uint8_t ByteValue = 0;
    QString Text1;
    QString Text2;
};

// Device call snapshot (92), received with status 2: the record's size at offset 8, the device, then its
// calls and messages. A device of no bytes ends the record.
struct TDeviceCallSnapshotRecord {
    TRecordHeader Header;
    int32_t CallCount = 0;
    uint16_t MessageCount = 0;
    QString Device;
    uint16_t ElementType = 0; // 0 resource, 2 user, 3 any
    QString InstanceReference;
    std::vector<TSnapshotCall> Calls;
    std::vector<TSnapshotMessage> Messages;
};

template <class TIO> void Layout(TIO& io, TDeviceCallSnapshotRecord& r) {
    io.FixedPart(20);
    io.template SizeField<int32_t>(8, 0);
    io.Header(r.Header);
    io.I32(12, r.CallCount);
    io.U16(16, r.MessageCount);
    io.Counted16(r.Device);
    if (r.Device.isEmpty()) return;
    io.SeqU16(r.ElementType);
    io.Counted16(r.InstanceReference);
    if constexpr (TIO::Direction == ldRead) {
        io.Count(r.CallCount, 6);
        r.Calls.resize(size_t(r.CallCount));
    }
    for (TSnapshotCall& call : r.Calls) {
        io.SeqI32(call.CallIdentifier);
        io.SeqU16(call.Kind);
        if (call.Kind == 1) continue;
        for (uint16_t& value : call.Values)
            io.SeqU16(value);
        for (QString& text : call.Texts)
            io.Counted16(text);
    }
    if constexpr (TIO::Direction == ldRead) {
        io.Count(r.MessageCount, 4);
        r.Messages.resize(r.MessageCount);
    }
    for (TSnapshotMessage& message : r.Messages) {
        io.Counted16(message.Text);
        io.SeqU16(message.Kind);
        if (message.Kind == 1) continue;
        io.SeqI32(message.Value1);
        io.SeqI32(message.Value2);
        io.SeqU8(message.ByteValue);
        io.Counted16(message.Text1);
        io.Counted16(message.Text2);
    }
}

// The object of event 19: one call of a device call snapshot.
class TICDDeviceCallSnapshot : public TObject {
public:
    int32_t ElementType = 0;
    QString InstanceReference;
    QString Device;
    int32_t CallIdentifier = 0;
    int32_t Kind = 0;
    std::array<int32_t, 3> Values{};
    std::array<QString, 8> Texts;
};

// The object of event 36: one message of a device call snapshot.
class TDeviceMessageSnapshot : public TObject {
public:
    int32_t ElementType = 0;
    QString InstanceReference;
    QString Device;
    QString Text;
    int32_t Kind = 0;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t ByteValue = 0;
    QString Text1;
    QString Text2;
};

// Device snapshot (93), received with status 2.
struct TDeviceSnapshotRecord {
    TRecordHeader Header;
    uint16_t ElementType = 0;
    QString InstanceReference;
    QString DeviceURef;
    QString DDID;
    QString DN;
    QString RID;
    int32_t LID = 0;
    uint16_t Flags = 0; // bits 0 to 5 the states below, bits 8 to 15 the camped-on calls
    QString ForwardImmediate;
    QString ForwardOnBusy;
    QString ForwardNoAnswer;
    QString Driver;
};

template <class TIO> void Layout(TIO& io, TDeviceSnapshotRecord& r) {
    io.Fixed(1244);
    io.Header(r.Header);
    io.U16(8, r.ElementType);
    io.Chars(10, 9, r.InstanceReference);
    io.Chars(30, 9, r.DeviceURef);
    io.Chars(50, 40, r.DDID);
    io.Chars(132, 40, r.DN);
    io.Chars(214, 256, r.RID);
    io.I32(728, r.LID);
    io.U16(732, r.Flags);
    io.Chars(916, 40, r.ForwardImmediate);
    io.Chars(998, 40, r.ForwardOnBusy);
    io.Chars(1080, 40, r.ForwardNoAnswer);
    io.Chars(1162, 40, r.Driver);
}

// The object of event 18.
class TICDDeviceSnapshot : public TObject {
public:
    QString DeviceURef;
    QString DDID;
    QString DN;
    QString RID;
    int32_t LID = 0;
    bool CT_Monitor_Ind = false;
    bool Service_Ind = false;
    bool Do_Not_Disturb = false;
    bool Message_Wait_Indicator = false;
    bool Message_Capability = false;
    bool Message_Service = false;
    int32_t Camped_On_Calls = 0;
    QString Forward_Immediate;
    QString Forward_OnBusy;
    QString Forward_NoAnswer;
    QString Driver;
};
