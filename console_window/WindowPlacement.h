#pragma once
// The main window's placement: kept in the active layout while an operator works in it, and kept
// reachable on a single monitor.

#include <QRect>

// Where a window left at bounds goes on a single monitor's work area: a left edge beyond -50 or past the
// work area's right edge - 10 becomes 0, the same for the top against -50 and the bottom edge - 10.
QRect GP_ReachableWindowBounds(const QRect& bounds, const QRect& workArea);
