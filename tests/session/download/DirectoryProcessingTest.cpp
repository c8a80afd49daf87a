// The handlers that turn the downloaded contacts, directory groups, group numbers and allocations into the
// session's contact lists and the directory's indexes. Holders are built by hand from the record tables;
// the directory's indexes and view are recording stand-ins.

#include "DownloadTestSupport.h"
#include "contacts/ContactsTestSupport.h"

#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"
#include "session/download/QelPresenceStatus.h"
#include "session/links/PresenceLink.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/MessagePump.h"
#include "session/processing/RecordChangeEvents.h"
#include "settings/PreferenceServices.h"
#include "support/FakeLinks.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace directoryprocessingtest {

using contactstest::RecordingIndex;
using contactstest::RecordingView;
using downloadtest::DownloadGlobals;

using downloadtest::Holder;

// Answers what the handlers ask of the session and notes the calls that would change it. Tests set
// the public switches before a handler runs and compare Calls as a whole.
class DirectoryHost final : public IDownloadProcessingHost {
public:
    // An allocation of type TRENV is the operator's own when it names AG0001; those that name
    // AG0002 belong to somebody else.
    QString ClientReference() override { return QStringLiteral("AG0001"); }
    const TICDDefaultDetails* DefaultDetails() override { return nullptr; }
    bool IsPagingAvailable() override { return PagingAvailable; }
    bool CallParkAvailable() override { return CallPark; }
    bool DecryptWithSessionKey(const QString&, const ISecureStringPtr&, QString&) override { return false; }
    void MakeAgentReadyAfterLogin() override {}
    bool HasRole() override { return true; }
    void AssignDefaultRole() override {}
    bool NativeContacts() override { return Native; }
    bool LoggedIn() override { return true; }
    QString AdministratorMessage() override { return {}; }
    void SetupPermissions() override { Calls << "SetupPermissions"; }
    // The name is filled in either way, but only PG1 counts as found. The change cases delete PG1
    // and PG9 to show that both answers lead to the same calls.
    bool DeletePermissionGroup(const QString& groupRef, QString& name) override {
        Calls << "DeletePermissionGroup(" + groupRef + ")";
        name = "Group " + groupRef;
        return groupRef == "PG1";
    }
    void DownloadUseDeviceNameSetting() override { Calls << "DownloadUseDeviceNameSetting"; }
    void DeleteAgentDetails(const QString& agentRef) override {
        Calls << "DeleteAgentDetails(" + agentRef + ")";
    }

    QStringList Calls;
    // True keeps the directory in memory, false leaves it to the database. Several tests load
    // their records with true and switch to false just before the change they look at.
    bool Native = true;
    bool PagingAvailable = true;
    bool CallPark = false;
};

// The own directory and the filter indexes, each recording what is filed into it; Filings lists every
// filing in order as "index:contact".
class RecordingIndexes final : public IDirectoryIndexes {
public:
    class Index final : public RecordingIndex {
    public:
        Index(QString name, QStringList& filings) : Name(std::move(name)), FFilings(filings) {}
        // The base decides which rows are filed. The size is taken beforehand so that only the
        // entries this call added are logged, and a row the base leaves out gives no line.
        int AddContacts(std::span<TCustomContactRepository* const> rows) override {
            const qsizetype before = Filed.size();
            const int filed = RecordingIndex::AddContacts(rows);
            for (qsizetype i = before; i < Filed.size(); ++i)
                FFilings << Name + ":" + Filed[i]->ContactRef;
            return filed;
        }
        QString Name;

    private:
        // A reference to the one list in RecordingIndexes, so that filings into the own directory
        // and into the filters keep their order among each other.
        QStringList& FFilings;
    };

    // Null stands for an operator without an own directory.
    IContactIndex* OwnDirectory() override { return HasOwn ? &Own : nullptr; }
    // Names follow the order of creation, not the call filter: the first index made is "filter1",
    // whichever filter asked for it.
    std::unique_ptr<IContactIndex> CreateFilterIndex(const QString&) override {
        return std::make_unique<Index>(QStringLiteral("filter%1").arg(++FFilters), Filings);
    }
    // Each row drops its link to this index before Filed is emptied. The other way round there
    // would be no rows left to walk, and they would keep the link.
    void ClearOwnDirectory() override {
        for (TCustomContactRepository* row : Own.Filed)
            std::erase(row->Indexes, &Own);
        Own.Filed.clear();
        Own.NumberRows.clear();
    }
    void SecondarySortsChanged() override {}

    QStringList Filings;
    bool HasOwn = true;
    Index Own{QStringLiteral("own"), Filings};

private:
    int FFilters = 0;
};

// Runs a hook after each redraw it records.
class HookedView final : public RecordingView {
public:
    // The redraw is recorded first, so the hook finds it already in the calls. One test uses the
    // hook to bring in a change while a holder is being walked.
    void RefreshScreen(TCustomContactRepository* row, const QString& column) override {
        RecordingView::RefreshScreen(row, column);
        if (OnRefresh) OnRefresh();
    }
    std::function<void()> OnRefresh;
};

// The tests fill holders with the builders below and pass them straight to a handler of
// Processing, with a null thread for work on the calling thread. The results are then read from
// Lists, Indexes and View.
class DirectoryProcessing : public ::testing::Test {
public: // the change cases' checks read the fixture
    DirectoryProcessing() : IndexesScope(&Indexes), Processing(&Host, Lists) {
        G_ContactRepositoryView = &View;
    }
    // The lists are emptied here while the indexes and the view still exist. The global pointer
    // goes back to null because View ends with the fixture.
    ~DirectoryProcessing() override {
        Lists.Clear();
        G_ContactRepositoryView = nullptr;
    }

    // Like the other builders, this returns a new record that the holder takes over. The tag marks
    // the texts, so a test can tell which of two records for the same contact a text came from.
    static TICDContactDetails* Header(const QString& ref, int32_t type, const QString& tag = {}) {
        auto* r = new TICDContactDetails;
        r->ContactRef = ref;
        r->ContactType = type;
        r->Field3 = "three" + tag;
        // The blanks let a test see the text trimmed: "  four-early " ends up as "four-early" in
        // the row.
        r->Field4 = "  four" + tag + " ";
        r->Field5 = "five" + tag;
        r->Field6 = "six" + tag;
        return r;
    }
    static TICDContactNumber* Number(const QString& ref, const QString& contact, uint16_t type,
                                     const QString& number) {
        auto* r = new TICDContactNumber;
        r->NumberRef = ref;
        r->ContactRef = contact;
        r->NumberType = type;
        r->Number = number;
        // Derived from the reference, so a test can tell which record a phone was made from:
        // "N-mob" gives "RID-N-mob".
        r->RID = "RID-" + ref;
        r->Field5 = "ICD";        // the source type
        r->Field7 = "T" + number; // the technical number
        return r;
    }
    // The type decides where the group goes: empty for an ordinary directory group, "USER" for a
    // personal one, "PAGE" in any case of letters for a page group. The location is read for page
    // groups.
    static TICDDirectoryGroupDetails* Group(const QString& ref, const QString& name, const QString& type,
                                            const QString& location = {}) {
        auto* r = new TICDDirectoryGroupDetails;
        r->GroupRef = ref;
        r->Name = name;
        r->GroupType = type;
        r->Field3 = "about " + name;
        r->Field5 = location;
        return r;
    }
    // BLF is "N" unless a test asks for a lamp; the test that does passes a small "y".
    static TICDDirectoryGroupNumber* GroupNumber(const QString& ref, const QString& contact,
                                                 const QString& group, const QString& blf = "N") {
        auto* r = new TICDDirectoryGroupNumber;
        r->GroupNumberRef = ref;
        r->ContactRef = contact;
        r->GroupRef = group;
        r->BLF = blf;
        return r;
    }
    // The meaning of the allocated reference depends on the type: an operator for TRENV, a call
    // filter for FLTR.
    static TICDDirectoryGroupAllocation* Alloc(const QString& ref, const QString& group, const QString& type,
                                               const QString& allocated) {
        auto* r = new TICDDirectoryGroupAllocation;
        r->AllocationRef = ref;
        r->GroupRef = group;
        r->AllocationType = type;
        r->AllocatedRef = allocated;
        return r;
    }

    // Contacts with an extension each (internal contacts, so the extension is their preferred number).
    void LoadContacts(const QStringList& refs) {
        auto headers = std::make_unique<THolderList<TICDContactDetails>>();
        auto numbers = std::make_unique<THolderList<TICDContactNumber>>();
        for (const QString& ref : refs) {
            headers->Items.emplace_back(Header(ref, 1));
            // The extension ends in the reference's last character: C1 gets N-C1 with 20001 and C2
            // gets 20002. References loaded together should therefore differ in that character.
            numbers->Items.emplace_back(Number("N-" + ref, ref, ntINTNL, "2000" + ref.right(1)));
        }
        // Contacts go in before their numbers, because a number whose contact is not known is
        // dropped.
        Processing.ProcessContactDetails(nullptr, headers.get());
        Processing.ProcessContactNumbers(nullptr, numbers.get());
    }
    // Null when no row is held; it makes none, so the tests can use it to show that a row is
    // missing.
    TCustomContactRepository* Row(const QString& ref) { return Lists.ContactRows.Find(ref); }
    static QStringList Refs(const QList<TCustomContactRepository*>& rows) {
        QStringList refs;
        for (const TCustomContactRepository* row : rows)
            refs << row->ContactRef;
        return refs;
    }

    DownloadGlobals Globals;
    DirectoryHost Host;
    HookedView View;
    RecordingIndexes Indexes;
    // Declared after Indexes, so the registration ends before the object it points to.
    TScopedService<IDirectoryIndexes> IndexesScope;
    TDownloadedLists Lists;
    // Declared after Host and Lists, which it is built on and uses until it is destroyed.
    TDownloadProcessing Processing;
};

// ---- contacts ----

TEST_F(DirectoryProcessing, TheEarliestHeaderOfAContactIsAppliedLastAndOnlyReplacesItsOwnText) {
    auto holder = Holder<TICDContactDetails>({Header("C1", 2, "-early"), Header("C1", 2, "-late")});
    Processing.ProcessContactDetails(nullptr, holder.get());

    ASSERT_EQ(Lists.Contacts.GetCount(), 1);
    TContactDetails* contact = Lists.Contacts.FindContact("C1");
    ASSERT_NE(contact, nullptr);
    // The texts of the record received last (applied first) made the contact; fields 3, 6, 5 in that order.
    EXPECT_EQ(contact->HeaderTexts, (std::array<QString, 3>{"three-late", "six-late", "five-late"}));
    // The record at the front of the holder comes last and replaces only the row's header text,
    // taken from Field4 and trimmed. The contact's three other texts stay those of the "-late"
    // record.
    EXPECT_EQ(contact->Repository->HeaderText, "four-early");
    EXPECT_EQ(contact->Repository->ContactType(), 2);
    EXPECT_EQ(Row("C1"), contact->Repository) << "the row is the session's, found by reference";
    // The handler takes each record out of the holder as it goes, so a full walk leaves it empty.
    EXPECT_TRUE(holder->Items.empty());
}

