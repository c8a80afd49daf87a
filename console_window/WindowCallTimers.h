#pragma once
// The window's call timers: the elapsed time of every queued call and of every call in progress, which the
// time thread reports every few seconds and the lists show; the sound that repeats while calls that came
// back to the operator wait in the call progress list; and the flashing Record Call image while a call is
// recorded. Main thread.

#include "call_handling/ActionStates.h"
#include "call_lists/CallListModels.h"
#include "session/calls/CustomMediaPlayer.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QAction;

class TWindowCallTimers {
public:
    // queued and progress: the lists the times are shown in; both outlive this object. backend plays the
    // sound of recalled calls (nothing plays without one).
    TWindowCallTimers(TCallListModel& queued, TCallListModel& progress,
                      std::unique_ptr<platform::ISoundPlayer> backend);
    ~TWindowCallTimers();
    TWindowCallTimers(const TWindowCallTimers&) = delete;
    TWindowCallTimers& operator=(const TWindowCallTimers&) = delete;

    // The time thread reports to this window from now on (false: no longer).
    void Attach(bool attached);

    // A queued call entered or left the queues: its wait time is counted from the seconds it has waited.
    void AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef);
    void CancelQueuedCallTime(int32_t callID);
    // A row of the call progress list was added (counted from the seconds the call has already waited in
    // the service queue) or removed (no longer counted). Other modes change nothing.
    void HeldRowChanged(int32_t callID, TCallRowMode mode);

    // The time thread's reports, on the main thread.
    void TimerChangeEvent(int32_t callID, int32_t minutes, int32_t seconds);
    void QCallTimerChangeEvent(int32_t callID, int32_t minutes, const QString& queueRef, int32_t seconds);

    // The application timer's tick for calls that came back: plays the recalled-call sound while such a
    // call is shown, and stops the timer once none is.
    void ExecRevertedPlayTimer(int32_t activeCallCount);
    // The sound file of recalled calls: the operator's own file when allowed and present, else
    // "Reverted.wav" of the sound folder.
    static QString RevertedSoundFile();

    // The Record Call image: the other of its two images, or back to the first.
    void ToggleRecordCallImage(QAction* record);
    void ResetRecordCallImage(QAction* record);
    // Whether the record image now shows its recording image.
    bool RecordImageShown() const { return FRecordingShown; }
    // The recording indicator the action states worked out: the flashing runs while a recorded call is
    // selected.
    static void ApplyRecordingIndicator(TRecordingIndicator indicator);

private:
    TCallListModel& FQueued;
    TCallListModel& FProgress;
    TCustomMediaPlayer FRevertedPlayer;
    bool FAttached = false;
    // The record action's own image, kept while the recording image stands in for it.
    QPointer<QAction> FRecordAction;
    QIcon FRecordIcon;
    bool FRecordingShown = false;
};
