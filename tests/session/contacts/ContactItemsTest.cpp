// A contact's items: names, keywords and address as item records set and clear them, the quick search,
// read-only items of external sources, assistants and alternates, and important notes.

#include "ContactsTestSupport.h"

namespace {

using contactstest::ContactsTest;
using contactstest::PropertyRef;

// One field name that feeds a keyword list. List points to the accessor of that list, so one test
// body serves all the fields; an alternate field shares its main field's list but has no field on
// the row.
struct KeywordCase {
    const char* FieldName;
    TKeywordList& (TCustomContactDetails::*List)();
    TKeywordIndexList IndexList;
    TContactField RowField; // cfFieldCount: the row shows no field of it
};

class KeywordItems : public ContactsTest, public ::testing::WithParamInterface<KeywordCase> {};

// Every change of a keyword item refiles it in the index list of its field; an emptied item goes.
TEST_P(KeywordItems, AreKeptRefiledAndRemovedWithTheirItemRecords) {
    const KeywordCase& c = GetParam();
    TContactDetails* contact = AddContact("C1");
    // The contact only borrows the index, and it outlives this test body. The link is therefore
    // cut in the last line, before the index goes out of scope.
    contactstest::RecordingIndex index;
    contact->Repository->Indexes = {&index};
    // The accessor makes the list if there is none yet, so the reference is good from here on,
    // even while the list is empty.
    TKeywordList& list = (contact->*c.List)();

    SetItem(contact, c.FieldName, "Smyth", "I1", 2);
    ASSERT_EQ(list.GetCount(), 1);
    TCustomKeyword* keyword = list.Find("I1");
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(keyword->Text(), "Smyth");
    EXPECT_EQ(keyword->Details->Value, "Smyth");
    EXPECT_EQ(keyword->Details->Visible, 2);
    EXPECT_EQ(keyword->Details->Property->FieldName, c.FieldName);
    // The start of the expected call, completed by the keyword's text. An emptied keyword is
    // refiled with no text, so its call ends in ";)".
    const QString refiled = QStringLiteral("Refile(I1;%1;").arg(int(c.IndexList));
    EXPECT_TRUE(index.Calls.contains(refiled + "Smyth)")) << index.Calls.join(" ").toStdString();
    // The same item also feeds the quick search.
    ASSERT_NE(contact->QuickSearchItems().Find("I1"), nullptr);
    // The quick search has its own entry under the same item reference, marked so that it can be
    // told from the keyword proper.
    EXPECT_TRUE(contact->QuickSearchItems().Find("I1")->QuickSearchItem);
    // Alternate names and plain keywords have no field on the row to compare.
    if (c.RowField != cfFieldCount) {
        EXPECT_EQ(contact->Repository->Field(c.RowField), "Smyth");
    }

    index.Calls.clear();
    SetItem(contact, c.FieldName, "Smith", "I1", 3);
    // The same item reference changes the keyword in place, so pointers to it stay good across a
    // change of text.
    EXPECT_EQ(list.Find("I1"), keyword);
    EXPECT_EQ(keyword->Text(), "Smith");
    EXPECT_EQ(keyword->Details->Visible, 3);
    EXPECT_TRUE(index.Calls.contains(refiled + "Smith)"));

    // A second keyword of the same field is a second entry.
    SetItem(contact, c.FieldName, "Smithe", "I2");
    EXPECT_EQ(list.GetCount(), 2);

    index.Calls.clear();
    // An empty value is how an item is removed. The keyword leaves its list and the quick search,
    // and the pointer held above may not be used any more. The entry I2 of the same field stays.
    SetItem(contact, c.FieldName, "", "I1");
    EXPECT_EQ(list.Find("I1"), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(contact->QuickSearchItems().Find("I1"), nullptr);
    EXPECT_TRUE(index.Calls.contains(refiled + ")"));
    contact->Repository->Indexes.clear();
}

// The ALTERNATE_ fields go to the same list and index as their main field. The field name becomes
// the test's name, which works because it holds only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, KeywordItems,
    ::testing::Values(
        KeywordCase{"FIRST_NAME", &TCustomContactDetails::FirstNameKeywords, kilFirstName, cfFirstName},
        KeywordCase{"ALTERNATE_FIRST_NAME", &TCustomContactDetails::FirstNameKeywords, kilFirstName,
                    cfFieldCount},
        KeywordCase{"LAST_NAME", &TCustomContactDetails::LastNameKeywords, kilLastName, cfLastName},
        KeywordCase{"ALTERNATE_LAST_NAME", &TCustomContactDetails::LastNameKeywords, kilLastName,
                    cfFieldCount},
        KeywordCase{"DEPARTMENT", &TCustomContactDetails::DepartmentKeywords, kilDepartment, cfDepartment},
        KeywordCase{"ALTERNATE_DEPARTMENT", &TCustomContactDetails::DepartmentKeywords, kilDepartment,
                    cfFieldCount},
        KeywordCase{"KEYWORD", &TCustomContactDetails::Keywords, kilKeyword, cfFieldCount}),
    [](const auto& info) { return std::string(info.param.FieldName); });

// A contact carries no keyword list until a keyword of it comes: item records without a value, an excluded
// property's item and a number not quick-searched make none. The first keyword makes its own list and the
// quick-search one; emptied, it goes and leaves its lists empty.
TEST_F(ContactsTest, KeywordListsAreMadeWithTheirFirstKeyword) {
    TContactDetails* contact = AddContact("C1");
    // Collects the kinds for which a list exists. FindKeywordList only looks, whereas the
    // accessors would make the very lists whose absence is checked here. The kinds come in the
    // order of the enumeration, so the results can be compared directly.
    const auto made = [contact] {
        std::vector<int> kinds;
        for (int kind = kilFirstName; kind <= kilQuickSearch; ++kind)
            if (contact->FindKeywordList(TKeywordIndexList(kind))) kinds.push_back(kind);
        return kinds;
    };
    SetItem(contact, "LAST_NAME", "", "I1");
    SetItem(contact, "KEYWORD", "", "I2");
    SetItem(contact, "QUICK_EXCLUDED", "secret", "I3");
    AddPhone(contact, ntFAX, "N1", "01632 960009"); // its property is excluded too
    // Binding the properties again must not make a list either.
    contact->AssignProperties();
    EXPECT_EQ(made(), std::vector<int>{});
    EXPECT_EQ(contact->GetItemByItemRef("I2"), nullptr);

    SetItem(contact, "KEYWORD", "sales", "I2");
    // One keyword makes two lists, its own and the quick search's; the name and department lists
    // stay unmade.
    EXPECT_EQ(made(), (std::vector<int>{kilKeyword, kilQuickSearch}));
    ASSERT_NE(contact->GetItemByItemRef("I2"), nullptr);
    EXPECT_EQ(contact->GetItemByItemRef("I2")->Value, "sales");
    EXPECT_EQ(contact->FindKeywordList(kilQuickSearch)->Find("I2")->Text(), "sales");

    SetItem(contact, "KEYWORD", "", "I2");
    // The lists themselves stay once made. Only their entries go, so a caller has to expect a list
    // with a count of 0 as well as no list.
    EXPECT_EQ(made(), (std::vector<int>{kilKeyword, kilQuickSearch}));
    EXPECT_EQ(contact->FindKeywordList(kilKeyword)->GetCount(), 0);
    EXPECT_EQ(contact->FindKeywordList(kilQuickSearch)->GetCount(), 0);
    EXPECT_EQ(contact->GetItemByItemRef("I2"), nullptr);
}

// Quick search is not limited to keywords: an ordinary item such as the company name is entered
// too, unless its property is excluded.
TEST_F(ContactsTest, AnExcludedPropertyIsNotQuickSearched) {
    TContactDetails* contact = AddContact("C1");
    SetItem(contact, "QUICK_EXCLUDED", "secret", "I1");
    SetItem(contact, "COMPANY_NAME", "Acme", "I2");
    EXPECT_EQ(contact->QuickSearchItems().Find("I1"), nullptr);
    ASSERT_NE(contact->QuickSearchItems().Find("I2"), nullptr);
    EXPECT_EQ(contact->QuickSearchItems().Find("I2")->Text(), "Acme");
}

// Each item of the row's fields is set, shown on the row, and found again by field name and reference;
// deleting it by reference clears both.
TEST_F(ContactsTest, ItemsAndAddressLinesAreSetShownFoundAndDeletedByReference) {
    // The place in this table sets the test data: row n gets the reference "In" and the text
    // "value n". The last two fields are not shown on the row, which cfFieldCount marks.
    struct {
        const char* FieldName;
        TContactField RowField;
    } const items[] = {{"TITLE", cfTitle},
                       {"COMPANY_NAME", cfCompany},
                       {"INITIALS", cfInitials},
                       {"MIDDLE_NAME", cfMiddleName},
                       {"FULL_JOB_TITLE", cfFullJobTitle},
                       {"USER_FIELD_1", cfUserField1},
                       {"USER_FIELD_2", cfUserField2},
                       {"USER_FIELD_3", cfUserField3},
                       {"COMPANY_SECTION", cfCompanySection},
                       {"ROOM_NAME", cfRoom},
                       {"LOCATION", cfLocation},
                       {"COST_CENTER", cfCostCentre},
                       {"EMAIL", cfEmail1},
                       {"EMAIL_2", cfEmail2},
                       {"EMAIL_3", cfEmail3},
                       {"USER_PROFILE", cfUserProfile},
                       {"HOME_ADDRESS_LINE_1", cfHomeAddress1},
                       {"HOME_ADDRESS_LINE_2", cfHomeAddress2},
                       {"HOME_ADDRESS_LINE_3", cfHomeAddress3},
                       {"HOME_ADDRESS_LINE_4", cfHomeAddress4},
                       {"HOME_POSTCODE", cfPostCode},
                       {"RRG_PKID", cfFieldCount},
                       {"REGION_REF", cfFieldCount}};
    TContactDetails* contact = AddContact("C1");
    int n = 0;
    for (const auto& item : items) {
        const QString ref = QStringLiteral("I%1").arg(++n);
        const QString value = QStringLiteral("value %1").arg(n);
        SetItem(contact, item.FieldName, value, ref, 5);
        TContactItemDetails* details = contact->GetItemByFieldName(item.FieldName);
        ASSERT_NE(details, nullptr) << item.FieldName;
        EXPECT_EQ(details->Value, value) << item.FieldName;
        EXPECT_EQ(details->ItemRef, ref) << item.FieldName;
        EXPECT_EQ(details->Visible, 5) << item.FieldName;
        // The item has to end up with the property its record named, and that property is looked
        // up here by reference, independently of the contact.
        EXPECT_EQ(details->Property, Properties->Find(PropertyRef(item.FieldName))) << item.FieldName;
        EXPECT_EQ(contact->GetItemByItemRef(ref), details) << item.FieldName;
        if (item.RowField != cfFieldCount) {
            EXPECT_EQ(contact->Repository->Field(item.RowField), value);
        }
    }
    // The third address line is the 19th row of the table and the postcode the 21st. Reading them
    // through Address shows that both ways lead to the same items.
    EXPECT_EQ(contact->Address().Line3.Value, "value 19");
    EXPECT_EQ(contact->Address().PostCode.Value, "value 21");

    n = 0;
    for (const auto& item : items) {
        const QString ref = QStringLiteral("I%1").arg(++n);
        // The deletion names only the item and the contact, so the contact has to find the field
        // by its item reference.
        Contacts->DeleteContactItem(ref, "C1");
        // Items of this kind are fixed parts of the contact. A deletion resets them to no value,
        // no reference and -1 instead of removing them, so the lookup by field name still returns
        // one.
        TContactItemDetails* details = contact->GetItemByFieldName(item.FieldName);
        EXPECT_EQ(details->Value, "") << item.FieldName;
        EXPECT_EQ(details->ItemRef, "") << item.FieldName;
        EXPECT_EQ(details->Visible, -1) << item.FieldName;
        if (item.RowField != cfFieldCount) {
            EXPECT_EQ(contact->Repository->Field(item.RowField), "");
        }
    }
    EXPECT_EQ(contact->QuickSearchItems().GetCount(), 0);
}

// Field names are matched exactly: lower case, a leading blank or a misspelling finds nothing.
// Keyword, alternate and assistant names are refused as well, because they do not stand for one
// fixed item of the contact.
TEST_F(ContactsTest, OnlyTheItemFieldNamesThemselvesAreItems) {
    TContactDetails* contact = AddContact("C1");
    for (const char* name : {"KEYWORD", "ALTERNATE_FIRST_NAME", "ALTERNATE_LAST_NAME", "ALTERNATE_DEPARTMENT",
                             "ASSISTANT_CONTACT_REF", "first_name", " FIRST_NAME", "MOBLE", ""})
        EXPECT_EQ(contact->GetItemByFieldName(name), nullptr) << name;
    // The result is the contact's own item and no copy, so a change made through it changes the
    // contact.
    EXPECT_EQ(contact->GetItemByFieldName("FIRST_NAME"), &contact->Item(TCustomContactDetails::ciFirstName));
    EXPECT_EQ(contact->GetItemByFieldName("HOME_POSTCODE"), &contact->Address().PostCode);
}

// An unknown or empty property reference, a null contact, an unknown item and an unknown contact
// all have to pass without effect.
TEST_F(ContactsTest, ItemRecordsThatNameNothingKnownChangeNothing) {
    TContactDetails* contact = AddContact("C1");
    Contacts->UpdateContactItem(contact, "P-UNKNOWN", 1, "x", "I1");
    Contacts->UpdateContactItem(contact, "", 1, "x", "I1");
    Contacts->UpdateContactItem(nullptr, PropertyRef("FIRST_NAME"), 1, "x", "I1");
    Contacts->DeleteContactItem("I9", "C1");
    Contacts->DeleteContactItem("I1", "C9");
    EXPECT_EQ(contact->QuickSearchItems().GetCount(), 0);
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciFirstName).Value, "");
}

