// Options -> Preferences in the window of a logged-in operator: the dialog opens with the session's
// pages, a table of options is changed and applied, and the stored preferences, the current-user settings
// and the window follow.

#include "ReadyOperatorWindow.h"
#include "support/TestScreens.h"

#include "call_handling/ContactRequests.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/NewContactTab.h"
#include "console_window/WindowHelp.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "session/messages/InvokeIDs.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "core/ServiceRegistry.h"
#include "core/gui/LabelStyleEdit.h"
#include "dialogs/OperatorSettingsForm.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ConnectionServices.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/support/FakeLinks.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/TraceLogStartup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include <functional>
#include <optional>
#include <vector>

namespace {

using windowtest::ReadyOperatorWindow;

// The server's side of the operator's saved records: each record sent, in order.
class TSentPreferences final : public IUserPreferencesSender {
public:
    bool IsConnectedToPublisher() override { return true; }
    bool GetPublisherDBConnected() override { return true; }
    bool UpdateUserPreferences(TUserPreferencesInvokeSlot, TICDUserPreferencesDetails& record,
                               bool) override {
        Sent << record.Data_Type + QLatin1Char(':') + record.Data_Value;
        return true;
    }
    QStringList Sent;
};

class WindowPreferences : public ReadyOperatorWindow {
protected:
    // What the session had registered is freed with it: nothing is put back.
    ~WindowPreferences() override {
        FDirectoryService.reset();
        FSenderService.reset();
        GP_RegisterService<IDirectoryLink>(nullptr);
        GP_RegisterService<IUserPreferencesSender>(nullptr);
    }
    // The directory connected to its database, so that the operator's records may be sent.
    void ConnectDirectoryDatabase() {
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
        FSenderService.emplace(&Saves);
    }
    // The operator of the walk, granted the right to change preferences.
    void StartWithPreferencesRight() {
        for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
            if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
                event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                              {"itemRef", "PGI000010"},
                                              {"groupRef", "PGR000001"},
                                              {"code", "TRENV.Keldry.Option.Preferences"},
                                              {"read", "Y"}});
        StartReady();
    }

    // The directory connected to its database, which the server named as the publisher's (or another
    // kind): the session's own sender sends the operator's records to ctsim.
    void ConnectDirectoryDatabaseToServer(const QString& databaseType = QStringLiteral("P")) {
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
        G_LocalEnvironment->SecureDatabaseDetails->Database_Type = databaseType;
    }
    // The operator's preference records ctsim received, one line each.
    QStringList PreferenceRecordsReceived() {
        QStringList lines;
        for (const QByteArray& bytes : Server->LastSession()->Received()) {
            if (qFromLittleEndian<uint16_t>(bytes.constData()) != 646) continue;
            TUserPreferencesRecord r{};
            ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), r);
            if (r.DataType == "PREFS")
                lines << QStringLiteral("646 PREFS pkid=%1 owner=%2").arg(r.PKID, r.OwnerReference);
        }
        return lines;
    }
    // The operator's records of the directory preferences ctsim received, one line each.
    QStringList DirectoryRecordsReceived() {
        QStringList lines;
        for (const QByteArray& bytes : Server->LastSession()->Received()) {
            if (qFromLittleEndian<uint16_t>(bytes.constData()) != 646) continue;
            TUserPreferencesRecord r{};
            ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), r);
            if (r.DataType != "PDGP" && r.DataType != "DP") continue;
            lines << QStringLiteral("646 %1 pkid=%2 owner=%3 ref=%4 value=%5")
                         .arg(r.DataType, r.PKID, r.OwnerReference, r.DataReference, r.DataValue);
        }
        return lines;
    }

    // The operator's stored directory records: the full directory's tab and the directory preferences.
    void StoreDirectoryRecords() {
        Server->Scenario().Configuration["userPreferences"] = QJsonArray{
            QJsonObject{{"pkid", "PK-ALL"},
                        {"userUnique", "AG0001"},
                        {"dataUnique", "ALL"},
                        {"dataType", "PDGP"},
                        {"dataValue",
                         "<Directory><SearchFields DefaultSortOrder=\"Last Name\"><Field>Last Name</Field>"
                         "<Field>First Name</Field><Field>Department</Field></SearchFields><Columns>"
                         "<Column Name=\"Last Name\" Size=\"120\" Line2Column=\"\"/>"
                         "<Column Name=\"First Name\" Size=\"110\" Line2Column=\"\"/>"
                         "<Column Name=\"Company\" Size=\"130\" Line2Column=\"\"/></Columns>"
                         "</Directory>"}},
            QJsonObject{{"pkid", "PK-DP"},
                        {"userUnique", "AG0001"},
                        {"dataUnique", ""},
                        {"dataType", "DP"},
                        {"dataValue",
                         "<DirectoryPreferences AllUseSameFields=\"true\"><TabPositions><TabPosition "
                         "UniqueReference=\"ALL\" Position=\"0\"/></TabPositions><ContactPanel "
                         "Visible=\"true\" AbsentVisible=\"true\" NotesVisible=\"true\"><IconFields>"
                         "<Column Name=\"Notes Icon\"/><Column Name=\"Unknown\"/></IconFields>"
                         "<DataFields><Column Name=\"Department\"/><Column Name=\"Mobile\"/>"
                         "<Column Name=\"Notes Icon\"/></DataFields></ContactPanel>"
                         "<FilterSearchPrefs KeepSearchResults=\"true\"/></DirectoryPreferences>"}}};
    }

    sessiontest::FakeDirectoryLink FDirectory;
    std::optional<TScopedService<IDirectoryLink>> FDirectoryService;
    std::optional<TScopedService<IUserPreferencesSender>> FSenderService;
    TSentPreferences Saves;

    // Opens the dialog from the menu and runs act inside it once it is up; act ends it.
    void InPreferences(const std::function<void(TOperatorSettingsForm&)>& act) {
        bool ran = false;
        // A message box over the dialog is a refusal the test did not expect: it fails and is closed, so
        // that the run goes on instead of waiting in the box.
        QTimer refused;
        refused.setInterval(0);
        QObject::connect(&refused, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "refused: " << box->text().toStdString();
                box->reject();
            }
        });
        refused.start();
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr) << "no Preferences dialog";
            ran = true;
            act(*form);
            if (form->isVisible()) form->CancelBtnClick();
        });
        Trigger("OptionsPreferencesAction");
        EXPECT_TRUE(ran);
    }
};

