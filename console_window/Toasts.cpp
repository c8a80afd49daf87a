/*
 * Draws the toast windows, follows the mouse on them and decides which message each one carries.
 * ShowToastMessage picks one of four reused windows by type, builds its text from the context, and
 * has ShowAt lay it out and place it above its status panel. The window then times out or is
 * clicked, and CloseToast passes the reason to the handler set for that request. A toast's type
 * outlives its visibility: it is what HasNews reads, and a timed-out toast can be shown again
 * until its type is set back to a "None" value.
 */
#include "console_window/Toasts.h"

#include "console_window/ConsoleStatusBar.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>

#include <stdexcept>

bool TToastMessage::HighContrast = false;

namespace {

constexpr int32_t kToastHideMs = 10000;
// Ten names are listed at most; an eleventh entry "(...)" then marks that there are more.
constexpr int32_t kGroupNameLimit = 10;
const QString kCrLf = QStringLiteral("\r\n");

// The platform's format of one "%s" or "%d".
QString FillIn(QString format, const QString& value) {
    // Replaces a single marker, the first "%s" or, without one, the first "%d"; a format with
    // neither comes back unchanged. The inserted value is not searched again, so a "%" in a server
    // name does no harm.
    for (const QLatin1String marker : {QLatin1String("%s"), QLatin1String("%d")}) {
        const qsizetype at = format.indexOf(marker);
        if (at >= 0) return format.replace(at, 2, value);
    }
    return format;
}

// The group is both the number of the status panel the toast is anchored to and the key for
// stacking. The failed-logins type falls under 0, so that toast shares the server toast's panel
// and is piled above it when both are visible. A type past the last known one keeps the current
// group.
int32_t GroupOfType(TToastType type, int32_t current) {
    switch (type) {
    case ttDBNone:
    case ttConnectedSubscriberDB:
        return 2;
    case ttPDGNone:
    case ttPDGShared:
    case ttPDGUnshared:
    case ttPDGDeleted:
        return 1;
    default:
        return type <= ttPDGDeleted ? 0 : current;
    }
}

} // namespace

QString ToastTypeName(TToastType type) {
    // Indexed by the enum's value, so a new type needs its name at the same position here.
    static const char* const names[] = {"ttServerNone",
                                        "ttDBNone",
                                        "ttPDGNone",
                                        "ttPublisherOnline",
                                        "ttLostConnection",
                                        "ttLostConnectionCTIServer",
                                        "ttCantHandleCalls",
                                        "ttWillConnectPublisher",
                                        "ttConnectedSubscriber",
                                        "ttFailedLogins",
                                        "ttConnectedSubscriberDB",
                                        "ttPDGShared",
                                        "ttPDGUnshared",
                                        "ttPDGDeleted"};
    return type <= ttPDGDeleted ? QString::fromLatin1(names[type]) : QString::number(int(type));
}

// The toast window.

TToastMessage::TToastMessage(QWidget* window)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("ToastMessage"));
    // Never activated: the main window keeps the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setWindowOpacity(230.0 / 255.0);
    FHideTimer.setInterval(kToastHideMs);
    FHideTimer.setSingleShot(true);
    QObject::connect(&FHideTimer, &QTimer::timeout, this, [this] { CloseToast(tcrTimedOut); });
    // Follows the window as it moves or changes its height, so that it stays above the status bar.
    if (window) window->installEventFilter(this);
}

TToastMessage::~TToastMessage() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
}

void TToastMessage::SetToastType(TToastType type) {
    // Type and group are set together, because PanelRect and the stacking in ShowAt use the group
    // and would otherwise place the toast by its former type.
    FToastType = type;
    FGroup = GroupOfType(type, FGroup);
}

void TToastMessage::AddGroupName(const QString& name) {
    // An empty name empties the list. Otherwise up to ten distinct names are kept sorted; the next
    // call appends "(...)" after them, unsorted, and with eleven entries the list stops growing.
    if (name.isEmpty()) {
        FGroupNames.clear();
        return;
    }
    if (FGroupNames.size() < kGroupNameLimit) {
        if (!FGroupNames.contains(name)) {
            FGroupNames.append(name);
            FGroupNames.sort();
        }
    } else if (FGroupNames.size() == kGroupNameLimit) {
        FGroupNames.append(QStringLiteral("(...)"));
    }
}

