// The operator's arrangement of the window kept from one login to the next, against ctsim: the operator
// resizes, moves and floats panels, closes the queues, hides the call-control tool bar, widens a column of
// the calls in progress and ticks "Single column" for the park list; after logging out and in every change
// is back. Pictures of before and after go to test-screens/window-arrangement-*.png.

#include "ArrangedOperatorWindow.h"
#include "support/TestScreens.h"

#include "console_window/DockLayout.h"
#include "core/ServiceRegistry.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "dialogs/OperatorSettingsForm.h"
#include "session/links/DirectoryLink.h"
#include "session/support/FakeLinks.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/RolesXMLU.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QJsonArray>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <optional>

namespace {

using windowtest::kStepWaitMs;

const QString& kOperatorRoleId = windowtest::kArrangedOperatorRoleId;

// The deferred saves the window asks for.
class TRecordedPreferenceEvents final : public IPreferenceEvents {
public:
    void AddOfflineEvent(int32_t eventType, int32_t) override { Events << eventType; }
    QList<int32_t> Events;
};

class WindowArrangement : public windowtest::ArrangedOperatorWindow {
protected:
    QDockWidget* Dock(const char* name) { return Window().Docks().Dock(QString::fromLatin1(name)); }
    bool Shown(const char* name) {
        QWidget* part = Window().Part(QString::fromLatin1(name));
        return part && (part->isVisibleTo(&Window()) || (part->isWindow() && part->isVisible()));
    }
    QRect InWindow(QWidget* widget) { return QRect(widget->mapTo(&Window(), QPoint()), widget->size()); }
    void Picture(const QString& name) {
        QCoreApplication::processEvents();
        testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("window-arrangement-") + name);
    }

    // Ticks "Single column" on the Call Park page of Preferences and applies it.
    void TickSingleColumn() {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr) << "no Preferences dialog";
            ran = true;
            form->ShowPage(form->Page(QStringLiteral("Call Park")));
            auto* single = form->findChild<QCheckBox*>(QStringLiteral("SingleColumnCallParkCheckBox"));
            ASSERT_NE(single, nullptr);
            single->setChecked(true);
            form->OkButton()->click();
        });
        QAction* preferences = Window().Actions().Action("OptionsPreferencesAction");
        ASSERT_TRUE(preferences->isEnabled());
        preferences->trigger();
        ASSERT_TRUE(ran);
    }
};

TEST_F(WindowArrangement, EveryChangeOfTheArrangementIsBackAtTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Panels float only in the multi-window layout.
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    ASSERT_TRUE(single->isChecked());
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    EXPECT_EQ(G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutType(), QStringLiteral("MWLYT"));
    QCoreApplication::processEvents();
    Picture(QStringLiteral("before"));

    QDockWidget* park = Dock("ParkDevicesPanel");
    QDockWidget* speed = Dock("SpeedDialPanel");
    QDockWidget* active = Dock("ActiveCallsToolbarPanel");
    QDockWidget* progress = Dock("HoldQueueListPanel");
    ASSERT_TRUE(park && speed && active && progress);
    ASSERT_TRUE(Shown("QueueListPanel") && Shown("CallControlActionToolBar"));
    ASSERT_GT(speed->x(), park->x()) << "the speed dials start right of call park";

    // The operator widens the calls column, moves the speed dials under the active calls, floats the calls
    // in progress, closes the queues and hides the call-control tool bar.
    QDockWidget* queued = Dock("CallsAreaBasePanel");
    Window().resizeDocks({queued}, {queued->width() + 90}, Qt::Horizontal);
    QCoreApplication::processEvents();
    Window().splitDockWidget(active, speed, Qt::Vertical);
    QCoreApplication::processEvents();
    progress->setFloating(true);
    progress->setGeometry(QRect(Window().geometry().topLeft() + QPoint(200, 150), QSize(520, 260)));
    QCoreApplication::processEvents();
    Dock("QueueListPanel")->close();
    QAction* toolBar = Window().Actions().Action("ViewCallControlToolbarAction");
    ASSERT_TRUE(toolBar->isChecked() && toolBar->isEnabled());
    toolBar->trigger();
    // A column of the calls in progress wider, and the park list in one column.
    auto* calls = qobject_cast<QTreeView*>(Window().Part(QStringLiteral("CallProgressListView")));
    ASSERT_NE(calls, nullptr);
    const int callForWidth = calls->header()->sectionSize(1) + 47;
    calls->header()->resizeSection(1, callForWidth);
    auto* parkList =
        dynamic_cast<TColWidthChangeListBox*>(Window().Part(QStringLiteral("ParkedDevicesList")));
    ASSERT_NE(parkList, nullptr);
    EXPECT_TRUE(parkList->MultiColumns() && parkList->Sorted()) << "the park list is in columns until asked";
    ASSERT_NO_FATAL_FAILURE(TickSingleColumn());
    QCoreApplication::processEvents();

    const int queuedWidth = queued->width();
    const QRect speedPlace = InWindow(speed);
    const QRect activePlace = InWindow(active);
    EXPECT_EQ(speedPlace.left(), activePlace.left());
    EXPECT_GT(speedPlace.top(), activePlace.top());
    EXPECT_FALSE(Shown("QueueListPanel"));
    EXPECT_FALSE(Shown("CallControlActionToolBar"));
    EXPECT_FALSE(parkList->MultiColumns());
    Picture(QStringLiteral("changed"));

    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("after-login"));

    EXPECT_EQ(G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutType(), QStringLiteral("MWLYT"));
    EXPECT_FALSE(single->isChecked());
    EXPECT_NEAR(queued->width(), queuedWidth, 8)
        << "the calls column keeps its width: "
        << G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutText().toStdString();
    EXPECT_EQ(InWindow(speed).left(), InWindow(active).left())
        << "the speed dials stay under the active calls";
    EXPECT_GT(InWindow(speed).top(), InWindow(active).top());
    EXPECT_TRUE(progress->isFloating() && progress->isVisible()) << "the calls in progress still float";
    EXPECT_NEAR(progress->width(), 520, 8);
    EXPECT_FALSE(Shown("QueueListPanel")) << "the queues stay closed";
    EXPECT_FALSE(Window().Actions().Action("ViewAllQueuesAction")->isChecked());
    EXPECT_FALSE(Shown("CallControlActionToolBar")) << "the tool bar stays hidden";
    EXPECT_FALSE(Window().Actions().Action("ViewCallControlToolbarAction")->isChecked());
    EXPECT_EQ(calls->header()->sectionSize(1), callForWidth);
    EXPECT_FALSE(parkList->MultiColumns())
        << "the park list stays in one column; stored " << G_DBUserPreferences->SingleColumnCallPark;

    Finish();
}

