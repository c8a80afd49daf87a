// The parties of a call with their two name sources in the call's priority order, and the VIOC texts of
// the three kinds of call row.

#include "SessionModelTestSupport.h"

#include "ct_client/ICDAgent.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/calls/VIOCCallDetails.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "support/FakeCallsServices.h"

using namespace sessiontest;

namespace {

using TCO = TCustomCallObject;

// A local call with one agent call record applied. The tests then change the system contact or
// apply another record, and read what the caller party shows through Field. The two name sources
// are the telephone system (the names in the record) and the system contact (SetSystemDetails),
// which the setup leaves unset.
class PartyDetails : public MessageTableTest {
protected:
    // A call whose caller is 2001, named "PBX Name" by the telephone system.
    void SetUp() override {
        // The base fixture is set up before the call is updated, so the record is applied with the
        // base's tables already in place.
        MessageTableTest::SetUp();
        TAgentCallRecord r;
        r.CallType = 1;
        r.CallCLI = "2001";
        r.CallCLIName = "PBX Name";
        Call.Update(r);
    }
    // GetContactField answers through its second argument; kind 0 is read here as the name, 1 as
    // the company and 2 as the contact id.
    QString Field(const TCO::TCTIInfo& party, int32_t kind) {
        QString text;
        party.GetContactField(kind, text);
        return text;
    }
    TLocalCall Call;
};

TEST_F(PartyDetails, PriorityLettersChooseTheSourceShownFirst) {
    // The blanks around the name and the id are dropped on the way in, so " C-7 " reads back as
    // "C-7". No order has been given yet, so the reads below also show that the system contact
    // comes first by default.
    Call.SystemContact->SetSystemDetails(" Directory Name ", "Acme", " C-7 ");
    const TCO::TCTIInfo& cli = *Call.PartyDetails->CLI;
    EXPECT_EQ(Field(cli, 0), "Directory Name");
    EXPECT_EQ(Field(cli, 1), "Acme");
    EXPECT_EQ(Field(cli, 2), "C-7");

    // Each step: the letter given, then the name and contact id shown.
    const struct {
        const char* Text;
        const char* Name;
        const char* ID;
    } steps[] = {
        {"p", "PBX Name", ""},            // lower-case p: telephone system first
        {"Phone", "PBX Name", ""},        // already first: no change
        {"S", "Directory Name", "C-7"},   // back to the system contact
        {"Sys", "Directory Name", "C-7"}, // already first
        {"P", "PBX Name", ""},
        {"x", "Directory Name", "C-7"}, // any other letter: system contact first
        {"", "Directory Name", "C-7"},  // empty: no change
    };
    // The steps run on one call, and the order left by a step is the start of the next. "Phone"
    // shows "no change" because "p" already put the telephone system first, and "" keeps what "x"
    // left, so the rows can't be reordered freely.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Text);
        // The first letter decides, in either case: "Phone" acts as P and "Sys" as S. The parties
        // point at the one order held by PartyDetails, so a single call turns all of them.
        Call.PartyDetails->SetPriorityOrder(s.Text);
        EXPECT_EQ(Field(cli, 0), s.Name);
        // Name and id come from the same source. With the telephone system first the id is empty,
        // although the system contact still holds "C-7"; the fields are not mixed to fill gaps.
        EXPECT_EQ(Field(cli, 2), s.ID);
        // All five parties follow the one order.
        for (const TCO::TCTIInfo* party :
             {Call.PartyDetails->OriginalCLI, Call.PartyDetails->DDI, Call.PartyDetails->OriginalDDI,
              Call.PartyDetails->CallInstigation})
            EXPECT_EQ(party->PriorityOrder, &Call.PartyDetails->PriorityOrder);
    }
}

