// The operator's arrangement of the window kept from one login to the next, against ctsim: the operator
// resizes, moves and floats panels, closes the queues, hides the call-control tool bar, widens a column of
// the calls in progress and ticks "Single column" for the park list; after logging out and in every change
// is back. Pictures of before and after go to test-screens/window-arrangement-*.png.

#include "ArrangedOperatorWindow.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include "console_window/DockLayout.h"
#include "console_window/LayoutAreas.h"
#include "core/MsgBoxKinds.h"
#include "core/ServiceRegistry.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "dialogs/OperatorSettingsForm.h"
#include "platform/Messages.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/support/FakeLinks.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleNames.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/RolesXMLU.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using windowtest::kStepWaitMs;

const QString& kOperatorRoleId = windowtest::kArrangedOperatorRoleId;

// The deferred saves the window asks for.
class TRecordedPreferenceEvents final : public IPreferenceEvents {
public:
    void AddOfflineEvent(int32_t eventType, int32_t) override { Events << eventType; }
    QList<int32_t> Events;
};

// The deferred saves the window asks for, queued on the runtime events thread far beyond the test's end:
// only a withdrawal takes them off the queue, however long the test's steps take.
class THeldPreferenceEvents final : public IPreferenceEvents {
public:
    void AddOfflineEvent(int32_t eventType, int32_t) override {
        if (std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread())
            runtime->AddOfflineEvent(nullptr, static_cast<TRuntimeEventType>(eventType), 3600000);
    }
};

// The deferred preference and layout saves on the runtime events thread's queue.
QStringList QueuedSaves() {
    QStringList saves;
    std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread();
    if (!runtime) return saves;
    auto guard = runtime->Events().Guard();
    for (const TRuntimeEventItem* item : runtime->Events().ItemsInOrder())
        if (item->EventType == retDelayedUserPrefsUpdate || item->EventType == retDelayedLayoutUpdate)
            saves << RuntimeEventTypeName(item->EventType);
    return saves;
}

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
        ChangeSingleColumn([](bool) { return true; });
    }
    // Sets "Single column" from what it shows and applies it.
    void ChangeSingleColumn(const std::function<bool(bool)>& checked) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr) << "no Preferences dialog";
            ran = true;
            form->ShowPage(form->Page(QStringLiteral("Call Park")));
            auto* single = form->findChild<QCheckBox*>(QStringLiteral("SingleColumnCallParkCheckBox"));
            ASSERT_NE(single, nullptr);
            single->setChecked(checked(single->isChecked()));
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

