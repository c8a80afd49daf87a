/*
 * Checks the table of console messages, whose keys are each bound to a global string that a form
 * fills in the active language. Creating a form fills the globals, and with a dispatcher attached
 * each language change fills them again. The globals are shared by the whole process and keep
 * their values after a form is freed, so tests that read them create a form of their own first.
 * Languages count from 1 while a row's 21 texts count from 0: German is language 3 and text 2. The
 * built-in table has English only; the file tests write a translations file that takes its place.
 */
#include "core/StringConstants.h"
#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// The sentence as the table stores it; the global adds carriage returns around it when it is
// filled.
const QString kEnglishReason = QStringLiteral("The following error was returned:");

// Keys that have only an English text in the console's tables.
const QStringList kEnglishOnlyKeys = {
    "strMEDIA_PHRASE_DOWNLOAD_ERROR",       "strMODIFY_PHRASES_ERROR",
    "strNO_VOICESERVER_DEVICES_AVAILABLE",  "strPHRASES_TEXT",
    "strUNABLE_TO_PLAY_GREETING_ERROR",     "strVOICEREQUEST_FAILURE_ERROR",
    "strVOICE_PORT_ALLOCATION_ERROR",       "strVOICE_PORT_CONFERENCE_ERROR",
    "strVOICE_PORT_START_CONFERENCE_ERROR", "strVOICE_SERVER_AVAILABLE_MSG",
    "strVOICE_SERVER_NOTIFIED_ONLINE_MSG",  "strVOICE_SERVER_UNAVAILABLE_ERROR"};

// Reads the built-in table and not the global, so the result depends neither on the active
// language nor on a loaded file. value(0) gives an empty string for a row without texts.
QString EnglishOf(const QString& key) {
    return TStringConstantsForm::BuiltInTable().Row(platform::kStringsSection, key).value(0);
}

// Copies the texts the globals hold at this moment, so a later language change does not alter a
// snapshot already taken. The reason text appears here with its padding, unlike in EnglishOf.
std::map<QString, QString> Snapshot() {
    std::map<QString, QString> values;
    for (const auto& b : TStringConstantsForm::Bindings())
        values[QLatin1String(b.Key)] = *b.Text;
    return values;
}

// Turns a position in the list into a language number: German at position 2 gives 3. A name that
// is not listed gives 0, since indexOf returns -1.
int LanguageIndex(const QString& name) {
    return int(TStringConstantsForm::LanguageNames().indexOf(name)) + 1;
}

TEST(MessageTable, KeysAreUniqueAndEachHasAnEnglishRow) {
    const auto bindings = TStringConstantsForm::Bindings();
    // The count is fixed on purpose: adding or removing a message means changing it here and in
    // the checks on the rows and the globals below.
    ASSERT_EQ(bindings.size(), 709u);
    const platform::TTranslationData& table = TStringConstantsForm::BuiltInTable();
    const QStringList rows = table.RowNames(platform::kStringsSection);
    ASSERT_EQ(rows.size(), 709);

    // Two forms are allowed: capitals and digits joined by single underscores, as in
    // strRETRY_X_OF_Y, or "strc" followed by a capital and mixed case, as in strcInvalidCFGSTR.
    const QRegularExpression keyForm("^str(?:[A-Z0-9]+(?:_[A-Z0-9]+)*|c[A-Z][A-Za-z0-9]*)$");
    QSet<QString> seen;
    // Collects addresses, not texts: two keys bound to the same global would leave the set short
    // of 709, even if their texts were the same.
    QSet<const QString*> globals;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const QString key = QLatin1String(bindings[i].Key);
        EXPECT_TRUE(keyForm.match(key).hasMatch()) << key.toStdString();
        EXPECT_FALSE(seen.contains(key)) << key.toStdString();
        seen.insert(key);
        globals.insert(bindings[i].Text);
        EXPECT_EQ(rows[int(i)], key) << "globals follow the table's order";
        const QStringList texts = table.Row(platform::kStringsSection, key);
        // Stops the test here, because the lines below index up to text 20 without checking.
        ASSERT_EQ(texts.size(), 21) << key.toStdString();
        EXPECT_FALSE(texts[0].isEmpty()) << key.toStdString();
        // Texts 1 to 20 belong to languages 2 to 21. They are empty in the built-in table, so
        // those languages show English unless a file supplies them.
        for (int l = 1; l < 21; ++l)
            EXPECT_TRUE(texts[l].isEmpty()) << key.toStdString();
    }
    EXPECT_EQ(globals.size(), 709) << "every key fills its own global";
    for (const QString& key : kEnglishOnlyKeys)
        EXPECT_TRUE(seen.contains(key)) << key.toStdString();
    // The form's font row sits in its own section and is no message.
    EXPECT_EQ(table.Row("stFonts_Unicode", "TStringConstantsForm"), QStringList(21, "Tahoma"));
}

