/*
 * Checks a set of general helpers, mostly by running tables of inputs against expected results:
 * splitting text into fields, paths, byte sizes, markup detection, collation, version values,
 * saving images and placing windows. Output arguments are often preloaded with "stale", so a
 * helper that leaves them untouched fails. The collation tests change Qt's default locale, which
 * the whole process shares, so each saves it first and restores it at the end. They use only
 * EXPECT checks, which carry on after a failure, so the restoring line is still reached. A
 * QApplication must exist before these tests run, because they ask for the program's path and the
 * primary screen and create a widget.
 */
#include "core/CommonGenproc.h"
#include "BuildFolders.h"
#include "TesmaraVersion.h"
#include "TestSupport.h"
#include "core/Exception.h"
#include "core/gui/CommonGenprocWindows.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Empty text has no fields at all, yet a delimiter at either end adds an empty one: "a,b," counts
// 3 and its field 2 is "". Blanks around a field are trimmed, so field 1 of " a , b ,c " is "b".
TEST(GeneralProcedures, Fields) {
    struct Case {
        const char* text;
        char delimiter;
        int count;
        // Zero-based. An index outside the text, whether -1 or 1 for the single field "alone",
        // gives an empty field and no error.
        int index;
        const char* field;
    } cases[] = {
        {"", ',', 0, 0, ""},
        {"alone", ',', 1, 0, "alone"},
        {"alone", ',', 1, 1, ""},
        {",first empty", ',', 2, 0, ""},
        {",first empty", ',', 2, 1, "first empty"},
        {" a , b ,c ", ',', 3, 1, "b"},
        {"a,b,", ',', 3, 2, ""},
        {"a;b;c", ';', 3, 2, "c"},
        {"a;b;c", ';', 3, -1, ""},
    };
    // An empty result alone can't tell an empty field from an absent one; the count checked beside
    // it does.
    for (const auto& c : cases) {
        EXPECT_EQ(GP_GetFieldCount(c.text, c.delimiter), c.count) << c.text;
        EXPECT_EQ(GP_GetField(c.text, c.delimiter, c.index), QString(c.field)) << c.text << " #" << c.index;
    }
}

