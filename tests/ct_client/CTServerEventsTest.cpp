// The shared failure texts and configuration-kind names, the single configuration request, the media
// phrase and agent skill download of auto greet, and the confirmations and failures consumed before the
// session's own tables see them.

#include "TestSupport.h"

#include "core/CustomSearchList.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One request as the agent received it. What the strings mean depends on the kind: a phrase
// request carries the start key in S1 and the operator in S2, a skill request the operator in S1
// and the skill in S2.
struct SentRequest {
    int32_t Kind;
    QString S1, S2, S3;
    int32_t Count;
};

// An agent whose configuration requests are recorded instead of sent.
class RequestAgent : public TICDAgent {
public:
    RequestAgent() : TICDAgent(nullptr, false, false) {
        // Set directly, as no login takes place; the requests under test are refused while this is
        // false.
        FLoggedIn = true;
        FClientReference = QStringLiteral("AGT1");
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    int32_t ICDGetConfigurationInfoEx(int32_t& invokeId, int32_t kind, const QString& s1, const QString& s2,
                                      const QString& s3, int32_t count) override {
        // Recorded before Result is looked at, so a refused request also appears in Sent, while
        // its invokeId stays as the caller had it.
        Sent.push_back({kind, s1, s2, s3, count});
        if (Result != ICDRC_SUCCESS) return Result;
        // The first id handed out is 0x70000001. Tests that put an id in a slot by hand and then
        // expect a new request use a different one, so the change shows.
        invokeId = ++LastId;
        return ICDRC_SUCCESS;
    }
    std::vector<SentRequest> Sent;
    int32_t Result = ICDRC_SUCCESS;
    int32_t LastId = 0x70000000;
};

// A message box the code under test asked for; the starter's other two arguments are dropped.
struct Box {
    QString Text;
    int32_t Kind;
};

// Field3 and Field4 are fixed so a test can see that they were copied; field2 can differ to tell
// an amended phrase from the first one.
TICDMediaPhrase Phrase(const QString& key, const QString& agent,
                       const QString& field2 = QStringLiteral("F2")) {
    TICDMediaPhrase p;
    p.PhraseRef = key;
    p.AgentRef = agent;
    p.Field2 = field2;
    p.Field3 = QStringLiteral("F3");
    p.Field4 = QStringLiteral("F4");
    return p;
}

TICDAgentSkillDetails Skill(const QString& agent, const QString& skill, int32_t value) {
    TICDAgentSkillDetails s;
    s.AgentRef = agent;
    s.SkillRef = skill;
    s.SkillValue = value;
    s.Field4 = QStringLiteral("IN");
    s.Field5 = QStringLiteral("OUT");
    return s;
}

// Stands in for a logged-in session: it sets up the globals the shared handling reads and
// registers itself, through Host and VoiceRequests, as the services it calls. Tests then call the
// static TCTServerEvents functions and look at the fixture's slots, lists and boxes.
class CTServerEvents : public ::testing::Test {
protected:
    void SetUp() override {
        Messages = std::make_unique<TStringConstantsForm>(nullptr);
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        // Three records make a full batch in these tests; fewer make a short one.
        Qelcfg->NoOfRecordsPerConfigRequest = 3;
        // A raw global that the fixture owns; TearDown deletes it and sets it to null so each test
        // starts with fresh batch items.
        G_BatchProcessing = new TBatchProcessing();
        GP_SetMsgBoxThreadStarter([this](const QString& text, uint16_t, int32_t kind, const QString&) {
            Boxes.push_back({text, kind});
        });
    }
    void TearDown() override {
        // The starter captures this fixture, so it is removed before the fixture goes away.
        GP_SetMsgBoxThreadStarter(nullptr);
        delete G_BatchProcessing;
        G_BatchProcessing = nullptr;
        Qelcfg.reset();
        // The lists do not own their objects while the session runs; free what is left.
        for (TCustomSearchList* list : {&Phrases, &Skills})
            while (list->GetCount() > 0)
                delete list->ExtractByIndex(0);
        Messages.reset();
    }

    // Null when the key is not listed, and also when the listed object is not a phrase.
    const TICDMediaPhrase* ListedPhrase(const QString& key) const {
        const int index = Phrases.IndexOf(key);
        return index < 0 ? nullptr : dynamic_cast<const TICDMediaPhrase*>(Phrases.GetObject(index));
    }
    const TICDAgentSkillDetails* ListedSkill(const QString& key) const {
        const int index = Skills.IndexOf(key);
        return index < 0 ? nullptr : dynamic_cast<const TICDAgentSkillDetails*>(Skills.GetObject(index));
    }
    // Looks the item up through the global, so it works only between SetUp and TearDown.
    TBatchProcessingItem& MediaBatch() const { return *G_BatchProcessing->MediaPhrasesBatch(); }

