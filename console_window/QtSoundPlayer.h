#pragma once
// The sound backend of the window: the system's beep through the application, and a sound file through
// a Qt sound effect where Qt's multimedia module was found when the console was configured (without it
// files play nothing). The effect is made when the first file opens, so that a console that plays no
// file never opens an audio device.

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

private:
    bool FOpen = false;
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    // Reports the end of a sound: the device closes then.
    void PlayingChanged();
    QSoundEffect* FEffect = nullptr; // a child, made on first use
#endif
};
