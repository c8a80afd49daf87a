// The call list models over a call model of the test's own: rows follow the call handling's row changes
// one by one, queued calls keep their sort order, the all-queues view leaves out the operator's own
// service queue, and the drag rules.

#include "call_lists/CallListModels.h"
#include "call_handling/CallDisplayTexts.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/ServiceQCall.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Answers the models' lookups from a map that the tests fill by hand. It owns none of the calls,
// so a test can drop an entry to play a call that has gone while its row is still listed.
class TestCallSource final : public ICallListSource {
public:
    // The key pairs the list kind with the ID, so a current call and a queued call may share an
    // ID. An unknown pair gives null.
    TCustomCallObject* FindCall(TCallListKind kind, int32_t callID) const override {
        const auto found = Calls.find({kind, callID});
        return found == Calls.end() ? nullptr : found->second;
    }
    TQueuesList* Queues() const override { return QueueList; }
    // Must match the reference SetUp gives the queue named Service; the all-queues view leaves out
    // the calls of this queue.
    QString ServiceQueueRef() const override { return "SQ"; }

    std::map<std::pair<TCallListKind, int32_t>, TCustomCallObject*> Calls;
    TQueuesList* QueueList = nullptr;
};

// Counts what a model told its views.
struct ModelSignals {
    // The spies count from their construction on, so a test makes this before the changes it wants
    // counted.
    explicit ModelSignals(QAbstractItemModel& model)
        : Inserted(&model, &QAbstractItemModel::rowsInserted),
          Removed(&model, &QAbstractItemModel::rowsRemoved),
          Changed(&model, &QAbstractItemModel::dataChanged), Reset(&model, &QAbstractItemModel::modelReset) {}
    QSignalSpy Inserted, Removed, Changed, Reset;
};

class CallListModels : public ::testing::Test {
protected:
    // Makes a current call with the number 3000 + callID (11 reads "3011") and registers it with
    // the source, but adds no row: the test does that with UpdateRow. A second call with the same
    // ID takes over the map entry, while the first object lives on in Owned.
    TLocalCall* Local(int32_t callID, int32_t status) {
        auto call = std::make_unique<TLocalCall>();
        call->CallID = callID;
        call->SetCallStatus(status);
        call->PartyDetails->CLI->SetDetails(QString::number(3000 + callID), QString());
        // The call handling sets the call's texts before it adds or refreshes the row.
        GP_SetCallStatusTexts(*call, {});
        TLocalCall* raw = call.get();
        Source.Calls[{clkCurrentCalls, callID}] = raw;
        Owned.push_back(std::move(call));
        return raw;
    }
    // Puts a call in its queue and in the source without telling any model. The test then adds the
    // row with UpdateRow, rebuilds the view with ShowQueue or redraws counts with RefreshCounts.
    TQueueCall* Queued(int32_t callID, int32_t priority, const QString& queue) {
        auto* call = new TQueueCall; // the queue owns it
        call->CallID = callID;
        call->SetCallStatus(8);
        call->SetPriority(priority);
        call->DestinationUnique = queue;
        EXPECT_TRUE(Queues.AddCall(queue, call));
        Source.Calls[{clkQueueCalls, callID}] = call;
        return call;
    }
    // Reads the IDs through the model's own role in row order, so one comparison checks both which
    // rows exist and how they are sorted.
    QList<int32_t> IDs(const TCallListModel& model) const {
        QList<int32_t> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.data(model.index(row), clrCallID).toInt();
        return ids;
    }
    // The order matters to the queues list tests: below the all-queues row, Q1 lands on row 1, Q2
    // on row 2 and SQ on row 3.
    void SetUp() override {
        Queues.AddQueue("Q1", "Sales", 6, QString(), QString(), QString());
        Queues.AddQueue("Q2", "Help", 11, QString(), QString(), QString());
        Queues.AddQueue("SQ", "Service", 6, QString(), QString(), QString());
        Source.QueueList = &Queues;
    }

    TStringConstantsForm Texts{nullptr};
    TestCallSource Source;
    TQueuesList Queues{nullptr};
    // Keeps the current calls alive for the whole test, since the source holds only raw pointers.
    // Queued calls don't belong here: their queue frees them.
    std::vector<std::unique_ptr<TCustomCallObject>> Owned;
};

