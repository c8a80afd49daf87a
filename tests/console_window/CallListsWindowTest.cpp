// The operator's main road through the real window against the simulated CT server: a queued call shows
// in the queued calls and the queues with their counts; a double click accepts it, the toolbar answers
// it, Hold moves it to the calls in progress, Retrieve takes it back, a double click answers it again and
// Clear ends it. The requests the server received are compared with a hand-written list.

#include "BuildFolders.h"
#include "IdleWindowHandlers.h"
#include "ReadyOperatorWindow.h"
#include "call_handling/CallStatus.h"
#include "call_handling/ParkPage.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/ConsoleSizing.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/FunctionKeys.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::CallRecord;
using windowtest::kStepWaitMs;

constexpr const char* kFontSizeActions[] = {"FontSizeDefaultAction", "FontSizeMediumAction",
                                            "FontSizeLargeAction", "FontSizeExtraLargeAction"};

using windowtest::ExpectedLines;

class CallListsWindow : public windowtest::ReadyOperatorWindow {
protected:
    static void DoubleClick(QAbstractItemView* view, int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The current call's row says it is connected.
    static bool ShowsTalking(TCallPanels& panels) {
        const TCallListModel& rows = panels.CurrentCalls();
        return platform::pumpUntil(
            [&] { return rows.data(rows.index(0)).toString().endsWith(strTALKING_TEXT); }, kStepWaitMs);
    }
    // Whether the list's viewport takes the dragged row at the point, as Qt asks while dragging: the drag
    // enters, moves and (when drop is set) is dropped.
    static bool TakesDraggedRow(QAbstractItemView* view, const QMimeData* data, QPoint at,
                                Qt::KeyboardModifiers keys, bool drop) {
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &move);
        if (!drop || !move.isAccepted()) return move.isAccepted();
        QDropEvent dropped(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
        return dropped.isAccepted();
    }
    static bool DropRow(QAbstractItemView* view, const QMimeData* data, QPoint at,
                        Qt::KeyboardModifiers keys) {
        return TakesDraggedRow(view, data, at, keys, true);
    }
    // The window as it stands, in each direction at the Medium and Extra Large font sizes; it is left as
    // it was (left to right, the step it had).
    static void SaveScreens(TConsoleWindow& window, const QString& name) {
        const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
        QAction* before = nullptr;
        for (const char* step : kFontSizeActions)
            if (QAction* action = window.Actions().Action(step); action && action->isChecked())
                before = action;
        const auto useStep = [&](QAction* action) {
            ASSERT_NE(action, nullptr);
            action->setChecked(true);
            window.FontSizeActionExecute(false);
        };
        for (const char* step : {"FontSizeMediumAction", "FontSizeExtraLargeAction"}) {
            useStep(window.Actions().Action(step));
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                window.setLayoutDirection(direction);
                const QString file =
                    QStringLiteral("%1-%2-%3")
                        .arg(name,
                             step == std::string_view("FontSizeMediumAction") ? "medium" : "extra-large",
                             direction == Qt::RightToLeft ? "rtl" : "ltr");
                EXPECT_TRUE(testsupport::SaveTestScreen(window, folder, file)) << file.toStdString();
            }
        }
        window.setLayoutDirection(Qt::LeftToRight);
        useStep(before);
    }
};

