// Starting programs: arguments passed as given, the folder, the exit code, no descriptor of ours
// handed on, and programs we do not wait for.

#include "TestSupport.h"
#include "core/CommonGenproc.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

TEST(LaunchProcess, ArgumentsArriveExactlyAsGiven) {
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    const QStringList awkward = {"two words", "\"quoted\"", "it's",        "$HOME",     "a;b",
                                 "*",         "",           "back\\slash", "--flag=x y"};
    int lastError = -1;
    TProcessInformation info;
    ASSERT_TRUE(GP_LaunchProcess("/bin/sh",
                                 QStringList{"-c", "printf '%s\\n' \"$@\" > \"$0\"", out} + awkward, "",
                                 lastError, true, info));
    EXPECT_EQ(lastError, 0);
    EXPECT_TRUE(info.Finished);
    EXPECT_EQ(info.ExitCode, 0);
    EXPECT_GT(info.ProcessId, 0);
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadFile(out)), awkward.join('\n') + '\n');
}

TEST(LaunchProcess, FolderExitCodeAndNoInheritedDescriptors) {
    QTemporaryDir dir;
    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    int lastError = -1;
    TProcessInformation info;
    const QString script =
        QStringLiteral("pwd > where.txt; if [ -e /proc/self/fd/%1 ]; then exit 3; fi; exit 5").arg(leaked);
    ASSERT_TRUE(GP_LaunchProcess("/bin/sh", {"-c", script}, dir.path(), lastError, true, info));
    ::close(leaked);
    EXPECT_EQ(info.ExitCode, 5);
    EXPECT_EQ(testsupport::ReadFile(dir.filePath("where.txt")).trimmed(),
              QDir(dir.path()).canonicalPath().toUtf8());
}

// Standard output and error of this process go to a pipe while it lives; afterwards Collect reads what
// was written to the pipe until every holder of its writing end is gone.
class CapturedOutput {
public:
    CapturedOutput() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        FRead = fds[0];
        FSavedOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        FSavedErr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
    }
    ~CapturedOutput() {
        Restore();
        if (FRead >= 0) ::close(FRead);
    }
    // Everything written, or nothing when a holder keeps the pipe open past the timeout.
    bool Collect(QByteArray& out, int timeoutMs = 30000) {
        Restore();
        for (;;) {
            pollfd p{FRead, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(FRead, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;
            out.append(buffer, n);
        }
    }

private:
    void Restore() {
        if (FSavedOut < 0) return;
        ::dup2(FSavedOut, 1);
        ::dup2(FSavedErr, 2);
        ::close(FSavedOut);
        ::close(FSavedErr);
        FSavedOut = FSavedErr = -1;
    }
    int FRead = -1, FSavedOut = -1, FSavedErr = -1;
};

TEST(LaunchProcess, WithoutWaitingAndFailures) {
    QTemporaryDir dir;
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    struct Failure {
        QString program, folder;
        bool wait;
        int lastError;
        bool started;
    } failures[] = {
        {dir.filePath("missing program"), "", true, -1, true},
        {dir.filePath("missing program"), "", false, -1, true},
        {"/bin/sh", dir.filePath("no such folder"), true, -1, true},
    };
    int lastError = -1;
    TProcessInformation info;
    bool started = false;
    QByteArray output;
    bool ended = false;
    {
        // The programs' output, and a way to know that no process of theirs is left holding it: a program
        // that could not be started must leave nothing behind either.
        CapturedOutput captured;
        const QString script =
            QStringLiteral("if [ -e /proc/self/fd/%1 ]; then echo leaked; else echo clean; fi").arg(leaked);
        started = GP_LaunchProcess("/bin/sh", {"-c", script}, "", lastError, false, info);
        for (Failure& f : failures)
            f.started = GP_LaunchProcess(f.program, {"-c", "exit 0"}, f.folder, f.lastError, f.wait, info);
        ended = captured.Collect(output);
    }
    ::close(leaked);
    ASSERT_TRUE(started);
    EXPECT_TRUE(ended) << "a process still holds the output";
    // The program ran on by itself after the call returned, and had nothing of ours.
    EXPECT_EQ(output.trimmed(), "clean");
    for (const Failure& f : failures) {
        EXPECT_FALSE(f.started) << f.program.toStdString();
        EXPECT_EQ(f.lastError, ENOENT) << f.program.toStdString();
    }
    lastError = -1;
    ASSERT_TRUE(GP_LaunchProcess("/bin/true", {}, "", lastError, false, info));
    EXPECT_EQ(lastError, 0);
    EXPECT_GT(info.ProcessId, 0);
    EXPECT_FALSE(info.Finished);
}

} // namespace
