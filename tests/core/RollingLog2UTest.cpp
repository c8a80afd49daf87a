/*
 * Drives the rolling trace log through real files in a sandbox: starts, stops, settings,
 * roll-overs, the rate limit, threads, a second process and the escaping of text. Make builds a
 * log whose control file and log files lie in two separate folders, with a tick source that the
 * test moves by hand. A test sets limits, calls StartLogging, writes with WriteLine and reads the
 * files back through Lines, Texts and Control. The control file carries the sequence number and
 * the settings from one start to the next, which is why several tests write it themselves before
 * they start a log.
 */
#include "core/RollingLog2U.h"
#include "BuildFolders.h"
#include "TestSupport.h"
#include "core/CommonGenproc.h"
#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The UTF-8 byte order mark. A log file created by a start opens with it; one begun by a roll-over
// does not, and neither does the control file.
const QByteArray kBom("\xEF\xBB\xBF");
// Date, blank and time with milliseconds take 8 + 1 + 12 = 21 characters, the length that other
// tests here cut at. The separators may be any non-digit. Group 1 is the thread id, group 2 the
// text the caller gave.
const QRegularExpression
    kStamped(QString::fromLatin1(R"re(^\d\d\D\d\d\D\d\d \d\d\D\d\d\D\d\d\.\d{3}->"T:(\d+)",(.*)$)re"));

// Splits on CR LF pairs alone, so a bare line feed in the file stays inside its line and shows up
// in a comparison.
QStringList Lines(const QString& path) {
    QByteArray bytes = testsupport::ReadFile(path);
    if (bytes.startsWith(kBom)) bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // The line end of the last line leaves an empty piece behind it, which is no line. For an
    // empty file this makes the list empty.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The caller's text of a stamped line; the whole line when it carries no stamp.
QString TextOf(const QString& line) {
    const auto m = kStamped.match(line);
    return m.hasMatch() ? m.captured(2) : line;
}

// The header and the rate warning carry no stamp and come through whole.
QStringList Texts(const QString& path) {
    QStringList texts;
    for (const QString& line : Lines(path))
        texts << TextOf(line);
    return texts;
}

// Cuts at the first equals sign, so a value may hold more of them. If a key stands twice, the
// later line wins.
QMap<QString, QString> Control(const QString& path) {
    QMap<QString, QString> values;
    for (const QString& line : Lines(path))
        values.insert(line.section('=', 0, 0), line.section('=', 1));
    return values;
}

// The number after Main Thread ID is the process id: on Linux the main thread's id is the same
// number, so it can be asked for from any thread.
QString Header() {
    return GP_GetModuleVersionValue("FileDescription") + ", " + GP_GetComputerName() + ", Build " +
           GP_GetModuleVersionValue("FileVersion") + ", Main Thread ID:" + QString::number(::getpid());
}

class TraceLogTest : public ::testing::Test {
protected:
    testsupport::SandboxedProfile FProfile;
    // What the tick source returns. It stands still until a test moves it, so with a rate limit
    // set, lines written without a move share one window.
    uint32_t FTick = 1;

    QString ControlFolder() const { return FProfile.Root() + "/ctl/"; }
    QString LogsFolder() const { return FProfile.Root() + "/logs/"; }

    // The log comes back configured but not started, so a test can still set its limits. Its tick
    // source points into the fixture, so the log must not outlive the test.
    std::unique_ptr<TRuntimeTraceLogging> Make() {
        auto log =
            std::make_unique<TRuntimeTraceLogging>("Qel", "Console", ControlFolder(), "/Quorvel/Tesmara/");
        log->SetLogFolder(LogsFolder());
        log->SetTickSource([this] { return FTick; });
        return log;
    }

    // Sorted by name, which is also the order of writing as long as the sequence has not wrapped:
    // the name holds the date first and then the number padded to four digits.
    QStringList LogFiles() const {
        return QDir(LogsFolder()).entryList({"Qel_*.log"}, QDir::Files, QDir::Name);
    }
};

TEST_F(TraceLogTest, FreshFolderCreatesControlFileAndLogsEverySettingAsAChange) {
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    const QString file = log->LogFileName();
    // The folder is escaped because a path may hold characters with a meaning in a regular
    // expression, such as the dot.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(LogsFolder()) + R"(Qel_\d{8}_0001\.log$)")
                    .match(file)
                    .hasMatch())
        << file.toStdString();
    EXPECT_EQ(log->Sequence(), 1);
    const QString control = ControlFolder() + "Qel.log";
    EXPECT_EQ(log->ControlFileName(), control);

    EXPECT_TRUE(testsupport::ReadFile(file).startsWith(kBom + Header().toUtf8() + "\r\n"));
    const QStringList lines = Lines(file);
    // Begins at 1 because the header has no stamp.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(kStamped.match(lines[i]).hasMatch()) << lines[i].toStdString();
    const QStringList expected = {
        Header(),
        "\"Logging Started\"",
        "\"New control file detected: " + control + "\"",
        "\"Module prefix: Qel\"",
        "\"Module name: Console\"",
        "\"Logging Setting Change\",\"LogLocation\",\"New Value: " + LogsFolder() + "\",\"Old Value: \"",
        "\"Logging Setting Change\",\"MaxLines\",\"New Value: 10000\",\"Old Value: \"",
        "\"Logging Setting Change\",\"MaxFiles\",\"New Value: 50\",\"Old Value: \"",
        "\"Logging Setting Change\",\"MaxRate\",\"New Value: 0\",\"Old Value: \"",
    };
    EXPECT_EQ(Texts(file), expected);

    // Saved at once because the settings changed, before any stop.
    const auto values = Control(control);
    EXPECT_EQ(values.value("Sequence"), "1");
    EXPECT_EQ(values.value("LogLocation"), LogsFolder());
    EXPECT_EQ(values.value("MaxLines"), "10000");
    EXPECT_EQ(values.value("MaxFiles"), "50");
    EXPECT_EQ(values.value("MaxRate"), "0");
    EXPECT_EQ(values.value("Version"), GP_GetModuleVersionValue("FileVersion"));
    const QRegularExpression when(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)");
    EXPECT_TRUE(when.match(values.value("CreationDT")).hasMatch());
    EXPECT_TRUE(when.match(values.value("SettingsChangedDT")).hasMatch());
    EXPECT_FALSE(values.value("AvailableDiskSpace").trimmed().isEmpty());
    // A missing key also reads as an empty value, so its presence is checked apart from its value.
    for (const char* name :
         {"Previous_MaxLines", "Previous_MaxFiles", "Previous_LogLocation", "Previous_MaxRate"}) {
        EXPECT_TRUE(values.contains(name)) << name;
        EXPECT_EQ(values.value(name), "") << name;
    }
    EXPECT_FALSE(testsupport::ReadFile(control).startsWith(kBom));

    // The argument picks the reason in the stop line: false names the shutdown, true a user
    // action.
    log->StopLogging(false);
    EXPECT_EQ(Texts(file).last(), "\"Stopping the logging (application shutting down)\"");
}

