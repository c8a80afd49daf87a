#pragma once
// Pictures of windows drawn by the tests, for people to look at (never compared): each window is grabbed
// and saved as a PNG file in a folder of the build, made when missing.

#include <QString>

class QWidget;

namespace testsupport {

// Lays the widget out, grabs it and writes <folder>/<name>.png; false when the file could not be written.
bool SaveTestScreen(QWidget& widget, const QString& folder, const QString& name);

} // namespace testsupport
