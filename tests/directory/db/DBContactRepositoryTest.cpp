/*
 * Checks how a contact row becomes a contact object, and how that object then loads, orders, holds
 * and frees its assistant and alternates. Rows are built by hand and passed to
 * GP_CreateDBDisplayObject, which finds the contact by its reference or makes a new one. Loads go
 * through a table-driven reader registered as a service, and that reader makes its contacts with
 * the same factory, so they land in the same row list. Time comes from the fixture's clock and
 * moves only when a test advances it, which makes expiry exact to the millisecond. The later tests
 * deal with freeing: result lists and other contacts can both hold a contact, and the last one to
 * let go decides.
 */
#include "directory/db/DBContactRepository.h"
#include "DBRepositoryFixture.h"
#include "directory/DBPresence.h"
#include "session/contacts/ContactList.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using dbtest::RepositoryDatabase;

// A contact row of the contact column list, columns by number; unset columns are null.
QVariantList ContactRow(std::initializer_list<std::pair<int, QVariant>> columns) {
    // Begins with 37 null values, so indexes 0 to 36 can be assigned, and then overwrites the
    // given ones. For example {{kExt, "2001"}} gives 37 values of which only index 9 is set. If a
    // column is given twice, the later value stays.
    QVariantList row;
    for (int i = 0; i < 37; ++i)
        row << QVariant();
    for (const auto& [column, value] : columns)
        row[column] = value;
    return row;
}

// Zero-based positions in the row. The highest, kAltCount = 36, is why ContactRow makes 37 values;
// a column added after it needs a longer row there. The enum is unscoped so that its constants
// convert to the int keys of ContactRow without a cast.
enum : int {
    kFirst = 0,
    kLast = 1,
    kEmail = 5,
    kExt = 9,
    kBusn1 = 10,
    kHome = 12,
    kMobile = 13,
    kFax = 14,
    kPager = 15,
    kExtRef = 16,
    kRef = 17,
    kAssistant = 18,
    kType = 20,
    kRID = 31,
    kTechNumber = 34,
    kBLF = 35,
    kAltCount = 36
};

// Contacts are made by the session's list through the database reader's factory.
class CreateDisplayObjectTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a test starts with its own database
    // object and can reuse references such as C1.
    RepositoryDatabase Db;
};

// Two things are needed for a contact: a number and a reference. The four rows tried after the
// first one each lack one of them, and C1 is made first so that the known-contact case has
// something to find.
TEST_F(CreateDisplayObjectTest, ARowWithoutAnyNumberMakesNoContactEvenForAKnownOne) {
    const QVariantList numbers = ContactRow({{kRef, QStringLiteral("C1")}, {kExt, QStringLiteral("2001")}});
    ASSERT_NE(GP_CreateDBDisplayObject(numbers, kDBAllNumberSlots, nullptr), nullptr);
    const QVariantList none = ContactRow(
        {{kRef, QStringLiteral("C9")}, {kFirst, QStringLiteral("Nobody")}, {kExt, QStringLiteral("   ")}});
    // The extension holds three blanks, which count as no number. The look-up after it proves that
    // the refused row left no half-made C9 in the list.
    EXPECT_EQ(GP_CreateDBDisplayObject(none, kDBAllNumberSlots, nullptr), nullptr);
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("C9")), nullptr);
    const QVariantList known =
        ContactRow({{kRef, QStringLiteral("C1")}, {kFirst, QStringLiteral("Changed")}});
    // C1 exists, yet a row without numbers gives null instead of the known contact. The refusal
    // comes before any field is taken over, so the first name in this row is not stored.
    EXPECT_EQ(GP_CreateDBDisplayObject(known, kDBAllNumberSlots, nullptr), nullptr);
    EXPECT_NE(Db.Row(QStringLiteral("C1"))->Field(cfFirstName), QStringLiteral("Changed"));
    // The opposite lack: there is a number but no reference, so the contact could not be listed
    // under anything.
    EXPECT_EQ(
        GP_CreateDBDisplayObject(ContactRow({{kExt, QStringLiteral("2001")}}), kDBAllNumberSlots, nullptr),
        nullptr);
}

