// The call lists' rules without a window: where rows go, which queued calls the all-queues view leaves
// out, when the last call ends a pending logout, the held calls' recall texts and the restricted logout.

#include "call_handling/CallListRules.h"
#include "core/StringConstants.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Inserts each key where the rule says and returns the resulting order.
QStringList InsertAll(const QStringList& keys) {
    // The list is built one key at a time, so each position is worked out against the keys
    // inserted so far, and the result depends on arrival order only where keys are equal.
    QStringList rows;
    for (const QString& key : keys) {
        const int32_t at =
            GP_InsertPosition(key, int32_t(rows.size()), [&](int32_t i) { return rows.at(i); });
        // A negative position means no row sorts after the key, so it is appended; passing -1 on
        // to insert would not do that.
        if (at < 0)
            rows.append(key);
        else
            rows.insert(at, key);
    }
    return rows;
}

// A queued call's key: priority, "00" urgent page or "01", arrival number.
QString Key(int priority, bool urgent, int arrival) {
    // Fixed-width, zero-padded upper-case hex makes plain text order match numeric order. Key(2,
    // true, 4) gives "020000000004" and Key(2, false, 1) gives "020100000001", so within one
    // priority the urgent page sorts first although it arrived later.
    return QString("%1%2%3")
        .arg(priority, 2, 16, QChar('0'))
        .arg(urgent ? "00" : "01")
        .arg(arrival, 8, 16, QChar('0'))
        .toUpper();
}

