// The login window driving the console core against the simulated CT server: the operator types into the
// dialog and presses Login, the server answers. A regular login with and without the remembered device,
// a refusal that shows the server's reason, a forced pass-phrase change (a refusal by the server's rules,
// then a change it takes, which continues the login), and the administrator's message before the window.

#include "DialogsTestSupport.h"

#include "ct_client/CtSimSupport.h"

#include "console_app/TextConsoleUI.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/LoginForm.h"
#include "dialogs/PassphraseChangeForm.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBUserPreferences.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

using dialogstest::DialogTest;

// The text form of the UI port with the dialogs the session reaches through it: the login window and the
// duplicate-device dialog by name, and the pass-phrase dialog opened by the main window's message.
class DialogConsoleUI final : public TTextConsoleUI {
public:
    // The host is kept by reference and must outlive this object, which is why the fixture resets
    // UI before Host.
    DialogConsoleUI(std::FILE* out, IDialogsHost& host) : TTextConsoleUI(out), FHost(host) {}

    using TTextConsoleUI::Form;
    // The login window is whatever G_LoginForm points to, and create has no effect on it. The
    // device dialog is built on the first call with create set and then reused; until then the
    // answer is null, as it is for other forms.
    IConsoleForm* Form(TConsoleForm form, bool create) override {
        if (form == cfLoginForm) return G_LoginForm;
        if (form != cfMACAddressDetailsForm) return nullptr;
        if (!FDevices && create) FDevices = std::make_unique<TMACAddressDetailsForm>(FHost);
        return FDevices.get();
    }
    using TTextConsoleUI::PostToMainWindow;
    // Only the pass-phrase message is handled here; the rest goes on to the text console.
    void PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg != TMainWindowMessage::PassphraseChange)
            return TTextConsoleUI::PostToMainWindow(msg, wParam, lParam);
        // Queued, so the poster returns at once and the dialog runs later from the event loop. The
        // parameters are copied because the caller's are gone by then, and this object must still
        // exist when the call runs.
        QMetaObject::invokeMethod(
            qApp,
            [this, wParam, lParam] {
                TPassphraseChangeForm form(FHost);
                form.SetEnvironment(wParam == 1, lParam == 1);
                // Started before exec(), so the steps run inside the dialog's own modal loop. With
                // the form as context, the timer dies with it.
                if (PassphraseSteps) QTimer::singleShot(0, &form, [this, &form] { PassphraseSteps(form); });
                // Counted on opening, so a count of 1 does not yet mean that the dialog has
                // closed.
                ++PassphraseDialogs;
                form.exec();
            },
            Qt::QueuedConnection);
    }
    using TTextConsoleUI::MessageDialog;
    int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) override {
        // Recorded before the base class handles it, so tests can check the wording of what the
        // operator was told.
        Dialogs << text;
        return TTextConsoleUI::MessageDialog(text, type, buttons);
    }
    using TTextConsoleUI::AutoMsgBox;
    void AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) override {
        Dialogs << text;
        TTextConsoleUI::AutoMsgBox(text, option, kind, text2);
    }

    // Called with the open pass-phrase dialog. The function has to close it, since exec() blocks
    // until then.
    std::function<void(TPassphraseChangeForm&)> PassphraseSteps;
    int PassphraseDialogs = 0;
    // Texts from MessageDialog and AutoMsgBox in the order they came; the second text of
    // AutoMsgBox is not recorded.
    QStringList Dialogs;

private:
    IDialogsHost& FHost;
    std::unique_ptr<TMACAddressDetailsForm> FDevices;
};

