// The CT drivers as other threads see them while the main thread files the server's answers, and the
// link's lock with its waiter flag.

#include "CTITestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kActiveSession =
    QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>");
// CUCM is granted Status on resources and Control on devices and nothing else; Legacy is refused
// both. The expectations below on what may be monitored rest on these entries.
const QString kTwoDrivers =
    QStringLiteral("<CTIServer type=\"Driver\"><Drivers>"
                   "<Driver Name=\"CUCM\" Number=\"1\"><Monitor><Resource><Status>Yes</Status></Resource>"
                   "<Device><Control>Yes</Control></Device></Monitor></Driver>"
                   "<Driver Name=\"Legacy\" Number=\"2\"><Monitor><Resource><Status>No</Status></Resource>"
                   "<Device><Control>No</Control></Device></Monitor></Driver>"
                   "</Drivers></CTIServer>");
// CUCM has to count as usable even though its DRM status is written in lower case.
const QString kBothDriversActive =
    QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\"><Status>Active</Status></Service>"
                   "<Service type=\"DRM\" name=\"CUCM\"><Status>active</Status></Service>"
                   "<Service type=\"CTLink\" name=\"Legacy\"><Status>Active</Status></Service>"
                   "<Service type=\"DRM\" name=\"Legacy\"><Status>Active</Status></Service></CTIServer>");

TEST(CTIDrivers, LookUpsResolveByNameThenTheDefault) {
    ctitest::FakeCTIHost host;
    TCTIServer link(host, false);
    link.CTIServerEvent(ctiSession, kActiveSession);
    link.CTIServerEvent(ctiSystemService, kTwoDrivers);
    link.CTIServerEvent(ctiSystemStatus, kBothDriversActive);
    // Names are compared caselessly; an unknown or empty name falls back to CUCM.
    EXPECT_EQ(link.GetCTDriverDetails(QStringLiteral("legacy"))->Name(), QStringLiteral("Legacy"));
    EXPECT_EQ(link.GetCTDriverDetails(QStringLiteral("nobody"))->Name(), QStringLiteral("CUCM"));
    EXPECT_EQ(link.GetCTDriverDetails(QString())->Name(), QStringLiteral("CUCM"));
    // An unknown name gets the rights of the default driver, while Legacy is known and therefore
    // answers with its own refusal.
    EXPECT_TRUE(link.AllowMonitorResources(QStringLiteral("nobody"), 2));
    EXPECT_FALSE(link.AllowMonitorResources(QStringLiteral("Legacy"), 2));
    EXPECT_TRUE(link.AllowMonitorDevices(QStringLiteral("CUCM"), 0));
    EXPECT_FALSE(link.AllowMonitorDevices(QStringLiteral("CUCM"), 3));
    // A session that is no longer active makes every driver unusable and clears them.
    link.CTIServerEvent(
        ctiSession, QStringLiteral("<CTIServer><Session><Status>Suspended</Status></Session></CTIServer>"));
    EXPECT_FALSE(link.AllowMonitorDevices(QStringLiteral("CUCM"), 0));
    // With the list cleared there is no default to fall back on either, so callers must be ready
    // for null.
    EXPECT_EQ(link.GetCTDriverDetails(QStringLiteral("CUCM")), nullptr);
    // The driver details could not be sent (not connected): asked again after ten seconds.
    ASSERT_EQ(host.QueuedOf(retCTIServerDriverDetailsRetry), 1);
    EXPECT_EQ(host.Queued.back().DelayMs, 10000);
}

TEST(CTIDrivers, OtherThreadsAskWhileTheMainThreadClearsAndRefills) {
    ctitest::FakeCTIHost host;
    TCTIServer link(host, false);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> asked{0};
    std::thread statusThread([&] {
        const QString names[] = {QStringLiteral("CUCM"), QStringLiteral("Legacy"), QStringLiteral("nobody"),
                                 QString()};
        while (!stop.load()) {
            for (const QString& name : names) {
                link.AllowMonitorResources(name, 2);
                link.AllowMonitorDevices(name, 0);
                // The reference is null between a clear and the next refill. Once obtained it has
                // to stay usable while the main thread clears the list, and a driver without its
                // name must not be visible.
                if (const TCTIServer::TDriverRef driver = link.GetCTDriverDetails(name)) {
                    EXPECT_FALSE(driver->Name().isEmpty());
                }
                ++asked;
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        link.CTIServerEvent(ctiSession, kActiveSession);
        link.CTIServerEvent(ctiSystemService, kTwoDrivers);
        link.CTIServerEvent(ctiSystemStatus, kBothDriversActive);
        // Ending each round with a clear makes the other thread meet the list empty, partly filled
        // and full.
        link.ClearDriverList();
    }
    // The rounds may be over before the other thread has really started. Waiting for 1000
    // questions, 250 turns through the four names, makes sure it did its share before it is
    // stopped.
    while (asked.load() < 1000)
        std::this_thread::yield();
    stop.store(true);
    statusThread.join();
    EXPECT_TRUE(link.Drivers().empty());
}

TEST(CTIServices, TheLinkAnswersForTheSessionWhileItExists) {
    ctitest::FakeCTIHost host;
    {
        // The inner block ends the link's life before the last two checks.
        TCTIServer link(host, false);
        EXPECT_EQ(GP_FindService<ICTILink>(), &link);
        EXPECT_EQ(GP_FindService<IPreferenceCTI>(), &link);
        EXPECT_TRUE(GP_Service<ICTILink>().CTIServerExists());
        link.CTIServerEvent(ctiSession, kActiveSession);
        EXPECT_EQ(GP_Service<IPreferenceCTI>().CTISessionStatus(), 2);
    }
    EXPECT_EQ(GP_FindService<ICTILink>(), nullptr);
    // GP_FindService returns null once the link is gone, but GP_Service still hands out an object
    // that answers false, so this question can be asked without a link.
    EXPECT_FALSE(GP_Service<ICTILink>().CTIServerExists());
}

TEST(CTILock, AWaitingThreadRaisesTheWaiterFlag) {
    ctitest::FakeCTIHost host;
    // No close walks of the link's own: only this test's two threads take the lock.
    TCTIServer link(host, false, cwCaller);
    link.Lock();
    link.Lock(); // re-entrant
    EXPECT_FALSE(link.LockWaiter());
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        link.Lock();
        acquired.store(true);
        link.Unlock();
    });
    // Once the flag is up the other thread is known to be waiting, so the check that it has not
    // acquired the lock does not depend on timing.
    while (!link.LockWaiter())
        std::this_thread::yield();
    EXPECT_FALSE(acquired.load());
    // Two unlocks for two locks. After the first one this thread still holds the lock, and without
    // the second the join below would wait forever.
    link.Unlock();
    link.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    // The flag goes down again once the waiting thread has had the lock.
    EXPECT_FALSE(link.LockWaiter());
}

} // namespace
