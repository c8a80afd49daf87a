// The full directory's tab in both contact sources, against ctsim's demo exchange with a directory of eight
// contacts of its own: downloaded from the CT server and searched in memory ("NATIVE"), or searched in a
// directory database ("DIRECT", the database on SQLite through the database tests' dialect driver, the
// same eight contacts in the operator's directory group beside contacts of groups the operator has not).
// The same searches typed into the same edits show the same rows in both, in the same order. Pictures go
// to test-screens/directory-db-*.png.

#include "DirectoryDatabaseWindow.h"
#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"
#include "call_lists/DragObjects.h"

#include "console_session/ConsoleDirectoryDB.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ContactSideBar.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/NewContactTab.h"
#include "console_window/PersonalDirGroupForm.h"
#include "console_window/PersonalGroupDeleteForm.h"
#include "console_window/PersonalGroupTabs.h"
#include "console_window/Toasts.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowDragDrop.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/RecordIO.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "dialogs/ContactDetailsForm.h"
#include "dialogs/OperatorSettingsForm.h"
#include "directory/DirectoryPreferences.h"
#include "directory/db/DBSearchThread.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimContactRequests.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <tuple>

namespace directorydb {

const TSearchCase kSearches[] = {
    {"Last Name", "Holm", {"Holm Bram", "Holmes Ines"}},
    {"Last Name", "ok", {"Okafor Chloe", "Okoye Hamza"}},
    {"First Name", "Gre", {"Rossi Greta"}},
    {"Number", "2203", {"Varga Dev"}},
    {"Last Name", "Zzq", {}},
};

std::vector<QStringList> DirectoryDatabaseWindow::TypeSearches(const char* prefix,
                                                               std::span<const TSearchCase> searches) {
    std::vector<QStringList> shown;
    int step = 1;
    for (const TSearchCase& c : searches) {
        SCOPED_TRACE(std::string(prefix) + ": " + c.Field + " " + c.Text);
        QLineEdit* edit = EditOf(QString::fromLatin1(c.Field));
        EXPECT_NE(edit, nullptr);
        if (!edit) return shown;
        EXPECT_TRUE(edit->isEnabled());
        edit->setFocus();
        edit->clear();
        SetFilter(true);
        if (HasFatalFailure()) return shown;
        QTest::keyClicks(edit, QString::fromLatin1(c.Text));
        EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == c.Rows; }, kStepWaitMs))
            << Rows().join(", ").toStdString();
        shown.push_back(Rows());
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("directory-db-%1-%2-%3")
                .arg(QString::fromLatin1(prefix))
                .arg(step++, 2, 10, QLatin1Char('0'))
                .arg(QString::fromLatin1(c.Text).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                                         QStringLiteral("_")))));
        Window().Actions().Action("ResetSearchAction")->trigger();
    }
    return shown;
}

// Header clicks on the whole directory: a new column sorts ascending, the same one again descending.
struct TSortCase {
    const char* Header;
    QStringList Rows;
};
const QStringList kByFirstName = {"Holm Bram",      "Okafor Chloe", "Varga Dev",   "Dubois Elin",
                                  "Kowalski Farid", "Rossi Greta",  "Okoye Hamza", "Holmes Ines"};
const QStringList kByFirstNameDescending = [] {
    QStringList rows = kByFirstName;
    std::reverse(rows.begin(), rows.end());
    return rows;
}();
const TSortCase kSorts[] = {
    {"First Name", kByFirstName},
    {"First Name", kByFirstNameDescending},
    {"Last Name", kWholeDirectory},
};

void DirectoryDatabaseWindow::SortByHeaders(const char* prefix) {
    // The filter off: nothing typed shows the whole directory.
    ASSERT_NO_FATAL_FAILURE(SetFilter(false));
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
        << Rows().join(", ").toStdString();
    QHeaderView* header = Main().ListView().header();
    int step = 1;
    for (const TSortCase& c : kSorts) {
        SCOPED_TRACE(std::string(prefix) + ": " + c.Header);
        const int logical = Headers().indexOf(QString::fromLatin1(c.Header));
        ASSERT_GE(logical, 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 8, header->height() / 2));
        EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == c.Rows; }, kStepWaitMs))
            << Rows().join(", ").toStdString();
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-db-%1-sort-%2")
                                                    .arg(QString::fromLatin1(prefix))
                                                    .arg(step++, 2, 10, QLatin1Char('0'))));
    }
}

TEST_F(DirectoryDatabaseWindow, InMemoryTheSearchesFindTheirContacts) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    EXPECT_EQ(Main().DatabaseSearch(), nullptr);
    // A personal group is searched only in the database: the full directory is the only tab.
    EXPECT_EQ(Window().DirectoryArea().Frames().size(), 1u);
    TypeSearches("memory", kSearches);
}

// The role's set-up works out which of the operator's alternate-number columns are available: an icon
// column his role does not offer is left out and comes in once it does; his stored columns stay as they are.
TEST_F(DirectoryDatabaseWindow, TheRoleWorksOutTheAvailableAlternateColumns) {
    ASSERT_NO_FATAL_FAILURE(Start(false, false));
    TDisplayColumn* icon = nullptr;
    for (int i = 0; i < G_FieldColumns->Count() && !icon; ++i)
        if (G_FieldColumns->Columns(i)->Caption == strICON_ALTERNATES_TEXT) icon = G_FieldColumns->Columns(i);
    ASSERT_NE(icon, nullptr);
    TDBUserPreferences& preferences = *G_DBUserPreferences;
    preferences.AlternateNumbersColumns->FirstLine().Add(icon);
    const int32_t stored = preferences.AlternateNumbersColumns->FirstLine().Count();
    preferences.Modified = false;
    for (const bool offered : {false, true, false}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        G_LocalEnvironment->IntContactsViewRight = offered;
        G_LocalEnvironment->SetupActionVisibility();
        const TCustomDisplayColumnList& available = preferences.AvailableAlternateColumns->FirstLine();
        bool shown = false;
        for (int i = 0; i < available.Count(); ++i)
            shown = shown || available.Columns(i) == icon;
        EXPECT_EQ(shown, offered);
        EXPECT_GT(available.Count(), 0);
        EXPECT_EQ(preferences.AlternateNumbersColumns->FirstLine().Count(), stored);
        EXPECT_FALSE(preferences.Modified);
    }
}

TEST_F(DirectoryDatabaseWindow, TheTabSearchesTheDatabaseOnceItIsUpWithTheEditsItCanSearch) {
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    TDirectoryDBSearch* search = Main().DatabaseSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->Thread().IsDBConnected());
    // Its first search is the whole of the operator's groups.
    EXPECT_TRUE(
        platform::pumpUntil([&] { return search->SearchesStarted() > 0 && DatabaseIdle(); }, kStepWaitMs));
    // The edits of columns the database cannot search are off: only indexed ones, Number, Keyword, Quick
    // Search.
    int32_t enabled = 0;
    for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number) {
        const TDisplayColumn* column = Main().SearchColumns().SearchField(number);
        if (!column || !Main().SearchEdit(number)->isVisible()) continue;
        EXPECT_EQ(Main().SearchEdit(number)->isEnabled(), GP_SearchFieldEnabled(column, true, true, true))
            << column->Caption.toStdString();
        enabled += Main().SearchEdit(number)->isEnabled() ? 1 : 0;
    }
    EXPECT_GT(enabled, 0);
    // The status bar says so where it said the database was not connected.
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return Window().StatusPanelText(spDownload) == QLatin1String("Database connected"); },
        kStepWaitMs))
        << Window().StatusPanelText(spDownload).toStdString();
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-db-00-connected")));
}

TEST_F(DirectoryDatabaseWindow, TheDatabaseShowsTheSameRowsAsTheIndex) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    const std::vector<QStringList> shown = TypeSearches("database", kSearches);
    ASSERT_EQ(shown.size(), std::size(kSearches));
}

// The personal group's tab, beside the full directory's with the database only: the contacts of the
// operator's groups its filter takes, and the contacts added to the group itself.
// (In memory the same group has no tab: InMemoryTheSearchesFindTheirContacts.)
// In the database "?" stands for any one character and "*" for any run of them, in every search edit.
TEST_F(DirectoryDatabaseWindow, WildcardsInTheSearchEditsMatchInTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    const TSearchCase wildcards[] = {
        {"Number", "22?5", {"Kowalski Farid"}}, {"Number", "2*8", {"Holmes Ines"}},
        {"Last Name", "H*s", {"Holmes Ines"}},  {"First Name", "?reta", {"Rossi Greta"}},
        {"Last Name", "O?o*", {"Okoye Hamza"}},
    };
    TypeSearches("wildcards", wildcards);
}

// ---- phonetic search ----

namespace {

// The database's double-metaphone keys of some last names, and of two typed words: "Rosy" shares both of
// Rossi's keys, Okoye's primary key only and Okafor's alternate key only; "Holm" has Holm's keys, while
// Holmes has none and is found only by its name beginning so.
class PhoneticSearchWindow : public PersonalGroupWindow {
protected:
    PhoneticSearchWindow() {
        DatabaseExtra = [](const dbtest::SqliteDirectory& database) {
            QSqlQuery query(database.Database());
            for (const auto& [last, primary, alternate] :
                 {std::tuple{"Rossi", 100, 101}, std::tuple{"Okoye", 100, 555},
                  std::tuple{"Okafor", 555, 101}, std::tuple{"Holm", 200, 201}}) {
                query.prepare(
                    QStringLiteral("update Contact_Summary_Phonetic set DM_Primary_Key = ?, "
                                   "DM_Alternate_Key = ? where Property_Type = 'L' and Property_Data = ?"));
                query.addBindValue(primary);
                query.addBindValue(alternate);
                query.addBindValue(QString::fromLatin1(last));
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        };
        dbtest::SetPhoneticKeys({{QStringLiteral("Rosy"), {100, 101}}, {QStringLiteral("Holm"), {200, 201}}});
    }
    ~PhoneticSearchWindow() override { dbtest::SetPhoneticKeys({}); }

    // Use Phonetics, the Filter Search page's phonetic choices and a personal group's phonetic filter are
    // offered where names can be matched by sound: in the directory database, not in memory.
    void PhoneticChoicesFollowTheSource(bool direct) {
        GrantGroupRights();
        EXPECT_EQ(Act("UsePhoneticsAction")->isVisible(), direct);
        WithForm<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
            TSettingsPage* page = form.Page(QStringLiteral("Filter Search"));
            ASSERT_NE(page, nullptr);
            form.ShowPage(page);
            for (const char* name :
                 {"PhoneticSearchCheckBox", "MatchAccuracyTrackBar", "LikeMatchesCheckBox"}) {
                auto* choice = form.findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(choice, nullptr) << name;
                EXPECT_EQ(choice->isVisibleTo(&form), direct) << name;
            }
            if (direct)
                EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("PhoneticSearchCheckBox"))->isEnabled());
            form.CancelBtnClick();
        });
        if (!direct) return;
        TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kPersonalGroup));
        ASSERT_NE(tab, nullptr);
        Window().DirectoryArea().Pages().setCurrentWidget(tab);
        WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
            auto* phonetic = form.findChild<QWidget*>(QStringLiteral("UsePhoneticSearchCheckBox"));
            ASSERT_NE(phonetic, nullptr);
            EXPECT_TRUE(phonetic->isVisibleTo(&form));
            form.reject();
        });
        Window().DirectoryArea().Pages().setCurrentWidget(&Main());
    }
};

} // namespace

TEST_F(PhoneticSearchWindow, InMemoryNoPhoneticChoiceIsOffered) {
    ASSERT_NO_FATAL_FAILURE(Start(false, false));
    PhoneticChoicesFollowTheSource(false);
}

// With Use Phonetics checked a typed last name finds the names that sound like it, as closely as the
// operator's accuracy asks, and with similar matches those that begin with it as well; unchecked, only
// the names that begin with it.
TEST_F(PhoneticSearchWindow, TheDatabaseFindsNamesBySoundWithTheOperatorsAccuracy) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(PhoneticChoicesFollowTheSource(true));
    const struct {
        bool Phonetic;
        TPhoneticAccuracy Accuracy;
        bool Like;
        const char* Text;
        QStringList Rows;
    } cases[] = {
        {false, paLow, true, "Rosy", {}},
        {false, paHigh, false, "Holm", {"Holm Bram", "Holmes Ines"}},
        {true, paHigh, false, "Rosy", {"Rossi Greta"}},
        {true, paMedium, false, "Rosy", {"Rossi Greta", "Okoye Hamza"}},
        {true, paLow, false, "Rosy", {"Rossi Greta", "Okoye Hamza", "Okafor Chloe"}},
        {true, paHigh, false, "Holm", {"Holm Bram"}},
        {true, paHigh, true, "Holm", {"Holm Bram", "Holmes Ines"}},
    };
    QAction* phonetics = Act("UsePhoneticsAction");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Phonetic ? "phonetic " : "plain ") +
                     PhoneticAccuracyName(c.Accuracy).toStdString() + (c.Like ? " like " : " ") + c.Text);
        if (phonetics->isChecked() != c.Phonetic) phonetics->trigger();
        ASSERT_EQ(G_DBUserPreferences->GetPhoneticSearch(), c.Phonetic);
        G_DBUserPreferences->SetPhoneticAccuracyLevel(c.Accuracy);
        G_DBUserPreferences->SetBoolValue(24, c.Like);
        QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        ASSERT_NO_FATAL_FAILURE(SetFilter(true));
        // The rows of the search the last key started.
        const QString text = QString::fromLatin1(c.Text);
        QTest::keyClicks(edit, text.chopped(1));
        const int32_t started = Main().DatabaseSearch()->SearchesStarted();
        QTest::keyClicks(edit, text.right(1));
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Main().DatabaseSearch()->SearchesStarted() > started && DatabaseIdle() &&
                       Rows() == c.Rows;
            },
            kStepWaitMs))
            << Rows().join(", ").toStdString();
        Window().Actions().Action("ResetSearchAction")->trigger();
    }
}

TEST_F(DirectoryDatabaseWindow, APersonalGroupHasItsTabWithTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    QTabWidget& pages = Window().DirectoryArea().Pages();
    ASSERT_EQ(Window().DirectoryArea().Frames().size(), 2u);
    EXPECT_EQ(pages.tabText(1), "Sales team");
    EXPECT_EQ(pages.tabToolTip(1), "Sales and Bram");
    TDirectoryFrame* group = Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    pages.setCurrentIndex(1);
    const QStringList expected = {"Holm Bram", "Okoye Hamza", "Varga Dev"};
    EXPECT_TRUE(
        platform::pumpUntil([&] { return DatabaseIdle() && RowsOf(*group) == expected; }, kStepWaitMs))
        << RowsOf(*group).join(", ").toStdString();
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-db-personal-group")));

    // A contact dragged from the full directory may go onto the operator's own group's tab only while he
    // may amend personal groups; never onto the full directory's.
    const QString personal = QString::fromLatin1(kPersonalGroup);
    const QString all = QString::fromLatin1(TContactDragObject::kFullDirectory);
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "with the right" : "without the right");
        G_LocalEnvironment->PersonalGroupsAmendRight = right;
        TContactDragObject dragged({}, {}, false, false, all, "CON10003", {},
                                   Window().DirectoryArea().ContactDropRights());
        EXPECT_EQ(dragged.CanDrop(&personal), right);
        EXPECT_FALSE(dragged.CanDrop(&all));
    }

    // Dropped on the group's list, the contact is added to the group on the server; on the full
    // directory's list nothing is sent.
    G_LocalEnvironment->PersonalGroupsAmendRight = true;
    const auto dropOn = [&](TDirectoryFrame& frame) {
        auto* dragged = new TContactDragObject({}, {}, false, false, all, "CON10004", {},
                                               Window().DirectoryArea().ContactDropRights());
        QWidget* viewport = frame.ListView().viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, dragged, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        delete dragged;
        return event.isAccepted();
    };
    pages.setCurrentIndex(0);
    EXPECT_FALSE(dropOn(Main()));
    pages.setCurrentIndex(1);
    EXPECT_TRUE(dropOn(*group));
    EXPECT_TRUE(platform::pumpUntil([&] { return Received(111) == 1; }, kStepWaitMs)) << Received(111);
}

// Told by each row it watches when the row is freed (a freed row leaves every index it is in).
class TRowsFreedWatch final : public IContactIndex {
public:
    void Watch(TCustomContactRepository& row) { row.Indexes.push_back(this); }
    bool RemoveNumberEntry(TCustomContactRepository*) override { return false; }
    void AddNumberEntry(TCustomContactRepository*, const QString&) override {}
    void UpdateSortPosition(TCustomContactRepository*, int32_t) override {}
    void RefileKeyword(TCustomKeyword*, TKeywordIndexList, const QString&) override {}
    void RemoveContact(TCustomContactRepository* row) override { Freed.insert(row); }
    int AddContacts(std::span<TCustomContactRepository* const>) override { return 0; }
    bool Contains(const TCustomContactRepository*) const override { return false; }
    std::set<const TCustomContactRepository*> Freed;
};

// With the directory in the database, notes and presence statuses the server announces for a contact stay
// on the contact's database row: one the tab lists, and one made only for a contact no list shows. At logout
// they go (a listed one once the tab's results have let go of it) instead of staying behind with nobody to
// free them.
TEST_F(DirectoryDatabaseWindow, RowsCarryingNotesOrAStatusGoAtLogout) {
    // The server's presence status the contact statuses name.
    ScenarioExtra = [](QJsonObject& scenario) {
        QJsonObject configuration = scenario["configuration"].toObject();
        configuration["presenceStatus"] = QJsonArray{QJsonObject{{"statusRef", "PST000001"},
                                                                 {"ownerType", "USER"},
                                                                 {"displayOrder", 1},
                                                                 {"description", "In a meeting"}}};
        scenario["configuration"] = configuration;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    // The presence service is up: the console takes the server's presence statuses.
    Server->LastSession()->SendKinds(
        QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0; },
        kStepWaitMs))
        << Log();
    const struct {
        const char* RecordKind;
        const char* Key;
        const char* Contact;
        bool Listed;
    } cases[] = {{"contactInfo", "INF000902", "CON10003", true},
                 {"contactInfo", "INF000903", "CON10099", false},
                 {"contactStatus", "CST000904", "CON10005", true}};
    const auto carried = [](const char* recordKind, const char* contact) -> TCustomContactRepository* {
        TCustomContactRepository* row =
            G_ContactRepositoryList ? G_ContactRepositoryList->Find(QString::fromLatin1(contact)) : nullptr;
        if (!row || !row->IsDatabaseRow()) return nullptr;
        if (recordKind == std::string_view("contactInfo"))
            return row->Notes == QLatin1String("Back at three") ? row : nullptr;
        return row->ExistingPresence() && row->ExistingPresence()->HasOwnStatusRecord() ? row : nullptr;
    };
    TRowsFreedWatch watch;
    std::vector<TCustomContactRepository*> rows;
    // One change at a time: each is asked for again and applied before the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contact);
        const QJsonObject record =
            c.RecordKind == std::string_view("contactInfo")
                ? QJsonObject{{"infoRef", c.Key}, {"contactRef", c.Contact}, {"notes", "Back at three"}}
                : QJsonObject{{"statusKey", c.Key},
                              {"contactRef", c.Contact},
                              {"statusRef", "PST000001"},
                              {"ownerType", "USER"},
                              {"doNotDisturb", "N"}};
        Server->LastSession()->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                                                {"state", "add"},
                                                                {"recordKind", c.RecordKind},
                                                                {"record", record}}},
                                         0);
        ASSERT_TRUE(platform::pumpUntil([&] { return carried(c.RecordKind, c.Contact) && DatabaseIdle(); },
                                        kStepWaitMs))
            << Log();
        TCustomContactRepository* row = carried(c.RecordKind, c.Contact);
        EXPECT_EQ(Main().ListView().Model().RowOfContact(QString::fromLatin1(c.Contact)) >= 0, c.Listed);
        watch.Watch(*row);
        rows.push_back(row);
    }

    FSession->Core()->Logout();
    ASSERT_TRUE(platform::pumpUntil([&] { return !FSession->Core()->Agent()->Connected(); }, kStepWaitMs));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(platform::pumpUntil([&] { return watch.Freed.count(rows[i]) > 0; }, kStepWaitMs))
            << cases[i].RecordKind << " of " << cases[i].Contact << " was not freed";
    }
    // A row left behind stops telling the watch, which goes with the test.
    for (TCustomContactRepository* row : rows)
        if (!watch.Freed.count(row)) std::erase(row->Indexes, &watch);
}

