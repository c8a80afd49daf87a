// A whole run of the window against the simulated CT server: start, login, logout and close, the status
// bar following the session, and pictures of the login dialog and the logged-in window. The program's own
// run, with a caller answered and cleared on the way, asks for no service that is not there.

#include "BuildFolders.h"
#include "console_window/ConsoleWindowEntry.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"
#include "core/SecureString.h"

#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"
#include "TestSupport.h"
#include "WindowAgainstServer.h"
#include "core/KeskarAPI.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/LoginForm.h"
#include "platform/Messages.h"
#include "session/connection/LoginServices.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>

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

// A change of the routing-tag display read with the operator's preferences has the next font-size step
// re-apply the fonts and sizes, although the step stays the same.
TEST_F(ConsoleWindowAgainstCtSim, AChangedRoutingTagDisplayReappliesTheFontStep) {
    auto session = std::make_unique<TConsoleWindowSession>();
    TConsoleWindow& window = session->Window();
    auto* bar = qobject_cast<QToolBar*>(window.Part(QStringLiteral("CallControlActionToolBar")));
    ASSERT_NE(bar, nullptr);
    window.FontSizeActionExecute(false);
    const QSize stepSize = bar->iconSize();
    bar->setIconSize(QSize(3, 3));
    window.FontSizeActionExecute(false);
    EXPECT_EQ(bar->iconSize(), QSize(3, 3)) << "the same step applies nothing";
    GP_Service<IPreferenceWindow>().ForceFontRefresh();
    window.FontSizeActionExecute(false);
    EXPECT_EQ(bar->iconSize(), stepSize);
    session.reset();
}

// The Connections menu checks the server the console last connected to: the subscriber's while the
// settings name another one, the publisher's once the console has connected to it.
TEST_F(ConsoleWindowAgainstCtSim, TheServerActionsFollowTheServerConnectedTo) {
    QelStartupCfg->LastConnectedServer = QStringLiteral("192.0.2.7");
    auto session = std::make_unique<TConsoleWindowSession>();
    TConsoleWindow& window = session->Window();
    QAction* publisher = window.Actions().Action("ConnectionPrimaryServerAction");
    QAction* subscriber = window.Actions().Action("ConnectionAlternateServerAction");
    ASSERT_TRUE(publisher && subscriber);
    ASSERT_EQ(session->Initialize_App(), irStarted);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return session->Core()->ServerConnections().ServerStates.Has(ssAllowLogin); }, kStepWaitMs));
    EXPECT_EQ(QelStartupCfg->LastConnectedServer, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(publisher->isChecked());
    EXPECT_FALSE(subscriber->isChecked());
    session.reset();
}

// The program's window run as main starts it, with tracing on: the login through the dialog, a caller
// answered by a double click and cleared from the tool bar, the logout and the close. Every service the
// console asks for on the way is there: the trace log names none as not available.
class ConsoleWindowRunServices : public windowtest::WindowAgainstServer {
protected:
    ConsoleWindowRunServices() : WindowAgainstServer(windowtest::kDemoScenario, false) {}
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Scenario = windowtest::QuietDemoScenario(QStringLiteral("Demo-1"));
        ASSERT_NO_FATAL_FAILURE(StartServer(true));
    }
};

TEST_F(ConsoleWindowRunServices, ACallThroughTheProgramsRunFindsEveryServiceItAsksFor) {
    ctsim::TCtSimControl control(*Server);
    TLoginDialogLauncher loginDialogs;
    enum TStep { stLogin, stReady, stQueued, stTalking, stCleared, stLoggedOut, stClosed };
    TStep step = stLogin;
    const auto clickRow = [](TConsoleWindow& window, const char* list, bool twice) {
        auto* view = qobject_cast<QAbstractItemView*>(window.Part(QString::fromLatin1(list)));
        if (!view || view->model()->rowCount() == 0) return false;
        const QPoint centre = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        return true;
    };
    const auto clickTool = [](TConsoleWindow& window, const char* action) {
        QAction* a = window.Actions().Action(action);
        if (!a || !a->isEnabled()) return false;
        for (QToolBar* bar : window.findChildren<QToolBar*>())
            if (QWidget* button = bar->widgetForAction(a); button && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        return false;
    };
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() && step != stLogin) return;
        TConsoleWindow* window = ShownConsoleWindow();
        switch (step) {
        case stLogin:
            if (auto* form = qobject_cast<TLoginForm*>(QApplication::activeModalWidget())) {
                form->LoginNameEdit()->setText(QStringLiteral("operator1"));
                form->PasswordEdit()->setText(QStringLiteral("Demo-1"));
                form->LoginButton()->click();
                step = stReady;
            }
            return;
        case stReady:
            // Ready, with the queues in.
            if (!window || G_LoginForm || !G_LocalEnvironment || G_LocalEnvironment->AgentStatus != 2 ||
                window->CallPanels().Queues().rowCount() != 3)
                return;
            EXPECT_EQ(control.Execute(QStringLiteral("call Sales 01632960850 \"Ada Lovelace\"")), "ok 1001");
            step = stQueued;
            return;
        case stQueued:
            if (window->CallPanels().QueuedCalls().rowCount() == 1 && clickRow(*window, "CallList", true))
                step = stTalking;
            return;
        case stTalking:
            if (window->CallPanels().CurrentCalls().rowCount() == 1 &&
                clickRow(*window, "CurrentCallList", false) && clickTool(*window, "CallControlClearAction"))
                step = stCleared;
            return;
        case stCleared:
            if (window->CallPanels().CurrentCalls().rowCount() != 0 ||
                window->CallPanels().QueuedCalls().rowCount() != 0)
                return;
            window->Actions().Action("FileLogoutAction")->trigger();
            step = stLoggedOut;
            return;
        case stLoggedOut:
            if (window->StatusPanelText(spLogin) != QLatin1String("Logged Out.")) return;
            step = stClosed;
            QTimer::singleShot(0, window, &QWidget::close);
            return;
        case stClosed:
            return;
        }
    });
    driver.start();
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the run stalled at step " << int(step);
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        if (TConsoleWindow* window = ShownConsoleWindow()) window->close();
    });
    stall.start(int(4 * kStepWaitMs));
    windowtest::TBoxAnswerer answerer(QMessageBox::Yes);

    EXPECT_EQ(GP_RunConsoleWindow({QStringLiteral("tesmara")}, &loginDialogs,
                                  QStringLiteral("TesmaraRunServicesTest")),
              0);
    driver.stop();
    stall.stop();
    EXPECT_EQ(step, stClosed) << Log();

    QString trace;
    QDirIterator files(qEnvironmentVariable("APPDATA"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        trace += QString::fromUtf8(testsupport::ReadFile(files.next()));
    ASSERT_TRUE(trace.contains("ConsoleAgentLoginEx")) << "the run was traced";
    QStringList absent;
    const QRegularExpression line(QStringLiteral("\"Service not available\",\"([^\"]+)\""));
    for (auto match = line.globalMatch(trace); match.hasNext();)
        absent << match.next().captured(1);
    EXPECT_EQ(absent, QStringList{});
}

} // namespace
