// Greeting playback through a voice port: the stages a queue call goes through, the requests each step
// sends, the answers and refusals of the server, and the voice server's outages told once.

#include "dialogs/VoiceProcessing.h"

#include "core/StringConstants.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/LocalCall.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers come from the public fields, which a test may change at any time. The request methods
// only write a readable line through Sent; the server's answers are played by the tests, which
// call ProcessRequestConfirmation or ProcessRequestFailure themselves.
class FakeVoiceHost final : public IVoiceProcessingHost {
public:
    bool IsAutoGreetAvailable() override { return Available; }
    QString GreetingPhrase(TCustomCallObject* call) override {
        // A null call or one of another class gives an empty phrase, which counts as having no
        // greeting.
        auto* local = dynamic_cast<TLocalCall*>(call);
        return local ? local->QueuePhrase : QString();
    }
    QString VoicePortReference(TCustomCallObject* call) override {
        return "REF" + QString::number(call->CallID);
    }
    QString LineDN(TCustomCallObject*) override { return Line; }
    TCustomCallObject* CurrentConferenceCall() override { return Conference; }
    // The default values carry blanks and a trailing "DDI" on purpose. The transfer request must
    // show them cleaned: " 7001 " as "7001" and the DDI as "+44 (20) 7946 7001".
    void AllocatedPort(QString& dn, QString& ddi) override {
        dn = PortDN;
        ddi = PortDDI;
    }
    int32_t RequestStaticVoicePort(int32_t& id, const QString& reference) override {
        return Sent("allocate " + reference, id);
    }
    int32_t ConferenceTransfer(int32_t& id, const QString& line, TCustomCallObject* call, const QString& dn,
                               const QString& ddi) override {
        // The last two values go in with a single arg call, so a percent sign in the number could
        // not be taken for a further placeholder.
        return Sent(QStringLiteral("transfer %1 %2 to %3/%4").arg(line).arg(call->CallID).arg(dn, ddi), id);
    }
    int32_t ConferenceCall(int32_t& id, const QString& line, TCustomCallObject* call,
                           TCustomCallObject* partner) override {
        return Sent(QStringLiteral("conference %1 %2+%3").arg(line).arg(call->CallID).arg(partner->CallID),
                    id);
    }
    int32_t PlayPhrase(int32_t& id, const QString& dn, const QString& phrase) override {
        return Sent("play " + dn + " " + phrase, id);
    }
    int32_t DeallocateVoicePort(int32_t& id, const QString& dn) override {
        return Sent("deallocate " + dn, id);
    }
    void ShowMessage(const QString& text) override { Messages << text; }

    // Ids count up from 1 for each host, so a test knows the id of a request from its position. A
    // refused request is recorded and uses up an id as well; only the non-zero result tells it
    // apart.
    int32_t Sent(const QString& line, int32_t& id) {
        Requests << line;
        id = ++LastID;
        return Refuse ? 5 : 0;
    }
    bool Available = true, Refuse = false;
    QString Line = "2001", PortDN = " 7001 ", PortDDI = " +44 (20) 7946 7001 DDI";
    // Null means that there is no conference call; tests set it when the consultation with the
    // port is to be found.
    TCustomCallObject* Conference = nullptr;
    QStringList Requests, Messages;
    int32_t LastID = 0;
};

TServiceStatus VoiceStatus(bool up) {
    TServiceStatus status;
    status.Service = QStringLiteral("VOICE");
    status.Status = up ? 1 : 0;
    return status;
}

struct VoiceFixture : ::testing::Test {
    VoiceFixture() {
        // Call meets every condition for a greeting: queue category, inbound, alerting and with a
        // phrase. Held plays the consultation call to the voice port.
        Call.CallID = 41;
        Call.Category = ICDAC_CATEGORY_ICD;
        Call.SetCallType(ICDAC_TYPE_INBOUND);
        Call.SetCallStatus(ICDAC_STATUS_ALERTING);
        Call.QueuePhrase = QStringLiteral("PH1");
        Held.CallID = 42;
        Held.SetCallStatus(ICDAC_STATUS_HELD);
    }
    QString Greeting(const QString& step) const {
        return strUNABLE_TO_PLAY_GREETING_ERROR + strDUE_TO_REASON + step;
    }

    const TStringConstantsForm Strings{nullptr};
    FakeVoiceHost Host;
    // Voice works on this very host, so changes to Host's fields during a test take effect. Host
    // must therefore be declared before it.
    TVoiceProcessing Voice{Host};
    TLocalCall Call, Held;
};

struct VoiceStep {
    const char* Event;
    // The fixture is passed in rather than captured, which lets the table's functions stand
    // without any state of their own.
    std::function<void(VoiceFixture&)> Run;
    TVoicePortStage Stage;
    QStringList Requests; // sent by this step
};

