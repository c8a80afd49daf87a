/*
 * Drives TAppTimer with a clock that moves only when a test moves it, and checks which calls reach
 * the recording UI and at what millisecond. The usual path is to switch a timer on, advance the
 * clock, run one Step on the test's own thread and count the recorded calls. One test lets the
 * timer run its own thread instead and has to pump messages until the work arrives on the main
 * thread. Timer and tests share the settings in Qelcfg and the request slots in G_InvokeIDs, so a
 * test sets them before it arms a timer that uses them.
 */
#include "RuntimeTestSupport.h"

#include "platform/Messages.h"

#include <thread>

namespace sessiontest {
namespace {

// The calls feature's lists as automatic answering reads them, counting the reads.
class FakeCallLists final : public ICallListCounts {
public:
    int32_t ActiveCallCount() const override {
        // Counted in a const method, hence the mutable member. An increase is the sign that
        // automatic answering has run, even when it finds nothing to answer.
        ++Reads;
        return Active;
    }
    std::vector<TCallProgressRow> CallProgressRows() const override { return Rows; }
    int32_t Active = 0;
    std::vector<TCallProgressRow> Rows;
    mutable int32_t Reads = 0;
};

class AppTimerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // False leaves the stepping to the test. Timer is a bare alias of the global, so a test
        // that replaces G_AppTimer has to fetch it again.
        G_AppTimer = std::make_unique<TAppTimer>(false);
        Timer = G_AppTimer.get();
        Timer->SetCallLists(&Lists);
    }
    FakeCallLists Lists;
    // Steps at now + ms (the clock moves there).
    void StepAfter(uint64_t ms) {
        Clock.Advance(ms);
        Timer->Step(Tick(), Now());
    }
    TAppTimer* Timer = nullptr;
};

// Every periodic timer fires at start + interval and again one interval after that, across the 32-bit
// tick wrap.
TEST_F(AppTimerTest, PeriodicTimersFireEveryIntervalAcrossTheTickWrap) {
    // Holds the switch as a pointer to member, so one loop can drive timers that differ only in
    // their switch, interval and recorded call.
    struct TCase {
        const char* Call;
        void (TAppTimer::*Switch)(bool);
        int32_t Interval;
    };
    Qelcfg->AutoAnswerDelay = 700;
    Timer->DialInterval = 800;
    Timer->RingInterval = 1200;
    Timer->BeepInterval = 1700;
    Timer->RevertedPlayInterval = 900;
    Timer->RecordFlashInterval = 1000;
    // With no queued calls the automatic answering at the end has nothing to pick up, and its read
    // of the call lists is the one effect to look for.
    UI.QueuedCalls = 0;
    const TCase cases[] = {
        {"ExecDialTimer", &TAppTimer::SetDialTimerState, 800},
        {"ExecRingTimer", &TAppTimer::SetRingTimerState, 1200},
        {"ExecBeepTimer", &TAppTimer::SetBeepTimerState, 1700},
        {"ExecRevertedPlayTimer", &TAppTimer::SetRevertedPlayTimerState, 900},
        {"ToggleRecordCallImage", &TAppTimer::SetRecordTimerState, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call);
        // Starts half an interval below 2^32, so the first firing lies beyond the wrap. With 800
        // the timer starts 400 ticks before it and fires 400 after it; a due time cut to 32 bits
        // would come out wrong.
        Clock.SetTick((uint64_t{1} << 32) - c.Interval / 2);
        UI.ClearCalls();
        (Timer->*c.Switch)(true);
        // One millisecond short of the interval nothing may fire; the single millisecond that
        // follows must bring exactly one call.
        StepAfter(c.Interval - 1);
        EXPECT_EQ(UI.Count(c.Call), 0);
        StepAfter(1);
        EXPECT_EQ(UI.Count(c.Call), 1);
        EXPECT_GE(Tick(), uint64_t{1} << 32);
        // The second interval runs from the first firing, again checked one millisecond short and
        // then exactly.
        StepAfter(c.Interval - 1);
        EXPECT_EQ(UI.Count(c.Call), 1);
        StepAfter(1);
        EXPECT_EQ(UI.Count(c.Call), 2);
        (Timer->*c.Switch)(false);
        // Ten intervals pass at once after switching off, and the count must not move.
        StepAfter(10 * c.Interval);
        EXPECT_EQ(UI.Count(c.Call), 2);
        EXPECT_TRUE(UI.OffMainThread().isEmpty());
    }
    // The recorded calls are cleared at the start of each case and the record flash is the last
    // one, so this counts that case alone.
    EXPECT_EQ(UI.Count("ResetRecordCallImage"), 1); // switching the flash off

    // Automatic answering fires after its delay and switches itself off.
    Clock.SetTick((uint64_t{1} << 32) - 350);
    Timer->SetAutoAnswerTimerState(true);
    StepAfter(699);
    EXPECT_EQ(Lists.Reads, 0);
    StepAfter(1);
    EXPECT_EQ(Lists.Reads, 1);
    EXPECT_FALSE(Timer->AutoAnswerTimerOn());
}

