// The sounds of waiting calls against the simulated CT server: the calls wait in the operator's queues as
// the call event hub files them, and a recording sound backend shows what is played.

#include "CallEventHubFlow.h"
#include "platform/fake/RecordingSoundPlayer.h"

#include "call_handling/QueuedCallSounds.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QTemporaryDir>

namespace sessiontest {
namespace {

class QueuedCallSoundsFlow : public CallEventHubFlow {
protected:
    void SetUp() override {
        CallEventHubFlow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(FSounds.isValid());
        for (const char* name : {"Ring.wav", "Beep.wav", "Own.wav"}) {
            QFile file(FSounds.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        FOldLocation = Qelcfg->WaveLocation;
        Qelcfg->WaveLocation = FSounds.path();
    }
    void TearDown() override {
        if (Qelcfg) {
            Qelcfg->WaveLocation = FOldLocation;
            Qelcfg->AllowBrowseForWaveFile = false;
        }
        if (G_DBUserPreferences) {
            G_DBUserPreferences->NoTones = false;
            G_DBUserPreferences->QueuedRingOn = true;
            G_DBUserPreferences->QueuedWaveFile.clear();
        }
        CallEventHubFlow::TearDown();
    }

    // One call waits in Q1 (or none).
    void SetWaiting(bool waiting) {
        if (waiting && !Queues().GetQueuedCall(700))
            PushAndSettle({HubCallRecord(700, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {},
                                         {{"callCategory", ICDAC_CATEGORY_ICD}})});
        if (!waiting && Queues().GetQueuedCall(700)) Queues().DeleteCall("Q1", nullptr, 700);
    }
    QString OwnFile() const { return FSounds.filePath("Own.wav"); }

private:
    QTemporaryDir FSounds;
    QString FOldLocation;
};

// The ring timer rings while calls wait and the operator may hear them: "Ring.wav" with no call of the
// operator's, else one "Beep.wav" that starts the beep timer, and nothing while that runs. The beep timer
// beeps only for an available operator with tones on. The operator's own file takes the place of both
// where allowed.
TEST_F(QueuedCallSoundsFlow, WaitingCallsRingOrBeepAsTheOperatorHearsThem) {
    enum TTick { kRing, kBeep };
    struct Row {
        const char* What;
        TTick Tick;
        bool Available, NoTones, RingOn, Waiting;
        int32_t OwnCalls;
        bool BeepTimerBefore;
        bool OwnFile;
        std::vector<QString> Played;
        bool BeepTimerAfter;
    };
    const std::vector<QString> ring{"open Ring.wav", "play"}, beep{"open Beep.wav", "play"}, none;
    const Row rows[] = {
        {"idle, a call waits", kRing, true, false, true, true, 0, false, false, ring, false},
        {"on a call, a call waits", kRing, true, false, true, true, 1, false, false, beep, true},
        {"on a call, the beep timer runs", kRing, true, false, true, true, 1, true, false, none, true},
        {"no call waits", kRing, true, false, true, false, 0, false, false, none, false},
        {"waiting calls not to ring", kRing, true, false, false, true, 0, false, false, none, false},
        {"unavailable with tones off", kRing, false, true, true, true, 0, false, false, none, false},
        {"unavailable with tones on", kRing, false, false, true, true, 0, false, false, ring, false},
        {"available with tones off", kRing, true, true, true, true, 0, false, false, ring, false},
        {"the operator's own file",
         kRing,
         true,
         false,
         true,
         true,
         0,
         false,
         true,
         {"open Own.wav", "play"},
         false},
        {"the beep, available", kBeep, true, false, true, true, 1, true, false, beep, true},
        {"the beep, tones off", kBeep, true, true, true, true, 1, true, false, none, true},
        {"the beep, unavailable", kBeep, false, false, true, true, 1, true, false, none, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        G_LocalEnvironment->AgentStatus = row.Available ? 2 : 0;
        G_DBUserPreferences->NoTones = row.NoTones;
        G_DBUserPreferences->QueuedRingOn = row.RingOn;
        Qelcfg->AllowBrowseForWaveFile = row.OwnFile;
        G_DBUserPreferences->QueuedWaveFile = OwnFile();
        ASSERT_NO_FATAL_FAILURE(SetWaiting(row.Waiting));
        SetCurrentCalls(row.OwnCalls);
        G_AppTimer->SetBeepTimerState(row.BeepTimerBefore);
        std::vector<QString> played;
        TQueuedCallSounds sounds(std::make_unique<platformtest::RecordingSoundPlayer>(played));
        if (row.Tick == kRing)
            sounds.ExecRingTimer();
        else
            sounds.ExecBeepTimer();
        EXPECT_EQ(played, row.Played);
        EXPECT_EQ(G_AppTimer->BeepTimerOn(), row.BeepTimerAfter);
    }
    G_AppTimer->SetBeepTimerState(false);
    SetWaiting(false);
}

// A waiting call shown while the operator is unavailable beeps once, unless tones are off; the operator's
// own call stops the ring and starts the ring period again; the sound stops when no call waits.
TEST_F(QueuedCallSoundsFlow, TheSoundBeepsForAShownCallAndStopsWhenAnswered) {
    std::vector<QString> played;
    auto owned = std::make_unique<platformtest::RecordingSoundPlayer>(played);
    platformtest::RecordingSoundPlayer& player = *owned;
    TQueuedCallSounds sounds(std::move(owned));
    struct Row {
        bool Available, NoTones, Beeps;
    };
    for (const Row row : {Row{false, false, true}, Row{false, true, false}, Row{true, false, false}}) {
        G_LocalEnvironment->AgentStatus = row.Available ? 2 : 0;
        G_DBUserPreferences->NoTones = row.NoTones;
        played.clear();
        sounds.QueuedCallShown();
        EXPECT_EQ(played, row.Beeps ? std::vector<QString>{"beep"} : std::vector<QString>{})
            << "available " << row.Available << " tones off " << row.NoTones;
    }

    G_LocalEnvironment->AgentStatus = 2;
    G_DBUserPreferences->NoTones = false;
    ASSERT_NO_FATAL_FAILURE(SetWaiting(true));
    G_AppTimer->SetRingTimerState(true);
    played.clear();
    sounds.ExecRingTimer();
    ASSERT_TRUE(player.IsPlaying());
    sounds.OwnCallShown();
    EXPECT_EQ(played, (std::vector<QString>{"open Ring.wav", "play", "stop"}));
    EXPECT_TRUE(G_AppTimer->RingTimerOn()) << "the ring period starts again";
    sounds.Stop();
    EXPECT_EQ(played.size(), 3u) << "nothing plays: nothing more to stop";
    G_AppTimer->SetRingTimerState(false);
    SetWaiting(false);
}

} // namespace
} // namespace sessiontest