// The steps run in order on one fixture, each starting from the stage the last one left. The
// requests get the ids 1 allocate, 2 transfer, 3 conference, 4 play and 5 deallocate, which the
// confirmations refer to.
TEST_F(VoiceFixture, AGreetedQueueCallGoesThroughEachStageWithItsRequest) {
    const std::vector<VoiceStep> steps = {
        {"voice server up",
         [](VoiceFixture& f) { f.Voice.ProcessVoiceServerStatus(VoiceStatus(true)); },
         vpsNone,
         {}},
        {"queue call alerts",
         [](VoiceFixture& f) { f.Voice.StartTrackingDecisionMaker(&f.Call); },
         vpsAllocatePort,
         {}},
        {"still alerting",
         [](VoiceFixture& f) { f.Voice.PlayPhraseDecisionMaker(&f.Call); },
         vpsAllocatePort,
         {}},
        {"answered",
         [](VoiceFixture& f) {
             // The port is asked for only once the call is connected; the same call to
             // PlayPhraseDecisionMaker while it was alerting sent nothing.
             f.Call.SetCallStatus(ICDAC_STATUS_CONNECTED);
             f.Voice.PlayPhraseDecisionMaker(&f.Call);
         },
         vpsWaitingStartConference,
         {"allocate REF41"}},
        {"port allocated",
         [](VoiceFixture& f) { EXPECT_TRUE(f.Voice.ProcessRequestConfirmation(1)); },
         vpsConference,
         {"transfer 2001 41 to 7001/+44 (20) 7946 7001"}},
        {"consultation to the port is held, call in conference with it",
         [](VoiceFixture& f) {
             // The conference is requested when the tracked call's linked call is the one the host
             // reports as the conference call. The tracked call comes first in the request and the
             // linked one second, hence 41+42.
             f.Call.SetLinkedCall(&f.Held);
             f.Held.SetInConference(true);
             f.Host.Conference = &f.Held;
             f.Voice.PlayPhraseDecisionMaker(&f.Call);
         },
         vpsPlayPhrase,
         {"conference 2001 41+42"}},
        {"conference not yet settled",
         [](VoiceFixture& f) {
             // The tracked call is in the conference, but its partner still has the held status.
             // Playing now would be too early, so the stage stays and nothing is sent.
             f.Call.SetInConference(true);
             f.Voice.PlayPhraseDecisionMaker(&f.Call);
         },
         vpsPlayPhrase,
         {}},
        {"conference settled",
         [](VoiceFixture& f) {
             // The partner's change is reported with the partner itself. It has to move the
             // tracked call on as well, and the phrase played is the tracked call's PH1.
             f.Held.SetCallStatus(ICDAC_STATUS_CONNECTED);
             f.Voice.PlayPhraseDecisionMaker(&f.Held);
         },
         vpsComplete,
         {"play 7001 PH1"}},
        {"call ends",
         [](VoiceFixture& f) {
             // The end of the call gives the port back and clears both the stage and the tracked
             // call, ready for the next greeting.
             f.Call.SetCallStatus(ICDAC_STATUS_FINISH);
             f.Voice.StopTrackingDecisionMaker(&f.Call);
         },
         vpsNone,
         {"deallocate 7001"}},
    };
    for (const VoiceStep& step : steps) {
        SCOPED_TRACE(step.Event);
        // Marks where this step's requests begin, so that a step which should send nothing is
        // checked against an empty list.
        const qsizetype before = Host.Requests.size();
        step.Run(*this);
        EXPECT_EQ(Voice.Stage(), step.Stage);
        EXPECT_EQ(Host.Requests.mid(before), step.Requests);
    }
    EXPECT_EQ(Voice.TrackingCall(), nullptr);
    EXPECT_TRUE(Host.Messages.isEmpty());
    // The answers of the later requests are the voice processing's too.
    EXPECT_TRUE(Voice.ProcessRequestConfirmation(2));
    // Id 5 is the deallocation, sent after tracking had ended, and its answer is still recognised.
    // Each id is accepted once: the repeat is turned down, as is 99, which was never given out.
    EXPECT_TRUE(Voice.ProcessRequestConfirmation(5));
    EXPECT_FALSE(Voice.ProcessRequestConfirmation(5));
    EXPECT_FALSE(Voice.ProcessRequestConfirmation(99));
}