struct TWindowOption {
    const char* Control;
    std::function<void(QWidget*)> Change;
    std::function<bool()> Stored;
};

TEST_F(WindowPreferences, ChangedOptionsAreStoredAndTheWindowFollows) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Window().Actions().Action("OptionsPreferencesAction")->isVisible());
    // The operator has stored no alternate-number columns: the defaults stand, so the Alternate Numbers
    // page has checked columns and lets Apply through.
    EXPECT_GT(G_DBUserPreferences->AlternateNumbersColumns->FirstLine().Count(), 0);
    EXPECT_GT(G_DBUserPreferences->AvailableAlternateColumns->FirstLine().Count(), 0);
    // Without the directory database nothing could be saved, and every page is greyed.
    InPreferences([&](TOperatorSettingsForm& form) {
        EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("AutoMinimizeCheckBox"))->isEnabled());
        EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("RememberLoginNameCheckBox"))->isEnabled());
    });
    ConnectDirectoryDatabase();
    TDBUserPreferences& p = *G_DBUserPreferences;
    const bool minimize = p.AutoMinimize;
    const bool dragImage = p.DisplayDragImage;
    const bool showAll = p.AfterParkShowAllParkDevices;
    const bool blind = p.PerformBlindXFerOnDragDrop;
    auto click = [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); };
    const std::vector<TWindowOption> table = {
        {"AutoMinimizeCheckBox", click, [&] { return p.AutoMinimize != minimize; }},
        {"DisplayDragImageCheckBox", click, [&] { return p.DisplayDragImage != dragImage; }},
        {"ShowAllParkDevicesCheckBox", click, [&] { return p.AfterParkShowAllParkDevices != showAll; }},
        {blind ? "PerformConsultXFerRadioButton" : "PerformBlindXFerRadioButton", click,
         [&] { return p.PerformBlindXFerOnDragDrop != blind; }},
        {"FontSizeComboBox",
         [](QWidget* w) {
             auto* combo = static_cast<QComboBox*>(w);
             combo->setCurrentIndex(fssLarge);
             emit combo->activated(fssLarge);
         },
         [] { return QelStartupCfg->FontSize == fssLarge; }},
    };
    QStringList listed;
    InPreferences([&](TOperatorSettingsForm& form) {
        for (TSettingsPage* page : form.ListedPages())
            listed << page->Caption();
        for (const TWindowOption& row : table) {
            QWidget* control = form.findChild<QWidget*>(QLatin1String(row.Control));
            ASSERT_NE(control, nullptr) << row.Control;
            ASSERT_TRUE(control->isEnabled()) << row.Control;
            row.Change(control);
        }
        EXPECT_TRUE(form.ApplyButton()->isEnabled());
        form.ApplyButton()->click();
        EXPECT_FALSE(form.ApplyButton()->isEnabled());
        form.resize(form.sizeHint());
        testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("window-preferences-applied"));
        form.OkButton()->click();
    });
    for (const char* caption :
         {"General", "Display", "Dialling", "Call Park", "Queued Calls", "Alternate Numbers", "Security"})
        EXPECT_TRUE(listed.contains(QLatin1String(caption)))
            << caption << " in " << listed.join(',').toStdString();
    for (const TWindowOption& row : table)
        EXPECT_TRUE(row.Stored()) << row.Control;
    // The font-size action of the window was run, and the preferences were written and sent.
    EXPECT_TRUE(Window().Actions().Action("FontSizeLargeAction")->isChecked());
    ASSERT_FALSE(Saves.Sent.isEmpty());
    EXPECT_FALSE(p.Modified);
    EXPECT_TRUE(Saves.Sent.last().startsWith(QStringLiteral("PREFS:")));
    EXPECT_TRUE(Saves.Sent.last().contains(
        QStringLiteral("AutoMinimize=\"%1\"").arg(p.AutoMinimize ? "true" : "false")))
        << Saves.Sent.last().left(400).toStdString();
    // The park view follows "Show all park devices".
    EXPECT_EQ(Window().Actions().Action("CallParkViewAllAction")->isChecked(), p.AfterParkShowAllParkDevices);
    Finish();
}

