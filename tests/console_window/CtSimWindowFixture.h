#pragma once
// The window against ctsim's demo exchange with the operator logged in: ctsim runs as a program (or in
// this process, when the test reads the requests it received), the window's session is shown at the
// test's size and logged in with the run's password. At the end the callers still on the line hang up,
// the operator logs out and ctsim stops.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "WindowAgainstServer.h"
#include "core/SecureString.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "tools/ctsim/CtSimControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QSize>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <memory>

namespace windowtest {

// The demo's own colleagues of the directory group the operator sees, by their contact references: Alice
// Anderson on 2101 (beside the full directory's Bram Holm) and Farid Dubois on 2102.
inline constexpr const char* kDemoAliceRef = "6B1D0F52-0001-4C1B-9E3D-5E6F00001234";
inline constexpr const char* kDemoFaridRef = "6B1D0F52-0002-4C1B-9E3D-5E6F00001234";

// The demo's exchange without its random callers, at test timings, with the tests' rights; the run's
// password in place.
inline QJsonObject QuietDemoScenario(const QString& password, int noAnswerMs = 50, int talkMs = 0) {
    QJsonObject scenario = ctsimtest::DemoScenario(password);
    UseTestRights(scenario);
    QJsonObject exchange = scenario["exchange"].toObject();
    exchange.remove("traffic");
    exchange["timings"] =
        QJsonObject{{"answerMs", 30}, {"noAnswerMs", noAnswerMs}, {"busyMs", 10}, {"talkMs", talkMs}};
    scenario["exchange"] = exchange;
    return scenario;
}

// The scenario's first event also grants the operator's permission group these option codes, read
// permission each, as items numbered from firstItem.
inline void GrantAfterLogin(QJsonObject& scenario, std::initializer_list<const char*> codes, int firstItem) {
    QJsonArray events = scenario["events"].toArray();
    QJsonObject first = events[0].toObject();
    QJsonArray send = first["send"].toArray();
    int item = firstItem;
    for (const char* code : codes)
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", QStringLiteral("PGI%1").arg(item++, 6, 10, QLatin1Char('0'))},
                                {"groupRef", "PGR000001"},
                                {"code", code},
                                {"read", "Y"}});
    first["send"] = send;
    events[0] = first;
    scenario["events"] = events;
}

class CtSimWindow : public WindowAgainstServer {
protected:
    CtSimWindow() : WindowAgainstServer(kDemoScenario, false) {}

    struct TStart {
        QSize Size{1024, 700};
        // ctsim runs in this process, so that the test reads what it received (Server, Received()).
        bool InProcess = false;
        // The window is active before the login and after the test's own waits (keys go to it).
        bool Activate = false;
    };
    // Runs once the site's settings are loaded, before the window's session is made (a site option).
    std::function<void()> BeforeSession;
    // Runs once the window's session has started, before the operator logs in (a stand-in for the session).
    std::function<void()> BeforeLogin;

    // ctsim on the scenario, the window shown and the operator logged in with the password.
    void StartAndLogIn(const QJsonObject& scenario, const QString& password, const TStart& start) {
        if (start.InProcess) {
            Scenario = scenario;
            ASSERT_NO_FATAL_FAILURE(StartServer(true));
            FControl = std::make_unique<ctsim::TCtSimControl>(*Server);
        } else {
            ASSERT_TRUE(Sim.Start(scenario)) << Sim.Output().toStdString();
            ASSERT_NO_FATAL_FAILURE(UseServerAt(Sim.Port, true));
        }
        if (BeforeSession) BeforeSession();
        RegisterDialogServices();
        FSession = std::make_unique<TConsoleWindowSession>();
        ASSERT_EQ(FSession->Initialize_App(), irStarted);
        TConsoleWindow& window = FSession->Window();
        window.resize(start.Size);
        window.show();
        if (start.Activate) {
            ASSERT_NO_FATAL_FAILURE(Activate());
        }
        if (BeforeLogin) BeforeLogin();
        TConsoleCore& core = *FSession->Core();
        core.ServerConnections().LoginWindow = &FLogin;
        QString typed = password;
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << SimOutput(4000);
    }
    // The operator is ready; with queues, the queues panel shows the demo's three queues.
    void WaitUntilReady(bool queues = true) {
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; }, 4 * kStepWaitMs));
        if (queues) {
            ASSERT_TRUE(platform::pumpUntil([&] { return Panels().Queues().rowCount() == 3; }, kStepWaitMs));
        }
    }
    void Activate() {
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }

    void TearDown() override {
        if (FSession) {
            // Callers still on the line after a failed step hang up first, so that the logout asks nothing.
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            TConsoleCore& core = *FSession->Core();
            // Says yes to what the window asks on the way; a dialog that stays up is closed.
            const TDriver answer([] {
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
        FControl.reset();
        WindowAgainstServer::TearDown();
    }

    // A ctsimctl command and its answer line, to ctsim wherever it runs.
    QString Ctl(const QStringList& words) {
        return FControl ? FControl->Execute(ctsim::CtSimJoinCommand(words)) : Sim.Ctl(words);
    }
    // The end of what ctsim said, for a failure's message.
    std::string SimOutput(int last = 3000) {
        return FControl ? Log() : Sim.Output().right(last).toStdString();
    }

    TConsoleWindow& Window() { return FSession->Window(); }
    TCallPanels& Panels() { return Window().CallPanels(); }
    QAbstractItemView* View(const char* name) {
        return qobject_cast<QAbstractItemView*>(Window().Part(QString::fromLatin1(name)));
    }
    // The window's three call lists by their row counts, and each current call's status text.
    QString Lists() {
        QStringList current;
        const TCallListModel& rows = Panels().CurrentCalls();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString text = rows.data(rows.index(row)).toString();
            current << (text.endsWith(strTALKING_TEXT) ? "talking"
                        : text.endsWith(strHELD_TEXT)  ? "held"
                                                       : "other");
        }
        return QStringLiteral("queued %1, current [%2], in progress %3")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(current.join(' '))
            .arg(Panels().CallProgress().rowCount());
    }

    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    std::unique_ptr<ctsim::TCtSimControl> FControl;
    std::unique_ptr<TConsoleWindowSession> FSession;
    TLoginFields FLogin;
};

} // namespace windowtest
