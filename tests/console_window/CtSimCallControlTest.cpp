// The call-control actions of the current calls list against ctsim's exchange, run in the test's process
// so that the requests it received can be read: which actions a selected call enables (compared with
// hand-written tables) and what running them sends.

#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "console_window/CallPanels.h"

#include <QAction>
#include <QLineEdit>

namespace {

using windowtest::kStepWaitMs;

// The actions the tables below look at, in name order.
constexpr const char* kCallControlNames[] = {
    "BlindTransferAction",
    "CallControlAnswerAction",
    "CallControlCallAction",
    "CallControlCamponAction",
    "CallControlClearAction",
    "CallControlConferenceAction",
    "CallControlConsultAction",
    "CallControlHoldAction",
    "CallControlParkAction",
    "CallControlReEstablishAction",
    "CallControlRetrieveAction",
    "CallControlStartConferenceAction",
    "CallControlToggleAction",
    "CallControlTransferAction",
    "MuteAction",
    "SerialCallAction",
};

class CtSimCallControl : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Control-Pass-7c03d1");
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(windowtest::QuietDemoScenario(password), password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call-control requests since the mark, one line each.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        std::vector<QByteArray> calls;
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                calls.push_back(received[i]);
        return requestlines::DescribeRequests(calls);
    }
    void ExpectRequests(size_t mark, const QStringList& expected) {
        platform::pumpUntil([&] { return Requests(mark).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark).join('\n').toStdString(), expected.join('\n').toStdString());
    }
    // The enabled ones among the looked-at actions.
    QStringList Enabled() {
        QStringList on;
        for (const char* name : kCallControlNames)
            if (const QAction* action = Window().Actions().Action(name); action && action->isEnabled())
                on << QString::fromLatin1(name);
        return on;
    }
    // Waits until the enabled actions are the expected ones, then compares them.
    void ExpectEnabled(const QStringList& expected) {
        platform::pumpUntil([&] { return Enabled() == expected; }, kStepWaitMs);
        EXPECT_EQ(Enabled().join(' ').toStdString(), expected.join(' ').toStdString());
    }
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    }
    void TypeNumber(const char* number) {
        auto* box = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(number));
    }
    void AnswerQueuedCaller() {
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }
    void SelectCurrentCall(int row = 0) {
        QAbstractItemView* view = View("CurrentCallList");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return view->model()->rowCount() > row; }, kStepWaitMs));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(CtSimCallControl, ATalkingCallOffersItsActionsSerialCallAmongThem) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(SelectCurrentCall());
    // Consult and blind transfer wait for a number to send the call to.
    ExpectEnabled({"CallControlClearAction", "CallControlHoldAction", "CallControlParkAction", "MuteAction",
                   "SerialCallAction"});
    // Cleared, nothing is left to act on.
    ASSERT_NO_FATAL_FAILURE(Run("CallControlClearAction"));
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    ExpectEnabled({});
}

} // namespace
