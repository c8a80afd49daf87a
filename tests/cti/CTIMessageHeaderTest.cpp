// The 8-byte header and the UTF-16LE body: hand-written bytes read and written back byte for byte.

#include "cti/CTIMessageHeader.h"
#include "CTITestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs each table case through the codec in both directions: CTIDecodeHeader and CTIDecodeXML take
// the bytes apart, and CTIEncodeMessage must rebuild the same bytes from the expected header and
// text. A second test cuts a valid frame below eight bytes, then gives it a body of uneven length.
// The expected bytes come from hex literals or HandFrame, so an error shared by encoder and
// decoder cannot cancel itself out.
struct HeaderCase {
    const char* Name;
    QByteArray Wire; // annotated by hand
    // Fields in wire order, low byte first: 01020304 on the wire is transaction number 0x04030201,
    // and 0001 is event type 256.
    TXMLMsgHeader Header;
    QString XML;
};

TEST(CTIMessageHeader, ReadsAndWritesTheWireLayout) {
    const HeaderCase cases[] = {
        {"keep-alive request",
         QByteArray::fromHex("0100"
                             "0100"
                             "4d000000"),
         {1, 1, 77},
         {}},
        {"keep-alive reply",
         QByteArray::fromHex("0100"
                             "0200"
                             "4d000000"),
         {1, 2, 77},
         {}},
        {"notification, large numbers",
         QByteArray::fromHex("0001"
                             "0008"
                             "ffffffff"
                             "3c00"
                             "6100"
                             "2f00"
                             "3e00"),
         {256, 2048, 0xFFFFFFFFu},
         QStringLiteral("<a/>")},
        {"failure with text outside Latin-1",
         QByteArray::fromHex("0200"
                             "0200"
                             "01020304"
                             "ac20"
                             "e900"),
         {2, 2, 0x04030201u},
         QString::fromUtf16(u"\u20ac\u00e9")},
        {"surrogate pair kept as two units",
         QByteArray::fromHex("1300"
                             "0000"
                             "07000000"
                             "3dd8"
                             "00de"),
         {19, 0, 7},
         QString::fromUtf16(u"\U0001F600")},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXMLMsgHeader header;
        // A fatal assertion, because the field checks below mean nothing if decoding failed; it
        // ends the whole test, so later cases are not run.
        ASSERT_TRUE(CTIDecodeHeader(c.Wire.constData(), uint32_t(c.Wire.size()), header));
        EXPECT_EQ(header.EventType, c.Header.EventType);
        EXPECT_EQ(header.EventSubType, c.Header.EventSubType);
        EXPECT_EQ(header.TransNo, c.Header.TransNo);
        EXPECT_EQ(CTIDecodeXML(c.Wire.constData(), uint32_t(c.Wire.size())), c.XML);
        EXPECT_EQ(CTIEncodeMessage(c.Header, c.XML).toHex(), c.Wire.toHex());
    }
}

TEST(CTIMessageHeader, ShortMessagesAreRefusedAndAnOddLastByteIsNotText) {
    const QByteArray full = ctitest::HandFrame(256, 16, 9, QStringLiteral("<x/>"));
    for (int size = 0; size < 8; ++size) {
        // Filled with 7 beforehand so that a partial write shows up; the frame's own event type is
        // 256.
        TXMLMsgHeader header{7, 7, 7};
        EXPECT_FALSE(CTIDecodeHeader(full.constData(), uint32_t(size), header)) << size;
        EXPECT_EQ(header.EventType, 7) << "nothing is read from a short message";
        EXPECT_TRUE(CTIDecodeXML(full.constData(), uint32_t(size)).isEmpty());
    }
    // The buffer ends right after the odd byte: reading a whole unit there would run past it.
    const QByteArray odd = full + QByteArray(1, 'Z');
    // 17 bytes: 8 of header, 8 for the four units of <x/>, and one left over that must be dropped.
    QByteArray exact(odd.constData(), odd.size());
    EXPECT_EQ(CTIDecodeXML(exact.constData(), uint32_t(exact.size())), QStringLiteral("<x/>"));
    // Size 9 leaves a single body byte, less than one unit, so the text is empty although more
    // bytes follow in the buffer.
    EXPECT_EQ(CTIDecodeXML(full.constData(), 9), QString());
}

} // namespace
