/*
 * Runs a worker loop that reports call timers to the main thread and watches the local clock for
 * jumps. Each turn of Execute calls Step, which handles at most one due display, then has
 * FDetection check the clock against the previous sample. Displays wait in FEvents, shared with
 * the main thread under its lock: a due one is taken out, reported through SynchronizeMain with
 * the lock released, and put at the back. A detected jump reaches OnOSTimeChange, which adds it to
 * the global offset and passes it to the runtime events thread.
 */
#include "session/threads/TimeThread.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/OleDate.h"
#include "platform/Clock.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/FormsUI.h"

#include <algorithm>

std::atomic<int32_t> G_TimeChangeOffsetSeconds{0};
std::unique_ptr<TTimeThread> G_TimeThread;

namespace {
constexpr uint64_t kDisplayIntervalMS = 5000;
constexpr uint64_t kClockPollMS = 100;

QString FormatTime(const QDateTime& time) {
    return time.toString(QStringLiteral("dd/MM/yy hh:mm:ss.zzz"));
}

// A span shown as the date-time it makes counted from the zero date 30/12/1899, as the log always has.
QString FormatSpan(std::chrono::milliseconds span) {
    // Counting in UTC keeps local clock shifts out of the text: a span of 90 s prints as 30/12/99
    // 00:01:30.000.
    return OleZeroDateTime(Qt::UTC).addMSecs(span.count()).toString(QStringLiteral("dd/MM/yy hh:mm:ss.zzz"));
}
} // namespace

TTimeThread::TTimeThread(bool start)
    : TSessionThread(QStringLiteral("TTimeThread")),
      FDetection(std::make_unique<TTimeChangeDetectionClass>(nullptr)) {
    FDetection->OnTimeChange = [this](TDateTimeEvent*, const QString& eventRef, bool forward, int32_t diffSec,
                                      std::chrono::milliseconds diff, const QDateTime& newTime,
                                      const QDateTime& oldTime) {
        OnOSTimeChange(eventRef, forward, diffSec, diff, newTime, oldTime);
    };
    // Fixed for the detection's life; what they forward to is swapped under the lock.
    FDetection->OnDebug = [this](TObject* sender, const QString& text) {
        Log(&TTimeThread::FDebugLog, sender, text);
    };
    FDetection->OnError = [this](TObject* sender, const QString& text) {
        Log(&TTimeThread::FErrorLog, sender, text);
    };
    // Set before Start because the running loop writes this member too; without a loop, a direct
    // call of Step still has a sample.
    FPreviousSample = platform::Clock().LocalNow();
    if (start) Start();
}

TTimeThread::~TTimeThread() {
    // Must come first: the loop runs this class's Execute and uses its members, which are gone by
    // the time the base destructor runs.
    StopThread();
    ClearTimeEvents();
}

void TTimeThread::AddTimeEvent(int32_t id, int32_t initialSeconds, const QString& text, uint8_t kind) {
    GP_CatchLogContinue("TTimeThread.AddTimeEvent", [&] {
        auto item = std::make_unique<TTimeObject>();
        item->StartTick = platform::GetTickCount64();
        item->DueTick = item->StartTick + kDisplayIntervalMS;
        item->InitialSeconds = initialSeconds;
        item->ID = id;
        item->Kind = kind;
        item->Text = text;
        std::lock_guard guard(FEvents.Lock);
        FEvents.Items.push_back(std::move(item));
    });
}

void TTimeThread::CancelTimeEvent(int32_t id) {
    GP_CatchLogContinue("TTimeThread.CancelTimeEvent", [&] {
        std::lock_guard guard(FEvents.Lock);
        FEvents.Cancelled.insert(id);
    });
}

void TTimeThread::ClearTimeEvents() {
    GP_CatchLogContinue("TTimeThread.ClearTimeEvents", [&] {
        std::lock_guard guard(FEvents.Lock);
        FEvents.Items.clear();
        FEvents.Cancelled.clear();
        ++FEvents.Generation;
    });
}

void TTimeThread::SetDebugLog(TDetectionLogEvent callback) {
    std::lock_guard guard(FLogLock);
    // The swap leaves the old callback in the parameter, which outlives the guard, so its captures
    // are freed after FLogLock is released.
    FDebugLog.swap(callback);
}

void TTimeThread::SetErrorLog(TDetectionLogEvent callback) {
    std::lock_guard guard(FLogLock);
    FErrorLog.swap(callback);
}

void TTimeThread::Log(TDetectionLogEvent TTimeThread::*callback, TObject* sender, const QString& text) {
    // Held while the callback runs, so that a setter waits for it rather than free what it uses.
    std::lock_guard guard(FLogLock);
    if (this->*callback) (this->*callback)(sender, text);
}