TEST_F(CallListsWindow, AnswerHoldRetrieveAndClearFromTheWindow) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    EXPECT_FALSE(window.ActionChecked(caOperatorUnavailableAction));

    TCallPanels& panels = window.CallPanels();
    const windowtest::CallRecordParts parts;
    const QJsonObject &onLine = parts.OnLine, &queued = parts.Queued, &queuedFinish = parts.QueuedFinish,
                      &lineFinish = parts.LineFinish, &heldInServiceQueue = parts.HeldInServiceQueue;
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));

    FMark = Server->LastSession()->Received().size();
    Push({CallRecord(850, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                     queued)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    EXPECT_EQ(panels.QueuedCalls().data(panels.QueuedCalls().index(0), clrCallID).toInt(), 850);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.Queues().data(panels.Queues().index(1)).toString() == "Sales (1)"; },
        kStepWaitMs));
    EXPECT_EQ(panels.Queues().data(panels.Queues().index(0)).toString(), "All Queues (1)");
    auto* caption = window.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return caption->text() == "[F8] All Queues (1)"; }, kStepWaitMs))
        << caption->text().toStdString();
    SaveScreens(window, QStringLiteral("window-queued-call"));
    // The caption names the key as the operator binds it.
    {
        ASSERT_TRUE(G_RegistryObject);
        TFKeyAction* waiting = nullptr;
        for (int32_t i = 0; i < G_RegistryObject->KeysActions.Count(); ++i)
            if (G_RegistryObject->KeysActions.Action(i)->ActionType == atWaitingCalls)
                waiting = G_RegistryObject->KeysActions.Action(i);
        ASSERT_NE(waiting, nullptr);
        TFKey* bound = waiting->FunctionKey;
        const int32_t f10 = G_RegistryObject->Keys.IndexOfVirtualKey(121);
        ASSERT_GE(f10, 0);
        waiting->SetFunctionKey(G_RegistryObject->Keys.Key(f10));
        EXPECT_EQ(caption->text(), QStringLiteral("[F10] All Queues (1)"));
        waiting->SetFunctionKey(bound);
        EXPECT_EQ(caption->text(), QStringLiteral("[F8] All Queues (1)"));
    }

    // A double click on the queued call accepts it.
    auto* queuedView = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CallList")));
    ASSERT_NE(queuedView, nullptr);
    DoubleClick(queuedView, 0);
    ASSERT_TRUE(AwaitRequestCount(1)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, queuedFinish),
          CallRecord(850, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960850"}}, onLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    EXPECT_EQ(panels.QueuedCalls().rowCount(), 0);

    // The toolbar's Answer answers it; connected, it shows talking.
    Trigger("CallControlAnswerAction");
    ASSERT_TRUE(AwaitRequestCount(2)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960850"}}, onLine)});
    ASSERT_TRUE(ShowsTalking(panels));
    const TCustomCallObject* talking = TSessionCallListSource().FindCall(clkCurrentCalls, 850);
    ASSERT_NE(talking, nullptr);
    EXPECT_EQ(talking->NumberText, "01632960850") << "the connected row shows the caller's number";
    EXPECT_EQ(talking->StatusText, strTALKING_TEXT) << "the connected row says what the call is doing";
    SaveScreens(window, QStringLiteral("window-connected-call"));

    // Hold moves it to the operator's service queue: the calls in progress list.
    Trigger("CallControlHoldAction");
    ASSERT_TRUE(AwaitRequestCount(5)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, lineFinish), CallRecord(850, ICDAC_STATUS_QUEUED,
                                                                           {{"CallDestinationUnique", "SQ"},
                                                                            {"CallInstigationData", "AG0001"},
                                                                            {"CallCLI", "01632960850"}},
                                                                           heldInServiceQueue)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CallProgress().rowCount() == 1 && panels.CurrentCalls().rowCount() == 0; },
        kStepWaitMs))
        << panels.CallProgress().rowCount() << " " << panels.CurrentCalls().rowCount() << " service calls "
        << (G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.Count() : -1) << " reason "
        << (G_ServiceQueueList && G_ServiceQueueList->ServiceCalls.Count()
                ? G_ServiceQueueList->ServiceCalls.Items(0)->CallReason.toStdString()
                : std::string());
    EXPECT_EQ(panels.QueuedCalls().rowCount(), 0) << "the service queue's call is not a queued call";
    SaveScreens(window, QStringLiteral("window-held-call"));

    // Retrieve takes it back; a double click on the ringing call answers it.
    auto* progressView =
        qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CallProgressListView")));
    ASSERT_NE(progressView, nullptr);
    progressView->setCurrentIndex(panels.CallProgress().index(0));
    Trigger("CallControlRetrieveAction");
    ASSERT_TRUE(AwaitRequestCount(7)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, queuedFinish),
          CallRecord(850, ICDAC_STATUS_ALERTING, {}, onLine)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CurrentCalls().rowCount() == 1 && panels.CallProgress().rowCount() == 0; },
        kStepWaitMs));
    ASSERT_TRUE(platform::pumpUntil([] { return G_InvokeIDs->AnswerCall == 0; }, kStepWaitMs));
    auto* currentView = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CurrentCallList")));
    ASSERT_NE(currentView, nullptr);
    DoubleClick(currentView, 0);
    ASSERT_TRUE(AwaitRequestCount(9)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_CONNECTED, {}, onLine)});
    ASSERT_TRUE(ShowsTalking(panels));

    // A number pasted into the dial box keeps only what dials, at the caret.
    auto* dialBox = qobject_cast<QLineEdit*>(window.Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    dialBox->setText("9");
    dialBox->setFocus();
    QGuiApplication::clipboard()->setText(" +44 (20) 7946-0000 ");
    QTest::keySequence(dialBox, QKeySequence::Paste);
    EXPECT_EQ(dialBox->text(), "9+442079460000");
    dialBox->clear();

    // Clear ends it.
    Trigger("CallControlClearAction");
    ASSERT_TRUE(AwaitRequestCount(10)) << Lines().toStdString();
    EXPECT_EQ(requestlines::DescribeRequests(Requests()),
              ExpectedLines("answer_hold_retrieve_clear.requests"));

    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, lineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));

    Finish();
}

