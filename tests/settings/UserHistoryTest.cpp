/*
 * Drives an operator's call history with fake calls, a fake list box, a fake session and a fake
 * preference server, and checks the entries, the shown texts, the local file and the records sent.
 * A call enters through AddCall, changes through UpdateCall and is shown once it has closed.
 * SaveHistory sends changed entries as a record and keeps the record's key for later updates;
 * LoadHistoryRecord reads a record back unless a local file loaded before it is newer. The
 * fixture's callbacks read the clock, login state and server answer from its fields at the moment
 * of the call, so tests change these between steps.
 */
#include "FakePreferenceServices.h"
#include "SettingsTestSupport.h"

#include "core/CommonGenproc.h"
#include "settings/PreferenceServices.h"
#include "settings/UserHistoryU.h"

#include <QLocale>

#include <functional>

using settingstest::DataFile;

namespace {

class TFakeParty : public IHistoryPartyInfo {
public:
    QString Number() const override { return FNumber; }
    QString GetContactField(int32_t index) const override {
        // Both conditions are needed: a party without a number has no contact even when the
        // contact fields are filled, and FHasContact is off until a test sets it. An index above 2
        // gives an empty string as well.
        if (FNumber.isEmpty() || !FHasContact) return {};
        switch (index) {
        case 0:
            return FName;
        case 1:
            return FCompany;
        case 2:
            return FId;
        default:
            return {};
        }
    }
    QString FNumber, FName, FCompany, FId;
    bool FHasContact = false;
};

class TFakeCall : public IHistoryCallObject {
public:
    // Category and data start at 0 and the call is external, so a test sets only what differs. The
    // type numbers used directly in the tests are 1 for incoming and 2 for outgoing.
    TFakeCall(int32_t id, QString number, int32_t type = ICDAC_TYPE_INBOUND) : Id(id), Type(type) {
        Party.FNumber = std::move(number);
    }
    int32_t IPCID() const override { return Id; }
    int32_t CallType() const override { return Type; }
    int32_t CallCategory() const override { return Category; }
    int32_t CallData() const override { return Data; }
    QString RouteTag() const override { return Tag; }
    QString RRGReference() const override { return RRG; }
    bool IsInternal() const override { return Internal; }
    // The reference points into this object and is valid only as long as the call lives.
    const IHistoryPartyInfo& GetRemotePartyInfo() const override { return Party; }

    int32_t Id, Type, Category = 0, Data = 0;
    QString Tag, RRG;
    bool Internal = false;
    TFakeParty Party;
};

// Keeps the entry pointers without owning them; they belong to the history's list, so Items may be
// followed only while those entries exist.
class TFakeListBox : public IHistoryListBox {
public:
    // Each BeginUpdate adds one and each EndUpdate takes one away. Holds is 0 again after a
    // balanced refresh, and stays at 1 if an early return skips the EndUpdate.
    void BeginUpdate() override { ++Holds; }
    void EndUpdate() override { --Holds; }
    void Clear() override { Items.clear(); }
    void AddItem(const QString& text, TCallHistory* entry) override { Items.emplace_back(text, entry); }
    std::vector<std::pair<QString, TCallHistory*>> Items;
    int Holds = 0;
};

// Registers itself as the global session for its lifetime, so two of them must not overlap: the
// end of either one clears the pointer. Each switch starts as true, and a test turns off the one
// it wants to see refused.
class THistorySession : public ISessionEnvironment {
public:
    THistorySession() { GP_SetSessionEnvironment(this); }
    ~THistorySession() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return QStringLiteral("DIRECT"); }
    bool IsDirectDBConnected() const override { return DirectDB; }
    bool CallHistoryAvailable() const override { return History; }
    bool IsVIOCRole() const override { return VIOC; }
    bool DirectDB = true, History = true, VIOC = true;
};

class UserHistoryTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it resets Qelcfg and QelStartupCfg, which would drop
        // the objects made below.
        SettingsTest::SetUp();
        FLocale = QLocale();
        // The expected texts, such as 05/03/2024 for 5 March, depend on the default locale. It is
        // fixed here, and the previous one is kept in FLocale for TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Now = QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        GP_SetHistoryClock([this] { return Now; });
        Qelcfg = std::make_unique<TQelXMLConfig>();
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        Prefs.Login.LoggedIn = [this] { return LoggedIn; };
        Prefs.Operator.ClientReference = [] { return QStringLiteral("OP-1"); };
        // This becomes the key of a record that was saved as new. It differs from the PK-5 of
        // loaded records, so a test can tell where a key came from.
        Prefs.Operator.EventAgentReference = [] { return QStringLiteral("PK-77"); };
        Records.Sender.IsConnectedToPublisher = [] { return true; };
        Records.Sender.GetPublisherDBConnected = [] { return true; };
        Records.Sender.UpdateUserPreferences = [this](TUserPreferencesInvokeSlot slot,
                                                      TICDUserPreferencesDetails& record, bool) {
            // The attempt is recorded before the answer is given, so a refused send counts in Sent
            // too. The content is copied before DuringSend runs, which keeps changes made during
            // the wait out of it.
            Sent.emplace_back(slot, TICDUserPreferencesDetails());
            Sent.back().second.AssignRecord(record);
            if (DuringSend) DuringSend();
            return Answer;
        };
    }
    void TearDown() override {
        // The history goes first, while the settings, the clock and the list box it was given
        // still exist.
        History.reset();
        // The clock's lambda holds a pointer to this fixture and must be gone before the fixture
        // is.
        GP_SetHistoryClock(nullptr);
        QLocale::setDefault(FLocale);
        SettingsTest::TearDown();
    }

    // Replaces the history of an earlier call, so references and entry pointers taken from that
    // one are dead afterwards. The list box is shared between them and keeps its items until the
    // next refresh.
    TUserHistory& MakeHistory(bool localFile = false) {
        // The switch is set before the history is constructed, so that the new object already
        // finds it.
        QelStartupCfg->AllowLocalHistoryFile = localFile;
        History = std::make_unique<TUserHistory>();
        History->SetListBox(&ListBox);
        return *History;
    }
    QString HistoryFile() const { return Profile.AppData() + "/Quorvel/Tesmara/HST_Startup.config"; }
    static QString Fixture(const QString& name) {
        return QString::fromUtf8(testsupport::ReadFile(DataFile(name)));
    }
    // A record as the server would return it for OP-1, the operator this fixture logs in. The
    // value carries an operator reference of its own, which tests replace to make a foreign
    // record.
    static TICDUserPreferencesDetails Record(const QString& value) {
        TICDUserPreferencesDetails record;
        record.PKID = QStringLiteral("PK-5");
        record.User_Unique = QStringLiteral("OP-1");
        record.User_Type = QStringLiteral("Qel");
        record.Data_Type = QStringLiteral("HSTRY");
        record.Data_Value = value;
        return record;
    }
    QStringList Shown() const {
        QStringList texts;
        for (const auto& [text, entry] : ListBox.Items)
            texts << text;
        return texts;
    }
    // Closes a call from the number as unanswered, newest first.
    void UnansweredCall(int32_t id, const QString& number) {
        // The call object ends with this helper, and the entry stays usable because later steps
        // find it by its id. As CONNECTED never comes, the entry closes with Answered 0 and Ended
        // 2.
        TFakeCall call(id, number);
        History->AddCall(&call);
        History->UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0);
    }

    QLocale FLocale;
    QDateTime Now;
    bool LoggedIn = true;
    // False stands for a server that does not answer in time. The send is still recorded in Sent.
    bool Answer = true;
    settingstest::FakePreferenceServices Prefs;
    settingstest::FakeUserPreferencesServices Records;
    THistorySession Session;
    TFakeListBox ListBox;
    // Declared after the fakes it uses. Members are destroyed in reverse order, so the history
    // would go before them even without the reset in TearDown.
    std::unique_ptr<TUserHistory> History;
    std::vector<std::pair<TUserPreferencesInvokeSlot, TICDUserPreferencesDetails>> Sent;
    // Runs while a record waits for the server's answer, as the events do.
    std::function<void()> DuringSend;
};

} // namespace

TEST_F(UserHistoryTest, InboundCallIsShownOnceItEnds) {
    TUserHistory& history = MakeHistory();
    TFakeCall call(41, "2001");
    call.Internal = true;
    // The spaces around the tag must be gone in the entry's RoutingTag.
    call.Tag = "  Sales ";
    call.RRG = "RRG-4";
    call.Party.FHasContact = true;
    call.Party.FName = "Ada Lovelace";
    call.Party.FCompany = "Analytical";
    call.Party.FId = "C-17";

    history.AddCall(&call);
    ASSERT_EQ(history.CallList->Count(), 1);
    TCallHistory* entry = history.CallList->GetEntry(0);
    EXPECT_EQ(entry->IPCID, 41);
    // Answered and Ended hold the state as codes. A new entry has 1 and 0; CONNECTED raises
    // Answered to 3, and FINISH then sets Ended to 2 while the 3 stays and makes the text
    // "Complete".
    EXPECT_EQ(entry->Answered, 1);
    EXPECT_EQ(entry->Ended, 0);
    EXPECT_EQ(entry->StartTime, "10:15");
    EXPECT_EQ(entry->StartDate, "05/03/2024");
    EXPECT_EQ(entry->RoutingTag, "Sales");
    EXPECT_EQ(entry->ContactRef, "C-17");
    EXPECT_EQ(entry->ContactRRG, "RRG-4");
    EXPECT_FALSE(history.Modified); // a new entry alone is no change to send
    history.AddCall(&call);         // the same call id makes no second entry
    EXPECT_EQ(history.CallList->Count(), 1);

    EXPECT_EQ(history.UpdateCall(&call, 0, ICDAC_STATUS_CONNECTED, 0), 1);
    EXPECT_EQ(entry->Answered, 3);
    EXPECT_EQ(entry->Ended, 0);
    // An explicit refresh shows that the answered call is missing because it is still open, not
    // because the box was not updated.
    history.RefreshCallHistoryListBox();
    EXPECT_TRUE(ListBox.Items.empty());

    // The clock moves on by 120 seconds, so the end reads 10:17 while the item keeps showing the
    // start time, 10:15.
    Now = Now.addSecs(120);
    EXPECT_EQ(history.UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0), 1);
    EXPECT_EQ(entry->Ended, 2);
    EXPECT_EQ(entry->EndTime, "10:17");
    EXPECT_EQ(entry->EndDate, "05/03/2024");
    EXPECT_TRUE(history.Modified);
    ASSERT_EQ(ListBox.Items.size(), 1u);
    EXPECT_EQ(ListBox.Items[0].second, entry);
    // The order is state, start time, name, internal or external, company, tag and number. Date
    // and number of occurrences are left out here, as the call is from today and happened once.
    EXPECT_EQ(ListBox.Items[0].first, "Incoming Complete,10:15,Ada Lovelace,Internal,Analytical,Sales,2001");
    EXPECT_EQ(ListBox.Holds, 0);

    // Statuses the history does not follow change nothing.
    EXPECT_EQ(history.UpdateCall(&call, 0, 3, 0), 0);
    EXPECT_EQ(history.UpdateCall(nullptr, 0, ICDAC_STATUS_FINISH, 0), 0);
}

