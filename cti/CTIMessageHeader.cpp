/*
 * Packs and unpacks the link's messages value by value, so the wire order doesn't depend on the
 * machine's own byte order and the buffer needs no alignment. A received message goes through
 * CTIDecodeHeader for its three numbers and CTIDecodeXML for its text, and each checks the size
 * for itself. CTIEventTypeName turns the event type into text for display.
 */
#include "cti/CTIMessageHeader.h"

#include <QtEndian>

QString CTIEventTypeName(uint16_t eventType) {
    switch (eventType) {
    case epKeepAlive:
        return QStringLiteral("epKeepAlive");
    case epFailure:
        return QStringLiteral("epFailure");
    case epRegistration:
        return QStringLiteral("epRegistration");
    case epResourceSubscription:
        return QStringLiteral("epResourceSubscription");
    case epDeviceSubscription:
        return QStringLiteral("epDeviceSubscription");
    case epSystemConfig:
        return QStringLiteral("epSystemConfig");
    case epSystemStat:
        return QStringLiteral("epSystemStat");
    case epMediaSubscription:
        return QStringLiteral("epMediaSubscription");
    case epGetService:
        return QStringLiteral("epGetService");
    case epDeviceRequest:
        return QStringLiteral("epDeviceRequest");
    case epCallRequest:
        return QStringLiteral("epCallRequest");
    case CTI_REQUEST_RESOURCE:
        return QStringLiteral("CTI_REQUEST_RESOURCE");
    case epEvent:
        return QStringLiteral("epEvent");
    default:
        // A type without a name shows as its number, 22 as "22".
        return QString::number(eventType);
    }
}

QByteArray CTIEncodeMessage(const TXMLMsgHeader& header, const QString& xml) {
    // Two bytes per UTF-16 unit: a text of 4 units makes 8 + 8 = 16 bytes. They start
    // uninitialized, so the writes below must cover each one.
    QByteArray message(qsizetype(CTI_HEADER_SIZE) + xml.size() * 2, Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(message.data());
    qToLittleEndian<uint16_t>(header.EventType, out);
    qToLittleEndian<uint16_t>(header.EventSubType, out + 2);
    qToLittleEndian<uint32_t>(header.TransNo, out + 4);
    const char16_t* text = reinterpret_cast<const char16_t*>(xml.utf16());
    for (qsizetype i = 0; i < xml.size(); ++i)
        qToLittleEndian<uint16_t>(uint16_t(text[i]), out + CTI_HEADER_SIZE + 2 * i);
    return message;
}

bool CTIDecodeHeader(const char* data, uint32_t size, TXMLMsgHeader& header) {
    if (!data || size < CTI_HEADER_SIZE) return false;
    const uchar* in = reinterpret_cast<const uchar*>(data);
    header.EventType = qFromLittleEndian<uint16_t>(in);
    header.EventSubType = qFromLittleEndian<uint16_t>(in + 2);
    header.TransNo = qFromLittleEndian<uint32_t>(in + 4);
    return true;
}

QString CTIDecodeXML(const char* data, uint32_t size) {
    if (!data || size <= CTI_HEADER_SIZE) return {};
    // The size is checked above because this unsigned subtraction would wrap below 8; 13 bytes
    // give (13 - 8) / 2 = 2 characters.
    const qsizetype count = qsizetype((size - CTI_HEADER_SIZE) / 2);
    QString xml(count, Qt::Uninitialized);
    const uchar* in = reinterpret_cast<const uchar*>(data) + CTI_HEADER_SIZE;
    char16_t* out = reinterpret_cast<char16_t*>(xml.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = char16_t(qFromLittleEndian<uint16_t>(in + 2 * i));
    return xml;
}
