// The login's dialogs as the window runs them against the simulated CT server: the login dialog opened by
// the window's message, the duplicate-device dialog the login reply fills, the server's reason for a
// refused login, the forced pass-phrase change the login event asks the window for, and the
// administrator's messages that stand before the login dialog and come after the login.

#include "BoxAnswerer.h"
#include "WindowAgainstServer.h"

#include "console_window/WindowHelp.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ServerRecords.h"
#include "dialogs/DialogsHost.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PassphraseChangeForm.h"
#include "dialogs/SerialCallForm.h"
#include "session/environment/LocalEnvironment.h"

#include "BuildFolders.h"
#include "support/TestScreens.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using windowtest::ModalOf;
using windowtest::TBoxAnswerer;
using windowtest::TDriver;
using WindowLoginDialogs = windowtest::WindowAgainstServer;

// The extension is configured on two phones: the login request is answered with both instead of a reply,
// the operator picks one and the login goes on with it.
TEST_F(WindowLoginDialogs, DuplicateDeviceRowsAndTheOperatorsChoiceContinueTheLogin) {
    const auto phone = [](const char* mac, const char* description, int line) {
        return QJsonObject{{"kind", "macAddressInfo"},
                           {"macAddress", mac},
                           {"directoryNumber", "2001"},
                           {"deviceDesc", description},
                           {"lineIndex", line}};
    };
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 3}, {"fault", "silence"}, {"once", true}}};
    Scenario["events"] =
        QJsonArray{QJsonObject{{"after", 3},
                               {"once", true},
                               {"send", QJsonArray{QJsonObject{{"kind", "configurationStart"}},
                                                   phone("SEP00AABBCCDDEE", "Back office", 2),
                                                   phone("SEP001122334455", "Reception phone", 1),
                                                   QJsonObject{{"kind", "configurationEnd"}}}}}};
    ASSERT_NO_FATAL_FAILURE(Start(false));

    bool typed = false;
    QStringList rows;
    QString shownDescription;
    const TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Secret-1"));
            return;
        }
        auto* devices = dynamic_cast<TMACAddressDetailsForm*>(Session->Form(cfMACAddressDetailsForm, false));
        if (!devices || !devices->isVisible() || !rows.isEmpty()) return;
        for (int32_t index = 0; index < devices->DeviceCount(); ++index)
            rows << devices->Row(index)->MACAddress;
        shownDescription = devices->DetailEdit(1)->text();
        devices->OKButton()->click();
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return LoggedIn() && !G_LoginForm; })) << Log();
    EXPECT_EQ(rows, QStringList({"SEP001122334455", "SEP00AABBCCDDEE"})) << "in line order";
    EXPECT_EQ(shownDescription, "Reception phone");
    EXPECT_EQ(Session->Core()->Agent()->MACAddress(), "SEP001122334455");
}

// Which of the main window and the login dialog was raised last: without a window manager that is the
// one on top.
class TLastRaised final : public QObject {
public:
    explicit TLastRaised(QWidget& window) : FWindow(window) { qApp->installEventFilter(this); }
    ~TLastRaised() override { qApp->removeEventFilter(this); }
    TLastRaised(const TLastRaised&) = delete;
    TLastRaised& operator=(const TLastRaised&) = delete;
    QObject* Last = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ZOrderChange && (watched == &FWindow || watched == G_LoginForm))
            Last = watched;
        return false;
    }

private:
    QWidget& FWindow;
};

