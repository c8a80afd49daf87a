// The window's dock site: layouts restored from their stored text and saved back, the two window modes,
// the captions every menu and tool bar shows, and the font sizes reaching the window's bars and menus.

#include "BuildFolders.h"
#include "IdleWindowHandlers.h"
#include "LayoutZoneSize.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DockCaptions.h"
#include "console_window/DockLayout.h"
#include "console_window/DockLayoutModel.h"
#include "console_window/MenuSeparators.h"
#include "console_window/WindowCaption.h"
#include "console_window/WindowPlacement.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "settings/DBLayoutList.h"
#include "settings/DockLayoutText.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

QString Screens() {
    return testsupport::BuildPath(QStringLiteral("test-screens"));
}

// Written by hand: the single-window arrangement an operator left with the queues over the call
// progress list, the call park and side bar closed, and no call history zone.
const char* const kStoredSingleWindow =
    "<sitelist> <site id=\"ConsoleForm.LMDDockSite1\"> <zone kind=\"HORZ\"> "
    "<zone kind=\"VERT\" size=\"220\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"1\" size=\"200\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible=\"1\" size=\"300\"/> </zone> "
    "<zone kind=\"VERT\" size=\"500\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"300\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"200\"/> </zone> "
    "<zone kind=\"VERT\" size=\"400\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\" size=\"400\" isspace=\"1\"/> "
    "<zone kind=\"HORZ\" size=\"150\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"0\" size=\"200\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\" size=\"200\"/> </zone> </zone> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"0\" size=\"180\"/> "
    "</zone> </site> </sitelist> ";

// As another console wrote a multi-window layout: lines, a declaration, the speed dials floating and the
// directories tabbed with the call progress list.
const char* const kStoredMultiWindow =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<sitelist>\r\n"
    "  <site id=\"ConsoleForm.LMDDockSite1\">\r\n"
    "    <zone kind=\"HORZ\">\r\n"
    "      <zone kind=\"PANEL\" id=\"ConsoleForm.CallHistoryPanel\" visible=\"1\" size=\"160\"/>\r\n"
    "      <zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"1\" size=\"150\"/>\r\n"
    "      <zone kind=\"VERT\" size=\"400\">\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"300\"/>\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"200\"/>\r\n"
    "      </zone>\r\n"
    "      <zone kind=\"TABS\" size=\"500\">\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\"/>\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible=\"1\"/>\r\n"
    "      </zone>\r\n"
    "      <zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"1\" size=\"200\"/>\r\n"
    "      <zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"1\" size=\"180\"/>\r\n"
    "    </zone>\r\n"
    "  </site>\r\n"
    "  <site id=\"ConsoleForm.FloatingSite1\" left=\"40\" top=\"60\" width=\"300\" height=\"400\">\r\n"
    "    <zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\"/>\r\n"
    "  </site>\r\n"
    "</sitelist>\r\n";

// The size the layout text gives the panel along the direction: that of the zone that holds it in the
// nearest split of that direction, and at least the panel's least size.
int LayoutSize(const QString& text, const QDockWidget& dock, Qt::Orientation along) {
    const int least =
        along == Qt::Horizontal ? dock.minimumSizeHint().width() : dock.minimumSizeHint().height();
    return std::max(least, LayoutZoneSize(text, dock.objectName(), along));
}

class DockingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        FWindow.resize(1280, 800);
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        // The panels show as at a login without a layout of the operator's own.
        FWindow.ShowAllPanels(true);
        ASSERT_FALSE(FWindow.LoggedOutPanelShown());
    }
    bool Shown(const char* panel) {
        const QWidget* dock = FWindow.Part(QString::fromLatin1(panel));
        return dock && dock->isVisibleTo(&FWindow);
    }
    QDockWidget* Dock(const char* panel) { return FWindow.Docks().Dock(QString::fromLatin1(panel)); }
    void Save(const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveTestScreen(FWindow, Screens(), name)) << name.toStdString();
    }

    const TStringConstantsForm FMessages{nullptr};
    TIdleWindowHandlers FHandlers;
    TConsoleWindow FWindow{FHandlers};
};