// The operator types a number into the dial box with a connected call: Enter arms the wait for a second
// request and sends nothing; the second Enter transfers the call blind through the operator's service
// queue, which the server answers with the number the call goes on to. Shift+Enter transfers at once.
TEST_F(CallListsWindow, BlindTransferThroughTheDialBox) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    auto* dialBox = qobject_cast<QLineEdit*>(window.Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    Mark();

    const auto transfer = [&](int32_t callID, const QString& number, bool shift) {
        Push({CallRecord(callID, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960850"}},
                         windowtest::CallRecordParts().OnLine)});
        ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
        Push({CallRecord(callID, ICDAC_STATUS_CONNECTED, {}, windowtest::CallRecordParts().OnLine)});
        ASSERT_TRUE(ShowsTalking(panels));
        const size_t before = Requests().size();
        dialBox->setFocus();
        QTest::keyClicks(dialBox, number);
        if (!shift) {
            QTest::keyClick(dialBox, Qt::Key_Return);
            EXPECT_TRUE(window.WaitForBlindXFer());
            EXPECT_EQ(dialBox->text(), number);
            QTest::keyClick(dialBox, Qt::Key_Return);
        } else {
            QTest::keyClick(dialBox, Qt::Key_Return, Qt::ShiftModifier);
        }
        ASSERT_TRUE(AwaitRequestCount(before + 4)) << Lines().toStdString();
        EXPECT_FALSE(window.WaitForBlindXFer());
        EXPECT_TRUE(dialBox->text().isEmpty());
        // The call leaves the operator's phone; the next dial may go.
        Push({CallRecord(callID, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
        ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
        EXPECT_FALSE(G_PerformingBlindXFer);
    };
    ASSERT_NO_FATAL_FAILURE(transfer(860, QStringLiteral("7002"), false));
    ASSERT_NO_FATAL_FAILURE(transfer(861, QStringLiteral("7003"), true));
    EXPECT_EQ(requestlines::DescribeRequests(Requests()), ExpectedLines("blind_transfer_dial_box.requests"));
}

// A call parked on a device comes back from the park panel: with the focus there, Retrieve takes the call
// parked on the selected device back with the revert status "From Park". A device another operator parked
// on is passed by while this operator may not take other operators' parked calls.
TEST_F(CallListsWindow, RetrieveFromTheParkPanel) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    QJsonObject parked = windowtest::CallRecordParts().Queued;
    parked["packets"] =
        QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", "Parked"}},
                   QJsonObject{{"type", 0}, {"label", "Console_DataAddedBy"}, {"data", "AG0001"}}};
    Push({CallRecord(
        870, ICDAC_STATUS_QUEUED,
        {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960870"}},
        parked)});
    ASSERT_TRUE(platform::pumpUntil(
        [] { return G_ServiceQueueList && G_ServiceQueueList->ServiceCalls.Count() == 1; }, kStepWaitMs));
    TCustomQueueCall* call = G_ServiceQueueList->ServiceCalls.Items(0);
    ASSERT_EQ(call->CallID, 870);
    ASSERT_NE(G_CallParkDeviceList, nullptr);
    for (const char* number : {"7101", "7102"}) {
        auto* device = new TParkDevice;
        device->UniqueRef = QStringLiteral("PD") + number;
        device->DDID = device->DN = QString::fromLatin1(number);
        G_CallParkDeviceList->Add(device);
    }
    auto* parkView = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("ParkedDevicesList")));
    ASSERT_NE(parkView, nullptr);
    G_LocalEnvironment->AllParkRetrievalRight = false;
    // The list shown is filled again after a park (not switched to the full list by the park view).
    G_DBUserPreferences->AfterParkShowAllParkDevices = false;
    GP_AddorUpdateParkDevice(pdsInUseByOther, "7101", QStringLiteral("Other Operator"), call);
    TParkDevicesModel& parks = panels.ParkDevices();
    int row = 0;
    while (row < parks.rowCount() && parks.DeviceAt(row)->DN != "7101")
        ++row;
    ASSERT_LT(row, parks.rowCount());
    EXPECT_EQ(parks.data(parks.index(row)).toString(), "7101 - 01632960870");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    parkView->setFocus();
    parkView->setCurrentIndex(parks.index(row));
    Mark();
    EXPECT_FALSE(window.Actions().Action("CallControlRetrieveAction")->isEnabled());
    panels.RetrieveAction();

    // Parked by this operator, the call comes back; the selection stayed on the device.
    GP_AddorUpdateParkDevice(pdsInUseByMe, "7101", QString(), call);
    ASSERT_EQ(parks.DeviceAt(parkView->currentIndex().row())->DN, "7101");
    panels.SetupToolButtonState();
    Trigger("CallControlRetrieveAction");
    ASSERT_TRUE(AwaitRequestCount(2)) << Lines().toStdString();
    EXPECT_EQ(requestlines::DescribeRequests(Requests()), ExpectedLines("park_retrieve.requests"));
}

