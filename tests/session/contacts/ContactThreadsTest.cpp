// The download handlers change the contacts on the runtime events thread while the change handlers do on
// the main thread: numbers and items updated and deleted from two threads under the contact list's lock.

#include "ContactsTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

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

// Counts the presences it makes and the ones freed.
class CountingPresenceFactory final : public IContactPresenceFactory {
public:
    class Presence final : public IContactPresence {
    public:
        explicit Presence(std::atomic<int>& freed) : FFreed(freed) {}
        ~Presence() override { ++FFreed; }
        TObject* Status(int32_t) const override { return nullptr; }
        void PresenceAddressChanged(const QString&) override {}
        bool ApplyContactStatus(const TContactStatus&, TQelPresenceStatus*) override { return true; }
        bool HasOwnStatusRecord() const override { return false; }
        void CloseAllSubscriptions() override {}
        void ContactGoing(const IPresenceContact*) override {}

    private:
        std::atomic<int>& FFreed;
    };
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository&) override {
        ++Made;
        return std::make_unique<Presence>(Freed);
    }
    std::atomic<int> Made{0};
    std::atomic<int> Freed{0};
};

TEST(ContactPresenceThreads, ThreadsAskingAtOnceShareOnePresenceAndTheOthersAreFreed) {
    CountingPresenceFactory factory;
    TScopedService<IContactPresenceFactory> scope(&factory);
    for (int round = 0; round < 20; ++round) {
        const int freedBefore = factory.Freed.load();
        const int madeBefore = factory.Made.load();
        {
            TContactRepository row("C1");
            std::atomic<bool> go{false};
            IContactPresence* seen[4] = {};
            std::vector<std::thread> threads;
            for (IContactPresence*& slot : seen)
                threads.emplace_back([&row, &go, &slot] {
                    while (!go.load()) {
                    }
                    slot = row.Presence();
                });
            go = true;
            for (std::thread& thread : threads)
                thread.join();
            for (IContactPresence* presence : seen)
                EXPECT_EQ(presence, row.ExistingPresence());
            // Every presence made but the one kept is gone already.
            EXPECT_EQ(factory.Freed.load() - freedBefore, factory.Made.load() - madeBefore - 1);
        }
        EXPECT_EQ(factory.Freed.load(), factory.Made.load()) << "the kept one goes with the contact";
    }
}

// A contact's keyword lists are made on first need, from whichever thread asks first (the change handlers on
// the main thread, the download on the runtime events thread): threads asking at once get one list.
TEST_F(ContactThreads, ThreadsAskingAtOnceShareOneKeywordList) {
    for (int round = 0; round < 50; ++round) {
        TContactDetails* contact = AddContact(QStringLiteral("C%1").arg(round));
        std::atomic<bool> go{false};
        TKeywordList* seen[4] = {};
        std::vector<std::thread> threads;
        for (TKeywordList*& slot : seen)
            threads.emplace_back([contact, &go, &slot] {
                while (!go.load()) {
                }
                slot = &contact->Keywords();
            });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        for (TKeywordList* list : seen)
            EXPECT_EQ(list, contact->FindKeywordList(kilKeyword));
    }
}

} // namespace
