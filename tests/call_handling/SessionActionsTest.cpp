// The session actions' order of checks: what is asked, what is sent and how the action ends up checked.

#include "call_handling/SessionActions.h"

#include "core/StringConstants.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the actions for going unavailable, leaving the queues and selecting a server against a host
// that answers from plain fields and logs what it is asked to do. A test sets the fields, calls
// one action and compares the whole log, so a missing, extra or reordered step fails. The defaults
// describe an operator who may do everything and agrees to the question, which lets a case state
// just its deviation. The check marks are kept outside the log and are compared on their own.
class RecordingHost final : public ISessionActionHost {
public:
    bool Right = true;
    bool AutoFlag = false;
    bool AutoEnabled = true;
    // With 2 the unavailable action heads for not-ready, with 0 for ready.
    int32_t State = 2;
    bool VIOC = false;
    bool DownloadDone = true;
    bool QueueOff = false;
    QStringList Queues = {"Q1"};
    bool Restricted = false;
    // 6 lets an action go on; the "answered No" cases use 7.
    int32_t Answer = 6;
    bool SwitchAllowed = true;
    bool PublisherUp = true;
    QString Publisher = "pub", Subscriber = "sub";
    QStringList Log;
    bool OperatorChecked = false;
    bool QueueChecked = false;

    bool UnavailableRight() const override { return Right; }
    bool AutoUnavailableFlag() const override { return AutoFlag; }
    bool AutoUnavailableEnabled() const override { return AutoEnabled; }
    int32_t AgentState() const override { return State; }
    bool VIOCRole() const override { return VIOC; }
    bool LoginDownloadComplete() const override { return DownloadDone; }
    bool QueueUnavailable() const override { return QueueOff; }
    // Changes the state as well as logging it, so a second action on the same host sees the
    // flipped value, and the log shows where the flip falls among the requests.
    void SetQueueUnavailable(bool value) override {
        QueueOff = value;
        Log << QString("queue-unavailable %1").arg(value);
    }
    QStringList QueueReferences() const override { return Queues; }
    // Logged before the answer is returned, so a stopped action still shows that it got this far.
    // The kind is part of the entry: 2 for the unavailable actions, 3 for the server swap.
    bool RestrictedLogoutStops(TRestrictedLogoutKind kind) override {
        Log << QString("restricted %1").arg(kind);
        return Restricted;
    }
    // The caption alone is logged; the message text can change without failing a test.
    int32_t Ask(const QString& caption, const QString&) override {
        Log << "ask " + caption;
        return Answer;
    }
    void Inform(const QString& text) override { Log << "inform " + text; }
    void SetOperatorUnavailableChecked(bool value) override { OperatorChecked = value; }
    void SetQueueUnavailableChecked(bool value) override { QueueChecked = value; }
    // The return value is fixed at 0 here and in the two requests below, so no other result is
    // exercised.
    int32_t AgentNotReady(const QString& reason, int32_t& invokeID) override {
        Log << "not-ready " + reason;
        invokeID = 1;
        return 0;
    }
    int32_t AgentReady(int32_t& invokeID) override {
        Log << "ready";
        invokeID = 2;
        return 0;
    }
    int32_t AgentQueueStatus(const QString& queue, bool member, int32_t& invokeID) override {
        Log << QString("queue-status %1 %2").arg(queue).arg(member);
        invokeID = 3;
        return 0;
    }
    // Leaves no trace in the log, so the tests say nothing about whether it is called.
    void RememberRequestFromAvailable(bool) override {}
    bool SwitchServerAllowed() const override { return SwitchAllowed; }
    bool PublisherUsable() const override { return PublisherUp; }
    QString ServerName(bool publisher) const override { return publisher ? Publisher : Subscriber; }
    QString LastConnectedServer() const override { return "pub"; }
    bool RestrictedQueueOperatorLoggedIn() const override { return true; }
    // Fixed, unlike PublisherUp: the cases cover a publisher that is usable and also answers.
    bool PublisherAnswers() override { return true; }
    bool LoggedIn() const override { return true; }
    void ActivateServer(bool publisher, bool loggedIn, const QString& name) override {
        Log << QString("activate %1 %2 %3").arg(publisher).arg(loggedIn).arg(name);
    }
};

class SessionActions : public ::testing::Test {
protected:
    TStringConstantsForm Texts{nullptr};
};

