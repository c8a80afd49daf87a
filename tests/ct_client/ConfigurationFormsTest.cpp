// The forms of the configuration records in the receive walk: records with another status are skipped by
// their own size, the header-only sizes advance as stated, and a size or entry that does not fit ends the
// walk of the message with one line that names the handler, without reading past the message (the messages
// sit in blocks of their exact size for ASan) and without looping.

#include "ConfigTestSupport.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallHandlingRecords.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cttest;

namespace {

// One record type per form, with a valid entry.
struct FormSample {
    TConfigurationForm Form;
    uint16_t Type;
    const char* Handler;
    QByteArray Entry;
};

std::vector<FormSample> Samples() {
    return {
        {cfListA, 77, "IICDProcessContactNumbersEvent",
         EntryBytes().T16("N1").T16("C1").U16(1).T16("5012").T16("").T16("").T16("")},
        {cfListB, 676, "IICDProcessRolePropertyEvent", EntryBytes().T32("a").I32(2).T32("c")},
        {cfListB2, 199, "IICDExchProfileEvent",
         EntryBytes().T32("1").T32("2").T32("3").T32("4").T32("5").T32("6").U8(7)},
        {cfListC, 703, "MediaPhraseDetailsRecordEvent",
         EntryBytes().T16("P1").T16("").T16("").T16("").T16("AGT1")},
        {cfListD, 636, "DialPlanGroupDetailsInboundEvent",
         EntryBytes().T16("1").T16("2").T16("3").I32(4).T16("5").T32("6")},
        {cfSingleE, 311, "MessageGroupItemRecordEvent",
         EntryBytes().T16("M").T16("I").I32(1).I32(2).T16("").T16("").T16("Y")},
        {cfSingleF, 625, "ExtSourceRuleGroupEvent", EntryBytes().T16("1").T16("2").T16("3").I32(4)},
    };
}

// A counted record with its words given: the size word as it states the record size, and the count.
QByteArray WithWords(TConfigurationForm form, uint16_t type, int64_t size, int32_t count,
                     const QByteArray& entries, uint16_t status = 2) {
    Bytes b;
    b.Header(type, status, 0x70000042);
    switch (form) {
    case cfListA:
        b.I32(int32_t(size - 8)).I32(count);
        break;
    case cfListB:
        b.I32(count).I32(int32_t(size - 8));
        break;
    case cfListB2:
    case cfListC:
        b.I32(count).I32(int32_t(size));
        break;
    case cfListD:
        b.I32(int32_t(size)).I32(count);
        break;
    case cfSingleE:
        b.I32(0).I32(int32_t(size - 16));
        break;
    case cfSingleF:
        b.I32(int32_t(size - 16)).I32(0);
        break;
    case cfFixed:
        break;
    }
    return b.Raw(entries).Data();
}

bool Single(TConfigurationForm form) {
    return form == cfSingleE || form == cfSingleF;
}

class ConfigurationForms : public ConfigFixture {
protected:
    int WalkEndLines() const { return Rec.CountErrors("\"CRE:\""); }
};

TEST_F(ConfigurationForms, AnotherStatusReadsNothingButTheWalkMovesOnByTheRecordsSize) {
    for (const FormSample& s : Samples()) {
        SCOPED_TRACE(FormName(s.Form));
        Rec.Events.clear();
        Rec.ErrorLines.clear();
        // An entry that would not even read: status 1 must not look at it.
        const QByteArray skipped = WithWords(s.Form, s.Type, 16 + 4, 1, QByteArray(4, '\xff'), 1);
        Walk(skipped + CountedBytes(s.Form, s.Type, 1, s.Entry));
        EXPECT_EQ(Rec.Events.size(), 1u);
        EXPECT_EQ(Rec.ErrorLines, QStringList());
    }
    // A fixed record likewise, by its fixed size.
    Rec.Events.clear();
    Walk(FixedBytes(66, 52, 1).Data() + FixedBytes(66, 52, 2).Text(8, 20, "Q2").Data());
    ASSERT_EQ(Rec.Events.size(), 1u);
    EXPECT_EQ(static_cast<TICDQueueSkillDetails*>(Rec.Events[0].EventObject)->QueueRef, "Q2");
}

TEST_F(ConfigurationForms, HeaderOnlySizesAdvanceAsStatedAndReadNothing) {
    // List A with a length word of 0 takes 8 bytes whatever its count says: the walk then meets the words
    // as the next record (type 0) and ends there.
    Walk(Bytes().Header(77, 2, 1).I32(0).I32(5).Raw(EntryBytes().T16("N1")));
    EXPECT_TRUE(Rec.Events.empty());
    ASSERT_EQ(WalkEndLines(), 1);
    EXPECT_TRUE(Rec.ErrorLines.last().contains("unknown record type 0 at offset 8"))
        << Rec.ErrorLines.last().toStdString();

    // List B with L + 8 below 16 takes that size.
    Rec.ErrorLines.clear();
    Walk(Bytes().Header(676, 2, 1).I32(3).I32(6).Raw(EntryBytes().T32("a").I32(2).T32("c")));
    EXPECT_TRUE(Rec.Events.empty());
    ASSERT_EQ(WalkEndLines(), 1);
    EXPECT_TRUE(Rec.ErrorLines.last().contains("at offset 14")) << Rec.ErrorLines.last().toStdString();

    // A header-only list B that ends the message exactly is no fault at all.
    Rec.ErrorLines.clear();
    Walk(Bytes().Header(676, 2, 1).I32(0).I32(8));
    EXPECT_TRUE(Rec.Events.empty());
    EXPECT_EQ(Rec.ErrorLines, QStringList());
}

// What a malformed record of each form does to the walk.
struct Malformed {
    const char* Name;
    // The record from the sample's form, type and entry; empty when the case does not apply to the form.
    std::function<std::optional<QByteArray>(const FormSample&)> Make;
    size_t Raised; // entries raised before the walk ended
};

std::vector<Malformed> MalformedCases() {
    const auto valid = [](const FormSample& s) { return int64_t(16 + s.Entry.size()); };
    return {
        {"size 0", [](const FormSample& s) { return WithWords(s.Form, s.Type, 0, 1, s.Entry); }, 0},
        {"below the words",
         [](const FormSample& s) {
             // List B keeps its header-only sizes down to 8, so below its words is below the header.
             return WithWords(s.Form, s.Type, s.Form == cfListB ? 7 : 12, 1, s.Entry);
         },
         0},
        {"beyond the message",
         [valid](const FormSample& s) { return WithWords(s.Form, s.Type, valid(s) + 2, 1, s.Entry); }, 0},
        {"count too large",
         [valid](const FormSample& s) -> std::optional<QByteArray> {
             if (Single(s.Form)) return std::nullopt;
             return WithWords(s.Form, s.Type, valid(s), 2, s.Entry);
         },
         1},
        {"negative count",
         [valid](const FormSample& s) -> std::optional<QByteArray> {
             if (Single(s.Form)) return std::nullopt;
             return WithWords(s.Form, s.Type, valid(s), -1, s.Entry);
         },
         0},
        {"text past the record's end",
         [valid](const FormSample& s) {
             // The first text's count runs past the record, whose stated size is right; bytes after the
             // record are there, so only the record's own end stops the read.
             QByteArray entry = s.Entry;
             const bool wide = s.Form == cfListB || s.Form == cfListB2;
             if (wide)
                 qToLittleEndian<int32_t>(0x100, entry.data());
             else
                 qToLittleEndian<uint16_t>(0x100, entry.data());
             return WithWords(s.Form, s.Type, valid(s), 1, entry) + QByteArray(0x200, 'A');
         },
         0},
    };
}

TEST_F(ConfigurationForms, MalformedSizesEndTheWalkWithOneLineNamingTheHandler) {
    for (const FormSample& s : Samples()) {
        for (const Malformed& m : MalformedCases()) {
            const std::optional<QByteArray> record = m.Make(s);
            if (!record) continue;
            SCOPED_TRACE(std::string(FormName(s.Form)) + ": " + m.Name);
            Rec.Events.clear();
            Rec.ErrorLines.clear();
            // A good record before it stays handled.
            Walk(CountedBytes(s.Form, s.Type, 1, s.Entry) + *record);
            EXPECT_EQ(Rec.Events.size(), 1 + m.Raised);
            ASSERT_EQ(Rec.ErrorLines.size(), 1);
            EXPECT_TRUE(Rec.ErrorLines[0].startsWith(QStringLiteral("\"CRE:\",\"E:") + s.Handler + ": "))
                << Rec.ErrorLines[0].toStdString();
        }
    }
}

TEST_F(ConfigurationForms, TruncatedFixedRecordsAndWordsEndTheWalkNamingTheHandler) {
    const struct {
        const char* Name;
        QByteArray Message;
        const char* Handler;
    } cases[] = {
        {"fixed", FixedBytes(66, 52).Data().left(40), "IICDProcessQueueSkillsEvent"},
        {"fixed header only", Bytes().Header(63, 2, 1), "ICDAgentDetailsCE"},
        {"list A without its length", Bytes().Header(77, 2, 1).U16(0), "IICDProcessContactNumbersEvent"},
        {"list D without its count", Bytes().Header(636, 2, 1).I32(16), "DialPlanGroupDetailsInboundEvent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rec.Events.clear();
        Rec.ErrorLines.clear();
        Walk(c.Message);
        EXPECT_TRUE(Rec.Events.empty());
        ASSERT_EQ(Rec.ErrorLines.size(), 1);
        EXPECT_TRUE(Rec.ErrorLines[0].startsWith(QStringLiteral("\"CRE:\",\"E:") + c.Handler + ": "))
            << Rec.ErrorLines[0].toStdString();
    }
}

TEST_F(ConfigurationForms, AnEventHandlersExceptionIsReportedAndTheWalkGoesOn) {
    // The second entry's event fails: the record's remaining entries are not read, the next record is.
    int calls = 0;
    Rec.OnEvent = [&](TICDAgent*, int32_t) {
        if (++calls == 2) throw Exception("handler failed");
    };
    const FormSample phrases = Samples()[3];
    Walk(CountedBytes(cfListC, 703, 3, phrases.Entry + phrases.Entry + phrases.Entry) +
         CountedBytes(cfListC, 703, 1, phrases.Entry));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(Rec.DebugLines.contains("\"MediaPhraseDetailsRecordEvent:\"handler failed"));
    EXPECT_EQ(Rec.ErrorLines, QStringList());

    // Lines by the handler's own rules: a tag alone, a debug line under another handler's name, and the
    // page locations' debug line without quotes.
    calls = 0;
    Rec.OnEvent = [&](TICDAgent*, int32_t) { throw Exception("boom"); };
    Rec.DebugLines.clear();
    Walk(FixedBytes(63, 1680).Data() +
         CountedBytes(cfListC, 325, 1, EntryBytes().T16("").T16("").T16("").T16("").I32(0)) +
         FixedBytes(175, 212).Data() +
         CountedBytes(cfListA, 76, 1, EntryBytes().T16("C").U16(1).T16("").T16("").T16("").T16("").T16("")));
    EXPECT_EQ(Rec.ErrorLines, (QStringList{"\"ICDAgentDetailsCE:\",\"E:boom\"", "\"DRRE:\",\"E:boom\"",
                                           "\"CDE:\",\"E:boom\""}));
    QStringList handlerLines = Rec.DebugLines;
    handlerLines.removeIf([](const QString& line) { return line.startsWith("\"KDICDAGT\""); });
    EXPECT_EQ(handlerLines,
              (QStringList{"\"ContactSummaryDetailsRecordEvent:\"boom", "ProcessDirectoryRegionEvent:boom",
                           "\"IICDProcessContactDetailsEvent:\"boom"}));
}

} // namespace
