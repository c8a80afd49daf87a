// The operator's contact, directory-group and preference requests, checked against what the simulated CT
// server received.

#include "CallRequestsTestSupport.h"
#include "RuntimeTestSupport.h"
#include "support/FakePreferenceLogin.h"

#include "call_handling/ContactRequests.h"
#include "core/StringConstants.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "cti/OnDemandBLF.h"
#include "presence/ContactNumberDetails.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "settings/DBUserPreferences.h"
#include "support/FakeLinks.h"

namespace sessiontest {
namespace {

// Runs the operator's requests and compares the records a simulated CT server received with what
// each case should send. Most tests log in, work through a table of cases, send a marker request
// and wait until the server has it, so that a case expected to send nothing is proved by the
// missing record. The numbers below are the message types by which the received records are picked
// out. The deferred save, the colour flags and the group allocations are checked without comparing
// received records: by a manual clock, by return values and by the trace.
constexpr uint16_t kAmendContactItem = 172;
constexpr uint16_t kDeleteContactItem = 173;
constexpr uint16_t kAmendContactNumber = 56;
constexpr uint16_t kDeleteContactNumber = 57;
constexpr uint16_t kAmendContactInformation = 58;
constexpr uint16_t kDeleteContactInformation = 59;
constexpr uint16_t kDeleteContactDetails = 55;
constexpr uint16_t kAmendDirGroupNumber = 111;
constexpr uint16_t kAmendUserPreferences = 646;
constexpr uint16_t kDeleteUserPreferences = 647;

// The six texts all differ, so two fields swapped on the way to the server's record would show in
// the comparison.
TICDUserPreferencesDetails PreferenceRecord() {
    TICDUserPreferencesDetails record;
    record.PKID = "PK7";
    record.User_Unique = "AG0001";
    record.User_Type = "Qel";
    record.Data_Unique = "ALL";
    record.Data_Type = "PREFS";
    record.Data_Value = "<Prefs a=\"1\"/>";
    return record;
}

// A later request the tests send last: once the server has it, every request before it has arrived.
void SendMarker() {
    // This message type is kept for the marker. The tests wait for the first one received, so a
    // test that sent such a request for its own purpose, or sent the marker earlier, would stop
    // waiting too soon.
    GP_DeleteUserPreferences("MARK", "AG0001", "ALL");
}

// The preference record goes out with its six texts in order; a refusal ends the wait without a message,
// silence ends it on time-out with one.
TEST_F(CallRequestsFlow, UserPreferencesAreStoredAndAnsweredRefusedOrTimedOut) {
    // The fault applies to the first amend only; the second one in this test is answered normally.
    StartLoggedIn({Fault(kAmendUserPreferences, "refuse", true)});
    if (IsSkipped()) return;

    // The first request is refused: the failure report ends the wait, nothing is shown.
    EXPECT_FALSE(GP_UpdateUserPreferences(G_InvokeIDs->UpdateUserPreferences, PreferenceRecord(), true));
    // The wait must use up the failure flag. Left set, it would end the next request's wait at
    // once, although that request is confirmed.
    EXPECT_FALSE(G_InvokeIDs->RequestFailed);
    EXPECT_FALSE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));

