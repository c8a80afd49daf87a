#pragma once

// Date-times as the OLE Automation double that wire records, client interfaces and the log's spans use:
// whole days since the zero date 30/12/1899, the time of day as the fraction. Before the zero date the
// fraction still counts forward within its day (-1.25 is 29/12/1899 06:00), so the value is not linear
// there.

#include <QDate>
#include <QDateTime>

// 30/12/1899.
QDate OleZeroDate();
// Midnight of the zero date in the given zone.
QDateTime OleZeroDateTime(Qt::TimeSpec zone);

// The local wall-clock reading of value as an OLE date; 0 for an invalid value.
double DateTimeToOle(const QDateTime& value);
// The local date-time an OLE date stands for, to the millisecond. Invalid for 0 (the wire's "none"), for
// a value that is not finite and for one beyond 3,000,000 days either way.
QDateTime OleToDateTime(double value);
// A day count read linearly: the zero date plus the days as milliseconds (rounded half away from zero),
// as a wall-clock reading in the given zone. 0 is the zero date itself. Invalid for a value that is not
// finite or beyond 3,000,000 days either way.
QDateTime OleDaysToDateTime(double days, Qt::TimeSpec zone);
