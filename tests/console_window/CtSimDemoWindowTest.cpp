// The demo as the run command plays it: ctsim as a program on the demo scenario at the scenario's own
// timings, and the console window (offscreen) logged in with the run's password. Once its logon download
// is in the operator goes ready by itself, and with no command typed a caller comes to wait in one of the
// demo's queues.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "WindowAgainstServer.h"
#include "core/SecureString.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QMessageBox>
#include <QTimer>

namespace {

using windowtest::kStepWaitMs;

// The demo's traffic brings its first caller within this long of the operator going ready.
constexpr int32_t kFirstCallerWithinMs = 30000;

class CtSimDemoWindow : public windowtest::WindowAgainstServer {
protected:
    CtSimDemoWindow() : WindowAgainstServer(windowtest::kDemoScenario, false) {}
    void TearDown() override {
        if (FSession) {
            // Logs out, saying yes to what the window asks on the way.
            TConsoleCore& core = *FSession->Core();
            // Says yes to what the window asks on the way; a dialog that stays up is closed.
            const windowtest::TDriver answer([] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
            });
            FSession->Logout();
            platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs);
            FSession->Window().close();
            core.ServerConnections().LoginWindow = nullptr;
            FSession.reset();
        }
        Sim.Stop();
        WindowAgainstServer::TearDown();
    }

    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    std::unique_ptr<TConsoleWindowSession> FSession;
    windowtest::TLoginFields FLogin;
};

TEST_F(CtSimDemoWindow, ACallerWaitsInAQueueSoonAfterTheOperatorGoesReady) {
    const QString password = QStringLiteral("Run-Pass-7c1e0b");
    const QJsonObject scenario = ctsimtest::DemoScenario(password);
    // The scenario's own timings promise the first caller in time.
    const QJsonObject traffic = scenario["exchange"]["traffic"].toObject();
    ASSERT_LE(traffic["firstMs"].toInt(-1), kFirstCallerWithinMs);
    ASSERT_GE(traffic["firstMs"].toInt(-1), 0);
    ASSERT_TRUE(Sim.Start(scenario)) << Sim.Output().toStdString();
    ASSERT_NO_FATAL_FAILURE(UseServerAt(Sim.Port, true));

    FSession = std::make_unique<TConsoleWindowSession>();
    ASSERT_EQ(FSession->Initialize_App(), irStarted);
    TConsoleWindow& window = FSession->Window();
    window.resize(1024, 700);
    window.show();
    TConsoleCore& core = *FSession->Core();
    core.ServerConnections().LoginWindow = &FLogin;
    QString typed = password;
    core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                   QStringLiteral("SEP001122334455"), 1);
    ASSERT_TRUE(platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
        << Sim.Output().right(4000).toStdString();

    // Ready by itself once the download is in: the exchange answers the request.
    ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; },
                                    4 * kStepWaitMs))
        << Sim.Output().right(4000).toStdString();
    TCallPanels& panels = window.CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 3; }, kStepWaitMs));
    EXPECT_EQ(panels.Queues().data(panels.Queues().index(1)).toString().left(5), "Sales");
    EXPECT_EQ(panels.Queues().data(panels.Queues().index(2)).toString().left(7), "Support");

    // No command typed: the demo's first caller comes to wait.
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() >= 1; }, 4 * kStepWaitMs))
        << Sim.Output().right(4000).toStdString();
    const QString calls = Sim.Ctl({"calls"});
    EXPECT_TRUE(calls.startsWith("ok ") && calls.contains(" queued Q")) << calls.toStdString();
    EXPECT_TRUE(testsupport::SaveTestScreen(window, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("demo-caller-waiting")));
}

} // namespace
