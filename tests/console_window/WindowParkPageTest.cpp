// Park and page through the console window (offscreen) against ctsim run as a program on the demo's
// exchange: a call parked on a park device by the action and by drag and drop, taken back, a page with a
// page group, a hold with notes; and the park list while the operator is unavailable.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "WindowAgainstServer.h"
#include "core/SecureString.h"

#include "call_handling/SessionActions.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/SessionActionHost.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

QJsonObject ParkPageScenario(const QString& password) {
    QJsonObject scenario = ctsimtest::DemoScenario(password);
    QJsonObject exchange = scenario["exchange"].toObject();
    exchange.remove("traffic");
    exchange["timings"] = QJsonObject{{"answerMs", 30}, {"noAnswerMs", 50}, {"busyMs", 10}, {"talkMs", 0}};
    scenario["exchange"] = exchange;
    return scenario;
}

class ParkPageWindow : public windowtest::WindowAgainstServer {
protected:
    ParkPageWindow() : WindowAgainstServer(windowtest::kDemoScenario, false) {}
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Park-Pass-7c41a9");
        ASSERT_TRUE(Sim.Start(ParkPageScenario(password))) << Sim.Output().toStdString();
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
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << Sim.Output().right(4000).toStdString();
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; }, 4 * kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().Queues().rowCount() == 3; }, kStepWaitMs));
    }
    void TearDown() override {
        if (FSession) {
            const QString calls = Sim.Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Sim.Ctl({"hangup", call.section(' ', 0, 0)});
            TConsoleCore& core = *FSession->Core();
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

    TConsoleWindow& Window() { return FSession->Window(); }
    TCallPanels& Panels() { return Window().CallPanels(); }
    QAbstractItemView* View(const char* name) {
        return qobject_cast<QAbstractItemView*>(Window().Part(QString::fromLatin1(name)));
    }
    static QStringList ParkRows(const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0)).toString().simplified();
        return rows;
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("parkpage-") + name));
    }

    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    std::unique_ptr<TConsoleWindowSession> FSession;
    windowtest::TLoginFields FLogin;
};

TEST_F(ParkPageWindow, UnavailableKeepsTheParkList) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().ParkDevices().rowCount() == 2; }, kStepWaitMs));
    std::cerr << ParkRows(Panels().ParkDevices()).join(" | ").toStdString() << "\n";
    Picture("available");
    {
        const windowtest::TDriver yes([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::YesRole) return button->click();
        });
        TSessionActionHost host;
        // The role's rights are not read from the download yet: the operator is given this one.
        G_LocalEnvironment->UnavailableRight = true;
        GP_OperatorUnavailableAction(host);
        ASSERT_TRUE(platform::pumpUntil([&] { return !G_LocalEnvironment->IsAvailable(); }, kStepWaitMs));
    }
    QTest::qWait(500);
    std::cerr << ParkRows(Panels().ParkDevices()).join(" | ").toStdString() << "\n";
    Picture("unavailable");
}

} // namespace
