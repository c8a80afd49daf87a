// Record layouts: every description is sound, the hand-written fixtures read to the values the tables give
// and write back byte for byte, and the bounded reader refuses what does not fit.

#include "CtTestSupport.h"

#include "ct_client/ICDAgent.h"
#include "ct_client/ICDRecords.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

// ---- the layout check itself ----

struct TOverlapping {
    // Header takes bytes 0 to 7, as in the other sample layouts here, so their own fields start at
    // 8.
    TRecordHeader Header;
    int32_t A = 0;
    uint16_t B = 0;
};
// A covers bytes 8 to 11 and B bytes 10 to 11, and both end within the 16 declared. The overlap is
// therefore the one fault the check can report.
template <class TIO> void Layout(TIO& io, TOverlapping& r) {
    io.Fixed(16);
    io.Header(r.Header);
    io.I32(8, r.A);
    io.U16(10, r.B); // inside A
}

struct TOutside {
    TRecordHeader Header;
    QString Text;
};
// Chars takes a count of characters and adds one for the NUL: 9 + 1 characters of 2 bytes make 20
// bytes. Starting at 8 they end at 28, past the fixed part of 20.
template <class TIO> void Layout(TIO& io, TOutside& r) {
    io.Fixed(20);
    io.Header(r.Header);
    io.Chars(8, 9, r.Text); // 20 bytes from offset 8
}

struct TNoHeader {
    int32_t A = 0;
};
// The field fits, since 8 + 4 = 12, so the missing io.Header call is the only thing left to
// report.
template <class TIO> void Layout(TIO& io, TNoHeader& r) {
    io.Fixed(12);
    io.I32(8, r.A);
}

struct TVariableInFixed {
    TRecordHeader Header;
    QString Name;
};
// Counted16 takes its length from the data, so a record using it cannot have the constant size
// that Fixed alone declares.
template <class TIO> void Layout(TIO& io, TVariableInFixed& r) {
    io.Fixed(8);
    io.Header(r.Header);
    io.Counted16(r.Name);
}

// Each sample breaks one rule, and comparing the whole list also proves that the check adds no
// second message for the same mistake.
TEST(RecordLayout, CheckFindsOverlapsFieldsOutsideAndMissingHeaders) {
    EXPECT_EQ(CheckLayout<TOverlapping>(), QStringList{"field at 10 overlaps the field at 8"});
    EXPECT_EQ(CheckLayout<TOutside>(), QStringList{"field at 8 of 20 bytes outside the fixed part of 20"});
    EXPECT_EQ(CheckLayout<TNoHeader>(), QStringList{"no header"});
    EXPECT_EQ(CheckLayout<TVariableInFixed>(), QStringList{"variable part in a fixed-size record"});
}

TEST(RecordLayout, EveryReceivedAndSentDescriptionIsSound) {
    TICDAgent agent(nullptr, false, false);
    // These two lookups make sure that both tables are filled. With an empty table the loops below
    // would run zero times and the test would pass without checking a single layout.
    ASSERT_NE(agent.RecordWalk().Row(20), nullptr);
    ASSERT_NE(TICDAgent::SentRow(256), nullptr);
    for (const TRecordRow* row : agent.RecordWalk().Rows()) {
        // A row without a Check function must stop the test here, because the next line calls it.
        ASSERT_NE(row->Check, nullptr) << "received " << row->Type;
        EXPECT_EQ(row->Check(), QStringList()) << "received " << row->Type;
    }
    for (const TSentRow& row : TICDAgent::SentTable()) {
        ASSERT_NE(row.Check, nullptr) << "sent " << row.Type;
        EXPECT_EQ(row.Check(), QStringList()) << "sent " << row.Type;
    }
    // Checked by its type, so this layout is covered even when no row of the agent's table refers
    // to it.
    EXPECT_EQ(CheckLayout<TAgentCallInfoRecord>(), QStringList());
}

TEST(RecordLayout, SizeRulesComeFromTheLayouts) {
    EXPECT_EQ(SizeRuleOf<THeaderRecord>().Kind, rskFixed);
    EXPECT_EQ(SizeRuleOf<THeaderRecord>().FixedPart, 8u);
    EXPECT_EQ(SizeRuleOf<TServerInformationRecord>().Kind, rskParsed);
    EXPECT_EQ(SizeRuleOf<TServerInformationRecord>().FixedPart, 8u);
    // The record's size is the signed 32-bit value at offset 28 plus 8. The 714-byte fixture
    // therefore holds 706 there, and a value of 100 would state 108 bytes, less than the fixed
    // part of 136.
    const TRecordSizeRule& call = SizeRuleOf<TAgentCallInfoRecord>();
    EXPECT_EQ(call.Kind, rskStated);
    EXPECT_EQ(call.FixedPart, 136u);
    EXPECT_EQ(call.FieldOffset, 28u);
    EXPECT_EQ(call.FieldWidth, 4);
    EXPECT_TRUE(call.FieldSigned);
    EXPECT_EQ(call.Addend, 8);
}

