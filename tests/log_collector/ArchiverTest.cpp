#include "GathrelTestSupport.h"

#include "log_collector/ArchiverU.h"

#include <QFile>
#include <QFileInfo>

#include <set>

using namespace gathreltest;

namespace {

// Files named here cannot be opened by the archive, as if another process held them.
class BusyZipper : public TKeldryZipper {
public:
    std::set<QString> Busy;

protected:
    bool OpenForArchive(const QString& fileName, qint64& size) override {
        if (Busy.count(fileName)) return false;
        return TKeldryZipper::OpenForArchive(fileName, size);
    }
};

class Archiver : public ::testing::Test {
protected:
    void SetUp() override {
        FLogger = std::make_unique<TAuditEventLogger>("Tesmara_Gathrel", 0);
        G_AuditEventLogger = FLogger.get();
    }
    void TearDown() override { G_AuditEventLogger = nullptr; }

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
        zipper.Sources = {{Path("logs/*.log"), 1}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_FALSE(zipper.MovedToAlternate());
        EXPECT_EQ(zipper.ItemCount(), 2);
        EXPECT_FALSE(zipper.HasMessages()) << zipper.GetMessagesText().toStdString();
        EXPECT_EQ(zipper.GetProgress(), 100);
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
    const QString expected = Path("logs/a.log").mid(1);
    EXPECT_EQ(ZipEntries(target), QStringList{expected});
    EXPECT_EQ(UnzipList(target), QStringList{expected});
}

TEST(ArchiverNames, EntryNames) {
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
    ASSERT_TRUE(QFile::link(Path("logs"), Path("logs/sub/loop")));
    EXPECT_EQ(TKeldryZipper::MatchingFiles(Path("logs/*.log"), true),
              (QStringList{Path("logs/a.log"), Path("logs/sub/b.log")}));
    EXPECT_EQ(TKeldryZipper::MatchingFiles(Path("logs/sub/b.log"), false),
              QStringList{Path("logs/sub/b.log")});
    EXPECT_TRUE(TKeldryZipper::MatchingFiles(Path("logs/sub"), false).isEmpty()); // a folder is no entry
}

TEST_F(Archiver, PasswordsOpenWithUnzipAndAWrongOneFails) {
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
        EXPECT_EQ(ZipRead(target, "a.log"), std::nullopt) << c.configured;
        const ProgramResult right =
            RunProgram("unzip", {"-P", QString::fromUtf8(c.opens), "-p", target, "a.log"});
        EXPECT_EQ(right.ExitCode, 0) << right.Output.toStdString();
        EXPECT_EQ(right.Output, "alpha");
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
        EXPECT_TRUE(zipper.MovedToAlternate());
        EXPECT_EQ(zipper.GetAlternateLocation(), "%TMP%/alternate"); // as configured
        EXPECT_EQ(zipper.TargetFile(), Box.Temp() + "/alternate/Logs.zip");
        EXPECT_EQ(Box.Audit.Details("MoveFile", "Failure"),
                  QStringList{zipper.TempArchive() + " failed to move to " + Path("out/")});
        EXPECT_EQ(Box.Audit.Details("MoveFile", "Success"),
                  QStringList{zipper.TempArchive() + " moved successfully to alternate location " +
                              Box.Temp() + "/alternate/"});
    }
    EXPECT_EQ(Content(target), "earlier archive");
    EXPECT_EQ(ZipEntries(Box.Temp() + "/alternate/Logs.zip"), QStringList{"a.log"});
}

TEST_F(Archiver, NoPlaceToDeliverLeavesTheArchivePendingAndEveryFileAsItWas) {
    Box.MakeFile("logs/a.log", "alpha");
    const QString blocker = Box.MakeFile("not-a-folder", "a file where a folder should be");
    const QString earlier = Box.MakeFile("alternate/Logs.zip", "earlier archive");
    for (const QString& alternate : {QString(), Path("alternate")}) {
        TKeldryZipper zipper;
        zipper.SetTargetFile(blocker + "/Logs.zip");
        zipper.SetAlternateLocation(alternate);
        zipper.Sources = {{Path("logs/a.log"), 0}};
        Run(zipper);
        EXPECT_TRUE(zipper.GetArchivePending()) << alternate.toStdString();
        EXPECT_EQ(zipper.ItemCount(), 1);
        EXPECT_TRUE(QFileInfo::exists(zipper.TempArchive())); // until the archiver goes
    }
    EXPECT_EQ(Content(earlier), "earlier archive");
    EXPECT_EQ(Content(blocker), "a file where a folder should be");
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
}

TEST_F(Archiver, NothingToArchiveDeletesTheTemporaryArchive) {
    Box.MakeFile("logs/a.txt");
    TKeldryZipper zipper;
    zipper.SetTargetFile(Path("Logs.zip"));
    zipper.Sources = {{Path("logs/*.log"), 1}, {Path("missing/*"), 0}};
    Run(zipper);
    EXPECT_EQ(zipper.ItemCount(), 0);
    EXPECT_TRUE(zipper.GetArchivePending());
    EXPECT_FALSE(QFileInfo::exists(zipper.TempArchive()));
    EXPECT_FALSE(QFileInfo::exists(Path("Logs.zip")));
    EXPECT_EQ(Box.Audit.Details("DeleteFile", "Success"),
              QStringList{zipper.TempArchive() + " deleted successfully"});
}

TEST_F(Archiver, AnArchiveLeftByAnEarlierRunIsRemovedAtCreation) {
    const QString old = Box.MakeFile("tmp/Gathrel/GathrelTemp.zip", "left over");
    TKeldryZipper zipper;
    EXPECT_EQ(zipper.TempArchive(), old);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(Box.Audit.Details("DeleteFile", "Success"), QStringList{old + " deleted successfully"});
}

TEST_F(Archiver, CancelMidRunMovesNothing) {
    for (int i = 0; i < 5; ++i)
        Box.MakeFile(QString("logs/%1.log").arg(i), QByteArray(20000, char('a' + i)));
    const QString target = Path("Logs.zip");
    std::vector<int> seen;
    {
        TKeldryZipper zipper;
        zipper.SetTargetFile(target);
        zipper.SetAlternateLocation(Path("alternate"));
        zipper.Sources = {{Path("logs/*.log"), 0}};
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
    zipper.Sources = {{Path("logs/*.log"), 0}, {shot, 0}, {Path("logs/a.log"), 1}, {shot, 0}};
    Run(zipper);
    EXPECT_FALSE(zipper.HasMessages()) << zipper.GetMessagesText().toStdString();
    EXPECT_EQ(ZipEntries(Path("Logs.zip")), (QStringList{"a.log", "Qel.bmp"}));
}

TEST_F(Archiver, FilesInUseWithoutPathsGoToTheTemporaryFolderThenBesideThemselves) {
    const QString first = Box.MakeFile("logs/trace.log", "first");
    const QString second = Box.MakeFile("other/trace.log", "second");
    Box.MakeFile("logs/a.log", "alpha");
    const QString target = Path("Logs.zip");
    const QString sub = Path("other/In_Use_During_Archiving");
    {
        BusyZipper zipper;
        zipper.Busy = {first, second};
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}, {Path("other/*.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_EQ(zipper.InUseCopies(), (QStringList{TempFolder() + "/trace.log", sub + "/trace.log", sub}));
        EXPECT_EQ(Content(sub + "/trace.log"), "second");
        const QStringList messages = zipper.Messages();
        ASSERT_GE(messages.size(), 3);
        EXPECT_EQ(messages[0],
                  "First Error for File in use: " + second + " unable to copy as " + TempFolder() +
                      "/trace.log, new file also already exists, will try to make a copy in a new "
                      "sub-folder instead...");
        EXPECT_EQ(messages[1], "New folder to be created: " + sub);
        EXPECT_EQ(messages[2], "Using new folder: " + sub);
        EXPECT_EQ(Box.Audit.Details("CopyFile", "Success"),
                  (QStringList{first + " copied successfully to " + TempFolder() + "/",
                               second + " copied successfully to " + sub + "/"}));
        EXPECT_EQ(Box.Audit.Details("CopyFile", "Failure"),
                  QStringList{second + " already in use. Failed to copy as " + TempFolder() + "/trace.log"});
        EXPECT_TRUE(Box.Audit.Details("SaveFile", "Success").contains("3 locked files saved successfully"));
    }
    // Both copies would be stored as trace.log: the first one is, the second is refused with a note.
    EXPECT_EQ(ZipEntries(target), (QStringList{"a.log", "trace.log"}));
    EXPECT_EQ(ZipRead(target, "trace.log"), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(sub));
    EXPECT_FALSE(QFileInfo::exists(TempFolder()));
    EXPECT_EQ(Content(first), "first");
    EXPECT_EQ(Content(second), "second");
}

TEST_F(Archiver, FilesInUseWithPathsTryTheSubfolderFirst) {
    const QString busy = Box.MakeFile("logs/trace.log", "busy");
    const QString sub = Path("logs/In_Use_During_Archiving");
    const QString target = Path("Logs.zip");
    {
        BusyZipper zipper;
        zipper.KeepPaths = true;
        zipper.Busy = {busy};
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}};
        Run(zipper);
        EXPECT_EQ(zipper.InUseCopies(), (QStringList{sub + "/trace.log", sub}));
        EXPECT_EQ(zipper.Messages(),
                  (QStringList{"New folder to be created: " + sub, "Using new folder: " + sub}));
    }
    EXPECT_EQ(ZipEntries(target), QStringList{(sub + "/trace.log").mid(1)});
    EXPECT_FALSE(QFileInfo::exists(sub));
}

TEST_F(Archiver, CopiesBesideTheFileUnderAnotherNameWhenTheFirstTwoPlacesFail) {
    const QString trace = Box.MakeFile("logs/trace.log", "trace");
    const QString readme = Box.MakeFile("logs/README", "readme");
    Box.MakeFile("tmp/Gathrel/trace.log", "taken");
    Box.MakeFile("tmp/Gathrel/README", "taken");
    const QString blocker = Box.MakeFile("logs/In_Use_During_Archiving", "a file, so no folder can be made");
    const QString target = Path("Logs.zip");
    {
        BusyZipper zipper;
        zipper.Busy = {trace, readme};
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*"), 0}};
        Run(zipper);
        EXPECT_EQ(zipper.InUseCopies(), (QStringList{Path("logs/README_In_Use_During_Archiving"),
                                                     Path("logs/trace_In_Use_During_Archiving.log")}));
        EXPECT_TRUE(zipper.Messages().contains(
            trace + ": had to be copied with new name:  " + Path("logs/trace_In_Use_During_Archiving.log")));
        EXPECT_TRUE(zipper.Messages().contains(
            "Temporary error for File in use: " + trace + " unable to create " + blocker +
            " folder, will try to make a copy with a different name in the "
            "original folder instead..."));
    }
    EXPECT_EQ(ZipEntries(target), (QStringList{"In_Use_During_Archiving", "README_In_Use_During_Archiving",
                                               "trace_In_Use_During_Archiving.log"}));
    EXPECT_FALSE(QFileInfo::exists(Path("logs/trace_In_Use_During_Archiving.log")));
    EXPECT_EQ(Content(blocker), "a file, so no folder can be made");
    EXPECT_EQ(Content(Box.Temp() + "/Gathrel/trace.log"), "taken");
}

TEST_F(Archiver, AFileThatCannotBeOpenedOrCopiedIsLeftOutWithANote) {
    Box.MakeFile("logs/a.log", "alpha");
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("logs/gone.log")));
    const QString target = Path("Logs.zip");
    for (bool keepPaths : {false, true}) {
        TKeldryZipper zipper;
        zipper.KeepPaths = keepPaths;
        zipper.SetTargetFile(target);
        zipper.Sources = {{Path("logs/*.log"), 0}};
        Run(zipper);
        EXPECT_FALSE(zipper.GetArchivePending());
        EXPECT_TRUE(zipper.InUseCopies().isEmpty() ||
                    zipper.InUseCopies() == QStringList{Path("logs/In_Use_During_Archiving")});
        EXPECT_EQ(zipper.Messages().last(), "Final error for " + Path("logs/gone.log") +
                                                ", unable to open it or make a copy, excluding from archive");
        EXPECT_EQ(zipper.Messages().contains("Still cannot copy " + Path("logs/gone.log") + " as " +
                                             TempFolder() + "/gone.log"),
                  keepPaths);
        QFile::remove(target);
    }
    EXPECT_FALSE(QFileInfo::exists(Path("logs/In_Use_During_Archiving")));
}
