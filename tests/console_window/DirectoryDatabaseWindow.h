#pragma once
// The window logged in on ctsim's demo exchange with a directory of eight contacts of its own, the
// contacts downloaded from the CT server and searched in memory ("NATIVE") or searched in a directory
// database ("DIRECT", on SQLite through the database tests' dialect driver). Shared by the tests of the
// directory's tabs; the fixtures live in their own namespace so that each test file may add its own
// helpers beside them.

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

namespace directorydb {

using windowtest::kStepWaitMs;

// The directory of both runs: reference, first name, last name, department, extension.
struct TDirectoryContact {
    const char* Ref;
    const char* First;
    const char* Last;
    const char* Department;
    const char* Extension;
};
inline constexpr TDirectoryContact kContacts[] = {
    {"CON10001", "Bram", "Holm", "Facilities", "2201"}, {"CON10002", "Chloe", "Okafor", "Finance", "2202"},
    {"CON10003", "Dev", "Varga", "Sales", "2203"},      {"CON10004", "Elin", "Dubois", "Support", "2204"},
    {"CON10005", "Farid", "Kowalski", "Legal", "2205"}, {"CON10006", "Greta", "Rossi", "Estates", "2206"},
    {"CON10007", "Hamza", "Okoye", "Sales", "2207"},    {"CON10008", "Ines", "Holmes", "IT", "2208"},
};
// The operator's directory group: a GUID reference as the server sends one, without braces, so that it
// fills the record's 36 characters and arrives whole (a braced one would be cut and match no row of the
// database).
inline constexpr const char* kOperatorGroup = "9E403285-0001-4C1B-9E3D-5E6F00001234";
inline constexpr const char* kDatabasePKID = "DB000001";
// The operator's personal group: the Sales department of his groups, and Bram Holm added to it.
inline constexpr const char* kPersonalGroup = "5A1E5000-0001-4C1B-9E3D-5E6F00001234";
inline constexpr const char* kPersonalGroupDocument =
    "<Directory OwnerID=\"AG0001\"><Filters UsePhonetics=\"false\"><Filter><Condition>is equal to</Condition>"
    "<Field>Department</Field><Value>Sales</Value></Filter></Filters></Directory>";

// The demo's exchange with the eight contacts as its directory; with the database, the contact source is
// "DIRECT" and the database's details are the server's.
inline QJsonObject DirectoryScenario(const QString& password, bool direct) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    // Of the demo's directory only its contact properties (the names' columns).
    QJsonArray includes = scenario["include"].toArray();
    for (qsizetype i = 0; i < includes.size(); ++i) {
        QJsonObject include = includes.at(i).toObject();
        include["kinds"] = QJsonArray{"contactProperty"};
        includes[i] = include;
    }
    scenario["include"] = includes;
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray details, numbers, groupNumbers, items;
    for (const TDirectoryContact& c : kContacts) {
        const QString ref = QString::fromLatin1(c.Ref);
        details.append(QJsonObject{{"contactRef", ref},
                                   {"contactType", 1},
                                   {"field3", c.Last},
                                   {"field4", c.First},
                                   {"field5", c.Department}});
        numbers.append(QJsonObject{
            {"numberRef", "N" + ref}, {"contactRef", ref}, {"numberType", 1}, {"number", c.Extension}});
        // The names and department as the contact's items of the directory's properties.
        for (const auto& [property, value] : {std::pair{"PRP000011", c.First}, std::pair{"PRP000012", c.Last},
                                              std::pair{"PRP000013", c.Department}})
            items.append(QJsonObject{{"itemRef", QStringLiteral("I%1-").arg(property) + ref},
                                     {"contactRef", ref},
                                     {"propertyRef", property},
                                     {"value", value}});
        groupNumbers.append(
            QJsonObject{{"groupNumberRef", "G" + ref}, {"contactRef", ref}, {"groupRef", kOperatorGroup}});
    }
    configuration["dirGroupDetails"] =
        QJsonArray{QJsonObject{{"groupRef", kOperatorGroup}, {"name", "Front desk"}},
                   QJsonObject{{"groupRef", kPersonalGroup},
                               {"name", "Sales team"},
                               {"field3", "Sales and Bram"},
                               {"groupType", "USER"}}};
    configuration["dirGroupAllocation"] = QJsonArray{QJsonObject{{"allocationRef", "AL0000000001"},
                                                                 {"groupRef", kOperatorGroup},
                                                                 {"allocationType", "TRENV"},
                                                                 {"allocatedRef", "AG0001"}},
                                                     QJsonObject{{"allocationRef", "AL0000000002"},
                                                                 {"groupRef", kPersonalGroup},
                                                                 {"allocationType", "TRENV"},
                                                                 {"allocatedRef", "AG0001"}}};
    configuration["userPreferences"] = QJsonArray{QJsonObject{{"pkid", "PDGP00000001"},
                                                              {"userUnique", "AG0001"},
                                                              {"dataUnique", kPersonalGroup},
                                                              {"dataType", "PDGP"},
                                                              {"dataValue", kPersonalGroupDocument}}};
    configuration["contactDetails"] = details;
    configuration["contactNumber"] = numbers;
    configuration["dirGroupNumber"] = groupNumbers;
    configuration["contactItem"] = items;
    if (direct) {
        configuration["environmentProperty"] =
            QJsonArray{QJsonObject{{"propertyUnique", "CONTACTDB"},
                                   {"propertyName", "CONTACT_DB_SOURCE_TYPE"},
                                   {"propertyData", "DIRECT"},
                                   {"propertyKind", "CONTACTDB"}}};
        configuration["databaseDetails"] = QJsonArray{QJsonObject{{"pkid", kDatabasePKID},
                                                                  {"databaseServer", "127.0.0.1"},
                                                                  {"databaseName", "Directory"},
                                                                  {"userName", "directory"}}};
    }
    scenario["configuration"] = configuration;
    return scenario;
}

