/*
 * Turns paths given relative to the source tree or the build folder into full ones. The first call
 * climbs from the running program's folder to the marker file, and the pair found is kept for the
 * rest of the process, so later calls only join strings.
 */
#include "BuildFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace testsupport {

namespace {

struct TBuildFolders {
    QString Source;
    QString Build;
};

TBuildFolders FindBuildFolders() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QDir dir = QFileInfo(program).absoluteDir();
    do {
        QFile marker(dir.filePath(QStringLiteral("tesmara_source_dir.txt")));
        if (marker.open(QIODevice::ReadOnly)) {
            QString source = QString::fromUtf8(marker.readAll());
            // A newline left at the end would count as part of the folder name and fail the check
            // below.
            while (source.endsWith(QLatin1Char('\n')))
                source.chop(1);
            // Emptiness is tested on its own, because QDir takes an empty path as the current
            // folder, which exists.
            if (source.isEmpty() || !QDir(source).exists())
                qFatal("%s names no folder of the source tree", qPrintable(marker.fileName()));
            return {source, dir.absolutePath()};
        }
    } while (dir.cdUp());
    qFatal("No folder above %s holds tesmara_source_dir.txt: the program does not run from a build folder",
           qPrintable(program));
}

const TBuildFolders& Folders() {
    static const TBuildFolders folders = FindBuildFolders();
    return folders;
}

QString Join(const QString& root, const QString& relative) {
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

} // namespace

QString SourcePath(const QString& relative) {
    return Join(Folders().Source, relative);
}

QString BuildPath(const QString& relative) {
    return Join(Folders().Build, relative);
}

} // namespace testsupport
