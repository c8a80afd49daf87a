// The local instant-messaging thread against a scripted library link and a recording engine, and the
// evaluation of the library's status texts and of calendar free/busy texts.

#include "presence/PresenceLocal.h"
#include "PresenceTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Waits for a condition that other threads make true, under one lock with their records.
class Recorder {
public:
    // The condition runs with Lock held, so it may read the records directly but must not call a
    // method that takes Lock again, as the mutex is not recursive. The result is false if the
    // condition still fails after 20 seconds, so a lost event ends as a failed assertion and not
    // as a hang.
    template <class F> bool WaitFor(F condition) {
        std::unique_lock<std::mutex> guard(Lock);
        return Changed.wait_for(guard, 20s, condition);
    }
    void Notify() { Changed.notify_all(); }

    std::mutex Lock;
    std::condition_variable Changed;
};

struct Stored {
    QString Key;
    int32_t Code;
    QString Note;
};

// Records what the thread reports to the engine. Reports can arrive while the test is waiting, so
// each record is written under Lock and followed by Notify.
class FakeHost : public ILocalPresenceHost, public Recorder {
public:
    void LocalSourceConnected(TDriverType type) override {
        std::lock_guard<std::mutex> guard(Lock);
        EXPECT_EQ(type, dtSkype);
        ++Connections;
        Notify();
    }
    void SetLocalDriversActive(TDriverType /*type*/, bool active) override {
        std::lock_guard<std::mutex> guard(Lock);
        DriverStates << active;
        Notify();
    }
    // At least one character has to stand before the @, so "no address" and "@x" both fail.
    bool IsValidAddress(const QString& address) override { return address.indexOf('@') > 0; }
    void StoreLocalPresence(const QString& key, TDriverType type, int32_t code,
                            const QString& note) override {
        std::lock_guard<std::mutex> guard(Lock);
        EXPECT_EQ(type, dtSkype);
        Results.push_back({key, code, note});
        Notify();
    }

    int Connections = 0;
    QList<bool> DriverStates;
    std::vector<Stored> Results;
};

// Plays the client library with scripted answers. The two Hold flags stop a call inside the
// library until Release, so that a test can act while the thread is known to be busy. Asked and
// Started are filled before the stop and so show that the call has arrived.
class FakeLibrary : public ILocalPresenceLibrary, public Recorder {
public:
    bool Initialize() override {
        std::lock_guard<std::mutex> guard(Lock);
        ++Initializations;
        Loaded = true;
        Notify();
        return Links;
    }
    QString GetStatusAndNotes(const QString& address) override {
        std::unique_lock<std::mutex> guard(Lock);
        Asked << address;
        Notify();
        // Waiting gives Lock up; otherwise Release could never clear the flag.
        Changed.wait(guard, [this] { return !HoldLookups; });
        // An address without a script answers ";", which parses to code -1 and an empty note.
        return Answers.count(address) ? Answers[address] : QStringLiteral(";");
    }
    void StartInstantMessage(const QString& address) override {
        std::unique_lock<std::mutex> guard(Lock);
        Started << address;
        Notify();
        Changed.wait(guard, [this] { return !HoldMessages; });
        if (FailMessages) throw std::runtime_error("client gone");
    }
    bool IsLoaded() override {
        std::lock_guard<std::mutex> guard(Lock);
        return Loaded;
    }
    void UnloadDLL() override {
        std::lock_guard<std::mutex> guard(Lock);
        Loaded = false;
        ++Unloads;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(Lock);
        HoldMessages = false;
        HoldLookups = false;
        Notify();
    }

    bool Links = true;
    bool Loaded = false;
    bool HoldMessages = false;
    bool HoldLookups = false;
    bool FailMessages = false;
    int Initializations = 0;
    int Unloads = 0;
    std::map<QString, QString> Answers;
    QStringList Asked;
    QStringList Started;
};

// No pause: the attempts are counted instead.
class CountingWait : public ILocalPresenceWait {
public:
    void WaitSeconds(int32_t seconds, const QThread& /*thread*/) override { Seconds.push_back(seconds); }
    std::vector<int32_t> Seconds; // written by the thread only, read once it is past the waits
};