// These timers run once and switch themselves off, in contrast to the periodic ones. A long extra
// wait after each shows that they do not come back.
TEST_F(AppTimerTest, DeadlinesFireOnceAcrossTheTickWrap) {
    Timer->SetClearDialBoxTimerState(true);
    StepAfter(2999);
    EXPECT_EQ(UI.Count("ClearDialingBox"), 0);
    StepAfter(1);
    EXPECT_EQ(UI.Count("ClearDialingBox"), 1);
    EXPECT_FALSE(Timer->ClearDialBoxTimerOn());
    StepAfter(10000);
    EXPECT_EQ(UI.Count("ClearDialingBox"), 1);

    // The blind transfer: armed by the dial key, run once after BlindTransferInterval (1000).
    Clock.SetTick((uint64_t{1} << 32) - 500);
    UI.BlindXFer = true;
    // Holds the transfer's destination until the timer runs. Once dialled it is emptied, so that a
    // later run cannot dial 2001 again.
    Timer->SetArmedConsult(TConsultDetails{nullptr, nullptr, QStringLiteral("2001")});
    Timer->SetBlindXFerTimerState(true);
    StepAfter(999);
    EXPECT_EQ(UI.Count("ProcessDialKey"), 0);
    StepAfter(1);
    // Count takes a bare name or a whole recorded call. The full text here also checks the
    // arguments, the bare name further down checks that there was no second call.
    EXPECT_EQ(UI.Count("ProcessDialKey(nil,nil,13,1,2001)"), 1);
    EXPECT_FALSE(UI.BlindXFer);
    EXPECT_TRUE(Timer->ArmedConsult().Destination.isEmpty());
    StepAfter(5000);
    EXPECT_EQ(UI.Count("ProcessDialKey"), 1);
}

// Falling due and being carried out are separate steps here. The timer is already off after 1000
// ms, but the transfer stays pending while the dial key is busy and is retried on later steps.
TEST_F(AppTimerTest, TheBlindTransferWaitsForTheDialKeyAndNeedsTheBlindFlag) {
    UI.DialKeyBusy = true;
    UI.RoutingGroupFails = true; // only logged
    Timer->SetArmedConsult(TConsultDetails{nullptr, nullptr, QStringLiteral("2002")});
    Timer->SetBlindXFerTimerState(true);
    StepAfter(1000);
    StepAfter(10);
    EXPECT_EQ(UI.Count("ProcessDialKey"), 0);
    EXPECT_FALSE(Timer->BlindXFerTimerOn());
    // The blind flag is set after the time has run out and the transfer is still dialled, so the
    // flag is read when the transfer is carried out and not when it falls due.
    UI.BlindXFer = true;
    UI.DialKeyBusy = false;
    StepAfter(10);
    EXPECT_EQ(UI.Count("ProcessDialKey(nil,nil,13,1,2002)"), 1);

    // Switching the timer off drops the armed transfer; without the blind flag nothing is dialled.
    Timer->SetArmedConsult(TConsultDetails{nullptr, nullptr, QStringLiteral("2003")});
    Timer->SetBlindXFerTimerState(true);
    Timer->SetBlindXFerTimerState(false);
    EXPECT_TRUE(Timer->ArmedConsult().Destination.isEmpty());
    Timer->SetBlindXFerTimerState(true);
    UI.BlindXFer = false;
    // The timer runs out with neither a destination nor the blind flag, and the count stays at the
    // one call made earlier.
    StepAfter(1000);
    EXPECT_EQ(UI.Count("ProcessDialKey"), 1);
    EXPECT_EQ(UI.Count("SetWaitForBlindXFer(0)"), 2);
}

