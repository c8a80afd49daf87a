// The window's call timers against the simulated CT server, on a clock the test moves by hand: the wait of
// a queued call and the time of a call in progress count up on screen, a call that leaves stops counting,
// and a call that came back to the operator sounds until it is dealt with.

#include "ReadyOperatorWindow.h"

#include "console_window/CallPanels.h"
#include "console_window/WindowCallTimers.h"
#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/fake/RecordingSoundPlayer.h"
#include "session/calls/QueueCall.h"
#include "session/threads/AppTimer.h"
#include "session/threads/TimeThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

class TTimerTestSounds final : public platform::ISoundPlayerFactory {
public:
    std::unique_ptr<platform::ISoundPlayer> MakeSoundPlayer() override {
        auto player = std::make_unique<platformtest::RecordingSoundPlayer>(Played);
        Players.push_back(player.get());
        return player;
    }
    // Every sound playing has ended.
    void FinishAll() {
        for (platformtest::RecordingSoundPlayer* player : Players)
            player->Finish();
    }
    std::vector<QString> Played;
    std::vector<platformtest::RecordingSoundPlayer*> Players; // owned by the window's sound users
};

class WindowCallTimers : public windowtest::ReadyOperatorWindow {
protected:
    void TearDown() override {
        platform::SetClock(nullptr);
        windowtest::ReadyOperatorWindow::TearDown();
    }

    // From here on the process's clock moves only when the test moves it.
    void HoldTheClock() {
        FClock.emplace(platform::Clock().TickCount64(), platform::Clock().LocalNow());
        platform::SetClock(&*FClock);
    }
    // Waits on the real clock: the held one does not move while the window works.
    bool Await(const std::function<bool()>& done) {
        return platform::pumpUntil(done, kStepWaitMs, &FRealClock);
    }

    static QString WaitText(const TCallListModel& model, int32_t callID) {
        const auto* call = dynamic_cast<const TCustomQueueCall*>(model.CallAt(model.RowOf(callID)));
        QString text;
        if (call) call->GetWaitTimeText(text);
        return text;
    }

    std::optional<platform::TManualClock> FClock;
    platform::TSystemClock FRealClock;
    TTimerTestSounds FSounds;
    std::optional<TScopedService<platform::ISoundPlayerFactory>> FSoundService;
};

// A queued call that had waited 64 s and a held call count up by the time thread's 5 s steps; the queued
// row's own text shows the new time; a call that has gone is counted no more.
TEST_F(WindowCallTimers, QueuedAndHeldCallsCountUpWithTheClock) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    HoldTheClock();
    const windowtest::CallRecordParts parts;
    QJsonObject queued = parts.Queued;
    queued["callQueuedTime"] = 64;
    Push(
        {CallRecord(901, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960901"}},
                    queued),
         CallRecord(
             902, ICDAC_STATUS_QUEUED,
             {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960902"}},
             parts.HeldInServiceQueue)});
    ASSERT_TRUE(
        Await([&] { return panels.QueuedCalls().rowCount() == 1 && panels.CallProgress().rowCount() == 1; }));
    EXPECT_EQ(WaitText(panels.QueuedCalls(), 901), "1:04");
    EXPECT_EQ(WaitText(panels.CallProgress(), 902), "0:00");

    for (const auto& [queuedText, heldText] :
         std::vector<std::pair<QString, QString>>{{"1:09", "0:05"}, {"1:14", "0:10"}}) {
        FClock->Advance(5000);
        ASSERT_TRUE(Await([&, &queuedText = queuedText, &heldText = heldText] {
            return WaitText(panels.QueuedCalls(), 901) == queuedText &&
                   WaitText(panels.CallProgress(), 902) == heldText;
        })) << WaitText(panels.QueuedCalls(), 901).toStdString()
            << " " << WaitText(panels.CallProgress(), 902).toStdString();
        const QModelIndex row = panels.QueuedCalls().index(0);
        EXPECT_TRUE(panels.QueuedCalls().data(row).toString().contains(queuedText));
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("window-call-timers")));

    // The queued call is answered elsewhere: its time is dropped at its next step, the held one's goes on.
    Push({CallRecord(901, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish)});
    ASSERT_TRUE(Await([&] { return panels.QueuedCalls().rowCount() == 0; }));
    FClock->Advance(5000);
    ASSERT_TRUE(Await([&] { return WaitText(panels.CallProgress(), 902) == "0:15"; }));
    // Only the held call's time is still kept (waited for while no report is out, when it is put back).
    ASSERT_NE(G_TimeThread, nullptr);
    EXPECT_TRUE(Await([&] {
        std::lock_guard lock(G_TimeThread->Events().Lock);
        const auto& items = G_TimeThread->Events().Items;
        return items.size() == 1 && items.front()->ID == 902;
    }));
    // A report for a call no list shows changes nothing.
    panels.Timers().TimerChangeEvent(901, 9, 9);
    panels.Timers().QCallTimerChangeEvent(999, 9, QStringLiteral("Q1"), 9);
    EXPECT_EQ(WaitText(panels.CallProgress(), 902), "0:15");
}

