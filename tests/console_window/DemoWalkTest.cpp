// The demo as a newcomer tries it: ctsim on the demo scenario as it ships (its random callers left out),
// the window (offscreen) logged in through its login dialog as the demo's operator, and each feature a
// newcomer reaches for tried through the window with the demo's own role, rights and data: each ctsimctl
// example of the README shows its effect (a caller waits in Queued Calls and leaves when "hangup 1001"
// hangs her up, "calls" lists her call, a presence change and a ringing phone show on the colleagues'
// directory rows), her presence window shows the status the directory gives her (calling her warns of
// it), a page is sent to "Floor 1" with one of the demo's messages, a preference of the Security page is
// changed and kept and a contact is added. Beside the directory database a site has (the tests' SQLite
// stand-in, holding the demo's directory), a personal group is made and given a contact, and a preference
// of a page only the database makes available is changed and kept across a new login. Pictures:
// test-screens/demo-walk-*.png.

#include "CtSimProcess.h"
#include "DirectoryDatabaseWindow.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"
#include "WindowAgainstServer.h"

#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleSession.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/ListViewHelper.h"
#include "console_window/NewContactTab.h"
#include "console_window/PersonalDirGroupForm.h"
#include "console_window/WindowDragDrop.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/StringConstants.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/PagingForms.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/ContactDisplay.h"
#include "presence/PresenceStatus.h"
#include "session/calls/CustomCallObject.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace {

using windowtest::kStepWaitMs;

// The demo's colleague whose presence the README's example changes.
const QString kAlice = QStringLiteral("alice.anderson@example.com");
// Chloe Okafor, on 2102 in the operator's directory groups: her row shows the phone the README's example
// rings, and she is the colleague the operator puts in his personal group.
const QString kChloeOkafor = QStringLiteral("CON00002");

// The texts the directory database stores for the number types 1 to 7 (main extension first), and the
// summary's column of each.
constexpr const char* kDeviceTypes[] = {"INTNL", "HOME", "MOBLE", "BUSN1", "BUSN2", "FAX", "PAGER"};
constexpr const char* kSummaryColumns[] = {"Extension",  "Home", "Mobile", "Business_1",
                                           "Business_2", "FAX",  "Pager"};

QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

void Run(QSqlQuery& query, const QString& statement, const QVariantList& values) {
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    ASSERT_TRUE(query.exec()) << statement.toStdString() << ": " << query.lastError().text().toStdString();
}

void AddGroupNumber(const dbtest::SqliteDirectory& database, const QJsonObject& number) {
    QSqlQuery query(database.Database());
    Run(query, QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, ?)"),
        {number["groupNumberRef"].toString(), number["contactRef"].toString(), number["groupRef"].toString(),
         number["blf"].toString() == QLatin1String("Y") ? 1 : 0});
}