// ---- fixtures both ways ----

template <class TRec> TRec ReadFixture(const QByteArray& bytes) {
    // The copy has exactly the fixture's length, so a read beyond the record leaves the buffer
    // instead of landing in spare capacity.
    ExactBuffer buffer(bytes);
    TRec record{};
    // ReadRecord returns the bytes it consumed, and equality with the size proves that nothing was
    // left unread. EXPECT is used because the ASSERT macros return without a value and do not
    // compile in a function that returns a record.
    EXPECT_EQ(ReadRecord(buffer.Data(), buffer.Size(), record), buffer.Size());
    return record;
}

TEST(RecordLayout, KeepAliveFixtureReadsAndWritesBack) {
    const QByteArray bytes = HexFixture("keepalive_request.hex");
    ASSERT_EQ(bytes.size(), 8);
    const auto record = ReadFixture<THeaderRecord>(bytes);
    // Header values are type, status and invoke id. The outer parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ(record.Header, (TRecordHeader{256, 0, 42}));
    EXPECT_EQ(WriteRecord(record), bytes);
}

TEST(RecordLayout, ServerInformationFixtureReadsAndWritesBack) {
    const QByteArray bytes = HexFixture("server_information.hex");
    ASSERT_EQ(bytes.size(), 354);
    const auto record = ReadFixture<TServerInformationRecord>(bytes);
    EXPECT_EQ(record.Header, (TRecordHeader{20, 2, 0x70000001}));
    const TICDServerInformation& info = record.Information;
    EXPECT_EQ(info.ServerText1, "CT-A");
    EXPECT_EQ(info.ServerText2, "Primary");
    EXPECT_EQ(info.ServerText3, "");
    EXPECT_EQ(info.ServerText4, "v7.2");
    EXPECT_EQ(info.ServerNumber1, 100000);
    EXPECT_EQ(info.ServerNumber2, -5);
    // The two UTF-8 bytes C3 A9 are one character, so this text tells real UTF-16 decoding from
    // byte-wise copying.
    EXPECT_EQ(info.ServerText5, QString::fromUtf8("Site \xC3\xA9"));
    EXPECT_EQ(info.ServerNumber3, 300);
    EXPECT_TRUE(info.ServerFlag);
    EXPECT_EQ(info.ServerNumber4, 0);
    EXPECT_EQ(info.ServerText6, "x");
    // The halves are 1 and 2: dropping the upper one would give 2, and swapping them would give
    // 0x200000001.
    EXPECT_EQ(info.ServerValue64, 0x100000002LL);
    EXPECT_EQ(info.ServerText7, "seven");
    EXPECT_EQ(info.ServerText8, "eight");
    EXPECT_EQ(info.ServerText9, "nine");
    EXPECT_EQ(info.PresenceServerHost, "presence.example");
    EXPECT_EQ(info.PresenceServerPort, 5222);
    EXPECT_EQ(info.CTIServerHost, "LOCALHOST");
    EXPECT_EQ(info.CTIServerPort, 40000);
    EXPECT_EQ(info.PublishingMode, 2);
    // Comparing the written bytes also covers what the field checks cannot see, such as counts,
    // padding and the order of the fields.
    EXPECT_EQ(WriteRecord(record), bytes);
}