TEST_F(WindowLoginDialogs, RefusedLoginShowsTheServersReasonAndGivesTheDialogBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TBoxAnswerer boxes(QMessageBox::Ok);
    TLastRaised raised(Session->Window());
    bool typed = false;
    bool givenBack = false;
    const TDriver driver([&] {
        auto* login = G_LoginForm;
        if (!login || !login->isVisible()) return;
        if (!typed) {
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Wrong-1"));
            return;
        }
        if (boxes.Texts.isEmpty() || !login->LoginButton()->isEnabled()) return;
        givenBack = true;
        EXPECT_EQ(raised.Last, login) << "the box that brought the window up left the dialog behind it";
        EXPECT_TRUE(login->PasswordEdit()->text().isEmpty());
        EXPECT_EQ(login->LoginNameEdit()->text(), "operator1");
        EXPECT_EQ(login->focusWidget(), login->PasswordEdit()) << "the emptied pass phrase takes the focus";
        EXPECT_TRUE(Session->Window().LoggedOutPanelShown()) << "the panels wait under the cover";
        login->reject();
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return givenBack && !G_LoginForm; })) << Log();
    const QString reason = TCTServerEvents::GetFailReason(ICDEC_INVALIDPASSWORD).trimmed();
    ASSERT_FALSE(reason.isEmpty());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(reason)) << boxes.Texts[0].toStdString();
    EXPECT_FALSE(LoggedIn());

    // The right pass phrase next time brings every panel of the layout back; the role of the scenario gives
    // no call park.
    ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
    TConsoleWindow& window = Session->Window();
    EXPECT_TRUE(platform::pumpUntil([&] { return !window.LoggedOutPanelShown(); }, windowtest::kStepWaitMs));
    for (const char* panel : {"ActiveCallsToolbarPanel", "CallsAreaBasePanel", "HoldQueueListPanel"})
        EXPECT_TRUE(window.Part(QString::fromLatin1(panel))->isVisibleTo(&window)) << panel;
    EXPECT_FALSE(window.Part(QStringLiteral("ParkDevicesPanel"))->isVisibleTo(&window));
    // The directories show exactly when the operator's role has the directory.
    EXPECT_EQ(window.Part(QStringLiteral("PanelDirectories"))->isVisibleTo(&window),
              bool(G_LocalEnvironment->DirectoryAvailable));
    // The queues panel shows exactly when the operator's role has the queue list.
    EXPECT_EQ(window.Part(QStringLiteral("QueueListPanel"))->isVisibleTo(&window),
              bool(G_LocalEnvironment->QueueListAvailable));
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(QStringLiteral("login-after-wrong-password.png")), "PNG");
}

// The server reset the operator's pass phrase: the login event asks the window for the change dialog,
// forced; the change it takes lets the interrupted login go on.
TEST_F(WindowLoginDialogs, ForcedPassphraseChangeOpensTheChangeDialogAndTheLoginGoesOn) {
    QJsonArray users = Scenario["users"].toArray();
    QJsonObject user = users[0].toObject();
    QJsonObject reply = user["reply"].toObject();
    reply["reset"] = true;
    user["reply"] = reply;
    users[0] = user;
    Scenario["users"] = users;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TBoxAnswerer boxes(QMessageBox::Ok);
    bool typed = false;
    int changeDialogs = 0;
    bool forced = false;
    const TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Secret-1"));
            return;
        }
        auto* change = ModalOf<TPassphraseChangeForm>();
        if (!change || change->Waiting() || change->OldPassphraseEdit()->text() == "Secret-1") return;
        ++changeDialogs;
        forced = change->Forced();
        change->OldPassphraseEdit()->setText(QStringLiteral("Secret-1"));
        change->NewPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        change->ConfirmPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        change->ChangePassphraseButton()->click();
    });
    AskForTheLoginWindow();
    // The agent counts as logged in from the reply on; the change dialog follows it.
    ASSERT_TRUE(cttest::WaitFor([&] {
        return changeDialogs > 0 && LoggedIn() && !G_PassphraseChangeForm && !G_LoginForm;
    })) << Log();
    EXPECT_EQ(changeDialogs, 1);
    EXPECT_TRUE(forced);
    EXPECT_TRUE(boxes.Texts.contains(QStringLiteral("Your passphrase has been changed.")))
        << boxes.Texts.join('|').toStdString();
    EXPECT_EQ(Server->Scenario().FindUser(QStringLiteral("operator1"))->Password, "New-Phrase-22");
}

// The forced change dialog is up when the session ends under it (the server logs the operator out, the
// connection is lost), with the operator still typing or with the change sent and unanswered: the dialog
// goes without asking whether to cancel the change, sends no logout of its own, and leaves no hourglass.
struct TChangeDialogEnd {
    const char* Name;
    bool ServerLogsOut; // otherwise the connection is lost
    bool ChangeSent;    // the change is sent and the server does not answer it
};
void PrintTo(const TChangeDialogEnd& end, std::ostream* out) {
    *out << end.Name;
}

class ForcedChangeAtSessionEnd : public windowtest::WindowAgainstServer,
                                 public ::testing::WithParamInterface<TChangeDialogEnd> {};

