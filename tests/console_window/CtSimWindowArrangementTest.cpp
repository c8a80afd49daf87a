// The window's arrangement against ctsim's demo exchange, as an operator changes it: Reset Current Layout
// in either window mode, and the font sizes from Default to Extra Large and back. Pictures go to
// test-screens/arrangement-*.png.

#include "CtSimWindowFixture.h"
#include "LayoutZoneSize.h"

#include "call_lists/ParkDevicesModel.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/DockCaptions.h"
#include "console_window/DockLayout.h"
#include "console_window/DockLayoutModel.h"
#include "console_window/Toasts.h"
#include "session/support/FakeLinks.h"
#include "settings/DBUserPreferences.h"
#include "settings/DockLayoutText.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
    // The row of the park device with that number; -1 when the list does not show it.
    int ParkRow(const QString& number) {
        const TParkDevicesModel& parks = Panels().ParkDevices();
        for (int row = 0; row < parks.rowCount(); ++row)
            if (parks.DetailsAt(row)->Caption.contains(number)) return row;
        return -1;
    }
    bool ParkHoldsCall(const QString& number) {
        const int row = ParkRow(number);
        return row >= 0 && Panels().ParkDevices().DetailsAt(row)->HasCall;
    }
    void ClickRow(const char* list, int row, bool twice = false) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr);
        ASSERT_GE(row, 0);
        // The row is scrolled into view first, as the operator would: a list in columns scrolls sideways
        // to the row clicked last, and how far depends on the panel's width at the time.
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        ASSERT_TRUE(view->viewport()->rect().contains(rect.center()))
            << "row " << row << " at " << QDebug::toString(rect).toStdString() << " outside "
            << QDebug::toString(view->viewport()->rect()).toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A caller waits in Sales and is answered with a double click.
    void AnswerCaller(const char* number, const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow("CallList", 0, true);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
            << Lists().toStdString();
    }
    // The docked panels that Tab walks through from the window's start, in its order, each once per visit.
    QStringList TabWalk() {
        QStringList panels;
        QWidget* start = &Window();
        for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isEnabled() ||
                !w->isVisibleTo(&Window()))
                continue;
            for (const QDockWidget* dock : Window().Docks().Docks())
                if (!dock->isFloating() && dock->isAncestorOf(w)) {
                    if (panels.isEmpty() || panels.last() != dock->objectName()) panels << dock->objectName();
                    break;
                }
        }
        return panels;
    }
    // The shown docked panels in the order their zones stand in the layout text.
    QStringList ZoneOrder() {
        const QString text = Window().Docks().LayoutText();
        const QString main = text.section(QStringLiteral("</site>"), 0, 0);
        QStringList panels;
        static const QRegularExpression panelId(QStringLiteral("id=\"ConsoleForm\\.(\\w+)\""));
        for (const QRegularExpressionMatch& match : panelId.globalMatch(main)) {
            const QDockWidget* dock = Window().Docks().Dock(match.captured(1));
            if (dock && !dock->isFloating() && Shown(match.captured(1).toLatin1().constData()))
                panels << match.captured(1);
        }
        return panels;
    }
    void Picture(const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("arrangement-") + name));
    }
};

// Reset Current Layout gives the built-in arrangement with the panels the role and the layout show, in
// one window and in several: the demo searches its directory in memory, which needs no database, so
// every panel stays, the directories and the contact details too, with the View items as the login left
// them. The window's title bar stays on the work area, and the presence of the rows now in view is asked
// for again. Back in one window the layout kept for it shows every panel again.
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
        EXPECT_TRUE(HiddenPanels().isEmpty()) << HiddenPanels().join(", ").toStdString();
        EXPECT_EQ(ViewItems(), views);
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
    // The picture grew the window: the queued calls come to their caption's width once the docks settle.
    const auto* queuedDock = qobject_cast<QDockWidget*>(queuedPanel);
    ASSERT_NE(queuedDock, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return queuedPanel->width() >= GP_DockCaptionWidth(*queuedDock); },
                                    kStepWaitMs));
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