// The next login under another role starts from that role's own single-window layout, whatever was
// arranged under the last role: nothing floats, the panels stand where the role's layout puts them, the
// role's missing features hide their panels, and the new role is remembered. Whether the same operator was
// given the role, or a second operator with it logs in on the same profile.
class WindowArrangementOtherRole : public WindowArrangement, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowArrangementOtherRole, StartsFromTheRolesOwnLayout) {
    const bool secondOperator = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QDockWidget* progress = Dock("HoldQueueListPanel");
    QDockWidget* speed = Dock("SpeedDialPanel");
    progress->setFloating(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(progress->isFloating());
    ASSERT_EQ(G_DBUserPreferences->LastRole, kOperatorRoleId);
    ASSERT_NO_FATAL_FAILURE(LogOut());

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
    if (secondOperator) {
        ctsim::TCtSimUser* user = Server->Scenario().FindUser(QStringLiteral("operator1"));
        ASSERT_NE(user, nullptr);
        user->Reply["clientReference"] = QStringLiteral("AG0002");
    }

    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(secondOperator ? QStringLiteral("second-operator-new-role") : QStringLiteral("new-role"));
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

INSTANTIATE_TEST_SUITE_P(Operators, WindowArrangementOtherRole, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ASecondOperator" : "TheSameOperator");
                         });

// A logout saves the arrangement at once and withdraws the deferred saves still queued: none of the last
// session's is left to run inside the next login, and the login shows no error box (a save running inside
// the login's wait for the operator's records gets no reply).
TEST_F(WindowArrangement, ALogoutLeavesNoDeferredSaveForTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QDockWidget* progress = Dock("HoldQueueListPanel");
    THeldPreferenceEvents held;
    {
        const TScopedService<IPreferenceEvents> scoped(&held);
        progress->setFloating(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(progress->isFloating());
        ASSERT_TRUE(QueuedSaves().contains(QStringLiteral("retDelayedLayoutUpdate")))
            << "floating a panel saves the layout later: " << QueuedSaves().join(", ").toStdString();
        ASSERT_NO_FATAL_FAILURE(LogOut());
        // Whatever the logout itself asked for would be held here too.
        EXPECT_EQ(QueuedSaves().join(", ").toStdString(), "");
    }
    // A box shown while logging in fails the login step with its title.
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Finish();
}

// Panels floated just before the logout, with the deferred layout save still waiting, float again at the
// next login where the operator left them: the logout stores his arrangement before it covers the panels
// and docks them back.
TEST_F(WindowArrangement, PanelsFloatedJustBeforeTheLogoutFloatAgainAtTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QDockWidget* speed = Dock("SpeedDialPanel");
    QDockWidget* park = Dock("ParkDevicesPanel");
    THeldPreferenceEvents held;
    {
        const TScopedService<IPreferenceEvents> scoped(&held);
        speed->setFloating(true);
        park->setFloating(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(speed->isFloating() && park->isFloating());
        ASSERT_TRUE(QueuedSaves().contains(QStringLiteral("retDelayedLayoutUpdate")));
        ASSERT_NO_FATAL_FAILURE(LogOut());
    }
    EXPECT_FALSE(speed->isFloating() || park->isFloating()) << "logged out, every panel is docked back";
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("floated-before-logout"));
    EXPECT_EQ(G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutType(), QStringLiteral("MWLYT"));
    for (QDockWidget* dock : {speed, park}) {
        EXPECT_TRUE(dock->isFloating()) << dock->objectName().toStdString();
        EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
    }
    EXPECT_TRUE(Window().Actions().Action("ViewSpeedDialAction")->isChecked());
    EXPECT_TRUE(Window().Actions().Action("ViewCallParkAction")->isChecked());
    Finish();
}

// A panel floats at the size it has docked, not at the size it had when it last floated: after the layout
// changed (Reset Current Layout; one window and back to several) the panel floated again takes the size the
// new arrangement gave it, however the operator had sized it while it floated before.
TEST_F(WindowArrangement, APanelFloatsAtItsDockedSizeAfterALayoutChange) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const struct {
        const char* Panel;
        const char* Change;
        std::function<void()> Run;
    } cases[] = {
        {"HoldQueueListPanel", "reset", [&] { Window().Actions().Action("ResetLayoutAction")->trigger(); }},
        {"ParkDevicesPanel", "one window and back",
         [&] {
             single->trigger();
             single->trigger();
         }},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.Change);
        QDockWidget* dock = Dock(change.Panel);
        dock->setFloating(true);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return dock->isFloating() && dock->isVisible(); }, kStepWaitMs));
        const QSize floated = dock->size() + QSize(97, 83);
        dock->resize(floated);
        ASSERT_TRUE(platform::pumpUntil([&] { return dock->size() == floated; }, kStepWaitMs));
        dock->setFloating(false);
        settle();
        change.Run();
        settle();
        ASSERT_FALSE(single->isChecked());
        ASSERT_TRUE(Shown(change.Panel));
        ASSERT_FALSE(dock->isFloating());
        const QSize docked = dock->size();
        ASSERT_NE(docked, floated);
        dock->setFloating(true);
        settle();
        ASSERT_TRUE(dock->isFloating());
        EXPECT_TRUE(dock->size() == docked) << "floats at " << dock->width() << "x" << dock->height()
                                            << ", docked it was " << docked.width() << "x" << docked.height();
        dock->setFloating(false);
        settle();
    }
    Finish();
}