TEST_F(AppTimerTest, UnansweredAnswerRequestsAreResetAfterTheServerTimeout) {
    Qelcfg->ServerRequestsTimeOutMS = 15000;
    // Two request slots, each a request number with the id of its call. A free slot holds 0 as the
    // request and -1 as the call id.
    G_InvokeIDs->AnswerNextQCall = 41;
    G_InvokeIDs->AnswerNextQCallID = 7;
    G_InvokeIDs->AnswerQCall = 42;
    G_InvokeIDs->AnswerQCallID = 8;
    Timer->SetAnswerResetTimerState(true);
    StepAfter(14999);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 41);
    StepAfter(1);
    // One timer clears both slots, but the UI is told about call 7 alone, the one in the next-call
    // slot.
    EXPECT_EQ(UI.Calls().filter("ResetAnswerRequested"), QStringList{"ResetAnswerRequested(7)"});
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 0);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);
    EXPECT_EQ(G_InvokeIDs->AnswerQCall, 0);
    EXPECT_EQ(G_InvokeIDs->AnswerQCallID, -1);
    EXPECT_FALSE(Timer->AnswerResetTimerOn());

    // A call no longer listed keeps its id; the request slot is freed anyway.
    UI.AnswerRequestedFound = false;
    G_InvokeIDs->AnswerNextQCall = 43;
    G_InvokeIDs->AnswerNextQCallID = 9;
    Timer->SetAnswerResetTimerState(true);
    StepAfter(15000);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 0);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, 9);

    // Switched off by the reply: nothing is reset.
    G_InvokeIDs->AnswerQCall = 44;
    Timer->SetAnswerResetTimerState(true);
    Timer->SetAnswerResetTimerState(false);
    // Well past the 15000 ms, so a timer that was still armed would have fired.
    StepAfter(20000);
    EXPECT_EQ(G_InvokeIDs->AnswerQCall, 44);
}

TEST_F(AppTimerTest, AZeroServerTimeoutNeverResetsAnswerRequests) {
    Qelcfg->ServerRequestsTimeOutMS = 0;
    G_InvokeIDs->AnswerNextQCall = 41;
    G_InvokeIDs->AnswerQCall = 42;
    Timer->SetAnswerResetTimerState(true);
    // With a timeout of 0 the switch itself has no effect. Arming with a zero delay would instead
    // reset a request on the very next step.
    EXPECT_FALSE(Timer->AnswerResetTimerOn());
    StepAfter(1000000);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 41);
    EXPECT_EQ(G_InvokeIDs->AnswerQCall, 42);
}

// The main thread answers and asks again after the timer found the reset due, but before the reset
// reaches the main thread: the new request keeps its slots, and a routine switched off is not run.
TEST_F(AppTimerTest, AResetFoundDueYieldsToWhatTheMainThreadDidSince) {
    // The dial box is cleared after a fixed 3000 ms, so this timeout makes the answer reset fall
    // due in the same step.
    Qelcfg->ServerRequestsTimeOutMS = 3000;
    G_InvokeIDs->AnswerNextQCall = 41;
    G_InvokeIDs->AnswerNextQCallID = 7;
    Timer->SetAnswerResetTimerState(true);
    Timer->SetClearDialBoxTimerState(true); // due in the same turn, runs first
    Timer->SetRingTimerState(true);
    Timer->RingInterval = 3000;
    // Runs in the middle of the step, after the reset was found due and before it is carried out.
    // It plays the reply and the next request, so the reset must notice that it belongs to an
    // arming that has been replaced.
    UI.DuringClearDialingBox = [this] {
        G_InvokeIDs->AnswerNextQCall = 0; // the reply
        Timer->SetAnswerResetTimerState(false);
        G_InvokeIDs->AnswerNextQCallID = 8; // the next answer
        G_InvokeIDs->AnswerNextQCall = 42;
        Timer->SetAnswerResetTimerState(true);
        Timer->SetRingTimerState(false);
    };
    StepAfter(3000);
    EXPECT_EQ(UI.Count("ClearDialingBox"), 1);
    EXPECT_EQ(UI.Count("ResetAnswerRequested"), 0);
    EXPECT_EQ(UI.Count("ExecRingTimer"), 0);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 42);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, 8);
    // The new arming has to survive. If the outdated reset switched the timer off, request 42
    // would never be released without a reply.
    EXPECT_TRUE(Timer->AnswerResetTimerOn());
    // Its own time comes.
    StepAfter(3000);
    EXPECT_EQ(G_InvokeIDs->AnswerNextQCall, 0);
    EXPECT_EQ(UI.Calls().filter("ResetAnswerRequested"), QStringList{"ResetAnswerRequested(8)"});
}

