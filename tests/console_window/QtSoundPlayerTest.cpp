/*
 * Checks that the sound player picks its backend by file name, a sound effect for ".wav" and the
 * media player for another extension, and how playing, stopping and ending show through each. The
 * fixture writes the same silent wave under whatever name a test asks for, so the content plays no
 * part in that choice. Tests that play a sound first replace the audio output probe, which makes
 * the result independent of the machine's devices. The last test leaves the sound player out and
 * drives the media player over the Qt device directly.
 */
#include "console_window/QtSoundPlayer.h"
#include "console_window/QtMediaDevice.h"
#include "platform/Messages.h"
#include "support/TraceLogCapture.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A short silent sound: RIFF/WAVE, PCM, mono, 8000 Hz, 16 bits, 4000 samples (half a second).
QByteArray SilentWave() {
    // Bytes are taken by shifting, lowest first, so the host's byte order doesn't matter: 8000 is
    // 0x1F40 and becomes 40 1F 00 00.
    const auto le32 = [](uint32_t v) {
        const char bytes[] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto le16 = [](uint16_t v) {
        const char bytes[] = {char(v & 0xFF), char(v >> 8)};
        return QByteArray(bytes, 2);
    };
    const uint32_t samples = 4000, dataBytes = samples * 2;
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data header make 36, plus 8000 of samples, 8036 in all.
    QByteArray wave = "RIFF" + le32(36 + dataBytes) + "WAVE";
    // The byte rate and block size must agree with the rest: 8000 samples a second at 2 bytes each
    // give 16000.
    wave += "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    wave += "data" + le32(dataBytes) + QByteArray(int(dataBytes), '\0');
    return wave;
}

struct SoundPlayerFixture : ::testing::Test {
    QTemporaryDir Dir;
    // The file is closed when this returns, so the whole wave is on disk before a player opens it.
    QString Write(const QString& name) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SilentWave());
        return path;
    }
    // The probe is set for the whole process, so it is cleared here, which also happens after a
    // failed assertion.
    void TearDown() override { GP_SetAudioOutputProbe(nullptr); }
};

TEST_F(SoundPlayerFixture, WithoutAnAudioDeviceNothingPlaysTheSoundEndsAndItIsLoggedOnce) {
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(Dir.filePath(QStringLiteral("log"))));
    GP_SetAudioOutputProbe([] { return false; });
    TQtSoundPlayer player;
    int completed = 0;
    player.OnCompleted = [&] { ++completed; };
    for (const QString& name : {QStringLiteral("Ring.wav"), QStringLiteral("Own.snd")}) {
        player.Open(Write(name));
        player.Play();
        // The end arrives through the message loop, so the test has to pump; 30 seconds is only
        // the limit.
        EXPECT_TRUE(platform::pumpUntil([&] { return !player.IsPlaying(); }, 30000)) << name.toStdString();
        if (player.Effect()) {
            EXPECT_FALSE(player.Effect()->isPlaying());
        }
        player.Close();
    }
    // Each file reports its end although nothing was heard, so a caller waiting for completion
    // isn't left hanging.
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(log.Text().count(QStringLiteral("No audio output device: sounds are not played")), 1);
}

TEST_F(SoundPlayerFixture, AWaveFilePlaysThroughTheSoundEffectUntilStopped) {
    GP_SetAudioOutputProbe([] { return true; }); // a null output that counts as a device
    TQtSoundPlayer player;
    int completed = 0;
    player.OnCompleted = [&] { ++completed; };
    const QString ring = Write(QStringLiteral("Ring.wav"));
    player.Open(ring);
    ASSERT_NE(player.Effect(), nullptr);
    EXPECT_EQ(player.Effect()->source(), QUrl::fromLocalFile(ring));
    EXPECT_EQ(player.MediaPlayer(), nullptr);
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.Effect()->isPlaying());
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.Effect()->isPlaying());
    // Stop must not raise OnCompleted, or a caller couldn't tell a cancelled sound from one that
    // ran out.
    EXPECT_EQ(completed, 0); // stopped, not ended
}

TEST_F(SoundPlayerFixture, AnOtherFilePlaysThroughTheMediaPlayer) {
    GP_SetAudioOutputProbe([] { return true; });
    TQtSoundPlayer player;
    player.Open(Write(QStringLiteral("Own.snd")));
    ASSERT_NE(player.MediaPlayer(), nullptr);
    EXPECT_EQ(player.Effect(), nullptr);
    EXPECT_TRUE(player.MediaPlayer()->IsOpen());
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.MediaPlayer()->GetMode(), platform::mpPlaying);
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.MediaPlayer()->GetMode(), platform::mpStopped);
    EXPECT_EQ(player.MediaPlayer()->NotifyValue(), platform::nvAborted);
    player.Close();
    EXPECT_FALSE(player.MediaPlayer()->IsOpen());
}

TEST_F(SoundPlayerFixture, AMissingFileIsRefusedByTheMediaPlayer) {
    TQtSoundPlayer player;
    try {
        player.Open(Dir.filePath(QStringLiteral("Missing.snd")));
        ADD_FAILURE() << "no exception";
    } catch (const platform::EMCIDeviceError& error) {
        EXPECT_EQ(error.Message(), "The specified file was not found.");
    }
    // A refused file leaves the player closed, so the exception leaves no half-open state behind.
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(SoundPlayerFixture, TheMediaDevicePlaysARangeAndReportsItsEnd) {
    GP_SetAudioOutputProbe([] { return true; });
    platform::TNonVisualMediaPlayer player(std::make_unique<TQtMediaDevice>());
    std::vector<platform::TMPNotifyValues> seen;
    // Nothing is pumped before the values are compared, so the notifications have to arrive during
    // the calls themselves.
    player.OnNotify = [&](platform::TNonVisualMediaPlayer& p) { seen.push_back(p.NotifyValue()); };
    player.SetFileName(Write(QStringLiteral("Own.snd")));
    player.Open();
    player.Play();
    // A second play supersedes the first.
    player.Play();
    player.Stop();
    // The second Play ends the first with nvSuperseded and Stop ends the second with nvAborted:
    // one value for each play, in that order.
    EXPECT_EQ(seen, (std::vector<platform::TMPNotifyValues>{platform::nvSuperseded, platform::nvAborted}));
}

} // namespace