// Texts whose blanks, quotes and symbols must survive storage exactly.
TEST(MessageTable, EnglishTextsAreExact) {
    // The form is created for its effect on the globals. Without a dispatcher it still fills them,
    // in English.
    TStringConstantsForm form(nullptr);
    const std::pair<const QString*, const char*> cases[] = {
        {&strABOUT, "About "},
        {&strFULL_LOGGING_MODE, " (Full Logging)"},
        {&strSECOND, " Second"},
        {&strcCollectionCompletedSTR, "File collection completed. "},
        {&strSC_ORPHAN_CALL_CAPTION, "Call Finished.  Original Operator Not Available, Operator to Resolve"},
        {&strCURRENTLY_CONNECTED_TO_SERVER, "You are currently connected to Server \"%s\"."},
        {&strWAVE_FILES_FILTER, "Wave files (*.wav)|*.wav"},
        {&strMP3_FILES_FILTER, "Mp3 files (*.mp3)|*.mp3"},
        {&strVMAIL_BTN_CAPTION, "&Voice Mail"},
        {&strRETRY_X_OF_Y, "Retry %d of %d"},
        {&strEMAIL_SUBJECT_TEXT, "Call from %s @ %s on %s"},
        {&strcInvalidCFGSTR, "Invalid configuration file: %s"},
        {&strUNABLE_TO_LOAD_CONFIG, "Unable to load config file, application will terminate."},
        {&strINVALID_LOGIN_DETAILS, nullptr},
    };
    // A row with nullptr in place of a text only asks that the global is not empty.
    for (const auto& [global, text] : cases) {
        if (text)
            EXPECT_EQ(*global, QString::fromUtf8(text));
        else
            EXPECT_FALSE(global->isEmpty());
    }
    EXPECT_EQ(strHOLD_MY_ACTIVE_CALL, "Hold my active call");
    EXPECT_EQ(strPARK_MY_ACTIVE_CALL, "Park my active call");
    EXPECT_EQ(strCALL_THIS_NUMBER_QUESTION, "Would you like to call this number?");
    EXPECT_EQ(strNUMBER_ACTION_QUESTION, "What would you like to do with this number?");
    EXPECT_EQ(strADD_NUMBER_TO_CONFERENCE_QUESTION, "Would you like to add this number to the conference?");
    EXPECT_EQ(strADD_TO_CONFERENCE, "Add To Conference");
    EXPECT_EQ(strWHAT_TO_DO_QUESTION, "What would you like to do?");
}