TEST_F(PartyDetails, EmptySourcesFallBackAndAPartyWithoutNumberShowsNothing) {
    // The reference is taken once and read again after later updates, so Update has to refill the
    // existing party instead of replacing it.
    const TCO::TCTIInfo& cli = *Call.PartyDetails->CLI;
    // System contact first but empty: the telephone system's name, and its (empty) contact id.
    Call.SystemContact->SetSystemDetails("  ", "", "C-7");
    // A contact with blank name and company counts as empty even though it was given the id "C-7".
    // That id is then out of reach: the fallback answers for all fields, and the telephone system
    // has no id.
    EXPECT_TRUE(Call.SystemContact->IsEmpty);
    EXPECT_EQ(Field(cli, 0), "PBX Name");
    EXPECT_EQ(Field(cli, 2), "");
    // Both empty: the second source in order answers, which is empty too.
    TAgentCallRecord r;
    // The new record names no caller, so applying it also wipes "PBX Name" from the telephone
    // system's source.
    r.CallCLI = "2001";
    Call.Update(r);
    EXPECT_EQ(Field(cli, 0), "");
    EXPECT_EQ(Field(cli, 2), "");
    // No number: nothing, whatever the sources hold.
    Call.SystemContact->SetSystemDetails("Directory Name", "Acme", "C-7");
    // Two dashes stand for a missing number: the party's Number becomes "" and not "--". Both
    // sources are filled at this point, so the blank fields below come from the missing number
    // alone.
    r.CallCLI = "--";
    r.CallCLIName = "PBX Name";
    Call.Update(r);
    EXPECT_EQ(cli.Number, "");
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(Field(cli, kind), "");
    // The trace text follows the same rule: the labels stay, the values are empty.
    EXPECT_EQ(cli.ToString(), "Number: , Name: , Company: , ContactID: ");
}

TEST_F(PartyDetails, BlankForwardDetailsKeepTheEarlierOnes) {
    TCO::TFWDSystemContact& forward = *Call.ForwardContact;
    forward.SetSystemDetails("Carol", "Acme", "C-9");
    // Name and company are both blank, so the whole call is ignored, the id "C-10" included.
    forward.SetSystemDetails("  ", " ", "C-10");
    EXPECT_EQ(forward.Name, "Carol");
    EXPECT_EQ(forward.ContactID, "C-9");
    // One filled field is enough to replace all three: the company is given, so "Carol" gives way
    // to an empty name and the id moves on to "C-11".
    forward.SetSystemDetails("", "Other Co", "C-11");
    EXPECT_EQ(forward.Name, "");
    EXPECT_EQ(forward.Company, "Other Co");
    EXPECT_EQ(forward.ContactID, "C-11");
    // The plain system contact takes blanks.
    Call.SystemContact->SetSystemDetails("Dan", "", "C-1");
    // The same kind of blank input that the forward contact ignores empties this one, so "Dan" is
    // gone afterwards.
    Call.SystemContact->SetSystemDetails("", "", "");
    EXPECT_TRUE(Call.SystemContact->IsEmpty);
}

TEST_F(PartyDetails, TraceTextNamesEveryParty) {
    TAgentCallRecord r;
    r.CallCLI = "2001";
    r.CallCLIName = "Alice";
    r.CallDDI = "3001";
    r.CallInstigation = "4001";
    Call.Update(r);
    // The whole string is compared, which fixes the labels, their order and the separators. Two
    // parties get nothing from the record and are still printed with empty fields.
    EXPECT_EQ(Call.PartyDetails->ToString(),
              "\"CLI->Number: 2001, Name: Alice, Company: , ContactID: \","
              "\"OriginalCLI->Number: , Name: , Company: , ContactID: \","
              "\"DDI->Number: 3001, Name: , Company: , ContactID: \","
              "\"OrignalDDI->Number: , Name: , Company: , ContactID: \","
              "\"CallInstigation->Number: 4001, Name: , Company: , ContactID: \"");
}

TEST_F(PartyDetails, AnOrderValueOutsideTheTwoSourcesIsRefused) {
    // The order is a pair of source indexes. With two sources the valid values are 0 and 1, so 2
    // is refused when the order is set, before a field is read through it.
    const TCO::TPriorityOrder bad{0, 2};
    EXPECT_THROW(Call.PartyDetails->CLI->SetPriorityOrder(&bad), EArgumentOutOfRangeException);
}

// ---- VIOC texts ---------------------------------------------------------------------------------