// The Dialling page's auto-dial delay reaches the application timer at once: a number typed in the dial
// box is dialled once the operator's new delay has passed, not the one the console started with.
TEST_F(WindowPreferences, TheAutoDialDelayReachesTheDialTimer) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabase();
    ASSERT_NE(G_AppTimer, nullptr);
    const int32_t before = G_AppTimer->DialInterval.load();
    const int32_t wanted = before == 3500 ? 4500 : 3500;
    InPreferences([&](TOperatorSettingsForm& form) {
        auto* slider = form.findChild<QSlider*>(QStringLiteral("DialDelayBar"));
        auto* autoDial = form.findChild<QAbstractButton*>(QStringLiteral("AutoDialCheckBox"));
        ASSERT_TRUE(slider && autoDial);
        if (!autoDial->isChecked()) autoDial->click();
        ASSERT_TRUE(autoDial->isChecked());
        slider->setValue(10000 - wanted);
        ASSERT_TRUE(form.ApplyButton()->isEnabled());
        form.OkButton()->click();
    });
    EXPECT_TRUE(G_DBUserPreferences->AutoDial);
    EXPECT_EQ(G_DBUserPreferences->AutoDialDelay, wanted);
    EXPECT_EQ(G_AppTimer->DialInterval.load(), wanted);
    Finish();
}

// The Display page's colour dialog offers the operator's stored custom colours, and the custom colours
// the operator leaves in it are stored in their stored form (lower-case hexadecimal of the colour's blue,
// green and red bytes).
TEST_F(WindowPreferences, TheColourDialogKeepsTheOperatorsCustomColours) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabase();
    // Red and blue as the colour dialog's list stores them; every other colour is not set.
    G_DBUserPreferences->SetCustomColours(QStringLiteral("ColorA=0000ff,ColorC=ff0000"));
    QColorDialog::setCustomColor(0, Qt::white);
    QColorDialog::setCustomColor(2, Qt::white);
    QColor offeredA, offeredC;
    InPreferences([&](TOperatorSettingsForm& form) {
        auto* change = form.findChild<QAbstractButton*>(QStringLiteral("ChangeFontColourCheckBox"));
        auto* button = form.findChild<QAbstractButton*>(QStringLiteral("ColourButton"));
        ASSERT_TRUE(change && button);
        if (!change->isChecked()) change->click();
        ASSERT_TRUE(button->isEnabled());
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no colour dialog";
            offeredA = QColorDialog::customColor(0);
            offeredC = QColorDialog::customColor(2);
            QColorDialog::setCustomColor(1, QColor(0, 0x80, 0));
            dialog->accept();
        });
        button->click();
        form.OkButton()->click();
    });
    EXPECT_EQ(offeredA, QColor(Qt::red));
    EXPECT_EQ(offeredC, QColor(Qt::blue));
    const QStringList stored = G_DBUserPreferences->CustomColours;
    for (const char* pair : {"ColorA=0000ff", "ColorB=008000", "ColorC=ff0000"})
        EXPECT_TRUE(stored.contains(QLatin1String(pair))) << pair << " in " << stored.join(',').toStdString();
    Finish();
}

