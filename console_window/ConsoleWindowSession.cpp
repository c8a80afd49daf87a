/*
 * Ties the console window to the session behind it. The constructor builds the session, then the
 * window, then the callbacks between them, and Initialize_App starts the session and hands its
 * call events, queues and downloaded lists to the window's panels. Messages posted to the window
 * come back to the handlers near the end, which pass them to the core, the call handling functions
 * or a dialog. Exit and logout share the checks for calls, unsupervised queues and unsaved
 * contacts, but run them in a different order around the saves. The globals for settings,
 * preferences and environment can be null, so they are tested before use. Whatever is attached at
 * start has to be detached before the session stops.
 */
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryHintText.h"
#include "console_window/DirectoryPopup.h"
#include "console_window/PersonalGroupActions.h"
#include "console_window/ServerActions.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"

#include "call_handling/BlindTransferMessage.h"
#include "call_handling/CallControl.h"
#include "call_handling/CallEventHub.h"
#include "call_handling/CallListRules.h"
#include "call_handling/CallWindowHandlers.h"
#include "console_session/SessionLogHandlers.h"
#include "console_window/AutoGreetAction.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/ListPanelsAttach.h"
#include "console_window/MessageBoxes.h"
#include "console_window/NewContactTab.h"
#include "console_window/StatusActions.h"
#include "console_window/WindowAdministratorMessage.h"
#include "console_window/WindowConnectors.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowHelp.h"
#include "console_window/WindowParkPage.h"
#include "console_window/WindowPreferences.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowSMS.h"
#include "console_window/WindowScreenPop.h"
#include "console_window/WindowTransferActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "core/gui/StandardIcons.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/DialogsHost.h"
#include "dialogs/LoginForm.h"
#include "dialogs/LoginHistoryForm.h"
#include "dialogs/PassphraseChangeForm.h"
#include "platform/Messages.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/UtilityThreads.h"
#include "session/ui/UnsavedContact.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/UserHistoryU.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Fills the "%s" of the exit question and of the no-agent error, and ends the text of the about
// action.
const QString kProductName = QStringLiteral("Quorvel Sorvane");

// Writes one trace line whose first field is the quoted routine name: routine "Session" gives
// "TConsoleForm.Session", followed by the text as its own field. The text is appended after arg()
// has run, so a "%1" inside it stays as it is.
void TraceWindow(const QString& routine, const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",").arg(routine) + GP_TraceField(text));
}

} // namespace

// The session's feature lines all appear in the trace under the routine name "Session", and are
// dropped while trace logging is off.
void TConsoleWindowSession::TWindowLines::Print(const QString& line) const {
    TraceWindow(QStringLiteral("Session"), line);
}

