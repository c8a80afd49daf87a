/*
 * Steps the session's clock thread by hand under a fake clock, and checks its elapsed-time
 * displays, its handling of clock jumps and the swapping of its log callbacks. The fixture makes a
 * thread object that the tests drive themselves: they move the clock, drain the due displays, then
 * hand over a clock sample. One test puts a running thread in its place and so has to wait in real
 * time. The same fixture also serves tests of the default function keys, and of forms and message
 * boxes that have to travel through the main thread's message queue.
 */
#include "RuntimeTestSupport.h"

#include "platform/Messages.h"
#include "session/environment/FunctionKeys.h"
#include "session/threads/UtilityThreads.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "support/TraceLogCapture.h"

#include <QCoreApplication>

#include <thread>

namespace sessiontest {
namespace {

// Works on the global G_TimeThread, which owns the object, and on the fake Clock and recorded UI
// of the base fixture. Reports collects one line for each display reported, in the order the
// callbacks ran.
class TimeThreadTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        G_TimeThread = std::make_unique<TTimeThread>(false);
        // A borrowed pointer: a test that replaces G_TimeThread has to read it again.
        Time = G_TimeThread.get();
        // Builds the callback for one kind of display. Id 12 with 0 minutes and 35 seconds gives
        // "call 12 0:35"; the seconds are padded to two digits, and trimming removes the blank
        // that an empty text would leave at the end.
        auto record = [this](const char* kind) {
            return [this, kind](int32_t id, int32_t minutes, const QString& text, int32_t seconds) {
                Reports << QStringLiteral("%1 %2 %3:%4 %5")
                               .arg(QString::fromLatin1(kind))
                               .arg(id)
                               .arg(minutes)
                               .arg(seconds, 2, 10, QLatin1Char('0'))
                               .arg(text)
                               .trimmed();
            };
        };
        Time->OnCallTimerChange = record("call");
        Time->OnQCallTimerChange = record("queued");
    }
    // Moves the clock and runs every display then due (the loop takes one per turn).
    void StepAfter(uint64_t ms) {
        Clock.Advance(ms);
        // ProcessTimeEvent returns true as long as it found a due display, so the loop ends at the
        // first turn with nothing to do.
        while (Time->ProcessTimeEvent(Tick())) {
        }
        // The clock sample comes last, with tick count and local time taken at the same moment.
        // After an ordinary Advance it must find no jump.
        Time->Step(Tick(), Clock.LocalNow());
    }
    TTimeThread* Time = nullptr;
    QStringList Reports;
};

TEST_F(TimeThreadTest, ADisplayReportsTheElapsedTimeEveryFiveSeconds) {
    // The display starts with 30 seconds already on it, so the first report, 5000 ms later, reads
    // 0:35 and not 0:05. The last argument chooses the callback: 0 reports as a call, 1 as a
    // queued call.
    Time->AddTimeEvent(12, 30, QString(), 0);
    StepAfter(4999);
    EXPECT_TRUE(Reports.isEmpty());
    StepAfter(1);
    EXPECT_EQ(Reports, QStringList{"call 12 0:35"});
    // Five more reports take 35 seconds to 60, where the seconds have to carry over into the
    // minutes: 1:00, not 0:60.
    for (int i = 0; i < 5; ++i)
        StepAfter(5000);
    EXPECT_EQ(Reports.size(), 6);
    EXPECT_EQ(Reports.last(), "call 12 1:00");

    // A queued call's display hands back its text.
    Reports.clear();
    // Each display counts from its own start: call 12 goes on from 60 to 65 seconds while the new
    // one begins at 0. Both fall due at the same moment, and the older one is expected first.
    Time->AddTimeEvent(13, 0, QStringLiteral("Sales"), 1);
    StepAfter(5000);
    EXPECT_EQ(Reports, (QStringList{"call 12 1:05", "queued 13 0:05 Sales"}));

    // Nothing while the console is closing.
    UI.ShuttingDown = true;
    StepAfter(5000);
    EXPECT_EQ(Reports.size(), 2);
}

