#pragma once
// The sounds of waiting calls: while calls wait in the operator's queues the ring timer rings ("Ring.wav"
// with no call of the operator's, else "Beep.wav" once, after which the beep timer repeats it), a waiting
// call shown while the operator is unavailable beeps once, and the sound stops when the operator answers
// a call or no call waits any more. The files are in the configured sound folder; the operator may pick
// a file of his own where the configuration allows it. Main thread.

#include "session/calls/CustomMediaPlayer.h"

#include <QString>

#include <memory>

class TQueuedCallSounds {
public:
    // Plays through the backend (nothing plays without one).
    explicit TQueuedCallSounds(std::unique_ptr<platform::ISoundPlayer> backend = nullptr);

    // The ring timer's tick: rings or beeps for waiting calls, when the operator hears them.
    void ExecRingTimer();
    // The beep timer's tick: beeps again while calls wait and the operator is available.
    void ExecBeepTimer();
    // A waiting call's row was added or refreshed.
    void QueuedCallShown();
    // The operator's own call is shown (answered, or made): the ring stops and starts its period again.
    void OwnCallShown();
    // No call waits, or the operator has no call left: the sound stops.
    void Stop();

    // The sound file of a waiting call: the operator's own file when allowed and present, else the named
    // file of the sound folder.
    static QString QueuedSoundFile(const QString& name);

private:
    TCustomMediaPlayer FPlayer;
};