// The order matters here: the session must exist before the window, because the window takes its
// texts from it, and both must exist before the callbacks are bound. The core is not made yet, so
// Core() still gives null and callbacks that use it have to cope with that.
TConsoleWindowSession::TConsoleWindowSession(ILoginDialogLauncher* loginDialogs, TAgentFactory agentFactory,
                                             const IConsoleLines* lines)
    : FLoginDialogs(loginDialogs) {
    // The operator's preferences and call history, then the texts; the window's captions and status texts
    // come from those.
    TConsoleFrontEnd frontEnd;
    // FLines is declared before FSession, so it is ready here and is destroyed after the session
    // that keeps a pointer to it.
    frontEnd.Lines = lines ? lines : &FLines;
    frontEnd.AgentFactory = std::move(agentFactory);
    // The preferences read the window's branding colour from the start, before the window is made.
    frontEnd.PreferenceWindow.BrandingBackColour = [] {
        const QColor colour = GP_BrandingBackColourFor(GP_IsHighContrast(), QApplication::palette());
        // Packs the colour with red in the lowest byte: red 16, green 32, blue 48 gives 16 + 8192
        // + 3145728 = 3153936, which is 0x302010.
        return int32_t(colour.red() | colour.green() << 8 | colour.blue() << 16);
    };
    frontEnd.PreferenceWindow.ForceFontRefresh = [this] {
        // The session holds this callback before the window is made and after it is destroyed, so
        // a null window is a normal case.
        if (FWindow) FWindow->ForceFontRefresh();
    };
    FSession = std::make_unique<TConsoleSession>(std::move(frontEnd));
    // Every login starts its links and the watch of its directory, also one without the login dialog
    // (the automatic login once a lost server is back), once the login's own steps are over.
    FSession->SetOnLoginContinued([this] { QTimer::singleShot(0, this, [this] { StartLoginWatch(); }); });
    AttachLogHandlers(true);
    // The window's docks and tool bars share their buttons' pictures.
    GP_KeepButtonPictures();
    // This object is passed twice because it serves the window in two roles, as message handler
    // and as supplier of forms.
    FWindow = std::make_unique<TConsoleWindow>(*this, this);
    // The filter is how the close of the window reaches CanClose; without it the window would
    // close without any check or save.
    FWindow->installEventFilter(this);
    FSession->AttachUI(FWindow.get());
    FSession->AttachDownloadView(&FWindow->DownloadView());
    GP_BindDirectoryArea(FWindow->DirectoryArea(), *FSession);
    GP_SetupDirectoryPopup(*FWindow);
    // The phone's notices go to the connectors, whichever way the window is asked for them.
    FWindow->SetAdministratorMessage([this] {
        // The message object is made only by Initialize_App and is dropped in UnInitialize_App, so
        // a request outside that span does nothing.
        if (FAdministratorMessage) FAdministratorMessage->Show();
    });
    FWindow->SetPhoneNotices(
        [this](const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) {
            // FConnectors is still null when this is bound, since MakeConnectors runs last in the
            // constructor. A notice arriving before then returns false, meaning not handled.
            return FConnectors && FConnectors->AutoMsgBox(text, option, kind, text2);
        });
    // This handler is global and captures this object, so the destructor must take it off before
    // the window goes.
    GP_SetAutoMsgBox([this](const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) {
        FWindow->AutoMsgBox(text, option, kind, text2);
    });
    ConnectActions();
    MakeConnectors();
}

// Attaching does nothing while trace logging is off. Detaching clears the handlers whatever the
// logging switch says by then, since it may have changed since they were set.
void TConsoleWindowSession::AttachLogHandlers(bool attach) {
    // The settings files' lines, while trace logging runs when the window is made, reach the trace log in
    // the window's format. (The activation guard's lines follow the logging switches with the other
    // interfaces' routes.)
    for (TXMLConfig* settings :
         {static_cast<TXMLConfig*>(Qelcfg.get()), static_cast<TXMLConfig*>(QelStartupCfg.get())}) {
        if (!settings) continue;
        if (attach && G_LoggingOn) {
            settings->SetOnDebug([](QObject*, const QString& text) { GP_LogConfigDebug(text); });
            settings->SetOnError([](QObject*, const QString& text) { GP_LogConfigError(text); });
        } else if (!attach) {
            settings->SetOnDebug(nullptr);
            settings->SetOnError(nullptr);
        }
    }
}

