/*
 * Checks the player's handling of its device against a fake that writes down each command instead
 * of making a sound. The player turns calls such as Open and Play into device commands, choosing
 * the wait and notify flags and adding a close or a rewind where needed. Tests then compare the
 * recorded texts in order, so an extra command fails them as surely as a missing one. Errors and
 * notifications travel the other way, from the fake through the player to the test.
 */
#include "platform/MediaPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// A device that records each command with its wait and notify flags.
class RecordingMediaDevice final : public IMediaDevice {
public:
    // Refers to the test's own list, so the records outlive the device, which the player owns and
    // destroys.
    explicit RecordingMediaDevice(std::vector<std::string>& calls) : Calls(calls) {}
    uint32_t Open(const QString& fileName, const QString& deviceType, bool shareable, bool wait,
                  bool notify) override {
        // The attempt is recorded even when OpenResult then makes it fail.
        Record("open " + fileName.toStdString() + " type=" + deviceType.toStdString() +
                   (shareable ? " shareable" : ""),
               wait, notify);
        return OpenResult;
    }
    uint32_t Close(bool wait, bool notify) override { return Record("close", wait, notify); }
    uint32_t Play(bool wait, bool notify, std::optional<int64_t> from, std::optional<int64_t> to) override {
        std::string text = "play";
        if (from) text += " from=" + std::to_string(*from);
        if (to) text += " to=" + std::to_string(*to);
        return Record(text, wait, notify);
    }
    uint32_t Stop(bool wait, bool notify) override { return Record("stop", wait, notify); }
    // Carries no flags and moves the position back, so a following Play no longer finds the device
    // at its end.
    uint32_t SeekToStart() override {
        Calls.push_back("seek start");
        At = 0;
        return 0;
    }
    TMPModes Mode() const override { return mpStopped; }
    // With a fixed length of 100, setting At to 100 puts the device at its end. Playing does not
    // move At.
    int64_t Length() const override { return 100; }
    int64_t Position() const override { return At; }
    bool CanPlay() const override { return true; }
    QString ErrorText(uint32_t code) const override {
        // Only 275 has a text; any other code leaves the player to find its own words.
        return code == 275 ? QStringLiteral("File not found") : QString();
    }

    // A flag that is false leaves no trace, so "play" without a suffix means neither waiting nor
    // notifying.
    uint32_t Record(const std::string& text, bool wait, bool notify) {
        Calls.push_back(text + (wait ? " wait" : "") + (notify ? " notify" : ""));
        return 0;
    }
    std::vector<std::string>& Calls;
    uint32_t OpenResult = 0;
    int64_t At = 0;
};

// Members are destroyed in reverse order, so the player goes before Calls and can still record its
// closing command there.
struct MediaPlayerFixture : ::testing::Test {
    std::vector<std::string> Calls;
    RecordingMediaDevice* Device = nullptr;
    std::unique_ptr<TNonVisualMediaPlayer> Player;
    void SetUp() override {
        auto device = std::make_unique<RecordingMediaDevice>(Calls);
        // Taken before the move, as the player becomes the owner. The pointer is valid only while
        // Player lives.
        Device = device.get();
        Player = std::make_unique<TNonVisualMediaPlayer>(std::move(device));
        Player->SetFileName(QStringLiteral("Ring.wav"));
    }
};

TEST_F(MediaPlayerFixture, CommandsWithoutAnOpenDeviceRaise) {
    // Play and Stop share the check for an open device, so both go through the same lines.
    for (auto command : {&TNonVisualMediaPlayer::Play, &TNonVisualMediaPlayer::Stop}) {
        try {
            (Player.get()->*command)();
            ADD_FAILURE() << "no exception";
        } catch (const EMCIDeviceError& error) {
            EXPECT_EQ(error.Message(), "No MCI device open");
        }
    }
    // The player raises before it touches the device.
    EXPECT_TRUE(Calls.empty());
}