TEST_F(DockingWindow, EveryPanelIsADockThatHoldsItsContentAndKeepsItsName) {
    ASSERT_EQ(GP_DockPanels().size(), 9u);
    for (const TDockPanelInfo& info : GP_DockPanels()) {
        auto* dock = qobject_cast<QDockWidget*>(FWindow.Part(QString::fromLatin1(info.Name)));
        ASSERT_NE(dock, nullptr) << info.Name;
        EXPECT_NE(dock->widget(), nullptr) << info.Name;
        EXPECT_FALSE(dock->windowTitle().isEmpty()) << info.Name;
        EXPECT_TRUE(Shown(info.Name)) << info.Name << " in the built-in layout";
    }
    // The lists inside are reached by their names as before.
    for (const char* part :
         {"CurrentCallList", "CallList", "CallProgressListView", "QueuesListBox", "ParkedDevicesList",
          "SpeedDialListView", "CallHistoryList", "InternalDialingBox"})
        EXPECT_NE(FWindow.Part(QString::fromLatin1(part)), nullptr) << part;
    EXPECT_EQ(Dock("HoldQueueListPanel")->windowTitle(), QStringLiteral("[F5] Calls In Progress"));
    // The call-control tool bar is the window's, not the queued calls panel's.
    auto* toolBar = qobject_cast<QToolBar*>(FWindow.Part(QStringLiteral("CallControlActionToolBar")));
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->parentWidget(), &FWindow);
    EXPECT_FALSE(Dock("CallsAreaBasePanel")->isAncestorOf(toolBar));
    Save(QStringLiteral("docking-default-layout"));
}

// The arrangement puts the panels where the text says: the queues above the call progress list, the
// calls to their right; hidden panels hidden; and the text saved again is the text read.
TEST_F(DockingWindow, StoredLayoutsAreRestoredAndSavedAgainByteForByte) {
    const QString single = QString::fromUtf8(kStoredSingleWindow);
    ASSERT_TRUE(FWindow.Docks().SetLayoutText(single));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown("ParkDevicesPanel"));
    EXPECT_FALSE(Shown("ContactSidebarPanel"));
    EXPECT_TRUE(Shown("SpeedDialPanel"));
    EXPECT_FALSE(Shown("CallHistoryPanel")) << "a panel the layout does not place";
    const QRect queues = Dock("QueueListPanel")->geometry();
    const QRect progress = Dock("HoldQueueListPanel")->geometry();
    const QRect calls = Dock("CallsAreaBasePanel")->geometry();
    EXPECT_LT(queues.bottom(), progress.top() + 1) << "queues above the call progress list";
    EXPECT_LE(queues.right(), calls.left()) << "the calls right of the queues";
    EXPECT_LT(calls.bottom(), Dock("ActiveCallsToolbarPanel")->geometry().top() + 1);
    EXPECT_EQ(FWindow.Docks().LayoutText(), single);
    Save(QStringLiteral("docking-restored-single-window"));

    const QString multi = QString::fromUtf8(kStoredMultiWindow);
    ASSERT_TRUE(FWindow.Docks().SetLayoutText(multi));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dock("SpeedDialPanel")->isFloating());
    EXPECT_TRUE(Shown("SpeedDialPanel"));
    EXPECT_EQ(FWindow.tabifiedDockWidgets(Dock("PanelDirectories")).value(0), Dock("HoldQueueListPanel"));
    EXPECT_EQ(FWindow.Docks().LayoutText(), multi);
    Save(QStringLiteral("docking-restored-multi-window"));
}

// What the operator changes reaches the text: a closed panel as its value, a floated one as a floating
// site; the rest of the text stays as it was.
TEST_F(DockingWindow, ChangesOfTheDocksReachTheSavedText) {
    const QString single = QString::fromUtf8(kStoredSingleWindow);
    ASSERT_TRUE(FWindow.Docks().SetLayoutText(single));
    Dock("SpeedDialPanel")->hide();
    QString expected = single;
    expected.replace(QStringLiteral("SpeedDialPanel\" visible=\"1\""),
                     QStringLiteral("SpeedDialPanel\" visible=\"0\""));
    EXPECT_EQ(FWindow.Docks().LayoutText(), expected);

    Dock("QueueListPanel")->setFloating(true);
    const QString floated = FWindow.Docks().LayoutText();
    EXPECT_TRUE(floated.contains(QStringLiteral("<site id=\"ConsoleForm.FloatingSite1\"")))
        << floated.toStdString();
    EXPECT_TRUE(floated.endsWith(QStringLiteral("</sitelist> ")));
    // Read again, the floated panel floats.
    Dock("QueueListPanel")->setFloating(false);
    ASSERT_TRUE(FWindow.Docks().SetLayoutText(floated));
    EXPECT_TRUE(Dock("QueueListPanel")->isFloating());
    EXPECT_EQ(FWindow.Docks().LayoutText(), floated);
}