// Apply sends the operator's stored preference record to the CT server through the session's own sender,
// but only while the directory database the server named is the publisher's: otherwise the operator is
// told over the dialog and nothing is sent.
// Help opens the window's help at the shown page's context: the first page's, then each page chosen in
// the list.
TEST_F(WindowPreferences, HelpOpensTheShownPagesHelpContext) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<uintptr_t> contexts;
    FSession->Help().SetViewer([&](const QString&, const THtmlHelpRequest& request) {
        EXPECT_EQ(request.Command, HH_HELP_CONTEXT);
        contexts.push_back(request.Data);
    });
    InPreferences([&](TOperatorSettingsForm& form) {
        auto* help = form.findChild<QPushButton*>(QStringLiteral("helpbtn"));
        ASSERT_NE(help, nullptr);
        help->click();
        for (const char* caption : {"Presence", "Call Park", "Logging"}) {
            TSettingsPage* page = form.Page(QString::fromLatin1(caption));
            ASSERT_NE(page, nullptr) << caption;
            form.ShowPage(page);
            help->click();
        }
    });
    EXPECT_EQ(contexts, (std::vector<uintptr_t>{83, 49, 336, 349}));
}

// The Logging page names the file the running trace log writes, a real path of the operator's profile,
// not the settings' folder pattern.
TEST_F(WindowPreferences, TheLoggingPageNamesTheRunningTraceLogsFile) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    // As the program's start does.
    GP_StartTraceLog(false);
    const auto log = G_RuntimeTraceLog.load();
    ASSERT_TRUE(log && G_TraceLogOpen);
    const QString file = log->LogFileName();
    QString shown;
    InPreferences([&](TOperatorSettingsForm& form) {
        TSettingsPage* page = form.Page(QStringLiteral("Logging"));
        ASSERT_NE(page, nullptr);
        form.ShowPage(page);
        auto* path = form.findChild<QLineEdit*>(QStringLiteral("LogFilePathEdit"));
        ASSERT_NE(path, nullptr);
        shown = path->text();
        // Shown like a label, one line of its font high, yet the path can be selected and copied.
        EXPECT_NE(dynamic_cast<TLabelStyleEdit*>(path), nullptr);
        EXPECT_TRUE(path->isReadOnly() && !path->hasFrame());
        EXPECT_EQ(path->height(), QFontMetrics(path->font()).height());
        EXPECT_TRUE(testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("settings-logging-file")));
    });
    GP_StopTraceLog();
    EXPECT_EQ(shown, file);
    EXPECT_FALSE(shown.contains('%')) << shown.toStdString();
    EXPECT_TRUE(QFileInfo(shown).isFile()) << shown.toStdString();
}

// A connection event while the dialog is open enables the Server Details page's controls again, under the
// dialog's update flag: Apply stays as it was.
TEST_F(WindowPreferences, AConnectionEventEnablesTheServerDetailsPageAgain) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    InPreferences([&](TOperatorSettingsForm& form) {
        auto* page = form.findChild<QWidget*>(QStringLiteral("ServerDetailsTabSheet"));
        auto* publisher = form.findChild<QLineEdit*>(QStringLiteral("PublisherServerEdit"));
        ASSERT_TRUE(page && publisher);
        TOperatorSettingsForm::SetControlState(page, false);
        ASSERT_FALSE(publisher->isEnabled());
        const bool apply = form.ApplyButton()->isEnabled();
        GP_Service<IConnectionWindow>().RefreshSettingsServerPage();
        EXPECT_TRUE(publisher->isEnabled());
        EXPECT_EQ(form.ApplyButton()->isEnabled(), apply);
    });
    // With the dialog closed there is nothing to refresh.
    GP_Service<IConnectionWindow>().RefreshSettingsServerPage();
}

