/*
 * Answers the questions that the toasts and the status panels ask about the session: server names,
 * connection and login states, shortcuts and icons. The constructor gives the first four status
 * panels a callback, and each call of it gathers a new draw state, so no session value is kept
 * here between calls. Server answers go through one lookup that may find no connections, and each
 * method then has its own fallback. The destructor takes the callbacks off again, so the status
 * bar must still exist when this object goes.
 */
#include "console_window/ConsoleWindowToasts.h"

#include "console_window/ConsoleStatusBar.h"
#include "core/gui/StandardIcons.h"
#include "session/calls/CallsServices.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/QelStartupConfigU.h"

#include <QAction>
#include <QStyle>

namespace {

// Finds an action by its object name among all descendants of the window; null when there is none,
// which callers must check.
QAction* WindowToastAction(QWidget& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
}

} // namespace

TServerConnections* TWindowToasts::WindowToastConnections() const {
    // The source given by SetConnections is asked at each call. Without one, or while it returns
    // null, the session environment's connections are used, and these may be null too.
    if (FConnections)
        if (TServerConnections* connections = FConnections()) return connections;
    return G_LocalEnvironment ? G_LocalEnvironment->ServerConnections.get() : nullptr;
}

TWindowToasts::TWindowToasts(QWidget& window, TConsoleStatusBar& statusBar,
                             std::function<bool()> callsInProgress)
    : FWindow(window), FStatusBar(statusBar), FToasts(window, statusBar, *this) {
    const int32_t size = window.style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QPixmap warning = GP_StandardIcon(window.style(), QStyle::SP_MessageBoxWarning).pixmap(size, size);
    for (int32_t index = 0; index < 4; ++index) {
        auto* panel = dynamic_cast<TStatusPanelLabel*>(statusBar.Panel(static_cast<TStatusPanel>(index)));
        // A panel of another class is skipped and keeps its own drawing.
        if (!panel) continue;
        panel->WarningIcon = warning;
        // The text and the state are read when the panel asks, not now. The lambda holds this
        // object, so it must be cleared before the object dies.
        panel->Look = [this, panel, index] {
            return StatusPanelLook(static_cast<TStatusPanel>(index), panel->text(), DrawState());
        };
    }
    FHover = new TStatusBarHover(
        statusBar, FToasts, [] { return GP_Service<ICallsConnection>().PublisherAvailable(); },
        std::move(callsInProgress));
}

TWindowToasts::~TWindowToasts() {
    // The hover helper was given FToasts, so it goes while that member is still alive. As a Qt
    // child, it also leaves the status bar's list and is not deleted twice.
    delete FHover;
    for (int32_t index = 0; index < 4; ++index)
        if (auto* panel =
                dynamic_cast<TStatusPanelLabel*>(FStatusBar.Panel(static_cast<TStatusPanel>(index))))
            panel->Look = nullptr;
}

TStatusDrawState TWindowToasts::DrawState() const {
    TStatusDrawState state;
    state.LoggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
    state.ServerToastNews = const_cast<TToasts&>(FToasts).HasNews(0);
    state.DirGroupToastNews = const_cast<TToasts&>(FToasts).HasNews(1);
    // The comparison is case-sensitive: "direct" would leave this false.
    state.DirectMode =
        G_LocalEnvironment && G_LocalEnvironment->ContactDownloadType() == QLatin1String("DIRECT");
    state.DBSearchConnected = G_LocalEnvironment && G_LocalEnvironment->IsDirectDBConnected();
    const TServerConnections* connections = WindowToastConnections();
    // Having no connections counts as connected here, while ConnectedToPublisher answers false in
    // the same case.
    state.PublisherDBConnected = !connections || connections->GetPublisherDBConnected();
    state.AccessibilityRole = AccessibilityRole();
    return state;
}

QString TWindowToasts::PublisherServerName() const {
    TServerConnections* connections = WindowToastConnections();
    return connections ? connections->Publisher().ServerName : QString();
}

QString TWindowToasts::CurrentServerName() const {
    const TServerConnections* connections = WindowToastConnections();
    return connections && connections->CurrentServer() ? connections->CurrentServer()->ServerName : QString();
}

QString TWindowToasts::LostServerName() const {
    const TServerConnections* connections = WindowToastConnections();
    // Until a lost server has been recorded, the current server's name stands in, which may itself
    // be empty.
    if (connections && !connections->LostServerName.isEmpty()) return connections->LostServerName;
    return CurrentServerName();
}

bool TWindowToasts::SubscriberServersConfigured() const {
    const TServerConnections* connections = WindowToastConnections();
    return connections && connections->HasSubscribers();
}

QString TWindowToasts::LastConnectedServer() const {
    return QelStartupCfg ? QString(QelStartupCfg->LastConnectedServer) : QString();
}

QString TWindowToasts::DatabaseServerName() const {
    const TServerConnections* connections = WindowToastConnections();
    return connections ? connections->CurrentDB.PKID : QString();
}

bool TWindowToasts::ConnectedToPublisher() const {
    const TServerConnections* connections = WindowToastConnections();
    return connections && connections->IsConnectedToPublisher();
}

int32_t TWindowToasts::FailedLoginAttempts() const {
    return G_LocalEnvironment && G_LocalEnvironment->LoginHistory
               ? G_LocalEnvironment->LoginHistory->LastFailedLogin->AttemptCount
               : 0;
}

bool TWindowToasts::AccessibilityRole() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
}

QString TWindowToasts::PublisherServerShortCut() const {
    QAction* action = WindowToastAction(FWindow, "ConnectionPrimaryServerAction");
    return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
}

void TWindowToasts::ReconnectPublisher() {
    if (TServerConnections* connections = WindowToastConnections()) connections->ReconnectPublisher();
}

void TWindowToasts::OpenLoginHistory() {
    // Triggering the window's action runs whatever is connected to it; without that action nothing
    // happens.
    if (QAction* action = WindowToastAction(FWindow, "FileLoginHistory")) action->trigger();
}

QPixmap TWindowToasts::ToastIcon() const {
    // The size is read from the style at each call, unlike the panels' warning icon, which is made
    // once in the constructor.
    const int32_t size = FWindow.style()->pixelMetric(QStyle::PM_SmallIconSize);
    return GP_StandardIcon(FWindow.style(), QStyle::SP_MessageBoxInformation).pixmap(size, size);
}
