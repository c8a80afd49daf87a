#pragma once
// The window against the simulated CT server: the server on one of the tools folder's scenarios, which
// the test may change first, a profile naming it, optionally the window's session started and connected,
// and a driver that acts on whichever dialog is up while the test waits.

#include "BuildFolders.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/LoginDialogLauncher.h"

#include "TestSupport.h"
#include "core/ServiceRegistry.h"
#include "ct_client/CtSimSupport.h"
#include "ctsim/CtSimTestKey.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/LoginForm.h"
#include "session/core/ConsoleCore.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"
#include "tools/ctsim/CtSimServer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace windowtest {

inline constexpr uint64_t kStepWaitMs = 60000;

// The login window as the login steps see it; the dialogs bring the real one.
class TLoginFields final : public ILoginWindow {
public:
    bool Visible() const override { return !Closed; }
    QString LoginName() const override { return QStringLiteral("operator1"); }
    QString Extension() const override { return QStringLiteral("2001"); }
    void EnableFormControls() override { ++Refusals; }
    void CloseWithOK() override { Closed = true; }
    bool Closed = false;
    int Refusals = 0;
};

// The main window the program's entry made, once shown.
inline TConsoleWindow* ShownConsoleWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TConsoleWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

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

// While it lives, a run that stalls inside a dialog's loop (a wait of the test cannot end while a dialog
// nobody answers is up) fails instead of hanging: a dialog that stays up, unhidden, from one look to the
// next, a longest wait apart, is closed, and then the others one after the other. A dialog that merely
// happens to be up at one look (a step inside it on a slow machine) is not taken for a stalled one.
class TStalledDialogCloser : public QObject {
public:
    TStalledDialogCloser() {
        QObject::connect(&FStall, &QTimer::timeout, this, [this] { Look(); });
        FStall.start(int(kStepWaitMs));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FSeen && event->type() == QEvent::Hide) Forget();
        return false;
    }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            Forget();
            return;
        }
        if (!FStalled && modal != FSeen) {
            Forget();
            FSeen = modal;
            modal->installEventFilter(this);
            return;
        }
        FStalled = true;
        Forget();
        const auto* box = qobject_cast<QMessageBox*>(modal);
        ADD_FAILURE() << "a dialog stayed open: " << modal->objectName().toStdString() << " "
                      << modal->windowTitle().toStdString()
                      << (box ? ": " + box->text().toStdString() : std::string());
        FStall.setInterval(100);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    void Forget() {
        if (FSeen) FSeen->removeEventFilter(this);
        FSeen = nullptr;
    }

    QTimer FStall;
    QPointer<QWidget> FSeen;
    bool FStalled = false;
};

// Runs one step whenever the event loop is idle, until the test ends; the steps act on the dialog that is
// up at the time. A stalled dialog is closed (TStalledDialogCloser).
class TDriver {
public:
    explicit TDriver(std::function<void()> step) {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, std::move(step));
        FTimer.start();
    }

private:
    QTimer FTimer;
    TStalledDialogCloser FStall;
};

template <class T> T* ModalOf() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// The demo's operator with the rights and services the window tests were written against: viewing internal
// contacts, presence and callers' names, no community, and no presence service at the CT server. The demo
// itself gives a newcomer every right (the demo walk tries them); the tests that need a right or a service
// grant it. The presence server plays only the last of the states the demo scripts for an address and
// driver: the demo plays a colleague busy and then available at every subscription, and a step that calls
// or pages her could fall between the two and meet the presence warning.
inline void UseTestRights(QJsonObject& scenario) {
    QJsonObject presence = scenario.value("presence").toObject();
    if (presence.contains("states")) {
        const QJsonArray scripted = presence["states"].toArray();
        QJsonArray settled;
        for (qsizetype i = 0; i < scripted.size(); ++i) {
            const QJsonObject state = scripted.at(i).toObject();
            bool superseded = false;
            for (qsizetype later = i + 1; later < scripted.size() && !superseded; ++later)
                superseded = scripted.at(later).toObject().value("address") == state.value("address") &&
                             scripted.at(later).toObject().value("driver") == state.value("driver");
            if (!superseded) settled.append(state);
        }
        presence["states"] = settled;
        scenario["presence"] = presence;
    }
    QJsonArray events = scenario.value("events").toArray();
    for (qsizetype i = 0; i < events.size(); ++i) {
        QJsonObject event = events.at(i).toObject();
        const QJsonArray send = event["send"].toArray();
        if (send.isEmpty() || send.at(0).toObject().value("kind") != "permissionInfo") continue;
        event["send"] =
            QJsonArray{QJsonObject{{"kind", "permissionInfo"}, {"permissionGroupRef", "PGR000001"}},
                       QJsonObject{{"kind", "permissionGroupItem"},
                                   {"itemRef", "PGI000001"},
                                   {"groupRef", "PGR000001"},
                                   {"code", "TRENV.Keldry.Option.IntContacts"},
                                   {"read", "Y"}},
                       QJsonObject{{"kind", "permissionGroupItem"},
                                   {"itemRef", "PGI000002"},
                                   {"groupRef", "PGR000001"},
                                   {"code", "TRENV.Keldry.Option.Presence"},
                                   {"read", "Y"}},
                       QJsonObject{{"kind", "permissionGroupItem"},
                                   {"itemRef", "PGI000003"},
                                   {"groupRef", "PGR000001"},
                                   {"code", "TRENV.Keldry.Option.NameResolving"},
                                   {"read", "Y"}}};
        events[i] = event;
    }
    if (!events.isEmpty()) scenario["events"] = events;
    QJsonObject exchange = scenario.value("exchange").toObject();
    if (exchange.contains("presenceService")) {
        exchange.remove("presenceService");
        scenario["exchange"] = exchange;
    }
}

