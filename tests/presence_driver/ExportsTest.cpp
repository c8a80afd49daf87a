// The exports over scriptable clients: result formats, the cache they fill, how long a text result lives,
// and the log procedure.

#include "PresenceDriverTestSupport.h"

#include <stdexcept>
#include <thread>

using namespace presencetest;

namespace {

class ExportsTest : public PresenceDriverTest {
protected:
    void SetUp() override {
        PresenceDriverTest::SetUp();
        UseCommunicator();
        SetRunning(1);
    }
};

} // namespace

TEST_F(ExportsTest, StatusAndNotesFormats) {
    struct Case {
        const char* Address;
        int32_t Status;
        const char* Note;
        const char* StatusAndNotes;
        int32_t StatusResult;
        const char* Notes;
    } cases[] = {
        {"a@example.com", 2, "", "2;", 2, ""},
        // The note keeps its own separators; the console splits at the first.
        {"b@example.com", 2, "a;b", "2;a;b", 2, "a;b"},
        {"c@example.com", 82, "Room 4 ; until 3", "82;Room 4 ; until 3", 82, "Room 4 ; until 3"},
        // The status goes out unsigned.
        {"d@example.com", -5, "x", "4294967291;x", -5, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        AddCommunicatorContact(c.Address, c.Status, c.Note);
        EXPECT_EQ(Text(GetStatusAndNotes(U(c.Address))), c.StatusAndNotes);
        EXPECT_EQ(GetStatus(U(c.Address)), c.StatusResult);
        EXPECT_EQ(Text(GetNotes(U(c.Address))), c.Notes);
    }
    // A contact the client does not know carries the single-contact marker.
    EXPECT_EQ(Text(GetStatusAndNotes(u"nobody@example.com")), "268435453;");
    EXPECT_EQ(GetStatus(u"nobody@example.com"), 0x0FFFFFFD);
    EXPECT_EQ(Text(GetNotes(u"nobody@example.com")), "");
    EXPECT_EQ(CachedContactCount(), 5);
}

TEST_F(ExportsTest, NotSignedInLyncClientFormatsAsTheMarker) {
    UseLync();
    Reload();
    AddLyncContact("ann@example.com", 3500, "note");
    UC->OfficeIntegration->Client->StateValue = 1;
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "268435454;");
    EXPECT_EQ(GetStatus(u"ann@example.com"), 268435454);
    EXPECT_EQ(Text(GetNotes(u"ann@example.com")), "");
}

TEST_F(ExportsTest, NoAddressGivesTheDefaultsAndTouchesNothing) {
    for (const char16_t* address : {static_cast<const char16_t*>(nullptr), u""}) {
        SCOPED_TRACE(address == nullptr ? "nil" : "empty");
        EXPECT_EQ(Text(GetStatusAndNotes(address)), ";");
        EXPECT_EQ(Text(GetNotes(address)), "");
        EXPECT_EQ(Text(GetTooltips(address)), "");
        EXPECT_EQ(Text(GetCustomString(address)), "");
        EXPECT_EQ(Text(GetStatusText(address)), "");
        EXPECT_EQ(Text(GetFriendlyName(address)), "");
        EXPECT_EQ(GetStatus(address), 0);
        EXPECT_EQ(GetStatusDirect(address), 0);
        EXPECT_EQ(GetUserStatus(address), 0);
        EXPECT_EQ(GetCurrentCalendarState(address), 0);
        EXPECT_EQ(GetNextCalendarState(address), 0);
        EXPECT_EQ(GetNextCalendarStateTime(address), -1.0);
        EXPECT_EQ(StartInstantMessage(address), -1);
        EXPECT_EQ(AddToContactList(address), -1);
        EXPECT_EQ(RemoveFromContactList(address), -1);
    }
    EXPECT_EQ(CapturedLog::Lines(), QStringList());
    EXPECT_EQ(Communicator->CreateCalls, 0);
    // Not even the manager was made: counting makes it, empty.
    EXPECT_EQ(CachedContactCount(), 0);
}

TEST_F(ExportsTest, ATextResultLivesUntilTheSameThreadCallsTheSameExportAgain) {
    auto ann = AddCommunicatorContact("ann@example.com", 2, "Ann's note");
    auto bob = AddCommunicatorContact("bob@example.com", 2, "Bob's note");
    bob->Friendly = "Bob";

    const char16_t* notes = GetNotes(u"ann@example.com");
    const char16_t* name = GetFriendlyName(u"bob@example.com");
    // Other exports on this thread, the same export on another thread, and a change of the entry the text
    // came from leave it as it was.
    GetStatusAndNotes(u"bob@example.com");
    std::thread other([] {
        for (int i = 0; i < 20; ++i)
            GetNotes(u"bob@example.com");
    });
    other.join();
    ann->SetProperty(3, "A much longer note that needs another buffer");
    GetStatus(u"ann@example.com");
    EXPECT_EQ(Text(notes), "Ann's note");
    EXPECT_EQ(Text(name), "Bob");

    EXPECT_EQ(Text(GetNotes(u"ann@example.com")), "A much longer note that needs another buffer");
}

TEST_F(ExportsTest, LoggingFollowsTheRegisteredProcedure) {
    GetStatus(u"ann@example.com");
    EXPECT_FALSE(CapturedLog::Lines().isEmpty());

    // A procedure that throws disturbs nothing.
    RegisterLCSLogFunction([](const char16_t*) { throw std::runtime_error("log full"); });
    AddCommunicatorContact("bob@example.com", 10, "busy");
    EXPECT_EQ(Text(GetStatusAndNotes(u"bob@example.com")), "10;busy");
    EXPECT_EQ(Text(GetStatusAndNotes(u"nobody@example.com")), "268435453;");

    // Nil switches logging off.
    RegisterLCSLogFunction(&CapturedLog::Proc);
    RegisterLCSLogFunction(nullptr);
    CapturedLog::Clear();
    GetStatus(u"carol@example.com");
    int32_t values[4] = {0, 0, -1, -1};
    GetWindHandle(&values[0], &values[1], &values[2], &values[3]);
    EXPECT_EQ(CapturedLog::Lines(), QStringList());
}

TEST_F(ExportsTest, UnloadReleasesEveryEntryAndItsClientObjects) {
    auto ann = AddCommunicatorContact("ann@example.com", 2);
    auto bob = AddCommunicatorContact("bob@example.com", 2);
    auto carol = AddCommunicatorContact("carol@example.com", 2);
    for (const char16_t* address :
         {u"ann@example.com", u"Bob@example.com", u"carol@example.com", u"BOB@EXAMPLE.COM"})
        GetStatus(address);
    EXPECT_EQ(CachedContactCount(), 3);
    EXPECT_GT(ann.use_count(), 2);

    Reload();
    // Only the test and the fake messenger's directory hold them now.
    EXPECT_EQ(ann.use_count(), 2);
    EXPECT_EQ(bob.use_count(), 2);
    EXPECT_EQ(carol.use_count(), 2);
    EXPECT_EQ(CachedContactCount(), 0);
}