// Makes the window's helpers and gives the connectors their view of the session as callbacks. They
// are read at the time of use, so they follow logins, logouts and the start of the core. The
// helpers are kept as plain pointers because the window owns them; they must not be used once
// FWindow is reset.
void TConsoleWindowSession::MakeConnectors() {
    FHelp = new TWindowHelp(*FWindow);
    FScreenPopHost = new TWindowScreenPop(*FWindow);
    FSession->AttachScreenPopHost(FScreenPopHost);
    TWindowConnectorsHost host;
    host.LoggedIn = [this] {
        TConsoleCore* core = Core();
        // Before the start there is no core, and a core may have no agent; both count as logged
        // out.
        return core && core->Agent() && core->Agent()->LoggedIn();
    };
    host.ReadyForCalls = [] { return G_LocalEnvironment && G_LocalEnvironment->IsLoginDownloadComplete(); };
    host.LoginDialogVisible = [] { return G_LoginForm && G_LoginForm->isVisible(); };
    host.ShowLogin = [this] {
        GP_PostWindowMessage(FWindow.get(), TConsoleWindowMessage::DisplayLoginWindow);
    };
    // The checks for calls, queues and unsaved contacts are handed over as separate callbacks
    // below, so this one only saves and logs out. Saving comes first because the saves go to the
    // server and need the login.
    host.LogoutWithoutChecks = [this] {
        GP_CatchLogContinue("TConsoleForm.FileLogoutActionExecute", [&] {
            TConsoleCore* core = Core();
            if (!core) return;
            SaveOperatorData();
            core->Logout();
        });
    };
    // The false picks the logout wording of the message, not the exit wording.
    host.ActiveOrHeldCalls = [this] { return ActiveOrHeldCalls(false); };
    host.RestrictedLogout = [] { return GP_RestrictedLogout(rlkLogout); };
    host.IgnorePendingChanges = [] { return GP_IgnorePendingChanges(true); };
    host.LanguageName = [this] { return FSession->ActiveLanguageName(); };
    FConnectors = new TWindowConnectors(*FWindow, std::move(host));
    FSMS = new TWindowSMS(*FWindow, *FSession);
    // Parenting to the window makes the window delete it, like the other helpers.
    FSMS->setParent(FWindow.get());
    // The contact actions are looked up by object name, and the cast passes over any object that
    // merely shares that name. Only those that exist at this moment get the callbacks.
    for (QObject* child : FWindow->findChildren<QObject*>(QStringLiteral("WindowContactActions")))
        if (auto* contactActions = dynamic_cast<TWindowContactActions*>(child)) {
            contactActions->OnSendSMS = [this](TCustomContactRepository* contact, const QString& number) {
                FSMS->ShowSMS(contact, number);
            };
            contactActions->OnContactChosen = [this] {
                // The window pointer is already null while the window destroys its children, so a
                // late signal from one of them is ignored.
                if (FWindow) FWindow->CallPanels().ToolButtonStatesDue();
            };
            contactActions->SetContactOptionsFromPermissions();
        }
}

// The session is stopped first, while the window can still take what its threads post. Then every
// callback and pointer between the two is taken off, and only then are the window and the session
// destroyed, in that order.
TConsoleWindowSession::~TConsoleWindowSession() {
    // The settings files are written back first, each only when its values changed or it is missing.
    GP_CatchLogContinue("TConsoleForm.FormDestroy", [] {
        // This runs inside the catch wrapper so that a file that cannot be written does not stop
        // the tear-down that follows.
        if (Qelcfg) Qelcfg->UpdateXMLContents();
        if (QelStartupCfg) QelStartupCfg->UpdateXMLContents();
    });
    UnInitialize_App();
    FSession->AttachUI(nullptr);
    FSession->AttachDownloadView(nullptr);
    FSession->AttachScreenPopHost(nullptr);
    GP_SetAutoMsgBox(nullptr);
    FWindow->SetPhoneNotices(nullptr);
    FWindow->SetAdministratorMessage(nullptr);
    AttachLogHandlers(false);
    // Needs the session, so it has to come before FSession is reset.
    GP_UnbindDirectoryArea(*FSession);
    FWindow->removeEventFilter(this);
    FWindow.reset();
    FSession.reset();
}

