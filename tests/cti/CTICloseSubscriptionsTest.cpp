// The walk that closes subscriptions nobody looks at any more: when a level is closed, when an object is
// removed, how the walk gives way to a thread waiting for the link's lock, and the clock changes its
// thread carries.

#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

QString CloseWrap(const QString& body) {
    return QStringLiteral("<CTIServer>") + body + QStringLiteral("</CTIServer>");
}

// A resource subscription result as the server sends it.
QString ActiveResult(const QString& rid, const QString& level) {
    // For rid R1 the tag comes out as TR1 and the DDID as DR1. Subscribe asks under that same tag
    // and CloseRecord expects that same DDID and partition P1, so the three must be changed
    // together.
    return CloseWrap(
        QStringLiteral("<Resource RID=\"%1\" tag=\"T%1\" DN=\"2001\" DDID=\"D%1\" Partition=\"P1\" "
                       "level=\"%2\" Driver=\"CUCM\"><Status>Active</Status></Resource>")
            .arg(rid, level));
}

// Tests call StartLink themselves, because they choose who runs the walk: with cwCaller the test
// calls it and sees its result at once, with cwOwnThread the link's thread runs it at any moment.
// After that Link and Driver are set, Subscribe files resources, and TakeCloses or CloseCount tell
// what the walk sent.
class CTICloseSubscriptions : public ::testing::Test {
protected:
    // The clock is in place before StartLink builds a link, so refresh stamps and walk compare
    // against the same manual time, which moves only when a test sets it.
    void SetUp() override { platform::SetClock(&Clock); }
    // The link has to go first. Its trace handler writes to FLinesLock and FCloses, which are
    // declared after Link and would otherwise be destroyed before it, and a thread of its own
    // could still ask for the time. Only then may the global clock pointer to this fixture's
    // member be withdrawn.
    void TearDown() override {
        Link.reset();
        platform::SetClock(nullptr);
    }

    // Feeds the link the answers a server gives at the start of a session: session active, the
    // driver with its rights, its two services active. The ASSERT at the end returns from this
    // method alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void StartLink(TCloseWalks walks) {
        Link = std::make_unique<TCTIServer>(Host, false, walks);
        // Every request is traced with its XML before it is sent; the link is not connected, so the trace
        // is what the server would have received.
        Link->OnDebugEvent = [this](TICDCTIPlugin*, const QString& line) {
            // The search text includes the quote and the XML: prefix in front of the request, so
            // the position found is that of the quote, not of the XML.
            const int at = line.indexOf(QStringLiteral("\"XML:<CTIServer event=\"Resource.Subscription\" "
                                                       "process=\"Close\""));
            const int deviceAt = line.indexOf(QStringLiteral("\"XML:<CTIServer event=\"Device.Subscription\" "
                                                             "process=\"Close\""));
            // indexOf gives -1 when the text is absent. A line is taken as a resource close if it
            // has one, else as a device close, and lines with neither are ignored.
            const int from = at >= 0 ? at : deviceAt;
            if (from < 0) return;
            // With cwOwnThread this handler runs on the link's thread while the test reads the
            // list, so both sides take FLinesLock.
            std::lock_guard guard(FLinesLock);
            // Cuts the request out of its quotes: 5 characters are skipped for the quote and XML:,
            // and the length leaves off the last character of the line. With from 0 and a line of
            // 10 characters, mid(5, 4) returns the 4 characters of XML in between.
            FCloses << line.mid(from + 5, line.size() - from - 6);
        };
        Link->CTIServerEvent(ctiSession,
                             CloseWrap(QStringLiteral("<Session><Status>Active</Status></Session>")));
        Link->CTIServerEvent(
            ctiSystemService,
            QStringLiteral(
                "<CTIServer type=\"Driver\"><Drivers><Driver Name=\"CUCM\" Number=\"1\"><Monitor>"
                "<Resource><Status>Yes</Status><Monitor>Yes</Monitor><Control>Yes</Control></Resource>"
                "<Device><Status>Yes</Status><Monitor>Yes</Monitor><Control>Yes</Control></Device>"
                "</Monitor></Driver></Drivers></CTIServer>"));
        Link->CTIServerEvent(ctiSystemStatus,
                             CloseWrap(QStringLiteral(
                                 "<Service type=\"CTLink\" name=\"CUCM\"><Status>Active</Status></Service>"
                                 "<Service type=\"DRM\" name=\"CUCM\"><Status>Active</Status></Service>")));
        Driver = Link->GetCTDriverDetails(QStringLiteral("CUCM"));
        ASSERT_NE(Driver, nullptr);
    }

    // A resource the server reported active at the levels, refreshed ageSeconds ago; shown keeps the tag
    // the rows asked for it under, otherwise nobody uses it.
    TOnDemandBLFResource* Subscribe(const QString& rid, const QStringList& levels, bool shown,
                                    int ageSeconds) {
        // The tag has to be asked for before the answers arrive, since it stands for the rows that
        // want the number. The levels are then reported one message at a time, all for the same
        // RID.
        ctitest::Ask(*Link, {QStringLiteral("T") + rid});
        for (const QString& level : levels)
            Link->CTIServerEvent(ctiResourceSubscription, ActiveResult(rid, level));
        TOnDemandBLFResource* resource = Driver->Subscriptions.FindByRID(rid);
        // Nothing filed under the RID gives null, which the tests check before they use the
        // result.
        if (!resource) return nullptr;
        // Without its tag the resource counts as unused, although its levels are still active.
        if (!shown) resource->RemoveTag(QStringLiteral("T") + rid);
        // The walk treats this stamp as the time of the last refresh: an age of 600 sets it ten
        // minutes back, and a close that is sent sets it to the present.
        resource->SetNextRefreshTime(Clock.LocalNow().addSecs(-ageSeconds));
        return resource;
    }

    // The XML of the close requests sent since the last call.
    QStringList TakeCloses() {
        std::lock_guard guard(FLinesLock);
        QStringList closes;
        // The swap empties the list under the same lock that reads it, so a close traced meanwhile
        // by another thread turns up in the next call and is not lost.
        closes.swap(FCloses);
        return closes;
    }
    // Unlike TakeCloses it leaves the list as it is, so a wait can ask it again and again.
    int32_t CloseCount() {
        std::lock_guard guard(FLinesLock);
        return int32_t(FCloses.size());
    }

    platform::TManualClock Clock;
    ctitest::FakeCTIHost Host;
    std::unique_ptr<TCTIServer> Link;
    TCTIServer::TDriverRef Driver;

