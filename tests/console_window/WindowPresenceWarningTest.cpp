// The presence window opened from the window against ctsim: "View Alternate Numbers with Presence..." on a
// colleague's row opens it for him; its phone page and lines follow his phone as it rings and goes idle
// (ctsimctl), its tool bar carries the window's call-control actions, and Ctrl+Down browses the directory
// behind it. The presence server's report of a colleague decides whether the operator is warned before
// calling her. Pictures go to test-screens/presence-window-*.png.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"

#include "call_handling/DialKey.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextPresenceWindow.h"
#include "console_window/CallParkKeySwap.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/StringConstants.h"
#include "cti/CTIServer.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

namespace {

using windowtest::kStepWaitMs;

// The colleague on 2101 in the full directory, whose phone is a static lamp device of the CT server.
const QString kLampColleague = QStringLiteral("CON00001");

class WindowPresenceWarning : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Presence-Pass-4d1e9a");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {QSize(1280, 760), false, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }

    TDirectoryListView& List() { return FSession->Window().DirectoryArea().MainFrame()->ListView(); }
    TWindowPresenceWarning* Hook() {
        for (QObject* child : FSession->Window().children())
            if (auto* hook = dynamic_cast<TWindowPresenceWarning*>(child)) return hook;
        return nullptr;
    }
    QString LineTexts(const TPresenceSetWarningForm& form) {
        QStringList lines;
        for (int i = 0; i < form.LinesEnhancedColumnsListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = form.LinesEnhancedColumnsListView->topLevelItem(i);
            lines << item->text(1) + QLatin1Char(' ') + item->text(2);
        }
        return lines.join(QLatin1Char('|'));
    }
    void Screen(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("presence-window-") + name));
    }
};

TEST_F(WindowPresenceWarning, OpensForTheSelectedColleagueAndFollowsHisPhone) {
    const int row = List().Model().RowOfContact(kLampColleague);
    ASSERT_GE(row, 0);
    List().SelectRow(row);
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    QAction* action = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_TRUE(action);
    ASSERT_TRUE(platform::pumpUntil([&] { return action->isVisible() && action->isEnabled(); }, kStepWaitMs))
        << "visible " << action->isVisible() << " enabled " << action->isEnabled();
    // His row has taken his phone's lamp (the CT server reported the device at login).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = List().Model().NumberAt(row);
            return phone && phone->BLFResource();
        },
        kStepWaitMs));
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);

    bool checked = false;
    QString browsedCaption;
    // The window is modal: it is looked at and closed from inside its own loop.
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        // Whatever fails below, the window closes so that the test goes on.
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            EXPECT_TRUE(form->windowTitle().startsWith(QString(strALTERNATE_NUMBERS_FOR).section("%s", 0, 0)))
                << form->windowTitle().toStdString();
            EXPECT_FALSE(form->WarningLabel->isVisible());
            EXPECT_TRUE(form->Pages().contains(kPresencePhonePage))
                << "preference " << (G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled);
            // The tool bar carries the window's own call-control actions, in their order.
            const QList<QAction*> bar = form->CallControlActionToolBar->actions();
            ASSERT_FALSE(bar.isEmpty());
            EXPECT_EQ(bar.first(), Window().Actions().Action("CallControlBLFAnswerAction"));
            EXPECT_EQ(bar.last(), Window().Actions().Action("SerialCallAction"));
            // His phone: the static device, idle, then ringing, then idle again.
            EXPECT_TRUE(
                platform::pumpUntil([&] { return form->PhoneStatusText->text() == "On hook"; }, kStepWaitMs))
                << form->PhoneStatusText->text().toStdString();
            EXPECT_EQ(LineTexts(*form), "2101 On hook");
            form->ChooseButton(int(form->Pages().indexOf(kPresencePhonePage)));
            const struct {
                const char* State;
                const char* Text;
            } steps[] = {{"ringing", "Ringing"}, {"idle", "On hook"}};
            for (const auto& step : steps) {
                SCOPED_TRACE(step.State);
                EXPECT_EQ(Ctl({"lamp", "2101", step.State}), "ok");
                EXPECT_TRUE(platform::pumpUntil(
                    [&] {
                        return form->PhoneStatusText->text() == step.Text &&
                               LineTexts(*form) == QStringLiteral("2101 ") + step.Text;
                    },
                    kStepWaitMs))
                    << form->PhoneStatusText->text().toStdString() << " / " << LineTexts(*form).toStdString();
                // The "Phone" button's second line shows the lamp too.
                EXPECT_EQ(form->ButtonStatusText(int(form->Pages().indexOf(kPresencePhonePage))), step.Text);
                Screen(*form, QString::fromUtf8(step.State));
            }
            // Ctrl+Down goes to the directory behind the window, which takes the next contact.
            const QString before = form->windowTitle();
            form->activateWindow();
            QTest::keyClick(form->ButtonsListView, Qt::Key_Down, Qt::ControlModifier);
            EXPECT_TRUE(platform::pumpUntil([&] { return form->windowTitle() != before; }, kStepWaitMs));
            browsedCaption = form->windowTitle();
            EXPECT_NE(List().SelectedRow(), row);
            checked = true;
        }();
        form->CloseButton->click();
    });
    action->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(hook->Form()->isVisible());
    EXPECT_FALSE(hook->Form()->Prepared());
    EXPECT_NE(browsedCaption, QString());
}