    // The second is confirmed.
    EXPECT_TRUE(GP_UpdateUserPreferences(G_InvokeIDs->UpdateUserPreferences, PreferenceRecord(), true));
    // A confirmed request has its invoke id set back to zero, which is how the waiting code knows
    // that the answer is in.
    EXPECT_EQ(G_InvokeIDs->UpdateUserPreferences, 0);
    const auto sent = Received<TUserPreferencesRecord>(kAmendUserPreferences);
    // Both requests reached the server, the refused one too. The test stops here on any other
    // count because the next check reads the second record.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(QStringList({sent[1].PKID, sent[1].OwnerReference, sent[1].OwnerKind, sent[1].DataReference,
                           sent[1].DataType, sent[1].DataValue}),
              QStringList({"PK7", "AG0001", "Qel", "ALL", "PREFS", "<Prefs a=\"1\"/>"}));
    // The record's quotes are escaped in the trace field, which stays one field of its line.
    EXPECT_TRUE(Traced("\"GP_UpdateUserPreferences\",\"AmendUserPreferences(PK7,AG0001,Qel,ALL,PREFS,<Prefs "
                       "a=\\\"1\\\"/>)\""));

    // Not connected to the publisher: nothing goes.
    {
        // This connection replaces the usual one only until the block closes, so the marker
        // further down is sent after the usual connection is back.
        SettableConnection subscriberOnly;
        subscriberOnly.Publisher = false;
        TScopedService<ICallsConnection> scope(&subscriberOnly);
        EXPECT_FALSE(GP_UpdateUserPreferences(G_InvokeIDs->UpdateUserPreferences, PreferenceRecord(), true));
    }
    EXPECT_TRUE(
        Traced("\"GP_UpdateUserPreferences\",\"Trying to update user preference record [PREFS] whilst "
               "not connected to publisher, aborting.\""));
    // Waiting for an amend that should not come would prove nothing. Once the marker is in, an
    // amend sent before it would be in as well, so a count still at two shows that the aborted
    // update sent nothing.
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    EXPECT_EQ(Received<TUserPreferencesRecord>(kAmendUserPreferences).size(), 2u);
}

// The deferred save of the preferences on the runtime events thread, driven by a manual clock.
class DelayedPreferenceSave : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The tests run the thread's events themselves, through After, so that each one runs at a
        // known reading of the manual clock.
        Thread = GP_CreateRuntimeEventsThread(false);
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_DBUserPreferences->Modified = true;
        // Each save asks first whether the operator is logged in.
        Login.LoggedInFn = [this] {
            // A save is counted by the login question it opens with. The answer is no, so the
            // count is of saves begun, not of records stored.
            ++Saves;
            return false;
        };
    }
    // Moves the clock on and runs what is due by then.
    void After(uint64_t ms) {
        // The clock moves first, then the queue is read afresh in each round, because running one
        // event may change what is queued. An event due exactly now is run; only a later one ends
        // the loop. The assertion leaves the method if an event could not be run, which keeps the
        // loop from going round for ever.
        Clock.Advance(ms);
        while (true) {
            const auto items = Thread->Events().ItemsInOrder();
            if (items.empty() || items.front()->RunAt() > Now()) break;
            ASSERT_TRUE(Thread->ProcessNextEvent(Now()));
        }
    }

    std::shared_ptr<TRuntimeEventsThread> Thread;
    FakePreferenceLogin Login;
    // Declared after Login and so destroyed before it: the service stops pointing at the fake
    // while the fake still exists.
    TScopedService<IPreferenceLogin> LoginScope{&Login};
    int Saves = 0;
};

// Times from the start: the first change at 0 makes the save due at 5000, and the second at 2000
// does not move it. The clock stands at 4999 with nothing saved, and one more millisecond brings
// the save.
TEST_F(DelayedPreferenceSave, TwoChangesAreSavedOnceFiveSecondsAfterTheFirst) {
    TDelayedUserPrefsUpdate update(&Clock);
    update.Queue();
    After(2000);
    update.Queue();
    After(2999);
    EXPECT_EQ(Saves, 0);
    After(1);
    EXPECT_EQ(Saves, 1);
    // This goes to 10000, past 7000, where a save of its own for the second change would have
    // fallen.
    After(5000);
    EXPECT_EQ(Saves, 1) << "the second change is saved with the first";

    // A change after the save starts the next burst.
    update.Queue();
    // The new change was queued at 10000, so its save is due at 15000; the clock now stands one
    // millisecond short of that.
    After(4999);
    EXPECT_EQ(Saves, 1);
    After(1);
    EXPECT_EQ(Saves, 2);
}