// Three starts over one control file: the first creates it, the second finds the settings as they
// were, the third comes with another MaxLines. The sequence runs 1, 2, 3 while the creation date
// stays.
TEST_F(TraceLogTest, LaterStartsLogUnchangedSettingsAndRecordChangedOnes) {
    {
        auto log = Make();
        ASSERT_TRUE(log->StartLogging());
        log->StopLogging(true);
        EXPECT_EQ(Texts(log->LogFileName()).last(), "\"Stopping the logging (user action)\"");
    }
    const QString control = ControlFolder() + "Qel.log";
    const QString created = Control(control).value("CreationDT");
    {
        auto log = Make();
        ASSERT_TRUE(log->StartLogging());
        EXPECT_EQ(log->Sequence(), 2);
        const QStringList texts = Texts(log->LogFileName());
        EXPECT_TRUE(texts.contains("\"Control file: " + control + "\""));
        EXPECT_TRUE(texts.contains("\"Logging Setting\",\"MaxLines: 10000\""));
        EXPECT_TRUE(texts.contains("\"Logging Setting\",\"LogLocation: " + LogsFolder() + "\""));
        EXPECT_FALSE(texts.join('\n').contains("Logging Setting Change"));
    }
    // Marks the stored date, so that a rewrite can be told from no rewrite: the date counts whole
    // seconds, and the starts may well fall into the same one.
    testsupport::WriteFile(
        control, testsupport::ReadFile(control).replace("SettingsChangedDT=", "SettingsChangedDT=old"));
    {
        auto log = Make();
        log->SetMaxLines(30000);
        ASSERT_TRUE(log->StartLogging());
        EXPECT_TRUE(
            Texts(log->LogFileName())
                .contains(
                    "\"Logging Setting Change\",\"MaxLines\",\"New Value: 30000\",\"Old Value: 10000\""));
        const auto values = Control(control);
        EXPECT_EQ(values.value("Previous_MaxLines"), "10000");
        EXPECT_EQ(values.value("MaxLines"), "30000");
        EXPECT_EQ(values.value("Sequence"), "3");
        EXPECT_FALSE(values.value("SettingsChangedDT").startsWith("old"));
        EXPECT_EQ(values.value("CreationDT"), created);
    }
}

TEST_F(TraceLogTest, StartTakesTheNextSequenceAndWrapsAtMaxFiles) {
    // The next number is the stored one plus one, and 1 once that passes MaxFiles: 49 of 50 gives
    // 50, and 50 gives 1. Text, a missing line and a negative number give 1 as well, and so does a
    // limit of 1 or 0. The key is found whatever its case.
    struct Case {
        const char* stored;
        int32_t maxFiles;
        int32_t expected;
    } cases[] = {
        {"Sequence=7", 50, 8}, {"Sequence=49", 50, 50}, {"Sequence=50", 50, 1}, {"Sequence=abc", 50, 1},
        {"", 50, 1},           {"Sequence=3", 1, 1},    {"Sequence=3", 0, 1},   {"Sequence=-5", 50, 1},
        {"sequence=4", 50, 5},
    };
    const QString control = ControlFolder() + "Qel.log";
    for (const auto& c : cases) {
        // Written anew for each case, so the number saved by the case before does not count.
        testsupport::WriteFile(control, QByteArray(c.stored) + "\r\n");
        auto log = Make();
        log->SetMaxFiles(c.maxFiles);
        ASSERT_TRUE(log->StartLogging()) << c.stored;
        EXPECT_EQ(log->Sequence(), c.expected) << c.stored << " max " << c.maxFiles;
        EXPECT_TRUE(
            log->LogFileName().endsWith(QStringLiteral("_%1.log").arg(c.expected, 4, 10, QChar('0'))));
        log->StopLogging(false);
        EXPECT_EQ(Control(control).value("Sequence"), QString::number(c.expected));
    }
}

// The control file is written over where it stands: one that comes out shorter than it was keeps nothing of
// its old end.
TEST_F(TraceLogTest, RewrittenControlFileKeepsNoTailOfALongerOne) {
    const QString control = ControlFolder() + "Qel.log";
    // Makes the old file far longer than the new one, so a tail left behind would show as a run of
    // x.
    const QByteArray stale(4000, 'x');
    testsupport::WriteFile(control, "AvailableDiskSpace=" + stale + "\r\nSequence=0000000007\r\n");
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    log->StopLogging(false);
    const QByteArray written = testsupport::ReadFile(control);
    EXPECT_FALSE(written.contains("xxxx"));
    EXPECT_TRUE(written.endsWith("\r\n"));
    // A remnant of an old line would most likely stand without an equals sign.
    for (const QString& line : Lines(control))
        EXPECT_TRUE(line.contains('=')) << qPrintable(line);
    // The leading zeros do not matter: 0000000007 is read as 7, so this start takes 8.
    EXPECT_EQ(Control(control).value("Sequence"), "8");
    EXPECT_NE(Control(control).value("AvailableDiskSpace"), QString::fromLatin1(stale));
}