// The reset decided on the timer thread meets replies and new requests on the main thread: a request
// made after the reset fell due keeps its slots.
TEST_F(AppTimerTest, TheAnswerResetNeverTakesARequestMadeAfterIt) {
    static const platform::TSystemClock realClock; // bounds the waits; the test clock stands still
    // True gives the timer its own thread. The assignment destroys the fixture's timer, so the
    // alias is fetched again on the next line.
    G_AppTimer = std::make_unique<TAppTimer>(true);
    Timer = G_AppTimer.get();
    Qelcfg->ServerRequestsTimeOutMS = 15000;
    // With no interval a dial tick is due as soon as its timer is switched on, which lets it serve
    // as a marker behind earlier work.
    Timer->DialInterval = 0;
    std::atomic<int> resets{0};
    UI.DuringAnswerReset = [&](int32_t) { ++resets; };
    for (int32_t round = 1; round <= 200; ++round) {
        // A request, and its reset falls due.
        G_InvokeIDs->AnswerNextQCallID = round;
        // The call id is written before the request number, so whoever sees a request number also
        // finds the id that belongs to it.
        G_InvokeIDs->AnswerNextQCall = round;
        Timer->SetAnswerResetTimerState(true);
        Clock.Advance(15000);
        // Moving the test clock does not end the thread's wait, so it is woken to look at the new
        // time.
        Timer->Wake();
        // Odd rounds reply before pumping any messages, so a reset already decided by the thread
        // is still on its way when the new request takes the slot. Even rounds send no reply and
        // wait for the reset to happen.
        if (round % 2) {
            // The reply comes first and the operator answers the next call at once.
            G_InvokeIDs->AnswerNextQCall = 0;
            Timer->SetAnswerResetTimerState(false);
            G_InvokeIDs->AnswerNextQCallID = 1000 + round;
            G_InvokeIDs->AnswerNextQCall = 1000 + round;
            Timer->SetAnswerResetTimerState(true);
            // A dial tick after that: every reset the timer decided before it has been dealt with.
            const int32_t ticks = UI.Count("ExecDialTimer");
            Timer->SetDialTimerState(true);
            ASSERT_TRUE(
                platform::pumpUntil([&] { return UI.Count("ExecDialTimer") > ticks; }, 30000, &realClock));
            Timer->SetDialTimerState(false);
            ASSERT_EQ(G_InvokeIDs->AnswerNextQCall, 1000 + round);
            ASSERT_EQ(G_InvokeIDs->AnswerNextQCallID, 1000 + round);
            G_InvokeIDs->AnswerNextQCall = 0;
            Timer->SetAnswerResetTimerState(false);
        } else {
            ASSERT_TRUE(
                platform::pumpUntil([] { return G_InvokeIDs->AnswerNextQCall == 0; }, 30000, &realClock));
            EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);
        }
    }
    // Half of the 200 rounds go without a reply, and each of those resets once. A higher count
    // would mean that a reset also ran in a round that was answered.
    EXPECT_EQ(resets, 100);
    // The thread is ended while the locals its callbacks refer to still exist, and before the
    // recorded calls are looked at.
    EXPECT_TRUE(Timer->TerminateAndWait());
    EXPECT_TRUE(UI.OffMainThread().isEmpty());
}

// Every new key press pushes the search back. Armed at 0 and again at 400 with a delay of 600, it
// runs at 1000 and not at 600.
TEST_F(AppTimerTest, ReArmingTheAutoSearchLeavesOneEventOneDelayAfterTheLastArming) {
    struct TSearch : ISearchInfo {
        void Search(int32_t option) override {
            Options.push_back(option);
            OnMain.push_back(platform::IsMainThread());
        }
        std::vector<int32_t> Options;
        std::vector<bool> OnMain;
    } search;
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    G_DBUserPreferences->KeyPressSearchDelay = 600;
    Timer->SearchInfo = &search;
    Timer->SetAutoSearchTimerState(true);
    Clock.Advance(400);
    Timer->SetAutoSearchTimerState(true);
    const int64_t second = Now();
    // Arming again replaces the queued event. Two events would make the search run twice for one
    // pause in typing.
    ASSERT_EQ(Timer->Events().Count(), 1);
    EXPECT_EQ(Timer->Events().ItemsInOrder().front()->RunAt(), second + 600);
    StepAfter(599);
    EXPECT_TRUE(search.Options.empty());
    StepAfter(1);
    EXPECT_EQ(search.Options, std::vector<int32_t>{0});
    // The search has to run on the main thread, whichever thread found it due.
    EXPECT_EQ(search.OnMain, std::vector<bool>{true});
    EXPECT_EQ(Timer->Events().Count(), 0);

    // Disarming removes it; arming again after a run queues afresh.
    Timer->SetAutoSearchTimerState(true);
    Timer->SetAutoSearchTimerState(false);
    StepAfter(1000);
    // Still the one search from before; the disarmed event was taken out of the queue and did not
    // run.
    EXPECT_EQ(search.Options.size(), 1u);
}