// The directory the server holds (the demo's own contacts and its included directory) as its database
// holds it: each contact's summary with names, department, company and numbers, the names the searches
// read, its numbers and its places in the directory groups.
void FillDirectory(const dbtest::SqliteDirectory& database, const QJsonObject& configuration) {
    QSqlDatabase db = database.Database();
    ASSERT_TRUE(db.transaction()) << db.lastError().text().toStdString();
    QSqlQuery query(db);
    std::map<QString, std::array<QString, 7>> summaryNumbers;
    for (const QJsonValue& value : configuration["contactNumber"].toArray()) {
        const QJsonObject n = value.toObject();
        const int type = n["numberType"].toInt();
        if (type < 1 || type > 7) continue;
        const QString contact = n["contactRef"].toString();
        QString& summary = summaryNumbers[contact][size_t(type - 1)];
        if (summary.isEmpty()) summary = n["number"].toString();
        ASSERT_NO_FATAL_FAILURE(
            Run(query, QStringLiteral("insert into Contact_Numbers values (?, ?, ?, ?, 'C', '', ?)"),
                {n["numberRef"].toString(), contact, QString::fromLatin1(kDeviceTypes[type - 1]),
                 n["number"].toString(), n["techNumber"].toString()}));
    }
    QStringList companyProperties;
    for (const QJsonValue& value : configuration["contactProperty"].toArray())
        if (value.toObject()["fieldName"].toString() == QLatin1String("COMPANY_NAME"))
            companyProperties << value.toObject()["propertyRef"].toString();
    std::map<QString, QString> companies;
    for (const QJsonValue& value : configuration["contactItem"].toArray())
        if (companyProperties.contains(value.toObject()["propertyRef"].toString()))
            companies[value.toObject()["contactRef"].toString()] = value.toObject()["value"].toString();
    QStringList columns = {"Contact_Unique_Ref", "First_Name", "Last_Name",
                           "Company_Name",       "Department", "Contact_Type"};
    for (const char* column : kSummaryColumns)
        columns << QString::fromLatin1(column);
    const QString insert = QStringLiteral("insert into Contact_Summary_Details (%1) values (?%2)")
                               .arg(columns.join(", "), QStringLiteral(", ?").repeated(columns.size() - 1));
    for (const QJsonValue& value : configuration["contactDetails"].toArray()) {
        const QJsonObject c = value.toObject();
        const QString ref = c["contactRef"].toString();
        const QString last = c["field3"].toString(), first = c["field4"].toString(),
                      department = c["field5"].toString();
        QVariantList values = {ref,
                               TextOrNull(first),
                               TextOrNull(last),
                               TextOrNull(companies[ref]),
                               TextOrNull(department),
                               c["contactType"].toInt() == 1 ? "I" : "E"};
        for (const QString& number : summaryNumbers[ref])
            values << TextOrNull(number);
        ASSERT_NO_FATAL_FAILURE(Run(query, insert, values));
        for (const auto& [letter, name] :
             {std::pair{"L", last}, std::pair{"F", first}, std::pair{"D", department}})
            if (!name.isEmpty()) {
                ASSERT_NO_FATAL_FAILURE(
                    Run(query,
                        QStringLiteral("insert into Contact_Summary_Phonetic values (?, ?, ?, null, null)"),
                        {ref, QString::fromLatin1(letter), name}));
            }
    }
    for (const QJsonValue& value : configuration["dirGroupNumber"].toArray())
        ASSERT_NO_FATAL_FAILURE(AddGroupNumber(database, value.toObject()));
    ASSERT_TRUE(db.commit()) << db.lastError().text().toStdString();
}

