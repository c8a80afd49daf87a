/*
 * Fills a call record from decoded call data and reads the record's data packets one at a time
 * from the raw bytes behind it. TakeCallData copies the streamed fields, OpenPackets puts a cursor
 * on the first packet, and ReadPacket decodes one packet and moves the cursor past it. OpenPackets
 * takes its count from CallPackets, so the fixed part must be filled in before it is called.
 * ClosePackets drops the bytes when the event is over, while ClearSession resets call fields and
 * leaves the cursor alone.
 */
#include "ct_client/AgentCallRecord.h"

#include "ct_client/ICDAgentCallData.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/RecordIO.h"
#include "ct_client/codes/ICDCodes.h"

// Decodes into a local packet first, so the caller's packet keeps its old values unless prPacket
// is returned.
TICDAgentCallRecord::TPacketRead TICDAgentCallRecord::ReadPacket(TCallDataPacket& packet) const {
    if (FPackets.At < 0 || FPackets.Left <= 0) return prNone;
    try {
        // The reader starts at the cursor and sees just the bytes left, so Position counts from
        // this packet. With 100 bytes and At 40 it gets 60; a packet of 24 bytes moves At to 64.
        TRecordReader reader(reinterpret_cast<const uint8_t*>(FPackets.Bytes.constData()) + FPackets.At,
                             uint64_t(FPackets.Bytes.size() - FPackets.At));
        reader.FixedPart(0);
        TCallDataPacket read;
        Layout(reader, read);
        FPackets.At += qsizetype(reader.Position());
        // At -1 marks the end, so the next call returns prNone before it forms a pointer.
        if (--FPackets.Left == 0) FPackets.At = -1;
        packet = std::move(read);
        return prPacket;
    } catch (...) {
        // The cursor has not moved, so another call meets the same packet again. A reading loop
        // must end on this result as well as on prNone.
        return prUnreadable;
    }
}

// Both prNone and prUnreadable become 1, with the three outputs untouched. PacketsLeft tells them
// apart afterwards: it is above 0 when a packet could not be read.
int32_t TICDAgentCallRecord::GetDataPacket(int32_t& packetType, QString& label, QString& data) const {
    TCallDataPacket packet;
    if (ReadPacket(packet) != prPacket) return 1;
    packetType = packet.PacketType;
    label = packet.Label;
    data = packet.Data;
    return 0;
}

void TICDAgentCallRecord::TakeCallData(const TICDAgentCallData& d) {
    CallApplicationID = d.CallApplicationID;
    CallIdentifier = d.CallIdentifier;
    CallPort = d.CallPort;
    CallPortDN = d.CallPortDN;
    CallTrunk = d.CallTrunk;
    CallOriginal_CLI = d.CallOriginal_CLI;
    CallOriginal_CLIName = d.CallOriginal_CLIName;
    CallCLI = d.CallCLI;
    CallCLIName = d.CallCLIName;
    CallOriginal_DDI = d.CallOriginal_DDI;
    CallOriginal_DDIName = d.CallOriginal_DDIName;
    CallDDI = d.CallDDI;
    CallDDIName = d.CallDDIName;
    CallInstigation = d.CallInstigation;
    CallInstigationName = d.CallInstigationName;
    CallPriority = d.CallPriority;
    // Each flag has two outcomes, so a false flag gives outbound here and external below.
    CallType = d.CallInbound ? ICDAC_TYPE_INBOUND : ICDAC_TYPE_OUTBOUND;
    CallOrigin = d.CallInternal ? ICDAC_ORIGIN_INTERNAL : ICDAC_ORIGIN_EXTERNAL;
    CallSourceUnique = d.CallSourceUnique;
    CallSourceData = d.CallSourceData;
    CallDestinationUnique = d.CallDestinationUnique;
    CallDestinationData = d.CallDestinationData;
    CallLastSystemQueue = d.CallLastSystemQueue;
    CallDDITag = d.CallDDITag;
    CallCLITag = d.CallCLITag;
    CallCLIRefData = d.CallCLIRefData;
    CallFilterUnique = d.CallFilterUnique;
    CallRoutingTag = d.CallRoutingTag;
    CallInstigationData = d.CallInstigationData;
    CallInstanceData = d.CallInstanceData;
    CallResourceGroup = d.CallResourceGroup;
}

void TICDAgentCallRecord::OpenPackets(QByteArray bytes) {
    FPackets.Bytes = std::move(bytes);
    FPackets.At = 0;
    // The count is copied now; a later change to CallPackets does not reach the cursor. Zero or
    // less makes ReadPacket return prNone.
    FPackets.Left = CallPackets;
}

void TICDAgentCallRecord::ClosePackets() {
    FPackets.Clear();
}

void TICDAgentCallRecord::ClearSession() {
    DeviceDDID.clear();
    CallCategory = 0;
    CallStatus = 0;
    CallInstance = 0;
    CallData = 0;
    CallIdentifier = 0;
    CallType = 0;
    CallOrigin = 0;
    // The texts are listed by hand: a new text field that belongs to the session must be added
    // here, or its old value lives on into the next one.
    for (QString* text : {&CallPort,
                          &CallPortDN,
                          &CallSourceUnique,
                          &CallSourceData,
                          &CallDestinationUnique,
                          &CallDestinationData,
                          &CallLastSystemQueue,
                          &CallRoutingTag,
                          &CallFilterUnique,
                          &CallCLI,
                          &CallCLIName,
                          &CallOriginal_CLI,
                          &CallOriginal_CLIName,
                          &CallCLITag,
                          &CallCLIRefData,
                          &CallDDI,
                          &CallDDIName,
                          &CallOriginal_DDI,
                          &CallOriginal_DDIName,
                          &CallInstigation,
                          &CallInstigationName,
                          &CallDDITag})
        text->clear();
    CallQueuedTime = 0;
    CallCause = 0;
    CallInstigationData.clear();
    CallResourceGroup.clear();
}