// Calls dragged between the lists, through the events Qt gives the lists' viewports: a queued call dropped
// on the current calls is answered; while a call is on the phone only Shift lets it be dropped; a current
// call is taken by a queue row but never by "All Queues".
TEST_F(CallListsWindow, DragCallsBetweenTheLists) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    auto* currentView = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CurrentCallList")));
    auto* queuesView = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("QueuesListBox")));
    ASSERT_NE(currentView, nullptr);
    ASSERT_NE(queuesView, nullptr);
    const auto takes = TakesDraggedRow;
    const QPoint inCurrentCalls = currentView->viewport()->rect().center();

    Mark();
    Push({CallRecord(850, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                     windowtest::CallRecordParts().Queued)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    std::unique_ptr<QMimeData> first(panels.QueuedCalls().mimeData({panels.QueuedCalls().index(0)}));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(takes(currentView, first.get(), inCurrentCalls, Qt::NoModifier, true));
    ASSERT_TRUE(AwaitRequestCount(1)) << Lines().toStdString();
    EXPECT_EQ(requestlines::DescribeRequests(Requests()), QStringList{"98 accept queue=Q1 call=850"});

    // The call is on the phone; the next queued call waits for Shift.
    const QJsonObject queuedFinish = windowtest::CallRecordParts().QueuedFinish;
    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, queuedFinish),
          CallRecord(850, ICDAC_STATUS_CONNECTED, {}, windowtest::CallRecordParts().OnLine),
          CallRecord(851, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960851"}},
                     windowtest::CallRecordParts().Queued)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CurrentCalls().rowCount() == 1 && panels.QueuedCalls().rowCount() == 1; },
        kStepWaitMs));
    ASSERT_TRUE(ShowsTalking(panels));
    std::unique_ptr<QMimeData> second(panels.QueuedCalls().mimeData({panels.QueuedCalls().index(0)}));
    EXPECT_FALSE(takes(currentView, second.get(), inCurrentCalls, Qt::NoModifier, false));
    EXPECT_TRUE(takes(currentView, second.get(), inCurrentCalls, Qt::ShiftModifier, false));
    EXPECT_FALSE(
        takes(currentView, second.get(), inCurrentCalls, Qt::ShiftModifier | Qt::ControlModifier, false));

    // The talking call over the queues: "All Queues" refuses it, the queue takes it.
    std::unique_ptr<QMimeData> current(panels.CurrentCalls().mimeData({panels.CurrentCalls().index(0)}));
    ASSERT_NE(current, nullptr);
    const auto rowCentre = [&](int row) {
        return queuesView->visualRect(panels.Queues().index(row)).center();
    };
    ASSERT_TRUE(panels.Queues().ReferenceAt(0).isEmpty()) << "the first row is All Queues";
    EXPECT_FALSE(takes(queuesView, current.get(), rowCentre(0), Qt::NoModifier, false));
    EXPECT_TRUE(takes(queuesView, current.get(), rowCentre(1), Qt::NoModifier, false));
    // A queued call is never dropped on a queue, nor a current call on the current calls.
    EXPECT_FALSE(takes(queuesView, second.get(), rowCentre(1), Qt::NoModifier, false));
    EXPECT_FALSE(takes(currentView, current.get(), inCurrentCalls, Qt::ShiftModifier, false));
    EXPECT_EQ(Requests().size(), 1u) << Lines().toStdString();

    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
}

