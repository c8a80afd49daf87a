// The application timer as the running window uses it against the simulated CT server: the end of the
// dial box's wait for a second request, automatic answering and the ring of waiting calls all come from
// the timer the start-up made, and reach the window's routines and message handlers.

#include "ReadyOperatorWindow.h"

#include "console_window/CallPanels.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "platform/fake/RecordingSoundPlayer.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

// Hands the window's sound players a backend that writes down what it is asked.
class TRecordingSounds final : public platform::ISoundPlayerFactory {
public:
    std::unique_ptr<platform::ISoundPlayer> MakeSoundPlayer() override {
        return std::make_unique<platformtest::RecordingSoundPlayer>(Played);
    }
    std::vector<QString> Played;
};

class AppTimerWindow : public windowtest::ReadyOperatorWindow {
protected:
    // What the window's sounds played; the players made while it is registered outlive the test's body.
    TRecordingSounds FSounds;
    std::optional<TScopedService<platform::ISoundPlayerFactory>> FSoundService;

    // A queued call in the operator's queue "Q1".
    void PushQueuedCall(int32_t callID) {
        Push({CallRecord(callID, ICDAC_STATUS_QUEUED,
                         {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                         windowtest::CallRecordParts().Queued)});
    }
};

// Enter in the dial box with the connected call selected only arms the wait for a second request; no
// second one comes, and when the timer's wait is over the call is transferred as a consultation.
TEST_F(AppTimerWindow, ADialBoxEnterWithoutASecondRequestBecomesAConsultation) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    auto* dialBox = qobject_cast<QLineEdit*>(window.Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    Push({CallRecord(890, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960890"}},
                     windowtest::CallRecordParts().OnLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    Push({CallRecord(890, ICDAC_STATUS_CONNECTED, {}, windowtest::CallRecordParts().OnLine)});
    const TCallListModel& rows = panels.CurrentCalls();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return rows.data(rows.index(0)).toString().endsWith(strTALKING_TEXT); }, kStepWaitMs));
    Mark();

    dialBox->setFocus();
    QTest::keyClicks(dialBox, QStringLiteral("7004"));
    QTest::keyClick(dialBox, Qt::Key_Return);
    EXPECT_TRUE(window.WaitForBlindXFer());
    ASSERT_NE(G_AppTimer, nullptr);
    EXPECT_TRUE(G_AppTimer->BlindXFerTimerOn());
    EXPECT_TRUE(Requests().empty()) << Lines().toStdString();

    ASSERT_TRUE(AwaitRequestCount(1)) << "the wait never ended";
    EXPECT_FALSE(window.WaitForBlindXFer());
    EXPECT_FALSE(G_AppTimer->BlindXFerTimerOn());
    EXPECT_EQ(requestlines::DescribeRequests(Requests()),
              windowtest::ExpectedLines(QStringLiteral("consultation_after_wait.requests")));
}

// With the site's automatic answering on, a call that comes into the queue of an available operator
// without a call is accepted once the auto-answer delay has passed, with nobody touching the window.
TEST_F(AppTimerWindow, AutomaticAnsweringAcceptsAQueuedCallAfterTheDelay) {
    Qelcfg->AutoAnswerCalls = true;
    Qelcfg->AutoAnswerDelay = 300;
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    Mark();

    PushQueuedCall(892);
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_NE(G_AppTimer, nullptr);
    EXPECT_TRUE(G_AppTimer->AutoAnswerTimerOn());

    ASSERT_TRUE(AwaitRequestCount(1)) << "the queued call was never answered";
    EXPECT_EQ(Lines(), QStringLiteral("98 accept queue=Q1 call=892"));
    EXPECT_FALSE(G_AppTimer->AutoAnswerTimerOn()) << "the timer switches itself off after answering";
}

// A call waiting while the operator has none rings: the running ring timer plays "Ring.wav" from the
// configured sound folder.
TEST_F(AppTimerWindow, AQueuedCallRingsWhileTheOperatorHasNoCall) {
    QTemporaryDir sounds;
    ASSERT_TRUE(sounds.isValid());
    for (const char* name : {"Ring.wav", "Beep.wav"}) {
        QFile file(sounds.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    Qelcfg->WaveLocation = sounds.path();
    Qelcfg->RingDelay = 1000;
    FSoundService.emplace(&FSounds);
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_NE(G_AppTimer, nullptr);
    ASSERT_EQ(G_AppTimer->RingInterval.load(), 1000);
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    EXPECT_TRUE(FSounds.Played.empty()) << "nothing rings before a call waits";

    PushQueuedCall(893);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return std::find(FSounds.Played.begin(), FSounds.Played.end(), "open Ring.wav") !=
                   FSounds.Played.end();
        },
        kStepWaitMs));
    const auto ring = std::find(FSounds.Played.begin(), FSounds.Played.end(), "open Ring.wav");
    ASSERT_NE(ring + 1, FSounds.Played.end());
    EXPECT_EQ(*(ring + 1), "play");
    EXPECT_EQ(std::count(FSounds.Played.begin(), FSounds.Played.end(), "open Beep.wav"), 0);
}

} // namespace