// The server's service status record (323) saying its directory database "STATICDB" is up, written out
// by hand: type, block and three header words, the body's size, then the service's name (UTF-16, counted
// in bytes), the status byte, the reason and the instance (the database's PKID).
inline QJsonObject DatabaseUpRecord() {
    const auto utf16 = [](const char* text) {
        QString hex;
        for (const char* c = text; *c; ++c)
            hex += QStringLiteral("%1").arg(uint8_t(*c), 2, 16, QLatin1Char('0')) + QStringLiteral("00");
        return hex;
    };
    const auto count = [](int bytes) {
        return QStringLiteral("%1").arg(bytes, 2, 16, QLatin1Char('0')) + "00";
    };
    // 2 + 16 (STATICDB) + 1 + 4 + 2 + 16 (DB000001) = 41 bytes.
    const QString hex = QStringLiteral("4301") + "0200" + "00000000" + "00000000" + "29000000" + count(16) +
                        utf16("STATICDB") + "01" + "00000000" + count(16) + utf16(kDatabasePKID);
    return QJsonObject{{"kind", "raw"}, {"hex", hex}};
}

// The eight contacts in the operator's group of a directory database on SQLite; the fixture's own
// contacts stay in their groups, which the operator has not.
inline void FillDatabase(const dbtest::SqliteDirectory& database) {
    QSqlQuery query(database.Database());
    for (const TDirectoryContact& c : kContacts) {
        const QString ref = QString::fromLatin1(c.Ref);
        query.prepare(
            QStringLiteral("insert into Contact_Summary_Details (Contact_Unique_Ref, First_Name, "
                           "Last_Name, Department, Extension, Contact_Type) values (?, ?, ?, ?, ?, 'I')"));
        for (const char* value : {c.Ref, c.First, c.Last, c.Department, c.Extension})
            query.addBindValue(QString::fromLatin1(value));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
        query.addBindValue("G" + ref);
        query.addBindValue(ref);
        query.addBindValue(QString::fromLatin1(kOperatorGroup));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        if (ref == QLatin1String("CON10001")) {
            query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
            query.addBindValue("P" + ref);
            query.addBindValue(ref);
            query.addBindValue(QString::fromLatin1(kPersonalGroup));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        for (const auto& [letter, name] :
             {std::pair{"L", c.Last}, std::pair{"F", c.First}, std::pair{"D", c.Department}}) {
            query.prepare(
                QStringLiteral("insert into Contact_Summary_Phonetic values (?, ?, ?, null, null)"));
            query.addBindValue(ref);
            query.addBindValue(QString::fromLatin1(letter));
            query.addBindValue(QString::fromLatin1(name));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        query.prepare(QStringLiteral("insert into Contact_Numbers values (?, ?, 'INTNL', ?, 'C', '', '')"));
        query.addBindValue("N" + ref);
        query.addBindValue(ref);
        query.addBindValue(QString::fromLatin1(c.Extension));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
}

// Every contact of the operator's group, sorted by last name, when nothing is typed.
inline const QStringList kWholeDirectory = {"Dubois Elin",  "Holm Bram",   "Holmes Ines", "Kowalski Farid",
                                            "Okafor Chloe", "Okoye Hamza", "Rossi Greta", "Varga Dev"};

struct TSearchCase;

class DirectoryDatabaseWindow : public windowtest::CtSimWindow {
protected:
    // The window logged in on the directory of the source; with the database, once it is connected. rows:
    // the whole directory is shown before the filter goes on.
    void Start(bool direct, bool rows = true) {
        const QString password = QStringLiteral("Dir-DB-Pass-51c3");
        QJsonObject scenario = DirectoryScenario(password, direct);
        if (ScenarioExtra) ScenarioExtra(scenario);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {.Size = {1280, 760}, .InProcess = true}));
        if (direct) {
            ASSERT_TRUE(FDir.isValid());
            const QString path = FDir.filePath(QStringLiteral("directory.db"));
            FDatabase = std::make_unique<dbtest::SqliteDirectory>(path);
            ASSERT_NO_FATAL_FAILURE(FillDatabase(*FDatabase));
            if (DatabaseExtra) {
                ASSERT_NO_FATAL_FAILURE(DatabaseExtra(*FDatabase));
            }
            FSession->Session().DirectoryDB().UseDatabase(dbtest::SqliteDialectDriver(), path);
        }
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_EQ(G_LocalEnvironment->DownloadType() == cdtDirect, direct);
        // The site lists the whole of the operator's groups while nothing is typed.
        Qelcfg->DBAutoSearch = true;
        if (BeforeDatabaseUp) BeforeDatabaseUp();
        if (direct) {
            // The server says its database is up: the console fetches its details and connects.
            Server->LastSession()->SendKinds(QJsonArray{DatabaseUpRecord()}, 0);
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return Main().DatabaseSearch() && Main().DatabaseConnected(); }, 4 * kStepWaitMs))
                << Log();
        }
        QAction* filter = Window().Actions().Action("INTToggleContactsAction");
        ASSERT_NE(filter, nullptr);
        if (filter->isChecked()) filter->trigger();
        if (!rows) return;
        // Nothing typed: the whole of the operator's group (none of the groups he has not), sorted by last
        // name.
        ASSERT_TRUE(
            platform::pumpUntil([&] { return DatabaseIdle() && Rows() == kWholeDirectory; }, kStepWaitMs))
            << Rows().join(", ").toStdString() << " under " << Headers().join(", ").toStdString()
            << " status "
            << (Main().DatabaseSearch() ? Main().DatabaseSearch()->Thread().StatusText().toStdString() : "")
            << " started " << (Main().DatabaseSearch() ? Main().DatabaseSearch()->SearchesStarted() : -1)
            << " shown " << (Main().DatabaseSearch() ? Main().DatabaseSearch()->ResultsShown() : -1)
            << " groups " << Window().DirectoryArea().DatabaseSources().Groups().size() << " list "
            << (Main().DatabaseSearch() && Main().DatabaseSearch()->ResultList()
                    ? Main().DatabaseSearch()->ResultList()->GetCount()
                    : -1)
            << " rows " << Main().ListView().Model().rowCount();
        // The search runs as the operator types, and the list shows only what matches.
        G_DBUserPreferences->EnterStartsSearch = false;
        G_DBUserPreferences->KeyPressSearchDelay = 0;
        filter->trigger();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    // The search filter on or off, as the next step needs it. In memory its button is hidden, and the
    // session puts it off each time it sets the filter buttons, as steps of the start-up that may still come
    // in after the login do: put on by Start, it may be off again by the time a search is typed, so it is
    // set here, with nothing handled between this and the step, and never toggled blind.
    void SetFilter(bool on) {
        QAction* filter = Window().Actions().Action("INTToggleContactsAction");
        ASSERT_NE(filter, nullptr);
        if (filter->isChecked() != on) filter->trigger();
        ASSERT_EQ(filter->isChecked(), on);
    }
    QLineEdit* EditOf(const QString& caption) {
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == caption && Main().SearchEdit(number)->isVisible())
                return Main().SearchEdit(number);
        return nullptr;
    }
    // The rows shown as "Last First", top to bottom.
    QStringList Rows() { return RowsOf(Main()); }
    QStringList RowsOf(TDirectoryFrame& frame) {
        const TDirectoryListModel& model = frame.ListView().Model();
        int last = -1, first = -1;
        for (int column = 0; column < model.columnCount(); ++column) {
            const QString caption = model.headerData(column, Qt::Horizontal).toString();
            if (caption == QLatin1String("Last Name")) last = column;
            if (caption == QLatin1String("First Name")) first = column;
        }
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, last)).toString() + ' ' +
                        model.data(model.index(row, first)).toString();
        return rows;
    }
    QStringList Headers() {
        const TDirectoryListModel& model = Main().ListView().Model();
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        return headers;
    }
    // Whether the database has no search running or waiting (always, in memory).
    bool DatabaseIdle() {
        TDirectoryDBSearch* search = Main().DatabaseSearch();
        return !search || (!search->Thread().SearchWaiting() &&
                           search->Thread().StatusText() != QLatin1String("Database searching"));
    }

    // Types each search of the table into its edit; the rows each shows.
    std::vector<QStringList> TypeSearches(const char* prefix, std::span<const TSearchCase> searches);
    // Clicks each header of the table in turn and checks the rows each click shows.
    void SortByHeaders(const char* prefix);
    // Each column's header: grey or not, and whether a click sorts on it, in the source.
    void HeadersFollowTheSource(bool direct);
    // Clicks each header of the cross-tab window's list in turn and checks the rows each click shows.
    void CrossTabSortsByHeaders(bool direct);
    // Shows the directory pop-up over the contact each search selects.
    void PopupNamesTheSelection(const char* prefix);
    // Calls numbers and opens Contact Details of each one's call history entry.
    void HistoryEntriesOpenTheirContacts(const char* prefix);
    TWindowContactActions* ContactActions() {
        for (QObject* child : Window().findChildren<QObject*>(QStringLiteral("WindowContactActions")))
            if (auto* found = dynamic_cast<TWindowContactActions*>(child)) return found;
        return nullptr;
    }

    // Changes the test's scenario before ctsim starts on it.
    std::function<void(QJsonObject&)> ScenarioExtra;
    // Adds to the database before the console connects it.
    std::function<void(const dbtest::SqliteDirectory&)> DatabaseExtra;
    // Runs once the operator is logged in, before the server says its database is up.
    std::function<void()> BeforeDatabaseUp;
    QTemporaryDir FDir;
    std::unique_ptr<dbtest::SqliteDirectory> FDatabase;
};