TEST_F(CallRequestsFlow, AnUnansweredRequestTimesOutWithTheOperatorsMessage) {
    StartLoggedIn();
    if (IsSkipped()) return;
    // No request was sent under this number, so no answer can clear it and the wait has to run
    // out.
    int32_t invokeId = 42;
    EXPECT_FALSE(GP_ServerProcessedRequest(invokeId, true, 5, &Clock));
    EXPECT_TRUE(Traced("\"GP_ServerProcessedRequest\",\"ICDEC_TIMEOUT\",\"Invoke: 42\""));
    EXPECT_TRUE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));

    // The dialog of the first time-out is still recorded. Without clearing it, the check that the
    // second one shows nothing would fail.
    UI.ClearCalls();
    // Several requests can be waited for together. They time out as one, with a single trace entry
    // that lists the ids still open.
    QList<int32_t> pending{5, 9};
    EXPECT_FALSE(GP_ServerProcessedRequest(pending, false, 60, &Clock));
    EXPECT_TRUE(Traced("\"GP_ServerProcessedRequest\",\"ICDEC_TIMEOUT\",\"Invokes: 5,9\""));
    EXPECT_FALSE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));

    // A failure reported while waiting ends the wait at once, without a message, and is used up.
    G_InvokeIDs->RequestFailed = true;
    // Zero means nothing is left to wait for, so only the failure flag can make the next call
    // return false. The same call repeated at the end succeeds, which shows that the flag was used
    // up.
    invokeId = 0;
    EXPECT_FALSE(GP_ServerProcessedRequest(invokeId, true, 5, &Clock));
    EXPECT_FALSE(G_InvokeIDs->RequestFailed);
    EXPECT_FALSE(DialogShown(strSERVER_UNABLE_TO_PROCESS_UPDATE));
    EXPECT_TRUE(GP_ServerProcessedRequest(invokeId, true, 5, &Clock));
}

// One contact item brought to a value and sequence.
struct PropertyCase {
    const char* Name;
    QString ContactRef;
    QString Value;
    // When false, a null item is passed, meaning that the contact has no such item yet, and Item
    // is ignored.
    bool HasItem;
    TStoredContactItem Item;
    int32_t Sequence;
    // True also when there was nothing to send, as for an unchanged or a read-only item. In this
    // table only the missing contact reference gives false.
    bool Result;
    uint16_t Sent; // 0: nothing
};

TEST_F(CallRequestsFlow, AContactItemIsAddedAmendedDeletedOrLeftAlone) {
    StartLoggedIn();
    if (IsSkipped()) return;
    // The cases are measured against this item, with value golf at sequence 2. Sending golf with
    // sequence 2 changes nothing, while either a different value or sequence 3 is enough for an
    // amend.
    const TStoredContactItem stored{"IT1", "golf", 2, false, "KW"};
    TStoredContactItem readOnly = stored;
    readOnly.ReadOnly = true;
    const std::vector<PropertyCase> cases{
        {"new value", "C1", "tennis", false, {}, 1, true, kAmendContactItem},
        {"unchanged", "C1", "golf", true, stored, 2, true, 0},
        {"new sequence", "C1", "golf", true, stored, 3, true, kAmendContactItem},
        {"new value of an item", "C1", "chess", true, stored, 2, true, kAmendContactItem},
        {"emptied", "C1", "", true, stored, 2, true, kDeleteContactItem},
        {"read-only", "C1", "chess", true, readOnly, 2, true, 0},
        {"empty and no item", "C1", "", false, {}, 1, true, 0},
        {"no contact", "", "chess", false, {}, 1, false, 0},
    };
    std::vector<uint16_t> expected;
    for (const PropertyCase& c : cases) {
        // A new list for each case, so its size tells whether this case sent a request: one invoke
        // id if it did, none if not.
        QList<int32_t> pending;
        EXPECT_EQ(GP_SendPropertyToServer(pending, c.ContactRef, c.Value, c.HasItem ? &c.Item : nullptr,
                                          c.Sequence, "KW"),
                  c.Result)
            << c.Name;
        EXPECT_EQ(pending.size(), c.Sent ? 1 : 0) << c.Name;
        if (c.Sent) expected.push_back(c.Sent);
    }
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    // The order counts as well as the number: three amends, for the new value, the new sequence
    // and the changed value, and then the delete for the emptied one.
    EXPECT_EQ(ReceivedOf({kAmendContactItem, kDeleteContactItem}), expected);
    const auto amended = Received<TContactItemRecord>(kAmendContactItem);
    ASSERT_EQ(amended.size(), 3u);
    EXPECT_EQ(
        QStringList({amended[0].ItemRef, amended[0].ContactRef, amended[0].PropertyRef, amended[0].Value}),
        QStringList({"", "C1", "KW", "tennis"}));
    // The second amend comes from the new sequence case, since the unchanged case before it sent
    // nothing. It names the stored item, where the first amend had an empty item reference because
    // the item was new.
    EXPECT_EQ(amended[1].ItemRef, "IT1");
    EXPECT_EQ(amended[1].Sequence, 3);
    EXPECT_EQ(Received<TDeleteContactItemRecord>(kDeleteContactItem).at(0).ItemRef, "IT1");
    EXPECT_TRUE(Traced("\"GP_SendPropertyToServer\",\"Item read Only:KW\""));
}