// A header gives its contact's row the contact type, whether the header makes the row or finds one made
// before (by a contact's notes, say); a header without a type (-1) leaves the row's as it is.
TEST_F(DirectoryProcessing, AHeaderSetsTheContactTypeOfTheRowItMakesOrFinds) {
    struct Case {
        const char* ref;
        int32_t before; // the type of a row made before the header; 0: none made
        int32_t header;
        int32_t expected;
    };
    // A new row takes the header's type, and ends with 0 when the header has -1. OLD-EXT goes from
    // 1 to 2, while OLD-KEPT has 2 and meets -1, so it stays at 2.
    const Case cases[] = {{"NEW-INT", 0, 1, 1}, {"NEW-EXT", 0, 2, 2},   {"NEW-NONE", 0, -1, 0},
                          {"OLD-EXT", 1, 2, 2}, {"OLD-KEPT", 2, -1, 2}, {"OLD-SAME", 1, 1, 1}};
    std::vector<TICDContactDetails*> headers;
    for (const Case& c : cases) {
        // Makes the row before its header arrives, which forces the handler to find it and not
        // make it.
        if (c.before != 0) ASSERT_NE(Lists.ContactRows.GetOrCreate(c.ref, c.before), nullptr);
        headers.push_back(Header(c.ref, c.header));
    }
    auto holder = std::make_unique<THolderList<TICDContactDetails>>();
    for (TICDContactDetails* header : headers)
        holder->Items.emplace_back(header);
    Processing.ProcessContactDetails(nullptr, holder.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        TContactDetails* contact = Lists.Contacts.FindContact(c.ref);
        ASSERT_NE(contact, nullptr);
        // The contact points to the one row held under its reference, also where the row was there
        // first.
        EXPECT_EQ(contact->Repository, Row(c.ref));
        EXPECT_EQ(contact->Repository->ContactType(), c.expected);
    }
}

// Five records come in after extension 20001. Types 0 and 8 have no slot and NOBODY is no contact,
// so three are dropped. The mobile number makes a second phone and N-C1 changes the first to 2099,
// which leaves two phones.
TEST_F(DirectoryProcessing, NumbersFillTheirSlotsAndTheNumberIndex) {
    LoadContacts({"C1"});
    auto holder = Holder<TICDContactNumber>({
        Number("N-bad0", "C1", 0, "555"), Number("N-bad8", "C1", 8, "556"),
        Number("N-stray", "NOBODY", ntMOBLE, "557"), Number("N-mob", "C1", ntMOBLE, "07700 900123"),
        Number("N-C1", "C1", ntINTNL, "2099"), // the extension again, changed
    });
    Processing.ProcessContactNumbers(nullptr, holder.get());

    TCustomContactRepository* row = Row("C1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Phones().Count(), 2) << "types outside 1 to 7 and unknown contacts are dropped";
    ASSERT_NE(row->Phones().Phone(ntMOBLE), nullptr);
    EXPECT_EQ(row->Phones().Phone(ntMOBLE)->RID(), "RID-N-mob");
    // The source type and the technical number each keep their own field, on a new number and on one
    // changed: the technical number is what call details carry and what lets an on-demand lamp watch it.
    for (const auto& [type, techNumber] :
         {std::pair{ntMOBLE, "T07700 900123"}, std::pair{ntINTNL, "T2099"}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(row->Phones().Phone(type)->DataSourceType, "ICD");
        EXPECT_EQ(row->Phones().Phone(type)->TechNumber, techNumber);
    }
    EXPECT_EQ(row->Phones().Phone(ntINTNL)->Number(), "2099");
    // The index returns the very object in the row's slot, so a change made through either is seen
    // by both.
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("07700 900123"), row->Phones().Phone(ntMOBLE));
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("2099"), row->Phones().Phone(ntINTNL));
    // A changed number has to leave the index under its old text before it is filed under the new
    // one, or 20001 would still lead to this phone.
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("20001"), nullptr) << "the old number left the index";
}

// A holder is applied from its last record to its first: the phone the last one makes, an earlier one
// changes, and the indexes hold it once, under its final number.
TEST_F(DirectoryProcessing, ANumberChangedWithinOneHolderIsIndexedOnceUnderItsFinalNumber) {
    auto headers = Holder<TICDContactDetails>({Header("C1", 1), Header("C2", 1)});
    Processing.ProcessContactDetails(nullptr, headers.get());
    auto holder = Holder<TICDContactNumber>({Number("N-C1", "C1", ntINTNL, "2002"),
                                             Number("N-C2", "C2", ntINTNL, "3000"),
                                             Number("N-C1", "C1", ntINTNL, "2001")});
    Processing.ProcessContactNumbers(nullptr, holder.get());

    TPhoneDisplayObject* phone = Row("C1")->Phones().Phone(ntINTNL);
    ASSERT_NE(phone, nullptr);
    // Three records but two phones: N-C1 came twice and the second record changed the phone the
    // first had made.
    EXPECT_EQ(Lists.ContactNumbers.GetCount(), 2);
    EXPECT_EQ(Lists.ContactNumbers.NumberIndex.GetCount(), 2);
    EXPECT_EQ(Lists.ContactNumbers.Find("N-C1"), phone);
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("2002"), phone);
    // 2001 stood at the back of the holder and was applied first. The record at the front then
    // changed the phone to 2002, and the index keeps no trace of the earlier number.
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("2001"), nullptr);
    EXPECT_EQ(Lists.ContactNumbers.FindPhoneByNumber("3000"), Row("C2")->Phones().Phone(ntINTNL));
}

