/*
 * Checks the translation tables of forms and the dispatcher that switches their language. A file
 * is parsed into one table per form, a translator looks texts up in its table by the active
 * language, and a dispatcher passes a change of language or a loaded file on to the translators
 * linked to it. Languages are numbered from 1, and the first one serves as the fallback. Links are
 * plain pointers in both directions, so the tests also destroy either end first.
 */
#include "platform/Translation.h"
#include "TestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using platform::TLanguageDispatcher;
using platform::TTranslationData;
using platform::TTranslationFile;
using platform::TTranslator;

namespace {

// Kept as a string of its own and joined with +, because a hex escape takes in the hex digits that
// follow: written in one literal, the E of English would become part of it.
const QString kSOH = QStringLiteral("\x01");

const QStringList kNames = {"English", "French", "German"};

// Puts every row into the strings section. The texts stand in language order, the first for
// language 1.
TTranslationData Table(std::initializer_list<std::pair<QString, QStringList>> rows) {
    TTranslationData data;
    for (const auto& [name, texts] : rows)
        data.SetRow(platform::kStringsSection, name, texts);
    return data;
}

TEST(TranslationFile, ParsesRowsExactly) {
    const QString text = "Languages" + kSOH + "English" + kSOH + "German" + kSOH +
                         "\r\n"
                         "[TFormA]\r\n"
                         "stCaptions_Unicode\r\n"
                         "Button1" +
                         kSOH + "OK" + kSOH + "Gut" + kSOH +
                         "\r\n"
                         "stStrings_Unicode\n" // a bare LF ends a line too
                         "strA" +
                         kSOH + " lead and trail " + kSOH + kSOH +
                         "\r\n"
                         "strB" +
                         kSOH + "Say \"%s\"  twice|*.x" + kSOH + "Sag %s" + kSOH +
                         "\r\n"
                         "strNoFinalDelimiter" +
                         kSOH + "one" + kSOH +
                         "zwei\r\n"
                         "not a row\r\n"
                         "[TFormB]\r\n"
                         "stStrings_Unicode\r\n"
                         "strA" +
                         kSOH + "B's" + kSOH + kSOH + "\r\n";
    // The input mixes both line ends, rows with and without a final delimiter, and two forms that
    // use the same row name.
    const TTranslationFile file = TTranslationFile::Parse(text);
    // The leading word Languages marks the line and is not itself a language.
    EXPECT_EQ(file.LanguageNames, QStringList({"English", "German"}));
    ASSERT_EQ(file.Forms.size(), 2);
    const TTranslationData& a = file.Forms["TFormA"];
    EXPECT_EQ(a.Row("stCaptions_Unicode", "Button1"), QStringList({"OK", "Gut"}));
    // Blanks around a text are kept, and the delimiter closes each field: two delimiters in a row
    // give one empty text, and the last one adds nothing after it.
    EXPECT_EQ(a.Row(platform::kStringsSection, "strA"), QStringList({" lead and trail ", ""}));
    EXPECT_EQ(a.Row(platform::kStringsSection, "strB"), QStringList({"Say \"%s\"  twice|*.x", "Sag %s"}));
    // The end of the line closes the last field just as a delimiter would, so this row also has
    // two texts.
    EXPECT_EQ(a.Row(platform::kStringsSection, "strNoFinalDelimiter"), QStringList({"one", "zwei"}));
    EXPECT_EQ(a.RowNames(platform::kStringsSection), QStringList({"strA", "strB", "strNoFinalDelimiter"}));
    // A line with no delimiter that is neither a section nor a form header makes no row and does
    // not stop the parse: TFormB follows it.
    EXPECT_FALSE(a.HasRow(platform::kStringsSection, "not a row"));
    // The rows belong to their form, so this strA does not overwrite the one in TFormA.
    EXPECT_EQ(file.Forms["TFormB"].Row(platform::kStringsSection, "strA"), QStringList({"B's", ""}));

    // Written out and read back, nothing changes; UTF-16 with a byte-order mark reads the same.
    const TTranslationFile again = TTranslationFile::Parse(file.ToText());
    EXPECT_EQ(again.LanguageNames, file.LanguageNames);
    EXPECT_EQ(again.Forms["TFormA"].Row(platform::kStringsSection, "strA"),
              QStringList({" lead and trail ", ""}));
    // The byte-order mark is what lets FromBytes tell UTF-16 from the UTF-8 used elsewhere.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide =
        utf16(QString("[F]\r\nstStrings_Unicode\r\nstrX" + kSOH + "Über " + kSOH + "\r\n"));
    EXPECT_EQ(TTranslationFile::FromBytes(wide).Forms["F"].Row(platform::kStringsSection, "strX"),
              QStringList({"Über "}));
}

TEST(Translator, LookupFallsBackToLanguageOne) {
    TLanguageDispatcher dispatcher(kNames);
    // Three shapes of row: one text per language, empty texts, and a list shorter than the number
    // of languages. An empty and an absent text both fall back to language 1, while an unknown key
    // gives an empty string.
    TTranslator t(
        "TForm", kNames,
        Table({{"strBoth", {"Yes", "Oui", "Ja"}}, {"strEnglish", {"Only", "", ""}}, {"strShort", {"S"}}}));
    t.SetLangDispatcher(&dispatcher);
    const struct {
        int Language;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {1, "strBoth", "Yes"}, {2, "strBoth", "Oui"}, {3, "strBoth", "Ja"},  {3, "strEnglish", "Only"},
        {3, "strShort", "S"},  {3, "strMissing", ""}, {1, "strMissing", ""},
    };
    for (const auto& c : cases) {
        // The translator is not touched between cases; it follows the dispatcher it is linked to.
        dispatcher.SetActiveLanguage(c.Language);
        EXPECT_EQ(t.GetText(c.Key), c.Expected) << c.Key << " in " << c.Language;
    }
}

TEST(LanguageDispatcher, ChangeNotifiesEveryLinkedComponentOnce) {
    TLanguageDispatcher dispatcher(kNames);
    TTranslator a("TFormA", kNames, {});
    TTranslator b("TFormB", kNames, {});
    int aCalls = 0, bCalls = 0;
    a.OnChangeLanguage = [&](TTranslator* sender) {
        EXPECT_EQ(sender, &a);
        // The new language must be in place on both sides before the event is raised, since
        // handlers fetch their texts at that moment.
        EXPECT_EQ(sender->ActiveLanguage(), dispatcher.ActiveLanguage());
        ++aCalls;
    };
    b.OnChangeLanguage = [&](TTranslator*) { ++bCalls; };
    a.SetLangDispatcher(&dispatcher);
    b.SetLangDispatcher(&dispatcher);

    dispatcher.SetActiveLanguage(2);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 1);
    dispatcher.SetActiveLanguage(2); // same index: nothing
    dispatcher.SetActiveLanguage(0); // out of range: nothing
    dispatcher.SetActiveLanguage(4);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(dispatcher.ActiveLanguage(), 2);