TEST_F(UserHistoryTest, EndStatesAndTheirTexts) {
    struct Case {
        const char* name;
        std::vector<int32_t> statuses;
        int32_t category, data, type;
        // Passed as UpdateCall's last argument, and only with the last status. In the rows where
        // it is 1 the entry ends with Ended 3 and a "Transfer" text.
        uint8_t mark;
        uint8_t answered, ended;
        const char* text; // empty: not shown
    };
    const Case cases[] = {
        {"finished unanswered",
         {ICDAC_STATUS_FINISH},
         0,
         0,
         1,
         0,
         0,
         2,
         "Incoming Unanswered,10:15,External,555"},
        {"expired", {ICDAC_STATUS_EXPIRE}, 0, 0, 2, 0, 0, 2, "Outgoing Unanswered,10:15,External,555"},
        {"monitored ICD call dropped",
         {ICDAC_STATUS_FAILED},
         ICDAC_CATEGORY_ICD,
         EC_ACTIVE_MONITOR,
         1,
         0,
         2,
         2,
         ""},
        {"transferred after answer",
         {ICDAC_STATUS_CONNECTED, ICDAC_STATUS_FINISH},
         0,
         0,
         1,
         1,
         3,
         3,
         "Transfer Complete,10:15,External,555"},
        {"transferred on connect",
         {ICDAC_STATUS_CONNECTED},
         0,
         0,
         1,
         1,
         3,
         3,
         "Transfer Complete,10:15,External,555"},
        {"recall on transfer connect",
         {ICDAC_STATUS_CONNECTED},
         0,
         ERC_RECALL,
         1,
         1,
         1,
         3,
         "Transfer Unknown,10:15,External,555"},
        {"completion only", {ICDAC_STATUS_COMPLETION}, 0, 0, 1, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        // A new history for each case lets them all use call id 7, which a single list would
        // refuse the second time.
        TUserHistory& history = MakeHistory();
        TFakeCall call(7, "555", c.type);
        call.Category = c.category;
        call.Data = c.data;
        history.AddCall(&call);
        // In "transferred after answer" CONNECTED goes in with 0 and FINISH with 1. Each status
        // must return 1, even COMPLETION, which leaves the entry at Answered 1 and Ended 0 as it
        // was added.
        for (size_t i = 0; i < c.statuses.size(); ++i)
            EXPECT_EQ(history.UpdateCall(&call, 0, c.statuses[i], i + 1 == c.statuses.size() ? c.mark : 0), 1)
                << c.name;
        const TCallHistory* entry = history.CallList->GetEntry(0);
        EXPECT_EQ(entry->Answered, c.answered) << c.name;
        EXPECT_EQ(entry->Ended, c.ended) << c.name;
        // The box still holds the items of the case before, so it is rebuilt before the texts are
        // compared. This matters most for the cases that expect nothing.
        history.RefreshCallHistoryListBox();
        EXPECT_EQ(Shown(), *c.text ? QStringList{c.text} : QStringList()) << c.name;
    }
}

TEST_F(UserHistoryTest, RepeatsMergeIntoTheClosedEntry) {
    TUserHistory& history = MakeHistory();
    UnansweredCall(1, "555");
    UnansweredCall(2, "555");
    ASSERT_EQ(history.CallList->Count(), 1);
    // The newer call survives the merge and takes over the count of the older one: 1 + 1 = 2
    // occurrences under id 2.
    EXPECT_EQ(history.CallList->GetEntry(0)->IPCID, 2);
    EXPECT_EQ(history.CallList->GetEntry(0)->Occurrences, 2);
    EXPECT_EQ(Shown(), QStringList{"Incoming Unanswered,10:15,2 times,External,555"});

    // Every repeat after it merges, up to the end of the list; the first other call stops the merging.
    history.CallList->Clear();
    // The id only picks the number and is not stored in the entry. Position -1 appends, so the
    // list reads 555, 555, 777 and the new call goes in front of them.
    for (int32_t id : {10, 11, 12}) {
        auto entry = std::make_unique<TCallHistory>();
        entry->ExtNumber = id == 12 ? "777" : "555";
        entry->CallType = 1;
        entry->Answered = 0;
        entry->Ended = 2;
        history.CallList->InsertEntry(entry, -1);
    }
    UnansweredCall(3, "555");
    ASSERT_EQ(history.CallList->Count(), 2);
    // The new call and the two 555 entries add up to 3. Merging ends at 777, which stays as its
    // own entry.
    EXPECT_EQ(history.CallList->GetEntry(0)->Occurrences, 3);
    EXPECT_EQ(history.CallList->GetEntry(1)->ExtNumber, "777");

    history.CallList->Clear();
    for (int32_t occurrences : {50, 1}) {
        auto entry = std::make_unique<TCallHistory>();
        entry->ExtNumber = "555";
        entry->CallType = 1;
        entry->Answered = 0;
        entry->Ended = 0; // an older entry's own end state does not matter
        entry->Occurrences = occurrences;
        history.CallList->InsertEntry(entry, -1);
    }
    TFakeCall call(4, "555");
    history.AddCall(&call);
    // The new call is at index 0 because AddCall puts it in front. With 60 here the sum would be
    // 60 + 50 + 1 = 111, and the count is held at 99.
    history.CallList->GetEntry(0)->Occurrences = 60;
    history.UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0);
    ASSERT_EQ(history.CallList->Count(), 1);
    EXPECT_EQ(history.CallList->GetEntry(0)->Occurrences, 99);
}

