// The window's frame around its panels: dock titles that name the function keys as they are bound,
// captions whole at 1024 x 700, the panel rows mirrored right to left with the stored text unchanged, the
// branded background following a change of the desktop's colours, the park button's swap, the paused
// screen output and the contact side bar laid out at its width as it first shows.

#include "BuildFolders.h"
#include "IdleWindowHandlers.h"
#include "console_window/CallParkKeySwap.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DockLayout.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/ScreenOutput.h"
#include "core/StringConstants.h"
#include "session/environment/FunctionKeys.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionDockWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

QString FrameScreens() {
    return testsupport::BuildPath(QStringLiteral("test-screens"));
}

// A picture at the window's own size (the shared helper would grow it to its preferred size).
bool SaveAtOwnSize(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    return QDir().mkpath(FrameScreens()) &&
           window.grab().save(QDir(FrameScreens()).filePath(name + QStringLiteral(".png")), "PNG");
}

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        // Sized once shown: the offscreen screen would cap a size given before.
        FWindow.resize(1024, 700);
        FWindow.ShowAllPanels(true);
        QCoreApplication::processEvents();
    }
    QDockWidget* Dock(const char* panel) { return FWindow.Docks().Dock(QString::fromLatin1(panel)); }
    QString Title(const char* panel) { return Dock(panel)->windowTitle(); }
    // The action bound to the function of that type.
    static TFKeyAction* Binding(TFKeyActionType type) {
        for (int32_t i = 0; i < G_RegistryObject->KeysActions.Count(); ++i)
            if (G_RegistryObject->KeysActions.Action(i)->ActionType == type)
                return G_RegistryObject->KeysActions.Action(i);
        return nullptr;
    }
    static TFKey* Key(const char* name) {
        for (const auto& key : G_RegistryObject->Keys.Items)
            if (key->KeyName == QLatin1String(name)) return key.get();
        return nullptr;
    }

    const TStringConstantsForm FMessages{nullptr};
    TIdleWindowHandlers FHandlers;
    TConsoleWindow FWindow{FHandlers};
};

TEST_F(WindowFrame, DockTitlesNameTheFunctionKeysAsTheyAreBound) {
    ASSERT_NE(G_RegistryObject, nullptr) << "the window sets up the function keys";
    struct TTitle {
        const char* Panel;
        const char* Title;
    };
    // The console's default keys.
    const TTitle defaults[] = {
        {"ActiveCallsToolbarPanel", "[F7] Active Calls"},
        {"QueueListPanel", "[F9] Queues"},
        {"PanelDirectories", "[F3] Directories"},
        {"HoldQueueListPanel", "[F5] Calls In Progress"},
        {"SpeedDialPanel", "[F6] Speed Dial"},
        {"CallsAreaBasePanel", "Queued Calls"},
        {"ContactSidebarPanel", "Contact Details"},
        {"ParkDevicesPanel", "Call Park"},
    };
    for (const TTitle& title : defaults)
        EXPECT_EQ(Title(title.Panel), QLatin1String(title.Title)) << title.Panel;

    // The active calls' key taken away and the speed dials moved to F10: the titles follow.
    TFKeyAction* active = Binding(atCurrentCalls);
    TFKeyAction* speed = Binding(atSpeedDial);
    ASSERT_TRUE(active && speed && Key("F10"));
    TFKey* activeKey = active->FunctionKey;
    TFKey* speedKey = speed->FunctionKey;
    active->FunctionKey = nullptr;
    speed->SetFunctionKey(Key("F10"));
    EXPECT_EQ(Title("ActiveCallsToolbarPanel"), "Active Calls") << "the speed dial's new key set the titles";
    EXPECT_EQ(Title("SpeedDialPanel"), "[F10] Speed Dial");
    EXPECT_EQ(Title("QueueListPanel"), "[F9] Queues");
    active->FunctionKey = activeKey;
    speed->SetFunctionKey(speedKey);
    EXPECT_EQ(Title("ActiveCallsToolbarPanel"), "[F7] Active Calls");
    EXPECT_EQ(Title("SpeedDialPanel"), "[F6] Speed Dial");
}

