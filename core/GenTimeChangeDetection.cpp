#include "core/GenTimeChangeDetection.h"

#include "core/ExceptionHandling.h"
#include "core/OleDate.h"

#include <QUuid>

#include <cmath>
#include <exception>

namespace {

constexpr qint64 kThresholdMs = 60 * 1000;
const QString kTimeFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss:zzz");

// Samples are compared as wall-clock readings, as the clock shows them: a jump of the local time (also
// one made by a time-zone or daylight-saving change) is what pending run times must follow.
qint64 WallClockMs(const QDateTime& t) {
    return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

void TDateTimeEvent::FormatTimes() {
    OldText = Old.toString(kTimeFormat);
    NewText = New.toString(kTimeFormat);
    DiffText = OleZeroDateTime(Qt::UTC).addMSecs(Diff.count()).toString(kTimeFormat);
}

TTimeChangeDetectionClass::TTimeChangeDetectionClass(QThread* owner) : FOwner(owner) {}

TTimeChangeDetectionClass::~TTimeChangeDetectionClass() = default;

void TTimeChangeDetectionClass::RaiseError(const char* routine, const QString& message) {
    if (!OnError) return;
    try {
        // One pass over the template, so a message holding "%1" stays as it is.
        OnError(this, QStringLiteral("\"%1\",\"Exception\",\"%2\",\"DC=%3\"")
                          .arg(QLatin1String(routine), message, QString::number(FDetectionCounter)));
    } catch (...) {
        // Nothing leaves the detector, not even a failing error handler.
    }
}

void TTimeChangeDetectionClass::TimeChangeDetectionProcessing(QDateTime& previous, const QDateTime& now) {
    try {
        const qint64 elapsed = WallClockMs(now) - WallClockMs(previous);
        if (elapsed < -kThresholdMs || elapsed > kThresholdMs) {
            std::lock_guard<std::recursive_mutex> lock(FLock);
            FNewSample = now;
            FOldSample = previous;
            FDiff = std::chrono::milliseconds(elapsed < 0 ? -elapsed : elapsed);
            // Round half to even, as the clock offset has always been rounded.
            FDiffSec = static_cast<int32_t>(std::nearbyint(static_cast<double>(elapsed) / 1000.0));
            CreateDateTimeEvent(elapsed > 0);
        }
        FCurrentEvent = nullptr;
        previous = now;
    } catch (...) {
        RaiseError("TimeChangeDetectionProcessing",
                   CaughtExceptionMessage(QStringLiteral("Unknown exception")));
    }
}

void TTimeChangeDetectionClass::CreateDateTimeEvent(bool forward) {
    try {
        auto event = std::make_unique<TDateTimeEvent>();
        event->EventRef = GenerateUniqueDateTimeEventRef();
        event->Old = FOldSample;
        event->New = FNewSample;
        event->Diff = FDiff;
        event->DiffSec = FDiffSec;
        event->ForwardEvent = forward;
        TDateTimeEvent* raw = event.get();
        FEvents.push_back(std::move(event));
        raw->FormatTimes();
        FCurrentEvent = raw;

        if (OnDebug)
            OnDebug(this,
                    QStringLiteral("\"CreateDateTimeEvent\",\"EventRef:%1\",\"ForwardEvent:%2\",\"Old:%3\","
                                   "\"New:%4\",\"Diff:%5\",\"DiffSec:%6\"")
                        .arg(raw->EventRef, forward ? QStringLiteral("Yes") : QStringLiteral("No"),
                             raw->OldText, raw->NewText, raw->DiffText, QString::number(raw->DiffSec)));
        if (OnTimeChange)
            OnTimeChange(raw, raw->EventRef, raw->ForwardEvent, raw->DiffSec, raw->Diff, raw->New, raw->Old);
    } catch (...) {
        RaiseError("CreateDateTimeEvent", CaughtExceptionMessage(QStringLiteral("Unknown exception")));
    }
}

QString TTimeChangeDetectionClass::GenerateUniqueDateTimeEventRef() {
    try {
        const QUuid id = QUuid::createUuid();
        if (id.isNull()) return QString();
        // The system's GUID text form: upper-case hex digits.
        return id.toString(QUuid::WithoutBraces).toUpper();
    } catch (...) {
        RaiseError("GenerateUniqueDateTimeEventRef",
                   CaughtExceptionMessage(QStringLiteral("Unknown exception")));
        return QString();
    }
}
