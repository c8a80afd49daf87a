#include "support/TestScreens.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

bool SaveTestScreen(QWidget& widget, const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder)) return false;
    // A window the test sized keeps at least that size (adjustSize would shrink a main window to its
    // smallest layout and cut off columns); one never sized gets its preferred size.
    if (widget.testAttribute(Qt::WA_Resized))
        widget.resize(widget.size().expandedTo(widget.sizeHint()));
    else
        widget.adjustSize();
    widget.ensurePolished();
    QCoreApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

} // namespace testsupport
