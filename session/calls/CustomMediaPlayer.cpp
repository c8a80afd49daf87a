/*
 * Plays one sound file at a time through a replaceable backend. Exceptions are logged and not
 * passed on, so a sound that fails does not disturb the code that asked for it.
 */
#include "session/calls/CustomMediaPlayer.h"

#include "core/ExceptionHandling.h"

#include <QFileInfo>

TCustomMediaPlayer::TCustomMediaPlayer(std::unique_ptr<platform::ISoundPlayer> player) {
    try {
        FPlayer = player ? std::move(player) : std::make_unique<platform::TNullSoundPlayer>();
        FPlayer->OnCompleted = [this] { PlayerNotify(); };
    } catch (...) {
        GP_LogCaughtException("TCustomMediaPlayer.Create");
    }
}

TCustomMediaPlayer::~TCustomMediaPlayer() {
    try {
        if (FPlayer) {
            // The callback captures this object, so it is taken away before Close; a completion
            // reported while closing then finds nothing to call.
            FPlayer->OnCompleted = nullptr;
            FPlayer->Close();
        }
    } catch (...) {
        GP_LogCaughtException("TCustomMediaPlayer.Destroy");
    }
}

void TCustomMediaPlayer::PlaySound(const QString& fileName, bool flag) {
    Q_UNUSED(flag);
    try {
        if (!FPlayer) return;
        if (fileName.isEmpty()) {
            if (FPlayer->IsOpen() && FPlayer->IsPlaying()) FPlayer->Stop();
            return;
        }
        if (!QFileInfo(fileName).isFile()) return;
        if (FPlayer->IsOpen() && FPlayer->IsPlaying()) return;
        // A device can still be open without playing, for instance after a stop, and is closed
        // before it gets the next file.
        if (FPlayer->IsOpen()) FPlayer->Close();
        FPlayer->Open(fileName);
        FPlayer->Play();
    } catch (...) {
        GP_LogCaughtException("TCustomMediaPlayer.PlaySound");
    }
}

void TCustomMediaPlayer::PlayerNotify() {
    try {
        FPlayer->Close();
    } catch (...) {
        GP_LogCaughtException("TCustomMediaPlayer.PlaySound");
    }
}
