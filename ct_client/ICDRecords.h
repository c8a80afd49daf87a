#pragma once
// Layouts of the records of the link itself: header-only records (keep-alive, markers, header-only
// requests), the server information reply and the call information record.

#include "ct_client/ComponentStream.h"
#include "ct_client/ICDAgentCallData.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/RecordIO.h"

#include <QString>

#include <cstdint>
#include <vector>

// Keep-alive (256) both ways, activity (699), server information request (20), logout request (4), the
// configuration markers (61, 62) and the broadcasts (79 to 81).
struct THeaderRecord {
    TRecordHeader Header;
};

template <class TIO> void Layout(TIO& io, THeaderRecord& r) {
    io.Fixed(8);
    io.Header(r.Header);
}

// Server information reply (20, status 2): the header and the streamed object; no size field.
struct TServerInformationRecord {
    TRecordHeader Header;
    TICDServerInformation Information;
};

template <class TIO> void Layout(TIO& io, TServerInformationRecord& r) {
    io.FixedPart(8);
    io.Header(r.Header);
    io.Stream(r.Information);
}

// A named value attached to a call: UTF-16 label and data, each with an i32 byte count.
struct TCallDataPacket {
    int32_t PacketType = 0;
    QString Label;
    QString Data;
    bool operator==(const TCallDataPacket&) const = default;
};

template <class TIO> void Layout(TIO& io, TCallDataPacket& p) {
    io.SeqI32(p.PacketType);
    io.Counted32(p.Label);
    io.Counted32(p.Data);
}

// Agent call information (17): a fixed part, the streamed call data, then the call's data packets; the
// record occupies the i32 at offset 28 plus 8 bytes.
struct TAgentCallInfoRecord {
    TRecordHeader Header;
    int32_t CallCategory = 0;
    uint16_t CallStatus = 0;
    uint16_t CallInstance = 0;
    int32_t CallData = 0;
    int32_t CallCause = 0;
    int32_t CallQueuedTime = 0;
    uint16_t PacketCount = 0; // as stated; the packets below are what follows the stream
    QString DeviceDDID;
    TICDAgentCallData CallInformation;
    std::vector<TCallDataPacket> Packets;
};

// The smallest packet: type and two zero counts.
constexpr uint32_t ICD_MIN_PACKET_SIZE = 12;

// The fixed part alone; the sibling call information (658) has the sibling's DDID in its place.
template <class TIO> void CallInfoFixedPart(TIO& io, TAgentCallInfoRecord& r, bool sibling = false) {
    io.FixedPart(sibling ? 116 : 136);
    io.template SizeField<int32_t>(28, 8);
    io.Header(r.Header);
    io.I32(8, r.CallCategory);
    io.U16(12, r.CallStatus);
    io.U16(14, r.CallInstance);
    io.I32(16, r.CallData);
    io.I32(20, r.CallCause);
    io.I32(24, r.CallQueuedTime);
    io.U16(32, r.PacketCount);
    if (sibling)
        io.Chars(34, 40, r.DeviceDDID);
    else
        io.Chars(54, 40, r.DeviceDDID);
}

template <class TIO> void CallInfoPackets(TIO& io, TAgentCallInfoRecord& r) {
    if constexpr (TIO::Direction == ldRead) {
        io.Count(r.PacketCount, ICD_MIN_PACKET_SIZE);
        r.Packets.resize(r.PacketCount);
    }
    for (TCallDataPacket& packet : r.Packets)
        Layout(io, packet);
}

template <class TIO> void Layout(TIO& io, TAgentCallInfoRecord& r) {
    CallInfoFixedPart(io, r);
    io.Stream(r.CallInformation);
    CallInfoPackets(io, r);
}

// Sibling call information (658): a call on another line of the operator's phone.
struct TSiblingCallInfoRecord : TAgentCallInfoRecord {};

template <class TIO> void Layout(TIO& io, TSiblingCallInfoRecord& r) {
    CallInfoFixedPart(io, r, true);
    io.Stream(r.CallInformation);
    CallInfoPackets(io, r);
}