    // A component linked later adopts the active language without an event.
    TTranslator late("TLate", {"X"}, {});
    int lateCalls = 0;
    late.OnChangeLanguage = [&](TTranslator*) { ++lateCalls; };
    late.SetLangDispatcher(&dispatcher);
    EXPECT_EQ(late.ActiveLanguage(), 2);
    // The translator was built with the single name X; linking replaces its names with those of
    // the dispatcher.
    EXPECT_EQ(late.LanguageNames(), kNames);
    EXPECT_EQ(lateCalls, 0);
    b.SetLangDispatcher(nullptr);
    dispatcher.SetActiveLanguage(3);
    // Once unlinked, b stays at the one call it had, while late receives its first.
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(lateCalls, 1);
}

TEST(LanguageDispatcher, ComponentsFreedDuringAChangeAreSkipped) {
    TLanguageDispatcher dispatcher(kNames);
    auto first = std::make_unique<TTranslator>("TFirst", kNames, TTranslationData{});
    auto second = std::make_unique<TTranslator>("TSecond", kNames, TTranslationData{});
    int secondCalls = 0;
    // The first handler destroys a translator that the dispatcher has yet to notify. A walk over a
    // list of plain pointers copied beforehand would go on to call into freed memory.
    first->OnChangeLanguage = [&](TTranslator*) { second.reset(); };
    second->OnChangeLanguage = [&](TTranslator*) { ++secondCalls; };
    first->SetLangDispatcher(&dispatcher);
    second->SetLangDispatcher(&dispatcher);
    dispatcher.SetActiveLanguage(3);
    EXPECT_EQ(secondCalls, 0);
    // A translator takes itself out of the dispatcher's list when it is destroyed, so only the
    // first is left.
    EXPECT_EQ(dispatcher.Components().size(), 1u);

    // A dispatcher freed first leaves its components unlinked.
    auto own = std::make_unique<TLanguageDispatcher>(kNames);
    // Linking to another dispatcher moves the translator, and from here its fate depends on the
    // second one.
    first->SetLangDispatcher(own.get());
    own.reset();
    EXPECT_EQ(first->LangDispatcher(), nullptr);
}