private:
    TStringConstantsForm FMessages{nullptr};
    std::mutex FLinesLock;
    QStringList FCloses;
};

// The record a close request holds for one level of a resource made by ActiveResult. R1 with
// Status gives DDID DR1, RID R1 and level Status.
QString CloseRecord(const QString& rid, const QString& level) {
    return QStringLiteral(
               "<DeviceID level=\"%2\"><DDID>D%1</DDID><RID>%1</RID>"
               "<PlatformItem type=\"PartitionID\">P1</PlatformItem><Driver>CUCM</Driver></DeviceID>")
        .arg(rid, level);
}

// The records are joined in the order given, so comparing with this text also fixes the order of
// the levels and objects within a request.
QString ResourceClose(const QStringList& records) {
    return QStringLiteral("<CTIServer event=\"Resource.Subscription\" process=\"Close\"><Resources>") +
           records.join(QString()) + QStringLiteral("</Resources></CTIServer>");
}

// One row of the table: the host's delay, whether a row still shows the resource, whether a close
// was already sent, the age of the last refresh, and whether the walk has to send a close.
struct CloseCase {
    const char* Name;
    int32_t Delay;
    bool Shown;
    bool CloseSent;
    int AgeSeconds;
    bool Closes;
};

TEST_F(CTICloseSubscriptions, TheWalkClosesWhatIsUnusedOrStale) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    // With delay 0 an unused resource is due at once and a shown one after 600 seconds. A positive
    // delay takes the place of both limits, so with 30 an unused resource of 29 seconds waits and
    // a shown one of 31 goes. Once a close was sent, ten seconds count instead, even with a delay
    // of 300.
    const CloseCase cases[] = {
        {"unused: closed at once", 0, false, false, 0, true},
        {"shown, refreshed under ten minutes ago", 0, true, false, 599, false},
        {"shown, refreshed ten minutes ago", 0, true, false, 600, true},
        {"positive delay: shown but refreshed longer ago", 30, true, false, 31, true},
        {"positive delay: unused, refreshed within it", 30, false, false, 29, false},
        {"close sent: not again within ten seconds", 0, true, true, 9, false},
        {"close sent: again after ten seconds", 0, true, true, 10, true},
        {"close sent, positive delay: again after ten seconds", 300, true, true, 10, true},
    };
    int n = 0;
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Host.CloseDelay = c.Delay;
        // A RID of its own for each case, R1 to R8, keeps the expected XML of one case from
        // matching a close of another.
        const QString rid = QStringLiteral("R%1").arg(++n);
        TOnDemandBLFResource* resource = Subscribe(rid, {QStringLiteral("Status")}, c.Shown, c.AgeSeconds);
        ASSERT_NE(resource, nullptr);
        if (c.CloseSent) resource->MarkCloseSent();
        // Read after the preparation is complete, so the else branch below shows that the walk
        // itself left the stamp alone.
        const QDateTime refreshed = resource->GetNextRefreshTime();
        // Throws away whatever the preparation traced, so that the closes counted below come from
        // the walk.
        TakeCloses();

        Link->AutoCloseUnusedSubscriptions();
        const QStringList closes = TakeCloses();
        if (c.Closes) {
            ASSERT_EQ(closes.size(), 1);
            EXPECT_EQ(closes[0], ResourceClose({CloseRecord(rid, QStringLiteral("Status"))}));
            EXPECT_TRUE(resource->CloseSent());
            // The ten seconds before a repeated close are counted from this stamp. The manual
            // clock stands still during the walk, so the times can be compared exactly.
            EXPECT_EQ(resource->GetNextRefreshTime(), Clock.LocalNow());
        } else {
            EXPECT_TRUE(closes.isEmpty()) << closes.join('\n').toStdString();
            EXPECT_EQ(resource->CloseSent(), c.CloseSent);
            EXPECT_EQ(resource->GetNextRefreshTime(), refreshed);
        }
        EXPECT_EQ(Driver->Subscriptions.FindByRID(rid), resource) << "an object with an active level stays";
        // The object would stay filed because its level is still active, and the walks of later
        // cases would meet it again. The list is changed here directly, so the test takes the
        // link's lock itself.
        Link->Lock();
        Driver->Subscriptions.RemoveSubscription(resource);
        Link->Unlock();
    }
}