TEST_F(CallListModels, CurrentCallRowsChangeOneByOne) {
    TCallListModel model(clkCurrentCalls, Source);
    ModelSignals spies(model);
    Local(11, 1);
    Local(12, 2);
    EXPECT_TRUE(model.UpdateRow(11, crmAdd));
    EXPECT_TRUE(model.UpdateRow(12, crmAdd));
    // UpdateRow returns whether a row really changed. A second add for a listed call is refused
    // and sends no signal, which is why only two insertions are counted below.
    EXPECT_FALSE(model.UpdateRow(12, crmAdd)) << "a call has one row";
    EXPECT_EQ(IDs(model), QList<int32_t>({11, 12})) << "own calls go at the end";
    EXPECT_EQ(spies.Inserted.count(), 2);

    EXPECT_TRUE(model.UpdateRow(12, crmRefresh));
    // Stops the test on a wrong count, because the next line reads the first recorded signal.
    ASSERT_EQ(spies.Changed.count(), 1);
    EXPECT_EQ(spies.Changed.at(0).at(0).value<QModelIndex>().row(), 1) << "only the call's own row";
    EXPECT_FALSE(model.UpdateRow(99, crmRefresh));
    EXPECT_FALSE(model.UpdateRow(99, crmRemove));

    EXPECT_EQ(model.data(model.index(0)).toString(), "3011  " + strRINGING_TEXT);
    EXPECT_EQ(model.data(model.index(1)).toString(), "3012  " + strTALKING_TEXT);

    EXPECT_TRUE(model.UpdateRow(11, crmRemove));
    EXPECT_EQ(IDs(model), QList<int32_t>({12}));
    EXPECT_EQ(spies.Removed.count(), 1);
    EXPECT_EQ(spies.Reset.count(), 0) << "never a reset for a call event";
}

TEST_F(CallListModels, AnOwnCallsRowShowsTheStatusTextTheCallHandlingSet) {
    struct Case {
        const char* Label;
        int32_t Status;
        bool KeyConference;
        int32_t Instance;
        QString Expected;
    };
    const Case cases[] = {
        {"talking", ICDAC_STATUS_CONNECTED, false, 0, strTALKING_TEXT},
        {"conference controller", ICDAC_STATUS_CONNECTED, true, 0, strCONFERENCE_CONTROLLER_TEXT},
        {"a page rings", ICDAC_STATUS_ALERTING, false, ICDAC_INSTANCE_DATA, strPAGING_TEXT},
    };
    for (const Case& c : cases) {
        TLocalCall* call = Local(21, c.Status);
        // Local composed the texts from the status alone. These two fields also decide the text,
        // so it has to be composed again after they are set.
        call->KeyConference = c.KeyConference;
        call->Instance = c.Instance;
        GP_SetCallStatusTexts(*call, {});
        EXPECT_EQ(GP_CallRowText(clkCurrentCalls, *call), "3021  " + c.Expected) << c.Label;
    }
}

TEST_F(CallListModels, ARowWhoseCallHasGoneReadsEmpty) {
    TCallListModel model(clkCurrentCalls, Source);
    Local(21, 2);
    model.UpdateRow(21, crmAdd);
    // Only the lookup fails from here on; Owned still holds the object. The row keeps its ID, so a
    // late removal can still find it, but everything else is looked up and comes back empty.
    Source.Calls.clear(); // freed before its removal came
    EXPECT_EQ(model.data(model.index(0), clrCallID).toInt(), 21);
    EXPECT_FALSE(model.data(model.index(0)).isValid());
    EXPECT_EQ(model.CallAt(0), nullptr);
}

TEST_F(CallListModels, QueuedCallsKeepSortOrder) {
    TQueuedCallsModel model(Source);
    ModelSignals spies(model);
    // A null reference chooses all queues. The spies are already listening, so the check for no
    // resets covers this call too.
    model.ShowQueue(QString());
    // Arrival order 31..35: priority first, then arrival.
    const std::vector<std::pair<int32_t, int32_t>> arrivals = {{31, 5}, {32, 2}, {33, 5}, {34, 0}, {35, 2}};
    for (const auto& [callID, priority] : arrivals) {
        Queued(callID, priority, "Q1");
        EXPECT_TRUE(model.UpdateRow(callID, crmAdd));
    }
    // A lower number sorts higher. 32 goes above 31, 33 to the end, 34 to the top, and 35 behind
    // 32, which has the same priority 2 but came first.
    EXPECT_EQ(IDs(model), QList<int32_t>({34, 32, 35, 31, 33}));
    EXPECT_EQ(spies.Inserted.count(), 5);
    EXPECT_EQ(spies.Reset.count(), 0);
    EXPECT_EQ(model.HeaderText(), strALL_QUEUES_TEXT + " (5)");
}