// Runs the real console core against the simulated server. A test first adjusts Scenario, then
// calls Start(), which builds server, core, host and UI, and then works the login window. SetUp()
// only prepares what Start() relies on, and TearDown() has to cope with a test that never got that
// far.
class LoginAgainstServer : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A skip leaves SetUp() here, yet GoogleTest still calls TearDown(), so the members below
        // may be unset there.
        if (cttest::BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<cttest::CryptoLibraryScope>(cttest::BuiltCryptoLibrary());
        Scenario = cttest::BasicScenario();
        // Any phone of the extension will do unless a test names the device.
        QJsonArray devices = Scenario["devices"].toArray();
        // Qt's JSON getters return copies, so the changed device goes back into the array and the
        // array back into the scenario.
        QJsonObject device = devices[0].toObject();
        device.remove("macAddress");
        devices[0] = device;
        Scenario["devices"] = devices;
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        // Both services are members of the fixture registered by address, so TearDown()
        // unregisters them before they are destroyed.
        GP_RegisterService<IAdministratorMessageFactory>(&FMessageFactory);
        GP_RegisterService<IReplyDialogs>(&FReplies);
    }
    void TearDown() override {
        if (Core) {
            // The core must not keep a pointer to a login window while it shuts down.
            Core->ServerConnections().LoginWindow = nullptr;
            Core->UnInitialize_App();
        }
        // The binding's function dereferences Core, so it goes before the core does.
        AgentBinding.reset();
        Core.reset();
        GP_InstallMsgBoxThread(false);
        // The handler forwards to UI, so it is removed before UI is destroyed.
        GP_SetAutoMsgBox(nullptr);
        UI.reset();
        Host.reset();
        Server.reset();
        GP_RegisterService<IReplyDialogs>(nullptr);
        GP_RegisterService<IAdministratorMessageFactory>(nullptr);
        G_DBUserPreferences.reset();
        FLibrary.reset();
        // Closed after UI, which was given this stream for its output. It is null if Start() was
        // not reached.
        if (FOut) std::fclose(FOut);
        DialogTest::TearDown();
    }

    // The server on the scenario, the console core connected to it with the dialogs' UI port.
    void Start() {
        cttest::StartSimServer(Scenario, Server, SimLog);
        // An ASSERT inside a helper returns only from that helper, so its failure has to be
        // checked here. Tests wrap Start() in ASSERT_NO_FATAL_FAILURE for the same reason.
        ASSERT_FALSE(HasFatalFailure());
        Qelcfg->ServerName = QStringLiteral("127.0.0.1");
        // The port is read from the running server, so the server has to be started first.
        Qelcfg->ServerPortNo = Server->Port(size_t(0));
        Qelcfg->HandShakeProcessing = true;
        // Taken from the scenario the server runs on, so both ends agree on checksums; a scenario
        // without the key means off.
        Qelcfg->DataIntegrityCheck = Scenario.value("checksum").toBool();
        FOut = std::tmpfile();
        ASSERT_NE(FOut, nullptr);
        Core = std::make_unique<TConsoleCore>();
        Host = std::make_unique<TConsoleCoreDialogsHost>(*Core);
        UI = std::make_unique<DialogConsoleUI>(FOut, *Host);
        // Installed before the core is initialized, so automatic message boxes raised from then on
        // reach UI and its record.
        GP_SetAutoMsgBox([this](const QString& text, uint16_t option, int32_t kind, const QString& text2) {
            UI->AutoMsgBox(text, option, kind, text2);
        });
        GP_InstallMsgBoxThread(true);
        // The agent is looked up at each call rather than stored, because it may not exist yet.
        AgentBinding.emplace([this] { return Core->Agent(); });
        ASSERT_TRUE(Core->Initialize_App());
        // Being connected is not enough: the login window is used only after the server state
        // allows a login.
        ASSERT_TRUE(cttest::WaitFor([&] { return Core->ServerConnections().ServerStates.Has(ssAllowLogin); }))
            << SimLog.join('\n').toStdString();
    }
    // False as well while the core has no agent.
    bool LoggedIn() const { return Core->Agent() && Core->Agent()->LoggedIn(); }

    // The login window as the main window opens it; typing runs inside its modal loop.
    int LoginThroughTheDialog(const QString& password, std::function<void(TLoginForm&)> afterLogin = {}) {
        TLoginForm form(*Host);
        // The core gets a pointer to a form on this stack frame, so it is cleared again before the
        // function returns.
        Core->ServerConnections().LoginWindow = &form;
        form.SetEnvironment();
        // ShowModal() blocks, so the typing is queued first and runs once its loop turns.
        // Capturing locals by reference is fine because they live until ShowModal() returns.
        QTimer::singleShot(0, &form, [&] {
            form.LoginNameEdit()->setText(QStringLiteral("operator1"));
            form.PasswordEdit()->setText(password);
            // The extension is typed only if the remembered device is not in use; otherwise it
            // comes from the stored settings.
            if (!form.ExistingDeviceDetailsCheckBox()->isChecked())
                form.ExtensionEdit()->setText(QStringLiteral("2001"));
            QTest::mouseClick(form.LoginButton(), Qt::LeftButton);
            // Runs right after the click, when the server's answer may still be on its way, so the
            // callback has to wait for what it checks.
            if (afterLogin) afterLogin(form);
        });
        // A login that never ends fails the test instead of hanging it.
        QTimer::singleShot(cttest::SimWaitMs, &form, [&] {
            ADD_FAILURE() << "the login window was not closed\n" << SimLog.join('\n').toStdString();
            // Bound to the form, so the timer is dropped when the login ends in time and the form
            // is destroyed.
            form.done(QDialog::Rejected);
        });
        const int result = form.ShowModal();
        Core->ServerConnections().LoginWindow = nullptr;
        return result;
    }

    // The server gets this in Start(), so changes belong before that call.
    QJsonObject Scenario;
    QStringList SimLog;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<TConsoleCore> Core;
    std::unique_ptr<TConsoleCoreDialogsHost> Host;
    std::unique_ptr<DialogConsoleUI> UI;
    std::optional<TAgentEnvironmentBinding> AgentBinding;