// The park key of the presence window's tool bar swaps with the main window's: to the personal park
// while Ctrl is held, and back when it is let go.
TEST_F(WindowPresenceWarning, ItsParkKeySwapsWithTheWindowsToThePersonalPark) {
    if (G_DBUserPreferences->LayoutList && !G_DBUserPreferences->LayoutList->ActiveLayout) {
        bool create = true;
        G_DBUserPreferences->LayoutList->ActivateLayout("SWLYT", create, false);
    }
    ASSERT_TRUE(G_DBUserPreferences->GetViewParkDevices());
    ASSERT_TRUE(G_LocalEnvironment->IsPersonalCallParkAvailable());
    const int row = List().Model().RowOfContact(kLampColleague);
    ASSERT_GE(row, 0);
    List().SelectRow(row);
    QAction* action = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return action->isVisible() && action->isEnabled(); }, kStepWaitMs));
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);
    const auto parkKeys = [](const QToolBar& bar) {
        QStringList keys;
        for (const QAction* key : bar.actions())
            if (key->objectName().contains("Park")) keys << key->objectName();
        return keys;
    };
    QStringList held, released;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs);
        // What the window does when Ctrl goes down and comes up again.
        GP_SetupCallParkType(Window(), true, false);
        held = parkKeys(*form->CallControlActionToolBar);
        Screen(*form, "personal-park-key");
        GP_SetupCallParkType(Window(), false, true);
        released = parkKeys(*form->CallControlActionToolBar);
        form->CloseButton->click();
    });
    action->trigger();
    EXPECT_EQ(held, QStringList({"PersonalCallParkAction", "CallControlPersonalParkWithNotesAction"}));
    EXPECT_EQ(released, QStringList({"CallControlParkAction", "CallControlParkWithNotesAction"}));
}

// The window's call-control actions while a caller is on the operator's line.
const char* const kHeldBackBySerialCall[] = {"CallControlCallAction",
                                             "CallControlConsultAction",
                                             "BlindTransferAction",
                                             "CallControlTransferToVoicemailAction",
                                             "CallControlHoldAction",
                                             "CallControlHoldWithNotesAction",
                                             "CallControlStartConferenceAction",
                                             "CallControlParkAction",
                                             "CallControlParkWithNotesAction",
                                             "CallControlPageAction"};

