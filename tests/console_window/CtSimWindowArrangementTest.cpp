// The window's arrangement against ctsim's demo exchange, as an operator changes it: Reset Current Layout
// in either window mode, and the font sizes from Default to Extra Large and back. Pictures go to
// test-screens/arrangement-*.png.

#include "CtSimWindowFixture.h"

#include "session/support/FakeLinks.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

namespace {

using windowtest::kStepWaitMs;

class CtSimWindowArrangement : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Arrange-Pass-7c31");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    bool Shown(const char* name) {
        QWidget* part = Window().Part(QString::fromLatin1(name));
        return part && (part->isVisibleTo(&Window()) || (part->isWindow() && part->isVisible()));
    }
    QAction* Action(const char* name) { return Window().Actions().Action(QString::fromLatin1(name)); }
    // The View items of the panels, as "name enabled|greyed [checked]".
    QStringList ViewItems() {
        QStringList states;
        for (const char* view : {"ViewDirectoriesAction", "ViewContactDetailsPanelAction",
                                 "ViewSpeedDialAction", "ViewCallParkAction", "ViewCallHistoryAction"}) {
            const QAction* action = Action(view);
            states << QStringLiteral("%1 %2%3").arg(
                QLatin1String(view),
                action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("greyed"),
                action->isChecked() ? QStringLiteral(" checked") : QString());
        }
        return states;
    }
    QStringList HiddenPanels() {
        QStringList hidden;
        for (const char* panel :
             {"PanelDirectories", "ContactSidebarPanel", "SpeedDialPanel", "ParkDevicesPanel",
              "HoldQueueListPanel", "QueueListPanel", "CallsAreaBasePanel", "ActiveCallsToolbarPanel"})
            if (!Shown(panel)) hidden << QString::fromLatin1(panel);
        return hidden;
    }
    void Picture(const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("arrangement-") + name));
    }
};

// Reset Current Layout gives the built-in arrangement with the panels the role and the layout show, in
// one window and in several: the demo searches its directory in memory, so the directories and the
// contact details stay out with their View items greyed, as after any reset without the directory
// database, while every other panel stays, the speed dials too. The window's title bar stays on the work
// area, and the presence of the rows now in view is asked for again. Back in one window the layout kept
// for it shows every panel again.
TEST_F(CtSimWindowArrangement, ResetCurrentLayoutInEitherWindowMode) {
    QAction* single = Action("SingleWindowLayoutAction");
    ASSERT_TRUE(single->isChecked());
    ASSERT_FALSE(G_LocalEnvironment->IsDirectDBConnected());
    ASSERT_TRUE(HiddenPanels().isEmpty()) << HiddenPanels().join(", ").toStdString();
    const QStringList views = ViewItems();
    for (const bool multiWindow : {false, true}) {
        SCOPED_TRACE(multiWindow ? "several windows" : "one window");
        if (multiWindow) {
            single->trigger();
            ASSERT_FALSE(single->isChecked());
            ASSERT_TRUE(HiddenPanels().isEmpty()) << HiddenPanels().join(", ").toStdString();
        }
        {
            // The presence of the rows that came into view is asked for again, once.
            sessiontest::FakePresenceLink presence;
            const TScopedService<IPresenceLink> scoped(&presence);
            Action("ResetLayoutAction")->trigger();
            EXPECT_EQ(presence.PresenceRefreshes, 1);
        }
        QCoreApplication::processEvents();
        Picture(multiWindow ? QStringLiteral("reset-several-windows") : QStringLiteral("reset-one-window"));
        EXPECT_EQ(HiddenPanels(), QStringList({"PanelDirectories", "ContactSidebarPanel"}));
        QStringList expected = views;
        expected[0] = QStringLiteral("ViewDirectoriesAction greyed");
        expected[1] = QStringLiteral("ViewContactDetailsPanelAction greyed");
        EXPECT_EQ(ViewItems(), expected);
        const QRect area = Window().screen()->availableGeometry();
        EXPECT_TRUE(area.contains(Window().frameGeometry().topLeft()))
            << "the frame " << QDebug::toString(Window().frameGeometry()).toStdString() << ", the work area "
            << QDebug::toString(area).toStdString();
        if (multiWindow) {
            single->trigger();
            ASSERT_TRUE(single->isChecked());
            EXPECT_TRUE(HiddenPanels().isEmpty()) << HiddenPanels().join(", ").toStdString();
            EXPECT_EQ(ViewItems(), views);
        }
    }
}

// From Default to Extra Large and back with a caller waiting: the queued calls and the queues widen by
// what their captions need at the larger font, so that the card shows the caller's number and the wait
// time whole, and give that room back at Default. The cross-tab search window is placed anew at its next
// opening. (Offscreen the window itself grows with the panels' least sizes, so the panels beside them are
// not squeezed here whatever the code does; the widths asked for are what is checked.)
TEST_F(CtSimWindowArrangement, TheQueuedCallsWidenWithTheFontAndGiveTheRoomBack) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960871", "Ada Lovelace"}), QString("ok 1001"));
    QAbstractItemView* queued = View("CallList");
    ASSERT_TRUE(platform::pumpUntil([&] { return queued->model()->rowCount() == 1; }, kStepWaitMs));
    QWidget* queuedPanel = Window().Part(QStringLiteral("CallsAreaBasePanel"));
    QWidget* queuesPanel = Window().Part(QStringLiteral("QueueListPanel"));
    const auto* caption = Window().findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
    G_DBUserPreferences->CrosstabWindow->SetBounds(40, 30, 300, 500);
    Picture(QStringLiteral("font-default-before"));
    const int defaultWidth = queuedPanel->width(), defaultQueues = queuesPanel->width();
    const QString text = caption->text();
    const int defaultText = QFontMetrics(Window().font()).horizontalAdvance(text);

    Action("FontSizeExtraLargeAction")->trigger();
    QCoreApplication::processEvents();
    Picture(QStringLiteral("font-extra-large"));
    const int grown = QFontMetrics(Window().font()).horizontalAdvance(text) - defaultText;
    EXPECT_GE(queuedPanel->width() - defaultWidth, grown);
    EXPECT_GT(queuesPanel->width(), defaultQueues);
    const QRect card = queued->visualRect(queued->model()->index(0, 0));
    const QFontMetrics large(queued->font());
    EXPECT_GE(card.width(), large.horizontalAdvance(QStringLiteral("01632960871")) + 2 * large.height());
    const TDBUserPreferences::TStaticWindowProperties& crossTab = *G_DBUserPreferences->CrosstabWindow;
    EXPECT_EQ(QRect(crossTab.Left(), crossTab.Top(), crossTab.Width(), crossTab.Height()), QRect());

    const int largeWidth = queuedPanel->width();
    Action("FontSizeDefaultAction")->trigger();
    QCoreApplication::processEvents();
    Picture(QStringLiteral("font-default-after"));
    EXPECT_LT(queuedPanel->width(), largeWidth - grown / 2) << "the room taken is not given back";
}

} // namespace
