// The dial key's look-up of a dialled number in the contacts downloaded into memory, and the details a
// destination takes from the contact found.

#include "call_handling/DialKeyDestination.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DownloadedContacts : public ::testing::Test {
protected:
    // A contact with two numbers, and one known by its company alone.
    DownloadedContacts() {
        Ann.SetField(cfFirstName, "Ann");
        Ann.SetField(cfLastName, "Lee");
        Ann.SetField(cfEmail1, "ann@example.org");
        Ann.SetRRGRef("RRG4");
        AddNumber(Ann, ntINTNL, "3107", "NU7", "RID7");
        AddNumber(Ann, ntMOBLE, "07700 900107", "NU8", "");
        Works.SetField(cfCompany, "Works Ltd");
        AddNumber(Works, ntBUSN1, "01632 960200", "NU9", "");
    }
    ~DownloadedContacts() override {
        for (int i = Numbers.GetCount() - 1; i >= 0; --i)
            Numbers.DeleteAt(i);
    }
    void AddNumber(TCustomContactRepository& contact, TNumberType type, const QString& number,
                   const QString& numberRef, const QString& rid) {
        auto phone = std::make_unique<TPhoneDisplayObject>(&contact, type);
        phone->SetNumber(number);
        phone->SetNumberRef(numberRef);
        phone->SetRID(rid);
        phone->TechNumber = "T" + numberRef;
        TPhoneDisplayObject* kept = phone.get();
        ASSERT_TRUE(contact.Phones().AddNumber(phone));
        Numbers.AddPhone(kept);
    }

    TCustomContactRepository Ann{"CON7"};
    TCustomContactRepository Works{"CON9"};
    TContactNoSearchList Numbers;
};

// A number finds the contact that owns it, with the number row's references; the name is the person's
// or, without one, the company's.
TEST_F(DownloadedContacts, ANumberFindsItsContactWithTheRowsDetails) {
    TDownloadedContactLookup lookup(Numbers);
    const std::optional<TContactSummary> ann = lookup.FindNumber("07700 900107");
    ASSERT_TRUE(ann.has_value());
    EXPECT_EQ(ann->DisplayName, "Ann Lee");
    EXPECT_EQ(ann->EMail, "ann@example.org");
    EXPECT_EQ(ann->ContactRef, "CON7");
    EXPECT_EQ(ann->NoUR, "NU8");
    EXPECT_EQ(ann->TechNo, "TNU8");
    EXPECT_EQ(ann->Contact, &Ann);
    const std::optional<TContactSummary> works = lookup.FindNumber("01632 960200");
    ASSERT_TRUE(works.has_value());
    EXPECT_EQ(works->DisplayName, "Works Ltd");
    EXPECT_FALSE(lookup.FindNumber("3108").has_value());
    EXPECT_FALSE(lookup.FindNumber("").has_value());
}

// The contact found becomes the contact dialled, and its row of the number dialled gives the references;
// a contact dialled with its preferred number keeps that row.
TEST_F(DownloadedContacts, TheDestinationTakesTheFoundContactsRow) {
    TDownloadedContactLookup lookup(Numbers);
    TScopedService<IContactSummaryLookup> service(&lookup);
    TCustomContactRepository* contact = nullptr;
    TPhoneDisplayObject* number = nullptr;
    TDialDestination found = GP_DialDestinationDetails(contact, number, "3107");
    EXPECT_EQ(contact, &Ann);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Number(), "3107");
    EXPECT_EQ(found.DisplayName, "Ann Lee");
    EXPECT_EQ(found.NoUR, "NU7");
    EXPECT_EQ(found.RID, "RID7");
    EXPECT_EQ(found.TechNo, "TNU7");

    contact = &Ann;
    number = nullptr;
    GP_CompleteDialledContact(contact, number);
    ASSERT_NE(number, nullptr);
    const TDialDestination dialled = GP_DialDestinationDetails(contact, number, number->Number());
    EXPECT_EQ(dialled.RRG, "RRG4") << "a contact dialled gives its own routing group";
    EXPECT_EQ(dialled.ContactRef, "CON7");
}

} // namespace
