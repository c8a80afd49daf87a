/*
 * Plays one file through a QMediaPlayer and turns the player's signals into the notifications of a
 * media device. Play records whether its caller wants to hear of the end. The signal handlers, a
 * following Play, Stop or Close then report that end through Ended, which lets one report through
 * for each notified play. The free functions choose the backend and find out whether there is an
 * output device; the backend has to be chosen before Qt Multimedia is first used.
 */
#include "console_window/QtMediaDevice.h"

#include "core/LoggingFrontEnd.h"
#include "platform/Messages.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

// An empty function means that the real devices are asked. As a static inside the function it is
// constructed on first use, whatever the order in which other statics are set up.
std::function<bool()>& AudioOutputProbe() {
    static std::function<bool()> probe;
    return probe;
}

std::atomic<bool> G_NoAudioLogged{false};

} // namespace

void GP_ChooseMediaBackend() {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// The devices are looked up anew on each call, so one plugged in later is noticed.
bool GP_AudioOutputAvailable() {
    bool available = false;
    if (AudioOutputProbe()) {
        available = AudioOutputProbe()();
    } else {
        GP_ChooseMediaBackend();
        available = !QMediaDevices::audioOutputs().isEmpty();
    }
    // The exchange sets the flag and returns its old value in one step, so of several threads only
    // one writes the line.
    if (!available && !G_NoAudioLogged.exchange(true))
        GP_WriteTraceLog(
            QStringLiteral("\"TQtSoundPlayer\",\"No audio output device: sounds are not played\""));
    return available;
}

void GP_SetAudioOutputProbe(std::function<bool()> probe) {
    AudioOutputProbe() = std::move(probe);
    // A new probe starts afresh: the next missing device is logged again.
    G_NoAudioLogged = false;
}

TQtMediaDevice::TQtMediaDevice(QObject* parent) : QObject(parent) {
    GP_ChooseMediaBackend();
    FPlayer = new QMediaPlayer(this);
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) Ended(platform::nvSuccessful);
        if (status == QMediaPlayer::InvalidMedia) Ended(platform::nvFailure);
    });
    // A bad file can raise both this signal and InvalidMedia; Ended passes on only the first.
    connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this] { Ended(platform::nvFailure); });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // The end position is checked only when the player reports its position, so the sound can
        // run slightly past it: with an end of 2000 and reports at 1950 and 2050, it pauses at
        // 2050.
        if (FEndAt && position >= *FEndAt && FPlayer->playbackState() == QMediaPlayer::PlayingState) {
            FPlayer->pause();
            Ended(platform::nvSuccessful);
        }
    });
}

TQtMediaDevice::~TQtMediaDevice() {
    OnNotify = nullptr;
}

void TQtMediaDevice::Ended(platform::TMPNotifyValues value) {
    if (!FNotifyPending) return;
    // Cleared before the callback, which may start another play and so set the flag again.
    FNotifyPending = false;
    if (OnNotify) OnNotify(value);
}

uint32_t TQtMediaDevice::Open(const QString& fileName, const QString& /*deviceType*/, bool /*shareable*/,
                              bool wait, bool notify) {
    if (!QFileInfo(fileName).isFile()) return kFileNotFound;
    // The output is made once, at the first open that finds a device, and kept for later files.
    if (GP_AudioOutputAvailable() && !FOutput) {
        FOutput = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        FPlayer->setAudioOutput(FOutput);
    }
    FPlayer->setSource(QUrl::fromLocalFile(fileName));
    // Events are handled while the file loads, for at most 5 seconds; after that the player's
    // error state decides the result.
    if (wait)
        platform::pumpUntil([this] { return FPlayer->mediaStatus() != QMediaPlayer::LoadingMedia; }, 5000);
    if (FPlayer->error() != QMediaPlayer::NoError) return kCannotPlay;
    if (notify && OnNotify) OnNotify(platform::nvSuccessful);
    return 0;
}

uint32_t TQtMediaDevice::Close(bool /*wait*/, bool notify) {
    // The running play is reported as aborted before the player stops, so that no signal from
    // stopping can report it otherwise. With notify set, the success of the close itself follows
    // as a second notification.
    if (FNotifyPending) Ended(platform::nvAborted);
    FPlayer->stop();
    FPlayer->setSource(QUrl());
    if (notify && OnNotify) OnNotify(platform::nvSuccessful);
    return 0;
}

uint32_t TQtMediaDevice::Play(bool wait, bool notify, std::optional<int64_t> from,
                              std::optional<int64_t> to) {
    // A play that is still running is superseded by this one.
    if (FNotifyPending) Ended(platform::nvSuperseded);
    // Set before the player starts, since an error can be signalled from within play().
    FNotifyPending = notify;
    FEndAt = to;
    if (!GP_AudioOutputAvailable()) {
        // Nothing to play on: the sound ends at once.
        QTimer::singleShot(0, this, [self = QPointer<TQtMediaDevice>(this)] {
            if (self) self->Ended(platform::nvSuccessful);
        });
        return 0;
    }
    if (from) FPlayer->setPosition(*from);
    FPlayer->play();
    if (FPlayer->error() != QMediaPlayer::NoError) {
        Ended(platform::nvFailure);
        return kCannotPlay;
    }
    if (wait) {
        // The limit is the sound's length plus 5 seconds: 3200 ms gives 8200 ms, and an unknown
        // length of 0 gives 5000 ms. The lower bound of 0 keeps a negative length from becoming a
        // huge unsigned number.
        platform::pumpUntil([this] { return FPlayer->playbackState() != QMediaPlayer::PlayingState; },
                            uint64_t(qMax<qint64>(FPlayer->duration(), 0)) + 5000);
    }
    return 0;
}

uint32_t TQtMediaDevice::Stop(bool /*wait*/, bool notify) {
    if (FNotifyPending) Ended(platform::nvAborted);
    // Pausing keeps the position, so a later Play without a start position goes on from there.
    // Mode reports this paused state as stopped.
    FPlayer->pause();
    if (notify && OnNotify) OnNotify(platform::nvSuccessful);
    return 0;
}

uint32_t TQtMediaDevice::SeekToStart() {
    FPlayer->setPosition(0);
    return 0;
}

platform::TMPModes TQtMediaDevice::Mode() const {
    switch (FPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        return platform::mpPlaying;
    case QMediaPlayer::PausedState:
        return platform::mpStopped;
    case QMediaPlayer::StoppedState:
        break;
    }
    // Stopped with no source, as after Close, means not ready.
    return FPlayer->source().isEmpty() ? platform::mpNotReady : platform::mpStopped;
}

int64_t TQtMediaDevice::Length() const {
    return FPlayer->duration();
}

int64_t TQtMediaDevice::Position() const {
    return FPlayer->position();
}

QString TQtMediaDevice::ErrorText(uint32_t code) const {
    switch (code) {
    case kFileNotFound:
        return QStringLiteral("The specified file was not found.");
    case kCannotPlay:
        return FPlayer->errorString().isEmpty() ? QStringLiteral("The file cannot be played.")
                                                : FPlayer->errorString();
    default:
        return {};
    }
}