    std::unique_ptr<TStringConstantsForm> Messages;
    RequestAgent Agent;
    // Invoke id of the pending phrase request, 0 when none is pending.
    int32_t MediaSlot = 0;
    // Invoke ids of pending amendments, held as decimal text.
    QStringList Amendments;
    bool RequestFailed = false;
    bool AutoGreet = true;
    TCustomSearchList Phrases;
    TCustomSearchList Skills;
    std::vector<Box> Boxes;
    // A test sets this to null to play a session that has no agent.
    TICDAgent* AgentInUse = &Agent;

    // The session as the shared handling sees it: this fixture's agent, slots and lists.
    class Host final : public ICTServerEventsHost {
    public:
        // Keeps a reference, and hands out pointers to the fixture's own members, so changes made
        // by the code under test show up in the test directly.
        explicit Host(CTServerEvents& test) : T(test) {}
        TICDAgent* Agent() override { return T.AgentInUse; }
        int32_t* MediaPhrasesDownload() override { return &T.MediaSlot; }
        QStringList* AgentSkillAmendments() override { return &T.Amendments; }
        void SetRequestFailed() override { T.RequestFailed = true; }
        TCustomSearchList* MediaPhrases() override { return &T.Phrases; }
        TCustomSearchList* AgentSkills() override { return &T.Skills; }
        bool IsAutoGreetAvailable() override { return T.AutoGreet; }