TEST_F(WindowPreferences, ApplySendsTheStoredRecordOnlyWithThePublishersDatabase) {
    Server->Scenario().Configuration["userPreferences"] = QJsonArray{
        QJsonObject{{"pkid", "PK-PREFS"},
                    {"userUnique", "AG0001"},
                    {"dataUnique", ""},
                    {"dataType", "PREFS"},
                    {"dataValue", "<UserPreferences><General AutoMinimize=\"false\"/></UserPreferences>"}}};
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(platform::pumpUntil([] { return G_DBUserPreferences->XMLPreferences->PKID == "PK-PREFS"; },
                                    windowtest::kStepWaitMs));
    struct TCase {
        const char* DatabaseType;
        QStringList Received;
        bool Refused;
    };
    const TCase cases[] = {
        {"S", {}, true},
        {"", {}, true},
        {"P", {"646 PREFS pkid=PK-PREFS owner=AG0001"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.DatabaseType);
        ConnectDirectoryDatabaseToServer(QLatin1String(c.DatabaseType));
        QString told;
        // The refusal's message box is answered; the dialog stays.
        QTimer boxes;
        boxes.setInterval(0);
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
            }
        });
        boxes.start();
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            ran = true;
            static_cast<QAbstractButton*>(form->findChild<QWidget*>(QStringLiteral("AutoMinimizeCheckBox")))
                ->click();
            form->ApplyButton()->click();
            form->CancelBtnClick();
        });
        Trigger("OptionsPreferencesAction");
        EXPECT_TRUE(ran);
        // The refusal's box does not block: it comes up once the dialog's Apply has returned.
        if (c.Refused) {
            EXPECT_TRUE(platform::pumpUntil([&] { return !told.isEmpty(); }, windowtest::kStepWaitMs));
        }
        if (!c.Received.isEmpty()) {
            EXPECT_TRUE(platform::pumpUntil([&] { return !PreferenceRecordsReceived().isEmpty(); },
                                            windowtest::kStepWaitMs));
        }
        EXPECT_EQ(PreferenceRecordsReceived(), c.Received)
            << PreferenceRecordsReceived().join('\n').toStdString();
        EXPECT_EQ(told.startsWith(QStringLiteral("Unable to update user preferences.")) &&
                      told.trimmed().endsWith(QStringLiteral("Database update error.")),
                  c.Refused)
            << told.toStdString();
    }
    Finish();
}

TEST_F(WindowPreferences, EnterToSearchIsStoredAndKeepsTheTypingDelay) {
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabase();
    G_DBUserPreferences->EnterStartsSearch = G_DBUserPreferences->DelaySearch = false;
    const int32_t delay = G_DBUserPreferences->KeyPressSearchDelay;
    InPreferences([&](TOperatorSettingsForm& form) {
        auto* enter = form.findChild<QAbstractButton*>(QStringLiteral("FilterSearchEnterRadioButton"));
        ASSERT_NE(enter, nullptr);
        enter->click();
        form.OkButton()->click();
    });
    EXPECT_TRUE(G_DBUserPreferences->EnterStartsSearch);
    // Waiting for Enter leaves the typing delay as it was.
    EXPECT_EQ(G_DBUserPreferences->KeyPressSearchDelay, delay);
    EXPECT_FALSE(Saves.Sent.isEmpty());
    Finish();
}

