/*
 * Decodes one payload, encodes it again to compare, then reads and checks the request and looks at
 * its masked body. Each stage uses the header or body of the one decode.
 */
#include "fuzz/ScreenPopReceiveFuzz.h"

#include "integration/ScreenPopAPIProtocol.h"

bool FuzzScreenPopReceiveOne(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    TSPAPIMsgHeader header;
    QString body;
    const bool decoded = SPAPIDecodeMessage(bytes, uint32_t(size), header, body);
    if (size < size_t(SPAPI_HEADER_SIZE)) return !decoded;
    if (!decoded) return false;
    const QByteArray again = SPAPIEncodeMessage(header, body);
    // Clearing the lowest bit drops an odd last byte: 41 bytes are compared as 40.
    if (again != QByteArray(bytes, qsizetype(size & ~size_t(1)))) return false;
    TSPAPIXMLInterface xml;
    const TSPAPIRequestValues values = SPAPIReadRequest(xml, body);
    const int32_t code = SPAPICheckRequest(header.MsgType, values);
    if (code != 0 && SPAPIFailureText(code).isEmpty()) return false;
    const QString logged = SPAPIMaskBody(body);
    // Codes under four characters are left out because they can match unrelated text in the body.
    if (values.AuthCode.size() >= 4 && !values.AuthCode.contains(QLatin1String("--removed--")) &&
        logged.contains(values.AuthCode))
        return false;
    return true;
}
