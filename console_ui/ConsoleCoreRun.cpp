#include "console_ui/ConsoleCoreRun.h"

#include "console_ui/TextConsoleUI.h"
#include "core/LoggingFrontEnd.h"
#include "core/SecureString.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "presence/BLFLists.h"
#include "session/base/UtilityThreads.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QCoreApplication>

#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>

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

// What the main window sets up around the core, undone in reverse order.
class TCoreSurroundings {
public:
    explicit TCoreSurroundings(TTextConsoleUI& ui) : FMessages(nullptr) {
        if (!G_DBUserPreferences) {
            G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
            FOwnPreferences = true;
        }
        GP_SetAutoMsgBox([&ui](const QString& text, uint16_t option, int32_t kind, const QString& text2) {
            ui.AutoMsgBox(text, option, kind, text2);
        });
        GP_InstallMsgBoxThread(true);
    }
    ~TCoreSurroundings() {
        GP_InstallMsgBoxThread(false);
        GP_SetAutoMsgBox(nullptr);
        if (FOwnPreferences) G_DBUserPreferences.reset();
    }
    TCoreSurroundings(const TCoreSurroundings&) = delete;
    TCoreSurroundings& operator=(const TCoreSurroundings&) = delete;

private:
    TStringConstantsForm FMessages;
    bool FOwnPreferences = false;
};

void Trace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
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

int GP_RunConsoleCore(QString& password, std::FILE* out, uint64_t timeoutMs) {
    if (!Qelcfg || !QelStartupCfg) {
        WipeString(password);
        return 1;
    }
    TTextConsoleUI ui(out);
    TCoreSurroundings surroundings(ui);
    const bool existingDevice = QelStartupCfg->UseExistingLoginDeviceDetails;
    TTextLoginWindow login(out, QelStartupCfg->UserName, QelStartupCfg->UserExt);
    // The monitored devices the server's snapshots fill; they outlive the core's threads.
    TBLFLists lamps;
    // The environment reads the core's agent; bound once the core exists, withdrawn after it has gone.
    std::optional<TAgentEnvironmentBinding> agentBinding;
    TConsoleCore core;
    core.Failover().ClearDownBLFLists = [&lamps] { lamps.Clear(); };
    TServerConnections& connections = core.ServerConnections();
    connections.LoginWindow = &login;
    agentBinding.emplace([&core] { return core.Agent(); });

    auto fail = [&](const QString& what) {
        // The message boxes already queued come first.
        QCoreApplication::processEvents();
        ui.Print(QStringLiteral("failed: %1").arg(what));
        Trace(QStringLiteral("\"GP_RunConsoleCore\",\"%1\"").arg(what));
        connections.LoginWindow = nullptr;
        core.UnInitialize_App();
        return 1;
    };

    ui.Print(QStringLiteral("connecting to %1 port %2").arg(Qelcfg->ServerName).arg(Qelcfg->ServerPortNo));
    // A refused start has named the missing service on the error output and in the trace log.
    if (!core.Initialize_App()) {
        WipeString(password);
        return fail(QStringLiteral("the console could not start: a required service is missing"));
    }
    // The login waits for the connection and the server's details; the password goes into a secure string
    // and every plain copy is wiped.
    connections.Login(login.LoginName(), password, login.Extension(),
                      existingDevice ? QelStartupCfg->DeviceMACAddress : QString(),
                      existingDevice ? QelStartupCfg->DeviceLineNumber : -1);
    WipeString(password);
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

    if (!platform::pumpUntil([&] { return LogonDownloadDone() || !loggedIn(); }, timeoutMs) || !loggedIn())
        return fail(QStringLiteral("the logon download did not complete"));
    ui.Print(QStringLiteral("logon download complete"));

    if (core.Logout() != ICDRC_SUCCESS) return fail(QStringLiteral("the logout request was not sent"));
    const auto loggedOut = [&] {
        return core.Agent() && !core.Agent()->Connected() && connections.ServerStates.Empty();
    };
    if (!platform::pumpUntil(loggedOut, timeoutMs))
        return fail(QStringLiteral("no logout within the time allowed"));
    ui.Print(QStringLiteral("logged out"));
    connections.LoginWindow = nullptr;
    core.UnInitialize_App();
    return 0;
}