// A cancellation is kept by id until a display of that id turns up. It then takes that display
// away without a report and is used up itself.
TEST_F(TimeThreadTest, ACancelledDisplayStopsUnreported) {
    Time->AddTimeEvent(21, 0, QString(), 0);
    Time->AddTimeEvent(22, 0, QString(), 0);
    StepAfter(5000);
    EXPECT_EQ(Reports, (QStringList{"call 21 0:05", "call 22 0:05"}));
    Time->CancelTimeEvent(21);
    Time->CancelTimeEvent(99); // unknown: waits for a display of that id
    StepAfter(5000);
    // The first two reports were checked above, so the comparison starts behind them.
    EXPECT_EQ(Reports.mid(2), QStringList{"call 22 0:10"});
    StepAfter(5000);
    EXPECT_EQ(Reports.mid(3), QStringList{"call 22 0:15"});
    {
        // Items and Cancelled are shared with whoever adds or cancels displays, so they are read
        // under their lock. The cancellation of 21 has been used up with its display, while that
        // of 99 is still waiting.
        std::lock_guard guard(Time->Events().Lock);
        EXPECT_EQ(Time->Events().Items.size(), 1u);
        EXPECT_EQ(Time->Events().Cancelled, std::set<int32_t>{99});
    }
    // The cancellation came before its display and still applies: in ten seconds 99 reports
    // nothing, while call 22 reports twice.
    Time->AddTimeEvent(99, 0, QString(), 0);
    StepAfter(5000);
    StepAfter(5000);
    EXPECT_FALSE(Reports.join(' ').contains("call 99"));

    Time->ClearTimeEvents();
    StepAfter(5000);
    // Two reports, then one, one and two more make six. The step after the clearing must not add a
    // seventh.
    EXPECT_EQ(Reports.size(), 6);
}

// Pending events hold absolute run times, so a clock set two hours forward would make them all
// look overdue. The clock-change event therefore has to run before them and move their times by
// the same amount.
TEST_F(TimeThreadTest, AClockJumpShiftsThePendingRuntimeEventsFirst) {
    testsupport::SandboxedProfile profile;
    GP_RemoveRuntimeTraceLog();
    testsupport::TraceLogCapture log;
    // Open makes assertions of its own, and a fatal one returns only from Open. The wrapper stops
    // this test as well.
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));
    auto runtime = GP_CreateRuntimeEventsThread(false);
    // The shift as the clock-change handling does it, from a handler of that kind.
    std::vector<int32_t> shifts;
    GP_RegisterRuntimeEventHandler(retTimeChangeDetected,
                                   [&](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
                                       shifts.push_back(item.ClockChange);
                                       // ClockChange is in seconds and run times are in
                                       // milliseconds. Widening before the multiplication matters:
                                       // in 32 bits the product would overflow for a change of
                                       // more than about 24 days.
                                       thread.Events().ShiftRunTimes(int64_t{item.ClockChange} * 1000);
                                   });

    // 30 s is not a clock change.
    Clock.SetLocalNow(Clock.LocalNow().addSecs(30));
    Time->Step(Tick(), Clock.LocalNow());
    EXPECT_EQ(G_TimeChangeOffsetSeconds, 0);
    EXPECT_EQ(runtime->Events().Count(), 0);

    // Added out of order and with two equal delays: the list has to sort by run time and still
    // keep both events of the same time.
    runtime->AddOfflineEvent(nullptr, retReconnectDB, 60000);
    runtime->AddOfflineEvent(nullptr, retCTIServerConnect, 30000);
    runtime->AddOfflineEvent(nullptr, retReconnectDB, 60000);
    // The fake clock has not moved since the events were added, so this is also the moment their
    // delays count from, and the run times below can be compared exactly.
    const int64_t before = Now();

    // Two hours forward: one clock-change event, at the head.
    Clock.SetLocalNow(Clock.LocalNow().addSecs(7200));
    Time->Step(Tick(), Clock.LocalNow());
    EXPECT_EQ(G_TimeChangeOffsetSeconds, 7200);
    // The trace shows the jump as the date-time it makes counted from the zero date.
    log.Close();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("\"DTDiff:30/12/99 02:00:00.000\"")))
        << log.Text().toStdString();
    auto items = runtime->Events().ItemsInOrder();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.front()->EventType, retTimeChangeDetected);
    EXPECT_EQ(items.front()->ClockChange, 7200);

    // Runs the event at the head only: the handler shifts the other three, and nothing else is
    // started in the same turn.
    EXPECT_TRUE(runtime->ProcessNextEvent(Now()));
    EXPECT_EQ(shifts, std::vector<int32_t>{7200});
    items = runtime->Events().ItemsInOrder();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->EventType, retCTIServerConnect);
    // 30,000 ms of delay plus 7,200,000 ms of shift: the event stays 30 seconds away although the
    // clock has jumped.
    EXPECT_EQ(items[0]->RunAt(), before + 30000 + 7'200'000);
    EXPECT_EQ(items[1]->RunAt(), before + 60000 + 7'200'000);
    EXPECT_EQ(items[2]->RunAt(), before + 60000 + 7'200'000);
    EXPECT_FALSE(runtime->ProcessNextEvent(Now())); // still 30 s and 60 s away in the new time

    // And back again.
    Clock.SetLocalNow(Clock.LocalNow().addSecs(-7200));
    // The offset adds up over the jumps, 7200 - 7200 = 0, while the event carries only the latest
    // change, -7200.
    Time->Step(Tick(), Clock.LocalNow());
    EXPECT_EQ(G_TimeChangeOffsetSeconds, 0);
    EXPECT_TRUE(runtime->ProcessNextEvent(Now()));
    EXPECT_EQ(shifts, (std::vector<int32_t>{7200, -7200}));
    EXPECT_EQ(runtime->Events().ItemsInOrder()[0]->RunAt(), before + 30000);
}

