/*
 * Keeps three kinds of call timing for the main window. Times reported by the time thread are
 * matched to a call by its id, stored in the call object and shown by refreshing its row, so a
 * call has to be registered with the thread when it arrives and cancelled when it goes. The recall
 * sound and the flashing record image run on the application timer instead: its ticks come in
 * through the console window's routines at the end, and the code here switches those timers on or
 * off and sets the pause between sounds.
 */
#include "console_window/WindowCallTimers.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"

#include "call_handling/CallListRules.h"
#include "call_handling/HeldCallDisplay.h"
#include "core/ExceptionHandling.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/AppTimer.h"
#include "session/threads/TimeThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <mutex>

namespace {

constexpr int32_t kRevertedQuietPeriodMS = 10000;

// The elapsed time as the row painters read it: minutes and seconds of the call, kept within the display
// fields.
void StoreElapsedTime(TCustomQueueCall& call, int32_t minutes, int32_t seconds) {
    // Clamped before the cast, because 65536 minutes would otherwise wrap round to 0.
    call.WaitMinutes = static_cast<uint16_t>(std::clamp(minutes, 0, 65535));
    call.WaitSeconds = static_cast<uint16_t>(std::clamp(seconds, 0, 59));
}

// A call whose recall text the call progress list shows: it came back to the operator.
bool ShowsRecallText(const TCustomQueueCall& call) {
    // Both are needed: a call can have a recall text before its row is displayed.
    return call.Marks.Displayed && !GP_HeldCallRecallText(GP_RecallFactsOf(call)).Text.isEmpty();
}

// The image that stands in for the record image while a call is recorded: a filled red dot.
QIcon RecordingImage(const QIcon& recordImage) {
    // Drawn in the first size the record image offers, or 16 by 16 without one, so the button
    // keeps its layout when the images swap.
    const QList<QSize> sizes = recordImage.availableSizes();
    const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.first();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD0, 0x20, 0x20));
    // A fifth of the width stays free on each side, at least one pixel: a 16 pixel image has a
    // margin of 3 and a dot 10 across.
    const int margin = std::max(1, size.width() / 5);
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

TWindowCallTimers::TWindowCallTimers(TCallListModel& queued, TCallListModel& progress,
                                     std::unique_ptr<platform::ISoundPlayer> backend)
    : FQueued(queued), FProgress(progress), FRevertedPlayer(std::move(backend)) {}

TWindowCallTimers::~TWindowCallTimers() {
    // The thread's callbacks hold a pointer to this object, so they must be taken back before it
    // goes.
    Attach(false);
}

void TWindowCallTimers::Attach(bool attached) {
    if (attached == FAttached || !G_TimeThread) {
        // Without a time thread the flag stays false, so a later call with true still binds once
        // the thread exists. With a thread and no change of state, the flag keeps its value.
        FAttached = attached && G_TimeThread;
        return;
    }
    FAttached = attached;
    // The thread reports on the main thread, where this runs: no report is under way while they change.
    if (attached) {
        G_TimeThread->OnCallTimerChange = [this](int32_t id, int32_t minutes, const QString&,
                                                 int32_t seconds) { TimerChangeEvent(id, minutes, seconds); };
        G_TimeThread->OnQCallTimerChange = [this](int32_t id, int32_t minutes, const QString& queueRef,
                                                  int32_t seconds) {
            QCallTimerChangeEvent(id, minutes, queueRef, seconds);
        };
    } else {
        G_TimeThread->OnCallTimerChange = nullptr;
        G_TimeThread->OnQCallTimerChange = nullptr;
    }
}

void TWindowCallTimers::AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) {
    if (G_TimeThread) G_TimeThread->AddTimeEvent(callID, std::max(queuedSeconds, 0), queueRef, 1);
}

void TWindowCallTimers::CancelQueuedCallTime(int32_t callID) {
    if (G_TimeThread) G_TimeThread->CancelTimeEvent(callID);
}

void TWindowCallTimers::HeldRowChanged(int32_t callID, TCallRowMode mode) {
    if (!G_TimeThread) return;
    if (mode == crmAdd) {
        // The row must already be in the list when the add is reported, as the waited seconds are
        // read from its call. If no queue call is found there, counting starts at 0.
        const auto* call = dynamic_cast<const TCustomQueueCall*>(FProgress.CallAt(FProgress.RowOf(callID)));
        G_TimeThread->AddTimeEvent(callID, call ? std::max(call->QueuedSeconds, 0) : 0, QString(), 0);
    } else if (mode == crmRemove) {
        G_TimeThread->CancelTimeEvent(callID);
    }
}

void TWindowCallTimers::TimerChangeEvent(int32_t callID, int32_t minutes, int32_t seconds) {
    GP_CatchLogContinue("TConsoleForm.TimerChangeEvent", [&] {
        const int32_t row = FProgress.RowOf(callID);
        auto* call = dynamic_cast<TCustomQueueCall*>(FProgress.CallAt(row));
        // A report can arrive after the row has gone; it is dropped.
        if (!call) return;
        StoreElapsedTime(*call, minutes, seconds);
        FProgress.UpdateRow(callID, crmRefresh);
    });
}

