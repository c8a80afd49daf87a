// The calls feature's announcements and its own lists: what the call lists subscribe to and what
// automatic answering reads.

#include "call_handling/CallListFeed.h"

#include "CallModelTestSupport.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;

// A subscriber writing down what it was told, into a log shared with the others.
class LoggingSubscriber final : public ICallListObserver {
public:
    LoggingSubscriber(QString name, QStringList& log) : FName(std::move(name)), FLog(log) {}
    void CallAdded(TCallRowList list, int32_t callID) override { Line("add", list, callID); }
    void CallChanged(TCallRowList list, int32_t callID) override { Line("change", list, callID); }
    void CallRemoved(TCallRowList list, int32_t callID) override { Line("remove", list, callID); }
    void CallsReplaced(TCallRowList list, const std::vector<int32_t>& callIDs) override {
        QStringList ids;
        for (const int32_t id : callIDs)
            ids << QString::number(id);
        FLog << QStringLiteral("%1 replace %2 [%3]").arg(FName).arg(int(list)).arg(ids.join(','));
    }
    bool ShowsQueue(const QString& queueRef) const override { return queueRef == ShownQueue; }
    void FeedGone() override { FLog << FName + " gone"; }
    QString ShownQueue;

private:
    void Line(const char* what, TCallRowList list, int32_t callID) {
        FLog << QStringLiteral("%1 %2 %3 %4").arg(FName, what).arg(int(list)).arg(callID);
    }
    QString FName;
    QStringList& FLog;
};

TEST(CallListFeed, TellsEverySubscriberInOrderAndKeepsTheOwnCallsAndTheCallsInProgress) {
    QStringList log;
    LoggingSubscriber first("first", log), second("second", log);
    auto feed = std::make_unique<TCallListFeed>();
    feed->Subscribe(&first);
    feed->Subscribe(&second);
    feed->Subscribe(&first); // once only

    feed->Announce(crlCurrentCalls, 11, crmAdd);
    feed->Announce(crlCurrentCalls, 12, crmAdd);
    feed->Announce(crlCurrentCalls, 11, crmAdd); // listed already: told, not kept twice
    feed->Announce(crlQueuedCalls, 21, crmAdd);  // the queued calls depend on the queue shown: not kept
    feed->Announce(crlCallProgress, 31, crmAdd);
    feed->Announce(crlCurrentCalls, 12, crmRefresh);
    feed->Announce(crlCurrentCalls, 11, crmRemove);
    feed->Announce(crlCurrentCalls, 99, crmRemove); // never listed
    EXPECT_EQ(log.mid(0, 4),
              (QStringList{"first add 0 11", "second add 0 11", "first add 0 12", "second add 0 12"}));
    EXPECT_EQ(log.size(), 16);
    EXPECT_EQ(feed->CurrentCalls(), std::vector<int32_t>{12});
    EXPECT_EQ(feed->ActiveCallCount(), 1);
    EXPECT_EQ(feed->CallsInProgress(), std::vector<int32_t>{31});
    EXPECT_FALSE(feed->Announcing());

    // Another line shown: the own calls are replaced as a whole.
    log.clear();
    feed->Replace(crlCurrentCalls, {41, 42, 41});
    EXPECT_EQ(log, (QStringList{"first replace 0 [41,42,41]", "second replace 0 [41,42,41]"}));
    EXPECT_EQ(feed->CurrentCalls(), (std::vector<int32_t>{41, 42}));

    // A queue's calls are worked out while some subscriber shows that queue.
    second.ShownQueue = "Q2";
    EXPECT_TRUE(feed->ShowsQueue("Q2"));
    EXPECT_FALSE(feed->ShowsQueue("Q1"));

    // The held call display's rows are the calls in progress.
    feed->UpdateHeldCallRow(32, crmAdd);
    feed->UpdateHeldCallRow(31, crmRemove);
    EXPECT_EQ(feed->CallsInProgress(), std::vector<int32_t>{32});

    // An unsubscribed subscriber hears nothing more; the others hear the feature go.
    feed->Unsubscribe(&first);
    log.clear();
    feed->Announce(crlCurrentCalls, 43, crmAdd);
    feed.reset();
    EXPECT_EQ(log, (QStringList{"second add 0 43", "second gone"}));
}

// A subscriber sees the feed announcing while it is told, so that a view holds back what it would work
// out for each row.
TEST(CallListFeed, IsAnnouncingWhileTheSubscribersAreTold) {
    class Probe final : public ICallListObserver {
    public:
        explicit Probe(const TCallListFeed& feed) : FFeed(feed) {}
        void CallAdded(TCallRowList, int32_t) override { Seen = FFeed.Announcing(); }
        void CallChanged(TCallRowList, int32_t) override {}
        void CallRemoved(TCallRowList, int32_t) override {}
        void CallsReplaced(TCallRowList, const std::vector<int32_t>&) override {}
        bool Seen = false;

    private:
        const TCallListFeed& FFeed;
    };
    TCallListFeed feed;
    Probe probe(feed);
    feed.Subscribe(&probe);
    feed.Announce(crlCurrentCalls, 1, crmAdd);
    EXPECT_TRUE(probe.Seen);
    EXPECT_FALSE(feed.Announcing());
    feed.Unsubscribe(&probe);
}

class CallListFeedRows : public CallModelTest {};

// The calls in progress as automatic answering reads them: recalled or not, their recall priority, and
// whether a serial call is under way, from the service queue's calls; a row whose call has gone reads as
// an ordinary row.
TEST_F(CallListFeedRows, CallProgressRowsComeFromTheServiceQueuesCalls) {
    const auto held = [&](int32_t callID, int32_t cause, int32_t category, int32_t priority) {
        auto* call = new TServiceQCall;
        call->CallID = callID;
        call->SetCallCause(cause);
        call->Category = category;
        call->RecallPriority = priority;
        ServiceQueues.ServiceCalls.Insert(call);
        return call;
    };
    held(1, ERC_RECALL, ICDAC_CATEGORY_ICD, 3);
    held(2, ERC_RECALL, ICDAC_CATEGORY_INBOUND, 1);
    held(3, ERC_RECALL, ICDAC_CATEGORY_OUTBOUND, 1); // an outbound call never recalls to the operator
    held(4, 0, ICDAC_CATEGORY_ICD, 1);
    TServiceQCall* serial = held(5, ERC_RECALL, ICDAC_CATEGORY_ICD, 2);
    auto run = std::make_unique<TSerialCall>();
    run->Started = true;
    serial->SerialCall = std::move(run);

    TCallListFeed feed;
    for (const int32_t callID : {2, 1, 3, 4, 5, 6})
        feed.Announce(crlCallProgress, callID, crmAdd);
    const std::vector<TCallProgressRow> rows = feed.CallProgressRows();
    ASSERT_EQ(rows.size(), 6u);
    QStringList seen;
    for (const TCallProgressRow& row : rows)
        seen << QStringLiteral("%1:%2:%3:%4")
                    .arg(row.CallID)
                    .arg(row.Recalled)
                    .arg(row.RecallPriority)
                    .arg(row.OnUnfinishedSerialRun);
    EXPECT_EQ(seen, (QStringList{"2:1:1:0", "1:1:3:0", "3:0:100:0", "4:0:100:0", "5:1:2:1", "6:0:100:0"}));
    ServiceQueues.ServiceCalls.FreeCalls();
}

} // namespace
