// A contact that goes leaves nothing behind in the contacts that named it as their assistant or
// alternate, also when one contact names the same other contact in both ways and one of the two is
// changed first. Run under AddressSanitizer: a row left pointing at the freed contact is read when the
// naming contact goes in turn.

#include "tests/session/contacts/ContactsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using contactstest::ContactsTest;

// Ann names Bob as assistant and alternate; one item of Ann is set (an empty value removes it) before Bob
// goes.
struct RemovalCase {
    const char* Name;
    const char* Field; // nullptr: nothing changes
    const char* Value;
    const char* ItemRef;
};

class NamedContactRemoval : public ContactsTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(NamedContactRemoval, LeavesNoRowOrPointerBehind) {
    TContactDetails* ann = AddContact("C1");
    AddContact("C2");
    AddContact("C3");
    SetItem(ann, "ASSISTANT_CONTACT_REF", "C2", "S1");
    SetItem(ann, "ALTERNATE_CONTACT_REF", "C2", "A1");
    TCustomContactRepository* annRow = ann->Repository;
    TCustomContactRepository* bobRow = Contacts->FindContact("C2")->Repository;

    if (GetParam().Field) SetItem(ann, GetParam().Field, GetParam().Value, GetParam().ItemRef);
    // Bob stays known as named while any row of Ann still shows him.
    const bool stillNamed = (annRow->Assistant() && annRow->Assistant()->Target == bobRow) ||
                            annRow->Alternates.IndexOfContactRef("C2") >= 0;
    EXPECT_EQ(bobRow->IsReferredBy("C1"), stillNamed);

    Contacts->DeleteContact("C2");
    EXPECT_FALSE(annRow->Assistant() && annRow->Assistant()->Target == bobRow);
    EXPECT_EQ(annRow->Alternates.IndexOfContactRef("C2"), -1);
    for (int32_t i = 0; i < annRow->Alternates.Count(); ++i)
        EXPECT_NE(annRow->Alternates.GetItem(i)->Target, bobRow);
    // Ann goes last and walks what she still names.
    Contacts->DeleteContact("C1");
    EXPECT_EQ(Contacts->FindContact("C1"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, NamedContactRemoval,
    ::testing::Values(RemovalCase{"BothKept", nullptr, "", ""},
                      RemovalCase{"AssistantRemoved", "ASSISTANT_CONTACT_REF", "", "S1"},
                      RemovalCase{"AssistantReplaced", "ASSISTANT_CONTACT_REF", "C3", "S1"},
                      RemovalCase{"AlternateRemoved", "ALTERNATE_CONTACT_REF", "", "A1"}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.Name); });

} // namespace
