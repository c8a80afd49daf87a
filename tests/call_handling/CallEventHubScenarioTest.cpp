// The simulated server's call-flow scenario through the console core into the call event hub, step by
// step: a call queued, answered on the operator's line, held into the service queue, parked and finished,
// beside a second queued call, with the rows the hub asks for and the model it leaves. The core hands the
// agent's call records to the hub the composition gave it (SetCallsFeature), with no look-up on the way.

#include "CallEventHubFlow.h"

namespace sessiontest {
namespace {

class CallEventHubScenario : public CallEventHubFlow {
protected:
    void PushStep(int index) { Push(Steps.at(index).toObject().value("send").toArray()); }
    QString ParkDescription() {
        QString text;
        Park->GetDescriptionText(text);
        return text;
    }
    // The row changes asked for since the last look.
    QStringList TakeRows() {
        QStringList rows;
        for (const QString& line : std::as_const(Window.Lines))
            if (line.startsWith("current") || line.startsWith("queued")) rows << line;
        Window.Lines.clear();
        return rows;
    }
};

TEST_F(CallEventHubScenario, QueuedAnsweredHeldParkedAndFinished) {
    ASSERT_EQ(Steps.size(), 6);
    // The first step (queues, locations and the operator's phone) was pushed when the fixture logged in.
    TQueueObject* sales = Queues().FindQueue("Q1");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->ExternalPhrase, "PE");
    EXPECT_EQ(Calls().QueueLocations().IndexByRRG("RRG1"), 0);
    EXPECT_EQ(Extension().ActiveLine, Extension().LoggedInLine);
    Window.SelectedQueue = "*";
    Window.Lines.clear();

    // Two calls queue: the first rings once, the second does not; the lower priority number stands first.
    PushStep(1);
    ASSERT_TRUE(WaitFor([&] { return Queues().AllQueues->QueueCalls.Count() == 2; })) << Log();
    EXPECT_EQ(UI.Count("ExecRingTimer"), 1);
    ASSERT_EQ(sales->QueueCalls.Count(), 2);
    EXPECT_EQ(sales->QueueCalls.Items(0)->CallID, 502);
    EXPECT_EQ(Queues().AllQueues->QueueCalls.Items(1)->CallID, 501);
    QString first, second;
    Queues().AllQueues->QueueCalls.Items(0)->GetSortKey(first);
    Queues().AllQueues->QueueCalls.Items(1)->GetSortKey(second);
    EXPECT_LT(first, second);
    TCustomQueueCall* vip = Queues().GetQueuedCall(501);
    EXPECT_EQ(vip->RoutingTag(), "VIP");
    EXPECT_TRUE(vip->PriorityFlagged());
    EXPECT_EQ(vip->QueuedSeconds, 4);
    EXPECT_EQ(vip->QueueColour, sales->Colour.get());
    EXPECT_FALSE(Calls().ActiveCalls(true));
    EXPECT_EQ(TakeRows(), (QStringList{"queued 501 add", "queued 502 add"}));

    // Out of the queue and answered on the logged-in line, where it is the operator's active call.
    PushStep(2);
    ASSERT_TRUE(WaitFor([&] { return Extension().FindCall(501) != nullptr; })) << Log();
    TLocalCall* local = Extension().FindCall(501);
    EXPECT_EQ(Queues().GetQueuedCall(501), nullptr);
    EXPECT_EQ(Queues().AllQueues->QueueCalls.Count(), 1);
    EXPECT_EQ(local->Line, Extension().LoggedInLine);
    EXPECT_EQ(Extension().ActiveDDID, "2001");
    EXPECT_EQ(local->Line->LineCalls, std::vector<TLocalCall*>{local});
    EXPECT_EQ(local->Line->ActiveCall(), local);
    EXPECT_EQ(Extension().CurrentCall, local);
    EXPECT_EQ(local->Status(), ICDAC_STATUS_CONNECTED);
    int32_t status = 0, callType = 0;
    ASSERT_TRUE(Calls().FindCall(501, status, callType));
    EXPECT_EQ(status, ICDAC_STATUS_CONNECTED);
    EXPECT_TRUE(Calls().ActiveCalls(false));
    EXPECT_EQ(TakeRows(), (QStringList{"queued 501 remove", "current 501 add"}));

    // Held into the service queue: the line's call ends, and with a call still waiting the ring starts
    // again at once.
    PushStep(3);
    ASSERT_TRUE(WaitFor([&] { return ServiceCalls().Count() == 1; })) << Log();
    EXPECT_EQ(Extension().FindCall(501), nullptr);
    EXPECT_EQ(Extension().CurrentCall, nullptr);
    EXPECT_EQ(UI.Count("ExecRingTimer"), 2);
    EXPECT_EQ(TakeRows(), QStringList{"current 501 remove"});
    TCustomQueueCall* held = ServiceCalls().Items(0);
    EXPECT_EQ(held->CallReason, "Held");
    EXPECT_EQ(held->InstigatorRef, kOwnReference);
    TServiceQCallFacts facts;
    EXPECT_TRUE(Calls().FindServiceQCall(501, facts));
    ASSERT_NE(MarksOf(501), nullptr);
    EXPECT_TRUE(MarksOf(501)->Displayed);
    EXPECT_FALSE(Calls().ActiveCalls(true));

    // Parked on 7001 by this operator: the park device shows it (with the name the operator may see) and lets
    // it be taken back.
    Env->NameResolvingRight = true;
    PushStep(4);
    ASSERT_TRUE(WaitFor([&] { return Park->IsState(pdsInUseByMe); })) << Log();
    ASSERT_EQ(ServiceCalls().Count(), 1);
    EXPECT_EQ(Park->ParkedCall(), ServiceCalls().FindCall(501));
    EXPECT_TRUE(Park->CanRetrieve());
    EXPECT_EQ(ParkDescription(), "~¬Call From 01234567890¬Call For Bob");

    // Finished: every list empty, every call and its marks gone (ASan checks the rest).
    PushStep(5);
    ASSERT_TRUE(WaitFor([&] {
        return ServiceCalls().Count() == 0 && Queues().AllQueues->QueueCalls.Count() == 0;
    })) << Log();
    EXPECT_EQ(sales->QueueCalls.Count(), 0);
    EXPECT_EQ(Extension().Calls.Count(), 0);
    EXPECT_EQ(Park->ParkedCall(), nullptr);
    EXPECT_TRUE(Park->IsState(pdsFree));
    EXPECT_EQ(ParkDescription(), "~Available¬¬¬");
    EXPECT_EQ(TakeRows(), QStringList{"queued 502 remove"});
    EXPECT_EQ(MarksOf(501), nullptr);
    EXPECT_EQ(MarksOf(502), nullptr);
    EXPECT_TRUE(Messages.Events.empty());

    // Logged out, the model is cleared down for the next login.
    Calls().ClearDownCallModel();
    EXPECT_EQ(Queues().GetCount(), 0);
    EXPECT_EQ(Extension().Lines.GetCount(), 0);
}

} // namespace
} // namespace sessiontest