// A leading slash makes an empty field 0, which counts like the others. "/opt/quorvel/tesmara/bin"
// splits into "", "opt", "quorvel", "tesmara" and "bin", so n = 2 keeps the first three and joins
// them as "/opt/quorvel".
TEST(GeneralProcedures, LeadingFields) {
    struct Case {
        const char* text;
        // The index of the last field kept, not a count: 0 still keeps one field, and a number
        // past the end keeps them all.
        int n;
        const char* leading;
    } cases[] = {
        {"/opt/quorvel/tesmara/bin", 2, "/opt/quorvel"},
        {"/opt/quorvel/tesmara/bin", 3, "/opt/quorvel/tesmara"},
        {" a / b /c", 1, "a/b"},
        {"a/b", 5, "a/b"},
        {"a/b", 0, "a"},
        {"", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_GetLeadingFields(c.text, '/', c.n), QString(c.leading)) << c.text;
}

// A bare name, "./" and "../" are resolved against the program's own folder, not the current
// directory. A path such as "tools/Gathrel", with a folder but no leading dot, comes back
// unchanged, as does an absolute one.
TEST(GeneralProcedures, ResolveRelativePath) {
    const QString folder = QCoreApplication::applicationDirPath();
    QDir up(folder);
    // Moves this QDir to the parent, while the string in folder keeps the program's folder for the
    // other rows.
    up.cdUp();
    struct Case {
        QString in, out;
    } cases[] = {
        {"Gathrel", folder + "/Gathrel"},
        {"./Gathrel", folder + "/Gathrel"},
        {"./tools/Gathrel", folder + "/tools/Gathrel"},
        {"../Gathrel", up.absolutePath() + "/Gathrel"},
        {"../../Gathrel", up.absolutePath() + "/../Gathrel"}, // one step up only
        {"tools/Gathrel", "tools/Gathrel"},
        {"/usr/bin/Gathrel", "/usr/bin/Gathrel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_ResolveRelativePath(c.in), c.out) << c.in.toStdString();
}

// The number fills four characters, padded on the left, so sizes line up in a column. The unit is
// chosen from the exact count before rounding: 1048575 is one byte short of a megabyte, so it
// stays in KB and rounds up to "1024 KB".
TEST(GeneralProcedures, FormatByteSize) {
    struct Case {
        int64_t count;
        const char* text;
    } cases[] = {
        {0, "   0"},          {512, " 512"},
        {1023, "1023"},       {1024, "   1 KB"},
        {1536, "   2 KB"},    {2560, "   3 KB"}, // halves round up
        {1048575, "1024 KB"}, {1048576, " 1.0 MB"},
        {1572864, " 1.5 MB"}, {1073741824, "1.00 GB"},
        {-1, "2.00 GB"},      {5LL * 1024 * 1024 * 1024 * 1024, "5.00 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_FormatByteSize(c.count), QString(c.text)) << c.count;
}

// The reported pair is the matched opening plus, where there is one, the character that decided
// it, in lower case: "%3Cimg" gives "%3ci". A "<" followed by a blank is plain text, as is an "&"
// in "R&D".
TEST(GeneralProcedures, ContainsMarkup) {
    struct Case {
        const char* text;
        // True when the helper is expected to report markup.
        bool fails;
        const char* pair;
    } cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"Smith & Sons", false, ""},
        {"<b>bold</b>", true, "<b"},
        {"a < b and <script>", false, ""}, // only the first "<" counts
        {"</div>", true, "</"},
        {"<!-- x -->", true, "<!"},
        {"<?php", true, "<?"},
        {"%3Cimg", true, "%3ci"},
        {"&LTsvg", true, "&lts"},
        {"&#60;", true, "&#"},
        {"%26#60;", true, "%26#"},
        {"R&D", false, ""},
        {"x < 3", false, ""},
    };
    for (const auto& c : cases) {
        // Text without markup must clear the pair, not just leave it alone.
        QString pair = "stale";
        EXPECT_EQ(GP_ContainsMarkup(c.text, pair), c.fails) << c.text;
        EXPECT_EQ(pair, QString(c.pair)) << c.text;
    }
}

TEST(GeneralProcedures, SmallTextHelpers) {
    // A null character answers two cases alike: the searched text ends the string, or it doesn't
    // occur at all. Callers can't tell them apart from the result.
    EXPECT_EQ(GP_GetCharAfter("ab", "xxabc"), QChar('c'));
    EXPECT_EQ(GP_GetCharAfter("ab", "xxab"), QChar(0));
    EXPECT_EQ(GP_GetCharAfter("zz", "xxab"), QChar(0));
    // The second argument is a set of single characters, not a substring; each of them is removed
    // wherever it stands.
    EXPECT_EQ(GP_RemoveChars("(01) 234-567", "()- "), "01234567");
    EXPECT_EQ(GP_RemoveChars("abc", ""), "abc");
    EXPECT_EQ(GP_CompareTextIgnoreCase("abc", "ABC"), 0);
    // The comparers' results are checked as exactly -1, 0 or 1, not merely by sign.
    EXPECT_EQ(GP_CompareTextIgnoreCase("abc", "abd"), -1);
    EXPECT_EQ(GP_CompareTextIgnoreCase("B", "a"), 1);
    EXPECT_EQ(GP_GetTrueFalseStr(true), "True");
    EXPECT_EQ(GP_GetTrueFalseStr(false), "False");
}

// Both comparers collate in the default locale in force at each call, ignoring case or not.
TEST(GeneralProcedures, TextComparersCollateInTheDefaultLocaleOfTheCall) {
    struct Case {
        int (*Compare)(const QString&, const QString&);
        const char* A;
        const char* B;
        int English; // sign under English (United Kingdom)
        int Swedish; // sign under Swedish, where "ä" sorts after "z"
    };
    const Case cases[] = {
        {&GP_CompareTextIgnoreCase, "\u00e4", "z", -1, 1},
        {&GP_CompareTextCaseSensitive, "\u00e4", "z", -1, 1},
        {&GP_CompareTextIgnoreCase, "abc", "ABC", 0, 0},
        {&GP_CompareTextCaseSensitive, "abc", "ABC", -1, -1},
        {&GP_CompareTextIgnoreCase, "apple", "Banana", -1, -1},
        {&GP_CompareTextCaseSensitive, "same", "same", 0, 0},
    };
    // A default-constructed QLocale is a copy of the current default, so this holds the value to
    // put back.
    const QLocale saved;
    for (const Case& c : cases) {
        // The default switches twice for each row, so a comparer that kept the collator of an
        // earlier call would fail on "ä" against "z".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(c.Compare(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.English) << c.A << " " << c.B;
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        EXPECT_EQ(c.Compare(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Swedish) << c.A << " " << c.B;
    }
    QLocale::setDefault(saved);
}

// Texts that differ first at two digits, or where one continues the other with digits (numbers and the
// server's references), are ordered without the collator: the order must be the collator's in every locale,
// whatever the text before the digits (letters of a contraction, accents, blanks) and either case.
TEST(GeneralProcedures, TextsDecidedByDigitsOrderAsEveryLocaleCollates) {
    // Digits compare one by one, not as numbers: "200005" sorts after "1632000005" because 2 is
    // greater than 1, and "x9" after "x10". Rows such as "c1" with "ch1" and "CONT000123" with
    // "CONS000123" first differ where a letter is involved; they lie outside the digit rule and
    // must match the collator all the same.
    const char* const pairs[][2] = {{"200005", "1632000005"},
                                    {"1632000005", "1632000015"},
                                    {"07700 000123", "07700 000124"},
                                    {"07700 000123", "200000"},
                                    {"123", "1234"},
                                    {"", "0"},
                                    {"CON000123", "CON000124"},
                                    {"NUM000010", "NUM000009"},
                                    {"con000123", "CON000124"},
                                    {"ch1", "ch2"},
                                    {"ch", "ch2"},
                                    {"c1", "ch1"},
                                    {"\u00c41", "\u00c42"},
                                    {"\u00e5 9", "\u00e5 10"},
                                    {"+44 20 1", "+44 20 10"},
                                    {"x9", "x10"},
                                    {"ab", "ab"},
                                    {"K0", "K"},
                                    // Differing inside, just after and well past a head of four characters.
                                    {"ABC5DEFG", "ABC6DEFG"},
                                    {"ABCD5", "ABCD6"},
                                    {"ABCDEFGH", "ABCDEFGH1"},
                                    {"CONT000123", "CONS000123"}};
    const QLocale saved;
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::Swedish, QLocale::Sweden),
          QLocale(QLocale::Czech, QLocale::CzechRepublic), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::Danish, QLocale::Denmark), QLocale(QLocale::Japanese, QLocale::Japan),
          QLocale(QLocale::Thai, QLocale::Thailand), QLocale::c()}) {
        QLocale::setDefault(locale);
        for (const Qt::CaseSensitivity sensitivity : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
            // The reference order, built afresh for each locale and case setting. Its numeric mode
            // stays off, as is Qt's default, so it too takes digits singly.
            QCollator collator(locale);
            collator.setCaseSensitivity(sensitivity);
            const auto compare =
                sensitivity == Qt::CaseSensitive ? &GP_CompareTextCaseSensitive : &GP_CompareTextIgnoreCase;
            for (const auto& pair : pairs) {
                const QString a = QString::fromUtf8(pair[0]);
                const QString b = QString::fromUtf8(pair[1]);
                // QCollator promises only the sign of its result, while the comparers return -1, 0
                // or 1, so the collator's answer is reduced before comparing.
                const auto sign = [](int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); };
                EXPECT_EQ(compare(a, b), sign(collator.compare(a, b)))
                    << locale.name().toStdString() << " " << pair[0] << " " << pair[1] << " " << sensitivity;
                // The swapped order is checked too, since a shortcut that handles only the shorter
                // or smaller text on the left would pass one way and fail the other.
                EXPECT_EQ(compare(b, a), sign(collator.compare(b, a)))
                    << locale.name().toStdString() << " " << pair[1] << " " << pair[0] << " " << sensitivity;
            }
        }
    }
    QLocale::setDefault(saved);
}