void TConsoleWindowSession::ConnectActions() {
    TConsoleActionRegistry& actions = FWindow->Actions();
    // The login is posted instead of called, so the action's handler returns before the modal
    // dialog starts.
    connect(actions.Action("FileLoginAction"), &QAction::triggered, this,
            [this] { GP_PostWindowMessage(FWindow.get(), TConsoleWindowMessage::DisplayLoginWindow); });
    connect(actions.Action("FileLogoutAction"), &QAction::triggered, this, [this] { Logout(); });
    // Exit only asks the window to close. The close event then passes through eventFilter, so the
    // menu and the window's close button meet the same checks.
    connect(actions.Action("FileExitAction"), &QAction::triggered, FWindow.get(), &QWidget::close);
    connect(actions.Action("QueuedCallsAnswerNextAction"), &QAction::triggered, this,
            [] { CC_AnswerNextCall(false); });
    connect(actions.Action("FileLoginHistory"), &QAction::triggered, this, [this] {
        GP_CatchLogContinue("TConsoleForm.FileLoginHistoryExecute", [&] {
            if (!G_LocalEnvironment || !G_LocalEnvironment->LoginHistory) return;
            // The form works directly on the environment's history list, hence the test above;
            // exec() keeps this call waiting until the form is closed.
            TLoginHistoryForm form(*G_LocalEnvironment->LoginHistory, FWindow.get());
            form.exec();
        });
    });
    connect(actions.Action("AutoGreetAction"), &QAction::triggered, this,
            [this] { GP_AutoGreetActionExecute(FWindow.get()); });
    // The bindings get functions instead of pointers because no core exists yet. They return null
    // until the session has started, and again after it has stopped.
    GP_BindStatusActions(
        *FWindow, [this] { return Core(); },
        [this] { return FSession->Started() ? &FSession->CTI() : nullptr; });
    GP_BindWindowPreferences(*FWindow, [this] { return Core(); });
    FWindow->Toasts().SetConnections([this]() -> TServerConnections* {
        TConsoleCore* core = Core();
        return core ? &core->ServerConnections() : nullptr;
    });
    GP_BindPersonalGroupActions(*FWindow);
    GP_BindWindowPresenceWarning(
        *FWindow, [this] { return FSession->Started() ? &FSession->CTI() : nullptr; },
        [this]() -> const TTextPresenceWindow* {
            return FSession->Started() ? &FSession->PresenceRows() : nullptr;
        });
    new TDirectoryHintText(FWindow.get());
}

// Sets the logged-out state, starts the session and then attaches what the start has made. The
// panels cannot be attached earlier, because the core with its queues and lists exists only after
// Start().
TInitializeResult TConsoleWindowSession::Initialize_App() {
    // Stays at this value if something throws before Start() has given its own result.
    TInitializeResult result = irException;
    const bool completed = GP_CatchLogContinue("TConsoleForm.Initialize_App", [&] {
        TConsoleWindow& window = *FWindow;
        // The logged-out console: only the login is offered.
        window.SetActionVisible(caChangePassphraseAction, false);
        window.SetActionEnabled(caChangePassphraseAction, false);
        window.SetActionVisible(caAutoGreetAction, false);
        window.SetActionVisible(caEmergencyAction, false);
        window.SetActionEnabled(caEmergencyAction, false);
        window.SetActionEnabled(caFileLoginAction, true);
        window.SetActionEnabled(caFileLogoutAction, false);
        window.SetActionVisible(caFileLoginHistory, false);
        window.Actions().Action("TopLevelConnectionsAction")->setVisible(false);
        window.SetActionVisible(caTopLevelLayoutAction, false);
        window.SetupApplicationCaption();
        ApplyStartSettings();
        window.SetStatusPanelText(spLogin, strOS_LOGGEDOUT);
        window.SetStatusPanelText(spAgent, strOS_NOTREADY);

        TraceWindow(QStringLiteral("Initialize_App"),
                    QStringLiteral("G_LocalEnvironment.ServerConnections.Connect"));
        result = FSession->Start();
        // A failed start leaves early with the reason kept in result; nothing has been attached,
        // and UnInitialize_App likewise stops at its own Started() test.
        if (!FSession->Started()) return;
        TConsoleCore& core = FSession->Core();
        // The call lists take the calls feature's messages and show its queues.
        FSession->CallEvents().SetMainWindow(&window.CallPanels());
        // The attachments from here to the contact side bar each have a matching null call in
        // UnInitialize_App. A new one added here needs its counterpart there, or a panel would
        // keep a pointer into a stopped session.
        window.CallPanels().AttachCallEvents(&FSession->CallEvents().Hub().Calls());
        TWindowTransferActions::AttachHub(&FSession->CallEvents().Hub());
        window.CallPanels().AttachQueues(&core.Calls());
        window.CallPanels().ParkPage().AttachLists(&core.DownloadWiring().DownloadedLists());
        GP_AttachListPanels(window, &core.DownloadWiring().DownloadedLists(), *FHelp);
        window.WithContactSideBar([lists = &core.DownloadWiring().DownloadedLists()](TContactFrame& bar) {
            GP_AttachNewContactLists(bar, lists);
        });
        FSMS->AttachSender();
        // The administrator's message works through this host and the host through the core, so
        // they are made in this order and released in the reverse one.
        FDialogsHost = std::make_unique<TConsoleCoreDialogsHost>(core);
        FAdministratorMessage = std::make_unique<TWindowAdministratorMessage>(*FDialogsHost, &window);
        window.SetupFormPosition();
    });
    // Start() may have succeeded before a later attachment threw. In that case result would report
    // success, so it is replaced by irException.
    return completed ? result : irException;
}

