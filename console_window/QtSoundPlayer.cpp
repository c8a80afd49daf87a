#include "console_window/QtSoundPlayer.h"

#include <QApplication>

#ifdef TESMARA_HAVE_QT_MULTIMEDIA
#include <QSoundEffect>
#include <QUrl>
#endif

TQtSoundPlayer::TQtSoundPlayer(QObject* parent) : QObject(parent) {}

TQtSoundPlayer::~TQtSoundPlayer() = default;

void TQtSoundPlayer::Open(const QString& fileName) {
    FOpen = true;
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    if (!FEffect) {
        FEffect = new QSoundEffect(this);
        connect(FEffect, &QSoundEffect::playingChanged, this, [this] { PlayingChanged(); });
    }
    FEffect->setSource(QUrl::fromLocalFile(fileName));
#else
    Q_UNUSED(fileName);
#endif
}

void TQtSoundPlayer::Close() {
    FOpen = false;
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    if (FEffect) FEffect->stop();
#endif
}

void TQtSoundPlayer::Play() {
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    if (FEffect && FOpen) FEffect->play();
#endif
}

void TQtSoundPlayer::Stop() {
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    if (FEffect) FEffect->stop();
#endif
}

bool TQtSoundPlayer::IsPlaying() const {
#ifdef TESMARA_HAVE_QT_MULTIMEDIA
    return FEffect && FEffect->isPlaying();
#else
    return false;
#endif
}

void TQtSoundPlayer::Beep() {
    QApplication::beep();
}

#ifdef TESMARA_HAVE_QT_MULTIMEDIA
void TQtSoundPlayer::PlayingChanged() {
    if (FEffect && !FEffect->isPlaying() && OnCompleted) OnCompleted();
}
#endif