TEST_F(VoiceFixture, OnlyOneCallIsGreetedAndOnlyQueueCallsWithAPhrase) {
    Voice.ProcessVoiceServerStatus(VoiceStatus(true));
    // Matches Call in category, type and status and lacks only the phrase, so the phrase alone
    // decides.
    TLocalCall noPhrase;
    noPhrase.Category = ICDAC_CATEGORY_ICD;
    noPhrase.SetCallType(ICDAC_TYPE_INBOUND);
    noPhrase.SetCallStatus(ICDAC_STATUS_ALERTING);
    Voice.StartTrackingDecisionMaker(&noPhrase);
    EXPECT_EQ(Voice.TrackingCall(), nullptr);
    Voice.StartTrackingDecisionMaker(&Call);
    // This call would qualify by itself; it is passed over because Call is already tracked.
    TLocalCall second;
    second.Category = ICDAC_CATEGORY_ICD;
    second.SetCallType(ICDAC_TYPE_INBOUND);
    second.SetCallStatus(ICDAC_STATUS_ALERTING);
    second.QueuePhrase = QStringLiteral("PH2");
    Voice.StartTrackingDecisionMaker(&second);
    EXPECT_EQ(Voice.TrackingCall(), &Call);
    EXPECT_THROW(Voice.PlayPhraseDecisionMaker(nullptr), std::invalid_argument);
}

TEST_F(VoiceFixture, WithoutAVoiceStatusNothingIsTrackedAndNothingShown) {
    Voice.StartTrackingDecisionMaker(&Call);
    EXPECT_EQ(Voice.TrackingCall(), nullptr);
    // Never having heard of the voice server differs from a reported outage: no message is due,
    // neither now nor later.
    EXPECT_EQ(Voice.MessageState(), vsmsNone);
    EXPECT_TRUE(Host.Messages.isEmpty());
}

TEST_F(VoiceFixture, AnOutageIsToldOnceAtTheNextOccasionAndTheReturnAfterIt) {
    const QString down = strVOICE_SERVER_UNAVAILABLE_ERROR + "\r\n\r\n" + strVOICE_SERVER_NOTIFIED_ONLINE_MSG;
    Voice.ProcessVoiceServerStatus(VoiceStatus(true));
    Voice.ProcessVoiceServerStatus(VoiceStatus(false));
    // The outage sets the stage at once, but its message waits until a call would have been
    // greeted.
    EXPECT_EQ(Voice.Stage(), vpsNoServer);
    EXPECT_TRUE(Host.Messages.isEmpty()) << "nothing was being greeted";
    Voice.StartTrackingDecisionMaker(&Call);
    // A second occasion during the same outage must not repeat the message.
    Voice.StartTrackingDecisionMaker(&Call);
    EXPECT_EQ(Host.Messages, QStringList{down});
    Voice.ProcessVoiceServerStatus(VoiceStatus(true));
    EXPECT_EQ(Host.Messages, (QStringList{down, strVOICE_SERVER_AVAILABLE_MSG}));
    EXPECT_EQ(Voice.Stage(), vpsNone);
    // Down while a greeting runs: told at once.
    Voice.StartTrackingDecisionMaker(&Call);
    Voice.ProcessVoiceServerStatus(VoiceStatus(false));
    // The third message is the new outage. The server's return ended the earlier one, so this
    // outage is told again.
    EXPECT_EQ(Host.Messages.size(), 3);
}

struct FailureCase {
    const char* Step;
    // Selects the failing step: 1 allocate, 2 transfer, 3 play, 4 deallocate. For the last two it
    // is not the real id, since play is sent as id 4 and deallocate as id 3.
    int32_t InvokeId;
    QString Reason;
    // ProcessRequestFailure replaces the server's reason in the caller's string with this text. It
    // is empty for a failed deallocation, which the user is not told about.
    QString Shown;
    // A failure after the port was allocated sends a deallocation. A refused allocation has no
    // port to return, and a failed deallocation is not tried again.
    QStringList Requests;
};