// At 1024 x 700 every dock title, the queued calls' count line and the park panel's captions show whole,
// and so does a count line with a queue's name longer than its panel.
TEST_F(WindowFrame, CaptionsAreWholeAt1024By700) {
    ASSERT_EQ(FWindow.size(), QSize(1024, 700));
    auto* countLine = FWindow.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(countLine, nullptr);
    countLine->setText(QStringLiteral("Queued Calls All Queues (12)"));
    // The text and what the style keeps beside it in the title bar (margins, buttons); the style cuts the
    // text short in anything narrower.
    const auto needed = [](const QDockWidget& dock) {
        QStyleOptionDockWidget option;
        option.initFrom(&dock);
        option.title = dock.windowTitle();
        option.closable = dock.features().testFlag(QDockWidget::DockWidgetClosable);
        option.movable = dock.features().testFlag(QDockWidget::DockWidgetMovable);
        option.floatable = dock.features().testFlag(QDockWidget::DockWidgetFloatable);
        option.rect = QRect(0, 0, dock.width(), option.fontMetrics.height());
        const QRect room = dock.style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, &dock);
        return QFontMetrics(dock.font()).horizontalAdvance(dock.windowTitle()) + dock.width() - room.width();
    };
    const auto whole = [&] {
        for (const QDockWidget* dock : FWindow.findChildren<QDockWidget*>())
            if (dock->isVisible() && dock->width() < needed(*dock)) return false;
        return true;
    };
    // The panels are given their widths over a few passes once the new text is laid out.
    const int countWidth = QFontMetrics(countLine->font()).horizontalAdvance(countLine->text());
    const bool settled = QTest::qWaitFor([&] { return whole() && countLine->width() >= countWidth; }, 30000);
    for (QDockWidget* dock : FWindow.findChildren<QDockWidget*>()) {
        if (dock->isVisible()) {
            EXPECT_GE(dock->width(), needed(*dock))
                << dock->objectName().toStdString() << " \"" << dock->windowTitle().toStdString() << "\"";
        }
    }
    ASSERT_TRUE(settled);
    EXPECT_GE(countLine->width(), countWidth);
    for (const char* name : {"Last call parked at:", "Parked For:"}) {
        const QLabel* label = nullptr;
        for (const QLabel* each : Dock("ParkDevicesPanel")->findChildren<QLabel*>())
            if (each->text() == QLatin1String(name)) label = each;
        ASSERT_NE(label, nullptr) << name;
        const QWidget* panel = label->parentWidget();
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        EXPECT_LE(label->geometry().right(), panel->width()) << name << " runs off the panel";
    }
    EXPECT_TRUE(SaveAtOwnSize(FWindow, QStringLiteral("frame-1024x700")));

    // A queue's name longer than the panel can be given: the caption breaks between words onto more lines
    // and shows whole, and the other docks keep their titles whole.
    const auto wholeInLines = [&] {
        const QRect room = countLine->contentsRect();
        const QRect used = countLine->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                                 Qt::TextWordWrap, countLine->text());
        return countLine->isVisible() && used.width() <= room.width() && used.height() <= room.height();
    };
    countLine->setText(
        QStringLiteral("Queued Calls Customer Service Overflow And After Hours Enquiries Queue (12)"));
    ASSERT_GT(QFontMetrics(countLine->font()).horizontalAdvance(countLine->text()),
              Dock("CallsAreaBasePanel")->width())
        << "the name is meant to be longer than the panel";
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole() && wholeInLines(); }, 30000))
        << "caption " << countLine->width() << "x" << countLine->height() << " for \""
        << countLine->text().toStdString() << "\"";
    for (QDockWidget* dock : FWindow.findChildren<QDockWidget*>()) {
        if (dock->isVisible()) {
            EXPECT_GE(dock->width(), needed(*dock))
                << dock->objectName().toStdString() << " \"" << dock->windowTitle().toStdString() << "\"";
        }
    }
    const QRect inDock(countLine->mapTo(Dock("CallsAreaBasePanel"), QPoint(0, 0)), countLine->size());
    EXPECT_LE(inDock.right(), Dock("CallsAreaBasePanel")->width()) << "the caption runs off the panel";
    EXPECT_EQ(FWindow.size(), QSize(1024, 700)) << "the window keeps its size";
    EXPECT_TRUE(SaveAtOwnSize(FWindow, QStringLiteral("frame-1024x700-long-queue")));

    // Back to a short name: one line again.
    countLine->setText(QStringLiteral("Queued Calls All Queues (12)"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return countLine->height() < 2 * countLine->fontMetrics().height() && wholeInLines(); }, 30000))
        << "caption " << countLine->width() << "x" << countLine->height();
}

