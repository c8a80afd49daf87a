#pragma once
// The base of the session's worker threads (runtime events, application timer, time thread): a loop
// that waits until woken, terminated or its next due time, the one way those threads run work on the
// main thread, and the shut-down that keeps the main thread's events flowing while it waits.
// The thread itself is a std::thread: its start and end are then visible to the thread-safety checks
// (Qt's own thread end is not, Qt not being built with them).

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TSessionThread {
public:
    explicit TSessionThread(QString name);
    virtual ~TSessionThread();
    TSessionThread(const TSessionThread&) = delete;
    TSessionThread& operator=(const TSessionThread&) = delete;

    const QString& Name() const { return FName; }
    // Starts the loop; once only.
    void Start();
    // Started and its loop not yet ended.
    bool Running() const { return FStarted.load() && !FRunEnded.load(std::memory_order_acquire); }
    // The loop has ended.
    bool Finished() const { return FRunEnded.load(std::memory_order_acquire); }

    // Asks the loop to end and wakes it. Work already on its way to the main thread returns at once.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Wakes the loop early: new work was queued, or a test moved the clock.
    void Wake();

    // On the main thread: Terminate, then process the main thread's events until the loop has ended
    // or timeoutMs of real time have passed. True when the thread is not running any more.
    bool TerminateAndWait(uint64_t timeoutMs = 30000);

protected:
    // The loop; returns when Terminated().
    virtual void Execute() = 0;
    // Blocks until woken, terminated or ms have passed (0 returns at once).
    void WaitForWork(uint64_t ms);
    // Runs fn on the main thread and waits for it; fn is skipped once the thread is terminated. Called
    // by the loop (or, for a thread never started, by the main thread). Never call it while holding a
    // lock the main thread may take.
    void SynchronizeMain(const std::function<void()>& fn);
    // For destructors of derived classes: stops the loop before their members go.
    void StopThread();

private:
    void Run();

    QString FName;
    std::thread FThread;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRunEnded{false};
    std::atomic<uint64_t> FHandOver{0};
    std::function<void()> FMainStep;
    const std::function<void()>* FPendingStep = nullptr;
    std::mutex FWakeLock;
    std::condition_variable FWakeSignal;
    bool FWoken = false;
};
