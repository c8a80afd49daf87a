// The presence window and the directory hint follow their contact while open, against ctsim: with the
// window open on a colleague a presence report of the presence server shows in it (her button, summary and
// caption), and with the hint open over the row that shows her phone's lamp a lamp change of the CTI server,
// or a presence report of the presence server for the row's contact, shows in the hint.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextPresenceWindow.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DirectoryHintText.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/PresenceStatus.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/ui/CallsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace {

using windowtest::kStepWaitMs;

// Bram Holm, the full directory's colleague on 2101.
const QString kHintColleague = QStringLiteral("CON00001");

class WindowPresenceFollow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Follow-Pass-3c9e12");
        // The directory's colleague on 2101 has a presence address too, at which the presence server
        // reports him available.
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray items = configuration["contactItem"].toArray();
        items.append(QJsonObject{{"itemRef", "ITM90101"},
                                 {"contactRef", kHintColleague},
                                 {"propertyRef", "PRP000002"},
                                 {"value", "bram.holm"}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        QJsonObject presence = scenario["presence"].toObject();
        QJsonArray states = presence["states"].toArray();
        states.append(QJsonObject{{"address", "bram.holm@example.com"},
                                  {"driver", "XMPP1"},
                                  {"statecode", 1},
                                  {"state", "Available"}});
        presence["states"] = states;
        scenario["presence"] = presence;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {QSize(1280, 760), FInProcess, true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && List().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
    // ctsim runs in the test's process (a test stops and starts it again).
    bool FInProcess = false;
    TDirectoryListView& List() { return FSession->Window().DirectoryArea().MainFrame()->ListView(); }
    template <class T> T* Child() {
        for (QObject* child : FSession->Window().children())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    // The text of the open hint window; empty while none is open.
    QString HintShown() {
        auto* label = qobject_cast<QLabel*>(Child<TDirectoryHintText>()->HintWindow());
        return label ? label->text() : QString();
    }
    // Opens the hint over the row as hovering does.
    void HoverOver(int row) {
        const QRect rect = List().visualRect(List().Model().index(row, 0));
        QHelpEvent hover(QEvent::ToolTip, rect.center(), List().viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(List().viewport(), &hover);
    }
    // The text of the row of that page, and its status line.
    static QString ButtonOf(const TPresenceSetWarningForm& form, int32_t page) {
        const int row = int(form.Pages().indexOf(page));
        return row < 0 ? QString() : form.ButtonStatusText(row);
    }
};

TEST_F(WindowPresenceFollow, PresenceAndLampChangesShowInTheOpenWindowAndHint) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    // The login started the watch of the directory's presence: the contacts are shown for theirs.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; }, kStepWaitMs));
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*alice, statuses);
        return statuses[dtXMPPonSite];
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->StateReceived.load() && status->CanSubscribe() && status->IsAvailable();
        },
        kStepWaitMs))
        << SimOutput();
    // Her phone's lamp shows on the row of Bram Holm of the full directory, who shares her number and whose
    // directory group number carries the lamp (hers carries none).
    const int row = List().Model().RowOfContact(QStringLiteral("CON00001"));
    ASSERT_GE(row, 0);
    ASSERT_EQ(List().Model().NumberAt(row)->Number(), "2101");
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    // His row has taken the phone's lamp (the CT server reported the device at login).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = List().Model().NumberAt(row);
            return phone && phone->BLFResource();
        },
        kStepWaitMs));
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);

    bool checked = false;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            ASSERT_TRUE(form->Pages().contains(dtXMPPonSite));
            const QString available = ButtonOf(*form, dtXMPPonSite);
            EXPECT_FALSE(available.isEmpty());

            // The presence server reports her away: her button, her summary and the caption follow.
            ASSERT_EQ(Ctl({"presence", "alice.anderson@example.com", "away"}), "ok");
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return !reported()->IsAvailable() && ButtonOf(*form, dtXMPPonSite) != available; },
                kStepWaitMs))
                << ButtonOf(*form, dtXMPPonSite).toStdString();
            EXPECT_EQ(ButtonOf(*form, dtXMPPonSite), reported()->GetStatusText());
            EXPECT_TRUE(form->SummaryTexts[dtXMPPonSite]->text().contains(reported()->GetStatusText()))
                << form->SummaryTexts[dtXMPPonSite]->text().toStdString();
            EXPECT_TRUE(testsupport::SaveTestScreen(*form, testsupport::BuildPath("test-screens"),
                                                    "presence-window-follows"));
            checked = true;
        }();
        form->CloseButton->click();
    });
    // The window opens as the warning before calling her, the contact the presence server reports on.
    hook->ShowPresenceWarning(*alice);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return hook->Form() && !hook->Form()->isVisible(); }, 4 * kStepWaitMs));
    EXPECT_TRUE(checked);

    // The hint over his row: the phone rings and the open hint shows it in place.
    HoverOver(row);
    ASSERT_TRUE(platform::pumpUntil([&] { return HintShown().contains("On hook"); }, kStepWaitMs))
        << HintShown().toStdString();
    QWidget* hint = Child<TDirectoryHintText>()->HintWindow();
    EXPECT_EQ(hint->font().pointSize(), FSession->Window().font().pointSize()) << "at the window's font size";
    const QPoint corner = hint->pos();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintContactKey(), List().Model().ContactAt(row)->ContactRef);
    ASSERT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return HintShown().contains("Ringing"); }, kStepWaitMs))
        << HintShown().toStdString();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintWindow(), hint) << "the same window, redrawn";
    EXPECT_EQ(hint->pos(), corner);
    EXPECT_TRUE(
        testsupport::SaveTestScreen(*hint, testsupport::BuildPath("test-screens"), "presence-hint-follows"));
    // Hidden, the hint names no contact to the presence engine and the status update thread.
    QToolTip::hideText();
    EXPECT_TRUE(platform::pumpUntil([&] { return Child<TDirectoryHintText>()->HintContactKey().isEmpty(); },
                                    kStepWaitMs));
}