class SkypeThreadTest : public presencetest::PresenceTest {
protected:
    void TearDown() override {
        Stop();
        presencetest::PresenceTest::TearDown();
    }
    void Start(int32_t maxTries = 2) {
        Thread = std::make_unique<TSkypeLocalThread>(Host, Library, Wait, maxTries);
        Thread->start();
    }
    void Stop() {
        if (!Thread) return;
        // A thread held inside a library call would not get to see the interruption and wait()
        // would never return, so the holds are lifted first. The thread object goes only after it
        // has finished, because destroying a running QThread is fatal.
        Library.Release();
        Thread->requestInterruption();
        Thread->wait();
        Thread.reset();
    }
    bool Connected() {
        return Host.WaitFor([this] { return Host.Connections > 0; });
    }

    FakeHost Host;
    FakeLibrary Library;
    CountingWait Wait;
    // Declared last and so destroyed first, since the thread works with the three fakes above.
    std::unique_ptr<TSkypeLocalThread> Thread;
};

TEST(SkypeStatusText, ParseStatusAndNotes) {
    // Text without a number in front gives code -1. Without a separator the whole text becomes the
    // note, so "abc" keeps "abc" while "x;y" keeps only "y".
    const struct {
        const char* Text;
        int32_t Code;
        const char* Note;
    } cases[] = {
        {"2;note", 2, "note"},
        // Split at the first separator only: the note keeps its own.
        {"2;a;b", 2, "a;b"},
        {"abc", -1, "abc"},
        {";", -1, ""},
        {"x;y", -1, "y"},
        {"268435453;", 0x0FFFFFFD, ""},
        {"268435455;", 0x0FFFFFFF, ""},
    };
    for (const auto& c : cases) {
        const TStatusAndNotes parsed = ParseStatusAndNotes(c.Text);
        EXPECT_EQ(parsed.Code, c.Code) << c.Text;
        EXPECT_EQ(parsed.Note, c.Note) << c.Text;
    }
}

