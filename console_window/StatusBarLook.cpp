/*
 * Decides how a status panel is painted, paints it, and turns a resting mouse into a request to
 * show a toast again. A label calls its Look callback at each paint, so after a change of state an
 * update() of the label is enough. TStatusBarHover filters the events of the bar and its children,
 * keeps the last mouse point and runs a single-shot timer; when that fires, Hovered looks up the
 * panel under the point. FLastHoverPanel prevents a repeat over the same panel and returns to -1
 * when the mouse leaves the bar.
 */
#include "console_window/StatusBarLook.h"

#include "console_window/ConsoleStatusBar.h"
#include "console_window/Toasts.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// The platform's default time the mouse rests before a hover counts.
constexpr int32_t kHoverTimeMs = 400;
} // namespace

TStatusPanelLook StatusPanelLook(TStatusPanel panel, const QString& text, const TStatusDrawState& state) {
    TStatusPanelLook look;
    switch (panel) {
    case spLogin:
        look.WarningIcon = state.LoggedIn && state.ServerToastNews;
        break;
    case spAgent:
        look.WarningIcon = state.LoggedIn && state.DirGroupToastNews;
        break;
    case spDownload:
        if (!state.DirectMode) break;
        // An empty message text must be ruled out first, because every string starts with the
        // empty string and each text would turn the panel red. The prefix test lets further text
        // follow the message, while the searching text must match exactly.
        if (!strDATABASE_NOT_CONNECTED.isEmpty() && text.startsWith(strDATABASE_NOT_CONNECTED))
            look.Colour = spcRed;
        else if (text == strDATABASE_SEARCHING)
            look.Colour = spcLime;
        look.WarningIcon = state.LoggedIn && state.DBSearchConnected && !state.PublisherDBConnected;
        break;
    case spExtra:
        look.HideText = state.AccessibilityRole;
        break;
    }
    return look;
}

TStatusPanelLabel::TStatusPanelLabel(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
}