TEST_F(CreateDisplayObjectTest, ContactTypeFieldsAndReferencesAreReadFromTheRow) {
    struct Case {
        QVariant type;
        int32_t code;
    };
    // Only the letter I, in either case, gives code 1. The empty text, the null value and the
    // unknown letter X all fall back to 2, the same as E.
    const Case cases[] = {{QStringLiteral("I"), 1}, {QStringLiteral("i"), 1}, {QStringLiteral("E"), 2},
                          {QString(), 2},           {QVariant(), 2},          {QStringLiteral("X"), 2}};
    int n = 0;
    for (const Case& c : cases) {
        // The counter makes a different reference for each pass, so a new contact is made from the
        // row instead of the previous one being found. The text is 38 characters long with its
        // braces, which is why mid(1, 36) below yields the bare reference.
        const QString ref = QStringLiteral("{0000000%1-AAAA-BBBB-CCCC-DDDDEEEEFFFF}").arg(n++);
        const QVariantList row = ContactRow({{kRef, ref},
                                             {kType, c.type},
                                             {kFirst, QStringLiteral("  Ann ")},
                                             {kEmail, ref},
                                             {kAssistant, QStringLiteral("C7")},
                                             {kExt, QStringLiteral("2001")}});
        TDBContactRepository* contact = GP_CreateDBDisplayObject(row, kDBAllNumberSlots, nullptr);
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact->ContactType(), c.code) << c.type.toString().toStdString();
        // The reference column loses its braces; the same text in another column keeps them.
        EXPECT_EQ(contact->ContactRef, ref.mid(1, 36));
        EXPECT_EQ(contact->Field(cfEmail1), ref);
        EXPECT_EQ(contact->Field(cfFirstName), QStringLiteral("Ann"));
        EXPECT_EQ(contact->AssistantContactRef, QStringLiteral("C7"));
        // The row leaves the alternate count null, and that is kept as -1, apart from a real count
        // of 0.
        EXPECT_EQ(contact->AltContactCount, -1);
    }
}

// Feeds two rows for the same reference. The second may add numbers in slots still empty but must
// not replace those already filled.
TEST_F(CreateDisplayObjectTest, NumbersAreGainedButThoseTheContactHasKeepTheirValues) {
    const QVariantList first = ContactRow({{kRef, QStringLiteral("C1")},
                                           {kExt, QStringLiteral("2001")},
                                           {kExtRef, QStringLiteral("X1")},
                                           {kRID, QStringLiteral("RID1")},
                                           {kBLF, QStringLiteral("y")},
                                           {kMobile, QStringLiteral("0770001")}});
    TDBContactRepository* contact = GP_CreateDBDisplayObject(first, kDBAllNumberSlots, nullptr);
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(contact->Phones().Phone(ntINTNL), nullptr);
    EXPECT_TRUE(contact->Phones().Phone(ntINTNL)->BLFEnabled);
    EXPECT_EQ(contact->Phones().Phone(ntINTNL)->RID(), QStringLiteral("RID1"));
    EXPECT_EQ(contact->Phones().Phone(ntINTNL)->NumberRef(), QStringLiteral("X1"));
    // The extension and the mobile number. The reference, RID and lamp columns describe the
    // extension and add no number of their own.
    EXPECT_EQ(contact->Phones().Count(), 2);

    const QVariantList second = ContactRow({{kRef, QStringLiteral("C1")},
                                            {kExt, QStringLiteral("9999")},
                                            {kBusn1, QStringLiteral("0201")},
                                            {kPager, QStringLiteral("77")},
                                            {kFax, QStringLiteral("0300")}});
    // Only slots up to the highest given are read: the extension alone here.
    EXPECT_EQ(GP_CreateDBDisplayObject(second, kDBExtensionSlotOnly, nullptr), contact);
    // The second row offers business, pager and fax numbers, but with this slot limit just the
    // extension is looked at. That slot is taken, so the count stays at 2.
    EXPECT_EQ(contact->Phones().Count(), 2);
    EXPECT_EQ(GP_CreateDBDisplayObject(second, kDBAllNumberSlots, nullptr), contact);
    // The offered 9999 is dropped because the extension slot already has 2001.
    EXPECT_EQ(contact->Phones().Phone(ntINTNL)->Number(), QStringLiteral("2001"));
    ASSERT_NE(contact->Phones().Phone(ntBUSN1), nullptr);
    EXPECT_EQ(contact->Phones().Phone(ntBUSN1)->Number(), QStringLiteral("0201"));
    // RID and lamp flag were given for the extension by the first row; a business number on the
    // same contact does not pick them up.
    EXPECT_EQ(contact->Phones().Phone(ntBUSN1)->RID(), QString());
    EXPECT_FALSE(contact->Phones().Phone(ntBUSN1)->BLFEnabled);
    // Two numbers from the first row plus business, pager and fax from the second.
    EXPECT_EQ(contact->Phones().Count(), 5);
}