// Runs before the session starts, so it relies only on settings and preferences. Where those are
// missing, the options they govern are hidden or unchecked.
void TConsoleWindowSession::ApplyStartSettings() {
    TConsoleWindow& window = *FWindow;
    TConsoleActionRegistry& actions = window.Actions();
    // Joining calls and toggling between two calls only where the site allows them.
    actions.Action("JoinCallsAction")->setVisible(Qelcfg && Qelcfg->AllowMultipleLines);
    window.SetActionVisible(caCallControlToggleAction, Qelcfg && Qelcfg->ToggleCallAvailable);
    // The search switches follow the operator's preferences but are not offered in the menu.
    window.SetActionChecked(caUseANDSearchingAction,
                            G_DBUserPreferences && G_DBUserPreferences->GetUseANDSearching());
    window.SetActionChecked(caUsePhoneticsAction,
                            G_DBUserPreferences && G_DBUserPreferences->GetPhoneticSearch());
    window.SetActionVisible(caUseANDSearchingAction, false);
    window.SetActionVisible(caUsePhoneticsAction, false);
    // Asked after the two search actions above were hidden, so that they no longer count as
    // visible items; a submenu with nothing left to show is hidden too.
    window.SetActionVisible(caSubMenuFilterSearchAction,
                            window.MenuHasVisibleItem(caSubMenuFilterSearchAction));
    // The park views wait for the park devices of the login.
    for (const TConsoleAction action : {caCallParkViewAllAction, caCallParkViewAvailableAction,
                                        caCallParkViewMyAction, caCallParkViewColleagueAction})
        window.SetActionEnabled(action, false);
    GP_SetupCorrectServerActions(actions);
    // The trim removes spaces around the translated word before exactly one is added: " About "
    // would give "About Quorvel Sorvane...".
    actions.Action("HelpAboutAction")
        ->setText(strABOUT.trimmed() + QLatin1Char(' ') + kProductName + QStringLiteral("..."));
}

// Only irNoAgent has a text of its own; every other result gets the general error text.
QString TConsoleWindowSession::InitializeErrorText(TInitializeResult result) {
    if (result == irNoAgent)
        return QString(strERROR_INITIALISING).replace(QStringLiteral("%s"), kProductName);
    return strINIT_UNKNOWN_ERROR;
}

// A pending click-to-call needs a login before it can be dialled, so it brings up the login even
// when the settings do not ask for it.
void TConsoleWindowSession::PostLoginWindowIfDue(bool showLoginOnStart) {
    if (showLoginOnStart || !FPendingClickToCall.isEmpty())
        GP_PostWindowMessage(FWindow.get(), TConsoleWindowMessage::DisplayLoginWindow);
}

// Brings the window up first, whatever the text. The text is remembered only when the connectors
// report that it has to wait, and ClickToCall() forgets it once they have none pending.
void TConsoleWindowSession::ClickToCallReceived(const QString& text) {
    GP_CatchLogContinue("TConsoleForm.WMCopyData", [&] {
        QWidget* window = FWindow.get();
        // Raising a minimized window would not restore it, so it is shown normally first.
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        if (text.isEmpty()) return;
        if (FConnectors->ClickToCallReceived(text)) FPendingClickToCall = text;
    });
}