// The cases pin the order by where the log ends: a missing right or feature leaves it empty, a
// restricted logout ends it after "restricted 2", and a No ends it after the question. A request
// appears once these are passed.
TEST_F(SessionActions, OperatorUnavailableChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(RecordingHost&)> setUp;
        QStringList log;
        // True for State 0 and false for State 2, whatever was sent, because the host's State does
        // not move when a request goes out.
        bool checked;
    };
    const std::vector<Case> cases = {
        {"asked, then sent",
         [](RecordingHost&) {},
         {"restricted 2", "ask Go Unavailable", "not-ready NORSNCODE"},
         false},
        {"the idle timer asks nothing",
         [](RecordingHost& h) { h.AutoFlag = true; },
         {"restricted 2", "not-ready NORSNCODE"},
         false},
        {"the accessible role asks nothing",
         [](RecordingHost& h) { h.VIOC = true; },
         {"restricted 2", "not-ready NORSNCODE"},
         false},
        {"answered No",
         [](RecordingHost& h) { h.Answer = 7; },
         {"restricted 2", "ask Go Unavailable"},
         false},
        {"no right", [](RecordingHost& h) { h.Right = false; }, {}, false},
        {"idle timer without the feature",
         [](RecordingHost& h) {
             // The idle timer's flag without the feature stops the action before the restricted
             // logout check.
             h.AutoFlag = true;
             h.AutoEnabled = false;
         },
         {},
         false},
        {"restricted logout stops", [](RecordingHost& h) { h.Restricted = true; }, {"restricted 2"}, false},
        {"going available", [](RecordingHost& h) { h.State = 0; }, {"ready"}, true},
        {"going available before the downloads finish",
         [](RecordingHost& h) {
             // Unfinished downloads hold back "ready", yet the mark is still set from the state.
             h.State = 0;
             h.DownloadDone = false;
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        c.setUp(host);
        // Starts as the opposite of the expected mark, so an action that leaves the mark alone
        // fails.
        host.OperatorChecked = !c.checked;
        GP_OperatorUnavailableAction(host);
        EXPECT_EQ(host.Log, c.log) << c.name;
        EXPECT_EQ(host.OperatorChecked, c.checked) << c.name << ": follows the reported state";
    }
}

// The flag is flipped once, before the first queue request, however many queues there are. The
// member value sent is its inverse: unavailable 1 goes with status 0 for Q1, Q2 and Q3.
TEST_F(SessionActions, QueueUnavailableSendsOneRequestPerQueueAndFlipsOnce) {
    RecordingHost host;
    host.Queues = {"Q1", "Q2", "Q3"};
    GP_QueueUnavailableAction(host);
    EXPECT_EQ(host.Log, QStringList({"restricted 2", "ask Go Queue Unavailable", "queue-unavailable 1",
                                     "queue-status Q1 0", "queue-status Q2 0", "queue-status Q3 0"}));
    EXPECT_TRUE(host.QueueChecked);

    // Back into the queues: nothing is asked.
    host.Log.clear();
    // Relies on QueueOff still being true from the first call, which is what turns this one into
    // the way back.
    GP_QueueUnavailableAction(host);
    EXPECT_EQ(host.Log, QStringList({"restricted 2", "queue-unavailable 0", "queue-status Q1 1",
                                     "queue-status Q2 1", "queue-status Q3 1"}));
    EXPECT_FALSE(host.QueueChecked);

    // A No ends the action before the flip, so neither the flag nor a queue request is logged.
    RecordingHost refused;
    refused.Answer = 7;
    GP_QueueUnavailableAction(refused);
    EXPECT_EQ(refused.Log, QStringList({"restricted 2", "ask Go Queue Unavailable"}));
    EXPECT_FALSE(refused.QueueChecked);
}

// Here the question comes before the restricted logout check, the reverse of the unavailable
// actions, and that check shows up just on the way to the subscriber.
TEST_F(SessionActions, SelectServer) {
    struct Case {
        const char* name;
        bool publisher;
        // An input here, not an expectation: when the server is already the checked one, the
        // action does nothing.
        bool checked;
        std::function<void(RecordingHost&)> setUp;
        QStringList log;
    };
    // A subscriber name of two blanks counts as not configured, and like a publisher that is down
    // it is reported without the question being asked.
    const std::vector<Case> cases = {
        {"to the subscriber",
         false,
         false,
         [](RecordingHost&) {},
         {"ask Swap Connections", "restricted 3", "activate 0 1 sub"}},
        {"to the publisher, which answers",
         true,
         false,
         [](RecordingHost&) {},
         {"ask Swap Connections", "activate 1 1 pub"}},
        {"the server in use", false, true, [](RecordingHost&) {}, {}},
        {"publisher down",
         true,
         false,
         [](RecordingHost& h) { h.PublisherUp = false; },
         {"inform You cannot connect to your publisher server because it is unavailable."}},
        {"no subscriber configured",
         false,
         false,
         [](RecordingHost& h) { h.Subscriber = "  "; },
         {"inform You do not have an Alternate Server configured."}},
        {"answered No", false, false, [](RecordingHost& h) { h.Answer = 7; }, {"ask Swap Connections"}},
        {"restricted logout stops",
         false,
         false,
         [](RecordingHost& h) { h.Restricted = true; },
         {"ask Swap Connections", "restricted 3"}},
        {"no right", false, false, [](RecordingHost& h) { h.SwitchAllowed = false; }, {}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        c.setUp(host);
        GP_SelectServerAction(host, c.publisher, c.checked);
        EXPECT_EQ(host.Log, c.log) << c.name;
    }
}

} // namespace