// The logging set-up swaps the detection's log callbacks while the running thread logs clock jumps: once a
// setter returns, the callback it replaced is neither running nor called again, so its owner may go.
TEST_F(TimeThreadTest, LogCallbacksMayBeSwappedAndFreedWhileTheThreadLogs) {
    G_TimeThread = std::make_unique<TTimeThread>(true);
    // The assignment above freed the fixture's object together with the callbacks set on it, so
    // both the pointer and the display callbacks have to be set anew.
    Time = G_TimeThread.get();
    // Read on the main thread only.
    Time->OnCallTimerChange = [this](int32_t id, int32_t, const QString&, int32_t) {
        Reports << QString::number(id);
    };
    Time->OnQCallTimerChange = Time->OnCallTimerChange;
    // Stands for the owner of a log callback. It is freed as soon as its callback is replaced, so
    // a late call would write into freed memory.
    struct TSink {
        QStringList Lines;
    };
    // Counted on the thread that logs and read here, hence atomic. It counts the lines of both
    // callbacks together and outlives every sink.
    std::atomic<int> logged{0};
    auto attach = [&](TSink* sink) {
        return [sink, &logged](TObject*, const QString& text) {
            sink->Lines << text;
            ++logged;
        };
    };
    auto debug = std::make_unique<TSink>();
    auto error = std::make_unique<TSink>();
    Time->SetDebugLog(attach(debug.get()));
    Time->SetErrorLog(attach(error.get()));
    // The waits are limited by real time: the fake clock stands still unless the test moves it, so
    // a limit measured on it would never be reached.
    static const platform::TSystemClock realClock;
    const uint64_t start = realClock.TickCount64();
    const int32_t startOffset = G_TimeChangeOffsetSeconds;
    // Each jump adds 7200 to the offset, so its growth divided by 7200 is the number of jumps the
    // thread has noticed. A growth of 21600 means three, even if one sample took them together.
    auto seen = [&] { return (int64_t{G_TimeChangeOffsetSeconds} - startOffset) / 7200; };
    // A display reported once: the thread is in its loop and has taken its first sample of the clock.
    Time->AddTimeEvent(1, 0, QString(), 0);
    Clock.Advance(5000);
    Time->Wake();
    // Pumping runs the main thread's messages while it waits, which lets the display's report
    // arrive here.
    ASSERT_TRUE(platform::pumpUntil([&] { return !Reports.isEmpty(); }, 30000, &realClock));
    Time->CancelTimeEvent(1);
    // Two-hour jumps forward: whenever the thread samples the clock it finds one and logs it.
    for (int jump = 1; logged < 40 && realClock.TickCount64() - start < 30000; ++jump) {
        Clock.SetLocalNow(Clock.LocalNow().addSecs(7200));
        Time->Wake();
        auto nextDebug = std::make_unique<TSink>();
        // The new callback goes in first and only then is the old sink freed. In the other order
        // the thread could log into freed memory between the two steps.
        Time->SetDebugLog(attach(nextDebug.get()));
        debug = std::move(nextDebug); // the replaced sink goes at once
        // The error callback changes only on jumps 8, 16, 24 and so on, so both setters are
        // exercised but not always together.
        if (jump % 8 == 0) {
            auto nextError = std::make_unique<TSink>();
            Time->SetErrorLog(attach(nextError.get()));
            error = std::move(nextError);
        }
        // Never far ahead of the thread: it has seen all but the last few jumps (several may come as one).
        while (seen() < jump - 20 && realClock.TickCount64() - start < 30000)
            std::this_thread::yield();
    }
    EXPECT_GE(logged, 40);
    Time->SetDebugLog(nullptr);
    Time->SetErrorLog(nullptr);
    // Read after both callbacks are gone, so from here on the count may not change any more.
    const int after = logged;
    debug.reset();
    error.reset();
    const int32_t offset = G_TimeChangeOffsetSeconds;
    Clock.SetLocalNow(Clock.LocalNow().addSecs(7200));
    Time->Wake();
    // The changed offset shows that the thread has noticed this last jump, the one that had no
    // callback to go to.
    ASSERT_TRUE(platform::pumpUntil([&] { return G_TimeChangeOffsetSeconds != offset; }, 30000, &realClock));
    G_TimeThread.reset();
    EXPECT_EQ(logged, after);
}

