#pragma once
// The media device of the window-less media player on Qt Multimedia: a QMediaPlayer that plays one file
// to the default audio output. Without an audio output device nothing is played (logged once per run)
// and a notified play ends at once, so that whoever waits for the end of a sound is not left waiting.

#include "platform/MediaPlayer.h"

#include <QObject>

#include <functional>

class QMediaPlayer;
class QAudioOutput;

// Chooses Qt's FFmpeg media backend unless one is chosen already: it comes with Qt's multimedia library,
// where the GStreamer backend needs plugins that are not installed with it. Called before any multimedia
// object is made.
void GP_ChooseMediaBackend();
// Whether the machine has an audio output device; the first time it has none, this is logged. Tests
// replace the probe (a null output that counts as present, or none).
bool GP_AudioOutputAvailable();
void GP_SetAudioOutputProbe(std::function<bool()> probe);

class TQtMediaDevice final : public QObject, public platform::IMediaDevice {
public:
    explicit TQtMediaDevice(QObject* parent = nullptr);
    ~TQtMediaDevice() override;

    uint32_t Open(const QString& fileName, const QString& deviceType, bool shareable, bool wait,
                  bool notify) override;
    uint32_t Close(bool wait, bool notify) override;
    uint32_t Play(bool wait, bool notify, std::optional<int64_t> from, std::optional<int64_t> to) override;
    uint32_t Stop(bool wait, bool notify) override;
    uint32_t SeekToStart() override;
    platform::TMPModes Mode() const override;
    int64_t Length() const override;
    int64_t Position() const override;
    // An opened sound file can be played; without an output device its play ends at once.
    bool CanPlay() const override { return true; }
    QString ErrorText(uint32_t code) const override;

    QMediaPlayer* Player() const { return FPlayer; }

    // The device's error codes (those of the media control interface where one fits).
    static constexpr uint32_t kFileNotFound = 275;
    static constexpr uint32_t kCannotPlay = 277;

private:
    void Ended(platform::TMPNotifyValues value);

    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FOutput = nullptr;
    bool FNotifyPending = false;
    std::optional<int64_t> FEndAt;
};
