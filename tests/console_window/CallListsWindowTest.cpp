// The operator's main road through the real window against the simulated CT server: a queued call shows
// in the queued calls and the queues with their counts; a double click accepts it, the toolbar answers
// it, Hold moves it to the calls in progress, Retrieve takes it back, a double click answers it again and
// Clear ends it. The requests the server received are compared with a hand-written list.

#include "IdleWindowHandlers.h"
#include "WindowAgainstServer.h"
#include "call_handling/CallRequestLines.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/ConsoleSizing.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Messages.h"
#include "session/base/InvokeIDs.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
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
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

constexpr int32_t kAgentReadyRequest = 12;
constexpr const char* kFontSizeActions[] = {"FontSizeDefaultAction", "FontSizeMediumAction",
                                            "FontSizeLargeAction", "FontSizeExtraLargeAction"};

QJsonObject CallRecord(int32_t callID, int32_t status, QJsonObject information, QJsonObject fixed) {
    information["CallIdentifier"] = callID;
    information["CallInbound"] = true;
    fixed["kind"] = "callInfo";
    fixed["callStatus"] = status;
    fixed["callInformation"] = information;
    return fixed;
}

QStringList ExpectedLines(const QString& name) {
    QFile file(QStringLiteral(TESMARA_TEST_DATA_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#')) lines << line;
    return lines;
}

class CallListsWindow : public windowtest::WindowAgainstServer {
protected:
    CallListsWindow() : WindowAgainstServer(windowtest::kDemoScenario, true) {}
    void Push(const QJsonArray& records) { Server->LastSession()->SendKinds(records, 0); }
    std::vector<QByteArray> Requests() const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FMark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kAcceptQueueCall, requestlines::kMoveCall,
                  requestlines::kDeviceBatch, requestlines::kDeleteData, requestlines::kAttachQueuedData})
                if (type == wanted) found.push_back(received[i]);
        }
        return found;
    }
    bool AwaitRequestCount(size_t count) {
        return platform::pumpUntil([&] { return Requests().size() >= count; }, kStepWaitMs);
    }
    QString Lines() const { return requestlines::DescribeRequests(Requests()).join('\n'); }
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
    // The window as it stands, in each direction at the Medium and Extra Large font sizes; it is left as
    // it was (left to right, the step it had).
    static void SaveScreens(TConsoleWindow& window, const QString& name) {
        const QString folder = QStringLiteral(TESMARA_BINARY_DIR "/test-screens");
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
    void Trigger(TConsoleWindow& window, const char* action) {
        QAction* a = window.Actions().Action(action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << action << " is disabled";
        a->trigger();
    }

    size_t FMark = 0;
};

TEST_F(CallListsWindow, AnswerHoldRetrieveAndClearFromTheWindow) {
    auto session = std::make_unique<TConsoleWindowSession>();
    ASSERT_EQ(session->Initialize_App(), irStarted);
    TConsoleWindow& window = session->Window();
    window.resize(1024, 700);
    window.show();
    TConsoleCore& core = *session->Core();
    windowtest::TLoginFields login;
    core.ServerConnections().LoginWindow = &login;
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};

    // The operator may go unavailable and available; the server answers a ready request with the state.
    for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
        if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
            event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                          {"itemRef", "PGI000009"},
                                          {"groupRef", "PGR000001"},
                                          {"code", "TRENV.Keldry.Option.BM"},
                                          {"read", "Y"}});
    ctsim::TCtSimEvent ready;
    ready.After = kAgentReadyRequest;
    ready.Send = {QJsonObject{{"kind", "agentStatus"}, {"statusCode", 2}}};
    Server->Scenario().Events.push_back(ready);

    QString password = QStringLiteral("Demo-1");
    core.ServerConnections().Login(login.LoginName(), password, login.Extension(),
                                   QStringLiteral("SEP001122334455"), 1);
    ASSERT_TRUE(platform::pumpUntil([&] { return core.Agent()->LoggedIn() && login.Closed; }, kStepWaitMs));

    // Going ready: the action sends the request once the login's downloads are in.
    ASSERT_TRUE(platform::pumpUntil(
        [] { return G_LocalEnvironment->UnavailableRight && G_LocalEnvironment->IsLoginDownloadComplete(); },
        kStepWaitMs));
    Trigger(window, "OperatorUnavailableAction");
    ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment->AgentStatus == 2; }, kStepWaitMs));
    EXPECT_FALSE(window.ActionChecked(caOperatorUnavailableAction));

    TCallPanels& panels = window.CallPanels();
    const QJsonObject onLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject queued{{"callCategory", ICDAC_CATEGORY_ICD}};
    QJsonObject queuedFinish = queued;
    queuedFinish["callData"] = QCIFINISH_KEY;
    // The service queue's call carries the data the hold attached.
    QJsonObject heldInServiceQueue = queued;
    heldInServiceQueue["packets"] =
        QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", "Held"}},
                   QJsonObject{{"type", 0}, {"label", "Console_DataAddedBy"}, {"data", "AG0001"}}};
    QJsonObject lineFinish = onLine;
    lineFinish["callData"] = 0;
    // The operator's queue, service queue and line.
    Push({QJsonObject{{"kind", "agentQueueInfo"},
                      {"queueReference", "Q1"},
                      {"name", "Sales"},
                      {"statusCode", 1},
                      {"dataState", 1},
                      {"itemType", 6}},
          QJsonObject{{"kind", "agentQueueInfo"},
                      {"queueReference", "SQ"},
                      {"name", "Held calls"},
                      {"statusCode", 1},
                      {"dataState", 1},
                      {"itemType", 7}},
          QJsonObject{{"kind", "deviceSnapshot"},
                      {"elementType", 3},
                      {"ddid", "2001"},
                      {"dn", "2001"},
                      {"rid", "SEP001122334455"},
                      {"lid", 1},
                      {"flags", 3}}});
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
    ASSERT_TRUE(
        platform::pumpUntil([&] { return caption->text() == "Queued Calls All Queues (1)"; }, kStepWaitMs))
        << caption->text().toStdString();
    SaveScreens(window, QStringLiteral("window-queued-call"));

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
    Trigger(window, "CallControlAnswerAction");
    ASSERT_TRUE(AwaitRequestCount(2)) << Lines().toStdString();
    Push({CallRecord(850, ICDAC_STATUS_CONNECTED, {{"CallCLI", "01632960850"}}, onLine)});
    ASSERT_TRUE(ShowsTalking(panels));
    const TCustomCallObject* talking = TSessionCallListSource().FindCall(clkCurrentCalls, 850);
    ASSERT_NE(talking, nullptr);
    EXPECT_EQ(talking->NumberText, "01632960850") << "the connected row shows the caller's number";
    SaveScreens(window, QStringLiteral("window-connected-call"));

    // Hold moves it to the operator's service queue: the calls in progress list.
    Trigger(window, "CallControlHoldAction");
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
    Trigger(window, "CallControlRetrieveAction");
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
    Trigger(window, "CallControlClearAction");
    ASSERT_TRUE(AwaitRequestCount(10)) << Lines().toStdString();
    EXPECT_EQ(requestlines::DescribeRequests(Requests()),
              ExpectedLines("answer_hold_retrieve_clear.requests"));

    Push({CallRecord(850, ICDAC_STATUS_FINISH, {}, lineFinish)});
    ASSERT_TRUE(platform::pumpUntil([&] { return panels.CurrentCalls().rowCount() == 0; }, kStepWaitMs));

    session->Logout();
    ASSERT_TRUE(platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs));
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    window.close();
    answer.stop();
    core.ServerConnections().LoginWindow = nullptr;
    session.reset();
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

    // The layouts settle after the last step before the caption changes.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    auto* caption = window.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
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