// A personal group may be changed by its owner with the right to amend personal groups, while it is not
// shared with another operator.
TEST(PersonalGroupRights, OnlyTheOwnersUnsharedGroupWithTheRight) {
    const struct {
        bool Right;
        const char* Operator;
        const char* Owner;
        int32_t Allocations;
        bool Allowed;
    } cases[] = {
        {true, "AG0001", "AG0001", 1, true},
        {false, "AG0001", "AG0001", 1, false},
        {true, "AG0001", "AG0002", 1, false},
        {true, "AG0001", "AG0001", 2, false},
        {true, "", "", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_PersonalGroupAmendAllowed({c.Right, c.Operator, c.Owner, c.Allocations}), c.Allowed)
            << c.Right << ' ' << c.Owner << ' ' << c.Allocations;
}

// The headers follow the contact source. In memory every text column sorts and no header is grey. In the
// database only the columns it can order by sort (its indexed ones and the number); another column's
// header click changes neither the order nor the sort column; and the headers of the columns its summary
// table lacks (here Job Title, which the directory's properties do not name) are grey while the tab takes
// searches.
struct THeaderCase {
    const char* Caption;
    bool SortsInMemory;
    bool SortsInDatabase;
    bool GreyInDatabase;
};
const THeaderCase kHeaders[] = {
    {"Job Title", true, false, true},  {"Email", true, false, false}, {"First Name", true, true, false},
    {"Department", true, true, false}, {"Number", true, true, false}, {"Last Name", true, true, false},
};

void DirectoryDatabaseWindow::HeadersFollowTheSource(bool direct) {
    // The filter off: nothing typed shows the whole directory.
    ASSERT_NO_FATAL_FAILURE(SetFilter(false));
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
        << Rows().join(", ").toStdString();
    TDirectoryListView& list = Main().ListView();
    QHeaderView* header = list.header();
    const auto grey = [&](int logical) {
        const QVariant colour = list.Model().headerData(logical, Qt::Horizontal, Qt::ForegroundRole);
        return colour.isValid() && colour.value<QBrush>().color() == QColor(0x80, 0x80, 0x80);
    };
    int step = 1;
    for (const THeaderCase& c : kHeaders) {
        SCOPED_TRACE(std::string(direct ? "database: " : "memory: ") + c.Caption);
        const int logical = Headers().indexOf(QString::fromLatin1(c.Caption));
        ASSERT_GE(logical, 0);
        EXPECT_EQ(grey(logical), direct && c.GreyInDatabase);
        const bool sorts = direct ? c.SortsInDatabase : c.SortsInMemory;
        const int sortedBefore = header->sortIndicatorSection();
        const QStringList rowsBefore = Rows();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 8, header->height() / 2));
        if (sorts) {
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return DatabaseIdle() && header->sortIndicatorSection() == logical; }, kStepWaitMs));
        } else {
            // The click is over once the events it posted have run.
            QCoreApplication::processEvents();
            EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle(); }, kStepWaitMs));
            EXPECT_EQ(header->sortIndicatorSection(), sortedBefore);
            EXPECT_EQ(Rows(), rowsBefore);
        }
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-db-headers-%1-%2")
                                                    .arg(QLatin1String(direct ? "database" : "memory"))
                                                    .arg(step++, 2, 10, QLatin1Char('0'))));
    }
    // Logged out the tab takes no searches: no header is grey.
    Main().SetupControls(false);
    for (const THeaderCase& c : kHeaders)
        EXPECT_FALSE(grey(Headers().indexOf(QString::fromLatin1(c.Caption)))) << c.Caption;
    Main().SetupControls(true);
}

TEST_F(DirectoryDatabaseWindow, InMemoryEveryHeaderSortsAndNoneIsGrey) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    HeadersFollowTheSource(false);
}

TEST_F(DirectoryDatabaseWindow, InTheDatabaseOnlyItsOrderedColumnsSortAndTheOnesItLacksAreGrey) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    HeadersFollowTheSource(true);
}

// The header is as high as its captions need, and at least as two edges and a list picture of the size
// the operator's font size gives, at every font size.
TEST_F(DirectoryDatabaseWindow, TheHeaderFitsAListPictureAtEveryFontSize) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    QHeaderView* header = Main().ListView().header();
    const struct {
        const char* Action;
        int32_t Picture;
    } sizes[] = {{"FontSizeExtraLargeAction", 32},
                 {"FontSizeLargeAction", 24},
                 {"FontSizeMediumAction", 16},
                 {"FontSizeDefaultAction", 16}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.Action);
        Window().Actions().Action(c.Action)->trigger();
        ASSERT_EQ(QelStartupCfg->GetIconSize(), c.Picture);
        EXPECT_TRUE(platform::pumpUntil([&] { return header->height() >= 2 * 2 + c.Picture; }, kStepWaitMs))
            << header->height();
        // The captions still fit.
        EXPECT_GE(header->height(), header->fontMetrics().height());
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("directory-db-header-") + QString::fromLatin1(c.Action)));
    }
}

// The same header clicks sort the same rows in memory and in the database.
TEST_F(DirectoryDatabaseWindow, InMemoryHeaderClicksSort) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    SortByHeaders("memory");
}

TEST_F(DirectoryDatabaseWindow, TheDatabaseSortsAsTheHeaderClicksAsk) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    SortByHeaders("database");
}

// A result the search limit cuts short is the first rows in the order asked: turned round by a second click
// on the header, it is the last rows of the whole, not the first ones upside down.
TEST_F(DirectoryDatabaseWindow, TheDatabaseFetchesTheRowsOfTheDirectionShownUpToTheLimit) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    Window().Actions().Action("INTToggleContactsAction")->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
        << Rows().join(", ").toStdString();
    const int32_t limit = Qelcfg->MaximumDBSearchLimit;
    Qelcfg->MaximumDBSearchLimit = 3;
    QHeaderView* header = Main().ListView().header();
    const TSortCase cases[] = {
        {"First Name", {"Holm Bram", "Okafor Chloe", "Varga Dev"}},
        {"First Name", {"Holmes Ines", "Okoye Hamza", "Rossi Greta"}},
        {"Last Name", {"Dubois Elin", "Holm Bram", "Holmes Ines"}},
        {"Last Name", {"Varga Dev", "Rossi Greta", "Okoye Hamza"}},
    };
    int step = 1;
    for (const TSortCase& c : cases) {
        SCOPED_TRACE(c.Header);
        const int logical = Headers().indexOf(QString::fromLatin1(c.Header));
        ASSERT_GE(logical, 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 8, header->height() / 2));
        EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == c.Rows; }, kStepWaitMs))
            << Rows().join(", ").toStdString();
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("directory-db-limit-sort-%1").arg(step++, 2, 10, QLatin1Char('0'))));
    }
    Qelcfg->MaximumDBSearchLimit = limit;
}

// A Ctrl-click on a cell of a tab's contact opens the cross-tab window on that value: with the database,
// searched in the database, within the groups of the tab clicked unless the operator's preference says
// the whole directory. The personal group's tab holds Bram Holm of the Holm names, so "Last Name = Holm"
// there is Bram alone, and Ines Holmes joins him over the whole directory.
TEST_F(DirectoryDatabaseWindow, TheCrossTabWindowSearchesTheDatabaseInTheTabsGroups) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    // The filter off: every tab shows its whole directory, from which a row is picked.
    Window().Actions().Action("INTToggleContactsAction")->trigger();
    QTabWidget& pages = Window().DirectoryArea().Pages();
    ASSERT_EQ(Window().DirectoryArea().Frames().size(), 2u);
    TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
    ASSERT_NE(crossTab, nullptr);
    const struct {
        int32_t Tab;
        const char* Row;
        const char* Column;
        bool WholeDirectory;
        const char* Caption;
        QStringList Rows;
    } cases[] = {
        {0,
         "Okoye Hamza",
         "Department",
         false,
         "Lateral Search [Department = Sales]",
         {"Okoye Hamza", "Varga Dev"}},
        {1, "Holm Bram", "Last Name", false, "Lateral Search [Last Name = Holm]", {"Holm Bram"}},
        {1,
         "Holm Bram",
         "Last Name",
         true,
         "Lateral Search [Last Name = Holm]",
         {"Holm Bram", "Holmes Ines"}},
    };
    int step = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " " + c.Column + (c.WholeDirectory ? " whole" : " tab"));
        QelStartupCfg->LateralSearchUsingFullDirectory = c.WholeDirectory;
        pages.setCurrentIndex(c.Tab);
        auto* frame = dynamic_cast<TDirectoryFrame*>(pages.widget(c.Tab));
        ASSERT_NE(frame, nullptr);
        // The thread runs the newest of the searches waiting: the tab's own may have given way to
        // another tab's, so the tab is searched again.
        ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle(); }, kStepWaitMs));
        Window().Actions().Action("RefreshSearchAction")->trigger();
        TDirectoryListView& list = frame->ListView();
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() && (row = int(RowsOf(*frame).indexOf(QString::fromLatin1(c.Row)))) >= 0;
            },
            kStepWaitMs))
            << RowsOf(*frame).join(", ").toStdString();
        int column = -1;
        for (int i = 0; i < list.Model().columnCount(); ++i)
            if (list.Model().headerData(i, Qt::Horizontal).toString() == QLatin1String(c.Column)) column = i;
        ASSERT_GE(column, 0);
        list.Model().Columns()[size_t(column)].Line1->Indexed = true;
        list.SelectRow(row);
        const QModelIndex target = list.Model().index(row, column);
        list.scrollTo(target);
        QRect cell;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                cell = list.visualRect(target);
                return list.isVisible() && !cell.isEmpty() &&
                       list.viewport()->rect().contains(cell.center()) &&
                       list.indexAt(cell.center()) == target;
            },
            kStepWaitMs));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        ASSERT_TRUE(platform::pumpUntil([&] { return crossTab->isVisible(); }, kStepWaitMs));
        ASSERT_NE(crossTab->DatabaseSearch(), nullptr);
        EXPECT_EQ(crossTab->windowTitle(), QString::fromLatin1(c.Caption));
        const auto crossTabRows = [&] {
            const TDirectoryListModel& model = crossTab->ListView().Model();
            int last = -1, first = -1;
            for (int i = 0; i < model.columnCount(); ++i) {
                const QString caption = model.headerData(i, Qt::Horizontal).toString();
                if (caption == QLatin1String("Last Name")) last = i;
                if (caption == QLatin1String("First Name")) first = i;
            }
            QStringList rows;
            for (int i = 0; i < model.rowCount(); ++i)
                rows << model.data(model.index(i, last)).toString() + ' ' +
                            model.data(model.index(i, first)).toString();
            return rows;
        };
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() && crossTab->DatabaseSearch()->ResultsShown() > 0 &&
                       crossTabRows() == c.Rows;
            },
            kStepWaitMs))
            << crossTabRows().join(", ").toStdString();
        EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-db-cross-tab-%1").arg(step++)));
        // Closed, the window lets its database search go.
        QTest::keyClick(crossTab, Qt::Key_Escape);
        EXPECT_FALSE(crossTab->isVisible());
        EXPECT_EQ(crossTab->DatabaseSearch(), nullptr);
    }
}

// The cross-tab window's headers sort its rows as the tab's do in the source: in memory every text column,
// in the database only its indexed columns and the number; the click on another column changes neither the
// order nor the sort arrow. The same header again turns the rows round; in the database that is fetched
// again only when the search limit may have cut the rows short.
struct TCrossTabSortCase {
    const char* Caption;
    bool SortsInDatabase;
    // Once the click sorted, in memory and in the database; empty: the column's values are all alike (the
    // database orders the window's numbers by its indexed number columns, which this one leaves empty).
    QStringList MemoryRows, DatabaseRows;
};
const QStringList kDevFirst = {"Varga Dev", "Okoye Hamza"};
const QStringList kHamzaFirst = {"Okoye Hamza", "Varga Dev"};
const TCrossTabSortCase kCrossTabSorts[] = {
    {"First Name", true, kDevFirst, kDevFirst},
    {"First Name", true, kHamzaFirst, kHamzaFirst},
    {"Job Title", false, {}, {}},
    {"Number", true, kDevFirst, {}},
    {"Email", false, {}, {}},
    {"Last Name", true, kHamzaFirst, kHamzaFirst},
    {"Last Name", true, kDevFirst, kDevFirst},
};

void DirectoryDatabaseWindow::CrossTabSortsByHeaders(bool direct) {
    // The filter off: the whole directory, of which Hamza Okoye's department is Sales.
    ASSERT_NO_FATAL_FAILURE(SetFilter(false));
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
        << Rows().join(", ").toStdString();
    TDirectoryListView& list = Main().ListView();
    const int department = Headers().indexOf(QStringLiteral("Department"));
    ASSERT_GE(department, 0);
    list.Model().Columns()[size_t(department)].Line1->Indexed = true;
    const int row = int(Rows().indexOf(QStringLiteral("Okoye Hamza")));
    ASSERT_GE(row, 0);
    list.SelectRow(row);
    const QModelIndex target = list.Model().index(row, department);
    list.scrollTo(target);
    QRect cell;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            cell = list.visualRect(target);
            return list.isVisible() && !cell.isEmpty() && list.viewport()->rect().contains(cell.center()) &&
                   list.indexAt(cell.center()) == target;
        },
        kStepWaitMs));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
    TDirectoryListView& found = crossTab->ListView();
    const auto crossTabRows = [&] {
        const TDirectoryListModel& model = found.Model();
        const int last = int(Headers().indexOf(QStringLiteral("Last Name")));
        const int first = int(Headers().indexOf(QStringLiteral("First Name")));
        QStringList rows;
        for (int i = 0; i < model.rowCount(); ++i)
            rows << model.data(model.index(i, last)).toString() + ' ' +
                        model.data(model.index(i, first)).toString();
        return rows;
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->isVisible() && DatabaseIdle() && crossTabRows().size() == 2; }, kStepWaitMs))
        << crossTabRows().join(", ").toStdString();
    ASSERT_EQ(crossTab->DatabaseSearch() != nullptr, direct);
    QHeaderView* header = found.header();
    int step = 1;
    for (const TCrossTabSortCase& c : kCrossTabSorts) {
        SCOPED_TRACE(std::string(direct ? "database: " : "memory: ") + c.Caption);
        const int logical = Headers().indexOf(QString::fromLatin1(c.Caption));
        ASSERT_GE(logical, 0);
        const bool sorts = !direct || c.SortsInDatabase;
        const QStringList& rows = direct ? c.DatabaseRows : c.MemoryRows;
        const int sortedBefore = header->sortIndicatorSection();
        const Qt::SortOrder orderBefore = header->sortIndicatorOrder();
        const QStringList rowsBefore = crossTabRows();
        const int32_t searchesBefore = direct ? crossTab->DatabaseSearch()->SearchesStarted() : 0;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 8, header->height() / 2));
        if (sorts) {
            const Qt::SortOrder order = sortedBefore == logical && orderBefore == Qt::AscendingOrder
                                            ? Qt::DescendingOrder
                                            : Qt::AscendingOrder;
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return DatabaseIdle() && header->sortIndicatorSection() == logical &&
                           header->sortIndicatorOrder() == order &&
                           (rows.isEmpty() ? crossTabRows().size() == 2 : crossTabRows() == rows);
                },
                kStepWaitMs))
                << crossTabRows().join(", ").toStdString();
            // The database fetches the rows for a new column; the same column again turns the rows it
            // has round, as they are all there (fewer than the search limit).
            if (direct)
                EXPECT_EQ(crossTab->DatabaseSearch()->SearchesStarted() - searchesBefore,
                          sortedBefore == logical ? 0 : 1);
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle(); }, kStepWaitMs));
            EXPECT_EQ(header->sortIndicatorSection(), sortedBefore);
            EXPECT_EQ(header->sortIndicatorOrder(), orderBefore);
            EXPECT_EQ(crossTabRows(), rowsBefore);
        }
        EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-db-cross-tab-sort-%1-%2")
                                                    .arg(QLatin1String(direct ? "database" : "memory"))
                                                    .arg(step++, 2, 10, QLatin1Char('0'))));
    }
    if (direct) {
        // A result as long as the search limit may have been cut short: the same column again fetches it.
        const int32_t limit = Qelcfg->MaximumDBSearchLimit;
        Qelcfg->MaximumDBSearchLimit = 2;
        const int logical = Headers().indexOf(QStringLiteral("Last Name"));
        const int32_t searchesBefore = crossTab->DatabaseSearch()->SearchesStarted();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 8, header->height() / 2));
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() && crossTabRows() == QStringList({"Okoye Hamza", "Varga Dev"});
            },
            kStepWaitMs))
            << crossTabRows().join(", ").toStdString();
        EXPECT_EQ(crossTab->DatabaseSearch()->SearchesStarted() - searchesBefore, 1);
        Qelcfg->MaximumDBSearchLimit = limit;
    }
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
}

TEST_F(DirectoryDatabaseWindow, InMemoryTheCrossTabWindowsTextHeadersSort) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    CrossTabSortsByHeaders(false);
}

TEST_F(DirectoryDatabaseWindow, InTheDatabaseTheCrossTabWindowsOrderedHeadersSort) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    CrossTabSortsByHeaders(true);
}

// ---- personal groups made, changed, shared and deleted through the window ----