TEST(RecordLayout, CallInformationFixtureReadsAndWritesBack) {
    const QByteArray bytes = HexFixture("agent_call_info.hex");
    ASSERT_EQ(bytes.size(), 714);
    const auto r = ReadFixture<TAgentCallInfoRecord>(bytes);
    EXPECT_EQ(r.Header, (TRecordHeader{17, 2, 0x12345678}));
    EXPECT_EQ(r.CallCategory, 3);
    EXPECT_EQ(r.CallStatus, 8);
    EXPECT_EQ(r.CallInstance, 1);
    EXPECT_EQ(r.CallData, 27);
    EXPECT_EQ(r.CallCause, -1);
    EXPECT_EQ(r.CallQueuedTime, 12);
    EXPECT_EQ(r.PacketCount, 2);
    EXPECT_EQ(r.DeviceDDID, "01179460000");
    const TICDAgentCallData& d = r.CallInformation;
    // Nearly every text differs from the others, so two fields swapped in the layout show up as a
    // mismatch.
    const std::vector<std::pair<QString, QString>> texts = {
        {d.CallApplicationID, "APP-1"},
        {d.CallPort, "P12"},
        {d.CallPortDN, "5012"},
        {d.CallTrunk, "TRK3"},
        {d.CallOriginal_CLI, "0201234567"},
        {d.CallOriginal_CLIName, "Original Caller"},
        {d.CallCLI, "0201234568"},
        {d.CallCLIName, "Caller"},
        {d.CallOriginal_DDI, "5000"},
        {d.CallOriginal_DDIName, "Reception"},
        {d.CallDDI, "5001"},
        {d.CallDDIName, "Front desk"},
        {d.CallInstigation, "4001"},
        {d.CallInstigationName, "Agent Four"},
        {d.CallSourceUnique, "SRC1"},
        {d.CallSourceData, "src data"},
        {d.CallDestinationUnique, "DST1"},
        {d.CallDestinationData, ""},
        {d.CallLastSystemQueue, "Q-MAIN"},
        {d.CallDDITag, "ddi tag"},
        {d.CallCLITag, "cli tag"},
        {d.CallCLIRefData, "ref"},
        {d.CallFilterUnique, "F9"},
        {d.CallRoutingTag, "!VIP"},
        {d.CallInstigationData, "inst"},
        {d.CallResourceGroup, "RRG-A"},
    };
    for (const auto& [actual, expected] : texts)
        EXPECT_EQ(actual, expected);
    EXPECT_EQ(d.CallIdentifier, 70001);
    EXPECT_EQ(d.CallPriority, 3);
    EXPECT_TRUE(d.CallInbound);
    EXPECT_FALSE(d.CallInternal);
    EXPECT_EQ(d.CallInstanceData, -1);
    // ASSERT, because the next lines index both packets.
    ASSERT_EQ(r.Packets.size(), 2u);
    EXPECT_EQ(r.Packets[0], (TCallDataPacket{0, "Console_CallReason", "Billing"}));
    EXPECT_EQ(r.Packets[1], (TCallDataPacket{1, "PARKED_BY", ""}));
    EXPECT_EQ(WriteRecord(r), bytes);
}

TEST(RecordLayout, CallDataObjectStartsAsItsConstructorSays) {
    const TICDAgentCallData data;
    EXPECT_EQ(data.CallIdentifier, -1);
    EXPECT_FALSE(data.CallInbound);
    EXPECT_FALSE(data.CallInternal);
    EXPECT_TRUE(data.CallApplicationID.isEmpty() && data.CallResourceGroup.isEmpty());
}

// ---- texts in fixed arrays ----

struct TTextRecord {
    TRecordHeader Header;
    QString Short; // 3 characters
    QString Wide;  // 10 bytes
};
// Short fills bytes 8 to 15 and Wide bytes 16 to 25, which gives the 26. Chars is told the
// characters without the NUL, TextBytes the whole byte length.
template <class TIO> void Layout(TIO& io, TTextRecord& r) {
    io.Fixed(26);
    io.Header(r.Header);
    io.Chars(8, 3, r.Short);      // 8 bytes
    io.TextBytes(16, 10, r.Wide); // 4 characters and the NUL
}

TEST(RecordLayout, FixedArraysReadToTheirNulOrTheirEndAndWriteAtMostTheirCapacity) {
    // An array without its NUL reads to its end; bytes after a NUL mean nothing.
    const QByteArray noNul = Bytes().Header(1, 2, 3).Utf16("ABCD").Utf16("wx").U16(0).Utf16("zz").Data();
    // Reading may return one character more than writing will store: Short yields all four of
    // "ABCD", although its capacity when written is three.
    const auto read = ReadFixture<TTextRecord>(noNul);
    EXPECT_EQ(read.Short, "ABCD");
    EXPECT_EQ(read.Wide, "wx");

    TTextRecord longer;
    longer.Header = {1, 0, 9};
    longer.Short = "ABCDEFG";
    longer.Wide = "0123456789";
    const QByteArray written = WriteRecord(longer);
    // Writing always keeps room for the NUL and cuts the text silently: 3 of 7 characters for
    // Short, 4 of 10 for Wide.
    EXPECT_EQ(written, Bytes().Header(1, 0, 9).Utf16("ABC").U16(0).Utf16("0123").U16(0).Data());
}

// ---- the bounded reader ----

