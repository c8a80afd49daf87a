#include <QApplication>
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <thread>

namespace {

// Threads of this process, this one among them.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// Qt's pools end their threads as the application object goes, but a thread's own data is freed as the
// thread ends, after it was waited for. The leak check at the process's exit must not run before then, or
// it reports that data as lost. Threads that a test leaves running are not waited for beyond a while.
void LetEndingThreadsEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QtMessageHandler qtHandler = nullptr;

// The offscreen platform warns on every window that sets its size limits; thousands of those lines in a
// failing test's output would hide the failure's own message.
void QuietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qtHandler(type, context, message);
}

} // namespace

// Every test executable gets one application object on the offscreen platform, like the console's.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qtHandler = qInstallMessageHandler(QuietOffscreenWarnings);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    LetEndingThreadsEnd();
    return result;
}