// Going to several windows for the first time makes the multi-window layout from the panels as they then
// show; the new layout records each panel's visibility, and the preferences that now name it the last
// active layout are saved soon, not only at the next change. Going there again makes nothing new.
TEST_F(WindowArrangement, TheFirstMultiWindowLayoutRecordsThePanelsAndIsSavedSoon) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    Window().Actions().Action("ViewSpeedDialAction")->trigger();
    ASSERT_FALSE(Shown("SpeedDialPanel"));
    ASSERT_EQ(G_DBUserPreferences->LayoutList->IndexOfType(QStringLiteral("MWLYT")), -1);
    TRecordedPreferenceEvents saves;
    {
        const TScopedService<IPreferenceEvents> scoped(&saves);
        single->trigger();
        ASSERT_FALSE(single->isChecked());
    }
    TDBUserPreferences::TXMLLayout* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    ASSERT_EQ(layout->GetLayoutType(), QStringLiteral("MWLYT"));
    EXPECT_EQ(G_DBUserPreferences->DBLastActiveLayout, QStringLiteral("MWLYT"));
    EXPECT_TRUE(saves.Events.contains(IPreferenceEvents::DelayedUserPrefsUpdate)) << saves.Events.size();
    const std::pair<const char*, TDBUserPreferences::TLayoutWindowProperties*> areas[] = {
        {"QueueListPanel", layout->QueueArea.get()},
        {"ParkDevicesPanel", layout->CallParkArea.get()},
        {"PanelDirectories", layout->DirectoryArea.get()},
        {"SpeedDialPanel", layout->SpeedDialArea.get()},
        {"ContactSidebarPanel", layout->SidebarArea.get()},
        {"CallHistoryPanel", layout->CallHistoryArea.get()}};
    for (const auto& [panel, area] : areas)
        EXPECT_EQ(area->Visible(), Shown(panel)) << panel;

    single->trigger();
    ASSERT_TRUE(single->isChecked());
    saves.Events.clear();
    {
        const TScopedService<IPreferenceEvents> scoped(&saves);
        single->trigger();
        ASSERT_FALSE(single->isChecked());
    }
    EXPECT_FALSE(saves.Events.contains(IPreferenceEvents::DelayedUserPrefsUpdate))
        << "the multi-window layout was there already";
    Finish();
}

