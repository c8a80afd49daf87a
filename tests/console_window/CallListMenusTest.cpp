// The call lists' right-click menus in the real window against the simulated CT server: each list's menu
// opens on the row under the mouse and offers what the call there allows, and the lists' hints show a
// call's held notes.

#include "ReadyOperatorWindow.h"

#include "call_lists/AppGraphics.h"
#include "console_window/CallListMenus.h"
#include "console_window/CallPanels.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

// A menu's shown items as "caption" for enabled ones and "(caption)" for disabled ones, separators as "-".
QStringList Items(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            items << "-";
        else if (action->isVisible())
            items << (action->isEnabled() ? action->text() : "(" + action->text() + ")");
    }
    return items;
}

QStringList Enabled(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            items << action->objectName();
    return items;
}

class CallListMenusWindow : public windowtest::ReadyOperatorWindow {
protected:
    // Right-clicks the row of the view and returns the menu that opened.
    QMenu* RightClick(const char* view, int row) {
        QAbstractItemView* list = View(view);
        EXPECT_NE(list, nullptr) << view;
        if (!list) return nullptr;
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QMenu* menu = Window().findChild<TCallListMenus*>()->PopUp(*list, at);
        EXPECT_TRUE(menu && platform::pumpUntil([&] { return menu->isVisible(); }, kStepWaitMs)) << view;
        EXPECT_EQ(list->currentIndex().row(), row) << "the row under the mouse is the selected one";
        return menu;
    }
    static void Close(QMenu* menu) {
        if (menu) menu->hide();
    }
};

TEST_F(CallListMenusWindow, EachListsMenuOffersWhatItsCallAllows) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    auto* menus = Window().findChild<TCallListMenus*>();
    ASSERT_NE(menus, nullptr);

    const windowtest::CallRecordParts parts;
    const QJsonObject &onLine = parts.OnLine, &queued = parts.Queued, &queuedFinish = parts.QueuedFinish,
                      &lineFinish = parts.LineFinish, &heldInServiceQueue = parts.HeldInServiceQueue;

    // Two queued calls: the idle operator may answer the selected one or the next.
    Push({CallRecord(850, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                     queued),
          CallRecord(851, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960851"}},
                     queued)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 2; }, kStepWaitMs));
    QMenu* menu = RightClick("CallList", 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, menus->Menu("QueuedCallsPopupActionBar"));
    EXPECT_EQ(Items(*menu), QStringList({"Answer Next", "Answer", "-", "(Answer Next)", "(Answer)"}));
    Close(menu);

    menu = RightClick("QueuesListBox", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, menus->Menu("QueuesPopupActionBar"));
    QStringList queueItems;
    for (const QAction* action : menu->actions())
        queueItems << action->text();
    EXPECT_EQ(queueItems, QStringList({"Emergency...", "View Queue Statistics"}));
    Close(menu);

    // The first call rings on the operator's phone: it may be answered, not held or cleared.
    Mark();
    View("CallList")->setCurrentIndex(panels.QueuedCalls().index(0));
    Trigger("QueueCallsAnswerAction");
    ASSERT_TRUE(AwaitRequestCount(1)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, queuedFinish),
          CallRecord(850, ICDAC_STATUS_ALERTING, {}, onLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    menu = RightClick("CurrentCallList", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, menus->Menu("CurrentCallListPopupActionBar"));
    EXPECT_EQ(Enabled(*menu), QStringList({"CallControlAnswerAction"}));
    Close(menu);

    // Connected: hold, clear, mute, park and page; while talking the queued call is answered by holding
    // this one first.
    Push({CallRecord(850, ICDAC_STATUS_CONNECTED, {}, onLine)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CurrentCalls().data(panels.CurrentCalls().index(0), clrStatus).toInt() == 2; },
        kStepWaitMs));
    menu = RightClick("CurrentCallList", 0);
    ASSERT_NE(menu, nullptr);
    const QStringList talking = Enabled(*menu);
    for (const char* action : {"CallControlHoldAction", "CallControlClearAction", "MuteAction"})
        EXPECT_TRUE(talking.contains(action)) << action << " in " << talking.join(',').toStdString();
    EXPECT_FALSE(talking.contains("CallControlAnswerAction"));
    Close(menu);
    menu = RightClick("CallList", 0);
    ASSERT_NE(menu, nullptr);
    // While talking, only the answers that hold this call first are offered.
    EXPECT_EQ(Items(*menu), QStringList({"(Answer Next)", "(Answer)", "-", "Answer Next", "Answer"}));
    Close(menu);

    // Held in the service queue: the call progress menu retrieves it; its clear stays hidden for a voice
    // call. The held notes are the row's hint.
    View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
    Trigger("CallControlHoldAction");
    ASSERT_TRUE(AwaitRequestCount(3)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, lineFinish),
          CallRecord(850, ICDAC_STATUS_QUEUED,
                     {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}},
                     heldInServiceQueue)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CallProgress().rowCount() == 1 && panels.CurrentCalls().rowCount() == 0; },
        kStepWaitMs));
    menu = RightClick("CallProgressListView", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, menus->Menu("HoldQueuePopupActionBar"));
    const QStringList held = Enabled(*menu);
    EXPECT_TRUE(held.contains("CallControlRetrieveAction")) << held.join(',').toStdString();
    // A held call's notes may be edited.
    EXPECT_TRUE(held.contains("HoldDetailsAction")) << held.join(',').toStdString();
    auto* listClear = menu->findChild<QAction*>("CallsInProgressClear");
    ASSERT_NE(listClear, nullptr);
    EXPECT_FALSE(listClear->isVisible()) << "a voice call is not cleared from the list";
    EXPECT_TRUE(menu->findChildren<QAction*>("CallControlClearAction").isEmpty());
    Close(menu);

    TCustomQueueCall* heldCall = G_ServiceQueueList->ServiceCalls.Items(0);
    heldCall->Notes = "  Ring back after lunch \n";
    QAbstractItemView* progress = View("CallProgressListView");
    EXPECT_EQ(menus->HintAt(*progress, 0), "Ring back after lunch");
    EXPECT_EQ(menus->HintAt(*progress, 5), "") << "no hint over no call";
    // The hint is drawn at the window's font size.
    Window().Actions().Action("FontSizeLargeAction")->trigger();
    ASSERT_EQ(Window().font().pointSize(), GP_FontSizeStep(fssLarge).PointSize);
    const QPoint over = progress->visualRect(panels.CallProgress().index(0)).center();
    QHelpEvent tip(QEvent::ToolTip, over, progress->viewport()->mapToGlobal(over));
    QCoreApplication::sendEvent(progress->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), "Ring back after lunch");
    int hintSize = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) hintSize = widget->font().pointSize();
    EXPECT_EQ(hintSize, GP_FontSizeStep(fssLarge).PointSize);
    QToolTip::hideText();
    Window().Actions().Action("FontSizeDefaultAction")->trigger();

    // The menu's Retrieve takes the call back.
    menu = RightClick("CallProgressListView", 0);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->objectName() == "CallControlRetrieveAction") action->trigger();
    Close(menu);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (const QString& line : requestlines::DescribeRequests(Requests()))
                if (line.startsWith("98 accept queue=SQ call=850")) return true;
            return false;
        },
        kStepWaitMs))
        << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, queuedFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CallProgress().rowCount() == 0; }, kStepWaitMs));

    Finish();
}

} // namespace
