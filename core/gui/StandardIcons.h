#pragma once
// The style's standard pictures, read once for each style: a style reads each picture's image files again
// every time it is asked for one, and the console's window asks for several at every start.

#include <QIcon>
#include <QStyle>

// The style's standard icon, as style->standardIcon(picture) gives it; kept until the style goes.
QIcon GP_StandardIcon(QStyle* style, QStyle::StandardPixmap picture);
