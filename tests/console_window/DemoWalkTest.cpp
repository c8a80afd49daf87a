// The demo as a newcomer tries it: ctsim on the demo scenario as it ships (its random callers left out),
// the window (offscreen) logged in through its login dialog as the demo's operator, and each feature a
// newcomer reaches for tried through the window with the demo's own role, rights and data: a presence
// change made with ctsimctl shows on the colleague's directory row, her presence window shows the status
// the directory gives her (calling her warns of it), a page is sent to "Floor 1" with one of the demo's
// messages, a preference of the Security page is changed and kept and a contact is added. Pictures:
// test-screens/demo-walk-*.png.

#include "CtSimProcess.h"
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
#include "console_window/WindowPresenceWarning.h"
#include "core/StringConstants.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/PagingForms.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/ContactDisplay.h"
#include "presence/PresenceStatus.h"
#include "session/calls/CustomCallObject.h"
#include "session/contacts/ContactRows.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include <memory>

namespace {

using windowtest::kStepWaitMs;

// The demo's colleague whose presence the README's example changes.
const QString kAlice = QStringLiteral("alice.anderson@example.com");
// The contact on 2102 in the operator's directory groups (Chloe Okafor), the phone the README's example
// rings.
const QString kOn2102 = QStringLiteral("CON00002");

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
        ASSERT_NO_FATAL_FAILURE(Start(true));
        Session->Window().resize(1400, 800);
        Session->Window().show();
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
        FControl = std::make_unique<ctsim::TCtSimControl>(*Server);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Session->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
    }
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
        const int row = model.RowOfContact(kOn2102);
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

    std::unique_ptr<ctsim::TCtSimControl> FControl;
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
    ASSERT_TRUE(platform::pumpUntil([&] { return List().Model().RowOfContact(kOn2102) >= 0; }, kStepWaitMs));
    List().scrollTo(List().Model().index(List().Model().RowOfContact(kOn2102), 0));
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

} // namespace