QString TToastMessage::GroupNamesText() const {
    return FGroupNames.join(kCrLf);
}

void TToastMessage::ShowAt(const QString* message, const QString* caption, const QRect& anchorRect,
                           QWidget* anchor, const QPixmap& icon) {
    FCloseButtonState = kCloseNormal;
    // A null message or caption keeps the previous one, which is how ShowLastToast repeats a toast
    // without building its text again.
    if (message) FMessageText = *message;
    if (caption) FCaption = *caption;
    FIcon = icon;
    FAnchor = anchor;
    FAnchorWidth = anchorRect.width();
    // Must come before the placing below, which needs the new height.
    LayOut();
    int32_t stacked = 0;
    if (parentWidget()) {
        // Not a QObject cast: the toast declares no meta-object of its own.
        for (const QObject* child : parentWidget()->children()) {
            const auto* other = dynamic_cast<const TToastMessage*>(child);
            if (other && other != this && other->isVisible() && other->FGroup == FGroup)
                stacked += other->height();
        }
    }
    // The toast's lower edge touches the top of the anchor or of the toasts already piled there.
    // With an anchor top of 0, a height of 60 and a visible toast of 40 in the same group, the top
    // is 0 - 60 - 40 = -100, above the status bar.
    const QPoint topLeft(anchorRect.left(), anchorRect.top() - height() - stacked);
    move(anchor ? anchor->mapToGlobal(topLeft) : topLeft);
    if (anchor) anchor->update(anchorRect);
}

void TToastMessage::CloseToast(TToastCloseReason reason) {
    // Hidden before the handler runs, so a handler that requests a toast finds this one invisible.
    // A plain hide() elsewhere does not come through here and reports no close.
    setVisible(false);
    if (OnToastClose) OnToastClose(*this, reason);
}

void TToastMessage::LayOut() {
    const QFontMetrics metrics(font());
    FIconRect = FIcon.isNull() ? QRect() : QRect(6, 2, FIcon.width(), FIcon.height());
    // QRect's right() and bottom() are the last pixel inside, hence the "+ 1" wherever a neighbour
    // is placed. With an icon 16 wide at 6, right() is 21 and the caption starts at 21 + 1 + 6 =
    // 28.
    QRect caption(0, 2, metrics.horizontalAdvance(FCaption), metrics.height());
    if (!FIconRect.isNull()) {
        const int32_t line = qMax(FIconRect.height(), caption.height());
        // The lower of the two is centred on the higher: a caption of 20 and an icon of 16 move
        // the icon to 2 + 4 / 2 = 4. A lower caption takes the icon's height instead, and its
        // centred drawing does the rest.
        if (caption.height() > FIconRect.height())
            FIconRect.moveTop(2 + (caption.height() - FIconRect.height()) / 2);
        caption.setHeight(line);
        caption.moveLeft(FIconRect.right() + 1 + 6);
    } else {
        caption.moveLeft(6);
    }
    FCaptionRect = caption;
    FCloseButtonRect = QRect(0, 0, 16, 16);
    // At least as wide as the panel, and wide enough for caption and close button. A caption
    // ending at 128 needs 128 + 16 + 8 = 152, so a panel of 200 decides and the message wraps at
    // 188.
    int32_t width = qMax(FAnchorWidth, FCaptionRect.right() + 1 + FCloseButtonRect.width() + 8);
    QRect message =
        metrics.boundingRect(QRect(6, 0, qMax(1, width - 12), 10000), Qt::TextWordWrap, FMessageText);
    message.moveLeft(6);
    // A word too long to wrap makes the message wider than asked, so the toast grows with it; the
    // close button is placed only after this final width is known.
    width = qMax(width, message.right() + 1 + 6);
    FCloseButtonRect.moveTo(width - FCloseButtonRect.width() - 6, 2);
    const int32_t captionBottom =
        qMax(FCaptionRect.bottom(), FIconRect.isNull() ? 0 : FIconRect.bottom()) + 1;
    // The full-width band above the message. On a link toast the mouse handlers treat all of it as
    // the close button, not just the drawn cross, and the rest as the link.
    FCaptionArea = QRect(0, 0, width, captionBottom);
    message.moveTop(captionBottom + 6);
    message.setWidth(width - 12);
    FMessageRect = message;
    resize(width, FMessageRect.bottom() + 1 + 6);
}