class VIOCTexts : public MessageTableTest {
protected:
    // Sets up what the texts depend on: the two display preferences, the startup switch for page
    // replies, a role with VIOC on, and an agent whose reference is "OP1". Tests turn single
    // switches off from this full state.
    void SetUp() override {
        MessageTableTest::SetUp();
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_DBUserPreferences->ShowRevertedReason = true;
        G_DBUserPreferences->ShowCallRoutingTag = true;
        TQelDefaultAppSettings::Initialise(2);
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        QelStartupCfg->DisplayPageMessageReplies = true;
        Env = std::make_unique<TLocalEnvironment>();
        Env->Role = std::make_unique<TRoleType>();
        Env->Role->VIOC = true;
        CallsHost.AgentFn = [this] { return &Agent; };
    }
    // Undoes SetUp with the base fixture last. The preferences, the startup configuration and the
    // default settings are globals and would otherwise carry over into the next test.
    void TearDown() override {
        Env.reset();
        QelStartupCfg.reset();
        G_DBUserPreferences.reset();
        TQelDefaultAppSettings::ResetForTesting();
        MessageTableTest::TearDown();
    }
    // The display texts as the call display procedure copies them.
    static void Show(TCustomCallObject& call) {
        // These are the texts a row starts from. Reading the row can change them, as the status of
        // a muted call shows, so Show is called on a new call before its first read.
        TCustomVIOCCallDetails& d = *call.VIOCDetails;
        d.ReasonText = "From Hold ";
        d.NameText = "Alice";
        d.CompanyText = "Acme";
        d.NumberText = "2001";
        d.StatusText = "Held";
        d.CallTypeText = "Internal";
        // The leading "{r+}" is not part of what is shown: the rows below read "VIP".
        call.SetRoutingTag("{r+}VIP");
        call.Notes = "note";
    }
    static QString Text(TCustomCallObject& call) {
        QString text;
        call.VIOCDetails->GetVIOCText(text);
        return text;
    }

    class Agent : public TICDAgent {
    public:
        // The client reference is set directly in place of a login. A held call whose
        // InstigatorRef differs from it is reported as handled by someone else.
        Agent() : TICDAgent(nullptr, false, false) { FClientReference = QStringLiteral("OP1"); }
    } Agent;
    FakeCallsHost CallsHost;
    // Declared after the host it points to, so it is destroyed first and the service is withdrawn
    // while the host still exists.
    TScopedService<ICallsHost> CallsHostScope{&CallsHost};
    std::unique_ptr<TLocalEnvironment> Env;
};

TEST_F(VIOCTexts, LocalCallRowShowsMuteWhileHeldByTheOperator) {
    TLocalCall call;
    Show(call);
    EXPECT_EQ(Text(call), "{Reason,From Hold }{Name,Alice}{Company,Acme}{Number,2001}{Status,Held}"
                          "{CallType,Internal}{RouteTag,VIP}~Contact notes~~");
    // "Mute" takes this status together with a cause and the local hold; the text set by Show said
    // "Held".
    call.SetCallStatus(3);
    call.CauseNone = false;
    call.LocalHold = true;
    EXPECT_EQ(Text(call), "{Reason,From Hold }{Name,Alice}{Company,Acme}{Number,2001}{Status,Mute}"
                          "{CallType,Internal}{RouteTag,VIP}~Contact notes~~");
    // Building the row writes the new status back into StatusText, so GetVIOCText is not a pure
    // read.
    EXPECT_EQ(call.VIOCDetails->StatusText, "Mute");

    // The reason and the routing tag follow the operator's preferences; a recalled page wins over notes'
    // neighbours.
    G_DBUserPreferences->ShowRevertedReason = false;
    // A switched-off field keeps its braces and loses its value, as in "{RouteTag,}", so the
    // fields of a row stay in the same places.
    G_DBUserPreferences->ShowCallRoutingTag = false;
    // A reply type that isn't empty is enough for the page entry, which fills the second place
    // after the tildes.
    call.PageResponse->ReplyType = "NOW";
    EXPECT_EQ(Text(call), "{Reason,}{Name,Alice}{Company,Acme}{Number,2001}{Status,Mute}"
                          "{CallType,Internal}{RouteTag,}~Contact notes~Recalled Whisper Page with call~");
}

TEST_F(VIOCTexts, QueueCallRowCarriesWaitTimeAndForcedDelivery) {
    TQueueCall call;
    Show(call);
    // 65 seconds are one minute and five seconds, shown as "1:05" with the seconds padded to two
    // digits.
    call.SetQueuedSeconds(65);
    call.InVoice = true;
    // Location 11 brings the forced delivery text and location 1, further down, does not. The
    // notes set by Show don't appear in this kind of row; the first tilde place belongs to the
    // voice state.
    call.QueueLocation = 11;
    EXPECT_EQ(Text(call), "{Reason,From Hold }{Name,Alice}{Company,Acme}{Number,2001}{Status,Held}"
                          "{WaitTime,1:05}{CallType,Internal}{RouteTag,VIP}"
                          "~Queued call in voice~Forced delivery queue call");
    call.InVoice = false;
    call.QueueLocation = 1;
    EXPECT_EQ(Text(call), "{Reason,From Hold }{Name,Alice}{Company,Acme}{Number,2001}{Status,Held}"
                          "{WaitTime,1:05}{CallType,Internal}{RouteTag,VIP}~~");
}

