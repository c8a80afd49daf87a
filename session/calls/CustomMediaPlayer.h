#pragma once
// The console's sound player for the ring, revert and beep sounds. The sound backend sits behind
// platform::ISoundPlayer; the main window picks it. Playing never blocks: a sound counts as playing until the
// backend reports that it ended, which closes the device.

#include "core/Object.h"
#include "platform/SoundPlayer.h"

#include <QString>

#include <memory>

class TCustomMediaPlayer : public TObject {
public:
    // Takes the backend (a null player when none is given) and listens for its completion.
    explicit TCustomMediaPlayer(std::unique_ptr<platform::ISoundPlayer> player = nullptr);
    ~TCustomMediaPlayer() override;
    TCustomMediaPlayer(const TCustomMediaPlayer&) = delete;
    TCustomMediaPlayer& operator=(const TCustomMediaPlayer&) = delete;

    // Plays an existing file unless a sound is playing; an empty name stops the sound playing. The flag
    // is kept for callers; completion is always reported.
    void PlaySound(const QString& fileName, bool flag);

    platform::ISoundPlayer* Player() const { return FPlayer.get(); }

private:
    void PlayerNotify();

    std::unique_ptr<platform::ISoundPlayer> FPlayer;
};