// The session's list of properties may come after the contact: AssignProperties binds them again.
TEST_F(ContactsTest, PropertiesAreBoundByFieldName) {
    // Taken away before the contact is made, so that its items start without properties.
    // Properties still owns the list, and the global only borrows it.
    G_ContactPropertiesList = nullptr;
    TContactDetails* contact = AddContact("C1");
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciEmail).Property, nullptr);
    // The address and the first-name keywords' details are made before the list comes and bound again; the
    // keywords' details are made after it and bind themselves.
    EXPECT_EQ(contact->Address().Line4.Property, nullptr);
    EXPECT_EQ(contact->FirstNameKeywords().Details().Property, nullptr);
    G_ContactPropertiesList = Properties.get();
    contact->AssignProperties();
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciEmail).Property, Properties->Find(PropertyRef("EMAIL")));
    EXPECT_EQ(contact->Address().Line4.Property, Properties->Find(PropertyRef("HOME_ADDRESS_LINE_4")));
    EXPECT_EQ(contact->FirstNameKeywords().Details().Property,
              Properties->Find(PropertyRef("ALTERNATE_FIRST_NAME")));
    // First asked for here, after the list has come, so these details were not among those
    // AssignProperties had to bind again.
    EXPECT_EQ(contact->Keywords().Details().Property, Properties->Find(PropertyRef("KEYWORD")));
    // This lookup trims the name and ignores case, unlike GetItemByFieldName, which wants the
    // exact text.
    EXPECT_EQ(Properties->IndexOfName(" email "), Properties->IndexOf(PropertyRef("EMAIL")));
    EXPECT_EQ(Properties->IndexOfName("NOPE"), -1);
    // Goes through all the fixed items, so an item added without a matching property or field name
    // shows up here by its number.
    for (int i = 0; i < TCustomContactDetails::ciItemCount; ++i) {
        const auto item = TCustomContactDetails::TItem(i);
        ASSERT_NE(contact->Item(item).Property, nullptr) << i;
        EXPECT_EQ(contact->Item(item).Property->FieldName, TCustomContactDetails::ItemFieldName(item));
    }

    // The first property of the name in the list's order, its name trimmed and compared ignoring case.
    auto* first = new TContactProperty;
    first->PropertyRef = "P-0";
    first->FieldName = " last_Name ";
    Properties->Add(first->PropertyRef, first);
    contact->AssignProperties();
    // The new property was added after the fixture's own LAST_NAME property and is bound in its
    // place: what counts is the position in the list, not the time of adding.
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciLastName).Property, first);
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciLastName).Property, Properties->FindByName("LAST_NAME"));
    EXPECT_EQ(contact->Item(TCustomContactDetails::ciFirstName).Property,
              Properties->FindByName("FIRST_NAME"));
}