// A talking call dropped onto a contact the database found goes to the contact's number: with the
// operator's preference, a blind transfer to the extension the database row holds.
// A call filter has the group of the sales line, which holds Dev Varga and Hamza Okoye: while the operator
// shows call filters (F11), the full directory lists the contacts of the chosen call's filter (searched in
// the filter's index in memory, in the filter's groups in the database), nobody for a filter without
// groups, all contacts for a call without a filter, and all contacts again when he switches the display
// off or the call goes.
class CallFilterWindow : public DirectoryDatabaseWindow {
protected:
    static constexpr const char* kFilterGroup = "5A1E5000-0002-4C1B-9E3D-5E6F00001234";
    static constexpr const char* kFilterRef = "FI0001";
    // A filter no directory group is allocated to.
    static constexpr const char* kNoGroupsFilterRef = "FI0002";
    const QStringList kSalesLine = {"Okoye Hamza", "Varga Dev"};

    void StartWithFilter(bool direct) {
        ScenarioExtra = [](QJsonObject& scenario) {
            QJsonObject configuration = scenario["configuration"].toObject();
            QJsonArray groups = configuration["dirGroupDetails"].toArray();
            groups.append(QJsonObject{{"groupRef", kFilterGroup}, {"name", "Sales line"}});
            configuration["dirGroupDetails"] = groups;
            QJsonArray numbers = configuration["dirGroupNumber"].toArray();
            for (const char* ref : {"CON10003", "CON10007"})
                numbers.append(QJsonObject{{"groupNumberRef", QStringLiteral("S") + ref},
                                           {"contactRef", ref},
                                           {"groupRef", kFilterGroup}});
            configuration["dirGroupNumber"] = numbers;
            configuration["filterItem"] =
                QJsonArray{QJsonObject{{"filterRef", kFilterRef}, {"field1", "Sales"}},
                           QJsonObject{{"filterRef", kNoGroupsFilterRef}, {"field1", "Support"}}};
            QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
            allocations.append(QJsonObject{{"allocationRef", "AL0000000003"},
                                           {"groupRef", kFilterGroup},
                                           {"allocationType", "FILTER"},
                                           {"allocatedRef", kFilterRef}});
            configuration["dirGroupAllocation"] = allocations;
            scenario["configuration"] = configuration;
        };
        DatabaseExtra = [](const dbtest::SqliteDirectory& database) {
            QSqlQuery query(database.Database());
            for (const char* ref : {"CON10003", "CON10007"}) {
                query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
                query.addBindValue(QStringLiteral("S") + ref);
                query.addBindValue(QString::fromLatin1(ref));
                query.addBindValue(QString::fromLatin1(kFilterGroup));
                ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            }
        };
        ASSERT_NO_FATAL_FAILURE(Start(direct));
        // Nothing typed lists the whole of what the tab searches.
        ASSERT_NO_FATAL_FAILURE(SetFilter(false));
        ASSERT_TRUE(
            platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
            << Rows().join(", ").toStdString();
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_BatchProcessing && G_BatchProcessing->IsCallFilterDataReady(); }, kStepWaitMs));
        G_DBUserPreferences->ToggleCallFilter = true;
        G_DBUserPreferences->DirShrink = false;
    }
    QAbstractItemView* Queued() {
        return qobject_cast<QAbstractItemView*>(Window().Part(QStringLiteral("CallList")));
    }
    // Chooses the queued call in the queued calls, as a click does.
    void Choose(int32_t callID) {
        QAbstractItemView* list = Queued();
        ASSERT_NE(list, nullptr);
        const TQueuedCallsModel& model = Window().CallPanels().QueuedCalls();
        int32_t row = -1;
        for (int32_t r = 0; r < model.rowCount(); ++r)
            if (model.CallAt(r) && model.CallAt(r)->CallID == callID) row = r;
        ASSERT_GE(row, 0) << callID;
        ASSERT_NO_FATAL_FAILURE(Activate());
        list->setFocus();
        ASSERT_TRUE(platform::pumpUntil([&] { return list->hasFocus(); }, kStepWaitMs))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none")
            << " active "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : "none");
        const QRect rect = list->visualRect(model.index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(list->currentIndex().row(), row);
    }
    void ExpectRows(const QStringList& rows, const char* step) {
        EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == rows; }, kStepWaitMs))
            << step << ": " << Rows().join(", ").toStdString();
    }
    void FilterKey() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11); }
    void Run(bool direct) {
        ASSERT_NO_FATAL_FAILURE(StartWithFilter(direct));
        const windowtest::CallRecordParts parts;
        Server->LastSession()->SendKinds(
            {windowtest::CallRecord(850, ICDAC_STATUS_QUEUED,
                                    {{"CallDestinationUnique", "Q1"},
                                     {"CallCLI", "01632960850"},
                                     {"CallFilterUnique", kFilterRef}},
                                    parts.Queued),
             windowtest::CallRecord(851, ICDAC_STATUS_QUEUED,
                                    {{"CallDestinationUnique", "Q1"}, {"CallCLI", "01632960851"}},
                                    parts.Queued),
             windowtest::CallRecord(852, ICDAC_STATUS_QUEUED,
                                    {{"CallDestinationUnique", "Q1"},
                                     {"CallCLI", "01632960852"},
                                     {"CallFilterUnique", kNoGroupsFilterRef}},
                                    parts.Queued)},
            0);
        ASSERT_TRUE(platform::pumpUntil([&] { return Window().CallPanels().QueuedCalls().rowCount() == 3; },
                                        kStepWaitMs));
        TDirectoryArea& area = Window().DirectoryArea();

        // Chosen with the display off, the call changes nothing; F11 shows its filter's contacts.
        ASSERT_NO_FATAL_FAILURE(Choose(850));
        EXPECT_EQ(area.ShownCallFilter(), QString());
        FilterKey();
        EXPECT_TRUE(G_DBUserPreferences->DirShrink);
        ExpectRows(kSalesLine, "F11 on the call with a filter");
        EXPECT_EQ(area.ShownCallFilter(), QString::fromLatin1(kFilterRef));
        EXPECT_TRUE(
            testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                        direct ? "directory-db-call-filter" : "directory-call-filter"));

        // A call without a filter lists all contacts; a call whose filter has no groups nobody (not the
        // operator's groups); the filtered call again its own.
        ASSERT_NO_FATAL_FAILURE(Choose(851));
        ExpectRows(kWholeDirectory, "the call without a filter");
        // (The database's answer to the search the choice started is waited for: the list is emptied
        // when the search starts, and shown again when the answer comes.)
        TDirectoryDBSearch* database = direct ? Main().DatabaseSearch() : nullptr;
        const int32_t shownBefore = database ? database->ResultsShown() : 0;
        ASSERT_NO_FATAL_FAILURE(Choose(852));
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return (!database || database->ResultsShown() >= shownBefore + 2) && DatabaseIdle(); },
            kStepWaitMs));
        EXPECT_EQ(Rows(), QStringList()) << "the call whose filter has no groups";
        EXPECT_EQ(area.ShownCallFilter(), QString::fromLatin1(kNoGroupsFilterRef));
        ASSERT_NO_FATAL_FAILURE(Choose(850));
        ExpectRows(kSalesLine, "the filtered call again");

        // Switched off, all contacts; on again, the chosen call's filter.
        FilterKey();
        EXPECT_FALSE(G_DBUserPreferences->DirShrink);
        ExpectRows(kWholeDirectory, "F11 off");
        EXPECT_EQ(area.ShownCallFilter(), QString());
        FilterKey();
        ExpectRows(kSalesLine, "F11 on again");

        // The filtered call goes: all contacts again.
        Server->LastSession()->SendKinds(
            {windowtest::CallRecord(850, ICDAC_STATUS_FINISH, {}, parts.QueuedFinish)}, 0);
        ExpectRows(kWholeDirectory, "the filtered call gone");
        EXPECT_EQ(area.ShownCallFilter(), QString());
    }
};

TEST_F(CallFilterWindow, InMemoryTheDirectoryFollowsTheChosenCallsFilter) {
    Run(false);
}

TEST_F(CallFilterWindow, TheDatabaseDirectoryFollowsTheChosenCallsFilter) {
    Run(true);
}

// The filter buttons follow the operator's choices whenever the session sets its actions: the call-filter
// toggle (a key's, F11: the session never shows it as a button) is down while he filters by call and shows
// call filters, and its hint says what it shows next; the search filter is down while he chose the
// filtered search, with its hint likewise.
TEST_F(CallFilterWindow, TheFilterButtonsFollowTheOperatorsChoices) {
    // The database directory: the search filter is offered there.
    ASSERT_NO_FATAL_FAILURE(StartWithFilter(true));
    QAction* filter = Window().Actions().Action("INTToggleCallFilterAction");
    QAction* contacts = Window().Actions().Action("INTToggleContactsAction");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(contacts->isVisible());
    ASSERT_TRUE(contacts->isEnabled());
    const struct {
        bool ToggleCallFilter, DirShrink, IntFilterSearch;
        bool FilterDown;
        const char* FilterHint;
        bool ContactsDown;
        const char* ContactsHint;
    } cases[] = {
        {false, true, false, false, "Display Call Filter Groups", false, "Filter Search"},
        {true, false, true, false, "Display Call Filter Groups", true, "Search"},
        {true, true, false, true, "Display all Filter Groups", false, "Filter Search"},
        {true, true, true, true, "Display all Filter Groups", true, "Search"},
        {false, false, false, false, "Display Call Filter Groups", false, "Filter Search"},
    };
    int step = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "call filter " << c.ToggleCallFilter << ", shown " << c.DirShrink
                                        << ", filter search " << c.IntFilterSearch);
        G_DBUserPreferences->ToggleCallFilter = c.ToggleCallFilter;
        G_DBUserPreferences->DirShrink = c.DirShrink;
        G_DBUserPreferences->IntFilterSearch = c.IntFilterSearch;
        // What the session does once the operator's choices or rights change.
        G_LocalEnvironment->SetupActionVisibility();
        EXPECT_FALSE(filter->isVisible());
        EXPECT_EQ(filter->isChecked(), c.FilterDown);
        EXPECT_EQ(filter->toolTip(), QString::fromLatin1(c.FilterHint));
        EXPECT_EQ(contacts->isChecked(), c.ContactsDown);
        EXPECT_EQ(contacts->toolTip(), QString::fromLatin1(c.ContactsHint));
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-filter-buttons-%1").arg(step++)));
    }
}

TEST_F(DirectoryDatabaseWindow, ACallDroppedOnADatabaseContactIsTransferredToItsNumber) {
    // Dev Varga's extension is a phone of the exchange, which answers.
    ScenarioExtra = [](QJsonObject& scenario) {
        QJsonObject exchange = scenario["exchange"].toObject();
        QJsonArray phones = exchange["phones"].toArray();
        phones.append(QJsonObject{
            {"dn", "2203"}, {"rid", "R2203"}, {"name", "Dev Varga"}, {"answers", "yes"}, {"lamp", false}});
        exchange["phones"] = phones;
        scenario["exchange"] = exchange;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Varga"));
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == QStringList{"Varga Dev"}; },
                                    kStepWaitMs))
        << Rows().join(", ").toStdString();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* number = list.Model().NumberAt(0);
            return number && number->Number().trimmed() == QLatin1String("2203");
        },
        kStepWaitMs));
    G_DBUserPreferences->PerformBlindXFerOnDragDrop = true;

    // The operator calls Zeno Holm (2151), who answers.
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "2151");
    QTest::keyClick(dialBox, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();

    // The drag is carried onto the contact's row as the platform would carry it.
    QAbstractItemView* calls = View("CurrentCallList");
    ASSERT_NE(calls, nullptr);
    const QPoint onContact = list.visualRect(list.model()->index(0, 0)).center();
    bool dropped = false;
    TWindowDragDrop::SetDragExecutor([&](QDrag& drag) {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(onContact, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &enter);
        if (!enter.isAccepted()) return Qt::IgnoreAction;
        QDragMoveEvent move(onContact, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &move);
        if (!move.isAccepted()) return Qt::IgnoreAction;
        QDropEvent drop(QPointF(onContact), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &drop);
        dropped = drop.isAccepted();
        return dropped ? drop.dropAction() : Qt::IgnoreAction;
    });
    const QPoint press = calls->visualRect(calls->model()->index(0, 0)).center();
    QTest::mousePress(calls->viewport(), Qt::LeftButton, {}, press);
    const QPoint away = press + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent moved(QEvent::MouseMove, QPointF(away), QPointF(calls->viewport()->mapToGlobal(away)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(calls->viewport(), &moved);
    QTest::mouseRelease(calls->viewport(), Qt::LeftButton, {}, press);
    TWindowDragDrop::SetDragExecutor(nullptr);
    EXPECT_TRUE(dropped);
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains("2203"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString() << " " << Lists().toStdString();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-db-call-dropped-on-contact")));
}

// The directory pop-up over the row the search found, as the operator clicks it and opens the menu: the
// Contact sub-menu names the contact, found by name or by number, and its Contact Details open the contact
// with its names; a number the directory does not hold shows no row, so the sub-menu is plain and Contact
// Details is off. The same in memory and in the database.
struct TPopupCase {
    const char* Field;
    const char* Text;
    QStringList Rows;
    const char* Caption;
    QStringList Names; // first and last name in the contact's details
};
const TPopupCase kPopupCases[] = {
    {"Last Name", "Okafor", {"Okafor Chloe"}, "Contact (Chloe Okafor)", {"Chloe", "Okafor"}},
    {"Number", "2203", {"Varga Dev"}, "Contact (Dev Varga)", {"Dev", "Varga"}},
    {"Number", "2299", {}, "Contact", {}},
};

void DirectoryDatabaseWindow::PopupNamesTheSelection(const char* prefix) {
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    auto* contactMenu = Window().findChild<QMenu*>(QStringLiteral("ContactSubMenu"));
    ASSERT_TRUE(popup && contactMenu);
    QAction* details = Window().Actions().Action("DirectoryContactsPropertiesAction");
    ASSERT_NE(details, nullptr);
    TWindowContactActions* contacts = ContactActions();
    ASSERT_NE(contacts, nullptr);
    TDirectoryListView& list = Main().ListView();
    for (const TPopupCase& c : kPopupCases) {
        SCOPED_TRACE(std::string(prefix) + ": " + c.Field + " " + c.Text);
        QLineEdit* edit = EditOf(QString::fromLatin1(c.Field));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        ASSERT_NO_FATAL_FAILURE(SetFilter(true));
        QTest::keyClicks(edit, QString::fromLatin1(c.Text));
        ASSERT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == c.Rows; }, kStepWaitMs))
            << Rows().join(", ").toStdString();
        QPoint at(60, 20);
        if (!c.Rows.isEmpty()) {
            at = list.visualRect(list.model()->index(0, 0)).center();
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
            ASSERT_TRUE(
                platform::pumpUntil([&] { return list.Model().ContactAt(list.SelectedRow()); }, kStepWaitMs));
        }
        popup->popup(list.viewport()->mapToGlobal(at));
        EXPECT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
        EXPECT_EQ(contactMenu->title(), c.Caption);
        EXPECT_EQ(details->isEnabled(), !c.Rows.isEmpty());
        EXPECT_TRUE(
            testsupport::SaveTestScreen(*popup, testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("directory-db-%1-popup-%2")
                                            .arg(QString::fromLatin1(prefix), QString::fromLatin1(c.Text))));
        popup->close();
        if (details->isEnabled()) {
            QStringList names;
            contacts->OnFormShown = [&](TUpdateContactForm& form) {
                QTimer::singleShot(0, &form, [&form, &names] {
                    names << form.Field("FirstNameEdit")->text() << form.Field("LastNameEdit")->text();
                    form.reject();
                });
            };
            details->trigger();
            contacts->OnFormShown = nullptr;
            EXPECT_EQ(names, c.Names);
        }
        Window().Actions().Action("ResetSearchAction")->trigger();
    }
}

// The contacts' names and departments as their items in the database, as the server holds them.
void AddContactItems(const dbtest::SqliteDirectory& database) {
    QSqlQuery query(database.Database());
    for (const TDirectoryContact& c : kContacts)
        for (const auto& [property, value] : {std::pair{"PRP000011", c.First}, std::pair{"PRP000012", c.Last},
                                              std::pair{"PRP000013", c.Department}}) {
            query.prepare(QStringLiteral("insert into Contact_Items values (?, ?, ?, ?, 1)"));
            for (const QString& bound :
                 {QStringLiteral("I%1-").arg(QLatin1String(property)) + QLatin1String(c.Ref),
                  QString::fromLatin1(c.Ref), QString::fromLatin1(property), QString::fromLatin1(value)})
                query.addBindValue(bound);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
}

TEST_F(DirectoryDatabaseWindow, InMemoryThePopupNamesTheContactTheSearchSelected) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    PopupNamesTheSelection("memory");
}

TEST_F(DirectoryDatabaseWindow, ThePopupNamesTheDatabasesContactTheSearchSelected) {
    DatabaseExtra = AddContactItems;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    PopupNamesTheSelection("database");
}

// Contact Details of a call history entry looks the entry's number up: Dev Varga's extension opens his
// contact, as found in the directory; a number the directory does not hold opens the form for a new
// contact with that number. The same in memory and in the database.
void DirectoryDatabaseWindow::HistoryEntriesOpenTheirContacts(const char* prefix) {
    TWindowContactActions* contacts = ContactActions();
    ASSERT_NE(contacts, nullptr);
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    const struct {
        const char* Number;
        QStringList Shown; // first name, last name, extension
    } entries[] = {
        {"2203", {"Dev", "Varga", "2203"}},
        {"2299", {"", "", "2299"}},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(std::string(prefix) + ": " + entry.Number);
        // The operator calls the number, which answers, and hangs up: the entry heads the history.
        QTest::mouseClick(dialBox, Qt::LeftButton);
        QTest::keyClicks(dialBox, QString::fromLatin1(entry.Number));
        QTest::keyClick(dialBox, Qt::Key_Return);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Ctl({"calls"}).startsWith("ok 1 calls: "); }, kStepWaitMs))
            << Ctl({"calls"}).toStdString();
        const QString id = Ctl({"calls"}).section(QStringLiteral(": "), 1).section(QLatin1Char(' '), 0, 0);
        ASSERT_EQ(Ctl({"hangup", id}), "ok");
        TCallHistoryPanel& history = Window().CallHistory();
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return Ctl({"calls"}) == "ok 0 calls" && Panels().CurrentCalls().rowCount() == 0 &&
                       history.Model().rowCount() > 0 &&
                       history.Model().RowAt(0)->Number == QLatin1String(entry.Number);
            },
            kStepWaitMs))
            << Ctl({"calls"}).toStdString();
        QListView& view = history.View();
        view.setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(history.Model().index(0)).center());
        ASSERT_NE(history.SelectedRow(), nullptr);

        QStringList shown;
        contacts->OnFormShown = [&](TUpdateContactForm& form) {
            QTimer::singleShot(0, &form, [&form, &shown] {
                for (const char* name : {"FirstNameEdit", "LastNameEdit", "ExtensionFilterAlignEdit"})
                    shown << form.Field(name)->text();
                form.reject();
            });
        };
        Window().Actions().Action("ContactProperties_CallHistory_Action")->trigger();
        contacts->OnFormShown = nullptr;
        EXPECT_EQ(shown, entry.Shown);
    }
}

