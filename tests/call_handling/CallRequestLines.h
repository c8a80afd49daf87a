/*
 * Turns raw request records into short text lines that a test can compare. DescribeRequests reads
 * the type number at the front of each record, picks the client layout for that type, decodes the
 * bytes through Decode and prints chosen fields. Fields left out of a line cannot make a
 * comparison fail. Nothing is kept between calls.
 */
#pragma once
// The call-control requests a simulated server received, one line each as the expected request files
// write them: the record type, then the fields that tell the request apart.

#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace requestlines {

// These numbers are matched against the first two bytes of a record. A new type needs a branch in
// DescribeRequests too, or its line carries no fields.
constexpr uint16_t kCallRequest = 223;
constexpr uint16_t kAcceptQueueCall = 98;
constexpr uint16_t kMoveCall = 121;
constexpr uint16_t kParkCall = 126;
constexpr uint16_t kAttachQueuedData = 94;
constexpr uint16_t kCallCompletion = 123;
constexpr uint16_t kDeleteData = 125;
constexpr uint16_t kDeviceBatch = 673;
constexpr uint16_t kAllocateVoicePort = 700;
constexpr uint16_t kDeallocateVoicePort = 701;
constexpr uint16_t kPlayPhrase = 702;

template <class TRec> TRec Decode(const QByteArray& bytes) {
    // Value-initialised, so a field that ReadRecord does not fill keeps its default instead of a
    // random value.
    TRec record{};
    ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record);
    return record;
}

inline QStringList BatchItems(const QByteArray& bytes) {
    QStringList items;
    // The decoded record is a temporary, but binding its data member Packets keeps it alive for
    // the whole loop. A delete is told apart by a leading minus: label A with data 1 gives "A=1",
    // or "-A=1" when deleted.
    for (const TBatchPacket& packet : Decode<TDataPacketBatchRecord>(bytes).Packets)
        items << QString("%1%2=%3").arg(packet.Action == PACKET_ACTION_DELETE ? "-" : "", packet.Label,
                                        packet.Data);
    return items;
}

// The call-control requests the server received since the mark, one line each as the expected request
// files write them.
inline QStringList DescribeRequests(const std::vector<QByteArray>& requests) {
    QStringList lines;
    for (const QByteArray& bytes : requests) {
        // The type is stored low byte first, so the bytes DF 00 read as 223. A record must hold at
        // least these two bytes.
        const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
        QString line;
        if (type == kCallRequest) {
            const auto r = Decode<TCallRequestRecord>(bytes);
            line =
                QString("call op=%1 device=%2 call=%3").arg(r.Operation).arg(r.Device).arg(r.CallIdentifier);
            // -1 stands for no second call, and the field is then left out.
            if (r.SecondaryCallIdentifier != -1) line += QString(" second=%1").arg(r.SecondaryCallIdentifier);
            // The flag decides, not the text, so a dial string sent empty still shows as " dial=".
            if (r.HasDialString) line += " dial=" + r.DialString;
        } else if (type == kAcceptQueueCall) {
            const auto r = Decode<TCallRecord>(bytes);
            line = QString("accept queue=%1 call=%2").arg(r.QueueReference).arg(r.CallIdentifier);
        } else if (type == kMoveCall) {
            const auto r = Decode<TCallRecord>(bytes);
            // The fields passed together in one arg call are filled in a single pass, so a percent
            // marker inside one of them is not expanded by the next.
            line = QString("move call=%1 queue=%2 second=%3 device=%4")
                       .arg(r.CallIdentifier)
                       .arg(r.QueueReference, r.SecondReference, r.Device);
        } else if (type == kParkCall) {
            const auto r = Decode<TCallRecord>(bytes);
            // SecondReference is printed as "resource" here but as "second" for a move.
            line = QString("park call=%1 park=%2 queue=%3 resource=%4 device=%5")
                       .arg(r.CallIdentifier)
                       .arg(r.ParkDestination, r.QueueReference, r.SecondReference, r.Device);
        } else if (type == kDeviceBatch) {
            const auto r = Decode<TDataPacketBatchRecord>(bytes);
            // BatchItems decodes the same bytes again for the packets; two of them join as
            // "A=1;-B=2".
            line = QString("batch call=%1 device=%2 %3")
                       .arg(r.CallIdentifier)
                       .arg(r.Device, BatchItems(bytes).join(';'));
        } else if (type == kDeleteData) {
            const auto r = Decode<TDataPacketRequestRecord>(bytes);
            line = QString("delete call=%1 device=%2 label=%3")
                       .arg(r.CallIdentifier)
                       .arg(r.Device, r.Packet.Label);
        } else if (type == kAllocateVoicePort) {
            const auto r = Decode<TStaticVoicePortRecord>(bytes);
            line = QString("voice port reference=%1 flag=%2").arg(r.Reference).arg(r.Flag);
        } else if (type == kDeallocateVoicePort) {
            line = QString("release port=%1").arg(Decode<TDeallocateVoicePortRecord>(bytes).VoicePort);
        } else if (type == kPlayPhrase) {
            const auto r = Decode<TPlayPhraseRecord>(bytes);
            line =
                QString("play port=%1 phrase=%2 delay=%3").arg(r.VoicePort, r.PhraseReference).arg(r.Value);
        } else if (type == kCallCompletion) {
            const auto r = Decode<TCallRecord>(bytes);
            line = QString("complete queue=%1 call=%2 type=%3 to=%4")
                       .arg(r.QueueReference)
                       .arg(r.CallIdentifier)
                       .arg(r.RouteType)
                       .arg(r.Device);
        } else if (type == kAttachQueuedData) {
            const auto r = Decode<TDataPacketRequestRecord>(bytes);
            line = QString("attach queue=%1 call=%2 %3=%4")
                       .arg(r.QueueReference)
                       .arg(r.CallIdentifier)
                       .arg(r.Packet.Label, r.Packet.Data);
        }
        // A type without a branch still gets its line, such as "500 " with nothing after the
        // space, so the result has one line per request in the order received.
        lines << QString::number(type) + " " + line;
    }
    return lines;
}

} // namespace requestlines