TEST_F(DirectoryProcessing, ADialableNumberMakesAnAllocatedContactSearchable) {
    // An external contact with an extension only has no preferred number: the allocation cannot file it.
    auto headers = Holder<TICDContactDetails>({Header("X1", 2)});
    Processing.ProcessContactDetails(nullptr, headers.get());
    auto extension = Holder<TICDContactNumber>({Number("N-X1", "X1", ntINTNL, "2001")});
    Processing.ProcessContactNumbers(nullptr, extension.get());
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    auto members = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN1", "X1", "G1")});
    Processing.ProcessDirGroupNo(nullptr, members.get());
    // The chain is complete here: X1 is in G1, and G1 is allocated to the operator. Only the
    // missing preferred number keeps X1 out of the own directory.
    auto allocs = Holder<TICDDirectoryGroupAllocation>({Alloc("A1", "G1", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, allocs.get());
    ASSERT_TRUE(Indexes.Filings.isEmpty());

    // The home number makes X1 dialable, so the number handler itself files the contact. No group
    // or allocation has to arrive again for that.
    auto home = Holder<TICDContactNumber>({Number("N-X1h", "X1", ntHOME, "01632 960001")});
    Processing.ProcessContactNumbers(nullptr, home.get());
    EXPECT_EQ(Indexes.Filings, QStringList{"own:X1"});
}

TEST(StripFlag, TakesTheLetterBetweenBracesAtTheStart) {
    struct Case {
        QString Text;
        QChar Flag;
        QString Rest;
    };
    // Blanks before the opening brace and after the closing one are skipped, and the flag comes
    // back as a capital. Without a complete flag the result is a null character and the text keeps
    // even its leading blanks, as "  plain" shows.
    const Case cases[] = {
        {"{r} Call mobile first", 'R', "Call mobile first"},
        {"   {G}Away", 'G', "Away"},
        {"{R}", 'R', ""},
        {"{x}  note", 'X', "note"},
        {"{1} one", '1', "one"},
        {"{r", QChar(), "{r"},
        {"ab", QChar(), "ab"},
        {"  plain", QChar(), "plain"},
        {"(r) not braces", QChar(), "(r) not braces"},
    };
    for (const Case& c : cases) {
        // Copied first, because the function takes the flag out of the string it is given.
        QString text = c.Text;
        EXPECT_EQ(GP_StripFlag(text), c.Flag) << c.Text.toStdString();
        EXPECT_EQ(text, c.Rest) << c.Text.toStdString();
    }
}

TEST(StripColourFlag, TheAbsentMessagesColourWinsAndOtherFlagsGiveNone) {
    struct Case {
        QString Notes, Absent;
        QChar Colour, NotesFlag, AbsentFlag;
        QString NotesAfter, AbsentAfter;
    };
    // R, G, B and T count as colours; X, Z and Q are taken out of the text as flags but give no
    // colour. An absent message's flag wins only when it is a colour: {b} with {x} stays B, while
    // {r} with {G} turns to G.
    const Case cases[] = {
        {"{r} Call mobile first", "", 'R', 'R', QChar(), "Call mobile first", ""},
        {"{r} Call mobile first", "{G} Out", 'G', 'R', 'G', "Call mobile first", "Out"},
        {"{x} hidden", "", QChar(), 'X', QChar(), "hidden", ""},
        {"{b} blue", "{x} not a colour", 'B', 'B', 'X', "blue", "not a colour"},
        {"{Z}", "{q}", QChar(), 'Z', 'Q', "", ""},
        {"ab", "{T} back at 3", 'T', QChar(), 'T', "ab", "back at 3"},
    };
    for (const Case& c : cases) {
        TInfoDetails info;
        info.Notes = c.Notes;
        info.AbsentMessage = c.Absent;
        EXPECT_EQ(GP_StripColourFlag(info), c.Colour)
            << c.Notes.toStdString() << " / " << c.Absent.toStdString();
        // Both flags are kept on their own beside the colour, so a flag that gives no colour can
        // still be read afterwards.
        EXPECT_EQ(info.NotesFlag, c.NotesFlag) << c.Notes.toStdString();
        EXPECT_EQ(info.AbsentFlag, c.AbsentFlag) << c.Absent.toStdString();
        EXPECT_EQ(info.Notes, c.NotesAfter);
        EXPECT_EQ(info.AbsentMessage, c.AbsentAfter);
    }
}

TEST_F(DirectoryProcessing, NotesRedrawTheContactOnlyWhenSomethingShownChanged) {
    LoadContacts({"C1"});
    // The same reference I1 each time, so every step after the first changes notes that are
    // already there.
    const auto info = [](const QString& notes, const QString& absent) {
        auto* r = new TICDContactInformation;
        r->InfoRef = "I1";
        r->ContactRef = "C1";
        r->Notes = notes;
        r->AbsentMessage = absent;
        return Holder<TICDContactInformation>({r});
    };
    struct Step {
        QString Notes, Absent;
        QStringList Redraws;
    };
    // Each step is compared with the state the step before it left, so the order matters. A
    // changed text redraws the icon's column; a changed colour, or a text that goes while the
    // colour stays, redraws the whole row, shown by the empty column name.
    const Step steps[] = {
        {"Back soon", "", {"Refresh(C1;Notes Icon)"}},
        {"Back soon", "", {}},                              // the same again: nothing
        {"{R} Back soon", "", {"Refresh(C1;)"}},            // a colour: the whole row
        {"{R} Back later", "", {"Refresh(C1;Notes Icon)"}}, // same colour, new text: the icon
        {"{R}", "", {"Refresh(C1;)"}},                      // same colour, no text: the whole row
    };
    for (const Step& step : steps) {
        // Cleared before each step, otherwise the redraws of LoadContacts and of earlier steps
        // would count as well.
        View.Clear();
        auto holder = info(step.Notes, step.Absent);
        Processing.ProcessContactInfo(nullptr, holder.get());
        EXPECT_EQ(View.Calls(), step.Redraws) << step.Notes.toStdString();
    }
    TCustomContactRepository* row = Row("C1");
    ASSERT_NE(row->Info, nullptr);
    // The raw text keeps the flag, while the colour taken from it is held apart.
    EXPECT_EQ(row->Info->NotesRaw, "{R}");
    EXPECT_EQ(row->NotesColour, "R");
}

TEST_F(DirectoryProcessing, ItemsAndPropertiesOfKnownContactsAreApplied) {
    auto properties = std::make_unique<THolderList<TContactProperty>>();
    for (const QString& name : {QStringLiteral("LAST_NAME"), QStringLiteral("LAST_NAME")}) {
        auto property = std::make_unique<TContactProperty>();
        property->PropertyRef = "P-LAST";
        property->FieldName = name;
        properties->Items.push_back(std::move(property));
    }
    // Only the record at the front has Field5 filled. The one behind it is applied first and makes
    // the property; the front one then finds the property and does not bring its Field5 along, so
    // the field ends empty.
    properties->Items.front()->Field5 = "kept";
    Processing.ProcessContactProperties(nullptr, properties.get());
    ASSERT_EQ(Lists.ContactProperties.GetCount(), 1);
    EXPECT_EQ(Lists.ContactProperties.Find("P-LAST")->Field5, "") << "the last received is applied first";

    // The property is already in place here. The item names just P-LAST, and the property's field
    // name LAST_NAME is what leads its value to the last name.
    LoadContacts({"C1"});
    const auto item = [](const QString& contact, const QString& value) {
        auto* r = new TContactItem;
        r->ItemRef = "IT-" + contact;
        r->ContactRef = contact;
        r->PropertyRef = "P-LAST";
        r->Value = value;
        r->Sequence = 1;
        return r;
    };
    // One item for a known contact, one without a contact and one for a contact not held. Only the
    // first has a row to write to.
    auto items = Holder<TContactItem>({item("C1", "Lindqvist"), item("", "Nobody"), item("GONE", "Gone")});
    Processing.ProcessContactItemDetails(nullptr, items.get());
    EXPECT_EQ(Row("C1")->Field(cfLastName), "Lindqvist");
    EXPECT_EQ(Lists.ContactRows.GetCount(), 1) << "items of unknown contacts make no rows";
}

// Takes the records over in the order given. It accepts a vector, so a test can build hundreds of
// records in a loop.
template <class T> std::unique_ptr<THolderList<T>> HolderOf(const std::vector<T*>& records) {
    auto holder = std::make_unique<THolderList<T>>();
    for (T* record : records)
        holder->Items.emplace_back(record);
    return holder;
}

// A holder applied on the main thread lets pending events run now and then. A logout among them empties
// the lists under the walk: the walk then leaves the rest of its records alone, touching none of the rows,
// contacts and phones it held, and making no rows of the ended session.
TEST_F(DirectoryProcessing, ALogoutWhileAHolderIsAppliedEndsTheWalk) {
    // The interval is shared by the whole process, so it is saved here and put back at the end of
    // the test.
    const int64_t interval = TMessagePump::IntervalMs;
    TMessagePump::IntervalMs = 0; // the pump turns at every look
    // Enough records for the walk to be still under way when the logout runs; what matters is the
    // part left over after it.
    constexpr int kRecords = 300;
    const auto items = [] {
        std::vector<TContactItem*> records;
        for (int i = 0; i < kRecords; ++i) {
            auto* r = new TContactItem;
            r->ItemRef = QStringLiteral("IT-%1").arg(i);
            // Every item writes to the same row, so a walk that went on after the logout would
            // touch a row that has gone.
            r->ContactRef = "C1";
            r->PropertyRef = "P-LAST";
            r->Value = QStringLiteral("Name %1").arg(i);
            r->Sequence = 1;
            records.push_back(r);
        }
        return std::unique_ptr<TObject>(HolderOf(records));
    };
    const auto numbers = [] {
        std::vector<TICDContactNumber*> records;
        // The types run round from 1 upwards: i = 0 gives type 1, and after kNumberTypeCount
        // records it is 1 again. Type 0, which would be dropped, does not come up.
        for (int i = 0; i < kRecords; ++i)
            records.push_back(Number(QStringLiteral("N%1").arg(i), "C1", uint16_t(1 + i % kNumberTypeCount),
                                     QStringLiteral("3%1").arg(i)));
        return std::unique_ptr<TObject>(HolderOf(records));
    };
    const auto notes = [] {
        std::vector<TICDContactInformation*> records;
        for (int i = 0; i < kRecords; ++i) {
            auto* r = new TICDContactInformation;
            r->InfoRef = QStringLiteral("I%1").arg(i);
            // Each note has a contact of its own, and just C1 is loaded. Notes can make a row for
            // a contact not yet held, so this case shows whether rows appear after the logout.
            r->ContactRef = QStringLiteral("C%1").arg(i);
            r->Notes = QStringLiteral("note %1").arg(i);
            records.push_back(r);
        }
        return std::unique_ptr<TObject>(HolderOf(records));
    };
    const struct {
        const char* Name;
        TRuntimeEventType Kind;
        std::function<std::unique_ptr<TObject>()> Make;
    } cases[] = {{"items", retContactItemDetails, items},
                 {"numbers", retContactNumbers, numbers},
                 {"notes", retContactInfo, notes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The logout of the case before emptied the lists, so property and contact are loaded anew
        // for each case.
        auto properties = std::make_unique<THolderList<TContactProperty>>();
        auto property = std::make_unique<TContactProperty>();
        property->PropertyRef = "P-LAST";
        property->FieldName = "LAST_NAME";
        properties->Items.push_back(std::move(property));
        Processing.ProcessContactProperties(nullptr, properties.get());
        LoadContacts({"C1"});
        ASSERT_NE(Row("C1"), nullptr);
        bool loggedOut = false;
        // Queued on this thread's event loop, so it cannot run before ProcessEvent lets pending
        // events through. That puts the logout in the middle of the walk.
        QTimer::singleShot(0, [&] {
            Processing.ClearLists();
            loggedOut = true;
        });
        TRuntimeEventItem item(c.Kind, 0);
        item.Data = c.Make();
        // A null thread means the holder is applied on this thread, the main one, which is where
        // pending events are let in.
        Processing.ProcessEvent(nullptr, item);
        EXPECT_TRUE(loggedOut);
        // The lists were empty at the logout; a count above 0 would come from records applied
        // after it.
        EXPECT_EQ(Lists.ContactRows.GetCount(), 0) << "rows made after the logout";
        EXPECT_EQ(Lists.Contacts.GetCount(), 0);
    }
    TMessagePump::IntervalMs = interval;
}

TEST_F(DirectoryProcessing, PropertiesAreBoundToTheColumnsOfTheirFieldUntilLogout) {
    // The global points into the lists' own columns, so the lookups below find the columns the
    // handler binds.
    ASSERT_EQ(G_FieldColumns, &Lists.DisplayColumns.FieldColumnList());
    const auto property = [](const QString& ref, const QString& field) {
        auto* r = new TContactProperty;
        r->PropertyRef = ref;
        r->FieldName = field;
        return r;
    };
    // Received first, the alternate first name is applied after the first name itself.
    auto properties =
        Holder<TContactProperty>({property("P4", "ALTERNATE_FIRST_NAME"), property("P1", "first_name"),
                                  property("P2", " Home "), property("P3", "SHOE_SIZE")});
    // The holder is walked from its back: P3, P2, P1 and then P4. Field names are matched without
    // regard to case or blanks around them, so "first_name" and " Home " both find their column.
    Processing.ProcessContactProperties(nullptr, properties.get());

    TDisplayColumn* first = G_FieldColumns->FindColumn("First Name");
    TDisplayColumn* home = G_NumberColumns->FindColumn("Home");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(first->ContactProperty, Lists.ContactProperties.Find("P1"));
    EXPECT_EQ(first->AlternateProperty, Lists.ContactProperties.Find("P4"))
        << "the field columns look their alternate properties up once the list is applied";
    EXPECT_EQ(home->ContactProperty, Lists.ContactProperties.Find("P2")) << "a number column";
    // No property came for this column, so it stays unbound.
    EXPECT_EQ(G_FieldColumns->FindColumn("Last Name")->ContactProperty, nullptr);
    EXPECT_NE(Lists.ContactProperties.Find("P3"), nullptr) << "kept, though no column shows it";

    // The columns themselves outlast the logout, which is why first and home can still be read
    // below; just their links to the properties are taken away.
    Lists.Clear();
    EXPECT_EQ(first->ContactProperty, nullptr) << "no column keeps a property that went";
    EXPECT_EQ(first->AlternateProperty, nullptr);
    EXPECT_EQ(home->ContactProperty, nullptr);
}

// ---- directory groups ----

TEST_F(DirectoryProcessing, GroupsAreKeptAndADefaultNamedInAnyCaseIsTheCurrentOne) {
    auto holder = Holder<TICDDirectoryGroupDetails>(
        {Group("G1", "Sales", ""), Group("G2", "default", ""), Group("G1", "Sales and Support", "USER")});
    Processing.ProcessDirGroup(nullptr, holder.get());

    // Three records, two groups. "Sales and Support" made G1, and "Sales" from the front of the
    // holder then replaced its name and its kind, so G1 ends as an ordinary group and not a
    // personal one.
    ASSERT_EQ(Lists.DirGroups.GetCount(), 2);
    // The earliest record of G1 is applied last and wins.
    EXPECT_EQ(Lists.DirGroups.Find("G1")->Name, "Sales");
    EXPECT_EQ(Lists.DirGroups.Find("G1")->GroupKind, "");
    // The reserved name is matched in any case, so "default" is enough to make G2 the current
    // group.
    EXPECT_EQ(Lists.DirGroups.CurrentGroup, Lists.DirGroups.Find("G2"));
}

TEST_F(DirectoryProcessing, PageGroupsJoinTheirLocationOnlyWhenPagingIsAvailable) {
    // The locations are added by hand, since a page group only looks its location up.
    for (const QString& ref : {QStringLiteral("L1"), QStringLiteral("L2")}) {
        auto* location = new TPageLocation;
        location->Reference = ref;
        Lists.PageLocations.Add(ref, location);
    }
    Host.PagingAvailable = false;
    // Without paging the group is dropped entirely. It is not kept for later, so the next step has
    // to send it again.
    auto off = Holder<TICDDirectoryGroupDetails>({Group("P1", "Floor 1", "page", "L1")});
    Processing.ProcessDirGroup(nullptr, off.get());
    EXPECT_EQ(Lists.PageGroups.GetCount(), 0);
    EXPECT_EQ(Lists.DirGroups.GetCount(), 0) << "a page group is never a directory group";

    Host.PagingAvailable = true;
    auto first = Holder<TICDDirectoryGroupDetails>({Group("P1", "Floor 1", "PAGE", "L1")});
    Processing.ProcessDirGroup(nullptr, first.get());
    // The same group with another location: it has to leave the list of L1 as well as join that of
    // L2, or it would appear under both.
    auto moved = Holder<TICDDirectoryGroupDetails>({Group("P1", "Floor 1", "Page", "L2")});
    Processing.ProcessDirGroup(nullptr, moved.get());

    // One group came through from "PAGE" and "Page", so the type is matched without regard to
    // case.
    TPageGroup* group = Lists.PageGroups.Find("P1");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Location, Lists.PageLocations.Find("L2"));
    EXPECT_EQ(Lists.PageLocations.Find("L1")->LocationGroups->GetCount(), 0);
    EXPECT_EQ(Lists.PageLocations.Find("L2")->LocationGroups->GetCount(), 1);
}

// Applied from the last record: the number joins G1 first, then moves to G2 and leaves G1.
TEST_F(DirectoryProcessing, AGroupNumberMovedWithinOneHolderLeavesItsFormerGroup) {
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", ""), Group("G2", "Support", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    LoadContacts({"C1"});
    auto members = Holder<TICDDirectoryGroupNumber>(
        {GroupNumber("GN1", "C1", "G2"), GroupNumber("GN2", "C1", "G1"), GroupNumber("GN1", "C1", "G1")});
    // From the back, GN1 joins G1, GN2 joins G1, and GN1 then moves to G2. The three records leave
    // two numbers.
    Processing.ProcessDirGroupNo(nullptr, members.get());

    TICDDirectoryGroupNumber* moved = Lists.DirGroupNumbers.Find("GN1");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GroupRef, "G2");
    EXPECT_EQ(Lists.DirGroupNumbers.GetCount(), 2);
    TDirectoryGroup* sales = Lists.DirGroups.Find("G1");
    ASSERT_EQ(sales->GroupNumbers.GetCount(), 1);
    // The group's list is keyed by the number's reference; GN2 alone is left once GN1 has moved.
    EXPECT_EQ(sales->GroupNumbers.GetKey(0), "GN2");
    TDirectoryGroup* support = Lists.DirGroups.Find("G2");
    ASSERT_EQ(support->GroupNumbers.GetCount(), 1);
    EXPECT_EQ(support->GroupNumbers.GetItem(0), moved);
}

// Applied from the last record: the number joins G1, moves to G2 (which files the numbers so far), then back
// to G1. Each record after the filing finds the one number filed, and none makes a second.
TEST_F(DirectoryProcessing, AGroupNumberMovedTwiceWithinOneHolderStaysOneNumber) {
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", ""), Group("G2", "Support", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    LoadContacts({"C1", "C2"});
    // From the back, GN1 goes to G1, to G2 and to G1 again, and GN2 follows into G1. The last two
    // records for GN1 have to find the number already made.
    auto members =
        Holder<TICDDirectoryGroupNumber>({GroupNumber("GN2", "C2", "G1"), GroupNumber("GN1", "C1", "G1"),
                                          GroupNumber("GN1", "C1", "G2"), GroupNumber("GN1", "C1", "G1")});
    Processing.ProcessDirGroupNo(nullptr, members.get());

    ASSERT_EQ(Lists.DirGroupNumbers.GetCount(), 2);
    TICDDirectoryGroupNumber* moved = Lists.DirGroupNumbers.Find("GN1");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GroupRef, "G1");
    // The contact's own list holds the number once, and it is the same object as in the main list
    // and in the group.
    EXPECT_EQ(Lists.ContactGroupNumbers.values("C1"), QList<TICDDirectoryGroupNumber*>{moved});
    TDirectoryGroup* sales = Lists.DirGroups.Find("G1");
    ASSERT_EQ(sales->GroupNumbers.GetCount(), 2);
    EXPECT_EQ(sales->GroupNumbers.Find("GN1"), moved);
    EXPECT_EQ(Lists.DirGroups.Find("G2")->GroupNumbers.GetCount(), 0);
}