TEST_F(AppTimerTest, ThePendingAutomaticAnswerIsKnownUntilItFiresOrIsRemoved) {
    // -1 stands for no pending answer. The same value returns after the answer has fired and after
    // it was removed.
    EXPECT_EQ(Timer->GetAutoAnswerCallID(), -1);
    Timer->DoAnswerCall(7, 2000);
    EXPECT_EQ(Timer->GetAutoAnswerCallID(), 7);
    StepAfter(1999);
    EXPECT_EQ(UI.Count("PostToMainWindow"), 0);
    StepAfter(1);
    // Firing does not answer the call directly. It posts a message to the main window with the
    // call's id, 7, as its first value.
    EXPECT_EQ(UI.Calls(), QStringList{"PostToMainWindow(1030,7,0)"});
    EXPECT_EQ(Timer->GetAutoAnswerCallID(), -1);
    Timer->RemoveAutoConnectEvent(); // nothing pending: nothing happens

    Timer->DoAnswerCall(8, 2000);
    // The second request takes the place of the first, with its own delay. The 5000 ms further
    // down cover both delays, so neither 8 nor 9 may be posted.
    Timer->DoAnswerCall(9, 3000); // one pending at a time
    EXPECT_EQ(Timer->Events().Count(), 1);
    EXPECT_EQ(Timer->GetAutoAnswerCallID(), 9);
    Timer->RemoveAutoConnectEvent();
    EXPECT_EQ(Timer->GetAutoAnswerCallID(), -1);
    StepAfter(5000);
    EXPECT_EQ(UI.Count("PostToMainWindow"), 1);
}

// One situation of waiting calls and the actions expected from it. The first number in a row is
// the call's id and the last its priority, where a lower number goes first.
struct TAutoAnswerCase {
    const char* Name;
    int32_t ActiveCalls;
    std::vector<TCallProgressRow> Rows;
    int32_t QueuedCalls;
    bool RetrieveEnabled;
    QStringList Expected; // the calls after the reads
};

// GoogleTest finds this by argument type and uses it in failure messages; otherwise it would print
// the raw bytes of the case.
void PrintTo(const TAutoAnswerCase& c, std::ostream* os) {
    *os << c.Name;
}

class AutoAnswerTest : public AppTimerTest, public ::testing::WithParamInterface<TAutoAnswerCase> {};

TEST_P(AutoAnswerTest, AnswersTheBestRecalledCallElseTheNextQueuedCall) {
    const TAutoAnswerCase& c = GetParam();
    Lists.Active = c.ActiveCalls;
    Lists.Rows = c.Rows;
    UI.QueuedCalls = c.QueuedCalls;
    UI.RetrieveEnabled = c.RetrieveEnabled;
    // Switched on so that the last check means something: answering must switch the timer off in
    // each case, also when nothing is waiting.
    Timer->SetAutoAnswerTimerState(true);
    Timer->AutoAnswerCall();
    QStringList acts;
    // Reads are left out because their number and order do not matter; what remains are the
    // actions, in the order they were made.
    for (const QString& call : UI.Calls())
        if (!call.startsWith("ActiveCallCount") && !call.startsWith("CallProgressRows") &&
            !call.startsWith("QueuedCallCount") && !call.startsWith("RetrieveActionEnabled"))
            acts << call;
    EXPECT_EQ(acts, c.Expected);
    EXPECT_FALSE(Timer->AutoAnswerTimerOn());
}