class StatusResource : public ICallBLFResource {
public:
    void AddCallListener(TServiceQCall*) override {}
    void RemoveCallListener(TServiceQCall*) override {}
    // The wording tells whether the call-for flag was passed, which is how the test sees the
    // effect of the call-for tag.
    void GetStatusText(bool hasCallFor, QString& text) override { text = hasCallFor ? "Busy (for)" : "Busy"; }
    void SetNextRefreshTime(const QDateTime&) override {}
};

TEST_F(VIOCTexts, HeldCallRowNamesWhomItWasForAndWhoHandlesIt) {
    StatusResource resource;
    TServiceQCall call;
    Show(call);
    // The record is applied after Show, and CallFromNumber takes its number and not the "2001" in
    // NumberText. The name and company still come from the texts.
    TAgentCallRecord r;
    r.CallType = 1;
    r.CallCLI = "01179460001";
    // 600 seconds are shown as "10:00".
    r.CallQueuedTime = 600;
    r.CallRoutingTag = "{r+}VIP";
    call.Update(r);
    call.CallForName = "Bob";
    call.CallForExt = "3001";
    call.RevertReason = "From Park";
    call.RevertName = "Bob";
    // "OP2" is not the agent's "OP1", so the fourth tilde place says that someone else handles the
    // call.
    call.InstigatorRef = "OP2";
    call.SetBLFResourceQuiet(&resource);
    call.PageResponse->ReplyType = "TEXT";
    call.PageResponse->ReplyText = "On my way";
    EXPECT_EQ(Text(call),
              "{CallForName,Bob}{CallForNumber,3001,~Busy (for)}{WaitTime,10:00}"
              "{CallFromName,Alice}{CallFromCompany,Acme}{CallFromNumber,01179460001}"
              "{RevertReason,From Park}{RevertName,Bob}{CallType,Internal}"
              "{PageResponse,On my way}{RouteTag,VIP}"
              "~Contact notes~Recalled Whisper Page with call~~Recalled call handled by someone else");

    // "NULL" as call-for tag asks for the plain status; replies hidden by preference; own call.
    call.SetCallForTag("null");
    // Hiding replies empties the PageResponse field. The second tilde place is separate and
    // depends on the reply type, which is cleared on its own below.
    QelStartupCfg->DisplayPageMessageReplies = false;
    call.PageResponse->ReplyType.clear();
    call.InstigatorRef = "OP1";
    // This cause fills the third tilde place, while the fourth is empty because the reference is
    // now the agent's own.
    call.InitialCause = 17;
    EXPECT_EQ(Text(call), "{CallForName,Bob}{CallForNumber,3001,~Busy}{WaitTime,10:00}"
                          "{CallFromName,Alice}{CallFromCompany,Acme}{CallFromNumber,01179460001}"
                          "{RevertReason,From Park}{RevertName,Bob}{CallType,Internal}"
                          "{PageResponse,}{RouteTag,VIP}~Contact notes~~Serial call - talking~");
    // Takes the resource off the call while both locals still exist.
    call.SetBLFResourceQuiet(nullptr);
}

TEST_F(VIOCTexts, EveryTextIsEmptyWithoutAVIOCRole) {
    Env->Role->VIOC = false;
    TLocalCall local;
    TQueueCall queued;
    TServiceQCall held;
    for (TCustomCallObject* call : std::initializer_list<TCustomCallObject*>{&local, &queued, &held}) {
        Show(*call);
        // The same state that turned a local call's status to "Mute" above. Here the status text
        // has to stay "Held", so without the role the row is given up before the status is
        // rewritten.
        call->SetCallStatus(3);
        call->CauseNone = false;
        call->LocalHold = true;
        EXPECT_EQ(Text(*call), "");
        // Starting from "x" shows that an empty answer is written to the argument, not that the
        // argument is left alone.
        QString part = "x";
        call->VIOCDetails->GetDetailsText(part);
        EXPECT_EQ(part, "");
        call->VIOCDetails->GetGraphicsText(part);
        EXPECT_EQ(part, "");
        EXPECT_EQ(call->VIOCDetails->StatusText, "Held");
    }
    // No environment at all: the same.
    Env.reset();
    EXPECT_EQ(Text(local), "");
}

} // namespace
