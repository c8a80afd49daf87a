#include "console_window/WindowScreenPop.h"

#include "console_window/ConsoleWindow.h"
#include "core/ExceptionHandling.h"
#include "core/gui/StandardIcons.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>

namespace {

// The image's picture is drawn the first time the image shows (most consoles never show either), at the
// size the panel's font gives it now.
QLabel* StatusImage(QWidget* panel, const char* name) {
    auto* image = new QLabel(panel);
    image->setObjectName(QString::fromLatin1(name));
    image->setAttribute(Qt::WA_TranslucentBackground);
    const int size = qMax(8, panel->fontMetrics().height());
    image->resize(size, size);
    image->hide();
    return image;
}

void ShowStatusImage(QLabel& image, QStyle::StandardPixmap picture, bool show) {
    if (show && image.pixmap().isNull())
        image.setPixmap(
            GP_StandardIcon(image.parentWidget()->style(), picture).pixmap(image.width(), image.height()));
    image.setVisible(show);
}

} // namespace

TWindowScreenPop::TWindowScreenPop(TConsoleWindow& window) : QObject(&window), FWindow(window) {
    QLabel* panel = window.Status().Panel(spExtra);
    FDialImage = StatusImage(panel, "StatusDialImage");
    FScreenPopImage = StatusImage(panel, "StatusScreenPopImage");
    panel->installEventFilter(this);
    PlaceImages();
}

void TWindowScreenPop::ScreenPopFocusChange(bool minimized, bool alwaysOnTop) {
    GP_CatchLogContinue("TConsoleForm.SCPApiFocusChange", [&] {
        // Same place and size, on top of other windows or not.
        if (FWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != alwaysOnTop) {
            const QRect geometry = FWindow.geometry();
            const bool visible = FWindow.isVisible();
            FWindow.setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
            FWindow.setGeometry(geometry);
            if (visible) FWindow.show();
        }
        if (minimized) {
            FWindow.showMinimized();
        } else {
            if (FWindow.isMinimized()) FWindow.showNormal();
            FWindow.raise();
            FWindow.activateWindow();
        }
    });
}

void TWindowScreenPop::ScreenPopStatusChange(const TSPAPIServerStatus& status) {
    GP_CatchLogContinue("TConsoleForm.SCPApiStatusChange", [&] {
        // A server that does not listen has no clients to show.
        if (!status.Active) return;
        ShowStatusImage(*FDialImage, QStyle::SP_DialogYesButton, status.C2DCount >= 1);
        ShowStatusImage(*FScreenPopImage, QStyle::SP_FileDialogInfoView, status.ScreenPopCount >= 1);
        PlaceImages();
    });
}

void TWindowScreenPop::PlaceImages() {
    // At the right end of the panel, the screen-pop image outermost.
    QWidget* panel = FDialImage->parentWidget();
    int right = panel->width() - 2;
    for (QLabel* image : {FScreenPopImage, FDialImage}) {
        right -= image->width();
        image->move(right, (panel->height() - image->height()) / 2);
        right -= 2;
    }
}

bool TWindowScreenPop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == FDialImage->parentWidget()) PlaceImages();
    return QObject::eventFilter(watched, event);
}
