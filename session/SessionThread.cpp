/*
 * Runs a worker's Execute with a stop flag, an interruptible wait and calls into the main thread.
 * Terminate sets the flag and wakes the worker, which has to check Terminated itself to end.
 */
#include "session/SessionThread.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/SessionLog.h"

#include <chrono>

TSessionThread::TSessionThread() = default;

TSessionThread::~TSessionThread() {
    StopThread();
}

void TSessionThread::Terminate() {
    // Our own flag: it also holds for a thread that was never started or has ended.
    FTerminated.store(true);
    Wake();
}

void TSessionThread::Wake() {
    {
        std::lock_guard guard(FWakeLock);
        // Set under the lock, so a wake cannot slip between a waiter's check and its sleep.
        FWoken = true;
    }
    FWakeSignal.notify_all();
}

bool TSessionThread::TerminateAndWait(uint64_t timeoutMs) {
    Terminate();
    if (!isRunning()) return true;
    // Real time: a test clock that stands still must not make the wait endless.
    static const platform::TSystemClock realClock;
    const bool ended = platform::pumpUntil([this] { return isFinished(); }, timeoutMs, &realClock);
    // Joins the thread, as isFinished can turn true just before it has fully exited.
    if (ended) wait();
    return ended;
}

void TSessionThread::StopThread() {
    if (!isRunning()) return;
    if (!TerminateAndWait()) {
        GP_SessionLogException("TSessionThread.StopThread", QStringLiteral("Thread did not end; waiting"));
        wait();
    }
}

void TSessionThread::WaitForWork(uint64_t ms) {
    std::unique_lock lock(FWakeLock);
    // A wake that came before this call skips the wait.
    if (ms > 0 && !FWoken && !Terminated())
        FWakeSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FWoken || Terminated(); });
    // Consumes the wake; several wakes before this point count as one.
    FWoken = false;
}

void TSessionThread::SynchronizeMain(const std::function<void()>& fn) {
    if (Terminated()) return;
    platform::Synchronize([this, &fn] {
        // Checked again, since termination may come while the call is waiting for the main thread.
        if (!Terminated()) fn();
    });
}

void TSessionThread::run() {
    GP_SessionGuard("TSessionThread.Execute", [this] { Execute(); });
}
