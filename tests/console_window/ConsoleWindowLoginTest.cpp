// A whole run of the window against the simulated CT server: start, login, logout and close, the status
// bar following the session, and a picture of the logged-in window.

#include "console_window/ConsoleWindowSession.h"

#include "TestSupport.h"
#include "core/KeskarAPI.h"
#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "session/connection/LoginServices.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint64_t kStepWaitMs = 60000;

// The login window as the login steps see it; the dialogs bring the real one.
class TLoginFields final : public ILoginWindow {
public:
    bool Visible() const override { return !Closed; }
    QString LoginName() const override { return QStringLiteral("operator1"); }
    QString Extension() const override { return QStringLiteral("2001"); }
    void EnableFormControls() override { ++Refusals; }
    void CloseWithOK() override { Closed = true; }
    bool Closed = false;
    int Refusals = 0;
};

class ConsoleWindowAgainstCtSim : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KESKAR_LIBRARY_PATH
        GTEST_SKIP() << "the crypto library is not built";
#else
        FSavedLibrary = TKeskarAPI::LibraryFileName();
        TKeskarAPI::SetLibraryFileName(QStringLiteral(KESKAR_LIBRARY_PATH));
#endif
        QFile file(QStringLiteral(TESMARA_SOURCE_DIR "/tools/ctsim/scenarios/demo.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ctsim::TCtSimScenario scenario;
        QString error;
        // The demo scenario includes the directory of its folder.
        ASSERT_TRUE(ctsim::TCtSimScenario::Parse(
            file.readAll(), QStringLiteral(TESMARA_SOURCE_DIR "/tools/ctsim/scenarios"), scenario, error))
            << error.toStdString();
        FServer = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
        ASSERT_TRUE(FServer->Start(error)) << error.toStdString();
        WriteProfile(FServer->Port(size_t(0)));
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    }
    void TearDown() override {
        Qelcfg.reset();
        QelStartupCfg.reset();
        GP_StopTraceLog();
        FServer.reset();
        TKeskarAPI::SetLibraryFileName(FSavedLibrary);
    }

    void WriteProfile(uint16_t port) {
        const QString allUsers = FProfile.AllUsers() + "/Quorvel/Tesmara";
        const QString user = FProfile.AppData() + "/Quorvel/Tesmara";
        ASSERT_TRUE(QDir().mkpath(allUsers));
        ASSERT_TRUE(QDir().mkpath(user));
        testsupport::WriteFile(
            allUsers + "/Qel.config",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                           "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"%1\" "
                           "DataIntegrityCheck=\"false\" HandShakeProcessing=\"true\"/>"
                           "</Operator></Fenmoor>\n")
                .arg(port)
                .toUtf8());
        testsupport::WriteFile(user + "/Qel_Startup.config",
                               QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                          "<Preferences LastConnectedServer=\"127.0.0.1\"/>"
                                          "</Operator></Fenmoor>\n"));
    }

    testsupport::SandboxedProfile FProfile;
    std::unique_ptr<ctsim::TCtSimServer> FServer;
    QString FSavedLibrary;
};

TEST_F(ConsoleWindowAgainstCtSim, StartLoginLogoutAndClose) {
    auto session = std::make_unique<TConsoleWindowSession>();
    ASSERT_EQ(session->Initialize_App(), irStarted);
    TConsoleWindow& window = session->Window();
    window.resize(1024, 700);
    window.show();
    TConsoleCore& core = *session->Core();
    TLoginFields login;
    core.ServerConnections().LoginWindow = &login;

    QString password = QStringLiteral("Demo-1");
    core.ServerConnections().Login(login.LoginName(), password, login.Extension(),
                                   QStringLiteral("SEP001122334455"), 1);
    EXPECT_TRUE(password.isEmpty() || password != QStringLiteral("Demo-1")) << "the caller's copy is wiped";
    ASSERT_TRUE(platform::pumpUntil([&] { return core.Agent()->LoggedIn() && login.Closed; }, kStepWaitMs))
        << "refusals: " << login.Refusals << " connected " << core.Agent()->Connected() << " loggedin "
        << core.Agent()->LoggedIn() << " closed " << login.Closed << " p0 "
        << window.StatusPanelText(spLogin).toStdString() << " p1 "
        << window.StatusPanelText(spAgent).toStdString() << " p3 "
        << window.StatusPanelText(spExtra).toStdString();
    // The status bar follows the session.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return window.StatusPanelText(spLogin) != QStringLiteral("Logged Out."); }, kStepWaitMs));
    const QString folder = QStringLiteral(TESMARA_BINARY_DIR) + QStringLiteral("/test-screens");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/console-window-logged-in.png")));

    session->Logout();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return !core.Agent()->Connected() && core.ServerConnections().ServerStates.Empty(); },
        kStepWaitMs));

    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    EXPECT_TRUE(window.close());
    answer.stop();
    core.ServerConnections().LoginWindow = nullptr;
    // The tear-down: the core's agent and threads first, then the window.
    session.reset();
}

} // namespace
