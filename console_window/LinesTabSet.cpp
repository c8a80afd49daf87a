#include "console_window/LinesTabSet.h"

#include "call_lists/AppGraphics.h"
#include "console_window/ConsoleWindow.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <array>

namespace {

constexpr int kLoggedInStripWidth = 3;

TExtensionDetails* TabsExtension() {
    ICallsHost* host = GP_FindService<ICallsHost>();
    return host ? host->Extension() : nullptr;
}

int32_t TabIconSize() {
    return G_AppGraphics ? G_AppGraphics->IconSize() : 16;
}

} // namespace

TLinesTabSet::TLinesTabSet(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    connect(this, &QTabBar::currentChanged, this, [this](int index) { LinesTabSetChange(index); });
}

int32_t TLinesTabSet::LineImageId(int32_t lineImage) {
    // The phone pictures of the main list, by line state: out of service and idle are the pictures the
    // window's phone status shows.
    static constexpr std::array<int32_t, 11> kIds{61, 63, 55, 47, 69, 67, 59, 51, 71, 57, 65};
    return lineImage >= 0 && lineImage < int32_t(kIds.size()) ? kIds[size_t(lineImage)] : kIds[liIdle];
}

TLocalDeviceLine* TLinesTabSet::TabLine(int32_t index) {
    const TExtensionDetails* extension = TabsExtension();
    if (!extension || index < 0 || index >= int32_t(extension->TabLines().size())) return nullptr;
    return extension->TabLines()[size_t(index)];
}

QSize TLinesTabSet::tabSizeHint(int) const {
    const int32_t icon = TabIconSize();
    return {icon + 6, icon + 9};
}

void TLinesTabSet::LinesTabSetChange(int index) {
    GP_CatchLogContinue("TConsoleForm.LinesTabSetChange", [&] {
        TExtensionDetails* extension = TabsExtension();
        TLocalDeviceLine* line = TabLine(index);
        if (extension && line && line != extension->ActiveLine) extension->SelectTab(index);
    });
}

void TLinesTabSet::paintEvent(QPaintEvent* event) {
    QStylePainter painter(this);
    for (int index = 0; index < count(); ++index) {
        const QRect rect = tabRect(index);
        if (!rect.intersects(event->rect())) continue;
        QStyleOptionTab option;
        initStyleOption(&option, index);
        // The style draws the tab; its picture stands for the caption.
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        LinesTabSetDrawTab(painter, index, rect);
    }
}

void TLinesTabSet::LinesTabSetDrawTab(QPainter& painter, int index, const QRect& rect) {
    GP_CatchLogContinue("TConsoleForm.LinesTabSetDrawTab", [&] {
        const TLocalDeviceLine* line = TabLine(index);
        const TExtensionDetails* extension = TabsExtension();
        if (!line) return;
        // The strip stays at the tab's right edge in either direction.
        if (extension && line == extension->LoggedInLine)
            painter.fillRect(
                QRect(rect.right() + 1 - kLoggedInStripWidth, rect.top(), kLoggedInStripWidth, rect.height()),
                QColor(0x00, 0xFF, 0x00));
        QPixmap image = G_AppGraphics
                            ? G_AppGraphics->ImageOf(ilMain, LineImageId(line->GetStatusImageIndex()))
                            : QPixmap();
        if (image.isNull()) return;
        const int imageWidth = int(image.width() / image.devicePixelRatio());
        const int imageHeight = int(image.height() / image.devicePixelRatio());
        const int across = (rect.width() - imageWidth - kLoggedInStripWidth) / 2;
        const int down = (rect.height() - imageHeight) / 2;
        // Right to left the picture turns round but keeps its place: the strip stays on the right, and the
        // spare width beside it is shared the same way in both directions.
        if (layoutDirection() == Qt::RightToLeft) {
            const qreal ratio = image.devicePixelRatio();
            image = QPixmap::fromImage(image.toImage().mirrored(true, false));
            image.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(rect.left() + across, rect.top() + down, image);
    });
}

// The window's list refreshes: the lines tab set repaints its pictures; the session redraws the others.
void TConsoleWindow::RefreshList(TConsoleList list) {
    if (list != clLinesTabSet) return;
    if (QWidget* tabs = Part(QStringLiteral("LinesTabSet"))) tabs->update();
}
