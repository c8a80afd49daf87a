// Several threads calling the exports at once, from the first call on: every answer is the one a single
// thread would get, and the cache holds one entry per address. Run under ThreadSanitizer too.

#include "PresenceDriverTestSupport.h"

#include "presence_driver/PersonaEntry.h"

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace presencetest;

namespace {

// Hammer puts the same load on either client path. The tests only prepare the contacts and say
// which answers are right.
class ConcurrencyTest : public PresenceDriverTest {
protected:
    static constexpr int kContacts = 8;
    static constexpr int kThreads = 6;
    static constexpr int kRounds = 60;

    static QString Address(int i, bool upper) {
        const QString address = QStringLiteral("contact%1@example.com").arg(i);
        return upper ? address.toUpper() : address;
    }

    // Runs the same mix of exports on every thread; returns the number of wrong answers.
    int Hammer(int32_t expectedWindow, int32_t expectedIM, int32_t (*statusOf)(int)) {
        // Worker threads only count wrong answers, in an atomic, and the test thread judges the
        // total.
        std::atomic<int> wrong{0};
        // Holds every thread back until the last one has arrived, so that their first calls, which
        // create the manager and the client, fall together.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread needs its own set, since GetWindHandle writes to these integers.
                int32_t values[4] = {0, 0, -1, -1};
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round) {
                    // Shifts the contacts by one per thread: in round 0 thread 1 asks for contact
                    // 1, which thread 0 reaches in round 1. The threads thus keep meeting on the
                    // same entries.
                    const int i = (t + round) % kContacts;
                    const QString address = Address(i, (round + t) % 2 == 0);
                    const int32_t status = statusOf(i);
                    const QString note = QStringLiteral("note %1").arg(i);
                    if (GetStatus(U(address)) != status) ++wrong;
                    if (Text(GetStatusAndNotes(U(address))) != QString::number(status) + ";" + note) ++wrong;
                    if (Text(GetNotes(U(address))) != note) ++wrong;
                    if (Text(GetStatusText(U(address))).isEmpty()) ++wrong;
                    // The results of these three calls are not checked. They are here to run
                    // alongside the others.
                    GetFriendlyName(U(address));
                    GetCurrentCalendarState(U(address));
                    GetNextCalendarStateTime(U(address));
                    if (StartInstantMessage(U(address)) != expectedIM) ++wrong;
                    if (GetStatusDirect(U(address)) != status) ++wrong;
                    // This thread has already asked for a contact, so the count is at least 1.
                    // More than kContacts would mean a second entry for some address.
                    const int32_t count = CachedContactCount();
                    if (count < 1 || count > kContacts) ++wrong;
                    if (round % 10 == 0 &&
                        GetWindHandle(&values[0], &values[1], &values[2], &values[3]) != expectedWindow)
                        ++wrong;
                    // In rounds 0, 20 and 40 the log procedure is registered anew while other
                    // threads may be logging through it.
                    if (round % 20 == 0) RegisterLCSLogFunction(&CapturedLog::Proc);
                }
            });
        }
        // The threads hold references to the counter and the latch on this stack frame, so all
        // must have ended before the function returns.
        for (std::thread& thread : threads)
            thread.join();
        return wrong.load();
    }
};

} // namespace

// The statuses run from 10 to 17, a different one per contact, so an answer taken from another
// entry shows up as wrong. The single creation shows that threads arriving together share one
// client.
TEST_F(ConcurrencyTest, CommunicatorPath) {
    UseCommunicator();
    SetRunning(1);
    for (int i = 0; i < kContacts; ++i)
        AddCommunicatorContact(Address(i, false), 10 + i, QStringLiteral("note %1").arg(i));
    EXPECT_EQ(Hammer(4242, 0, [](int i) { return 10 + i; }), 0);
    EXPECT_EQ(CachedContactCount(), kContacts);
    EXPECT_EQ(Communicator->CreateCalls, 1);
}

// Two of the contacts, with 5000 and 7500, share status 162, so only their notes tell them apart.
TEST_F(ConcurrencyTest, LyncPath) {
    UseLync();
    const int64_t availability[kContacts] = {3500, 5000, 6500, 7500, 9500, 12500, 15500, 18500};
    for (int i = 0; i < kContacts; ++i) {
        // The client knows each contact under the address in either case.
        for (bool upper : {false, true})
            AddLyncContact(Address(i, upper), availability[i], QStringLiteral("note %1").arg(i));
    }
    EXPECT_EQ(Hammer(0, 0,
                     [](int i) {
                         // The values are repeated here because Hammer takes a plain function
                         // pointer, and only a lambda that captures nothing converts to one.
                         const uint32_t a[kContacts] = {3500, 5000, 6500, 7500, 9500, 12500, 15500, 18500};
                         return venlow::AvailabilityToStatus(a[i]);
                     }),
              0);
    EXPECT_EQ(CachedContactCount(), kContacts);
}
