// The Queues and Directories tool bars, the View → Queues views and the call-filter display, in the real
// window against ctsim's demo with the operator logged in: each View entry shows or hides its tool bar and
// keeps the operator's choice; the queue views add and remove the all-queues entry, the individual queues
// and their statistics, and hide the panel when both views are off. Pictures: test-screens/toolbars-*.png
// (the call-filter display: key-table-call-filter-*.png of WindowKeyTableTest).

#include "BuildFolders.h"
#include "CtSimWindowFixture.h"

#include "call_lists/CallListModels.h"
#include "console_window/CallPanels.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using windowtest::kStepWaitMs;

class WindowToolBars : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        CtSimWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Toolbars-Pass-6a93c1");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        // A call filter, so that the call-filter data comes in with the login.
        QJsonObject configuration = scenario["configuration"].toObject();
        configuration["filterItem"] =
            QJsonArray{QJsonObject{{"filterRef", "FI000001"}, {"field1", "Sales"}, {"field2", ""}}};
        scenario["configuration"] = configuration;
        // The operator may go unavailable: the Queues tool bar carries his availability.
        BeforeSession = [this] {
            for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
                if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
                    event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                                  {"itemRef", "PGI000009"},
                                                  {"groupRef", "PGR000001"},
                                                  {"code", "TRENV.Keldry.Option.BM"},
                                                  {"read", "Y"}});
        };
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(scenario, password, {.Size = QSize(1280, 800), .InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([] { return G_LocalEnvironment->IsLoginDownloadComplete(); }, kStepWaitMs));
    }
    QAction* Action(const char* name) { return Window().Actions().Action(name); }
    QToolBar* Bar(const char* name) {
        return qobject_cast<QToolBar*>(Window().Part(QString::fromLatin1(name)));
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("toolbars-") + name));
    }
    // The queue list's entries, top to bottom.
    QStringList QueueEntries() {
        QStringList entries;
        const TQueuesModel& queues = Panels().Queues();
        for (int row = 0; row < queues.rowCount(); ++row)
            entries << queues.data(queues.index(row, 0)).toString().section('\n', 0, 0);
        return entries;
    }
};

TEST_F(WindowToolBars, EachViewEntryShowsItsToolBarAndKeepsTheChoice) {
    struct TBarCase {
        const char* Action;
        const char* Bar;
        bool TDBUserPreferences::*Choice;
        QStringList Buttons; // the bar's visible buttons by caption
    };
    const TBarCase cases[] = {
        {"ViewQueuesToolbarAction",
         "QueuesToolBar",
         &TDBUserPreferences::ViewQueuesTB,
         {"Go Unavailable", "Go Queue Unavailable"}},
        {"ViewDirectoryToolbarAction", "DirectoriesToolBar", &TDBUserPreferences::ViewDirectoriesTB, {}},
    };
    Picture("shown");
    for (const TBarCase& c : cases) {
        SCOPED_TRACE(c.Action);
        QToolBar* bar = Bar(c.Bar);
        ASSERT_NE(bar, nullptr);
        QAction* view = Action(c.Action);
        // The operator's stored choice, within the role: the demo's role lets tool bars be closed.
        ASSERT_TRUE(view->isVisible());
        ASSERT_TRUE(view->isEnabled());
        EXPECT_TRUE(view->isChecked());
        EXPECT_TRUE(bar->isVisible());
        QStringList buttons;
        for (const QAction* action : bar->actions())
            if (!action->isSeparator() && action->isVisible()) buttons << action->text();
        for (const QString& button : c.Buttons)
            EXPECT_TRUE(buttons.contains(button))
                << button.toStdString() << " in " << buttons.join(", ").toStdString();

        view->trigger();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(G_DBUserPreferences.get()->*c.Choice);
        Picture(c.Bar == QLatin1String("QueuesToolBar") ? "queues-hidden" : "directories-hidden");
        view->trigger();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(G_DBUserPreferences.get()->*c.Choice);
    }
}

TEST_F(WindowToolBars, TheQueueViewsChooseTheEntriesAndThePanel) {
    QWidget* panel = Window().Part(QStringLiteral("QueueListPanel"));
    ASSERT_NE(panel, nullptr);
    QAction* all = Action("ViewAllQueuesAction");
    QAction* individual = Action("ViewIndividualQueuesAction");
    QAction* stats = Action("ViewQueueStatsAction");
    for (QAction* action : {all, individual, stats}) {
        ASSERT_TRUE(action->isVisible()) << action->objectName().toStdString();
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    }
    ASSERT_TRUE(all->isChecked());
    ASSERT_TRUE(individual->isChecked());
    const qsizetype both = QueueEntries().size();
    // The all-queues entry and one entry per queue.
    ASSERT_GE(both, 2) << QueueEntries().join(", ").toStdString();
    Picture("queues-all-and-individual");

    all->trigger();
    EXPECT_EQ(QueueEntries().size(), both - 1) << QueueEntries().join(", ").toStdString();
    EXPECT_FALSE(G_DBUserPreferences->ViewAllQueues);
    Picture("queues-individual");

    individual->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(stats->isEnabled());
    // The calls list still has a queue to show.
    EXPECT_EQ(Panels().Queues().rowCount(), 1);
    Picture("queues-none");

    all->trigger();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QueueEntries().size(), 1);
    Picture("queues-all");
    individual->trigger();
    EXPECT_EQ(QueueEntries().size(), both);

    const bool statistics = stats->isChecked();
    stats->trigger();
    EXPECT_NE(G_DBUserPreferences->ViewQueuesStats, statistics);
    Picture(statistics ? "queues-without-statistics" : "queues-statistics");
    stats->trigger();
    EXPECT_EQ(G_DBUserPreferences->ViewQueuesStats, statistics);
}

} // namespace