// The width the layout text gives the panel: its zone's in the main site's row, or that of the column
// in the row that holds it.
int LayoutWidth(const QString& text, const QString& panel) {
    const std::optional<TDockLayoutModel> model = TDockLayoutModel::Parse(text);
    if (!model) return -1;
    const std::function<bool(const TDockZone&)> holds = [&](const TDockZone& zone) {
        return zone.PanelId() == GP_DockPanelId(panel) ||
               std::any_of(zone.Children.begin(), zone.Children.end(), holds);
    };
    for (const TDockSite& site : model->Sites())
        if (site.Id() == QLatin1String("ConsoleForm.LMDDockSite1") && !site.Zones.empty())
            for (const TDockZone& zone : site.Zones.front().Children)
                if (holds(zone)) return zone.Attribute(QStringLiteral("size")).toInt();
    return -1;
}

// The window opens narrower than the panels need (offscreen the screen is smaller than the window's least
// size), so at login every panel is squeezed to its least width. That is the window's doing, not the
// operator's: the layout keeps its own widths (the demo's operator and role have none: the built-in
// ones). As the window grows the queues and the queued calls come to those widths before the
// directories, the space zone, take the rest, so that a caller's card reads whole. A panel the operator
// then narrows by hand keeps its new width: it is not squeezed, the space zone takes what the window
// gains.
TEST_F(CtSimWindowArrangement, SqueezedPanelsTakeTheLayoutsWidthsBeforeTheSpaceZone) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960871", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return View("CallList")->model()->rowCount() == 1; }, kStepWaitMs));
    QWidget* queued = Window().Part(QStringLiteral("CallsAreaBasePanel"));
    auto* queues = qobject_cast<QDockWidget*>(Window().Part(QStringLiteral("QueueListPanel")));
    const QWidget* directories = Window().Part(QStringLiteral("PanelDirectories"));
    ASSERT_NE(queues, nullptr);
    const int queuedWidth = LayoutWidth(kDefaultDockLayoutXML, QStringLiteral("CallsAreaBasePanel"));
    const int queuesWidth = LayoutWidth(kDefaultDockLayoutXML, QStringLiteral("QueueListPanel"));
    ASSERT_GT(queuedWidth, 0);
    ASSERT_GT(queuesWidth, 0);
    const auto widths = [&] {
        return QStringLiteral("window %1, queues %2, queued calls %3, directories %4 (least %5)")
            .arg(Window().width())
            .arg(queues->width())
            .arg(queued->width())
            .arg(directories->width())
            .arg(directories->minimumSizeHint().width())
            .toStdString();
    };
    QCoreApplication::processEvents();
    ASSERT_LT(Window().width(), Window().minimumSizeHint().width()) << "the window opens with room to spare";
    ASSERT_LT(queues->width(), queuesWidth) << widths();
    // The squeezed widths are not the operator's: the layout to be stored keeps its own.
    const QString squeezed = Window().Docks().LayoutText();
    EXPECT_EQ(LayoutWidth(squeezed, QStringLiteral("QueueListPanel")), queuesWidth) << squeezed.toStdString();
    EXPECT_EQ(LayoutWidth(squeezed, QStringLiteral("CallsAreaBasePanel")), queuedWidth)
        << squeezed.toStdString();
    EXPECT_FALSE(squeezed.contains(QStringLiteral("\"TABS\""))) << squeezed.toStdString();

    // The picture grows the window to its size hint.
    Picture(QStringLiteral("login-grown"));
    const QRect card = View("CallList")->visualRect(View("CallList")->model()->index(0, 0));
    const QFontMetrics metrics(View("CallList")->font());
    EXPECT_GE(card.width(), metrics.horizontalAdvance(QStringLiteral("01632960871"))) << widths();
    EXPECT_EQ(queues->width(), queuesWidth) << widths();
    EXPECT_EQ(queued->width(), queuedWidth) << widths();

    // The operator drags the separator right of the queues to the left; the window shrinks and grows again.
    const int least = queues->minimumSizeHint().width();
    ASSERT_LT(least, queuesWidth - 4);
    const QPoint separator((queues->geometry().right() + queued->geometry().left()) / 2 + 1,
                           queues->geometry().center().y());
    QTest::mousePress(&Window(), Qt::LeftButton, {}, separator);
    // The window moves the separator once the events of each move are handled.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(&Window(), separator - QPoint(step * (queuesWidth - least) / 8, 0));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(&Window(), Qt::LeftButton, {}, separator - QPoint((queuesWidth - least) / 2, 0));
    ASSERT_TRUE(platform::pumpUntil([&] { return queues->width() < queuesWidth; }, kStepWaitMs)) << widths();
    const int narrowed = queues->width(), besideIt = queued->width();
    const QSize grown = Window().size();
    for (const QSize size : {grown - QSize(200, 0), grown + QSize(100, 0)}) {
        Window().resize(size);
        ASSERT_TRUE(platform::pumpUntil([&] { return Window().size() == size; }, kStepWaitMs));
        QCoreApplication::processEvents();
    }
    Picture(QStringLiteral("queues-narrowed"));
    EXPECT_EQ(queues->width(), narrowed) << widths();
    EXPECT_EQ(queued->width(), besideIt) << widths();
    EXPECT_EQ(LayoutWidth(Window().Docks().LayoutText(), QStringLiteral("QueueListPanel")), narrowed);

    // The window narrows to its least width, which squeezes the queues below the width he gave them, and he
    // closes the speed dials: the layout read back from the docks keeps the widths he gave the queues and
    // the queued calls, not those the window leaves them.
    const int leastWindow = Window().minimumSizeHint().width();
    Window().resize(leastWindow, Window().height());
    ASSERT_TRUE(platform::pumpUntil([&] { return Window().width() == leastWindow; }, kStepWaitMs))
        << widths();
    QCoreApplication::processEvents();
    ASSERT_LT(queues->width(), narrowed) << widths();
    QWidget* speed = Window().Part(QStringLiteral("SpeedDialPanel"));
    speed->close();
    ASSERT_TRUE(platform::pumpUntil([&] { return !speed->isVisible(); }, kStepWaitMs));
    const QString closed = Window().Docks().LayoutText();
    EXPECT_EQ(LayoutWidth(closed, QStringLiteral("QueueListPanel")), narrowed) << closed.toStdString();
    EXPECT_EQ(LayoutWidth(closed, QStringLiteral("CallsAreaBasePanel")), besideIt) << closed.toStdString();
}