struct NumberCase {
    const char* Name;
    // Sends the number even when it and its RID equal the stored row.
    bool Force;
    int32_t Type;
    QString Number;
    QString RID;
    bool HasRow;
    QStringList ReadOnly; // the contact's read-only fields; empty: no contact
    uint16_t Sent;
    // Zero when none of the three lists may receive an invoke id.
    char List; // 'a' added, 'm' amended, 'd' deleted
};

TEST_F(CallRequestsFlow, AContactNumberIsAddedAmendedDeletedOrLeftAlone) {
    StartLoggedIn();
    if (IsSkipped()) return;
    // The stored row has number 2001 and RID R1. A case with both the same sends nothing unless
    // forced; a different RID alone is enough for an amend.
    const TStoredContactNumber row{"N1", "2001", "R1", "ICD"};
    // A read-only field blocks only the number types it belongs to. MOBLE is the key of type 3, so
    // it stops 07711 there but lets the extension, type 1, change to 2002. For the extension it is
    // a read-only RID that stops the change.
    const std::vector<NumberCase> cases{
        {"new number", false, 3, "07700", "", false, {}, kAmendContactNumber, 'a'},
        {"unchanged", false, 3, "2001", "R1", true, {}, 0, 0},
        {"other RID", false, 3, "2001", "R2", true, {}, kAmendContactNumber, 'm'},
        {"forced", true, 3, "2001", "R1", true, {}, kAmendContactNumber, 'm'},
        {"emptied", false, 3, "", "R1", true, {}, kDeleteContactNumber, 'd'},
        {"read-only type", false, 3, "07711", "", true, {"MOBLE"}, 0, 0},
        {"read-only RID of the extension", false, 1, "2002", "", true, {"RID"}, 0, 0},
        {"extension with other fields read-only",
         false,
         1,
         "2002",
         "",
         true,
         {"MOBLE"},
         kAmendContactNumber,
         'm'},
    };
    std::vector<uint16_t> expected;
    for (const NumberCase& c : cases) {
        QList<int32_t> added, amended, deleted;
        TContactFieldAccess contact{c.ReadOnly};
        // The result is true in every case, those that send nothing included, so only the lists
        // and the server's records tell the cases apart.
        EXPECT_TRUE(GP_SendNumberToServer({added, amended, deleted}, c.Force, c.Type, "RRG1", c.RID, c.Number,
                                          c.HasRow ? &row : nullptr, "C1",
                                          c.ReadOnly.isEmpty() ? nullptr : &contact))
            << c.Name;
        EXPECT_EQ(added.size(), c.List == 'a' ? 1 : 0) << c.Name;
        EXPECT_EQ(amended.size(), c.List == 'm' ? 1 : 0) << c.Name;
        EXPECT_EQ(deleted.size(), c.List == 'd' ? 1 : 0) << c.Name;
        if (c.Sent) expected.push_back(c.Sent);
    }
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    EXPECT_EQ(ReceivedOf({kAmendContactNumber, kDeleteContactNumber}), expected);
    const auto numbers = Received<TContactNumberRecord>(kAmendContactNumber);
    // The four are the new number, the other RID, the forced one and the extension. The checks
    // below take the first two by position.
    ASSERT_EQ(numbers.size(), 4u);
    // Added: no number reference, no source type; amended: the row's.
    EXPECT_EQ(QStringList({numbers[0].NumberReference, numbers[0].ContactReference, numbers[0].Number,
                           numbers[0].SourceType, numbers[0].ResourceGroupReference}),
              QStringList({"", "C1", "07700", "", "RRG1"}));
    EXPECT_EQ(numbers[0].NumberType, 3);
    EXPECT_EQ(QStringList({numbers[1].NumberReference, numbers[1].SourceType, numbers[1].RID}),
              QStringList({"N1", "ICD", "R2"}));
    EXPECT_EQ(Received<TDeleteByReferenceRecord>(kDeleteContactNumber).at(0).Reference, "N1");
    EXPECT_TRUE(Traced("\"GP_SendNumberToServer\",\"Phone type read only:3\""));
    EXPECT_TRUE(Traced("\"GP_SendNumberToServer\",\"Phone RID read only\""));
    EXPECT_TRUE(Traced("\"GP_SendNumberToServer\",\"Phone type read only:1\""));
}