// Answers that one resource must be subscribed again.
class StaleLamps : public IDBContactLamps {
public:
    // Compares addresses and never looks inside the resource, so made-up pointers will do. While
    // Stale is null a null resource would match, so a test sets Stale before the answer matters.
    bool NeedsResubscription(const TCustomBLFResource* resource) override { return resource == Stale; }
    const TCustomBLFResource* Stale = nullptr;
};

// A refresh shows in three effects: the refresh time is set to the clock's present time, the lamp
// resource is dropped, and the extension is marked unavailable. The factory is called twice per
// case, once to get the contact and once more, after its lamp state is set, to trigger the
// decision.
TEST_F(CreateDisplayObjectTest, AnExtensionWhoseLampMustBeSubscribedAgainIsRefreshedAtOnce) {
    // Resources are opaque to the directory: two addresses stand for them.
    alignas(8) char stale[8];
    alignas(8) char fine[8];
    // These pointers may be stored and compared only; reading through them would be undefined,
    // since no resource lives there.
    auto* staleResource = reinterpret_cast<TCustomBLFResource*>(stale);
    auto* fineResource = reinterpret_cast<TCustomBLFResource*>(fine);
    StaleLamps lamps;
    lamps.Stale = staleResource;
    TScopedService<IDBContactLamps> registered(&lamps);
    const QVariantList row = ContactRow(
        {{kRef, QStringLiteral("C1")}, {kExt, QStringLiteral("2001")}, {kTechNumber, QStringLiteral("T1")}});
    struct Case {
        const char* name;
        TCustomBLFResource* resource;
        bool unavailable;
        bool enabled;
        bool refreshed;
    };
    // A refresh is expected when the extension has no lamp and is shown unavailable, or when its
    // lamp is the stale one. A lamp enabled by the groups blocks it: the last case has the same
    // stale resource as the third, but BLFEnabled is true and nothing happens.
    const Case cases[] = {{"no lamp, shown unavailable", nullptr, true, false, true},
                          {"no lamp, not marked", nullptr, false, false, false},
                          {"a lamp to subscribe again", staleResource, false, false, true},
                          {"a lamp that is fine", fineResource, false, false, false},
                          {"the groups enable the lamp", staleResource, false, true, false}};
    for (const Case& c : cases) {
        TDBContactRepository* contact = GP_CreateDBDisplayObject(row, kDBAllNumberSlots, nullptr);
        ASSERT_NE(contact, nullptr);
        TPhoneDisplayObject* extension = contact->Phones().Phone(ntINTNL);
        extension->SetBLFResource(c.resource);
        extension->BLFUnavailable = c.unavailable;
        extension->BLFEnabled = c.enabled;
        // All passes share contact C1, so a time left by an earlier pass must not count. With the
        // time cleared and the clock moved on by 1000, it can equal the present time only if the
        // next factory call refreshed.
        contact->PhoneRefresh.Time = QDateTime();
        Db.Clock.Advance(1000);
        GP_CreateDBDisplayObject(row, kDBAllNumberSlots, nullptr);
        EXPECT_EQ(contact->PhoneRefresh.Time == Db.Clock.LocalNow(), c.refreshed) << c.name;
        if (c.refreshed) {
            EXPECT_EQ(extension->BLFResource(), nullptr) << c.name;
            EXPECT_TRUE(extension->BLFUnavailable) << c.name;
        } else {
            EXPECT_EQ(extension->BLFResource(), c.resource) << c.name;
        }
        // The contact stays in the fixture's rows after this function returns, while the resource
        // addresses point into its stack. Clearing also keeps the next pass's first factory call
        // from meeting this pass's lamp.
        extension->SetBLFResource(nullptr);
    }
}