// The presence window of an operator in the accessibility role, at the font size chosen in the window
// (Large): it takes that size, starts in its buttons on the first source after "Summary" for the screen
// reader, shows each source's and the phone's picture in the summary, and a status text wider than its
// button gives the whole text as the button's hint, also for a status the presence server reports while the
// window is open.
TEST_F(WindowPresenceFollow, TheWindowReadsOutAtTheChosenSizeWithPicturesAndHints) {
    ASSERT_TRUE(
        platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; }, kStepWaitMs));
    int row = -1;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            row = List().Model().RowOfContact(kHintColleague);
            return row >= 0;
        },
        kStepWaitMs));
    TCustomContactRepository* bram = List().Model().ContactAt(row);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*bram, statuses);
        return statuses[dtXMPPonSite];
    };
    // Subscribed and reported available; his row in view, his phone has taken its lamp.
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->CanSubscribe() &&
                   Ctl({"presence", "bram.holm@example.com", "available"}) == "ok" &&
                   status->StateReceived.load();
        },
        kStepWaitMs))
        << SimOutput();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const int shown = List().Model().RowOfContact(kHintColleague);
            List().scrollTo(List().Model().index(shown, 0), QAbstractItemView::PositionAtCenter);
            const TPhoneDisplayObject* phone = List().Model().NumberAt(shown);
            return phone && phone->BLFResource();
        },
        kStepWaitMs));
    QAction* large = Window().Actions().Action("FontSizeLargeAction");
    ASSERT_NE(large, nullptr);
    large->trigger();
    ASSERT_NE(QelStartupCfg, nullptr);
    const int32_t size = QelStartupCfg->GetFontPointSize();
    ASSERT_EQ(size, 14);
    ASSERT_TRUE(G_LocalEnvironment && G_LocalEnvironment->Role);
    G_LocalEnvironment->Role->VIOC = true;

    bool checked = false;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            EXPECT_EQ(form->font().pointSize(), size);
            EXPECT_EQ(form->ButtonsListView->font().pointSize(), size);
            // Summary, Phone, the presence server's source, Contact Notes (the CT server has no presence
            // service here, so the console's own source has no page): the screen reader starts on the
            // phone.
            ASSERT_EQ(form->Pages(), (QList<int32_t>{kPresenceSummaryPage, kPresencePhonePage, dtXMPPonSite,
                                                     kPresenceNotesPage}));
            EXPECT_TRUE(platform::pumpUntil([&] { return form->ButtonsListView->hasFocus(); }, kStepWaitMs))
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                : "");
            EXPECT_EQ(form->ButtonsListView->currentRow(), 1);
            // The summary's pictures: his phone's lamp and his source's status.
            EXPECT_TRUE(platform::pumpUntil([&] { return !form->PhoneSummaryImage->pixmap().isNull(); },
                                            kStepWaitMs));
            EXPECT_FALSE(form->SummaryImages[dtXMPPonSite]->pixmap().isNull());
            // The status fits its button: no hint.
            const int sourceRow = int(form->Pages().indexOf(dtXMPPonSite));
            EXPECT_TRUE(form->ButtonsListView->item(sourceRow)->toolTip().isEmpty());
            // Narrowed below the status text, the button gives the reported status whole as its hint.
            form->ButtonsListView->setFixedWidth(form->ButtonsListView->fontMetrics().averageCharWidth() * 3 +
                                                 40);
            QCoreApplication::processEvents();
            const QString before = reported()->GetStatusText();
            ASSERT_EQ(Ctl({"presence", "bram.holm@example.com", "away"}), "ok");
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return reported()->GetStatusText() != before &&
                           form->ButtonsListView->item(sourceRow)->toolTip() == reported()->GetStatusText();
                },
                kStepWaitMs))
                << form->ButtonsListView->item(sourceRow)->toolTip().toStdString();
            // The summary shows both pictures beside their texts.
            form->ChooseButton(0);
            EXPECT_TRUE(form->PhoneSummaryImage->isVisible());
            EXPECT_TRUE(form->SummaryImages[dtXMPPonSite]->isVisible());
            EXPECT_TRUE(testsupport::SaveTestScreen(*form, testsupport::BuildPath("test-screens"),
                                                    "presence-window-accessible-large"));
            checked = true;
        }();
        form->CloseButton->click();
    });
    hook->ShowPresenceWarning(*bram);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return hook->Form() && !hook->Form()->isVisible(); }, 4 * kStepWaitMs));
    EXPECT_TRUE(checked);
    G_LocalEnvironment->Role->VIOC = false;
}