TEST_F(UserHistoryTest, RepeatRules) {
    TCallHistory first;
    first.ExtNumber = "555";
    first.CallType = 1;
    first.Answered = 0;
    first.Ended = 2;
    // Each lambda changes a single field of a copy, so a failure names the field that no longer
    // keeps two calls apart. "5550" also rules out a comparison by the start of the number.
    const std::pair<const char*, std::function<void(TCallHistory&)>> differences[] = {
        {"number", [](TCallHistory& e) { e.ExtNumber = "5550"; }},
        {"type", [](TCallHistory& e) { e.CallType = 2; }},
        {"day", [](TCallHistory& e) { e.StartDate = "04/03/2024"; }},
        {"transfer", [](TCallHistory& e) { e.TransferType = 1; }},
        {"answer", [](TCallHistory& e) { e.Answered = 3; }},
    };
    TCallHistory same = first;
    // The two arguments are not treated alike: the first must be closed, while the end state of
    // the second is ignored.
    same.Ended = 0;
    EXPECT_TRUE(TCallHistoryList::IsRepeatOf(first, same));
    for (const auto& [name, change] : differences) {
        TCallHistory other = first;
        change(other);
        EXPECT_FALSE(TCallHistoryList::IsRepeatOf(first, other)) << name;
    }
    TCallHistory open = first;
    open.Ended = 0;
    EXPECT_FALSE(TCallHistoryList::IsRepeatOf(open, same));
}

// Adding may take the list over the limit; the cut comes with the closing, whether or not anything
// merged.
TEST_F(UserHistoryTest, ListIsCutToTheLimitWhenAnEntryCloses) {
    Qelcfg->CallHistoryItemsLimit = 3;
    TUserHistory& history = MakeHistory();
    for (int32_t id = 1; id <= 3; ++id) {
        TFakeCall call(id, QString::number(100 + id));
        history.AddCall(&call);
    }
    TFakeCall call(4, "104");
    history.AddCall(&call);
    EXPECT_EQ(history.CallList->Count(), 4); // added, not yet closed
    history.UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0);
    ASSERT_EQ(history.CallList->Count(), 3);
    // The list was 4, 3, 2, 1 with the newest first, so the cut to 3 takes id 1 from the end.
    EXPECT_EQ(history.CallList->GetEntry(2)->IPCID, 2); // the oldest went

    // The entry of the key is the last one: nothing merges, the list is still cut.
    Qelcfg->CallHistoryItemsLimit = 2;
    // With the limit now at 2, closing id 2 also removes that very entry, as it is the last of 4,
    // 3, 2. UpdateCall still returns 1. The new limit works on the existing history, so it is not
    // fixed at construction.
    TFakeCall oldest(2, "102");
    EXPECT_EQ(history.UpdateCall(&oldest, 0, ICDAC_STATUS_FINISH, 0), 1);
    EXPECT_EQ(history.CallList->Count(), 2);
    EXPECT_EQ(history.CallList->GetEntry(1)->IPCID, 3);
}

TEST_F(UserHistoryTest, OnlyTheTenNewestEntriesAreUpdated) {
    TUserHistory& history = MakeHistory();
    // After eleven calls id 11 is at index 0, id 2 at index 9 and id 1 at index 10. The search
    // covers indexes 0 to 9, so id 2 is the oldest one that can still be closed.
    for (int32_t id = 1; id <= 11; ++id) {
        TFakeCall call(id, QString::number(id));
        history.AddCall(&call);
    }
    TFakeCall eleventh(1, "1");
    EXPECT_EQ(history.UpdateCall(&eleventh, 0, ICDAC_STATUS_FINISH, 0), 0);
    EXPECT_EQ(history.CallList->GetEntry(10)->Ended, 0);
    EXPECT_FALSE(history.Modified);
    TFakeCall tenth(2, "2");
    EXPECT_EQ(history.UpdateCall(&tenth, 0, ICDAC_STATUS_FINISH, 0), 1);
}