// Reads answered from a table, counted; contacts read are made from hand-written rows.
class TableReads : public IDBContactReads {
public:
    bool CanViewContacts() override { return ViewContacts; }
    // The attempt is counted before availability is checked, so failed loads show in the counter
    // too. Only a successful load assigns entries and marks itself loaded; after a failure the
    // earlier entries stay and the load remains due.
    bool LoadAlternateNoDetails(TDBContactRepository& contact) override {
        ++AlternateLoads;
        if (!Available) return false;
        contact.AssignAlternates(AssistantRef, Items);
        contact.AlternatesLoad.MarkLoaded();
        return true;
    }
    // Replaces the numbers on success and leaves the caller's vector untouched on failure, which
    // lets the failure test check that old numbers survive.
    bool LoadDirGroupNumbers(const QString& ref, TDirectoryGroupNumbers& numbers) override {
        ++GroupLoads;
        if (!Available) return false;
        numbers = {{QStringLiteral("N1"), QStringLiteral("DG1"), ref, true}};
        return true;
    }
    // CX plays the contact that cannot be read. Any other reference gets a last name and an
    // extension derived from it, for example B becomes "Alt B" with extension 5B; the number is
    // needed because the factory refuses a row without one. No list is passed, so the contact that
    // asked is its only holder.
    TDBContactRepository* GetAlternate(const QString& ref) override {
        if (!Available || ref == QStringLiteral("CX")) return nullptr;
        return GP_CreateDBDisplayObject(
            ContactRow(
                {{kRef, ref}, {kLast, QStringLiteral("Alt ") + ref}, {kExt, QStringLiteral("5") + ref}}),
            kDBAllNumberSlots, nullptr);
    }
    std::unique_ptr<TDBContactDetails> CreateContactObject(TDBContactRepository&) override { return nullptr; }
    bool RefreshContactNumbers(TDBContactRepository&) override { return false; }
    bool ViewContacts = true;
    bool Available = true;
    QString AssistantRef;
    std::vector<TDBAlternateItem> Items;
    int AlternateLoads = 0;
    int GroupLoads = 0;
};

// A result list of the search: it holds contacts without owning them.
class CountingList : public TContactSearchList {
public:
    CountingList() : TContactSearchList(false) {}
    void Show(TDBContactRepository* contact) { Add(QString(), contact); }
};

class RepositoryTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so Reads exists before Scoped registers it, and on
    // destruction Scoped goes first, then Reads, then Db. Moving Scoped above Reads would register
    // an object not yet built.
    RepositoryTest() : Scoped(&Reads) {}
    // The extension is derived from the reference, A giving 2A, because a row without a number
    // makes no contact. No list is passed, so nothing but the row list knows the result.
    TDBContactRepository* Make(const QString& ref) {
        return GP_CreateDBDisplayObject(ContactRow({{kRef, ref}, {kExt, QStringLiteral("2") + ref}}),
                                        kDBAllNumberSlots, nullptr);
    }
    // Collects the references of the items (I1, I2), not those of the contacts they point to, in
    // the list's present order.
    std::vector<QString> AlternateRefs(TDBContactRepository* contact) {
        std::vector<QString> refs;
        for (int32_t i = 0; i < contact->Alternates.Count(); ++i)
            refs.push_back(contact->Alternates.GetItem(i)->Details.ItemRef);
        return refs;
    }

    RepositoryDatabase Db;
    TableReads Reads;
    TScopedService<IDBContactReads> Scoped;
};

