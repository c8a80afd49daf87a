#pragma once
// The sound backend of the window on Qt Multimedia: a wave file (the ring and beep sounds) through a Qt
// sound effect, any other file (an operator's own sound) through the window-less media player, and the
// system's beep through the application. The effect and the player are made when the first file opens,
// so that a console that plays no file never opens an audio device. Without an audio output device
// nothing plays (logged once) and a sound ends at once.

#include "platform/MediaPlayer.h"
#include "platform/SoundPlayer.h"

#include <QObject>

#include <memory>

class QSoundEffect;

class TQtSoundPlayer final : public QObject, public platform::ISoundPlayer {
public:
    explicit TQtSoundPlayer(QObject* parent = nullptr);
    ~TQtSoundPlayer() override;

    void Open(const QString& fileName) override;
    void Close() override;
    void Play() override;
    void Stop() override;
    bool IsOpen() const override { return FOpen; }
    bool IsPlaying() const override;
    void Beep() override;

    // What plays the open file: the effect for a wave file, else the media player (for tests).
    QSoundEffect* Effect() const { return FEffect; }
    platform::TNonVisualMediaPlayer* MediaPlayer() const { return FMedia.get(); }

private:
    void Completed();
    bool UsesEffect() const;

    bool FOpen = false;
    bool FPlaying = false;
    QString FFileName;
    QSoundEffect* FEffect = nullptr; // a child, made on first use
    std::unique_ptr<platform::TNonVisualMediaPlayer> FMedia;
};