void TToastMessage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (HighContrast) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    } else {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(166, 202, 240));
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(rect(), gradient);
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!FIcon.isNull()) painter.drawPixmap(FIconRect.topLeft(), FIcon);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(FCaptionRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, FCaption);
    // The close button: a cross, with a frame when hot and a darker one when pressed.
    if (FCloseButtonState != kCloseNormal) {
        painter.fillRect(FCloseButtonRect,
                         FCloseButtonState == kClosePressed ? QColor(150, 170, 200) : QColor(210, 225, 245));
        painter.drawRect(FCloseButtonRect.adjusted(0, 0, -1, -1));
    }
    const QRect cross = FCloseButtonRect.adjusted(4, 4, -5, -5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    QFont messageFont = font();
    if (IsLink) {
        painter.setPen(HighContrast ? palette().color(QPalette::WindowText) : QColor(Qt::darkBlue));
        // Underlined only while the mouse is on the link, so the handlers that change the link
        // state also call update().
        messageFont.setUnderline((FLinkState & kLinkHot) != 0);
    }
    painter.setFont(messageFont);
    painter.drawText(FMessageRect, Qt::TextWordWrap | Qt::TextDontClip, FMessageText);
}

void TToastMessage::SetHandCursor(bool hand) {
    // Mouse moves call this again and again; the flag limits it to real changes of the cursor.
    if (hand && !FCursorChanged) {
        setCursor(Qt::PointingHandCursor);
        FCursorChanged = true;
    } else if (!hand && FCursorChanged) {
        unsetCursor();
        FCursorChanged = false;
    }
}

void TToastMessage::enterEvent(QEnterEvent* event) {
    // The toast does not time out while the mouse is on it; leaving starts the full ten seconds
    // again. Without a link the whole toast acts as the close button, so entering anywhere makes
    // it hot.
    FHideTimer.stop();
    if (IsLink && FCaptionArea.contains(event->position().toPoint()))
        FCloseButtonState = kCloseHot;
    else if (IsLink)
        FLinkState |= kLinkHot;
    else
        FCloseButtonState = kCloseHot;
    update();
}

void TToastMessage::leaveEvent(QEvent* /*event*/) {
    // A toast hidden under the mouse may get this event too. Starting the timer then would report
    // a time-out for a toast that is no longer shown.
    if (isVisible()) FHideTimer.start();
    FLinkState = 0;
    if (FCloseButtonState != kClosePressed) FCloseButtonState = kCloseNormal;
    SetHandCursor(false);
    update();
}

void TToastMessage::mouseMoveEvent(QMouseEvent* event) {
    // Without a link there is just one zone, which enterEvent has already made hot.
    if (!IsLink) return;
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at) || FCaptionArea.contains(at)) {
        FLinkState &= ~kLinkHot;
        if (FCloseButtonState != kClosePressed) FCloseButtonState = kCloseHot;
        SetHandCursor(false);
    } else {
        if (FCloseButtonState != kClosePressed) FCloseButtonState = kCloseNormal;
        FLinkState |= kLinkHot;
        SetHandCursor(true);
    }
    update();
}

void TToastMessage::mousePressEvent(QMouseEvent* event) {
    // Remembers only in which zone the press began; nothing closes until the release confirms it.
    FLinkState = 0;
    FCloseButtonState = kCloseNormal;
    if (IsLink && !FCaptionArea.contains(event->position().toPoint()))
        FLinkState = kLinkHot | kLinkPressed;
    else
        FCloseButtonState = kClosePressed;
    update();
}