// The out-of-service box comes up while the login's records are still being taken in (here: as the
// operator's font size from his preferences is applied), so it is up when the panels are laid out: the
// panel his layout floats stays hidden while the box is up, and shows again, floating, once it closes.
TEST_F(WindowArrangement, AnOutOfServiceBoxUpAtLoginKeepsTheFloatingPanelsHidden) {
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path() + "/trace"));
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QDockWidget* speed = Dock("SpeedDialPanel");
    speed->setFloating(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(speed->isFloating());
    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_FALSE(speed->isFloating());

    bool boxPosted = false;
    for (const char* name :
         {"FontSizeDefaultAction", "FontSizeMediumAction", "FontSizeLargeAction", "FontSizeExtraLargeAction"})
        QObject::connect(Window().Actions().Action(name), &QAction::triggered, &Window(), [&] {
            if (boxPosted || Window().LayoutState() == 2) return;
            boxPosted = true;
            Window().SetComponentVisible(ccOutOfServiceImage, true);
            QTimer::singleShot(0, &Window(), [&] {
                Window().AutoMsgBox(QStringLiteral("Extension 2001 is out of service"), 0,
                                    mbkExtensionOutOfService, QString());
            });
        });
    bool seen = false;
    bool shownUnderTheBox = true;
    bool floatingUnderTheBox = false;
    const windowtest::TDriver driver([&] {
        if (seen || !Window().FormVisible(cfOutOfServiceMsgBox) || Window().LayoutState() != 2) return;
        seen = true;
        shownUnderTheBox = speed->isVisible();
        floatingUnderTheBox = speed->isFloating();
        Picture(QStringLiteral("out-of-service-at-login"));
        Window().CloseForm(cfOutOfServiceMsgBox);
    });
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(platform::pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, kStepWaitMs))
        << "box posted " << boxPosted;
    EXPECT_FALSE(shownUnderTheBox) << "the floating speed dials stay hidden while the box is up";
    EXPECT_TRUE(floatingUnderTheBox);
    EXPECT_TRUE(log.Text().contains("BlockFloatingPanels - hiding SpeedDialPanel"));
    EXPECT_TRUE(speed->isFloating() && speed->isVisible()) << "the speed dials are back where they were";
    Window().SetComponentVisible(ccOutOfServiceImage, false);
    log.Close();
    Finish();
}

// The contact details show at login as the layout keeps them, and only for a role that has them: the
// administrator took them from the operator's role since his last login (the same role, so his layout,
// which still shows them, stays).
TEST_F(WindowArrangement, TheContactDetailsAtLoginFollowTheLayoutAndTheRole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Shown("ContactSidebarPanel"));
    // The operator's preferences of the directory are stored by now, so that the next login has them.
    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(Shown("ContactSidebarPanel"));
    ASSERT_TRUE(G_DBUserPreferences->LayoutList->ActiveLayout->SidebarArea->Visible());
    ASSERT_NO_FATAL_FAILURE(LogOut());

    QJsonArray roles = Server->Scenario().Configuration["role"].toArray();
    ASSERT_FALSE(roles.isEmpty());
    QJsonObject role = roles.first().toObject();
    QString details = role.value("roleDetails").toString();
    const QString sidebar = QStringLiteral("<Feature Name=\"ROLE.Feature.ContactSidebar\" ReadOnly=\"0\"/>");
    ASSERT_GE(details.indexOf(sidebar), 0);
    details.remove(details.indexOf(sidebar), sidebar.size()); // the first: its availability
    role["roleDetails"] = details;
    roles[0] = role;
    Server->Scenario().Configuration["role"] = roles;
    // The directory database does not answer this time: the login's own step decides (not the
    // directories' set-up once the database is up).
    FDirectory.IsDirectDBConnectedFn = [] { return false; };

    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("contact-details-taken-by-the-role"));
    EXPECT_FALSE(G_LocalEnvironment->ContactSidebarAvailable());
    EXPECT_FALSE(Shown("ContactSidebarPanel")) << "the role has no contact details";
    EXPECT_TRUE(Shown("PanelDirectories"));
    EXPECT_FALSE(Window().Actions().Action("ViewContactDetailsPanelAction")->isChecked());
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

