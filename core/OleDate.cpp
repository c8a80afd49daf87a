#include "core/OleDate.h"

#include <QTime>

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kMaxDays = 3e6; // well inside QDate's range; anything beyond is garbage

bool InRange(double days) {
    return std::isfinite(days) && std::fabs(days) <= kMaxDays;
}

// Date and time of day as read, in that zone: the day's own offset applies, not the zero date's, so a
// daylight-saving change between the two never moves the wall-clock time.
QDateTime WallClock(QDate date, int64_t msOfDay, Qt::TimeSpec zone) {
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msOfDay)), zone);
}

} // namespace

QDate OleZeroDate() {
    return QDate(1899, 12, 30);
}

QDateTime OleZeroDateTime(Qt::TimeSpec zone) {
    return QDateTime(OleZeroDate(), QTime(0, 0), zone);
}

double DateTimeToOle(const QDateTime& value) {
    if (!value.isValid()) return 0;
    const QDateTime local = value.toLocalTime();
    const double days = double(OleZeroDate().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / double(kMsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime OleToDateTime(double value) {
    if (value == 0 || !InRange(value)) return {};
    const double days = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - days) * double(kMsPerDay));
    QDate date = OleZeroDate().addDays(int64_t(days));
    if (ms >= kMsPerDay) { // a fraction that rounds up to a whole day is the next midnight
        date = date.addDays(1);
        ms -= kMsPerDay;
    }
    return WallClock(date, ms, Qt::LocalTime);
}

QDateTime OleDaysToDateTime(double days, Qt::TimeSpec zone) {
    if (!InRange(days)) return {};
    const int64_t ms = std::llround(days * double(kMsPerDay));
    // Floor division: the days before the zero date count back from its midnight.
    const int64_t whole = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    return WallClock(OleZeroDate().addDays(whole), ms - whole * kMsPerDay, zone);
}