TEST_F(DockingWindow, ATextTheGrammarRefusesLeavesTheArrangement) {
    const QString before = FWindow.Docks().LayoutText();
    for (const char* text : {"", "<Layout/>", "<sitelist><site id=\"Other\"/></sitelist>"})
        EXPECT_FALSE(FWindow.Docks().SetLayoutText(QString::fromUtf8(text))) << text;
    EXPECT_EQ(FWindow.Docks().LayoutText(), before);
}

// Single window: no panel floats or moves out; multi-window: the panels the role lets undock do, and a
// floating panel comes back when the mode returns to single window.
TEST_F(DockingWindow, SingleWindowModeKeepsEveryPanelInTheSite) {
    FWindow.Docks().SetMultiWindowMode(true, [](const QString& panel) { return panel != "QueueListPanel"; });
    EXPECT_TRUE(Dock("PanelDirectories")->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(Dock("QueueListPanel")->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_TRUE(FWindow.dockOptions() & QMainWindow::AllowTabbedDocks);
    Dock("PanelDirectories")->setFloating(true);
    Save(QStringLiteral("docking-multi-window-floating"));

    FWindow.SetMultiWindowMode(false);
    for (QDockWidget* dock : FWindow.Docks().Docks()) {
        EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetFloatable) << dock->objectName().toStdString();
        EXPECT_FALSE(dock->isFloating()) << dock->objectName().toStdString();
    }
    EXPECT_FALSE(FWindow.dockOptions() & QMainWindow::AllowTabbedDocks);

    // The role's close buttons, in either mode.
    FWindow.SetDockPanelButtons(dpSpeedDialPanel, dpbClose);
    EXPECT_TRUE(Dock("SpeedDialPanel")->features() & QDockWidget::DockWidgetClosable);
    FWindow.SetMultiWindowMode(true);
    EXPECT_TRUE(Dock("SpeedDialPanel")->features() & QDockWidget::DockWidgetClosable);
    FWindow.SetDockPanelButtons(dpSpeedDialPanel, dpbNone);
    EXPECT_FALSE(Dock("SpeedDialPanel")->features() & QDockWidget::DockWidgetClosable);
}

// A resized window gives what the site gains or loses to the space zone: the directories while they show
// docked, else the first usable of the calls in progress, call park, speed dials and queued calls. A panel
// beside the space zone keeps its width, one above or below it its height, except that a panel the
// window left smaller than the layout makes it (the built-in layout is wider than the window) first takes
// what it lacks from a gain. With none of them usable the space zone stays the one it was and takes
// nothing.
TEST_F(DockingWindow, TheSpaceZoneTakesWhatTheWindowGainsOrLoses) {
    struct Step {
        const char* Panel;
        bool Float; // else hidden
    };
    struct Case {
        std::vector<Step> Steps;
        const char* Space;
        bool Takes;
        QSize Change;
    };
    const Case cases[] = {
        {{}, "PanelDirectories", true, {160, 120}},
        {{}, "PanelDirectories", true, {-120, -90}},
        {{{"PanelDirectories", false}}, "HoldQueueListPanel", true, {160, 120}},
        {{{"PanelDirectories", true}}, "HoldQueueListPanel", true, {160, 120}},
        {{{"PanelDirectories", false}, {"HoldQueueListPanel", true}}, "ParkDevicesPanel", true, {160, 120}},
        {{{"PanelDirectories", true}, {"HoldQueueListPanel", false}, {"ParkDevicesPanel", false}},
         "SpeedDialPanel",
         true,
         {160, 120}},
        {{{"SpeedDialPanel", false},
          {"ParkDevicesPanel", false},
          {"HoldQueueListPanel", true},
          {"PanelDirectories", false}},
         "CallsAreaBasePanel",
         true,
         {160, 120}},
        {{{"SpeedDialPanel", false},
          {"ParkDevicesPanel", false},
          {"HoldQueueListPanel", true},
          {"PanelDirectories", false},
          {"CallsAreaBasePanel", false}},
         "CallsAreaBasePanel",
         false,
         {160, 120}},
    };
    FWindow.Docks().SetMultiWindowMode(true, [](const QString&) { return true; });
    // The panels stand where each change puts them at once, not on their way there.
    FWindow.setAnimated(false);
    const QSize start = FWindow.size();
    // The docks have settled: each is as wide as its caption needs (the window gives them that width a
    // moment after a change).
    const auto settled = [&] {
        for (QDockWidget* dock : FWindow.Docks().Docks())
            if (!dock->isFloating() && dock->isVisibleTo(&FWindow) &&
                dock->width() < GP_DockCaptionWidth(*dock))
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                         .arg(c.Space)
                         .arg(c.Change.width())
                         .arg(c.Change.height())
                         .toStdString());
        // The built-in arrangement again, then what the operator does to it.
        FWindow.resize(start);
        FWindow.ShowAllPanels(true);
        for (const Step& step : c.Steps) {
            if (step.Float)
                Dock(step.Panel)->setFloating(true);
            else
                Dock(step.Panel)->hide();
        }
        ASSERT_TRUE(platform::pumpUntil([&] { return FWindow.size() == start && settled(); }, 5000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(FWindow.Docks().SpaceZone(), Dock(c.Space));
        QHash<QDockWidget*, QRect> before;
        for (QDockWidget* dock : FWindow.Docks().Docks())
            if (!dock->isFloating() && dock->isVisibleTo(&FWindow)) before.insert(dock, dock->geometry());
        const QSize target = start + c.Change;
        FWindow.resize(target);
        ASSERT_TRUE(platform::pumpUntil([&] { return FWindow.size() == target && settled(); }, 5000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (!c.Takes) {
            EXPECT_EQ(FWindow.Docks().SpaceZone(), Dock(c.Space));
            Save(QStringLiteral("docking-space-zone-none"));
            continue;
        }
        QDockWidget* space = Dock(c.Space);
        const QRect was = before.value(space);
        // What the panels beside the space zone lack of their layout sizes, once for each zone they stand
        // in, comes first out of a gain.
        QSize paid(0, 0);
        std::set<std::pair<int, int>> paidColumns;
        std::set<std::pair<int, int>> paidRows;
        const QString layout = FWindow.Docks().LayoutText();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == space) continue;
            const QRect& other = it.value();
            const bool acrossX = other.right() < was.left() || other.left() > was.right();
            const bool acrossY = other.bottom() < was.top() || other.top() > was.bottom();
            const std::string name = it.key()->objectName().toStdString();
            if (acrossX && !acrossY) {
                const int owed = LayoutSize(layout, *it.key(), Qt::Horizontal);
                const int width = c.Change.width() > 0 ? std::max(other.width(), owed) : other.width();
                EXPECT_EQ(it.key()->width(), width) << name << " beside it, owed " << owed;
                if (paidColumns.insert({other.left(), other.right()}).second)
                    paid.rwidth() += width - other.width();
            }
            if (acrossY && !acrossX) {
                const int owed = LayoutSize(layout, *it.key(), Qt::Vertical);
                const int height = c.Change.height() > 0 ? std::max(other.height(), owed) : other.height();
                EXPECT_EQ(it.key()->height(), height) << name << " above or below it, owed " << owed;
                if (paidRows.insert({other.top(), other.bottom()}).second)
                    paid.rheight() += height - other.height();
            }
        }
        ASSERT_LT(paid.width(), std::max(c.Change.width(), 1)) << "the gain pays what is owed";
        ASSERT_LT(paid.height(), std::max(c.Change.height(), 1)) << "the gain pays what is owed";
        EXPECT_EQ(space->size(), was.size() + c.Change - paid);
    }
}

// Only a press between the docks starts the operator's resizing of them: a press on a part of a panel that
// leaves it unanswered (a caption, a bare stretch of a panel) reaches the window too, yet moves no
// separator, and what the program does to the panels meanwhile stays the program's.
TEST_F(DockingWindow, OnlyAPressBetweenTheDocksIsTheOperatorsResizing) {
    FWindow.setAnimated(false);
    QCoreApplication::processEvents();
    QDockWidget* queues = Dock("QueueListPanel");
    QDockWidget* queued = Dock("CallsAreaBasePanel");
    ASSERT_TRUE(queues && queued);
    ASSERT_LT(queues->geometry().right(), queued->geometry().left()) << "the queues stand left of the calls";
    QWidget* caption = FWindow.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_TRUE(caption);
    const struct {
        const char* Label;
        QWidget* Target;
        QPoint At;
        bool Resizing;
    } cases[] = {
        {"a panel's caption", caption, QPoint(3, 3), false},
        {"the bare frame of a panel", caption->parentWidget(), QPoint(1, 1), false},
        {"the separator between two panels", &FWindow,
         QPoint((queues->geometry().right() + queued->geometry().left()) / 2 + 1,
                queued->geometry().top() + queued->height() / 2),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ASSERT_FALSE(FWindow.Docks().ResizedByOperator());
        QTest::mousePress(c.Target, Qt::LeftButton, {}, c.At);
        EXPECT_EQ(FWindow.Docks().ResizedByOperator(), c.Resizing);
        QTest::mouseRelease(c.Target, Qt::LeftButton, {}, c.At);
        EXPECT_FALSE(FWindow.Docks().ResizedByOperator());
    }
}

// An action's name is for the code; the operator reads captions. Every entry of every menu, pop-up menu and
// tool bar has a caption (or a picture) and no text or tool tip looks like an action's name.
TEST_F(DockingWindow, NoMenuOrToolBarShowsAnActionName) {
    QSet<QString> names;
    for (const QAction* action : FWindow.Actions().Actions())
        names.insert(action->objectName());
    const QRegularExpression nameLike(
        QStringLiteral("^(\\w+Action\\d*|\\w+_Action|Action\\d+|[a-z]+[A-Z]\\w*)$"));
    const auto check = [&](const QAction* action, const QString& where) {
        if (action->isSeparator()) return;
        const QString text = action->text();
        EXPECT_FALSE(names.contains(text)) << where.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(nameLike.match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(names.contains(action->toolTip())) << where.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(text.isEmpty() && action->icon().isNull())
            << where.toStdString() << " " << action->objectName().toStdString();
    };
    int entries = 0;
    for (const QMenu* menu : FWindow.findChildren<QMenu*>())
        for (const QAction* action : menu->actions()) {
            check(action, menu->objectName());
            ++entries;
        }
    for (const QAction* action : FWindow.menuBar()->actions())
        check(action, QStringLiteral("menu bar"));
    for (const QToolBar* bar : FWindow.findChildren<QToolBar*>())
        for (const QAction* action : bar->actions()) {
            check(action, bar->objectName());
            ++entries;
        }
    EXPECT_GT(entries, 100);
    // The pictures of the tool bars come from the image set.
    EXPECT_FALSE(FWindow.Actions().Action("CallControlAnswerAction")->icon().isNull());
    EXPECT_EQ(FWindow.Actions().Action("CallParkViewAllAction")->toolTip(),
              QStringLiteral("Show all park devices"));
}

// Extra Large reaches the parts that are windows of their own or have their own fonts: the menus, the
// menu bar, the status bar and the dock titles.
TEST_F(DockingWindow, FontSizesReachMenusStatusBarAndPanelCaptions) {
    struct TCase {
        const char* Action;
        int PointSize;
    };
    for (const TCase& test : {TCase{"FontSizeExtraLargeAction", 18}, TCase{"FontSizeLargeAction", 14},
                              TCase{"FontSizeDefaultAction", 8}}) {
        FWindow.Actions().Action(test.Action)->setChecked(true);
        FWindow.FontSizeActionExecute(false);
        EXPECT_EQ(FWindow.menuBar()->font().pointSize(), test.PointSize) << test.Action;
        EXPECT_EQ(FWindow.statusBar()->font().pointSize(), test.PointSize) << test.Action;
        EXPECT_EQ(FWindow.findChild<QMenu*>(QStringLiteral("TopLevelFileActionMenu"))->font().pointSize(),
                  test.PointSize)
            << test.Action;
        EXPECT_EQ(Dock("QueueListPanel")->font().pointSize(), test.PointSize) << test.Action;
        Save(QStringLiteral("docking-font-%1").arg(QString::fromLatin1(test.Action)));
    }
}

} // namespace

namespace {

// The caption names the operator's state only while logged in, and the logging after it.
TEST(WindowCaption, ShowsTheOperatorsStateAndTheLogging) {
    const TStringConstantsForm messages{nullptr};
    struct TCase {
        TCaptionState State;
        const char* Caption;
    };
    const TCase cases[] = {
        {{false, false, true, false, false}, "Quorvel Sorvane"},
        {{true, true, false, false, false}, "Quorvel Sorvane"},
        {{true, false, false, false, false}, "Quorvel Sorvane [Unavailable]"},
        {{true, true, true, false, false}, "Quorvel Sorvane [Queue Unavailable]"},
        {{true, false, true, false, false}, "Quorvel Sorvane [Unavailable/Queue Unavailable]"},
        {{true, false, false, true, false}, "Quorvel Sorvane [Unavailable] (Logging)"},
        {{false, true, false, true, true}, "Quorvel Sorvane (Full Logging)"},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(GP_ApplicationCaption(test.State), QString::fromLatin1(test.Caption)) << test.Caption;
}

// On one monitor a window off the work area comes back to its edge; one within reach stays.
TEST(WindowPlacement, AWindowOffTheWorkAreaComesBackWithinReach) {
    const QRect area(0, 0, 1920, 1040);
    struct TCase {
        QRect Bounds;
        QPoint Expected;
    };
    const TCase cases[] = {
        {QRect(100, 80, 1000, 700), QPoint(100, 80)},  {QRect(-50, -50, 1000, 700), QPoint(-50, -50)},
        {QRect(-51, 80, 1000, 700), QPoint(0, 80)},    {QRect(1910, 80, 1000, 700), QPoint(1910, 80)},
        {QRect(1911, 80, 1000, 700), QPoint(0, 80)},   {QRect(100, 1030, 1000, 700), QPoint(100, 1030)},
        {QRect(100, 1031, 1000, 700), QPoint(100, 0)}, {QRect(5000, -900, 1000, 700), QPoint(0, 0)},
    };
    for (const TCase& test : cases) {
        const QRect result = GP_ReachableWindowBounds(test.Bounds, area);
        EXPECT_EQ(result.topLeft(), test.Expected) << test.Bounds.x() << "," << test.Bounds.y();
        EXPECT_EQ(result.size(), test.Bounds.size());
    }
}

TEST_F(DockingWindow, MaximiseAndRestoreReturnsTheSizeBeforeAndTheWindowNarrows) {
    FWindow.showNormal();
    FWindow.setGeometry(40, 40, 900, 600);
    QCoreApplication::processEvents();
    const QSize before = FWindow.size();
    FWindow.showMaximized();
    QCoreApplication::processEvents();
    FWindow.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(FWindow.size(), before);
    // The minimum width comes from the panels, not from how wide the window was.
    EXPECT_LT(FWindow.minimumSizeHint().width(), 800);
    FWindow.resize(640, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(FWindow.width(), 640);
    Save(QStringLiteral("docking-narrow-window"));
}

// Each login applies the layout's placement: a window that is maximised already stays maximised with its
// content filling it, and the logged-out state leaves a maximised window alone.
TEST_F(DockingWindow, TheLayoutsPlacementKeepsAMaximisedWindowFilled) {
    ILayoutMainWindow* port = GP_GetLayoutMainWindow();
    ASSERT_NE(port, nullptr);
    FWindow.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FWindow.isMaximized(); }, 10000));
    QCoreApplication::processEvents();
    const QSize maximised = FWindow.size();
    const QRect stored(60, 50, 700, 450);
    auto expectFilled = [&](const char* when) {
        EXPECT_TRUE(FWindow.isMaximized()) << when;
        // A window manager answers the requests of the placement in its own time.
        (void)QTest::qWaitFor([&] { return FWindow.size() == maximised; }, 10000);
        EXPECT_EQ(FWindow.size(), maximised) << when;
        // The status bar spans the window's bottom edge.
        const QRect status = FWindow.statusBar()->geometry();
        EXPECT_EQ(status.right(), FWindow.rect().right()) << when;
        EXPECT_EQ(status.bottom(), FWindow.rect().bottom()) << when;
    };
    // A reconnect, then a logout with a wrong password and the right one: each applies the placement.
    port->SetWindowPlacement(true, stored);
    QCoreApplication::processEvents();
    expectFilled("after the reconnect's login");
    FWindow.ShowAllPanels(false);
    QCoreApplication::processEvents();
    expectFilled("logged out");
    FWindow.ShowAllPanels(false);
    port->SetWindowPlacement(true, stored);
    FWindow.ShowAllPanels(true);
    QCoreApplication::processEvents();
    expectFilled("logged in again");
    Save(QStringLiteral("docking-maximised-relogin"));
}

// A phone message hides the floating panels while it is up and shows them again after; a panel hidden
// before stays hidden.
TEST_F(DockingWindow, FloatingPanelsAreHiddenWhileAPhoneMessageIsUp) {
    FWindow.Docks().SetMultiWindowMode(true, [](const QString&) { return true; });
    Dock("SpeedDialPanel")->setFloating(true);
    Dock("ParkDevicesPanel")->setFloating(true);
    Dock("QueueListPanel")->setFloating(true);
    Dock("QueueListPanel")->hide();
    FWindow.BlockFloatingPanels(false);
    EXPECT_TRUE(Shown("SpeedDialPanel")) << "nothing pending, nothing hidden";
    FWindow.BlockFloatingPanels(true);
    EXPECT_FALSE(Dock("SpeedDialPanel")->isVisible());
    EXPECT_FALSE(Dock("ParkDevicesPanel")->isVisible());
    EXPECT_TRUE(Shown("PanelDirectories")) << "docked panels stay";
    FWindow.RestoreBlockedFloatingPanels();
    EXPECT_TRUE(Dock("SpeedDialPanel")->isVisible());
    EXPECT_TRUE(Dock("ParkDevicesPanel")->isVisible());
    EXPECT_FALSE(Dock("QueueListPanel")->isVisible());
}

// Right to left: the menus and tool bars mirror through the layout direction.
TEST_F(DockingWindow, PicturesRightToLeft) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(FWindow.layoutDirection(), Qt::RightToLeft);
    auto* toolBar = FWindow.findChild<QToolBar*>(QStringLiteral("CallControlActionToolBar"));
    ASSERT_NE(toolBar, nullptr);
    const QWidget* first = toolBar->widgetForAction(toolBar->actions().front());
    const QWidget* second = toolBar->widgetForAction(toolBar->actions().at(1));
    EXPECT_GT(first->x(), second->x()) << "the first button on the right";
    Save(QStringLiteral("docking-right-to-left"));
    auto* menu = FWindow.findChild<QMenu*>(QStringLiteral("TopLevelFileActionMenu"));
    ASSERT_NE(menu, nullptr);
    menu->popup(FWindow.mapToGlobal(QPoint(FWindow.width() - 10, 20)));
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(testsupport::SaveTestScreen(*menu, Screens(), QStringLiteral("docking-right-to-left-menu")));
    menu->hide();
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

namespace {

// Entries: 'a' a visible item, 'h' a hidden one, '-' a separator; the answer lists the separators shown.
TEST(MenuSeparators, ShowOnlyTheSeparatorsBetweenVisibleEntries) {
    struct TCase {
        const char* Entries;
        const char* Shown; // '1' shown, '0' hidden, one per separator in order
    };
    const TCase cases[] = {
        {"a-a", "1"},    {"-a-", "00"},   {"a--a", "10"}, {"a-h-a", "10"}, {"a-hh", "0"},
        {"h-a-a", "01"}, {"a-a-a", "11"}, {"--", "00"},   {"a-h", "0"},
    };
    for (const TCase& test : cases) {
        QObject owner;
        QList<QAction*> entries;
        for (const char* c = test.Entries; *c; ++c) {
            auto* action = new QAction(&owner);
            action->setSeparator(*c == '-');
            action->setVisible(*c != 'h');
            entries << action;
        }
        GP_UpdateSeparators(entries);
        QString shown;
        for (const QAction* action : entries)
            if (action->isSeparator()) shown += action->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(shown, QString::fromLatin1(test.Shown)) << test.Entries;
    }
}

} // namespace