// Serial Call on the window's tool bar goes on only with a serial call the window stopped: opened for the
// colleague's alternates while a caller is on the operator's line, it is off, and stays off while his phone
// rings, the directory behind the window changes its row and the window's own list its choice; the serial
// call dialog never opens. Closed, the action follows the selected call again.
TEST_F(WindowPresenceWarning, SerialCallIsOffWhileTheWindowStoppedNoSerialCall) {
    ASSERT_TRUE(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}).startsWith("ok "));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    ASSERT_NE(queued, nullptr);
    const QRect caller = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, caller.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, caller.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* current = View("CurrentCallList");
    ASSERT_NE(current, nullptr);
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());

    const int row = List().Model().RowOfContact(kLampColleague);
    ASSERT_GE(row, 0);
    const int other = row == 0 ? 1 : 0;
    List().SelectRow(row);
    QAction* serial = Window().Actions().Action("SerialCallAction");
    ASSERT_NE(serial, nullptr);
    // Before the window: the selected caller may be given a serial call.
    ASSERT_TRUE(platform::pumpUntil([&] { return serial->isEnabled(); }, kStepWaitMs));
    QAction* open = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return open->isVisible() && open->isEnabled(); }, kStepWaitMs));
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);

    bool serialDialog = false;
    const windowtest::TDriver driver([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("SerialCallForm")) return;
        serialDialog = true;
        qobject_cast<QDialog*>(modal)->reject();
    });
    bool checked = false;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            ASSERT_EQ(form->CallControlActionToolBar->actions().last(), serial);
            EXPECT_FALSE(form->SerialCall());
            EXPECT_FALSE(serial->isEnabled());
            // Each of these works the action states out afresh.
            const struct {
                const char* What;
                std::function<void()> Do;
                std::function<bool()> Done;
            } changes[] = {
                {"his phone rings",
                 [&] {
                     EXPECT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
                 },
                 [&] { return form->PhoneStatusText->text() == "Ringing"; }},
                {"another row behind the window", [&] { List().SelectRow(other); },
                 [&] { return List().SelectedRow() == other; }},
                {"a row of the window's list",
                 [&] {
                     QAbstractItemView& alternates = form->AltNumbersFrame->DirectoryListView();
                     alternates.setFocus();
                     alternates.setCurrentIndex(alternates.model()->index(0, 0));
                 },
                 [&] {
                     const QAbstractItemView& alternates = form->AltNumbersFrame->DirectoryListView();
                     return alternates.model()->rowCount() == 0 || alternates.currentIndex().isValid();
                 }},
                {"his phone goes idle",
                 [&] {
                     EXPECT_EQ(Ctl({"lamp", "2101", "idle"}), "ok");
                 },
                 [&] { return form->PhoneStatusText->text() == "On hook"; }},
            };
            for (const auto& change : changes) {
                SCOPED_TRACE(change.What);
                change.Do();
                ASSERT_TRUE(platform::pumpUntil(change.Done, kStepWaitMs));
                Panels().SetupToolButtonState();
                EXPECT_FALSE(serial->isEnabled());
            }
            serial->trigger();
            checked = true;
        }();
        form->CloseButton->click();
    });
    open->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(serialDialog);
    // Closed: the action states follow the selected caller again.
    EXPECT_TRUE(platform::pumpUntil([&] { return serial->isEnabled(); }, kStepWaitMs));
}

// ctsim in this process, so that the test gives a colleague a presence status the operator is warned of.
class WindowPresenceWarningInProcess : public WindowPresenceWarning {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Presence-Pass-93c5d1");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {QSize(1280, 760), true, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
};