TEST_F(CallListModels, AllQueuesLeavesOutTheServiceQueue) {
    TQueuedCallsModel model(Source);
    Queued(41, 1, "Q1");
    Queued(42, 1, "SQ");
    Queued(43, 1, "Q2");
    // Fills the rows from calls already queued, with no UpdateRow for them.
    model.ShowQueue(QString());
    EXPECT_EQ(IDs(model), QList<int32_t>({41, 43}));
    Queued(44, 0, "SQ");
    EXPECT_FALSE(model.UpdateRow(44, crmAdd));

    model.ShowQueue("Q2");
    EXPECT_EQ(IDs(model), QList<int32_t>({43}));
    // Call 41 is still known to the source and waiting in Q1; it is refused only because the view
    // now shows Q2.
    EXPECT_FALSE(model.UpdateRow(41, crmAdd)) << "another queue's call";
    EXPECT_TRUE(model.QueueRowsShown("Q2"));
    EXPECT_FALSE(model.QueueRowsShown("Q1"));
    EXPECT_EQ(model.HeaderText(), "Help " + strQUEUE_TEXT + " (1)");

    model.ShowQueue("SQ");
    // 44 was refused as a row earlier but was in its queue all along, so rebuilding the view finds
    // it. Its priority 0 puts it ahead of 42 with 1.
    EXPECT_EQ(IDs(model), QList<int32_t>({44, 42})) << "the service queue's own view shows them";
}

TEST_F(CallListModels, QueuesListKeepsAllQueuesFirst) {
    TQueuesModel model(Source);
    for (int i = 0; i < Queues.GetCount(); ++i)
        model.AddItem(Queues.GetItem(i)->Name, Queues.GetItem(i));
    Queued(51, 1, "Q1");
    Queued(52, 1, "Q1");
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(0)).toString(), strALL_QUEUES_TEXT + " (2)");
    EXPECT_EQ(model.data(model.index(1)).toString(), "Sales (2)");
    EXPECT_EQ(model.data(model.index(2)).toString(), "Help (0)");
    EXPECT_EQ(model.IndexOfObject(Queues.FindQueue("Q2")), 2);
    EXPECT_EQ(model.ObjectAt(0), Queues.AllQueues.get());

    model.DeleteItem(0);
    EXPECT_EQ(model.rowCount(), 4) << "the all-queues row stays";
    // Row 2 is Help; once it goes, the service queue moves up from row 3 to row 2.
    model.DeleteItem(2);
    EXPECT_EQ(model.ReferenceAt(2), "SQ");

    struct Listener final : TQueuesModel::IListener {
        void QueueChosen(const QString& queueRef) override { Chosen << queueRef; }
        QStringList Chosen;
    } listener;
    model.SetListener(&listener);
    model.SetItemIndex(1);
    model.Click();
    model.SetItemIndex(0);
    model.Click();
    // Exactly two entries show that SetItemIndex alone reports nothing and only Click does. The
    // all-queues row reports a null reference, the same value ShowQueue takes for all queues.
    EXPECT_EQ(listener.Chosen, QStringList({"Q1", QString()}));
}