TEST_F(TimeThreadTest, DefaultFunctionKeysAreF2ToF12WithF10Unbound) {
    TStringConstantsForm messages(nullptr);
    TRegistryObject registry;
    registry.SetupFunctionKeys();
    ASSERT_EQ(registry.Keys.Count(), 11);
    for (int32_t n = 2; n <= 12; ++n) {
        // Virtual key codes run on from F1 at 112, so Fn is 111 + n: F2 is 113 at index 0, F12 is
        // 123 at index 10.
        const int32_t index = registry.Keys.IndexOfVirtualKey(111 + n);
        ASSERT_EQ(index, n - 2);
        EXPECT_EQ(registry.Keys.Key(index)->KeyName, QStringLiteral("F%1").arg(n));
    }
    // Listed in the order the actions are set up, which is why "Queues", the eighth, is found at
    // index 7 below. Code 121, F10, is left out: eleven keys, ten actions.
    const std::pair<int32_t, TFKeyActionType> bound[] = {{113, atLateralSearch},   {114, atSelectDirectory},
                                                         {115, atNewDirectoryTab}, {116, atCallsInProgress},
                                                         {117, atSpeedDial},       {118, atCurrentCalls},
                                                         {119, atWaitingCalls},    {120, atQueues},
                                                         {122, atToggleDirGroups}, {123, atContactDetails}};
    EXPECT_EQ(registry.KeysActions.Count(), 10);
    for (const auto& [key, type] : bound) {
        const int32_t index = registry.KeysActions.IndexOfVirtualKey(key);
        ASSERT_GE(index, 0) << key;
        EXPECT_EQ(registry.KeysActions.Action(index)->ActionType, type) << key;
        EXPECT_EQ(registry.KeysActions.Action(index)->DefaultKey,
                  registry.KeysActions.Action(index)->FunctionKey);
    }
    EXPECT_EQ(registry.KeysActions.IndexOfVirtualKey(121), -1);
    EXPECT_EQ(registry.KeysActions.IndexOfAction("Queues"), 7);

    // Set-up shows captions for only five of the ten actions, and gives one further action the
    // shortcut Ctrl+F5.
    EXPECT_EQ(UI.Calls(),
              (QStringList{"SetFunctionKeyCaption(CallProgressCaptionPanel,2,0,Calls In Progress)",
                           "SetActionShortCut(DisplayCamponCallsAction,Ctrl+F5)",
                           "SetFunctionKeyCaption(SpeedDialCaptionPanel,2,0,Speed Dial)",
                           "SetFunctionKeyCaption(ActiveCallsHeaderControl,3,1,Active Calls)",
                           "SetFunctionKeyCaption(CallListHeaderControl,4,0,[F8])",
                           "SetFunctionKeyCaption(QueueListHeaderControl,3,1,Queues)"}));

    // Rebinding shows the new key; the same key again changes nothing. A label shows key and name.
    UI.ClearCalls();
    // Key takes an index, not a key number: 3 is F5 and 8 is F10. Adding the action shows the
    // first caption, setting the same key again shows none, and the move to index 8 shows the
    // second.
    TFKeyAction* label = registry.KeysActions.AddAction(QStringLiteral("Call Progress"), registry.Keys.Key(3),
                                                        TFKeyControl{fkcLabel, QStringLiteral("Caption"), 0},
                                                        atCallsInProgress);
    label->SetFunctionKey(registry.Keys.Key(3));
    label->SetFunctionKey(registry.Keys.Key(8));
    EXPECT_EQ(UI.Calls(), (QStringList{"SetFunctionKeyCaption(Caption,1,0,[F5] - Call Progress)",
                                       "SetFunctionKeyCaption(Caption,1,0,[F10] - Call Progress)"}));
}