// A lamp that learned its number's device name writes it back to the contact number on the CT server;
// one the server called invalid is cleared from the row and the cleared id written back. Rows with an id,
// resources of the wrong kind and operators without the right send nothing.
TEST_F(CallRequestsFlow, ALampsResourceIDIsWrittenBackToTheContactNumber) {
    StartLoggedIn();
    if (IsSkipped()) return;
    ASSERT_NE(G_LocalEnvironment, nullptr);
    ASSERT_NE(G_DBUserPreferences, nullptr);
    G_DBUserPreferences->DefaultBLFToLineState = true; // devices, not resources, learn their id
    TCustomContactRepository contact("C7");
    contact.SetRRGRef("RRG2");
    TPhoneDisplayObject phone(&contact, ntINTNL);
    phone.SetNumberRef("N7");
    phone.SetNumber("2044");
    phone.DataSourceType = "ICD";
    TOnDemandBLFDevice device;
    device.RID = "SEP0A";
    // The device and the resource are given the same state, so that only their kind can explain
    // why one is accepted and the other is not.
    device.SetSubscriptionState("Active", "Control");
    TOnDemandBLFResource resource;
    resource.RID = "SEP0B";
    resource.SetSubscriptionState("Active", "Control");
    TOnDemandBLFDevice invalid;
    invalid.SetClearRID(true);
    TContactNumberDetails numbers;

    // The refused attempts come first, while the row has no id. Once an id was learned, the row
    // would turn down a further one for that reason alone and these checks would prove nothing.
    G_LocalEnvironment->SecureDataRight = false;
    numbers.UpdateResourceID(&phone, &device);
    EXPECT_EQ(phone.RID(), "");
    G_LocalEnvironment->SecureDataRight = true;
    numbers.UpdateResourceID(&phone, &resource);
    EXPECT_EQ(phone.RID(), "");
    numbers.UpdateResourceID(&phone, &device);
    EXPECT_EQ(phone.RID(), "SEP0A");
    // Repeats the accepted call. The row's id looks the same either way, so only the count of
    // amends below would show a needless second request.
    numbers.UpdateResourceID(&phone, &device); // the row has its id now
    numbers.UpdateResourceID(&phone, &invalid);
    EXPECT_EQ(phone.RID(), "");
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));

    const auto amends = Received<TContactNumberRecord>(kAmendContactNumber);
    // Five updates, two amends: one for the id learned and one for the id cleared. The missing
    // right, the wrong kind and the repeated device sent nothing.
    ASSERT_EQ(amends.size(), 2u);
    for (const TContactNumberRecord& amend : amends) {
        EXPECT_EQ(QStringList({amend.NumberReference, amend.ContactReference, amend.Number, amend.SourceType,
                               amend.ResourceGroupReference}),
                  QStringList({"N7", "C7", "2044", "ICD", "RRG2"}));
        EXPECT_EQ(amend.NumberType, 1);
    }
    EXPECT_EQ(amends[0].RID, "SEP0A");
    EXPECT_EQ(amends[1].RID, "");
    EXPECT_TRUE(
        Traced(R"x("GP_AutoUpdateResourceID","ICDAmendContactNumber(N7,C7,1,2044,ICD,SEP0A,RRG2)")x"));
    EXPECT_TRUE(Traced(R"("GP_AutoUpdateResourceID","Clearing invalid RID")"));
}