void TWindowCallTimers::QCallTimerChangeEvent(int32_t callID, int32_t minutes, const QString&,
                                              int32_t seconds) {
    GP_CatchLogContinue("TConsoleForm.QCallTimerChangeEvent", [&] {
        // The call is found by its id, whichever queue is shown: a report for a call of a queue not shown
        // keeps the call's own time right and repaints no row.
        std::unique_lock<std::recursive_mutex> lock;
        // Declared outside the condition so that the lock lasts to the end of the block: the call
        // must not leave the queues between the lookup and the writing of its time.
        if (G_QueuesList) lock = std::unique_lock(G_QueuesList->CallsLock);
        auto* call = dynamic_cast<TCustomQueueCall*>(FQueued.CallAt(FQueued.RowOf(callID)));
        if (!call && G_QueuesList) call = G_QueuesList->AllQueues->QueueCalls.FindCall(callID);
        if (!call) return;
        StoreElapsedTime(*call, minutes, seconds);
        FQueued.UpdateRow(callID, crmRefresh);
    });
}

QString TWindowCallTimers::RevertedSoundFile() {
    const QString own = G_DBUserPreferences ? G_DBUserPreferences->RevertedWaveFile : QString();
    // The operator's file needs all three: the site's permission, a name, and a file that exists
    // now. A deleted file therefore falls back to the standard sound.
    if (Qelcfg && Qelcfg->AllowBrowseForWaveFile && !own.isEmpty() && QFileInfo(own).isFile()) return own;
    return QDir(Qelcfg ? QString(Qelcfg->WaveLocation) : QString()).filePath(QStringLiteral("Reverted.wav"));
}

void TWindowCallTimers::ExecRevertedPlayTimer(int32_t activeCallCount) {
    GP_CatchLogContinue("TConsoleForm.ExecRevertedPlayTimer", [&] {
        // Without loaded preferences the ring counts as switched on.
        if (G_DBUserPreferences && !G_DBUserPreferences->RevertedRingOn) return;
        const bool available = G_LocalEnvironment && G_LocalEnvironment->IsAvailable();
        const bool noTones = G_DBUserPreferences && G_DBUserPreferences->NoTones;
        // The no-tones preference silences the sound only while the operator is unavailable; an
        // available operator hears it regardless.
        if ((!available && noTones) || !G_ServiceQueueList || G_ServiceQueueList->GetCount() == 0) return;
        const TQCallPriorityList& calls = G_ServiceQueueList->ServiceCalls;
        bool recalled = false;
        // One recalled call is enough, since the sound is the same for any number of them.
        for (int32_t i = 0; i < calls.Count() && !recalled; ++i)
            recalled = calls.Items(i) && ShowsRecallText(*calls.Items(i));
        if (!recalled) {
            if (G_AppTimer) G_AppTimer->SetRevertedPlayTimerState(false);
            return;
        }
        // A missing file is passed by without a word.
        FRevertedPlayer.PlaySound(RevertedSoundFile(), true);
        // Set anew on every sound, so the pace follows the operator: 10000 ms between sounds with
        // no active call, the configured beep interval during one.
        if (G_AppTimer)
            G_AppTimer->RevertedPlayInterval =
                activeCallCount == 0 ? kRevertedQuietPeriodMS : G_AppTimer->BeepInterval.load();
    });
}

void TWindowCallTimers::ToggleRecordCallImage(QAction* record) {
    if (!record) return;
    if (FRecordAction != record) {
        // The old action gets its own image back before the new one is remembered. This also
        // clears the shown flag, so the toggle below starts the new action with the recording
        // image.
        ResetRecordCallImage(FRecordAction);
        FRecordAction = record;
        // Read only when the action changes. Reading it on every tick would pick up the red dot as
        // the action's own image.
        FRecordIcon = record->icon();
    }
    FRecordingShown = !FRecordingShown;
    record->setIcon(FRecordingShown ? RecordingImage(FRecordIcon) : FRecordIcon);
}

void TWindowCallTimers::ResetRecordCallImage(QAction* record) {
    // The icon is restored only on the action whose image was saved; for another action just the
    // flag is cleared.
    if (record && FRecordAction == record && FRecordingShown) record->setIcon(FRecordIcon);
    FRecordingShown = false;
}

void TWindowCallTimers::ApplyRecordingIndicator(TRecordingIndicator indicator) {
    // Any indicator other than start stops the timer. The image is left as it is;
    // ResetRecordCallImage puts it back.
    if (G_AppTimer) G_AppTimer->SetRecordTimerState(indicator == riStart);
}

// ---- The window's timer routines -------------------------------------------------------------------------

void TConsoleWindow::ExecRevertedPlayTimer() {
    // The count of active calls passed here decides the pause before the next sound.
    if (FCallPanels) FCallPanels->Timers().ExecRevertedPlayTimer(ActiveCallCount());
}

void TConsoleWindow::ToggleRecordCallImage() {
    if (FCallPanels) FCallPanels->Timers().ToggleRecordCallImage(Actions().Action("CallControlRecordAction"));
}

void TConsoleWindow::ResetRecordCallImage() {
    if (FCallPanels) FCallPanels->Timers().ResetRecordCallImage(Actions().Action("CallControlRecordAction"));
}