// Options -> Preferences -> Directory against ctsim: the full directory's tab is edited in the dialog
// (two search fields, the second the company, sorted by company, the job title shown as well) and OK
// writes it into the tab, which shows the new fields and columns, and into its stored record, which the
// server receives once, as the hand-written directory_settings.requests says.
TEST_F(WindowPreferences, DirectoryPageChangesTheTabAndItsStoredRecord) {
    StoreDirectoryRecords();
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabaseToServer();
    TDirectoryFrame* tab = Window().DirectoryArea().MainFrame();
    ASSERT_NE(tab, nullptr);
    // The tab takes its stored record once the operator's records are in.
    ASSERT_TRUE(platform::pumpUntil([&] { return tab->Preferences() != nullptr; }, windowtest::kStepWaitMs));
    EXPECT_EQ(tab->SearchLabel(3)->text(), QStringLiteral("Department"));

    InPreferences([&](TOperatorSettingsForm& form) {
        TSettingsPage* page = form.Page(QStringLiteral("Directory"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(form.ListedPages().size() > 1);
        form.ShowPage(page);
        auto* groups = form.findChild<QListWidget*>(QStringLiteral("DirectoryGroupsListBox"));
        ASSERT_EQ(groups->count(), 1);
        EXPECT_EQ(groups->item(0)->text(), QStringLiteral("Full Directory"));
        auto* count = form.findChild<QComboBox*>(QStringLiteral("NoOfSearchFieldsComboBox"));
        ASSERT_TRUE(count->isEnabled());
        count->setCurrentIndex(1);
        auto* second = form.findChild<QComboBox*>(QStringLiteral("SearchBasedOnComboBox2"));
        second->setCurrentIndex(second->findText(QStringLiteral("Company")));
        auto* order = form.findChild<QComboBox*>(QStringLiteral("DefaultOrderComboBox"));
        order->setCurrentIndex(order->findText(QStringLiteral("Company")));
        auto* first = form.findChild<QListWidget*>(QStringLiteral("DirectoryFirstLineCheckListBox"));
        const QList<QListWidgetItem*> job = first->findItems(QStringLiteral("Job Title"), Qt::MatchExactly);
        ASSERT_EQ(job.size(), 1);
        job.first()->setCheckState(Qt::Checked);
        form.resize(form.sizeHint());
        testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("window-preferences-directory"));
        form.OkButton()->click();
        EXPECT_FALSE(form.isVisible());
    });
    // The tab searches the two fields and shows the job title after the company.
    EXPECT_EQ(tab->SearchLabel(2)->text(), QStringLiteral("Company"));
    EXPECT_TRUE(tab->SearchEdit(3)->parentWidget()->isHidden());
    EXPECT_EQ(tab->SearchColumns().DefaultSortColumn()->Caption, QStringLiteral("Company"));
    QStringList headers;
    for (int i = 0; i < tab->ListView().model()->columnCount(); ++i)
        headers << tab->ListView().model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Last Name", "First Name", "Company", "Job Title"}));
    ASSERT_TRUE(
        platform::pumpUntil([&] { return !DirectoryRecordsReceived().isEmpty(); }, windowtest::kStepWaitMs));
    EXPECT_EQ(DirectoryRecordsReceived(), windowtest::ExpectedLines("directory_settings.requests"))
        << DirectoryRecordsReceived().join('\n').toStdString();
    Finish();
}

// The side bar follows "Display Contact Information" and "Display Contact Absent Message" of the Contact
// Sidebar page, on both its tabs (neither: no notes area). The width the operator gives the Field column
// and the height he gives the notes are kept in his directory preferences on the server and come back with
// the next login.
TEST_F(WindowPreferences, TheSideBarFollowsItsSwitchesAndKeepsItsLayoutOverALogin) {
    StoreDirectoryRecords();
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabaseToServer();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Window().DirectoryArea().MainFrame()->Preferences() != nullptr; },
                            windowtest::kStepWaitMs));
    TContactFrame* bar = nullptr;
    for (QWidget* child : Window().findChildren<QWidget*>())
        if ((bar = dynamic_cast<TContactFrame*>(child))) break;
    ASSERT_NE(bar, nullptr);
    const auto shown = [](const QWidget& part) {
        return part.isHidden() ? QStringLiteral("-") : QStringLiteral("+");
    };
    // The notes, the absent message and the notes area, on Selected Contact and on Add Contact.
    const auto parts = [&] {
        const TNewContactTab& tab = bar->NewContact();
        return shown(bar->InformationMemo()) + shown(bar->AbsentMemo()) + shown(bar->NotesPanel()) + ' ' +
               shown(tab.InformationMemo()) + shown(tab.AbsentMemo()) +
               shown(*tab.findChild<QWidget*>("NewContactAllNotesPanel"));
    };
    EXPECT_EQ(parts(), "+++ +++");
    const struct {
        bool Notes;
        bool Absent;
        const char* Parts;
    } cases[] = {{true, false, "+-+ +-+"},
                 {false, true, "-++ -++"},
                 {false, false, "--- ---"},
                 {true, true, "+++ +++"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Parts);
        InPreferences([&](TOperatorSettingsForm& form) {
            form.ShowPage(form.Page(QStringLiteral("Contact Sidebar")));
            for (const auto& [name, on] :
                 {std::pair{"DisplayNotesCheckBox", c.Notes}, std::pair{"DisplayAbsentCheckBox", c.Absent}}) {
                auto* box = form.findChild<QAbstractButton*>(QLatin1String(name));
                ASSERT_NE(box, nullptr);
                if (box->isChecked() != on) box->click();
            }
            form.OkButton()->click();
        });
        EXPECT_EQ(parts(), QLatin1String(c.Parts));
        if (!c.Notes && !c.Absent)
            testsupport::SaveTestScreen(*bar, testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("window-side-bar-without-notes"));
    }

    // The operator widens the Field column and drags the notes up.
    QTreeWidget& details = bar->DetailsList();
    const int field = details.columnWidth(0) + 37;
    details.header()->resizeSection(0, field);
    QSplitter& splitter = bar->NotesSplitter();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return splitter.handle(1)->isVisible() && bar->NotesPanel().height() > 0; },
                            windowtest::kStepWaitMs));
    const int before = bar->NotesPanel().height();
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 30));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 30));
    const int notes = bar->NotesPanel().height();
    ASSERT_GT(notes, before) << "the drag moved nothing";
    const QString widths = QStringLiteral("FieldColWidth=\"%1\"").arg(field);
    const QString height = QStringLiteral("NotesHeight=\"%1\"").arg(notes);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const QStringList sent = DirectoryRecordsReceived();
            return !sent.isEmpty() && sent.last().contains(widths) && sent.last().contains(height);
        },
        windowtest::kStepWaitMs))
        << DirectoryRecordsReceived().join('\n').toStdString();
    testsupport::SaveTestScreen(*bar, testsupport::BuildPath(QStringLiteral("test-screens")),
                                QStringLiteral("window-side-bar-layout"));

    // Logged out and in again: the side bar takes its layout from the server's record.
    TConsoleCore& core = *FSession->Core();
    FSession->Logout();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return !core.Agent()->Connected() && core.ServerConnections().ServerStates.Empty(); },
        windowtest::kStepWaitMs));
    {
        // Put back here only, not as the operator's: nothing is sent.
        const QSignalBlocker quiet(details.header());
        details.setColumnWidth(0, 50);
    }
    splitter.setSizes({splitter.height() - 40, 40});
    FLogin.Closed = false;
    QString password = QStringLiteral("Demo-1");
    core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(password), FLogin.Extension(),
                                   QStringLiteral("SEP001122334455"), 1);
    ASSERT_TRUE(platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; },
                                    windowtest::kStepWaitMs));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return details.columnWidth(0) == field && bar->NotesPanel().height() == notes; },
        windowtest::kStepWaitMs))
        << details.columnWidth(0) << " wide, notes " << bar->NotesPanel().height();
    Finish();
}