// Where the notes colour goes, with the texts the server receives.
struct InfoCase {
    const char* Name;
    // An empty list is a contact with nothing read-only, which is why no contact at all needs a
    // mark of its own.
    QStringList ReadOnly; // "-": no contact
    bool HasStored;
    // The absent message first, then the notes, each with the colour flag it may carry.
    TStoredContactInformation Stored;
    QString Colour;
    QString Absent;
    QString Notes;
    bool Result;
    uint16_t Sent;
    QString SentAbsent;
    QString SentNotes;
};

// The flag normally leads the notes. With the notes read-only it moves to the absent message: Blue
// with away is sent as {B} away, and the notes stay plain although edited was entered. With the
// absent message read-only the notes take the flag, unless the stored absent message already shows
// that colour: over {G} out, Green sends n and Red sends {R} n.
TEST_F(CallRequestsFlow, TheNotesColourFlagGoesWhereTheSourceAllows) {
    StartLoggedIn();
    if (IsSkipped()) return;
    // A flag already in the notes is replaced, not doubled: {R} x with Default becomes x. Stored
    // {R} x equals Red with x, so nothing goes. Colour names match by exact case, so red gives no
    // flag. With both texts read-only the call fails, and with both emptied the record is deleted.
    const std::vector<InfoCase> cases{
        {"no contact",
         {"-"},
         false,
         {},
         "Red",
         "",
         "call back",
         true,
         kAmendContactInformation,
         "",
         "{R} call back"},
        {"flag taken off",
         {},
         true,
         {"", "{R} x"},
         "Default",
         "",
         "{R} x",
         true,
         kAmendContactInformation,
         "",
         "x"},
        {"colour kept", {}, true, {"", "{R} x"}, "Red", "", "x", true, 0, "", ""},
        {"notes read-only",
         {"NOTES"},
         true,
         {"", "plain"},
         "Blue",
         "away",
         "edited",
         true,
         kAmendContactInformation,
         "{B} away",
         "plain"},
        {"absent read-only, same colour",
         {"ABSENT_MESSAGE"},
         true,
         {"{G} out", ""},
         "Green",
         "",
         "n",
         true,
         kAmendContactInformation,
         "{G} out",
         "n"},
        {"absent read-only, other colour",
         {"ABSENT_MESSAGE"},
         true,
         {"{G} out", ""},
         "Red",
         "",
         "n",
         true,
         kAmendContactInformation,
         "{G} out",
         "{R} n"},
        {"name in another case", {}, false, {}, "red", "", "n", true, kAmendContactInformation, "", "n"},
        {"both read-only", {"NOTES", "ABSENT_MESSAGE"}, true, {"a", "b"}, "Red", "x", "y", false, 0, "", ""},
        {"both emptied", {}, true, {"gone", "{P} old"}, "", "", "", true, kDeleteContactInformation, "", ""},
    };
    std::vector<InfoCase> sent;
    for (const InfoCase& c : cases) {
        // Starts at zero for each case, so any other value afterwards means that a request was
        // sent.
        int32_t invokeId = 0;
        const bool noContact = c.ReadOnly == QStringList{"-"};
        TContactFieldAccess contact{c.ReadOnly};
        EXPECT_EQ(GP_UpdateContactInfo(invokeId, "C1", "INF1", noContact ? nullptr : &contact,
                                       c.HasStored ? &c.Stored : nullptr, c.Colour, c.Absent, c.Notes),
                  c.Result)
            << c.Name;
        EXPECT_EQ(invokeId != 0, c.Sent != 0) << c.Name;
        if (c.Sent) sent.push_back(c);
    }
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    std::vector<uint16_t> types;
    for (const InfoCase& c : sent)
        types.push_back(c.Sent);
    // Stops the test on a mismatch, because the loop below pairs the cases with the received
    // records by position.
    ASSERT_EQ(ReceivedOf({kAmendContactInformation, kDeleteContactInformation}), types);
    const auto amended = Received<TContactInformationRecord>(kAmendContactInformation);
    // Counts amends only. A delete case is skipped without moving it on, since deletes are not in
    // the amended list.
    size_t next = 0;
    for (const InfoCase& c : sent) {
        if (c.Sent != kAmendContactInformation) continue;
        const TContactInformationRecord& record = amended.at(next++);
        EXPECT_EQ(record.AbsentMessage, c.SentAbsent) << c.Name;
        EXPECT_EQ(record.Notes, c.SentNotes) << c.Name;
        EXPECT_EQ(record.InformationReference, "INF1") << c.Name;
    }
    EXPECT_EQ(Received<TDeleteByReferenceRecord>(kDeleteContactInformation).at(0).Reference, "INF1");
}

