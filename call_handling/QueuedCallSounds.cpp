/*
 * Chooses which sound a waiting call makes, and whether it makes one, from the operator's
 * availability, his preferences and his own calls. The ring tick does the main work: it rings
 * while he has no call, otherwise beeps once and starts the beep timer, whose ticks carry on from
 * there. Showing a call of his own silences the player and restarts a running ring timer. The
 * state shared between these steps is the pair of timers in G_AppTimer.
 */
#include "call_handling/QueuedCallSounds.h"

#include "core/ExceptionHandling.h"
#include "session/calls/CallsServices.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/AppTimer.h"
#include "session/ui/CallsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool OperatorAvailable() {
    return G_LocalEnvironment && G_LocalEnvironment->IsAvailable();
}

bool NoTones() {
    return G_DBUserPreferences && G_DBUserPreferences->NoTones;
}

// Missing preferences mean ringing is on, whereas NoTones reads them as tones allowed; both
// defaults favour an audible call.
bool QueuedRingOn() {
    return !G_DBUserPreferences || G_DBUserPreferences->QueuedRingOn;
}

bool CallsWait() {
    const TQueuesList* queues = G_QueuesList;
    // The count is tested first, so AllQueues is touched only when the list holds a queue.
    return queues && queues->GetCount() > 0 && queues->AllQueues->QueueCalls.Count() > 0;
}

} // namespace

TQueuedCallSounds::TQueuedCallSounds(std::unique_ptr<platform::ISoundPlayer> backend)
    : FPlayer(std::move(backend)) {}

QString TQueuedCallSounds::QueuedSoundFile(const QString& name) {
    const QString own = G_DBUserPreferences ? G_DBUserPreferences->QueuedWaveFile : QString();
    // The operator's file replaces whichever name was asked for, so ring and beep then sound the
    // same. A file that has since been deleted fails isFile and the named one is used.
    if (Qelcfg && Qelcfg->AllowBrowseForWaveFile && !own.isEmpty() && QFileInfo(own).isFile()) return own;
    return QDir(Qelcfg ? QString(Qelcfg->WaveLocation) : QString()).filePath(name);
}

void TQueuedCallSounds::ExecRingTimer() {
    GP_CatchLogContinue("TConsoleForm.ExecRingTimer", [&] {
        // Unavailable with tones off, the operator hears no waiting call.
        if ((!OperatorAvailable() && NoTones()) || !QueuedRingOn() || !CallsWait()) return;
        const ICallListCounts* lists = GP_Service<ICallsHost>().CallLists();
        // Missing call lists are treated as having no active call, which leads to the full ring.
        if (!lists || lists->ActiveCallCount() == 0) {
            FPlayer.PlaySound(QueuedSoundFile(QStringLiteral("Ring.wav")), true);
            return;
        }
        // On a call the operator gets one beep now, and the beep timer's after it.
        if (G_AppTimer && G_AppTimer->BeepTimerOn()) return;
        FPlayer.PlaySound(QueuedSoundFile(QStringLiteral("Beep.wav")), true);
        // From now on the test above ends each ring tick made during a call, so the two timers do
        // not both beep.
        if (G_AppTimer) G_AppTimer->SetBeepTimerState(true);
    });
}

void TQueuedCallSounds::ExecBeepTimer() {
    GP_CatchLogContinue("TConsoleForm.ExecBeepTimer", [&] {
        // Stricter than the ring tick: being unavailable or having tones off is each enough for
        // silence here, where the ring tick needs both.
        if (!OperatorAvailable() || NoTones() || !QueuedRingOn()) return;
        FPlayer.PlaySound(QueuedSoundFile(QStringLiteral("Beep.wav")), true);
    });
}

void TQueuedCallSounds::QueuedCallShown() {
    GP_CatchLogContinue("GP_UpdateCallDisplay", [&] {
        if (!OperatorAvailable() && !NoTones()) FPlayer.Player()->Beep();
    });
}

void TQueuedCallSounds::OwnCallShown() {
    GP_CatchLogContinue("GP_UpdateCallDisplay", [&] {
        // Remembered so that a ring timer that was off stays off; only a running one is switched
        // off and on again.
        const bool ringing = G_AppTimer && G_AppTimer->RingTimerOn();
        if (ringing) G_AppTimer->SetRingTimerState(false);
        Stop();
        if (ringing) G_AppTimer->SetRingTimerState(true);
    });
}

void TQueuedCallSounds::Stop() {
    FPlayer.PlaySound(QString(), false);
}