// Assistant and alternates come from one shared load, so the first three calls cost a single read.
// The window is tested at both sides of its edge: at kRefreshMs - 1 the old data serves, and one
// millisecond later the next call reads again.
TEST_F(RepositoryTest, LoadsAreKeptForFiveMinutesAndARefreshOfTheItemReadsAtOnce) {
    TDBContactRepository* contact = Make(QStringLiteral("A"));
    Reads.AssistantRef = QStringLiteral("B");
    contact->GetAssistant();
    contact->GetAlternates();
    contact->GetAssistant();
    EXPECT_EQ(Reads.AlternateLoads, 1);
    Db.Clock.Advance(TDBTableLoadDetails::kRefreshMs - 1);
    contact->GetAlternates();
    EXPECT_EQ(Reads.AlternateLoads, 1);
    Db.Clock.Advance(1);
    contact->GetAlternates();
    EXPECT_EQ(Reads.AlternateLoads, 2);

    // The refresh below receives only a property reference and needs this global list to learn
    // which field it stands for.
    auto* properties = new TContactPropertiesList;
    G_ContactPropertiesList = properties;
    auto* property = new TContactProperty;
    property->PropertyRef = QStringLiteral("CPN000052");
    property->FieldName = QStringLiteral("ALTERNATE_CONTACT_REF");
    properties->Add(property->PropertyRef, property);
    // The clock has not moved since the second load, so a third one proves that this call ignores
    // the window.
    contact->RefreshAltenateItemDetails(QStringLiteral("I1"), QStringLiteral("CPN000052"));
    EXPECT_EQ(Reads.AlternateLoads, 3);
    // A property that is neither assistant nor alternate reads nothing.
    contact->RefreshAltenateItemDetails(QStringLiteral("I1"), QStringLiteral("CPN999"));
    EXPECT_EQ(Reads.AlternateLoads, 3);
    // The global is cleared before the list is deleted, so it does not point at freed memory.
    G_ContactPropertiesList = nullptr;
    delete properties;

    contact->GetDirGroupNumbers();
    contact->GetDirGroupNumbers();
    EXPECT_EQ(Reads.GroupLoads, 1);
    // Group numbers have a load state of their own. Resetting it makes the next call read although
    // no time has passed.
    contact->ResetDirGroupNumbers();
    EXPECT_EQ(contact->GetDirGroupNumbers().size(), 1u);
    EXPECT_EQ(Reads.GroupLoads, 2);
}

// One good load is followed by failing ones. The contact must go on showing the old data and must
// keep trying, because a failure does not start a new five-minute window.
TEST_F(RepositoryTest, AFailedLoadStaysDueAndKeepsWhatWasLoaded) {
    TDBContactRepository* contact = Make(QStringLiteral("A"));
    Reads.AssistantRef = QStringLiteral("B");
    Reads.Items = {{QStringLiteral("I1"), QStringLiteral("C"), 1}};
    ASSERT_NE(contact->GetAssistant(), nullptr);
    const auto groups = contact->GetDirGroupNumbers();
    Reads.Available = false;
    Db.Clock.Advance(TDBTableLoadDetails::kRefreshMs);
    EXPECT_NE(contact->GetAssistant(), nullptr);
    EXPECT_EQ(contact->GetAlternates().Count(), 1);
    EXPECT_EQ(contact->GetDirGroupNumbers(), groups);
    EXPECT_TRUE(contact->AlternatesLoad.IsDue());
    EXPECT_TRUE(contact->DirGroupNumbersLoad.IsDue());
    // With the clock standing still, one more call means one more attempt; after a successful load
    // the count would not have moved.
    const int loads = Reads.AlternateLoads;
    contact->GetAlternates();
    EXPECT_EQ(Reads.AlternateLoads, loads + 1);
}