// Without the right to leave held calls, calls in progress refuse with the held-calls text; if
// there are none, ActiveCalls(true) decides on the active-calls text. With the right, calls in
// progress are not asked about and ActiveCalls(false) decides alone. No core means no calls, so
// nothing is refused.
bool TConsoleWindowSession::ActiveOrHeldCalls(bool exiting) {
    bool refused = false;
    GP_CatchLogContinue("GP_ActiveOrHeldCalls", [&] {
        TConsoleCore* core = Core();
        if (!core) return;
        const TConsoleCoreCalls& calls = core->Calls();
        // With the right to leave held calls, only ringing forced-delivery calls may remain.
        const bool mayLeaveHeld = G_LocalEnvironment && G_LocalEnvironment->LogoutOHRight;
        QString text;
        if (mayLeaveHeld || !calls.HasCallsInProgress()) {
            if (calls.ActiveCalls(!mayLeaveHeld))
                text =
                    exiting ? strMSG_CANNOT_EXIT_WITH_ACTIVE_CALLS : strMSG_CANNOT_LOGOUT_WITH_ACTIVE_CALLS;
        } else {
            text = exiting ? strMSG_CANNOT_EXIT_WITH_HELD_CALLS : strMSG_CANNOT_LOGOUT_WITH_HELD_CALLS;
        }
        // An empty text is the sign that nothing stands in the way.
        if (text.isEmpty()) return;
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"GP_ActiveOrHeldCalls\",\"Displaying message to the user: ") +
                             text + QLatin1Char('"'));
        // The buttons are a bit mask in which each button's number is its bit position, so this
        // shows OK alone.
        GP_MessageBox(FWindow.get(), text, QStringLiteral("Sorvane"), mtWarning, uint16_t(1u << mbOK));
        refused = true;
    });
    return refused;
}

// Used by exit and by logout while the server can still be reached. The preferences and the
// history are each optional, and the withdrawal of the deferred saves must come last, after
// everything has been sent directly.
void TConsoleWindowSession::SaveOperatorData() {
    // Each save goes to the CT server; one that fails (the server gone) does not stop the others.
    if (G_DBUserPreferences) {
        G_DBUserPreferences->UpdateSettings();
        if (G_DBUserPreferences->LayoutList) G_DBUserPreferences->LayoutList->SaveActiveLayout();
    }
    if (TUserHistory* history = GP_UserHistory()) history->SaveHistory();
    // The deferred saves queued before have nothing left to send. Left queued, one could run after a
    // logout inside the next login's wait for the operator's records, where its reply cannot arrive.
    if (std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread())
        runtime->DeleteDelayedSaveItems();
}

// The answer turns true only after every check has passed, so an early return or an exception in a
// check keeps the window open.
bool TConsoleWindowSession::CanClose() {
    bool canClose = false;
    GP_CatchLogContinue("TConsoleForm.FormCloseQuery", [&] {
        if (ActiveOrHeldCalls(true)) return;
        if (GP_RestrictedLogout(rlkExit)) return;
        // An unsaved new contact asks instead of the exit question, and Yes closes without the saves.
        const int32_t pending = GP_IgnorePendingChanges(false);
        // Three outcomes are told apart: No or Cancel stops the close, 0 means there was nothing
        // to ask and leads to the saves and the exit question, and any other answer skips both and
        // closes.
        if (pending == mrNo || pending == mrCancel) return;
        if (pending == 0) {
            // The saves come before the question, and they stand whatever the answer.
            SaveOperatorData();
            const QString question =
                QString(strARE_YOU_SURE_TO_EXIT).replace(QStringLiteral("%s"), kProductName);
            // Any answer but Yes, including dismissing the box, leaves the console running.
            if (GP_MessageBox(FWindow.get(), question, QStringLiteral("Sorvane"), mtConfirmation,
                              uint16_t(1u << mbYes | 1u << mbNo), mbNo, mbNo) != mrYes)
                return;
        }
        canClose = true;
        TraceWindow(QStringLiteral("FormCloseQuery"), QStringLiteral("Console Shutdown initiated"));
        // Lets later close events pass eventFilter without asking the operator again.
        FWindow->SetShuttingDown(true);
    });
    return canClose;
}