// A serial call whose first number is Alice (2101), who is "In a meeting" for an operator who asked to be
// warned: started from the serial call dialog, it stops at once and the window opens for her, holding back
// every call-control action of its tool bar but Serial Call, whatever is chosen behind it or in its own
// list. Serial Call goes on with the window's contact, not with the directory row behind the window: the
// window closes and the caller is sent to Alice.
TEST_F(WindowPresenceWarningInProcess, ASerialCallStoppedAtItsFirstNumberGoesOnOnlyBySerialCall) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *alice));
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);

    const QString answered = Ctl({"call", "Sales", "01632960850", "Ada Lovelace"});
    ASSERT_TRUE(answered.startsWith("ok ")) << answered.toStdString();
    const QString id = answered.mid(3);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QRect caller = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, caller.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, caller.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());
    // A row behind the window that is not Alice's number.
    int other = -1;
    for (int row = 0; row < List().Model().rowCount() && other < 0; ++row)
        if (const TPhoneDisplayObject* phone = List().Model().NumberAt(row);
            phone && phone->Number() != "2101" && !phone->Number().isEmpty())
            other = row;
    ASSERT_GE(other, 0);

    {
        bool started = false;
        const windowtest::TDriver driver([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (started || !modal || modal->objectName() != QLatin1String("SerialCallForm")) return;
            started = true;
            auto* numbers = modal->findChild<QComboBox*>(QStringLiteral("NumbersComboBox"));
            auto* add = modal->findChild<QPushButton*>(QStringLiteral("AddButton"));
            auto* start = modal->findChild<QPushButton*>(QStringLiteral("StartButton"));
            if (!numbers || !add || !start) {
                ADD_FAILURE() << "the serial call dialog lacks its controls";
                qobject_cast<QDialog*>(modal)->reject();
                return;
            }
            QTest::keyClicks(numbers->lineEdit(), "2101");
            add->click();
            start->click();
        });
        QAction* serialCall = Window().Actions().Action("SerialCallAction");
        ASSERT_TRUE(platform::pumpUntil([&] { return serialCall->isEnabled(); }, kStepWaitMs));
        serialCall->trigger();
        ASSERT_TRUE(started);
    }
    TPresenceSetWarningForm* form = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            form = hook->Form();
            return form && form->isVisible();
        },
        kStepWaitMs));
    EXPECT_EQ(form->Contact(), alice);
    EXPECT_TRUE(form->SerialCall());
    EXPECT_TRUE(form->WarningLabel->isVisible());
    QAction* serial = Window().Actions().Action("SerialCallAction");
    ASSERT_EQ(form->CallControlActionToolBar->actions().last(), serial);

    const auto heldBack = [&] {
        QStringList enabled;
        for (const char* name : kHeldBackBySerialCall)
            if (QAction* action = Window().Actions().Action(name); action && action->isEnabled())
                enabled << name;
        return enabled;
    };
    EXPECT_TRUE(serial->isEnabled());
    EXPECT_EQ(heldBack(), QStringList());
    EXPECT_TRUE(testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("presence-window-serial-call-stopped")));
    // Another row behind the window, then a row of the window's own list: still only Serial Call.
    List().SelectRow(other);
    ASSERT_TRUE(platform::pumpUntil([&] { return List().SelectedRow() == other; }, kStepWaitMs));
    Panels().SetupToolButtonState();
    EXPECT_TRUE(serial->isEnabled());
    EXPECT_EQ(heldBack(), QStringList());
    QAbstractItemView& alternates = form->AltNumbersFrame->DirectoryListView();
    if (alternates.model()->rowCount() > 0) {
        alternates.setCurrentIndex(alternates.model()->index(0, 0));
        EXPECT_TRUE(serial->isEnabled());
        EXPECT_EQ(heldBack(), QStringList());
    }

    // Nothing chosen in the window's list: the window's contact's preferred number goes on.
    alternates.clearFocus();
    serial->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return !form->isVisible(); }, kStepWaitMs));
    EXPECT_FALSE(form->SerialCall());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Ctl({"calls"}).contains(id + " answered 2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    // The caller hangs up: nothing is left in the operator's lists (the logout would ask about it).
    ASSERT_EQ(Ctl({"hangup", id}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

// A presence status given to the directory's selected colleague works the window's actions out again, so
// that the presence actions follow him while he stays selected.
TEST_F(WindowPresenceWarningInProcess, AStatusOfTheSelectedColleagueWorksTheActionsOutAgain) {
    const int32_t row = List().Model().RowOfContact(kLampColleague);
    ASSERT_GE(row, 0);
    List().SelectRow(row);
    TDirectoryArea& area = FSession->Window().DirectoryArea();
    QStringList workedOutFor;
    const std::function<void()> previous = area.SelectedPresenceChanged;
    ASSERT_TRUE(previous);
    area.SelectedPresenceChanged = [&] {
        const TCustomContactRepository* shown = List().Model().ContactAt(List().SelectedRow());
        workedOutFor << (shown ? shown->ContactRef : QString());
        previous();
    };
    TCustomContactRepository* colleague = List().Model().ContactAt(row);
    ASSERT_NE(colleague, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *colleague));
    EXPECT_TRUE(platform::pumpUntil([&] { return !workedOutFor.isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(workedOutFor.count(kLampColleague), workedOutFor.size())
        << workedOutFor.join(", ").toStdString();
    area.SelectedPresenceChanged = previous;
}

// The operator asked to be warned. The presence server reports Alice Anderson (2101) away, then available;
// each time the operator dials her number with no call of his own. Away, the presence window shows her
// with the presence server's page and nothing is dialled; available, her phone is called at once.
TEST_F(WindowPresenceWarning, ThePresenceServersReportDecidesTheWarningBeforeACall) {
    G_DBUserPreferences->PresenceStatusPrompt = true;
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);
    // The login started the session's watch of the directory: the downloaded contacts go to the presence
    // server.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; }, kStepWaitMs));
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*alice, statuses);
        return statuses[dtXMPPonSite];
    };
    // Her subscription at the presence server has had its first states.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->StateReceived.load() && status->CanSubscribe() && status->IsAvailable();
        },
        kStepWaitMs))
        << SimOutput();
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);

    const struct {
        const char* State;
        bool Warned;
    } reports[] = {{"away", true}, {"available", false}};
    for (const auto& report : reports) {
        SCOPED_TRACE(report.State);
        ASSERT_EQ(Ctl({"presence", "alice.anderson@example.com", report.State}), "ok");
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return reported() && reported()->IsAvailable() == !report.Warned; }, kStepWaitMs));
        const QString before = Ctl({"calls"});
        G_LastDialledNumber.clear();
        QTest::mouseClick(dialBox, Qt::LeftButton);
        QTest::keyClicks(dialBox, "2101");
        QTest::keyClick(dialBox, Qt::Key_Return);
        if (report.Warned) {
            ASSERT_TRUE(
                platform::pumpUntil([&] { return hook->Form() && hook->Form()->isVisible(); }, kStepWaitMs));
            TPresenceSetWarningForm* form = hook->Form();
            EXPECT_EQ(form->Contact(), alice);
            EXPECT_TRUE(form->WarningLabel->isVisible());
            EXPECT_TRUE(form->Pages().contains(dtXMPPonSite));
            Screen(*form, QStringLiteral("away-at-the-presence-server"));
            EXPECT_EQ(Ctl({"calls"}), before);
            form->CloseButton->click();
            EXPECT_TRUE(platform::pumpUntil([&] { return !form->isVisible(); }, kStepWaitMs));
            EXPECT_EQ(G_LastDialledNumber, "");
            EXPECT_EQ(Ctl({"calls"}), before);
        } else {
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Ctl({"calls"}).startsWith("ok 1 calls: "); }, kStepWaitMs))
                << Ctl({"calls"}).toStdString();
            EXPECT_EQ(G_LastDialledNumber, "2101");
            EXPECT_FALSE(hook->Form() && hook->Form()->isVisible());
            const QString id =
                Ctl({"calls"}).section(QStringLiteral(": "), 1).section(QLatin1Char(' '), 0, 0);
            EXPECT_EQ(Ctl({"hangup", id}), "ok");
            EXPECT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}) == "ok 0 calls"; }, kStepWaitMs))
                << Ctl({"calls"}).toStdString();
        }
    }
}