TEST_F(VoiceFixture, RefusalsAreExplainedAndGiveThePortBack) {
    const QString due = strUNABLE_TO_PLAY_GREETING_ERROR + strDUE_TO_REASON;
    const std::vector<FailureCase> cases = {
        {"allocate, no devices",
         1,
         strNO_SERVICE_Q_DEVICES_AVAILABLE,
         due + strVOICE_PORT_ALLOCATION_ERROR + "\r\n" + "No more Voice Server devices available.",
         {}},
        {"allocate, no reason", 1, "", due + strVOICE_PORT_ALLOCATION_ERROR, {}},
        {"transfer", 2, "Busy", due + strVOICE_PORT_START_CONFERENCE_ERROR + "\r\nBusy", {"deallocate 7001"}},
        {"play, no reason", 3, "", strUNABLE_TO_PLAY_GREETING_ERROR, {"deallocate 7001"}},
        {"play",
         3,
         "Busy",
         strUNABLE_TO_PLAY_GREETING_ERROR + strDUE_TO_REASON + "\r\nBusy",
         {"deallocate 7001"}},
        {"deallocate", 4, "Busy", "", {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Step);
        // A new host and voice processing for each case make the ids start at 1 again.
        FakeVoiceHost host;
        TVoiceProcessing voice(host);
        voice.ProcessVoiceServerStatus(VoiceStatus(true));
        TLocalCall call;
        call.CallID = 7;
        call.Category = ICDAC_CATEGORY_ICD;
        call.SetCallType(ICDAC_TYPE_INBOUND);
        call.SetCallStatus(ICDAC_STATUS_ALERTING);
        call.QueuePhrase = QStringLiteral("PH1");
        voice.StartTrackingDecisionMaker(&call);
        call.SetCallStatus(ICDAC_STATUS_CONNECTED);
        voice.PlayPhraseDecisionMaker(&call);                     // allocate: id 1
        if (c.InvokeId >= 2) voice.ProcessRequestConfirmation(1); // transfer: id 2
        if (c.InvokeId == 3) {
            // Skip straight to the play: conference settled.
            TLocalCall other;
            other.CallID = 8;
            other.SetCallStatus(ICDAC_STATUS_CONNECTED);
            other.SetInConference(true);
            call.SetLinkedCall(&other);
            host.Conference = &other;
            voice.PlayPhraseDecisionMaker(&call); // conference: id 3
            // With both calls connected and in the conference, the next call sends the phrase.
            call.SetInConference(true);
            voice.PlayPhraseDecisionMaker(&call); // play: id 4
            const qsizetype before = host.Requests.size();
            QString reason = c.Reason;
            EXPECT_TRUE(voice.ProcessRequestFailure(4, reason));
            EXPECT_EQ(reason, c.Shown);
            EXPECT_EQ(host.Requests.mid(before), c.Requests);
            EXPECT_EQ(voice.Stage(), vpsFailure);
            // The other call ends with this block while the tracked one lives on, so the link is
            // removed before it would point to a destroyed object.
            call.SetLinkedCall(nullptr);
            continue;
        }
        if (c.InvokeId == 4) {
            call.SetCallStatus(ICDAC_STATUS_FINISH);
            voice.StopTrackingDecisionMaker(&call); // deallocate: id 3
        }
        // Allocate and transfer were sent before the call ended, which makes the deallocation the
        // third request.
        const int32_t id = c.InvokeId == 4 ? 3 : c.InvokeId;
        const qsizetype before = host.Requests.size();
        QString reason = c.Reason;
        EXPECT_TRUE(voice.ProcessRequestFailure(id, reason));
        EXPECT_EQ(reason, c.Shown);
        EXPECT_EQ(host.Requests.mid(before), c.Requests);
        EXPECT_EQ(voice.Stage(), vpsFailure);
        QString other = QStringLiteral("x");
        // An id that is not the voice processing's own returns false and leaves the text alone, so
        // the caller can handle the failure elsewhere.
        EXPECT_FALSE(voice.ProcessRequestFailure(99, other));
        EXPECT_EQ(other, "x");
    }
}

TEST_F(VoiceFixture, AnUnsendableStepFailsWithItsMessage) {
    Voice.ProcessVoiceServerStatus(VoiceStatus(true));
    Voice.StartTrackingDecisionMaker(&Call);
    Call.SetCallStatus(ICDAC_STATUS_CONNECTED);
    // Set only now because tracking sends no request; the allocation is the first that can be
    // refused.
    Host.Refuse = true;
    Voice.PlayPhraseDecisionMaker(&Call);
    EXPECT_EQ(Voice.Stage(), vpsFailure);
    EXPECT_EQ(Host.Messages, QStringList{Greeting(strVOICE_PORT_ALLOCATION_ERROR)});
    // Kept until the call ends, so that no other call is greeted meanwhile.
    EXPECT_EQ(Voice.TrackingCall(), &Call);
}

TEST_F(VoiceFixture, AnAllocationWithoutPortNumbersFailsToStartTheConference) {
    Voice.ProcessVoiceServerStatus(VoiceStatus(true));
    Voice.StartTrackingDecisionMaker(&Call);
    Call.SetCallStatus(ICDAC_STATUS_CONNECTED);
    Voice.PlayPhraseDecisionMaker(&Call);
    // "n/a" contains no digit, so nothing usable is left of the DDI. The port is read when the
    // allocation is confirmed, which is why the change still takes effect after the request.
    Host.PortDDI = QStringLiteral("n/a");
    // The result only says that the id belonged to the voice processing; it is true although the
    // next step failed.
    EXPECT_TRUE(Voice.ProcessRequestConfirmation(1));
    EXPECT_EQ(Voice.Stage(), vpsFailure);
    EXPECT_EQ(Host.Messages, QStringList{Greeting(strVOICE_PORT_START_CONFERENCE_ERROR)});
    // The port had already been allocated, so it is returned under its DN, which is still usable.
    EXPECT_EQ(Host.Requests.last(), "deallocate 7001");
}

} // namespace