// The server takes the operator out of a queue while callers wait in it: the queue leaves the queues list
// and its callers the queued calls, the other queue's caller stays.
TEST_F(CallListsWindow, AQueueTheOperatorLeavesTakesItsCallersWithIt) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    const windowtest::CallRecordParts parts;
    const auto supportQueue = [](int32_t dataState) {
        return QJsonObject{{"kind", "agentQueueInfo"}, {"queueReference", "Q2"}, {"name", "Support"},
                           {"statusCode", 1},          {"dataState", dataState}, {"itemType", 6}};
    };
    Push({supportQueue(ICDDS_ADD)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 3; }, kStepWaitMs));
    Push({CallRecord(850, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960850"}},
                     parts.Queued),
          CallRecord(851, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q2"}, {"CallCLI", "01632960851"}},
                     parts.Queued),
          CallRecord(852, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q2"}, {"CallCLI", "01632960852"}},
                     parts.Queued)});
    const auto queuedIDs = [&] {
        QList<int> ids;
        for (int row = 0; row < panels.QueuedCalls().rowCount(); ++row)
            ids << panels.QueuedCalls().data(panels.QueuedCalls().index(row), clrCallID).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return queuedIDs() == QList<int>{850, 851, 852}; }, kStepWaitMs));

    Push({supportQueue(ICDDS_DELETE)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.Queues().rowCount() == 2; }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil([&] { return queuedIDs() == QList<int>{850}; }, kStepWaitMs))
        << queuedIDs().size() << " queued calls";
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return panels.Queues().data(panels.Queues().index(0)).toString() == "All Queues (1)"; },
        kStepWaitMs))
        << panels.Queues().data(panels.Queues().index(0)).toString().toStdString();
}