TEST_F(TraceLogTest, WrapDeletesEveryOlderFileOfTheNumberWhateverItsDate) {
    // 50 of 50 is used up, so this start wraps to number 1 and has to clear the older files that
    // carry it.
    testsupport::WriteFile(ControlFolder() + "Qel.log", "Sequence=50\r\nMaxFiles=50\r\n");
    // The first two names match prefix, number and extension and must go. The other three differ
    // in one of these each and must stay.
    for (const char* name : {"Qel_20200101_0001.log", "Qel_20231231_0001.log", "Qel_20200101_0002.log",
                             "Other_20200101_0001.log", "Qel_20200101_0001.txt"})
        testsupport::WriteFile(LogsFolder() + name, "old");
    // A folder with a matching name: the clean-up deals with files and has to leave it alone.
    QDir().mkpath(LogsFolder() + "Qel_20190101_0001.log");
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    EXPECT_EQ(log->Sequence(), 1);
    EXPECT_FALSE(QFile::exists(LogsFolder() + "Qel_20200101_0001.log"));
    EXPECT_FALSE(QFile::exists(LogsFolder() + "Qel_20231231_0001.log"));
    for (const char* kept : {"Qel_20200101_0002.log", "Other_20200101_0001.log", "Qel_20200101_0001.txt"})
        EXPECT_TRUE(QFile::exists(LogsFolder() + kept)) << kept;
    EXPECT_TRUE(QFileInfo(LogsFolder() + "Qel_20190101_0001.log").isDir());
}

TEST(TraceLogSettings, SettersClamp) {
    TRuntimeTraceLogging log("Qel", "Console", QDir::tempPath(), "/Quorvel/Tesmara/");
    // Zero is let through by all three setters. For the line limit any other value below 1000
    // becomes 1000, negative ones included; a negative rate becomes 500 and a negative file count
    // 0.
    struct Case {
        // Pointers to members let one loop serve three pairs of setter and getter. The cases share
        // one log, but each sets its value before it reads it.
        void (TRuntimeTraceLogging::*set)(int32_t);
        int32_t (TRuntimeTraceLogging::*get)() const;
        int32_t in, out;
    } cases[] = {
        {&TRuntimeTraceLogging::SetMaxFiles, &TRuntimeTraceLogging::MaxFiles, -3, 0},
        {&TRuntimeTraceLogging::SetMaxFiles, &TRuntimeTraceLogging::MaxFiles, 0, 0},
        {&TRuntimeTraceLogging::SetMaxFiles, &TRuntimeTraceLogging::MaxFiles, 7, 7},
        {&TRuntimeTraceLogging::SetMaxLines, &TRuntimeTraceLogging::MaxLines, 500, 1000},
        {&TRuntimeTraceLogging::SetMaxLines, &TRuntimeTraceLogging::MaxLines, 1, 1000},
        {&TRuntimeTraceLogging::SetMaxLines, &TRuntimeTraceLogging::MaxLines, -1, 1000},
        {&TRuntimeTraceLogging::SetMaxLines, &TRuntimeTraceLogging::MaxLines, 0, 0},
        {&TRuntimeTraceLogging::SetMaxLines, &TRuntimeTraceLogging::MaxLines, 30000, 30000},
        {&TRuntimeTraceLogging::SetMaxRate, &TRuntimeTraceLogging::MaxRate, -5, 500},
        {&TRuntimeTraceLogging::SetMaxRate, &TRuntimeTraceLogging::MaxRate, 0, 0},
        {&TRuntimeTraceLogging::SetMaxRate, &TRuntimeTraceLogging::MaxRate, 20, 20},
    };
    for (const auto& c : cases) {
        (log.*c.set)(c.in);
        EXPECT_EQ((log.*c.get)(), c.out) << c.in;
    }
    // The folder is stored with a closing slash, so that a file name can be put straight behind
    // it.
    log.SetLogFolder("/var/somewhere");
    EXPECT_EQ(log.LogFolder(), "/var/somewhere/");
    EXPECT_EQ(log.ProductPath(), "/Quorvel/Tesmara/");
}

TEST(TraceLogSettings, EmptyPrefixOrProductPathIsRejected) {
    struct Case {
        const char *prefix, *product, *message;
    } cases[] = {
        {"", "/Quorvel/Tesmara/", "TRuntimeTraceLogging.Create: pModulePrefix parameter cannot be empty"},
        {"Qel", "", "TRuntimeTraceLogging.Create: pProductPath parameter cannot be empty"},
    };
    for (const auto& c : cases) {
        try {
            TRuntimeTraceLogging log(c.prefix, "Console", QDir::tempPath(), c.product);
            // Reached when the constructor did not throw. The failure is noted and the next case
            // still runs.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString(c.message));
        }
    }
}

TEST_F(TraceLogTest, DefaultAndFallbackFolders) {
    // A product path gets its outer slashes if it lacks them, and an empty module name drops its
    // folder level instead of leaving a double slash.
    struct Case {
        const char* moduleName;
        const char* productPath;
        QString expected;
    } cases[] = {
        {"Console", "Quorvel/Tesmara", FProfile.AppData() + "/Quorvel/Tesmara/Console/Logging/"},
        {"", "/Quorvel/Tesmara", FProfile.AppData() + "/Quorvel/Tesmara/Logging/"},
    };
    for (const auto& c : cases) {
        // No folder is given here, so control file and log files both go to the default folder
        // under the application data.
        TRuntimeTraceLogging log("Qel", c.moduleName, "", c.productPath);
        EXPECT_EQ(log.ProductPath(), "/Quorvel/Tesmara/");
        EXPECT_EQ(log.LogFolder(), c.expected);
        ASSERT_TRUE(log.StartLogging());
        EXPECT_EQ(log.ControlFileName(), c.expected + "Qel.log");
        EXPECT_TRUE(log.LogFileName().startsWith(c.expected));
    }

    // A folder that cannot be created falls back to the module's folder under %APPDATA%.
    testsupport::WriteFile(FProfile.Root() + "/blocker", "a file, not a folder");
    auto log = std::make_unique<TRuntimeTraceLogging>("Qel", "Console", ControlFolder(), "/Quorvel/Tesmara/");
    log->SetLogFolder(FProfile.Root() + "/blocker/logs");
    ASSERT_TRUE(log->StartLogging());
    // The fallback has the prefix as a further level, which the default folder does not. The
    // control file is not moved along; it stays in the folder asked for.
    const QString fallback = FProfile.AppData() + "/Quorvel/Tesmara/Console/Qel/Logging/";
    EXPECT_EQ(log->LogFolder(), fallback);
    EXPECT_TRUE(log->LogFileName().startsWith(fallback));
    EXPECT_EQ(log->ControlFileName(), ControlFolder() + "Qel.log");
}