TEST(InsertPosition, PlacesRowsByKey) {
    const QStringList three = {Key(1, false, 1), Key(3, false, 2), Key(5, false, 3)};
    struct Case {
        const char* name;
        QString key;
        int32_t expected;
    };
    // The positions refer to the three keys above, with priorities 1, 3 and 5. Priority 2 lands at
    // index 1, in front of priority 3, and priority 9 finds nothing larger and gives -1.
    const std::vector<Case> cases = {
        {"before the first", Key(0, false, 9), 0},
        {"between", Key(2, false, 9), 1},
        {"after the last appends", Key(9, false, 9), -1},
        {"equal key goes before its twin", Key(3, false, 2), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_InsertPosition(c.key, 3, [&](int32_t i) { return three.at(i); }), c.expected) << c.name;
    EXPECT_EQ(GP_InsertPosition(Key(1, false, 1), 0, [](int32_t) { return QString(); }), -1) << "empty list";
}

// The keys go in one by one: the urgent page, fourth to arrive, moves ahead of both waiting
// priority 2 calls, and the last arrival, priority 1, stops behind the earlier priority 1 call
// because its arrival number is higher.
TEST(InsertPosition, OrdersQueuedCallsByPriorityUrgencyThenArrival) {
    const QStringList arrived = {Key(2, false, 1), Key(1, false, 2),    Key(2, false, 3),
                                 Key(2, true, 4),  Key(0x10, false, 5), Key(1, false, 6)};
    const QStringList expected = {Key(1, false, 2), Key(1, false, 6), Key(2, true, 4),
                                  Key(2, false, 1), Key(2, false, 3), Key(0x10, false, 5)};
    EXPECT_EQ(InsertAll(arrived), expected);
}

TEST(QueuedCallsView, AllQueuesLeavesOutOwnServiceQueueCalls) {
    struct Case {
        bool allQueues;
        int32_t status;
        const char* queue;
        bool shown;
    };
    // A call is left out when three things meet: the all-queues view, status 8, and a queue equal
    // to the operator's own service queue "SQ". The first row has all three; each other row breaks
    // one of them and is shown.
    const std::vector<Case> cases = {
        {true, 8, "SQ", false}, {true, 8, "Q1", true}, {false, 8, "SQ", true},
        {true, 1, "SQ", true},  {true, 8, "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_ShownInQueuedCalls(c.allQueues, c.status, c.queue, "SQ"), c.shown)
            << c.allQueues << " " << c.status << " " << c.queue;
    EXPECT_TRUE(GP_ShownInQueuedCalls(true, 8, "", "")) << "no service queue hides nothing";
}

TEST(LastCallLogout, PostsOnceWhenTheLastCallGoes) {
    int rows = 3;
    int posts = 0;
    // The count goes 3, 2, 1, 0, so the third removal posts. The fourth also sees zero rows but
    // removed nothing, which is why the rule needs the removed flag as well as the count.
    for (int removal = 0; removal < 4; ++removal) {
        const bool removed = rows > 0; // the fourth removal finds no row
        if (removed) --rows;
        if (GP_LastCallEndsPendingLogout(removed, rows, true)) ++posts;
    }
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(GP_LastCallEndsPendingLogout(true, 0, false)) << "no logout waits";
}

class RecallText : public ::testing::Test {
protected:
    // The expected texts below are read from the message constants, so this object has to exist
    // before a test body builds its table.
    TStringConstantsForm Texts{nullptr};
};

TEST_F(RecallText, FollowsTheReason) {
    struct Case {
        const char* name;
        TRecallFacts facts;
        QString text;
        QString who;
    };
    // The two numbers differ on purpose, so the expected name or number shows which field was
    // used: 2100 for held and parked calls, 3100 for camp-on, transfer and page replies.
    auto facts = [](QString reason, int32_t cause = -1) {
        TRecallFacts f;
        f.Recall = true;
        f.Reason = std::move(reason);
        f.Cause = cause;
        f.CallForExt = "2100";
        f.XFerToDisplayNo = "3100";
        return f;
    };
    TRecallFacts named = facts("Held");
    named.CallForName = "Ann";
    // The name stays set in this copy, so falling back to 2100 can come only from the switched-off
    // resolving.
    TRecallFacts noResolving = named;
    noResolving.NameResolving = false;
    TRecallFacts campon = facts("Campon");
    campon.UserDisplayCampon = true;
    // Cause 15 is shared with the invalid transfer case; here the reason is empty and the page
    // reply type decides. "VMAIL" turns it into a sending error, while "TEXT" keeps the status
    // text.
    TRecallFacts page = facts("", 15);
    page.PageReplyType = "VMAIL";
    page.PageStatusText = "Voicemail";
    TRecallFacts pageText = facts("", 15);
    pageText.PageReplyType = "TEXT";
    pageText.PageStatusText = "Replied";
    TRecallFacts serialTalking = facts("Serial Call", 17);
    TRecallFacts serialBusy = facts("Serial Call", 3);
    serialBusy.SerialCurrentNumber = "4100";
    // Completion outranks the cause: 17 alone gives no text, but with the completed flag the
    // caption appears. The current number is set, yet no number is shown, unlike in the busy case.
    TRecallFacts serialDone = facts("Serial Call", 17);
    serialDone.SerialCompleted = true;
    serialDone.SerialCurrentNumber = "4100";
    TRecallFacts orphan = facts("Serial Call", 41);
    orphan.OwnSerialCall = false;
    // The same facts with Recall left true give the hold timeout text, so the flag alone blanks
    // the result.
    TRecallFacts notRecall = facts("Held");
    notRecall.Recall = false;

    const std::vector<Case> cases = {
        {"held, no name", facts("Held"), strHOLD_TIMEOUT, "2100"},
        {"held, named", named, strHOLD_TIMEOUT, "Ann"},
        {"held, name resolving off shows the number", noResolving, strHOLD_TIMEOUT, "2100"},
        {"parked", facts("Parked"), strPARK_TIMEOUT, "2100"},
        {"camp-on timed out", facts("Campon"), strCAMPON_TIMEOUT, "3100"},
        {"camp-on the operator watches", campon, strCAMPON_TEXT, "3100"},
        {"transfer busy", facts("Transfer", 3), strBUSY_CAPTION, "3100"},
        {"transfer invalid", facts("Transfer Busy", 15), strINVALID_CAPTION, "3100"},
        {"transfer code failure", facts("Transfer", 39), strFAC_FAILURE_CAPTION, "3100"},
        {"transfer unanswered", facts("Transfer", 16), strNO_REPLY, "3100"},
        {"page reply, sending failed", page, strERROR_SENDING_CALL, "3100"},
        {"page text reply keeps its status", pageText, "Replied", "3100"},
        {"serial call talking: nothing yet", serialTalking, "", ""},
        {"serial call busy", serialBusy, strSERIAL_CALL_CAPTION + " - " + strBUSY_CAPTION, "4100"},
        {"serial call completed", serialDone, strSERIAL_CALL_CAPTION + " - " + strSC_COMPLETED_CAPTION, ""},
        {"another operator's serial call", orphan, strSERIAL_CALL_CAPTION + " - " + strSC_ORPHAN_CALL_CAPTION,
         ""},
        {"other reason", facts("AutoPark"), "", ""},
        {"not a recall", notRecall, "", ""},
    };
    for (const Case& c : cases) {
        const TRecallText text = GP_HeldCallRecallText(c.facts);
        EXPECT_EQ(text.Text, c.text) << c.name;
        EXPECT_EQ(text.Who, c.who) << c.name;
    }
    // If the constants were empty, expected and actual texts could match without proving anything.
    EXPECT_FALSE(strHOLD_TIMEOUT.isEmpty()) << "the message table is loaded";
}

class RestrictedLogout : public ::testing::Test {
protected:
    TStringConstantsForm Texts{nullptr};
};

TEST_F(RestrictedLogout, AsksOrWarnsByKind) {
    TRestrictedLogoutFacts noEvent;
    noEvent.HasQueues = true;
    noEvent.Right = true;
    noEvent.FirstColleagueName = "Bea";
    // The colleague's name is carried over from the copy, so this also shows that unstaffed queues
    // lead to the warning rather than the question.
    TRestrictedLogoutFacts unstaffed = noEvent;
    unstaffed.ColleagueRecordSinceLogin = true;
    unstaffed.UnstaffedQueues = {"Sales", "Help"};

    // Both arrays are indexed by the kind's numeric value, so their order must follow
    // TRestrictedLogoutKind from rlkExit to rlkServerSwitch; a new or moved kind needs the same
    // change here.
    const QString* asks[] = {&strRESTRICTED_EXIT_NOEVENT_MSG, &strRESTRICTED_LOGOUT_NOEVENT_MSG,
                             &strRESTRICTED_UNAVAILABLE_NOEVENT_MSG, &strRESTRICTED_SERVERSWAP_NOEVENT_MSG};
    const QString* warns[] = {&strRESTRICTED_EXIT_MSG, &strRESTRICTED_LOGOUT_MSG,
                              &strRESTRICTED_UNAVAILABLE_MSG, &strRESTRICTED_SERVERSWAP_MSG};
    for (int kind = rlkExit; kind <= rlkServerSwitch; ++kind) {
        const auto k = TRestrictedLogoutKind(kind);
        const TRestrictedLogoutQuestion ask = GP_RestrictedLogoutQuestion(k, noEvent);
        EXPECT_EQ(ask.Form, TRestrictedLogoutQuestion::AskYesNo) << kind;
        EXPECT_EQ(ask.Text, *asks[kind]) << kind;
        EXPECT_TRUE(GP_RestrictedLogoutStops(ask, 7)) << "No stops";
        EXPECT_FALSE(GP_RestrictedLogoutStops(ask, 6)) << "Yes goes on";

        const TRestrictedLogoutQuestion warn = GP_RestrictedLogoutQuestion(k, unstaffed);
        EXPECT_EQ(warn.Form, TRestrictedLogoutQuestion::Warn) << kind;
        // Each unstaffed queue follows the message on a line of its own, indented by two spaces.
        EXPECT_EQ(warn.Text, *warns[kind] + "\r\n  Sales\r\n  Help") << kind;
        EXPECT_TRUE(GP_RestrictedLogoutStops(warn, 1));
    }
    EXPECT_NE(strRESTRICTED_EXIT_MSG, strRESTRICTED_LOGOUT_MSG) << "the kinds are told apart";
}

TEST_F(RestrictedLogout, AsksNothingWithoutCause) {
    TRestrictedLogoutFacts facts;
    facts.HasQueues = true;
    facts.Right = true;
    facts.ColleagueRecordSinceLogin = true;
    EXPECT_EQ(GP_RestrictedLogoutQuestion(rlkLogout, facts).Form, TRestrictedLogoutQuestion::None)
        << "every queue is staffed";
    // A name made up of spaces counts as no colleague, so there is nobody to ask about.
    TRestrictedLogoutFacts blankColleague;
    blankColleague.HasQueues = true;
    blankColleague.Right = true;
    blankColleague.FirstColleagueName = "  ";
    EXPECT_EQ(GP_RestrictedLogoutQuestion(rlkLogout, blankColleague).Form, TRestrictedLogoutQuestion::None);
    // The colleague record is cleared and a real name given, facts that would otherwise lead to
    // the yes/no question, which leaves the missing right as the reason for silence.
    TRestrictedLogoutFacts noRight = facts;
    noRight.Right = false;
    noRight.ColleagueRecordSinceLogin = false;
    noRight.FirstColleagueName = "Bea";
    EXPECT_EQ(GP_RestrictedLogoutQuestion(rlkExit, noRight).Form, TRestrictedLogoutQuestion::None);
    // The right is restored so that having no queues is what suppresses the question.
    TRestrictedLogoutFacts noQueues = noRight;
    noQueues.Right = true;
    noQueues.HasQueues = false;
    EXPECT_EQ(GP_RestrictedLogoutQuestion(rlkExit, noQueues).Form, TRestrictedLogoutQuestion::None);
}

} // namespace