// The contact side bar is made when its panel first shows. The window lays its dock out at the side bar's
// measures from that first layout, as for a side bar made with the window: a narrower width in passing
// would fit the side bar's columns to it for good.
TEST(WindowFrameSideBar, FirstLaidOutAtTheWidthItShowsAt) {
    const TStringConstantsForm messages{nullptr};
    TIdleWindowHandlers handlers;
    TConsoleWindow window{handlers};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(1024, 700);
    QCoreApplication::processEvents();
    // The widths the side bar is given, from the first.
    struct TWidths : QObject {
        QList<int> Seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize &&
                watched->objectName() == QLatin1String("ContactSidebarFrameX"))
                Seen << static_cast<QResizeEvent*>(event)->size().width();
            return false;
        }
    } widths;
    qApp->installEventFilter(&widths);
    window.ShowAllPanels(true);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&widths);
    const auto* sideBar = window.findChild<QWidget*>(QStringLiteral("ContactSidebarFrameX"));
    ASSERT_NE(sideBar, nullptr);
    ASSERT_TRUE(sideBar->isVisible());
    ASSERT_FALSE(widths.Seen.isEmpty());
    EXPECT_EQ(widths.Seen.first(), sideBar->width()) << "widths in turn: " << widths.Seen.size();
}

TEST_F(WindowFrame, RightToLeftMirrorsThePanelRowsAndKeepsTheStoredText) {
    const QString before = FWindow.Docks().LayoutText();
    const auto leftOf = [&](const char* a, const char* b) { return Dock(a)->x() < Dock(b)->x(); };
    ASSERT_TRUE(leftOf("CallHistoryPanel", "QueueListPanel"));
    ASSERT_TRUE(leftOf("QueueListPanel", "PanelDirectories"));
    ASSERT_TRUE(leftOf("PanelDirectories", "ContactSidebarPanel"));
    ASSERT_TRUE(leftOf("ParkDevicesPanel", "SpeedDialPanel"));

    QApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_TRUE(leftOf("QueueListPanel", "CallHistoryPanel")) << "the call history on the right";
    EXPECT_TRUE(leftOf("PanelDirectories", "QueueListPanel"));
    EXPECT_TRUE(leftOf("ContactSidebarPanel", "PanelDirectories"));
    EXPECT_TRUE(leftOf("SpeedDialPanel", "ParkDevicesPanel")) << "a nested row mirrors too";
    EXPECT_LT(Dock("PanelDirectories")->y(), Dock("HoldQueueListPanel")->y())
        << "columns keep top and bottom";
    EXPECT_EQ(FWindow.Docks().LayoutText(), before);
    EXPECT_TRUE(SaveAtOwnSize(FWindow, QStringLiteral("frame-right-to-left")));

    QApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_TRUE(leftOf("CallHistoryPanel", "QueueListPanel"));
    EXPECT_TRUE(leftOf("ParkDevicesPanel", "SpeedDialPanel"));
    EXPECT_EQ(FWindow.Docks().LayoutText(), before);
}

