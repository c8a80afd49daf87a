#include "console_app/ConsoleCoreRun.h"

#include "console_app/TextConsoleUI.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextPresenceWindow.h"
#include "core/LoggingFrontEnd.h"
#include "core/SecureString.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "directory/DirectoryIndexes.h"
#include "platform/Messages.h"
#include "presence/BLFLists.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/connection/ServerSupervision.h"
#include "session/contacts/ContactList.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <mutex>

#include <termios.h>
#include <unistd.h>

namespace {

// The logon download is complete: the four vital kinds downloaded and processed.
bool LogonDownloadDone() {
    return G_LocalEnvironment && G_LocalEnvironment->IsLoginDownloadComplete();
}

class TEchoOff {
public:
    explicit TEchoOff(int fd) : FFd(fd) {
        if (!isatty(fd) || tcgetattr(fd, &FSaved) != 0) return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        FActive = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~TEchoOff() {
        if (FActive) tcsetattr(FFd, TCSAFLUSH, &FSaved);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;
    bool Active() const { return FActive; }

private:
    int FFd;
    termios FSaved{};
    bool FActive = false;
};

void Trace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

// The main window's messages that the headless console acts on.
class TRunMainWindow final : public ITextMainWindow {
public:
    explicit TRunMainWindow(TConsoleSession& session) : FSession(session) {}
    bool MainWindowMessage(TMainWindowMessage msg, uintptr_t /*wParam*/, intptr_t /*lParam*/) override {
        if (msg != TMainWindowMessage::ConnectCTIServer) return false;
        FSession.ConnectCTIServer();
        return true;
    }

private:
    TConsoleSession& FSession;
};

// What the status update thread does for the rows in view, done once for the operator's own phone and the
// hunt devices: once the CTI server has registered the console, the session subscribes them, and the run
// waits until the server has answered and everything it sent before a keep-alive reply (the lamps'
// activity) has been handled. A link that may not register (the preference is off) or does not leaves the
// lamps dark and the run goes on.
void WatchLamps(TConsoleSession& session, const QString& ownExtension, const TTextConsoleUI& ui,
                uint64_t timeoutMs) {
    const TConsoleCTILink& cti = session.CTI();
    TCTIServer* link = cti.Link();
    if (!link) return;
    if (!cti.Host()->OnDemandBLFEnabled()) {
        ui.Print(QStringLiteral("CTI server: on-demand lamps are off"));
        return;
    }
    if (!platform::pumpUntil([&] { return link->AllowMonitorDevices(QString(), 0); }, timeoutMs)) {
        ui.Print(QStringLiteral("CTI server: not registered within the time allowed"));
        return;
    }
    ui.Print(QStringLiteral("CTI server: registered"));
    const QStringList numbers = session.WatchedNumbers(ownExtension);
    if (numbers.isEmpty() || !session.SubscribeLamps(ownExtension)) return;
    ui.Print(QStringLiteral("CTI server: subscribed %1").arg(numbers.join(QStringLiteral(", "))));
    if (!platform::pumpUntil([&] { return link->PendingTransaction(cpsDeviceSubscriptionOpen) == 0; },
                             timeoutMs))
        return;
    const int32_t answered = cti.Host()->KeepAlivesAnswered();
    int32_t transaction = 0;
    if (link->CTIKeepAliveRequest(transaction) == 0)
        platform::pumpUntil([&] { return cti.Host()->KeepAlivesAnswered() > answered; }, timeoutMs);
}

// What the status update thread does for the contacts of a directory list in view, done for the
// directory's contacts: once the presence server has registered the console, their statuses subscribe
// with the drivers of their groups; the run then waits until each has had its state and everything the
// server sent before a keep-alive reply has been handled. A console without a presence server, or without
// contacts that have a presence address, shows no presence and the run goes on.
void WatchPresence(TConsoleSession& session, const TTextConsoleUI& ui, uint64_t timeoutMs) {
    if (session.ShowContactPresence() == 0) return;
    TConsolePresence& presence = session.Presence();
    if (!platform::pumpUntil([&] { return presence.IsServerReady(); }, timeoutMs)) {
        ui.Print(QStringLiteral("presence server: not registered within the time allowed"));
        return;
    }
    ui.Print(QStringLiteral("presence server: registered"));
    if (platform::pumpUntil([&] { return session.PresenceRows().AllStatesReceived(); }, timeoutMs))
        presence.KeepAliveRoundTrip(timeoutMs);
}

// What the logon download left in the console's lists.
void PrintDownloadCounts(TConsoleCore& core, const THuntDevicesList& hunt, TDirectoryIndexes& indexes,
                         const TTextConsoleUI& ui) {
    TDownloadedLists& lists = core.DownloadWiring().DownloadedLists();
    ui.Print(QStringLiteral("directory: %1 contacts, %2 groups, %3 in the operator's own directory")
                 .arg(lists.Contacts.GetCount())
                 .arg(lists.DirGroups.GetCount())
                 .arg(indexes.Own().GetCount()));
    ui.Print(QStringLiteral("devices: %1 hunt devices, %2 park devices, %3 service devices")
                 .arg(hunt.GetCount())
                 .arg(core.Calls().ParkDevices().GetCount())
                 .arg(lists.ServiceDevices.GetCount()));
    ui.Print(QStringLiteral("speed dials: %1").arg(lists.SpeedDials.GetCount()));
}

// The operator's queues are not part of the download: the server sends them once the operator's first
// status request (the ready request made when the download completes) is handled. A keep-alive sent after
// that request is answered after them, so the count printed then is the whole list.
void PrintQueues(TConsoleCore& core, const TTextConsoleUI& ui, uint64_t timeoutMs) {
    TICDAgent* agent = core.Agent();
    const auto readyHandled = [] {
        return G_LocalEnvironment && !G_LocalEnvironment->LoginAutoSetReady && G_InvokeIDs &&
               G_InvokeIDs->AgentReady == 0;
    };
    int32_t keepAlive = 0;
    std::atomic<int32_t>& unanswered = G_KeepAliveFailCounts[kaCTServer];
    if (!agent || !platform::pumpUntil(readyHandled, timeoutMs)) {
        ui.Print(QStringLiteral("queues: not known (the ready request was not answered)"));
        return;
    }
    unanswered = 1;
    if (agent->KeepAliveRequest(keepAlive) != ICDRC_SUCCESS ||
        !platform::pumpUntil([&] { return unanswered.load() == 0; }, timeoutMs)) {
        ui.Print(QStringLiteral("queues: not known (the server did not answer)"));
        return;
    }
    QStringList names;
    {
        TQueuesList& queues = core.Calls().Queues();
        std::lock_guard lock(queues.ListLock);
        for (const TQueueObject* queue : queues.GetItems())
            if (queue) names << queue->Name;
    }
    ui.Print(names.isEmpty() ? QStringLiteral("queues: none")
                             : QStringLiteral("queues: %1 (%2)").arg(names.size()).arg(names.join(", ")));
}

} // namespace

bool GP_ReadPassword(std::FILE* in, std::FILE* prompt, QString& password) {
    const TEchoOff echoOff(fileno(in));
    if (echoOff.Active()) {
        std::fprintf(prompt, "Password: ");
        std::fflush(prompt);
    }
    QByteArray line(1024, '\0');
    const bool read = std::fgets(line.data(), int(line.size()), in) != nullptr;
    if (echoOff.Active()) std::fprintf(prompt, "\n");
    if (!read) {
        WipeBytes(line);
        return false;
    }
    qsizetype length = qstrnlen(line.constData(), line.size());
    // A line that fills the buffer without ending is longer than any password: refused, not cut short.
    if (length == line.size() - 1 && line[length - 1] != '\n') {
        const int next = std::fgetc(in);
        if (next != EOF && next != '\n') {
            WipeBytes(line);
            return false;
        }
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    password = QString::fromUtf8(line.constData(), length);
    WipeBytes(line);
    return !password.isEmpty();
}

int GP_RunConsoleCore(std::FILE* in, std::FILE* out, uint64_t timeoutMs, QStringList* startedFeatures) {
    if (!Qelcfg || !QelStartupCfg) return 1;
    TTextConsoleUI ui(out);
    const bool existingDevice = QelStartupCfg->UseExistingLoginDeviceDetails;
    TTextLoginWindow login(out, QelStartupCfg->UserName, QelStartupCfg->UserExt);
    TConsoleFrontEnd frontEnd;
    frontEnd.Lines = &ui;
    frontEnd.LoginWindow = &login;
    TConsoleSession session(std::move(frontEnd));
    session.AttachUI(&ui);
    TRunMainWindow mainWindow(session);
    ui.SetMainWindow(&mainWindow);

    const auto end = [&] {
        if (startedFeatures) *startedFeatures = session.StartedFeatures();
        ui.SetMainWindow(nullptr);
        session.Stop();
        session.AttachUI(nullptr);
    };
    auto fail = [&](const QString& what) {
        // The message boxes already queued come first.
        QCoreApplication::processEvents();
        ui.Print(QStringLiteral("failed: %1").arg(what));
        Trace(QStringLiteral("\"GP_RunConsoleCore\",") + GP_TraceField(what));
        end();
        return 1;
    };

    ui.Print(QStringLiteral("connecting to %1 port %2").arg(Qelcfg->ServerName).arg(Qelcfg->ServerPortNo));
    // A refused start has named the missing service on the error output and in the trace log.
    if (session.Start() != irStarted)
        return fail(QStringLiteral("the console could not start: a required service is missing"));
    TConsoleCore& core = session.Core();
    TServerConnections& connections = core.ServerConnections();

    // Asked for once the console is up, as its login window asks.
    QString password;
    if (!GP_ReadPassword(in, stderr, password)) {
        std::fprintf(stderr, "Tesmara: --console-core reads the password from standard input; none (or one "
                             "over 1023 bytes) was given\n");
        return fail(QStringLiteral("no password"));
    }
    // The login waits for the connection and the server's details; the password goes into a secure string,
    // which wipes the text read.
    connections.Login(login.LoginName(), CreateSecureString(password), login.Extension(),
                      existingDevice ? QelStartupCfg->DeviceMACAddress : QString(),
                      existingDevice ? QelStartupCfg->DeviceLineNumber : -1);
    const auto loggedIn = [&] { return core.Agent() && core.Agent()->LoggedIn() && login.Closed(); };
    // A refused login request ends the login state; a login that could not be sent gives the login
    // window's controls back; a server that cannot be reached is an error dialog.
    const auto loginFailed = [&] {
        return !connections.ServerStates.Has(ssLoginUser) || login.FailedAttempts() > 0 ||
               ui.ErrorsShown() > 0;
    };
    platform::pumpUntil([&] { return loggedIn() || loginFailed(); }, timeoutMs);
    if (!loggedIn()) {
        if (ui.ErrorsShown() > 0) return fail(ui.LastError());
        return fail(loginFailed() ? QStringLiteral("the login was refused")
                                  : QStringLiteral("no login within the time allowed"));
    }
    ui.Print(QStringLiteral("logged in as %1 at %2").arg(login.LoginName(), login.Extension()));
    session.LoginCompleted();

    // A connection lost meanwhile is the session's to recover, as the window leaves it: the server's
    // connections try again and log in anew, and the run waits for that login's download. It gives up
    // once the session does (logged out with no reconnection under way).
    const auto recovering = [&] {
        const TServerStates& states = connections.ServerStates;
        return states.Has(ssLoginUser) || states.Has(ssLostConnection) || states.Has(ssFailover) ||
               states.Has(ssWaitingToProcessFailover) || states.Has(ssConnecting);
    };
    const auto downloaded = [&] { return loggedIn() && LogonDownloadDone(); };
    if (!platform::pumpUntil([&] { return downloaded() || (!loggedIn() && !recovering()); }, timeoutMs) ||
        !downloaded())
        return fail(QStringLiteral("the logon download did not complete"));
    ui.Print(QStringLiteral("logon download complete"));
    PrintDownloadCounts(core, session.Lamps().HuntDevices(), session.Directory(), ui);
    PrintQueues(core, ui, timeoutMs);
    WatchLamps(session, login.Extension(), ui, timeoutMs);
    WatchPresence(session, ui, timeoutMs);

    if (core.Logout() != ICDRC_SUCCESS) return fail(QStringLiteral("the logout request was not sent"));
    const auto loggedOut = [&] {
        return core.Agent() && !core.Agent()->Connected() && connections.ServerStates.Empty();
    };
    if (!platform::pumpUntil(loggedOut, timeoutMs))
        return fail(QStringLiteral("no logout within the time allowed"));
    // The status update thread, the presence server, the CTI server link and the directory database's
    // threads belong to the login that ended.
    session.LoginEnded();
    ui.Print(QStringLiteral("logged out"));
    end();
    return 0;
}