// The hint over Bram Holm's row shows the status the presence server reports for him; reported busy, then
// away (ctsimctl), the open hint shows each in place, without being opened again.
TEST_F(WindowPresenceFollow, APresenceReportShowsInTheOpenHint) {
    // The login started the watch of the directory's presence: the contacts are shown for theirs.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; }, kStepWaitMs));
    int row = -1;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            row = List().Model().RowOfContact(kHintColleague);
            return row >= 0;
        },
        kStepWaitMs));
    TCustomContactRepository* bram = List().Model().ContactAt(row);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    const auto reported = [&]() -> const TCustomPresenceStatus* {
        TPresenceStatuses statuses{};
        hook->StatusesOf(*bram, statuses);
        return statuses[dtXMPPonSite];
    };
    // Subscribed, he is reported available (ctsim's presence server plays no state of its own for him).
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(reported());
            return status && status->CanSubscribe() &&
                   Ctl({"presence", "bram.holm@example.com", "available"}) == "ok" &&
                   status->StateReceived.load();
        },
        kStepWaitMs))
        << SimOutput();
    row = List().Model().RowOfContact(kHintColleague);
    List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    const QString available = reported()->GetStatusText();
    HoverOver(row);
    ASSERT_TRUE(platform::pumpUntil([&] { return HintShown().contains(available); }, kStepWaitMs))
        << available.toStdString() << " in:\n"
        << HintShown().toStdString();
    QWidget* hint = Child<TDirectoryHintText>()->HintWindow();
    EXPECT_EQ(Child<TDirectoryHintText>()->HintContactKey(), kHintColleague);
    for (const char* state : {"busy", "away"}) {
        SCOPED_TRACE(state);
        const QString before = reported()->GetStatusText();
        ASSERT_EQ(Ctl({"presence", "bram.holm@example.com", state}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return reported()->GetStatusText() != before; }, kStepWaitMs));
        const QString now = reported()->GetStatusText();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return HintShown().contains(now) && !HintShown().contains(before); }, kStepWaitMs))
            << "'" << now.toStdString() << "' in:\n"
            << HintShown().toStdString();
        EXPECT_EQ(Child<TDirectoryHintText>()->HintWindow(), hint) << "the same window, redrawn";
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(*hint, testsupport::BuildPath("test-screens"),
                                            "presence-hint-follows-presence"));
    QToolTip::hideText();
}

// The window watches the directory's presence at every login, not only at one through the login dialog:
// logged in without it, and logged in again by itself once the lost CT server is back, a presence report
// of the presence server (ctsimctl) shows in Bram Holm's row.
class WindowPresenceAfterLogin : public WindowPresenceFollow {
protected:
    WindowPresenceAfterLogin() { FInProcess = true; }
    // The status of the presence-server source the window shows for his row.
    const TCustomPresenceStatus* Reported() {
        const int row = List().Model().RowOfContact(kHintColleague);
        TCustomContactRepository* bram = row >= 0 ? List().Model().ContactAt(row) : nullptr;
        TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
        if (!bram || !hook) return nullptr;
        TPresenceStatuses statuses{};
        hook->StatusesOf(*bram, statuses);
        return statuses[dtXMPPonSite];
    }
    // Each report (ctsimctl) shows in his row, in turn.
    void ExpectReportsShown(const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                const int row = List().Model().RowOfContact(kHintColleague);
                if (row < 0) return false;
                List().scrollTo(List().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
                const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(Reported());
                return status && status->CanSubscribe() && status->StateReceived.load();
            },
            kStepWaitMs))
            << "his presence is not watched\n"
            << SimOutput();
        for (const char* state : {"busy", "away", "available"}) {
            SCOPED_TRACE(state);
            const QString before = Reported()->GetStatusText();
            ASSERT_EQ(Ctl({"presence", "bram.holm@example.com", state}), "ok");
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return Reported() && Reported()->GetStatusText() != before; }, kStepWaitMs))
                << before.toStdString();
        }
    }
};