TEST_F(MediaPlayerFixture, WaitAndNotifyDefaultsAndOneShotValues) {
    // With nothing set, Open and Stop wait while Play only notifies.
    Player->Open();
    Player->Play();
    Player->Stop();
    // One-shot values apply to the next command alone.
    Player->SetWait(true);
    // Turns off the flag Play would otherwise use. The first Play below is recorded as "play
    // wait", and the second is back to "play notify".
    Player->SetNotify(false);
    Player->Play();
    Player->Play();
    // Close waits by default, so this shows in the record as a bare "close".
    Player->SetWait(false);
    Player->Close();
    EXPECT_EQ(Calls, (std::vector<std::string>{"open Ring.wav type= wait", "play notify", "stop wait",
                                               "play wait", "play notify", "close"}));
    EXPECT_FALSE(Player->IsOpen());
}

TEST_F(MediaPlayerFixture, AWaitSetBeforeOpenIsUsedByOpenAlone) {
    Player->SetWait(false);
    Player->SetDeviceType(dtWaveAudio);
    Player->SetShareable(true);
    Player->Open();
    Player->Play();
    EXPECT_EQ(Calls, (std::vector<std::string>{"open Ring.wav type=WaveAudio shareable", "play notify"}));
}

TEST_F(MediaPlayerFixture, OpeningWhileOpenClosesThePreviousDeviceFirst) {
    Player->Open();
    Player->SetFileName(QStringLiteral("Beep.wav"));
    // The same device object is used again, so it has to be closed before it can take the new
    // file.
    Player->Open();
    EXPECT_EQ(Calls, (std::vector<std::string>{"open Ring.wav type= wait", "close wait",
                                               "open Beep.wav type= wait"}));
}

TEST_F(MediaPlayerFixture, PlayRewindsAtTheEndUnlessARangeIsGiven) {
    Player->Open();
    // The position is at the end, yet the first Play does not rewind because a start was given.
    // That Play uses up both range values; the second finds no range and seeks to the start, and
    // the third is already there.
    Device->At = 100;
    Player->SetStartPos(10);
    Player->SetEndPos(50);
    Player->Play();
    Player->Play();
    Player->Play();
    EXPECT_EQ(Calls, (std::vector<std::string>{"open Ring.wav type= wait", "play from=10 to=50 notify",
                                               "seek start", "play notify", "play notify"}));
}

TEST_F(MediaPlayerFixture, ARefusedOpenRaisesTheDeviceTextAndStaysClosed) {
    Device->OpenResult = 275;
    try {
        Player->Open();
        ADD_FAILURE() << "no exception";
    } catch (const EMCIDeviceError& error) {
        EXPECT_EQ(error.Message(), "File not found");
    }
    EXPECT_FALSE(Player->IsOpen());
    // The device has no text for this code, so the player falls back to its own.
    Device->OpenResult = 9999;
    EXPECT_THROW(Player->Open(), EMCIDeviceError);
    EXPECT_EQ(Player->ErrorMessage(), "Unknown error code");
}

TEST_F(MediaPlayerFixture, NotificationsReachTheEventWithTheirValue) {
    std::vector<TMPNotifyValues> seen;
    Player->OnNotify = [&](TNonVisualMediaPlayer& player) { seen.push_back(player.NotifyValue()); };
    Player->Open();
    // The test plays the device's part here. The player has to store the value before it raises
    // its event, as the handler reads it from the player.
    Device->OnNotify(nvAborted);
    Device->OnNotify(nvSuccessful);
    EXPECT_EQ(seen, (std::vector<TMPNotifyValues>{nvAborted, nvSuccessful}));
}

TEST_F(MediaPlayerFixture, DestroyingTheOpenPlayerClosesTheDeviceWaiting) {
    Player->Open();
    Player.reset();
    // Calls belongs to the fixture and can still be read; Device now points to a destroyed object.
    EXPECT_EQ(Calls.back(), "close wait");
}

} // namespace
