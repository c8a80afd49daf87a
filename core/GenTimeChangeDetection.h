#pragma once
// Detects jumps of the system clock between two samples of the local time taken by the time thread.

#include "core/Object.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

// One detected jump.
class TDateTimeEvent : public TObject {
public:
    QString EventRef;                  // GUID text without braces; empty when none could be made
    QDateTime Old;                     // the previous sample
    QDateTime New;                     // the sample that showed the jump
    std::chrono::milliseconds Diff{0}; // size of the jump, always positive
    int32_t DiffSec = 0;               // New minus Old in seconds, rounded; negative for a backward jump
    QString OldText;
    QString NewText;
    QString DiffText;
    bool ForwardEvent = false;

    // Fills the three texts as "dd/mm/yyyy hh:nn:ss:zzz"; the span is shown as a date-time counted from
    // the zero date 30/12/1899, as the log has always shown it.
    void FormatTimes();
};

using TDetectionLogEvent = std::function<void(TObject* sender, const QString& text)>;
using TTimeChangeEvent =
    std::function<void(TDateTimeEvent* event, const QString& eventRef, bool forward, int32_t diffSec,
                       std::chrono::milliseconds diff, const QDateTime& newTime, const QDateTime& oldTime)>;

class TTimeChangeDetectionClass : public TObject {
public:
    explicit TTimeChangeDetectionClass(QThread* owner);
    ~TTimeChangeDetectionClass() override;
    TTimeChangeDetectionClass(const TTimeChangeDetectionClass&) = delete;
    TTimeChangeDetectionClass& operator=(const TTimeChangeDetectionClass&) = delete;

    // Set by the owner right after construction; called on the owner's thread inside the lock, so a
    // handler that reaches the main thread must post rather than wait for it.
    TDetectionLogEvent OnDebug;
    TDetectionLogEvent OnError;
    TTimeChangeEvent OnTimeChange;

    // Compares the new sample with the previous one (both local wall-clock times) and records a jump of
    // more than one minute either way; the previous sample then becomes the new one.
    void TimeChangeDetectionProcessing(QDateTime& previous, const QDateTime& now);

    QThread* Owner() const { return FOwner; }
    // Every event recorded so far, in order.
    const std::vector<std::unique_ptr<TDateTimeEvent>>& Events() const { return FEvents; }

private:
    void CreateDateTimeEvent(bool forward);
    QString GenerateUniqueDateTimeEventRef();
    void RaiseError(const char* routine, const QString& message);

    QThread* FOwner;
    int32_t FDetectionCounter = 0;
    QDateTime FNewSample;
    QDateTime FOldSample;
    std::chrono::milliseconds FDiff{0};
    int32_t FDiffSec = 0;
    TDateTimeEvent* FCurrentEvent = nullptr;
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TDateTimeEvent>> FEvents;
};