// Callers fill placeholders in order, so each template must keep its exact sequence of %s and %d.
TEST(MessageTable, PlaceholdersAsInTheTexts) {
    // The value is the placeholders alone, in order and joined: "Call from %s @ %s on %s" becomes
    // "%s%s%s". A new message with a placeholder needs an entry here.
    const std::map<QString, QString> expected = {
        {"strACTIVE_CALLS_EXTENSION_TEXT", "%s"},
        {"strALTERNATE_ALREADY_EXISTS", "%s"},
        {"strALTERNATE_MUST_BE_DIFFERENT", "%s%s"},
        {"strALTERNATE_NUMBERS_FOR", "%s"},
        {"strARE_YOU_SURE_TO_EXIT", "%s"},
        {"strBUSY_UNTIL_TEXT", "%s"},
        {"strCALENDAR_UNAVAILABLE_FOR_TEXT", "%s"},
        {"strCANNOT_DISPLAY_CALENDAR_FOR_TEXT", "%s"},
        {"strcInvalidCFGSTR", "%s"},
        {"strCONFIGURE_DIR_GROUPS_THE_SAME", "%s"},
        {"strCONNECTED_TO_SUBSCRIBER_DB_WARNING", "%s"},
        {"strCONNECTED_TO_SUBSCRIBER_SERVER_WARNING", "%s"},
        {"strCURRENTLY_CONNECTED_TO_SERVER", "%s"},
        {"strDELETE_ALTERNATE", "%s"},
        {"strDELETE_TEXT", "%s"},
        {"strEMAIL_SUBJECT_TEXT", "%s%s%s"},
        {"strENTER_YOUR", "%s"},
        {"strERROR_INITIALISING", "%s"},
        {"strEXTENSION_OUT_OF_SERVICE", "%s"},
        {"strFAILED_LOGINS_SINCE_SUCCESSFUL_LOGIN", "%d"},
        {"strFAILED_LOGIN_SERVER", "%s"},
        {"strFREE_UNTIL_TEXT", "%s"},
        {"strIF_CONTINUE_WILL_BE_CONNECTED_TO_SERVER", "%s"},
        {"strINVALID_DATA_COL_NAME_TEXT", "%s"},
        {"strINVALID_LOGIN_NAME_FOR_A_USER", "%s"},
        {"strINVALID_NUMBER_OF_ITEMS", "%d%d"},
        {"strJOIN_CALLS_ON_LINE", "%s"},
        {"strLOST_CONNECTION_WITH_SERVER", "%s"},
        {"strMUST_ENTER_ALTERNATE", "%s"},
        {"strNO_DIR_GROUPS", "%s"},
        {"strOPO_IS_LOGGED_IN_AT_EXT", "%s%s"},
        {"strOUT_OF_OFFICE_UNTIL_TEXT", "%s"},
        {"strPDG_MOVE_CONTACTS_PROBLEMS", "%d%s"},
        {"strPUBLISHER_SERVER_BACK_ONLINE", "%s"},
        {"strPWD_EXPIRY_DAYS_WARNING", "%d"},
        {"strREMOVE_CONTACT_FROM_GROUP_MSG", "%s"},
        {"strREPLACE_ALTERNATE", "%s"},
        {"strREPLACE_TEXT", "%s"},
        {"strRESOURCE_NOT_FOUND_TXT", "%s"},
        {"strRESPONDS_TEXT", "%s"},
        {"strRETRY_X", "%d"},
        {"strRETRY_X_OF_Y", "%d%d"},
        {"strSAYS_TEXT", "%s"},
        {"strSEARCH_FIELD_ALREADY_USED", "%s"},
        {"strSELECT_TEXT", "%s"},
        {"strSERVER_CALL_HANDLING_PROBLEM", "%s"},
        {"strSURE_TO_DELETE_DIR_GROUP", "%s"},
        {"strSURE_TO_DELETE_SHARED_DIR_GROUP", "%s"},
        {"strSURE_TO_DELETE_THIS", "%s"},
        {"strSURE_TO_REPLACE_THIS", "%s"},
        {"strTENTATIVE_UNTIL_TEXT", "%s"},
    };
    // Matches a percent sign with whatever character follows, so an unexpected kind such as %u, or
    // a doubled percent sign, also enters the sequence and fails the comparison.
    const QRegularExpression placeholder("%.");
    int withPlaceholders = 0;
    for (const auto& b : TStringConstantsForm::Bindings()) {
        const QString key = QLatin1String(b.Key);
        QString sequence;
        for (const auto& m : placeholder.globalMatch(EnglishOf(key)))
            sequence += m.captured();
        // A key without an entry must have no placeholder at all.
        const auto it = expected.find(key);
        EXPECT_EQ(sequence, it == expected.end() ? QString() : it->second) << key.toStdString();
        if (!sequence.isEmpty()) ++withPlaceholders;
    }
    // Covers the other direction: an entry whose key is not bound to any global would go unnoticed
    // in the loop, but makes the counts differ.
    EXPECT_EQ(withPlaceholders, int(expected.size()));
}