void TToastMessage::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Both answers are taken before the states are reset below. The link must be pressed and still
    // hot, as mouseMoveEvent clears hot when a drag leaves the message.
    const bool closePressed = FCloseButtonState == kClosePressed;
    const bool linkPressed = (FLinkState & (kLinkHot | kLinkPressed)) == (kLinkHot | kLinkPressed);
    FLinkState = 0;
    FCloseButtonState = kCloseNormal;
    update();
    // A release outside the toast cancels the click, and so does one in the other zone of a link
    // toast.
    if (!rect().contains(at)) return;
    if (closePressed && (!IsLink || FCaptionArea.contains(at))) {
        FCloseButtonState = kCloseHot;
        CloseToast(tcrClosed);
    } else if (IsLink && linkPressed && !FCaptionArea.contains(at)) {
        CloseToast(tcrLinkClicked);
    }
}

void TToastMessage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs when the toast turns visible. Calling show() on a visible toast sends no such event, so
    // a group name added to it does not prolong its time.
    FHideTimer.start();
}

void TToastMessage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FHideTimer.stop();
    SetHandCursor(false);
}

bool TToastMessage::eventFilter(QObject* watched, QEvent* event) {
    // A hidden toast need not follow, since ShowAt computes its place afresh.
    if (watched == parentWidget() && isVisible()) {
        if (event->type() == QEvent::Move) {
            const auto* moved = static_cast<QMoveEvent*>(event);
            // Shifts by the window's own step: from (100, 100) to (130, 90) moves the toast by 30
            // and -10.
            move(pos() + moved->pos() - moved->oldPos());
        } else if (event->type() == QEvent::Resize) {
            const auto* resized = static_cast<QResizeEvent*>(event);
            // Only the height matters, as the status bar lies at the bottom: growing from 600 to
            // 650 moves the toast down by 50. The first resize has no valid old size and is
            // skipped.
            if (resized->oldSize().isValid())
                move(pos() + QPoint(0, resized->size().height() - resized->oldSize().height()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The window's four toasts.

TToasts::TToasts(QWidget& window, TConsoleStatusBar& statusBar, IToastContext& context)
    : FWindow(window), FStatusBar(statusBar), FContext(context) {
    const auto make = [&](const char* name, TToastType type) {
        // The window becomes the Qt parent and deletes the toasts, so the destructor has nothing
        // to free. Being its children also lets ShowAt find the others for stacking.
        auto* toast = new TToastMessage(&FWindow);
        toast->setObjectName(QLatin1String(name));
        toast->SetToastType(type);
        return toast;
    };
    FServerToast = make("ServerToast", ttServerNone);
    FDatabaseToast = make("DatabaseToast", ttDBNone);
    FDirGroupToast = make("DirGroupToast", ttPDGNone);
    FFailedLoginsToast = make("FailedLoginsToast", ttFailedLogins);
}

TToasts::~TToasts() = default;

TToastMessage& TToasts::Instance(TToastType type) {
    switch (type) {
    case ttDBNone:
    case ttConnectedSubscriberDB:
        return *FDatabaseToast;
    case ttPDGNone:
    case ttPDGShared:
    case ttPDGUnshared:
    case ttPDGDeleted:
        return *FDirGroupToast;
    case ttFailedLogins:
        return *FFailedLoginsToast;
    default:
        return *FServerToast;
    }
}

bool TToasts::HasNews(int32_t panel) const {
    // The numbers are those of GroupOfType. The failed-logins toast is not asked about here, so a
    // hover does not bring it back.
    switch (panel) {
    case 0:
        return FServerToast->ToastType() != ttServerNone;
    case 1:
        return FDirGroupToast->ToastType() != ttPDGNone;
    case 2:
        return FDatabaseToast->ToastType() != ttDBNone;
    default:
        return false;
    }
}

QRect TToasts::PanelRect(int32_t group) const {
    const QLabel* panel = FStatusBar.Panel(static_cast<TStatusPanel>(group));
    // In the status bar's coordinates, because ShowAt maps the rectangle from that anchor to the
    // screen.
    return panel ? QRect(panel->mapTo(&FStatusBar, QPoint(0, 0)), panel->size()) : QRect();
}

void TToasts::ShowToastMessage(TToastType type, const QRect& rect, const QString& text) {
    GP_CatchLogContinue("TConsoleForm.ShowToastMessage", [&] {
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral("\"TConsoleForm.ShowToastMessage\",\"Toast request, type: %1(%2)\"")
                    .arg(ToastTypeName(type), text));
        QString message;
        bool announce = false;
        QString caption = strSERVER_CONNECTION_CAPTION;
        if (type > ttPDGDeleted) throw std::runtime_error("Unknown toast type, source code incomplete");
        TToastMessage& toast = Instance(type);
        // Read before the new type is set; the decisions below on clearing names, keeping a server
        // toast and hiding an old message compare against it.
        const TToastType previous = toast.ToastType();
        // The windows are reused, so link and handler of the former request are dropped first;
        // otherwise a lost-connection message would still reconnect on a click.
        toast.IsLink = false;
        toast.SetToastType(type);
        toast.OnToastClose = nullptr;
        if (type >= ttPDGShared) {
            announce = true;
            toast.OnToastClose = [this](TToastMessage&, TToastCloseReason reason) {
                DirectoryGroupToastClosed(reason);
            };
            toast.IsLink = true;
            // Names gather while the type stays the same: "A" shared and then "B" shared list
            // both, while "C" unshared after that starts a new list with "C" alone.
            if (previous != type) toast.ClearGroupNames();
            toast.AddGroupName(text);
        }
        switch (type) {
        case ttServerNone:
            // A lost connection or a coming failover stays in view; only its news is gone.
            if (previous != ttLostConnection && previous != ttCantHandleCalls &&
                previous != ttWillConnectPublisher) {
                toast.hide();
                FStatusBar.Panel(spLogin)->update();
            }
            return;
        case ttDBNone:
        case ttPDGNone:
            toast.hide();
            return;
        case ttPublisherOnline:
            message = FillIn(strPUBLISHER_SERVER_BACK_ONLINE, FContext.PublisherServerName()) + kCrLf +
                      strCLICK_TO_RECONNECT + QStringLiteral(" (") + FContext.PublisherServerShortCut() +
                      QStringLiteral(")");
            toast.IsLink = true;
            toast.OnToastClose = [this](TToastMessage&, TToastCloseReason reason) {
                ReconnectPubToastClose(reason);
            };
            break;
        case ttLostConnection:
            message = FillIn(strLOST_CONNECTION_WITH_SERVER, FContext.LostServerName());
            if (FContext.SubscriberServersConfigured()) message += kCrLf + strATTEMPTING_CONNECT_SERVER;
            break;
        case ttLostConnectionCTIServer:
            message = FillIn(strSERVER_CALL_HANDLING_PROBLEM, FContext.LastConnectedServer());
            break;
        case ttCantHandleCalls:
            message = FillIn(strSERVER_CALL_HANDLING_PROBLEM, FContext.LastConnectedServer()) + kCrLf +
                      strCONNECTED_DIFFERENT_SERVER;
            break;
        case ttWillConnectPublisher:
            message = FillIn(strPUBLISHER_SERVER_BACK_ONLINE, FContext.PublisherServerName()) + kCrLf +
                      strYOU_WILL_BE_RECONNECTED;
            break;
        case ttConnectedSubscriber:
            message = FillIn(strCONNECTED_TO_SUBSCRIBER_SERVER_WARNING, FContext.CurrentServerName());
            break;
        case ttFailedLogins:
            caption = strFAILED_LOGINS_CAPTION;
            message = FillIn(strFAILED_LOGINS_SINCE_SUCCESSFUL_LOGIN,
                             QString::number(FContext.FailedLoginAttempts()));
            toast.IsLink = true;
            toast.OnToastClose = [this](TToastMessage&, TToastCloseReason reason) {
                ClearLoginHistoryToast(reason);
            };
            break;
        case ttConnectedSubscriberDB:
            caption = strDATABASE_CONNECTION_CAPTION;
            message = FillIn(strCONNECTED_TO_SUBSCRIBER_DB_WARNING, FContext.DatabaseServerName());
            if (FContext.ConnectedToPublisher()) message += kCrLf + kCrLf + strUNABLE_UPDATE_USER_PREFS;
            break;
        case ttPDGShared:
        case ttPDGUnshared:
        case ttPDGDeleted:
            caption = type == ttPDGShared ? strPDG_ADDED_CAPTION : strPDG_REMOVED_CAPTION;
            message = (type == ttPDGShared     ? strPDG_SHARED_MESSAGE
                       : type == ttPDGUnshared ? strPDG_UNSHARED_MESSAGE
                                               : strPDG_DELETED_MESSAGE) +
                      kCrLf + kCrLf + toast.GroupNamesText() + kCrLf + kCrLf + strCLICK_TO_CLOSE_MESSAGE;
            break;
        }
        // By the order in ToastTypeName this covers the values 4 to 9. The online publisher (3)
        // and the subscriber database (10) are not read out.
        if (type >= ttLostConnection && type <= ttFailedLogins) announce = true;
        // Hiding on a change of type lets the new message be laid out and shown with a fresh
        // time-out.
        if (toast.isVisible() && previous != type) toast.hide();
        // A visible toast of the same type stays as it is, except for the group types, whose list
        // of names may just have grown.
        if (!toast.isVisible() || type >= ttPDGShared) {
            // A screen reader reads the free-text panel.
            if (announce && FContext.AccessibilityRole())
                FStatusBar.UpdateText(spExtra, caption + QStringLiteral("-") + message);
            // An empty rectangle means the toast's own panel, found by the group that SetToastType
            // has just set.
            const QRect anchor = rect.isEmpty() ? PanelRect(toast.Group()) : rect;
            toast.ShowAt(&message, &caption, anchor, &FStatusBar, FContext.ToastIcon());
            toast.show();
        }
    });
}

void TToasts::ShowLastToast(TToastType type) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.ShowLastToast\",\"Toast re-show request, type: %1\"")
                             .arg(ToastTypeName(type)));
    if (type > ttPDGDeleted) throw std::runtime_error("Unknown toast type, source code incomplete");
    TToastMessage& toast = Instance(type);
    if (toast.isVisible()) return;
    // Type, link, handler, text and caption stay from the last request; only the place and the
    // icon are renewed.
    toast.ShowAt(nullptr, nullptr, PanelRect(toast.Group()), &FStatusBar, FContext.ToastIcon());
    // The three "None" types come first in the order, so a toast without news is laid out but not
    // shown.
    if (type > ttPDGNone) toast.show();
}

void TToasts::ClearLoginHistoryToast(TToastCloseReason reason) {
    GP_CatchLogContinue("TConsoleForm.ClearLoginHistoryToast", [&] {
        // A time-out or the close button leaves the login history unopened.
        if (reason == tcrLinkClicked) FContext.OpenLoginHistory();
    });
}

void TToasts::ReconnectPubToastClose(TToastCloseReason reason) {
    GP_CatchLogContinue("TConsoleForm.ReconnectPubToastClose", [&] {
        if (reason == tcrLinkClicked) FContext.ReconnectPublisher();
    });
}

void TToasts::DirectoryGroupToastClosed(TToastCloseReason reason) {
    GP_CatchLogContinue("TConsoleForm.DirectoryGroupToastClosed", [&] {
        // After a time-out the type and the names stay, so resting the mouse on the panel shows
        // them again. Closing or clicking counts as read.
        if (reason != tcrClosed && reason != tcrLinkClicked) return;
        // Sets the type back, which ends the news and makes the next group request see a different
        // previous type and start an empty list.
        ShowToastMessage(ttPDGNone, QRect(), QString());
        // The "None" branch for groups does not repaint the panel itself, unlike the one for the
        // server.
        FStatusBar.Panel(spAgent)->update();
    });
}
