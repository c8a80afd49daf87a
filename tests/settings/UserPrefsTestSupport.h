/*
 * Builds the global state that the user preferences read, and takes it down again after each test.
 * SetUp makes the message texts, the column catalogues, the service fakes and the all-users
 * settings, in that order; a test then calls LoadCurrentUser and, if it needs the store,
 * CreateStore. The fakes are lambdas over members of the fixture, so a test changes an answer by
 * setting a flag and finds recorded calls in the lists. Several globals point straight at fixture
 * members, which is why TearDown has to clear them.
 */
#pragma once
// A console as far as the user preferences see it: both settings objects, the message table, the column
// catalogues of the main window, and fakes of the agent, the session, the runtime events, the CTI link
// and the call handling procedures that record what was asked.

#include "FakePreferenceServices.h"
#include "SettingsTestSupport.h"

#include "core/StringConstants.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"

#include <QThread>

#include <memory>
#include <utility>
#include <vector>

namespace settingstest {

// Registers itself as the session environment for as long as it lives. The destructor sets the
// environment to null whatever was registered, so two of these must not overlap. The flags are
// looked at on each call, so a test can change the role or the database state at any moment.
class TFakePrefsSession : public ISessionEnvironment {
public:
    TFakePrefsSession() { GP_SetSessionEnvironment(this); }
    ~TFakePrefsSession() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return QStringLiteral("DIRECT"); }
    bool IsVIOCRole() const override { return VIOC; }
    bool IsDirectDBConnected() const override { return DirectDB; }
    bool VIOC = false;
    bool DirectDB = true;
};

// The Session member is constructed with the fixture, so the session environment is already
// registered when SetUp starts to load settings.
class UserPrefsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Has to come before BuildCatalogues, which takes the column captions and the default
        // column lists from the message texts.
        FMessages = std::make_unique<TStringConstantsForm>(nullptr);
        BuildCatalogues();
        InstallServices();
        Qelcfg = std::make_unique<TestAllUsersConfig>(ProgramFolder());
        Qelcfg->LoadFromFile();
    }
    void TearDown() override {
        // The store goes first, while the catalogues, settings and services it was created with
        // still stand. The base class comes last, the reverse of SetUp.
        G_DBUserPreferences.reset();
        // These pointed at members of this fixture and would dangle once it is destroyed.
        G_FieldColumns = G_NumberColumns = nullptr;
        G_SecondarySortList = nullptr;
        G_DefaultAlternateFirstLine.clear();
        G_DefaultAlternateSecondLine.clear();
        G_DefaultNumbersOrder.clear();
        SettingsTest::TearDown();
    }

    // The current-user settings from a "Preferences" element (none: no file), with the first-use pass run.
    void LoadCurrentUser(const QString& preferences = QString()) {
        // Null and empty differ here: the default argument is a null string and writes no file,
        // while an empty but non-null string writes a file with an empty Operator element.
        if (!preferences.isNull())
            WriteText(ProfileFile(), "<?xml version=\"1.0\"?>\n<Fenmoor><Operator>" + preferences +
                                         "</Operator></Fenmoor>\n");
        // Replaces the earlier settings object, so a test that calls this again must not hold on
        // to a pointer from before.
        QelStartupCfg = std::make_unique<TestStartupConfig>(ProgramFolder());
        QelStartupCfg->LoadFromFile();
        QelStartupCfg->LoadLegacySettings();
    }
    // The store as the main window creates it.
    TDBUserPreferences& CreateStore() {
        // The global is set before the historic values are loaded. The returned reference is good
        // until the next CreateStore or TearDown, which destroy the store.
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_DBUserPreferences->LoadHistoricValues();
        return *G_DBUserPreferences;
    }
    // Makes a preferences record whose owner, "OP-1", is the same reference that the operator fake
    // returns. A test for another user's record has to change User_Unique afterwards.
    static TICDUserPreferencesDetails PrefsRecord(const QString& xml,
                                                  const QString& pkid = QStringLiteral("41")) {
        TICDUserPreferencesDetails record;
        record.PKID = pkid;
        record.User_Unique = QStringLiteral("OP-1");
        record.User_Type = QStringLiteral("Qel");
        record.Data_Type = QStringLiteral("PREFS");
        record.Data_Value = xml;
        return record;
    }
    // Looks up the catalogue through the global pointer, so it works between SetUp and TearDown
    // and not outside.
    TDisplayColumn* Field(const QString& caption) const { return G_FieldColumns->FindColumn(caption); }
    TDisplayColumn* Number(const QString& caption) const { return G_NumberColumns->FindColumn(caption); }
    // Gives the captions in list order, so that a test can compare a whole column list in one
    // expectation.
    static QStringList Captions(const TCustomDisplayColumnList& list) {
        QStringList captions;
        for (int i = 0; i < list.Count(); ++i)
            captions << list.Columns(i)->Caption;
        return captions;
    }

    // One call of UpdateUserPreferences, with the record as it was at the time of the call.
    struct TSent {
        TUserPreferencesInvokeSlot Slot;
        TICDUserPreferencesDetails Record;
    };
    std::vector<TSent> Sent;
    std::vector<std::pair<int32_t, int32_t>> OfflineEvents; // type, delay
    QStringList Registrations;
    // Answers of the fakes, all favourable at the start. Answer is what a send returns; a refused
    // send is recorded in Sent all the same.
    bool LoggedIn = true, Publisher = true, PublisherDB = true, Answer = true;
    int32_t CTIStatus = 0;
    bool CTIConnected = false;
    std::vector<int32_t> Toasts;
    // Runs in the middle of a send, after the record has been stored and before the answer is
    // given, so a test can change preferences while a send is under way.
    std::function<void()> DuringSend;
    TFakePrefsSession Session;
    FakePreferenceServices Prefs;
    FakeUserPreferencesServices Records;

