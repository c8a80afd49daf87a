#include "support/TestScreens.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

bool SaveTestScreen(QWidget& widget, const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder)) return false;
    widget.adjustSize();
    widget.ensurePolished();
    QCoreApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

} // namespace testsupport