TEST_P(ForcedChangeAtSessionEnd, TheDialogGoesWithoutAskingAndSendsNothing) {
    const TChangeDialogEnd& c = GetParam();
    QJsonArray users = Scenario["users"].toArray();
    QJsonObject user = users[0].toObject();
    QJsonObject reply = user["reply"].toObject();
    reply["reset"] = true;
    user["reply"] = reply;
    users[0] = user;
    Scenario["users"] = users;
    // The server leaves the change request unanswered.
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 5}, {"fault", "silence"}}};
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TBoxAnswerer boxes(QMessageBox::Yes);
    bool typed = false, sent = false, ended = false;
    size_t logouts = 0;
    const TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Secret-1"));
            return;
        }
        auto* change = ModalOf<TPassphraseChangeForm>();
        if (!change || ended) return;
        if (c.ChangeSent && !sent) {
            sent = true;
            change->OldPassphraseEdit()->setText(QStringLiteral("Secret-1"));
            change->NewPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
            change->ConfirmPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
            // Pressed outside the driver's step, which the wait for the answer would hold up.
            QTimer::singleShot(0, change, [change] { change->ChangePassphraseButton()->click(); });
            return;
        }
        if (c.ChangeSent && !change->Waiting()) return;
        ended = true;
        testsupport::SaveTestScreen(*change, testsupport::BuildPath("test-screens"),
                                    QStringLiteral("passphrase-session-end-") + QLatin1String(c.Name));
        if (c.ServerLogsOut) {
            // As the server's own logout does: the operator is out, and then told so.
            ctsim::TCtSimSession* session = Server->LastSession();
            logouts = Received(4);
            session->LoggedIn = false;
            session->User = nullptr;
            session->SendKinds(QJsonArray{QJsonObject{{"kind", "logoutReply"}}}, 0);
        } else {
            Server->Stop();
        }
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return ended && !LoggedIn() && !G_PassphraseChangeForm; })) << Log();
    EXPECT_EQ(boxes.Texts, QStringList()) << "nothing is asked";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no hourglass is left";
    if (c.ServerLogsOut) {
        EXPECT_EQ(Received(4), logouts) << "the console sends no logout of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ForcedChangeAtSessionEnd,
    ::testing::Values(TChangeDialogEnd{"LoggedOutWhileTyping", true, false},
                      TChangeDialogEnd{"ConnectionLostWhileTyping", false, false},
                      TChangeDialogEnd{"LoggedOutWhileTheChangeIsSent", true, true},
                      TChangeDialogEnd{"ConnectionLostWhileTheChangeIsSent", false, true}),
    [](const ::testing::TestParamInfo<TChangeDialogEnd>& info) { return std::string(info.param.Name); });

// The administrator's message comes before the login dialog: declined, no dialog; accepted, the dialog.
TEST_F(WindowLoginDialogs, AdministratorMessageStandsBeforeTheLoginDialog) {
    QJsonObject configuration = Scenario["configuration"].toObject();
    configuration["environmentProperty"] = QJsonArray{QJsonObject{{"propertyUnique", "CMA000001"},
                                                                  {"propertyName", "English"},
                                                                  {"propertyData", "Authorised users only."},
                                                                  {"propertyKind", "CMABL"}}};
    Scenario["configuration"] = configuration;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage);
    G_LocalEnvironment->AdministratorMessage->RequestText();
    const TConsoleCoreDialogsHost host(*Session->Core());
    ASSERT_TRUE(cttest::WaitFor([&] { return !host.BeforeLoginText().isEmpty(); })) << Log();

    for (const bool accept : {false, true}) {
        QString shown;
        bool loginSeen = false;
        bool loginVisibleUnderTheMessage = false;
        const TDriver driver([&] {
            if (auto* message = ModalOf<TCMATextForm>(); message && shown.isEmpty()) {
                shown = message->MessageMemo()->toPlainText();
                loginVisibleUnderTheMessage = G_LoginForm && G_LoginForm->isVisible();
                (accept ? message->AcceptButton() : message->DeclineButton())->click();
                return;
            }
            if (auto* login = ModalOf<TLoginForm>()) {
                loginSeen = true;
                login->reject();
            }
        });
        AskForTheLoginWindow();
        ASSERT_TRUE(cttest::WaitFor([&] { return !shown.isEmpty() && !G_LoginForm; })) << accept;
        EXPECT_EQ(shown, "Authorised users only.");
        EXPECT_FALSE(loginVisibleUnderTheMessage);
        EXPECT_EQ(loginSeen, accept);
    }
    EXPECT_FALSE(LoggedIn());
}