class DemoWalk : public windowtest::WindowAgainstServer {
protected:
    DemoWalk() : WindowAgainstServer(windowtest::kDemoScenario, false) {}

    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The demo as shipped, its exchange included; only the random callers are left out.
        Scenario = ctsimtest::DemoScenario(QStringLiteral("Secret-1"));
        QJsonObject exchange = Scenario["exchange"].toObject();
        exchange.remove("traffic");
        Scenario["exchange"] = exchange;
        if (WithDatabase) UseTheDirectoryDatabase();
        ASSERT_NO_FATAL_FAILURE(Start(true));
        if (WithDatabase) {
            ASSERT_NO_FATAL_FAILURE(MakeTheDirectoryDatabase());
        }
        Session->Window().resize(1400, 800);
        Session->Window().show();
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
        FControl = std::make_unique<ctsim::TCtSimControl>(*Server);
        ASSERT_NO_FATAL_FAILURE(WaitForTheDirectory());
    }
    // The login's download done; with the database, the server tells it is up and the console connects
    // it; the full directory lists its contacts.
    void WaitForTheDirectory() {
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Session->Core()->LoginDownloadComplete(); }, kStepWaitMs))
            << Log();
        if (WithDatabase) {
            ASSERT_TRUE(platform::pumpUntil(
                [] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; }, kStepWaitMs));
            Server->LastSession()->SendKinds(QJsonArray{directorydb::DatabaseUpRecord()}, 0);
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return Main().DatabaseSearch() && Main().DatabaseConnected(); }, 4 * kStepWaitMs))
                << Log();
        }
        ASSERT_TRUE(platform::pumpUntil([&] { return List().Model().rowCount() > 0; }, kStepWaitMs));
    }
    // The demo's directory is searched in the server's directory database, the publisher's, where the
    // operator's records are kept.
    void UseTheDirectoryDatabase() {
        QJsonObject configuration = Scenario["configuration"].toObject();
        configuration["environmentProperty"] =
            QJsonArray{QJsonObject{{"propertyUnique", "CONTACTDB"},
                                   {"propertyName", "CONTACT_DB_SOURCE_TYPE"},
                                   {"propertyData", "DIRECT"},
                                   {"propertyKind", "CONTACTDB"}}};
        configuration["databaseDetails"] = QJsonArray{QJsonObject{{"pkid", directorydb::kDatabasePKID},
                                                                  {"databaseServer", "127.0.0.1"},
                                                                  {"databaseName", "Directory"},
                                                                  {"userName", "directory"},
                                                                  {"databaseType", "P"}}};
        Scenario["configuration"] = configuration;
    }
    // The database on SQLite holding the directory the server holds, and the group numbers the server adds
    // from then on, as the server's own database takes them.
    void MakeTheDirectoryDatabase() {
        ASSERT_TRUE(FDir.isValid());
        const QString path = FDir.filePath(QStringLiteral("directory.db"));
        FDatabase = std::make_unique<dbtest::SqliteDirectory>(path);
        ASSERT_NO_FATAL_FAILURE(FillDirectory(*FDatabase, Server->Scenario().Configuration));
        Session->Session().DirectoryDB().UseDatabase(dbtest::SqliteDialectDriver(), path);
        const ctsim::TCtSimRequestHandler* held = Server->RequestHandler(111);
        ASSERT_NE(held, nullptr);
        Server->SetRequestHandler(
            111, [this, answer = *held](ctsim::TCtSimSession& session, const ctsim::TCtSimRequest& request) {
                const QJsonArray before = Held("dirGroupNumber");
                answer(session, request);
                for (const QJsonValue& value : Held("dirGroupNumber"))
                    if (!before.contains(value)) AddGroupNumber(*FDatabase, value.toObject());
            });
    }
    QJsonArray Held(const char* kind) { return Server->Scenario().Configuration.value(kind).toArray(); }
    void TearDown() override {
        if (Session) {
            const windowtest::TDriver answer([] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
            });
            Session->Logout();
            platform::pumpUntil([&] { return !LoggedIn(); }, kStepWaitMs);
            Session->Window().close();
        }
        FControl.reset();
        WindowAgainstServer::TearDown();
        FDatabase.reset();
    }

    TConsoleWindow& Window() { return Session->Window(); }
    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    TDirectoryListView& List() { return Main().ListView(); }
    QString Ctl(const QStringList& words) { return FControl->Execute(ctsim::CtSimJoinCommand(words)); }
    void Picture(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("demo-walk-") + name));
    }
    // The directory row of the contact whose presence address is Alice's; -1 while the list has none.
    int AliceRow() {
        const TDirectoryListModel& model = List().Model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (const TCustomContactRepository* contact = model.ContactAt(row))
                if (TContactRowDisplay(*contact).GetPresenceURI(dtXMPPonSite) == kAlice) return row;
        return -1;
    }
    // What her row shows in its default presence column (the picture's name).
    QString AlicePresenceShown() {
        const TDirectoryListModel& model = List().Model();
        const int row = AliceRow();
        if (row < 0) return QString();
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString() ==
                strICON_DEFAULT_PRESENCE_TEXT)
                return model.data(model.index(row, column), Qt::ToolTipRole).toString();
        return QStringLiteral("(no presence column)");
    }
    // The name and number on the first card of Queued Calls ("no call" without one).
    QString QueuedCard() {
        const TCustomCallObject* call = Window().CallPanels().QueuedCalls().CallAt(0);
        return call ? call->NameText + " / " + call->NumberText : QStringLiteral("no call");
    }
    // What the phone picture of the row on 2102 says; "no row" while the list has none.
    QString LampOf2102() {
        const TDirectoryListModel& model = List().Model();
        const int row = model.RowOfContact(kChloeOkafor);
        if (row < 0) return QStringLiteral("no row");
        const auto& columns = model.Columns();
        for (size_t column = 0; column < columns.size(); ++column)
            if (columns[column].Line1 && columns[column].Line1->Caption == strICON_PHONE_STATUS_TEXT)
                return model.data(model.index(row, int(column)), Qt::ToolTipRole).toString();
        return QStringLiteral("(no phone column)");
    }
    // Runs the action and, while its dialog of that class is up, does act on it once.
    template <class TForm> bool InDialog(const char* action, const std::function<void(TForm&)>& act) {
        bool done = false;
        const windowtest::TDriver driver([&] {
            auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget());
            if (!form || done) return;
            done = true;
            act(*form);
        });
        QAction* a = Window().Actions().Action(action);
        EXPECT_TRUE(a && platform::pumpUntil([&] { return a->isVisible() && a->isEnabled(); }, kStepWaitMs))
            << action << " is not offered";
        if (!a || !a->isEnabled()) return false;
        a->trigger();
        platform::pumpUntil([&] { return done && !QApplication::activeModalWidget(); }, kStepWaitMs);
        return done;
    }

    // The rows of a directory tab as "Last First", top to bottom.
    static QStringList Rows(TDirectoryFrame& frame) {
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
    // The full directory's search field under the caption.
    QLineEdit* SearchField(const QString& caption) {
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == caption && Main().SearchEdit(number)->isVisible())
                return Main().SearchEdit(number);
        return nullptr;
    }

    // Set by a test before its set-up: the demo with a directory database.
    bool WithDatabase = false;
    std::unique_ptr<ctsim::TCtSimControl> FControl;
    QTemporaryDir FDir;
    std::unique_ptr<dbtest::SqliteDirectory> FDatabase;
};