TEST_F(DirectoryProcessing, GroupNumbersNeedTheirContactAndFileItInTheAllocatedDirectories) {
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    // Here the group is allocated before it has a single number, so the allocation files nothing
    // and the filing is left to the number handler.
    auto allocs = Holder<TICDDirectoryGroupAllocation>(
        {Alloc("A1", "G1", "TRENV", "AG0001"), Alloc("A2", "G1", "FLTR", "F1")});
    Processing.ProcessDirGroupAlloc(nullptr, allocs.get());

    // Too early: C1 is not loaded yet. The number is not held back for it, so the same record has
    // to come again below.
    auto early = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN1", "C1", "G1", "y")});
    Processing.ProcessDirGroupNo(nullptr, early.get());
    EXPECT_EQ(Lists.DirGroupNumbers.GetCount(), 0) << "a number of an unknown contact is dropped";

    LoadContacts({"C1"});
    auto again = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN1", "C1", "G1", "y")});
    Processing.ProcessDirGroupNo(nullptr, again.get());
    ASSERT_EQ(Lists.DirGroupNumbers.GetCount(), 1);
    // One group number files the contact in both places its group is allocated to, the own
    // directory and the index of filter F1.
    EXPECT_EQ(Indexes.Filings, (QStringList{"own:C1", "filter1:C1"}));
    // A small "y" is enough to switch the lamp on. It goes to the contact's extension, and the
    // view is asked to attach it under N-C1 and 20001.
    EXPECT_TRUE(Row("C1")->Phones().Phone(ntINTNL)->BLFEnabled);
    EXPECT_TRUE(View.Calls().contains("AttachBLF(N-C1;20001)")) << View.Calls().join(", ").toStdString();
    TCallFilter* filter = Lists.CallFilters.Find("F1");
    ASSERT_NE(filter, nullptr);
    // The allocation made filter F1, and the filter refers to the same row as the directory.
    EXPECT_EQ(filter->FilterContacts.Find("C1"), Row("C1"));
}

TEST_F(DirectoryProcessing, CallFilterAllocationsComeAfterEveryOperatorAllocation) {
    LoadContacts({"C1", "C2"});
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", ""), Group("G2", "Support", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    auto members =
        Holder<TICDDirectoryGroupNumber>({GroupNumber("GN1", "C1", "G1"), GroupNumber("GN2", "C2", "G2")});
    Processing.ProcessDirGroupNo(nullptr, members.get());

    // In arrival order the filter's allocation comes first.
    auto allocs = Holder<TICDDirectoryGroupAllocation>({Alloc("A9", "G1", "FLTR", "F1"),
                                                        Alloc("A2", "G2", "TRENV", "AG0001"),
                                                        Alloc("A1", "G1", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, allocs.get());

    // The operator's two allocations file in the order received, C2 through A2 and then C1 through
    // A1. The filter's allocation came before both and is still filed after them.
    EXPECT_EQ(Indexes.Filings, (QStringList{"own:C2", "own:C1", "filter1:C1"}));
    // Only the two operator allocations are listed here; all three are in the full list, and the
    // third is with its filter.
    EXPECT_EQ(Lists.OperatorAllocations.GetCount(), 2);
    EXPECT_EQ(Lists.DirGroupAllocs.GetCount(), 3);
    EXPECT_EQ(Lists.CallFilters.Find("F1")->FilterAllocations.GetCount(), 1);
}

// The allocations are applied on the runtime events thread; the bar is stepped on the main thread.
TEST_F(DirectoryProcessing, EveryContactMadeSearchableStepsTheProgressBar) {
    LoadContacts({"C1", "C2", "C3"});
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", ""), Group("G2", "Filtered", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    auto members = Holder<TICDDirectoryGroupNumber>(
        {GroupNumber("GN1", "C1", "G1"), GroupNumber("GN2", "C2", "G1"), GroupNumber("GN3", "C3", "G2")});
    Processing.ProcessDirGroupNo(nullptr, members.get());
    // G1 has two contacts for the operator and G2 one for the filter, which makes three filings
    // and so three steps.
    auto allocs = Holder<TICDDirectoryGroupAllocation>(
        {Alloc("A1", "G1", "TRENV", "AG0001"), Alloc("A2", "G2", "FLTR", "F1")});
    // Loading the groups and numbers may have left calls of its own, so the count starts from
    // nothing here.
    Globals.UI.ClearCalls();

    // Written by the worker and read by the main thread while it pumps, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        Processing.ProcessDirGroupAlloc(nullptr, allocs.get());
        done = true;
    });
    const auto steps = [&] { return Globals.UI.CallsStartingWith("StepProgressBar").size(); };
    // Both conditions are needed: the steps run on this thread and may still be waiting when the
    // worker is done. The worker is joined after the pumping, because this thread has to keep
    // handling events while it works.
    EXPECT_TRUE(platform::pumpUntil([&] { return done && steps() == 3; }, 10000)) << steps();
    worker.join();
    EXPECT_EQ(steps(), 3) << "one step for each contact of each allocation";
}