// A caller already talking on the operator's line when he logs in (he took the call at his phone while
// logged out; the server reports it with the login's records) is his current call at once: its row is
// selected and the list has the focus, ready for his keys.
TEST_F(WindowArrangement, ACallOnTheLineAtLoginHasTheFocus) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* current = qobject_cast<QAbstractItemView*>(Window().Part(QStringLiteral("CurrentCallList")));
    ASSERT_NE(current, nullptr);
    ASSERT_NE(Window().focusWidget(), current);
    ASSERT_NO_FATAL_FAILURE(LogOut());
    const windowtest::CallRecordParts parts;
    int32_t downloadRequest = -1;
    for (const ctsim::TCtSimEvent& event : Server->Scenario().Events)
        if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
            downloadRequest = event.After;
    ASSERT_GE(downloadRequest, 0);
    ctsim::TCtSimEvent onLine;
    onLine.After = downloadRequest;
    onLine.Once = true;
    onLine.Send = {windowtest::CallRecord(877, ICDAC_STATUS_CONNECTED,
                                          {{"CallCLI", "01632960877"}, {"CallCLIName", "Ada Lovelace"}},
                                          parts.OnLine)};
    Server->Scenario().Events.push_back(onLine);

    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("call-on-the-line-at-login"));
    ASSERT_EQ(current->model()->rowCount(), 1);
    EXPECT_EQ(Window().focusWidget(), current)
        << "focus on "
        << (Window().focusWidget() ? Window().focusWidget()->objectName().toStdString() : "none");
    EXPECT_TRUE(current->selectionModel()->isRowSelected(0, QModelIndex()));

    // The caller hangs up, so that the operator may log out.
    Push({windowtest::CallRecord(877, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
    EXPECT_TRUE(platform::pumpUntil([&] { return current->model()->rowCount() == 0; }, kStepWaitMs));
    Finish();
}

// The connection to the server is lost while the operator talks to a caller; the console logs him in again
// by itself, and the server reports the caller still on his line among the login's records, as at any login:
// with the login's reply (before the operator's role and layout are in), or with the configuration. Either
// way the caller is his current call again, as after a login by hand: its row selected, the list in focus.
TEST_F(WindowArrangement, ACallStillOnTheLineAfterALostConnectionHasTheFocusAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* current = qobject_cast<QAbstractItemView*>(Window().Part(QStringLiteral("CurrentCallList")));
    QWidget* queues = Window().Part(QStringLiteral("QueuesListBox"));
    ASSERT_NE(current, nullptr);
    ASSERT_NE(queues, nullptr);
    int32_t downloadRequest = -1;
    for (const ctsim::TCtSimEvent& event : Server->Scenario().Events)
        if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
            downloadRequest = event.After;
    ASSERT_GE(downloadRequest, 0);
    constexpr int32_t kLoginRequest = 3;
    const struct {
        const char* Moment;
        int32_t After;
    } moments[] = {{"with the login's reply", kLoginRequest}, {"with the configuration", downloadRequest}};
    const windowtest::CallRecordParts parts;
    TConsoleCore& core = *FSession->Core();
    int32_t callID = 880;
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.Moment);
        ++callID;
        const QJsonObject talking =
            windowtest::CallRecord(callID, ICDAC_STATUS_CONNECTED,
                                   {{"CallCLI", "01632960878"}, {"CallCLIName", "Bea Byron"}}, parts.OnLine);
        Push({talking});
        ASSERT_TRUE(platform::pumpUntil([&] { return current->model()->rowCount() == 1; }, kStepWaitMs));
        // Elsewhere meanwhile: the operator looks at the queues.
        queues->setFocus();
        ASSERT_NE(Window().focusWidget(), current);
        ctsim::TCtSimEvent onLine;
        onLine.After = moment.After;
        onLine.Once = true;
        onLine.Send = {talking};
        Server->Scenario().Events.push_back(onLine);

        ctsim::TCtSimSession* lost = Server->LastSession();
        lost->Drop();
        // The broken connection takes the login's calls with it, until the server reports them again.
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return !core.Agent()->LoggedIn() && current->model()->rowCount() == 0; }, kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return core.Agent()->LoggedIn() && Server->LastSession() != lost &&
                       G_LocalEnvironment->IsLoginDownloadComplete() && Window().LayoutState() == 2 &&
                       !Window().LoggedOutPanelShown() && current->model()->rowCount() == 1;
            },
            kStepWaitMs))
            << "logged in " << core.Agent()->LoggedIn() << " layout state " << Window().LayoutState()
            << " rows " << current->model()->rowCount()
            << QString::fromStdString(Log()).right(3000).toStdString();
        // Once for each connection: the next one would report the caller again.
        Server->Scenario().Events.pop_back();
        QCoreApplication::processEvents();
        Picture(QStringLiteral("call-on-the-line-after-relogin-%1").arg(moment.After));
        EXPECT_EQ(Window().focusWidget(), current)
            << "focus on "
            << (Window().focusWidget() ? Window().focusWidget()->objectName().toStdString() : "none");
        EXPECT_TRUE(current->selectionModel()->isRowSelected(0, QModelIndex()));

        // The caller hangs up.
        Push({windowtest::CallRecord(callID, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
        ASSERT_TRUE(platform::pumpUntil([&] { return current->model()->rowCount() == 0; }, kStepWaitMs));
    }
    Finish();
}

// Closing the directories takes the contact details with them: the View item of the contact details is
// greyed while the directories are away. The directories shown again leave the contact details closed, as
// the layout now keeps them, until the operator shows them again from the View menu.
TEST_F(WindowArrangement, HidingTheDirectoriesHidesTheContactDetails) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* directories = Window().Actions().Action("ViewDirectoriesAction");
    QAction* details = Window().Actions().Action("ViewContactDetailsPanelAction");
    ASSERT_TRUE(directories->isVisible() && directories->isEnabled() && directories->isChecked())
        << "View Directories: visible " << directories->isVisible() << ", enabled "
        << directories->isEnabled() << ", checked " << directories->isChecked();
    ASSERT_TRUE(details->isVisible() && details->isEnabled() && details->isChecked());
    ASSERT_TRUE(Shown("PanelDirectories") && Shown("ContactSidebarPanel"));
    TDBUserPreferences::TXMLLayout& layout = *G_DBUserPreferences->LayoutList->ActiveLayout;

    directories->trigger();
    Picture(QStringLiteral("directories-closed"));
    EXPECT_FALSE(Shown("PanelDirectories"));
    EXPECT_FALSE(Shown("ContactSidebarPanel")) << "the contact details belong to the directories";
    EXPECT_FALSE(details->isEnabled());
    EXPECT_FALSE(details->isChecked());
    EXPECT_FALSE(layout.DirectoryArea->Visible());

    directories->trigger();
    EXPECT_TRUE(Shown("PanelDirectories"));
    EXPECT_FALSE(Shown("ContactSidebarPanel"));
    ASSERT_TRUE(details->isEnabled());
    details->trigger();
    EXPECT_TRUE(Shown("ContactSidebarPanel"));
    EXPECT_TRUE(layout.DirectoryArea->Visible() && layout.SidebarArea->Visible());
    Finish();
}

