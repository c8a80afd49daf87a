/*
 * Checks how TKeldryZipper packs the files matched by its sources into a temporary archive and
 * then moves that to the target, to an alternate folder or nowhere. A typical test lays out files
 * in a Sandbox, sets up a zipper, lets it finish on its own thread through Run, and then compares
 * its state, its messages, the audit entries and the resulting zip. Many zippers live in an inner
 * block, because the temporary folder goes when they are destroyed, and what remains can be
 * checked only after that. BusyZipper makes chosen files refuse to open, and AuditTrigger acts in
 * the middle of a run. The audit logger is a global pointer, so it has to be set before a zipper
 * works and cleared before its logger dies.
 */
#include "GathrelTestSupport.h"

#include "log_collector/ArchiverU.h"

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <set>

#include <sys/stat.h>

using namespace gathreltest;

namespace {

// Files named here cannot be opened by the archive, as if another process held them.
class BusyZipper : public TKeldryZipper {
public:
    // Compared as whole paths, exactly as the zipper spells them. Fill it before Run, since the
    // archiver's thread reads it without a lock.
    std::set<QString> Busy;

protected:
    // Only the listed path is refused. A copy of the same file has another path and opens
    // normally, which is how the content of a busy file can still reach the archive.
    bool OpenForArchive(const QString& fileName, qint64& size) override {
        if (Busy.count(fileName)) return false;
        return TKeldryZipper::OpenForArchive(fileName, size);
    }
};

class Archiver : public ::testing::Test {
protected:
    void SetUp() override {
        // The global pointer doesn't own the logger, the fixture does. It is set here so that a
        // zipper's construction is audited too, as when it deletes an old archive.
        FLogger = std::make_unique<TAuditEventLogger>("Tesmara_Gathrel", 0);
        G_AuditEventLogger = FLogger.get();
    }
    // Runs before the fixture's members are destroyed, so the global never points to a dead
    // logger.
    void TearDown() override { G_AuditEventLogger = nullptr; }

    // Once wait returns, the thread has ended, so the tests can read the zipper's results without
    // locking.
    static void Run(TKeldryZipper& zipper) {
        zipper.start();
        zipper.wait();
    }
    QString Path(const QString& relative) const { return Box.Root() + "/" + relative; }
    QString TempFolder() const { return Box.Temp() + "/Gathrel"; }
    static QByteArray Content(const QString& path) { return testsupport::ReadFile(path); }

    Sandbox Box;

private:
    std::unique_ptr<TAuditEventLogger> FLogger;
};

} // namespace