// The cases fix the ranking: 3 for an assistant, 2 for a positive alternate count, 1 for a second
// number, 0 for none of these. The last case has all three but may not view contacts, so it gives
// 0. Fields are set directly, since the answer has to come from them alone.
TEST_F(RepositoryTest, TheIndicatorReadsTheRowOnlyAndNeverLoads) {
    struct Case {
        bool view;
        QString assistant;
        int32_t altCount;
        bool secondNumber;
        int32_t indicator;
    };
    const Case cases[] = {{true, QStringLiteral("B"), 0, false, 3}, {true, QString(), 1, true, 2},
                          {true, QString(), -1, true, 1},           {true, QString(), 0, false, 0},
                          {true, QString(), -1, false, 0},          {false, QStringLiteral("B"), 2, true, 0}};
    int n = 0;
    for (const Case& c : cases) {
        // A new reference per pass keeps the mobile number added in one case out of the next.
        TDBContactRepository* contact = Make(QStringLiteral("K%1").arg(n++));
        contact->AssistantContactRef = c.assistant;
        contact->AltContactCount = c.altCount;
        if (c.secondNumber) {
            auto phone = std::make_unique<TPhoneDisplayObject>(contact, ntMOBLE);
            contact->Phones().AddNumber(phone);
        }
        Reads.ViewContacts = c.view;
        EXPECT_EQ(contact->GetAlternatesIndicator(), c.indicator) << n;
    }
    EXPECT_EQ(Reads.AlternateLoads, 0);
}

TEST_F(RepositoryTest, AssigningRemovesExactlyTheEntriesNotListedAndKeepsTheOrder) {
    TDBContactRepository* contact = Make(QStringLiteral("A"));
    // The reader answers null for CX, so I4 gets no entry and the count is 3 although four items
    // were given.
    contact->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("X"), 1},
                                          {QStringLiteral("I2"), QStringLiteral("Y"), 2},
                                          {QStringLiteral("I3"), QStringLiteral("Z"), 3},
                                          {QStringLiteral("I4"), QStringLiteral("CX"), 4}});
    EXPECT_EQ(AlternateRefs(contact), (std::vector<QString>{"I1", "I2", "I3"}));
    EXPECT_EQ(contact->AltContactCount, 3);
    EXPECT_TRUE(Db.Row(QStringLiteral("Y"))->IsReferredBy(QStringLiteral("A")));

    // I2 is gone: it alone goes, and the contact held for it is freed.
    contact->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("X"), 1},
                                          {QStringLiteral("I3"), QStringLiteral("Z"), 3}});
    EXPECT_EQ(AlternateRefs(contact), (std::vector<QString>{"I1", "I3"}));
    // A was the only holder of Y. Dropping I2 therefore ends the hold and takes the contact out of
    // the row list as well.
    EXPECT_FALSE(contact->HoldsTemporary(QStringLiteral("Y")));
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("Y")), nullptr);
    EXPECT_EQ(contact->AltContactCount, 2);

    // I3 moves from order 3 to 1: before I1, which has order 1 too but was listed first.
    contact->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("X"), 1},
                                          {QStringLiteral("I3"), QStringLiteral("Z"), 0}});
    // I3 now has order 0 and I1 has order 1, so I3 comes first although it was passed second: the
    // order value decides, not the position in the argument.
    EXPECT_EQ(AlternateRefs(contact), (std::vector<QString>{"I3", "I1"}));
    // An entry whose contact changes points at the new one.
    contact->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("W"), 1}});
    ASSERT_EQ(contact->Alternates.Count(), 1);
    // The entry is matched by its item reference I1 and now shows W. X has lost its last holder
    // and is gone, as the next check shows.
    EXPECT_EQ(contact->Alternates.GetItem(0)->Target->ContactRef, QStringLiteral("W"));
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("X")), nullptr);
}