private:
    std::unique_ptr<cttest::CryptoLibraryScope> FLibrary;
    TCMAMessageFactory FMessageFactory;
    TDialogReplies FReplies;
    std::FILE* FOut = nullptr;
};

TEST_F(LoginAgainstServer, RegularLoginWithAndWithoutTheRememberedDevice) {
    for (const bool existing : {false, true}) {
        // Set again in each pass, so nothing the first login stored carries over into the second.
        QelStartupCfg->UserExt = QStringLiteral("2001");
        QelStartupCfg->DeviceMACAddress = QStringLiteral("SEP001122334455");
        QelStartupCfg->DeviceLineNumber = 1;
        QelStartupCfg->UseExistingLoginDeviceDetails = existing;
        // The remembered device is the one the server knows for the extension.
        if (existing) Scenario = cttest::BasicScenario();
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(LoginThroughTheDialog(QStringLiteral("Secret-1")), QDialog::Accepted) << existing;
        ASSERT_TRUE(cttest::WaitFor([&] { return LoggedIn(); })) << SimLog.join('\n').toStdString();
        EXPECT_EQ(Core->Agent()->Extension(), "2001");
        // Without the check box the stored MAC address must not be used, even though it is set
        // above: the agent ends up with none.
        EXPECT_EQ(Core->Agent()->MACAddress(), existing ? "SEP001122334455" : "");
        Core->ServerConnections().LoginWindow = nullptr;
        // Start() builds everything anew, so this pass is taken down here in the order TearDown()
        // uses. After the last pass Core is null and TearDown() skips its shutdown.
        Core->UnInitialize_App();
        AgentBinding.reset();
        Core.reset();
        GP_InstallMsgBoxThread(false);
        UI.reset();
        Host.reset();
        Server.reset();
        // Failure messages of the next pass then show only its own log.
        SimLog.clear();
    }
}