// A panel the operator floats and docks again is still open: Qt hides and shows it again as it takes it
// out of the window and back, and that is no close. The View item stays ticked, the directories keep their
// contact details, Reset Current Layout shows the panel, and after a logout and login it is back, docked
// and shown. Closed while it floats, by its close button, it is closed: as the layout keeps it after Reset.
struct TFloatedPanel {
    const char* Panel;
    const char* ViewAction;
    TLayoutPanel Area;
};

void PrintTo(const TFloatedPanel& panel, std::ostream* out) {
    *out << panel.Panel;
}

class WindowArrangementFloatedPanels : public WindowArrangement,
                                       public ::testing::WithParamInterface<TFloatedPanel> {};

TEST_P(WindowArrangementFloatedPanels, APanelFloatedAndDockedAgainIsStillOpen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* single = Window().Actions().Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    const TFloatedPanel& panel = GetParam();
    QDockWidget* dock = Dock(panel.Panel);
    ASSERT_NE(dock, nullptr);
    QAction* view = Window().Actions().Action(panel.ViewAction);
    QAction* details = Window().Actions().Action("ViewContactDetailsPanelAction");
    const auto area = [&] { return GP_ActiveLayoutArea(panel.Area); };
    const auto expectOpen = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(Shown(panel.Panel));
        EXPECT_FALSE(dock->isFloating());
        EXPECT_TRUE(view->isChecked()) << "View item of a panel that shows";
        ASSERT_NE(area(), nullptr);
        EXPECT_TRUE(area()->Visible()) << "the layout keeps the panel open";
        EXPECT_TRUE(Shown("ContactSidebarPanel"));
        EXPECT_TRUE(details->isChecked());
        EXPECT_TRUE(GP_ActiveLayoutArea(lpContactSidebar)->Visible());
    };
    expectOpen("before");

    dock->setFloating(true);
    ASSERT_TRUE(platform::pumpUntil([&] { return dock->isFloating() && dock->isVisible(); }, kStepWaitMs));
    EXPECT_TRUE(view->isChecked()) << "floating";
    dock->setFloating(false);
    ASSERT_TRUE(platform::pumpUntil([&] { return !dock->isFloating() && Shown(panel.Panel); }, kStepWaitMs));
    QCoreApplication::processEvents();
    expectOpen("docked again");

    Window().Actions().Action("ResetLayoutAction")->trigger();
    QCoreApplication::processEvents();
    expectOpen("after Reset");

    dock->setFloating(true);
    ASSERT_TRUE(platform::pumpUntil([&] { return dock->isFloating() && dock->isVisible(); }, kStepWaitMs));
    dock->setFloating(false);
    ASSERT_TRUE(platform::pumpUntil([&] { return !dock->isFloating() && Shown(panel.Panel); }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(LogOut());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("floated-and-docked-") + QString::fromLatin1(panel.Panel));
    ASSERT_FALSE(single->isChecked());
    expectOpen("after the next login");

    // Its close button while it floats closes it.
    ASSERT_TRUE(dock->features().testFlag(QDockWidget::DockWidgetClosable));
    dock->setFloating(true);
    ASSERT_TRUE(platform::pumpUntil([&] { return dock->isFloating() && dock->isVisible(); }, kStepWaitMs));
    dock->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown(panel.Panel));
    EXPECT_FALSE(view->isChecked());
    EXPECT_FALSE(area()->Visible()) << "closed while floating";
    Window().Actions().Action("ResetLayoutAction")->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown(panel.Panel)) << "after Reset the panel stays closed";
    EXPECT_FALSE(view->isChecked());
    Finish();
}