TEST_F(CTICloseSubscriptions, EachActiveLevelIsClosedInOneRequestThenTheInactiveObjectGoes) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    TOnDemandBLFResource* resource =
        Subscribe(QStringLiteral("R1"), {QStringLiteral("Status"), QStringLiteral("Control")}, false, 0);
    ASSERT_NE(resource, nullptr);
    TakeCloses();
    Link->AutoCloseUnusedSubscriptions();
    // Both levels travel in one request, Control before Status, although Status was the first to
    // be reported active.
    EXPECT_EQ(TakeCloses(), QStringList{ResourceClose({CloseRecord("R1", QStringLiteral("Control")),
                                                       CloseRecord("R1", "Status")})});

    // The server's answer to a close clears the levels, but a retry keeps the object filed; the next
    // walk removes it without sending anything.
    resource->SetRetries(2);
    resource->SetSubscriptionState(QStringLiteral("Inactive"), QStringLiteral("Control"));
    resource->SetSubscriptionState(QStringLiteral("Inactive"), QStringLiteral("Status"));
    // Without this check the null result after the walk would prove nothing, since the object
    // could have gone earlier.
    ASSERT_EQ(Driver->Subscriptions.FindByRID(QStringLiteral("R1")), resource);
    Link->AutoCloseUnusedSubscriptions();
    // The list owned the object and has let go of it, so resource dangles from here on and the
    // test asks by RID instead.
    EXPECT_EQ(Driver->Subscriptions.FindByRID(QStringLiteral("R1")), nullptr);
    EXPECT_EQ(Driver->Subscriptions.ObjectCount(), 0);
    EXPECT_TRUE(TakeCloses().isEmpty());
}