    private:
        CTServerEvents& T;
    };
    // Voice processing: each answer through its function, false while none is given.
    class VoiceRequests final : public ICTServerVoiceRequests {
    public:
        std::function<bool(int32_t)> Confirmation;
        std::function<bool(int32_t, QString&)> Failure;
        bool VoiceRequestConfirmation(int32_t invokeId) override {
            // An empty function counts as false, so the call is not made until a test supplies
            // one.
            return Confirmation && Confirmation(invokeId);
        }
        bool VoiceRequestFailure(int32_t invokeId, QString& text) override {
            return Failure && Failure(invokeId, text);
        }
    };
    // The order of these four matters: members are destroyed in reverse, so both registrations end
    // before the objects they point to.
    Host SessionHost{*this};
    VoiceRequests Voice;
    TScopedService<ICTServerEventsHost> HostService{&SessionHost};
    TScopedService<ICTServerVoiceRequests> VoiceService{&Voice};
};

TEST(CTServerEventsTexts, FailReasonsFollowTheMessageTable) {
    // This test runs without the fixture and so creates the message form itself.
    TStringConstantsForm messages(nullptr);
    const struct {
        int32_t Reason;
        const char* Text;
    } cases[] = {
        {1, "Operator is not logged in."},
        {7, "No privileges."},
        {12, "Similar request is already being processed."},
        {59, "No more Service Queue devices available."},
        {92, "Invalid reference."},
        {112, "No Calendar Server."},
        {164, "The login name or passphrase is incorrect. Passphrases are case sensitive."},
        {166, "Voice request failure"},
        // Gaps in the table and values outside it.
        {0, "Unknown Reason"},
        {6, "Unknown Reason"},
        {31, "Unknown Reason"},
        {36, "Unknown Reason"},
        {200, "Unknown Reason"},
        {-1, "Unknown Reason"},
        {162, "Your account has been locked.\r\n\r\nPlease contact your system administrator."},
    };
    for (const auto& c : cases) {
        // The old text must be replaced for each reason, including those that have no entry.
        QString text = QStringLiteral("stale");
        TCTServerEvents::GetFailReason(c.Reason, text);
        EXPECT_EQ(text, QString::fromUtf8(c.Text)) << "reason " << c.Reason;
    }
}

// A kind without a name shows its number, whether it is a gap such as 5, just past the last name
// such as 97, or negative.
TEST(CTServerEventsTexts, ConfigKindNames) {
    const struct {
        int32_t Kind;
        const char* Text;
    } cases[] = {
        {1, "ICDCTR_AGENT"},
        {29, "ICDCTR_ENVIRONMENTPROPERTY"},
        {57, "ICDCTE_SERVICESTATUS"},
        {96, "ICDCTR_MEDIAPHRASES"},
        {97, "Unknown(97)"},
        {5, "Unknown(5)"},
        {0, "Unknown(0)"},
        {-3, "Unknown(-3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCTServerEvents::GetConfigKindText(c.Kind), QString::fromUtf8(c.Text)) << "kind " << c.Kind;
}

TEST_F(CTServerEvents, RequestConfigInfoSendsOnlyWhenNothingIsPendingAndLoggedIn) {
    // A slot that is not 0 counts as pending: the request is refused, the id stays and nothing
    // reaches the agent.
    int32_t id = 0x70000009;
    EXPECT_FALSE(TCTServerEvents::RequestConfigInfo(id, ICDCTR_QUEUE, 3, "A", "B", "C"));
    EXPECT_EQ(id, 0x70000009);
    EXPECT_TRUE(Agent.Sent.empty());

    // The slot is free now, so the missing login alone must hold the request back.
    id = 0;
    Agent.SetLoggedIn(false);
    EXPECT_FALSE(TCTServerEvents::RequestConfigInfo(id, ICDCTR_QUEUE, 3, "A", "B", "C"));
    EXPECT_TRUE(Agent.Sent.empty());

    Agent.SetLoggedIn(true);
    ASSERT_TRUE(TCTServerEvents::RequestConfigInfo(id, ICDCTR_QUEUE, 3, "A", "B", "C"));
    EXPECT_NE(id, 0);
    ASSERT_EQ(Agent.Sent.size(), 1u);
    EXPECT_EQ(Agent.Sent[0].Kind, ICDCTR_QUEUE);
    // Joining the three strings shows in one check that none was lost or swapped.
    EXPECT_EQ(Agent.Sent[0].S1 + Agent.Sent[0].S2 + Agent.Sent[0].S3, "ABC");
    EXPECT_EQ(Agent.Sent[0].Count, 3);

    int32_t other = 0;
    // Here the request gets as far as the agent, and its refusal must come back as false.
    Agent.Result = ICDRC_FAILURE;
    EXPECT_FALSE(TCTServerEvents::RequestConfigInfo(other, ICDCTR_QUEUE, 3, "", "", ""));

    // Without an agent the answer is false as well, not a crash.
    AgentInUse = nullptr;
    other = 0;
    EXPECT_FALSE(TCTServerEvents::RequestConfigInfo(other, ICDCTR_QUEUE, 3, "", "", ""));
}

TEST_F(CTServerEvents, OnlyTheOperatorsOwnPhrasesAreKept) {
    const TICDMediaPhrase records[] = {
        Phrase("P1", "AGT1"),        // own: added
        Phrase("P2", "AGT9"),        // another operator's: never added
        Phrase("P3", "AGT1"),        // own, then taken over below
        Phrase("P4", ""),            // no owner: counted, nothing changes
        Phrase("P1", "AGT1", "NEW"), // own again: amended in place
        Phrase("P3", "AGT9"),        // now another operator's: removed and freed
        Phrase("", "AGT1"),          // no key: ignored, not counted
    };
    for (const TICDMediaPhrase& record : records)
        TCTServerEvents::MediaPhrasesConfigEvent(&record);
    // A null record must be ignored and not counted.
    TCTServerEvents::MediaPhrasesConfigEvent(nullptr);

    // P1 alone is left: P2 and P4 never got in, and P3 was added and then removed.
    EXPECT_EQ(Phrases.GetCount(), 1);
    const TICDMediaPhrase* p1 = ListedPhrase("P1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->Field2, "NEW");
    EXPECT_EQ(p1->Field3 + p1->Field4 + p1->AgentRef, "F3F4AGT1");
    // Seven records less the one without a key give 6. Phrases that are not kept still count,
    // because whether a batch is full depends on what the server sent, not on what the list holds.
    EXPECT_EQ(MediaBatch().Count(), 6);
}

TEST_F(CTServerEvents, WithoutAutoGreetPhrasesAndSkillsAreNeitherKeptNorCounted) {
    AutoGreet = false;
    const TICDMediaPhrase phrase = Phrase("P1", "AGT1");
    const TICDAgentSkillDetails skill = Skill("AGT1", "Q1", 5);
    TCTServerEvents::MediaPhrasesConfigEvent(&phrase);
    TCTServerEvents::AgentSkillConfigEvent(&skill);
    // The operator matches here, so only the missing auto greet keeps this change from sending a
    // request.
    TCTServerEvents::AgentSkillRecordChangeEvent(ICDDS_ADD, "AGT1", "Q1");
    EXPECT_EQ(Phrases.GetCount(), 0);
    EXPECT_EQ(Skills.GetCount(), 0);
    EXPECT_EQ(MediaBatch().Count(), 0);
    EXPECT_TRUE(Agent.Sent.empty());
}

TEST_F(CTServerEvents, SkillsOfTheOperatorAreAddedAmendedAndDeleted) {
    // The first record adds Q1 with 5, the next two are dropped for another operator and for an
    // empty skill, and the last amends Q1 to 7, leaving one entry.
    const TICDAgentSkillDetails records[] = {Skill("AGT1", "Q1", 5), Skill("AGT9", "Q2", 1),
                                             Skill("AGT1", "", 1), Skill("AGT1", "Q1", 7)};
    for (const TICDAgentSkillDetails& record : records)
        TCTServerEvents::AgentSkillConfigEvent(&record);
    ASSERT_EQ(Skills.GetCount(), 1);
    EXPECT_EQ(ListedSkill("Q1")->SkillValue, 7);
    EXPECT_EQ(ListedSkill("Q1")->Field4 + ListedSkill("Q1")->Field5, "INOUT");

    // A change on the server asks for the one skill again; another operator's change is not ours.
    TCTServerEvents::AgentSkillRecordChangeEvent(ICDDS_AMEND, "AGT1", "Q1");
    TCTServerEvents::AgentSkillRecordChangeEvent(ICDDS_ADD, "AGT9", "Q1");
    // Only the amendment for AGT1 led to a request. It names operator and skill and asks for a
    // single record.
    ASSERT_EQ(Agent.Sent.size(), 1u);
    EXPECT_EQ(Agent.Sent[0].Kind, ICDCTR_AGENTSKILL);
    EXPECT_EQ(Agent.Sent[0].S1 + "/" + Agent.Sent[0].S2 + "/" + Agent.Sent[0].S3, "AGT1/Q1/");
    EXPECT_EQ(Agent.Sent[0].Count, 1);

    // Deleting a skill that is not listed changes nothing. A listed one goes at once, with no
    // record from the server needed.
    TCTServerEvents::AgentSkillRecordChangeEvent(ICDDS_DELETE, "AGT1", "Q9");
    EXPECT_EQ(Skills.GetCount(), 1);
    TCTServerEvents::AgentSkillRecordChangeEvent(ICDDS_DELETE, "AGT1", "Q1");
    EXPECT_EQ(Skills.GetCount(), 0);
}

TEST_F(CTServerEvents, MarkersOfThePhraseDownloadContinueOrCompleteIt) {
    // Filled in by hand, as if the first request had already been sent.
    MediaSlot = 0x70000005;
    // A marker with another id is answered with false and leaves the slot alone, so the session
    // can still look for its owner.
    EXPECT_FALSE(TCTServerEvents::ConfigStartEvent(0x70000006));
    EXPECT_FALSE(TCTServerEvents::ConfigEndEvent(0x70000006));
    EXPECT_EQ(MediaSlot, 0x70000005);

    // A full batch asks for the next one from the key after its last record.
    ASSERT_TRUE(TCTServerEvents::ConfigStartEvent(MediaSlot));
    for (const char* key : {"PHR001", "PHR002", "PHR003"}) {
        const TICDMediaPhrase phrase = Phrase(key, "AGT1");
        TCTServerEvents::MediaPhrasesConfigEvent(&phrase);
    }
    // Three records of three make the batch full, so this call sends the next request and replaces
    // the id in the slot.
    ASSERT_TRUE(TCTServerEvents::ConfigEndEvent(0x70000005));
    ASSERT_EQ(Agent.Sent.size(), 1u);
    EXPECT_EQ(Agent.Sent[0].Kind, ICDCTR_MEDIAPHRASES);
    // The last key, PHR003, plus one.
    EXPECT_EQ(Agent.Sent[0].S1, "PHR004");
    EXPECT_EQ(Agent.Sent[0].S2, "AGT1");
    EXPECT_EQ(Agent.Sent[0].Count, 3);
    EXPECT_EQ(MediaSlot, Agent.LastId);
    // The count starts again from 0, otherwise the single record of the next batch would make 4
    // and look like a full one.
    EXPECT_EQ(MediaBatch().Count(), 0);
    EXPECT_FALSE(MediaBatch().GetCompleted());

    // A short batch completes the kind and leaves nothing pending.
    const TICDMediaPhrase last = Phrase("PHR004", "AGT1");
    TCTServerEvents::MediaPhrasesConfigEvent(&last);
    // One record of three is a short batch, so no further request follows.
    ASSERT_TRUE(TCTServerEvents::ConfigEndEvent(MediaSlot));
    EXPECT_EQ(MediaSlot, 0);
    EXPECT_TRUE(MediaBatch().GetCompleted());
    EXPECT_EQ(Agent.Sent.size(), 1u);
    EXPECT_TRUE(Boxes.empty());
    // Three phrases from the first batch and one from the second; continuing the download does not
    // empty the list.
    EXPECT_EQ(Phrases.GetCount(), 4);
}

TEST_F(CTServerEvents, AFullBatchThatCannotBeContinuedSaysSoAndLeavesTheDownloadOpen) {
    MediaSlot = 0x70000005;
    for (const char* key : {"PHR001", "PHR002", "PHR003"}) {
        const TICDMediaPhrase phrase = Phrase(key, "AGT1");
        TCTServerEvents::MediaPhrasesConfigEvent(&phrase);
    }
    // Set only now, so that the follow-up request is the one refused.
    Agent.Result = ICDRC_FAILURE;
    // Still true, since the marker did belong to the phrase download even though it could not go
    // on.
    EXPECT_TRUE(TCTServerEvents::ConfigEndEvent(MediaSlot));
    // Nothing is pending after the refusal, so the slot is free for a later request.
    EXPECT_EQ(MediaSlot, 0);
    EXPECT_FALSE(MediaBatch().GetCompleted());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Unable to retrieve media phrases.");
    EXPECT_EQ(Boxes[0].Kind, 1);
}

// A server that ignores the key answers every request with the same full batch: the download asks once
// more, from the key after that batch, and when the answer brings it no further it stops with its message.
TEST_F(CTServerEvents, APhraseBatchThatDoesNotMoveOnStopsTheDownload) {
    // The first request goes through RequestConfigInfo with an empty key, which asks for the list
    // from its beginning.
    ASSERT_TRUE(TCTServerEvents::RequestConfigInfo(MediaSlot, ICDCTR_MEDIAPHRASES, 3, "", "AGT1", ""));
    // In the first pass the next key is PHR004 and differs from the empty one requested. In the
    // second it is PHR004 again, the same as requested, so the slot becomes 0 and the loop ends.
    // The limit of five only keeps a download that never stops from hanging the test.
    for (int batch = 0; batch < 5 && MediaSlot != 0; ++batch) {
        ASSERT_TRUE(TCTServerEvents::ConfigStartEvent(MediaSlot));
        for (const char* key : {"PHR001", "PHR002", "PHR003"}) {
            const TICDMediaPhrase phrase = Phrase(key, "AGT1");
            TCTServerEvents::MediaPhrasesConfigEvent(&phrase);
        }
        ASSERT_TRUE(TCTServerEvents::ConfigEndEvent(MediaSlot));
    }
    ASSERT_EQ(Agent.Sent.size(), 2u);
    EXPECT_EQ(Agent.Sent[0].S1, "");
    EXPECT_EQ(Agent.Sent[1].S1, "PHR004");
    EXPECT_EQ(MediaSlot, 0);
    EXPECT_FALSE(MediaBatch().GetCompleted());
    // Failed is what sets this ending apart from a download that is merely not complete yet.
    EXPECT_TRUE(MediaBatch().Failed());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Unable to retrieve media phrases.");
}

TEST_F(CTServerEvents, TheEndMarkerAfterLogoutOnlyClearsTheSlot) {
    MediaSlot = 0x70000005;
    Agent.SetLoggedIn(false);
    EXPECT_TRUE(TCTServerEvents::ConfigEndEvent(MediaSlot));
    EXPECT_EQ(MediaSlot, 0);
    EXPECT_TRUE(Agent.Sent.empty());
    // No records were counted, which would be a short batch and complete the kind for a logged-in
    // operator. After logout it must not.
    EXPECT_FALSE(MediaBatch().GetCompleted());
}

TEST_F(CTServerEvents, ConfirmationsAreOfferedToVoiceProcessingFirst) {
    std::vector<int32_t> offered;
    // Notes each id offered and claims only the first, so the rest fall through to the phrase slot
    // and the amendments.
    Voice.Confirmation = [&](int32_t id) {
        offered.push_back(id);
        return id == 0x70000001;
    };
    // The same id is in the slot and claimed by voice processing; the slot must come out
    // unchanged.
    MediaSlot = 0x70000001;
    Amendments = QStringList{"1879048194"}; // 0x70000002
    EXPECT_TRUE(TCTServerEvents::Confirmation(0x70000001));
    EXPECT_EQ(MediaSlot, 0x70000001);

    // The media phrase request stays pending until its end marker.
    MediaSlot = 0x70000003;
    EXPECT_TRUE(TCTServerEvents::Confirmation(0x70000003));
    EXPECT_EQ(MediaSlot, 0x70000003);
    EXPECT_TRUE(TCTServerEvents::Confirmation(0x70000002));
    EXPECT_TRUE(Amendments.isEmpty());
    // The first confirmation took the id off the list, so a repeat finds no owner.
    EXPECT_FALSE(TCTServerEvents::Confirmation(0x70000002));
    EXPECT_FALSE(TCTServerEvents::Confirmation(0x70000009));
    // Voice processing saw each id, including those that the slot or the amendments claimed
    // afterwards and those nobody claimed.
    EXPECT_EQ(offered, (std::vector<int32_t>{0x70000001, 0x70000003, 0x70000002, 0x70000002, 0x70000009}));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(CTServerEvents, FailuresOfPhraseAndSkillRequestsAreExplained) {
    MediaSlot = 0x70000001;
    // These are 0x70000002 and 0x70000003 in decimal.
    Amendments = QStringList{"1879048194", "1879048195"};
    EXPECT_TRUE(TCTServerEvents::Failure(0x70000001, 57));
    // The failure ends the phrase request, so its slot is freed. RequestFailed stays false because
    // it is raised for amendments only.
    EXPECT_EQ(MediaSlot, 0);
    EXPECT_FALSE(RequestFailed);
    EXPECT_TRUE(TCTServerEvents::Failure(0x70000002, 200));
    EXPECT_TRUE(RequestFailed);
    // Only the failed id is taken off; the other amendment is still pending.
    EXPECT_EQ(Amendments, QStringList{"1879048195"});
    // An id that is in neither place is left to the caller and shows no box, which is why two
    // boxes are expected below.
    EXPECT_FALSE(TCTServerEvents::Failure(0x70000004, 57));

    // The lead-in between the message and its reason, each on its own line.
    const QString due = "\r\n" + strDUE_TO_REASON + "\r\n";
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Text, "Unable to retrieve media phrases." + due + "CT error.");
    EXPECT_EQ(Boxes[1].Text, "Unable to modify queue phrases." + due + "Unknown Reason");
    EXPECT_EQ(Boxes[1].Kind, 1);
}

TEST_F(CTServerEvents, AnEmptyReasonLeavesTheMessageAlone) {
    const QString kept = strUNKNOWN_REASON;
    // Reason 0 has no entry and so takes this text. Being only blanks, it counts as empty, and the
    // lead-in is left out along with it.
    strUNKNOWN_REASON = QStringLiteral("  ");
    MediaSlot = 0x70000001;
    EXPECT_TRUE(TCTServerEvents::Failure(0x70000001, 0));
    // Put back before the first ASSERT, which could leave the function early and pass the blank
    // text on to later tests.
    strUNKNOWN_REASON = kept;
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Unable to retrieve media phrases.");
}

TEST_F(CTServerEvents, VoiceProcessingMayReplaceOrSilenceTheFailureText) {
    QString seen;
    Voice.Failure = [&](int32_t id, QString& text) {
        // Records the text as it arrives, which shows that the reason has already been turned into
        // words by then.
        seen = text;
        if (id == 0x70000001) text = QStringLiteral("Voice port refused");
        if (id == 0x70000002) text.clear();
        // Claims the first two ids; the third is declined with its text untouched.
        return id <= 0x70000002;
    };
    MediaSlot = 0x70000001; // voice processing is asked before the media phrase slot
    EXPECT_TRUE(TCTServerEvents::Failure(0x70000001, 11));
    EXPECT_EQ(seen, "Invalid state.");
    // Voice processing claimed the failure, so the phrase slot with the same id is not cleared.
    EXPECT_EQ(MediaSlot, 0x70000001);
    // Claimed with an empty text, which means handled without a message.
    EXPECT_TRUE(TCTServerEvents::Failure(0x70000002, 11));
    // Declined here and in neither the slot nor the amendments, so it goes back to the caller.
    EXPECT_FALSE(TCTServerEvents::Failure(0x70000003, 11));
    // Three failures, one box: the second was silenced and the third was not handled here.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Voice port refused");
}

} // namespace