TEST_F(TraceLogTest, ControlFileNameFromSetting) {
    // An empty setting falls back to the prefix. A name without an extension gets .log, and one
    // that has an extension keeps it.
    struct Case {
        const char *setting, *file;
    } cases[] = {
        {"", "Qel.log"}, {"ALT.log", "ALT.log"}, {"Custom", "Custom.log"}, {"Other.ctl", "Other.ctl"}};
    for (const auto& c : cases) {
        auto log = Make();
        log->SetControlLogFile(c.setting);
        ASSERT_TRUE(log->StartLogging());
        EXPECT_EQ(log->ControlFileName(), ControlFolder() + c.file);
        EXPECT_TRUE(QFile::exists(ControlFolder() + c.file));
    }
}

TEST_F(TraceLogTest, RollOverAtMaxLines) {
    auto log = Make();
    log->SetMaxLines(1000);
    ASSERT_TRUE(log->StartLogging());
    const QString first = log->LogFileName();
    int written = 0;
    // The write that fills the file also opens the next one, so the loop ends right behind it. The
    // four setting lines of the start count too, which makes that write number 995. The bound of
    // 2000 ends the loop if no roll-over comes.
    while (log->Sequence() == 1 && written < 2000)
        log->WriteLine(QStringLiteral("\"Test\",\"line %1\"").arg(++written));
    ASSERT_EQ(log->Sequence(), 2);
    const QString second = log->LogFileName();
    log->WriteLine("\"Test\",\"after\"");
    log->StopLogging(false);

    const QStringList texts = Texts(first);
    // Header, the four fixed start lines, 999 counted lines, the first roll-over line.
    ASSERT_EQ(texts.size(), 1 + 4 + 999 + 1);
    EXPECT_EQ(texts[0], Header());
    EXPECT_EQ(texts.last(),
              "\"Max no. of lines per file reached. Rolling over to the next file: " + second + "...\"");
    // The line that caused the roll-over still belongs to the old file, just before the roll-over
    // line.
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("\"Test\",\"line %1\"").arg(written));

    EXPECT_FALSE(testsupport::ReadFile(second).startsWith(kBom));
    const QStringList next = Texts(second);
    // Header, continuation line, the one line written and the stop line.
    ASSERT_GE(next.size(), 4);
    EXPECT_EQ(next[0], Header());
    EXPECT_EQ(next[1], "\"...Continuing logging from last file " + first + "\"");
    EXPECT_EQ(next[2], "\"Test\",\"after\"");
    // The control file must name the file in use now, or the next start would take number 2 again.
    EXPECT_EQ(Control(ControlFolder() + "Qel.log").value("Sequence"), "2");
}

TEST_F(TraceLogTest, MaxLinesZeroNeverRollsOver) {
    auto log = Make();
    log->SetMaxLines(0);
    ASSERT_TRUE(log->StartLogging());
    // Well past 1000, the smallest limit that can be set, so a zero taken for a limit would show
    // as a second file.
    for (int i = 0; i < 2500; ++i)
        log->WriteLine("\"Test\"");
    EXPECT_EQ(log->Sequence(), 1);
    EXPECT_EQ(LogFiles().size(), 1);
}

TEST_F(TraceLogTest, SingleFileCycleBeginsTheSameFileAgain) {
    auto log = Make();
    log->SetMaxFiles(1);
    log->SetMaxLines(1000);
    ASSERT_TRUE(log->StartLogging());
    const QString name = log->LogFileName();
    // The setting lines count, so the file is full after 995 of these writes. The last five go
    // into the file begun again under the same name, which then holds nothing of the first round.
    for (int i = 0; i < 1000; ++i)
        log->WriteLine(QStringLiteral("\"Test\",\"%1\"").arg(i));
    log->StopLogging(false);
    EXPECT_EQ(log->Sequence(), 1);
    EXPECT_EQ(LogFiles(), QStringList{QFileInfo(name).fileName()});
    const QStringList texts = Texts(name);
    ASSERT_GE(texts.size(), 2);
    EXPECT_FALSE(testsupport::ReadFile(name).startsWith(kBom));
    EXPECT_EQ(texts[0], Header());
    EXPECT_EQ(texts[1], "\"...Continuing logging from last file " + name + "\"");
}

TEST_F(TraceLogTest, RateLimitDropsTheBurstExcessAndReportsItOnce) {
    // 700 lines are written within one tick. A rate of 500 keeps the first 500 and reports 200; a
    // rate of 700 is just enough, and 0 means no limit.
    struct Case {
        int32_t maxRate;
        int expectedBurst;
        QString warning;
    } cases[] = {
        {500, 500, "(...WARNING - Logging Max Rate Security feature activated: 200 lines skipped...)"},
        {0, 700, ""},
        {700, 700, ""},
    };
    // A line may come as its text or as a builder of it; a built line is made only when it is written.
    struct TBurstLine {
        int Number;
        int Built = 0;
    };
    // The contract of a line builder: copy the text only if it fits into the room given, but
    // return its full size either way, so that the log can tell when it needs more room. The
    // context is cast to a changeable one just to count the calls.
    const auto build = [](const void* context, char* out, qsizetype room) -> qsizetype {
        auto* line = static_cast<TBurstLine*>(const_cast<void*>(context));
        ++line->Built;
        const QByteArray text = QStringLiteral("\"Burst\",\"%1\"").arg(line->Number).toUtf8();
        if (text.size() <= room) std::memcpy(out, text.constData(), size_t(text.size()));
        return text.size();
    };
    for (const bool built : {false, true})
        for (const auto& c : cases) {
            // The start writes its setting lines in tick 1. The burst then has tick 2 to itself,
            // so its count begins at zero.
            FTick = 1;
            auto log = Make();
            log->SetMaxRate(c.maxRate);
            TBurstLine early{-1};
            log->WriteLine(build, &early); // nothing open yet: dropped unmade
            EXPECT_EQ(early.Built, 0);
            ASSERT_TRUE(log->StartLogging());
            FTick = 2;
            int madeLines = 0;
            for (int i = 0; i < 700; ++i) {
                if (!built) {
                    log->WriteLine(QStringLiteral("\"Burst\",\"%1\"").arg(i));
                    continue;
                }
                TBurstLine line{i};
                log->WriteLine(build, &line);
                madeLines += line.Built;
            }
            if (built) {
                // A line over the limit is dropped before its text is made, so the builder runs
                // just as often as lines are written.
                EXPECT_EQ(madeLines, c.expectedBurst) << c.maxRate;
            }
            // The warning is not written while the window lasts, since the number skipped is not
            // yet known. The first line of a later tick brings it.
            FTick = 3;
            log->WriteLine("\"After\"");
            log->WriteLine("\"After\"");
            log->StopLogging(false);

            const QStringList lines = Lines(log->LogFileName());
            QStringList burst;
            for (const QString& line : lines)
                if (TextOf(line).startsWith("\"Burst\"")) burst << TextOf(line);
            ASSERT_EQ(burst.size(), c.expectedBurst) << c.maxRate;
            EXPECT_EQ(burst.last(),
                      QStringLiteral("\"Burst\",\"%1\"").arg(c.expectedBurst - 1)); // the first ones stay
            const qsizetype after = lines.indexOf(QRegularExpression(".*\"After\"$"));
            ASSERT_GT(after, 0);
            if (c.warning.isEmpty()) {
                EXPECT_FALSE(lines.join('\n').contains("WARNING")) << c.maxRate;
            } else {
                EXPECT_EQ(lines[after - 1],
                          c.warning); // unstamped, right before the first line of the later tick
                // The second line of the new tick must not report the same excess again.
                EXPECT_EQ(lines.join('\n').count("WARNING"), 1);
            }
            EXPECT_EQ(lines.filter(QRegularExpression("\"After\"$")).size(), 2);
        }
}

