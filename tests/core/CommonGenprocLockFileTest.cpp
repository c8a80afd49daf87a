#include "TestSupport.h"
#include "core/CommonGenproc.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(LockFile, SecondHolderIsRefusedAndFileGoesWithTheHandle) {
    QTemporaryDir dir;
    const QString name = dir.filePath("Qel.configLOCK");
    auto first = GP_CreateLockFile(name);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_FALSE(GP_CreateLockFile(name));
    first.reset();
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(GP_CreateLockFile(name));
}

TEST(LockFile, StaleFileNobodyHoldsIsTakenOver) {
    QTemporaryDir dir;
    const QString name = dir.filePath("stale.LOCK");
    testsupport::WriteFile(name, "left behind");
    auto lock = GP_CreateLockFile(name);
    ASSERT_TRUE(lock);
    EXPECT_EQ(testsupport::ReadFile(name), QByteArray());
}

TEST(LockFile, HeldByAnotherProcess) {
    QTemporaryDir dir;
    const QString name = dir.filePath("other.LOCK");
    QProcess holder;
    // The shell locks the file on descriptor 9, says so, and becomes sleep, so killing it releases the
    // lock. The file exists before it is locked: only the word tells that the lock is held.
    holder.start("sh", {"-c", "exec 9>\"$0\" && flock -x 9 && echo locked && exec sleep 30", name});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));
    EXPECT_FALSE(GP_CreateLockFile(name));
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(GP_CreateLockFile(name));
}

TEST(ExpandEnvironmentPrefix, Table) {
    testsupport::ScopedEnv env;
    env.Set("TESMARA_X", "/base");
    env.Unset("TESMARA_UNSET");
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"/plain/path", true, "/plain/path"},
        {"%TESMARA_X%/Quorvel", true, "/base/Quorvel"},
        {"%TESMARA_UNSET%/Quorvel", false, "%TESMARA_UNSET%/Quorvel"},
        {"a%TESMARA_X%", false, "a%TESMARA_X%"},
        {"%TESMARA_X", false, "%TESMARA_X"},
        {"%TESMARA_X%/%TESMARA_X%", true, "/base/%TESMARA_X%"},
    };
    for (const auto& c : cases) {
        QString path = c.in;
        EXPECT_EQ(GP_ExpandEnvironmentPrefix(path), c.ok) << c.in;
        EXPECT_EQ(path, QString(c.out)) << c.in;
    }
}

TEST(LockFile, NeverHeldTwiceWhileHoldersComeAndGo) {
    // Takers race with releasers: a taker that finds a file that is being released must not remove the
    // fresh file of a third taker. flock() locks per open file, so threads contend here as processes do.
    QTemporaryDir dir;
    const QString name = dir.filePath("contended.LOCK");
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto lock = GP_CreateLockFile(name);
                if (!lock) continue;
                ++taken;
                if (holders.fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                holders.fetch_sub(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(QFile::exists(name));
}
