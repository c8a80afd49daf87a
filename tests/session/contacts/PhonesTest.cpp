// A contact's numbers: the seven slots, the preferred number by the operator's priorities, and the
// number index by reference and by digits.

#include "ContactsTestSupport.h"

#include "presence/model/ContactStatusNumberSearchList.h"
#include "settings/DBUserPreferences.h"

#include <QRegularExpression>

namespace {

using contactstest::ContactsTest;

// Checks how a contact's numbers are held, chosen and found, first on a bare row's phone list,
// then with the linked lists that ContactsTest sets up. In those later tests a number enters
// through AddPhone, is changed or removed through Contacts or the row's own list, and is then
// looked for wherever it may still be referred to: slots, reference list, digit index,
// quick-search keywords and recorded view calls. Recorded calls are cleared between steps so that
// an expectation sees one step only. The globals for preferences and status numbers are shared
// between tests, so whoever sets them must reset them.
TEST(TPhoneList, KeepsOneNumberPerTypeInSevenSlots) {
    TContactRepository row("C1");
    TPhoneList& phones = row.Phones();
    // The type is also the slot number, and each number is derived from it (type 5 holds "105"),
    // so a phone filed in the wrong slot shows up by its text.
    for (int32_t type = 1; type <= 7; ++type) {
        auto phone = std::make_unique<TPhoneDisplayObject>(&row, type);
        phone->SetNumber(QString::number(100 + type));
        ASSERT_TRUE(phones.AddNumber(phone)) << type;
        // AddNumber gets the pointer itself rather than a moved value: it is emptied only when the
        // list takes ownership, which is how a refusal can leave the phone with the caller.
        EXPECT_EQ(phone, nullptr);
    }
    EXPECT_EQ(phones.Count(), 7);
    for (int32_t type = 1; type <= 7; ++type)
        EXPECT_EQ(phones.Phone(type)->Number(), QString::number(100 + type));

    // A taken slot and a type outside 1 to 7 are refused; the caller keeps the phone.
    for (int32_t type : {3, 0, 8}) {
        auto other = std::make_unique<TPhoneDisplayObject>(&row, type);
        EXPECT_FALSE(phones.AddNumber(other)) << type;
        EXPECT_NE(other, nullptr);
    }
    EXPECT_EQ(phones.Count(), 7);
    // Reading outside 1 to 7 gives null, so callers may ask for any type without a range check of
    // their own.
    EXPECT_EQ(phones.Phone(0), nullptr);
    EXPECT_EQ(phones.Phone(8), nullptr);

    EXPECT_EQ(phones.FindByNumber("105"), phones.Phone(5));
    // The list compares the text as it stands, so a leading blank is enough to miss.
    EXPECT_EQ(phones.FindByNumber(" 105"), nullptr);

    // Remove nulls the pointer it is given, so it needs a named variable; any other copy of the
    // pointer is stale afterwards.
    TPhoneDisplayObject* mobile = phones.Phone(ntMOBLE);
    phones.Remove(mobile);
    EXPECT_EQ(mobile, nullptr);
    EXPECT_EQ(phones.Phone(ntMOBLE), nullptr);
    EXPECT_EQ(phones.Count(), 6);
    // Removing null is accepted and changes nothing: the count stays at 6.
    TPhoneDisplayObject* none = nullptr;
    phones.Remove(none);
    EXPECT_EQ(phones.Count(), 6);
}

// One contact and the number expected for it. Expected can use 0 for no number because real types
// start at 1. The priority vectors are copied without a length check, so they must not hold more
// entries than the preference arrays; shorter ones overwrite only the leading entries.
struct PreferredCase {
    const char* Name;
    int32_t ContactType;
    std::vector<int32_t> Present;
    std::vector<uint8_t> Internal; // empty: the defaults
    std::vector<uint8_t> External;
    int32_t Expected; // 0: none
};

class PreferredNumber : public ::testing::TestWithParam<PreferredCase> {
protected:
    // Cases without their own order rely on there being no preferences object, so one left over
    // from an earlier case would change their result.
    void TearDown() override { G_DBUserPreferences.reset(); }
};

// The contact type picks the priority order: 1 uses the internal one, while 2 and 0 use the
// external one. The first type in that order whose slot is filled wins.
TEST_P(PreferredNumber, IsTheFirstPresentTypeOfTheContactsPriority) {
    const PreferredCase& c = GetParam();
    // The object is made only when a case brings an order. If it brings just one, the other keeps
    // its constructed default: InternalOrderDoesNotApplyToExternal sets only the internal order
    // and still expects ntBUSN1 for an external contact.
    if (!c.Internal.empty() || !c.External.empty()) {
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        if (!c.Internal.empty())
            std::copy(c.Internal.begin(), c.Internal.end(),
                      G_DBUserPreferences->InternalNumberPriority.begin());
        if (!c.External.empty())
            std::copy(c.External.begin(), c.External.end(),
                      G_DBUserPreferences->ExternalNumberPriority.begin());
    }
    TContactRepository row("C1");
    row.SetContactType(c.ContactType);
    // The order of adding carries no weight: InternalDefaultExtensionFirst adds ntBUSN1 before
    // ntINTNL, yet ntINTNL is expected.
    for (int32_t type : c.Present) {
        auto phone = std::make_unique<TPhoneDisplayObject>(&row, type);
        ASSERT_TRUE(row.Phones().AddNumber(phone));
    }
    TPhoneDisplayObject* preferred = row.Phones().GetPreferredNumber();
    if (c.Expected == 0) {
        EXPECT_EQ(preferred, nullptr);
    } else {
        ASSERT_NE(preferred, nullptr) << "expected type " << c.Expected;
    }
    // If a number came back where none was expected, the check above has failed without ending the
    // test, and this one also reports which type it was.
    if (preferred) {
        EXPECT_EQ(preferred->GetNumberType(), c.Expected);
    }
}

// Zero entries match no type, so an order of mobile, home and zeros finds nothing for a contact
// with only a fax. With 0x80 | ntHOME in first place the high bit is masked off, and home wins
// over the mobile listed second. The names become test names, so they must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Priorities, PreferredNumber,
    ::testing::Values(
        PreferredCase{"NoNumbers", 1, {}, {}, {}, 0},
        PreferredCase{"InternalDefaultExtensionFirst", 1, {ntBUSN1, ntINTNL}, {}, {}, ntINTNL},
        PreferredCase{"InternalDefaultThenBusiness", 1, {ntPAGER, ntBUSN2, ntHOME}, {}, {}, ntBUSN2},
        PreferredCase{"ExternalDefaultBusinessBeforeHome", 2, {ntHOME, ntBUSN2}, {}, {}, ntBUSN2},
        PreferredCase{"ExternalDefaultDoesNotListExtension", 2, {ntINTNL}, {}, {}, 0},
        PreferredCase{"UnknownTypeCountsAsExternal", 0, {ntINTNL, ntFAX}, {}, {}, ntFAX},
        PreferredCase{"InternalMobileBeforeHome",
                      1,
                      {ntHOME, ntMOBLE},
                      {ntMOBLE, ntHOME, ntINTNL, ntBUSN1, ntBUSN2, ntPAGER, ntFAX},
                      {},
                      ntMOBLE},
        PreferredCase{"InternalNoListedTypePresent", 1, {ntFAX}, {ntMOBLE, ntHOME, 0, 0, 0, 0, 0}, {}, 0},
        PreferredCase{"HighBitOfAnEntryIgnored",
                      1,
                      {ntHOME, ntMOBLE},
                      {0x80 | ntHOME, ntMOBLE, 0, 0, 0, 0, 0},
                      {},
                      ntHOME},
        PreferredCase{"ExternalOwnOrder", 2, {ntBUSN1, ntPAGER}, {}, {ntPAGER, ntBUSN1, 0, 0, 0, 0}, ntPAGER},
        PreferredCase{"InternalOrderDoesNotApplyToExternal",
                      2,
                      {ntBUSN1, ntMOBLE},
                      {ntMOBLE, 0, 0, 0, 0, 0, 0},
                      {},
                      ntBUSN1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct LookupCase {
    const char* Name;
    const char* Stored;
    const char* Query;
    bool Found;
};

// ContactsTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class NumberLookup : public ContactsTest, public ::testing::WithParamInterface<LookupCase> {};

// The stored number is reduced to a key, but the query is not reduced in the same way: "01234-567"
// is filed as "01234567", and asking with the hyphen finds nothing.
TEST_P(NumberLookup, FindsANumberByItsDigitsOnly) {
    const LookupCase& c = GetParam();
    TContactDetails* contact = AddContact("C1");
    TPhoneDisplayObject* phone = AddPhone(contact, ntBUSN1, "N1", c.Stored);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(Numbers->FindPhoneByNumber(c.Query), c.Found ? phone : nullptr);
    EXPECT_EQ(Numbers->Find("N1"), phone); // by reference whatever the number
}

// Hyphens, letters and outer blanks leave the key, whereas plus, brackets, star, hash and inner
// blanks stay. A key also needs at least one digit, which is why "()" and "+" are not found even
// by their own text.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberLookup,
    ::testing::Values(LookupCase{"Plain", "2001", "2001", true},
                      LookupCase{"HyphenDroppedFromTheKey", "01234-567", "01234567", true},
                      LookupCase{"StoredTextWithHyphenIsNotAKey", "01234-567", "01234-567", false},
                      LookupCase{"BlanksAroundTrimmed", "  2001 ", "2001", true},
                      LookupCase{"PrefixAndBracketsKept", "+44 (0)20 7946", "+44 (0)20 7946", true},
                      LookupCase{"AnotherPrefixIsAnotherNumber", "+44 20 7946", "0044 20 7946", false},
                      LookupCase{"StarAndHashKept", "*55#", "*55#", true},
                      LookupCase{"LettersDropped", "ext2001", "2001", true},
                      LookupCase{"NoPartialMatch", "2001", "200", false},
                      LookupCase{"EmptyQuery", "2001", "", false},
                      // A number without digits is not indexed at all: no key that other texts reduce to.
                      LookupCase{"NoDigitsNotIndexed", "n/a", "", false},
                      LookupCase{"BracketsOnlyNotIndexed", "()", "()", false},
                      LookupCase{"PlusOnlyNotIndexed", "+", "+", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ContactsTest, ANumberWithoutDigitsIsListedByReferenceButNotByDigits) {
    TContactDetails* contact = AddContact("C1");
    AddPhone(contact, ntHOME, "N1", "unlisted");
    AddPhone(contact, ntMOBLE, "N2", "( )");
    AddPhone(contact, ntBUSN1, "N3", "2001");
    EXPECT_EQ(Numbers->GetCount(), 3);
    // Of the three, only "2001" contains a digit; the other two remain reachable through N1 and
    // N2.
    EXPECT_EQ(Numbers->NumberIndex.GetCount(), 1);
    EXPECT_EQ(Numbers->NumberIndex.GetKey(0), "2001");
}

// Whatever frees a phone, nothing that shows or indexes numbers keeps pointing at it: the number index,
// the unavailable-contact index and its busy lamp field resource.
TEST_F(ContactsTest, AFreedPhoneLeavesEveryIndexAndItsLamp) {
    TContactStatusNumberSearchList statusNumbers;
    G_ContactStatusNumberSearchList = &statusNumbers;
    TContactDetails* contact = AddContact("C1");
    TPhoneDisplayObject* first = AddPhone(contact, ntBUSN1, "N1", "2001");
    TPhoneDisplayObject* second = AddPhone(contact, ntMOBLE, "N2", "07700 900123");
    first->SetBLFResource(reinterpret_cast<TCustomBLFResource*>(0x10)); // never dereferenced by the view
    statusNumbers.AddPhone(first);
    statusNumbers.AddPhone(second);
    // Drops the calls made while setting up, so that the check below sees only what the deletion
    // causes.
    View.Clear();

    Contacts->DeletePhoneNumber("N1");
    EXPECT_FALSE(statusNumbers.Contains(first));
    EXPECT_EQ(Numbers->Find("N1"), nullptr);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2001"), nullptr);
    EXPECT_EQ(contact->Repository->Phones().Phone(ntBUSN1), nullptr);
    // Only N1 was given a lamp resource, and it is released once.
    EXPECT_EQ(View.Calls(), QStringList{"ReleaseBLF(N1)"});

    // Through the row's own list, as when the contact goes.
    TPhoneDisplayObject* mobile = contact->Repository->Phones().Phone(ntMOBLE);
    contact->Repository->Phones().Remove(mobile);
    EXPECT_EQ(statusNumbers.GetCount(), 0);
    EXPECT_EQ(Numbers->GetCount(), 0);
    EXPECT_EQ(Numbers->NumberIndex.GetCount(), 0);
    // The list is a local of this test, so the global must let go of it before the test returns.
    G_ContactStatusNumberSearchList = nullptr;
}

TEST_F(ContactsTest, AChangedRIDReindexesTheNumberAndReattachesItsLampOnlyWhenItHadOne) {
    TContactDetails* contact = AddContact("C1");
    TPhoneDisplayObject* shown = AddPhone(contact, ntBUSN1, "N1", "2001");
    TPhoneDisplayObject* plain = AddPhone(contact, ntMOBLE, "N2", "2002");
    // Both phones have the lamp enabled, but only this one holds a resource. That difference
    // decides which of them is reattached.
    shown->BLFEnabled = true;
    shown->SetBLFResource(reinterpret_cast<TCustomBLFResource*>(0x10));
    plain->BLFEnabled = true;
    View.Clear();

    // The digits are passed unchanged, so the RID alone triggers the work.
    Contacts->UpdatePhoneNumber(shown, NumberRecord(shown, "2001", "RID7"));
    Contacts->UpdatePhoneNumber(plain, NumberRecord(plain, "2002", "RID8"));
    EXPECT_EQ(View.Calls(), (QStringList{"ReleaseBLF(N1)", "AttachBLF(N1;2001)"}));
    EXPECT_EQ(shown->RID(), "RID7");
    EXPECT_EQ(shown->DataSourceType, "SRC");
    EXPECT_EQ(shown->TechNumber, "T9001") << "the technical number is the record's own field";
    EXPECT_EQ(Numbers->FindPhoneByNumber("2001"), shown);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2002"), plain);
    EXPECT_EQ(Numbers->GetCount(), 2);
    // Still two entries: re-indexing replaces the old entry instead of adding a second one.
    EXPECT_EQ(Numbers->NumberIndex.GetCount(), 2);

    // Nothing changed: nothing is re-indexed or re-attached.
    View.Clear();
    Contacts->UpdatePhoneNumber(plain, NumberRecord(plain, "2002", "RID8"));
    EXPECT_TRUE(View.Calls().isEmpty());
}

TEST_F(ContactsTest, AChangedPreferredNumberIsRefiledInEveryIndexOfTheRow) {
    TContactDetails* contact = AddContact("C1", 1);
    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "N1", "2001");
    TPhoneDisplayObject* home = AddPhone(contact, ntHOME, "N2", "01632 960001");
    contactstest::RecordingIndex holding, other;
    // Only this index lists the row by number. Both are told to remove it, but only the one that
    // held it gets it back under the new number.
    holding.NumberRows << contact->Repository;
    contact->Repository->Indexes = {&holding, &other};

    Contacts->UpdatePhoneNumber(extension, NumberRecord(extension, "2101", QString()));
    // (The number's quick-search keyword is refiled as well.)
    auto moves = [](const QStringList& calls) {
        // Keeps the calls that contain "Number" or "Sort", which leaves out the keyword's
        // "Refile(...)" calls.
        return calls.filter(QRegularExpression("Number|Sort")).join(" ");
    };
    // The removal comes before the add, and the sort follows once the row is filed under 2101.
    EXPECT_EQ(moves(holding.Calls), "RemoveNumber(C1) AddNumber(C1;2101) Sort(C1;5;1)");
    EXPECT_EQ(moves(other.Calls), "RemoveNumber(C1) Sort(C1;5;1)");
    EXPECT_FALSE(contact->Repository->Resort);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2101"), extension);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2001"), nullptr);

    // Not the preferred number: no index moves the row.
    holding.Calls.clear();
    // The extension ranks before home in the internal order, so this change reaches the digit
    // index but does not move the row.
    Contacts->UpdatePhoneNumber(home, NumberRecord(home, "01632 960002", QString()));
    EXPECT_EQ(moves(holding.Calls), "");
    EXPECT_EQ(Numbers->FindPhoneByNumber("01632 960002"), home);
    // The row outlives these local indexes, so its pointers to them must go first.
    contact->Repository->Indexes.clear();
}

TEST_F(ContactsTest, ANumberIsQuickSearchedUnderItsReferenceUnlessItsPropertyIsExcluded) {
    TContactDetails* contact = AddContact("C1");
    contactstest::RecordingIndex index;
    contact->Repository->Indexes = {&index};
    TPhoneDisplayObject* mobile = AddPhone(contact, ntMOBLE, "N1", "07700 900123", 4);
    AddPhone(contact, ntFAX, "N2", "01632 960009"); // its property is marked "y"
    AddPhone(contact, ntPAGER, "N3", "   ");        // nothing to search for

    // Three numbers were added, but the fax is excluded by its property and the pager text is
    // blank, leaving N1 alone.
    ASSERT_EQ(contact->QuickSearchItems().GetCount(), 1);
    TCustomKeyword* keyword = contact->QuickSearchItems().Find("N1");
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(keyword->Text(), "07700 900123");
    EXPECT_EQ(keyword->Details->Visible, 4);
    EXPECT_EQ(keyword->Details->Property, Properties->Find(contactstest::PropertyRef("MOBLE")));
    EXPECT_EQ(index.Calls,
              QStringList{QStringLiteral("Refile(N1;%1;07700 900123)").arg(int(kilQuickSearch))});

    index.Calls.clear();
    Contacts->UpdatePhoneNumber(mobile, NumberRecord(mobile, "07700 900124", QString()));
    // The keyword is changed in place, so the pointer found earlier still shows the new text.
    EXPECT_EQ(keyword->Text(), "07700 900124");
    EXPECT_EQ(keyword->Details->Visible, 4); // -1 leaves it
    EXPECT_TRUE(index.Calls.contains(QStringLiteral("Refile(N1;%1;07700 900124)").arg(int(kilQuickSearch))));

    // An emptied number takes its keyword with it.
    Contacts->UpdatePhoneNumber(mobile, NumberRecord(mobile, "", QString()));
    EXPECT_EQ(contact->QuickSearchItems().GetCount(), 0);

    // So does a deleted number: the contact is not found by a number it no longer has.
    AddPhone(contact, ntHOME, "N4", "01632 960001");
    ASSERT_NE(contact->QuickSearchItems().Find("N4"), nullptr);
    Contacts->DeletePhoneNumber("N4");
    EXPECT_EQ(contact->QuickSearchItems().Find("N4"), nullptr);
    contact->Repository->Indexes.clear();
}

TEST_F(ContactsTest, DatabaseRowsAreNotQuickSearchedNorUpdatedFromNumberRecords) {
    // Must be set before AddContact, since it decides the kind of row made there; the assertion
    // below confirms it.
    Rows->DatabaseRows = true;
    TContactDetails* contact = AddContact("C1");
    ASSERT_TRUE(contact->Repository->IsDatabaseRow());
    TPhoneDisplayObject* phone = AddPhone(contact, ntBUSN1, "N1", "2001");
    EXPECT_EQ(contact->QuickSearchItems().GetCount(), 0);
    Contacts->UpdatePhoneNumber(phone, NumberRecord(phone, "2002", "R"));
    EXPECT_EQ(phone->Number(), "2001");
    EXPECT_EQ(phone->RID(), "");
}

TEST_F(ContactsTest, DeletingAndClearingContactsEmptiesEveryList) {
    TContactDetails* first = AddContact("C1");
    AddPhone(first, ntBUSN1, "N1", "2001");
    AddPhone(first, ntHOME, "N2", "01632 960001");
    TContactDetails* second = AddContact("C2");
    AddPhone(second, ntBUSN1, "N3", "2003");
    EXPECT_EQ(Rows->GetCount(), 2);

    Contacts->DeleteContact("C1");
    Contacts->DeleteContact("C9"); // unknown: nothing
    EXPECT_EQ(Contacts->GetCount(), 1);
    EXPECT_EQ(Rows->GetCount(), 1);
    // Deleting C1 took N1 and N2 along, so only N3 of C2 is left.
    EXPECT_EQ(Numbers->GetCount(), 1);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2001"), nullptr);

    Contacts->ClearContacts();
    EXPECT_EQ(Contacts->GetCount(), 0);
    EXPECT_EQ(Rows->GetCount(), 0);
    EXPECT_EQ(Numbers->GetCount(), 0);
    EXPECT_EQ(Numbers->NumberIndex.GetCount(), 0);
}

// A freed row is looked for under its own reference: rows around it, another row under the same reference
// included, stay listed, and a row that was never listed changes nothing.
TEST_F(ContactsTest, AFreedRowLeavesTheRowListFromUnderItsReferenceOnly) {
    std::vector<std::unique_ptr<TCustomContactRepository>> rows;
    // The references are out of order on purpose: rows[0] is C3, rows[1] is C1 and rows[2] is C2,
    // while the list is expected sorted as C1, C2, C3.
    for (const char* ref : {"C3", "C1", "C2"})
        rows.emplace_back(GP_GetOrCreateRepository(ref, 1));
    auto twin = std::make_unique<TContactRepository>("C2");
    // A row built directly does not list itself, so the twin is added by hand.
    Rows->Add("C2", twin.get());
    // Each entry is written as reference and address, because the reference alone could not tell
    // the two C2 rows apart.
    const auto listed = [this] {
        QStringList found;
        for (int i = 0; i < Rows->GetCount(); ++i)
            found << QStringLiteral("%1@%2").arg(Rows->GetKey(i)).arg(quintptr(Rows->GetItem(i)));
        return found;
    };
    const auto at = [](const TCustomContactRepository* row) {
        return QStringLiteral("%1@%2").arg(row->ContactRef).arg(quintptr(row));
    };

    rows[2].reset(); // the first "C2"
    EXPECT_EQ(listed(), QStringList({at(rows[1].get()), at(twin.get()), at(rows[0].get())}));
    { const TContactRepository stray("C1"); } // never listed, under a listed reference
    // The stray's destructor finds C1 listed, but for another row, and must leave that entry
    // alone.
    EXPECT_EQ(listed(), QStringList({at(rows[1].get()), at(twin.get()), at(rows[0].get())}));
    twin.reset();
    rows[0].reset();
    EXPECT_EQ(listed(), QStringList({at(rows[1].get())}));
}

} // namespace
