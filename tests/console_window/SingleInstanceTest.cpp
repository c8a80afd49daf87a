// Two real processes: the first holds the single-instance socket, the second hands its parameter over.

#include "BuildFolders.h"
#include "TestSupport.h"

#include "console_window/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Long enough for a loaded machine; the tests wait on output, never on a fixed time.
constexpr int kProcessWaitMs = 30000;

class SingleInstanceHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRuntime.isValid());
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        FKey = QStringLiteral("TesmaraProbe-%1").arg(QCoreApplication::applicationPid());
        FFirst.setProcessEnvironment(FEnvironment);
        FFirst.start(testsupport::BuildPath(QStringLiteral(SINGLE_INSTANCE_PROBE)), {FKey});
        ASSERT_TRUE(FFirst.waitForStarted(kProcessWaitMs));
        ASSERT_EQ(NextLine(), QStringLiteral("listening"));
    }
    void TearDown() override {
        FFirst.closeWriteChannel();
        if (!FFirst.waitForFinished(kProcessWaitMs)) FFirst.kill();
    }

    // The next line the first process prints; empty when it printed none in time.
    QString NextLine() {
        const QDeadlineTimer deadline(kProcessWaitMs);
        while (!FFirst.canReadLine() && !deadline.hasExpired())
            if (!FFirst.waitForReadyRead(int(deadline.remainingTime()))) break;
        return QString::fromUtf8(FFirst.readLine()).trimmed();
    }

    // Runs a second process with the given arguments after the key; its exit code.
    int RunSecond(const QStringList& parameters) {
        QProcess second;
        second.setProcessEnvironment(FEnvironment);
        second.start(testsupport::BuildPath(QStringLiteral(SINGLE_INSTANCE_PROBE)),
                     QStringList{FKey} + parameters);
        if (!second.waitForFinished(kProcessWaitMs)) {
            second.kill();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    QTemporaryDir FRuntime;
    QProcessEnvironment FEnvironment;
    QString FKey;
    QProcess FFirst;
};

TEST_F(SingleInstanceHandOver, SecondInstanceDeliversItsLinkAndExitsZero) {
    for (const QString& link : {QStringLiteral("tel:+44 1234 567"), QStringLiteral("callto:2001")}) {
        EXPECT_EQ(RunSecond({link}), 0);
        EXPECT_EQ(NextLine(), QStringLiteral("received:") + link);
    }
}

TEST_F(SingleInstanceHandOver, SecondInstanceWithoutParameterSendsNoText) {
    EXPECT_EQ(RunSecond({}), 0);
    EXPECT_EQ(NextLine(), QStringLiteral("activated"));
    // The link that follows still arrives alone: nothing was left over from the empty hand-over.
    EXPECT_EQ(RunSecond({QStringLiteral("tel:12")}), 0);
    EXPECT_EQ(NextLine(), QStringLiteral("received:tel:12"));
}

TEST_F(SingleInstanceHandOver, SocketIsReachableByItsUserOnly) {
    const QString socketPath =
        FRuntime.path() + QLatin1Char('/') + FKey + QLatin1Char('-') + QString::number(::getuid());
    const QFileInfo info(socketPath);
    ASSERT_TRUE(info.exists()) << socketPath.toStdString();
    EXPECT_EQ(info.ownerId(), ::getuid());
    // Neither group nor others may connect.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(info.permissions() & others, QFile::Permissions());
}

} // namespace

namespace {

// Only a socket of this user counts as a running console: anything else under its name is not spoken to,
// and a listener replaces it.
TEST(SingleInstanceSocket, SomethingElseUnderTheSocketNameIsNotARunningConsole) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    testsupport::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", runtime.path());
    TSingleInstance instance(QStringLiteral("TesmaraStale"));
    QFile stale(instance.ServerName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    EXPECT_FALSE(instance.OtherInstanceRunning());
    EXPECT_FALSE(instance.HandOver(QStringLiteral("tel:1")));
    EXPECT_TRUE(instance.Listen());
    TSingleInstance second(QStringLiteral("TesmaraStale"));
    EXPECT_TRUE(second.OtherInstanceRunning());
}

} // namespace
