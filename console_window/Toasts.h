#pragma once
// The console's toasts: small frameless windows that stand above the status panel of their subject (the
// server, the directory database, the shared directory groups, failed logins), stay for ten seconds while
// the mouse is not over them, close by a click, and act when their message is a link (reconnect to the
// publisher, open the login history, acknowledge the group changes). The window keeps four of them and
// the status bar shows the last one of a panel again when the mouse rests on that panel.

#include "session/ui/StatusUI.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class TConsoleStatusBar;

// Why a toast closed: the time ran out, the close button or a plain toast was clicked, the link was clicked.
enum TToastCloseReason : uint8_t { tcrTimedOut = 0, tcrClosed = 1, tcrLinkClicked = 2 };

class TToastMessage final : public QWidget {
public:
    // Parented to the window, whose moves it follows; invisible until shown.
    explicit TToastMessage(QWidget* window);
    ~TToastMessage() override;

    // Stores the type and the status panel it belongs to.
    void SetToastType(TToastType type);
    TToastType ToastType() const { return FToastType; }
    int32_t Group() const { return FGroup; }
    // The names of a directory-group toast: sorted, at most ten, then "(...)"; an empty name clears them.
    void AddGroupName(const QString& name);
    QString GroupNamesText() const;
    void ClearGroupNames() { FGroupNames.clear(); }

    // Lays the toast out for the message and caption (the last ones when not given) and places it above
    // anchorRect of the anchor, over the other visible toasts of its group.
    void ShowAt(const QString* message, const QString* caption, const QRect& anchorRect, QWidget* anchor,
                const QPixmap& icon);
    void CloseToast(TToastCloseReason reason);

    bool IsLink = false;
    std::function<void(TToastMessage&, TToastCloseReason)> OnToastClose;

    QString MessageText() const { return FMessageText; }
    QString CaptionText() const { return FCaption; }
    QTimer& HideTimer() { return FHideTimer; }
    QRect MessageRect() const { return FMessageRect; }
    QRect CaptionArea() const { return FCaptionArea; }
    QRect CloseButtonRect() const { return FCloseButtonRect; }
    // Drawn without the gradient and with the link in the window text colour.
    static bool HighContrast;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum : uint8_t { kLinkHot = 1, kLinkPressed = 2 };
    enum : uint8_t { kCloseNormal = 12, kCloseHot = 13, kClosePressed = 14 };
    void LayOut();
    void SetHandCursor(bool hand);

    QRect FMessageRect, FCaptionRect, FCloseButtonRect, FIconRect, FCaptionArea;
    uint8_t FCloseButtonState = kCloseNormal;
    QPixmap FIcon;
    QString FMessageText, FCaption;
    QTimer FHideTimer;
    TToastType FToastType = ttServerNone;
    uint8_t FLinkState = 0;
    bool FCursorChanged = false;
    int32_t FGroup = 0;
    QPointer<QWidget> FAnchor;
    int32_t FAnchorWidth = 0;
    QStringList FGroupNames;
};

// What the toasts ask of the console to compose their messages and to act on their links.
class IToastContext {
public:
    virtual ~IToastContext() = default;
    virtual QString PublisherServerName() const = 0;
    virtual QString CurrentServerName() const = 0;
    // The server whose connection was lost last; the current one where none is known.
    virtual QString LostServerName() const { return CurrentServerName(); }
    virtual bool SubscriberServersConfigured() const = 0;
    virtual QString LastConnectedServer() const = 0;
    virtual QString DatabaseServerName() const = 0;
    virtual bool ConnectedToPublisher() const = 0;
    virtual int32_t FailedLoginAttempts() const = 0;
    virtual bool AccessibilityRole() const = 0;
    // The shortcut text of the "Publisher Server" action.
    virtual QString PublisherServerShortCut() const = 0;
    virtual void ReconnectPublisher() = 0;
    virtual void OpenLoginHistory() = 0;
    // The toast's picture.
    virtual QPixmap ToastIcon() const = 0;
};

// The four toasts of the window and the operations that show, clear and re-show them.
class TToasts {
public:
    TToasts(QWidget& window, TConsoleStatusBar& statusBar, IToastContext& context);
    ~TToasts();

    // Shows or clears the toast of a type; rect is the anchor in status bar coordinates (empty: the status
    // panel of the toast's group); text is the group name to collect for the directory-group types.
    void ShowToastMessage(TToastType type, const QRect& rect, const QString& text);
    // Shows the toast of the type again, with its last caption and message.
    void ShowLastToast(TToastType type);

    TToastMessage& ServerToast() { return *FServerToast; }
    TToastMessage& DatabaseToast() { return *FDatabaseToast; }
    TToastMessage& DirGroupToast() { return *FDirGroupToast; }
    TToastMessage& FailedLoginsToast() { return *FFailedLoginsToast; }
    // The toast of a type.
    TToastMessage& Instance(TToastType type);
    // The toast of status panel 0, 1 or 2 has something to tell: its type is not the one it started with.
    bool HasNews(int32_t panel) const;

private:
    void ClearLoginHistoryToast(TToastCloseReason reason);
    void ReconnectPubToastClose(TToastCloseReason reason);
    void DirectoryGroupToastClosed(TToastCloseReason reason);
    QRect PanelRect(int32_t group) const;

    QWidget& FWindow;
    TConsoleStatusBar& FStatusBar;
    IToastContext& FContext;
    TToastMessage* FServerToast;
    TToastMessage* FDatabaseToast;
    TToastMessage* FDirGroupToast;
    TToastMessage* FFailedLoginsToast;
};

// The name of a toast type, for the log.
QString ToastTypeName(TToastType type);
