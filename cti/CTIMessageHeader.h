#pragma once
// The 8-byte header in front of every XML message of the CTI server link (event type, sub-type and
// transaction number, each little-endian) and the UTF-16LE body behind it.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TXMLMsgHeader {
    uint16_t EventType = 0;
    uint16_t EventSubType = 0;
    uint32_t TransNo = 0;
};

constexpr uint32_t CTI_HEADER_SIZE = 8;

// Event types of the link; the names are those of the trace lines.
enum TCTIEventType : uint16_t {
    epKeepAlive = 1,
    epFailure = 2,
    epRegistration = 17,
    epResourceSubscription = 18,
    epDeviceSubscription = 19,
    epSystemConfig = 20,
    epSystemStat = 21,
    epMediaSubscription = 23,
    epGetService = 24,
    epDeviceRequest = 25,
    epCallRequest = 26,
    CTI_REQUEST_RESOURCE = 27,
    epEvent = 256,
};

// Sub-types: every console request is estNone; keep-alives are requests and replies.
enum TCTIEventSubType : uint16_t { estNone = 0, estRequest = 1, estReply = 2 };

QString CTIEventTypeName(uint16_t eventType);

// Header plus the XML as UTF-16LE without byte-order mark or terminator.
QByteArray CTIEncodeMessage(const TXMLMsgHeader& header, const QString& xml = {});
// False, with nothing read, for a message shorter than the header. The XML is (size - 8) / 2
// characters: an odd last byte is not part of it.
bool CTIDecodeHeader(const char* data, uint32_t size, TXMLMsgHeader& header);
QString CTIDecodeXML(const char* data, uint32_t size);