// Record Call on the talking call follows the server's recording service as it comes and goes, with
// nothing else happening on the call.
TEST_F(CallListsWindow, RecordCallFollowsTheRecordingServiceDuringACall) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    const windowtest::CallRecordParts parts;
    Push({CallRecord(903, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960903"}}, parts.OnLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    View("CurrentCallList")->setCurrentIndex(panels.CurrentCalls().index(0));
    QAction* record = Window().Actions().Action("CallControlRecordAction");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return ShowsTalking(panels) && !record->isEnabled(); }, kStepWaitMs));
    for (const int status : {1, 0, 1}) {
        SCOPED_TRACE(status);
        Push({QJsonObject{{"kind", "serviceStatus"}, {"service", "RECORD"}, {"status", status}}});
        EXPECT_TRUE(platform::pumpUntil([&] { return record->isEnabled() == (status == 1); }, kStepWaitMs));
    }
    Push({CallRecord(903, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
}

// A lamp found for the colleague a held call is for, or let go again: the call's row in the calls in
// progress is drawn again at once, with the lamp as it now is.
TEST_F(CallListsWindow, AHeldCallsRowIsDrawnAgainWhenItsLampChanges) {
    class TLamp final : public ICallBLFResource {
    public:
        void AddCallListener(TServiceQCall*) override {}
        void RemoveCallListener(TServiceQCall*) override {}
        void GetStatusText(bool, QString& text) override { text = QStringLiteral("Busy"); }
        void SetNextRefreshTime(const QDateTime&) override {}
    };
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TCallPanels& panels = Window().CallPanels();
    const windowtest::CallRecordParts parts;
    Push({CallRecord(
        860, ICDAC_STATUS_QUEUED,
        {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960860"}},
        parts.HeldInServiceQueue)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CallProgress().rowCount() == 1; }, kStepWaitMs));
    auto* held = dynamic_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(860));
    ASSERT_NE(held, nullptr);
    TLamp lamp;
    for (ICallBLFResource* resource :
         {static_cast<ICallBLFResource*>(&lamp), static_cast<ICallBLFResource*>(nullptr)}) {
        SCOPED_TRACE(resource ? "found" : "let go");
        QSignalSpy drawn(&panels.CallProgress(), &QAbstractItemModel::dataChanged);
        held->SetBLFResource(resource);
        ASSERT_EQ(drawn.count(), 1);
        EXPECT_EQ(drawn.at(0).at(0).value<QModelIndex>().row(), 0);
    }
}

// A queued call dropped with Shift on the current calls while a call talks: the talking call is held in
// the service queue first, and once it has left the phone the dropped call is accepted. A talking call
// dropped on a queue's row goes blind to the queue's location, at once; a queue the console knows no
// location for takes the drop and sends nothing.
TEST_F(CallListsWindow, DropsHoldThenAnswerAndTransferIntoAQueue) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    const windowtest::CallRecordParts parts;
    QAbstractItemView* currentView = View("CurrentCallList");
    QAbstractItemView* queuesView = View("QueuesListBox");
    ASSERT_NE(currentView, nullptr);
    ASSERT_NE(queuesView, nullptr);
    // Sales is reached on 6100; Support has no location.
    Push({QJsonObject{{"kind", "agentQueueInfo"},
                      {"queueReference", "Q2"},
                      {"name", "Support"},
                      {"statusCode", 1},
                      {"dataState", 1},
                      {"itemType", 6}},
          QJsonObject{{"kind", "queueInfo"},
                      {"queueReference", "Q1"},
                      {"name", "Sales"},
                      {"location", "6100"},
                      {"statusCode", 1},
                      {"dataState", 1}}});
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return panels.Queues().rowCount() == 3 && G_QueueLocationList &&
                   G_QueueLocationList->Find(QStringLiteral("Q1"));
        },
        kStepWaitMs));
    Mark();

    Push({CallRecord(850, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960850"}}, parts.OnLine),
          CallRecord(851, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960851"}},
                     parts.Queued)});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return panels.CurrentCalls().rowCount() == 1 && panels.QueuedCalls().rowCount() == 1; },
        kStepWaitMs));
    ASSERT_TRUE(ShowsTalking(panels));
    std::unique_ptr<QMimeData> queued(panels.QueuedCalls().mimeData({panels.QueuedCalls().index(0)}));
    ASSERT_TRUE(
        DropRow(currentView, queued.get(), currentView->viewport()->rect().center(), Qt::ShiftModifier));
    ASSERT_TRUE(AwaitRequestCount(4)) << Lines().toStdString();
    EXPECT_EQ(panels.CurrentCalls().rowCount(), 1)
        << "nothing is answered while the held call is on the phone";
    Push(
        {CallRecord(850, ICDAC_STATUS_FINISH, {}, parts.LineFinish),
         CallRecord(
             850, ICDAC_STATUS_QUEUED,
             {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}, {"CallCLI", "01632960850"}},
             parts.HeldInServiceQueue)});
    ASSERT_TRUE(AwaitRequestCount(5)) << Lines().toStdString();

    // The accepted call talks; dropped on Support nothing goes, on Sales it goes to 6100.
    Push({CallRecord(851, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish),
          CallRecord(851, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960851"}}, parts.OnLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_TRUE(ShowsTalking(panels));
    std::unique_ptr<QMimeData> talking(panels.CurrentCalls().mimeData({panels.CurrentCalls().index(0)}));
    const auto queueRow = [&](const char* reference) {
        for (int row = 0; row < panels.Queues().rowCount(); ++row)
            if (panels.Queues().ReferenceAt(row) == QLatin1String(reference))
                return queuesView->visualRect(panels.Queues().index(row)).center();
        ADD_FAILURE() << reference << " is not listed";
        return QPoint();
    };
    EXPECT_TRUE(DropRow(queuesView, talking.get(), queueRow("Q2"), Qt::NoModifier));
    EXPECT_FALSE(window.WaitForBlindXFer());
    EXPECT_TRUE(DropRow(queuesView, talking.get(), queueRow("Q1"), Qt::NoModifier));
    ASSERT_TRUE(AwaitRequestCount(6)) << Lines().toStdString();
    EXPECT_FALSE(window.WaitForBlindXFer()) << "the second request transferred without waiting";
    EXPECT_EQ(requestlines::DescribeRequests(Requests()), ExpectedLines("call_drops.requests"));

    Push({CallRecord(851, ICDAC_STATUS_FINISH, {}, parts.LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    EXPECT_FALSE(G_PerformingBlindXFer);
}

// Ctrl with a dialling key in the dial box sends the key as a tone on the operator's talking outbound
// call, and leaves the dial box as it was; on an inbound call the key only goes into the dial box.
TEST_F(CallListsWindow, ControlDigitsInTheDialBoxSendTonesOnAnOutboundCall) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TConsoleWindow& window = Window();
    TCallPanels& panels = window.CallPanels();
    auto* dialBox = qobject_cast<QLineEdit*>(window.Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QJsonObject outbound = windowtest::CallRecordParts().OnLine;
    outbound["callCategory"] = ICDAC_CATEGORY_OUTBOUND;
    Mark();

    Push({CallRecord(880, ICDAC_STATUS_CONNECTED, {{"CallDDI", "01632960880"}}, outbound)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_TRUE(ShowsTalking(panels));
    dialBox->setFocus();
    QTest::keyClick(dialBox, Qt::Key_5, Qt::ControlModifier);
    QTest::keyClick(dialBox, Qt::Key_NumberSign, Qt::ControlModifier);
    ASSERT_TRUE(AwaitRequestCount(2)) << Lines().toStdString();
    EXPECT_TRUE(dialBox->text().isEmpty());
    Push({CallRecord(880, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));

    Push({CallRecord(881, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960881"}},
                     windowtest::CallRecordParts().OnLine)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    ASSERT_TRUE(ShowsTalking(panels));
    QTest::keyClick(dialBox, Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(dialBox->text(), "7") << "the key is the first of a number";
    EXPECT_EQ(requestlines::DescribeRequests(Requests()), ExpectedLines("dial_box_tones.requests"));
    Push({CallRecord(881, ICDAC_STATUS_FINISH, {}, windowtest::CallRecordParts().LineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));
}

// Counts the layout requests a widget receives.
class LayoutRequests final : public QObject {
public:
    explicit LayoutRequests(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++Count;
        return false;
    }
    int Count = 0;
};

// A font-size step reaches the images, the style's row heights, the tool bar and the panels' minimum
// sizes; a new count in the queued calls' caption lays out nothing around it.
TEST(CallListsWindowSizing, FontSizeStepsResizeTheListsAndACaptionCountStaysLocal) {
    TIdleWindowHandlers handlers;
    TConsoleWindow window(handlers);
    window.resize(1024, 700);
    window.show();
    ASSERT_TRUE(window.ImagesLoaded());
    ASSERT_NE(G_AppDrawingStyle, nullptr);
    const auto* current = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CurrentCallList")));
    ASSERT_NE(current, nullptr);
    struct Step {
        const char* Action;
        TFontSizeStyle Style;
        int PointSize, IconSize, ToolbarSize;
    };
    for (const Step& step : {Step{"FontSizeExtraLargeAction", fssExtraLarge, 18, 32, 32},
                             Step{"FontSizeMediumAction", fssMedium, 10, 16, 24},
                             Step{"FontSizeLargeAction", fssLarge, 14, 24, 24}}) {
        SCOPED_TRACE(step.Action);
        window.Actions().Action(step.Action)->setChecked(true);
        window.ExecuteAction(caFontSizeAction);
        EXPECT_EQ(window.font().pointSize(), step.PointSize);
        EXPECT_EQ(G_AppGraphics->Step(), step.Style);
        EXPECT_EQ(G_AppGraphics->IconSize(), step.IconSize);
        const QFontMetrics metrics(current->font());
        QStyleOptionViewItem option;
        option.font = current->font();
        EXPECT_EQ(current->itemDelegate()->sizeHint(option, QModelIndex()).height(),
                  G_AppDrawingStyle->MeasureActiveCallItem(metrics.height() + metrics.leading(),
                                                           GP_CurrentRowOptions()));
        const auto* toolBar =
            qobject_cast<QToolBar*>(window.Part(QStringLiteral("CallControlActionToolBar")));
        ASSERT_NE(toolBar, nullptr);
        EXPECT_EQ(toolBar->iconSize(), QSize(step.ToolbarSize, step.ToolbarSize));
        EXPECT_EQ(window.Part(QStringLiteral("QueueListPanel"))->minimumWidth(),
                  GP_ToolbarMinimumWidths(step.Style).QueuesListBasePanel);
    }

    // The caption takes its text (which may wrap otherwise than the one before), and the layouts settle
    // after it and the last step before the count changes: until a pass lays out nothing more (the docks
    // and the directory area take a few passes).
    auto* caption = window.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
    caption->setText(QStringLiteral("Queued Calls All Queues (0)"));
    {
        LayoutRequests settling(&window);
        for (int pass = 0, quiet = 0, seen = -1; pass < 200 && quiet < 5; ++pass) {
            quiet = settling.Count == seen ? quiet + 1 : 0;
            seen = settling.Count;
            QCoreApplication::processEvents();
        }
    }
    LayoutRequests panel(window.Part(QStringLiteral("CallsAreaBasePanel")));
    LayoutRequests whole(&window);
    for (int count = 1; count <= 3; ++count) {
        caption->setText(QStringLiteral("Queued Calls All Queues (%1)").arg(count));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(panel.Count, 0);
    EXPECT_EQ(whole.Count, 0);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->width(), caption->parentWidget()->width());
}

} // namespace
