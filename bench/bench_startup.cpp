// The console's start against the simulated CT server, through the window and through the headless core,
// taking turns in the same run. Start-up: from nothing to a console ready for the login (the window with
// its login dialog shown and the server's login allowed; the headless core with the login allowed).
// Login to ready: from the typed login to the operator logged in with the login window closed. Prints the
// median seconds of each phase on either path and, per phase, the ratio of the headless core's time to the
// window's (1 means the window costs nothing extra); the goal is at least 0.5.

#include "BuildFolders.h"
#include "console_app/TextConsoleUI.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"
#include "core/KeskarAPI.h"
#include "core/SecureString.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/LoginForm.h"
#include "platform/Messages.h"
#include "session/connection/LoginServices.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimServer.h"

#include "BenchLogin.h"
#include "BenchSupport.h"
#include "Turns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr int kRounds = 10;
constexpr uint64_t kWaitMs = 60000;

// The seconds of the two phases of one start, or negative values when it failed.
struct TPhases {
    double StartUp = -1;
    double Login = -1;
};

double Since(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// The window's path: the session with its window, the login dialog it opens at start, the operator typing.
TPhases WindowOnce() {
    TPhases phases;
    TLoginDialogLauncher launcher;
    QElapsedTimer timer;
    timer.start();
    auto session = std::make_unique<TConsoleWindowSession>(&launcher);
    if (session->Initialize_App() != irStarted) return phases;
    session->PostLoginWindowIfDue(true);
    session->Window().show();
    bool typed = false;
    bool loggedIn = false;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TConsoleCore* core = session->Core();
        if (!typed) {
            if (!G_LoginForm || !G_LoginForm->isVisible() ||
                !core->ServerConnections().ServerStates.Has(ssAllowLogin))
                return;
            phases.StartUp = Since(timer);
            typed = true;
            timer.restart();
            G_LoginForm->LoginNameEdit()->setText(QStringLiteral("operator1"));
            G_LoginForm->PasswordEdit()->setText(QStringLiteral("Secret-1"));
            G_LoginForm->LoginButton()->click();
            return;
        }
        if (!loggedIn && !G_LoginForm && core->Agent()->LoggedIn()) {
            loggedIn = true;
            phases.Login = Since(timer);
        }
    });
    driver.start();
    // A login that does not end closes its dialog, whose loop the wait below runs inside.
    QTimer::singleShot(kWaitMs, &driver, [] {
        if (G_LoginForm) G_LoginForm->reject();
    });
    const bool done = platform::pumpUntil([&] { return loggedIn; }, kWaitMs);
    driver.stop();
    if (G_LoginForm) G_LoginForm->reject();
    session.reset();
    return done ? phases : TPhases{};
}

// The headless core's path: the core with the text form of the UI port, the login handed to it directly.
TPhases HeadlessOnce(std::FILE* out) {
    TPhases phases;
    QElapsedTimer timer;
    timer.start();
    const bool ownPreferences = !G_DBUserPreferences;
    if (ownPreferences) G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    std::optional<TTextConsoleUI> ui(std::in_place, out);
    auto core = std::make_unique<TConsoleCore>();
    std::optional<TAgentEnvironmentBinding> binding(std::in_place, [&core] { return core->Agent(); });
    bench::TBenchLogin login;
    bool done = false;
    if (core->Initialize_App() &&
        platform::pumpUntil([&] { return core->ServerConnections().ServerStates.Has(ssAllowLogin); },
                            kWaitMs)) {
        phases.StartUp = Since(timer);
        timer.restart();
        core->ServerConnections().LoginWindow = &login;
        QString password = QStringLiteral("Secret-1");
        core->ServerConnections().Login(login.LoginName(), CreateSecureString(password), login.Extension(),
                                        QStringLiteral("SEP001122334455"), 1);
        done = platform::pumpUntil([&] { return login.Closed && core->Agent()->LoggedIn(); }, kWaitMs);
        if (done) phases.Login = Since(timer);
    }
    core->ServerConnections().LoginWindow = nullptr;
    core->UnInitialize_App();
    binding.reset();
    core.reset();
    ui.reset();
    if (ownPreferences) G_DBUserPreferences.reset();
    return done ? phases : TPhases{};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef KESKAR_LIBRARY_PATH
    TKeskarAPI::SetLibraryFileName(testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
#endif
    ctsim::TCtSimScenario scenario;
    QString error;
    if (!ctsim::TCtSimScenario::Load(
            testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/basic.json")), scenario, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ctsim::TCtSimServer server(std::move(scenario));
    QTemporaryDir profile;
    if (!profile.isValid() || !server.Start(error) ||
        !bench::WriteConsoleProfile(profile.path(), server.Port(size_t(0))) ||
        GP_LoadSettings({QStringLiteral("tesmara")}) != 1) {
        std::fprintf(stderr, "no server or profile: %s\n", qPrintable(error));
        return 1;
    }
    // The dialogs' answers, read when the core builds its environment.
    TCMAMessageFactory administratorMessages;
    TDialogReplies replies;
    const TScopedService<IAdministratorMessageFactory> messagesService(&administratorMessages);
    const TScopedService<IReplyDialogs> repliesService(&replies);
    std::FILE* out = std::tmpfile();
    if (!out) return 1;

    std::vector<TPhases> window;
    std::vector<TPhases> headless;
    const auto rate = [](std::vector<TPhases>& into, TPhases phases) {
        into.push_back(phases);
        return phases.StartUp > 0 && phases.Login > 0 ? 1 / (phases.StartUp + phases.Login) : 0;
    };
    const std::vector<std::vector<double>> rounds = bench::TakeTurnsByRound(
        kRounds,
        {[&] { return rate(window, WindowOnce()); }, [&] { return rate(headless, HeadlessOnce(out)); }},
        bench::plScheduler);
    std::fclose(out);
    Qelcfg.reset();
    QelStartupCfg.reset();
    GP_StopTraceLog();
    if (rounds.empty()) return 1;

    // Round by round, so that a busy moment of the machine falls on both paths alike.
    std::vector<double> startRatios, loginRatios, windowStart, windowLogin, coreStart, coreLogin;
    for (size_t round = 0; round < window.size() && round < headless.size(); ++round) {
        startRatios.push_back(headless[round].StartUp / window[round].StartUp);
        loginRatios.push_back(headless[round].Login / window[round].Login);
        windowStart.push_back(window[round].StartUp);
        windowLogin.push_back(window[round].Login);
        coreStart.push_back(headless[round].StartUp);
        coreLogin.push_back(headless[round].Login);
    }
    std::printf("Start-up to the login: window %.3f s, headless core %.3f s\n", bench::Median(windowStart),
                bench::Median(coreStart));
    std::printf("Login to ready: window %.3f s, headless core %.3f s\n", bench::Median(windowLogin),
                bench::Median(coreLogin));
    bench::PrintRatio("start-up window/headless", bench::Median(startRatios), 0.5);
    bench::PrintRatio("login-to-ready window/headless", bench::Median(loginRatios), 0.5);
    return 0;
}
