/*
 * Moves a stored refresh time along with the clock: stored at shift 100 and read at shift 160, it
 * comes back 60 seconds later, while NextRefresh itself stays as stored.
 */
#include "session/calls/NextRefreshInfo.h"

#include "session/threads/TimeThread.h"

QDateTime TNextRefreshInfo::GetNextRefreshTime() const {
    const int32_t shift = G_TimeChangeOffsetSeconds.load();
    if (shift == ClockShiftStamp || NextRefresh.isNull()) return NextRefresh;
    return NextRefresh.addSecs(int64_t(shift) - ClockShiftStamp);
}

void TNextRefreshInfo::SetNextRefresh(const QDateTime& time) {
    if (time == NextRefresh) return;
    NextRefresh = time;
    ClockShiftStamp = G_TimeChangeOffsetSeconds.load();
}