TEST_F(Archiver, StoresBareNamesAndDeliversToTheTarget) {
    Box.MakeFile("logs/a.log", "alpha");
    Box.MakeFile("logs/sub/c.log", "gamma");
    Box.MakeFile("logs/skip.txt");
    const QString target = Path("out/deeper/Logs.zip");
    {
        TKeldryZipper zipper;
        zipper.SetTargetFile(target);
        // The 1 sends the search into subfolders: it finds a.log in logs and c.log in logs/sub,
        // while skip.txt doesn't fit the pattern. That makes the two items expected below.
        zipper.Sources = {{Path("logs/*.log"), 1}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_FALSE(zipper.MovedToAlternate());
        EXPECT_EQ(zipper.ItemCount(), 2);
        EXPECT_FALSE(zipper.HasMessages()) << zipper.GetMessagesText().toStdString();
        EXPECT_EQ(zipper.GetProgress(), 100);
        // Checked while the zipper still exists, so it is the move that took the temporary archive
        // away and not the clean-up at destruction.
        EXPECT_FALSE(QFileInfo::exists(zipper.TempArchive()));
        EXPECT_EQ(Box.Audit.Details("MoveFile", "Success"),
                  QStringList{zipper.TempArchive() + " moved successfully to " + Path("out/deeper/")});
        EXPECT_EQ(Box.Audit.Details("SaveFile", "Success"),
                  QStringList{zipper.TempArchive() + " saved successfully"});
    }
    EXPECT_EQ(ZipEntries(target), (QStringList{"a.log", "c.log"}));
    EXPECT_EQ(UnzipList(target), (QStringList{"a.log", "c.log"}));
    EXPECT_EQ(ZipRead(target, "c.log"), QByteArray("gamma"));
    EXPECT_FALSE(QFileInfo::exists(TempFolder())); // the empty temporary folder goes with the archiver
}

TEST_F(Archiver, KeepsPathsWithoutRootDotsOrDrive) {
    Box.MakeFile("logs/a.log", "alpha");
    // The pattern below passes through sub and back out by "..", which the file system accepts
    // only if sub exists.
    QDir().mkpath(Path("logs/sub"));
    const QString target = Path("Logs.zip");
    {
        TKeldryZipper zipper;
        zipper.KeepPaths = true;
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/./sub/../*.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
    }
    // An entry name has no leading slash, so the first character of the absolute path is cut off.
    const QString expected = Path("logs/a.log").mid(1);
    EXPECT_EQ(ZipEntries(target), QStringList{expected});
    EXPECT_EQ(UnzipList(target), QStringList{expected});
}

TEST(ArchiverNames, EntryNames) {
    // With paths kept, names are resolved piece by piece. In "C:/Logs/./a/../trace.log" the drive
    // and the dot go, and ".." cancels a, which leaves "Logs/trace.log". In "/a/../../trace.log"
    // the first ".." cancels a and the second finds nothing left to cancel, so it is dropped, and
    // no entry can point above the folder it is unpacked in.
    const struct {
        const char* file;
        bool keepPaths;
        const char* entry;
    } cases[] = {
        {"/var/log/tesmara/trace.log", false, "trace.log"},
        {"/var/log/tesmara/trace.log", true, "var/log/tesmara/trace.log"},
        {"C:/Logs/./a/../trace.log", true, "Logs/trace.log"},
        {"c:/trace.log", true, "trace.log"},
        {"../../up/trace.log", true, "up/trace.log"},
        {"./rel/trace.log", true, "rel/trace.log"},
        {"/a/../../trace.log", true, "trace.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKeldryZipper::EntryName(c.file, c.keepPaths), QString(c.entry)) << c.file;
}

TEST_F(Archiver, LinkedFoldersAreNotDescendedInto) {
    Box.MakeFile("logs/a.log");
    Box.MakeFile("logs/sub/b.log");
    // The link leads back to its own ancestor. A search that followed it would meet a.log again as
    // logs/sub/loop/a.log, and so on round the loop.
    ASSERT_TRUE(QFile::link(Path("logs"), Path("logs/sub/loop")));
    EXPECT_EQ(TKeldryZipper::MatchingFiles(Path("logs/*.log"), true),
              (QStringList{Path("logs/a.log"), Path("logs/sub/b.log")}));
    EXPECT_EQ(TKeldryZipper::MatchingFiles(Path("logs/sub/b.log"), false),
              QStringList{Path("logs/sub/b.log")});
    EXPECT_TRUE(TKeldryZipper::MatchingFiles(Path("logs/sub"), false).isEmpty()); // a folder is no entry
}

TEST_F(Archiver, PasswordsOpenWithUnzipAndAWrongOneFails) {
    // The configured text is not always the password itself: a lone asterisk selects a different
    // one, which is why each case states separately what opens the archive.
    const struct {
        const char* configured;
        QByteArray opens;
    } cases[] = {
        {"s3cr3t-\xC3\xBC\xE2\x82\xAC",
         QByteArray("s3cr3t-\xC3\xBC\xE2\x82\xAC")}, // UTF-8 keeps every character
        {"*", QByteArray("Dezwutxv_Deixg8df")},
    };
    Box.MakeFile("logs/a.log", "alpha");
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own target, Logs1.zip and then Logs2.zip. With a shared name the
        // second archive would be delivered under a numbered name and the checks would read the
        // first one.
        const QString target = Path(QString("Logs%1.zip").arg(++n));
        {
            TKeldryZipper zipper;
            zipper.SetTargetFile(target);
            zipper.SetPassword(QString::fromUtf8(c.configured));
            zipper.Sources = {{Path("logs/a.log"), 0}};
            Run(zipper);
            ASSERT_FALSE(zipper.GetArchivePending()) << c.configured;
        }
        EXPECT_EQ(ZipRead(target, "a.log", c.opens), QByteArray("alpha")) << c.configured;
        // Without a password the entry yields no value at all, which is different from an empty
        // content.
        EXPECT_EQ(ZipRead(target, "a.log"), std::nullopt) << c.configured;
        const ProgramResult right =
            RunProgram("unzip", {"-P", QString::fromUtf8(c.opens), "-p", target, "a.log"});
        EXPECT_EQ(right.ExitCode, 0) << right.Output.toStdString();
        EXPECT_EQ(right.Output, "alpha");
        // The exit code alone would not show whether content leaked out, so the output is searched
        // for it as well.
        const ProgramResult wrong = RunProgram("unzip", {"-P", "wrong", "-p", target, "a.log"});
        EXPECT_NE(wrong.ExitCode, 0);
        EXPECT_FALSE(wrong.Output.contains("alpha"));
    }
}

TEST_F(Archiver, AnExistingTargetIsNeverReplaced) {
    Box.MakeFile("logs/a.log", "alpha");
    const QString target = Box.MakeFile("out/Logs.zip", "earlier archive");
    {
        TKeldryZipper zipper;
        zipper.SetTargetFile(target);
        zipper.SetAlternateLocation("%TMP%/alternate");
        zipper.Sources = {{Path("logs/a.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_FALSE(zipper.MovedToAlternate()); // a name taken is no reason to leave the target folder
        EXPECT_EQ(zipper.GetAlternateLocation(), "%TMP%/alternate"); // as configured
        // The number goes before the extension, and TargetFile then gives the name really used,
        // not the one that was set. The taken name isn't audited as a failed move either.
        EXPECT_EQ(zipper.TargetFile(), Path("out/Logs (2).zip"));
        EXPECT_TRUE(Box.Audit.Details("MoveFile", "Failure").isEmpty());
        EXPECT_EQ(Box.Audit.Details("MoveFile", "Success"),
                  QStringList{zipper.TempArchive() + " moved successfully to " + Path("out/")});
    }
    EXPECT_EQ(Content(target), "earlier archive");
    EXPECT_EQ(ZipEntries(Path("out/Logs (2).zip")), QStringList{"a.log"});
    EXPECT_FALSE(QFileInfo::exists(Box.Temp() + "/alternate"));
}

TEST_F(Archiver, NoPlaceToDeliverLeavesTheArchivePendingAndEveryFileAsItWas) {
    Box.MakeFile("logs/a.log", "alpha");
    // An ordinary file where a folder is needed makes creating anything below it fail whatever
    // rights the test runs with, which a folder without write permission would not do for root.
    const QString blocker = Box.MakeFile("not-a-folder", "a file where a folder should be");
    // An empty alternate means there is none to try; the second one is tried but cannot be
    // created. Both must end in the same state.
    for (const QString& alternate : {QString(), blocker + "/alternate"}) {
        TKeldryZipper zipper;
        zipper.SetTargetFile(blocker + "/Logs.zip");
        zipper.SetAlternateLocation(alternate);
        zipper.Sources = {{Path("logs/a.log"), 0}};
        Run(zipper);
        EXPECT_TRUE(zipper.GetArchivePending()) << alternate.toStdString();
        EXPECT_EQ(zipper.ItemCount(), 1);
        EXPECT_TRUE(QFileInfo::exists(zipper.TempArchive())); // until the archiver goes
    }
    EXPECT_EQ(Content(blocker), "a file where a folder should be");
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

TEST_F(Archiver, NothingToArchiveDeletesTheTemporaryArchive) {
    Box.MakeFile("logs/a.txt");
    TKeldryZipper zipper;
    zipper.SetTargetFile(Path("Logs.zip"));
    // A pattern without matches and a folder that doesn't exist are treated alike: neither adds an
    // item.
    zipper.Sources = {{Path("logs/*.log"), 1}, {Path("missing/*"), 0}};
    Run(zipper);
    EXPECT_EQ(zipper.ItemCount(), 0);
    // Pending stays true here although nothing is left to deliver. To tell this from a failed
    // delivery, look at ItemCount, which is 0 here and 1 when a filled archive found no place.
    EXPECT_TRUE(zipper.GetArchivePending());
    EXPECT_FALSE(QFileInfo::exists(zipper.TempArchive()));
    EXPECT_FALSE(QFileInfo::exists(Path("Logs.zip")));
    EXPECT_EQ(Box.Audit.Details("DeleteFile", "Success"),
              QStringList{zipper.TempArchive() + " deleted successfully"});
}

TEST_F(Archiver, AnArchiveLeftByAnEarlierRunIsRemovedAtCreation) {
    // The temporary archive has a fixed name, so a file left under it would be in the way of the
    // next run. The zipper deletes it in its constructor; Run is not called here.
    const QString old = Box.MakeFile("tmp/Gathrel/GathrelTemp.zip", "left over");
    TKeldryZipper zipper;
    EXPECT_EQ(zipper.TempArchive(), old);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(Box.Audit.Details("DeleteFile", "Success"), QStringList{old + " deleted successfully"});
}

TEST_F(Archiver, CancelMidRunMovesNothing) {
    // Several files of some size give the progress steps between 0 and 100, so that the
    // cancellation falls inside the run.
    for (int i = 0; i < 5; ++i)
        Box.MakeFile(QString("logs/%1.log").arg(i), QByteArray(20000, char('a' + i)));
    const QString target = Path("Logs.zip");
    std::vector<int> seen;
    {
        TKeldryZipper zipper;
        zipper.SetTargetFile(target);
        zipper.SetAlternateLocation(Path("alternate"));
        zipper.Sources = {{Path("logs/*.log"), 0}};
        // Lets a report of 0 pass and cancels at the first real progress. The last value seen must
        // then stay below 100, and the alternate folder must not be used as if the move had
        // failed.
        zipper.OnProgress = [&](int percent) {
            seen.push_back(percent);
            if (percent > 0) zipper.SetCancelled(true);
        };
        Run(zipper);
        EXPECT_TRUE(zipper.GetCancelled());
        EXPECT_TRUE(zipper.GetArchivePending());
        EXPECT_FALSE(zipper.HasMessages());
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.back(), 100);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(Path("alternate")));
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    EXPECT_TRUE(Box.Audit.Details("MoveFile", "Success").isEmpty());
}

TEST_F(Archiver, ProgressNeverGoesBack) {
    TKeldryZipper zipper;
    // The result tells whether the run is cancelled, not whether the value was taken: 10 after 40
    // is ignored yet returns false just like 40 did. After a cancellation the progress still
    // rises, but the result is true.
    EXPECT_FALSE(zipper.ArchiveProgress(40));
    EXPECT_FALSE(zipper.ArchiveProgress(10));
    EXPECT_EQ(zipper.GetProgress(), 40);
    zipper.SetCancelled(true);
    EXPECT_TRUE(zipper.ArchiveProgress(100));
    EXPECT_EQ(zipper.GetProgress(), 100);
}

TEST_F(Archiver, AFileNamedTwiceIsStoredOnce) {
    const QString shot = Box.MakeFile("tmp/Qel.bmp", "BM");
    Box.MakeFile("logs/a.log");
    TKeldryZipper zipper;
    zipper.SetTargetFile(Path("Logs.zip"));
    // Both files are named twice, a.log once by pattern and once by path. Repeats are dropped by
    // path before storing, since a second a.log entry would otherwise leave a "File already
    // exists" message. The entries keep the order of first mention.
    zipper.Sources = {{Path("logs/*.log"), 0}, {shot, 0}, {Path("logs/a.log"), 1}, {shot, 0}};
    Run(zipper);
    EXPECT_FALSE(zipper.HasMessages()) << zipper.GetMessagesText().toStdString();
    EXPECT_EQ(ZipEntries(Path("Logs.zip")), (QStringList{"a.log", "Qel.bmp"}));
}

TEST_F(Archiver, FilesInUseWithoutPathsGoToTheTemporaryFolderThenToAFolderOfTheirOwn) {
    const QString first = Box.MakeFile("logs/trace.log", "first");
    const QString second = Box.MakeFile("other/trace.log", "second");
    Box.MakeFile("logs/a.log", "alpha");
    const QString target = Path("Logs.zip");
    const QString area = TempFolder() + "/In_Use_During_Archiving";
    const QString sub = area + "/1";
    {
        BusyZipper zipper;
        // Both busy files are called trace.log, so their copies compete for one name in the
        // temporary folder. The first copy gets it; the second has to go to the numbered
        // subfolder.
        zipper.Busy = {first, second};
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}, {Path("other/*.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        // Lists created folders as well as copied files, in the order they were made: the first
        // copy, the area, the second copy, its subfolder. The audit's "4 locked files" below
        // counts these four, though only two of them are files.
        EXPECT_EQ(zipper.InUseCopies(),
                  (QStringList{TempFolder() + "/trace.log", area, sub + "/trace.log", sub}));
        EXPECT_EQ(Content(sub + "/trace.log"), "second");
        EXPECT_EQ(
            zipper.Messages(),
            (QStringList{"First Error for File in use: " + second + " unable to copy as " + TempFolder() +
                             "/trace.log, new file also already exists, will try to make a copy in a new "
                             "sub-folder instead...",
                         "New folder to be created: " + sub, "Using new folder: " + sub,
                         // Both copies would be stored as trace.log: the first one is.
                         "Error processing " + second + ": File already exists"}));
        EXPECT_EQ(Box.Audit.Details("CopyFile", "Success"),
                  (QStringList{first + " copied successfully to " + TempFolder() + "/",
                               second + " copied successfully to " + sub + "/"}));
        EXPECT_EQ(Box.Audit.Details("CopyFile", "Failure"),
                  QStringList{second + " already in use. Failed to copy as " + TempFolder() + "/trace.log"});
        EXPECT_TRUE(Box.Audit.Details("SaveFile", "Success").contains("4 locked files saved successfully"));
        EXPECT_FALSE(QFileInfo::exists(Path("other/In_Use_During_Archiving")));
    }
    // Copying both files worked, but without paths both map to the entry trace.log, so only the
    // first is stored and the second ends as a message.
    EXPECT_EQ(ZipEntries(target), (QStringList{"a.log", "trace.log"}));
    EXPECT_EQ(ZipRead(target, "trace.log"), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    EXPECT_EQ(Content(first), "first");
    EXPECT_EQ(Content(second), "second");
}

TEST_F(Archiver, FilesInUseWithPathsTryAFolderOfTheirOwnFirst) {
    const QString busy = Box.MakeFile("logs/trace.log", "busy");
    const QString area = TempFolder() + "/In_Use_During_Archiving";
    const QString sub = area + "/1";
    const QString target = Path("Logs.zip");
    {
        BusyZipper zipper;
        zipper.KeepPaths = true;
        zipper.Busy = {busy};
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}};
        Run(zipper);
        // With paths kept, the numbered subfolder is used at once and nothing is put directly in
        // the temporary folder, so there are three items here, not the four of the test without
        // paths.
        EXPECT_EQ(zipper.InUseCopies(), (QStringList{area, sub + "/trace.log", sub}));
        EXPECT_EQ(zipper.Messages(),
                  (QStringList{"New folder to be created: " + sub, "Using new folder: " + sub}));
        EXPECT_FALSE(QFileInfo::exists(Path("logs/In_Use_During_Archiving")));
    }
    // Stored where such a copy belongs, beside the file, though it was made in the private folder.
    EXPECT_EQ(ZipEntries(target), QStringList{Path("logs/In_Use_During_Archiving/trace.log").mid(1)});
    EXPECT_EQ(ZipRead(target, Path("logs/In_Use_During_Archiving/trace.log").mid(1)), QByteArray("busy"));
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

TEST_F(Archiver, AFileThatCannotBeOpenedOrCopiedIsLeftOutWithANote) {
    Box.MakeFile("logs/a.log", "alpha");
    const QString pipe = Path("logs/pipe.log");
    // A pipe is listed like a file, but a plain open for reading would block until a writer
    // appears. The run must therefore come to an end without waiting on it, both when opening and
    // when copying.
    ASSERT_TRUE(MakeFifo(pipe));
    const QString target = Path("Logs.zip");
    for (bool keepPaths : {false, true}) {
        TKeldryZipper zipper;
        zipper.KeepPaths = keepPaths;
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        // Only the folders made for the attempt are listed, as no copy succeeded.
        EXPECT_EQ(zipper.InUseCopies(), (QStringList{TempFolder() + "/In_Use_During_Archiving",
                                                     TempFolder() + "/In_Use_During_Archiving/1"}));
        EXPECT_EQ(zipper.Messages().last(),
                  "Final error for " + pipe + ", unable to open it or make a copy, excluding from archive");
        // The two modes try the places in opposite order. With paths the temporary folder is the
        // second attempt, hence "Still"; without paths it was already the first, so this message
        // doesn't occur.
        EXPECT_EQ(
            zipper.Messages().contains("Still cannot copy " + pipe + " as " + TempFolder() + "/pipe.log"),
            keepPaths);
        // Frees the name for the second pass, which would otherwise be delivered as "Logs
        // (2).zip".
        QFile::remove(target);
    }
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    EXPECT_EQ(FileType(pipe), unsigned(S_IFIFO));
}

namespace {

// Deterministic bytes that do not compress, so the archive is about as large as its content.
QByteArray Incompressible(int size) {
    QByteArray data(size, '\0');
    quint32 x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return data;
}

// Runs a callback on the archiver's thread when an audit entry with the text is written.
class AuditTrigger {
public:
    // The state is shared with the sinks, so a sink that outlives the trigger still has valid
    // data. Create the logger after the trigger, because the factory serves only sinks made from
    // then on.
    AuditTrigger(QString needle, std::function<void()> action) {
        auto state = std::make_shared<State>();
        state->Needle = std::move(needle);
        state->Action = std::move(action);
        FPrevious = SetAuditSinkFactory(
            [state](const QString&) -> std::unique_ptr<IAuditSink> { return std::make_unique<Sink>(state); });
    }
    // Puts back the factory found at construction, so nested triggers must end in reverse order.
    ~AuditTrigger() { SetAuditSinkFactory(FPrevious); }

private:
    struct State {
        QString Needle;
        std::function<void()> Action;
    };
    class Sink : public IAuditSink {
    public:
        explicit Sink(std::shared_ptr<State> state) : FState(std::move(state)) {}
        void WriteInformation(const QString& text, uint16_t, uint32_t) override {
            // Fires at each matching entry, not just the first, so the action has to bear being
            // repeated.
            if (text.contains(FState->Needle) && FState->Action) FState->Action();
        }

    private:
        std::shared_ptr<State> FState;
    };
    TAuditSinkFactory FPrevious;
};

} // namespace

TEST_F(Archiver, ANameTakenAtTheTargetOrTheAlternateGetsTheNextFreeName) {
    Box.MakeFile("logs/a.log", "alpha");
    Box.MakeFile("blocker", "a file where a folder should be");
    // The first case has two names taken, so the number climbs to 3. Without an extension it goes
    // at the end. In the third the target's folder cannot be made, so the search for a free name
    // starts again in the alternate folder and gives "alt3/Logs (2).zip". A name taken at the
    // target never leads to the alternate by itself.
    const struct {
        const char* what;
        const char* target;
        const char* alternate;
        QStringList taken;
        const char* delivered;
        bool alternateUsed;
    } cases[] = {
        {"taken twice at the target, taken at the alternate",
         "out1/Logs.zip",
         "alt1",
         {"out1/Logs.zip", "out1/Logs (2).zip", "alt1/Logs.zip"},
         "out1/Logs (3).zip",
         false},
        {"a name without extension", "out2/Logs", "", {"out2/Logs"}, "out2/Logs (2)", false},
        {"no folder at the target, taken at the alternate",
         "blocker/Logs.zip",
         "alt3",
         {"alt3/Logs.zip"},
         "alt3/Logs (2).zip",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& taken : c.taken)
            Box.MakeFile(taken, "earlier " + taken.toUtf8());
        {
            TKeldryZipper zipper;
            zipper.SetTargetFile(Path(c.target));
            // Tests the first character, so an empty text becomes a null QString, meaning no
            // alternate, and not the sandbox's root folder.
            zipper.SetAlternateLocation(*c.alternate ? Path(c.alternate) : QString());
            zipper.Sources = {{Path("logs/a.log"), 0}};
            Run(zipper);
            EXPECT_FALSE(zipper.GetArchivePending());
            EXPECT_EQ(zipper.MovedToAlternate(), c.alternateUsed);
            EXPECT_EQ(zipper.TargetFile(), Path(c.delivered));
        }
        for (const QString& taken : c.taken)
            EXPECT_EQ(Content(Path(taken)), "earlier " + taken.toUtf8());
        EXPECT_EQ(UnzipList(Path(c.delivered)), QStringList{"a.log"});
        EXPECT_EQ(UnzipRead(Path(c.delivered), "a.log"), QByteArray("alpha"));
    }
    EXPECT_EQ(Content(Path("blocker")), "a file where a folder should be");
}

TEST_F(Archiver, ALinkAtTheArchivesNameIsNeverFollowed) {
    Box.MakeFile("logs/a.log", "alpha");
    Box.MakeFile("blocker", "a file where a folder should be");
    ForeignFolder foreign(Box.Root());
    struct Case {
        QString what;
        QString target;
        QString alternate;
        QString link; // a dangling link at the name the archive would take
        QString delivered;
    };
    std::vector<Case> cases = {
        {"at the target", Path("out1/Logs.zip"), "", Path("out1/Logs.zip"), Path("out1/Logs (2).zip")},
        {"at the alternate", Path("blocker/Logs.zip"), Path("alt2"), Path("alt2/Logs.zip"),
         Path("alt2/Logs (2).zip")},
    };
    // Between file systems a rename is impossible and the move has to copy. That is a separate way
    // to write through a link, so it gets its own case where a second file system is available.
    if (foreign.IsValid())
        cases.push_back({"at a target on another file system", foreign.Path() + "/Logs.zip", "",
                         foreign.Path() + "/Logs.zip", foreign.Path() + "/Logs (2).zip"});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const QString victim = Path(QString("victims/%1.zip").arg(++n));
        // The folder the link points into must exist. Otherwise a write through the link would
        // fail anyway, and the missing victim would prove nothing.
        QDir().mkpath(Path("victims"));
        QDir().mkpath(QFileInfo(c.link).absolutePath());
        // QFileInfo::exists follows links and reports false for a dangling one, so an existence
        // check alone would take this name for free.
        ASSERT_TRUE(QFile::link(victim, c.link));
        {
            TKeldryZipper zipper;
            zipper.SetTargetFile(c.target);
            zipper.SetAlternateLocation(c.alternate);
            zipper.Sources = {{Path("logs/a.log"), 0}};
            Run(zipper);
            EXPECT_FALSE(zipper.GetArchivePending());
            EXPECT_EQ(zipper.TargetFile(), c.delivered);
        }
        EXPECT_FALSE(QFileInfo::exists(victim)) << "written through the link";
        EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), victim);
        EXPECT_EQ(UnzipRead(c.delivered, "a.log"), QByteArray("alpha"));
    }
    if (!foreign.IsValid()) std::cout << "[ NOTE ] no second file system: the copying move is not covered\n";
}

TEST_F(Archiver, AMoveThatHasToCopyAndRunsOutOfSpaceLeavesNoPartialArchive) {
    ForeignFolder foreign(Box.Root());
    if (!foreign.IsValid()) GTEST_SKIP() << "needs a folder on a second file system, so the move copies";
    // 256 kB that don't compress keep the archive well above the 64 kB limit set below, so the
    // copy is sure to be cut off.
    Box.MakeFile("logs/big.log", Incompressible(256 * 1024));
    const QString target = foreign.Path() + "/out/Logs.zip";
    std::unique_ptr<FileSizeLimit> full;
    {
        // Once the temporary archive is saved, no file may grow past 64 kB: the copy to the target fails
        // halfway as on a full disk; the move to the alternate (same file system) needs no space.
        AuditTrigger fillDisk("saved successfully", [&] { full = std::make_unique<FileSizeLimit>(65536); });
        // The fixture's logger was made before the trigger was installed, so a new one is needed
        // for the trigger to see the entries.
        TAuditEventLogger logger("Tesmara_Gathrel", 0);
        G_AuditEventLogger = &logger;
        TKeldryZipper zipper;
        zipper.SetTargetFile(target);
        zipper.SetAlternateLocation(Path("alt"));
        zipper.Sources = {{Path("logs/big.log"), 0}};
        Run(zipper);
        // Lifts the limit as soon as the run is over, so that it cannot affect files written
        // later.
        full.reset();
        G_AuditEventLogger = nullptr;
        ASSERT_TRUE(zipper.InUseCopies().isEmpty());
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_TRUE(zipper.MovedToAlternate());
    }
    EXPECT_FALSE(QFileInfo::exists(target)) << "a partial archive stays at the target";
    // Hidden entries are included, so a partial copy under a dot name would be found too.
    EXPECT_TRUE(QDir(foreign.Path() + "/out")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(UnzipRead(Path("alt/Logs.zip"), "big.log"), Incompressible(256 * 1024));
}

TEST_F(Archiver, CopiesOfFilesInUseAreMadeInThePrivateFolderAndTheUsersFilesStay) {
    const QString busy = Box.MakeFile("logs/trace.log", "busy");
    const QString other = Box.MakeFile("other/trace.log", "other");
    // The user's own files and folders, named as the copies used to be.
    const QString usersCopy = Box.MakeFile("logs/In_Use_During_Archiving/trace.log", "the user's");
    const QString usersRenamed = Box.MakeFile("logs/trace_In_Use_During_Archiving.log", "the user's too");
    const QString usersFolder = Path("other/In_Use_During_Archiving");
    ASSERT_TRUE(QDir().mkpath(usersFolder));
    for (bool keepPaths : {false, true}) {
        SCOPED_TRACE(keepPaths ? "with paths" : "without paths");
        const QString target = Path(QString("Logs-%1.zip").arg(keepPaths));
        {
            BusyZipper zipper;
            zipper.KeepPaths = keepPaths;
            zipper.Busy = {busy, other};
            zipper.SetTargetFile(target);
            zipper.Sources = {{busy, 0}, {other, 0}};
            Run(zipper);
            EXPECT_FALSE(zipper.GetArchivePending());
            ASSERT_FALSE(zipper.InUseCopies().isEmpty());
            // The slash at the end matters: without it a neighbouring folder whose name merely
            // begins the same way would pass.
            for (const QString& copy : zipper.InUseCopies())
                EXPECT_TRUE(copy.startsWith(TempFolder() + "/")) << copy.toStdString();
        }
        const QStringList entries = UnzipList(target);
        // With paths the two copies are stored under different folders, so both fit in. Without
        // paths they share one name and the first source wins.
        if (keepPaths) {
            ASSERT_EQ(entries.size(), 2);
            EXPECT_EQ(UnzipRead(target, entries[0]), QByteArray("busy"));
            EXPECT_EQ(UnzipRead(target, entries[1]), QByteArray("other"));
        } else {
            EXPECT_EQ(entries, QStringList{"trace.log"}); // the second trace.log cannot have that name too
            EXPECT_EQ(UnzipRead(target, "trace.log"), QByteArray("busy"));
        }
        EXPECT_EQ(Content(usersCopy), "the user's");
        EXPECT_EQ(Content(usersRenamed), "the user's too");
        EXPECT_TRUE(QFileInfo(usersFolder).isDir());
        EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    }
}

TEST_F(Archiver, FilesReachedThroughLinksAreNotArchived) {
    const QString secret = Box.MakeFile("secret/shadow", "secret");
    Box.MakeFile("logs/a.log", "alpha");
    ASSERT_TRUE(QFile::link(secret, Path("logs/out.log")));
    ASSERT_TRUE(QFile::link(Path("logs/a.log"), Path("logs/within.log")));
    for (bool keepPaths : {false, true}) {
        const QString target = Path(QString("Logs-%1.zip").arg(keepPaths));
        {
            TKeldryZipper zipper;
            zipper.KeepPaths = keepPaths;
            zipper.SetTargetFile(target);
            // Covers both ways to reach a link, by pattern and by its own path. A link is skipped
            // whether it leads out of the folder or to a file beside it, so a.log is stored once.
            zipper.Sources = {{Path("logs/*.log"), 1}, {Path("logs/out.log"), 0}};
            Run(zipper);
            EXPECT_FALSE(zipper.GetArchivePending());
            // A skipped link must not count as a file in use, since the copy made for such a file
            // would bring the linked content into the archive after all.
            EXPECT_TRUE(zipper.InUseCopies().isEmpty());
        }
        EXPECT_EQ(UnzipList(target), QStringList{TKeldryZipper::EntryName(Path("logs/a.log"), keepPaths)});
    }
}
