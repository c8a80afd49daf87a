#pragma once
// The decisions of a font-size change and of keeping the window on screen, without widgets: the main
// window gathers the facts, asks here, and carries out the answer.

#include "settings/QelTypes.h"

#include <QPoint>
#include <QRect>
#include <QVector>

#include <cstdint>

// What a font-size step change finds.
struct TFontSizeRequest {
    TFontSizeStyle Step = fssNormal;
    bool FromAction = false; // the operator chose the step (not the start-up or the preference load)
    bool LoggedIn = false;
    bool LayoutReady = false;   // the docking layout is in its running state
    int32_t PreferenceStep = 0; // the server-stored preference FontSizeStyle
    int32_t MainPointSize = 0;  // the main font's point size now
    bool ForceRefresh = false;  // set at start-up and when the routing-tag display changed
};

struct TFontSizePlan {
    bool WritePreference = false; // set FontSizeStyle to the step and queue the delayed preference save
    bool Apply = false;           // reload the images, set the fonts and resize the window's parts
};

// The step is always stored in the current-user settings; the plan says what else happens.
TFontSizePlan GP_PlanFontSizeChange(const TFontSizeRequest& request);

// Where the window's top-left corner goes so that it stays reachable: with one screen, a left edge below
// -50 or beyond the work area's right edge - 10 becomes 0, the same for the top against the bottom edge;
// with two or more screens the window stays where it is.
QPoint GP_ReachableTopLeft(const QRect& frame, const QRect& workArea, int32_t screenCount);

// One header section when the font changes: its width and its caption's width in the old and new font.
struct THeaderSectionFit {
    int32_t Width = 0;
    int32_t OldCaptionWidth = 0;
    int32_t NewCaptionWidth = 0;
};

// Gives every section the caption's new width plus the padding it had around the old caption (none when
// the caption had no width) and returns the parent width that makes all sections fit: the parent width
// plus what the sections now pass the header's width by.
int32_t GP_FitHeaderSections(QVector<THeaderSectionFit>& sections, int32_t headerWidth, int32_t parentWidth);
