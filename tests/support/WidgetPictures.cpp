/*
 * Makes the blank and the on-screen picture in one pixel format, so that tests can compare them
 * directly.
 */
#include "support/WidgetPictures.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace testsupport {

QImage BlankPicture(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    // Sized in device pixels: a 100x50 widget at ratio 2 gives 200x100.
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    return image;
}

QImage PictureOnScreen(QWidget& window, const QRect& place) {
    return window.screen()
        ->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace testsupport