// Options -> Preferences -> Contact Sidebar against ctsim: the side bar's stored fields are offered as
// stored; the operator keeps two details and one icon and hides the absent message, and OK sends the
// directory preferences once, as directory_sidebar.requests says. Cleared, "Display Contact Sidebar" hides
// the side bar's panel.
TEST_F(WindowPreferences, ContactSidebarPageStoresItsFieldsAndHidesTheSideBar) {
    StoreDirectoryRecords();
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabaseToServer();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Window().DirectoryArea().MainFrame()->Preferences() != nullptr; },
                            windowtest::kStepWaitMs));
    QAction* shown = Window().Actions().Action("ViewContactDetailsPanelAction");
    ASSERT_TRUE(shown->isChecked());
    const auto keepOnly = [](QListWidget* list, const QStringList& captions) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        for (const QString& caption : captions) {
            const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << caption.toStdString();
            found.first()->setCheckState(Qt::Checked);
        }
    };
    InPreferences([&](TOperatorSettingsForm& form) {
        TSettingsPage* page = form.Page(QStringLiteral("Contact Sidebar"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(form.ListedPages().size() > 1);
        form.ShowPage(page);
        auto* details = form.findChild<QListWidget*>(QStringLiteral("ContactDetailsCheckListBox"));
        auto* icons = form.findChild<QListWidget*>(QStringLiteral("StatusIconsCheckListBox"));
        // The stored fields lead, checked, in stored order; a picture among the rows and an unknown name
        // are not taken.
        const auto checked = [](QListWidget* list) {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked) texts << list->item(i)->text();
            return texts;
        };
        EXPECT_EQ(checked(details), QStringList({"Department", "Mobile"}));
        EXPECT_EQ(details->item(0)->text(), QStringLiteral("Department"));
        EXPECT_EQ(checked(icons), QStringList{"Notes Icon"});
        keepOnly(details, {"Company", "Mobile"});
        // Company goes first with the up button.
        details->setCurrentItem(details->findItems(QStringLiteral("Company"), Qt::MatchExactly).first());
        auto* up = form.findChild<QAbstractButton*>(QStringLiteral("ContactDetailsCheckListBoxUpButton"));
        while (details->currentRow() > 0 && up->isEnabled())
            up->click();
        EXPECT_EQ(details->currentRow(), 0);
        keepOnly(icons, {"Notes Icon"});
        form.findChild<QAbstractButton*>(QStringLiteral("DisplayAbsentCheckBox"))->click();
        form.resize(form.sizeHint());
        testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("window-preferences-sidebar"));
        form.OkButton()->click();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_TRUE(shown->isChecked());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return !DirectoryRecordsReceived().isEmpty(); }, windowtest::kStepWaitMs));
    EXPECT_EQ(DirectoryRecordsReceived(), windowtest::ExpectedLines("directory_sidebar.requests"))
        << DirectoryRecordsReceived().join('\n').toStdString();

    InPreferences([&](TOperatorSettingsForm& form) {
        form.ShowPage(form.Page(QStringLiteral("Contact Sidebar")));
        auto* display = form.findChild<QGroupBox*>(QStringLiteral("ContactSideBarGroupBox"));
        ASSERT_TRUE(display->isChecked());
        // What the operator left stays chosen.
        auto* details = form.findChild<QListWidget*>(QStringLiteral("ContactDetailsCheckListBox"));
        EXPECT_EQ(details->item(0)->text(), QStringLiteral("Company"));
        EXPECT_EQ(details->item(2)->checkState(), Qt::Unchecked);
        QTest::keyClick(display, Qt::Key_Space);
        EXPECT_FALSE(display->isChecked());
        form.OkButton()->click();
    });
    EXPECT_FALSE(shown->isChecked());
    EXPECT_TRUE(Window().Part(QStringLiteral("ContactSidebarPanel"))->isHidden());
    Finish();
}

