#pragma once
// The demo's operator as the console runs it against the simulated CT server: the demo scenario with a
// run's own password, and a profile (all-users and current-user settings) naming the server's port.

#include "BuildFolders.h"
#include "TestSupport.h"
#include "ctsim/CtSimTestKey.h"
#include "tools/ctsim/CtSimServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace consoletest {

// The demo scenario's text with the run's password in place of the demo's; empty when it cannot be read.
inline QByteArray DemoScenarioJson(const QByteArray& password) {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/demo.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray json = file.readAll();
    if (!json.contains("\"password\": \"Demo-1\"")) return {};
    return json.replace("\"password\": \"Demo-1\"", "\"password\": \"" + password + "\"");
}

// Starts the simulated CT server with the scenario's text; its log lines go to log.
inline void StartServer(const QByteArray& json, std::unique_ptr<ctsim::TCtSimServer>& server,
                        QStringList& log) {
    ctsim::TCtSimScenario scenario;
    QString error;
    // The demo scenario includes the directory of its folder.
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(
        json, testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios")), scenario, error))
        << error.toStdString();
    ctsimtest::UseTestKey(scenario);
    server = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
    server->OnLog = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
}

// Writes the profile under root ("allusers" and "user" folders); screenPopPort 0: no screen-pop server.
inline void WriteDemoProfile(const QString& root, uint16_t port, uint16_t screenPopPort = 0) {
    const QString allUsers = root + "/allusers/Quorvel/Tesmara";
    const QString user = root + "/user/Quorvel/Tesmara";
    ASSERT_TRUE(QDir().mkpath(allUsers));
    ASSERT_TRUE(QDir().mkpath(user));
    testsupport::WriteFile(allUsers + "/Qel.config",
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                                          "<Defaults ServerName=\"127.0.0.1\" ServerPortNo.=\"%1\" "
                                          "DataIntegrityCheck=\"false\" HandShakeProcessing=\"true\"/>"
                                          "</Operator></Fenmoor>\n")
                               .arg(port)
                               .toUtf8());
    testsupport::WriteFile(
        user + "/Qel_Startup.config",
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fenmoor><Operator>"
                       "<Preferences LastConnectedServer=\"127.0.0.1\" UserName=\"operator1\" "
                       "UserExt=\"2001\" UseExistingLoginDeviceDetails=\"true\" "
                       "DeviceMACAddress=\"SEP001122334455\" DeviceLineNumber=\"1\"/>"
                       "<Defaults HostCTIServicePortNo.=\"%1\"/></Operator></Fenmoor>\n")
            .arg(screenPopPort)
            .toUtf8());
}

} // namespace consoletest