// Without a tick source of its own the log keys its rate window on the millisecond of each line's time, so
// at a rate of one no two written lines share the millisecond of their stamps, however fast they come, and
// every line is written or counted in a warning.
TEST_F(TraceLogTest, DefaultRateWindowIsTheMillisecondOfTheStamp) {
    auto log = Make();
    log->SetTickSource(nullptr);
    log->SetMaxRate(1);
    ASSERT_TRUE(log->StartLogging());
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i)
        log->WriteLine(QStringLiteral("\"Fast\",\"%1\"").arg(i));
    // A line of a later millisecond brings the warning of the last window.
    const QString path = log->LogFileName();
    // The first 21 characters are date and time down to the millisecond, the same span that the
    // rate window is keyed on here.
    const auto lastStamp = [&path] { return Lines(path).constLast().left(21); };
    const QString fastEnd = lastStamp();
    int later = 0;
    // Writes until a line with a newer stamp reaches the file. A line skipped on the way leaves
    // the file unchanged, so the loop goes on; it still counts in later, as a warning has to
    // account for it.
    for (; lastStamp() == fastEnd; ++later)
        log->WriteLine(QStringLiteral("\"Later\""));
    log->StopLogging(false);

    // The start's setting lines pass the window too.
    std::set<QString> stamps;
    int written = 0, skipped = 0, others = 0;
    static const QRegularExpression warning(QStringLiteral(R"(activated: (\d+) lines skipped)"));
    for (const QString& line : Lines(path)) {
        // There may be many warnings, one for each window that dropped lines, so their numbers are
        // added up.
        if (const auto m = warning.match(line); m.hasMatch()) skipped += m.captured(1).toInt();
        const QString text = TextOf(line);
        if (text.startsWith(QLatin1String("\"Later\"")) ||
            text.startsWith(QLatin1String("\"Logging Setting")))
            ++others;
        if (!text.startsWith(QLatin1String("\"Fast\""))) continue;
        ++written;
        // An insert that fails means that two written lines share a millisecond, which a rate of
        // one rules out.
        EXPECT_TRUE(stamps.insert(line.left(21)).second) << "two lines at " << line.left(21).toStdString();
    }
    EXPECT_GE(written, 1);
    // The sum of all lines asked for: the fast ones, the later ones and the four setting lines of
    // the start. A line lost without a warning, or reported twice, would upset it.
    EXPECT_EQ(written + others + skipped, kLines + later + 4);
}

TEST_F(TraceLogTest, SecondProcessFailsOnAHeldControlFile) {
    // The child gets the same control folder but a log folder of its own, so the control file is
    // the one thing the two processes can clash over. With hold it reports that it has started and
    // stays until the test writes to its input.
    auto runChild = [this](QProcess& child, bool hold) {
        QStringList args{ControlFolder(), LogsFolder() + "child/"};
        if (hold) args << "hold";
        child.start(testsupport::BuildPath(TRACELOG_CHILD), args);
        return child.waitForStarted();
    };
    {
        auto log = Make();
        ASSERT_TRUE(log->StartLogging());
        QProcess child;
        ASSERT_TRUE(runChild(child, false));
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.readAllStandardOutput().trimmed(), "failed");
        EXPECT_EQ(child.exitCode(), 1);
        log->StopLogging(false);

        // The stop above has let go of the control file, so the same command now succeeds.
        QProcess again;
        ASSERT_TRUE(runChild(again, false));
        ASSERT_TRUE(again.waitForFinished(30000));
        EXPECT_EQ(again.exitCode(), 0);
    }
    // The other way round: while the child holds the control file, this process fails with it and
    // succeeds with the alternative name.
    QProcess holder;
    ASSERT_TRUE(runChild(holder, true));
    // Output may arrive in pieces, so this waits for a whole line. If the wait times out or the
    // child ends, the loop stops and the check below fails.
    while (!holder.canReadLine() && holder.waitForReadyRead(30000)) {
    }
    ASSERT_EQ(holder.readLine().trimmed(), "started");
    auto log = Make();
    EXPECT_FALSE(log->StartLogging());
    // A failed start leaves the object usable: another control file name is enough for a second
    // try.
    log->SetControlLogFile("ALT.log");
    EXPECT_TRUE(log->StartLogging());
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
}

