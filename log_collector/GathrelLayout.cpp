/*
 * Computes the window's part heights from system metrics and the number of boxes and rows; a pure
 * calculation without state.
 */
#include "log_collector/GathrelLayout.h"

#include <QtMath>

#include <algorithm>

TGathrelLayout ComputeGathrelLayout(int menuHeight, int captionHeight, int frameHeight, int dpi,
                                    bool advancedBoxVisible, int moduleBoxes, int optionRows) {
    TGathrelLayout layout;
    layout.Title = menuHeight + captionHeight + 2 * frameHeight + 6;
    // At 120 dpi the scale is 120 / 90, so Base becomes 100 instead of 75.
    layout.Scale = dpi == 90 || dpi <= 0 ? 1.0 : dpi / 90.0;
    layout.Base = qRound(75 * layout.Scale);
    layout.ShowAdvancedBox = advancedBoxVisible;
    if (!advancedBoxVisible) return layout;

    const int n = moduleBoxes, o = optionRows;
    if (n > 1 || o > 0) {
        // At 90 dpi, 3 boxes and 2 rows give 30 * 4 = 120 and 30 * 3 + 6 = 96; the larger, 120,
        // becomes Advanced.
        layout.ComponentsHeight = qRound(layout.Scale * 30 * (n + 1));
        layout.OptionsHeight = qRound(layout.Scale * 30 * (o + 1)) + 6;
    }
    layout.ShowComponents = n > 1;
    // A single box is not shown, so its height must not count even though it was computed for the
    // sake of the options.
    const int components = layout.ShowComponents ? layout.ComponentsHeight : 0;
    layout.Advanced = std::max(components, layout.OptionsHeight);
    if (components == 0 && layout.OptionsHeight == 0) layout.ShowAdvancedBox = false;
    layout.ShowOptions = o > 0;
    return layout;
}