// Passes the assistant as the first argument of AssignAlternates: a new reference replaces the
// entry, an empty one removes it. The replaced contact B is freed because nothing else shows it.
TEST_F(RepositoryTest, TheAssistantIsReplacedAndRemovedButTheRowKeepsNamingIt) {
    TDBContactRepository* contact = Make(QStringLiteral("A"));
    contact->AssignAlternates(QStringLiteral("B"), {});
    ASSERT_NE(contact->Assistant(), nullptr);
    EXPECT_EQ(contact->Assistant()->Target->ContactRef, QStringLiteral("B"));
    contact->AssignAlternates(QStringLiteral("C"), {});
    EXPECT_EQ(contact->Assistant()->Target->ContactRef, QStringLiteral("C"));
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("B")), nullptr);
    // An assistant who is also an alternate stays held while the alternate shows it.
    contact->AssignAlternates(QStringLiteral("C"), {{QStringLiteral("I1"), QStringLiteral("C"), 1}});
    // C is shown twice by A, as assistant and through I1. Removing the first use must not free the
    // contact, or the alternate's Target would dangle.
    contact->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("C"), 1}});
    EXPECT_EQ(contact->Assistant(), nullptr);
    ASSERT_NE(Db.Rows.Find(QStringLiteral("C")), nullptr);
    EXPECT_EQ(contact->Alternates.GetItem(0)->Target, Db.Rows.Find(QStringLiteral("C")));
    // Make left this reference empty, so the assignment of C filled it in. The later empty
    // assignment removes the entry but leaves the reference.
    EXPECT_EQ(contact->AssistantContactRef, QStringLiteral("C"));
}

// A contact can have two kinds of holder: result lists, noted through the factory's list argument
// or AddListRef, and contacts that keep it as a temporary. CanDestroy(list) gives up that list's
// hold and answers whether the caller must now delete the contact; RemoveTmpObject gives up the
// other kind and frees the contact itself if nobody is left. Both orders of letting go are played
// through, with C and with D.
TEST_F(RepositoryTest, AContactHeldByAResultListAndAsAnAlternateIsFreedOnceByTheLastHolder) {
    CountingList list;
    TDBContactRepository* owner = Make(QStringLiteral("A"));
    // B is shown by a result list and read as A's alternate.
    TDBContactRepository* shown = GP_CreateDBDisplayObject(
        ContactRow({{kRef, QStringLiteral("B")}, {kType, QStringLiteral("I")}, {kExt, QStringLiteral("2B")}}),
        kDBAllNumberSlots, &list);
    ASSERT_NE(shown, nullptr);
    // A listed contact with a number is used as it is, not held.
    owner->AssignAlternates(QString(), {{QStringLiteral("I1"), QStringLiteral("B"), 1}});
    EXPECT_FALSE(owner->HoldsTemporary(QStringLiteral("B")));
    // C is read for A first, then shown by the list.
    owner->AssignAlternates(QString(), {{QStringLiteral("I2"), QStringLiteral("C"), 1}});
    TDBContactRepository* held = Db.Row(QStringLiteral("C"));
    ASSERT_TRUE(owner->HoldsTemporary(QStringLiteral("C")));
    held->AddListRef(&list);

    // The list lets go first: A still holds C.
    EXPECT_FALSE(held->CanDestroy(&list));
    // For B the list was the only holder, so the answer is true and deleting it falls to the
    // caller, here the test.
    EXPECT_TRUE(shown->CanDestroy(&list));
    delete shown;
    // A lets go: C goes with it, freed once.
    owner->RemoveTmpObject(QStringLiteral("C"));
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("C")), nullptr);

    // Held by A and listed: A's removal leaves C to the list, and the list's answer frees it.
    owner->AssignAlternates(QString(), {{QStringLiteral("I3"), QStringLiteral("D"), 1}});
    TDBContactRepository* both = Db.Row(QStringLiteral("D"));
    both->AddListRef(&list);
    // The reverse order to C: A lets go while the list still holds D, so D must stay in the row
    // list until the list is asked.
    owner->RemoveTmpObject(QStringLiteral("D"));
    ASSERT_EQ(Db.Rows.Find(QStringLiteral("D")), both);
    EXPECT_TRUE(both->CanDestroy(&list));
    delete both;

    // Freeing the holder frees what it alone holds and leaves the lists that show it.
    owner->AssignAlternates(QString(), {{QStringLiteral("I4"), QStringLiteral("E"), 1}});
    // Two separate steps: AddListRef tells the contact about the list, and Show puts the contact
    // into it.
    owner->AddListRef(&list);
    list.Show(owner);
    // Taken before the deletion, so the check is on the difference of one and does not depend on
    // what else the list contains.
    const int listed = list.GetCount();
    delete owner;
    EXPECT_EQ(Db.Rows.Find(QStringLiteral("E")), nullptr);
    EXPECT_EQ(list.GetCount(), listed - 1);
    EXPECT_EQ(list.IndexOfObject(owner), -1);
}

