/*
 * Captures and saves bitmaps, and places windows on the screen. The window routines report failure
 * through their return value: exceptions inside them are caught and become false or a null screen,
 * while saving a bitmap throws instead. Centring works out an outer rectangle and hands it to
 * GP_SetWindowBounds, which subtracts the frame; fitting to the work area first picks a screen,
 * then shifts the rectangle without resizing it.
 */
#include "core/gui/CommonGenprocWindows.h"

#include "core/Exception.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace {

// A visible QMainWindow wins at once. Failing that, the active window is taken, then the first
// visible top-level window of plain Window type, so dialogs and popups are never the fallback
// candidate.
QWidget* mainWindow() {
    QWidget* candidate = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
        if (!candidate && w->isVisible() && w->isWindow() && w->windowType() == Qt::Window) candidate = w;
    }
    return QApplication::activeWindow() ? QApplication::activeWindow() : candidate;
}

} // namespace

bool GP_CaptureMainWindow(QImage& bitmap) {
    try {
        // Widgets need a QApplication; with a core or GUI-only application object, or none, there
        // is nothing to capture.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
        QWidget* window = mainWindow();
        if (!window) return false;
        // The screen copy includes the frame and title bar; platforms that cannot copy the screen fall
        // back to the window's own contents.
        const QRect outer = window->frameGeometry();
        QPixmap pixmap;
        if (QScreen* screen = window->screen())
            pixmap = screen->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
        // Only a screen copy with exactly the frame's size is kept; otherwise the widget is
        // rendered by grab(), without its frame.
        if (pixmap.isNull() || pixmap.size() != outer.size()) pixmap = window->grab();
        if (pixmap.isNull()) return false;
        bitmap = pixmap.toImage();
        return !bitmap.isNull();
    } catch (...) {
        return false;
    }
}

void GP_SaveBitmapToFile(const QImage* bitmap, const QString& fileName) {
    // A null bitmap returns before the file is opened, so an existing file is not truncated.
    if (!bitmap) return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception("Cannot create file \"" + fileName + "\": " + file.errorString());
    if (!bitmap->save(&file, "BMP")) throw Exception("Cannot write bitmap to \"" + fileName + "\"");
    // flush() hands Qt's buffer to the system and fsync() waits until the system has written it
    // out, so a late disk error still raises an exception.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw Exception("Cannot flush \"" + fileName + "\": " + file.errorString());
}

bool GP_SetWindowBounds(QWidget* window, int left, int top, int width, int height) {
    try {
        if (!window) return false;
        // A maximised or minimised window must return to its normal state before its frame is
        // measured and its bounds set; this also shows a hidden window.
        window->showNormal();
        // The bounds are the outer rectangle; Qt sizes the client area, so take the frame off.
        const QSize frame = window->frameGeometry().size() - window->size();
        window->move(left, top);
        // With a frame taking 10 by 40, an outer size of 800 by 600 gives a client size of 790 by
        // 560. Bounds smaller than the frame give zero, not a negative size.
        window->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
        return true;
    } catch (...) {
        return false;
    }
}

bool GP_CentreWindow(QWidget* window, bool halfSize) {
    try {
        if (!window) return false;
        QScreen* screen = window->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRect area = screen->availableGeometry();
        QSize size = window->frameGeometry().size();
        // An 800 by 600 window in a 1920 by 1040 area at the origin goes to left 560, top 220;
        // with halfSize it becomes 960 by 520 at 480, 260.
        if (halfSize || !size.isValid() || size.isEmpty()) size = QSize(area.width() / 2, area.height() / 2);
        const int left = area.left() + (area.width() - size.width()) / 2;
        const int top = area.top() + (area.height() - size.height()) / 2;
        return GP_SetWindowBounds(window, left, top, size.width(), size.height());
    } catch (...) {
        return false;
    }
}

QScreen* GP_FitFormToWorkArea(QWidget* form, QRect rect) {
    try {
        // The nearest screen: the one sharing most of the rectangle, else the closest one.
        QScreen* best = nullptr;
        // Minus one means that no screen overlaps the rectangle yet; any real overlap has an area
        // of at least one.
        qint64 bestArea = -1;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect common = screen->geometry().intersected(rect);
            const qint64 area = qint64(common.width()) * common.height();
            if (!common.isEmpty() && area > bestArea) {
                best = screen;
                bestArea = area;
                continue;
            }
            // Once a screen overlaps, distance no longer matters. Until then the squared distance
            // between centres decides, in 64 bits so that the products cannot overflow.
            if (bestArea > 0) continue;
            const QPoint d = screen->geometry().center() - rect.center();
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (distance < bestDistance) {
                bestDistance = distance;
                if (bestArea < 0) best = screen;
            }
        }
        if (!best) best = QGuiApplication::primaryScreen();
        if (!best) return nullptr;
        // Edges as exclusive coordinates, the work area's right and bottom pulled in by one pixel.
        const QRect area = best->availableGeometry();
        // For an area 1040 high at y 0, areaBottom is 1039: a rectangle at y 900 with height 200
        // ends at 1100, so it moves up by 61 to y 839.
        const int areaRight = area.x() + area.width() - 1, areaBottom = area.y() + area.height() - 1;
        if (rect.top() < area.top())
            rect.moveTop(area.top());
        else if (rect.y() + rect.height() > areaBottom)
            rect.moveTop(rect.y() - (rect.y() + rect.height() - areaBottom));
        if (rect.left() < area.left())
            rect.moveLeft(area.left());
        else if (rect.x() + rect.width() > areaRight)
            rect.moveLeft(rect.x() - (rect.x() + rect.width() - areaRight));
        // The form is optional: with null the call just finds the screen. The rectangle is a copy,
        // so the caller's own stays as it was.
        if (form) form->setGeometry(rect);
        return best;
    } catch (...) {
        return nullptr;
    }
}
