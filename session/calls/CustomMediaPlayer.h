#pragma once
// The console's sound player for the ring, revert and beep sounds. The sound backend sits behind
// ISoundPlayer; the main window picks it. Playing never blocks: a sound counts as playing until the
// backend reports that it ended, which closes the device.

#include "core/Object.h"

#include <QString>

#include <functional>
#include <memory>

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

    std::function<void()> OnCompleted;
};

// Plays nothing: for consoles without a sound backend.
class TNullSoundPlayer : public ISoundPlayer {
public:
    void Open(const QString&) override {}
    void Close() override {}
    void Play() override {}
    void Stop() override {}
    bool IsOpen() const override { return false; }
    bool IsPlaying() const override { return false; }
};

class TCustomMediaPlayer : public TObject {
public:
    // Takes the backend (a null player when none is given) and listens for its completion.
    explicit TCustomMediaPlayer(std::unique_ptr<ISoundPlayer> player = nullptr);
    ~TCustomMediaPlayer() override;
    TCustomMediaPlayer(const TCustomMediaPlayer&) = delete;
    TCustomMediaPlayer& operator=(const TCustomMediaPlayer&) = delete;

    // Plays an existing file unless a sound is playing; an empty name stops the sound playing. The flag
    // is kept for callers; completion is always reported.
    void PlaySound(const QString& fileName, bool flag);

    ISoundPlayer* Player() const { return FPlayer.get(); }

private:
    void PlayerNotify();

    std::unique_ptr<ISoundPlayer> FPlayer;
};
