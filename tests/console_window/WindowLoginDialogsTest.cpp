// The login's dialogs as the window runs them against the simulated CT server: the login dialog opened by
// the window's message, the duplicate-device dialog the login reply fills, the server's reason for a
// refused login, the forced pass-phrase change the login event asks the window for, and the
// administrator's message that stands before the login dialog.

#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"

#include "BoxAnswerer.h"
#include "TestSupport.h"
#include "core/ServiceRegistry.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/CtSimSupport.h"
#include "ct_client/ServerRecords.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/DialogsHost.h"
#include "dialogs/LoginForm.h"
#include "dialogs/PassphraseChangeForm.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using windowtest::TBoxAnswerer;

// Runs one step whenever the event loop is idle, until the test ends; the steps act on the dialog that is
// up at the time.
class TDriver {
public:
    explicit TDriver(std::function<void()> step) {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, std::move(step));
        FTimer.start();
    }

private:
    QTimer FTimer;
};

template <class T> T* ModalOf() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

class WindowLoginDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (cttest::BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<cttest::CryptoLibraryScope>(cttest::BuiltCryptoLibrary());
        Scenario = cttest::BasicScenario();
    }
    void TearDown() override {
        Session.reset();
        Qelcfg.reset();
        QelStartupCfg.reset();
        GP_StopTraceLog();
        Server.reset();
        FLibrary.reset();
    }

    // The server on the scenario, a profile naming it, and the window's session started and connected.
    void Start(bool useExistingDevice) {
        cttest::StartSimServer(Scenario, Server, SimLog);
        ASSERT_FALSE(HasFatalFailure());
        const QString allUsers = FProfile.AllUsers() + "/Quorvel/Tesmara";
        const QString user = FProfile.AppData() + "/Quorvel/Tesmara";
        ASSERT_TRUE(QDir().mkpath(allUsers));
        ASSERT_TRUE(QDir().mkpath(user));
        testsupport::WriteFile(
            allUsers + "/Qel.config",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                           "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"%1\" "
                           "DataIntegrityCheck=\"false\" HandShakeProcessing=\"true\"/>"
                           "</Operator></Fenmoor>\n")
                .arg(Server->Port(size_t(0)))
                .toUtf8());
        testsupport::WriteFile(
            user + "/Qel_Startup.config",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                           "<Preferences LastConnectedServer=\"127.0.0.1\" UserExt=\"2001\" "
                           "UseExistingLoginDeviceDetails=\"%1\" "
                           "DeviceMACAddress=\"SEP001122334455\" DeviceLineNumber=\"1\"/>"
                           "</Operator></Fenmoor>\n")
                .arg(useExistingDevice ? "true" : "false")
                .toUtf8());
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
        Session = std::make_unique<TConsoleWindowSession>(&FLauncher);
        ASSERT_EQ(Session->Initialize_App(), irStarted);
        ASSERT_TRUE(cttest::WaitFor([&] { return Connections().ServerStates.Has(ssAllowLogin); }))
            << SimLog.join('\n').toStdString();
    }

    TServerConnections& Connections() { return Session->Core()->ServerConnections(); }
    bool LoggedIn() const { return Session->Core()->Agent() && Session->Core()->Agent()->LoggedIn(); }
    void AskForTheLoginWindow() {
        GP_PostWindowMessage(&Session->Window(), TConsoleWindowMessage::DisplayLoginWindow);
    }
    // Types the operator's details into the login dialog and presses Login.
    static void TypeAndLogin(TLoginForm& form, const QString& password) {
        form.LoginNameEdit()->setText(QStringLiteral("operator1"));
        form.PasswordEdit()->setText(password);
        if (form.ExtensionEdit()->isEnabled()) form.ExtensionEdit()->setText(QStringLiteral("2001"));
        form.LoginButton()->click();
    }
    std::string Log() const { return SimLog.join('\n').toStdString(); }

    QJsonObject Scenario;
    QStringList SimLog;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<TConsoleWindowSession> Session;

private:
    testsupport::SandboxedProfile FProfile;
    std::unique_ptr<cttest::CryptoLibraryScope> FLibrary;
    TLoginDialogLauncher FLauncher;
    TCMAMessageFactory FMessageFactory;
    TDialogReplies FReplies;
    TScopedService<IAdministratorMessageFactory> FMessageFactoryService{&FMessageFactory};
    TScopedService<IReplyDialogs> FRepliesService{&FReplies};
};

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

TEST_F(WindowLoginDialogs, RefusedLoginShowsTheServersReasonAndGivesTheDialogBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    TBoxAnswerer boxes(QMessageBox::Ok);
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
        EXPECT_TRUE(login->PasswordEdit()->text().isEmpty());
        EXPECT_EQ(login->LoginNameEdit()->text(), "operator1");
        login->reject();
    });
    AskForTheLoginWindow();
    ASSERT_TRUE(cttest::WaitFor([&] { return givenBack && !G_LoginForm; })) << Log();
    const QString reason = TCTServerEvents::GetFailReason(ICDEC_INVALIDPASSWORD).trimmed();
    ASSERT_FALSE(reason.isEmpty());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains(reason)) << boxes.Texts[0].toStdString();
    EXPECT_FALSE(LoggedIn());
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

} // namespace