// One combination of external source, mapping and item. SourceAccess goes into the source's
// Field4, MappedField and MappingAccess into the mapping's Field7 and Field8.
struct ReadOnlyCase {
    const char* Name;
    bool HasSource;
    const char* SourceAccess;
    const char* MappedField; // empty: no mapping
    const char* MappingAccess;
    const char* ItemField; // empty: the contact itself
    bool Expected;
};

class ReadOnlyItems : public ContactsTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyItems, FollowTheExternalSourcesAccessCodes) {
    const ReadOnlyCase& c = GetParam();
    TContactDetails* contact = AddContact("C1");
    TExternalSource source;
    source.Field4 = c.SourceAccess;
    // An empty text means that the source has no mapping at all.
    if (*c.MappedField) {
        auto* mapping = new TExtSourceMapping;
        mapping->MappingRef = "M1";
        mapping->Field7 = c.MappedField;
        mapping->Field8 = c.MappingAccess;
        source.Mappings.Add("M1", mapping);
    }
    // The source is a local object and only lent to the contact, so it is taken off again before
    // the test ends.
    if (c.HasSource) contact->Repository->ExternalSource = &source;
    TContactItemDetails details(contact->Repository);
    TContactProperty property;
    property.FieldName = c.ItemField;
    // Without a property the details stand for the contact as a whole, and the source's own access
    // code decides.
    if (*c.ItemField) details.Property = &property;
    // Three rules apply in turn. Without a source nothing is read-only; without a property the
    // source's code decides; with a property only the mapping of that field decides, and a field
    // with no mapping is writable.
    EXPECT_EQ(details.IsReadOnly(), c.Expected);
    contact->Repository->ExternalSource = nullptr;
}