TEST(MessageTable, GermanAndEveryOtherLanguageFallBackToEnglish) {
    platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
    TStringConstantsForm form(&dispatcher);
    // Taken before the first switch, as the text every later language is compared with.
    const auto english = Snapshot();
    for (int language = 2; language <= 21; ++language) {
        dispatcher.SetActiveLanguage(language);
        // Without this check the comparison below could pass for the wrong reason: had the form
        // not followed the dispatcher, the globals would simply still be English.
        ASSERT_EQ(form.siLang1().ActiveLanguage(), language);
        for (const auto& [key, value] : Snapshot()) {
            EXPECT_FALSE(value.isEmpty()) << key.toStdString();
            EXPECT_EQ(value, english.at(key)) << key.toStdString() << " in language " << language;
        }
    }
    dispatcher.SetActiveLanguage(LanguageIndex("German"));
    EXPECT_EQ(strVOICE_PORT_ALLOCATION_ERROR, "Unable to allocate a Voice Port.");
    for (const QString& key : kEnglishOnlyKeys)
        EXPECT_EQ(Snapshot().at(key), EnglishOf(key));
}

TEST(MessageTable, ReasonTextPaddedOnceAfterEveryFill) {
    platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
    TStringConstantsForm form(&dispatcher);
    // Two carriage returns go in front and one behind. Padding a text that is already padded would
    // give four and two, which is what the steps below would reveal.
    const QString padded = "\r\r" + kEnglishReason + "\r";
    EXPECT_EQ(strDUE_TO_REASON, padded);
    // Two real changes in a row: each fills the global anew and pads the fresh text, not the
    // padded one left by the change before.
    dispatcher.SetActiveLanguage(LanguageIndex("German"));
    dispatcher.SetActiveLanguage(LanguageIndex("French"));
    EXPECT_EQ(strDUE_TO_REASON, padded);
    // The same language again changes nothing and pads nothing.
    dispatcher.SetActiveLanguage(LanguageIndex("French"));
    EXPECT_EQ(strDUE_TO_REASON, padded);
    // An explicit update with no language change must also start from the unpadded text.
    form.UpdateStrings();
    EXPECT_EQ(strDUE_TO_REASON, padded);
}

// SelectConfiguredLanguage makes the chosen language active and returns its number. An unknown or
// empty setting selects English, and 0 means that nothing was selected.
TEST(MessageTable, ConfiguredLanguageIgnoresCaseAndFallsBackToEnglish) {
    struct Case {
        const char* Setting;
        int Expected;
    } cases[] = {
        {"German", 3},  {"gErMaN", 3}, {"t. chinese (hk)", 16}, {"CATALAN", 21},
        {"Klingon", 1}, {"", 1},       {"English", 1},
    };
    for (const auto& c : cases) {
        // A new dispatcher for each row keeps the language chosen by one row from passing for the
        // result of the next.
        platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
        EXPECT_EQ(SelectConfiguredLanguage(dispatcher, c.Setting), c.Expected) << c.Setting;
        EXPECT_EQ(dispatcher.ActiveLanguage(), c.Expected) << c.Setting;
    }
    // Neither the setting nor English listed: the language stays as it is.
    platform::TLanguageDispatcher other(QStringList{"Deutsch", "Français"});
    // Starting from 2 tells a language left alone apart from one reset to 1.
    other.SetActiveLanguage(2);
    EXPECT_EQ(SelectConfiguredLanguage(other, "Klingon"), 0);
    EXPECT_EQ(other.ActiveLanguage(), 2);
}

// A translations file in the table's own format, with German texts for every key but those left out.
class TranslationsFileTest : public ::testing::Test {
protected:
    // A key in omittedKeys gets no row at all, while one in englishOnlyKeys gets a row whose
    // German text is empty. The two cases differ on loading: a missing row leaves the global
    // empty, an empty text falls back to English.
    QString WriteFile(const QStringList& omittedKeys, const QStringList& englishOnlyKeys) {
        platform::TTranslationFile file;
        file.LanguageNames = TStringConstantsForm::LanguageNames();
        platform::TTranslationData& data = file.Forms["TStringConstantsForm"];
        for (const auto& b : TStringConstantsForm::Bindings()) {
            const QString key = QLatin1String(b.Key);
            if (omittedKeys.contains(key)) continue;
            // Starts with 21 empty texts, so the languages other than English and German stay
            // without one.
            QStringList texts(21);
            texts[0] = EnglishOf(key);
            // Text 2 is language 3, German. The prefix shows that a text came from the file:
            // "About " becomes "DE About ".
            if (!englishOnlyKeys.contains(key)) texts[2] = QStringLiteral("DE ") + EnglishOf(key);
            data.SetRow(platform::kStringsSection, key, texts);
        }
        const QString path = FDir.filePath("Translations/tesmara.sib");
        QDir().mkpath(FDir.filePath("Translations"));
        testsupport::WriteFile(path, file.ToText().toUtf8());
        return path;
    }
    // The directory and its contents are deleted with the fixture, and each test gets a new
    // fixture, so no test sees a file written by another.
    QTemporaryDir FDir;
};