// Dev Varga's extension and a number of no contact are phones of the exchange, which answer.
void AnsweringPhones(QJsonObject& scenario) {
    QJsonObject exchange = scenario["exchange"].toObject();
    QJsonArray phones = exchange["phones"].toArray();
    for (const auto& [dn, name] : {std::pair{"2203", "Dev Varga"}, std::pair{"2299", "Meeting room"}})
        phones.append(QJsonObject{{"dn", dn},
                                  {"rid", QStringLiteral("R") + QLatin1String(dn)},
                                  {"name", name},
                                  {"answers", "yes"},
                                  {"lamp", false}});
    exchange["phones"] = phones;
    scenario["exchange"] = exchange;
}

TEST_F(DirectoryDatabaseWindow, InMemoryAHistoryEntryOpensItsNumbersContact) {
    ScenarioExtra = AnsweringPhones;
    ASSERT_NO_FATAL_FAILURE(Start(false));
    HistoryEntriesOpenTheirContacts("memory");
}

TEST_F(DirectoryDatabaseWindow, AHistoryEntryOpensItsNumbersContactFromTheDatabase) {
    ScenarioExtra = AnsweringPhones;
    DatabaseExtra = AddContactItems;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    HistoryEntriesOpenTheirContacts("database");
}

// A fixed text field of `chars` characters and its terminator, UTF-16, zero-padded, as the requests hold
// them.
QByteArray GroupFixedText(const QString& text, int chars) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(QByteArray((chars + 1 - text.size()) * 2, '\0'));
    return bytes;
}

// The body after the header (type, status, invoke id) of a directory group request (109): reference 36,
// name 30, description 50, type 5 and a fifth field of 10 characters.
QByteArray GroupDetailsBody(const QString& ref, const QString& name, const QString& description) {
    return GroupFixedText(ref, 36) + GroupFixedText(name, 30) + GroupFixedText(description, 50) +
           GroupFixedText("USER", 5) + GroupFixedText("", 10);
}

// The body of a directory group allocation request (113): reference 36, group 36, type 5, allocated 9.
QByteArray GroupAllocationBody(const QString& group, const QString& user) {
    return GroupFixedText("", 36) + GroupFixedText(group, 36) + GroupFixedText("TRENV", 5) +
           GroupFixedText(user, 9);
}

TEST_F(PersonalGroupWindow, AGroupIsMadeRenamedAndDeletedOnTheServer) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    QTabWidget& pages = Window().DirectoryArea().Pages();
    ASSERT_EQ(Window().DirectoryArea().Frames().size(), 2u);

    // New: the Legal department, named; the server makes the group, allocates it and keeps its record.
    WithForm<TPersonalDirGroupForm>("NewPersonalDirGroupAction", [&](TPersonalDirGroupForm& form) {
        EXPECT_EQ(form.windowTitle(), "New Personal Directory Group");
        form.NameEdit()->setText("Lawyers");
        form.NameEdit()->textEdited("Lawyers");
        emit form.NameEdit()->editingFinished();
        EXPECT_EQ(form.DescriptionEdit()->text(), "Lawyers"); // the name fills an empty description
        form.FieldBox(0)->setCurrentText("Department");
        form.ConditionBox(0)->setCurrentText("is equal to");
        form.ValueBox(0)->setEditText("Legal");
        Picture("new-form", form);
        form.OkButton()->click();
    });
    const QList<QByteArray> details = Bodies(109);
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details[0], GroupDetailsBody("", "Lawyers", "Lawyers"));
    const QJsonArray groups = Held("dirGroupDetails");
    ASSERT_EQ(groups.size(), 3);
    const QString made = groups.at(2).toObject().value("groupRef").toString();
    ASSERT_EQ(Bodies(113), QList<QByteArray>{GroupAllocationBody(made, "AG0001")});
    // The tab's record in the operator's name holds the filter.
    const auto record = [&](const QString& user) {
        for (const QJsonValue& value : Held("userPreferences"))
            if (value.toObject().value("userUnique") == user && value.toObject().value("dataUnique") == made)
                return value.toObject();
        return QJsonObject();
    };
    const QJsonObject own = record("AG0001");
    EXPECT_EQ(own.value("dataType"), "PDGP");
    for (const char* part : {"OwnerID=\"AG0001\"", "<Field>Department</Field>",
                             "<Condition>is equal to</Condition>", "<Value>Legal</Value>"})
        EXPECT_TRUE(own.value("dataValue").toString().contains(part))
            << part << own.value("dataValue").toString().toStdString();
    // Its tab shows the department's contacts.
    TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(made);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(pages.currentWidget(), tab);
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return DatabaseIdle() && RowsOf(*tab) == QStringList{"Kowalski Farid"}; }, kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    Picture("made", Window());

    // A contact already in the group is not added again; another is.
    const QString all = QString::fromLatin1(TContactDragObject::kFullDirectory);
    for (const auto& [contact, added] : {std::pair{"CON10005", false}, std::pair{"CON10002", true}}) {
        TContactDragObject dragged({}, {}, false, false, all, contact, {},
                                   Window().DirectoryArea().ContactDropRights());
        EXPECT_EQ(GP_DropContactOnGroup(Window(), dragged, *tab, true), added) << contact;
    }
    EXPECT_TRUE(platform::pumpUntil([&] { return Received(111) == 1; }, kStepWaitMs)) << Received(111);

    // Details: renamed; the server's change renames the tab.
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
        EXPECT_EQ(form.windowTitle(), "Personal Directory Group Details");
        EXPECT_EQ(form.NameEdit()->text(), "Lawyers");
        EXPECT_EQ(form.FieldBox(0)->currentText(), "Department");
        EXPECT_EQ(form.ValueBox(0)->currentText(), "Legal");
        EXPECT_TRUE(form.DeleteButton()->isEnabled());
        form.NameEdit()->setText("Legal team");
        form.NameEdit()->textEdited("Legal team");
        form.OkButton()->click();
    });
    ASSERT_EQ(Bodies(109).size(), 2);
    EXPECT_EQ(Bodies(109)[1], GroupDetailsBody(made, "Legal team", "Lawyers"));
    EXPECT_TRUE(
        platform::pumpUntil([&] { return pages.tabText(pages.indexOf(tab)) == "Legal team"; }, kStepWaitMs));

    // Delete from the form: the operator confirms; the server deletes the group and the tab goes.
    bool asked = false;
    const windowtest::TDriver confirm([&] {
        if (auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(QApplication::activeModalWidget())) {
            if (asked) return;
            asked = true;
            EXPECT_EQ(question->QuestionLabel()->text(),
                      "Are you sure you want to delete the \"Legal team\" Personal Directory Group?");
            Picture("delete", *question);
            question->YesButton()->click();
        }
    });
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction",
                                    [&](TPersonalDirGroupForm& form) { form.DeleteButton()->click(); });
    EXPECT_TRUE(asked);
    const QByteArray deleted = GroupFixedText(made, 36) + QByteArray(2, '\0');
    // The group's own contacts are looked up in the database first; the delete follows.
    EXPECT_TRUE(platform::pumpUntil([&] { return Received(110) == 1; }, kStepWaitMs)) << Received(110);
    EXPECT_EQ(Bodies(110), QList<QByteArray>{deleted});
    EXPECT_TRUE(platform::pumpUntil([&] { return Window().DirectoryArea().FrameOfGroup(made) == nullptr; },
                                    kStepWaitMs));
    EXPECT_EQ(Window().DirectoryArea().Frames().size(), 2u);
    // The operator's own record of the group goes with it.
    EXPECT_TRUE(platform::pumpUntil([&] { return record("AG0001").isEmpty(); }, kStepWaitMs));
}

// The new group is the one the server's confirmation names, also when another record comes in behind the
// confirmation before the form's wait for it is over (here a colleague's details, which name the colleague):
// the right, the allocation and the tab are the new group's.
TEST_F(PersonalGroupWindow, ANewGroupIsTheOneItsConfirmationNamesWhateverFollows) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    const ctsim::TCtSimRequestHandler store = *Server->RequestHandler(109);
    Server->SetRequestHandler(109,
                              [store](ctsim::TCtSimSession& session, const ctsim::TCtSimRequest& request) {
                                  store(session, request);
                                  session.SendKinds(QJsonArray{QJsonObject{{"kind", "colleagueInfo"},
                                                                           {"agentReference", "AG0077"},
                                                                           {"name", "Second Operator"},
                                                                           {"extension", "2077"},
                                                                           {"statusCode", 4}}},
                                                    0);
                              });
    WithForm<TPersonalDirGroupForm>("NewPersonalDirGroupAction", [&](TPersonalDirGroupForm& form) {
        form.NameEdit()->setText("Lawyers");
        form.NameEdit()->textEdited("Lawyers");
        emit form.NameEdit()->editingFinished();
        form.FieldBox(0)->setCurrentText("Department");
        form.ValueBox(0)->setEditText("Legal");
        form.OkButton()->click();
    });
    const QJsonArray groups = Held("dirGroupDetails");
    ASSERT_EQ(groups.size(), 3);
    const QString made = groups.at(2).toObject().value("groupRef").toString();
    EXPECT_EQ(Bodies(113), QList<QByteArray>{GroupAllocationBody(made, "AG0001")});
    EXPECT_NE(Window().DirectoryArea().FrameOfGroup(made), nullptr);
}

// The personal group's filter changed through its details form, one condition after another: the tab
// shows the contacts of the operator's groups the condition takes, beside the one added to the group
// itself (Bram Holm).
TEST_F(PersonalGroupWindow, EachFilterConditionTakesItsContactsIntoTheTab) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    QTabWidget& pages = Window().DirectoryArea().Pages();
    TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    pages.setCurrentWidget(tab);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return DatabaseIdle() && RowsOf(*tab) == QStringList{"Holm Bram", "Okoye Hamza", "Varga Dev"};
        },
        kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    const struct {
        const char* Field;
        const char* Condition;
        const char* Value;
        QStringList Rows;
    } cases[] = {
        {"Department", "begins with", "Fin", {"Holm Bram", "Okafor Chloe"}},
        {"Department", "contains", "ppor", {"Dubois Elin", "Holm Bram"}},
        {"Department", "ends with", "al", {"Holm Bram", "Kowalski Farid"}},
        {"Department", "is equal to", "IT", {"Holm Bram", "Holmes Ines"}},
        // A wildcard in a value: any run of characters.
        {"Department", "begins with", "E*s", {"Holm Bram", "Rossi Greta"}},
        {"Number", "is greater than or equal to", "2207", {"Holm Bram", "Holmes Ines", "Okoye Hamza"}},
        {"Number", "is less than or equal to", "2202", {"Holm Bram", "Okafor Chloe"}},
    };
    int step = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Condition + " " + c.Value);
        WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
            ASSERT_GE(form.FieldBox(0)->findText(QString::fromLatin1(c.Field)), 0);
            form.FieldBox(0)->setCurrentText(QString::fromLatin1(c.Field));
            ASSERT_GE(form.ConditionBox(0)->findText(QString::fromLatin1(c.Condition)), 0);
            form.ConditionBox(0)->setCurrentText(QString::fromLatin1(c.Condition));
            form.ValueBox(0)->setEditText(QString::fromLatin1(c.Value));
            form.OkButton()->click();
        });
        EXPECT_TRUE(
            platform::pumpUntil([&] { return DatabaseIdle() && RowsOf(*tab) == c.Rows; }, kStepWaitMs))
            << RowsOf(*tab).join(", ").toStdString();
        Picture(QStringLiteral("condition-%1").arg(step++, 2, 10, QLatin1Char('0')), Window());
    }
}

// ---- a contact taken out of a personal group ----

namespace {

// The directory group number deletions (112) the server received since the mark, one line each.
QStringList GroupNumberDeletions(const ctsim::TCtSimSession& session, size_t mark) {
    QStringList lines;
    const auto& received = session.Received();
    for (size_t i = mark; i < received.size(); ++i) {
        if (qFromLittleEndian<uint16_t>(received[i].constData()) != 112) continue;
        TDeleteByReferenceRecord r{};
        ReadRecord(reinterpret_cast<const uint8_t*>(received[i].constData()), uint64_t(received[i].size()),
                   r);
        lines << QStringLiteral("112 delete group number=%1").arg(r.Reference);
    }
    return lines;
}

} // namespace

// Remove Contact From Group on the personal group's tab: offered only for a contact that stays in another
// group, asked first (No sends nothing), then the server deletes the contact's number in that group.
TEST_F(PersonalGroupWindow, AContactIsRemovedFromTheGroupOnlyWhileItStaysInAnother) {
    // The server holds Bram Holm's number in the personal group, as the database does.
    ScenarioExtra = [](QJsonObject& scenario) {
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray numbers = configuration["dirGroupNumber"].toArray();
        numbers.append(QJsonObject{
            {"groupNumberRef", "PCON10001"}, {"contactRef", "CON10001"}, {"groupRef", kPersonalGroup}});
        configuration["dirGroupNumber"] = numbers;
        scenario["configuration"] = configuration;
        // The operator's community has full access: every directory group may be amended.
        QJsonArray events = scenario["events"].toArray();
        QJsonObject first = events.at(0).toObject();
        QJsonArray send = first["send"].toArray();
        send.append(QJsonObject{
            {"kind", "permissionInfo"}, {"permissionGroupRef", "PGR000001"}, {"communityRef", "COM000001"}});
        send.append(QJsonObject{{"kind", "communityDetail"},
                                {"communityRef", "COM000001"},
                                {"name", "Reception"},
                                {"fullAccess", "Y"}});
        first["send"] = send;
        events[0] = first;
        scenario["events"] = events;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    QAction* remove = Act("RemoveContactDirGroupAction");
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    const auto select = [&](TDirectoryFrame& frame, const char* contact) {
        const int32_t row = frame.ListView().Model().RowOfContact(QString::fromLatin1(contact));
        if (row >= 0) frame.ListView().SelectRow(row);
        return row >= 0;
    };

    // On the full directory it is never offered, even for a contact in two groups (the states follow the
    // selection at once).
    ASSERT_TRUE(platform::pumpUntil([&] { return select(Main(), "CON10001"); }, kStepWaitMs));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(remove->isVisible());

    area.Pages().setCurrentWidget(tab);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return DatabaseIdle() && RowsOf(*tab) == QStringList{"Holm Bram", "Okoye Hamza", "Varga Dev"};
        },
        kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    // Dev Varga is in the tab by its filter, in no group but the Front desk: nothing to remove him from.
    ASSERT_TRUE(select(*tab, "CON10003"));
    EXPECT_FALSE(remove->isEnabled());
    // Bram Holm is in the group and in the Front desk.
    ASSERT_TRUE(select(*tab, "CON10001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return remove->isEnabled() && remove->isVisible(); }, kStepWaitMs));
    EXPECT_EQ(remove->text(), "Remove Contact From Group...");

    // Asked, answered No: nothing is sent.
    ctsim::TCtSimSession& session = *Server->LastSession();
    const size_t mark = session.Received().size();
    QString asked, caption;
    const auto answer = [&](QMessageBox::StandardButton button) {
        return windowtest::TDriver([&, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !asked.isEmpty()) return;
            asked = box->text();
            caption = box->windowTitle();
            Picture("remove-contact-question", *box);
            box->button(button)->click();
        });
    };
    {
        const windowtest::TDriver no = answer(QMessageBox::No);
        remove->trigger();
    }
    EXPECT_EQ(asked, "You are about to remove this contact from the \"Sales team\" directory group.\r\n\r\n"
                     "Are you sure you want to continue?\r\n");
    EXPECT_EQ(caption, "Remove Contact From Directory Group");
    EXPECT_EQ(GroupNumberDeletions(session, mark), QStringList());

    // Answered Yes: the number of the contact in this group goes, the server's copy with it.
    asked.clear();
    {
        const windowtest::TDriver yes = answer(QMessageBox::Yes);
        remove->trigger();
    }
    EXPECT_FALSE(asked.isEmpty());
    const QStringList expected = windowtest::ExpectedLines("group_remove_contact.requests");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return GroupNumberDeletions(session, mark).size() >= 1; }, kStepWaitMs));
    EXPECT_EQ(GroupNumberDeletions(session, mark), expected);
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            for (const QJsonValue& value : Held("dirGroupNumber"))
                if (value.toObject().value("groupNumberRef") == "PCON10001") return false;
            return true;
        },
        kStepWaitMs));
    EXPECT_EQ(Received(112), 1u);
}

// ---- personal groups shared with a second operator, and a contact taken out of a group ----