TEST_F(CTICloseSubscriptions, ClosesGoAsDeviceRequestsWhereResourcesAreNotMonitored) {
    // Set before the link is built. The driver data is the same as in the other tests; what
    // differs here is this flag and the level Monitor.
    Host.FollowsLineState = true;
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    ASSERT_NE(Subscribe(QStringLiteral("R1"), {QStringLiteral("Monitor")}, false, 0), nullptr);
    TakeCloses();
    Link->AutoCloseUnusedSubscriptions();
    // The resource was reported in a Resource element, yet its close leaves as a device request:
    // DDID, RID, partition and driver stay the same, while type and SelectionType are added. The
    // trace handler finds it through its second search.
    EXPECT_EQ(
        TakeCloses(),
        QStringList{QStringLiteral(
            "<CTIServer event=\"Device.Subscription\" process=\"Close\"><Devices>"
            "<DeviceID type=\"normal\" SelectionType=\"Unrestricted\" level=\"Monitor\"><DDID>DR1</DDID>"
            "<RID>R1</RID><PlatformItem type=\"PartitionID\">P1</PlatformItem><Driver>CUCM</Driver>"
            "</DeviceID></Devices></CTIServer>")});
}

class CountedDummy : public TOnDemandBLFDummyResource {
public:
    explicit CountedDummy(int& freed) : FFreed(freed) {}
    ~CountedDummy() override { ++FFreed; }

private:
    int& FFreed;
};

TEST_F(CTICloseSubscriptions, TwoInactiveDevicesOfOneStandInRemoveItOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    int freed = 0;
    auto dummy = std::make_unique<CountedDummy>(freed);
    dummy->RID = QStringLiteral("R9");
    for (const char* id : {"D1", "D2"}) {
        auto* device = new TOnDemandBLFDevice; // owned by the stand-in
        device->SetDDID(QString::fromLatin1(id));
        device->RID = QStringLiteral("R9");
        dummy->AddDevice(device);
    }
    Link->Lock();
    // The list takes ownership here, and dummy is empty afterwards.
    Driver->Subscriptions.AddSubscription(QStringLiteral("T9"), std::move(dummy));
    Link->Unlock();
    Link->AutoCloseUnusedSubscriptions();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(Driver->Subscriptions.FindByRID(QStringLiteral("R9")), nullptr);
    EXPECT_EQ(Driver->Subscriptions.Count(), 0);
    EXPECT_TRUE(TakeCloses().isEmpty());
}

// A resource whose check runs a step the first time it is asked whether it is unused.
class HookedResource : public TOnDemandBLFResource {
public:
    // The exchange empties OnCheck before the step runs, so later checks, such as those of the
    // next walk, go straight to the inherited answer. The step lives in a temporary until its call
    // is over. OnCheck is mutable because this method is const.
    bool IsUnused() const override {
        if (OnCheck) std::exchange(OnCheck, nullptr)();
        return TOnDemandBLFResource::IsUnused();
    }
    mutable std::function<void()> OnCheck;
};

// Three unused resources with an active level are filed, so an undisturbed walk would close all
// three in one request. The step on R2 brings in a second thread in the middle of the walk.
TEST_F(CTICloseSubscriptions, ALockWaiterStopsTheWalkAtTheObjectWhereTheNextWalkResumes) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    HookedResource* second = nullptr;
    Link->Lock();
    for (const char* rid : {"R1", "R2", "R3"}) {
        auto resource = std::make_unique<HookedResource>();
        resource->RID = QString::fromLatin1(rid);
        resource->SetDDID(QStringLiteral("D") + resource->RID);
        resource->Partition = QStringLiteral("P1");
        resource->SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Status"));
        // The plain pointer is taken before the object moves into the list, which keeps it alive
        // for the rest of the test.
        if (resource->RID == QLatin1String("R2")) second = resource.get();
        // Built ahead of the call, because the order in which arguments are evaluated is not fixed
        // and resource may already be empty when its RID is read.
        const QString tag = QStringLiteral("T") + resource->RID;
        Driver->Subscriptions.AddSubscription(tag, std::move(resource));
    }
    Link->Unlock();

    // While the walk looks at R2, another thread asks for the lock.
    std::thread waiter;
    // This runs on the test's thread inside the walk, which holds the link's lock, so the new
    // thread has to wait in Lock. The step returns only when the waiter flag is up. Otherwise the
    // walk might be past R2 before the other thread had asked.
    second->OnCheck = [&] {
        waiter = std::thread([&] {
            Link->Lock();
            Link->Unlock();
        });
        while (!Link->LockWaiter())
            std::this_thread::yield();
    };
    Link->AutoCloseUnusedSubscriptions();
    // The waiter can finish because the walk has released the lock. It must be joined before
    // waiter goes out of scope, since destroying a joinable thread ends the program.
    waiter.join();
    EXPECT_EQ(TakeCloses(), QStringList{ResourceClose({CloseRecord("R1", "Status")})})
        << "what was collected before the stop is still sent; R2 gave way before its close";
    EXPECT_FALSE(second->CloseSent());

    // The step is used up and nobody waits now, so this walk gets through R2 and R3. R1 is not
    // repeated: its close was sent at the same clock time, well within the ten seconds.
    Link->AutoCloseUnusedSubscriptions();
    EXPECT_EQ(TakeCloses(),
              QStringList{ResourceClose({CloseRecord("R2", "Status"), CloseRecord("R3", "Status")})})
        << "the next walk starts at R2";
}

