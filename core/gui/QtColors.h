#pragma once
// Model colours (0x00BBGGRR) as Qt draws them.

#include "core/Colors.h"

#include <QColor>

// The plain colour; an invalid QColor for clNone, clDefault and system colours, so that the drawer keeps
// its own colour.
QColor TColorToQColor(TColor colour);