TEST_F(UserHistoryTest, TransferCompletionWithoutAnEntry) {
    TUserHistory& history = MakeHistory();
    TFakeCall call(5, "2001");
    history.AddCall(&call);
    // The completion finds the operator's own entry by call id, without the call object.
    EXPECT_EQ(history.UpdateCall(nullptr, 5, ICDAC_STATUS_FINISH, 1), 1);
    // The last argument is stored as the entry's TransferType. Ended becomes 2 here, not the 3 of
    // the transfers that were closed through the call object.
    EXPECT_EQ(history.CallList->GetEntry(0)->TransferType, 1);
    EXPECT_EQ(history.CallList->GetEntry(0)->Ended, 2);

    // No entry among the ten newest: the caller adds its own.
    EXPECT_EQ(history.UpdateCall(nullptr, 66, ICDAC_STATUS_FINISH, 1), 0);
    auto entry = std::make_unique<TCallHistory>();
    entry->IPCID = 66;
    entry->ExtNumber = "2002";
    entry->CallType = 2;
    entry->InternalCall = true;
    entry->TransferType = 2;
    // InsertEntry takes the unique_ptr by reference: on success it moves the entry out and leaves
    // the pointer null, on refusal the pointer is untouched. Position 0 is the front of the list.
    EXPECT_TRUE(history.CallList->InsertEntry(entry, 0));
    EXPECT_EQ(entry, nullptr);
    // The entry went straight into CallList instead of through AddCall, so the XML is brought up
    // to date by hand. This must not change the order of the list.
    history.UpdateXML();
    EXPECT_EQ(history.CallList->GetEntry(0)->IPCID, 66);
    auto again = std::make_unique<TCallHistory>();
    // An id that is already in the list is refused, which keeps a call from appearing twice.
    again->IPCID = 66;
    EXPECT_FALSE(history.CallList->InsertEntry(again, 0)); // the caller keeps it
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(history.CallList->Count(), 2);
}

TEST_F(UserHistoryTest, RecordEntriesComeBackClosedAndAreNeverFoundByCalls) {
    TUserHistory& history = MakeHistory();
    const TICDUserPreferencesDetails record = Record(Fixture("HistoryRecord.xml"));
    history.LoadHistoryRecord(&record);
    EXPECT_EQ(history.PKID, "PK-5");
    // Loading is not a change, so a save right after the login sends nothing.
    EXPECT_FALSE(history.Modified);
    ASSERT_EQ(history.CallList->Count(), 3); // only the first CallHistory is read
    const TCallHistory* first = history.CallList->GetEntry(0);
    // Call ids are not kept across sessions: a loaded entry gets id 0 and Ended 1. The later
    // UpdateCall with key 0 shows that this 0 does not count as a match.
    EXPECT_EQ(first->IPCID, 0);
    EXPECT_EQ(first->Ended, 1);
    EXPECT_EQ(first->ContactName, "Ada Lovelace");
    EXPECT_EQ(first->RoutingTag, "Sales: UK");
    EXPECT_TRUE(first->InternalCall);
    EXPECT_EQ(history.CallList->GetEntry(2)->ContactName, "Grace Hopper");
    EXPECT_FALSE(history.CallList->GetEntry(2)->InternalCall);

    history.RefreshCallHistoryListBox();
    // Only two of the three entries give an item. The second item shows the parts the first one
    // lacks: the count, as it happened 3 times, and the date, as it is from the day before.
    EXPECT_EQ(Shown(), (QStringList{"Incoming Complete,08:55,Ada Lovelace,Internal,Analytical,Sales: UK,2001",
                                    "Outgoing Complete,17:10,3 times,04/03/2024,Grace Hopper,External,Navy,"
                                    "01632 960002"}));
    EXPECT_EQ(history.UpdateCall(nullptr, 0, ICDAC_STATUS_FINISH, 0), 0);

    // Without the accessible role the items carry no text.
    Session.VIOC = false;
    history.RefreshCallHistoryListBox();
    EXPECT_EQ(Shown(), (QStringList{"", ""}));
}

TEST_F(UserHistoryTest, LoadingStopsAtACallThatDoesNotRead) {
    TUserHistory& history = MakeHistory();
    const TICDUserPreferencesDetails record = Record(Fixture("HistoryBadCall.xml"));
    history.LoadHistoryRecord(&record);
    // The entries read before the bad call are kept, and reading ends there.
    ASSERT_EQ(history.CallList->Count(), 1);
    EXPECT_EQ(history.CallList->GetEntry(0)->ExtNumber, "3001");
}

TEST_F(UserHistoryTest, RecordOfAnotherOperatorGivesAnEmptyHistory) {
    // The log is opened first because the discarding shows itself only in the list and in a trace
    // line. The base TearDown stops it again.
    G_LoggingOn = true;
    GP_StartTraceLog(true);
    ASSERT_TRUE(G_TraceLogOpen);
    TUserHistory& history = MakeHistory();
    QString text = Fixture("HistoryRecord.xml");
    // The reference inside the record's value is compared with the logged-in OP-1. The record's
    // User_Unique still says OP-1, so it does not save the content from being discarded.
    text.replace("SourceRef=\"OP-1\"", "SourceRef=\"OP-3\"");
    const TICDUserPreferencesDetails record = Record(text);
    history.LoadHistoryRecord(&record);
    EXPECT_EQ(history.CallList->Count(), 0);
    EXPECT_EQ(history.History->Count(), 0);
    EXPECT_EQ(history.History->StructureVersion(), "0.85");
    EXPECT_TRUE(TraceLines().contains("\"TUserHistory.InitialiseXML\",\"Call History record for user OP-3 "
                                      "discarded, initializing a new one\""));

    // Empty text, cut-off XML and a well-formed document with another root all end in a fresh,
    // empty History root. Code after a load can therefore rely on a root being there.
    for (const char* value : {"", "<History", "<Other/>"}) {
        const TICDUserPreferencesDetails bad = Record(QString::fromLatin1(value));
        history.LoadHistoryRecord(&bad);
        EXPECT_EQ(history.CallList->Count(), 0) << value;
        ASSERT_NE(history.History, nullptr);
        EXPECT_EQ(history.History->NodeName(), "History");
    }
}