TEST_F(WindowPresenceAfterLogin, ReportsShowAfterALoginWithoutTheDialogAndAfterTheAutomaticLogin) {
    ASSERT_NO_FATAL_FAILURE(ExpectReportsShown("logged in without the dialog"));
    TConsoleCore& core = *FSession->Core();
    const uint16_t port = Server->Port(size_t(0));
    Server->Stop();
    ASSERT_TRUE(platform::pumpUntil([&] { return core.ServerConnections().ResumingSession(); }, kStepWaitMs));
    QString error;
    ASSERT_TRUE(Server->Start(error, port)) << error.toStdString();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return core.Agent()->LoggedIn() && !core.ServerConnections().ResumingSession() &&
                   core.LoginDownloadComplete();
        },
        4 * kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(ExpectReportsShown("logged in again by itself"));
}

// The operator is asked whether to exit and opens the presence window on Alice over the question; the CT
// server goes away: the presence window belongs to the connection that went and closes; the exit question
// stays for the operator to answer. With nothing selected any more, the contact actions are off.
TEST_F(WindowPresenceAfterLogin, ALostServerClosesThePresenceWindowAndLeavesTheExitQuestion) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    TWindowPresenceWarning* hook = Child<TWindowPresenceWarning>();
    ASSERT_NE(hook, nullptr);
    TConsoleCore& core = *FSession->Core();
    const uint16_t port = Server->Port(size_t(0));
    QString question;
    bool presenceShown = false, presenceClosed = false, questionKept = false;
    // Each dialog is modal: it is looked at from inside its own loop.
    QTimer::singleShot(0, &Window(), [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        question = box->text();
        QTimer::singleShot(0, &Window(), [&] {
            TPresenceSetWarningForm* form = hook->Form();
            if (!form) return;
            presenceShown = platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs);
            Server->Stop();
            platform::pumpUntil(
                [&] { return core.ServerConnections().ResumingSession() && !form->isVisible(); },
                kStepWaitMs);
            presenceClosed = !form->isVisible();
            questionKept = box && box->isVisible();
            if (form->isVisible()) form->CloseButton->click();
        });
        hook->ShowPresenceWarning(*alice);
        EXPECT_TRUE(testsupport::SaveTestScreen(*box, testsupport::BuildPath("test-screens"),
                                                "lost-server-exit-question"));
        if (!box) return;
        if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->reject();
    });
    Window().Actions().Action("FileExitAction")->trigger();
    EXPECT_EQ(question, "Are you sure you want to exit Quorvel Sorvane?");
    EXPECT_TRUE(presenceShown);
    EXPECT_TRUE(presenceClosed);
    EXPECT_TRUE(questionKept);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_FALSE(Window().IsShuttingDown());
    for (const char* action : {"ContactsViewAltNosPresenceAction", "DirectoryContactsPropertiesAction"})
        EXPECT_FALSE(Window().Actions().Action(action)->isEnabled()) << action;
    // The server is back: the operator is logged in again by himself.
    QString error;
    ASSERT_TRUE(Server->Start(error, port)) << error.toStdString();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return core.Agent()->LoggedIn() && !core.ServerConnections().ResumingSession(); },
        4 * kStepWaitMs));
}

// The group a blind transfer's destination is routed in (the trace names it): the contact's, or that of
// the number's contact.
TEST_F(WindowPresenceAfterLogin, ADestinationsRoutingGroupIsItsContacts) {
    // Alice's contact is in the operator's group (the demo's contacts name none of their own).
    TCustomContactRepository* contact = windowtest::DemoAlice();
    ASSERT_NE(contact, nullptr);
    contact->SetRRGRef(QStringLiteral("RRG000001"));
    ASSERT_EQ(contact->RRGRef(), "RRG000001");
    TPhoneDisplayObject* phone = contact->Phones().GetPreferredNumber();
    ASSERT_NE(phone, nullptr);
    ICallsUI& ui = Window();
    const struct {
        TCustomContactRepository* Contact;
        TPhoneDisplayObject* Number;
        QString Group;
    } cases[] = {{contact, nullptr, contact->RRGRef()},
                 {contact, phone, contact->RRGRef()},
                 {nullptr, phone, contact->RRGRef()},
                 {nullptr, nullptr, QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(ui.RoutingGroupOf(c.Contact, c.Number), c.Group)
            << (c.Contact != nullptr) << (c.Number != nullptr);
}

} // namespace