// MappedWritable shows the mapping winning: the source says R, the mapping of EMAIL says W, and
// the result is false. In UnmappedItemOfReadOnlySource the source says R too, but LOCATION has no
// mapping and so stays writable. Field names are trimmed and upper-cased before the comparison,
// while a small "r" does not count as the code "R".
INSTANTIATE_TEST_SUITE_P(
    Sources, ReadOnlyItems,
    ::testing::Values(ReadOnlyCase{"NoSourceNeverReadOnly", false, "R", "EMAIL", "R", "EMAIL", false},
                      ReadOnlyCase{"ContactOfReadOnlySource", true, "R", "", "", "", true},
                      ReadOnlyCase{"ContactOfWritableSource", true, "W", "", "", "", false},
                      ReadOnlyCase{"MappedReadOnly", true, "W", "EMAIL", "R", "EMAIL", true},
                      ReadOnlyCase{"MappedWritable", true, "R", "EMAIL", "W", "EMAIL", false},
                      ReadOnlyCase{"UnmappedItemOfReadOnlySource", true, "R", "EMAIL", "R", "LOCATION",
                                   false},
                      ReadOnlyCase{"FieldNameTrimmedAndUpperCased", true, "W", "EMAIL", "R", " email ", true},
                      ReadOnlyCase{"AccessCodeIsExact", true, "W", "EMAIL", "r", "EMAIL", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A list is asked through its own details, whose property here is KEYWORD. The first-name list's
// details carry another field name, which the source does not map, so that list stays writable.
TEST_F(ContactsTest, AKeywordListIsReadOnlyAsItsOwnItem) {
    TContactDetails* contact = AddContact("C1");
    TExternalSource source;
    auto* mapping = new TExtSourceMapping;
    mapping->Field7 = "KEYWORD";
    mapping->Field8 = "R";
    source.Mappings.Add("M1", mapping);
    contact->Repository->ExternalSource = &source;
    EXPECT_TRUE(contact->Keywords().IsReadOnly());
    EXPECT_FALSE(contact->FirstNameKeywords().IsReadOnly());
    contact->Repository->ExternalSource = nullptr;
}

// Assistants and alternates name other contacts of the list.
TEST_F(ContactsTest, AlternatesAreMadeReorderedAndRemovedByTheirItems) {
    TContactDetails* ann = AddContact("C1");
    AddContact("C2");
    AddContact("C3");
    TCustomContactRepository* row = ann->Repository;
    // Drops the calls made while the contacts were added, so only those of the alternates are
    // compared.
    View.Clear();

    SetItem(ann, "ALTERNATE_CONTACT_REF", "C2", "A1", 2);
    // The number passed as visibility is the alternate's place: C3 with 1 goes ahead of C2 with 2,
    // although it came later.
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C3", "A2", 1);
    ASSERT_EQ(row->Alternates.Count(), 2);
    EXPECT_EQ(row->Alternates.GetItem(0)->Target->ContactRef, "C3"); // by number
    EXPECT_EQ(row->Alternates.GetItem(1)->Target->ContactRef, "C2");
    EXPECT_EQ(row->Alternates.GetItem(1)->Details.ItemRef, "A1");
    EXPECT_EQ(row->Alternates.GetItem(1)->Details.Value, "C2");
    EXPECT_EQ(row->Alternates.GetItem(1)->Details.Visible, 2);
    // Each reference is recorded at both ends. The target knows who names it, which lets its
    // deletion find and clear the references to it.
    EXPECT_TRUE(Contacts->FindContact("C2")->Repository->IsReferredBy("C1"));
    // 2 stands for alternates without an assistant; with an assistant the answer is 3, and with
    // neither it is 0.
    EXPECT_EQ(row->GetAlternatesIndicator(), 2);
    EXPECT_EQ(View.Calls(), QStringList{"Refresh(C1;Alternates Icon)"}); // only when it first has some

    // Another number moves it, off the screen and on again.
    View.Clear();
    // Number 0 sorts ahead of the 1 of C3. The view is told to take the alternate off before the
    // list is shown again, as otherwise it would stand there twice.
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C2", "A1", 0);
    EXPECT_EQ(row->Alternates.GetItem(0)->Target->ContactRef, "C2");
    EXPECT_EQ(View.Calls(), (QStringList{"RemoveAlternate(C1;C2)", "AddAlternates(C1)"}));

    // A target not (yet) in the list changes nothing.
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C9", "A3", 1);
    EXPECT_EQ(row->Alternates.Count(), 2);

    // An empty value removes the alternate of that item.
    View.Clear();
    // Deleting the item and setting it to an empty value, as done for A2 below, come to the same
    // thing. One alternate is left, so the icon is not refreshed yet.
    Contacts->DeleteContactItem("A1", "C1");
    EXPECT_EQ(row->Alternates.Count(), 1);
    EXPECT_FALSE(Contacts->FindContact("C2")->Repository->IsReferredBy("C1"));
    EXPECT_EQ(View.Calls(), QStringList{"RemoveAlternate(C1;C2)"});
    SetItem(ann, "ALTERNATE_CONTACT_REF", "", "A2");
    EXPECT_EQ(row->Alternates.Count(), 0);
    // With the last alternate gone the icon has to change, just as it did when the first one came.
    EXPECT_TRUE(View.Calls().contains("Refresh(C1;Alternates Icon)"));
}

// An alternate's item amended to name another contact: the contact it named is no alternate any more.
TEST_F(ContactsTest, AnAlternateItemNamingAnotherContactReplacesItsAlternate) {
    TContactDetails* ann = AddContact("C1");
    AddContact("C2");
    AddContact("C3");
    TCustomContactRepository* row = ann->Repository;
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C2", "A1", 1);
    // The item reference says which alternate is meant, and the value only says whom it names. A1
    // with a new value therefore replaces C2 by C3 instead of adding a second entry, and the back
    // reference moves with it.
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C3", "A1", 1);
    ASSERT_EQ(row->Alternates.Count(), 1);
    EXPECT_EQ(row->Alternates.GetItem(0)->Target->ContactRef, "C3");
    EXPECT_EQ(row->Alternates.GetItem(0)->Details.ItemRef, "A1");
    EXPECT_FALSE(Contacts->FindContact("C2")->Repository->IsReferredBy("C1"));
    EXPECT_TRUE(Contacts->FindContact("C3")->Repository->IsReferredBy("C1"));
}

// A contact has at most one assistant, so setting another replaces it. The old target must forget
// the reference, or it would still count as named by C1.
TEST_F(ContactsTest, AnAssistantIsReplacedByAnotherAndRemovedByItsItem) {
    TContactDetails* ann = AddContact("C1");
    AddContact("C2");
    AddContact("C3");
    TCustomContactRepository* row = ann->Repository;
    SetItem(ann, "ASSISTANT_CONTACT_REF", "C2", "S1");
    ASSERT_NE(row->Assistant(), nullptr);
    EXPECT_EQ(row->Assistant()->Target->ContactRef, "C2");
    EXPECT_EQ(row->GetAlternatesIndicator(), 3);
    // The assistant's item lives inside the assistant object, so it is found by its reference only
    // as long as there is an assistant.
    EXPECT_EQ(ann->GetItemByItemRef("S1"), &row->Assistant()->Details);

    SetItem(ann, "ASSISTANT_CONTACT_REF", "C3", "S1");
    EXPECT_EQ(row->Assistant()->Target->ContactRef, "C3");
    EXPECT_FALSE(Contacts->FindContact("C2")->Repository->IsReferredBy("C1"));
    EXPECT_TRUE(Contacts->FindContact("C3")->Repository->IsReferredBy("C1"));

    Contacts->DeleteContactItem("S1", "C1");
    EXPECT_EQ(row->Assistant(), nullptr);
    EXPECT_FALSE(Contacts->FindContact("C3")->Repository->IsReferredBy("C1"));
}

// A deleted contact leaves no assistant or alternate pointing at it, and the contacts it named forget it.
TEST_F(ContactsTest, DeletingAContactClearsTheReferencesToAndFromIt) {
    TContactDetails* ann = AddContact("C1");
    TContactDetails* bob = AddContact("C2");
    AddContact("C3");
    SetItem(ann, "ASSISTANT_CONTACT_REF", "C2", "S1");
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C3", "A1");
    // Makes the references between C1 and C2 run both ways, so that deleting C2 has to clear one
    // at each end.
    SetItem(bob, "ALTERNATE_CONTACT_REF", "C1", "A2");
    TCustomContactRepository* annRow = ann->Repository;

    // C2 goes as the assistant of C1 and also as a contact that names C1. The pointer bob may not
    // be used after this.
    Contacts->DeleteContact("C2");
    EXPECT_EQ(annRow->Assistant(), nullptr);
    EXPECT_FALSE(annRow->IsReferredBy("C2"));
    EXPECT_EQ(ann->GetItemByItemRef("S1"), nullptr);

    Contacts->DeleteContact("C3");
    EXPECT_EQ(annRow->Alternates.Count(), 0);
    // Neither an assistant nor alternates are left, so the indicator is back to 0.
    EXPECT_EQ(annRow->GetAlternatesIndicator(), 0);

    TContactDetails* cat = AddContact("C4");
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C4", "A3");
    ASSERT_TRUE(cat->Repository->IsReferredBy("C1"));
    // Now the contact that holds the reference goes, and its target remains. ann and annRow are
    // gone after this, so only cat is looked at.
    Contacts->DeleteContact("C1");
    EXPECT_FALSE(cat->Repository->IsReferredBy("C1"));
}

// The notes and the absent message of one contact, the keywords to look for, and whether one of
// them is expected to match.
struct NotesCase {
    const char* Name;
    const char* Notes;
    const char* Absent;
    QStringList Keywords;
    bool Expected;
};

class ImportantNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ImportantNotes, MatchTheKeywordsAsMasks) {
    const NotesCase& c = GetParam();
    TContactRepository row("C1");
    row.Notes = c.Notes;
    row.AbsentMessage = c.Absent;
    // The two texts are trimmed and joined by one blank, then searched for each keyword in turn,
    // ignoring case. A match anywhere in the text is enough, and so is one matching keyword.
    EXPECT_EQ(ContainsImportantNoteKeyword(&row, c.Keywords), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, ImportantNotes,
    ::testing::Values(NotesCase{"ThreeStarsLiteral", "call *** now", "", {"***"}, true},
                      NotesCase{"ThreeStarsNeedThree", "call ** now", "", {"***"}, false},
                      NotesCase{"TwoQuestionMarksLiteral", "who??", "", {"??"}, true},
                      NotesCase{"QuestionMarksNeedThemselves", "whom", "", {"??"}, false},
                      NotesCase{"LettersAndStar", "VIP caller", "", {"vi*"}, true},
                      NotesCase{"CaseIgnored", "urgent", "", {"URGENT"}, true},
                      NotesCase{"QuestionMarkIsOneCharacter", "b-d", "", {"b?d"}, true},
                      NotesCase{"Set", "dial 7", "", {"dial [5-8]"}, true},
                      NotesCase{"SetMiss", "dial 9", "", {"dial [5-8]"}, false},
                      NotesCase{"AbsentMessageSearched", "", "on LEAVE", {"leave"}, true},
                      NotesCase{"JoinedByOneBlank", "left", "right", {"left right"}, true},
                      NotesCase{"BlanksAroundTrimmed", "  x  ", "  y", {"x y"}, true},
                      NotesCase{"LaterKeywordMatches", "board meeting", "", {"vip", "meet*"}, true},
                      NotesCase{"NoKeywordMatches", "nothing", "", {"vip", "ceo"}, false},
                      NotesCase{"EmptyNotes", "  ", "", {"*"}, false},
                      NotesCase{"NoKeywords", "vip", "", {}, false},
                      NotesCase{"RegexCharactersAreText", "cost (x+y)", "", {"(x+y)"}, true},
                      NotesCase{"RegexCharactersDoNotMatchOthers", "cost xxy", "", {"x+y"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
