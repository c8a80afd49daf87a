// The greeting a queue caller hears when the operator answers: the window against ctsim's exchange (run
// in the test's process, so that the requests it received can be read), whose Sales queue has a greeting
// phrase and whose voice server lends ports. The operator's answer conferences a port into the call and
// plays the phrase; the port is given back when the caller goes. Without a free port, and while the
// voice server is down, the operator is told. Pictures are saved in test-screens/ (greeting-<step>.png).

#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "call_handling/CallRequestLines.h"

#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QMessageBox>

#include <set>

namespace {

using windowtest::kStepWaitMs;

class WindowGreeting : public windowtest::CtSimWindow {
protected:
    // The demo with a greeting on Sales, the right to greet callers and the given voice ports.
    void Start(const QJsonArray& voicePorts) {
        const QString password = QStringLiteral("Greeting-Pass-41c9a7");
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 0);
        QJsonObject exchange = scenario["exchange"].toObject();
        QJsonArray queues = exchange["queues"].toArray();
        QJsonObject sales = queues.at(0).toObject();
        sales["phrase"] = "PHR000001";
        queues.replace(0, sales);
        exchange["queues"] = queues;
        exchange["voicePorts"] = voicePorts;
        scenario["exchange"] = exchange;
        QJsonArray events = scenario["events"].toArray();
        QJsonObject rights = events.at(0).toObject();
        QJsonArray send = rights["send"].toArray();
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", "PGI000009"},
                                {"groupRef", "PGR000001"},
                                {"code", "TRENV.Keldry.Option.QueuePhrases"},
                                {"read", "Y"}});
        rights["send"] = send;
        events.replace(0, rights);
        scenario["events"] = events;
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(scenario, password, {.Size = {1180, 720}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_LocalEnvironment && G_LocalEnvironment->IsAutoGreetAvailable(); }, kStepWaitMs))
            << "the right to greet callers did not arrive";
    }

    // The voice server's state as the CT server reports it.
    void VoiceServer(bool up) {
        Server->LastSession()->SendKinds(
            QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "VOICE"}, {"status", up ? 1 : 0}}},
            0);
    }

    // A caller in Sales, answered by a double click on the queued call.
    void AnswerCaller(const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    bool Received(uint16_t type, size_t mark = 0) const {
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == type) return true;
        return false;
    }
    // The call, accept and voice port requests since the mark, one line each.
    QStringList Requests(size_t mark = 0) const {
        static const std::set<uint16_t> kinds{requestlines::kCallRequest, requestlines::kAcceptQueueCall,
                                              requestlines::kAllocateVoicePort,
                                              requestlines::kDeallocateVoicePort, requestlines::kPlayPhrase};
        const auto& received = Server->LastSession()->Received();
        std::vector<QByteArray> picked;
        for (size_t i = mark; i < received.size(); ++i)
            if (kinds.count(qFromLittleEndian<uint16_t>(received[i].constData())))
                picked.push_back(received[i]);
        return requestlines::DescribeRequests(picked);
    }

    void Picture(QWidget& widget, const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("greeting-%1").arg(name)));
    }
    // The message box the session raises: its picture taken, its text given back, closed with OK. The box
    // runs its own loop, so a timer inside it does the work.
    QString NextBox(const char* picture) {
        QString text;
        bool seen = false;
        const windowtest::TDriver answer([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (seen || !box || !box->isVisible()) return;
            seen = true;
            Picture(*box, picture);
            text = box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        EXPECT_TRUE(platform::pumpUntil([&] { return seen; }, kStepWaitMs))
            << "no message box; " << Lists().toStdString();
        return text;
    }
    // The text of a message box left open; empty without one.
    QString OpenBox() const {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box ? box->text() : QString();
    }
    void WaitForLists(const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == lists; }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Ctl({"calls"}).toStdString();
    }
};

// The answered caller is conferenced with a voice port that plays Sales' phrase; when the caller hangs up
// the port is given back and its call ends, and the next caller can be greeted with the same port.
TEST_F(WindowGreeting, AnsweredCallerHearsTheQueuesGreetingThroughAPort) {
    ASSERT_NO_FATAL_FAILURE(Start(QJsonArray{QJsonObject{{"dn", "7501"}, {"ddi", "01632967501"}}}));
    const size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Received(requestlines::kPlayPhrase, mark); }, kStepWaitMs))
        << Requests(mark).join('\n').toStdString();
    // The caller and the port, both in the conference.
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [other other], in progress 0"));
    Picture(Window(), "01-playing");
    EXPECT_EQ(OpenBox(), QString());

    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Received(requestlines::kDeallocateVoicePort, mark); }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    EXPECT_EQ(Ctl({"calls"}), "ok 0 calls");
    EXPECT_EQ(Requests(mark), windowtest::ExpectedLines(QStringLiteral("greeting_playback.requests")));
    Picture(Window(), "02-caller-gone");
    EXPECT_EQ(OpenBox(), QString());

    // The port is free again: the next caller is greeted too.
    const size_t next = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1003"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Received(requestlines::kPlayPhrase, next); }, kStepWaitMs))
        << Requests(next).join('\n').toStdString();
    ASSERT_EQ(Ctl({"hangup", "1003"}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    EXPECT_EQ(Requests(next).last(), "701 release port=7501");
}

// No port free: the operator is told why nothing was played, in the exchange's words for a voice server.
// The voice server going down is told at the next caller, once, and its return after that.
TEST_F(WindowGreeting, NoPortAndAVoiceServerOutageAreToldToTheOperator) {
    ASSERT_NO_FATAL_FAILURE(Start(QJsonArray{}));
    VoiceServer(true);
    const size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    EXPECT_EQ(
        NextBox("03-no-port").toStdString(),
        "There has been a problem playing your greeting message. No message has been played.\r\rThe "
        "following "
        "error was returned:\rUnable to allocate a Voice Port.\r\nNo more Voice Server devices available.");
    EXPECT_EQ(Requests(mark),
              (QStringList{"98 accept queue=Q1 call=1001", "700 voice port reference=Q1 flag=1"}));
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));

    VoiceServer(false);
    const size_t down = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1002"));
    EXPECT_EQ(NextBox("04-server-down").toStdString(),
              "The Voice Server is unavailable. No greeting messages will be played until it comes back "
              "online.\r\n\r\nYou will be notified when it comes back online.");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_FALSE(Received(requestlines::kAllocateVoicePort, down)) << "no port is asked for while it is down";
    VoiceServer(true);
    EXPECT_EQ(
        NextBox("05-server-back").toStdString(),
        "The Voice Server has come back online. Greeting messages will start playing when appropriate.");
    windowtest::TBoxAnswerer others(QMessageBox::Ok);
    ASSERT_EQ(Ctl({"hangup", "1002"}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    EXPECT_EQ(others.Texts, QStringList()) << "nothing more is told";
}

} // namespace