// Notes how often it was shown and on which thread. Its answer to IsDirectForm decides whether
// TShowFormThread::Start accepts it. The plain fields need no lock because the showing and the
// checks both take place on the main thread.
class RecordingForm : public IModalForm {
public:
    explicit RecordingForm(bool direct) : FDirect(direct) {}
    bool IsDirectForm() const override { return FDirect; }
    void ShowModal() override {
        ++Shown;
        OnMain = platform::IsMainThread();
    }
    int Shown = 0;
    bool OnMain = false;

private:
    bool FDirect;
};

TEST_F(TimeThreadTest, FormsAndMessageBoxesAreShownLaterOnTheMainThread) {
    static const platform::TSystemClock realClock;
    auto direct = std::make_shared<RecordingForm>(true);
    auto derived = std::make_shared<RecordingForm>(false);
    // A form that is not direct and a null pointer are both refused by the return value, with
    // nothing queued.
    EXPECT_FALSE(TShowFormThread::Start(derived));
    EXPECT_FALSE(TShowFormThread::Start(nullptr));
    // From another thread, as the runtime events thread does.
    bool started = false;
    std::thread other([&] { started = TShowFormThread::Start(direct); });
    // The join makes the write to started visible here. The main thread has run no messages
    // meanwhile, so the form cannot have been shown yet.
    other.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(direct->Shown, 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return direct->Shown == 1; }, 30000, &realClock));
    EXPECT_TRUE(direct->OnMain);
    EXPECT_EQ(derived->Shown, 0);

    // A message box through the core's GP_DisplayMsgBox: the caller does not wait for it.
    QStringList boxes;
    // The callback holds a reference to boxes, so it has to be taken out again before the test
    // ends. The last part of each line is 1 when the box came up on the main thread.
    GP_SetAutoMsgBox([&](const QString& text, uint16_t option, int32_t kind, const QString& text2) {
        boxes << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(text)
                     .arg(option)
                     .arg(kind)
                     .arg(text2)
                     .arg(platform::IsMainThread() ? 1 : 0);
    });
    GP_InstallMsgBoxThread();
    GP_DisplayMsgBox(QStringLiteral("Publisher is back"), 3, 4, QStringLiteral("Sorvane"));
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_TRUE(platform::pumpUntil([&] { return !boxes.isEmpty(); }, 30000, &realClock));
    EXPECT_EQ(boxes, QStringList{"Publisher is back|3|4|Sorvane|1"});
    GP_InstallMsgBoxThread(false);
    GP_SetAutoMsgBox(nullptr);
    GP_DisplayMsgBox(QStringLiteral("ignored"), 4, 1, QString());
    // Gives a box that was queued after all the chance to appear before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 1);
}

} // namespace
} // namespace sessiontest