// Record Call on the talking call: the request goes out, and once the server has confirmed it the action is
// greyed and its icon flashes once a second on the held clock; when the call ends the flashing stops and the
// action's own icon is back.
TEST_F(WindowCallTimers, ARecordedCallsIconFlashesUntilTheCallEnds) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    // The server's recording service is up.
    Push({QJsonObject{{"kind", "serviceStatus"}, {"service", "RECORD"}, {"status", 1}}});
    const windowtest::CallRecordParts parts;
    Push({CallRecord(903, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960903"}}, parts.OnLine)});
    ASSERT_TRUE(Await([&] { return panels.CurrentCalls().rowCount() == 1; }));
    View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
    QAction* record = Window().Actions().Action("CallControlRecordAction");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Await([&] { return record->isEnabled(); }));
    const qint64 own = record->icon().cacheKey();
    HoldTheClock();
    Mark();
    record->trigger();
    ASSERT_TRUE(AwaitRequestCount(1));
    EXPECT_EQ(Lines(), "223 call op=15 device=2001 call=903");
    ASSERT_TRUE(Await([&] { return G_AppTimer->RecordTimerOn() && !record->isEnabled(); }));
    EXPECT_EQ(record->icon().cacheKey(), own) << "no flash before the first second";

    for (const bool flashed : {true, false, true}) {
        SCOPED_TRACE(flashed);
        FClock->Advance(1000);
        ASSERT_TRUE(Await([&] { return (record->icon().cacheKey() != own) == flashed; }));
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("window-recording-call")));

    // The call ends while the recording image shows: the flashing stops and the own image comes back.
    Push({CallRecord(903, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
    ASSERT_TRUE(Await([&] { return panels.CurrentCalls().rowCount() == 0; }));
    ASSERT_TRUE(Await([&] { return !G_AppTimer->RecordTimerOn(); }));
    EXPECT_EQ(record->icon().cacheKey(), own);
}

// A held call that comes back to the operator starts the recalled-call sound; it plays every 10 s while the
// operator has no call of his own, and stops, with its timer, once the call has been taken back.
TEST_F(WindowCallTimers, ARecalledCallSoundsUntilItIsTakenBack) {
    QTemporaryDir sounds;
    ASSERT_TRUE(sounds.isValid());
    QFile file(sounds.filePath(QStringLiteral("Reverted.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    Qelcfg->WaveLocation = sounds.path();
    FSoundService.emplace(&FSounds);
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    HoldTheClock();
    const auto played = [&] {
        return std::count(FSounds.Played.begin(), FSounds.Played.end(), QStringLiteral("open Reverted.wav"));
    };

    // A call on hold that has not come back stays quiet, and stays listed throughout.
    const windowtest::CallRecordParts parts;
    Push({CallRecord(
        904, ICDAC_STATUS_QUEUED,
        {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960904"}},
        parts.HeldInServiceQueue)});
    ASSERT_TRUE(Await([&] { return panels.CallProgress().rowCount() == 1; }));
    ASSERT_NE(G_AppTimer, nullptr);
    EXPECT_FALSE(G_AppTimer->RevertedPlayTimerOn());

    QJsonObject recalled = parts.HeldInServiceQueue;
    recalled["callData"] = ERC_RECALL;
    recalled["callCause"] = EC_CALL_NOT_ANSWERED;
    Push({CallRecord(
        903, ICDAC_STATUS_QUEUED,
        {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960903"}},
        recalled)});
    ASSERT_TRUE(Await([&] { return panels.CallProgress().rowCount() == 2; }));
    ASSERT_TRUE(Await([&] { return G_AppTimer->RevertedPlayTimerOn(); }));
    EXPECT_EQ(played(), 0);
    for (int64_t expected = 1; expected <= 2; ++expected) {
        FClock->Advance(10000);
        ASSERT_TRUE(Await([&] { return played() == expected; })) << expected;
        FSounds.FinishAll();
    }
    EXPECT_EQ(G_AppTimer->RevertedPlayInterval.load(), 10000);

    // Gone from the list: the next tick finds no call that came back and stops the timer, silently.
    Push({CallRecord(903, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish)});
    ASSERT_TRUE(Await([&] { return panels.CallProgress().rowCount() == 1; }));
    FClock->Advance(10000);
    ASSERT_TRUE(Await([&] { return !G_AppTimer->RevertedPlayTimerOn(); }));
    EXPECT_EQ(played(), 2);
}

// With the site's automatic answering on, calls that come back to an operator without a call of his own
// start the auto-answer timer by themselves, and when it runs out the one whose reason comes first by the
// site's recall priorities is taken back, not the one that came back first: a failed transfer (priority
// 4 by default) comes back before a parked call (3); with the transfer's priority set lowest, the
// transfer is taken back.
struct TRecallPriorityCase {
    int32_t TransferPriority;
    int32_t TakenBack;
};
void PrintTo(const TRecallPriorityCase& c, std::ostream* os) {
    *os << "transfer priority " << c.TransferPriority << ", taken back " << c.TakenBack;
}

class WindowAutoAnswerRecalls : public WindowCallTimers,
                                public testing::WithParamInterface<TRecallPriorityCase> {};

TEST_P(WindowAutoAnswerRecalls, TakesBackTheRecalledCallOfTheFirstPriority) {
    Qelcfg->AutoAnswerCalls = true;
    Qelcfg->AutoAnswerDelay = 3000;
    Qelcfg->AutoAnswerTransferRecallPriority = GetParam().TransferPriority;
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    HoldTheClock();
    Mark();
    ASSERT_NE(G_AppTimer, nullptr);
    ASSERT_FALSE(G_AppTimer->AutoAnswerTimerOn());

    const auto recalled = [](int32_t callID, const char* reason) {
        QJsonObject parts = windowtest::CallRecordParts().Queued;
        parts["packets"] =
            QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", reason}},
                       QJsonObject{{"type", 0}, {"label", "Console_DataAddedBy"}, {"data", "AG0001"}}};
        parts["callData"] = ERC_RECALL;
        parts["callCause"] = EC_CALL_NOT_ANSWERED;
        return CallRecord(callID, ICDAC_STATUS_QUEUED,
                          {{"CallDestinationUnique", "SQ"},
                           {"CallInstigationData", "AG0001"},
                           {"CallCLI", QStringLiteral("0163296%1").arg(callID)}},
                          parts);
    };
    Push({recalled(941, "Transfer")});
    ASSERT_TRUE(Await([&] { return panels.CallProgress().rowCount() == 1; }));
    EXPECT_TRUE(G_AppTimer->AutoAnswerTimerOn()) << "a recall alone starts automatic answering";
    Push({recalled(942, "Parked")});
    ASSERT_TRUE(Await([&] { return panels.CallProgress().rowCount() == 2; }));
    EXPECT_TRUE(Requests().empty()) << Lines().toStdString();

    FClock->Advance(3000);
    ASSERT_TRUE(Await([&] { return Lines().contains(QStringLiteral("98 accept")); }))
        << Lines().toStdString();
    EXPECT_TRUE(Lines().contains(QStringLiteral("98 accept queue=SQ call=%1").arg(GetParam().TakenBack)))
        << Lines().toStdString();
    EXPECT_FALSE(G_AppTimer->AutoAnswerTimerOn());
}

INSTANTIATE_TEST_SUITE_P(Priorities, WindowAutoAnswerRecalls,
                         testing::Values(TRecallPriorityCase{4, 942}, TRecallPriorityCase{0, 941}));

} // namespace

namespace {

// The record image alternates with its recording image at each flash and is put back when the flashing
// stops, also when it stops on the recording image.
TEST(WindowRecordImage, FlashesAndComesBackWhenStopped) {
    const TSessionCallListSource source;
    TCallListModel queued(clkQueueCalls, source), progress(clkHeldCalls, source);
    TWindowCallTimers timers(queued, progress, nullptr);
    QPixmap own(16, 16);
    own.fill(Qt::blue);
    QAction record(QStringLiteral("Record Call"));
    record.setIcon(QIcon(own));
    const qint64 ownKey = record.icon().cacheKey();

    struct Case {
        int Flashes;
        bool RecordingShown;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.Flashes);
        for (int i = 0; i < c.Flashes; ++i)
            timers.ToggleRecordCallImage(&record);
        EXPECT_EQ(timers.RecordImageShown(), c.RecordingShown);
        EXPECT_EQ(record.icon().cacheKey() == ownKey, !c.RecordingShown);
        timers.ResetRecordCallImage(&record);
        EXPECT_FALSE(timers.RecordImageShown());
        EXPECT_EQ(record.icon().cacheKey(), ownKey);
    }
}

} // namespace