// Zeno Holm on 2151, whose number carries no lamp flag: the CT server does not watch his phone.
const QString kWarningOnDemandColleague = QStringLiteral("CON00051");

// The demo whose CTI driver watches devices alone, so that the phone is subscribed as a device; ctsim runs
// in this process so that the test reads what its CTI server received and speaks for it.
class WindowPresenceWarningOnDemand : public WindowPresenceWarning {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Presence-Pass-7b20e4");
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
        QJsonObject cti = scenario["cti"].toObject();
        QJsonArray drivers = cti["drivers"].toArray();
        QJsonObject driver = drivers[0].toObject();
        driver["resource"] = QJsonArray();
        drivers[0] = driver;
        cti["drivers"] = drivers;
        scenario["cti"] = cti;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {QSize(1280, 760), true, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                TCTIServer* link = FSession->Session().CTI().Link();
                return link && link->AllowMonitorDevices(QStringLiteral("Main"), 0);
            },
            4 * kStepWaitMs))
            << SimOutput();
    }
    // The device subscriptions for his phone the CTI server received.
    int OpenedForColleague() const {
        int opened = 0;
        for (const ctsim::TCtSimXMLMessage& message : Server->CTI()->Received())
            if (message.EventType == 19 && message.XML.contains(QLatin1String("process=\"Open\"")) &&
                message.XML.contains(QLatin1String("<DN>2151</DN>")))
                ++opened;
        return opened;
    }
};

