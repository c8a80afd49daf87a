// The small session model classes: page responses, refresh times across clock shifts, speed dial
// deletion, forward destinations, the sound player, presence statuses and bound contact lists.

#include "SessionModelTestSupport.h"
#include "support/FakeDownloadServices.h"

#include "platform/fake/RecordingSoundPlayer.h"
#include "session/calls/CustomMediaPlayer.h"
#include "session/calls/ForwardDevice.h"
#include "session/calls/NextRefreshInfo.h"
#include "session/calls/PagingConfiguration.h"
#include "session/calls/XMLMsgPage.h"
#include "session/download/ContactSearchList.h"
#include "session/download/QelPresenceStatus.h"
#include "session/download/SpeedDialSortList.h"
#include "session/threads/TimeThread.h"

#include <QTemporaryDir>

#include <vector>

using namespace sessiontest;

namespace {

// The tests run on MessageTableTest, which fills the message texts before a test and drops them
// after it. The expected English page texts below rely on that, so a test that reads such texts
// has to use this fixture.
class SessionLists : public MessageTableTest {};

TEST_F(SessionLists, PageResponseTextsByReplyType) {
    const struct {
        const char *Type, *Response, *Status;
        bool IsCall;
    } cases[] = {
        {"NOW", "Take call now", "Page Response", true},
        {"CAMPON", "Queue call now", "Page Response", true},
        {"VMAIL", "Send call to voicemail", "Page Response", true},
        {"TEXT", "Running late", "Page Response", false},
        {"TIMEOUT", "Page Timeout", "Page Timeout", false},
        {"DISMISS", "Page Dismissed", "Page Dismissed", false},
        {"RETRACT", "Page Reclaimed", "Page Reclaimed", false},
        {"FAIL", "", "Page Error", false},
        {"now", "", "", false}, // reply kinds are exact
        {"", "", "", false},
    };
    // ReplyText is "Running late" in every case, yet only TEXT returns it as the response, so the
    // other kinds are seen to ignore the free text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        TXMLMsgResponse response;
        response.ReplyType = c.Type;
        response.ReplyText = "Running late";
        QString text;
        response.GetResponseText(text);
        EXPECT_EQ(text, c.Response);
        response.GetStatusText(text);
        EXPECT_EQ(text, c.Status);
        EXPECT_EQ(response.IsCallResponse(), c.IsCall);
        // A reply counts as a response exactly when its response text is not empty. FAIL has the
        // status "Page Error" but an empty response, so it counts as none.
        EXPECT_EQ(response.HasResponse(), QString(c.Response) != "");
        // An error overrides the reply kind: even NOW, which passed the check above with its text,
        // no longer has a response. It is set last because it would upset that check.
        response.PageError = true;
        EXPECT_FALSE(response.HasResponse());
    }

    TXMLMsgResponse empty;
    empty.ReplyType = "TEXT";
    EXPECT_FALSE(empty.HasResponse()); // a text reply without text
}

TEST_F(SessionLists, UrgentPagesAndContentAndClear) {
    TXMLMsgPage page;
    EXPECT_FALSE(page.HasContent());
    // Blanks around the word are ignored, but case and extra words count. The same page is reused,
    // so the flag has to follow the line both up and down: true, true, then false for "Urgent".
    for (const auto& [line, urgent] : std::vector<std::pair<QString, bool>>{
             {"  URGENT  ", true}, {"URGENT", true}, {"Urgent", false}, {"URGENT now", false}, {"", false}}) {
        page.SetLine1(line);
        EXPECT_EQ(page.Urgent(), urgent) << line.toStdString();
    }
    page.SetLine1("");
    page.ClientData = "c";
    EXPECT_TRUE(page.HasContent());
    page.ClientData.clear();
    page.Line4 = "x";
    EXPECT_TRUE(page.HasContent());

    // Fields of both the page and the reply are filled, so that Clear can be seen to reset the one
    // and leave the other. A TransactionRef of -1 is the state of a new response, and Clear must
    // return to it rather than to 0.
    TXMLMsgResponse response;
    EXPECT_EQ(response.TransactionRef, -1);
    response.SetLine1("URGENT");
    response.MessageRef = "M1";
    response.ReplyType = "NOW";
    response.SenderName = "Bob";
    response.TransactionRef = 7;
    response.PageError = true;
    response.Clear();
    EXPECT_EQ(response.ReplyType, "");
    EXPECT_EQ(response.SenderName, "");
    EXPECT_EQ(response.TransactionRef, -1);
    EXPECT_FALSE(response.PageError);
    EXPECT_EQ(response.MessageRef, "M1"); // the page part stays
    EXPECT_TRUE(response.Urgent());
}