const TFloatedPanel kFloatedPanels[] = {
    {"SpeedDialPanel", "ViewSpeedDialAction", lpSpeedDial},
    {"ParkDevicesPanel", "ViewCallParkAction", lpParkDevices},
    {"PanelDirectories", "ViewDirectoriesAction", lpDirectories},
};

INSTANTIATE_TEST_SUITE_P(Panels, WindowArrangementFloatedPanels, ::testing::ValuesIn(kFloatedPanels),
                         [](const ::testing::TestParamInfo<TFloatedPanel>& info) {
                             return std::string(info.param.Panel);
                         });

// A role that does not let the operator hide the speed dials, or the accessible role, shows them whatever
// the layout keeps: the operator closed them, and before his next login the administrator changed his role
// (the same role, so his layout stays). The layout keeps his choice for a role that lets him choose.
struct TSpeedDialRoleChange {
    const char* Change;
    // Changes the role's document.
    std::function<void(QString& details)> Apply;
    // Whether the View menu still offers the speed dials (only where the role lets the operator close them).
    bool ViewItem;
};

void PrintTo(const TSpeedDialRoleChange& change, std::ostream* out) {
    *out << change.Change;
}

class WindowArrangementSpeedDials : public WindowArrangement,
                                    public ::testing::WithParamInterface<TSpeedDialRoleChange> {};