TEST_F(SkypeThreadTest, ReadStatusReconnectsAndUnloadsOnlyForTheClientWideMarkers) {
    const struct {
        const char* Answer;
        int32_t Code;
        const char* Note;
        bool Reconnects;
    } cases[] = {
        {"2;note", 2, "note", false},
        {"268435453;kept", 0x0FFFFFFD, "kept", false},
        {"268435454;dropped", 0x0FFFFFFE, "", true},
        {"268435455;dropped", 0x0FFFFFFF, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        FakeHost host;
        FakeLibrary library;
        // The thread is not started here and ReadStatus runs on the test's own thread, so the
        // loaded state that Initialize would leave is set by hand.
        library.Loaded = true;
        library.Answers["ann@example.com"] = c.Answer;
        TSkypeLocalThread thread(host, library, Wait, 2);
        const TStatusAndNotes read = thread.ReadStatus("ann@example.com");
        EXPECT_EQ(read.Code, c.Code);
        EXPECT_EQ(read.Note, c.Note);
        // 0x0FFFFFFD concerns one contact and leaves the state and the library alone. 0x0FFFFFFE
        // and 0x0FFFFFFF concern the whole client: the note is dropped, the driver is reported
        // inactive, the library is unloaded once and the state asks for a reconnect.
        EXPECT_EQ(thread.GetState(),
                  c.Reconnects ? TSkypeLocalThread::eiReconnect : TSkypeLocalThread::eiNotInitialised);
        EXPECT_EQ(library.Unloads, c.Reconnects ? 1 : 0);
        EXPECT_EQ(host.DriverStates, c.Reconnects ? QList<bool>{false} : QList<bool>{});
    }
    EXPECT_TRUE(Traced(R"("TSkypeLocalThread.ReadStatus","Failed, ann@example.com: User not signed in")"));
}

TEST_F(SkypeThreadTest, LookupsReachTheContactsStatuses) {
    Library.Answers["ann@example.com"] = "2;at lunch";
    Library.Answers["bob@example.com"] = "268435453;";
    Start();
    ASSERT_TRUE(Connected());
    // Checking this right after Connected() relies on the driver being reported active before the
    // connection is.
    EXPECT_EQ(Host.DriverStates, QList<bool>{true});
    Thread->UpdatePresence("c1", "ann@example.com");
    Thread->UpdatePresence("c2", "bob@example.com");
    // No address check passes: no lookup, the contact learns why.
    Thread->UpdatePresence("c3", "no address");
    ASSERT_TRUE(Host.WaitFor([this] { return Host.Results.size() == 3; }));
    // Results carry the key in upper case: "c1" comes back as "C1".
    EXPECT_EQ(Host.Results[0].Key, "C1");
    EXPECT_EQ(Host.Results[0].Code, 2);
    EXPECT_EQ(Host.Results[0].Note, "at lunch");
    // One contact the client could not find: unknown, no reconnect.
    EXPECT_EQ(Host.Results[1].Code, 0);
    EXPECT_EQ(Host.Results[2].Code, 0);
    EXPECT_EQ(Host.Results[2].Note, "Invalid User ID, field needs to contain a valid email address");
    std::lock_guard<std::mutex> guard(Library.Lock);
    EXPECT_EQ(Library.Asked, (QStringList{"ann@example.com", "bob@example.com"}));
    EXPECT_EQ(Thread->GetState(), TSkypeLocalThread::eiInitialised);
}

TEST_F(SkypeThreadTest, AContactIsQueuedOnceWhateverTheCaseOfItsKey) {
    Library.HoldLookups = true;
    Start();
    ASSERT_TRUE(Connected());
    Thread->UpdatePresence("c1", "ann@example.com");
    // Once Asked has an entry, the first lookup is held inside the library, so the next calls meet
    // a busy thread.
    ASSERT_TRUE(Library.WaitFor([this] { return Library.Asked.size() == 1; }));
    // Asked while the first lookup is still queued and running.
    Thread->UpdatePresence("c1", "ann@example.com");
    Thread->UpdatePresence("c2", "bob@example.com");
    Thread->UpdatePresence("C2", "bob@example.com");
    Library.Release();
    ASSERT_TRUE(Host.WaitFor([this] { return Host.Results.size() == 2; }));
    // The c3 lookup closes the sequence: a duplicate queued ahead of it would show up in Asked by
    // the time its result is in.
    Thread->UpdatePresence("c3", "carol@example.com");
    ASSERT_TRUE(Host.WaitFor([this] { return Host.Results.size() == 3; }));
    std::lock_guard<std::mutex> guard(Library.Lock);
    EXPECT_EQ(Library.Asked, (QStringList{"ann@example.com", "bob@example.com", "carol@example.com"}));
}

TEST_F(SkypeThreadTest, AFailedConnectionIsRetriedAsOftenAsTheSettingSays) {
    const struct {
        int32_t MaxTries;
        int Attempts; // the first connection and the retries
    } cases[] = {{0, 3}, {-1, 3}, {1, 2}, {3, 4}};
    // A setting of 0 or -1 works as two retries, which makes three attempts. A positive setting is
    // taken as it is: 3 gives the first attempt and three retries, so four.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MaxTries);
        Library.Links = false;
        Library.Initializations = 0;
        Wait.Seconds.clear();
        Start(c.MaxTries);
        ASSERT_TRUE(Library.WaitFor([&] { return Library.Initializations == c.Attempts; }));
        // Out of retries: the thread stays waiting for a reconnect and makes no further attempt.
        ASSERT_TRUE(Host.WaitFor([this] { return Thread->RetriesLeft() == 0; }));
        // Stop waits for the thread to end, so the records below are final and can be read without
        // a lock.
        Stop();
        EXPECT_EQ(Library.Initializations, c.Attempts);
        // One wait of 30 seconds belongs to each retry and none to the first attempt: four
        // attempts leave {30, 30, 30}.
        EXPECT_EQ(Wait.Seconds, std::vector<int32_t>(size_t(c.Attempts - 1), 30));
        EXPECT_EQ(Host.Connections, 0);
    }
}