bool TTimeThread::ProcessTimeEvent(uint64_t nowTick) {
    std::unique_ptr<TTimeObject> item;
    uint64_t generation = 0;
    {
        std::lock_guard guard(FEvents.Lock);
        if (FEvents.Items.empty() || FEvents.Items.front()->DueTick > nowTick) return false;
        item = std::move(FEvents.Items.front());
        FEvents.Items.pop_front();
        // Erasing uses up the cancellation. An id cancelled during its own report stays in the set
        // until the display next falls due, and is dropped then.
        if (FEvents.Cancelled.erase(item->ID) > 0) return true; // stops unreported
        generation = FEvents.Generation;
    }
    // The events lock must be free here: this waits for the main thread, which takes the same lock
    // to add, cancel or clear, so holding it could deadlock both.
    Report(*item, nowTick);
    // Counted from now, not from the old due time, so a late turn causes no burst: due at 5000 but
    // handled at 5040, it is next due at 10040.
    item->DueTick = nowTick + kDisplayIntervalMS;
    std::lock_guard guard(FEvents.Lock);
    if (generation == FEvents.Generation) FEvents.Items.push_back(std::move(item));
    return true;
}

void TTimeThread::Report(const TTimeObject& item, uint64_t nowTick) {
    SynchronizeMain([&] {
        GP_CatchLogContinue("TTimeThread.ProcessTimeEvent", [&] {
            if (!OnCallTimerChange || !OnQCallTimerChange) return;
            if (IFormsUI* ui = GP_FindService<IFormsUI>(); ui && ui->IsShuttingDown()) return;
            FCurrent = const_cast<TTimeObject*>(&item);
            // Whole seconds since the start, added to those already elapsed: started at tick 1000
            // with 50 s, at tick 16000 it gives 50 + 15 = 65, shown as 1 minute 5 seconds.
            const int64_t elapsed = static_cast<int64_t>((nowTick - item.StartTick) / 1000);
            const int64_t total = item.InitialSeconds + elapsed;
            const auto minutes = static_cast<int32_t>(total / 60);
            const auto seconds = static_cast<int32_t>(total % 60);
            if (item.Kind == 0)
                OnCallTimerChange(item.ID, minutes, QString(), seconds);
            else if (item.Kind == 1)
                OnQCallTimerChange(item.ID, minutes, item.Text, seconds);
        });
        // Outside the inner block, so its early returns pass here as well; the item belongs to
        // ProcessTimeEvent, which may free it after the report.
        FCurrent = nullptr;
    });
}

void TTimeThread::OnOSTimeChange(const QString& eventRef, bool timeForward, int32_t diffSeconds,
                                 std::chrono::milliseconds diff, const QDateTime& newTime,
                                 const QDateTime& oldTime) {
    GP_CatchLogContinue("TTimeThread.OnOSTimeChange", [&] {
        const int32_t before = G_TimeChangeOffsetSeconds.fetch_add(diffSeconds);
        GP_SessionTrace(
            {QStringLiteral("DLS"), QStringLiteral("TTimeThread.OnOSTimeChange"),
             QStringLiteral("DTEventRef:") + eventRef, QStringLiteral("DTOld:") + FormatTime(oldTime),
             QStringLiteral("DTNew:") + FormatTime(newTime), QStringLiteral("DTDiff:") + FormatSpan(diff),
             QStringLiteral("DTDiffSecs:") + QString::number(diffSeconds),
             QStringLiteral("TimeForward:") + GP_GetStringValue(timeForward),
             QStringLiteral("Old G_TimeChangeOffsetSeconds:") + QString::number(before),
             QStringLiteral("New G_TimeChangeOffsetSeconds:") + QString::number(before + diffSeconds)});
        if (auto runtime = GP_RuntimeEventsThread()) runtime->AddTimeChangeEvent(diffSeconds);
    });
}

uint64_t TTimeThread::Step(uint64_t nowTick, const QDateTime& nowLocal) {
    GP_CatchLogContinue("TTimeThread.Execute", [&] { ProcessTimeEvent(nowTick); });
    GP_CatchLogContinue("TTimeThread.Execute",
                        [&] { FDetection->TimeChangeDetectionProcessing(FPreviousSample, nowLocal); });
    uint64_t wait = kClockPollMS;
    std::lock_guard guard(FEvents.Lock);
    if (!FEvents.Items.empty()) {
        const uint64_t due = FEvents.Items.front()->DueTick;
        // The comparison guards the unsigned subtraction, which would wrap for an overdue display.
        // At tick 5000, due 5030 waits 30 ms, due 9000 the 100 ms poll, and due 4990 gives 0.
        wait = std::min(wait, due > nowTick ? due - nowTick : 0);
    }
    return wait;
}

void TTimeThread::Execute() {
    FPreviousSample = platform::Clock().LocalNow();
    while (!Terminated()) {
        const uint64_t wait = Step(platform::GetTickCount64(), platform::Clock().LocalNow());
        WaitForWork(std::max<uint64_t>(wait, 1));
    }
}