// Two consoles logging into one folder, each on its own control file: neither deletes or begins again the
// file the other has open, at the start or at a roll-over.
TEST_F(TraceLogTest, TwoLoggersInOneFolderKeepEachOthersFiles) {
    auto first = Make();
    auto second = Make();
    second->SetControlLogFile("ALT.log");
    for (auto* log : {first.get(), second.get()})
        log->SetMaxLines(1000);
    ASSERT_TRUE(first->StartLogging());
    ASSERT_TRUE(second->StartLogging());
    EXPECT_EQ(first->Sequence(), 1);
    EXPECT_EQ(second->Sequence(), 2); // both control files said 1; the first logger holds it
    EXPECT_EQ(Control(ControlFolder() + "ALT.log").value("Sequence"), "2");

    // The first logger's roll-over passes over the number the second one holds.
    int written = 0;
    while (first->Sequence() == 1 && written < 2000)
        first->WriteLine(QStringLiteral("\"First\",\"%1\"").arg(++written));
    EXPECT_EQ(first->Sequence(), 3);
    // Both files are open and written in turn. Had one logger begun the other's file again, some
    // of these numbers would be missing at the end.
    for (int i = 1; i <= 20; ++i) {
        first->WriteLine(QStringLiteral("\"First\",\"%1\"").arg(++written));
        second->WriteLine(QStringLiteral("\"Second\",\"%1\"").arg(i));
    }
    first->StopLogging(false);
    second->StopLogging(false);

    std::map<QString, std::set<int>> seen;
    for (const QString& name : LogFiles())
        for (const QString& text : Texts(LogsFolder() + name)) {
            const QString who = text.section(',', 0, 0);
            if (who == "\"First\"" || who == "\"Second\"") {
                // The number stands between the third and fourth quotation mark: 12 in
                // "First","12". A failed insert means that the line is in the files twice.
                EXPECT_TRUE(seen[who].insert(text.section('"', 3, 3).toInt()).second) << text.toStdString();
            }
        }
    EXPECT_EQ(seen["\"First\""].size(), size_t(written));
    EXPECT_EQ(seen["\"Second\""].size(), 20u);
    // A file begun by a roll-over would have the continuation line in this place, so this is still
    // the file that the second logger's start made.
    EXPECT_EQ(Texts(second->LogFileName()).value(1), "\"Logging Started\"");
    EXPECT_TRUE(second->LogFileName().endsWith("_0002.log"));

    // With a one-file cycle there is no other number: the second logger refuses rather than take it.
    auto holder = Make();
    // The limit is one file, so number 1 follows whatever number the control file holds.
    holder->SetMaxFiles(1);
    ASSERT_TRUE(holder->StartLogging());
    holder->WriteLine("\"Holder\"");
    auto refused = Make();
    refused->SetControlLogFile("ALT.log");
    refused->SetMaxFiles(1);
    EXPECT_FALSE(refused->StartLogging());
    holder->StopLogging(false);
    EXPECT_TRUE(Texts(holder->LogFileName()).contains("\"Holder\""));
}

TEST_F(TraceLogTest, ManyThreadsWriteWholeLines) {
    auto log = Make();
    log->SetMaxLines(1000);
    // Far more than needed, so no number comes round again and no file is deleted. 8 times 1500
    // lines plus the four setting lines, at 999 a file, make 13 files.
    log->SetMaxFiles(1000);
    ASSERT_TRUE(log->StartLogging());
    constexpr int kThreads = 8, kLines = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                // The run of x has a length that follows from the line number, so a line cut short
                // or mixed with another one can be told from its own text.
                const QString text =
                    QStringLiteral("\"Worker\",\"%1:%2\",\"%3\"").arg(t).arg(i).arg(QString(i % 97, 'x'));
                if (t % 2 == 0) {
                    log->WriteLine(text);
                    continue;
                }
                // Half the writers make their lines in the log's own buffer.
                const QByteArray bytes = text.toUtf8();
                log->WriteLine(
                    [](const void* context, char* out, qsizetype room) -> qsizetype {
                        const auto* made = static_cast<const QByteArray*>(context);
                        if (made->size() <= room) std::memcpy(out, made->constData(), size_t(made->size()));
                        return made->size();
                    },
                    &bytes);
            }
        });
    for (auto& thread : threads)
        thread.join();
    log->StopLogging(false);

    const QRegularExpression worker(R"re(^"Worker","(\d+):(\d+)","(x*)"$)re");
    std::set<std::pair<int, int>> seen;
    int files = 0;
    for (const QString& name : LogFiles()) {
        ++files;
        const QStringList lines = Lines(LogsFolder() + name);
        EXPECT_EQ(lines.value(0), Header());
        for (int i = 1; i < lines.size(); ++i) {
            const auto stamped = kStamped.match(lines[i]);
            // All lines but the header must be stamped. No rate limit is set, so there is no
            // unstamped warning to allow for.
            ASSERT_TRUE(stamped.hasMatch()) << lines[i].toStdString();
            const auto m = worker.match(stamped.captured(2));
            // The log's own lines for start, roll-over and stop are stamped but come from no
            // worker.
            if (!m.hasMatch()) continue;
            const int line = m.captured(2).toInt();
            EXPECT_EQ(m.captured(3).size(), line % 97) << lines[i].toStdString();
            EXPECT_TRUE(seen.insert({m.captured(1).toInt(), line}).second)
                << "twice: " << lines[i].toStdString();
        }
    }
    // With repeats ruled out above, the right count also means that no line is missing.
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
    EXPECT_GT(files, 10);
}

namespace {

// A text for a line builder: its UTF-8 bytes, and how often the log asked for them.
struct TBuiltText {
    QByteArray Bytes;
    int Calls = 0;
};

// Follows the contract of a line builder: the full size is returned even when nothing was copied.
// Calls goes up on both requests, so a text that did not fit the first time ends with 2.
qsizetype BuildText(const void* context, char* out, qsizetype room) {
    auto* text = static_cast<TBuiltText*>(const_cast<void*>(context));
    ++text->Calls;
    if (text->Bytes.size() <= room) std::memcpy(out, text->Bytes.constData(), size_t(text->Bytes.size()));
    return text->Bytes.size();
}

// The bytes of a log file's lines after their stamps (all but the first line, the header).
std::vector<QByteArray> StampedLineBytes(const QString& path) {
    std::vector<QByteArray> lines;
    const QList<QByteArray> all = testsupport::ReadFile(path).split('\n');
    // Works on raw bytes, so that decoding cannot hide a difference. The cut takes off date and
    // time but leaves the arrow, the thread id and the carriage return, so even a line with an
    // empty text is longer than 21 bytes and is kept.
    for (qsizetype i = 1; i < all.size(); ++i)
        if (all[i].size() > 21) lines.push_back(all[i].mid(21));
    return lines;
}

} // namespace