TEST_F(UserHistoryTest, NewerLocalFileWinsOverTheRecord) {
    struct Case {
        const char* fileTime;
        const char* recordStamp; // the record's LastRecordedDate and LastRecordedTime
        const char* expectedFirst;
    };
    const QString written = QStringLiteral("LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"09:00\"");
    // 4001 stands for the file's call and 2001 for the record's. The file has to be strictly
    // newer: at 09:30 against 09:00 it wins, at 09:00 against 09:00 the record stays.
    const Case cases[] = {
        // The record's moment does not read: it counts as 0, so any file read is newer.
        {"08:30", "LastRecordedDate=\"\" LastRecordedTime=\"\"", "4001"},
        {"08:30", "", "4001"},
        // Only the date reads: midnight of that day, before the file.
        {"08:30", "LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"soon\"", "4001"},
        // Only the time reads: the time on day 0, before the file.
        {"08:30", "LastRecordedDate=\"someday\" LastRecordedTime=\"23:59\"", "4001"},
        {"09:30", "LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"09:00\"", "4001"},
        {"09:00", "LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"09:00\"", "2001"},
        {"08:30", "LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"09:00\"", "2001"},
    };
    for (const Case& c : cases) {
        QString file = Fixture("HistoryLocalFile.config");
        file.replace("LastRecordedTime=\"09:30\"", QStringLiteral("LastRecordedTime=\"%1\"").arg(c.fileTime));
        WriteText(HistoryFile(), file);
        TUserHistory& history = MakeHistory(true);
        // The file is loaded before the record, because LoadHistoryRecord makes the choice and
        // needs the file's moment in LastRecorded.
        history.LoadHistoryFile();
        EXPECT_EQ(history.LastRecorded, QDateTime(QDate(2024, 3, 5), QTime::fromString(c.fileTime, "HH:mm")));
        EXPECT_EQ(history.CallList, nullptr); // the file alone makes no entries
        QString value = Fixture("HistoryRecord.xml");
        // Without this check a changed fixture would make the replace do nothing, and the cases
        // would all run with the same stamp.
        ASSERT_TRUE(value.contains(written));
        value.replace(written, QLatin1String(c.recordStamp));
        const TICDUserPreferencesDetails record = Record(value);
        history.LoadHistoryRecord(&record);
        ASSERT_GT(history.CallList->Count(), 0) << c.fileTime;
        EXPECT_EQ(history.CallList->GetEntry(0)->ExtNumber, c.expectedFirst)
            << c.fileTime << ' ' << c.recordStamp;
        if (QLatin1String(c.expectedFirst) == QLatin1String("4001")) {
            // The file's escaped colons read back as colons.
            EXPECT_EQ(history.CallList->GetEntry(0)->RoutingTag, "Tag:1") << c.recordStamp;
            EXPECT_EQ(history.CallList->Count(), 1) << c.recordStamp;
        }
        // The key comes from the record even when the file's entries win, so the next save updates
        // that record instead of making a second one.
        EXPECT_EQ(history.PKID, "PK-5");
    }
    // The file's escaped colons read back as colons.
    EXPECT_TRUE(History->Data_Value.contains("RoutingTag=\"Sales: UK\""));
}

TEST_F(UserHistoryTest, LocalFileOfAnotherOperatorOrMissingLeavesTheRecord) {
    TUserHistory& missing = MakeHistory(true);
    missing.LoadHistoryFile();
    // An invalid LastRecorded means that there is no local history to compare with, and the record
    // is then taken whatever its age.
    EXPECT_FALSE(missing.LastRecorded.isValid());

    QString file = Fixture("HistoryLocalFile.config");
    WriteText(HistoryFile(), file.replace("SourceRef=\"OP-1\"", "SourceRef=\"OP-2\""));
    TUserHistory& other = MakeHistory(true);
    other.LoadHistoryFile();
    EXPECT_FALSE(other.LastRecorded.isValid());
    const TICDUserPreferencesDetails record = Record(Fixture("HistoryRecord.xml"));
    other.LoadHistoryRecord(&record);
    EXPECT_EQ(other.CallList->GetEntry(0)->ExtNumber, "2001");

    WriteText(HistoryFile(), "<History><CallHistory");
    TUserHistory& broken = MakeHistory(true);
    // The broken file is reported by the return value 0, and LoadHistoryFile has to cope with it
    // without raising a moment.
    EXPECT_EQ(broken.HistoryFile->LoadFromFile(), 0);
    broken.LoadHistoryFile();
    EXPECT_FALSE(broken.LastRecorded.isValid());
}

