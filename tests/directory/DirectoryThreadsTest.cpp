#include "DirectoryTestSupport.h"

#include "directory/DirectoryPreferences.h"
#include "platform/Messages.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The runtime event thread loads records at login while the main thread already reads the lists: the
// records join on the main thread, so the main thread's reads never race with the additions.
TEST(DirectoryPreferencesThreads, RecordsLoadedElsewhereJoinOnTheMainThread) {
    TDirectoryPreferences prefs;
    std::atomic<bool> done{false};
    std::atomic<int> adopted{0};
    std::unique_ptr<QThread> loader(QThread::create([&] {
        for (int i = 0; i < 40; ++i) {
            auto record = std::make_unique<TXMLDirGroupPreferences>();
            record->PKID = QStringLiteral("PDGP-%1").arg(i % 20); // every key twice
            record->Data_Value = QStringLiteral("<Directory OwnerID=\"U-%1\"/>").arg(i);
            record->InitialiseXML();
            if (prefs.AdoptGroupPreferences(std::move(record))) ++adopted;
        }
        auto dp = std::make_unique<TXMLDirectoryPreferences>();
        dp->InitialiseXML();
        prefs.AdoptXMLPreferences(std::move(dp));
        auto all = std::make_unique<TXMLDirGroupPreferences>();
        all->Data_Unique = "ALL";
        prefs.AdoptAllContactsPreferences(std::move(all));
        done = true;
    }));
    loader->start();
    int seen = 0;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            seen = prefs.GroupPreferences.Count(); // the main thread's own read of the list
            return done.load();
        },
        120000));
    loader->wait();
    EXPECT_GE(prefs.GroupPreferences.Count(), seen);
    EXPECT_EQ(adopted.load(), 20);
    EXPECT_EQ(prefs.GroupPreferences.Count(), 20);
    EXPECT_EQ(prefs.GroupPreferences.Items(19)->Root()->OwnerID(), "U-19");
    ASSERT_NE(prefs.XMLPreferences, nullptr);
    EXPECT_NE(prefs.XMLPreferences->Root(), nullptr);
    ASSERT_NE(prefs.AllContactsPreferences, nullptr);
    EXPECT_EQ(prefs.AllContactsPreferences->Data_Unique, "ALL");
}

} // namespace