namespace {

const char* const kSecondOperatorPassword = "Second-Op-Pass-7d2e";

// The server names the properties of every text column of the directory lists' defaults, so that the
// settings pages offer them all.
void AddListProperties(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties = configuration["contactProperty"].toArray();
    properties.append(QJsonObject{{"propertyRef", "PRP000015"}, {"fieldName", "FULL_JOB_TITLE"}});
    properties.append(QJsonObject{{"propertyRef", "PRP000016"}, {"fieldName", "EMAIL"}});
    configuration["contactProperty"] = properties;
    scenario["configuration"] = configuration;
}

// The second operator: the permission group's operators the console lists, and a login of his own at the
// colleague's phone 2002.
void AddSecondOperator(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    configuration["permissionGroup"] =
        QJsonArray{QJsonObject{{"groupRef", "PGR000001"}, {"name", "Reception"}, {"fullAccess", "N"}}};
    QJsonArray agents;
    for (const char* ref : {"AG0001", "AG0002", "AG0003"})
        agents.append(QJsonObject{{"agentRef", ref},
                                  {"permissionGroupRef", "PGR000001"},
                                  {"loginName", QStringLiteral("operator") + QLatin1Char(ref[5])}});
    configuration["agent"] = agents;
    scenario["configuration"] = configuration;
    QJsonArray users = scenario["users"].toArray();
    users.append(
        QJsonObject{{"login", "operator2"},
                    {"password", kSecondOperatorPassword},
                    {"reply", QJsonObject{{"clientReference", "AG0002"}, {"fullName", "Second Operator"}}}});
    scenario["users"] = users;
    QJsonArray devices = scenario["devices"].toArray();
    devices.append(QJsonObject{{"extension", "2002"},
                               {"macAddress", "SEP0011223344AA"},
                               {"reply", QJsonObject{{"ddid", "2002"}, {"deviceDesc", "Second phone"}}}});
    scenario["devices"] = devices;
}

// The second operator's console connection, logged in to the same server: the group changes it hears of
// and the personal group records it is given when it asks for its own.
class TSecondConsole {
public:
    explicit TSecondConsole(uint16_t port) {
        FAgent = std::make_unique<TICDAgent>(
            nullptr, true, false,
            [this](TICDAgent* agent, int32_t event) {
                if (event == aeRecordChange && agent->EventType() == ICDCTE_DIRECTORYGROUP_ALLOCATION)
                    Allocations << QStringLiteral("%1 %2 %3")
                                       .arg(agent->EventDataState() == ICDDS_DELETE ? "delete" : "add",
                                            agent->EventSecondaryUniqueRef(), agent->EventTernaryUniqueRef());
                if ((event != aeConfiguration && event != aeUserPreferences) ||
                    agent->InvokeIdentifier() != FAsked)
                    return;
                if (event == aeConfiguration && agent->EventType() == ICDCTE_CONFIGURATION_END)
                    FAnswered = true;
                if (auto* record = dynamic_cast<TICDUserPreferencesDetails*>(agent->EventObject()))
                    FRecords << record->Data_Type + QLatin1Char(' ') + record->Data_Unique +
                                    QLatin1Char(' ') + record->Data_Value;
            },
            [](QObject*, const QString&) {}, [](QObject*, const QString&) {});
        FPort = port;
    }
    void LogIn() {
        ASSERT_EQ(FAgent->ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), FPort), 0);
        ASSERT_TRUE(platform::pumpUntil([&] { return FAgent->Connected(); }, kStepWaitMs));
        int32_t id = 0;
        QString password = QString::fromLatin1(kSecondOperatorPassword);
        ASSERT_EQ(FAgent->ConsoleAgentLoginEx(id, QStringLiteral("operator2"), CreateSecureString(password),
                                              QStringLiteral("2002"), QStringLiteral("SEP0011223344AA"), 1, 1,
                                              nullptr, true),
                  ICDRC_SUCCESS);
        ASSERT_TRUE(platform::pumpUntil([&] { return FAgent->LoggedIn(); }, kStepWaitMs));
    }
    // His personal group records ("PDGP <group> <document>"), as the server holds them now.
    QStringList GroupRecords() {
        FRecords.clear();
        FAnswered = false;
        int32_t id = 0;
        EXPECT_EQ(FAgent->ICDGetConfigurationInfo(id, ICDCTR_USERPREFERENCES, QStringLiteral("AG0002"), 100),
                  ICDRC_SUCCESS);
        FAsked = id;
        EXPECT_TRUE(platform::pumpUntil([&] { return FAnswered; }, kStepWaitMs));
        return FRecords.filter(QRegularExpression(QStringLiteral("^PDGP ")));
    }
    // "add|delete <group> <operator>" for each allocation change announced.
    QStringList Allocations;

private:
    std::unique_ptr<TICDAgent> FAgent;
    uint16_t FPort = 0;
    int32_t FAsked = -1;
    bool FAnswered = false;
    QStringList FRecords;
};

} // namespace

// Shared from the settings dialog's page with a second operator: the server allocates the group to him
// and keeps the record that puts it on his screen in his name, and his console, logged in beside, hears of
// the allocation and is given the record; unshared, both go again.
TEST_F(PersonalGroupWindow, AGroupIsSharedWithASecondOperatorAndUnshared) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddSecondOperator(scenario);
        AddListProperties(scenario);
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    // The operator's records are updated only in the publisher's directory database.
    G_LocalEnvironment->SecureDatabaseDetails->Database_Type = QStringLiteral("P");
    // The window's connection: the second console's comes after it.
    ctsim::TCtSimSession* const windowSession = Server->LastSession();
    ASSERT_NE(windowSession, nullptr);
    const auto sent = [&](uint16_t type) {
        QList<QByteArray> bodies;
        for (const QByteArray& record : windowSession->Received())
            if (record.size() >= 8 && qFromLittleEndian<uint16_t>(record.constData()) == type)
                bodies << record.mid(8);
        return bodies;
    };
    TSecondConsole second(Server->Port(size_t(0)));
    ASSERT_NO_FATAL_FAILURE(second.LogIn());
    EXPECT_TRUE(second.GroupRecords().isEmpty());

    const QString group = QString::fromLatin1(kPersonalGroup);
    QTabWidget& pages = Window().DirectoryArea().Pages();
    pages.setCurrentIndex(1);
    const auto allocationOf = [&](const char* user) {
        for (const QJsonValue& value : Held("dirGroupAllocation"))
            if (value.toObject().value("allocatedRef") == user && value.toObject().value("groupRef") == group)
                return value.toObject().value("allocationRef").toString();
        return QString();
    };
    // The page, opened on the current tab's group: the other operators, the second checked once shared;
    // checks him (or, unsharing, clears him) and applies.
    const auto share = [&](bool on) {
        WithForm<TOperatorSettingsForm>("PDGSharingAction", [&](TOperatorSettingsForm& form) {
            TSettingsPage* page = form.ActivePage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->Caption(), "Personal Directory Groups");
            auto* groups = page->findChild<QListWidget*>("PDGSharingPDGsListBox");
            auto* users = page->findChild<QListWidget*>("PDGSharingUsersCheckListBox");
            ASSERT_TRUE(groups && users);
            ASSERT_EQ(groups->count(), 1);
            EXPECT_EQ(groups->currentItem()->text(), "Sales team");
            ASSERT_EQ(users->count(), 2);
            EXPECT_EQ(users->item(0)->text(), "operator2");
            EXPECT_EQ(users->item(1)->text(), "operator3");
            EXPECT_EQ(users->item(0)->checkState(), on ? Qt::Unchecked : Qt::Checked);
            EXPECT_EQ(users->item(1)->checkState(), Qt::Unchecked);
            users->item(0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            Picture(on ? "sharing" : "unsharing", form);
            form.ApplyButton()->click();
            EXPECT_FALSE(form.ApplyButton()->isEnabled()) << "Apply left changes unapplied";
            form.OkButton()->click();
        });
    };
    windowtest::TBoxAnswerer boxes(QMessageBox::Ok);
    share(true);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_EQ(sent(113), QList<QByteArray>{GroupAllocationBody(group, "AG0002")});
    const QString allocation = allocationOf("AG0002");
    ASSERT_FALSE(allocation.isEmpty());
    // The second console hears of his allocation and finds the group's record, the owner's filter in it.
    EXPECT_TRUE(platform::pumpUntil([&] { return second.Allocations.contains("add " + group + " AG0002"); },
                                    kStepWaitMs))
        << second.Allocations.join(" | ").toStdString();
    const QStringList shared = second.GroupRecords();
    ASSERT_EQ(shared.size(), 1) << shared.join(" | ").toStdString();
    EXPECT_TRUE(shared[0].startsWith("PDGP " + group + " ")) << shared[0].toStdString();
    for (const char* part : {"OwnerID=\"AG0001\"", "<Field>Department</Field>", "<Value>Sales</Value>"})
        EXPECT_TRUE(shared[0].contains(part)) << part;

    // Unshared: the allocation by its reference, then his record of the group; his console loses both.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return GetGroupAllocByUserRefGroupRef("AG0002", group) != nullptr; }, kStepWaitMs));
    share(false);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_EQ(sent(114), QList<QByteArray>{GroupFixedText(allocation, 36) + QByteArray(2, '\0')});
    EXPECT_TRUE(platform::pumpUntil([&] { return sent(647).size() == 1; }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return second.Allocations.contains("delete " + group + " AG0002"); }, kStepWaitMs))
        << second.Allocations.join(" | ").toStdString();
    EXPECT_TRUE(second.GroupRecords().isEmpty());
    EXPECT_TRUE(allocationOf("AG0002").isEmpty());
    EXPECT_FALSE(allocationOf("AG0001").isEmpty());
}

// The settings dialog with the contacts in the directory database: the Directory and Alternate Numbers
// pages offer for the first line every text column the database holds, so that the lists' default second
// lines fit beside them and Apply takes the pages as they stand.
TEST_F(PersonalGroupWindow, TheColumnPagesOfferTheDatabasesColumnsAndTheirDefaultsApply) {
    ScenarioExtra = AddListProperties;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    // The operator's records are sent only to the publisher's directory database.
    G_LocalEnvironment->SecureDatabaseDetails->Database_Type = QStringLiteral("P");
    const auto captions = [](const QListWidget& list, bool checkedOnly) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            if (!checkedOnly || list.item(i)->checkState() == Qt::Checked) texts << list.item(i)->text();
        return texts;
    };
    const struct {
        const char* Page;
        const char* Prefix;
    } pages[] = {{"Directory", "Directory"}, {"Alternate Numbers", "Alt"}};
    windowtest::TBoxAnswerer boxes(QMessageBox::Ok);
    WithForm<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
        for (const auto& c : pages) {
            SCOPED_TRACE(c.Page);
            TSettingsPage* page = form.Page(QLatin1String(c.Page));
            ASSERT_NE(page, nullptr);
            form.ShowPage(page);
            auto* first = form.findChild<QListWidget*>(QLatin1String(c.Prefix) +
                                                       QStringLiteral("FirstLineCheckListBox"));
            auto* second =
                form.findChild<QListWidget*>(QLatin1String(c.Prefix) + QStringLiteral("SecondLineListBox"));
            ASSERT_TRUE(first && second);
            // The names and the company are columns of the database's contacts.
            const QStringList offered = captions(*first, false);
            for (const char* column :
                 {"Last Name", "First Name", "Department", "Company", "Job Title", "Email", "Number"})
                EXPECT_TRUE(offered.contains(QLatin1String(column)))
                    << column << " not offered: " << offered.join(", ").toStdString();
            const QStringList shown = captions(*first, true);
            for (const char* column : {"Last Name", "First Name", "Department"})
                EXPECT_TRUE(shown.contains(QLatin1String(column)))
                    << column << " not shown: " << shown.join(", ").toStdString();
            EXPECT_GT(second->count(), 0) << "the default second line";
            Picture(QStringLiteral("settings-%1").arg(QString::fromLatin1(c.Prefix).toLower()), form);
        }
        // A change of the General page lets Apply run every page's checks.
        auto* minimize = form.findChild<QAbstractButton*>(QStringLiteral("AutoMinimizeCheckBox"));
        ASSERT_NE(minimize, nullptr);
        ASSERT_TRUE(minimize->isEnabled());
        minimize->click();
        ASSERT_TRUE(form.ApplyButton()->isEnabled());
        form.ApplyButton()->click();
        EXPECT_FALSE(form.ApplyButton()->isEnabled()) << "Apply was refused";
        form.CancelBtnClick();
    });
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
}

// ---- the contact actions on the tabs, and a personal group deleted with what it holds ----

namespace {

// The operator may add, change and delete internal contacts, and his community has full access: every
// directory group may be amended.
void AddContactRights(QJsonObject& scenario) {
    QJsonArray events = scenario["events"].toArray();
    QJsonObject first = events.at(0).toObject();
    QJsonArray send = first["send"].toArray();
    for (qsizetype i = 0; i < send.size(); ++i) {
        QJsonObject item = send.at(i).toObject();
        if (item.value("code") != "TRENV.Keldry.Option.IntContacts") continue;
        for (const char* right : {"create", "delete", "write"})
            item[right] = "Y";
        send[i] = item;
    }
    send.append(QJsonObject{
        {"kind", "permissionInfo"}, {"permissionGroupRef", "PGR000001"}, {"communityRef", "COM000001"}});
    send.append(QJsonObject{{"kind", "communityDetail"},
                            {"communityRef", "COM000001"},
                            {"name", "Reception"},
                            {"fullAccess", "Y"}});
    first["send"] = send;
    events[0] = first;
    scenario["events"] = events;
}

// Contacts of the personal group beside Bram Holm: Jana Novak comes from a read-only external source and
// is in the Front desk group as well; Karl Berg and Lena Fors were made in the personal group and are in no
// other, and Lena Fors is Bram Holm's alternate.
struct TGroupMember {
    const char* Ref;
    const char* First;
    const char* Last;
    const char* Department;
    const char* Source;
    bool InFrontDesk;
    const char* Extension;
};
const TGroupMember kGroupMembers[] = {
    {"CON10009", "Jana", "Novak", "Sales", "SRC000001", true, "2209"},
    {"CON10010", "Karl", "Berg", "Marketing", "", false, "2210"},
    {"CON10011", "Lena", "Fors", "Marketing", "", false, "2211"},
};
const char* const kAlternateProperty = "PRP000032";
const char* const kLenaAlternateItem = "ITM900001";

void AddGroupMembers(const dbtest::SqliteDirectory& database) {
    QSqlQuery query(database.Database());
    const auto run = [&](const QString& statement, const QStringList& values) {
        query.prepare(statement);
        for (const QString& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    };
    // Bram Holm's number in the personal group, as the server holds it.
    ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"),
                                {"PCON10001", "CON10001", kPersonalGroup}));
    for (const TGroupMember& m : kGroupMembers) {
        const QString ref = QString::fromLatin1(m.Ref);
        ASSERT_NO_FATAL_FAILURE(
            run(QStringLiteral("insert into Contact_Summary_Details (Contact_Unique_Ref, "
                               "First_Name, Last_Name, Department, Extension, "
                               "Source_Unique_Ref, Contact_Type) values (?, ?, ?, ?, ?, ?, 'I')"),
                {ref, m.First, m.Last, m.Department, m.Extension, m.Source}));
        ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"),
                                    {"P" + ref, ref, kPersonalGroup}));
        if (m.InFrontDesk) {
            ASSERT_NO_FATAL_FAILURE(
                run(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"),
                    {"G" + ref, ref, kOperatorGroup}));
        }
        for (const auto& [letter, name] :
             {std::pair{"L", m.Last}, std::pair{"F", m.First}, std::pair{"D", m.Department}})
            ASSERT_NO_FATAL_FAILURE(
                run(QStringLiteral("insert into Contact_Summary_Phonetic values (?, ?, ?, null, null)"),
                    {ref, letter, name}));
        ASSERT_NO_FATAL_FAILURE(
            run(QStringLiteral("insert into Contact_Numbers values (?, ?, 'INTNL', ?, 'C', '', '')"),
                {"N" + ref, ref, m.Extension}));
    }
    ASSERT_NO_FATAL_FAILURE(run(QStringLiteral("insert into Contact_Items values (?, ?, ?, ?, 1)"),
                                {kLenaAlternateItem, "CON10001", kAlternateProperty, "CON10011"}));
}

// The same on the server: the properties that name an assistant and an alternate, the read-only source,
// the group numbers and Bram Holm's alternate item.
void AddGroupMembersToServer(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties = configuration["contactProperty"].toArray();
    properties.append(QJsonObject{{"propertyRef", "PRP000031"}, {"fieldName", "ASSISTANT_CONTACT_REF"}});
    properties.append(
        QJsonObject{{"propertyRef", kAlternateProperty}, {"fieldName", "ALTERNATE_CONTACT_REF"}});
    configuration["contactProperty"] = properties;
    configuration["extSourceDetails"] = QJsonArray{
        QJsonObject{{"sourceRef", "SRC000001"}, {"field2", "Imported directory"}, {"field4", "R"}}};
    QJsonArray numbers = configuration["dirGroupNumber"].toArray();
    numbers.append(QJsonObject{
        {"groupNumberRef", "PCON10001"}, {"contactRef", "CON10001"}, {"groupRef", kPersonalGroup}});
    for (const TGroupMember& m : kGroupMembers) {
        const QString ref = QString::fromLatin1(m.Ref);
        numbers.append(
            QJsonObject{{"groupNumberRef", "P" + ref}, {"contactRef", ref}, {"groupRef", kPersonalGroup}});
        if (m.InFrontDesk)
            numbers.append(QJsonObject{
                {"groupNumberRef", "G" + ref}, {"contactRef", ref}, {"groupRef", kOperatorGroup}});
    }
    configuration["dirGroupNumber"] = numbers;
    QJsonArray items = configuration["contactItem"].toArray();
    items.append(QJsonObject{{"itemRef", kLenaAlternateItem},
                             {"contactRef", "CON10001"},
                             {"propertyRef", kAlternateProperty},
                             {"value", "CON10011"},
                             {"sequence", 1}});
    configuration["contactItem"] = items;
    scenario["configuration"] = configuration;
}

// The personal group allocated to the second operator as well: shared.
void ShareGroupOnServer(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
    allocations.append(QJsonObject{{"allocationRef", "AL0000000003"},
                                   {"groupRef", kPersonalGroup},
                                   {"allocationType", "TRENV"},
                                   {"allocatedRef", "AG0002"}});
    configuration["dirGroupAllocation"] = allocations;
    scenario["configuration"] = configuration;
}

// The group, group number and contact requests the server received since the mark, one line each.
QStringList GroupDeleteRequests(const ctsim::TCtSimSession& session, size_t mark) {
    QStringList lines;
    const auto& received = session.Received();
    for (size_t i = mark; i < received.size(); ++i) {
        const auto* data = reinterpret_cast<const uint8_t*>(received[i].constData());
        const auto size = uint64_t(received[i].size());
        switch (qFromLittleEndian<uint16_t>(received[i].constData())) {
        case 55:
        case 110:
        case 112:
        case 114: {
            TDeleteByReferenceRecord r{};
            ReadRecord(data, size, r);
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            const char* what = type == 55    ? "contact"
                               : type == 110 ? "group"
                               : type == 112 ? "group number"
                                             : "allocation";
            lines << QStringLiteral("%1 delete %2=%3").arg(type).arg(QLatin1String(what), r.Reference);
            break;
        }
        case 111: {
            TDirectoryGroupNumberRecord r{};
            ReadRecord(data, size, r);
            lines << QStringLiteral("111 group number ref=%1 group=%2 contact=%3 blf=%4")
                         .arg(r.GroupNumberRef, r.GroupRef, r.ContactRef, r.BLF);
            break;
        }
        case 173: {
            TDeleteContactItemRecord r{};
            ReadRecord(data, size, r);
            lines << QStringLiteral("173 delete item=%1").arg(r.ItemRef);
            break;
        }
        default:
            break;
        }
    }
    return lines;
}

} // namespace

// Delete Contact and Remove Contact From Group for each kind of contact on the full directory and on the
// personal group's tab: a contact of a read-only source is never deleted; it is removed from the group
// only while it stays in another group, and never on the full directory.
TEST_F(PersonalGroupWindow, ContactActionsFollowTheTabTheSourceAndTheGroups) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddContactRights(scenario);
        AddGroupMembersToServer(scenario);
    };
    DatabaseExtra = AddGroupMembers;
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    QAction* deleteContact = Act("ContactsDeleteContactAction");
    QAction* remove = Act("RemoveContactDirGroupAction");
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* group = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    const struct {
        bool GroupTab;
        const char* Contact;
        bool Delete;
        bool Remove;
    } cases[] = {
        {false, "CON10001", true, false},  // in two groups, on the full directory
        {false, "CON10009", false, false}, // read-only source
        {true, "CON10001", true, true},    // in the group and in the Front desk
        {true, "CON10003", true, false},   // shown by the group's filter, in the Front desk only
        {true, "CON10009", false, true},   // read-only source, in the group and in the Front desk
        {true, "CON10010", true, false},   // in the group only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Contact) +
                     (c.GroupTab ? " on the group's tab" : " on the full directory"));
        TDirectoryFrame& frame = c.GroupTab ? *group : Main();
        area.Pages().setCurrentWidget(&frame);
        int32_t row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return DatabaseIdle() &&
                       (row = frame.ListView().Model().RowOfContact(QString::fromLatin1(c.Contact))) >= 0;
            },
            kStepWaitMs))
            << RowsOf(frame).join(", ").toStdString();
        frame.ListView().SelectRow(row);
        // The states follow the selection at once.
        EXPECT_EQ(deleteContact->isEnabled(), c.Delete);
        EXPECT_TRUE(deleteContact->isVisible());
        EXPECT_EQ(remove->isEnabled(), c.Remove);
        EXPECT_EQ(remove->isVisible(), c.Remove);
    }
}