void TStatusPanelLabel::paintEvent(QPaintEvent* /*event*/) {
    GP_CatchLogContinue("TConsoleForm.StatusBarDrawPanel", [&] {
        const TStatusPanelLook look = Look ? Look() : TStatusPanelLook{};
        QPainter painter(this);
        const QRect area = contentsRect();
        QColor background = palette().color(QPalette::Window);
        if (look.Colour == spcRed) background = Qt::red;
        if (look.Colour == spcLime) background = QColor(0, 255, 0);
        painter.fillRect(rect(), background);
        drawFrame(&painter);
        // Text keeps two pixels free on both sides. With an icon 16 pixels wide and the area
        // starting at 0, the icon is drawn at 2 and the text starts at 2 + 16 + 2 = 20.
        QRect textRect = area.adjusted(2, 0, -2, 0);
        if (look.WarningIcon && !WarningIcon.isNull()) {
            const QPoint at(area.left() + 2, area.top() + (area.height() - WarningIcon.height()) / 2);
            painter.drawPixmap(at, WarningIcon);
            textRect.setLeft(at.x() + WarningIcon.width() + 2);
        }
        // Hidden text is still drawn, in the colour just used for the fill, so text() keeps its
        // value for other readers.
        painter.setPen(look.HideText ? background : palette().color(QPalette::WindowText));
        // A panel narrower than its icon gives a negative text width, which is raised to 0 before
        // eliding.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, textRect.width()));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    });
}

TStatusBarHover::TStatusBarHover(QStatusBar& statusBar, TToasts& toasts, std::function<bool()> publisherBack,
                                 std::function<bool()> callsInProgress)
    : QObject(&statusBar), FStatusBar(statusBar), FToasts(toasts), FPublisherBack(std::move(publisherBack)),
      FCallsInProgress(std::move(callsInProgress)) {
    FHoverTimer.setSingleShot(true);
    FHoverTimer.setInterval(kHoverTimeMs);
    connect(&FHoverTimer, &QTimer::timeout, this, [this] { Hovered(); });
    statusBar.setMouseTracking(true);
    statusBar.installEventFilter(this);
    // Children are found once, here, so the panels must already exist when the hover object is
    // created; a widget added to the bar later is not watched.
    for (QWidget* child : statusBar.findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

bool TStatusBarHover::AnyNews() const {
    return FToasts.HasNews(0) || FToasts.HasNews(1) || FToasts.HasNews(2);
}

int32_t TStatusBarHover::PanelAt(const QPoint& point) const {
    for (int32_t index = 0; index < 4; ++index) {
        const QWidget* panel =
            static_cast<TConsoleStatusBar&>(FStatusBar).Panel(static_cast<TStatusPanel>(index));
        if (panel && QRect(panel->mapTo(&FStatusBar, QPoint(0, 0)), panel->size()).contains(point))
            return index;
    }
    return -1;
}

bool TStatusBarHover::eventFilter(QObject* watched, QEvent* event) {
    GP_CatchLogContinue("TConsoleForm.StatusBarWndProc", [&] {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return;
        switch (event->type()) {
        case QEvent::Enter:
            if (watched == &FStatusBar) FHoverTimer.start();
            break;
        case QEvent::Leave:
            if (watched == &FStatusBar) {
                FHoverTimer.stop();
                FLastHoverPanel = -1;
            }
            break;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The point is kept in the bar's coordinates whichever child got the event, because
            // PanelAt compares it with rectangles mapped to the bar.
            FLastPoint = widget->mapTo(&FStatusBar, move->position().toPoint());
            if (watched != &FStatusBar && !FStatusBar.isAncestorOf(widget)) break;
            // A running timer is not restarted by further moves: it fires 400 ms after its start,
            // and Hovered then uses the newest point.
            if (!AnyNews() || FHoverTimer.isActive()) break;
            const int32_t panel = PanelAt(FLastPoint);
            if (panel >= 0 && panel != FLastHoverPanel) FHoverTimer.start();
            break;
        }
        default:
            break;
        }
    });
    // Events are only observed; false passes them on to the widget.
    return false;
}

void TStatusBarHover::Hovered() {
    GP_CatchLogContinue("TConsoleForm.StatusBarWndProc", [&] {
        if (!AnyNews()) return;
        const int32_t panel = PanelAt(FLastPoint);
        if (panel == FLastHoverPanel) return;
        // Also stores -1 when the mouse has moved off the panels by now, so coming back to the
        // previous panel counts as a new hover.
        FLastHoverPanel = panel;
        switch (panel) {
        case 0: {
            TToastMessage& toast = FToasts.ServerToast();
            if (toast.isVisible() || !FToasts.HasNews(0)) return;
            // While the publisher is not back, the toast's own type is requested again and its
            // text is built anew. Once it is back, the stored type is out of date: calls in
            // progress give the subscriber warning, otherwise the toast that offers the reconnect.
            if (!FPublisherBack || !FPublisherBack())
                FToasts.ShowToastMessage(toast.ToastType(), QRect(), QString());
            else
                FToasts.ShowToastMessage(FCallsInProgress && FCallsInProgress() ? ttConnectedSubscriber
                                                                                : ttPublisherOnline,
                                         QRect(), QString());
            break;
        }
        case 1:
            // Repeats the stored text through ShowLastToast, since ShowToastMessage with an empty
            // text would clear the collected group names.
            if (!FToasts.DirGroupToast().isVisible() && FToasts.HasNews(1))
                FToasts.ShowLastToast(FToasts.DirGroupToast().ToastType());
            break;
        case 2:
            if (!FToasts.DatabaseToast().isVisible() && FToasts.HasNews(2))
                FToasts.ShowToastMessage(FToasts.DatabaseToast().ToastType(), QRect(), QString());
            break;
        default:
            break;
        }
    });
}