TEST_F(UserHistoryTest, EveryChangeRewritesTheLocalFileUnderItsLock) {
    TUserHistory& history = MakeHistory(true);
    history.LoadHistoryFile();
    TFakeCall call(8, "8000");
    // Adding a call already writes the file, although it does not set Modified: the local copy
    // follows open calls too, the server's record does not.
    history.AddCall(&call);
    QString written = QString::fromUtf8(testsupport::ReadFile(HistoryFile()));
    EXPECT_TRUE(written.contains("<CallHistory SourceRef=\"OP-1\">")) << written.toStdString();
    EXPECT_TRUE(written.contains("ExtNumber=\"8000\""));
    EXPECT_TRUE(written.contains("LastRecordedDate=\"05/03/2024\" LastRecordedTime=\"10:15\""));
    EXPECT_TRUE(written.contains("Ended=\"0\" Answered=\"1\""));
    // Other consoles of the operator read this form: every attribute, in this order.
    {
        // The file is parsed again so that the order of the attributes is checked on what was
        // really stored.
        const THistoryDocument stored = LoadHistoryXML(written);
        EXPECT_EQ(stored.Root->GetAttributesText(),
                  "StructureVersion=0.85,LastRecordedDate=05/03/2024,LastRecordedTime=10:15");
        ASSERT_EQ(stored.Root->Count(), 1);
        ASSERT_EQ(stored.Root->Items(0)->Count(), 1);
        EXPECT_EQ(stored.Root->Items(0)->Items(0)->AttributeNames(),
                  (QStringList{"ExtNumber", "CallType", "InternalCall", "ContactRef", "ContactFirstName",
                               "ContactLastName", "ContactCompany", "ContactRRG", "RoutingTag", "StartTime",
                               "StartDate", "EndTime", "EndDate", "Occurrences", "TransferType", "Ended",
                               "Answered"}));
        EXPECT_EQ(stored.Root->Items(0)->Items(0)->InternalCall(), false);
        EXPECT_EQ(stored.Root->Items(0)->Items(0)->FindAttribute("InternalCall"), QString("false"));
    }

    {
        // Another console holds the lock: the file stays as it was.
        TLockFile lock = GP_CreateLockFile(HistoryFile() + "LOCK");
        // The test means nothing unless the lock is really held here. It is freed at the end of
        // the block, so that ClearHistory below can write again.
        ASSERT_TRUE(lock);
        history.UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0);
        EXPECT_EQ(QString::fromUtf8(testsupport::ReadFile(HistoryFile())), written);
    }
    // One minute later the stamp must read 10:16, which proves that the file was rewritten after
    // the update that was blocked.
    Now = Now.addSecs(60);
    history.ClearHistory();
    written = QString::fromUtf8(testsupport::ReadFile(HistoryFile()));
    // The cleared history is written as a file without calls but with a new stamp, so it counts as
    // newer than an older record and the cleared calls do not come back.
    EXPECT_FALSE(written.contains("ExtNumber"));
    EXPECT_TRUE(written.contains("LastRecordedTime=\"10:16\""));

    // The file written is read back by the next login as the newest history.
    TUserHistory& next = MakeHistory(true);
    next.LoadHistoryFile();
    EXPECT_EQ(next.LastRecorded, QDateTime(QDate(2024, 3, 5), QTime(10, 16)));
}

TEST_F(UserHistoryTest, SavingSendsANewRecordOnceAndThenUpdatesIt) {
    TUserHistory& history = MakeHistory();
    TFakeCall call(9, "12:34");
    history.AddCall(&call);
    history.UpdateCall(&call, 0, ICDAC_STATUS_FINISH, 0);

    // The conditions for sending are tried one by one, each time with the other two met: logged
    // in, history available, database connected. A refused save must leave Modified set, or the
    // change would be lost.
    LoggedIn = false;
    history.SaveHistory();
    Session.History = false;
    LoggedIn = true;
    history.SaveHistory();
    Session.History = true;
    Session.DirectDB = false;
    history.SaveHistory();
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(history.Modified);

    Session.DirectDB = true;
    Answer = false; // no answer in time
    history.SaveHistory();
    ASSERT_EQ(Sent.size(), 1u);
    // Without an answer the history stays modified and keeps no key, so the next save tries again
    // as a new record.
    EXPECT_TRUE(history.Modified);
    EXPECT_EQ(history.PKID, "");

    Answer = true;
    history.SaveHistory();
    ASSERT_EQ(Sent.size(), 2u);
    // This refers into the vector, and a further save may move its elements when it grows. It is
    // therefore used only up to the next SaveHistory.
    const TICDUserPreferencesDetails& sent = Sent.back().second;
    EXPECT_EQ(Sent.back().first, upiUpdateUserPreferences);
    EXPECT_EQ(sent.PKID, "");
    EXPECT_EQ(sent.User_Unique, "OP-1");
    EXPECT_EQ(sent.User_Type, "Qel");
    EXPECT_EQ(sent.Data_Type, "HSTRY");
    // Colons are escaped in the value that is sent: 12:34 becomes 12--3A--34.
    EXPECT_TRUE(sent.Data_Value.contains("ExtNumber=\"12--3A--34\""));
    EXPECT_FALSE(sent.Data_Value.contains("12:34"));
    // The key is taken over only after the answer. From then on saves use upiUpdateXMLPreferences
    // with that key instead of the slot for a new record.
    EXPECT_EQ(history.PKID, "PK-77");
    EXPECT_FALSE(history.Modified);

    history.SaveHistory(); // nothing changed
    EXPECT_EQ(Sent.size(), 2u);
    // Clearing is a change in its own right, so the empty history is sent and replaces the stored
    // calls.
    history.ClearHistory();
    history.SaveHistory();
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent.back().first, upiUpdateXMLPreferences);
    EXPECT_EQ(Sent.back().second.PKID, "PK-77");
    EXPECT_FALSE(history.Modified);

    // Logout: saved, then the entries and the record's key are forgotten.
    history.Reset();
    EXPECT_EQ(history.CallList->Count(), 0);
    EXPECT_EQ(history.PKID, "");
}