private:
    void BuildCatalogues() {
        // The owner list keeps the column and the caller gets a plain pointer. Because the list
        // holds unique pointers, that address stays good when the list grows.
        auto column = [](std::vector<std::unique_ptr<TDisplayColumn>>& owner, uint8_t type,
                         const QString& field, const QString& caption, const QString& secondary = QString()) {
            owner.push_back(std::make_unique<TDisplayColumn>(type, true, secondary, field, caption));
            return owner.back().get();
        };
        const std::pair<const char*, const QString*> fields[] = {{"FIRST_NAME", &strFIRST_NAME_TEXT},
                                                                 {"LAST_NAME", &strLAST_NAME_TEXT},
                                                                 {"COMPANY_NAME", &strCOMPANY_TEXT},
                                                                 {"DEPARTMENT", &strDEPARTMENT_TEXT},
                                                                 {"FULL_JOB_TITLE", &strJOB_TITLE_TEXT},
                                                                 {"EMAIL", &strEMAIL_TEXT},
                                                                 {"", &strNUMBER_TEXT},
                                                                 {"POSTCODE", &FPostCode}};
        // Types are numbered in table order, from 0 for the first name to 7 for the post code. The
        // number column gets 6, the type that the columns of the number catalogue below are given
        // as well, so the order of the table matters.
        uint8_t type = 0;
        for (const auto& [field, caption] : fields) {
            // The last argument is the secondary sort column: last name for all columns except
            // last name itself, which gets first name, so no column is its own secondary.
            TDisplayColumn* c =
                column(FOwned, type++, QLatin1String(field), *caption,
                       *caption == strLAST_NAME_TEXT ? strFIRST_NAME_TEXT : strLAST_NAME_TEXT);
            // The same column object goes into both lists, so a change made through one shows in
            // the other.
            FFieldColumns.Add(c);
            FSortColumns.Add(c);
        }
        FOwned.push_back(std::make_unique<TBmpDisplayColumn>(strICON_DEFAULT_PRESENCE_TEXT, &FImage));
        // Inserted at the front after the loop and into this list alone: the field catalogue has
        // nine columns and the sort list eight, without the image column.
        FFieldColumns.Insert(0, FOwned.back().get());
        for (const QString* caption :
             {&strEXT_NO_TEXT, &strASSISTANT_TEXT, &strALTERNATE_TEXT, &strBUSINESS1_TEXT, &strBUSINESS2_TEXT,
              &strHOME_TEXT, &strMOBILE_TEXT, &strPAGER_TEXT, &strFAX_TEXT})
            FNumberColumns.Add(column(FOwned, 6, QString(), *caption));
        // Called once the sort columns are complete, since a secondary column is another member of
        // the same set.
        FSortColumns.SetupDefaultSecondarySorts();
        G_FieldColumns = &FFieldColumns;
        G_NumberColumns = &FNumberColumns;
        G_SecondarySortList = &FSortColumns;
        G_DefaultAlternateFirstLine = {strICON_DEFAULT_PRESENCE_TEXT, strLAST_NAME_TEXT, strFIRST_NAME_TEXT,
                                       strDEPARTMENT_TEXT, strNUMBER_TEXT};
        G_DefaultAlternateSecondLine = {strJOB_TITLE_TEXT, strEMAIL_TEXT};
        G_DefaultNumbersOrder = {strBUSINESS1_TEXT, strBUSINESS2_TEXT, strHOME_TEXT,
                                 strMOBILE_TEXT,    strFAX_TEXT,       strPAGER_TEXT,
                                 strASSISTANT_TEXT, strALTERNATE_TEXT, strEXT_NO_TEXT};
    }

    void InstallServices() {
        Prefs.Login.LoggedIn = [this] { return LoggedIn; };
        Prefs.Operator.ClientReference = [] { return QStringLiteral("OP-1"); };
        Prefs.Operator.EventAgentReference = [] { return QStringLiteral("PK-7"); };
        Prefs.Events.AddOfflineEvent = [this](int32_t type, int32_t delay) {
            OfflineEvents.emplace_back(type, delay);
        };
        Prefs.CTI.CTIServerConnected = [this] { return CTIConnected; };
        Prefs.CTI.CTISessionStatus = [this] { return CTIStatus; };
        Prefs.CTI.OpenRegistration = [this] { Registrations << "Open"; };
        Prefs.CTI.CloseRegistration = [this] { Registrations << "Close"; };
        Prefs.Screen.PrimaryScreenSize = [] { return QSize(1920, 1080); };
        Prefs.Window.BrandingBackColour = [] { return 16119285; };
        // As the call handling splits run-together column names.
        Prefs.Columns.SplitCamelCaseName = [](const QString& text) {
            // Texts of one or two characters come back as they are.
            if (text.size() <= 2) return text;
            QString result = text;
            // Done before the splitting, because the test below puts no blank after a slash:
            // "Post--2F--ZipCode" becomes "Post/ZipCode" and then "Post/Zip Code".
            result.replace(QLatin1String("--2F--"), QLatin1String("/"));
            // Runs from the end to the front, so an inserted blank does not shift the positions
            // still to be visited.
            for (qsizetype i = result.size() - 1; i >= 2; --i) {
                const QChar c = result[i], before = result[i - 1];
                const bool digit = c.isDigit() && !before.isDigit() && before != ' ';
                // A capital starts a new word if a small letter follows it, which keeps runs of
                // capitals together: "XMLFile" becomes "XML File" and "HOME" stays whole.
                const bool capital = c >= 'A' && c <= 'Z' && i + 1 < result.size() && result[i + 1] >= 'a' &&
                                     result[i + 1] <= 'z' && before != ' ' && before != '/';
                if (digit || capital) result.insert(i, QLatin1Char(' '));
            }
            return result;
        };
        // As the call handling fills the second line: names not on the first line, up to half the count.
        Prefs.Columns.ApplyLine2Defaults = [](TMultiLineDisplayColumnList& columns, bool, int32_t count,
                                              int32_t, const QStringList& names) {
            // Cleared before the count is tested, so a count of 0 or 1 leaves an empty second line
            // and not the old one.
            columns.SecondLine().Clear();
            if (count <= 1) return;
            for (const QString& name : names) {
                // Whole-number division: a count of 5 allows two columns on the second line.
                if (columns.SecondLine().Count() >= count / 2) break;
                TDisplayColumn* column = G_FieldColumns->FindColumn(name);
                // Names that are unknown or already on the first line are passed over and do not
                // use up the limit.
                if (column && columns.FirstLine().IndexOf(column) < 0) columns.SecondLine().Add(column);
            }
        };
        Records.Sender.IsConnectedToPublisher = [this] { return Publisher; };
        Records.Sender.GetPublisherDBConnected = [this] { return PublisherDB; };
        Records.Window.ShowToast = [this](int32_t kind) { Toasts.push_back(kind); };
        Records.Sender.UpdateUserPreferences = [this](TUserPreferencesInvokeSlot slot,
                                                      TICDUserPreferencesDetails& record, bool) {
            TSent sent{slot, {}};
            sent.Record.AssignRecord(record);
            // Stored before DuringSend runs, so the callback already finds this send as the last
            // entry. Answer is read after the callback, which may therefore still change it.
            Sent.push_back(sent);
            if (DuringSend) DuringSend();
            return Answer;
        };
    }

    std::unique_ptr<TStringConstantsForm> FMessages;
    QString FPostCode = QStringLiteral("Post/Zip Code");
    int32_t FImage = 3;
    // Owns the columns, while the lists declared below it hold plain pointers to them. Members are
    // destroyed in reverse order, so the lists go before the columns; keep this order.
    std::vector<std::unique_ptr<TDisplayColumn>> FOwned;
    TDisplayColumnList FFieldColumns, FNumberColumns;
    TSecondarySortList FSortColumns;
};

} // namespace settingstest
