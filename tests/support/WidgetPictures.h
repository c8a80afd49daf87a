#pragma once
// Pictures of a widget's place for tests that compare what reached the screen with what a widget paints.

#include <QImage>
#include <QRect>

class QWidget;

namespace testsupport {

// A picture of the widget's size at its device pixel ratio, filled magenta: it shows wherever nothing was
// painted.
QImage BlankPicture(const QWidget& widget);

// What the screen shows of the window at the place (in the window's coordinates), as RGB32.
QImage PictureOnScreen(QWidget& window, const QRect& place);

} // namespace testsupport