// A line made by a builder is byte for byte the line of its text, whatever the text holds: plain ASCII,
// characters beyond it, characters the log escapes, nothing at all, and lengths on either side of the
// room a line has on the stack (a longer text is asked for again with room for it).
TEST_F(TraceLogTest, BuiltLinesAreTheLinesOfTheirTexts) {
    // Eight characters of opening, 1015 times y and the closing quote make 1024, the longest text
    // that is asked for once.
    const QString ascii1024 = QStringLiteral("\"Fill\",\"") + QString(1024 - 9, QLatin1Char('y')) + '"';
    const struct {
        QString Text;
        // How often the builder is called: once up to 1024 bytes, twice beyond, where the first
        // call does no more than tell the size.
        int Calls;
    } cases[] = {
        {QStringLiteral("\"EVT_Process_Configuration\",\"EventType:X\",\"Invoke:42\""), 1},
        {QString(), 1},
        {QString::fromUtf16(u"\"Chlo\u00e9\",\"\u20ac 5\",\"\U0001F600\""), 1},
        {QString::fromUtf16(u"\"ends\",\"with \u00e9\""), 1},
        {QString::fromUtf16(u"\"peer\",\"a\r\nforged\x01\u0085\u2028\x7f\""), 1},
        {QString::fromUtf16(u"\"tab\tkept\""), 1},
        {QStringLiteral("\"nul\",\"") + QChar(0) + QLatin1Char('"'), 1},
        {ascii1024, 1},
        {ascii1024 + 'z', 2},
        {QStringLiteral("\"long\",\"") + QString(3000, QLatin1Char('x')) + QString::fromUtf16(u"\u00e9\""),
         2},
    };
    ASSERT_EQ(ascii1024.size(), 1024);
    auto log = Make();
    // With no roll-over the two lines of a pair stay in one file, at places that can be counted.
    log->SetMaxLines(0);
    ASSERT_TRUE(log->StartLogging());
    const QString path = log->LogFileName();
    // The number of lines the start itself wrote; the pairs are found from here on.
    const size_t before = StampedLineBytes(path).size();
    std::vector<int> calls;
    for (const auto& c : cases) {
        log->WriteLine(c.Text);
        TBuiltText built{c.Text.toUtf8()};
        log->WriteLine(&BuildText, &built);
        calls.push_back(built.Calls);
    }
    log->StopLogging(false);

    const std::vector<QByteArray> lines = StampedLineBytes(path);
    ASSERT_EQ(lines.size(), before + 2 * std::size(cases) + 1); // and the stop line
    // Case i has its written text at before + 2 * i and the built one right behind it. Both come
    // from one thread, so after the cut the two must be equal.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[before + 2 * i + 1], lines[before + 2 * i]) << i;
        EXPECT_EQ(calls[i], cases[i].Calls) << i;
    }
}

// Built lines count as lines: a run of them across roll-overs fills each file with as many lines as
// written texts would, loses none and keeps their order.
TEST_F(TraceLogTest, BuiltLinesRollOverAsWrittenOnes) {
    auto log = Make();
    log->SetMaxLines(1000);
    ASSERT_TRUE(log->StartLogging());
    constexpr int kLines = 2500;
    for (int i = 0; i < kLines; ++i) {
        TBuiltText built{QStringLiteral("\"Built\",\"%1\"").arg(i).toUtf8()};
        log->WriteLine(&BuildText, &built);
    }
    log->StopLogging(false);

    const QStringList files = LogFiles();
    ASSERT_EQ(files.size(), 3);
    // Runs on across the files, so a line lost, repeated or out of order at a roll-over shows at
    // once.
    int next = 0;
    for (int f = 0; f < files.size(); ++f) {
        const QStringList texts = Texts(LogsFolder() + files[f]);
        EXPECT_EQ(texts.value(0), Header());
        int counted = 0;
        for (const QString& text : texts) {
            if (!text.startsWith(QLatin1String("\"Built\""))) continue;
            EXPECT_EQ(text, QStringLiteral("\"Built\",\"%1\"").arg(next)) << files[f].toStdString();
            ++next;
            ++counted;
        }
        // The first file also counts the start's four setting lines; a full file ends with the roll-over
        // line.
        const int expected[] = {999 - 4, 999, kLines - (999 - 4) - 999};
        // The 2500 lines split into 995, 999 and 506.
        EXPECT_EQ(counted, expected[f]) << files[f].toStdString();
        if (f < 2) {
            EXPECT_TRUE(texts.last().startsWith(QLatin1String("\"Max no. of lines per file reached.")));
        }
    }
    EXPECT_EQ(next, kLines);
}

// Texts go to the file as UTF-8 whatever they begin or end with: ASCII alone, two-, three- and four-byte
// characters (a surrogate pair) at the start, in the middle and at the end, and a NUL character.
TEST_F(TraceLogTest, LinesAreWrittenAsUtf8) {
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    // The expected bytes are spelled out, which keeps the check independent of Qt's own encoder.
    const struct {
        QString Text;
        QByteArray Bytes;
    } cases[] = {
        {QStringLiteral("\"plain\",\"ASCII only\""), "\"plain\",\"ASCII only\""},
        {QString::fromUtf16(u"\"Chlo\u00e9 Dubois\",\"\u20ac 5\""),
         "\"Chlo\xC3\xA9 Dubois\",\"\xE2\x82\xAC 5\""},
        {QString::fromUtf16(u"\u00e9\"first\""), "\xC3\xA9\"first\""},
        {QString::fromUtf16(u"\"last\"\U0001F600"), "\"last\"\xF0\x9F\x98\x80"},
        {QString::fromUtf16(u"\"\u65e5\u672c\",\"mixed \u00e9 and \U0001F600 ok\""),
         "\"\xE6\x97\xA5\xE6\x9C\xAC\",\"mixed \xC3\xA9 and \xF0\x9F\x98\x80 ok\""},
        {QString::fromUtf16(u"\"tab\tkept\""), "\"tab\tkept\""},
        // Longer than a line made on the stack.
        {QStringLiteral("\"long\",\"") + QString(3000, QLatin1Char('x')) + QLatin1Char('"'),
         "\"long\",\"" + QByteArray(3000, 'x') + '"'},
    };
    for (const auto& c : cases)
        log->WriteLine(c.Text);
    log->StopLogging(false);

    QByteArray content = testsupport::ReadFile(log->LogFileName());
    for (const auto& c : cases) {
        // The quote and comma in front are the end of the thread id in the stamp. With the line
        // end behind, they pin the text at both ends, so an extra byte on either side fails.
        const QByteArray line = "\"," + c.Bytes + "\r\n";
        EXPECT_TRUE(content.contains(line)) << c.Bytes.toHex().toStdString();
    }
}