// The demo with the directory database a site has beside its CT server.
class DemoWalkWithDatabase : public DemoWalk {
protected:
    DemoWalkWithDatabase() { WithDatabase = true; }
};

TEST_F(DemoWalk, ANewcomerReachesEachFeatureWithTheDemosOwnRoleRightsAndData) {
    // The README's callers: "call Sales ..." brings a caller to Queued Calls with her name and number,
    // "calls" lists her call as call 1001 and "hangup 1001" takes her off the list.
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    const TCallListModel& queued = Window().CallPanels().QueuedCalls();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return QueuedCard() == "Ada Lovelace / 01632960850"; }, kStepWaitMs))
        << QueuedCard().toStdString();
    Picture(Window(), "01-caller-queued");
    const QString calls = Ctl({"calls"});
    EXPECT_TRUE(calls.startsWith("ok 1 calls: 1001 ") && calls.endsWith("01632960850"))
        << calls.toStdString();
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return queued.rowCount() == 0; }, kStepWaitMs))
        << QueuedCard().toStdString();

    // The README's example changes the colleague's row: she is in the directory, her presence shows.
    ASSERT_TRUE(platform::pumpUntil([&] { return AliceRow() >= 0; }, kStepWaitMs))
        << "the demo's colleague with a presence address is not in the directory";
    List().scrollTo(List().Model().index(AliceRow(), 0));
    ASSERT_TRUE(platform::pumpUntil([&] { return AlicePresenceShown() == "Online"; }, kStepWaitMs))
        << AlicePresenceShown().toStdString();
    ASSERT_EQ(Ctl({"presence", kAlice, "busy"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return AlicePresenceShown() == "Busy"; }, kStepWaitMs))
        << AlicePresenceShown().toStdString();
    Picture(Window(), "02-presence-busy");

    // "lamp 2102 ringing": the directory row on 2102 shows its phone ringing.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return List().Model().RowOfContact(kChloeOkafor) >= 0; }, kStepWaitMs));
    List().scrollTo(List().Model().index(List().Model().RowOfContact(kChloeOkafor), 0));
    ASSERT_TRUE(platform::pumpUntil([&] { return LampOf2102() == "On hook"; }, kStepWaitMs))
        << LampOf2102().toStdString();
    ASSERT_EQ(Ctl({"lamp", "2102", "ringing"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return LampOf2102() == "Ringing"; }, kStepWaitMs))
        << LampOf2102().toStdString();
    Picture(Window(), "03-lamp-ringing");

    // Calling her brings up the presence warning, whose window shows the status the directory gives her
    // ("In a meeting"), not "available"; closing it calls nobody.
    TCustomContactRepository* alice = List().Model().ContactAt(AliceRow());
    ASSERT_NE(alice, nullptr);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return TContactRowDisplay(*alice).GetPresenceStatus(dtKeldry).Text == "In a meeting"; },
        kStepWaitMs))
        << TContactRowDisplay(*alice).GetPresenceStatus(dtKeldry).Text.toStdString();
    TWindowPresenceWarning* presence = nullptr;
    for (QObject* child : Window().children())
        if (auto* found = dynamic_cast<TWindowPresenceWarning*>(child)) presence = found;
    ASSERT_NE(presence, nullptr);
    QString shown;
    const windowtest::TDriver look([&] {
        TPresenceSetWarningForm* form = presence->Form();
        if (!form || !form->isVisible() || !shown.isEmpty()) return;
        const int row = int(form->Pages().indexOf(dtKeldry));
        shown = row < 0 ? QStringLiteral("(no page)") : form->ButtonStatusText(row);
        if (!form->WarningLabel->isVisible()) shown += QStringLiteral(" (no warning)");
        Picture(*form, "04-presence-warning");
        form->CloseButton->click();
    });
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "2101");
    QTest::keyClick(dialBox, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty(); }, kStepWaitMs)) << "no presence warning";
    EXPECT_EQ(shown, "In a meeting");
    EXPECT_EQ(Ctl({"calls"}), "ok 0 calls");
    dialBox->clear();

    // A page to the demo's page group "Floor 1" with one of its visitor messages and words of the operator's
    // own.
    G_InvokeIDs->LastPageMessageRef.clear();
    QStringList paged;
    const windowtest::TDriver page([&] {
        if (auto* picker = dynamic_cast<TSelectPageGroupForm*>(QApplication::activeModalWidget())) {
            auto* list = picker->findChild<QListWidget*>("PageListView");
            const QList<QListWidgetItem*> floor = list->findItems("Floor 1", Qt::MatchExactly);
            if (floor.isEmpty()) {
                paged << QStringLiteral("no \"Floor 1\" among %1 groups").arg(list->count());
                picker->reject();
                return;
            }
            list->setCurrentItem(floor.first());
            paged << list->currentItem()->text();
            picker->findChild<QPushButton*>("PageButton")->click();
        } else if (auto* paging = dynamic_cast<TPagingForm*>(QApplication::activeModalWidget())) {
            auto* tree = paging->findChild<QTreeWidget*>();
            ASSERT_NE(tree, nullptr);
            QTreeWidgetItem* message = nullptr;
            for (QTreeWidgetItem* item : tree->findItems("Message", Qt::MatchExactly | Qt::MatchRecursive))
                message = item;
            if (!message) {
                paged << "no free-text message";
                paging->reject();
                return;
            }
            tree->setCurrentItem(message);
            auto* memo = paging->findChild<QLineEdit*>("FreeFormatMsgMemo");
            if (memo && memo->isEnabled()) QTest::keyClicks(memo, "at the front door");
            paged << QStringLiteral("memo %1").arg(memo && memo->isEnabled() ? "on" : "off");
            Picture(*paging, "05-page");
            paging->findChild<QPushButton*>("PageButton")->click();
        }
    });
    Window().Actions().Action("CallControlPageAction")->trigger();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return G_InvokeIDs->LastPageMessageRef.startsWith("PG"); }, kStepWaitMs))
        << paged.join(" | ").toStdString() << Log();
    EXPECT_EQ(paged, QStringList({"Floor 1", "memo on"}));

    // A preference of the Security page changed and kept: the next Preferences shows it.
    const bool remember = QelStartupCfg->UseExistingLoginName;
    EXPECT_TRUE(InDialog<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
        TSettingsPage* security = form.Page("Security");
        ASSERT_NE(security, nullptr);
        form.ShowPage(security);
        auto* box = security->findChild<QCheckBox*>("RememberLoginNameCheckBox");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        box->click();
        form.OkButton()->click();
    }));
    EXPECT_NE(QelStartupCfg->UseExistingLoginName, remember);
    EXPECT_TRUE(InDialog<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
        EXPECT_NE(form.findChild<QCheckBox*>("RememberLoginNameCheckBox")->isChecked(), remember);
        form.ShowPage(form.Page("Security"));
        Picture(form, "06-preferences");
        form.CancelBtnClick();
    }));

    // A contact added from the side bar's Add Contact tab reaches the directory.
    auto* sideBar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
    ASSERT_NE(sideBar, nullptr);
    QTabWidget& sidePages = sideBar->PageControl();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return sidePages.count() > 1 && sidePages.isTabVisible(1); }, kStepWaitMs))
        << "the demo's operator may not add contacts";
    sidePages.setCurrentIndex(1);
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    TNewContactTab& tab = sideBar->NewContact();
    const auto type = [&](const QString& caption, const QString& value) {
        QTreeWidgetItem* row = tab.Row(caption);
        ASSERT_NE(row, nullptr) << caption.toStdString();
        tab.DetailsList().scrollToItem(row);
        QTest::mouseClick(tab.DetailsList().viewport(), Qt::LeftButton, {},
                          tab.DetailsList().visualItemRect(row).center());
        ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().Editing(); }, kStepWaitMs));
        tab.Helper().EditBox().selectAll();
        QTest::keyClicks(&tab.Helper().EditBox(), value);
        QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(type(strFIRST_NAME_TEXT, "Nadia"));
    ASSERT_NO_FATAL_FAILURE(type(strLAST_NAME_TEXT, "Quist"));
    ASSERT_NO_FATAL_FAILURE(type(strEXT_NO_TEXT, "2188"));
    Picture(*sideBar, "07-add-contact");
    tab.SaveButton().click();
    // Done once its details, number and place in a group have all been sent: the tab empties.
    EXPECT_TRUE(platform::pumpUntil([&] { return tab.AddHelper() == nullptr; }, kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            const TDirectoryListModel& model = List().Model();
            for (int row = 0; row < model.rowCount(); ++row)
                if (const TCustomContactRepository* contact = model.ContactAt(row);
                    contact && contact->Field(cfLastName) == "Quist")
                    return true;
            return false;
        },
        kStepWaitMs))
        << "the new contact did not reach the directory";
}

