// The window's start-up and shut-down: the program entry's fatal settings path, the start of the core
// behind the window, the logged-out state, and the close.

#include "console_window/ConsoleWindowEntry.h"
#include "console_window/ConsoleWindowSession.h"

#include "BoxAnswerer.h"
#include "TestSupport.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/LoginHistoryForm.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/TraceLogStartup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using windowtest::TBoxAnswerer;

TEST(ConsoleWindowEntry, AllUsersFileThatDoesNotLoadIsOneBoxNoWindowAndExitZero) {
    // Missing, and not a whole document.
    for (const QByteArray& content : {QByteArray(), QByteArray("<Fenmoor><Operator>")}) {
        testsupport::SandboxedProfile profile;
        if (!content.isNull()) {
            const QString folder = profile.AllUsers() + QStringLiteral("/Quorvel/Tesmara");
            ASSERT_TRUE(QDir().mkpath(folder));
            testsupport::WriteFile(folder + QStringLiteral("/Qel.config"), content);
        }
        TBoxAnswerer answerer(QMessageBox::Ok);
        const int result =
            GP_RunConsoleWindow({QStringLiteral("tesmara")}, nullptr, QStringLiteral("TesmaraEntryTest"));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(answerer.Texts,
                  QStringList({QStringLiteral("Unable to load config file, application will terminate.")}));
        for (const QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_NE(widget->objectName(), QStringLiteral("ConsoleForm"));
        Qelcfg.reset();
        QelStartupCfg.reset();
    }
}

class TRecordingLauncher final : public ILoginDialogLauncher {
public:
    int Shown = 0;
    void ShowLoginDialog(TConsoleCore& /*core*/) override { ++Shown; }
};

class ConsoleWindowSession : public ::testing::Test {
protected:
    testsupport::SandboxedProfile FProfile;
    TRecordingLauncher FLauncher;
    TConsoleWindowSession FSession{&FLauncher};
};

TEST_F(ConsoleWindowSession, StartsTheCoreBehindALoggedOutWindow) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    ASSERT_NE(FSession.Core(), nullptr);
    EXPECT_NE(FSession.Core()->Agent(), nullptr);
    TConsoleWindow& window = FSession.Window();
    EXPECT_EQ(window.StatusPanelText(spLogin), QStringLiteral("Logged Out."));
    EXPECT_EQ(window.StatusPanelText(spAgent), QStringLiteral("Not Ready."));
    EXPECT_TRUE(window.ActionEnabled(caFileLoginAction));
    EXPECT_FALSE(window.ActionEnabled(caFileLogoutAction));
    EXPECT_FALSE(window.ActionVisible(caFileLoginHistory));
    EXPECT_FALSE(window.ActionVisible(caChangePassphraseAction));
    EXPECT_FALSE(window.Actions().Action("TopLevelConnectionsAction")->isVisible());
}

// The core refuses to start without a service it needs: no agent is made, and the start says so.
// The window starts centred on its screen's work area at half its width and height (no smaller than the
// window can be drawn).
TEST_F(ConsoleWindowSession, StartsCentredAtHalfTheWorkArea) {
    TConsoleWindow& window = FSession.Window();
    window.resize(window.minimumSize() + QSize(300, 200));
    window.move(0, 0);
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    const QRect area = window.screen()->availableGeometry();
    const QSize half(area.width() / 2, area.height() / 2);
    EXPECT_EQ(window.size(), half.expandedTo(window.minimumSize()));
    const QPoint offset = window.geometry().center() - area.center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(ConsoleWindowSession, StartWithoutTheAgentsServicesIsNoAgent) {
    GP_SetMissingServiceAssert(false);
    GP_RegisterService<ICallsUI>(nullptr);
    EXPECT_EQ(FSession.Initialize_App(), irNoAgent);
    EXPECT_EQ(FSession.Core()->Agent(), nullptr);
    GP_RegisterService<ICallsUI>(&FSession.Window());
    GP_SetMissingServiceAssert(true);
}

// The session's features come in the start-up's order: the operator's preferences and history, the
// texts, the features made before the core, the session environment, then the time and runtime events
// threads and the application timer before the agent. The timer runs with the settings' intervals and its
// ring timer on, and ends with the session.
TEST_F(ConsoleWindowSession, CreatesTheSessionObjectsInTheStartUpsOrder) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    const QStringList& order = FSession.CreationOrder();
    const QStringList expected = {"user preferences",    "user history", "message table",
                                  "session environment", "time thread",  "runtime events thread",
                                  "application timer",   "agent"};
    qsizetype at = -1;
    for (const QString& feature : expected) {
        const qsizetype next = order.indexOf(feature);
        EXPECT_GT(next, at) << feature.toStdString() << " in " << order.join(", ").toStdString();
        at = next;
    }
    ASSERT_NE(G_AppTimer, nullptr);
    EXPECT_TRUE(G_AppTimer->Running());
    EXPECT_TRUE(G_AppTimer->RingTimerOn());
    EXPECT_FALSE(G_AppTimer->DialTimerOn());
    EXPECT_FALSE(G_AppTimer->BeepTimerOn());
    FSession.Core()->UnInitialize_App();
    EXPECT_EQ(G_AppTimer, nullptr);
}

