// Gathrel, the log collector: gathers the files, configuration and screenshots a configuration names into
// a ZIP archive and reports the outcome as its exit code, the only result its caller gets.

#include "core/CommonGenproc.h"
#include "log_collector/GathrelFiles.h"
#include "log_collector/LogCollector.h"
#include "log_collector/MainForm.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>

#include <sys/stat.h>

int main(int argc, char** argv) {
    // Everything the tool creates (archives, copies, images) is the user's alone.
    ::umask(077);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QStringList parameters = app.arguments();
    parameters.removeFirst();

    // The files the run exchanges with the console live in the user's private folder; %TMP% names it.
    const QString folder = GathrelPrivateFolder();
    QString error;
    const bool folderReady = GathrelMakePrivateFolder(folder, error);
    qputenv("TMP", QFile::encodeName(folder));

    // One collection at a time. The lock is released when the process ends, however it ends.
    QLockFile lock(folder + QStringLiteral("/Gathrel.LOCK"));
    lock.setStaleLockTime(0);
    if (!folderReady || !lock.tryLock(0)) {
        // The configuration (it may hold a password) is not left behind by a refused start either.
        if (!parameters.isEmpty() && !parameters.first().isEmpty()) QFile::remove(parameters.first());
        return kExitAlreadyRunning;
    }

    QString middleEastError;
    GP_SetupCorrectMiddleEast(middleEastError);
    if (GP_IsMiddleEast()) app.setLayoutDirection(Qt::RightToLeft);

    int exitCode = 0;
    {
        TFormMain form(parameters);
        TLogCollector& collector = form.Collector();
        if (!collector.Refused()) {
            form.OnClose = [] { QCoreApplication::quit(); };
            if (collector.MainDisplay()) form.show();
            collector.EnterMessageLoop();
            app.exec();
        }
        exitCode = collector.ExitCode();
    }
    lock.unlock();
    return exitCode;
}