// The personal group actions as the operator's role sets them up, from the tabs the window shows: New
// shows with the role's right and may be used only with the database, the new-group tab shows exactly while
// it may (its page never does), and Details shows with New or while a group has a tab beside the full
// directory's.
struct TRoleGroupCase {
    bool Direct;
    bool Allowed;
    bool NewEnabled;
    bool DetailsVisible;
};
const TRoleGroupCase kRoleGroupCases[] = {
    {false, true, false, true}, // in memory New cannot be used
    {false, false, false, false},
    {true, true, true, true},
    {true, false, false, true}, // the group's tab stands beside the full directory's
};

void PersonalGroupWindow::RoleSetsUpTheGroupActions(bool direct) {
    ASSERT_NO_FATAL_FAILURE(Start(direct, false));
    TDirectoryArea& area = Window().DirectoryArea();
    ASSERT_EQ(area.Frames().size(), direct ? 2u : 1u);
    for (const TRoleGroupCase& c : kRoleGroupCases) {
        if (c.Direct != direct) continue;
        SCOPED_TRACE(std::string(direct ? "database" : "memory") +
                     (c.Allowed ? ", allowed" : ", not allowed"));
        G_LocalEnvironment->NewPDGAllowed = c.Allowed;
        G_LocalEnvironment->DeletePDGAllowed = c.Allowed;
        G_LocalEnvironment->SetupActionVisibility();
        EXPECT_EQ(Act("NewPersonalDirGroupAction")->isVisible(), c.Allowed);
        EXPECT_EQ(Act("NewPersonalDirGroupAction")->isEnabled(), c.NewEnabled);
        EXPECT_EQ(area.Pages().isTabVisible(area.Pages().indexOf(area.NewGroupPage())), c.NewEnabled);
        EXPECT_FALSE(area.NewGroupPage()->isVisible());
        EXPECT_EQ(Act("PersonalDirGroupDetailsAction")->isVisible(), c.DetailsVisible);
    }
}

TEST_F(PersonalGroupWindow, TheRoleSetsUpTheGroupActionsInMemory) {
    RoleSetsUpTheGroupActions(false);
}

TEST_F(PersonalGroupWindow, TheRoleSetsUpTheGroupActionsFromTheDatabasesTabs) {
    RoleSetsUpTheGroupActions(true);
}

// The tabs follow the directory database going down and coming back: while it is down every tab's rows
// and search edits are empty and no group can be made; back, each tab searches it again and New may be
// used again. At logout the full directory's edits and rows are emptied.
TEST_F(PersonalGroupWindow, TheTabsFollowTheDatabaseGoingDownAndComingBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* group = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    const QStringList groupRows = {"Holm Bram", "Okoye Hamza", "Varga Dev"};
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return DatabaseIdle() && Rows() == kWholeDirectory && RowsOf(*group) == groupRows; },
        kStepWaitMs))
        << Rows().join(", ").toStdString() << " / " << RowsOf(*group).join(", ").toStdString();
    TConsoleDirectoryDB& database = FSession->Session().DirectoryDB();
    const auto enabledEdits = [](TDirectoryFrame& frame) {
        int32_t enabled = 0, holdingText = 0;
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number) {
            enabled += frame.SearchEdit(number)->isEnabled() ? 1 : 0;
            holdingText += frame.SearchEdit(number)->text().isEmpty() ? 0 : 1;
        }
        return std::pair{enabled, holdingText};
    };
    const struct {
        const char* Step;
        bool Up;
    } steps[] = {{"down", false}, {"back", true}, {"down again", false}, {"back again", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        // A search typed on the group's tab goes with the database.
        if (!step.Up) {
            QLineEdit* edit = nullptr;
            for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits && !edit; ++number)
                if (group->SearchLabel(number)->text() == QLatin1String("Last Name"))
                    edit = group->SearchEdit(number);
            ASSERT_NE(edit, nullptr);
            edit->setText(QStringLiteral("Ok"));
        }
        if (step.Up)
            database.ReconnectDB();
        else
            ASSERT_TRUE(database.DisconnectDBSearchThread());
        const QStringList mainRows = step.Up ? kWholeDirectory : QStringList();
        const QStringList tabRows = step.Up ? groupRows : QStringList();
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Main().DatabaseConnected() == step.Up && DatabaseIdle() && Rows() == mainRows &&
                       RowsOf(*group) == tabRows;
            },
            4 * kStepWaitMs))
            << Rows().join(", ").toStdString() << " / " << RowsOf(*group).join(", ").toStdString();
        for (TDirectoryFrame* frame : {&Main(), group}) {
            const auto [enabled, holdingText] = enabledEdits(*frame);
            EXPECT_EQ(enabled > 0, step.Up) << frame->GroupRef().toStdString();
            EXPECT_EQ(holdingText, 0) << frame->GroupRef().toStdString();
        }
        EXPECT_EQ(Act("NewPersonalDirGroupAction")->isEnabled(), step.Up);
        EXPECT_EQ(area.Pages().isTabVisible(area.Pages().indexOf(area.NewGroupPage())), step.Up);
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-db-back-again")));

    // Logged out: the full directory's tab keeps neither rows nor search text.
    EditOf(QStringLiteral("Last Name"))->setText(QStringLiteral("Holm"));
    FSession->Core()->Logout();
    ASSERT_TRUE(platform::pumpUntil([&] { return !G_LocalEnvironment->LoggedIn(); }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil([&] { return Main().ListView().Model().rowCount() == 0; }, kStepWaitMs));
    EXPECT_EQ(enabledEdits(Main()), std::pair(0, 0));
}

// Add Contact from the window: a new contact of the kind the active tab keeps to. A personal group whose
// filter holds only external contacts adds an external one; the full directory, and a group whose filter
// holds internal contacts, add an internal one.
TEST_F(PersonalGroupWindow, AddContactTakesTheKindTheActiveTabKeepsTo) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddContactRights(scenario);
        QJsonArray events = scenario["events"].toArray();
        QJsonObject first = events.at(0).toObject();
        QJsonArray send = first["send"].toArray();
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", "PGI000061"},
                                {"groupRef", "PGR000001"},
                                {"code", "TRENV.Keldry.Option.ExtContacts"},
                                {"create", "Y"},
                                {"read", "Y"},
                                {"write", "Y"}});
        first["send"] = send;
        events[0] = first;
        scenario["events"] = events;
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    auto* actions =
        dynamic_cast<TWindowContactActions*>(Window().findChild<QObject*>("WindowContactActions"));
    ASSERT_NE(actions, nullptr);
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* group = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    const struct {
        const char* Name;
        bool GroupTab;
        const char* Filter; // the group's contact-type condition; nullptr: left as it is
        const char* Kind;
    } cases[] = {
        {"external-group", true, "external contact", "external contact"},
        {"full-directory", false, nullptr, "internal contact"},
        {"internal-group", true, "internal contact", "internal contact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        area.Pages().setCurrentWidget(c.GroupTab ? group : &Main());
        if (c.Filter)
            WithForm<TPersonalDirGroupForm>(
                "PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
                    ASSERT_GE(form.FieldBox(0)->findText("Contact type"), 0);
                    form.FieldBox(0)->setCurrentText("Contact type");
                    const int value = form.ValueBox(0)->findText(QString::fromLatin1(c.Filter));
                    ASSERT_GE(value, 0);
                    form.ValueBox(0)->setCurrentIndex(value);
                    form.OkButton()->click();
                });
        ASSERT_EQ(area.ActiveFrame(), c.GroupTab ? group : &Main());
        QString kind;
        bool typeOffered = false;
        actions->OnFormShown = [&](TUpdateContactForm& form) {
            // Read once the form is up.
            QTimer::singleShot(0, &form, [&] {
                kind = form.ContactTypeBox().currentText();
                typeOffered = form.ContactTypeBox().isEnabled();
                Picture(QStringLiteral("add-contact-") + QString::fromLatin1(c.Name), form);
                form.reject();
            });
        };
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Act("ContactsAddContactAction")->isEnabled(); }, kStepWaitMs));
        Act("ContactsAddContactAction")->trigger();
        actions->OnFormShown = nullptr;
        EXPECT_EQ(kind, QString::fromLatin1(c.Kind));
        // Both kinds may be added: the operator may still change it.
        EXPECT_TRUE(typeOffered);
    }
}

// On the tab of a personal group shared with another operator, a new contact may be changed by each of
// them: the side bar's Add Contact tab and the contact details form say so; on the full directory neither.
TEST_F(PersonalGroupWindow, ANewContactOfASharedGroupCarriesTheSharedGroupNote) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddContactRights(scenario);
        ShareGroupOnServer(scenario);
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    auto* actions =
        dynamic_cast<TWindowContactActions*>(Window().findChild<QObject*>("WindowContactActions"));
    ASSERT_NE(actions, nullptr);
    auto* bar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
    ASSERT_NE(bar, nullptr);
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* group = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(group, nullptr);
    const struct {
        const char* Name;
        bool GroupTab;
    } cases[] = {{"shared-group", true}, {"full-directory", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        area.Pages().setCurrentWidget(c.GroupTab ? group : &Main());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return bar->NewContact().SharedGroupNote().isHidden() != c.GroupTab; }, kStepWaitMs));
        bar->PageControl().setCurrentIndex(1);
        Picture(QStringLiteral("side-bar-note-") + QString::fromLatin1(c.Name), *bar);
        bool noteShown = !c.GroupTab;
        actions->OnFormShown = [&](TUpdateContactForm& form) {
            QTimer::singleShot(0, &form, [&] {
                noteShown = !form.findChild<QLabel*>(QStringLiteral("SharedPDGNoteLabel"))->isHidden();
                form.reject();
            });
        };
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Act("ContactsAddContactAction")->isEnabled(); }, kStepWaitMs));
        Act("ContactsAddContactAction")->trigger();
        actions->OnFormShown = nullptr;
        EXPECT_EQ(noteShown, c.GroupTab);
        bar->PageControl().setCurrentIndex(0);
    }
}

// Deleting the operator's personal group through the window, answered as each case says: a group without
// contacts of its own and a shared one are only confirmed; a group with contacts made in it asks what
// becomes of them, moves those the operator retains to his writable group and, once the group has gone,
// deletes the items that named a contact that went as another contact's alternate. What the server
// receives equals each case's hand-written file.
struct TGroupDeleteCase {
    const char* Name;
    bool Shared;
    bool Members;
    // With members: retain them (false: "Delete contacts"), and the contacts left unchecked.
    bool Retain;
    std::vector<const char*> Unchecked;
    const char* Caption;
    const char* Question;
    const char* Requests;
};

class PersonalGroupDeleteWindow : public PersonalGroupWindow,
                                  public ::testing::WithParamInterface<TGroupDeleteCase> {};

TEST_P(PersonalGroupDeleteWindow, TheGroupGoesWithWhatTheOperatorChose) {
    const TGroupDeleteCase& c = GetParam();
    ScenarioExtra = [&c](QJsonObject& scenario) {
        AddContactRights(scenario);
        if (c.Members) AddGroupMembersToServer(scenario);
        if (c.Shared) ShareGroupOnServer(scenario);
    };
    if (c.Members) DatabaseExtra = AddGroupMembers;
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    const QString groupRef = QString::fromLatin1(kPersonalGroup);
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(groupRef);
    ASSERT_NE(tab, nullptr);
    area.Pages().setCurrentWidget(tab);
    ctsim::TCtSimSession& session = *Server->LastSession();
    const size_t mark = session.Received().size();

    bool asked = false;
    QStringList listed;
    const windowtest::TDriver answer([&] {
        auto* form = dynamic_cast<TPersonalGroupDeleteForm*>(QApplication::activeModalWidget());
        if (!form || asked) return;
        asked = true;
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.Caption));
        EXPECT_EQ(form->QuestionLabel()->text(), QLatin1String(c.Question));
        EXPECT_EQ(form->RetainOption()->isVisibleTo(form), c.Members);
        for (int i = 0; i < form->ContactsList()->topLevelItemCount(); ++i)
            listed << form->ContactsList()->topLevelItem(i)->text(1);
        if (c.Members) {
            // Nothing is chosen at first: Yes waits for a choice.
            EXPECT_FALSE(form->YesButton()->isEnabled());
            (c.Retain ? form->RetainOption() : form->DeleteOption())->click();
            for (const char* contact : c.Unchecked)
                for (int i = 0; i < form->ContactsList()->topLevelItemCount(); ++i)
                    if (form->ContactsList()->topLevelItem(i)->text(1) == QLatin1String(contact))
                        form->ContactsList()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        }
        Picture(QStringLiteral("delete-%1").arg(QLatin1String(c.Name)), *form);
        EXPECT_TRUE(form->YesButton()->isEnabled());
        form->YesButton()->click();
    });
    // The operator's own group is deleted from its details form, shared or not.
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
        EXPECT_TRUE(form.DeleteButton()->isEnabled());
        form.DeleteButton()->click();
    });
    EXPECT_TRUE(asked);
    // The contacts made in the group, those that are another's alternate first.
    EXPECT_EQ(listed, c.Members ? QStringList({"Fors", "Berg"}) : QStringList());

    const QStringList expected = windowtest::ExpectedLines(QLatin1String(c.Requests));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return GroupDeleteRequests(session, mark).size() >= expected.size(); }, kStepWaitMs));
    EXPECT_EQ(GroupDeleteRequests(session, mark), expected)
        << GroupDeleteRequests(session, mark).join('\n').toStdString();
    // The server's change takes the tab away.
    EXPECT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(groupRef) == nullptr; }, kStepWaitMs));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PersonalGroupDeleteWindow,
    ::testing::Values(
        TGroupDeleteCase{"Own",
                         false,
                         false,
                         false,
                         {},
                         "Delete Personal Directory Group",
                         "Are you sure you want to delete the \"Sales team\" Personal Directory Group?",
                         "group_delete_own.requests"},
        TGroupDeleteCase{
            "Shared",
            true,
            false,
            false,
            {},
            "Delete Shared Personal Directory Group",
            "Are you sure you want to delete the \"Sales team\" shared Personal Directory Group?",
            "group_delete_shared.requests"},
        TGroupDeleteCase{"MembersDeleted",
                         false,
                         true,
                         false,
                         {},
                         "Delete Personal Directory Group",
                         "Are you sure you want to delete the \"Sales team\" Personal Directory Group?",
                         "group_delete_members.requests"},
        TGroupDeleteCase{"MembersRetained",
                         false,
                         true,
                         true,
                         {"Fors"},
                         "Delete Personal Directory Group",
                         "Are you sure you want to delete the \"Sales team\" Personal Directory Group?",
                         "group_delete_retained.requests"}),
    [](const ::testing::TestParamInfo<TGroupDeleteCase>& info) { return std::string(info.param.Name); });

// The server refuses to move the contacts the operator retains: he is told how many failed, the form stays
// open and lists the group's contacts again, every one retained. Once the server takes them, Yes moves both
// and deletes the group; Lena Fors, left unchecked the first time, is retained now, so the item naming her
// as Bram Holm's alternate stays.
class PersonalGroupDeleteMoves : public PersonalGroupWindow {};

// Drives a flow through several dialogs in turn: the step runs whenever events are handled. A dialog that
// stays in front for a step's wait without another taking its place fails the test and is closed, so that
// the flow ends; the wait starts again with each dialog that comes to the front.
class TGroupDeleteSteps {
public:
    explicit TGroupDeleteSteps(std::function<void()> step) {
        FPoll.setInterval(0);
        QObject::connect(&FPoll, &QTimer::timeout, [this, step = std::move(step)] {
            if (QApplication::activeModalWidget() != FFront) {
                FFront = QApplication::activeModalWidget();
                FStall.start(int(kStepWaitMs));
            }
            step();
        });
        FPoll.start();
        QObject::connect(&FStall, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            ADD_FAILURE() << "a dialog stayed open: " << modal->objectName().toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        FStall.start(int(kStepWaitMs));
    }

private:
    QTimer FPoll;
    QTimer FStall;
    QPointer<QWidget> FFront;
};

TEST_F(PersonalGroupDeleteMoves, ARefusedMoveKeepsTheFormOpenWithTheContactsListedAgain) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddContactRights(scenario);
        AddGroupMembersToServer(scenario);
    };
    DatabaseExtra = AddGroupMembers;
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    const QString groupRef = QString::fromLatin1(kPersonalGroup);
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(groupRef);
    ASSERT_NE(tab, nullptr);
    area.Pages().setCurrentWidget(tab);
    ctsim::TCtSimSession& session = *Server->LastSession();
    const size_t mark = session.Received().size();
    QString error;
    ASSERT_TRUE(ctsim::SetRefusedContactRequests(*Server, {"dirGroupNumber"}, error)) << error.toStdString();

    // The rows of the form's list with their check marks.
    const auto listed = [](TPersonalGroupDeleteForm& form) {
        QStringList rows;
        for (int i = 0; i < form.ContactsList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = form.ContactsList()->topLevelItem(i);
            rows << item->text(1) + (item->checkState(0) == Qt::Checked ? " retained" : " goes");
        }
        return rows;
    };
    // The information box: its caption and text, answered.
    QString boxTitle, boxText;
    QTimer boxes;
    boxes.setInterval(0);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !boxText.isEmpty()) return;
        boxTitle = box->windowTitle();
        boxText = box->text();
        box->accept();
    });
    boxes.start();
    int stage = 0;
    QStringList listedAgain;
    bool retainStillChosen = false, yesAgain = false, progressHidden = false;
    const TGroupDeleteSteps answer([&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The group's details form: its Delete button, clicked from the event loop.
        if (auto* details = dynamic_cast<TPersonalDirGroupForm*>(modal); details && stage == 0) {
            stage = 1;
            QMetaObject::invokeMethod(details->DeleteButton(), &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        auto* form = dynamic_cast<TPersonalGroupDeleteForm*>(modal);
        if (!form || form->Moving()) return;
        if (stage == 1) {
            stage = 2;
            form->RetainOption()->click();
            EXPECT_EQ(listed(*form), QStringList({"Fors retained", "Berg retained"}));
            form->ContactsList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            ASSERT_TRUE(form->YesButton()->isEnabled());
            // The server refuses the move; the box tells how many failed.
            form->YesButton()->click();
            listedAgain = listed(*form);
            retainStillChosen = form->RetainOption()->isChecked();
            yesAgain = form->YesButton()->isEnabled();
            progressHidden = !form->Progress()->isVisible();
            Picture(QStringLiteral("delete-refused-move"), *form);
            QString none;
            EXPECT_TRUE(ctsim::SetRefusedContactRequests(*Server, {}, none));
        } else if (stage == 2) {
            // Now the server takes them.
            stage = 3;
            form->YesButton()->click();
        }
    });
    // The operator's own group is deleted from its details form.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Act("PersonalDirGroupDetailsAction")->isEnabled(); }, kStepWaitMs));
    Act("PersonalDirGroupDetailsAction")->trigger();
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(boxTitle, "Delete Personal Directory Group");
    EXPECT_EQ(boxText, "There have been problems moving 1 of your contacts to the Full Directory.");
    EXPECT_EQ(listedAgain, QStringList({"Fors retained", "Berg retained"}));
    EXPECT_TRUE(retainStillChosen);
    EXPECT_TRUE(yesAgain);
    EXPECT_TRUE(progressHidden);

    const QStringList expected =
        windowtest::ExpectedLines(QStringLiteral("group_delete_refused_move.requests"));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return GroupDeleteRequests(session, mark).size() >= expected.size(); }, kStepWaitMs));
    EXPECT_EQ(GroupDeleteRequests(session, mark), expected)
        << GroupDeleteRequests(session, mark).join('\n').toStdString();
    EXPECT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(groupRef) == nullptr; }, kStepWaitMs));
}

