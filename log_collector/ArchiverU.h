#pragma once
// The archiver of one collection run: writes the files of its sources into a temporary ZIP archive on a
// thread of its own, copies files it cannot open and adds the copies in a second pass, then moves the
// archive to the target file or, failing that, to the alternate location. Existing files there are never
// replaced nor followed when they are links: the archive takes the next free name ("name (2).zip").

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <set>

struct zip;

// A path or file mask to archive; Flag 1 also searches the subfolders.
struct TArchiveSource {
    QString Path;
    int Flag = 0;
};

// The password that "*" stands for: the setting DefaultPassword of Gathrel.ini beside the program.
QString GathrelDefaultPassword();

class TKeldryZipper : public QThread {
    Q_OBJECT
public:
    // Prepares the temporary folder "%TMP%/Gathrel" and removes an archive an earlier run left there.
    TKeldryZipper();
    // Waits for the work to end, then removes the temporary archive and every copy made.
    ~TKeldryZipper() override;

    void SetTargetFile(const QString& value);
    void SetAlternateLocation(const QString& value);
    // "*" stands for the default password; empty: no password.
    void SetPassword(const QString& value);

    // Filled before the thread starts.
    QList<TArchiveSource> Sources;
    bool KeepPaths = false;

    int GetProgress() const;
    bool GetCancelled() const;
    void SetCancelled(bool value);
    bool GetArchivePending() const;
    QString GetAlternateLocation() const;

    // Read after the thread has ended.
    bool HasMessages() const { return !FMessages.isEmpty(); }
    QString GetMessagesText() const { return FMessages.join(QLatin1Char('\n')); }
    const QStringList& Messages() const { return FMessages; }
    const QStringList& InUseCopies() const { return FInUseCopies; }
    bool MovedToAlternate() const { return FMovedToAlternate; }
    // The archive could not be written (not: there was nothing to write); the reason is in the messages.
    bool ArchiveFailed() const { return FArchiveFailed; }
    int ItemCount() const { return FItemCount; }
    // Where the archive was delivered, once it was.
    const QString& TargetFile() const { return FTargetFile; }
    const QString& TempArchive() const { return FTempArchive; }
    const QString& TempFolder() const { return FTempFolder; }

    // Keeps the higher percentage; true when the archive should stop (cancelled).
    bool ArchiveProgress(int percent);
    // Raised on the archiver's thread after a higher percentage was stored.
    std::function<void(int percent)> OnProgress;

    // The name a file gets inside the archive: the bare name, or with keepPaths the path without its
    // drive, root, "." and ".." parts.
    static QString EntryName(const QString& fileName, bool keepPaths);
    // Every file that a source path or mask stands for, in name order, subfolders after the folder's own
    // files. Folders are never entries; links are left out, to files as to folders.
    static QStringList MatchingFiles(const QString& path, bool recursive);

protected:
    void run() override;
    // Opens a file as the archive will read it (never through a link) and tells its size; false when it
    // cannot be opened or is no regular file (another process holds it, or it is not readable).
    virtual bool OpenForArchive(const QString& fileName, qint64& size);

private:
    void Execute();
    void CleanUp();
    zip* OpenArchive();
    void CloseArchive(zip*& archive);
    // copyOf: the file in use that fileName is a copy of (second pass), else empty.
    void AddFile(zip* archive, const QString& fileName, const QString& entryName, const QString& copyOf);
    void ProcessItemFailure(const QString& fileName, bool openFailed, const QString& errorText);
    void CopyFileInUse(const QString& fileName);
    // A new, empty folder for one copy inside the temporary folder; empty when none can be made.
    QString NewCopyFolder();
    // Moves the temporary archive to the wanted name or the next free one; false when the folder takes
    // none of them.
    bool Deliver(const QString& wanted, QString& delivered);
    void SetArchivePending(bool value);

    struct TInUseCopy {
        QString Original;
        QString Entry;
    };

    QString FTempArchive;
    QString FTempFolder;
    QString FTargetFile;
    QString FAlternateLocation;
    QByteArray FPassword;
    QStringList FInUseCopies;
    // The copies among FInUseCopies (the rest are folders made for them).
    QHash<QString, TInUseCopy> FCopies;
    int FCopyFolders = 0;
    QStringList FMessages;
    std::set<QString> FAdded;
    int FProgress = 0;
    bool FCancelled = false;
    bool FArchivePending = false;
    bool FMovedToAlternate = false;
    bool FArchiveFailed = false;
    int FItemCount = 0;
    mutable QReadWriteLock FProgressLock{QReadWriteLock::Recursive};
    mutable QReadWriteLock FCancelledLock{QReadWriteLock::Recursive};
    mutable QReadWriteLock FPendingLock{QReadWriteLock::Recursive};
    mutable QReadWriteLock FAlternateLock{QReadWriteLock::Recursive};
};