// The scenarios of the tools folder the server can play.
inline constexpr const char* kBasicScenario = "basic.json";
inline constexpr const char* kDemoScenario = "demo.json"; // includes the directory of its folder

class WindowAgainstServer : public ::testing::Test {
protected:
    // With startServer the server and the profile (the remembered phone used) are up before the test runs.
    explicit WindowAgainstServer(const char* scenarioFile = kBasicScenario, bool startServer = false)
        : FScenarioFile(scenarioFile), FStartServer(startServer) {}

    void SetUp() override {
        if (cttest::BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<cttest::CryptoLibraryScope>(cttest::BuiltCryptoLibrary());
        QFile file(ScenarioFolder() + '/' + QLatin1String(FScenarioFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << FScenarioFile;
        Scenario = QJsonDocument::fromJson(file.readAll()).object();
        ASSERT_FALSE(Scenario.isEmpty()) << FScenarioFile;
        // These tests push their own call records: the exchange's callers would come between them.
        Scenario.remove("exchange");
        if (QLatin1String(FScenarioFile) == QLatin1String(kDemoScenario)) UseTestRights(Scenario);
        if (FStartServer) {
            ASSERT_NO_FATAL_FAILURE(StartServer(true));
        }
    }
    void TearDown() override {
        Session.reset();
        FServices.reset();
        Qelcfg.reset();
        QelStartupCfg.reset();
        GP_StopTraceLog();
        Server.reset();
        FLibrary.reset();
    }

    // The server on the scenario as the test left it, and the profile naming it with its settings loaded;
    // the test makes the session itself.
    void StartServer(bool useExistingDevice) {
        ctsim::TCtSimScenario scenario;
        QString error;
        ASSERT_TRUE(
            ctsim::TCtSimScenario::Parse(QJsonDocument(Scenario).toJson(), ScenarioFolder(), scenario, error))
            << error.toStdString();
        ctsimtest::UseTestKey(scenario);
        Server = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
        Server->OnLog = [this](const QString& line) { SimLog << line; };
        ASSERT_TRUE(Server->Start(error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(WriteWindowProfile(FProfile, Server->Port(size_t(0)), useExistingDevice));
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    }
    // The profile naming a server the test runs elsewhere (ctsim as a program), with its settings loaded.
    void UseServerAt(uint16_t port, bool useExistingDevice) {
        ASSERT_NO_FATAL_FAILURE(WriteWindowProfile(FProfile, port, useExistingDevice));
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    }
    // The server and the profile, and the window's session with the real dialogs started and connected;
    // the features' lines go to lines when given.
    void Start(bool useExistingDevice, const IConsoleLines* lines = nullptr) {
        ASSERT_NO_FATAL_FAILURE(StartServer(useExistingDevice));
        if (ScreenPopPort != 0) QelStartupCfg->HostCTIServicePortNo = ScreenPopPort;
        FServices.emplace();
        Session = std::make_unique<TConsoleWindowSession>(&FLauncher, TAgentFactory{}, lines);
        ASSERT_EQ(Session->Initialize_App(), irStarted);
        ASSERT_TRUE(cttest::WaitFor([&] { return Connections().ServerStates.Has(ssAllowLogin); }))
            << SimLog.join('\n').toStdString();
    }

    // The dialogs' answers to the session, registered as the program's entry registers them.
    void RegisterDialogServices() { FServices.emplace(); }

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
    // The current user's screen-pop port the session starts with; 0: the profile's (none).
    uint16_t ScreenPopPort = 0;
    QStringList SimLog;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<TConsoleWindowSession> Session;

private:
    static QString ScenarioFolder() {
        return testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios"));
    }

    // The dialogs' answers, read when the core builds its environment.
    struct TDialogServices {
        // Declared, so that the optional below can tell it is default-constructible before this class is
        // complete (clang does not look at the members' initializers until then).
        TDialogServices() {}
        TCMAMessageFactory MessageFactory;
        TDialogReplies Replies;
        TScopedService<IAdministratorMessageFactory> MessageFactoryService{&MessageFactory};
        TScopedService<IReplyDialogs> RepliesService{&Replies};
    };

    const char* FScenarioFile;
    bool FStartServer;
    testsupport::SandboxedProfile FProfile;
    std::unique_ptr<cttest::CryptoLibraryScope> FLibrary;
    TLoginDialogLauncher FLauncher;
    std::optional<TDialogServices> FServices;
};

} // namespace windowtest