// Text from a peer ends up in lines: no character of it may end the line, start a forged one or drive
// the terminal it is shown in. Each such character is written as an escape, on the line it came with.
TEST_F(TraceLogTest, ControlCharactersOfATextAreEscapedOnItsOwnLine) {
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    const struct {
        QString Text;
        QByteArray Bytes;
    } cases[] = {
        {QStringLiteral("\"peer\",\"a\r\n01/01/70 00:00:00.000->\"T:1\",\"Logging Started\"\""),
         R"("peer","a\r\n01/01/70 00:00:00.000->"T:1","Logging Started"")"},
        {QStringLiteral("\"peer\",\"\x1B[2J\x1B]0;title\x07"
                        "bell\x7F\""),
         R"("peer","\x1B[2J\x1B]0;title\x07bell\x7F")"},
        {QString::fromUtf16(u"\"nul\u0000inside\"", 12), R"("nul\x00inside")"},
        {QString::fromUtf16(u"\u00e9\u0085next\u2028line\u2029para\u009B"),
         "\xC3\xA9\\u0085next\\u2028line\\u2029para\\u009B"},
        {QString::fromUtf16(u"\U0001F600\n\U0001F600"), "\xF0\x9F\x98\x80\\n\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        log->WriteLine(c.Text);
    log->WriteLine(QStringLiteral("\"after\""));
    log->StopLogging(false);

    const QStringList lines = Lines(log->LogFileName());
    QByteArray content = testsupport::ReadFile(log->LogFileName());
    int at = -1;
    // The line "after" stands right behind the cases, so going back by their number gives the
    // first of them. A text that had broken into two lines would shift this and fail the matches
    // below.
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[i].endsWith(QLatin1String("\"after\""))) at = i - int(std::size(cases));
    ASSERT_GE(at, 0);
    for (const auto& c : cases) {
        // Whole and stamped: the line is the text, escaped, and nothing else.
        const auto m = kStamped.match(lines[at++]);
        ASSERT_TRUE(m.hasMatch()) << c.Bytes.toStdString();
        EXPECT_EQ(m.captured(2).toUtf8(), c.Bytes);
    }
    // Looks at the raw bytes of the whole file, not just at the lines of the cases.
    EXPECT_FALSE(content.contains('\x1B'));
    EXPECT_FALSE(content.contains(QByteArray(1, '\0')));
}

// Plain ASCII lines are taken a character to a byte, a block at a time; one other character, wherever it
// stands (first, last, either side of a block's edge, in the part after the last whole block), sends the
// line the long way. Each line is in the file as soon as its write returns.
TEST_F(TraceLogTest, OneCharacterBeyondPlainAsciiIsFoundWhereverItStands) {
    auto log = Make();
    ASSERT_TRUE(log->StartLogging());
    // Good for the whole test: fewer than 300 lines are written, far below the default limit of
    // 10000.
    const QString path = log->LogFileName();
    // The two arrays go together: written[k] is what the file holds for others[k].
    const char16_t others[] = {u'\u00e9', u'\n', u'\x1B', u'\x7F', u'\u2028'};
    const QByteArray written[] = {"\xC3\xA9", "\\n", "\\x1B", "\\x7F", "\\u2028"};
    // The lengths lie just below, at and above 16 and 32, and at 1024 and 1025, on either side of
    // the room on the stack.
    for (const int length : {1, 15, 16, 17, 31, 32, 33, 47, 1024, 1025}) {
        // Short lengths name a place more than once; for length 1 all three are 0. That costs a
        // repeat and nothing else.
        std::vector<int> places{0, length - 1, length / 2};
        for (const int edge : {15, 16, 31, 32})
            if (edge < length) places.push_back(edge);
        for (const int at : places) {
            for (size_t k = 0; k < std::size(others); ++k) {
                QString text(length, QLatin1Char('a'));
                // Letters in turn instead of one repeated letter, so a block copied to the wrong
                // place is noticed.
                for (int i = 0; i < length; ++i)
                    text[i] = QLatin1Char(char('a' + i % 26));
                // Taken before the odd character goes in, because Latin-1 has no form for some of
                // them. One byte is then replaced by the one to six bytes that stand for it in the
                // file.
                QByteArray bytes = text.toLatin1();
                text[at] = QChar(others[k]);
                bytes.replace(at, 1, written[k]);
                log->WriteLine(text);
                const QByteArray content = testsupport::ReadFile(path);
                ASSERT_TRUE(content.endsWith("\"," + bytes + "\r\n"))
                    << "length " << length << " at " << at << " character " << k;
            }
        }
        // And the same length all plain.
        QString plain(length, QLatin1Char('~'));
        // Both ends of what counts as plain: the tab is a control character that is kept, and ~ is
        // the last one before 7F, which is escaped.
        plain[0] = QLatin1Char('\t');
        log->WriteLine(plain);
        ASSERT_TRUE(testsupport::ReadFile(path).endsWith("\"," + plain.toLatin1() + "\r\n")) << length;
    }
    log->StopLogging(false);
}

TEST_F(TraceLogTest, WriteAfterStopIsDropped) {
    auto log = Make();
    log->WriteLine("\"before start\""); // nothing open: dropped
    ASSERT_TRUE(log->StartLogging());
    log->StopLogging(false);
    // The file as the stop left it. Neither the late line nor the second stop may change a byte,
    // so there is no second stop line either.
    const QByteArray closed = testsupport::ReadFile(log->LogFileName());
    log->WriteLine("\"after stop\"");
    log->StopLogging(true);
    EXPECT_EQ(testsupport::ReadFile(log->LogFileName()), closed);
    EXPECT_FALSE(closed.contains("before start"));
}

} // namespace