// A collation scope keeps, on its own thread only, the locale in force when the outermost one began; each
// new scope and every comparison outside one take the default locale again.
TEST(GeneralProcedures, ACollationScopeKeepsItsThreadsLocaleUntilItEnds) {
    const QString aUmlaut = QString::fromUtf8("\u00e4");
    // Runs both comparers, so a scope that held for only one of them would show up as a mixed
    // pair.
    const auto order = [&aUmlaut] {
        return std::pair(GP_CompareTextIgnoreCase(aUmlaut, "z"), GP_CompareTextCaseSensitive(aUmlaut, "z"));
    };
    const std::pair english(-1, -1);
    const std::pair swedish(1, 1); // "ä" after "z"
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(order(), english);
    {
        const TCollationScope outer;
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        EXPECT_EQ(order(), english);
        {
            // Begun while the default is Swedish, but nested, so it must keep the outer scope's
            // English; its end must not release that locale either.
            const TCollationScope inner;
            EXPECT_EQ(order(), english);
        }
        EXPECT_EQ(order(), english) << "the outer scope still holds";
        std::pair<int, int> otherThread;
        // The new thread has no scope of its own and therefore sees the Swedish default. Joining
        // at once makes the result complete before it is read.
        std::thread([&] { otherThread = order(); }).join();
        EXPECT_EQ(otherThread, swedish);
    }
    EXPECT_EQ(order(), swedish);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    {
        // The last comparison outside a scope ran under Swedish, so this scope must pick up the
        // changed default at its start.
        const TCollationScope scope;
        EXPECT_EQ(order(), english);
    }
    QLocale::setDefault(saved);
}

