#pragma once
// The call as the last call information record (agent events 30 and 40) gave it: the record's fixed part,
// its streamed call data and, while the event is being handled, its data packets. The agent hands it to
// the event's handler whole (TICDAgent::CallRecord) instead of one getter per field.

#include "ct_client/ICDRecords.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TICDAgentCallData;

class TICDAgentCallRecord {
public:
    enum TPacketRead : uint8_t {
        prPacket,     // a packet was read
        prNone,       // none left, or outside the event
        prUnreadable, // the next packet does not fit its record; nothing was taken
    };

    // The device the record reports: the operator's line (event 30) or the sibling device (event 40).
    QString DeviceDDID;
    // The record's fixed part.
    int32_t CallCategory = 0;
    int32_t CallStatus = 0;
    int32_t CallInstance = 0;
    int32_t CallData = 0;
    int32_t CallQueuedTime = 0;
    int32_t CallCause = 0;
    int32_t CallPackets = 0; // the number of data packets the record states
    // The streamed call data.
    QString CallApplicationID;
    int32_t CallIdentifier = 0;
    QString CallPort;
    QString CallPortDN;
    QString CallTrunk;
    QString CallOriginal_CLI;
    QString CallOriginal_CLIName;
    QString CallCLI;
    QString CallCLIName;
    QString CallOriginal_DDI;
    QString CallOriginal_DDIName;
    QString CallDDI;
    QString CallDDIName;
    QString CallInstigation;
    QString CallInstigationName;
    int32_t CallPriority = 0;
    int32_t CallType = 0;   // ICDAC_TYPE_
    int32_t CallOrigin = 0; // ICDAC_ORIGIN_
    QString CallSourceUnique;
    QString CallSourceData;
    QString CallDestinationUnique;
    QString CallDestinationData;
    QString CallLastSystemQueue;
    QString CallDDITag;
    QString CallCLITag;
    QString CallCLIRefData;
    QString CallFilterUnique;
    QString CallRoutingTag;
    QString CallInstigationData;
    int32_t CallInstanceData = 0;
    QString CallResourceGroup;

    // The next data packet, in the record's order, never past the record's end. Only inside the event:
    // the packets are dropped when its handler returns, and a copy of the record carries none.
    TPacketRead ReadPacket(TCallDataPacket& packet) const;
    // The same as 0 with the packet's values, or 1 for none or one that does not fit.
    int32_t GetDataPacket(int32_t& packetType, QString& label, QString& data) const;
    // The packets not read yet; 0 outside the event.
    int32_t PacketsLeft() const { return FPackets.Left; }

    // Takes the streamed call data (type and origin from its two flags).
    void TakeCallData(const TICDAgentCallData& data);
    // The record's bytes after its call data: CallPackets packets to read.
    void OpenPackets(QByteArray bytes);
    void ClosePackets();
    // What the end of a session clears: not the application id, instance data, priority, trunk and packet
    // count, which the next call record overwrites.
    void ClearSession();

private:
    // Where the reading stands; reading moves it even through a const record.
    struct TPacketCursor {
        QByteArray Bytes;
        qsizetype At = -1;
        int32_t Left = 0;
        TPacketCursor() = default;
        // A copy starts with no packets.
        TPacketCursor(const TPacketCursor&) {}
        TPacketCursor& operator=(const TPacketCursor&) {
            Clear();
            return *this;
        }
        ~TPacketCursor() = default;
        void Clear() {
            Bytes.clear();
            At = -1;
            Left = 0;
        }
    };
    mutable TPacketCursor FPackets;
};
