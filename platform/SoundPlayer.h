#pragma once
// Stand-in for the platform's sounds: a sound file played once without waiting (the media player's
// device) and the system's beep (MessageBeep). The window gives the backend that reaches the sound
// card; TNullSoundPlayer plays nothing, for consoles and tests without one.

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Opens the file; may raise.
    virtual void Open(const QString& fileName) = 0;
    virtual void Close() = 0;
    // Starts the sound and returns at once; OnCompleted follows when it has ended.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsPlaying() const = 0;
    // The system's short warning sound, whatever file is open.
    virtual void Beep() = 0;

    std::function<void()> OnCompleted;
};

class TNullSoundPlayer : public ISoundPlayer {
public:
    void Open(const QString&) override {}
    void Close() override {}
    void Play() override {}
    void Stop() override {}
    bool IsOpen() const override { return false; }
    bool IsPlaying() const override { return false; }
    void Beep() override {}
};

// Where the console's sound players get their backend when it is not the sound card's: registered (through
// the service registry) by whoever must hear the console instead, a test with a recording backend.
class ISoundPlayerFactory {
public:
    static constexpr const char* ServiceName = "ISoundPlayerFactory";
    class TAbsent;
    virtual ~ISoundPlayerFactory() = default;
    virtual std::unique_ptr<ISoundPlayer> MakeSoundPlayer() = 0;
};

class ISoundPlayerFactory::TAbsent final : public ISoundPlayerFactory {
public:
    std::unique_ptr<ISoundPlayer> MakeSoundPlayer() override { return std::make_unique<TNullSoundPlayer>(); }
};

} // namespace platform