struct TSearchCase {
    const char* Field;
    const char* Text;
    QStringList Rows;
};

class PersonalGroupWindow : public DirectoryDatabaseWindow {
protected:
    // The bodies of the requests of a type the server received, in order.
    QList<QByteArray> Bodies(uint16_t type) {
        QList<QByteArray> bodies;
        if (ctsim::TCtSimSession* session = Server->LastSession())
            for (const QByteArray& record : session->Received())
                if (record.size() >= 8 && qFromLittleEndian<uint16_t>(record.constData()) == type)
                    bodies << record.mid(8);
        return bodies;
    }
    QJsonArray Held(const char* kind) { return Server->Scenario().Configuration.value(kind).toArray(); }
    // The operator may make, change and delete personal groups.
    void GrantGroupRights() {
        G_LocalEnvironment->PersonalGroupsAmendRight = true;
        G_LocalEnvironment->PersonalGroupsAddRight = true;
        G_LocalEnvironment->PersonalGroupsDeleteRight = true;
        G_LocalEnvironment->NewPDGAllowed = true;
        G_LocalEnvironment->DeletePDGAllowed = true;
        G_LocalEnvironment->PreferencesRight = true;
        G_LocalEnvironment->SetupActionVisibility();
    }
    QAction* Act(const char* name) { return Window().Actions().Action(name); }
    // Runs the action and, while its form is up, does `fill` once on it.
    template <class TForm> void WithForm(const char* action, std::function<void(TForm&)> fill) {
        bool done = false;
        const windowtest::TDriver driver([&] {
            if (done) return;
            auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget());
            if (!form) return;
            done = true;
            fill(*form);
        });
        ASSERT_TRUE(platform::pumpUntil([&] { return Act(action)->isEnabled(); }, kStepWaitMs))
            << action << " visible " << Act(action)->isVisible() << " max " << Qelcfg->MaximumGroups << " db "
            << Main().DatabaseConnected() << " logged " << G_LocalEnvironment->LoggedIn();
        Act(action)->trigger();
        EXPECT_TRUE(done) << action;
    }
    void Picture(const QString& name, QWidget& widget) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("personal-group-") + name));
    }
    // Logs in on the source and runs the role's set-up with and without the right to make groups.
    void RoleSetsUpTheGroupActions(bool direct);
};

