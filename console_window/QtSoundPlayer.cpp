/*
 * Plays one sound file at a time through one of two backends, chosen by the file's suffix, and
 * reports its end through OnCompleted. Open prepares the backend and Play does nothing until a
 * file is open. FPlaying is the shared state: Play sets it, and the handlers of both backends call
 * Completed only while it is set. Stop and Close clear it first, so a sound that is cut short does
 * not count as completed.
 */
#include "console_window/QtSoundPlayer.h"

#include "console_window/QtMediaDevice.h"
#include "core/ExceptionHandling.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

TQtSoundPlayer::TQtSoundPlayer(QObject* parent) : QObject(parent) {}

TQtSoundPlayer::~TQtSoundPlayer() {
    OnCompleted = nullptr;
}

// Only the last suffix counts, in either case: "ring.WAV" uses the effect, "ring.wav.mp3" the
// media player.
bool TQtSoundPlayer::UsesEffect() const {
    return QFileInfo(FFileName).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
}

void TQtSoundPlayer::Open(const QString& fileName) {
    // Stored first, because UsesEffect reads it.
    FFileName = fileName;
    if (UsesEffect()) {
        if (!FEffect) {
            GP_ChooseMediaBackend();
            FEffect = new QSoundEffect(this);
            connect(FEffect, &QSoundEffect::playingChanged, this, [this] {
                if (!FEffect->isPlaying() && FPlaying) Completed();
            });
            // A file that cannot be decoded ends its sound too.
            connect(FEffect, &QSoundEffect::statusChanged, this, [this] {
                if (FEffect->status() == QSoundEffect::Error && FPlaying) Completed();
            });
        }
        FEffect->setSource(QUrl::fromLocalFile(fileName));
    } else {
        if (!FMedia) {
            auto device = std::make_unique<TQtMediaDevice>(this);
            FMedia = std::make_unique<platform::TNonVisualMediaPlayer>(std::move(device));
            FMedia->OnNotify = [this](platform::TNonVisualMediaPlayer&) {
                // Any notification that arrives while a sound plays ends it, whether it tells of
                // success or failure.
                if (FPlaying) Completed();
            };
        }
        FMedia->SetFileName(fileName);
        FMedia->Open(); // raises for a file that cannot be opened
    }
    FOpen = true;
}

void TQtSoundPlayer::Close() {
    FOpen = false;
    FPlaying = false;
    if (FEffect) FEffect->stop();
    if (FMedia) FMedia->Close();
}

void TQtSoundPlayer::Play() {
    if (!FOpen) return;
    FPlaying = true;
    // The effect stays alive after another kind of file is opened, so its existence alone does not
    // show that it holds the current file.
    if (FEffect && UsesEffect()) {
        if (!GP_AudioOutputAvailable()) {
            // Nothing to play on: the sound ends at once, after the caller has returned.
            QTimer::singleShot(0, this, [self = QPointer<TQtSoundPlayer>(this)] {
                // FPlaying is looked at again because Stop or Close may have come before the
                // timer.
                if (self && self->FPlaying) self->Completed();
            });
            return;
        }
        FEffect->play();
    } else if (FMedia) {
        FMedia->Play();
    }
}

void TQtSoundPlayer::Stop() {
    FPlaying = false;
    if (FEffect) FEffect->stop();
    if (FMedia && FMedia->IsOpen()) FMedia->Stop();
}

bool TQtSoundPlayer::IsPlaying() const {
    return FPlaying;
}

void TQtSoundPlayer::Beep() {
    QApplication::beep();
}

void TQtSoundPlayer::Completed() {
    // Cleared before the callback, so that the callback can start the next sound.
    FPlaying = false;
    if (OnCompleted) OnCompleted();
}