// What the operator does to the speed dials while the window squeezes the other panels, how it shows once
// done, and the panel whose zone in the main row holds them then (none: they float).
struct TSqueezedChange {
    const char* Name;
    void (*Make)(QMainWindow& window, QDockWidget& speed, QDockWidget& queues);
    bool (*Made)(const QDockWidget& speed, const QDockWidget& queues);
    const char* SharesZoneWith;
};

void PrintTo(const TSqueezedChange& change, std::ostream* out) {
    *out << change.Name;
}

class CtSimWindowArrangementSqueezed : public CtSimWindowArrangement,
                                       public ::testing::WithParamInterface<TSqueezedChange> {};

// The window opens narrower than the panels need (see above), and the operator, in several windows, floats
// the speed dials, moves them under the queues or closes them. That changes the arrangement, so the layout
// is read back from the docks; the panels the window still squeezes are stored at the sizes the layout
// gave them, not at those the window left them, along either direction. The speed dials, moved, are owed
// nothing of their old place: the queues' column keeps the queues' width.
TEST_P(CtSimWindowArrangementSqueezed, TheOtherPanelsAreStoredAtTheirLayoutSizes) {
    const TSqueezedChange& change = GetParam();
    QAction* single = Action("SingleWindowLayoutAction");
    single->trigger();
    ASSERT_FALSE(single->isChecked());
    QCoreApplication::processEvents();
    QDockWidget* speed = Window().Docks().Dock(QStringLiteral("SpeedDialPanel"));
    QDockWidget* queues = Window().Docks().Dock(QStringLiteral("QueueListPanel"));
    QDockWidget* queued = Window().Docks().Dock(QStringLiteral("CallsAreaBasePanel"));
    ASSERT_TRUE(speed && queues && queued);
    const int queuesWidth = LayoutWidth(kDefaultDockLayoutXML, QStringLiteral("QueueListPanel"));
    const int queuedWidth = LayoutWidth(kDefaultDockLayoutXML, QStringLiteral("CallsAreaBasePanel"));

    change.Make(Window(), *speed, *queues);
    ASSERT_TRUE(platform::pumpUntil([&] { return change.Made(*speed, *queues); }, kStepWaitMs));
    QCoreApplication::processEvents();
    ASSERT_LT(queues->width(), queuesWidth) << "the window no longer squeezes the queues";
    ASSERT_LT(queued->width(), queuedWidth) << "the window no longer squeezes the queued calls";

    const QString stored = Window().Docks().LayoutText();
    const std::string shown = stored.toStdString();
    // The main row's zones as the layout gave them.
    for (const char* panel : {"CallHistoryPanel", "QueueListPanel", "CallsAreaBasePanel", "PanelDirectories"})
        EXPECT_EQ(LayoutWidth(stored, QString::fromLatin1(panel)),
                  LayoutWidth(kDefaultDockLayoutXML, QString::fromLatin1(panel)))
            << panel << " in " << shown;
    // Every panel smaller than its layout size along a direction is stored at least at that size there.
    for (const QDockWidget* dock : Window().Docks().Docks()) {
        if (dock == speed || dock->isFloating() || !dock->isVisibleTo(&Window())) continue;
        for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
            const int owed = LayoutZoneSize(kDefaultDockLayoutXML, dock->objectName(), along);
            const int size = along == Qt::Horizontal ? dock->width() : dock->height();
            if (size < owed)
                EXPECT_GE(LayoutZoneSize(stored, dock->objectName(), along), owed)
                    << dock->objectName().toStdString() << (along == Qt::Horizontal ? " wide " : " high ")
                    << size << " in " << shown;
        }
    }
    EXPECT_EQ(LayoutWidth(stored, QStringLiteral("SpeedDialPanel")),
              change.SharesZoneWith ? LayoutWidth(stored, QString::fromLatin1(change.SharesZoneWith)) : -1)
        << shown;
}