// A text of no characters reads as empty but not null, in every kind of text field, and replaces what the
// field held; the texts around it are read whole.
TEST(RecordLayout, EmptyTextsReadAsEmptyNotNull) {
    // Counts are in bytes, not characters, so "ab" is preceded by 4 and "c" by 2. The array starts
    // at offset 12 and the last count at 18, 22 bytes in all.
    const QByteArray bytes = Bytes()
                                 .U16(0) // counted 16, empty
                                 .U16(4)
                                 .Utf16("ab") // counted 16
                                 .I32(0)      // counted 32, empty
                                 .U16(0)
                                 .Utf16("zz") // an array of 3 whose first character is NUL
                                 .U16(2)
                                 .Utf16("c") // counted 16
                                 .Data();
    ExactBuffer buffer(bytes);
    TRecordReader reader(buffer.Data(), buffer.Size());
    // The old contents make a field that the reader leaves untouched fail the checks below.
    QString texts[5] = {"old", "old", "old", "old", "old"};
    reader.Counted16(texts[0]);
    reader.Counted16(texts[1]);
    reader.Counted32(texts[2]);
    // TextBytes reads at a given offset and does not move the position. It stays at 12, which is
    // why the SeqWide call further down can read the same six bytes again.
    reader.TextBytes(reader.Position(), 6, texts[3]);
    reader.SeqWide(0, texts[4]);
    for (int i : {0, 2, 3, 4}) {
        EXPECT_TRUE(texts[i].isEmpty()) << i;
        EXPECT_FALSE(texts[i].isNull()) << i;
    }
    EXPECT_EQ(texts[1], "ab");
    reader.SeqWide(6, texts[4]); // the array's bytes again, read as counted: NUL included
    // The explicit length of 3 is needed, as a search for the terminator would stop at the leading
    // NUL.
    EXPECT_EQ(texts[4], QString::fromUtf16(u"\u0000zz", 3));
    reader.Counted16(texts[0]);
    EXPECT_EQ(texts[0], "c");
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(RecordLayout, ReaderRefusesWhatDoesNotFit) {
    const QByteArray call = HexFixture("agent_call_info.hex");
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    // Sets the stated size without changing the real length. Calling data() on the copy detaches
    // it, so the shared fixture stays intact for the other cases.
    auto withL = [&](int32_t l) {
        QByteArray b = call;
        qToLittleEndian<int32_t>(l, b.data() + 28);
        return b;
    };
    auto withPackets = [&](uint16_t n) {
        QByteArray b = call;
        qToLittleEndian<uint16_t>(n, b.data() + 32);
        return b;
    };
    // The fixture's first packet begins at 622: type 0, then its label byte count 36.
    EXPECT_EQ(call.mid(622, 8), Bytes().I32(0).I32(36).Data());
    // The label count is 4 bytes into the first packet, at 622 + 4 = 626. Its true value is 36,
    // the 18 characters of "Console_CallReason".
    auto withLabelCount = [&](int32_t n) {
        QByteArray b = call;
        qToLittleEndian<int32_t>(n, b.data() + 626);
        return b;
    };
    // The sizes stated are the field plus 8, so -8 states 0 bytes. The packets share the 92 bytes
    // from 622 to the end: 60 cannot fit there, while a third fails only once the two real ones
    // have been read. The count 0x7FFFFFF0 added to an offset such as 630 exceeds the int32 range,
    // so a bounds check must not rely on a 32-bit signed sum.
    const Case cases[] = {
        {"fixed part cut", call.left(100)},
        {"stated size beyond the bytes", call.left(call.size() - 1)},
        {"stated size below the fixed part", withL(100)},
        {"stated size negative", withL(-8)},
        {"more packets than fit", withPackets(60)},
        {"a third packet past the end", withPackets(3)},
        {"negative label count", withLabelCount(-2)},
        {"label count past the end", withLabelCount(0x7FFFFFF0)},
    };
    for (const Case& c : cases) {
        ExactBuffer buffer(c.Bytes);
        TAgentCallInfoRecord record;
        EXPECT_THROW(ReadRecord(buffer.Data(), buffer.Size(), record), ERecordBounds) << c.Name;
    }
}

TEST(RecordLayout, WriterRefusesValuesItsFieldsCannotHold) {
    TServerInformationRecord ok;
    // A default record must be writable, which shows that the refusals below come from the values
    // and not from the writer's initial state.
    EXPECT_NO_THROW(WriteRecord(ok));
    TRecordWriter writer;
    writer.Fixed(8);
    int32_t value = 1;
    // Bytes 6 to 9 would cross the end of the 8-byte fixed part.
    EXPECT_THROW(writer.I32(6, value), ERecordWrite);
    // 0x8000 characters are 65536 bytes, one more than a 16-bit byte count can hold; cut to 16
    // bits, the count would be 0.
    QString huge(0x8000, QLatin1Char('x'));
    EXPECT_THROW(writer.Counted16(huge), ERecordWrite);
}

} // namespace
