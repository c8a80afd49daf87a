// The component stream: every value form the platform reader accepts, the writer's choice of forms, and
// streams that cannot be read.

#include "CtTestSupport.h"

#include "ct_client/ComponentStream.h"
#include "ct_client/ICDAgentCallData.h"
#include "ct_client/ICDServerInformation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cttest;

namespace {

// One object of each value kind, so that each form can be put in its place.
class TProbe : public TObject {
public:
    // Both names have to match the ones ProbeStream puts into its bytes: the writer's output is
    // compared with that stream, and a stream with another property name is refused.
    static constexpr const char* StreamClassName = "TProbe";
    static constexpr const char* StreamPropertyName = "Probe";
    QString Text;
    int32_t Number = 0;
    bool Flag = false;
    int64_t Wide = 0;
};

// The order of these calls is the order of the values in the stream. The values carry a type tag
// but no name, so exchanging two calls would break every hand-built stream below.
template <class TS> void StreamValues(TS& s, TProbe& o) {
    s.Text(o.Text);
    s.Integer(o.Number);
    s.Boolean(o.Flag);
    s.Int64(o.Wide);
}

using Values = std::function<void(Bytes&)>;

// Builds a complete component: signature, class name, an empty instance name, the property name,
// the values, then two zero bytes. The first zero ends the properties and the second ends the
// child components. The values callback must supply all four probe values in order if the stream
// is to be readable.
QByteArray ProbeStream(const Values& values, const char* property = "Probe") {
    Bytes b;
    b.Latin("TPF0").Short("TProbe").Short("").Short(property);
    values(b);
    b.U8(0).U8(0);
    return b;
}

// Fit for readable streams only: if ReadComponent throws, the local probe is lost. Tests that look
// at what was read before a failure therefore call ReadComponent on their own probe.
TProbe ReadProbe(const QByteArray& bytes, uint64_t* consumed = nullptr) {
    ExactBuffer buffer(bytes);
    TProbe probe;
    const uint64_t n = ReadComponent(buffer.Data(), buffer.Size(), probe);
    if (consumed) *consumed = n;
    return probe;
}

TEST(ComponentStream, TextsInAnyOfTheirFourFormsReadTheSame) {
    // "Caf\u00e9 \u20ac" in each form: Windows-1252 with one-byte and four-byte lengths, UTF-16, UTF-8.
    const QString expected = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC");
    // In Windows-1252 the byte E9 is the accented e and 80 is the euro sign, which has another
    // code, U+20AC, in Unicode. Reading these bytes as Latin-1 would fail on the last character.
    const QByteArray cp1252 = QByteArray::fromHex("436166e92080");
    const QByteArray utf8 = expected.toUtf8();
    // Each length counts the units of its own form. The same six characters give 6 for the 8-bit
    // forms, 6 for UTF-16, where the count is in code units and not in its 12 bytes, and 9 for
    // UTF-8, where the accented e takes two bytes and the euro sign three.
    const std::vector<std::pair<const char*, Values>> forms = {
        {"8-bit, short", [&](Bytes& b) { b.U8(6).U8(uint8_t(cp1252.size())).Raw(cp1252); }},
        {"8-bit, long", [&](Bytes& b) { b.U8(12).U32(uint32_t(cp1252.size())).Raw(cp1252); }},
        {"UTF-16", [&](Bytes& b) { b.U8(18).U32(uint32_t(expected.size())).Utf16(expected); }},
        {"UTF-8", [&](Bytes& b) { b.U8(20).U32(uint32_t(utf8.size())).Raw(utf8); }},
    };
    for (const auto& [name, text] : forms) {
        uint64_t consumed = 0;
        const QByteArray stream = ProbeStream([&text = text](Bytes& b) {
            text(b);
            // Fills the remaining places with integer 1, true and Int64 0. A text read with the
            // wrong length would leave the reader at the wrong byte here.
            b.U8(2).U8(1).U8(9).U8(2).U8(0);
        });
        const TProbe probe = ReadProbe(stream, &consumed);
        EXPECT_EQ(probe.Text, expected) << name;
        // The returned count includes the two end markers, so it must equal the full stream size.
        EXPECT_EQ(consumed, uint64_t(stream.size())) << name;
    }
}

// Negative values check the sign extension: the single byte FB must become -5 and not 251, and 80
// must become -128. In the 64-bit row the plain integer keeps the 32-bit tag, because tag 19 is
// refused for it; only the Int64 value may use it.
TEST(ComponentStream, IntegersBooleansAndInt64InEveryTagTheyMayTake) {
    struct Case {
        const char* Name;
        Values Number;
        int32_t ExpectedNumber;
        Values Wide;
        int64_t ExpectedWide;
    };
    const Case cases[] = {
        {"8-bit", [](Bytes& b) { b.U8(2).U8(0xFB); }, -5, [](Bytes& b) { b.U8(2).U8(0x80); }, -128},
        {"16-bit", [](Bytes& b) { b.U8(3).I16(-300); }, -300, [](Bytes& b) { b.U8(3).I16(5060); }, 5060},
        {"32-bit", [](Bytes& b) { b.U8(4).I32(-70000); }, -70000, [](Bytes& b) { b.U8(4).I32(INT32_MIN); },
         INT32_MIN},
        {"64-bit", [](Bytes& b) { b.U8(4).I32(7); }, 7, [](Bytes& b) { b.U8(19).I64(-0x123456789LL); },
         -0x123456789LL},
    };
    for (const Case& c : cases) {
        // A Boolean is its tag alone, 8 for false and 9 for true, with no byte after it.
        for (const uint8_t flagTag : {uint8_t(8), uint8_t(9)}) {
            const TProbe probe = ReadProbe(ProbeStream([&](Bytes& b) {
                b.U8(18).U32(0);
                c.Number(b);
                b.U8(flagTag);
                c.Wide(b);
            }));
            EXPECT_EQ(probe.Number, c.ExpectedNumber) << c.Name;
            EXPECT_EQ(probe.Wide, c.ExpectedWide) << c.Name;
            EXPECT_EQ(probe.Flag, flagTag == 9) << c.Name;
        }
    }
}

TEST(ComponentStream, PrefixWithAndWithoutChildIndexIsSkipped) {
    // The low bits of the prefix byte are flags, and the one worth 2 announces a child index
    // stored as a tagged integer. So f1 stands alone, f2 is followed by 02 07 (index 7), and f3 by
    // 04 e8030000 (index 1000). The index has to be skipped in whichever integer form it comes, or
    // the class name would be read from the wrong place.
    for (const QByteArray& prefix :
         {QByteArray::fromHex("f1"), QByteArray::fromHex("f20207"), QByteArray::fromHex("f304e8030000")}) {
        Bytes b;
        b.Latin("TPF0").Raw(prefix).Short("TProbe").Short("obj").Short("Probe");
        b.U8(6).U8(2).Latin("hi").U8(2).U8(3).U8(9).U8(2).U8(4).U8(0).U8(0);
        const TProbe probe = ReadProbe(b);
        EXPECT_EQ(probe.Text, "hi");
        EXPECT_EQ(probe.Number, 3);
        EXPECT_TRUE(probe.Flag);
        EXPECT_EQ(probe.Wide, 4);
    }
}

TEST(ComponentStream, UnreadableStreamsRaiseAndKeepWhatWasRead) {
    // The values take 3, 2, 1 and 2 bytes: the text "a", integer 5, true and Int64 1. The cut test
    // below relies on these sizes.
    const Values good = [](Bytes& b) { b.U8(6).U8(1).Latin("a").U8(2).U8(5).U8(9).U8(2).U8(1); };
    const QByteArray valid = ProbeStream(good);
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    QByteArray badSignature = valid;
    badSignature[3] = '1';
    QByteArray child = valid;
    // The last byte is the end marker of the child list. With 5 in its place it reads as the start
    // of another component.
    child[child.size() - 1] = 5;
    // The wrong-tag cases hold values that would fit, such as a 64-bit 1 for the integer, so the
    // tag alone causes the refusal. In the length cases, 0xFFFFFFFF UTF-16 units is a byte count
    // beyond 32 bits, and 0x7FFFFFFF is the largest positive 32-bit length; both must be checked
    // against the bytes left before anything is read.
    const Case cases[] = {
        {"signature", badSignature},
        {"text tag for the integer",
         ProbeStream([](Bytes& b) { b.U8(6).U8(1).Latin("a").U8(6).U8(0).U8(8).U8(2).U8(1); })},
        {"integer tag for the text",
         ProbeStream([](Bytes& b) { b.U8(2).U8(1).U8(2).U8(5).U8(8).U8(2).U8(1); })},
        {"64-bit tag for the integer",
         ProbeStream([](Bytes& b) { b.U8(6).U8(0).U8(19).I64(1).U8(8).U8(2).U8(1); })},
        {"unknown property", ProbeStream(good, "Other")},
        {"a child component", child},
        {"text longer than the stream", ProbeStream([](Bytes& b) { b.U8(18).U32(0xFFFFFFFF); })},
        {"8-bit text longer than the stream", ProbeStream([](Bytes& b) { b.U8(12).U32(0x7FFFFFFF); })},
    };
    for (const Case& c : cases) {
        ExactBuffer buffer(c.Bytes);
        TProbe probe;
        EXPECT_THROW(ReadComponent(buffer.Data(), buffer.Size(), probe), EComponentStreamError) << c.Name;
    }
    // Cut anywhere, the stream raises; values read before the cut stay read.
    for (qsizetype cut = 0; cut < valid.size(); ++cut) {
        ExactBuffer buffer(valid.left(cut));
        TProbe probe;
        // A start value the stream does not contain, so that a 5 found later must have been read.
        probe.Number = -1;
        EXPECT_THROW(ReadComponent(buffer.Data(), buffer.Size(), probe), EComponentStreamError) << cut;
        // Five bytes follow the integer: one for the Boolean, two for the Int64 and two end
        // markers. In this 28-byte stream the integer is therefore complete from a cut at 23 on.
        // Even a cut at 27, which lacks only the final marker, has to raise.
        if (cut >= valid.size() - 5) {
            EXPECT_EQ(probe.Number, 5) << cut;
        }
    }
}

TEST(ComponentStream, WriterUsesTheSmallestIntegerTagAndUtf16Texts) {
    // Pairs on both sides of each signed limit, with the payload in little-endian order. 127 still
    // fits one byte, while 128 needs the 16-bit tag and becomes 03 80 00; the step to 32 bits
    // comes at 32768 and -32769.
    const std::vector<std::pair<int64_t, QByteArray>> numbers = {
        {0, QByteArray::fromHex("0200")},           {-128, QByteArray::fromHex("0280")},
        {127, QByteArray::fromHex("027f")},         {128, QByteArray::fromHex("038000")},
        {-129, QByteArray::fromHex("037fff")},      {32767, QByteArray::fromHex("03ff7f")},
        {32768, QByteArray::fromHex("0400800000")}, {-32769, QByteArray::fromHex("04ff7fffff")},
    };
    for (const auto& [value, expected] : numbers) {
        TProbe probe;
        // Both fields get the same number, so the same bytes are expected twice: an Int64 that
        // fits a smaller tag is written with it. The cast loses nothing, as all the listed values
        // fit 32 bits.
        probe.Number = int32_t(value);
        probe.Wide = value;
        const QByteArray expectedStream = ProbeStream(
            [&expected = expected](Bytes& b) { b.U8(18).U32(0).Raw(expected).U8(8).Raw(expected); });
        EXPECT_EQ(WriteComponent(probe), expectedStream) << value;
    }
    TProbe probe;
    probe.Text = QString::fromUtf8("\xC3\xA9t\xC3\xA9");
    probe.Flag = true;
    // One more than the largest signed 32-bit value, hence the first positive number that needs
    // the 64-bit tag 19.
    probe.Wide = 0x80000000LL;
    EXPECT_EQ(WriteComponent(probe), ProbeStream([](Bytes& b) {
                  b.U8(18)
                      .U32(3)
                      .Utf16(QString::fromUtf8("\xC3\xA9t\xC3\xA9"))
                      .U8(2)
                      .U8(0)
                      .U8(9)
                      .U8(19)
                      .I64(0x80000000LL);
              }));
}

// The server information with other value forms than the writer's: the same fields.
TEST(ComponentStream, ServerInformationReadsFromAnyValueForms) {
    // The component stream starts after the first eight bytes of the fixture.
    const QByteArray canonical = HexFixture("server_information.hex").mid(8);
    TICDServerInformation expected;
    {
        ExactBuffer buffer(canonical);
        ASSERT_EQ(ReadComponent(buffer.Data(), buffer.Size(), expected), buffer.Size());
    }
    Bytes b;
    b.Latin("TPF0").Short("TICDServerInformation").Short("").Short("ServerInformation");
    // The length goes into a single byte, so this helper is only for texts shorter than 256 bytes.
    auto text8 = [&](const char* t) { b.U8(6).U8(uint8_t(std::strlen(t))).Latin(t); };
    text8("CT-A");
    b.U8(20).U32(7).Latin("Primary");
    b.U8(12).U32(0);
    text8("v7.2");
    // Small numbers such as -5 are deliberately given wider tags than the writer would choose; the
    // reader must not insist on the smallest form.
    b.U8(4).I32(100000).U8(4).I32(-5);
    b.U8(12).U32(6).Latin("Site ").U8(0xE9);
    b.U8(4).I32(300).U8(9).U8(3).I16(0);
    text8("x");
    // This value exceeds 32 bits, so only the 64-bit tag can carry it.
    b.U8(19).I64(0x100000002LL);
    text8("seven");
    text8("eight");
    text8("nine");
    text8("presence.example");
    b.U8(4).I32(5222);
    text8("LOCALHOST");
    b.U8(4).I32(40000);
    for (int i = 0; i < 7; ++i)
        b.U8(3).I16(1000);
    for (int i = 0; i < 3; ++i)
        b.U8(9);
    b.U8(4).I32(7);
    b.U8(8);
    b.U8(2).U8(1);
    for (int i = 0; i < 4; ++i)
        b.U8(9);
    for (int i = 0; i < 32; ++i)
        b.U8(4).I32(i * 1000);
    // 258 is 0x0102, so the field ends up as 2.
    b.U8(3).I16(258); // only the low byte is kept
    b.U8(0).U8(0);
    TICDServerInformation read;
    ExactBuffer buffer(b);
    ASSERT_EQ(ReadComponent(buffer.Data(), buffer.Size(), read), buffer.Size());
    // Writing both objects brings them to the same canonical forms, so one comparison covers each
    // value that is streamed, without naming the fields.
    EXPECT_EQ(WriteComponent(read), WriteComponent(expected));
}

// Sets just a few fields and leaves the others at their defaults, so that the stream size can be
// worked out by hand. The set values are chosen for their width: 123456 and 40000 need the 32-bit
// tag, while -2 fits the 8-bit one.
TEST(ComponentStream, CallDataWritesItsThirtyOneValuesAndReadsThemBack) {
    TICDAgentCallData data;
    data.CallApplicationID = "A";
    data.CallIdentifier = 123456;
    data.CallPriority = -2;
    data.CallInbound = true;
    data.CallResourceGroup = "R";
    data.CallInstanceData = 40000;
    const QByteArray stream = WriteComponent(data);
    TICDAgentCallData back;
    ExactBuffer buffer(stream);
    ASSERT_EQ(ReadComponent(buffer.Data(), buffer.Size(), back), buffer.Size());
    // Writing the object again and comparing bytes also covers the fields that are not checked one
    // by one below.
    EXPECT_EQ(WriteComponent(back), stream);
    EXPECT_EQ(back.CallIdentifier, 123456);
    EXPECT_TRUE(back.CallInbound);
    EXPECT_FALSE(back.CallInternal);
    // Signature, names; 24 empty texts of 5 bytes and two of 7; integers of 5, 2 and 5 bytes; two Booleans;
    // the end markers.
    const int head = 4 + (1 + 17) + 1 + (1 + 15);
    // An empty text takes a tag and a four-byte count, 5 bytes; "A" and "R" add one two-byte unit
    // each, giving 7. With a head of 39 the sum is 39 + 120 + 14 + 12 + 2 + 2 = 189. A value added
    // to or dropped from the call data changes this total.
    EXPECT_EQ(stream.size(), head + 24 * 5 + 2 * 7 + (5 + 2 + 5) + 2 + 2);
}

} // namespace
