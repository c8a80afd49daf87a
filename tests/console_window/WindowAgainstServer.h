#pragma once
// The window's session against the simulated CT server: the server on a scenario the test may change
// first, a profile naming it, the session started and connected, and a driver that acts on whichever
// dialog is up while the test waits.

#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"

#include "TestSupport.h"
#include "core/ServiceRegistry.h"
#include "ct_client/CtSimSupport.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/LoginForm.h"
#include "session/core/ConsoleCore.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace windowtest {

// The all-users settings naming the server on 127.0.0.1 and the current user's extension 2001 with its
// remembered phone, used or not.
inline void WriteWindowProfile(const testsupport::SandboxedProfile& profile, uint16_t port,
                               bool useExistingDevice) {
    const QString allUsers = profile.AllUsers() + "/Quorvel/Tesmara";
    const QString user = profile.AppData() + "/Quorvel/Tesmara";
    ASSERT_TRUE(QDir().mkpath(allUsers));
    ASSERT_TRUE(QDir().mkpath(user));
    testsupport::WriteFile(allUsers + "/Qel.config",
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                          "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"%1\" "
                                          "DataIntegrityCheck=\"false\" HandShakeProcessing=\"true\"/>"
                                          "</Operator></Fenmoor>\n")
                               .arg(port)
                               .toUtf8());
    testsupport::WriteFile(user + "/Qel_Startup.config",
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                          "<Preferences LastConnectedServer=\"127.0.0.1\" UserExt=\"2001\" "
                                          "UseExistingLoginDeviceDetails=\"%1\" "
                                          "DeviceMACAddress=\"SEP001122334455\" DeviceLineNumber=\"1\"/>"
                                          "</Operator></Fenmoor>\n")
                               .arg(useExistingDevice ? "true" : "false")
                               .toUtf8());
}

// Runs one step whenever the event loop is idle, until the test ends; the steps act on the dialog that is
// up at the time. A run that stalls inside a dialog's loop fails instead of hanging: after the longest
// wait the dialogs still open are closed, one after the other.
class TDriver {
public:
    explicit TDriver(std::function<void()> step) {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, std::move(step));
        FTimer.start();
        QObject::connect(&FStall, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            ADD_FAILURE() << "a dialog stayed open: " << modal->objectName().toStdString();
            FStall.setInterval(100);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        FStall.start(int(cttest::SimWaitMs));
    }

private:
    QTimer FTimer;
    QTimer FStall;
};

template <class T> T* ModalOf() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

class WindowAgainstServer : public ::testing::Test {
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
        ASSERT_NO_FATAL_FAILURE(WriteWindowProfile(FProfile, Server->Port(size_t(0)), useExistingDevice));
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
    // Logs the scenario's operator in through the login dialog.
    void LogInThroughTheDialog() {
        bool typed = false;
        const TDriver driver([&] {
            if (auto* login = ModalOf<TLoginForm>(); login && !typed) {
                typed = true;
                TypeAndLogin(*login, QStringLiteral("Secret-1"));
            }
        });
        AskForTheLoginWindow();
        ASSERT_TRUE(cttest::WaitFor([&] { return LoggedIn() && !G_LoginForm; })) << Log();
    }
    // How many requests of a record type the server has received.
    size_t Received(uint16_t type) const {
        size_t count = 0;
        if (ctsim::TCtSimSession* session = Server->LastSession())
            for (const QByteArray& record : session->Received())
                count +=
                    record.size() >= 2 && qFromLittleEndian<uint16_t>(record.constData()) == type ? 1 : 0;
        return count;
    }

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

} // namespace windowtest
