// The Directories panel and View > Directories against ctsim, after the login and after Reset Current
// Layout, with the directory searched in memory or in its database (before and after that connects), for a
// role with and one without the directory; an operator taking back the directories he closed; and a panel
// floating when the database connects while a phone message is up. Pictures go to
// test-screens/directories-*.png.

#include "DirectoryDatabaseWindow.h"

#include "session/ui/ConsoleNames.h"

#include <QAction>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace directorydb {
namespace {

// The demo's role without the directory: its availability no longer names the feature.
void RoleWithoutTheDirectory(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray roles = configuration["role"].toArray();
    ASSERT_FALSE(roles.isEmpty());
    QJsonObject role = roles.at(0).toObject();
    QString details = role["roleDetails"].toString();
    const QString feature = QStringLiteral("<Feature Name=\"ROLE.Feature.Directory\" ReadOnly=\"0\"/>");
    ASSERT_GE(details.indexOf(feature), 0);
    details.remove(details.indexOf(feature), feature.size()); // the first: its availability
    role["roleDetails"] = details;
    roles[0] = role;
    configuration["role"] = roles;
    scenario["configuration"] = configuration;
}

struct TDirectoriesCase {
    const char* Name;
    bool Direct;              // searched in the database (else in memory)
    bool RoleHasDirectory;    // the role offers the directory
    const char* DatabaseDown; // after the login and after Reset while the database is not yet connected
    const char* Searchable;   // after the login (in memory) or once the database connected, and after Reset
};

void PrintTo(const TDirectoriesCase& c, std::ostream* out) {
    *out << c.Name;
}

// What the window shows of the directories: the panel, the contact details that go with it, and the View
// item (hidden, greyed or enabled, and checked).
class DirectoriesPanel : public DirectoryDatabaseWindow,
                         public ::testing::WithParamInterface<TDirectoriesCase> {
protected:
    bool Shown(const char* name) {
        QWidget* part = Window().Part(QString::fromLatin1(name));
        return part && part->isVisibleTo(&Window());
    }
    QString Directories() {
        const QAction* view = Window().Actions().Action("ViewDirectoriesAction");
        QString state =
            QStringLiteral("panel %1, side bar %2, View ")
                .arg(Shown("PanelDirectories") ? QStringLiteral("shown") : QStringLiteral("hidden"),
                     Shown("ContactSidebarPanel") ? QStringLiteral("shown") : QStringLiteral("hidden"));
        if (!view->isVisible()) return state + QStringLiteral("hidden");
        state += view->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("greyed");
        if (view->isChecked()) state += QStringLiteral(" checked");
        return state;
    }
    // The state after the login, then after Reset Current Layout: both as expected.
    void ExpectLoginAndReset(const char* expected, const QString& picture) {
        EXPECT_EQ(Directories().toStdString(), expected) << "after the login";
        Window().Actions().Action("ResetLayoutAction")->trigger();
        EXPECT_EQ(Directories().toStdString(), expected) << "after Reset Current Layout";
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directories-") + picture));
    }
};

// The login and Reset Current Layout show the directories by one rule: wherever the directory can be
// searched (in memory, or in its database once connected) and the role offers it, the panel shows with its
// contact details and View > Directories can take it away and back; otherwise the panel stays out.
TEST_P(DirectoriesPanel, TheLoginAndResetShowTheDirectoriesAlike) {
    const TDirectoriesCase& c = GetParam();
    if (!c.RoleHasDirectory) ScenarioExtra = RoleWithoutTheDirectory;
    BeforeDatabaseUp = [&] {
        if (!c.Direct) return;
        SCOPED_TRACE("database not connected");
        ExpectLoginAndReset(c.DatabaseDown, QString::fromLatin1(c.Name) + QStringLiteral("-database-down"));
    };
    ASSERT_NO_FATAL_FAILURE(Start(c.Direct, false));
    ASSERT_EQ(G_LocalEnvironment->DirectoryAvailable, c.RoleHasDirectory);
    ASSERT_EQ(G_LocalEnvironment->IsDirectDBConnected(), c.Direct);
    SCOPED_TRACE(c.Direct ? "database connected" : "searched in memory");
    ExpectLoginAndReset(c.Searchable, QString::fromLatin1(c.Name));
}

INSTANTIATE_TEST_SUITE_P(
    BySourceAndRole, DirectoriesPanel,
    ::testing::Values(TDirectoriesCase{"memory", false, true, "",
                                       "panel shown, side bar shown, View enabled checked"},
                      TDirectoriesCase{"memory-no-directory-role", false, false, "",
                                       "panel hidden, side bar hidden, View hidden"},
                      TDirectoriesCase{"database", true, true, "panel hidden, side bar hidden, View greyed",
                                       "panel shown, side bar shown, View enabled checked"},
                      TDirectoriesCase{"database-no-directory-role", true, false,
                                       "panel hidden, side bar hidden, View hidden",
                                       "panel hidden, side bar hidden, View hidden"}),
    [](const ::testing::TestParamInfo<TDirectoriesCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// Searched in memory, the directories the operator closed come back from View > Directories, and stay
// closed meanwhile when the directory's tabs are set up again.
TEST_F(DirectoryDatabaseWindow, InMemoryTheOperatorTakesBackTheDirectoriesHeClosed) {
    ASSERT_NO_FATAL_FAILURE(Start(false, false));
    auto* directories = qobject_cast<QDockWidget*>(Window().Part(QStringLiteral("PanelDirectories")));
    ASSERT_NE(directories, nullptr);
    QAction* view = Window().Actions().Action("ViewDirectoriesAction");
    QWidget* details = Window().Part(QStringLiteral("ContactSidebarPanel"));
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(directories->isVisible());
    ASSERT_TRUE(details->isVisible()) << "the layout keeps the contact details";
    ASSERT_TRUE(directories->features() & QDockWidget::DockWidgetClosable);
    directories->close();
    ASSERT_TRUE(platform::pumpUntil([&] { return !directories->isVisible(); }, kStepWaitMs));
    EXPECT_FALSE(details->isVisible()) << "the contact details go with the directories";
    Window().SetupDirectoryPanes();
    EXPECT_FALSE(directories->isVisible()) << "the operator's choice stands";
    EXPECT_FALSE(view->isChecked());
    ASSERT_TRUE(view->isVisible());
    ASSERT_TRUE(view->isEnabled()) << "View > Directories is greyed: the directories are gone for good";
    view->trigger();
    EXPECT_TRUE(platform::pumpUntil([&] { return directories->isVisible(); }, kStepWaitMs));
    EXPECT_TRUE(view->isChecked());
    // Closing the directories took the contact details with them, and the layout remembers that too.
    EXPECT_FALSE(details->isVisible());
}

// The directory database connects while the phone is out of service and its message is up: the Directories
// panel is set up, and a panel floating by then waits behind the message like the ones hidden when it came.
TEST_F(DirectoryDatabaseWindow, APanelFloatingWhenTheDatabaseConnectsWaitsBehindAPhoneMessage) {
    QWidget message;
    message.setObjectName(ConsoleFormName(cfOutOfServiceMsgBox));
    QDockWidget* speedDials = nullptr;
    BeforeDatabaseUp = [&] {
        QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
        ASSERT_TRUE(single->isVisible() && single->isChecked());
        single->trigger();
        ASSERT_FALSE(single->isChecked()) << "several windows";
        speedDials = qobject_cast<QDockWidget*>(Window().Part(QStringLiteral("SpeedDialPanel")));
        ASSERT_NE(speedDials, nullptr);
        speedDials->setFloating(true);
        speedDials->show();
        message.show();
        ASSERT_TRUE(Window().FormVisible(cfOutOfServiceMsgBox));
        EXPECT_TRUE(speedDials->isVisible()) << "not hidden before the database connects";
    };
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    ASSERT_NE(speedDials, nullptr);
    EXPECT_TRUE(speedDials->isFloating());
    EXPECT_FALSE(speedDials->isVisible()) << "floating while the message is up";
    EXPECT_TRUE(Window().Part(QStringLiteral("PanelDirectories"))->isVisibleTo(&Window()));
    message.hide();
    Window().RestoreBlockedFloatingPanels();
    EXPECT_TRUE(speedDials->isVisible());
}

} // namespace
} // namespace directorydb
