// The headless console's presence, in process against the simulated CT server with the demo scenario:
// login, the presence server named by the server information and registered with, the directory's
// contact subscribed by the status update thread, the scripted states printed as lines, and at logout
// the thread ended before the server is let go. The watched contact is a downloaded one: its names and
// its e-mail field come from its items, its group's configuration adds the domain.

#include "BuildFolders.h"
#include "DemoProfile.h"
#include "TestSupport.h"

#include "console_app/ConsoleCoreRun.h"
#include "core/KeskarAPI.h"
#include "core/LoggingFrontEnd.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/SettingsStartup.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <tuple>

namespace {

constexpr uint64_t kStepTimeoutMs = 60000;

class ConsolePresenceRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The program finds the crypto library beside itself; this test program is elsewhere.
        TKeskarAPI::SetLibraryFileName(testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
        Env.Set("ALLUSERSPROFILE", Dir.path() + "/allusers");
        Env.Set("APPDATA", Dir.path() + "/user");
        const QByteArray json = consoletest::DemoScenarioJson(Password);
        ASSERT_FALSE(json.isEmpty());
        QJsonObject scenario = QJsonDocument::fromJson(json).object();
        ASSERT_FALSE(scenario.isEmpty());
        EditScenario(scenario);
        ASSERT_NO_FATAL_FAILURE(consoletest::StartServer(QJsonDocument(scenario).toJson(), Server, SimLog));

        consoletest::WriteDemoProfile(Dir.path(), Server->Port(size_t(0)));
        TQelDefaultAppSettings::Initialise(2);
        ASSERT_EQ(GP_LoadSettings({QStringLiteral("tesmara")}), 1);
    }
    void TearDown() override {
        // The run starts the trace log its profile asks for, as the console does at start-up.
        GP_RemoveRuntimeTraceLog();
        TKeskarAPI::SetLibraryFileName(SavedLibrary);
        Server.reset();
    }

    // The scenario's changes of a test.
    virtual void EditScenario(QJsonObject& /*scenario*/) {}

    // Runs the console core with the password on its input; its output in Output.
    int RunCore() {
        const QByteArray input = Password + "\n";
        std::FILE* in = fmemopen(const_cast<char*>(input.constData()), size_t(input.size()), "r");
        std::FILE* out = std::tmpfile();
        const int result = GP_RunConsoleCore(in, out, kStepTimeoutMs);
        std::fflush(out);
        std::rewind(out);
        QByteArray text;
        char buffer[4096];
        while (const size_t read = std::fread(buffer, 1, sizeof buffer, out))
            text.append(buffer, qsizetype(read));
        std::fclose(out);
        std::fclose(in);
        Output = QString::fromUtf8(text);
        return result;
    }

    QString Diagnostics() const { return "output:\n" + Output + "\nserver:\n" + SimLog.join('\n'); }

    const QByteArray Password = "Presence-Run-7c1d";
    const QString SavedLibrary = TKeskarAPI::LibraryFileName();
    QTemporaryDir Dir;
    testsupport::ScopedEnv Env;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    QStringList SimLog;
    QString Output;
};