INSTANTIATE_TEST_SUITE_P(
    OperatorChanges, CtSimWindowArrangementSqueezed,
    ::testing::Values(
        TSqueezedChange{
            "Float", [](QMainWindow&, QDockWidget& speed, QDockWidget&) { speed.setFloating(true); },
            [](const QDockWidget& speed, const QDockWidget&) { return speed.isFloating(); }, nullptr},
        TSqueezedChange{
            "MoveUnderTheQueues",
            [](QMainWindow& window, QDockWidget& speed, QDockWidget& queues) {
                window.splitDockWidget(&queues, &speed, Qt::Vertical);
            },
            [](const QDockWidget& speed, const QDockWidget& queues) { return speed.x() == queues.x(); },
            "QueueListPanel"},
        TSqueezedChange{"Close", [](QMainWindow&, QDockWidget& speed, QDockWidget&) { speed.close(); },
                        [](const QDockWidget& speed, const QDockWidget&) { return !speed.isVisible(); },
                        "PanelDirectories"}),
    [](const ::testing::TestParamInfo<TSqueezedChange>& info) { return std::string(info.param.Name); });

// A toast stands on the status bar whatever the font size: the status bar grows with a larger font and
// shrinks back, and the toast shown over it (here the database's, which says the console searches the
// subscriber's database) comes to stand on its top edge, keeping its height.
TEST_F(CtSimWindowArrangement, AToastStaysOnTheStatusBarAcrossFontSizes) {
    Window().ShowToastMessage(ttConnectedSubscriberDB, QString());
    TToastMessage& toast = Window().Toasts().Toasts().DatabaseToast();
    ASSERT_TRUE(platform::pumpUntil([&] { return toast.isVisible(); }, kStepWaitMs));
    const QStatusBar* bar = Window().statusBar();
    const auto barTop = [&] { return bar->mapToGlobal(QPoint(0, 0)).y(); };
    const auto toastBottom = [&] { return toast.mapToGlobal(QPoint(0, toast.height())).y(); };
    const int toastHeight = toast.height();
    for (const char* size : {"FontSizeExtraLargeAction", "FontSizeDefaultAction"}) {
        SCOPED_TRACE(size);
        const int barHeight = bar->height();
        Action(size)->trigger();
        QCoreApplication::processEvents();
        Picture(QStringLiteral("toast-") + QString::fromLatin1(size));
        EXPECT_NE(bar->height(), barHeight) << "the status bar follows the font";
        EXPECT_EQ(toastBottom(), barTop());
        EXPECT_EQ(toast.height(), toastHeight);
    }
}