TEST_F(LoginAgainstServer, RefusedLoginShowsTheServersReasonAndGivesTheDialogBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // An ASSERT in the callback leaves only the callback, so this flag proves that its steps ran
    // to the end.
    bool checked = false;
    const int result = LoginThroughTheDialog(QStringLiteral("Wrong-1"), [&](TLoginForm& form) {
        // The button is off while the login is pending, which prevents a second request.
        EXPECT_FALSE(form.LoginButton()->isEnabled());
        // Both conditions are needed: the message has been recorded and the dialog has been given
        // back to the operator.
        ASSERT_TRUE(cttest::WaitFor([&] {
            return !UI->Dialogs.isEmpty() && form.LoginButton()->isEnabled();
        })) << SimLog.join('\n').toStdString();
        const QString reason = TCTServerEvents::GetFailReason(ICDEC_INVALIDPASSWORD).trimmed();
        // Every string contains the empty one, so an empty reason would make the next check pass
        // for nothing.
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_TRUE(UI->Dialogs.last().contains(reason)) << UI->Dialogs.last().toStdString();
        // The pass phrase is gone from the edit; the name and extension stay for another try.
        EXPECT_TRUE(form.PasswordEdit()->text().isEmpty());
        EXPECT_EQ(form.LoginNameEdit()->text(), "operator1");
        EXPECT_TRUE(form.isVisible());
        SaveScreen(form, QStringLiteral("login-refused"));
        checked = true;
        // A refused login leaves the window open, so the test closes it to end the modal loop.
        form.reject();
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(LoggedIn());
}

TEST_F(LoginAgainstServer, ForcedPassphraseChangeRefusedByTheRulesThenTakenContinuesTheLogin) {
    QJsonArray users = Scenario["users"].toArray();
    QJsonObject user = users[0].toObject();
    QJsonObject reply = user["reply"].toObject();
    // Makes the server answer this user's login with a demand to change the pass phrase.
    reply["reset"] = true;
    user["reply"] = reply;
    users[0] = user;
    Scenario["users"] = users;
    // The first change is refused: invalid length, needs numbers.
    Scenario["faults"] =
        QJsonArray{QJsonObject{{"on", 5}, {"fault", "refuse"}, {"reason", 0x2200}, {"once", true}}};
    ASSERT_NO_FATAL_FAILURE(Start());
    int attempts = 0;
    // Set after Start(), which creates UI, and before the login that triggers the dialog.
    UI->PassphraseSteps = [&](TPassphraseChangeForm& form) {
        // Whatever fails below, the dialog ends.
        const std::shared_ptr<void> close(nullptr, [&](void*) {
            if (form.isVisible()) form.done(QDialog::Rejected);
        });
        EXPECT_TRUE(form.Forced());
        EXPECT_FALSE(form.WarningMsgPanel()->isHidden());
        form.OldPassphraseEdit()->setText(QStringLiteral("Secret-1"));
        form.NewPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        form.ConfirmPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        ++attempts;
        QTest::mouseClick(form.ChangePassphraseButton(), Qt::LeftButton);
        // Checked without waiting: the refusal must have been handled by the time the click
        // returns, with the dialog still open.
        ASSERT_TRUE(form.isVisible());
        ASSERT_GE(UI->Dialogs.size(), 1) << SimLog.join('\n').toStdString();
        EXPECT_EQ(UI->Dialogs.last(), "Unable to change you passphrase." + strDUE_TO_REASON +
                                          "Your passphrase is an invalid length and needs to contain the "
                                          "following:\r\n\tNumeric characters");
        EXPECT_EQ(form.focusWidget(), form.NewPassphraseEdit());
        SaveScreen(form, QStringLiteral("passphrase-change-refused"));
        // All three fields are filled again for the second try. The same new phrase is now
        // accepted because the scenario's refusal applies only once.
        form.OldPassphraseEdit()->setText(QStringLiteral("Secret-1"));
        form.NewPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        form.ConfirmPassphraseEdit()->setText(QStringLiteral("New-Phrase-22"));
        ++attempts;
        QTest::mouseClick(form.ChangePassphraseButton(), Qt::LeftButton);
        EXPECT_EQ(UI->Dialogs.last(), "Your passphrase has been changed.");
    };
    EXPECT_EQ(LoginThroughTheDialog(QStringLiteral("Secret-1")), QDialog::Accepted);
    // The dialog runs from a queued call, so it may outlast the login window. Waiting for one
    // opening, two attempts and a null G_PassphraseChangeForm makes sure it is really gone.
    ASSERT_TRUE(cttest::WaitFor([&] {
        return UI->PassphraseDialogs == 1 && attempts == 2 && !G_PassphraseChangeForm;
    })) << SimLog.join('\n').toStdString();
    // Read from the server's own user record, which shows that the change arrived there and was
    // not merely reported as done.
    EXPECT_EQ(Server->Scenario().FindUser(QStringLiteral("operator1"))->Password, "New-Phrase-22");
    // The interrupted login went on: the remembered extension was stored by the continuation.
    ASSERT_TRUE(
        cttest::WaitFor([&] { return QelStartupCfg->UserExt == QLatin1String("2001") && LoggedIn(); }));
}

TEST_F(LoginAgainstServer, AdministratorMessageBeforeTheWindowBlocksUntilAccepted) {
    QJsonObject configuration = Scenario["configuration"].toObject();
    configuration["environmentProperty"] = QJsonArray{QJsonObject{{"propertyUnique", "CMA000001"},
                                                                  {"propertyName", "English"},
                                                                  {"propertyData", "Authorised users only."},
                                                                  {"propertyKind", "CMABL"}}};
    Scenario["configuration"] = configuration;
    ASSERT_NO_FATAL_FAILURE(Start());
    // The request the connection's upkeep makes once connected (the core does not ask for it yet).
    ASSERT_TRUE(G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage);
    G_LocalEnvironment->AdministratorMessage->RequestText();
    ASSERT_TRUE(cttest::WaitFor([&] { return !Host->BeforeLoginText().isEmpty(); }))
        << SimLog.join('\n').toStdString();
    // The text has gone from the scenario through the server to the dialogs host, which the login
    // form is built on.
    EXPECT_EQ(Host->BeforeLoginText(), "Authorised users only.");
    // Declining comes first, then accepting, each with a fresh login form on the same connection.
    for (const bool accept : {false, true}) {
        TLoginForm form(*Host);
        form.SetEnvironment();
        bool messageShown = false;
        // Fires in the message's modal loop, which ShowModal() enters before it shows the login
        // window.
        QTimer::singleShot(0, [&] {
            auto* message = qobject_cast<TCMATextForm*>(QApplication::activeModalWidget());
            ASSERT_NE(message, nullptr);
            messageShown = true;
            EXPECT_EQ(message->MessageMemo()->toPlainText(), "Authorised users only.");
            EXPECT_FALSE(form.isVisible());
            // Declining ends ShowModal() without the login window having been opened.
            if (!accept) return QTest::mouseClick(message->DeclineButton(), Qt::LeftButton);
            // Queued before the click on Accept, because that leads into the login window's own
            // modal loop; the timer fires there and closes it.
            QTimer::singleShot(0, [&] {
                EXPECT_EQ(QApplication::activeModalWidget(), &form);
                form.reject();
            });
            QTest::mouseClick(message->AcceptButton(), Qt::LeftButton);
        });
        // Rejected in both passes, but for different reasons: first through the declined message,
        // then through reject() on the opened login window.
        EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
        // Without this a pass in which the message never came up could go unnoticed.
        EXPECT_TRUE(messageShown);
        EXPECT_FALSE(LoggedIn());
    }
}

} // namespace
