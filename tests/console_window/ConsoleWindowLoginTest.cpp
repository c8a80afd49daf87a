// A whole run of the window against the simulated CT server: start, login, logout and close, the status
// bar following the session, and pictures of the login dialog and the logged-in window.

#include "BuildFolders.h"
#include "console_window/ConsoleWindowEntry.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"
#include "core/SecureString.h"

#include "BoxAnswerer.h"
#include "TestSupport.h"
#include "WindowAgainstServer.h"
#include "core/KeskarAPI.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/LoginForm.h"
#include "platform/Messages.h"
#include "session/connection/LoginServices.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using windowtest::kStepWaitMs;
using windowtest::ShownConsoleWindow;
using windowtest::TLoginFields;

// The demo scenario, which the run command plays too.
class ConsoleWindowAgainstCtSim : public windowtest::WindowAgainstServer {
protected:
    ConsoleWindowAgainstCtSim() : WindowAgainstServer(windowtest::kDemoScenario, true) {}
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
    core.ServerConnections().Login(login.LoginName(), CreateSecureString(password), login.Extension(),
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
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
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

// The program's window path as main runs it: the login window the settings ask for at start is the
// dialogs' login dialog; the operator's login through it reaches the logged-in window, and the close
// ends the run.
TEST_F(ConsoleWindowAgainstCtSim, LoginStepShowsTheLoginDialogAndLogsInThroughIt) {
    const QString screens = testsupport::BuildPath(QStringLiteral("test-screens"));
    TLoginDialogLauncher loginDialogs;
    bool dialogSeen = false;
    bool loggedIn = false;
    QString loggedInStatus;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!dialogSeen) {
            auto* form = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
            if (!form) return;
            dialogSeen = true;
            EXPECT_TRUE(form->ExistingDeviceDetailsCheckBox()->isChecked());
            form->LoginNameEdit()->setText(QStringLiteral("operator1"));
            form->PasswordEdit()->setText(QStringLiteral("Demo-1"));
            EXPECT_TRUE(testsupport::SaveTestScreen(*form, screens, QStringLiteral("window-login-dialog")));
            form->LoginButton()->click();
            return;
        }
        TConsoleWindow* window = ShownConsoleWindow();
        if (loggedIn || G_LoginForm || !window ||
            window->StatusPanelText(spLogin) == QLatin1String("Logged Out."))
            return;
        loggedIn = true;
        loggedInStatus = window->StatusPanelText(spLogin);
        window->resize(1024, 700);
        EXPECT_TRUE(testsupport::SaveTestScreen(*window, screens, QStringLiteral("window-logged-in")));
        QTimer::singleShot(0, window, &QWidget::close);
    });
    driver.start();
    // A run that stalls fails instead of hanging: the dialog and the window are closed. The timer goes
    // with the test, so that it never fires into a later one.
    QTimer stall;
    stall.setSingleShot(true);
    stall.start(int(kStepWaitMs));
    QObject::connect(&stall, &QTimer::timeout, [&] {
        ADD_FAILURE() << "no login through the dialog; dialog seen " << dialogSeen;
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        if (TConsoleWindow* window = ShownConsoleWindow()) window->close();
    });
    stall.start(int(kStepWaitMs));
    windowtest::TBoxAnswerer answerer(QMessageBox::Yes);

    const int result = GP_RunConsoleWindow({QStringLiteral("tesmara")}, &loginDialogs,
                                           QStringLiteral("TesmaraLoginDialogTest"));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(loggedInStatus, QStringLiteral("operator1 is logged in at 2001"));
    EXPECT_EQ(answerer.Texts,
              QStringList({QStringLiteral("Are you sure you want to exit Quorvel Sorvane?")}));
    EXPECT_EQ(G_LoginForm, nullptr);
}

} // namespace
