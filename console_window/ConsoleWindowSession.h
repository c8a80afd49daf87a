#pragma once
// The window's start-up and shut-down around the console's session: the session's preferences, history
// and message table, then the window, then the session started (every feature the console runs, the core
// with the agent started connecting); the window state of a logged-out console; the handlers of the
// messages posted to the window; the close and the logout; and the tear-down in the reverse order, the
// session stopped (the agent logged out and its threads ended) before the window that shows them goes.

#include "call_handling/WindowMessages.h"
#include "console_session/ConsoleLines.h"
#include "console_session/ConsoleSession.h"
#include "console_window/ConsoleWindow.h"
#include "session/core/ConsoleCore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class IDialogsHost;
class TMACAddressDetailsForm;
class TWindowAdministratorMessage;
class TWindowConnectors;
class TWindowSMS;
class TWindowHelp;
class TWindowScreenPop;

// The login dialog, shown when the window asks for it; the dialogs give it.
class ILoginDialogLauncher {
public:
    virtual ~ILoginDialogLauncher() = default;
    // Shows the login dialog modally unless one is open.
    virtual void ShowLoginDialog(TConsoleCore& core) = 0;
};

class TConsoleWindowSession final : public QObject, public IWindowMessageHandlers, public IWindowForms {
public:
    // loginDialogs may be null: the login window is then not offered. The core makes its agent with
    // agentFactory when one is given (tests), else the console's own. The features' lines go to lines when
    // given (tests), else to the trace log.
    explicit TConsoleWindowSession(ILoginDialogLauncher* loginDialogs = nullptr,
                                   TAgentFactory agentFactory = {}, const IConsoleLines* lines = nullptr);
    ~TConsoleWindowSession() override;

    TConsoleWindow& Window() { return *FWindow; }
    // The session's core while it is started.
    TConsoleCore* Core() const { return FSession->CoreIfMade(); }
    TConsoleSession& Session() { return *FSession; }

    // Creates the core and its agent and starts connecting; the window shows the logged-out state. The
    // result says why a start failed; the caller reports it and ends the program.
    TInitializeResult Initialize_App();
    // The error text of a failed start, for the caller's message box.
    static QString InitializeErrorText(TInitializeResult result);
    // Asks the login window to show once the message loop runs: when the settings say so or a
    // click-to-call request is pending.
    void PostLoginWindowIfDue(bool showLoginOnStart);
    // A "tel:"/"callto:" text handed over by another instance (or from the command line); empty texts only
    // bring the window up.
    void ClickToCallReceived(const QString& text);
    QString PendingClickToCall() const { return FPendingClickToCall; }

    // The close of the window: refused while the operator has calls or would leave queues unsupervised
    // (with the message why), and when the operator keeps an unsaved new contact; otherwise the
    // preferences, the layout and the call history are saved and the operator confirms (a contact the
    // operator lets go closes at once).
    bool CanClose();
    // Saves the preferences, the layout and the history, then logs the operator out unless calls remain,
    // queues would be left unsupervised, the operator keeps an unsaved new contact, or a logout is pending.
    void Logout();
    // The features the session made, in the order it made them.
    const QStringList& CreationOrder() const { return FSession->StartedFeatures(); }
    // Help and about box; click-to-call, log collector and the phone's notices. The window owns both.
    TWindowHelp& Help() { return *FHelp; }
    TWindowConnectors& Connectors() { return *FConnectors; }
    TWindowSMS& SMS() { return *FSMS; }
    // What the screen-pop server asks of the window (its focus and status images), for the server's start.
    TWindowScreenPop& ScreenPopHost() { return *FScreenPopHost; }
    // The administrator's message after the login; nullptr before the session started.
    TWindowAdministratorMessage* AdministratorMessage() const { return FAdministratorMessage.get(); }

    // IWindowMessageHandlers
    void AnswerNextCall(bool fromAutoAnswer) override;
    void AnswerCall(int32_t callID) override;
    void LoginUser() override;
    void RecordCall(int32_t callID) override;
    void ConnectCTIServer() override;
    void SSOLogin(uintptr_t step) override;
    void PassphraseChange(bool forced, bool secondOption) override;
    void CompleteCall(std::unique_ptr<TCompleteCallInfo> info) override;
    void BlindXferCall(std::unique_ptr<TCompleteCallInfo> info) override;
    void BlindXferCallKey(TCallKey call) override;
    void ForceUserLogout() override;
    void ConnectPresenceServer() override;
    void DisplayLoginWindow() override;
    void ClickToCall() override;
    void CallKeyMessage(TCallWindowMessage message, TCallKey call) override;

    // IWindowForms: the login window while it is open, and the duplicate-device dialog over the core.
    IConsoleForm* Form(TConsoleForm form, bool create) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectActions();
    void MakeConnectors();
    // The log handlers of the settings files and the activation guard, attached or taken off.
    void AttachLogHandlers(bool attach);
    // What the settings and preferences say about the window's actions at start.
    void ApplyStartSettings();
    // Refuses leaving (exit or logout) while the operator has calls, with the message; true when refused.
    bool ActiveOrHeldCalls(bool exiting);
    // The preferences, the active layout and the history saved at once; the deferred saves still
    // queued are withdrawn.
    void SaveOperatorData();
    void ForwardToCore(TMainWindowMessage message, uintptr_t wParam, intptr_t lParam);
    void UnInitialize_App();
    // The logged-in operator's links start and the watch of the login's directory.
    void StartLoginWatch();

    // The features' lines go to the trace log: the window shows the features themselves.
    class TWindowLines final : public IConsoleLines {
    public:
        void Print(const QString& line) const override;
    };

    ILoginDialogLauncher* FLoginDialogs;
    TWindowLines FLines;
    std::unique_ptr<TConsoleSession> FSession;
    std::unique_ptr<TConsoleWindow> FWindow;
    // The dialogs' view of the core, and the duplicate-device dialog made over it; both go before the core.
    std::unique_ptr<IDialogsHost> FDialogsHost;
    std::unique_ptr<TMACAddressDetailsForm> FDevices;
    // The administrator's message after the login, over the dialogs' host.
    std::unique_ptr<TWindowAdministratorMessage> FAdministratorMessage;
    QString FPendingClickToCall;
    TWindowHelp* FHelp = nullptr;
    TWindowConnectors* FConnectors = nullptr;
    TWindowSMS* FSMS = nullptr;
    TWindowScreenPop* FScreenPopHost = nullptr;
    bool FLoginDialogOpen = false;
};