TEST_F(TranslationsFileTest, SuppliesALanguage) {
    const QString path = WriteFile({}, kEnglishOnlyKeys);
    // Declared before the form and so destroyed after it, which keeps the dispatcher alive for as
    // long as the form is attached to it.
    platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
    auto form = CreateMessageTable(dispatcher, path, "german");
    // The caller owns the form; the global pointer only refers to it and is cleared once the form
    // is freed, as checked further down.
    EXPECT_EQ(StringConstantsForm, form.get());
    EXPECT_EQ(dispatcher.ActiveLanguage(), 3);
    EXPECT_EQ(strABOUT, "DE About ");
    // The padding goes around the text from the file, prefix included.
    EXPECT_EQ(strDUE_TO_REASON, "\r\rDE " + kEnglishReason + "\r");
    for (const QString& key : kEnglishOnlyKeys)
        EXPECT_EQ(Snapshot().at(key), EnglishOf(key));
    // Back to English reads the file's language 1.
    dispatcher.SetActiveLanguage(1);
    EXPECT_EQ(strABOUT, "About ");
    form.reset();
    EXPECT_EQ(StringConstantsForm, nullptr);
    EXPECT_EQ(strABOUT, "About ") << "globals keep their values after the form is freed";
}

// A loaded file replaces the built-in table as a whole: a key it lacks is not looked up in the
// built-in English.
TEST_F(TranslationsFileTest, LackingAKeyLeavesItsGlobalEmpty) {
    const QString path = WriteFile({"strACCOUNT_LOCKED_WARNING", "strDUE_TO_REASON"}, {});
    platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
    auto form = CreateMessageTable(dispatcher, path, "German");
    EXPECT_TRUE(strACCOUNT_LOCKED_WARNING.isEmpty());
    // The padding is added even to an empty text, so only its three carriage returns remain.
    EXPECT_EQ(strDUE_TO_REASON, "\r\r\r");
    EXPECT_EQ(strABSENT_MESSAGE_TEXT, "DE Absent Message");
}

TEST_F(TranslationsFileTest, MissingFileKeepsTheBuiltInTable) {
    platform::TLanguageDispatcher dispatcher(TStringConstantsForm::LanguageNames());
    // This test writes no file, so the path leads nowhere, and the unlisted language leads to
    // English as well.
    auto form = CreateMessageTable(dispatcher, FDir.filePath("Translations/none.sib"), "Klingon");
    EXPECT_EQ(dispatcher.ActiveLanguage(), 1);
    EXPECT_TRUE(dispatcher.FileName().isEmpty());
    EXPECT_EQ(strACCOUNT_LOCKED_WARNING, "Your account has been locked.");
}

// The file lies in a Translations folder beside the program and carries the program's name with
// the extension .sib. Only the last extension of the file name is replaced, so "run.x.exe" gives
// "run.x.sib", and a dot in a folder name such as "a.b" does not count.
TEST(MessageTable, TranslationsFileName) {
    EXPECT_EQ(GetTranslationsFileName("/opt/tesmara/tesmara"), "/opt/tesmara/Translations/tesmara.sib");
    EXPECT_EQ(GetTranslationsFileName("/opt/my app/Console.exe"), "/opt/my app/Translations/Console.sib");
    EXPECT_EQ(GetTranslationsFileName("/opt/a.b/run.x.exe"), "/opt/a.b/Translations/run.x.sib");
}

} // namespace