// The administrator's message after the login shows once the operator is in, in the message form the window
// keeps; accepted, the operator works on.
TEST_F(WindowLoginDialogs, AdministratorMessageAfterTheLoginShowsOnceTheOperatorIsIn) {
    QJsonObject configuration = Scenario["configuration"].toObject();
    configuration["environmentProperty"] =
        QJsonArray{QJsonObject{{"propertyUnique", "CMA000002"},
                               {"propertyName", "English"},
                               {"propertyData", "Calls are recorded for training."},
                               {"propertyKind", "CMAAL"}}};
    Scenario["configuration"] = configuration;
    // The server confirms the login request before its reply: the confirmation brings the message.
    Scenario["confirmLogin"] = true;
    ASSERT_NO_FATAL_FAILURE(Start(true));

    bool typed = false;
    QString shown;
    QString caption;
    bool loggedInUnderTheMessage = false;
    const TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            typed = true;
            TypeAndLogin(*login, QStringLiteral("Secret-1"));
            return;
        }
        auto* message = ModalOf<TCMATextForm>();
        if (!message || !shown.isEmpty()) return;
        shown = message->MessageMemo()->toPlainText();
        caption = message->windowTitle();
        loggedInUnderTheMessage = LoggedIn();
        const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
        QDir().mkpath(folder);
        message->grab().save(QDir(folder).filePath(QStringLiteral("login-administrator-message.png")), "PNG");
        message->AcceptButton()->click();
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return !shown.isEmpty() && !ModalOf<TCMATextForm>(); })) << Log();
    EXPECT_EQ(shown, "Calls are recorded for training.");
    EXPECT_EQ(caption, "Message from the Administrator");
    EXPECT_TRUE(loggedInUnderTheMessage);
    EXPECT_TRUE(LoggedIn());
}

} // namespace

// The Help buttons of the dialogs open the window's help at the dialog's context: the login dialog's
// before the login, the serial call's and the hold notes' (hold, park) once the operator is in.
TEST_F(WindowLoginDialogs, EachDialogsHelpButtonOpensItsHelpContext) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    std::vector<uintptr_t> contexts;
    Session->Help().SetViewer([&](const QString&, const THtmlHelpRequest& request) {
        EXPECT_EQ(request.Command, HH_HELP_CONTEXT);
        contexts.push_back(request.Data);
    });
    bool typed = false;
    const TDriver driver([&] {
        if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
            typed = true;
            login->findChild<QPushButton*>(QStringLiteral("HelpBtn"))->click();
            TypeAndLogin(*login, QStringLiteral("Secret-1"));
        }
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return LoggedIn() && !G_LoginForm; })) << Log();
    EXPECT_EQ(contexts, std::vector<uintptr_t>{73});

    struct TRow {
        const char* Name;
        std::function<QDialog*()> Make;
        const char* Button;
        uintptr_t Context;
    };
    QWidget* window = &Session->Window();
    const TRow rows[] = {
        {"serial call", [&] { return new TSerialCallForm(window); }, "HelpButton", 56},
        {"hold notes",
         [&] {
             auto* form = new THoldForm(window);
             form->SetEnvironment("2102", "Farid Dubois", hnaHold, QString());
             return form;
         },
         "helpbtn", 75},
        {"park with notes",
         [&] {
             auto* form = new THoldForm(window);
             form->SetEnvironment("2102", "Farid Dubois", hnaPark, QString());
             return form;
         },
         "helpbtn", 85},
    };
    for (const TRow& row : rows) {
        contexts.clear();
        std::unique_ptr<QDialog> dialog(row.Make());
        auto* help = dialog->findChild<QPushButton*>(QString::fromLatin1(row.Button));
        ASSERT_NE(help, nullptr) << row.Name;
        help->click();
        EXPECT_EQ(contexts, std::vector<uintptr_t>{row.Context}) << row.Name;
    }
}
