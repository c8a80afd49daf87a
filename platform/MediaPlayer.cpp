/*
 * Drives one media device and keeps the state around it: open or not, last error, last
 * notification. The setters only store values; Open, Play, Stop and Close pick them up, using up
 * the one-shot ones, and pass them to the device. Open must succeed before Play, Stop or Rewind,
 * which otherwise throw through CheckOpen. Device notifications come back through Notified to the
 * player's own OnNotify.
 */
#include "platform/MediaPlayer.h"

#include <array>

namespace platform {

QString MediaDeviceTypeName(TMPDeviceTypes type) {
    static const std::array<const char*, 13> names = {
        "",        "AVIVideo", "CDAudio",   "DAT", "DigitalVideo", "MMMovie",  "Other",
        "Overlay", "Scanner",  "Sequencer", "VCR", "Videodisc",    "WaveAudio"};
    // The names follow the enum order, so dtWaveAudio, value 12, takes the last entry; a value
    // outside the table gives a null string.
    return type < names.size() ? QString::fromLatin1(names[type]) : QString();
}

TNonVisualMediaPlayer::TNonVisualMediaPlayer(std::unique_ptr<IMediaDevice> device)
    : FDevice(std::move(device)) {
    // The callback holds this, so the player must stay at one address while the device can notify.
    if (FDevice) FDevice->OnNotify = [this](TMPNotifyValues value) { Notified(value); };
}

TNonVisualMediaPlayer::~TNonVisualMediaPlayer() {
    if (!FDevice) return;
    // Cleared before closing, so that the device cannot call back into a player being destroyed.
    FDevice->OnNotify = nullptr;
    if (FOpen) FDevice->Close(true, false);
}

bool TNonVisualMediaPlayer::TakeWait(bool fallback) {
    const bool value = FWait.value_or(fallback);
    FWait.reset();
    return value;
}

bool TNonVisualMediaPlayer::TakeNotify(bool fallback) {
    const bool value = FNotify.value_or(fallback);
    FNotify.reset();
    return value;
}

void TNonVisualMediaPlayer::CheckOpen() const {
    if (!FOpen || !FDevice) throw EMCIDeviceError(QStringLiteral("No MCI device open"));
}

void TNonVisualMediaPlayer::Open() {
    if (FOpen) Close();
    // The one-shots are taken before the device check, so a failed Open does not leave them to the
    // next command.
    const bool wait = TakeWait(true), notify = TakeNotify(false);
    if (!FDevice) throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    FError = FDevice->Open(FFileName, MediaDeviceTypeName(FDeviceType), FShareable, wait, notify);
    if (FError != 0) throw EMCIDeviceError(ErrorMessage());
    FOpen = true;
    FCanPlay = FDevice->CanPlay();
}

void TNonVisualMediaPlayer::Close() {
    const bool wait = TakeWait(true), notify = TakeNotify(false);
    if (!FOpen || !FDevice) return;
    FError = FDevice->Close(wait, notify);
    // A refused close leaves the player open, with the device's code in FError.
    if (FError == 0) FOpen = false;
}

uint32_t TNonVisualMediaPlayer::Play() {
    CheckOpen();
    // At the end with no range given, start again from the beginning.
    if (FAutoRewind && !FFrom && !FTo && FDevice->Position() == FDevice->Length()) FDevice->SeekToStart();
    const bool notify = TakeNotify(true), wait = TakeWait(false);
    // Copied and cleared before the device is called, so the range serves one Play even if that
    // fails.
    const auto from = FFrom, to = FTo;
    FFrom.reset();
    FTo.reset();
    FError = FDevice->Play(wait, notify, from, to);
    return FError;
}

uint32_t TNonVisualMediaPlayer::Stop() {
    CheckOpen();
    const bool wait = TakeWait(true), notify = TakeNotify(false);
    FError = FDevice->Stop(wait, notify);
    return FError;
}

void TNonVisualMediaPlayer::Rewind() {
    CheckOpen();
    FError = FDevice->SeekToStart();
}

TMPModes TNonVisualMediaPlayer::GetMode() const {
    return FOpen && FDevice ? FDevice->Mode() : mpNotReady;
}

int64_t TNonVisualMediaPlayer::Length() const {
    return FOpen && FDevice ? FDevice->Length() : 0;
}

int64_t TNonVisualMediaPlayer::Position() const {
    return FOpen && FDevice ? FDevice->Position() : 0;
}

QString TNonVisualMediaPlayer::ErrorMessage() const {
    const QString text = FDevice ? FDevice->ErrorText(FError) : QString();
    return text.isEmpty() ? QStringLiteral("Unknown error code") : text;
}

void TNonVisualMediaPlayer::Notified(TMPNotifyValues value) {
    // Stored first, so that the handler can read it through NotifyValue().
    FNotifyValue = value;
    if (OnNotify) OnNotify(*this);
}

} // namespace platform