TEST_F(ConsolePresenceRun, TheScriptedStatesOfAWatchedContactBecomeLinesBeforeTheLogout) {
    ASSERT_EQ(RunCore(), 0) << Diagnostics().toStdString();
    const QStringList wanted = {
        QStringLiteral("logon download complete"),
        QStringLiteral("presence server: registered"),
        QStringLiteral("presence Alice Anderson (alice.anderson@example.com): Busy"),
        QStringLiteral("presence Alice Anderson (alice.anderson@example.com): Online"),
        QStringLiteral("logged out"),
    };
    const QStringList lines = Output.split('\n');
    qsizetype at = 0;
    for (const QString& line : wanted) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        EXPECT_LT(at, lines.size()) << "missing in order: " << line.toStdString() << "\n"
                                    << Diagnostics().toStdString();
    }
    // Only the watched contact's states, each once.
    EXPECT_EQ(Output.count(QStringLiteral("presence Alice")), 2) << Diagnostics().toStdString();
    EXPECT_EQ(Output.count(QStringLiteral("presence ")) - Output.count(QStringLiteral("presence server")), 2);
    // Subscribed once, by its address and the group's driver.
    int subscriptions = 0;
    for (const ctsim::TCtSimPresenceMessage& message : Server->Presence()->Received())
        if (message.XML.contains(QStringLiteral("Event.Subscription")) &&
            message.XML.contains(QStringLiteral("alice.anderson@example.com")))
            ++subscriptions;
    EXPECT_EQ(subscriptions, 1) << Diagnostics().toStdString();
    // One chain of connect attempts: a second initialisation at login queues no connect of its own,
    // which would spend the retry budget twice as fast on a server that refuses.
    QByteArray trace;
    QDirIterator logs(Dir.path() + "/user", {QStringLiteral("*.log")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext())
        trace += testsupport::ReadFile(logs.next());
    EXPECT_EQ(trace.count("\"EventType: retPresenceServerConnect\""), 1) << Diagnostics().toStdString();
    EXPECT_EQ(Server->Presence()->Accounts().size(), 1u);
}

// The CTI and presence servers ask for accounts of their own, which the CT server hands out in the logon
// download (sealed for the session), after the links were made.
class ConsoleServerAccounts : public ConsolePresenceRun {
protected:
    void EditScenario(QJsonObject& scenario) override {
        const auto account = [&](const char* section, const char* user, const char* password) {
            QJsonObject part = scenario.value(QLatin1String(section)).toObject();
            part[QStringLiteral("user")] = QLatin1String(user);
            part[QStringLiteral("password")] = QLatin1String(password);
            scenario[QLatin1String(section)] = part;
        };
        account("cti", "cti-operator", "Cti-Pass-41");
        account("presence", "prs-operator", "Prs-Pass-42");
        QJsonObject configuration = scenario.value(QStringLiteral("configuration")).toObject();
        QJsonArray properties = configuration.value(QStringLiteral("environmentProperty")).toArray();
        for (const auto& [group, user, password] : {std::tuple{"CTILOW", "cti-operator", "Cti-Pass-41"},
                                                    std::tuple{"PRSLOW", "prs-operator", "Prs-Pass-42"}})
            properties.append(QJsonObject{{QStringLiteral("propertyUnique"), QLatin1String(group)},
                                          {QStringLiteral("propertyName"), QLatin1String(user)},
                                          {QStringLiteral("password"), QLatin1String(password)},
                                          {QStringLiteral("propertyKind"), QLatin1String(group)}});
        configuration[QStringLiteral("environmentProperty")] = properties;
        scenario[QStringLiteral("configuration")] = configuration;
    }
};

TEST_F(ConsoleServerAccounts, TheCTIAndPresenceServersGetTheAccountTheDownloadDelivers) {
    ASSERT_EQ(RunCore(), 0) << Diagnostics().toStdString();
    EXPECT_TRUE(Output.contains(QStringLiteral("presence server: registered")))
        << Diagnostics().toStdString();
    ASSERT_NE(Server->CTI(), nullptr);
    ASSERT_NE(Server->Presence(), nullptr);
    // Each link registers once, with the account the download delivered: a registration without it
    // would be refused and counted as a failed login by the server.
    const auto accounts = [](const auto& registrations) {
        QStringList made;
        for (const auto& account : registrations)
            made << account.User + QLatin1Char('/') + account.Password;
        return made;
    };
    EXPECT_EQ(accounts(Server->CTI()->Accounts()), QStringList{"cti-operator/Cti-Pass-41"})
        << Diagnostics().toStdString();
    EXPECT_EQ(accounts(Server->Presence()->Accounts()), QStringList{"prs-operator/Prs-Pass-42"})
        << Diagnostics().toStdString();
    // Neither password reaches the console's output.
    EXPECT_FALSE(Output.contains(QStringLiteral("Pass-4")));
}

} // namespace