// Once the list has let go there is no holder left, yet the note alone keeps the contact. Clearing
// the note turns the answer to true without any change of holders.
TEST_F(RepositoryTest, AContactWithNotesIsNotFreedWhenNoListHoldsIt) {
    CountingList list;
    TDBContactRepository* contact = GP_CreateDBDisplayObject(
        ContactRow({{kRef, QStringLiteral("N")}, {kExt, QStringLiteral("2N")}}), kDBAllNumberSlots, &list);
    contact->Notes = QStringLiteral("back at 3");
    EXPECT_FALSE(contact->CanDestroy(&list));
    contact->Notes.clear();
    EXPECT_TRUE(contact->CanDestroy(&list));
}

// A contact's presence whose own status carries a record or not.
class OwnRecordPresence final : public IContactPresence {
public:
    // Keeps a reference to the factory's flag and not a copy, so a test can switch the answer of a
    // presence that has already been made.
    explicit OwnRecordPresence(const bool& hasRecord) : FHasRecord(hasRecord) {}
    TObject* Status(int32_t) const override { return nullptr; }
    void PresenceAddressChanged(const QString&) override {}
    bool ApplyContactStatus(const TContactStatus&, TQelPresenceStatus*) override { return true; }
    bool HasOwnStatusRecord() const override { return FHasRecord; }
    void CloseAllSubscriptions() override {}
    void ContactGoing(const IPresenceContact*) override {}

private:
    const bool& FHasRecord;
};

class OwnRecordFactory final : public IContactPresenceFactory {
public:
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository&) override {
        return std::make_unique<OwnRecordPresence>(HasRecord);
    }
    bool HasRecord = false;
};

// Follows the flag through false, true and false again on one contact, so the own status record is
// the only thing that changes between the answers.
TEST_F(RepositoryTest, AContactWithAnOwnStatusRecordIsNotFreedWhenNoListHoldsIt) {
    OwnRecordFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    CountingList list;
    TDBContactRepository* contact = GP_CreateDBDisplayObject(
        ContactRow({{kRef, QStringLiteral("S")}, {kExt, QStringLiteral("2S")}}), kDBAllNumberSlots, &list);
    EXPECT_TRUE(contact->CanDestroy(&list)) << "a presence not made yet holds no record";
    // The presence is made on this first request. Without it the contact would have nothing to
    // ask, and the flag set next would have no effect.
    ASSERT_NE(contact->Presence(), nullptr);
    factory.HasRecord = true;
    EXPECT_FALSE(contact->CanDestroy(&list));
    factory.HasRecord = false;
    EXPECT_TRUE(contact->CanDestroy(&list));
}

} // namespace