class PersonalGroupMenus : public PersonalGroupWindow {
protected:
    // The "Personal Directory Group" sub-menu of the pop-up or menu, as the operator opens it: shown, with
    // the action among its entries, visible and enabled.
    void ExpectOffered(QMenu& parent, const char* action, const QString& picture) {
        QMenu* sub = nullptr;
        for (QAction* entry : parent.actions())
            if (entry->menu() && entry->text() == QLatin1String("Personal Directory Group"))
                sub = entry->menu();
        ASSERT_NE(sub, nullptr) << parent.objectName().toStdString();
        parent.popup(Window().mapToGlobal(QPoint(200, 200)));
        ASSERT_TRUE(platform::pumpUntil([&] { return parent.isVisible(); }, kStepWaitMs));
        EXPECT_TRUE(sub->menuAction()->isVisible());
        sub->popup(parent.mapToGlobal(QPoint(parent.width(), 0)));
        ASSERT_TRUE(platform::pumpUntil([&] { return sub->isVisible(); }, kStepWaitMs));
        EXPECT_TRUE(sub->actions().contains(Act(action))) << action;
        EXPECT_TRUE(Act(action)->isVisible()) << action;
        EXPECT_TRUE(platform::pumpUntil([&] { return Act(action)->isEnabled(); }, kStepWaitMs)) << action;
        Picture(picture, *sub);
        sub->close();
        parent.close();
    }
    QMenu& OptionsMenu() { return *Window().findChild<QMenu*>(QStringLiteral("TopLevelOptionsActionMenu")); }
    // The captions of the directory tabs in order, the new-group tab left out.
    QStringList TabOrder() {
        TDirectoryArea& area = Window().DirectoryArea();
        QStringList captions;
        for (int i = 0; i < area.Pages().count(); ++i)
            if (area.Pages().widget(i) != area.NewGroupPage()) captions << area.Pages().tabText(i);
        return captions;
    }
    // The operator's stored records of a kind on the server.
    QJsonArray HeldRecords(const char* dataType, const QString& dataUnique = QString()) {
        QJsonArray found;
        for (const QJsonValue& value : Held("userPreferences"))
            if (value.toObject().value("userUnique") == "AG0001" &&
                value.toObject().value("dataType") == QLatin1String(dataType) &&
                (dataUnique.isNull() || value.toObject().value("dataUnique") == dataUnique))
                found.append(value);
        return found;
    }
    // A caller on the Sales queue, answered by a double click on the waiting call; its id at ctsim.
    QString AnswerACall(int caller) {
        const QString answer = Ctl({"call", "Sales", QStringLiteral("0163296085%1").arg(caller), "Ada"});
        EXPECT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
        EXPECT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs))
            << Lists().toStdString();
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        return answer.section(' ', 1, 1);
    }
    void HangUp(const QString& call) {
        Ctl({"hangup", call});
        EXPECT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
            << Lists().toStdString();
    }
    void LogOut() {
        TConsoleCore& core = *FSession->Core();
        FSession->Logout();
        ASSERT_TRUE(platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Window().LoggedOutPanelShown() && Window().LayoutState() == 0; }, kStepWaitMs));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Logs in again; the server says its database is up and the console connects it.
    void LogInAgain() {
        TConsoleCore& core = *FSession->Core();
        FLogin.Closed = false;
        QString typed = QStringLiteral("Dir-DB-Pass-51c3");
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << Log();
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        Server->LastSession()->SendKinds(QJsonArray{DatabaseUpRecord()}, 0);
        ASSERT_TRUE(platform::pumpUntil([&] { return Main().DatabaseSearch() && Main().DatabaseConnected(); },
                                        4 * kStepWaitMs))
            << Log();
    }
    // The directory pop-up, opened by a right click on the tab's list.
    QMenu& PopupOn(TDirectoryFrame& tab) {
        QMenu* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
        QWidget* viewport = tab.ListView().viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 20),
                                viewport->mapToGlobal(QPoint(40, 20)));
        QApplication::sendEvent(viewport, &event);
        EXPECT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
        popup->close();
        return *popup;
    }
    bool Select(TDirectoryFrame& frame, const char* contact) {
        const int32_t row = frame.ListView().Model().RowOfContact(QString::fromLatin1(contact));
        if (row >= 0) frame.ListView().SelectRow(row);
        return row >= 0;
    }
    // What the server's database does with the group numbers the console asked for.
    void DatabaseGroupNumber(const QString& group, const char* contact, bool add) {
        QSqlQuery query(FDatabase->Database());
        if (add) {
            query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
            query.addBindValue(QStringLiteral("X") + QLatin1String(contact));
            query.addBindValue(QString::fromLatin1(contact));
            query.addBindValue(group);
        } else {
            query.prepare(QStringLiteral("delete from Directory_Group_Numbers where Contact_Unique_Ref = ? "
                                         "and Directory_Group_Unique_Ref = ?"));
            query.addBindValue(QString::fromLatin1(contact));
            query.addBindValue(group);
        }
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
};

} // namespace directorydb