// Every value an about box or a log header asks for, of the program and of a library with values of its
// own: the file's description and version, the product's name and version, and the maker's legal notice.
TEST(GeneralProcedures, VersionValuesAnswerEveryKeyForTheirOwnModule) {
    const char* const legalNotice = "Copyright (C) Quorvel. All rights reserved.";
    struct Expected {
        const char* Key;
        QString Program;
        QString Module;
    };
    // Keys are case-sensitive: "fileversion" is as unknown as "NoSuchKey", and both give an empty
    // text. The module's file version differs from the program's, which shows whose values were
    // answered.
    const Expected table[] = {
        {"FileDescription", TESMARA_FILE_DESCRIPTION, "Version Test Module"},
        {"FileVersion", TESMARA_FILE_VERSION, "2.3.4.5"},
        {"ProductName", TESMARA_PRODUCT_NAME, "Version Test Product"},
        {"ProductVersion", TESMARA_FILE_VERSION, TESMARA_FILE_VERSION},
        {"LegalCopyright", legalNotice, legalNotice},
        {"NoSuchKey", "", ""},
        {"fileversion", "", ""},
    };
    QLibrary module(testsupport::BuildPath(QStringLiteral(VERSION_MODULE_FAKE_PATH)));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    // The symbol is looked up by name at run time, so the compiler can't check this signature; it
    // must be kept in step with the function the module exports.
    const auto moduleValue =
        reinterpret_cast<const char* (*)(const char*)>(module.resolve("ModuleVersionValue"));
    ASSERT_NE(moduleValue, nullptr);
    for (const Expected& row : table) {
        SCOPED_TRACE(row.Key);
        EXPECT_EQ(GP_GetModuleVersionValue(row.Key), row.Program);
        EXPECT_EQ(QString::fromUtf8(moduleValue(row.Key)), row.Module);
    }
    // The function pointer is dead after this, so the module may be unloaded only once the loop
    // has finished with it.
    EXPECT_TRUE(module.unload());
}

TEST(GeneralProcedures, VersionValuesAndComputerName) {
    EXPECT_EQ(GP_GetFileVersionValue(QCoreApplication::applicationFilePath(), "FileVersion"),
              TESMARA_FILE_VERSION);
    // An existing program that carries no such version value gives an empty text, not an error.
    EXPECT_EQ(GP_GetFileVersionValue("/bin/sh", "FileVersion"), "");

    testsupport::ScopedEnv env;
    // Cleared first, because a value inherited from the surrounding environment would take
    // precedence over the host name, as the second half shows.
    env.Unset("COMPUTERNAME");
    EXPECT_EQ(GP_GetComputerName(), QSysInfo::machineHostName());
    env.Set("COMPUTERNAME", "DESK-07");
    EXPECT_EQ(GP_GetComputerName(), "DESK-07");
}

TEST(GeneralProcedures, SaveBitmapToFile) {
    QTemporaryDir dir;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QString file = dir.filePath("shot.bmp");
    GP_SaveBitmapToFile(&image, file);
    EXPECT_TRUE(testsupport::ReadFile(file).startsWith("BM"));
    QImage back(file, "BMP");
    // Stops the test on a size mismatch, since reading pixel (2, 1) of an empty or smaller image
    // would be out of range.
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(2, 1), image.pixel(2, 1));
    // A null image is quietly ignored and leaves no file, whereas a file that can't be written
    // throws.
    EXPECT_NO_THROW(GP_SaveBitmapToFile(nullptr, dir.filePath("none.bmp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.bmp")));
    EXPECT_THROW(GP_SaveBitmapToFile(&image, dir.filePath("no/such/folder/shot.bmp")), Exception);
}

TEST(GeneralProcedures, FitFormToWorkArea) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget form;
    struct Case {
        // QRect::right() is left + width - 1. If the area's right is 1919, a form 100 wide is
        // moved to left 1819 and ends at 1918. Its size never changes, only its position.
        QRect in;
        QPoint topLeft;
    } cases[] = {
        {QRect(area.left() + 10, area.top() + 20, 100, 50), QPoint(area.left() + 10, area.top() + 20)},
        {QRect(area.left() - 30, area.top() - 40, 100, 50), area.topLeft()},
        // Pushed back so that it ends one pixel inside the right and bottom edges.
        {QRect(area.right() - 10, area.bottom() - 10, 100, 50),
         QPoint(area.right() - 100, area.bottom() - 50)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GP_FitFormToWorkArea(&form, c.in), screen);
        EXPECT_EQ(form.geometry(), QRect(c.topLeft, c.in.size()));
    }
}

TEST(GeneralProcedures, SystemErrorTextAndMiddleEast) {
    EXPECT_FALSE(GP_GetSystemErrorText(ENOENT).isEmpty());
    QString error = "stale";
    GP_SetupCorrectMiddleEast(error);
    EXPECT_EQ(error, "");
    // The expectation comes from the system locale, not from the default one that other tests here
    // replace.
    EXPECT_EQ(GP_IsMiddleEast(), QLocale::system().textDirection() == Qt::RightToLeft);
}

} // namespace
