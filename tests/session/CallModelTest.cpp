// The call objects: routing tags, updates from the agent's call record, consultation links and their
// clean-up when a call is freed, the derived states and colours, queue order and wait times, and the
// line, data packet and busy lamp field work of the concrete calls.

#include "BuildFolders.h"
#include "SessionModelTestSupport.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallIdSearch.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/model/QCallColour.h"
#include "session/threads/TimeThread.h"
#include "session/threads/UtilityThreads.h"
#include "support/FakeCallsServices.h"
#include "support/FakeLinks.h"
#include "support/TraceLogCapture.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <vector>

using namespace sessiontest;

namespace {

// Each test starts with call model services that answer as none were there.
class CallModel : public MessageTableTest {
protected:
    // The fakes are declared before their scopes, so that on destruction each scope ends first and
    // no registered service points to a destroyed fake.
    FakeCallModelLists CallLists;
    FakeCallsHost CallsHost;
    FakeCallsWindow CallsWindow;
    TScopedService<ICallModelLists> CallListsScope{&CallLists};
    TScopedService<ICallsHost> CallsHostScope{&CallsHost};
    TScopedService<ICallsWindow> CallsWindowScope{&CallsWindow};
};

// An agent that knows its operator and records the data packet deletions asked of it.
class PacketAgent : public TICDAgent {
public:
    // The reference is written straight into the inherited field, as no server is there to supply
    // it. The lock and ownership tests compare against this text.
    PacketAgent() : TICDAgent(nullptr, false, false) { FClientReference = QStringLiteral("OP000042"); }
    // Nothing is sent. The arguments are kept for comparison, the invoke id is a fixed 77 that the
    // trace test looks for, and Result decides whether the caller sees success or failure.
    int32_t ICDDeleteDataPacket(int32_t& invokeId, int32_t callId, int32_t packetType, const QString& label,
                                const QString& device) override {
        Deleted.push_back({callId, packetType, label, device});
        invokeId = 77;
        return Result;
    }
    struct Deletion {
        int32_t CallId, PacketType;
        QString Label, Device;
        // The defaulted comparison lets a test compare the whole list of deletions in one
        // expectation.
        bool operator==(const Deletion&) const = default;
    };
    std::vector<Deletion> Deleted;
    int32_t Result = 0;
};

// A base record from which each test changes only what it checks. CallData feeds Cause() and
// CallCause feeds InitialCause; both start at -1.
TAgentCallRecord Inbound(int32_t status) {
    TAgentCallRecord r;
    r.CallCategory = 3;
    r.CallType = 1;
    r.CallOrigin = 2;
    r.CallStatus = status;
    r.CallData = -1;
    r.CallCause = -1;
    return r;
}

// One row holds the raw tag as received, then the text, flag and colour expected after it was set.
struct TagCase {
    const char* Text;
    const char* Tag;
    bool Flagged;
    TColor Colour;
};

// A flag is exactly four characters: a brace, a letter, a plus or minus, and the closing brace. "
// {b+}   Blue line " loses its outer blanks, gives blue for the b, and leaves "Blue line" once the
// blanks after the flag are gone too.
TEST_F(CallModel, RoutingTagsStripThePriorityFlag) {
    const TagCase cases[] = {
        {"{r+}VIP", "VIP", true, clRed},
        {"{x-}Sales desk", "Sales desk", false, clNone},
        {"  {b+}   Blue line ", "Blue line", true, clBlue},
        {"{g+}", "", true, clGreen},             // the four characters alone
        {"{r}", "{r}", false, clNone},           // three characters: kept whole
        {"{R+X VIP", "{R+X VIP", false, clNone}, // no closing brace in fourth place
        {"VIP", "VIP", false, clNone},
        {"", "", false, clNone},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // A new call for each row, because flag and colour outlast a later plain tag and would
        // carry over into the next case.
        TLocalCall call;
        call.SetRoutingTag(QString::fromUtf8(c.Text));
        EXPECT_EQ(call.RoutingTag(), QString::fromUtf8(c.Tag));
        EXPECT_EQ(call.PriorityFlagged(), c.Flagged);
        EXPECT_EQ(call.PriorityColour(), c.Colour);
    }

    // Each letter is tried in upper and lower case. Z and 1 stand for characters without a colour:
    // the form of the flag is right, but the colour stays clNone.
    const std::map<char, TColor> letters = {{'B', clBlue},   {'C', clAqua}, {'G', clGreen},  {'L', clLime},
                                            {'M', clMaroon}, {'N', clNavy}, {'O', clOlive},  {'P', clFuchsia},
                                            {'R', clRed},    {'T', clTeal}, {'V', clPurple}, {'Z', clNone},
                                            {'1', clNone}};
    for (const auto& [letter, colour] : letters)
        for (const QChar ch : {QChar(letter), QChar(letter).toLower()}) {
            TLocalCall call;
            call.SetRoutingTag(QStringLiteral("{%1+}x").arg(ch));
            EXPECT_EQ(call.PriorityColour(), colour) << letter;
        }

    // A tag without flag keeps what an earlier flagged tag set.
    TLocalCall call;
    call.SetRoutingTag(QStringLiteral("{t+}First"));
    call.SetRoutingTag(QStringLiteral("Second"));
    EXPECT_EQ(call.RoutingTag(), "Second");
    EXPECT_TRUE(call.PriorityFlagged());
    EXPECT_EQ(call.PriorityColour(), clTeal);
}

// The call information record of the CT client's fixture, read during the agent's call event.
TEST_F(CallModel, UpdateReadsTheAgentsCurrentCallRecord) {
    QFile file(testsupport::SourcePath(QStringLiteral("tests/ct_client/data/agent_call_info.hex")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray hex;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype comment = line.indexOf('#');
        // The comment is cut off before the hex is decoded, because fromHex skips characters that
        // are not hex digits but would read letters such as a to f in a comment as data.
        hex += (comment < 0 ? line : line.left(comment)).simplified().replace(' ', "");
    }
    const QByteArray record = QByteArray::fromHex(hex);

    // Declared before the agent, whose callback refers to it, so that the call outlives the agent.
    TQueueCall call;
    int events = 0;
    // The record is read from the agent within its event, while it is the current one; other
    // events are passed over.
    TICDAgent agent(nullptr, false, false, [&](TICDAgent* sender, int32_t event) {
        if (event != aeCallInformation) return;
        ++events;
        call.Update(*sender);
    });
    agent.ClientReceiveEvent(nullptr, record.constData(), uint32_t(record.size()));
    // Without the event the call would still hold its starting values, so the test stops here and
    // not in a long row of misleading mismatches.
    ASSERT_EQ(events, 1);
    EXPECT_EQ(call.Category, 3);
    EXPECT_EQ(call.Status(), 8);
    EXPECT_EQ(call.Instance, 1);
    EXPECT_EQ(call.Cause(), 27);
    EXPECT_EQ(call.InitialCause, -1);
    EXPECT_EQ(call.CallType(), 1);
    EXPECT_EQ(call.Origin, 2);
    EXPECT_EQ(call.PriorityText, "03");
    EXPECT_EQ(call.QueuedSeconds, 12);
    EXPECT_EQ(call.SourceUnique, "SRC1");
    EXPECT_EQ(call.DestinationUnique, "DST1");
    EXPECT_EQ(call.ResourceGroup, "RRG-A");
    // A tag without a brace flag in front is kept whole, exclamation mark included.
    EXPECT_EQ(call.RoutingTag(), "!VIP");
    const auto& parties = *call.PartyDetails;
    EXPECT_EQ(parties.CLI->Number, "0201234568");
    EXPECT_EQ(parties.CLI->Name, "Caller");
    EXPECT_EQ(parties.OriginalCLI->Number, "0201234567");
    EXPECT_EQ(parties.OriginalCLI->Name, "Original Caller");
    EXPECT_EQ(parties.DDI->Number, "5001");
    EXPECT_EQ(parties.DDI->Name, "Front desk");
    EXPECT_EQ(parties.OriginalDDI->Name, "Reception");
    EXPECT_EQ(parties.CallInstigation->Number, "4001");
    EXPECT_EQ(parties.CallInstigation->Name, "Agent Four");
}

// The first update sets every kept value, and the second offers different ones. What may change
// and what must stay then shows field by field.
TEST_F(CallModel, UpdateKeepsInformationStatusAndStickyCauses) {
    TLocalCall call;
    TAgentCallRecord r = Inbound(1);
    r.CallData = 4;
    r.CallCause = 22;
    r.CallInstigationData = "OP1";
    r.CallDestinationUnique = "Q1";
    r.CallCLI = "+44 (0)117-946 0001 ext.";
    r.CallCLIName = " Alice ";
    call.Update(r);
    EXPECT_EQ(call.Status(), 1);
    EXPECT_EQ(call.Cause(), 4);
    EXPECT_EQ(call.InitialCause, 22);
    EXPECT_EQ(call.InstigationData, "OP1");
    // The hyphen, the letters and dot of "ext." and the blank left at the end are dropped; plus
    // sign, brackets, digits and inner blanks stay.
    EXPECT_EQ(call.PartyDetails->CLI->Number, "+44 (0)117946 0001"); // dialling characters stay
    EXPECT_EQ(call.PartyDetails->CLI->Name, "Alice");

    // Status 7 (information) leaves the status; later values do not replace the kept ones.
    r.CallStatus = 7;
    r.CallData = 27;
    r.CallCause = 5;
    r.CallInstigationData = "OP2";
    // An empty destination in a later record must not wipe the known one, so Q1 is still there
    // after the update.
    r.CallDestinationUnique.clear();
    call.Update(r);
    EXPECT_EQ(call.Status(), 1);
    // The current cause follows CallData from 4 to 27, while the initial cause keeps its first
    // value, 22, although the record now says 5.
    EXPECT_EQ(call.Cause(), 27);
    EXPECT_EQ(call.InitialCause, 22);
    EXPECT_EQ(call.InstigationData, "OP1");
    EXPECT_EQ(call.DestinationUnique, "Q1");

    // While the cause is a recall (or busy, reorder ...) it stays.
    for (const int32_t sticky : {27, 3, 15, 29, 33}) {
        // A new call each time: the first update sets the cause under test, the second offers 1,
        // which must be refused. The status still follows the record.
        TLocalCall held;
        r.CallStatus = 2;
        r.CallData = sticky;
        held.Update(r);
        r.CallData = 1;
        held.Update(r);
        EXPECT_EQ(held.Cause(), sticky);
        EXPECT_EQ(held.Status(), 2);
    }
}

// The fakes answer for a few references only, so the result shows which field of the record each
// value was looked up with.
TEST_F(CallModel, UpdateFindsTheQueueColourAndLocationAndTheDialledDevice) {
    TQCallColour q1, q3;
    std::vector<QString> asked;
    // Each request is noted before it is answered, so both the order of the lookups and their
    // absence can be checked.
    CallLists.FindQueueColourFn = [&](const QString& ref) -> TQCallColour* {
        asked.push_back(ref);
        return ref == "Q1" ? &q1 : ref == "Q3" ? &q3 : nullptr;
    };
    CallLists.QueueLocationStatusFn = [](const QString& ref) { return ref == "Q2" ? 11 : -1; };
    CallLists.IsParkDeviceDNFn = [](const QString& dn) { return dn == "7001"; };
    FakeCallHandlingLink callHandling;
    callHandling.IsServiceDeviceFn = [](const QString& key) { return key == "8001"; };
    const TScopedService<ICallHandlingLink> callHandlingScope(&callHandling);

    TQueueCall queued;
    TAgentCallRecord r = Inbound(8);
    r.CallCategory = 1; // ICD
    r.CallSourceUnique = "S0";
    r.CallDestinationUnique = "Q2";
    r.CallLastSystemQueue = "Q3";
    queued.Update(r);
    // The source comes first, then the destination, then the last system queue. Only Q3 has a pair
    // here, so all three are asked.
    EXPECT_EQ(asked, (std::vector<QString>{"S0", "Q2", "Q3"}));
    EXPECT_EQ(queued.QueueColour, &q3);
    // The location comes from the destination Q2, although the colour came from Q3: the two are
    // looked up independently.
    EXPECT_EQ(queued.QueueLocation, 11);
    asked.clear();
    queued.Update(r); // the pair is kept
    EXPECT_TRUE(asked.empty());
    r.CallType = 2; // not an inbound ICD call: no location
    queued.Update(r);
    // The location is reset to -1 and does not keep the 11 of the earlier update.
    EXPECT_EQ(queued.QueueLocation, -1);

    // Internal outbound calls to a park or service device.
    TLocalCall local;
    // Status 10 with type 2 and origin 1 makes the internal outbound call. Only CallDDI changes
    // between the first two updates.
    TAgentCallRecord out = Inbound(10);
    out.CallType = 2;
    out.CallOrigin = 1;
    out.CallDDI = "7001";
    local.Update(out);
    EXPECT_TRUE(local.ToParkDevice);
    EXPECT_FALSE(local.ToSpecialDevice);
    out.CallDDI = "8001";
    local.Update(out);
    EXPECT_TRUE(local.ToParkDevice); // once set it stays
    EXPECT_TRUE(local.ToSpecialDevice);
    TLocalCall external;
    // The number is still 8001, but with origin 2 the call is no longer internal, so the number
    // alone must not set the flag.
    out.CallOrigin = 2;
    external.Update(out);
    EXPECT_FALSE(external.ToSpecialDevice);

    // Freeing a queue's pair drops it from every call holding it.
    TCustomCallObject::ForgetQueueColour(&q3);
    EXPECT_EQ(queued.QueueColour, nullptr);
}

// A link is always held on both sides: if a names b, b names a. Each change therefore has up to
// two old partners to clear as well as the new pair to set.
TEST_F(CallModel, RelinkingUnlinksTheOldPartnerAndFreeingAPartnerClearsTheLink) {
    TLocalCall a, b;
    // Held on the heap so that it can be freed in the middle of the test while its partner b lives
    // on.
    auto c = std::make_unique<TLocalCall>();
    a.SetLinkedCall(&b);
    EXPECT_EQ(a.LinkedCall(), &b);
    EXPECT_EQ(b.LinkedCall(), &a);
    // Moving a from b to c must clear b's side too, or b would still name a call that is no longer
    // its partner.
    a.SetLinkedCall(c.get());
    EXPECT_EQ(b.LinkedCall(), nullptr);
    EXPECT_EQ(a.LinkedCall(), c.get());
    EXPECT_EQ(c->LinkedCall(), &a);
    c->SetLinkedCall(&b); // linking from the other side frees a
    EXPECT_EQ(a.LinkedCall(), nullptr);
    EXPECT_EQ(b.LinkedCall(), c.get());

    std::vector<TCustomCallObject*> freed;
    const int32_t token =
        TCustomCallObject::AddFreeObserver([&](TCustomCallObject* call) { freed.push_back(call); });
    // The address is taken before the reset and serves only for comparison; it is never followed
    // afterwards.
    TCustomCallObject* gone = c.get();
    c.reset();
    EXPECT_EQ(b.LinkedCall(), nullptr);
    EXPECT_EQ(freed, std::vector<TCustomCallObject*>{gone});
    // The observer writes to the local vector, so it must be removed before the test ends: a and b
    // are declared earlier and are destroyed after that vector.
    TCustomCallObject::RemoveFreeObserver(token);
    { TLocalCall other; }
    EXPECT_EQ(freed.size(), 1u);
}

// The fields from Status to PartnerInConference are the situation; the last two are the expected
// answers.
struct StateCase {
    const char* Name;
    int32_t Status;
    bool Linked, LocalHold, CauseNone, InConference, KeyConference, PartnerInConference;
    bool Standalone, CanJoin;
};

// Standalone means talking (2) without link or conference, or held (3) locally with a cause.
// Joining needs a talking call whose partner is in a conference while the call itself is not. Each
// refused row breaks one of these conditions.
TEST_F(CallModel, StandaloneAndJoinConferenceFollowStatusLinkAndConference) {
    const StateCase cases[] = {
        {"talking alone", 2, false, false, true, false, false, false, true, false},
        {"held by operator", 3, false, true, false, false, false, false, true, false},
        {"held, not locally", 3, false, false, false, false, false, false, false, false},
        {"held, no cause", 3, false, true, true, false, false, false, false, false},
        {"alerting", 1, false, false, true, false, false, false, false, false},
        {"consulting", 2, true, false, true, false, false, false, false, false},
        {"in conference", 2, false, false, true, true, false, false, false, false},
        {"key conference", 2, false, false, true, false, true, false, false, false},
        {"partner in conference", 2, true, false, true, false, false, true, false, true},
        {"both in conference", 2, true, false, true, true, false, true, false, false},
        {"partner conference, held", 3, true, true, false, false, false, true, false, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLocalCall call, partner;
        call.SetCallStatus(c.Status);
        call.LocalHold = c.LocalHold;
        call.CauseNone = c.CauseNone;
        call.SetInConference(c.InConference);
        call.KeyConference = c.KeyConference;
        partner.SetInConference(c.PartnerInConference);
        if (c.Linked) call.SetLinkedCall(&partner);
        EXPECT_EQ(call.IsStandaloneCall(), c.Standalone);
        EXPECT_EQ(call.CanJoinConference(), c.CanJoin);
    }

    // Leaving is remembered only after the call was in a conference: going in gives false, coming
    // out gives true, and going in again takes it back.
    TLocalCall call;
    call.SetInConference(true);
    EXPECT_FALSE(call.LeftConference());
    call.SetInConference(false);
    EXPECT_TRUE(call.LeftConference());
    call.SetInConference(true);
    EXPECT_FALSE(call.LeftConference());
}

// The tests apply in order: a key conference gives teal even with origin 1, then origin 1 gives
// blue, then status 8 or type 1 gives red, and the rest are green. Row three is red by status
// alone, row four by type alone.
TEST_F(CallModel, DisplayColourByConferenceOriginStatusAndType) {
    struct Case {
        bool Key;
        int32_t Origin, Status, Type;
        TColor Colour;
    };
    const Case cases[] = {
        {true, 1, 2, 1, clTeal}, {false, 1, 8, 1, clBlue},  {false, 2, 8, 2, clRed},
        {false, 2, 2, 1, clRed}, {false, 2, 2, 2, clGreen}, {false, 0, 0, 0, clGreen},
    };
    for (const Case& c : cases) {
        TQueueCall call;
        call.KeyConference = c.Key;
        call.Origin = c.Origin;
        call.SetCallStatus(c.Status);
        call.SetCallType(c.Type);
        EXPECT_EQ(call.GetDisplayColour(), c.Colour) << c.Origin << "/" << c.Status << "/" << c.Type;
    }
}

TEST_F(CallModel, CallForAndInstigationTexts) {
    TLocalCall call;
    QString text;
    const struct {
        const char *Name, *Ext, *Text;
    } cases[] = {
        {"Bob", "2001", "Bob (2001)"}, {"Bob", "", "Bob"}, {"", "2001", "2001"}, {"2001", "2001", "2001"}};
    // The extension goes into brackets after the name. With one part missing the other stands
    // alone, and when both are the same, as in the last case, the text is shown once.
    for (const auto& c : cases) {
        call.CallForName = c.Name;
        call.CallForExt = c.Ext;
        call.GetCallForText(text);
        EXPECT_EQ(text, c.Text);
    }

    TAgentCallRecord r = Inbound(2);
    // The sources are added from weakest to strongest: the bare number shows first, the company
    // replaces it, and the contact's name replaces both.
    r.CallInstigation = "2001";
    call.Update(r);
    call.GetInstigationText(text);
    EXPECT_EQ(text, "2001");
    call.ForwardContact->SetSystemDetails("", "Acme", "C1");
    call.GetInstigationText(text);
    EXPECT_EQ(text, "Acme");
    call.ForwardContact->SetSystemDetails("Carol", "Acme", "C1");
    call.GetInstigationText(text);
    EXPECT_EQ(text, "Carol");
}

TEST_F(CallModel, QueueCallsWaitTimeAndSortKeys) {
    TQueueCall call;
    QString text;
    // Minutes are neither padded nor turned into hours: 3601 seconds are 60 minutes and 1 second,
    // so "60:01". Seconds have two digits, and a negative time counts as zero.
    for (const auto& [seconds, expected] : std::vector<std::pair<int32_t, QString>>{
             {65, "1:05"}, {600, "10:00"}, {0, "0:00"}, {59, "0:59"}, {3601, "60:01"}, {-5, "0:00"}}) {
        TAgentCallRecord r = Inbound(8);
        r.CallQueuedTime = seconds;
        call.Update(r);
        call.GetWaitTimeText(text);
        EXPECT_EQ(text, expected) << seconds;
    }

    call.SetPriority(10);
    // The priority is written as upper-case hex of at least two digits, so 10 becomes "0A" and
    // compares correctly as text with other two-digit values.
    EXPECT_EQ(call.PriorityText, "0A");
    QString key;
    call.GetSortKey(key);
    // The key is the priority, then 01 for a normal call, then the sequence. Equal priorities thus
    // fall back to the order of arrival.
    EXPECT_EQ(key, "0A01" + call.Sequence);
    // An urgent page turns the 01 into 00, which puts the call before the others of its own
    // priority but not before a better one. The blanks round the word do not matter.
    call.PageResponse->SetLine1("  URGENT ");
    call.GetSortKey(key);
    EXPECT_EQ(key, "0A00" + call.Sequence);
}

TEST_F(CallModel, QueueOrderComparisonAgreesWithTheSortKeyTexts) {
    // Priority texts of other widths (a negative priority gives eight digits), urgent pages, equal
    // keys and sequences that are prefixes of one another.
    struct TKey {
        // The three parts that GetSortKey joins, given directly so that odd widths can be tried.
        QString Priority;
        bool Urgent;
        QString Sequence;
    };
    // Comparing part by part can differ from comparing the joined text. Priority "0", urgent,
    // sequence "1" joins to "0001"; priority "00", urgent, sequence "00000002" joins to
    // "000000000002". The text puts the second first, while the priorities alone would put "0"
    // first.
    const std::vector<TKey> keys = {
        {"00", false, "00000001"}, {"00", true, "00000002"}, {"01", false, "00000001"},
        {"0A", true, "000000FF"},  {"0A", true, "00000100"}, {"FFFFFFFF", false, "00000003"},
        {"FF", false, "00000003"}, {"", true, "0"},          {"", false, ""},
        {"0", true, "1"},          {"00", false, "0000000"}, {"00", false, "00000001"},
    };
    auto make = [](const TKey& k) {
        auto call = std::make_unique<TQueueCall>();
        call->PriorityText = k.Priority;
        call->Sequence = k.Sequence;
        if (k.Urgent) call->PageResponse->SetLine1("URGENT");
        return call;
    };
    for (const TKey& a : keys) {
        // All 144 ordered pairs are tried, including each key with itself, where neither call may
        // sort before the other.
        for (const TKey& b : keys) {
            const auto callA = make(a), callB = make(b);
            QString keyA, keyB;
            callA->GetSortKey(keyA);
            callB->GetSortKey(keyB);
            EXPECT_EQ(callA->SortsBefore(*callB), keyA < keyB)
                << keyA.toStdString() << " " << keyB.toStdString();
        }
    }
    EXPECT_EQ(TQueueCall().PriorityText, "00");
    TQueueCall negative;
    negative.SetPriority(-1);
    // -1 is written as the 32-bit pattern, hence eight digits. As 4096 shows below, two digits are
    // the least width and not a limit.
    EXPECT_EQ(negative.PriorityText, "FFFFFFFF");
    negative.SetPriority(255);
    EXPECT_EQ(negative.PriorityText, "FF");
    negative.SetPriority(4096);
    EXPECT_EQ(negative.PriorityText, "1000");
}

// Sequences have a fixed width and upper-case letters, so their text order is their order of
// creation. With 300 calls the count goes beyond what two hex digits hold.
TEST_F(CallModel, ThreeHundredCallsOfOnePriorityKeepArrivalOrder) {
    std::vector<std::unique_ptr<TQueueCall>> calls;
    for (int i = 0; i < 300; ++i)
        calls.push_back(std::make_unique<TQueueCall>());
    EXPECT_EQ(calls.front()->Sequence.size(), 8);
    EXPECT_EQ(calls.front()->Sequence, calls.front()->Sequence.toUpper());
    TSearchList<TQueueCall> list; // the queue lists' sorted form
    // The calls go in backwards, so the expected order can only come from the keys and not from
    // the order of adding. The list holds plain pointers; the vector owns the calls.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        QString key;
        (*it)->GetSortKey(key);
        list.Add(key, it->get());
    }
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(list.GetItem(i), calls[size_t(i)].get()) << i;
}

// A line is told of a change only when a setter brings a value that differs from the present one,
// which spares it needless work on repeated records.
TEST_F(CallModel, LocalCallMarksItsLineOnlyOnChange) {
    std::vector<TLocalDeviceLine*> changed;
    CallLists.LineCallChangedFn = [&](TLocalDeviceLine* line) { changed.push_back(line); };
    TLocalCall call;
    // The status does change here, but there is no line to report it for.
    call.SetCallStatus(2); // no line yet
    EXPECT_TRUE(changed.empty());
    auto* line = reinterpret_cast<TLocalDeviceLine*>(&changed); // only passed on
    call.Line = line;
    // Status 2 was set above, and 0 is what cause and type hold already, so none of the three
    // setters has anything to report.
    call.SetCallStatus(2);
    call.SetCallCause(0);
    call.SetCallType(0);
    EXPECT_TRUE(changed.empty());
    call.SetCallStatus(3);
    call.SetCallCause(22);
    call.SetCallType(1);
    // One report for each of the three changed values; they are not gathered into one.
    EXPECT_EQ(changed, (std::vector<TLocalDeviceLine*>{line, line, line}));
}

TEST_F(CallModel, AlertingICDCallTakesItsQueuePhrase) {
    // For an unknown queue the fake returns false and leaves the phrase as it was, so clearing an
    // old phrase is left to the call itself.
    CallLists.QueuePhraseFn = [](const QString& ref, bool internal, QString& phrase) {
        if (ref != "Q1") return false;
        phrase = internal ? "INT-PHRASE" : "EXT-PHRASE";
        return true;
    };
    TLocalCall call;
    TAgentCallRecord r = Inbound(1);
    r.CallCategory = 1;
    r.CallDestinationUnique = "Q1";
    call.Update(r);
    // The base record has origin 2, which asks for the external phrase; origin 1 below asks for
    // the internal one.
    EXPECT_EQ(call.QueuePhrase, "EXT-PHRASE");
    r.CallOrigin = 1;
    call.Update(r);
    EXPECT_EQ(call.QueuePhrase, "INT-PHRASE");
    r.CallDestinationUnique = "Q9";
    TLocalCall unknown;
    // An old phrase must not survive an update for a queue that has none, or the call would be
    // announced with the wrong text.
    unknown.QueuePhrase = "old";
    unknown.Update(r);
    EXPECT_EQ(unknown.QueuePhrase, "");
}

// With the trace log open, so that the lines can be read back.
class DataPacketLock : public CallModel {
protected:
    void SetUp() override {
        CallModel::SetUp();
        // A fatal failure within Open would leave only Open; this wrapper passes it on, so that
        // the set-up stops as well.
        ASSERT_NO_FATAL_FAILURE(FTraceLog.Open(FProfile.Root()));
    }
    void TearDown() override {
        // The log lies under the test's own profile folder and is closed before the base fixture
        // is taken down.
        FTraceLog.Close();
        CallModel::TearDown();
    }
    // The lines written so far, without their stamps.
    QStringList TraceLines() const { return FTraceLog.Lines(); }

private:
    // Declared before the log capture, so the folder is still there when the capture is destroyed.
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FTraceLog;
};

// With true the lock joins the batch, with false it goes straight to the call. Both carry the
// agent's reference as their data, which names the operator who holds the lock.
TEST_F(DataPacketLock, GoesToTheBatchOrTheCallAndUnlockAlwaysClears) {
    PacketAgent agent;
    // Both fakes write to one list, so the expectation covers the order of the two sends as well
    // as their arguments.
    std::vector<QStringList> sent;
    CallsHost.AgentFn = [&] { return &agent; };
    FakeCallHandlingLink callHandling;
    callHandling.PrepareBatchDataToCallFn = [&](const QString& label, const QString& data, int32_t type,
                                                bool add) {
        sent.push_back({"batch", label, data, QString::number(type), add ? "add" : "delete"});
    };
    callHandling.AddDataToCallFn = [&](TLocalCall*, int32_t type, const QString& label, bool wait,
                                       const QString& data) {
        sent.push_back({"call", label, data, QString::number(type), wait ? "wait" : "nowait"});
    };
    const TScopedService<ICallHandlingLink> callHandlingScope(&callHandling);
    TLocalCall call;
    call.CallID = 5001;
    call.DeviceDDID = "01179460000";
    call.LockDataPackets(true);
    // The flag is set at once when locking, without waiting for an answer from the server.
    EXPECT_TRUE(call.DataPacketsLocked);
    call.LockDataPackets(false);
    EXPECT_EQ(sent,
              (std::vector<QStringList>{{"batch", "Console_DataPacketsLocked", "OP000042", "0", "add"},
                                        {"call", "Console_DataPacketsLocked", "OP000042", "0", "nowait"}}));

    agent.Result = 2; // not sent: the lock is released all the same
    call.UnlockDataPackets();
    EXPECT_FALSE(call.DataPacketsLocked);
    // The deletion names the call, packet type 0, the same label that the lock used, and the
    // call's own device.
    EXPECT_EQ(agent.Deleted,
              (std::vector<PacketAgent::Deletion>{{5001, 0, "Console_DataPacketsLocked", "01179460000"}}));
    const QStringList lines = TraceLines();
    // Whole lines are compared. The last one shows how result 2 is written out, and the 77 proves
    // that the invoke id set by the agent reached the trace.
    for (const char* expected :
         {"\"TLocalCall.LockDataPackets\",\"LockUser:OP000042\"",
          "\"TLocalCall.UnlockDataPackets\",\"UnlockUser:OP000042\"",
          "\"TLocalCall.UnlockDataPackets\",\"ICDDeleteDataPacket(5001,PACKET_TYPE_SYSTEM,Console_"
          "DataPacketsLocked)\"",
          "\"TLocalCall.UnlockDataPackets\",\"ICDDeleteDataPacket - ICDRC_NOSERVER\",\"Invoke: 77\""})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << lines.join("\n").toStdString();
}

// A busy lamp field resource that records its listeners.
class FakeResource : public ICallBLFResource {
public:
    // Listeners are kept as plain pointers, as a real holder would see them, so a call that failed
    // to sign off would still be listed after it was freed.
    void AddCallListener(TServiceQCall* call) override { Listeners.push_back(call); }
    void RemoveCallListener(TServiceQCall* call) override { std::erase(Listeners, call); }
    void GetStatusText(bool hasCallFor, QString& text) override {
        // Lets a test act out a resource that fails while it is being asked.
        if (Throw) throw Exception("gone");
        text = hasCallFor ? "Busy for" : "Busy";
    }
    void SetNextRefreshTime(const QDateTime& time) override { Refresh = time; }
    std::vector<TServiceQCall*> Listeners;
    QDateTime Refresh;
    bool Throw = false;
};

TEST_F(CallModel, ServiceCallListensToOneResourceAndLeavesItWhenFreed) {
    std::vector<QString> rows;
    CallsWindow.InvalidateCallProgressRowFn = [&](int32_t id) {
        rows.push_back("repaint " + QString::number(id));
    };
    CallsWindow.RemoveCallProgressRowFn = [&](int32_t id) {
        rows.push_back("remove " + QString::number(id));
    };
    // Both resources are declared before the call and so outlive it, which lets the lists be read
    // after the call is gone.
    FakeResource first, second;
    auto call = std::make_unique<TServiceQCall>();
    call->CallID = 9;
    QString text;
    call->GetBLFStatusText(true, text);
    // Without a resource the text is empty, and asking is allowed.
    EXPECT_EQ(text, "");

    call->RefreshPending = true;
    call->SetBLFResource(&first);
    EXPECT_FALSE(call->RefreshPending);
    call->SetBLFResource(&first); // already attached: nothing
    // The call leaves the first resource before it listens to the second, so it is never listed
    // twice. The quiet form asks for no repaint: the one repaint noted came from the first
    // attachment.
    call->SetBLFResourceQuiet(&second);
    EXPECT_TRUE(first.Listeners.empty());
    EXPECT_EQ(second.Listeners, std::vector<TServiceQCall*>{call.get()});
    EXPECT_EQ(rows, std::vector<QString>{"repaint 9"});
    call->GetBLFStatusText(false, text);
    EXPECT_EQ(text, "Busy");
    second.Throw = true;
    call->GetBLFStatusText(true, text);
    // The exception does not get out of the call, and the text is emptied; it does not keep the
    // "Busy" of the earlier request.
    EXPECT_EQ(text, "");

    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    call->SetResourceRefreshTime(at);
    EXPECT_EQ(second.Refresh, at);

    // Freeing the call must take it off the resource's list, which would otherwise hold a dead
    // pointer, and also remove its row from the window.
    call.reset();
    EXPECT_TRUE(second.Listeners.empty());
    EXPECT_EQ(rows.back(), "remove 9");
}

TEST_F(CallModel, ServiceCallGraphicsAndOwnership) {
    PacketAgent agent;
    CallsHost.AgentFn = [&] { return &agent; };
    TServiceQCall call;
    QString text;
    // The initial cause alone gives the text and the image here; no reason is set yet.
    call.InitialCause = 17;
    call.GetGraphicDescription(text);
    EXPECT_EQ(text, "Serial call - talking");
    EXPECT_EQ(call.GetGraphicImageIndex(), ciSerialCallTalking);
    // With this reason set, the same cause gives no text and no image (-1).
    call.CallReason = "Serial Call";
    call.GetGraphicDescription(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(call.GetGraphicImageIndex(), -1);

    // Ownership is decided by comparing this reference with that of the agent supplied by the
    // host, OP000042.
    call.InstigatorRef = "OP000042";
    EXPECT_FALSE(call.IsOtherOperatorsCall());
    call.InstigatorRef = "OP000043";
    EXPECT_TRUE(call.IsOtherOperatorsCall());
}

// The refresh time is stored together with the clock offset valid when it was set. Reading adds
// the difference: 3720 less 120 is 3600 seconds, so 9:30 is read as 10:30.
TEST_F(CallModel, RefreshTimeFollowsClockShifts) {
    G_TimeChangeOffsetSeconds = 120;
    TServiceQCall call;
    EXPECT_TRUE(call.GetNextRefreshTime().isNull());
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    call.SetNextRefreshTime(at);
    EXPECT_EQ(call.GetNextRefreshTime(), at);
    G_TimeChangeOffsetSeconds = 120 + 3600;
    EXPECT_EQ(call.GetNextRefreshTime(), at.addSecs(3600));
    call.SetNextRefreshTime(at); // the same time: the old stamp stays
    EXPECT_EQ(call.GetNextRefreshTime(), at.addSecs(3600));
    // A different time is stored with the present offset of 3720, so the difference is zero and
    // the time is read back unchanged.
    call.SetNextRefreshTime(at.addSecs(60));
    EXPECT_EQ(call.GetNextRefreshTime(), at.addSecs(60));
    // The offset is global and would shift the refresh times of tests that run later.
    G_TimeChangeOffsetSeconds = 0;
}

TEST_F(CallModel, IndicatorsShowNotesSerialCallsAndRecalledPages) {
    // A serial call list whose length the test sets directly, since the indicator depends on the
    // count.
    class Serial : public TCustomSerialCall {
    public:
        int32_t Count() const override { return N; }
        int32_t N = 0;
    };
    // Installed before the call is made, so that the call can obtain its serial call object from
    // here.
    CallLists.NewSerialCallFn = [] { return std::make_unique<Serial>(); };
    TLocalCall call;
    QString text;
    EXPECT_EQ(call.GetNotesImage(), -1);
    call.Notes = "  ";
    // Notes made of blanks alone count as no notes.
    EXPECT_EQ(call.GetNotesImage(), -1);
    call.Notes = "VIP caller";
    call.GetNotesText(text);
    EXPECT_EQ(text, "Contact notes");

    ASSERT_NE(call.SerialCall, nullptr);
    // Having a serial call object is not enough: with a count of 0 there is no image.
    EXPECT_EQ(call.GetSerialCallImage(), -1);
    // The cast is valid because the factory above makes nothing but this type.
    static_cast<Serial*>(call.SerialCall.get())->N = 2;
    call.GetSerialCallText(text);
    EXPECT_EQ(text, "Serial Call");
    call.CallReason = "Parked";
    // The list still holds two numbers, but the reason "Parked" suppresses the image.
    EXPECT_EQ(call.GetSerialCallImage(), -1);

    // Instance 1 adds "with call" and instance 4 does not, while URGENT in the first line adds the
    // word urgent, with or without a leading blank. The four rows cover each combination.
    const struct {
        int32_t Instance;
        const char* Line1;
        const char* Text;
    } pages[] = {{4, "", "Recalled Whisper Page"},
                 {4, "URGENT", "Recalled urgent Whisper Page"},
                 {1, "", "Recalled Whisper Page with call"},
                 {1, " URGENT", "Recalled urgent Whisper Page with call"}};
    // No page is shown until a reply type is present; the loop sets one before it asks for the
    // text.
    EXPECT_EQ(call.GetPageImage(), -1);
    for (const auto& p : pages) {
        call.Instance = p.Instance;
        call.PageResponse->ReplyType = "NOW";
        call.PageResponse->SetLine1(p.Line1);
        call.GetPageText(text);
        EXPECT_EQ(text, p.Text);
    }
}

} // namespace

TEST(CallIdSearch, FindsEveryPositionAcrossBlocksAndStartsWhereAsked) {
    // Lengths around the eight-id blocks; each id at each position, and one that is absent.
    for (int32_t length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 500}) {
        std::vector<int32_t> ids(static_cast<size_t>(length));
        // The ids run upwards from 1000 without repeats, so the expected position of 1000 + i is i
        // itself, and -1 cannot occur among them.
        for (int32_t i = 0; i < length; ++i)
            ids[size_t(i)] = 1000 + i;
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(GP_FindCallId(ids, 1000 + i), i) << length;
        EXPECT_EQ(GP_FindCallId(ids, -1), -1) << length;
    }
    // One id twice: the search from past the first finds the second, and past the second nothing.
    std::vector<int32_t> ids(40, 0);
    // Position 3 lies in the first block of eight and 29 in the fourth (24 to 31), so the search
    // from 4 starts in the middle of a block and passes two whole ones.
    ids[3] = ids[29] = 7;
    EXPECT_EQ(GP_FindCallId(ids, 7), 3);
    EXPECT_EQ(GP_FindCallId(ids, 7, 4), 29);
    EXPECT_EQ(GP_FindCallId(ids, 7, 30), -1);
    // A start equal to the length is allowed and finds nothing, so a caller may go on from one
    // past the last hit without checking the end.
    EXPECT_EQ(GP_FindCallId(ids, 7, 40), -1);
}
