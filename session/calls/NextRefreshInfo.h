#pragma once
// A refresh time that survives clock changes: it remembers the total clock shift when it was stored and
// moves by whatever the clock has shifted since.

#include "core/Object.h"

#include <QDateTime>

#include <cstdint>

class TNextRefreshInfo : public TObject {
public:
    // The stored time moved by the clock shifts since it was stored; a null time stays null.
    QDateTime GetNextRefreshTime() const;
    // Stores the time and stamps the current shift total, when the time differs.
    void SetNextRefresh(const QDateTime& time);

    int32_t ClockShiftStamp = 0;
    QDateTime NextRefresh; // null: none
};