// The demo beside a directory database, as a site runs it: the operator makes a personal group from the
// new-group tab, drags a contact of the full directory onto it and finds her listed on its tab; he changes
// a preference of the Display page, which only the database makes available, and after logging out and in
// again his preference and his group are still there.
TEST_F(DemoWalkWithDatabase, ANewcomerMakesAPersonalGroupAndKeepsAPreference) {
    TDirectoryArea& area = Window().DirectoryArea();
    QTabWidget& pages = area.Pages();
    Picture(Window(), "08-directory-database");

    // The last tab makes a new group: its form, an empty group named (the operator confirms it empty).
    const int newTab = pages.indexOf(area.NewGroupPage());
    ASSERT_GE(newTab, 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(newTab); }, kStepWaitMs))
        << "the demo's operator may not make personal groups";
    const int groupsBefore = int(Held("dirGroupDetails").size());
    bool named = false;
    QStringList asked;
    const windowtest::TDriver answer([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->reject();
        }
    });
    const windowtest::TDriver fill([&] {
        auto* form = dynamic_cast<TPersonalDirGroupForm*>(QApplication::activeModalWidget());
        if (!form || named) return;
        named = true;
        QTest::keyClicks(form->NameEdit(), "Hosts");
        emit form->NameEdit()->editingFinished();
        Picture(*form, "09-new-group");
        form->OkButton()->click();
    });
    QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(newTab).center());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return named && !QApplication::activeModalWidget(); }, kStepWaitMs));
    const QJsonArray groups = Held("dirGroupDetails");
    ASSERT_EQ(groups.size(), groupsBefore + 1) << asked.join(" | ").toStdString();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("You are about to create an empty Personal Directory Group."))
        << asked[0].toStdString();
    const QString made = groups.at(groups.size() - 1).toObject().value("groupRef").toString();
    ASSERT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(made) != nullptr; }, kStepWaitMs));
    TDirectoryFrame* group = area.FrameOfGroup(made);
    EXPECT_EQ(pages.tabText(pages.indexOf(group)), "Hosts");

    // Back on the full directory, Chloe Okafor found by her last name and dragged onto the group's tab,
    // which opens as she rests on it, and dropped on its list.
    QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {},
                      pages.tabBar()->tabRect(pages.indexOf(&Main())).center());
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.currentWidget() == &Main(); }, kStepWaitMs));
    QLineEdit* lastName = SearchField(QStringLiteral("Last Name"));
    ASSERT_NE(lastName, nullptr);
    QTest::mouseClick(lastName, Qt::LeftButton);
    QTest::keyClicks(lastName, "Okafor");
    // Enter starts the search where the operator's preference says so; otherwise it runs as he types.
    if (G_DBUserPreferences->EnterStartsSearch) QTest::keyClick(lastName, Qt::Key_Return);
    const auto chloe = [&] { return List().Model().RowOfContact(kChloeOkafor); };
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const QStringList rows = Rows(Main());
            return chloe() >= 0 && !rows.isEmpty() &&
                   std::all_of(rows.begin(), rows.end(),
                               [](const QString& row) { return row.startsWith("Okafor "); });
        },
        kStepWaitMs))
        << Rows(Main()).join(", ").toStdString();
    bool dropped = false;
    TWindowDragDrop::SetDragExecutor([&](QDrag& drag) {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QTabBar* bar = pages.tabBar();
        const QPoint onTab = bar->tabRect(pages.indexOf(group)).center();
        QDragEnterEvent enterTab(onTab, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &enterTab);
        QDragMoveEvent overTab(onTab, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &overTab);
        if (!platform::pumpUntil([&] { return pages.currentWidget() == group; }, kStepWaitMs))
            return Qt::IgnoreAction;
        QWidget* list = group->ListView().viewport();
        const QPoint onList = list->rect().center();
        QDragEnterEvent enter(onList, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &enter);
        QDragMoveEvent over(onList, actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &over);
        QDropEvent drop(QPointF(onList), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &drop);
        dropped = drop.isAccepted();
        return dropped ? drop.dropAction() : Qt::IgnoreAction;
    });
    struct TNoDragExecutor {
        ~TNoDragExecutor() { TWindowDragDrop::SetDragExecutor(nullptr); }
    } executorEnds;
    QAbstractItemView& list = List();
    list.scrollTo(List().Model().index(chloe(), 0));
    const QPoint press = list.visualRect(List().Model().index(chloe(), 0)).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, press);
    const QPoint away = press + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent moved(QEvent::MouseMove, QPointF(away), QPointF(list.viewport()->mapToGlobal(away)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &moved);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, press);
    EXPECT_TRUE(dropped) << "the group's tab did not take her";
    EXPECT_TRUE(platform::pumpUntil([&] { return Rows(*group) == QStringList{"Okafor Chloe"}; }, kStepWaitMs))
        << Rows(*group).join(", ").toStdString();
    Picture(Window(), "10-personal-group");

    // A preference of the Display page, greyed without the database, changed.
    bool dragImage = false;
    EXPECT_TRUE(InDialog<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
        TSettingsPage* display = form.Page("Display");
        ASSERT_NE(display, nullptr);
        form.ShowPage(display);
        auto* box = display->findChild<QCheckBox*>("DisplayDragImageCheckBox");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled()) << "the Display page is greyed";
        dragImage = !box->isChecked();
        box->click();
        Picture(form, "11-preferences");
        form.OkButton()->click();
    }));
    EXPECT_EQ(G_DBUserPreferences->DisplayDragImage, dragImage);
    // Kept in the operator's preferences record on the server.
    const QString stored = QStringLiteral("DisplayDragImage=\"%1\"").arg(dragImage ? "true" : "false");
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            for (const QJsonValue& value : Held("userPreferences"))
                if (value.toObject().value("userUnique") == "AG0001" &&
                    value.toObject().value("dataType") == "PREFS" &&
                    value.toObject().value("dataValue").toString().contains(stored))
                    return true;
            return false;
        },
        kStepWaitMs))
        << "the server holds no preferences with " << stored.toStdString();

    // Logged out and in again through the login dialog: the preference and the group are still there.
    Window().Actions().Action("FileLogoutAction")->trigger();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return !LoggedIn() && Window().LoggedOutPanelShown(); }, kStepWaitMs));
    bool typed = false;
    const windowtest::TDriver login([&] {
        if (auto* form = windowtest::ModalOf<TLoginForm>(); form && !typed) {
            typed = true;
            TypeAndLogin(*form, QStringLiteral("Secret-1"));
        }
    });
    QAction* loginAction = Window().Actions().Action("FileLoginAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return loginAction->isEnabled(); }, kStepWaitMs));
    loginAction->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return LoggedIn() && !G_LoginForm; }, kStepWaitMs)) << Log();
    ASSERT_NO_FATAL_FAILURE(WaitForTheDirectory());
    EXPECT_TRUE(platform::pumpUntil([&] { return area.FrameOfGroup(made) != nullptr; }, kStepWaitMs))
        << "the group is gone after a new login";
    EXPECT_TRUE(InDialog<TOperatorSettingsForm>("OptionsPreferencesAction", [&](TOperatorSettingsForm& form) {
        form.ShowPage(form.Page("Display"));
        auto* box = form.findChild<QCheckBox*>("DisplayDragImageCheckBox");
        EXPECT_EQ(box->isChecked(), dragImage);
        EXPECT_TRUE(box->isEnabled());
        Picture(form, "12-preferences-kept");
        form.CancelBtnClick();
    }));
    if (TDirectoryFrame* kept = area.FrameOfGroup(made)) {
        pages.setCurrentWidget(kept);
        EXPECT_TRUE(
            platform::pumpUntil([&] { return Rows(*kept) == QStringList{"Okafor Chloe"}; }, kStepWaitMs))
            << Rows(*kept).join(", ").toStdString();
        Picture(Window(), "13-group-kept");
    }
    EXPECT_EQ(asked.size(), 1) << asked.join(" | ").toStdString();
}

} // namespace
