// The operator's layouts on the window against the simulated CT server: the layout activated at login is
// the docks' arrangement, and a role that lets no panel float keeps the single window.

#include "ReadyOperatorWindow.h"

#include "console_window/DockLayout.h"
#include "settings/DBUserPreferences.h"
#include "settings/DockLayoutText.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>

namespace {

using windowtest::kStepWaitMs;

class WindowLayouts : public windowtest::ReadyOperatorWindow {};

TEST_F(WindowLayouts, TheLoginLayoutIsTheDocksArrangementAndARoleWithoutUndockingKeepsTheSingleWindow) {
    // The panels may show but the role names nothing under undocking.
    ASSERT_NO_FATAL_FAILURE(GiveTheOperatorTheRole(QStringLiteral(
        "<Role><Permissions><Permission Name=\"ROLE.Permission.Availability\"><Features>"
        "<Feature Name=\"ROLE.Feature.QueueList\" ReadOnly=\"0\"/><Feature Name=\"ROLE.Feature.Directory\" "
        "ReadOnly=\"0\"/><Feature Name=\"ROLE.Feature.CallPark\" ReadOnly=\"0\"/>"
        "<Feature Name=\"ROLE.Feature.SpeedDial\" ReadOnly=\"0\"/><Feature Name=\"ROLE.Feature.CallHistory\" "
        "ReadOnly=\"0\"/></Features></Permission></Permissions></Role>")));
    ASSERT_NO_FATAL_FAILURE(StartReady());
    ASSERT_TRUE(platform::pumpUntil([&] { return !Window().LoggedOutPanelShown(); }, kStepWaitMs));
    ASSERT_NE(G_DBUserPreferences, nullptr);
    TDBUserPreferences::TDBLayoutList& list = *G_DBUserPreferences->LayoutList;
    ASSERT_NE(list.ActiveLayout, nullptr);
    EXPECT_EQ(list.ActiveLayout->GetLayoutType(), QStringLiteral("SWLYT"));
    // A first login starts from the built-in arrangement; what is saved is what the docks show.
    const QString saved = list.ActiveLayout->GetXMLText();
    EXPECT_TRUE(saved.startsWith(Window().Docks().LayoutText())) << saved.toStdString();
    EXPECT_EQ(Window().LayoutState(), 2);

    // Nothing may float: asking for the multi-window layout falls back.
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    ASSERT_TRUE(single->isCheckable());
    single->setChecked(false);
    Window().SingleWindowLayoutActionExecute(true);
    EXPECT_TRUE(single->isChecked());
    EXPECT_EQ(list.ActiveLayout->GetLayoutType(), QStringLiteral("SWLYT"));
    for (const QDockWidget* dock : Window().Docks().Docks())
        EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetFloatable) << dock->objectName().toStdString();
    EXPECT_EQ(Window().LayoutState(), 2);
    Finish();
}

} // namespace