// High contrast switched on and its colours changed, then off again: the branded lists follow each time.
TEST_F(WindowFrame, ADesktopColourChangeRecoloursTheBrandedLists) {
    const auto base = [&](const char* name) {
        return FWindow.Part(QString::fromLatin1(name))->palette().color(QPalette::Base);
    };
    ASSERT_EQ(base("CallHistoryList"), kBrandingBackColour);
    const QByteArray theme = qgetenv("GTK_THEME");
    const QPalette desktop = QApplication::palette();

    qputenv("GTK_THEME", "HighContrastInverse");
    QPalette dark = desktop;
    dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(G_BrandingBackColour, QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(base("CallHistoryList"), QColor(0x10, 0x10, 0x10));

    dark.setColor(QPalette::Base, QColor(0x20, 0x00, 0x40));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(base("CallHistoryList"), QColor(0x20, 0x00, 0x40)) << "a new high-contrast colour";

    if (theme.isNull())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", theme);
    QApplication::setPalette(desktop);
    QCoreApplication::processEvents();
    EXPECT_EQ(G_BrandingBackColour, kBrandingBackColour);
    EXPECT_EQ(base("CallHistoryList"), kBrandingBackColour);
}

TEST(ScreenOutput, StopsOnlyAShownControlAndLeavesAnOuterStopToItsCaller) {
    QWidget window;
    auto* child = new QWidget(&window);
    EXPECT_FALSE(GP_StopScreenOutput(nullptr));
    EXPECT_FALSE(GP_StopScreenOutput(&window)) << "hidden";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        const TScreenOutputPause outer(&window);
        EXPECT_FALSE(window.updatesEnabled());
        {
            const TScreenOutputPause inner(&window);
            EXPECT_FALSE(window.updatesEnabled());
        }
        EXPECT_FALSE(window.updatesEnabled()) << "the inner pause leaves the outer one's stop";
        EXPECT_FALSE(child->updatesEnabled());
    }
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(child->updatesEnabled());
    EXPECT_TRUE(GP_StartScreenOutput(&window));
}

// The tool bar's park button between the ordinary and the personal park.
TEST(CallParkKey, SwapsOnlyWhenTheParkItGivesWayToIsUsable) {
    QWidget window;
    TConsoleActionRegistry actions(&window, false);
    const QStringList parks = {"CallControlParkAction", "CallControlParkWithNotesAction"};
    const QStringList personals = {"PersonalCallParkAction", "CallControlPersonalParkWithNotesAction"};
    struct TCase {
        const char* Name;
        bool StartPersonal;
        bool PersonalFirst;
        bool PersonalAvailable;
        bool ParkEnabled;
        bool CurrentCalls;
        bool Force;
        bool ViewPark;
        bool EndsPersonal;
    };
    const TCase cases[] = {
        {"Ctrl held, park enabled", false, true, true, true, true, false, true, true},
        {"Ctrl held, park disabled", false, true, true, false, true, false, true, false},
        {"Ctrl held, park disabled, forced", false, true, true, false, false, true, true, true},
        {"Ctrl held, no personal park", false, true, false, true, true, false, true, false},
        {"park devices not shown", false, true, true, true, true, false, false, false},
        {"Ctrl let go with a call", true, false, true, true, true, false, true, false},
        {"Ctrl let go without a call", true, false, true, true, false, false, true, true},
        {"Ctrl let go without a call, forced", true, false, true, true, false, true, true, false},
    };
    for (const TCase& c : cases) {
        QToolBar bar;
        bar.addAction(actions.Action("CallControlAnswerAction"));
        for (const QString& name : c.StartPersonal ? personals : parks)
            bar.addAction(actions.Action(name));
        bar.addAction(actions.Action("MuteAction"));
        actions.Action("CallControlParkAction")->setEnabled(c.ParkEnabled);
        const TCallParkKeyFacts facts{c.ViewPark, c.PersonalAvailable, c.CurrentCalls};
        GP_SwapCallParkKey(bar, actions, facts, c.PersonalFirst, c.Force);
        QStringList shown;
        for (const QAction* action : bar.actions())
            shown << action->objectName();
        const QStringList expected = QStringList{"CallControlAnswerAction"} +
                                     (c.EndsPersonal ? personals : parks) + QStringList{"MuteAction"};
        EXPECT_EQ(shown, expected) << c.Name;
    }
}

} // namespace
