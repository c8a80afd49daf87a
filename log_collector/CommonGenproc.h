#pragma once
// The log collector's own general procedures: desktop capture, file times, the date-range file search, path
// splitting, the screen resolution and the process's account. The procedures it shares with the console
// (paths, versions, bitmaps) are those of core/CommonGenproc.h.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

// File times are 100-ns ticks since 1601-01-01 UTC.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
int64_t GP_DateTimeToFileTime(const QDateTime& moment);

// A copy of the primary screen; false when nothing was captured (also on platforms without a screen).
bool GP_CaptureDesktop(QImage& bitmap);
// The date and time fields read as local time, converted with the UTC offset in force at that date.
int64_t GP_LocalDateTimeToFileTime(const QDateTime& local);
// Appends every file of folder matching mask (and, with subfolders, of every folder below it) whose times
// touch [start, end]; true when the mask matched any entry in the folder itself.
bool GP_FindFilesInDateRange(const QString& folder, const QString& mask, bool subfolders, int64_t start,
                             int64_t end, QStringList& list);
// Folder part up to and including the last '/', and the rest.
void GP_SplitPath(const QString& path, QString& folder, QString& name);
// The screen's vertical resolution in dots per inch; 90 when there is no screen to ask.
int GP_GetScreenDPI();
// Account and domain of the user running the process; empty on failure. Local accounts have no domain.
void GP_GetProcessUser(QString& name, QString& domain);

// The rule by which a file's times put it into a date range (all bounds included): written in it, created
// in it, or created before and written after it (in use throughout).
bool GP_FileTimesInRange(int64_t creation, int64_t lastWrite, int64_t start, int64_t end);
// A file name against a mask of '*' and '?'; "*.*" matches every name, as it always has.
bool GP_MatchesFileMask(const QString& name, const QString& mask);
// The creation and last-write file times of a file.
bool GP_GetFileTimes(const QString& fileName, int64_t& creation, int64_t& lastWrite);