TEST(ContactColourFlags, FlagsAreStrippedAndNamedExactly) {
    // The colour names are message-table texts, filled when the table's form is made.
    TStringConstantsForm table(nullptr);
    // A flag is one letter in braces at the start of the text, and blanks before and after it go
    // with it. An unclosed brace or two letters are ordinary text and stay.
    const std::vector<std::pair<QString, QString>> strips{
        {"{R}", ""}, {"{R", "{R"}, {"  {G}  word", "word"}, {"plain", "plain"}, {"{RR} x", "{RR} x"}};
    for (const auto& [text, stripped] : strips)
        EXPECT_EQ(GP_StripColourFlag(text), stripped) << text.toStdString();
    EXPECT_EQ(GP_GetColourInd(strVIOLET_COLOUR_TEXT), "{V}");
    EXPECT_EQ(GP_GetColourInd(strDEFAULT_TEXT), "");
    EXPECT_EQ(GP_GetColourInd(""), "");
    EXPECT_EQ(GP_GetNumberTypeKey(3), "MOBLE");
    // A number type without a key gives an empty text instead of failing.
    EXPECT_EQ(GP_GetNumberTypeKey(8), "");
}

// A batch tries the groups in order until one is taken; the number reference goes with the first try only.
TEST_F(CallRequestsFlow, ABatchOfGroupNumbersStopsAtTheFirstThatIsTaken) {
    // Only the first request is refused, so G1 fails, G2 is taken and G3 is not tried.
    StartLoggedIn({Fault(kAmendDirGroupNumber, "refuse", true)});
    if (IsSkipped()) return;
    EXPECT_TRUE(GP_BatchAmendDirGroupNumber(G_InvokeIDs->BatchAmendDirGroupNumber, {"G1", "G2", "G3"}, "GN1",
                                            15, false, true, true, "REM", "C1"));
    const auto sent = Received<TDirectoryGroupNumberRecord>(kAmendDirGroupNumber);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(QStringList({sent[0].GroupNumberRef, sent[0].GroupRef, sent[0].ContactRef, sent[0].BLF}),
              QStringList({"GN1", "G1", "C1", "Y"}));
    EXPECT_EQ(QStringList({sent[1].GroupNumberRef, sent[1].GroupRef}), QStringList({"", "G2"}));

    // Without waiting the first request sent is the one.
    EXPECT_TRUE(GP_BatchAmendDirGroupNumber(G_InvokeIDs->BatchAmendDirGroupNumber, {"G4", "G5"}, "GN2", 15,
                                            false, false, false, "REM", "C1"));
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    // Two requests from the first batch and one from the second. After the marker this count also
    // proves that neither G3 nor G5 was sent.
    ASSERT_EQ(ReceivedOf({kAmendDirGroupNumber}).size(), 3u);
    EXPECT_EQ(Received<TDirectoryGroupNumberRecord>(kAmendDirGroupNumber).at(2).GroupRef, "G4");
}