// The queue views take the all-queues row away and put it back first; the chosen queue stays chosen, and
// a queue row deleted by the session never takes the all-queues row with it.
TEST_F(CallListModels, AllQueuesRowComesAndGoesKeepingTheChosenQueue) {
    TQueuesModel model(Source);
    for (int i = 0; i < Queues.GetCount(); ++i)
        model.AddItem(Queues.GetItem(i)->Name, Queues.GetItem(i));
    model.SetItemIndex(2);
    const QString chosen = model.ReferenceAt(2);

    model.RemoveAllQueues();
    model.RemoveAllQueues();
    EXPECT_FALSE(model.AllQueuesShown());
    EXPECT_EQ(model.rowCount(), Queues.GetCount());
    // Help was chosen on row 2 and now sits on row 1, so the index must move with the row for the
    // reference to stay the same.
    EXPECT_EQ(model.ReferenceAt(model.ItemIndex()), chosen);
    model.DeleteItem(model.rowCount() - 1);
    EXPECT_EQ(model.rowCount(), Queues.GetCount() - 1) << "a queue row goes while all queues are away";

    model.InsertAllQueues();
    model.InsertAllQueues();
    // Three queue rows less the deleted one, plus the all-queues row, make 3 again. The session's
    // own queue list still holds all three queues.
    EXPECT_EQ(model.rowCount(), Queues.GetCount()) << "one all-queues row, however often it is put back";
    EXPECT_EQ(model.ObjectAt(0), Queues.AllQueues.get());
    EXPECT_EQ(model.ReferenceAt(model.ItemIndex()), chosen);

    model.SetItemIndex(0);
    model.RemoveAllQueues();
    EXPECT_EQ(model.ItemIndex(), -1) << "all queues chosen leaves nothing chosen once the row is away";
    model.Reset();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.AllQueuesShown());
}

// A count refresh redraws the rows whose count moved, and every row once rows came or went (a row then
// holds another queue than the one last drawn there).
TEST_F(CallListModels, QueueCountRefreshRedrawsTheRowsThatChanged) {
    TQueuesModel model(Source);
    for (int i = 0; i < Queues.GetCount(); ++i)
        model.AddItem(Queues.GetItem(i)->Name, Queues.GetItem(i));
    ModelSignals told(model);
    // Spreads each dataChanged range into single row numbers and then clears the spy, so each
    // check sees only the signals since the last one, in the order they were sent.
    const auto changedRows = [&] {
        QList<int> rows;
        for (const QList<QVariant>& signal : told.Changed)
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row)
                rows << row;
        told.Changed.clear();
        return rows;
    };
    model.RefreshCounts();
    EXPECT_EQ(changedRows(), QList<int>({0, 1, 2, 3})) << "first refresh draws every count";
    model.RefreshCounts();
    EXPECT_EQ(changedRows(), QList<int>()) << "nothing moved";
    Queued(61, 1, "Q2");
    model.RefreshCounts();
    EXPECT_EQ(changedRows(), QList<int>({0, 2})) << "all queues and Help";

    // Sales goes: Help and the service queue move up a row, each now under a row last drawn for another.
    model.DeleteItem(1);
    model.RefreshCounts();
    // Sales had no calls, so the total stays 1, yet row 0 is redrawn too: after a removal no row
    // relies on the count last drawn.
    EXPECT_EQ(changedRows(), QList<int>({0, 1, 2}));
    EXPECT_EQ(model.data(model.index(1)).toString(), "Help (1)");
}

TEST(CallDrag, QueuedCallOntoCurrentCalls) {
    struct Case {
        const char* name;
        // By position: the queue's number, whether the call is available, whether there is a
        // current call, and whether Shift is held. Shift overrides only the current call, not
        // forced delivery.
        TQueuedCallDrag drag;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"no current call", {6, true, false, false}, true},
        {"a current call, no Shift", {6, true, true, false}, false},
        {"a current call, Shift", {6, true, true, true}, true},
        {"forced delivery", {11, true, false, true}, false},
        {"unavailable", {6, false, false, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_QueuedCallDropAllowed(c.drag), c.allowed) << c.name;
}

TEST(CallDrag, CurrentCallOntoAQueue) {
    // The allowed case; each refusal below flips one argument of it.
    EXPECT_TRUE(GP_CurrentCallDropOnQueueAllowed(false, false, true, true, true));
    EXPECT_FALSE(GP_CurrentCallDropOnQueueAllowed(true, false, true, true, true)) << "All Queues refuses";
    EXPECT_FALSE(GP_CurrentCallDropOnQueueAllowed(false, true, true, true, true)) << "a consultation";
    EXPECT_FALSE(GP_CurrentCallDropOnQueueAllowed(false, false, true, false, true)) << "a data call";
    EXPECT_FALSE(GP_CurrentCallDropOnQueueAllowed(false, false, true, true, false)) << "held by the far end";
    // The third argument says whether a call is dragged. When it is false the last two no longer
    // count, though either would refuse a dragged call.
    EXPECT_TRUE(GP_CurrentCallDropOnQueueAllowed(false, false, false, false, false)) << "nothing dragged";
}

} // namespace