// With cwCaller no thread works off the queue, so the test runs each pass by hand and can look at
// the queue in between.
TEST_F(CTICloseSubscriptions, AClockChangeIsConsumedByOnePassAndMovesTheOtherEvents) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwCaller));
    ASSERT_NE(Subscribe(QStringLiteral("R1"), {QStringLiteral("Status")}, false, 0), nullptr);
    TakeCloses();
    TCloseSubscriptionThread& thread = Link->CloseThread();
    // An event five seconds ahead. The manual clock does not move, so it never comes due in this
    // test and stays queued until it is cleared.
    thread.AddOfflineEvent(retCTIServerConnect, 5000);
    int64_t queuedAt = 0;
    ASSERT_TRUE(thread.Events().HeadRunAt(queuedAt));
    Link->CTITimeChangeDetected(3600);
    // The clock change waits in the queue as an event of its own, next to the connect event.
    ASSERT_EQ(thread.Events().Count(), 2);

    thread.Pass();
    ASSERT_EQ(thread.Events().Count(), 1);
    int64_t movedTo = 0;
    ASSERT_TRUE(thread.Events().HeadRunAt(movedTo));
    // The change is given in seconds and the queue counts milliseconds: 3600 seconds move the
    // remaining event by 3600000.
    EXPECT_EQ(movedTo - queuedAt, 3600 * 1000);
    thread.Pass();
    EXPECT_EQ(CloseCount(), 0) << "no walk while an event is queued";

    thread.Events().ClearEvents();
    thread.Pass();
    EXPECT_EQ(CloseCount(), 1) << "with the queue empty a pass walks";
}

// The link's own thread walks while the main thread's notifications take the same lock.
TEST_F(CTICloseSubscriptions, TheLinksThreadClosesWhileNotificationsArrive) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwOwnThread));
    // The link's thread is already running and may walk as soon as R1 is filed. Holding the lock
    // keeps it out until Subscribe has removed the tag and set the stamp. The notifications inside
    // Subscribe may take the lock again because it is re-entrant.
    Link->Lock();
    TOnDemandBLFResource* resource = Subscribe(QStringLiteral("R1"), {QStringLiteral("Status")}, false, 0);
    Link->Unlock();
    ASSERT_NE(resource, nullptr);
    int32_t code = 0;
    // Each turn of the wait sends another status, so notifications keep competing for the lock
    // until the thread's close shows up or the time runs out. The code runs through 1 to 5: the
    // counter 1 gives 2, 4 gives 5, and 5 gives 1 again.
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            Link->CTIServerEvent(
                ctiResourceStatus,
                CloseWrap(
                    QStringLiteral("<Resource process=\"Status\" RID=\"R1\" tag=\"TR1\" Driver=\"CUCM\">"
                                   "<Status code=\"%1\"/><Event>Status</Event></Resource>")
                        .arg(++code % 5 + 1)));
            return CloseCount() > 0;
        },
        20000));
    EXPECT_TRUE(resource->CloseSent());
}

// A resource that counts how often the walk asked whether it is still used.
class CheckCountingResource : public TOnDemandBLFResource {
public:
    bool IsUnused() const override {
        ++Checks;
        return TOnDemandBLFResource::IsUnused();
    }
    // Atomic because the link's thread counts while the test's thread reads, and mutable because
    // IsUnused is const.
    mutable std::atomic<int32_t> Checks{0};
};