// The connection goes while the first retained contact moves: the form stops before the next contact and
// closes; the group is not deleted.
TEST_F(PersonalGroupDeleteMoves, TheConnectionLostWhileMovingClosesTheFormAndKeepsTheGroup) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddContactRights(scenario);
        AddGroupMembersToServer(scenario);
    };
    DatabaseExtra = AddGroupMembers;
    ASSERT_NO_FATAL_FAILURE(Start(true, false));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    area.Pages().setCurrentWidget(tab);
    ctsim::TCtSimSession& session = *Server->LastSession();
    const size_t mark = session.Received().size();
    // The link to the server fails instead of the move being answered.
    Server->SetRequestHandler(111, [](ctsim::TCtSimSession& s, const ctsim::TCtSimRequest&) { s.Drop(); });

    bool asked = false, detailsDone = false;
    const TGroupDeleteSteps answer([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* details = dynamic_cast<TPersonalDirGroupForm*>(modal); details && !detailsDone) {
            detailsDone = true;
            QMetaObject::invokeMethod(details->DeleteButton(), &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        auto* form = dynamic_cast<TPersonalGroupDeleteForm*>(modal);
        if (!form || asked) return;
        asked = true;
        form->RetainOption()->click();
        form->YesButton()->click();
    });
    // Nothing is reported: the moves stopped, they did not fail.
    windowtest::TBoxAnswerer boxes(QMessageBox::Ok);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Act("PersonalDirGroupDetailsAction")->isEnabled(); }, kStepWaitMs));
    Act("PersonalDirGroupDetailsAction")->trigger();
    // The form has gone by the time the action returns.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_EQ(GroupDeleteRequests(session, mark),
              QStringList{"111 group number ref=PCON10011 group=9E403285-0001-4C1B-9E3D-5E6F00001234 "
                          "contact=CON10011 blf=N"});
}

// ---- personal groups worked from the menus an operator opens ----

namespace {

// Two further system groups of the operator: the East wing (Chloe Okafor, Dev Varga) and the West wing
// (Greta Rossi), on the server and in the database.
const char* const kEastGroup = "9E403285-0002-4C1B-9E3D-5E6F00001234";
const char* const kWestGroup = "9E403285-0003-4C1B-9E3D-5E6F00001234";
const struct {
    const char* Group;
    const char* Contact;
} kWingMembers[] = {{kEastGroup, "CON10002"}, {kEastGroup, "CON10003"}, {kWestGroup, "CON10006"}};

void AddWings(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray groups = configuration["dirGroupDetails"].toArray();
    groups.append(QJsonObject{{"groupRef", kEastGroup}, {"name", "East wing"}});
    groups.append(QJsonObject{{"groupRef", kWestGroup}, {"name", "West wing"}});
    configuration["dirGroupDetails"] = groups;
    QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
    allocations.append(QJsonObject{{"allocationRef", "AL0000000003"},
                                   {"groupRef", kEastGroup},
                                   {"allocationType", "TRENV"},
                                   {"allocatedRef", "AG0001"}});
    allocations.append(QJsonObject{{"allocationRef", "AL0000000004"},
                                   {"groupRef", kWestGroup},
                                   {"allocationType", "TRENV"},
                                   {"allocatedRef", "AG0001"}});
    configuration["dirGroupAllocation"] = allocations;
    QJsonArray numbers = configuration["dirGroupNumber"].toArray();
    for (const auto& member : kWingMembers)
        numbers.append(QJsonObject{{"groupNumberRef", QStringLiteral("W") + QLatin1String(member.Contact) +
                                                          QLatin1String(member.Group).left(13)},
                                   {"contactRef", member.Contact},
                                   {"groupRef", member.Group}});
    configuration["dirGroupNumber"] = numbers;
    scenario["configuration"] = configuration;
}

void FillWings(const dbtest::SqliteDirectory& database) {
    QSqlQuery query(database.Database());
    for (const auto& member : kWingMembers) {
        query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
        query.addBindValue(QStringLiteral("W") + QLatin1String(member.Contact) +
                           QLatin1String(member.Group).left(13));
        query.addBindValue(QString::fromLatin1(member.Contact));
        query.addBindValue(QString::fromLatin1(member.Group));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
}

// The operator's community may amend every directory group.
void GrantFullAccess(QJsonObject& scenario) {
    QJsonArray events = scenario["events"].toArray();
    QJsonObject first = events.at(0).toObject();
    QJsonArray send = first["send"].toArray();
    send.append(QJsonObject{
        {"kind", "permissionInfo"}, {"permissionGroupRef", "PGR000001"}, {"communityRef", "COM000001"}});
    send.append(QJsonObject{{"kind", "communityDetail"},
                            {"communityRef", "COM000001"},
                            {"name", "Reception"},
                            {"fullAccess", "Y"}});
    first["send"] = send;
    events[0] = first;
    scenario["events"] = events;
}

} // namespace

// A group made from two of the operator's system groups lists exactly their contacts, none of his other
// groups'.
TEST_F(PersonalGroupMenus, AGroupOfTwoChosenSystemGroupsListsExactlyTheirContacts) {
    ScenarioExtra = AddWings;
    DatabaseExtra = FillWings;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    ASSERT_NO_FATAL_FAILURE(ExpectOffered(OptionsMenu(), "NewPersonalDirGroupAction", "options-menu"));
    WithForm<TPersonalDirGroupForm>("NewPersonalDirGroupAction", [&](TPersonalDirGroupForm& form) {
        form.NameEdit()->setText("Wings");
        form.NameEdit()->textEdited("Wings");
        emit form.NameEdit()->editingFinished();
        if (!form.UseGroupsCheck()->isChecked()) form.UseGroupsCheck()->click();
        for (const char* wing : {"East wing", "West wing"}) {
            const QList<QListWidgetItem*> items = form.AvailableGroups()->findItems(wing, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << wing;
            form.AvailableGroups()->clearSelection();
            items[0]->setSelected(true);
            emit form.AvailableGroups()->itemDoubleClicked(items[0]);
        }
        EXPECT_EQ(form.UsedGroupsList()->count(), 2);
        Picture("wings-form", form);
        form.OkButton()->click();
    });
    const QJsonArray groups = Held("dirGroupDetails");
    const QString made = groups.at(groups.size() - 1).toObject().value("groupRef").toString();
    TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(made);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return DatabaseIdle() && RowsOf(*tab) == QStringList{"Okafor Chloe", "Rossi Greta", "Varga Dev"};
        },
        kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    Picture("wings", Window());
}

// A group made from the new-group tab, renamed from the tab's pop-up, filled by a drop, a contact taken out
// from the pop-up and the group deleted from its details: the tab's rows follow each change of its
// contacts without a search of the operator's.
TEST_F(PersonalGroupMenus, AGroupWorkedFromTheMenusFollowsEachChange) {
    ScenarioExtra = GrantFullAccess;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();

    // The last tab makes a new group: clicking it opens the form and never shows the tab.
    QWidget* previous = pages.currentWidget();
    const int newTab = pages.indexOf(area.NewGroupPage());
    ASSERT_GE(newTab, 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(newTab); }, kStepWaitMs));
    EXPECT_EQ(pages.tabToolTip(newTab), "Create a new Personal Directory Group");
    bool formShown = false;
    const windowtest::TDriver fill([&] {
        auto* form = dynamic_cast<TPersonalDirGroupForm*>(QApplication::activeModalWidget());
        if (!form || formShown) return;
        formShown = true;
        form->NameEdit()->setText("Lawyers");
        form->NameEdit()->textEdited("Lawyers");
        emit form->NameEdit()->editingFinished();
        form->FieldBox(0)->setCurrentText("Department");
        form->ConditionBox(0)->setCurrentText("is equal to");
        form->ValueBox(0)->setEditText("Legal");
        form->OkButton()->click();
    });
    QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(newTab).center());
    ASSERT_TRUE(platform::pumpUntil([&] { return formShown; }, kStepWaitMs));
    const QJsonArray groups = Held("dirGroupDetails");
    const QString made = groups.at(groups.size() - 1).toObject().value("groupRef").toString();
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(made) != nullptr; }, kStepWaitMs));
    TDirectoryFrame* tab = area.FrameOfGroup(made);
    EXPECT_NE(pages.currentWidget(), area.NewGroupPage());
    EXPECT_NE(previous, area.NewGroupPage());
    EXPECT_EQ(pages.indexOf(area.NewGroupPage()), pages.count() - 1) << "the new-group tab stays last";
    pages.setCurrentWidget(tab);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return DatabaseIdle() && RowsOf(*tab) == QStringList{"Kowalski Farid"}; }, kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();

    // Renamed from the tab's pop-up; an "&" in the name shows as itself.
    ASSERT_NO_FATAL_FAILURE(ExpectOffered(PopupOn(*tab), "PersonalDirGroupDetailsAction", "popup"));
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction", [&](TPersonalDirGroupForm& form) {
        form.NameEdit()->setText("Law & Order");
        form.NameEdit()->textEdited("Law & Order");
        form.OkButton()->click();
    });
    EXPECT_TRUE(
        platform::pumpUntil([&] { return pages.tabText(pages.indexOf(tab)) == "Law && Order"; }, kStepWaitMs))
        << pages.tabText(pages.indexOf(tab)).toStdString();

    // Chloe Okafor dropped on the tab: once the server's database holds her in the group and the server
    // tells of the change, the tab searches again by itself.
    const QString all = QString::fromLatin1(TContactDragObject::kFullDirectory);
    TContactDragObject dragged({}, {}, false, false, all, "CON10002", {}, area.ContactDropRights());
    ASSERT_NO_FATAL_FAILURE(DatabaseGroupNumber(made, "CON10002", true));
    EXPECT_TRUE(GP_DropContactOnGroup(Window(), dragged, *tab, true));
    // The database keeps the number under the reference the server gave it.
    QString numberRef;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (const QJsonValue& value : Held("dirGroupNumber"))
                if (value.toObject().value("groupRef") == made &&
                    value.toObject().value("contactRef") == "CON10002")
                    numberRef = value.toObject().value("groupNumberRef").toString();
            return !numberRef.isEmpty();
        },
        kStepWaitMs));
    {
        QSqlQuery query(FDatabase->Database());
        query.prepare(QStringLiteral("update Directory_Group_Numbers set Directory_Group_Number_Ref = ? "
                                     "where Directory_Group_Number_Ref = 'XCON10002'"));
        query.addBindValue(numberRef);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return DatabaseIdle() && RowsOf(*tab) == QStringList{"Kowalski Farid", "Okafor Chloe"};
        },
        kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();
    Picture("dropped", Window());

    // Taken out again from the pop-up.
    ASSERT_TRUE(Select(*tab, "CON10002"));
    ASSERT_NO_FATAL_FAILURE(ExpectOffered(PopupOn(*tab), "RemoveContactDirGroupAction", "popup-remove"));
    ASSERT_TRUE(Select(*tab, "CON10002"));
    ASSERT_NO_FATAL_FAILURE(DatabaseGroupNumber(made, "CON10002", false));
    windowtest::TBoxAnswerer yes(QMessageBox::Yes);
    ASSERT_TRUE(Act("RemoveContactDirGroupAction")->isEnabled());
    Act("RemoveContactDirGroupAction")->trigger();
    EXPECT_TRUE(platform::pumpUntil([&] { return Received(112) == 1; }, kStepWaitMs))
        << yes.Texts.join(" | ").toStdString();
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return DatabaseIdle() && RowsOf(*tab) == QStringList{"Kowalski Farid"}; }, kStepWaitMs))
        << RowsOf(*tab).join(", ").toStdString();

    // Deleted from its details, opened from the Options menu.
    ASSERT_NO_FATAL_FAILURE(ExpectOffered(OptionsMenu(), "PersonalDirGroupDetailsAction", "options-details"));
    bool asked = false;
    const windowtest::TDriver confirm([&] {
        if (auto* question = dynamic_cast<TPersonalGroupDeleteForm*>(QApplication::activeModalWidget())) {
            if (asked) return;
            asked = true;
            question->YesButton()->click();
        }
    });
    WithForm<TPersonalDirGroupForm>("PersonalDirGroupDetailsAction",
                                    [&](TPersonalDirGroupForm& form) { form.DeleteButton()->click(); });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(made) == nullptr; }, kStepWaitMs));
    // The tab to its left shows: the tab to its right is the new-group tab.
    EXPECT_EQ(pages.currentWidget(), area.FrameOfGroup(QString::fromLatin1(kPersonalGroup)));
}

namespace {

// A second personal group of the operator's ("Zeta"), and the operator's directory preferences record.
const char* const kZetaGroup = "5A1E5000-0002-4C1B-9E3D-5E6F00001234";
void AddZeta(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray groups = configuration["dirGroupDetails"].toArray();
    groups.append(QJsonObject{{"groupRef", kZetaGroup}, {"name", "Zeta"}, {"groupType", "USER"}});
    configuration["dirGroupDetails"] = groups;
    QJsonArray allocations = configuration["dirGroupAllocation"].toArray();
    allocations.append(QJsonObject{{"allocationRef", "AL0000000005"},
                                   {"groupRef", kZetaGroup},
                                   {"allocationType", "TRENV"},
                                   {"allocatedRef", "AG0001"}});
    configuration["dirGroupAllocation"] = allocations;
    QJsonArray records = configuration["userPreferences"].toArray();
    records.append(QJsonObject{{"pkid", "PDGP00000002"},
                               {"userUnique", "AG0001"},
                               {"dataUnique", kZetaGroup},
                               {"dataType", "PDGP"},
                               {"dataValue", "<Directory OwnerID=\"AG0001\"/>"}});
    configuration["userPreferences"] = records;
    scenario["configuration"] = configuration;
}
void AddZetaAndDirectoryPreferences(QJsonObject& scenario) {
    AddZeta(scenario);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray records = configuration["userPreferences"].toArray();
    records.append(QJsonObject{{"pkid", "DP0000000001"},
                               {"userUnique", "AG0001"},
                               {"dataUnique", ""},
                               {"dataType", "DP"},
                               {"dataValue", "<DirectoryPreferences/>"}});
    configuration["userPreferences"] = records;
    scenario["configuration"] = configuration;
}

} // namespace

// The operator moves a tab and turns to it: the tab he had active is kept in his preferences on the server.
TEST_F(PersonalGroupMenus, TheActiveTabIsKeptInTheOperatorsPreferences) {
    ScenarioExtra = AddZetaAndDirectoryPreferences;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    const auto order = [&] {
        QStringList captions;
        for (int i = 0; i < pages.count(); ++i)
            if (pages.widget(i) != area.NewGroupPage()) captions << pages.tabText(i);
        return captions;
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(kZetaGroup) != nullptr; }, kStepWaitMs));
    EXPECT_TRUE(pages.tabBar()->isMovable()) << "the operator may drag the tabs";
    ASSERT_EQ(order(), (QStringList{"Full Directory", "Sales team", "Zeta"}));
    // Zeta dragged before Sales team, then made the active tab; the new-group tab stays last.
    pages.tabBar()->moveTab(2, 1);
    EXPECT_EQ(order(), (QStringList{"Full Directory", "Zeta", "Sales team"}));
    EXPECT_EQ(pages.indexOf(area.NewGroupPage()), pages.count() - 1);
    pages.setCurrentWidget(area.FrameOfGroup(kZetaGroup));
    EXPECT_EQ(G_DBUserPreferences->LastActivePDG, kZetaGroup);
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            for (const QJsonValue& value : Held("userPreferences"))
                if (value.toObject()
                        .value("dataValue")
                        .toString()
                        .contains(QStringLiteral("LastActivePDG=\"%1\"").arg(kZetaGroup)))
                    return true;
            return false;
        },
        kStepWaitMs));
    Picture("tabs-moved", Window());
}

namespace {

// The operator may open Preferences.
void GrantPreferencesView(QJsonObject& scenario) {
    QJsonArray events = scenario["events"].toArray();
    for (qsizetype i = 0; i < events.size(); ++i) {
        QJsonObject event = events.at(i).toObject();
        QJsonArray send = event["send"].toArray();
        if (send.isEmpty() || send.at(0).toObject().value("kind") != "permissionInfo") continue;
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", "PGI000010"},
                                {"groupRef", "PGR000001"},
                                {"code", "TRENV.Keldry.Option.Preferences"},
                                {"read", "Y"}});
        event["send"] = send;
        events[i] = event;
    }
    scenario["events"] = events;
}

// The directory is the publisher's database, where the operator's changes are stored.
void PublisherDirectory(QJsonObject& scenario) {
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray databases = configuration["databaseDetails"].toArray();
    QJsonObject database = databases.at(0).toObject();
    database["databaseType"] = "P";
    databases[0] = database;
    configuration["databaseDetails"] = databases;
    scenario["configuration"] = configuration;
}

} // namespace

