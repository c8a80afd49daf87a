#pragma once
// The time thread: watches the local wall clock for jumps (a clock change shifts the pending runtime
// events) and drives the elapsed-time displays of calls in progress and queued calls every 5 s.

#include "core/GenTimeChangeDetection.h"
#include "session/threads/SessionThread.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

// The sum of every clock change detected since start, in seconds.
extern std::atomic<int32_t> G_TimeChangeOffsetSeconds;

// One elapsed-time display.
class TTimeObject : public TObject {
public:
    int32_t Interval = 5000;
    uint64_t StartTick = 0;
    uint64_t DueTick = 0;
    int32_t InitialSeconds = 0; // already elapsed when the display started
    int32_t ID = 0;             // the call id
    uint8_t Kind = 0;           // 0 a call in progress, 1 a queued call
    QString Text;               // handed back with kind 1
};

// The displays in due order (all share one interval) and the ids whose display must stop.
class TTimerEventList {
public:
    std::mutex Lock;
    std::deque<std::unique_ptr<TTimeObject>> Items;
    std::set<int32_t> Cancelled;
    // Bumped by every clear, so a display out for its report is not put back after a clear-down.
    uint64_t Generation = 0;
};

using TTimerChangeEvent =
    std::function<void(int32_t id, int32_t minutes, const QString& text, int32_t seconds)>;

class TTimeThread : public TSessionThread {
public:
    explicit TTimeThread(bool start = true);
    ~TTimeThread() override;

    // Assigned by the main window's start-up; called on the main thread.
    TTimerChangeEvent OnCallTimerChange;
    TTimerChangeEvent OnQCallTimerChange;

    // Main thread.
    void AddTimeEvent(int32_t id, int32_t initialSeconds, const QString& text, uint8_t kind);
    void CancelTimeEvent(int32_t id);
    void ClearTimeEvents();
    // Any thread. The thread calls the callbacks under a lock of its own: once a setter has returned, the
    // callback it replaced is not running and will not run again, so its owner may go.
    void SetDebugLog(TDetectionLogEvent callback);
    void SetErrorLog(TDetectionLogEvent callback);

    TTimerEventList& Events() { return FEvents; }
    TTimeChangeDetectionClass& Detection() { return *FDetection; }
    // The display being reported; null otherwise.
    TTimeObject* Current() const { return FCurrent; }

    // One turn of the loop: the next due display, then the clock check against the previous sample.
    // Returns the ms to wait.
    uint64_t Step(uint64_t nowTick, const QDateTime& nowLocal);
    // The first display when due: reported (or dropped when cancelled) and put back 5 s on. False when
    // none was due.
    bool ProcessTimeEvent(uint64_t nowTick);
    // The clock-change handler of the detection.
    void OnOSTimeChange(const QString& eventRef, bool timeForward, int32_t diffSeconds,
                        std::chrono::milliseconds diff, const QDateTime& newTime, const QDateTime& oldTime);

protected:
    void Execute() override;

private:
    void Report(const TTimeObject& item, uint64_t nowTick);

    void Log(TDetectionLogEvent TTimeThread::*callback, TObject* sender, const QString& text);

    TTimerEventList FEvents;
    // The detection's log callbacks, read by the thread and written by the logging set-up.
    std::mutex FLogLock;
    TDetectionLogEvent FDebugLog;
    TDetectionLogEvent FErrorLog;
    std::unique_ptr<TTimeChangeDetectionClass> FDetection;
    QDateTime FPreviousSample;
    TTimeObject* FCurrent = nullptr;
};

// The console's time thread; created by the main window's start-up before the runtime events thread.
extern std::unique_ptr<TTimeThread> G_TimeThread;
