#pragma once
// The window's toasts and the status bar's owner drawing, composed over the session: where their texts,
// links and panel states come from.

#include "console_window/StatusBarLook.h"
#include "console_window/Toasts.h"

#include <functional>
#include <memory>

class TConsoleStatusBar;
class TServerConnections;

class TWindowToasts final : public IToastContext {
public:
    // callsInProgress: the operator has calls in progress or active.
    TWindowToasts(QWidget& window, TConsoleStatusBar& statusBar, std::function<bool()> callsInProgress);
    ~TWindowToasts() override;

    TToasts& Toasts() { return FToasts; }
    // Where the server names and states come from: the session's server connections, once made.
    void SetConnections(std::function<TServerConnections*()> connections) {
        FConnections = std::move(connections);
    }
    TStatusBarHover& Hover() { return *FHover; }
    // The state the panels are drawn from now.
    TStatusDrawState DrawState() const;

    // IToastContext
    QString PublisherServerName() const override;
    QString CurrentServerName() const override;
    QString LostServerName() const override;
    bool SubscriberServersConfigured() const override;
    QString LastConnectedServer() const override;
    QString DatabaseServerName() const override;
    bool ConnectedToPublisher() const override;
    int32_t FailedLoginAttempts() const override;
    bool AccessibilityRole() const override;
    QString PublisherServerShortCut() const override;
    void ReconnectPublisher() override;
    void OpenLoginHistory() override;
    QPixmap ToastIcon() const override;

private:
    TServerConnections* WindowToastConnections() const;

    std::function<TServerConnections*()> FConnections;
    QWidget& FWindow;
    TConsoleStatusBar& FStatusBar;
    TToasts FToasts;
    TStatusBarHover* FHover; // a child of the status bar, deleted first
};
