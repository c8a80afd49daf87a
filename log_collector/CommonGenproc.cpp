/*
 * Small helpers that turn file and calendar times into 100-ns ticks, find files by mask and date
 * range, and read facts about the screen and the account. The file search builds on the rest: it
 * lists a folder, filters names by wildcard, reads each file's two times as ticks and tests them
 * against the range. No state is kept between calls. Failures come back as false, an empty string
 * or a default value, and the functions that touch the screen or walk folders also swallow
 * exceptions.
 */
#include "log_collector/CommonGenproc.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

#include <vector>

int64_t GP_DateTimeToFileTime(const QDateTime& moment) {
    // One millisecond is 10000 ticks, so a moment one second after the Unix epoch gives
    // kFileTimeUnixEpoch + 10000000.
    return moment.toMSecsSinceEpoch() * 10000 + kFileTimeUnixEpoch;
}

bool GP_CaptureDesktop(QImage& bitmap) {
    try {
        // Screens and pixmaps need a QGuiApplication; under a plain QCoreApplication, or with no
        // application object at all, the cast gives null and the capture is refused.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        bitmap = screen->grabWindow(0).toImage();
        return !bitmap.isNull();
    } catch (...) {
        return false;
    }
}

int64_t GP_LocalDateTimeToFileTime(const QDateTime& local) {
    // Only the date and time fields are taken over: a value of 12:00 marked as UTC is converted as
    // 12:00 local time.
    return GP_DateTimeToFileTime(QDateTime(local.date(), local.time(), Qt::LocalTime));
}

bool GP_FileTimesInRange(int64_t creation, int64_t lastWrite, int64_t start, int64_t end) {
    if (lastWrite >= start && lastWrite <= end) return true;
    if (creation >= start && creation <= end) return true;
    // The file's life spans the whole range. For the range 100 to 200, times 50 and 300 match
    // here, while 50 and 80 match none of the three tests.
    return creation <= start && lastWrite >= end;
}

namespace {

// On a mismatch the last '*' takes one more character and matching resumes behind it. For "abcb"
// against "*b" the first 'b' matches too early, so the star grows from "a" to "abc" before the
// mask ends together with the name.
bool MatchFrom(const QString& name, qsizetype n, const QString& mask, qsizetype m) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest of the name.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

QFileInfoList Entries(const QString& folder) {
    QDir dir(folder);
    return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

} // namespace

bool GP_MatchesFileMask(const QString& name, const QString& mask) {
    // Without this case the mask would demand a dot and miss a name like "README".
    if (mask == QLatin1String("*.*")) return true;
    return MatchFrom(name, 0, mask, 0);
}

bool GP_GetFileTimes(const QString& fileName, int64_t& creation, int64_t& lastWrite) {
    const QFileInfo info(fileName);
    const QDateTime written = info.lastModified();
    QDateTime born = info.birthTime();
    // Some file systems keep no birth time; the inode change time is the nearest there is.
    if (!born.isValid()) born = info.metadataChangeTime();
    if (!written.isValid() || !born.isValid()) return false;
    creation = GP_DateTimeToFileTime(born);
    lastWrite = GP_DateTimeToFileTime(written);
    return true;
}

bool GP_FindFilesInDateRange(const QString& folder, const QString& mask, bool subfolders, int64_t start,
                             int64_t end, QStringList& list) {
    bool found = false;
    try {
        QString base = folder;
        if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
        const QFileInfoList entries = Entries(base);
        for (const QFileInfo& entry : entries) {
            if (!GP_MatchesFileMask(entry.fileName(), mask)) continue;
            // Set before the folder and date tests, so a matching folder or a file outside the
            // range also counts as found.
            found = true;
            if (entry.isDir()) continue;
            int64_t creation = 0, lastWrite = 0;
            if (GP_GetFileTimes(entry.filePath(), creation, lastWrite) &&
                GP_FileTimesInRange(creation, lastWrite, start, end))
                list.append(base + entry.fileName());
        }
        // Folders are entered whatever their names, since the mask applies to files; results of
        // the nested calls do not change this call's return value.
        if (subfolders) {
            for (const QFileInfo& entry : entries) {
                // Linked folders are not followed: a link to a parent would never end.
                if (entry.isDir() && !entry.isSymLink())
                    GP_FindFilesInDateRange(base + entry.fileName(), mask, true, start, end, list);
            }
        }
    } catch (...) {
    }
    return found;
}

void GP_SplitPath(const QString& path, QString& folder, QString& name) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so the folder becomes empty and the name is the whole
    // path.
    folder = path.left(slash + 1);
    name = path.mid(slash + 1);
}

int GP_GetScreenDPI() {
    try {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 90;
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return 90;
        const int dpi = qRound(screen->logicalDotsPerInchY());
        return dpi > 0 ? dpi : 90;
    } catch (...) {
        return 90;
    }
}

void GP_GetProcessUser(QString& name, QString& domain) {
    name.clear();
    domain.clear();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* result = nullptr;
    // A missing account is reported as 0 with a null result, so both are tested; pw_name points
    // into buffer and must be copied before it goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
        name = QString::fromLocal8Bit(result->pw_name).left(200);
}
