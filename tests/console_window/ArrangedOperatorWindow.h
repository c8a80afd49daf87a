#pragma once

// The operator's window against ctsim with the directory database up, so that the layouts and preferences
// the operator changes are stored, and a logout and a new login of the same operator and role in the same
// window: what the arrangement keeps is checked after it.

#include "ReadyOperatorWindow.h"
#include "WindowAgainstServer.h"

#include "console_session/DirectoryTabsInView.h"
#include "core/ServiceRegistry.h"
#include "session/links/DirectoryLink.h"
#include "session/support/FakeLinks.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace windowtest {

inline const QString kArrangedOperatorRoleId = QStringLiteral("AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84");

class ArrangedOperatorWindow : public ReadyOperatorWindow {
protected:
    ~ArrangedOperatorWindow() override {
        FDirectoryService.reset();
        GP_RegisterService<IDirectoryLink>(nullptr);
    }

    void Start() {
        // The operator may open Preferences, and the server names the role it gives him.
        for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
            if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
                event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                              {"itemRef", "PGI000010"},
                                              {"groupRef", "PGR000001"},
                                              {"code", "TRENV.Keldry.Option.Preferences"},
                                              {"read", "Y"}});
        Server->Scenario().LoginReply["rolePkid"] = kArrangedOperatorRoleId;
        ASSERT_NO_FATAL_FAILURE(StartReady());
        Window().resize(1280, 800);
        ConnectDatabase();
        ASSERT_TRUE(platform::pumpUntil([&] { return Window().LayoutState() == 2; }, kStepWaitMs));
    }

    // The directory database is up, so that the operator's layouts and preferences are stored; the window
    // hears of it as it does when the database connects.
    void ConnectDatabase() {
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
        G_LocalEnvironment->SecureDatabaseDetails->Database_Type = QStringLiteral("P");
        if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->DatabaseConnected();
    }

    void LogOut() {
        const windowtest::TStalledDialogCloser stalled;
        TConsoleCore& core = *FSession->Core();
        FSession->Logout();
        ASSERT_TRUE(platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Window().LoggedOutPanelShown() && Window().LayoutState() == 0; }, kStepWaitMs));
        // What the logout posted is handled before the next login starts.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void LogIn() {
        // A save of the last session's arrangement that runs inside the login's own waits gets no reply
        // and says so in an error box; the test then fails with the box's title instead of hanging.
        const windowtest::TStalledDialogCloser stalled;
        TConsoleCore& core = *FSession->Core();
        FLogin.Closed = false;
        QString typed = QStringLiteral("Demo-1");
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << "logged in " << core.Agent()->LoggedIn() << " closed " << FLogin.Closed << " refusals "
            << FLogin.Refusals << QString::fromStdString(Log()).right(3000).toStdString();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Window().LayoutState() == 2 && !Window().LoggedOutPanelShown(); }, kStepWaitMs))
            << "layout state " << Window().LayoutState() << " covered " << Window().LoggedOutPanelShown()
            << " download complete " << core.LoginDownloadComplete() << " env logged in "
            << G_LocalEnvironment->LoggedIn();
        QCoreApplication::processEvents();
    }

    sessiontest::FakeDirectoryLink FDirectory;
    std::optional<TScopedService<IDirectoryLink>> FDirectoryService;
};

} // namespace windowtest