// The site's settings and the operator's preferences decide what the window offers from the start.
TEST(ConsoleWindowStart, SettingsAndPreferencesShapeTheActions) {
    for (const bool allowed : {false, true}) {
        testsupport::SandboxedProfile profile;
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        Qelcfg->AllowMultipleLines = allowed;
        Qelcfg->ToggleCallAvailable = !allowed;
        TRecordingLauncher launcher;
        TConsoleWindowSession session(&launcher);
        G_DBUserPreferences->UseANDSearching = allowed;
        ASSERT_EQ(session.Initialize_App(), irStarted);
        TConsoleActionRegistry& actions = session.Window().Actions();
        EXPECT_EQ(actions.Action("JoinCallsAction")->isVisible(), allowed);
        EXPECT_EQ(actions.Action("CallControlToggleAction")->isVisible(), !allowed);
        EXPECT_EQ(actions.Action("UseANDSearchingAction")->isChecked(), allowed);
        for (const char* hidden :
             {"UseANDSearchingAction", "UsePhoneticsAction", "SubMenuFilterSearchAction"})
            EXPECT_FALSE(actions.Action(hidden)->isVisible()) << hidden;
        for (const char* disabled : {"CallParkViewAllAction", "CallParkViewAvailableAction",
                                     "CallParkViewMyAction", "CallParkViewColleagueAction"})
            EXPECT_FALSE(actions.Action(disabled)->isEnabled()) << disabled;
        EXPECT_EQ(actions.Action("HelpAboutAction")->text(), QStringLiteral("About Quorvel Sorvane..."));
    }
    Qelcfg.reset();
}

// The login history action opens the history of the session's environment, modally.
TEST_F(ConsoleWindowSession, LoginHistoryActionShowsTheEnvironmentsHistory) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    ASSERT_TRUE(G_LocalEnvironment && G_LocalEnvironment->LoginHistory);
    G_LocalEnvironment->LoginHistory->LastLogin->AttemptFrom = QStringLiteral("WS-RECEPTION");
    QString from;
    QTimer::singleShot(0, [&] {
        if (auto* form = qobject_cast<TLoginHistoryForm*>(QApplication::activeModalWidget())) {
            from = form->LastLoginFrom()->text();
            form->accept();
        }
    });
    FSession.Window().Actions().Action("FileLoginHistory")->trigger();
    EXPECT_EQ(from, QStringLiteral("WS-RECEPTION"));
}

// A second logout while the first waits for the server sends nothing (sending would clear the pending
// request's slot).
TEST_F(ConsoleWindowSession, LogoutWhileOneIsPendingSendsNothing) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    ASSERT_NE(G_InvokeIDs, nullptr);
    G_InvokeIDs->Logout = 5;
    FSession.Logout();
    EXPECT_EQ(G_InvokeIDs->Logout, 5);
    G_InvokeIDs->Logout = 0;
}

TEST_F(ConsoleWindowSession, FailedStartsNameTheirReason) {
    EXPECT_EQ(TConsoleWindowSession::InitializeErrorText(irNoAgent),
              QStringLiteral("Error initialising Quorvel Sorvane."));
    EXPECT_EQ(TConsoleWindowSession::InitializeErrorText(irException),
              QStringLiteral("An unknown error occurred during initialization."));
}

// The start's failures come from the core: an agent that cannot be made, and a step that raises.
TEST(ConsoleWindowStartFailure, AgentNotMadeAndARaisingStepGiveTheirOwnResults) {
    const struct {
        TAgentFactory Factory;
        TInitializeResult Result;
    } cases[] = {
        {[](TICDAgentEvent, TDebugEvent, TDebugEvent) { return std::unique_ptr<TICDAgent>(); }, irNoAgent},
        {[](TICDAgentEvent, TDebugEvent, TDebugEvent) -> std::unique_ptr<TICDAgent> {
             throw std::runtime_error("agent refused");
         },
         irException},
    };
    for (const auto& c : cases) {
        testsupport::SandboxedProfile profile;
        TConsoleWindowSession session(nullptr, c.Factory);
        EXPECT_EQ(session.Initialize_App(), c.Result);
        ASSERT_NE(session.Core(), nullptr);
        EXPECT_EQ(session.Core()->Agent(), nullptr);
        EXPECT_FALSE(session.CreationOrder().contains(QStringLiteral("agent")));
    }
}

TEST_F(ConsoleWindowSession, CloseNeedsTheOperatorsYes) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    TConsoleWindow& window = FSession.Window();
    window.show();
    {
        TBoxAnswerer no(QMessageBox::No);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(no.Texts, QStringList({QStringLiteral("Are you sure you want to exit Quorvel Sorvane?")}));
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsShuttingDown());
    {
        TBoxAnswerer yes(QMessageBox::Yes);
        EXPECT_TRUE(window.close());
    }
    EXPECT_TRUE(window.IsShuttingDown());
}

// The login window opens at start when the settings ask for it or a handed-over link waits for the
// login; an empty hand-over only brings the window up.
TEST_F(ConsoleWindowSession, LoginWindowAtStartWhenAskedForOrALinkWaits) {
    ASSERT_EQ(FSession.Initialize_App(), irStarted);
    FSession.PostLoginWindowIfDue(false);
    QCoreApplication::sendPostedEvents(&FSession.Window());
    EXPECT_EQ(FLauncher.Shown, 0);
    FSession.PostLoginWindowIfDue(true);
    QCoreApplication::sendPostedEvents(&FSession.Window());
    EXPECT_EQ(FLauncher.Shown, 1);

    FSession.ClickToCallReceived(QString());
    EXPECT_TRUE(FSession.PendingClickToCall().isEmpty());
    FSession.ClickToCallReceived(QStringLiteral("tel:2001"));
    EXPECT_EQ(FSession.PendingClickToCall(), QStringLiteral("tel:2001"));
    FSession.PostLoginWindowIfDue(false);
    QCoreApplication::sendPostedEvents(&FSession.Window());
    EXPECT_EQ(FLauncher.Shown, 2);
}

} // namespace
