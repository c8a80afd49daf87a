#pragma once
// ctsim as a separate process for the tests that play a whole telephone system against the console: the
// program started on a scenario file with a control folder of the test's own, its publisher's port and
// control socket read from what it prints, and ctsimctl run against that socket. Everything waits by
// pumping the event loop, so the console in the test process keeps answering meanwhile.

#include "BuildFolders.h"
#include "TestSupport.h"
#include "ctsim/CtSimTestKey.h"

#include "platform/Messages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace ctsimtest {

// The demo scenario with the run's password, its included files named by their full paths (the scenario
// is handed to ctsim as text, away from its folder), as the run command hands it over.
inline QJsonObject DemoScenario(const QString& password) {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/demo.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray users = scenario["users"].toArray();
    QJsonObject user = users.at(0).toObject();
    user["password"] = password;
    users[0] = user;
    scenario["users"] = users;
    QJsonArray includes = scenario["include"].toArray();
    for (qsizetype i = 0; i < includes.size(); ++i) {
        QJsonObject include = includes.at(i).toObject();
        include["file"] =
            testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/") + include["file"].toString());
        includes[i] = include;
    }
    scenario["include"] = includes;
    UseTestKey(scenario);
    return scenario;
}

inline constexpr uint64_t kProcessWaitMs = 60000;

class TCtSimProcess {
public:
    // ctsimProgram and ctlProgram: the build-relative paths of the two programs.
    TCtSimProcess(const char* ctsimProgram, const char* ctlProgram)
        : FCtSim(ctsimProgram), FCtl(ctlProgram) {}
    ~TCtSimProcess() { Stop(); }

    // Writes the scenario into the test's folder and starts ctsim on it; false (with the output in
    // Output()) when it did not come up.
    bool Start(const QJsonObject& scenario, const QString& scenarioFolder = {}) {
        if (!FDir.isValid()) return false;
        const QString file = FDir.filePath("scenario.json");
        testsupport::WriteFile(file, QJsonDocument(scenario).toJson());
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("XDG_RUNTIME_DIR", FDir.path());
        FProcess.setProcessEnvironment(FEnvironment);
        if (!scenarioFolder.isEmpty()) FProcess.setWorkingDirectory(scenarioFolder);
        FProcess.start(testsupport::BuildPath(QString::fromLatin1(FCtSim)),
                       {"--scenario", file, "--port", "0"});
        if (!FProcess.waitForStarted()) return false;
        platform::pumpUntil(
            [&] {
                Read();
                return (Port != 0 && !Control.isEmpty()) || FProcess.state() == QProcess::NotRunning;
            },
            kProcessWaitMs);
        return Port != 0 && !Control.isEmpty();
    }
    void Stop() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    // Runs ctsimctl with the words against this ctsim; its answer line ("ok ..." or "error ...").
    QString Ctl(const QStringList& words) {
        QProcess ctl;
        ctl.setProcessEnvironment(FEnvironment);
        ctl.start(testsupport::BuildPath(QString::fromLatin1(FCtl)),
                  QStringList{"--socket", Control} + words);
        if (!ctl.waitForStarted()) return QStringLiteral("error ctsimctl did not start");
        if (!platform::pumpUntil([&] { return ctl.state() == QProcess::NotRunning; }, kProcessWaitMs)) {
            ctl.kill();
            ctl.waitForFinished();
            return QStringLiteral("error ctsimctl did not end");
        }
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed() +
               QString::fromUtf8(ctl.readAllStandardError()).trimmed();
    }
    // What ctsim printed so far.
    QString Output() {
        Read();
        return FOutput;
    }

    uint16_t Port = 0;
    QString Control;

private:
    void Read() {
        FOutput += QString::fromUtf8(FProcess.readAllStandardOutput());
        FOutput += QString::fromUtf8(FProcess.readAllStandardError());
        for (const QString& line : FOutput.split('\n')) {
            if (Port == 0 && line.startsWith("listening publisher "))
                Port = line.section(' ', 2, 2).toUShort();
            if (Control.isEmpty() && line.startsWith("control ") && FOutput.contains(line + '\n'))
                Control = line.mid(8);
        }
    }

    const char* FCtSim;
    const char* FCtl;
    QTemporaryDir FDir;
    QProcessEnvironment FEnvironment;
    QProcess FProcess;
    QString FOutput;
};

} // namespace ctsimtest