// The window subscribes his phone at the CTI server (by its technical number) and shows its line; when the
// CTI server ends that subscription the link frees the device, and the window lets go of it and subscribes
// again.
TEST_F(WindowPresenceWarningOnDemand, AColleagueWithoutALampIsSubscribedAndAFreedDeviceResetsTheWindow) {
    const int row = List().Model().RowOfContact(kWarningOnDemandColleague);
    ASSERT_GE(row, 0);
    const TPhoneDisplayObject* extension = List().Model().ContactAt(row)->Phones().Phone(ntINTNL);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->TechNumber, "2151") << "the technical number did not arrive";
    List().SelectRow(row);
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    QAction* action = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return action->isVisible() && action->isEnabled(); }, kStepWaitMs));
    TWindowPresenceWarning* hook = Hook();
    ASSERT_TRUE(hook);

    bool checked = false;
    QString techNo, lines, linesAgain;
    int openedBefore = 0;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            ASSERT_TRUE(
                platform::pumpUntil([&] { return LineTexts(*form).startsWith("2151 "); }, kStepWaitMs))
                << LineTexts(*form).toStdString() << SimOutput();
            lines = LineTexts(*form);
            techNo = form->lbTechNo->text();
            form->ChooseButton(int(form->Pages().indexOf(kPresencePhonePage)));
            Screen(*form, QStringLiteral("on-demand"));
            openedBefore = OpenedForColleague();
            // The CTI server ends the subscription of his phone.
            Server->CTI()->Broadcast(
                256, 512, 0,
                QStringLiteral("<CTIServer><Device DDID=\"2151\" RID=\"R2151\" DN=\"2151\" "
                               "tag=\"NUM00153\" level=\"Control\" Driver=\"Main\">"
                               "<Status>Inactive</Status></Device></CTIServer>"));
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return OpenedForColleague() > openedBefore && LineTexts(*form).startsWith("2151 "); },
                kStepWaitMs))
                << OpenedForColleague() << " " << LineTexts(*form).toStdString();
            linesAgain = LineTexts(*form);
            checked = true;
        }();
        form->CloseButton->click();
    });
    action->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(lines, "2151 On hook");
    EXPECT_EQ(techNo, "2151 (R2151)");
    EXPECT_GE(openedBefore, 1);
    EXPECT_EQ(linesAgain, "2151 On hook");
}

} // namespace