// The same profile given another role at its next login starts from that role's own single-window layout,
// whatever was arranged under the last role: nothing floats, the panels stand where the role's layout puts
// them, the role's missing features hide their panels, and the new role is remembered.
TEST_F(WindowArrangement, AnotherRoleStartsFromTheRolesOwnLayout) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QDockWidget* progress = Dock("HoldQueueListPanel");
    QDockWidget* speed = Dock("SpeedDialPanel");
    progress->setFloating(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(progress->isFloating());
    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_EQ(G_DBUserPreferences->LastRole, kOperatorRoleId);

    // The accessible role: no call park, and a layout of its own with the speed dials under the calls in
    // progress.
    const QString accessibleRoleId = QStringLiteral("F89C37B7-692B-4435-B530-B35C85A08279");
    const QString roleLayout = QStringLiteral(
        "<sitelist><site id=\"ConsoleForm.LMDDockSite1\"><zone kind=\"HORZ\">"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.CallHistoryPanel\" visible=\"1\" size=\"140\"/>"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"1\" size=\"150\"/>"
        "<zone kind=\"VERT\" size=\"300\">"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"400\"/>"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"200\"/>"
        "</zone><zone kind=\"VERT\" size=\"500\">"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\" size=\"250\"/>"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible=\"1\" size=\"150\"/>"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\" size=\"150\"/>"
        "<zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"1\" size=\"100\"/>"
        "</zone><zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"1\" size=\"190\"/>"
        "</zone></site></sitelist>");
    QJsonArray roles = Server->Scenario().Configuration["role"].toArray();
    ASSERT_FALSE(roles.isEmpty());
    QString details = roles.first().toObject().value("roleDetails").toString();
    details.replace(QStringLiteral("Name=\"Operator\" VIOC=\"False\""),
                    QStringLiteral("Name=\"Accessible\" VIOC=\"True\" LayoutName=\"Desk\""));
    const QString park = QStringLiteral("<Feature Name=\"ROLE.Feature.CallPark\" ReadOnly=\"0\"/>");
    ASSERT_GE(details.indexOf(park), 0);
    details.remove(details.indexOf(park), park.size()); // the first: its availability
    details.replace(QStringLiteral("</Role>"),
                    QStringLiteral("<Layouts><Layout Name=\"Desk\"><LMDContents Version=\"1\" Data=\"%1\"/>"
                                   "</Layout></Layouts></Role>")
                        .arg(HexEncodeText(roleLayout)));
    roles.append(QJsonObject{
        {"roleId", accessibleRoleId}, {"roleName", "Accessible"}, {"roleDetails", details}, {"roleType", 1}});
    Server->Scenario().Configuration["role"] = roles;
    Server->Scenario().LoginReply["rolePkid"] = accessibleRoleId;

    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("new-role"));
    EXPECT_EQ(G_DBUserPreferences->LastRole, accessibleRoleId);
    EXPECT_EQ(G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutType(), QStringLiteral("SWLYT"));
    EXPECT_TRUE(single->isChecked());
    EXPECT_FALSE(progress->isFloating()) << "nothing floats in the role's single-window layout";
    EXPECT_TRUE(Shown("HoldQueueListPanel"));
    EXPECT_TRUE(Shown("SpeedDialPanel"));
    EXPECT_EQ(InWindow(speed).left(), InWindow(progress).left())
        << "the speed dials stand under the calls in progress";
    EXPECT_GT(InWindow(speed).top(), InWindow(progress).top());
    EXPECT_FALSE(Shown("ParkDevicesPanel")) << "the role has no call park";
    EXPECT_FALSE(Window().Actions().Action("CallControlParkAction")->isVisible());
    EXPECT_FALSE(Shown("CallControlActionToolBar")) << "the accessible role has no tool bars";
    Finish();
}

// With the directory database, Reset Current Layout in the multi-window layout keeps every panel the
// layout shows, the directories and the contact details too, and the window's frame on the work area.
TEST_F(WindowArrangement, ResetInTheMultiWindowLayoutKeepsThePanelsTheLayoutShows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    const auto hidden = [&] {
        QStringList panels;
        for (const char* panel : {"PanelDirectories", "ContactSidebarPanel", "SpeedDialPanel",
                                  "ParkDevicesPanel", "HoldQueueListPanel", "QueueListPanel"})
            if (!Shown(panel)) panels << QString::fromLatin1(panel);
        return panels.join(", ").toStdString();
    };
    ASSERT_EQ(hidden(), "");
    Window().Actions().Action("ResetLayoutAction")->trigger();
    QCoreApplication::processEvents();
    Picture(QStringLiteral("reset-multi-window"));
    EXPECT_EQ(hidden(), "");
    EXPECT_TRUE(Window().Actions().Action("ViewDirectoriesAction")->isChecked());
    const QRect area = Window().screen()->availableGeometry();
    EXPECT_TRUE(area.contains(Window().frameGeometry().topLeft()))
        << "frame " << Window().frameGeometry().top() << " work area " << area.top();
    Finish();
}

// The operator logs out and in again and again: the console is back after every login, also once the
// server holds the preference record an earlier login stored.
TEST_F(WindowArrangement, EveryLoginInTheSameWindowShowsTheConsole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int login = 2; login <= 4; ++login) {
        SCOPED_TRACE(login);
        ASSERT_NO_FATAL_FAILURE(LogOut());
        ASSERT_NO_FATAL_FAILURE(LogIn());
        EXPECT_TRUE(Shown("CallsAreaBasePanel"));
        EXPECT_TRUE(Shown("PanelDirectories"));
    }
    Finish();
}

} // namespace