// An operator without directory preferences on the server: the console makes his records, and the tab
// order he sets in Preferences is stored in them and is the order at his next login.
TEST_F(PersonalGroupMenus, TheTabOrderSetInPreferencesIsBackAtTheNextLogin) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddZeta(scenario);
        GrantPreferencesView(scenario);
        PublisherDirectory(scenario);
    };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(kZetaGroup) != nullptr; }, kStepWaitMs));
    ASSERT_EQ(TabOrder(), (QStringList{"Full Directory", "Sales team", "Zeta"}));
    // The directory preferences and the full directory's record, each stored once.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return HeldRecords("DP").size() == 1 && HeldRecords("PDGP", "ALL").size() == 1; }, kStepWaitMs))
        << QJsonDocument(Held("userPreferences")).toJson().toStdString();

    // Zeta moved up in the Directory page's list of groups and applied.
    QAction* preferences = Act("OptionsPreferencesAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return preferences->isEnabled(); }, kStepWaitMs));
    bool applied = false;
    QStringList boxes;
    const windowtest::TDriver refused([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->reject();
        }
    });
    const windowtest::TDriver reorder([&] {
        auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
        if (!form || applied) return;
        applied = true;
        form->ShowPage(form->Page(QStringLiteral("Directory")));
        auto* groups = form->findChild<QListWidget*>(QStringLiteral("DirectoryGroupsListBox"));
        auto* up = form->findChild<QAbstractButton*>(QStringLiteral("DirectoryGroupsListBoxUpButton"));
        ASSERT_TRUE(groups && up);
        ASSERT_EQ(groups->count(), 3);
        groups->setCurrentRow(2);
        // The database's columns on the first line leave room for the default second line, which stays.
        auto* second = form->findChild<QListWidget*>(QStringLiteral("DirectorySecondLineListBox"));
        ASSERT_NE(second, nullptr);
        EXPECT_GT(second->count(), 0);
        ASSERT_TRUE(up->isEnabled());
        up->click();
        Picture("tab-order-preferences", *form);
        form->OkButton()->click();
    });
    preferences->trigger();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_EQ(TabOrder(), (QStringList{"Full Directory", "Zeta", "Sales team"}));
    const QString zetaPosition =
        QStringLiteral("UniqueReference=\"%1\" Position=\"1\"").arg(QLatin1String(kZetaGroup));
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            const QJsonArray dp = HeldRecords("DP");
            return dp.size() == 1 && dp.at(0).toObject().value("dataValue").toString().contains(zetaPosition);
        },
        kStepWaitMs))
        << QJsonDocument(HeldRecords("DP")).toJson().toStdString();

    // The tabs go with the login, and the next login's download puts them back in the operator's order.
    ASSERT_NO_FATAL_FAILURE(LogOut());
    EXPECT_EQ(TabOrder(), QStringList{"Full Directory"});
    ASSERT_NO_FATAL_FAILURE(LogInAgain());
    GrantGroupRights();
    EXPECT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(kZetaGroup) != nullptr; }, kStepWaitMs));
    EXPECT_EQ(TabOrder(), (QStringList{"Full Directory", "Zeta", "Sales team"}));
    EXPECT_EQ(HeldRecords("DP").size(), 1);
    EXPECT_EQ(HeldRecords("PDGP", "ALL").size(), 1);
    Picture("tab-order-next-login", Window());
}

// Another operator shares a personal group with the operator: the server announces the group, its
// allocation and the operator's preference record for it. The group's tab comes and a toast names the
// group.
TEST_F(PersonalGroupMenus, AGroupSharedWithTheOperatorGetsItsTabAndAToast) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TDirectoryArea& area = Window().DirectoryArea();
    const char* const shared = "5A1E5000-0003-4C1B-9E3D-5E6F00001234";
    const auto announce = [&](const char* recordKind, const QJsonObject& record) {
        Server->LastSession()->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                                                {"state", "add"},
                                                                {"recordKind", recordKind},
                                                                {"record", record}}},
                                         0);
    };
    announce("dirGroupDetails",
             QJsonObject{{"groupRef", shared}, {"name", "Bob's callers"}, {"groupType", "USER"}});
    announce("dirGroupAllocation", QJsonObject{{"allocationRef", "AL0000000009"},
                                               {"groupRef", shared},
                                               {"allocationType", "TRENV"},
                                               {"allocatedRef", "AG0001"}});
    announce("userPreferences", QJsonObject{{"pkid", "PDGP00000009"},
                                            {"userUnique", "AG0001"},
                                            {"dataUnique", shared},
                                            {"dataType", "PDGP"},
                                            {"dataValue", "<Directory OwnerID=\"AG0002\"/>"}});
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(shared) != nullptr; }, kStepWaitMs))
        << Log();
    const auto toast = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* message = dynamic_cast<TToastMessage*>(widget);
                message && message->objectName() == QLatin1String("DirGroupToast") && message->isVisible())
                return message;
        return static_cast<TToastMessage*>(nullptr);
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return toast() != nullptr; }, kStepWaitMs));
    EXPECT_EQ(toast()->CaptionText(), "Personal Directory Group Added");
    EXPECT_TRUE(toast()->MessageText().contains("Bob's callers")) << toast()->MessageText().toStdString();
    Picture("group-shared", Window());
}

// With auto-mute on directory change, turning to another directory tab holds the call the operator is
// talking on; the server holds it.
TEST_F(PersonalGroupMenus, TurningToAnotherTabHoldsTheTalkingCall) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    // Answered by a double click on the waiting call.
    QAbstractItemView* queued = View("CallList");
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    G_DBUserPreferences->AutoMuteOnDirectory = true;
    TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    Window().DirectoryArea().Pages().setCurrentWidget(tab);
    EXPECT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [held], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    Picture("auto-mute", Window());
}

// The list or a search edit of a tab taking the focus holds the call the operator is talking on, each as its
// own preference says; the server holds it. An operator of the accessible role hears which edit he is in.
TEST_F(PersonalGroupMenus, TheListOrASearchEditTakingTheFocusHoldsTheTalkingCall) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(Activate());
    TDirectoryFrame* tab = Window().DirectoryArea().FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    Window().DirectoryArea().Pages().setCurrentWidget(tab);
    const struct {
        const char* Name;
        bool OnDirectory;
        bool OnSearch;
        bool Edit;
        bool Held;
    } cases[] = {
        {"search edit, auto-mute on search", false, true, true, true},
        {"list, auto-mute on directory", true, false, false, true},
        {"search edit, auto-mute on directory only", true, false, true, false},
        {"list, auto-mute on search only", false, true, false, false},
    };
    int caller = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->AutoMuteOnDirectory = false;
        G_DBUserPreferences->AutoMuteOnSearch = false;
        // The focus starts outside the tab.
        Window().DirectoryArea().Pages().tabBar()->setFocus();
        const QString call = AnswerACall(caller++);
        ASSERT_FALSE(HasFailure());
        G_DBUserPreferences->AutoMuteOnDirectory = c.OnDirectory;
        G_DBUserPreferences->AutoMuteOnSearch = c.OnSearch;
        QWidget* target = c.Edit ? static_cast<QWidget*>(tab->SearchEdit(1)) : &tab->ListView();
        target->setFocus();
        ASSERT_TRUE(platform::pumpUntil([&] { return target->hasFocus(); }, kStepWaitMs));
        if (c.Held) {
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return Lists() == "queued 0, current [held], in progress 0"; }, kStepWaitMs))
                << Lists().toStdString();
        } else {
            // The hold is asked for as the focus arrives, or not at all.
            QCoreApplication::processEvents();
            EXPECT_EQ(Lists(), "queued 0, current [talking], in progress 0");
        }
        HangUp(call);
        ASSERT_FALSE(HasFailure());
    }
    G_DBUserPreferences->AutoMuteOnDirectory = false;
    G_DBUserPreferences->AutoMuteOnSearch = false;

    // The accessible role: the status bar names the tab and the field of the edit entered.
    Window().DirectoryArea().Pages().tabBar()->setFocus();
    const bool vioc = G_LocalEnvironment->Role->VIOC;
    G_LocalEnvironment->Role->VIOC = false;
    tab->SearchEdit(2)->setFocus();
    ASSERT_TRUE(platform::pumpUntil([&] { return tab->SearchEdit(2)->hasFocus(); }, kStepWaitMs));
    EXPECT_FALSE(Window().StatusPanelText(spExtra).startsWith("Directory="));
    G_LocalEnvironment->Role->VIOC = true;
    tab->SearchEdit(1)->setFocus();
    ASSERT_TRUE(platform::pumpUntil([&] { return tab->SearchEdit(1)->hasFocus(); }, kStepWaitMs));
    EXPECT_EQ(Window().StatusPanelText(spExtra),
              QStringLiteral("Directory=Sales team") + QChar(0x00AC) + tab->SearchLabel(1)->text());
    Picture("search-edit-status", Window());
    G_LocalEnvironment->Role->VIOC = vioc;
}

// The operator's first call coming and his last going clear what he typed in every tab, unless he keeps his
// searches ("Retain existing directory search").
TEST_F(PersonalGroupMenus, ACallComingOrGoingClearsTheSearchesUnlessTheOperatorKeepsThem) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    TDirectoryPreferences* preferences = area.Sources().Preferences();
    ASSERT_TRUE(platform::pumpUntil([&] { return preferences->XMLPreferences != nullptr; }, kStepWaitMs));
    QLineEdit* lastName = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(lastName, nullptr);
    int caller = 0;
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        preferences->XMLPreferences->FilterSearch->SetKeepSearchResults(keep);
        for (const bool comes : {true, false}) {
            SCOPED_TRACE(comes ? "a call comes" : "the call goes");
            QString call;
            if (!comes) call = AnswerACall(caller++);
            lastName->clear();
            QTest::keyClicks(lastName, QStringLiteral("Holm"));
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    return DatabaseIdle() && Rows() == QStringList{"Holm Bram", "Holmes Ines"};
                },
                kStepWaitMs))
                << Rows().join(", ").toStdString();
            tab->SearchEdit(1)->setText(QStringLiteral("K"));
            if (comes)
                call = AnswerACall(caller++);
            else
                HangUp(call);
            ASSERT_FALSE(HasFailure());
            if (keep) {
                QCoreApplication::processEvents();
                EXPECT_EQ(lastName->text(), "Holm");
                EXPECT_EQ(tab->SearchEdit(1)->text(), "K");
            } else {
                EXPECT_TRUE(lastName->text().isEmpty());
                EXPECT_TRUE(tab->SearchEdit(1)->text().isEmpty());
                EXPECT_TRUE(platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; },
                                                kStepWaitMs))
                    << Rows().join(", ").toStdString();
            }
            if (comes) HangUp(call);
        }
    }
}

// The cross-tab window, moved and sized by the operator, opens where he left it after a logout and a new
// login.
TEST_F(PersonalGroupMenus, TheCrossTabWindowIsWhereTheOperatorLeftItAfterANewLogin) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
    ASSERT_NE(crossTab, nullptr);
    const auto open = [&] {
        Window().DirectoryArea().Pages().setCurrentIndex(0);
        TDirectoryListView& list = Main().ListView();
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return DatabaseIdle() && (row = int(Rows().indexOf(QStringLiteral("Okoye Hamza")))) >= 0; },
            kStepWaitMs))
            << Rows().join(", ").toStdString();
        int column = -1;
        for (int i = 0; i < list.Model().columnCount(); ++i)
            if (list.Model().headerData(i, Qt::Horizontal).toString() == QLatin1String("Department"))
                column = i;
        ASSERT_GE(column, 0);
        list.Model().Columns()[size_t(column)].Line1->Indexed = true;
        list.SelectRow(row);
        const QModelIndex target = list.Model().index(row, column);
        list.scrollTo(target);
        QRect cell;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                cell = list.visualRect(target);
                return list.isVisible() && !cell.isEmpty() && list.indexAt(cell.center()) == target;
            },
            kStepWaitMs));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        ASSERT_TRUE(platform::pumpUntil([&] { return crossTab->isVisible(); }, kStepWaitMs));
    };
    const auto placed = [&] { return QRect(crossTab->pos(), crossTab->size()); };
    ASSERT_NO_FATAL_FAILURE(open());
    const QRect screen = crossTab->screen()->availableGeometry();
    // Wide and low at the screen's bottom: at least as large as the window's smallest size at any login.
    QRect given(QPoint(), QSize(screen.width() - 10, 300));
    given.moveBottomRight(screen.bottomRight() - QPoint(4, 6));
    ASSERT_NE(given, placed());
    crossTab->move(given.topLeft());
    crossTab->resize(given.size());
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return G_DBUserPreferences->CrosstabWindow->GetBoundsRect() == given; }, kStepWaitMs));
    QTest::keyClick(crossTab, Qt::Key_Escape);
    ASSERT_FALSE(crossTab->isVisible());
    // At the logout the place is in the operator's preferences on the server, which the next login reads.
    ASSERT_NO_FATAL_FAILURE(LogOut());
    const QString stored =
        QStringLiteral("<CrosstabWndPosition Left=\"%1\" Top=\"%2\" Height=\"%3\" Width=\"%4\"")
            .arg(given.left())
            .arg(given.top())
            .arg(given.height())
            .arg(given.width());
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            const QJsonArray prefs = HeldRecords("PREFS");
            return prefs.size() == 1 && prefs.at(0).toObject().value("dataValue").toString().contains(stored);
        },
        kStepWaitMs))
        << QJsonDocument(HeldRecords("PREFS")).toJson().toStdString();
    ASSERT_NO_FATAL_FAILURE(LogInAgain());
    QAction* filter = Window().Actions().Action("INTToggleContactsAction");
    if (filter->isChecked()) filter->trigger();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(placed(), given) << placed().x() << "," << placed().y() << " " << placed().width() << "x"
                               << placed().height();
    Picture("cross-tab-after-login", *crossTab);
    QTest::keyClick(crossTab, Qt::Key_Escape);
}

// A slow server: the console's first saves of the operator's new directory records are answered only after
// it stopped waiting. A record is not added a second time while its answer is out, and once the answer
// comes it takes the record's reference, so that the next save changes the record the server holds.
TEST_F(PersonalGroupMenus, ARecordWhoseFirstSaveIsAnsweredLateIsNotAddedAgain) {
    ScenarioExtra = [](QJsonObject& scenario) {
        AddZeta(scenario);
        PublisherDirectory(scenario);
    };
    BeforeDatabaseUp = [&] { EXPECT_EQ(Ctl({"late", "userPreferences"}), "ok"); };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    GrantGroupRights();
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(kZetaGroup) != nullptr; }, kStepWaitMs));
    ASSERT_EQ(TabOrder(), (QStringList{"Full Directory", "Sales team", "Zeta"}));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return HeldRecords("DP").size() == 1 && HeldRecords("PDGP", "ALL").size() == 1; }, kStepWaitMs))
        << QJsonDocument(Held("userPreferences")).toJson().toStdString();
    const auto zetaAt = [&](int position) {
        const QJsonArray dp = HeldRecords("DP");
        return dp.size() == 1 && dp.at(0)
                                     .toObject()
                                     .value("dataValue")
                                     .toString()
                                     .contains(QStringLiteral("UniqueReference=\"%1\" Position=\"%2\"")
                                                   .arg(QLatin1String(kZetaGroup))
                                                   .arg(position));
    };

    // Moved while the answers are out: the server still holds each record once.
    pages.tabBar()->moveTab(2, 1);
    ASSERT_EQ(TabOrder(), (QStringList{"Full Directory", "Zeta", "Sales team"}));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(HeldRecords("DP").size(), 1);
    EXPECT_EQ(HeldRecords("PDGP", "ALL").size(), 1);

    // The answers come; the next move is stored in the record the server holds.
    EXPECT_EQ(Ctl({"late", "none"}), "ok");
    ASSERT_TRUE(
        platform::pumpUntil([&] { return G_InvokeIDs->UnconfirmedPreferenceAdds.isEmpty(); }, kStepWaitMs));
    pages.tabBar()->moveTab(1, 2);
    ASSERT_EQ(TabOrder(), (QStringList{"Full Directory", "Sales team", "Zeta"}));
    EXPECT_TRUE(platform::pumpUntil([&] { return zetaAt(2); }, kStepWaitMs))
        << QJsonDocument(Held("userPreferences")).toJson().toStdString();
    EXPECT_EQ(HeldRecords("DP").size(), 1);
    EXPECT_EQ(HeldRecords("PDGP", "ALL").size(), 1);
    Picture("late-answers", Window());
}

// While all tabs use the same settings (the operator's directory preferences, as the console makes them),
// a group's tab searches the main tab's fields, and a column widened or moved on one tab is widened or
// moved on the other, whose record keeps it.
TEST_F(PersonalGroupMenus, AllTabsUseTheSameSearchFieldsAndFollowEachOthersColumns) {
    ScenarioExtra = PublisherDirectory;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TDirectoryArea& area = Window().DirectoryArea();
    TDirectoryFrame* tab = area.FrameOfGroup(QString::fromLatin1(kPersonalGroup));
    ASSERT_NE(tab, nullptr);
    TDirectoryPreferences* preferences = area.Sources().Preferences();
    ASSERT_TRUE(platform::pumpUntil([&] { return preferences->XMLPreferences != nullptr; }, kStepWaitMs));
    ASSERT_TRUE(preferences->XMLPreferences->GroupsUseSameColumns());
    for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(tab->SearchColumns().SearchField(number), Main().SearchColumns().SearchField(number));
        EXPECT_EQ(tab->SearchLabel(number)->text(), Main().SearchLabel(number)->text());
    }
    EXPECT_EQ(tab->SearchColumns().DefaultSortColumn(), Main().SearchColumns().DefaultSortColumn());

    const auto captionAt = [](TDirectoryFrame& frame, int visual) {
        QHeaderView* header = frame.ListView().header();
        return frame.ListView().Model().headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
    };
    const auto widthAt = [](TDirectoryFrame& frame, int visual) {
        QHeaderView* header = frame.ListView().header();
        return header->sectionSize(header->logicalIndex(visual));
    };
    const auto tabRecord = [&] {
        const QJsonArray held = HeldRecords("PDGP", QString::fromLatin1(kPersonalGroup));
        return held.isEmpty() ? QString() : held.at(0).toObject().value("dataValue").toString();
    };
    const int last = std::min(Main().ListView().header()->count(), tab->ListView().header()->count()) - 1;
    ASSERT_GE(last, 5);
    ASSERT_EQ(captionAt(*tab, 5), captionAt(Main(), 5));
    const QString widened = captionAt(Main(), 5);
    const int width = widthAt(Main(), 5) + 37;
    QHeaderView* mainHeader = Main().ListView().header();
    mainHeader->resizeSection(mainHeader->logicalIndex(5), width);
    EXPECT_EQ(widthAt(*tab, 5), width);
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return tabRecord().contains(QStringLiteral("Name=\"%1\" Size=\"%2\"").arg(widened).arg(width));
        },
        kStepWaitMs))
        << tabRecord().toStdString();

    // The column moved to the front of the group's tab moves on the main tab too.
    const QString moved = captionAt(*tab, last);
    tab->ListView().header()->moveSection(last, 0);
    EXPECT_EQ(captionAt(*tab, 0), moved);
    EXPECT_EQ(captionAt(Main(), 0), moved);
    Picture("same-settings", Window());
}

} // namespace directorydb