TEST_F(SkypeThreadTest, AClientThatSignsOutIsReloadedAndConnectsAgain) {
    Library.Answers["ann@example.com"] = "268435454;";
    Start();
    ASSERT_TRUE(Connected());
    Thread->UpdatePresence("c1", "ann@example.com");
    // 268435454 is 0x0FFFFFFE, so the lookup unloads the library. The thread then initialises it
    // again by itself, which makes the second connection.
    ASSERT_TRUE(Host.WaitFor([this] { return Host.Connections == 2; }));
    {
        std::lock_guard<std::mutex> guard(Library.Lock);
        EXPECT_EQ(Library.Unloads, 1);
        EXPECT_EQ(Library.Initializations, 2);
    }
    std::lock_guard<std::mutex> guard(Host.Lock);
    ASSERT_EQ(Host.Results.size(), 1u);
    EXPECT_EQ(Host.Results[0].Code, 0);
    EXPECT_EQ(Host.DriverStates, (QList<bool>{true, false, true}));
}

TEST_F(SkypeThreadTest, OneInstantMessageAtATimeAndAFailingOneDoesNotStopTheThread) {
    Library.HoldMessages = true;
    Library.FailMessages = true;
    Start();
    ASSERT_TRUE(Connected());
    Thread->StartInstantMessage("ann@example.com");
    ASSERT_TRUE(Library.WaitFor([this] { return Library.Started.size() == 1; }));
    // The first message is still held in the library, so this one is refused and traced, not
    // queued; bob never appears in Started.
    Thread->StartInstantMessage("bob@example.com");
    EXPECT_TRUE(
        Traced(R"("TSkypeLocalThread.StartInstantMessage","Already trying to start instant message")"));
    Library.Release();
    // The failure was logged and the thread goes on: lookups and the next message are served.
    Library.Answers["carol@example.com"] = "2;";
    Thread->UpdatePresence("c3", "carol@example.com");
    ASSERT_TRUE(Host.WaitFor([this] { return Host.Results.size() == 1; }));
    EXPECT_TRUE(Traced(R"("EXCEPTION","TSkypeLocalThread.Execute","client gone")"));
    // Carol's result shows that the thread is past the failed message, so a new one is accepted.
    // FailMessages is still set, but the address is recorded before the failure.
    Thread->StartInstantMessage("dave@example.com");
    ASSERT_TRUE(Library.WaitFor([this] { return Library.Started.size() == 2; }));
    std::lock_guard<std::mutex> guard(Library.Lock);
    EXPECT_EQ(Library.Started, (QStringList{"ann@example.com", "dave@example.com"}));
}

TEST(CalendarFreeBusy, GetBusyFree) {
    // Monday 00:00 starts the week; slots of 30 minutes.
    const QDateTime monday(QDate(2026, 12, 14), QTime(0, 0));
    // Wednesday 09:10 is 96 slots for two full days plus 18 full slots of its own day, which makes
    // slot 114. The text has 114 zeros before the 2, and the 0 in slot 115 ends the busy time at
    // 09:30.
    const QDateTime wednesday0910(QDate(2026, 12, 16), QTime(9, 10));
    const struct {
        const char* Name;
        QString Text;
        QDateTime Now;
        int32_t Code;
        QDateTime Until;
    } cases[] = {
        {"free, then busy from the third slot", "00222222", monday.addSecs(600), 0, monday.addSecs(3600)},
        {"free until an out-of-office slot later", "0000300", monday.addSecs(600), 0, monday.addSecs(7200)},
        {"the earliest other state wins", "1114442", monday.addSecs(60), 1, monday.addSecs(90 * 60)},
        {"no other state follows", "2222", monday.addSecs(60), 2, QDateTime()},
        {"empty", "", monday, -1, QDateTime()},
        {"not a state digit", "x2", monday, -1, monday.addSecs(1800)},
        {"now beyond the text", "00", monday.addSecs(3 * 3600), -1, QDateTime()},
        // Later in the week: positions count from the week start, times from today.
        {"wednesday", QString(114, '0') + "20", wednesday0910, 2,
         QDateTime(QDate(2026, 12, 16), QTime(9, 30))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole intervals between the week start and now give the slot, whose digit is the
        // code. Until is the start of the first later slot with a different character: in
        // "1114442" the 1 of slot 0 ends at slot 3, 90 minutes in, and the 2 further on does not
        // matter. Without such a slot Until is an invalid QDateTime. In "x2" the code is -1, yet
        // the change after 30 minutes is still reported.
        const TBusyFree result = GetBusyFree(c.Text, 30, c.Now, monday);
        EXPECT_EQ(result.Code, c.Code);
        EXPECT_EQ(result.Until, c.Until);
    }
}

} // namespace