// The history's save waits for the server's answer with the events running: a call ends meanwhile, and
// another save may be asked for (the close after a logout). That save is not sent inside the waiting one
// (a new record would be made twice); the ended call goes in a save once the first is answered, into the
// record it made, or stays modified for the next save. Each case with the record new and existing.
TEST_F(UserHistoryTest, ACallEndedWhileTheHistoryWaitsForTheServerIsSavedAfterIt) {
    for (const bool existing : {false, true}) {
        for (const bool saveAsked : {true, false}) {
            SCOPED_TRACE(std::string(existing ? "existing record" : "new record") +
                         (saveAsked ? ", save asked" : ", no save asked"));
            TUserHistory& history = MakeHistory();
            UnansweredCall(1, "201");
            // The first save creates the record and clears Modified, so call 202 is needed to give
            // the measured save something to send.
            if (existing) {
                history.SaveHistory();
                ASSERT_EQ(history.PKID, "PK-77");
                UnansweredCall(2, "202");
            }
            // Dropping the preparing save makes index 0 the save under test in both cases.
            Sent.clear();
            int nested = 0;
            DuringSend = [&] {
                // The follow-up save runs this callback again. Only the first run may add a call,
                // otherwise each save would leave another one to send.
                if (nested++ > 0) return;
                UnansweredCall(3, "203");
                if (saveAsked) history.SaveHistory();
                EXPECT_EQ(Sent.size(), 1u) << "a save was sent inside another";
            };
            history.SaveHistory();
            // The lambda refers to locals of this pass and must not be called after they are gone.
            DuringSend = nullptr;
            ASSERT_GE(Sent.size(), 1u);
            EXPECT_EQ(Sent[0].first, existing ? upiUpdateXMLPreferences : upiUpdateUserPreferences);
            // The value was built before the wait, so the call that ended meanwhile cannot be in
            // it.
            EXPECT_FALSE(Sent[0].second.Data_Value.contains("ExtNumber=\"203\""));
            EXPECT_EQ(history.PKID, "PK-77");
            if (!saveAsked) {
                EXPECT_EQ(Sent.size(), 1u);
                EXPECT_TRUE(history.Modified) << "the call ended while the save waited is lost";
                // When no save was asked for during the wait, nothing follows by itself and the
                // next ordinary save has to carry call 203. In the other case the outer
                // SaveHistory has already sent it.
                history.SaveHistory();
            }
            ASSERT_EQ(Sent.size(), 2u);
            // Even if the first save made the record, the second is an update with its key; a
            // second new record would be the duplicate this test guards against.
            EXPECT_EQ(Sent[1].first, upiUpdateXMLPreferences);
            EXPECT_EQ(Sent[1].second.PKID, "PK-77");
            EXPECT_TRUE(Sent[1].second.Data_Value.contains("ExtNumber=\"203\""))
                << Sent[1].second.Data_Value.toStdString();
            EXPECT_FALSE(history.Modified);
        }
    }
}

TEST(UserHistoryDates, MomentsReadInTheLocaleAndInCommonForms) {
    // This test has no fixture to put the default locale back, so it keeps a copy and restores it
    // at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDate march5(2024, 3, 5);
    // Day before month is tried first under this locale, and 3/25/2024 is read the other way round
    // because there is no month 25. The two-digit year 24 means 2024. An unreadable date with a
    // good time gives day 0, 30 December 1899; if neither part reads, the result is invalid.
    const std::tuple<const char*, const char*, QDateTime> cases[] = {
        {"05/03/2024", "10:15", QDateTime(march5, QTime(10, 15))},
        {"2024-03-05", "10:15:30", QDateTime(march5, QTime(10, 15, 30))},
        {"05.03.2024", "10.15", QDateTime(march5, QTime(10, 15))},
        {"3/25/2024", "10:15 PM", QDateTime(QDate(2024, 3, 25), QTime(22, 15))},
        {"05/03/24", "", QDateTime(march5, QTime(0, 0))},
        {"yesterday", "10:15", QDateTime(QDate(1899, 12, 30), QTime(10, 15))},
        {"", "", QDateTime()},
        {"soon", "later", QDateTime()},
    };
    for (const auto& [date, time, expected] : cases)
        EXPECT_EQ(HistoryMoment(date, time), expected) << date << ' ' << time;
    // 5 March at 09:05 is chosen because day and month can be swapped without an error. If writing
    // and reading used different orders, the result would be 3 May and the comparison would fail.
    const QDateTime moment(march5, QTime(9, 5));
    EXPECT_EQ(HistoryMoment(HistoryDateText(moment), HistoryTimeText(moment)), moment);
    // The same round trip with the month first, and below with dots between the parts: each locale
    // must read back what it wrote.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(HistoryMoment(HistoryDateText(moment), HistoryTimeText(moment)), moment);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(HistoryMoment(HistoryDateText(moment), HistoryTimeText(moment)), moment);
    QLocale::setDefault(saved);
}

TEST_F(UserHistoryTest, ResetEmptiesTheListBoxWithTheEntries) {
    TUserHistory& history = MakeHistory();
    UnansweredCall(4, "201");
    ASSERT_EQ(ListBox.Items.size(), 1u);

    // Logout: the shown items must not outlive the entries they point at.
    history.Reset();
    EXPECT_TRUE(ListBox.Items.empty());
    // The emptying during Reset must also close its update bracket, or a real list box would stay
    // frozen.
    EXPECT_EQ(ListBox.Holds, 0);
}