// The directory attaches and detaches its rows on the main thread without the link's lock, while the
// link's own thread asks the same object whether anybody still shows it.
TEST_F(CTICloseSubscriptions, RowsComeAndGoWhileTheLinksThreadWalks) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwOwnThread));
    auto made = std::make_unique<CheckCountingResource>();
    CheckCountingResource* resource = made.get();
    resource->RID = QStringLiteral("R1");
    resource->SetDDID(QStringLiteral("DR1"));
    resource->Partition = QStringLiteral("P1");
    resource->SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Status"));
    Link->Lock();
    Driver->Subscriptions.AddSubscription(QStringLiteral("TR1"), std::move(made));
    Link->Unlock();

    ctitest::ShowingRow first(QStringLiteral("2001")), second(QStringLiteral("2002"));
    // The thread may have looked at the resource since the lock was released, so the wait below
    // counts from this value and not from 0.
    const int32_t checksBefore = resource->Checks.load();
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            first.ShowBLFResource(resource);
            second.ShowBLFResource(resource);
            first.ShowBLFResource(nullptr);
            second.ShowBLFResource(nullptr);
            // Asks for another pass on each turn instead of waiting for the thread's own rhythm.
            // Three further checks have to fall into the time in which the rows come and go.
            Link->CloseThread().Wake();
            return resource->Checks.load() >= checksBefore + 3;
        },
        20000));
    first.ShowBLFResource(resource);
    EXPECT_EQ(Driver->Subscriptions.FindByRID(QStringLiteral("R1")), resource)
        << "an object with an active level stays filed";
    // After all the changes exactly the one row still attached is listed. A tag left over from a
    // detach, or one entered twice, would show here.
    EXPECT_EQ(resource->Tags(), QStringList{QStringLiteral("2001")});
}

// A row that notes the thread a freed resource told it to let go on.
class DetachNotingRow : public ctitest::ShowingRow {
public:
    using ShowingRow::ShowingRow;
    // Detached is set last, so whoever sees it true also finds the thread noted and the base class
    // done with letting go.
    void DetachFreedBLFResource(const TCustomBLFResource* resource) override {
        {
            std::lock_guard guard(FLock);
            FDetachedOn = std::this_thread::get_id();
        }
        ShowingRow::DetachFreedBLFResource(resource);
        Detached.store(true);
    }
    std::thread::id DetachedOn() {
        std::lock_guard guard(FLock);
        return FDetachedOn;
    }
    std::atomic<bool> Detached{false};

private:
    std::mutex FLock;
    std::thread::id FDetachedOn;
};

// An object without an active level goes once it is due, rows or not. The rows are the main thread's:
// they let go of it there, never on the link's thread.
TEST_F(CTICloseSubscriptions, AShownObjectThatGoesLeavesItsRowsOnTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(StartLink(cwOwnThread));
    // No level is set active, so the walk removes this object outright and sends no close for it.
    auto made = std::make_unique<TOnDemandBLFResource>();
    TOnDemandBLFResource* resource = made.get();
    resource->RID = QStringLiteral("R1");
    resource->SetDDID(QStringLiteral("DR1"));
    Link->Lock();
    Driver->Subscriptions.AddSubscription(QStringLiteral("TR1"), std::move(made));
    Link->Unlock();
    DetachNotingRow row(QStringLiteral("2001"));
    row.ShowBLFResource(resource);
    // Long past the ten minutes a shown object waits after its last refresh.
    Clock.SetLocalNow(QDateTime::currentDateTime().addSecs(3600));
    Link->CloseThread().Wake();
    // The wait works off the main thread's messages while the link's thread walks, which gives the
    // rows their chance to let go on this thread.
    ASSERT_TRUE(platform::pumpUntil([&] { return row.Detached.load(); }, 20000));
    EXPECT_EQ(row.DetachedOn(), std::this_thread::get_id());
    EXPECT_EQ(row.Shown, nullptr);
    // The link's thread is still running and may change the list, so the lookup takes the lock.
    Link->Lock();
    EXPECT_EQ(Driver->Subscriptions.FindByRID(QStringLiteral("R1")), nullptr);
    Link->Unlock();
}

} // namespace