TEST_F(SessionLists, RefreshTimeMovesWithTheClockShiftsSinceItWasStored) {
    // The stored time is stamped with the shift in force, and reading it adds the current shift
    // minus the stamp. Starting at -300 shows that the difference counts: with 3300 now, 3300 -
    // (-300) = 3600 turns 01:30 into 02:30, while adding the plain shift would give 02:25.
    G_TimeChangeOffsetSeconds = -300;
    TNextRefreshInfo info;
    const QDateTime at(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC);
    info.SetNextRefresh(at);
    EXPECT_EQ(info.ClockShiftStamp, -300);
    G_TimeChangeOffsetSeconds = -300 + 3600;
    EXPECT_EQ(info.GetNextRefreshTime(), at.addSecs(3600));
    // The shift is now -3900, and -3900 - (-300) = -3600 gives 00:30. The result is again measured
    // from the stored 01:30, not from the 02:30 read before, so reading does not alter what is
    // stored.
    G_TimeChangeOffsetSeconds = -300 - 3600;
    EXPECT_EQ(info.GetNextRefreshTime(), at.addSecs(-3600));
    // The shift is a global that outlives the test, so it is put back to 0 for the tests that
    // follow.
    G_TimeChangeOffsetSeconds = 0;
}

class SpeedDials : public SessionLists {
protected:
    // Enters one dial in the main list under its reference and in three indexes under name,
    // company and number. All four hold the same pointer, so a deletion has to reach each of them.
    // The tests do not delete the returned dial themselves.
    TSpeedDial* Add(const QString& ref, const QString& name, const QString& company, const QString& number) {
        auto* dial = new TSpeedDial;
        dial->Reference = ref;
        dial->Name = name;
        dial->Company = company;
        dial->SetNumber(number);
        List.Add(ref, dial);
        List.LabelIndex->Add(name, dial);
        List.SecondTextIndex->Add(company, dial);
        List.NumberIndex->Add(number, dial);
        return dial;
    }
    // Call this after the Add calls, so that Calls records only what the tested operation tells
    // the view.
    void Watch() {
        View.BeginUpdateFn = [this] { Calls.push_back("begin"); };
        View.EndUpdateFn = [this] { Calls.push_back("end"); };
        View.SetItemCountFn = [this](int32_t n) { Calls.push_back("count " + QString::number(n)); };
        List.SetView(&View);
    }
    FakeSpeedDialView View;
    TSpeedDialSortList List;
    std::vector<QString> Calls;
};

TEST_F(SpeedDials, DeletingOneLeavesEveryIndexAndTellsTheView) {
    Add("SD1", "Alice", "Acme", "2001");
    TSpeedDial* bob = Add("SD2", "Bob", "Acme", "2002");
    Add("SD3", "Carol", "Zeta", "2003");
    Watch();
    // An unknown reference must not even open an update on the view.
    List.DeleteSpeedDial("SD9");
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(List.GetCount(), 3);

    List.DeleteSpeedDial("SD2");
    // The new count has to arrive between begin and end, and once only, although four lists
    // change.
    EXPECT_EQ(Calls, (std::vector<QString>{"begin", "count 2", "end"}));
    for (const TCustomSearchList* index : {static_cast<const TCustomSearchList*>(List.LabelIndex.get()),
                                           static_cast<const TCustomSearchList*>(List.SecondTextIndex.get()),
                                           static_cast<const TCustomSearchList*>(List.NumberIndex.get())}) {
        EXPECT_EQ(index->GetCount(), 2);
        // The search goes by object, since a company key may be shared. The pointer is only
        // compared here, as the dial it pointed to has been deleted from the list.
        EXPECT_EQ(index->IndexOfObject(bob), -1);
    }
    // Alice and Bob share the key "Acme", so removing by key alone could take out the wrong dial.
    // Acme sorts before Zeta, which puts Alice at 0.
    EXPECT_EQ(List.SecondTextIndex->GetItem(0)->Name, "Alice"); // the other "Acme" entry stays

    List.ClearSpeedDials();
    EXPECT_EQ(List.GetCount(), 0);
    EXPECT_EQ(List.NumberIndex->GetCount(), 0);
}

TEST_F(SpeedDials, ANumberIsDialableWhenItKeepsADigit) {
    TSpeedDial dial;
    dial.SetNumber("+44 117");
    EXPECT_TRUE(dial.Dialable());
    dial.SetNumber("reception");
    EXPECT_FALSE(dial.Dialable());
}

TEST_F(SessionLists, ForwardDestinationReportsOnlyChanges) {
    TForwardDevice device;
    int changes = 0;
    device.OnChange = [&](TForwardDevice* d) {
        EXPECT_EQ(d, &device);
        ++changes;
    };
    // Each setter is called twice with the same value, and only the first call of each pair
    // reports, which makes two changes out of four calls.
    device.SetDestination("2001");
    device.SetDestination("2001");
    device.SetDestinationName("Voicemail");
    device.SetDestinationName("Voicemail");
    EXPECT_EQ(changes, 2);
    device.OnChange = nullptr;
    device.SetDestination("2002"); // no handler: still stored
    EXPECT_EQ(device.Destination(), "2002");
}