TEST(LanguageDispatcher, LoadsATranslationsFileForLinkedAndLaterComponents) {
    QTemporaryDir dir;
    const QString path = dir.filePath("app.sib");
    // The file leaves out two things on purpose: the row strOld of TFormA and the whole form
    // TNotInFile. It also offers two languages where the dispatcher starts with three.
    testsupport::WriteFile(path, QString("Languages" + kSOH + "English" + kSOH + "Deutsch" + kSOH +
                                         "\r\n"
                                         "[TFormA]\r\nstStrings_Unicode\r\n"
                                         "strA" +
                                         kSOH + "From file" + kSOH + "Aus Datei" + kSOH +
                                         "\r\n"
                                         "[TLater]\r\nstStrings_Unicode\r\n"
                                         "strL" +
                                         kSOH + "Later" + kSOH + "Später" + kSOH + "\r\n")
                                     .toUtf8());

    TLanguageDispatcher dispatcher(kNames);
    // Language 3 is valid now but will have no counterpart in the file, which forces a new choice
    // on loading.
    dispatcher.SetActiveLanguage(3);
    TTranslator a("TFormA", kNames, Table({{"strA", {"Built in", "", ""}}, {"strOld", {"Old", "", ""}}}));
    TTranslator absent("TNotInFile", kNames, Table({{"strN", {"Kept", "", ""}}}));
    a.SetLangDispatcher(&dispatcher);
    absent.SetLangDispatcher(&dispatcher);

    dispatcher.SetFileName(dir.filePath("missing.sib"));
    EXPECT_FALSE(dispatcher.LoadAllFromFile());
    // A load that fails must leave the built-in texts as they were.
    EXPECT_EQ(a.GetText("strA"), "Built in");

    dispatcher.SetFileName(path);
    ASSERT_TRUE(dispatcher.LoadAllFromFile());
    EXPECT_EQ(dispatcher.LangNames(), QStringList({"English", "Deutsch"}));
    EXPECT_EQ(dispatcher.ActiveLanguage(), 1) << "language 3 no longer exists";
    EXPECT_EQ(a.GetText("strA"), "From file");
    EXPECT_EQ(a.GetText("strOld"), "") << "the file's data replaces the form's";
    // A form the file does not mention keeps its built-in rows.
    EXPECT_EQ(absent.GetText("strN"), "Kept");

    dispatcher.SetActiveLanguage(2);
    EXPECT_EQ(a.GetText("strA"), "Aus Datei");
    TTranslator later("TLater", kNames, Table({{"strL", {"Built in", "", ""}}}));
    // Linking after the load takes the file's texts and names in place of the translator's own.
    // Language 2 is already active, so the German text appears at once.
    later.SetLangDispatcher(&dispatcher);
    EXPECT_EQ(later.GetText("strL"), "Später");
    EXPECT_EQ(later.LanguageNames(), QStringList({"English", "Deutsch"}));
}

} // namespace
