/*
 * Plain arithmetic on the values passed in: no state is kept between calls, and only the section
 * list given to GP_FitHeaderSections is changed in place.
 */
#include "call_lists/ConsoleSizing.h"

#include "call_lists/AppGraphics.h"

TFontSizePlan GP_PlanFontSizeChange(const TFontSizeRequest& request) {
    TFontSizePlan plan;
    plan.WritePreference = request.FromAction && request.LoggedIn && request.LayoutReady &&
                           request.PreferenceStep != int32_t(request.Step);
    plan.Apply = request.ForceRefresh || request.MainPointSize != GP_FontSizeStep(request.Step).PointSize;
    return plan;
}

QPoint GP_ReachableTopLeft(const QRect& frame, const QRect& workArea, int32_t screenCount) {
    QPoint topLeft = frame.topLeft();
    if (screenCount >= 2) return topLeft;
    // QRect's right and bottom are the last pixel inside; the work area's edges lie one beyond.
    if (topLeft.x() < -50 || topLeft.x() > workArea.right() + 1 - 10) topLeft.setX(0);
    if (topLeft.y() < -50 || topLeft.y() > workArea.bottom() + 1 - 10) topLeft.setY(0);
    return topLeft;
}

int32_t GP_FitHeaderSections(QVector<THeaderSectionFit>& sections, int32_t headerWidth, int32_t parentWidth) {
    int32_t right = 0;
    for (THeaderSectionFit& section : sections) {
        // Read before Width is overwritten. A width of 80 with captions of 60, then 75, keeps 20
        // and becomes 95; with an old caption of 0 it becomes 75.
        const int32_t padding = section.Width - section.OldCaptionWidth;
        section.Width = section.NewCaptionWidth + (section.OldCaptionWidth > 0 ? padding : 0);
        right += section.Width;
    }
    // The difference may be negative: sections totalling 380 in a header of 400 turn a parent of
    // 500 into 480.
    return parentWidth + (right - headerWidth);
}
