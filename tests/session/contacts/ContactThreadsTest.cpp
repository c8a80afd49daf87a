// The download handlers change the contacts on the runtime events thread while the change handlers do on
// the main thread: numbers and items updated and deleted from two threads under the contact list's lock.

#include "ContactsTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using contactstest::ContactsTest;

constexpr int kRounds = 300;
constexpr int kContacts = 4;

class ContactThreads : public ContactsTest {};

TEST_F(ContactThreads, NumbersAndItemsChangedFromTwoThreadsStayConsistent) {
    for (int c = 0; c < kContacts; ++c)
        AddContact(QStringLiteral("C%1").arg(c));

    // Each thread adds, renumbers and deletes numbers and items of every contact; the number types and
    // item references of the two threads differ, the contacts they change are the same.
    auto worker = [this](int thread) {
        const int32_t type = thread == 0 ? ntBUSN1 : ntMOBLE;
        for (int round = 0; round < kRounds; ++round) {
            for (int c = 0; c < kContacts; ++c) {
                const QString contactRef = QStringLiteral("C%1").arg(c);
                const QString numberRef = QStringLiteral("N%1-%2").arg(thread).arg(c);
                const QString itemRef = QStringLiteral("I%1-%2").arg(thread).arg(c);
                {
                    std::lock_guard guard(Contacts->Lock);
                    TContactDetails* contact = Contacts->FindContact(contactRef);
                    ASSERT_NE(contact, nullptr);
                    if (!contact->Repository->Phones().Phone(type))
                        AddPhone(contact, type, numberRef, "2000");
                    TPhoneDisplayObject* phone = contact->Repository->Phones().Phone(type);
                    TICDContactNumber record = NumberRecord(
                        phone, QStringLiteral("2%1%2%3").arg(thread).arg(c).arg(round % 10), "R");
                    Contacts->UpdatePhoneNumber(phone, record);
                    Contacts->UpdateContactItem(contact,
                                                contactstest::PropertyRef(thread == 0 ? "KEYWORD" : "EMAIL"),
                                                1, QStringLiteral("v%1").arg(round), itemRef);
                    Contacts->UpdateContactItem(contact, contactstest::PropertyRef("ALTERNATE_CONTACT_REF"),
                                                1, QStringLiteral("C%1").arg((c + 1) % kContacts),
                                                QStringLiteral("A%1-%2").arg(thread).arg(c));
                }
                if (round % 3 == 2) {
                    Contacts->DeletePhoneNumber(numberRef);
                    Contacts->DeleteContactItem(itemRef, contactRef);
                    Contacts->DeleteContactItem(QStringLiteral("A%1-%2").arg(thread).arg(c), contactRef);
                }
            }
        }
    };
    std::atomic<bool> done{false};
    // A reader looking callers' numbers up meanwhile, as the call display does; it only compares.
    std::thread reader([&] {
        while (!done.load())
            for (int c = 0; c < kContacts; ++c)
                (void)Numbers->FindPhoneByNumber(QStringLiteral("20%1%2").arg(c).arg(c));
    });
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    done = true;
    reader.join();

    // Every phone left is in both indexes exactly once, and nothing else is.
    int phones = 0;
    for (int c = 0; c < kContacts; ++c) {
        TContactDetails* contact = Contacts->FindContact(QStringLiteral("C%1").arg(c));
        for (int32_t type = 1; type <= 7; ++type)
            if (TPhoneDisplayObject* phone = contact->Repository->Phones().Phone(type)) {
                ++phones;
                EXPECT_EQ(Numbers->Find(phone->NumberRef()), phone);
                EXPECT_EQ(Numbers->FindPhoneByNumber(phone->Number()), phone);
            }
    }
    EXPECT_EQ(Numbers->GetCount(), phones);
    EXPECT_EQ(Numbers->NumberIndex.GetCount(), phones);

    Contacts->ClearContacts();
    EXPECT_EQ(Numbers->GetCount(), 0);
    EXPECT_EQ(Rows->GetCount(), 0);
}

} // namespace