// Unlike CanClose, this saves before it checks for calls and queues, so a refused logout has still
// stored the operator's data.
void TConsoleWindowSession::Logout() {
    GP_CatchLogContinue("TConsoleForm.FileLogoutActionExecute", [&] {
        TConsoleCore* core = Core();
        if (!core) return;
        // No server to log out from: the operator gives up on the lost session.
        if (core->ServerConnections().ResumingSession()) {
            // Nothing is saved on this path, because the saves go to the server that has been
            // lost.
            core->ServerConnections().AbandonSession();
            return;
        }
        SaveOperatorData();
        if (ActiveOrHeldCalls(false) || GP_RestrictedLogout(rlkLogout)) return;
        const int32_t pending = GP_IgnorePendingChanges(true);
        if (pending == mrNo || pending == mrCancel) return;
        // A non-zero ID means a logout request is still waiting for its reply, so a second one is
        // not sent.
        if (G_InvokeIDs && G_InvokeIDs->Logout != 0) {
            TraceWindow(QStringLiteral("FileLogoutActionExecute"),
                        QStringLiteral("ICDAgentLogout is not 0!!!"));
            return;
        }
        core->Logout();
    });
}

// Undoes Initialize_App. The dialogs go first, then the panels let go of the session's objects,
// and Stop() comes last so that no panel still points at lists or queues when they disappear.
void TConsoleWindowSession::UnInitialize_App() {
    GP_CatchLogContinue("TConsoleForm.UnInitialize_App", [&] {
        // The agent logs out and its threads end while the window still exists for what they post; the
        // environment's view of the agent goes after the agent.
        FDevices.reset();
        // Both this and the device dialog above use FDialogsHost, so they have to be released
        // before it.
        FAdministratorMessage.reset();
        FDialogsHost.reset();
        // After a failed start there are no call events or lists to detach, and nothing to stop.
        if (!FSession->Started()) return;
        FSession->CallEvents().SetMainWindow(nullptr);
        FWindow->CallPanels().AttachCallEvents(nullptr);
        TWindowTransferActions::AttachHub(nullptr);
        FWindow->CallPanels().AttachQueues(nullptr);
        FWindow->CallPanels().ParkPage().AttachLists(nullptr);
        GP_AttachListPanels(*FWindow, nullptr, *FHelp);
        FWindow->WithContactSideBar([](TContactFrame& bar) { GP_AttachNewContactLists(bar, nullptr); });
        FWindow->DirectoryArea().ReleaseSessionColumns();
        FSession->Stop();
    });
}