using RecordingPlayer = platformtest::RecordingSoundPlayer;

TEST_F(SessionLists, SoundPlaysWithoutBlockingUntilItsCompletionCloses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ring = dir.filePath("ring.wav");
    // The file has to exist, because a path that is missing is skipped before the backend is
    // touched, as the first PlaySound shows.
    QFile file(ring);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();

    std::vector<QString> calls;
    // The media player takes ownership, so the raw pointer is valid only inside the block below.
    // The call log is declared outside it because destruction still writes to it.
    auto owned = std::make_unique<RecordingPlayer>(calls);
    RecordingPlayer* player = owned.get();
    {
        TCustomMediaPlayer media(std::move(owned));
        media.PlaySound(dir.filePath("missing.wav"), false);
        EXPECT_TRUE(calls.empty());
        media.PlaySound(ring, false);
        EXPECT_EQ(calls, (std::vector<QString>{"open ring.wav", "play"}));
        EXPECT_TRUE(player->IsPlaying()); // returned while the sound plays
        media.PlaySound(ring, true);      // already playing: nothing
        EXPECT_EQ(calls.size(), 2u);
        // Ends the sound as the backend would. Its completion closes the file, which is why the
        // next PlaySound opens it again instead of being ignored as already playing.
        player->Finish();
        EXPECT_EQ(calls.back(), "close");
        media.PlaySound(ring, true);
        media.PlaySound("", false); // stops the sound playing
        EXPECT_EQ(calls,
                  (std::vector<QString>{"open ring.wav", "play", "close", "open ring.wav", "play", "stop"}));
        media.PlaySound("", false); // nothing playing: nothing more
        EXPECT_EQ(calls.size(), 6u);
    }
    // The sixth and last call inside the block was "stop", so this "close" comes from destroying
    // the player.
    EXPECT_EQ(calls.back(), "close");

    TCustomMediaPlayer silent; // the null backend
    silent.PlaySound(ring, false);
    EXPECT_FALSE(silent.Player()->IsPlaying());
}

TEST_F(SessionLists, FreedPresenceStatusLeavesNoContactPointingAtIt) {
    std::vector<TObject*> cleared;
    // The hook is shared by all statuses and captures a local vector, so it must be reset before
    // the test returns.
    TQelPresenceStatus::ClearUserStatus() = [&](TObject* user) { cleared.push_back(user); };
    TObject a, b;
    {
        TQelPresenceStatus status;
        status.StatusUsers->Add("A", &a);
        status.StatusUsers->Add("B", &b);
    }
    // The users are cleared from the last to the first. They are stack objects, so the status may
    // only report them, not free them.
    EXPECT_EQ(cleared, (std::vector<TObject*>{&b, &a}));
    TQelPresenceStatus::ClearUserStatus() = nullptr;
}

class FakeView : public IContactListView {
public:
    // Compares addresses only, so it can be asked about a list that is being destroyed.
    bool ShowsList(const TContactSearchList* list) const override { return list == Shown; }
    void DetachList() override { Shown = nullptr, ++Detached; }
    const TContactSearchList* Shown = nullptr;
    int Detached = 0;
};

TEST_F(SessionLists, FreedContactListDetachesOnlyTheViewsStillShowingIt) {
    FakeView showing, elsewhere;
    TContactSearchList other;
    {
        TContactSearchList list;
        showing.Shown = &list;
        elsewhere.Shown = &other;
        // Both views are bound, but one has since moved on to another list. The destructor has to
        // ask each view what it shows, or it would blank the wrong one.
        list.BoundViews = {&showing, &elsewhere};
    }
    EXPECT_EQ(showing.Detached, 1);
    EXPECT_EQ(showing.Shown, nullptr);
    EXPECT_EQ(elsewhere.Detached, 0);
    EXPECT_EQ(elsewhere.Shown, &other);
}

TEST_F(SessionLists, PageMessageFreesItsItemsAndLinkedObjectsAreFound) {
    auto message = std::make_unique<TPageMessage>();
    for (int i = 0; i < 3; ++i) {
        auto* item = new TPageMessageItem;
        item->Message = message.get();
        // The message takes ownership of the item here, and the item's Message pointer back to it
        // owns nothing.
        message->MessageItems->AddEntry(QString::number(i), 10 - i, item);
    }
    message.reset(); // ASan reports an item left behind

    TCustomSearchList list;
    TObject q1, q2;
    // Added in reverse order: the list sorts by key, so q2 under "B" ends at 1 and q1 under "A" at
    // 0, whatever the order of adding.
    list.Add("B", &q2);
    list.Add("A", &q1);
    EXPECT_EQ(IndexOfLinkedObject(list, &q2), 1);
    EXPECT_EQ(IndexOfLinkedObject(list, &q1), 0);
    TObject absent;
    EXPECT_EQ(IndexOfLinkedObject(list, &absent), -1);
}

} // namespace