// Rows are candidates when they are recalled, not part of a serial run and below priority 100: of
// 100, 0 (serial), 0 (ordinary) and 99, the last is chosen. With priorities 3, 1 and 1 the first
// of the two equal rows, call 2, wins. Without a candidate the next queued call is answered by a
// message to the main window. An active call stops everything, even with a recalled row and three
// queued calls waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoAnswerTest,
    ::testing::Values(
        TAutoAnswerCase{"ActiveCallOnlySwitchesOff", 1, {{1, true, false, 1}}, 3, true, {}},
        TAutoAnswerCase{"LowestPriorityWins",
                        0,
                        {{1, true, false, 3}, {2, true, false, 1}, {3, true, false, 1}},
                        3,
                        true,
                        {"SelectCallProgressCall(2)", "ExecuteRetrieveAction"}},
        TAutoAnswerCase{
            "SkipsHighPrioritiesSerialRunsAndOrdinaryRows",
            0,
            {{1, true, false, 100}, {2, true, true, 0}, {3, false, false, 0}, {4, true, false, 99}},
            0,
            true,
            {"SelectCallProgressCall(4)", "ExecuteRetrieveAction"}},
        TAutoAnswerCase{
            "DisabledRetrieveOnlySelects", 0, {{1, true, false, 2}}, 0, false, {"SelectCallProgressCall(1)"}},
        TAutoAnswerCase{"NoRecalledCallAnswersTheNextQueuedCall",
                        0,
                        {{1, true, false, 150}, {2, true, true, 1}},
                        2,
                        true,
                        {"PostToMainWindow(1028,1,0)"}},
        TAutoAnswerCase{"NothingWaiting", 0, {}, 0, true, {}}),
    [](const ::testing::TestParamInfo<TAutoAnswerCase>& info) { return info.param.Name; });

// A value that is not accepted becomes 1000: 250, 999 and 2001 are replaced and 1500 is kept. The
// 300 is kept as well although 999 is not, so the rule is not one plain range.
TEST_F(AppTimerTest, BlindTransferIntervalIsCheckedAtStart) {
    struct TCase {
        int32_t Stored;
        int32_t InForce;
    };
    for (const TCase c :
         {TCase{250, 1000}, TCase{999, 1000}, TCase{2001, 1000}, TCase{1500, 1500}, TCase{300, 300}}) {
        // A new configuration for each case, because the constructor writes the corrected value
        // back into it. That is why the stored value is checked as well.
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        QelStartupCfg->BlindTransferInterval = c.Stored;
        TAppTimer timer(false);
        EXPECT_EQ(timer.BlindTransferInterval(), c.InForce) << c.Stored;
        EXPECT_EQ(QelStartupCfg->BlindTransferInterval, c.InForce) << c.Stored;
    }
}

// The start-up's intervals: the operator's auto-dial delay only while auto dial is on and the delay is
// above 0; the site's ring and beep delays only where they are not 0.
TEST_F(AppTimerTest, IntervalsComeFromTheSettingsThatAreSet) {
    struct TCase {
        bool AutoDial;
        int32_t AutoDialDelay, RingDelay, BeepDelay;
        int32_t Dial, Ring, Beep;
    };
    // The first case gives the defaults: 500 for dialling, 5000 for ringing and 10000 for the
    // beep. The three settings are judged separately, so in the last case the delay of -5 leaves
    // dialling at 500 while ringing still takes its 1500.
    for (const TCase c :
         {TCase{false, 800, 0, 0, 500, 5000, 10000}, TCase{true, 800, 2000, 3000, 800, 2000, 3000},
          TCase{true, 0, 0, 3000, 500, 5000, 3000}, TCase{true, -5, 1500, 0, 500, 1500, 10000}}) {
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_DBUserPreferences->AutoDial = c.AutoDial;
        G_DBUserPreferences->AutoDialDelay = c.AutoDialDelay;
        Qelcfg->RingDelay = c.RingDelay;
        Qelcfg->BeepDelay = c.BeepDelay;
        TAppTimer timer(false);
        // The settings are read by this call, so both the preferences and Qelcfg have to be filled
        // before it.
        timer.ApplyIntervalSettings();
        EXPECT_EQ(timer.DialInterval.load(), c.Dial) << c.AutoDial << " " << c.AutoDialDelay;
        EXPECT_EQ(timer.RingInterval.load(), c.Ring) << c.RingDelay;
        EXPECT_EQ(timer.BeepInterval.load(), c.Beep) << c.BeepDelay;
    }
}

} // namespace
} // namespace sessiontest