// Deleting a contact asks first, then asks again when others name it, whose naming items go before it.
TEST_F(CallRequestsFlow, ADeletedContactTakesTheItemsNamingItWithIt) {
    StartLoggedIn();
    if (IsSkipped()) return;
    FakeDirectoryLink directory;
    // Only C9 is named by others, so its deletion has the second question and the two naming items
    // to deal with.
    directory.FindAlternatesForListFn = [](const QString& contactRef) {
        return contactRef == "C9" ? QStringList{"ALT1", "ALT2"} : QStringList{};
    };
    TScopedService<IDirectoryLink> scope(&directory);
    constexpr int32_t kNo = 7, kYes = 6;

    // The one answer serves whatever dialogs appear. No ends the deletion at the first question,
    // and Yes further down agrees to both.
    UI.DialogAnswer = kNo;
    EXPECT_EQ(GP_DeleteContactFromServer("C9"), ICDRC_FAILURE);
    UI.DialogAnswer = kYes;
    EXPECT_EQ(GP_DeleteContactFromServer("C9"), ICDRC_SUCCESS);
    EXPECT_EQ(GP_DeleteContactFromServer(""), ICDRC_FAILURE);
    SendMarker();
    ASSERT_TRUE(WaitForReceived(kDeleteUserPreferences, 1));
    // The two naming items go first and the contact last. A single contact delete also shows that
    // the refused call and the one with an empty reference sent nothing.
    EXPECT_EQ(ReceivedOf({kDeleteContactItem, kDeleteContactDetails}),
              (std::vector<uint16_t>{kDeleteContactItem, kDeleteContactItem, kDeleteContactDetails}));
    EXPECT_EQ(Received<TDeleteContactItemRecord>(kDeleteContactItem).at(1).ItemRef, "ALT2");
    EXPECT_EQ(Received<TDeleteByReferenceRecord>(kDeleteContactDetails).at(0).Reference, "C9");
}

// The console's allocations of a group, and this operator's allocation of the group another allocation is
// for.
TEST_F(CallRequestsFlow, GroupAllocationsAreCountedAndMatchedToTheOperator) {
    StartLoggedIn();
    if (IsSkipped()) return;
    const QString me = Agent().ClientReference();
    // With an empty reference, matching an allocation to the operator would mean nothing.
    ASSERT_FALSE(me.isEmpty());
    // Declared before the allocations, which point to its groups, so that it is destroyed after
    // them.
    TDirectoryGroupList groups;
    TDirectoryGroupAllocList allocations;
    for (const char* ref : {"G1", "G2"}) {
        auto* group = new TDirectoryGroup;
        group->Reference = ref;
        groups.Add(ref, group);
    }
    struct {
        const char* Ref;
        const char* Group;
        const char* Type;
        QString User;
    } const rows[]{
        {"A1", "G1", "TRENV", "OTHER"}, {"A2", "G1", "OTHER", me},  {"A3", "G1", "TRENV", me},
        {"A4", "G2", "TRENV", "OTHER"}, {"A5", "G1", "TRENV", "X"},
    };
    for (const auto& row : rows) {
        auto* alloc = new TDirectoryGroupAlloc;
        alloc->AllocationRef = row.Ref;
        alloc->Group = groups.Find(row.Group);
        alloc->AllocationType = row.Type;
        alloc->UserRef = row.User;
        allocations.Add(row.Ref, alloc);
    }
    TDirectoryGroupAllocList* const saved = G_DirectoryGroupAllocList;
    // The global points to a local list from here on and must be put back before the test ends.
    // The checks in between are of the kind that carries on after a failure, so the restoring line
    // is still reached.
    G_DirectoryGroupAllocList = &allocations;
    // A1, A3 and A5 count, whoever they belong to; A2 is for the same group but is not a console
    // allocation.
    EXPECT_EQ(GP_GroupAllocationsCount("G1"), 3);
    EXPECT_EQ(GP_GroupAllocationsCount("G3"), 0);
    // A1 belongs to another user and gives only the group, G1. The operator's console allocation
    // of that group is A3.
    EXPECT_EQ(GP_FindSimilarGroupAllocation("A1"), allocations.Find("A3"));
    EXPECT_EQ(GP_FindSimilarGroupAllocation("A4"), nullptr); // nobody's of G2 is mine
    EXPECT_EQ(GP_FindSimilarGroupAllocation("A2"), nullptr); // not a console allocation
    G_DirectoryGroupAllocList = saved;
    EXPECT_TRUE(Traced("\"GP_FindSimilarGroupAllocation\",\"Allocation must be for group G1\""));
    EXPECT_TRUE(Traced("\"GP_FindSimilarGroupAllocation\",\"Found Allocation ref: A3\""));
    // Without permissions the operator may amend no group.
    EXPECT_FALSE(GP_DirGroupAmendAllowed("G1"));
}

} // namespace
} // namespace sessiontest