TEST_P(WindowArrangementSpeedDials, TheRoleShowsTheSpeedDialsTheOperatorClosed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QAction* view = Window().Actions().Action("ViewSpeedDialAction");
    ASSERT_TRUE(view->isVisible() && view->isEnabled() && view->isChecked());
    view->trigger();
    ASSERT_FALSE(Shown("SpeedDialPanel"));
    ASSERT_NO_FATAL_FAILURE(LogOut());

    QJsonArray roles = Server->Scenario().Configuration["role"].toArray();
    ASSERT_FALSE(roles.isEmpty());
    QJsonObject role = roles.first().toObject();
    ASSERT_EQ(role.value("roleId").toString(), kOperatorRoleId);
    QString details = role.value("roleDetails").toString();
    const QString before = details;
    GetParam().Apply(details);
    ASSERT_NE(details, before);
    role["roleDetails"] = details;
    roles[0] = role;
    Server->Scenario().Configuration["role"] = roles;

    ASSERT_NO_FATAL_FAILURE(LogIn());
    Picture(QStringLiteral("speed-dials-kept-by-the-role"));
    EXPECT_EQ(G_DBUserPreferences->LastRole, kOperatorRoleId);
    EXPECT_FALSE(G_DBUserPreferences->LayoutList->ActiveLayout->SpeedDialArea->Visible())
        << "the layout keeps the operator's choice";
    EXPECT_TRUE(Shown("SpeedDialPanel"));
    EXPECT_EQ(view->isVisible(), GetParam().ViewItem);
    if (GetParam().ViewItem) EXPECT_TRUE(view->isChecked());
    Finish();
}

const TSpeedDialRoleChange kSpeedDialRoleChanges[] = {
    {"SpeedDialsMayNotBeHidden",
     [](QString& details) {
         // The last of the three speed dial entries: the Disable permission's.
         const QString entry = QStringLiteral("<Feature Name=\"ROLE.Feature.SpeedDial\" ReadOnly=\"0\"/>");
         const int at = details.lastIndexOf(entry);
         if (at >= 0 && details.indexOf(QStringLiteral("ROLE.Permission.Disable")) < at)
             details.replace(at, entry.size(),
                             QStringLiteral("<Feature Name=\"ROLE.Feature.SpeedDial\" ReadOnly=\"2\"/>"));
     },
     false},
    {"TheAccessibleRole",
     [](QString& details) {
         details.replace(QStringLiteral("VIOC=\"False\""), QStringLiteral("VIOC=\"True\""));
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(RoleChanges, WindowArrangementSpeedDials, ::testing::ValuesIn(kSpeedDialRoleChanges),
                         [](const ::testing::TestParamInfo<TSpeedDialRoleChange>& info) {
                             return std::string(info.param.Change);
                         });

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

// Another operator logs in next in the same window, one whose server holds no preference record: he
// starts from the defaults, not from the last operator's choices, and what he changes is stored as a new
// record of his own; the last operator's record stays as it was. He turns over what the dialog shows for
// "Single column", so that a change that went to the last operator's record would show in it.
TEST_F(WindowArrangement, TheNextOperatorStoresHisOwnPreferencesNotTheLastOnes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto prefsOf = [&](const char* owner) {
        QJsonArray found;
        for (const QJsonValue& value : Server->Scenario().Configuration.value("userPreferences").toArray())
            if (value.toObject().value("userUnique") == QLatin1String(owner) &&
                value.toObject().value("dataType") == QLatin1String("PREFS"))
                found.append(value);
        return found;
    };
    ASSERT_NO_FATAL_FAILURE(TickSingleColumn());
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const QJsonArray held = prefsOf("AG0001");
            return held.size() == 1 &&
                   held.first().toObject().value("dataValue").toString().contains("SingleColumnCallPark");
        },
        kStepWaitMs))
        << "the first operator's preferences are stored";
    ASSERT_TRUE(G_DBUserPreferences->SingleColumnCallPark);
    ASSERT_NO_FATAL_FAILURE(LogOut());
    const QJsonObject firstRecord = prefsOf("AG0001").first().toObject();

    ctsim::TCtSimUser* user = Server->Scenario().FindUser(QStringLiteral("operator1"));
    ASSERT_NE(user, nullptr);
    user->Reply["clientReference"] = QStringLiteral("AG0002");
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_FALSE(G_DBUserPreferences->SingleColumnCallPark) << "the next operator starts from the defaults";
    ASSERT_NO_FATAL_FAILURE(ChangeSingleColumn([](bool shown) { return !shown; }));
    EXPECT_TRUE(platform::pumpUntil([&] { return prefsOf("AG0002").size() == 1; }, kStepWaitMs))
        << "the next operator's preferences are added as his own record";
    const QJsonArray first = prefsOf("AG0001");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(QJsonDocument(first.first().toObject()).toJson().toStdString(),
              QJsonDocument(firstRecord).toJson().toStdString())
        << "the last operator's record is left alone";
    Finish();
}

} // namespace