// Returning true keeps the close event from the window, and ignoring it tells Qt that the close
// was refused. Once shutting down, or when CanClose agrees, the event goes on to the window as
// usual.
bool TConsoleWindowSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FWindow.get() && event->type() == QEvent::Close) {
        if (!FWindow->IsShuttingDown() && !CanClose()) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Posts to the core's own message window, so the work happens later and not within this call.
// Without a core the message is dropped.
void TConsoleWindowSession::ForwardToCore(TMainWindowMessage message, uintptr_t wParam, intptr_t lParam) {
    if (TConsoleCore* core = Core())
        platform::PostMessage(core->MainWindow(), static_cast<uint32_t>(message), wParam, lParam);
}

// The automatic answering and the retry after a failed accept.
void TConsoleWindowSession::AnswerNextCall(bool fromAutoAnswer) {
    TraceWindow(QStringLiteral("WMANSWERNEXTCALL"), QString::number(fromAutoAnswer));
    CC_AnswerNextCall(fromAutoAnswer);
}
void TConsoleWindowSession::AnswerCall(int32_t callID) {
    GP_WMAnswerCall(callID);
}

// Automatic recording of a call that has been connected a moment.
void TConsoleWindowSession::RecordCall(int32_t callID) {
    GP_WMRecordCall(callID);
}
void TConsoleWindowSession::CompleteCall(std::unique_ptr<TCompleteCallInfo> info) {
    // Ownership of the info moves on to the call handling; it must not be touched here afterwards.
    GP_WMCompleteCall(std::move(info));
}
void TConsoleWindowSession::CallKeyMessage(TCallWindowMessage message, TCallKey call) {
    FWindow->CallPanels().HandleCallMessage(message, call);
}
void TConsoleWindowSession::BlindXferCall(std::unique_ptr<TCompleteCallInfo> info) {
    GP_WMBlindXferCall(std::move(info));
}
void TConsoleWindowSession::BlindXferCallKey(TCallKey call) {
    GP_WMBlindXferNumber(call);
}

void TConsoleWindowSession::LoginUser() {
    TraceWindow(QStringLiteral("WMLOGINUSER"), QStringLiteral("Calling login procedure"));
    ForwardToCore(TMainWindowMessage::LoginUser, 0, 0);
}

void TConsoleWindowSession::SSOLogin(uintptr_t step) {
    // The step of the sign-on travels as the first message parameter.
    ForwardToCore(TMainWindowMessage::SSOLogin, step, 0);
}

void TConsoleWindowSession::ConnectCTIServer() {
    FSession->ConnectCTIServer();
}

void TConsoleWindowSession::ConnectPresenceServer() {
    TraceWindow(QStringLiteral("WMConnectPresenceServer"),
                QStringLiteral("Msg received, will just add offline event"));
}

void TConsoleWindowSession::PassphraseChange(bool forced, bool secondOption) {
    TraceWindow(QStringLiteral("WMPassphraseChange"),
                QStringLiteral("Forced:") + (forced ? QStringLiteral("Yes") : QStringLiteral("No")));
    // FDialogsHost exists only while the session runs. The second test avoids stacking another
    // form over one already open, which a repeated message could do while exec() is running.
    if (!FDialogsHost || G_PassphraseChangeForm) return;
    TPassphraseChangeForm form(*FDialogsHost, FWindow.get());
    form.SetEnvironment(forced, secondOption);
    form.exec();
}

// The login form is only reported, never made here, whatever create says. The device form is made
// on the first request with create set, then reused until UnInitialize_App releases it; the result
// is null if it is neither there nor can be made.
IConsoleForm* TConsoleWindowSession::Form(TConsoleForm form, bool create) {
    if (form == cfLoginForm) return G_LoginForm;
    if (form != cfMACAddressDetailsForm) return nullptr;
    if (!FDevices && create && FDialogsHost)
        FDevices = std::make_unique<TMACAddressDetailsForm>(*FDialogsHost, FWindow.get());
    return FDevices.get();
}

void TConsoleWindowSession::ForceUserLogout() {
    Logout();
}

// The dialog is modal and keeps messages flowing while it is open, so another request can arrive
// during the call; FLoginDialogOpen turns that one away.
void TConsoleWindowSession::DisplayLoginWindow() {
    TConsoleCore* core = Core();
    if (!FLoginDialogs || !core || FLoginDialogOpen) return;
    FLoginDialogOpen = true;
    GP_CatchLogContinue("TConsoleForm.WMDisplayLoginWindow", [&] { FLoginDialogs->ShowLoginDialog(*core); });
    // Reached even when the dialog throws, because the wrapper catches it; otherwise no login
    // window could be opened again.
    FLoginDialogOpen = false;
}

// Runs from a timer after the login, so the agent may have logged out in between; the state is
// therefore tested again. The extension is read here because it belongs to the agent that has just
// logged in.
void TConsoleWindowSession::StartLoginWatch() {
    TConsoleCore* core = Core();
    if (!core || !core->Agent() || !core->Agent()->LoggedIn()) return;
    FSession->LoginCompleted();
    FSession->WatchDirectory(core->Agent()->Extension());
}

void TConsoleWindowSession::ClickToCall() {
    FConnectors->WMClickToCall();
    // The text is kept while the connectors still wait to dial, so that a later
    // PostLoginWindowIfDue still sees the request.
    if (!FConnectors->ClickToCallPending()) FPendingClickToCall.clear();
}
