// Gathrel, the log collector: gathers the files, configuration and screenshots a configuration names into
// a ZIP archive and reports the outcome as its exit code, the only result its caller gets.

#include "core/CommonGenproc.h"
#include "log_collector/GathrelFiles.h"
#include "log_collector/LogCollector.h"
#include "log_collector/MainForm.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>

#include <cstdio>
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
    QString folderProblem;
    const bool folderReady = GathrelMakePrivateFolder(folder, folderProblem);
    qputenv("TMP", QFile::encodeName(folder));

    // One collection at a time. The lock is released when the process ends, however it ends.
    const QString lockName = folder + QStringLiteral("/Gathrel.LOCK");
    QLockFile lock(lockName);
    lock.setStaleLockTime(0);
    if (folderReady && !lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError) {
            // The configuration (it may hold a password) is not left behind by a refused start either.
            if (!parameters.isEmpty() && !parameters.first().isEmpty())
                GathrelDeleteOwnFile(parameters.first());
            return kExitAlreadyRunning;
        }
        // Not another run: the folder cannot take the lock (no space, no rights). The window reports it.
        folderProblem =
            QStringLiteral("Cannot create the lock file ") + lockName +
            (lock.error() == QLockFile::PermissionError ? QStringLiteral(": permission denied") : QString());
    }
    if (!folderProblem.isEmpty()) std::fprintf(stderr, "Gathrel: %s\n", qPrintable(folderProblem));

    QString middleEastError;
    GP_SetupCorrectMiddleEast(middleEastError);
    if (GP_IsMiddleEast()) app.setLayoutDirection(Qt::RightToLeft);

    int exitCode = 0;
    {
        TFormMain form(parameters, folderProblem);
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