// The park actions follow the park panel: closed from the View menu it takes them away, shown again it
// offers them at once for the call on the operator's line. With the park list in focus on a busy device
// Park Call waits; on a free one it is offered.
TEST_F(CtSimWindowArrangement, TheParkActionsFollowThePanelAndTheDeviceInFocus) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return ParkRow("7001") >= 0 && ParkRow("7002") >= 0; }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960852", "1001"));
    QAction* park = Window().Actions().Action("CallControlParkAction");
    QAction* parkWithNotes = Window().Actions().Action("CallControlParkWithNotesAction");
    QAction* view = Window().Actions().Action("ViewCallParkAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return park->isEnabled(); }, kStepWaitMs));
    ASSERT_TRUE(view->isChecked());

    // The states are waited for: a call event that comes meanwhile works them out again at the end of its
    // display frame.
    const auto offered = [&](const QAction* action) { return action->isVisible() && action->isEnabled(); };
    view->trigger();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return !park->isVisible() && !parkWithNotes->isVisible(); }, kStepWaitMs));
    view->trigger();
    ASSERT_TRUE(view->isChecked());
    EXPECT_TRUE(platform::pumpUntil([&] { return offered(park) && offered(parkWithNotes); }, kStepWaitMs))
        << "park " << offered(park) << ", with notes " << offered(parkWithNotes);

    // The call parked on 7001, a second caller answered.
    ClickRow("ParkedDevicesList", ParkRow("7001"));
    park->trigger();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return ParkHoldsCall("7001") && Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
        << Lists().toStdString() << SimOutput();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960853", "1002"));
    const struct {
        const char* Device;
        bool Offered;
    } devices[] = {{"7001", false}, {"7002", true}, {"7001", false}};
    for (const auto& device : devices) {
        ClickRow("ParkedDevicesList", ParkRow(device.Device));
        ASSERT_TRUE(View("ParkedDevicesList")->hasFocus());
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return park->isEnabled() == device.Offered && parkWithNotes->isEnabled() == device.Offered;
            },
            kStepWaitMs))
            << device.Device << ": park " << park->isEnabled() << ", with notes "
            << parkWithNotes->isEnabled();
    }
    Picture(QStringLiteral("park-actions-busy-device-in-focus"));
}

// Tab goes through the panels in the order their zones stand in the layout: at login, and again after the
// operator moved a panel to another place.
TEST_F(CtSimWindowArrangement, TabFollowsThePanelsInTheOrderOfTheirZones) {
    QCoreApplication::processEvents();
    const QStringList zones = ZoneOrder();
    ASSERT_GE(zones.size(), 6) << zones.join(", ").toStdString();
    EXPECT_EQ(TabWalk(), zones);

    QDockWidget* speed = Window().Docks().Dock(QStringLiteral("SpeedDialPanel"));
    QDockWidget* queues = Window().Docks().Dock(QStringLiteral("QueueListPanel"));
    Window().splitDockWidget(queues, speed, Qt::Vertical);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return speed->x() == queues->x() && ZoneOrder().indexOf("SpeedDialPanel") == 2; }, kStepWaitMs))
        << ZoneOrder().join(", ").toStdString();
    EXPECT_TRUE(platform::pumpUntil([&] { return TabWalk() == ZoneOrder(); }, kStepWaitMs))
        << TabWalk().join(", ").toStdString() << " / " << ZoneOrder().join(", ").toStdString();
}

} // namespace
