#pragma once
// Colour, placement and sizing procedures of the window and the secondary forms: the branding colour
// spread over a control tree, text colour on a coloured background, the square of a row's picture, and
// the placement and resizing of controls after a font change.

#include <QColor>
#include <QRect>

#include <cstdint>
#include <initializer_list>

class QLabel;
class QWidget;

// The background of branded controls (panels, lists, edits): light grey.
inline const QColor kBrandingBackColour = QColor(0xF5, 0xF5, 0xF5);

// Walks the control tree: containers pass it on to their children (their own colour stays), input and
// list controls whose background is the from colour take the to colour, labels become transparent; other
// controls are left alone. Nothing happens when from equals to.
void GP_SetBrandingBackColour(QWidget* control, const QColor& from, const QColor& to);
// Black on a light colour, white on a dark one (by the weighted brightness of its red, green and blue).
QColor GetContrastingTextColour(const QColor& colour);
// The picture's square of the icon size at the rectangle's left, centred vertically in height when the
// picture is smaller, else at the top.
QRect GP_GetImageRect(const QRect& rect, int32_t height, int32_t iconSize);
// Centres the lower of the two controls vertically on the taller; with equal heights a takes b's top.
void GP_AlignVCenter(QWidget* a, QWidget* b);
// Puts the control gap pixels below the lowest bottom edge of the others.
void GP_PositionBelow(std::initializer_list<QWidget*> others, QWidget* control, int32_t gap);
// A control grows by the change of the text height.
void GP_ResizeControl(QWidget* control, int32_t oldTextHeight, int32_t newTextHeight);
// A label of several lines widens in proportion to the font's point size (plus 5) and then fits its text.
void GP_ResizeMultiLineLabel(QLabel* label, int32_t oldPointSize, int32_t newPointSize);
