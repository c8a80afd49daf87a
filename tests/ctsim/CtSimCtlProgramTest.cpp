// ctsim and ctsimctl as programs: ctsim names its control socket in a folder only the user may enter,
// ctsimctl finds the one ctsim the user runs (and refuses, naming them, when there are several), sends a
// command line and prints the answer line with an exit code for it; a stopped ctsim removes its socket.

#include "BuildFolders.h"
#include "CtTestSupport.h"

#include "platform/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr uint64_t kProgramWaitMs = 30000;

struct CtlRun {
    int Code;
    QString Out, Err;
};

class CtSimCtlProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QFile basic(testsupport::SourcePath("tools/ctsim/scenarios/basic.json"));
        ASSERT_TRUE(basic.open(QIODevice::ReadOnly));
        QJsonObject scenario = QJsonDocument::fromJson(basic.readAll()).object();
        scenario["exchange"] = QJsonObject{
            {"queues", QJsonArray{QJsonObject{{"ref", "Q1"}, {"name", "Sales"}}}},
            {"serviceQueue", QJsonObject{{"ref", "SQ"}, {"name", "Held calls"}, {"number", "8000"}}}};
        ScenarioFile = Dir.filePath("exchange.json");
        QFile file(ScenarioFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(scenario).toJson());
        Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("XDG_RUNTIME_DIR", Dir.path());
    }
    void TearDown() override {
        for (auto& sim : Sims)
            if (sim->state() != QProcess::NotRunning) {
                sim->kill();
                sim->waitForFinished();
            }
    }

    // Starts a ctsim and gives the path of its control socket.
    QString StartSim() {
        auto sim = std::make_unique<QProcess>();
        sim->setProcessEnvironment(Environment);
        sim->start(testsupport::BuildPath(QStringLiteral(CTSIM_PROGRAM)),
                   {"--scenario", ScenarioFile, "--port", "0"});
        EXPECT_TRUE(sim->waitForStarted());
        QString output, path;
        platform::pumpUntil(
            [&] {
                output += QString::fromUtf8(sim->readAllStandardOutput());
                for (const QString& line : output.split('\n'))
                    if (line.startsWith("control ") && output.contains(line + '\n')) path = line.mid(8);
                return !path.isEmpty() || sim->state() == QProcess::NotRunning;
            },
            kProgramWaitMs);
        EXPECT_FALSE(path.isEmpty()) << output.toStdString() << sim->readAllStandardError().toStdString();
        Sims.push_back(std::move(sim));
        return path;
    }
    CtlRun Ctl(const QStringList& arguments) {
        QProcess ctl;
        ctl.setProcessEnvironment(Environment);
        ctl.start(testsupport::BuildPath(QStringLiteral(CTSIMCTL_PROGRAM)), arguments);
        EXPECT_TRUE(ctl.waitForStarted());
        const bool ended =
            platform::pumpUntil([&] { return ctl.state() == QProcess::NotRunning; }, kProgramWaitMs);
        EXPECT_TRUE(ended);
        if (!ended) {
            ctl.kill();
            ctl.waitForFinished();
        }
        return {ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1,
                QString::fromUtf8(ctl.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(ctl.readAllStandardError())};
    }

    QTemporaryDir Dir;
    QString ScenarioFile;
    QProcessEnvironment Environment;
    std::vector<std::unique_ptr<QProcess>> Sims;
};

TEST_F(CtSimCtlProgram, FindsTheOneCtSimAndSaysWhichCommandsFailed) {
    const QString path = StartSim();
    ASSERT_FALSE(path.isEmpty());
    // The socket sits in a folder only the user may enter.
    EXPECT_EQ(QFileInfo(path).absolutePath(), Dir.filePath("ctsim"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Dir.filePath("ctsim")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const struct {
        QStringList Arguments;
        int Code;
        const char* Out;
    } cases[] = {
        {{"call", "Sales", "01632960850", "Ada Lovelace"}, 0, "ok 1001"},
        {{"calls"}, 0, "ok 1 calls: 1001 queued Q1 01632960850"},
        {{"call", "Support", "0163"}, 1, "error queue \"Support\" is not one of the exchange's"},
        {{"hangup", "1001"}, 0, "ok"},
        {{"hangup", "1001"}, 1, "error call 1001 is not one of the exchange's"},
        {{"calls"}, 0, "ok 0 calls"},
        {{}, 2, ""},
        {{"call", "Sales", QString(1100, '1')}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').left(60).toStdString());
        const CtlRun run = Ctl(c.Arguments);
        EXPECT_EQ(run.Code, c.Code) << run.Err.toStdString();
        EXPECT_EQ(run.Out, QString::fromUtf8(c.Out));
    }

    // Two run: without a socket named, ctsimctl names both and asks nothing.
    const QString second = StartSim();
    ASSERT_FALSE(second.isEmpty());
    const CtlRun refused = Ctl({"calls"});
    EXPECT_EQ(refused.Code, 2);
    EXPECT_TRUE(refused.Err.contains(path) && refused.Err.contains(second)) << refused.Err.toStdString();
    EXPECT_EQ(Ctl({"--socket", second, "call", "Q1", "0207"}).Out, "ok 1001");
    EXPECT_EQ(Ctl({"--socket", path, "calls"}).Out, "ok 0 calls");

    // A stopped ctsim takes its socket with it, and the other is found again.
    Sims.front()->terminate();
    ASSERT_TRUE(Sims.front()->waitForFinished(int(kProgramWaitMs)));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(Ctl({"calls"}).Out, "ok 1 calls: 1001 queued Q1 0207");
}

} // namespace
