#include "session/threads/SessionThread.h"

#include "core/ExceptionHandling.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/messages/SessionLog.h"

#include <chrono>

TSessionThread::TSessionThread(QString name) : FName(std::move(name)) {
    // Made here, before the thread exists, and reused for every hand-over: the main thread then reads
    // nothing the worker wrote without the release/acquire pair on FHandOver ordering it. (The platform's
    // hand-over orders it anyway; the pair states it in terms the thread-safety checks see, Qt's own
    // locks being invisible to them.)
    FMainStep = [this] {
        FHandOver.load(std::memory_order_acquire);
        try {
            if (FPendingStep && !Terminated()) (*FPendingStep)();
        } catch (...) {
            FHandOver.fetch_add(1, std::memory_order_release);
            throw;
        }
        FHandOver.fetch_add(1, std::memory_order_release);
    };
}

TSessionThread::~TSessionThread() {
    StopThread();
}

void TSessionThread::Start() {
    if (FStarted.exchange(true)) return;
    FThread = std::thread([this] { Run(); });
}

void TSessionThread::Terminate() {
    FTerminated.store(true);
    Wake();
}

void TSessionThread::Wake() {
    {
        std::lock_guard guard(FWakeLock);
        FWoken = true;
    }
    FWakeSignal.notify_all();
}

bool TSessionThread::TerminateAndWait(uint64_t timeoutMs) {
    Terminate();
    if (!FThread.joinable()) return true;
    // Real time: a test clock that stands still must not make the wait endless.
    static const platform::TSystemClock realClock;
    if (!platform::pumpUntil([this] { return Finished(); }, timeoutMs, &realClock)) return false;
    FThread.join(); // the loop has returned: only the thread's exit is left
    return true;
}

void TSessionThread::StopThread() {
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        // The last reference went on the thread itself: it ends by returning from its loop.
        Terminate();
        FThread.detach();
        return;
    }
    if (!TerminateAndWait()) {
        GP_SessionLogException("TSessionThread.StopThread", FName + QStringLiteral(" did not end; waiting"));
        FThread.join();
    }
}

void TSessionThread::WaitForWork(uint64_t ms) {
    std::unique_lock lock(FWakeLock);
    if (ms > 0 && !FWoken && !Terminated())
        FWakeSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FWoken || Terminated(); });
    FWoken = false;
}

void TSessionThread::SynchronizeMain(const std::function<void()>& fn) {
    if (Terminated()) return;
    const std::function<void()>* outer = FPendingStep;
    FPendingStep = &fn;
    struct TRestore {
        TSessionThread* Thread;
        const std::function<void()>* Outer;
        ~TRestore() {
            Thread->FHandOver.load(std::memory_order_acquire);
            Thread->FPendingStep = Outer;
        }
    } restore{this, outer};
    FHandOver.fetch_add(1, std::memory_order_release);
    platform::Synchronize(FMainStep);
}

void TSessionThread::Run() {
    GP_CatchLogContinue("TSessionThread.Execute", [this] { Execute(); });
    FRunEnded.store(true, std::memory_order_release);
}