TEST_F(DirectoryProcessing, AllocationsThatMakeNoContacts) {
    LoadContacts({"C1"});
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    auto members = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN1", "C1", "G1")});
    Processing.ProcessDirGroupNo(nullptr, members.get());

    // Another operator's allocation is kept with its group but files nothing.
    auto other = Holder<TICDDirectoryGroupAllocation>({Alloc("A1", "G1", "TRENV", "AG0002")});
    Processing.ProcessDirGroupAlloc(nullptr, other.get());
    EXPECT_TRUE(Indexes.Filings.isEmpty());
    EXPECT_EQ(Lists.OperatorAllocations.GetCount(), 0);
    ASSERT_NE(Lists.DirGroupAllocs.Find("A1"), nullptr);
    EXPECT_EQ(Lists.DirGroups.Find("G1")->GroupAllocations.GetCount(), 1);

    // The same allocation again, now for this operator: it takes the new values, and still files nothing.
    auto known = Holder<TICDDirectoryGroupAllocation>({Alloc("A1", "G1", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, known.get());
    EXPECT_EQ(Lists.DirGroupAllocs.Find("A1")->UserRef, "AG0001");
    EXPECT_TRUE(Indexes.Filings.isEmpty());

    // Neither a directory group nor a page group.
    auto unknown = Holder<TICDDirectoryGroupAllocation>({Alloc("A5", "NOGROUP", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, unknown.get());
    EXPECT_EQ(Lists.DirGroupAllocs.Find("A5"), nullptr);
    EXPECT_EQ(Lists.OperatorPageGroups.GetCount(), 0);

    // Without an own directory, an operator allocation files nothing either.
    Indexes.HasOwn = false;
    // A fresh group and a fresh allocation are needed, because A1 is known and would file nothing
    // for that reason alone.
    auto groups2 = Holder<TICDDirectoryGroupDetails>({Group("G2", "Support", "")});
    Processing.ProcessDirGroup(nullptr, groups2.get());
    auto members2 = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN2", "C1", "G2")});
    Processing.ProcessDirGroupNo(nullptr, members2.get());
    auto mine = Holder<TICDDirectoryGroupAllocation>({Alloc("A6", "G2", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, mine.get());
    EXPECT_TRUE(Indexes.Filings.isEmpty());
}

TEST_F(DirectoryProcessing, AnOperatorAllocationOfAPageGroupMakesItTheOperators) {
    auto* location = new TPageLocation;
    location->Reference = "L1";
    Lists.PageLocations.Add("L1", location);
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("P1", "Floor 1", "PAGE", "L1")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    auto allocs = Holder<TICDDirectoryGroupAllocation>(
        {Alloc("A1", "P1", "TRENV", "AG0002"), Alloc("A2", "P1", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, allocs.get());
    // A1 names AG0002 and does not count; A2 names this operator and makes P1 one of the
    // operator's groups. The entry is the same object as in the list of all page groups.
    ASSERT_EQ(Lists.OperatorPageGroups.GetCount(), 1);
    EXPECT_EQ(Lists.OperatorPageGroups.GetItem(0), Lists.PageGroups.Find("P1"));
}

TEST_F(DirectoryProcessing, ATerminatedThreadLeavesTheRestOfTheHolderToBeFreed) {
    LoadContacts({"C1"});
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    TRuntimeEventsThread thread(false);
    // Terminated before the call, so the handler stops before it takes A1. The record stays with
    // allocs and is freed with it at the end of the test.
    thread.Terminate();
    auto allocs = Holder<TICDDirectoryGroupAllocation>({Alloc("A1", "G1", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(&thread, allocs.get());
    EXPECT_EQ(Lists.DirGroupAllocs.GetCount(), 0);
}

// ---- presence status definitions and contact statuses ----

// The presence engine's answer to whether presence may be used; the rest is not asked here.
class PresenceSwitch final : public IPresenceLink {
public:
    void InitialisePresence() override {}
    void SetPresenceEnabled(bool) override {}
    TServerIPInfo* PresenceServerInfo() override { return nullptr; }
    int32_t PresenceServerKeepAlive() override { return 0; }
    void PresenceServerConnectionLost() override {}
    void StatusUpdateTimeChange(int32_t) override {}
    void StatusUpdatePresenceRefresh() override {}
    void StatusUpdateRequestStop() override {}
    bool PresenceAllowedAndEnabled() override { return Allowed; }
    bool Allowed = true;
};

// A contact's presence that records the contact status records it is given, by contact.
class RecordingStatusPresence final : public IContactPresence {
public:
    RecordingStatusPresence(QString contact, QStringList& log) : FContact(std::move(contact)), FLog(log) {}
    TObject* Status(int32_t) const override { return nullptr; }
    void PresenceAddressChanged(const QString&) override {}
    // Logs one line of contact, status key and definition. A status whose definition is not known
    // arrives with a null pointer and is logged as "none".
    bool ApplyContactStatus(const TContactStatus& record, TQelPresenceStatus* definition) override {
        FLog << FContact + ":" + record.StatusKey + ":" + (definition ? definition->StatusRef : "none");
        return true;
    }
    bool HasOwnStatusRecord() const override { return false; }
    void CloseAllSubscriptions() override {}
    void ContactGoing(const IPresenceContact*) override {}

private:
    QString FContact;
    // Points into the factory, which is destroyed before the base fixture empties its lists. It
    // must therefore not be used in ContactGoing, CloseAllSubscriptions or a destructor.
    QStringList& FLog;
};

class StatusPresenceFactory final : public IContactPresenceFactory {
public:
    // Each contact gets a presence of its own, but all of them write to the one Applied list, so
    // the order between contacts can be compared.
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& contact) override {
        return std::make_unique<RecordingStatusPresence>(contact.ContactRef, Applied);
    }
    QStringList Applied;
};

class PresenceProcessing : public DirectoryProcessing {
public:
    // Field3 is the display order the definition is placed by and Field5 its text. Field10 and
    // Field11 are filled so that a test can see the first kept and the second dropped.
    static TPresenceStatus* Definition(const QString& ref, int32_t order, const QString& text) {
        auto* r = new TPresenceStatus;
        r->StatusRef = ref;
        r->OwnerType = "USER";
        r->Field3 = order;
        r->Field5 = text;
        r->Field10 = "ten";
        r->Field11 = "eleven";
        return r;
    }
    static TContactStatus* Status(const QString& key, const QString& contact, const QString& definition) {
        auto* r = new TContactStatus;
        r->StatusKey = key;
        r->ContactRef = contact;
        r->StatusRef = definition;
        return r;
    }
    // Searches by reference and returns null when there is none. The list keeps plain TObject
    // pointers, hence the cast.
    TQelPresenceStatus* FindDefinition(const QString& ref) {
        const int at = Lists.PresenceStatuses.IndexOf(ref);
        return at < 0 ? nullptr : static_cast<TQelPresenceStatus*>(Lists.PresenceStatuses.GetObject(at));
    }

    PresenceSwitch Switch;
    // Like FactoryScope, declared after the object it is given, so that it ends first.
    TScopedService<IPresenceLink> SwitchScope{&Switch};
    StatusPresenceFactory Factory;
    TScopedService<IContactPresenceFactory> FactoryScope{&Factory};
};

TEST_F(PresenceProcessing, DefinitionsAreKeptByReferenceAndTheEarliestReceivedWins) {
    auto holder = Holder<TPresenceStatus>(
        {Definition("PS1", 2, "early"), Definition("PS2", 1, "other"), Definition("PS1", 5, "late")});
    // From the back, PS1 is made with order 5, PS2 follows with order 1, and the front record then
    // finds PS1 and writes its own fields over it.
    Processing.ProcessPresenceStatus(nullptr, holder.get());

    ASSERT_EQ(Lists.PresenceStatuses.GetCount(), 2);
    TQelPresenceStatus* first = FindDefinition("PS1");
    ASSERT_NE(first, nullptr);
    // The last received made it in its display order; the first received, applied last, wrote its fields.
    EXPECT_EQ(first->Field5, "early");
    EXPECT_EQ(first->Field3, 2);
    EXPECT_EQ(first->Field10, "ten");
    EXPECT_TRUE(first->Field11.isEmpty()) << "the eleventh field is not kept";
    // Field3 now says 2, but the order index still has the definition under 5, the order it was
    // made with. Code that looks it up by order must not go by Field3.
    EXPECT_EQ(Lists.PresenceStatuses.IntIndex().IndexOfObject(first),
              Lists.PresenceStatuses.IntIndex().IndexOf(5))
        << "a known definition keeps the place of its first display order";
    EXPECT_TRUE(holder->Items.empty());
}

TEST_F(PresenceProcessing, ContactStatusesReachTheContactsOwnStatusWithTheirDefinition) {
    LoadContacts({"C1"});
    // Definitions come before the statuses, which look theirs up when they are applied.
    auto definitions = Holder<TPresenceStatus>({Definition("PS1", 1, "In a meeting")});
    Processing.ProcessPresenceStatus(nullptr, definitions.get());

    auto statuses = Holder<TContactStatus>(
        {Status("K3", "C9", "PS1"), Status("K2", "C1", "UNKNOWN"), Status("K1", "C1", "PS1")});
    Processing.ProcessContactStatus(nullptr, statuses.get());

    // Walked from the last received; an unknown definition is none; a contact not held is dropped.
    EXPECT_EQ(Factory.Applied, (QStringList{"C1:K1:PS1", "C1:K2:none"}));
    EXPECT_EQ(Row("C9"), nullptr);
}

TEST_F(PresenceProcessing, NothingIsTakenWhilePresenceMayNotBeUsed) {
    LoadContacts({"C1"});
    // Both handlers ask this for themselves, so definitions and contact statuses are each refused;
    // the contact is loaded all the same.
    Switch.Allowed = false;
    auto definitions = Holder<TPresenceStatus>({Definition("PS1", 1, "In a meeting")});
    Processing.ProcessPresenceStatus(nullptr, definitions.get());
    auto statuses = Holder<TContactStatus>({Status("K1", "C1", "PS1")});
    Processing.ProcessContactStatus(nullptr, statuses.get());
    EXPECT_EQ(Lists.PresenceStatuses.GetCount(), 0);
    EXPECT_TRUE(Factory.Applied.isEmpty());
}

TEST_F(PresenceProcessing, ADefinitionGoingAtLogoutLeavesNoStatusPointingAtIt) {
    auto definitions = Holder<TPresenceStatus>({Definition("PS1", 1, "In a meeting")});
    Processing.ProcessPresenceStatus(nullptr, definitions.get());
    TQelPresenceStatus* definition = FindDefinition("PS1");
    ASSERT_NE(definition, nullptr);
    TObject user;
    // The user is a local object, so the definition's list may refer to it but must not free it.
    definition->StatusUsers->Add("K1", &user);
    std::vector<TObject*> cleared;
    // The hook is shared by all definitions and refers to a local list, so it is taken away right
    // after the lists are cleared.
    TQelPresenceStatus::ClearUserStatus() = [&](TObject* status) { cleared.push_back(status); };
    Lists.Clear();
    TQelPresenceStatus::ClearUserStatus() = nullptr;
    // The definition passed on its one user before it went, so that the user could let go of it.
    EXPECT_EQ(cleared, std::vector<TObject*>{&user});
    EXPECT_EQ(Lists.PresenceStatuses.GetCount(), 0);
}

// ---- record change events ----

class RecordChanges : public DirectoryProcessing {
public:
    // Applies one change as if it had come from the server. What the three references stand for
    // depends on the type: a number's change has its contact in the third, a contact item's in the
    // second. With both server identifiers left empty the change is applied.
    void Change(int32_t type, int32_t state, const QString& u, const QString& s = {}, const QString& t = {},
                const QString& pkid = {}, const QString& connected = {}) {
        TRecordChange change;
        change.EventType = type;
        change.DataState = state;
        change.UniqueRef = u;
        change.SecondaryRef = s;
        change.TernaryRef = t;
        change.ServerPKID = pkid;
        Changes.Apply(&Agent, change, connected);
    }
    // C1 and C2 in group G1, allocated to the operator; C1 also in call filter F1; C2 has notes.
    void LoadDirectory() {
        LoadContacts({"C1", "C2"});
        auto groups = Holder<TICDDirectoryGroupDetails>({Group("G1", "Sales", "")});
        Processing.ProcessDirGroup(nullptr, groups.get());
        // G2 is kept apart from G1: it reaches call filter F1 and not the operator, so C1 is filed
        // in two places and C2 in one.
        auto groups2 = Holder<TICDDirectoryGroupDetails>({Group("G2", "Filtered", "")});
        Processing.ProcessDirGroup(nullptr, groups2.get());
        auto members = Holder<TICDDirectoryGroupNumber>(
            {GroupNumber("GN1", "C1", "G1"), GroupNumber("GN2", "C2", "G1"), GroupNumber("GN3", "C1", "G2")});
        Processing.ProcessDirGroupNo(nullptr, members.get());
        auto allocs = Holder<TICDDirectoryGroupAllocation>(
            {Alloc("A1", "G1", "TRENV", "AG0001"), Alloc("A2", "G2", "FLTR", "F1")});
        Processing.ProcessDirGroupAlloc(nullptr, allocs.get());
        auto* info = new TICDContactInformation;
        info->InfoRef = "I2";
        info->ContactRef = "C2";
        info->Notes = "On leave";
        // The flag sits in the absent message, not in the notes. The deletion test relies on it to
        // see the whole row redrawn.
        info->AbsentMessage = "{G} Back Monday";
        auto notes = Holder<TICDContactInformation>({info});
        Processing.ProcessContactInfo(nullptr, notes.get());
        // Loading redraws rows too; from here on the view holds only what a change causes.
        View.Clear();
    }

    downloadtest::RecordingAgent Agent;
    TRecordChangeEvents Changes{Processing};
};

// The cached rows of the database directory, each call recorded.
class RecordingContactCache final : public IDirectDBContactCache {
public:
    void ResetDirGroupNumbers(TCustomContactRepository& row) override {
        Calls << "Reset(" + row.ContactRef + ")";
    }
    void RefreshContactNumbers(TCustomContactRepository& row) override {
        Calls << "Numbers(" + row.ContactRef + ")";
    }
    void ContactItemChanged(TCustomContactRepository& row, const QString& itemRef, const QString& propertyRef,
                            bool deleted) override {
        // The flag fills the last place as 1 for a deletion and 0 for any other change.
        Calls << QStringLiteral("Item(%1,%2,%3,%4)").arg(row.ContactRef, itemRef, propertyRef).arg(deleted);
    }
    QStringList Calls;
};

// The main window's frames, toasts and the database's cached rows beside the record changes.
class DirectoryChanges : public RecordChanges {
public:
    DirectoryChanges() : ViewScope(&Frames), CacheScope(&Cache), LinkScope(&Link) {}
    QStringList Toasts() { return Globals.UI.CallsStartingWith("ShowToastMessage"); }
    // Builds the line the user interface records, where the type appears as a number.
    static QString Toast(TToastType type, const QString& name) {
        return QStringLiteral("ShowToastMessage(%1,%2)").arg(static_cast<int>(type)).arg(name);
    }

    downloadtest::RecordingDownloadView Frames;
    RecordingContactCache Cache;
    sessiontest::FakeDirectoryLink Link;
    // The three scopes follow the three objects they are given, so they end before those do.
    TScopedService<IDownloadView> ViewScope;
    TScopedService<IDirectDBContactCache> CacheScope;
    TScopedService<IDirectoryLink> LinkScope;
};

TEST_F(DirectoryChanges, APersonalGroupsFrameTakesItsDetailsAndTheReusableDataItsGroups) {
    auto groups = Holder<TICDDirectoryGroupDetails>({Group("G7", "Mine", "USER"), Group("G8", "Team", "")});
    Processing.ProcessDirGroup(nullptr, groups.get());
    // G7 is a personal group and passes its name and description to its frame; G8 is an ordinary
    // one and leaves the frames alone.
    EXPECT_EQ(Frames.Calls, QStringList{"UpdateGroup(G7,Mine,about Mine)"});

    auto allocs = Holder<TICDDirectoryGroupAllocation>(
        {Alloc("A7", "G7", "TRENV", "AG0001"), Alloc("A8", "G8", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, allocs.get());
    // Both new allocations are reported, for the personal group and for the ordinary one, in the
    // order received.
    EXPECT_EQ(Link.DirectoryGroups, (QStringList{"G7", "G8"}));
    Link.DirectoryGroups.clear();
    // A known allocation arriving again makes nothing new.
    auto again = Holder<TICDDirectoryGroupAllocation>({Alloc("A8", "G8", "TRENV", "AG0001")});
    Processing.ProcessDirGroupAlloc(nullptr, again.get());
    EXPECT_TRUE(Link.DirectoryGroups.isEmpty());
}

TEST_F(DirectoryChanges, SettingsPermissionAndOperatorChangesReachTheSession) {
    struct Case {
        int32_t Type, State;
        QString U;
        QStringList HostCalls, Requests;
    };
    // A request line holds the request type, the key and the number of records. An amended
    // permission group is asked for again and a deleted one is removed at the session; both set
    // the permissions up first. PG9 is not found, and the calls are the same.
    const Case cases[] = {
        {ICDCTE_ENVIRONMENTPROPERTY, ICDDS_AMEND, "ANY", {"DownloadUseDeviceNameSetting"}, {}},
        {ICDCTE_ENVIRONMENTPROPERTY, ICDDS_DELETE, "ANY", {"DownloadUseDeviceNameSetting"}, {}},
        {ICDCTE_PERMISSIONGROUPITEM, ICDDS_ADD, "PI1", {"SetupPermissions"}, {}},
        {ICDCTE_PERMISSIONGROUPITEM, ICDDS_DELETE, "PI1", {"SetupPermissions"}, {}},
        {ICDCTE_PERMISSIONGROUP, ICDDS_AMEND, "PG1", {"SetupPermissions"}, {"69 PG1 1"}},
        {ICDCTE_PERMISSIONGROUP, ICDDS_DELETE, "PG1", {"SetupPermissions", "DeletePermissionGroup(PG1)"}, {}},
        {ICDCTE_PERMISSIONGROUP, ICDDS_DELETE, "PG9", {"SetupPermissions", "DeletePermissionGroup(PG9)"}, {}},
        {ICDCTE_AGENT, ICDDS_DELETE, "AG0002", {"DeleteAgentDetails(AG0002)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("type %1 state %2 %3").arg(c.Type).arg(c.State).arg(c.U).toStdString());
        // Both lists are emptied for each case, so each one is compared with its own calls alone.
        Host.Calls.clear();
        Agent.Requests.clear();
        Change(c.Type, c.State, c.U);
        EXPECT_EQ(Host.Calls, c.HostCalls);
        EXPECT_EQ(Agent.Requests, c.Requests);
    }
}

TEST_F(DirectoryChanges, TheDatabaseDirectorysCachedContactsFollowTheirChanges) {
    LoadDirectory();
    // Loaded in memory first and switched over afterwards, so the rows of C1 and C2 are there for
    // the changes to find.
    Host.Native = false;
    Change(ICDCTE_CONTACTNUMBERS, ICDDS_ADD, "N9", "", "C2");
    // C404 is not held, so there is no cached row to bring up to date and the cache is not asked.
    // The added group number for C404 below ends the same way.
    Change(ICDCTE_CONTACTNUMBERS, ICDDS_AMEND, "N9", "", "C404");
    // For a contact item the contact comes second and the property third; both are passed on with
    // the item, together with whether it was deleted.
    Change(ICDCTE_CONTACTITEM, ICDDS_AMEND, "IT1", "C1", "CPN000052");
    Change(ICDCTE_CONTACTITEM, ICDDS_DELETE, "IT2", "C1", "CPN000051");
    Change(ICDCTE_DIRECTORYGROUP_NUMBER, ICDDS_DELETE, "GN1", "G1", "C1");
    Change(ICDCTE_DIRECTORYGROUP_NUMBER, ICDDS_ADD, "GN9", "G1", "C404");
    EXPECT_EQ(Cache.Calls, (QStringList{"Numbers(C2)", "Item(C1,IT1,CPN000052,0)", "Item(C1,IT2,CPN000051,1)",
                                        "Reset(C1)"}));
    // The cached rows are brought up to date in place, without a single request for the records.
    EXPECT_TRUE(Agent.Requests.isEmpty());
    // In memory, a deleted group number changes nothing and the cache is not asked.
    Host.Native = true;
    Cache.Calls.clear();
    Change(ICDCTE_DIRECTORYGROUP_NUMBER, ICDDS_DELETE, "GN1", "G1", "C1");
    EXPECT_TRUE(Cache.Calls.isEmpty());
    EXPECT_NE(Lists.DirGroupNumbers.Find("GN1"), nullptr);
}

TEST_F(DirectoryChanges, OnlyTheChangeTheOperatorsEditAwaitsMakesAFrameSearchAgain) {
    struct Case {
        QString Pending, GroupRef;
        int32_t State;
        QStringList Searches;
        QString PendingAfter;
    };
    // An addition or a deletion counts when its group is the awaited one, or for any group when
    // "ALL" is awaited; it uses up the wait. An amendment does neither. The search is made with
    // the awaited text, so "ALL" is passed on and not G1.
    const Case cases[] = {
        {"", "G1", ICDDS_ADD, {}, ""},
        {"G2", "G1", ICDDS_ADD, {}, "G2"},
        {"G1", "G1", ICDDS_ADD, {"ForceReSearch(G1)"}, ""},
        {"G1", "G1", ICDDS_DELETE, {"ForceReSearch(G1)"}, ""},
        {"G1", "G1", ICDDS_AMEND, {}, ""},
        {"ALL", "G1", ICDDS_ADD, {"ForceReSearch(ALL)"}, ""},
        {"ALL", "G1", ICDDS_AMEND, {}, ""},
    };
    LoadDirectory();
    Host.Native = false;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Pending + " " + c.GroupRef + " " + QString::number(c.State)).toStdString());
        // Set anew each time, because a matching case before it has emptied the text.
        G_InvokeIDs->PendingDirGroupRef = c.Pending;
        Frames.Calls.clear();
        Change(ICDCTE_DIRECTORYGROUP_NUMBER, c.State, "GN1", c.GroupRef, "C1");
        EXPECT_EQ(Frames.Calls, c.Searches);
        EXPECT_EQ(G_InvokeIDs->PendingDirGroupRef, c.PendingAfter);
    }
}

TEST_F(DirectoryChanges, ADeletedPersonalGroupClosesItsFrameAndLeaves) {
    struct Case {
        const char* What;
        int32_t Type;
        QString U;
        QStringList OpenFrames, SharedFrames;
        bool GroupLeaves;
        QStringList Toasts;
    };
    // Whether a frame is open decides if the group leaves: without one it stays. A toast is shown
    // only for a group shared by somebody else, and it tells a deleted group from one that is no
    // longer shared.
    const Case cases[] = {
        {"group without a frame", ICDCTE_DIRECTORYGROUP_DETAILS, "G3", {}, {}, false, {}},
        {"own group", ICDCTE_DIRECTORYGROUP_DETAILS, "G3", {"G3"}, {}, true, {}},
        {"group shared by another",
         ICDCTE_DIRECTORYGROUP_DETAILS,
         "G3",
         {},
         {"G3"},
         true,
         {Toast(ttPDGDeleted, "Mine")}},
        {"the operator's allocation of a shared group",
         ICDCTE_DIRECTORYGROUP_ALLOCATION,
         "A3",
         {},
         {"G3"},
         true,
         {Toast(ttPDGUnshared, "Mine")}},
        {"the operator's allocation of an own group",
         ICDCTE_DIRECTORYGROUP_ALLOCATION,
         "A3",
         {"G3"},
         {},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A case may have taken G3 and its records away, so the whole directory is loaded again
        // for each.
        Lists.Clear();
        Host.Native = true;
        LoadDirectory();
        auto group = Holder<TICDDirectoryGroupDetails>({Group("G3", "Mine", "USER")});
        Processing.ProcessDirGroup(nullptr, group.get());
        auto members = Holder<TICDDirectoryGroupNumber>({GroupNumber("GN7", "C2", "G3")});
        Processing.ProcessDirGroupNo(nullptr, members.get());
        auto alloc = Holder<TICDDirectoryGroupAllocation>({Alloc("A3", "G3", "TRENV", "AG0001")});
        Processing.ProcessDirGroupAlloc(nullptr, alloc.get());
        // Loaded as in memory, then switched to the database directory just before the deletion.
        Host.Native = false;
        Frames.Calls.clear();
        Frames.OpenFrames = c.OpenFrames;
        Frames.SharedFrames = c.SharedFrames;
        Globals.UI.ClearCalls();
        // The same references serve both types: an allocation names its group second and its
        // operator third, while a deleted group is named by the first alone.
        Change(c.Type, ICDDS_DELETE, c.U, "G3", "AG0001");

        EXPECT_EQ(Lists.DirGroups.Find("G3") == nullptr, c.GroupLeaves);
        EXPECT_EQ(Toasts(), c.Toasts);
        // The frame is told to close even where none is open and the group stays. The new search
        // follows only when the group really left.
        EXPECT_TRUE(Frames.Calls.contains("DestroyFrame(G3)"));
        EXPECT_EQ(Frames.Calls.contains("ForceReSearch()"), c.GroupLeaves);
        // What follows goes with the group: its allocation in both lists and its number. A group
        // that stays keeps them, so there is nothing more to check.
        if (!c.GroupLeaves) continue;
        EXPECT_EQ(Lists.DirGroupAllocs.Find("A3"), nullptr);
        EXPECT_EQ(Lists.OperatorAllocations.Find("A3"), nullptr);
        EXPECT_EQ(Lists.DirGroupNumbers.Find("GN7"), nullptr);
        // The deletion stays with G3; the operator's other group is untouched.
        EXPECT_NE(Lists.DirGroups.Find("G1"), nullptr);
    }
}

// Without full community access the operator's community item of a deleted personal group goes too.
TEST_F(DirectoryChanges, ADeletedPersonalGroupTakesItsCommunityItemWithItUnlessAccessIsFull) {
    struct Case {
        const char* What;
        QChar FullAccess;
        QString ItemGroup; // the group the community item stands for
        QStringList Requests;
    };
    // The item is deleted only when access is not full and the item stands for the deleted group.
    // With G1 as its group the item belongs to another group and is left alone.
    const Case cases[] = {
        {"limited access", 'N', "G3", {"DeleteCommunityItem(CI3)"}},
        {"full access", 'Y', "G3", {}},
        {"no item of the group", 'N', "G1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto permissions = std::make_unique<TPermissions>();
        // The community is set first; the detail and the item that follow both name it.
        permissions->SetCommunityRef("COM1");
        TCommunityDetail community;
        community.CommunityRef = "COM1";
        community.FullAccess = c.FullAccess;
        permissions->ApplyCommunityDetail(community);
        TCommunityItem item;
        item.ItemRef = "CI3";
        item.CommunityRef = "COM1";
        item.ElementRef = "DGP";
        // The item points to a directory group through this reference; CI3 is the item's own and
        // is what the request has to name.
        item.InstanceRef = c.ItemGroup;
        permissions->ApplyCommunityItem(item);
        Agent.SetPermissions(std::move(permissions));

        Lists.Clear();
        auto group = Holder<TICDDirectoryGroupDetails>({Group("G3", "Mine", "USER")});
        Processing.ProcessDirGroup(nullptr, group.get());
        Host.Native = false;
        // An open frame is needed for the group to leave at all, as the test before this one
        // shows.
        Frames.OpenFrames = {"G3"};
        Agent.Requests.clear();
        Change(ICDCTE_DIRECTORYGROUP_DETAILS, ICDDS_DELETE, "G3");
        // The group goes in all three cases; only the request for the community item differs.
        EXPECT_EQ(Lists.DirGroups.Find("G3"), nullptr);
        EXPECT_EQ(Agent.Requests, c.Requests);
    }
}

TEST_F(RecordChanges, AdditionsAndAmendmentsAskForTheRecordAgainAndFileTheRequest) {
    struct Case {
        int32_t Type, State;
        QString S, T;
        bool Native;
        QString Request;                // "" when none is sent
        std::function<QString()> Filed; // where the invoke id went
    };
    // Returns a function that reads G_InvokeIDs when it is called. The loop replaces that object
    // for every case, so a list looked up here and kept would belong to an object that has gone.
    const auto list = [](QStringList TInvokeIDs::*member) {
        return [member] { return (G_InvokeIDs.get()->*member).join(","); };
    };
    // Contacts, their numbers, notes and items are asked for again when the directory is in
    // memory, group details and allocations when it is in the database. Other kinds depend on the
    // state or a reference: an added property is ignored but an amended one is fetched, overflow
    // "ofemg" fetches its queue in any case of letters while "OFBSY" does not, and a PARK device
    // is left out where VMAIL is not.
    const Case cases[] = {
        {ICDCTE_CONTACTDETAILS, ICDDS_ADD, "", "", true, "11 U1 1",
         list(&TInvokeIDs::ContactDetailsRefreshes)},
        {ICDCTE_CONTACTDETAILS, ICDDS_AMEND, "", "", false, "", {}},
        {ICDCTE_CONTACTNUMBERS, ICDDS_AMEND, "", "C1", true, "12 U1 1",
         list(&TInvokeIDs::ContactNumbersRefreshes)},
        {ICDCTE_CONTACTNUMBERS, ICDDS_ADD, "", "C1", false, "", {}},
        {ICDCTE_CONTACTINFO, ICDDS_ADD, "", "C1", true, "13 U1 1", list(&TInvokeIDs::ContactInfoRefreshes)},
        {ICDCTE_CONTACTITEM, ICDDS_ADD, "C1", "P-X", true, "35 U1 1",
         list(&TInvokeIDs::ContactItemRefreshes)},
        {ICDCTE_CONTACTPROPERTY, ICDDS_ADD, "", "", true, "", {}},
        {ICDCTE_CONTACTPROPERTY, ICDDS_AMEND, "", "", false, "34 U1 1",
         list(&TInvokeIDs::ContactPropertyRefreshes)},
        {ICDCTE_DIRECTORYGROUP_NUMBER, ICDDS_ADD, "G1", "C1", true, "17 U1 1",
         list(&TInvokeIDs::DirGroupNumbersRefreshes)},
        {ICDCTE_DIRECTORYGROUP_DETAILS, ICDDS_AMEND, "", "", true, "", {}},
        {ICDCTE_DIRECTORYGROUP_DETAILS, ICDDS_AMEND, "", "", false, "16 U1 1",
         list(&TInvokeIDs::DirGroupDetailsRefreshes)},
        {ICDCTE_DIRECTORYGROUP_ALLOCATION, ICDDS_ADD, "G1", "AG0001", true, "", {}},
        {ICDCTE_DIRECTORYGROUP_ALLOCATION, ICDDS_ADD, "G1", "AG0001", false, "18 U1 1",
         list(&TInvokeIDs::DirGroupAllocationRefreshes)},
        {ICDCTE_DEFAULTDETAILS, ICDDS_ADD, "", "", true, "", {}},
        {ICDCTE_DEFAULTDETAILS, ICDDS_AMEND, "", "", true, "9 U1 1",
         list(&TInvokeIDs::DefaultDetailsRefreshes)},
        {ICDCTE_QUEUEOVERFLOW, ICDDS_AMEND, "ofemg", "", true, "2 U1 1", list(&TInvokeIDs::QueueRefreshes)},
        {ICDCTE_QUEUEOVERFLOW, ICDDS_AMEND, "OFBSY", "", true, "", {}},
        {ICDCTE_USERPREFERENCES, ICDDS_ADD, "", "PDGP", true, "82 U1 1",
         list(&TInvokeIDs::UserPreferencesRefreshes)},
        {ICDCTE_USERPREFERENCES, ICDDS_AMEND, "", "PDGP", true, "", {}},
        {ICDCTE_USERPREFERENCES, ICDDS_ADD, "", "DP", true, "", {}},
        {ICDCTE_HUNTDEVICE, ICDDS_ADD, "PARK", "", true, "", {}},
        {ICDCTE_HUNTDEVICE, ICDDS_ADD, "VMAIL", "", true, "8 U1 1", list(&TInvokeIDs::HuntDeviceRefreshes)},
        {ICDCTE_SPEED_DIALS, ICDDS_AMEND, "", "", true, "45 U1 1", list(&TInvokeIDs::SpeedDialsRefreshes)},
        {ICDCTE_NOTES_KEYWORD, ICDDS_ADD, "", "", true, "44 U1 1", list(&TInvokeIDs::NotesKeywordRefreshes)},
        {ICDCTE_FILTERITEM, ICDDS_ADD, "", "", true, "4 U1 1", list(&TInvokeIDs::FilterItemRefreshes)},
        {ICDCTE_RRGDETAILS, ICDDS_AMEND, "", "", true, "84 U1 1", list(&TInvokeIDs::RRGDetailsRefreshes)},
    };
    for (const Case& c : cases) {
        // Fresh lists for each case, so the one identifier found below can only come from this
        // change.
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        Agent.Requests.clear();
        Host.Native = c.Native;
        Change(c.Type, c.State, "U1", c.S, c.T);
        const std::string what = QStringLiteral("type %1 state %2 %3/%4 %5")
                                     .arg(c.Type)
                                     .arg(c.State)
                                     .arg(c.S, c.T, c.Native ? "NATIVE" : "DIRECT")
                                     .toStdString();
        // Cases without a request have no Filed function either, so they have to leave the loop
        // before it is called.
        if (c.Request.isEmpty()) {
            EXPECT_TRUE(Agent.Requests.isEmpty()) << what << ": " << Agent.Requests.join("; ").toStdString();
            continue;
        }
        EXPECT_EQ(Agent.Requests, QStringList{c.Request}) << what;
        // The identifier is filed as text, and it is the list's single entry. The end marker of
        // the answer later finds the refresh by it.
        EXPECT_EQ(c.Filed(), QString::number(Agent.LastId())) << what;
    }
}

TEST_F(RecordChanges, AnotherServersChangeIsIgnored) {
    // The change comes from PK2 while the session is connected to PK1, so it is left alone. The
    // two below pass: one has equal identifiers, the other has no connected identifier to compare
    // with.
    Change(ICDCTE_CONTACTDETAILS, ICDDS_ADD, "U1", {}, {}, "PK2", "PK1");
    EXPECT_TRUE(Agent.Requests.isEmpty());
    Change(ICDCTE_CONTACTDETAILS, ICDDS_ADD, "U1", {}, {}, "PK1", "PK1");
    Change(ICDCTE_CONTACTDETAILS, ICDDS_ADD, "U2", {}, {}, "PK2", "");
    EXPECT_EQ(Agent.Requests, (QStringList{"11 U1 1", "11 U2 1"}));
}

TEST_F(RecordChanges, AFailedReRequestLeavesNoEntryInTheRefreshList) {
    // The request is made to fail. An identifier filed regardless would stay in the list, since no
    // answer would come to take it out.
    Agent.Failing.insert(ICDCTR_CONTACTNUMBERS);
    Change(ICDCTE_CONTACTNUMBERS, ICDDS_ADD, "N1", {}, "C1");
    EXPECT_TRUE(G_InvokeIDs->ContactNumbersRefreshes.isEmpty());
}

TEST_F(RecordChanges, DeletionsTakeTheRecordOutOfItsLists) {
    struct Case {
        const char* What;
        int32_t Type;
        QString U, S, T;
        bool Native;
        // Gets the fixture as an argument, because the checks are written in the table and capture
        // nothing.
        std::function<void(RecordChanges&)> Check;
    };
    const Case cases[] = {
        {"contact", ICDCTE_CONTACTDETAILS, "C1", "", "", true,
         [](RecordChanges& t) {
             // The contact has to go from every place that refers to its row: the contacts, the
             // rows, the number index, the own directory, the filter, and its group's numbers.
             EXPECT_EQ(t.Lists.Contacts.FindContact("C1"), nullptr);
             EXPECT_EQ(t.Lists.ContactRows.Find("C1"), nullptr);
             EXPECT_EQ(t.Lists.ContactNumbers.FindPhoneByNumber("20001"), nullptr);
             EXPECT_EQ(t.Refs(t.Indexes.Own.Filed), QStringList{"C2"});
             EXPECT_EQ(t.Lists.CallFilters.Find("F1")->FilterContacts.GetCount(), 0);
             // G1 had GN1 for C1 and GN2 for C2; only the second is left.
             EXPECT_EQ(t.Lists.DirGroups.Find("G1")->GroupNumbers.GetCount(), 1);
             EXPECT_TRUE(t.Lists.ContactGroupNumbers.values("C1").isEmpty());
         }},
        {"number", ICDCTE_CONTACTNUMBERS, "N-C2", "", "C2", true,
         [](RecordChanges& t) {
             // The phone leaves both the row and the number index, while the contact itself stays.
             EXPECT_EQ(t.Row("C2")->Phones().Count(), 0);
             EXPECT_EQ(t.Lists.ContactNumbers.FindPhoneByNumber("20002"), nullptr);
         }},
        {"notes", ICDCTE_CONTACTINFO, "I2", "", "C2", true,
         [](RecordChanges& t) {
             EXPECT_EQ(t.Row("C2")->Info, nullptr);
             EXPECT_EQ(t.Row("C2")->NotesColour, "");
             // Its absent message carried a flag: the whole row is drawn again.
             EXPECT_EQ(t.View.Calls(), QStringList{"Refresh(C2;)"});
         }},
        {"notes of another reference", ICDCTE_CONTACTINFO, "I9", "", "C2", true,
         [](RecordChanges& t) {
             // The deletion names I9, but C2 has I2, so the notes stay and nothing is redrawn. The
             // reference has to match, not just the contact.
             EXPECT_NE(t.Row("C2")->Info, nullptr);
             EXPECT_TRUE(t.View.Calls().isEmpty());
         }},
        {"call filter", ICDCTE_FILTERITEM, "F1", "", "", true,
         [](RecordChanges& t) {
             // Only the filter goes. C1 was filed under it too, but the row is not the filter's to
             // free.
             EXPECT_EQ(t.Lists.CallFilters.Find("F1"), nullptr);
             EXPECT_NE(t.Lists.ContactRows.Find("C1"), nullptr) << "still in the own directory";
         }},
        {"allocation, in memory", ICDCTE_DIRECTORYGROUP_ALLOCATION, "A1", "G1", "AG0001", true,
         [](RecordChanges& t) { EXPECT_NE(t.Lists.DirGroupAllocs.Find("A1"), nullptr); }},
        {"last allocation of a group, database directory", ICDCTE_DIRECTORYGROUP_ALLOCATION, "A1", "G1",
         "AG0001", false,
         [](RecordChanges& t) {
             // A1 was the only allocation of G1, so the group goes with it and takes its numbers
             // along. Of C1's numbers GN1 leaves, while GN3 in G2 stays.
             EXPECT_EQ(t.Lists.DirGroupAllocs.Find("A1"), nullptr);
             EXPECT_EQ(t.Lists.OperatorAllocations.GetCount(), 0);
             EXPECT_EQ(t.Lists.DirGroups.Find("G1"), nullptr);
             EXPECT_EQ(t.Lists.DirGroupNumbers.Find("GN1"), nullptr);
             EXPECT_TRUE(t.Lists.ContactGroupNumbers.contains("C1")) << "its number in G2 stays";
         }},
        {"group number, in memory", ICDCTE_DIRECTORYGROUP_NUMBER, "GN1", "G1", "C1", true,
         [](RecordChanges& t) { EXPECT_NE(t.Lists.DirGroupNumbers.Find("GN1"), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Lists.Clear();
        // The recording index is not part of the lists, so it is emptied by hand to keep rows of
        // the case before out of the comparison.
        Indexes.Own.Filed.clear();
        Host.Native = true;
        LoadDirectory();
        // Loading needs the directory in memory; the case's own setting applies from here, for the
        // deletion alone.
        Host.Native = c.Native;
        Agent.Requests.clear();
        Change(c.Type, ICDDS_DELETE, c.U, c.S, c.T);
        // A deletion asks the server for nothing, for any of the kinds in the table.
        EXPECT_TRUE(Agent.Requests.isEmpty());
        c.Check(*this);
    }
}

TEST_F(RecordChanges, AChangeArrivingWhileAHolderIsAppliedWaitsForIt) {
    LoadContacts({"C1"});
    // A notes holder applied on the main thread lets pending events run now and then; a deletion of the
    // contact arriving meanwhile must not free the row under the walk.
    auto* first = new TICDContactInformation;
    first->InfoRef = "I1";
    first->ContactRef = "C1";
    first->Notes = "first";
    auto holder = Holder<TICDContactInformation>({first});
    bool deleted = false;
    // The redraw of the first note runs this hook, so the change arrives inside the handler's
    // walk, at a point where it still holds the row.
    View.OnRefresh = [&] {
        // Lets the change in once, even if further redraws follow.
        if (deleted) return;
        deleted = true;
        Change(ICDCTE_CONTACTDETAILS, ICDDS_DELETE, "C1");
        // Looked at right after the change was applied: it was put aside, so the row under the
        // walk is still there.
        EXPECT_NE(Lists.ContactRows.Find("C1"), nullptr) << "deleted while the holder was applied";
    };
    // Goes through ProcessEvent, the way a queued holder comes in, and not straight to the notes
    // handler.
    TRuntimeEventItem item(retContactInfo, 0);
    item.Data = std::move(holder);
    Processing.ProcessEvent(nullptr, item);
    // The hook refers to local variables, so it is taken off before later redraws can run it.
    View.OnRefresh = nullptr;
    ASSERT_TRUE(deleted);
    // The change was postponed, not lost: it is carried out from the event loop once the holder is
    // done, so events have to be pumped until the row has gone.
    EXPECT_TRUE(platform::pumpUntil([&] { return Lists.ContactRows.Find("C1") == nullptr; }, 5000));
}

} // namespace directoryprocessingtest