// A header renamed on Field Headers reaches the Directory page's lists as soon as the operator goes
// there, before anything is applied; OK gives the full directory's tab the new header.
TEST_F(WindowPreferences, RenamedHeaderReachesTheDirectoryPageAndTheTab) {
    StoreDirectoryRecords();
    StartWithPreferencesRight();
    ASSERT_FALSE(HasFatalFailure());
    ConnectDirectoryDatabaseToServer();
    TDirectoryFrame* tab = Window().DirectoryArea().MainFrame();
    ASSERT_TRUE(platform::pumpUntil([&] { return tab->Preferences() != nullptr; }, windowtest::kStepWaitMs));
    InPreferences([&](TOperatorSettingsForm& form) {
        TSettingsPage* headers = form.Page(QStringLiteral("Field Headers"));
        ASSERT_NE(headers, nullptr);
        form.ShowPage(headers);
        auto* grid = form.findChild<QTableWidget*>(QStringLiteral("ColHdrsStringGrid"));
        const QList<QTableWidgetItem*> company = grid->findItems(QStringLiteral("Company"), Qt::MatchExactly);
        ASSERT_FALSE(company.isEmpty());
        grid->item(company.first()->row(), 1)->setText(QStringLiteral("Organisation"));
        form.ShowPage(form.Page(QStringLiteral("Directory")));
        auto* first = form.findChild<QListWidget*>(QStringLiteral("DirectoryFirstLineCheckListBox"));
        EXPECT_EQ(first->findItems(QStringLiteral("Organisation"), Qt::MatchExactly).size(), 1);
        EXPECT_TRUE(first->findItems(QStringLiteral("Company"), Qt::MatchExactly).isEmpty());
        auto* order = form.findChild<QComboBox*>(QStringLiteral("DefaultOrderComboBox"));
        EXPECT_GE(order->findText(QStringLiteral("Organisation")), 0);
        form.OkButton()->click();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(tab->ListView().model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Organisation"));
    Finish();
}

} // namespace
