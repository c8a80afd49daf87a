// The window's sounds through Qt Multimedia against the simulated server: a call waiting in the operator's
// queue rings through the real sound backend, which plays "Ring.wav" on a null audio output; without an
// audio device the ring ends at once and the ring timer may ring again.

#include "ReadyOperatorWindow.h"

#include "console_window/CallPanels.h"
#include "console_window/QtMediaDevice.h"
#include "console_window/QtSoundPlayer.h"
#include "core/ServiceRegistry.h"
#include "platform/SoundPlayer.h"
#include "session/threads/AppTimer.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

// Half a second of silence: RIFF/WAVE, PCM, mono, 8000 Hz, 16 bits.
QByteArray QueuedRingWave() {
    const auto le = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    const uint32_t dataBytes = 8000;
    return "RIFF" + le(36 + dataBytes, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
           le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(dataBytes, 4) + QByteArray(int(dataBytes), '\0');
}

// The real backend, kept in view by the test.
class TKeptQtSounds final : public platform::ISoundPlayerFactory {
public:
    std::unique_ptr<platform::ISoundPlayer> MakeSoundPlayer() override {
        auto player = std::make_unique<TQtSoundPlayer>();
        Players.push_back(player.get());
        return player;
    }
    std::vector<TQtSoundPlayer*> Players;
};

class QueuedCallSoundWindow : public windowtest::ReadyOperatorWindow {
protected:
    void TearDown() override {
        ReadyOperatorWindow::TearDown();
        FSoundService.reset();
        GP_SetAudioOutputProbe(nullptr);
    }
    TKeptQtSounds FSounds;
    std::optional<TScopedService<platform::ISoundPlayerFactory>> FSoundService;
};

TEST_F(QueuedCallSoundWindow, AQueuedCallRingsThroughTheSoundEffectOnANullOutput) {
    QTemporaryDir sounds;
    ASSERT_TRUE(sounds.isValid());
    for (const char* name : {"Ring.wav", "Beep.wav"}) {
        QFile file(sounds.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QueuedRingWave());
    }
    int probes = 0;
    GP_SetAudioOutputProbe([&] {
        ++probes;
        return true;
    });
    Qelcfg->WaveLocation = sounds.path();
    Qelcfg->RingDelay = 1000;
    FSoundService.emplace(&FSounds);
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_FALSE(FSounds.Players.empty());
    const auto ringing = [&]() -> TQtSoundPlayer* {
        for (TQtSoundPlayer* player : FSounds.Players)
            if (player->Effect() && player->IsPlaying()) return player;
        return nullptr;
    };
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    for (TQtSoundPlayer* player : FSounds.Players)
        EXPECT_EQ(player->Effect(), nullptr) << "no audio is opened before a call waits";

    Push({CallRecord(894, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                     windowtest::CallRecordParts().Queued)});
    ASSERT_TRUE(platform::pumpUntil([&] { return ringing() != nullptr; }, kStepWaitMs));
    TQtSoundPlayer& player = *ringing();
    EXPECT_EQ(player.Effect()->source(), QUrl::fromLocalFile(sounds.filePath(QStringLiteral("Ring.wav"))));
    EXPECT_TRUE(player.Effect()->isPlaying());
    EXPECT_GE(probes, 1);
    ASSERT_NO_FATAL_FAILURE(Finish());
}

} // namespace
