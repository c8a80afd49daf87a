#include "console_window/WindowPlacement.h"

QRect GP_ReachableWindowBounds(const QRect& bounds, const QRect& workArea) {
    QRect result = bounds;
    // The work area's right and bottom edges as the first pixel beyond it.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    if (bounds.left() < -50 || bounds.left() > right - 10) result.moveLeft(0);
    if (bounds.top() < -50 || bounds.top() > bottom - 10) result.moveTop(0);
    return result;
}
