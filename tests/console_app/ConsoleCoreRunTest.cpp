// The console program run headless with --console-core, as scripts/run.sh runs its demo: the simulated CT
// server in process with the demo scenario on a free port, a profile naming it in a temporary folder, and
// the program as a process with the password on its standard input. What it prints, its exit code,
// where the password must not appear, what the simulated CTI server was asked, and a screen-pop client
// talking to the running console.

#include "BuildFolders.h"
#include "DemoProfile.h"
#include "TestSupport.h"

#include "platform/Messages.h"
#include "support/FreePort.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint64_t ProgramWaitMs = 200000;

struct RunCase {
    const char* Name;
    // Written to the program's standard input (nullptr: nothing, the input closed at once).
    const char* Input;
    int ExitCode;
    // Lines the output must hold, in this order (others may come between).
    std::vector<const char*> Lines;
    // Text the error output must hold.
    const char* Error = "";
    // The profile names a port where nothing listens.
    bool NoServer = false;
    // The logon download runs, its progress shown before it completes.
    bool Download = false;
    // The scenario names no CTI server.
    bool NoCTI = false;
};

// The services the trace log names as not available.
QStringList AbsentServices(const QByteArray& trace) {
    QStringList absent;
    const QRegularExpression line(QStringLiteral("\"Service not available\",\"([^\"]+)\""));
    for (auto match = line.globalMatch(QString::fromUtf8(trace)); match.hasNext();)
        absent << match.next().captured(1);
    return absent;
}

class ConsoleCoreRun : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        // The run's own password, as the script makes one for each run.
        QByteArray json = consoletest::DemoScenarioJson(Password);
        ASSERT_FALSE(json.isEmpty());
        if (GetParam().NoCTI) {
            QJsonObject root = QJsonDocument::fromJson(json).object();
            ASSERT_TRUE(root.contains("cti"));
            root.remove("cti");
            json = QJsonDocument(root).toJson();
        }
        ASSERT_NO_FATAL_FAILURE(consoletest::StartServer(json, Server, SimLog));
        Port = GetParam().NoServer ? testsupport::FreeFixedPort() : Server->Port(size_t(0));
        ASSERT_NE(Port, 0);
        WriteProfile(Port);
    }
    void TearDown() override { Server.reset(); }

    void WriteProfile(uint16_t port, uint16_t screenPopPort = 0) {
        consoletest::WriteDemoProfile(Dir.path(), port, screenPopPort);
    }

    // Starts the program; it waits for its password.
    void StartProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ALLUSERSPROFILE", Dir.path() + "/allusers");
        environment.insert("APPDATA", Dir.path() + "/user");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        Process.setProcessEnvironment(environment);
        Process.start(testsupport::BuildPath(QStringLiteral(TESMARA_PROGRAM)),
                      {QStringLiteral("--console-core")});
        EXPECT_TRUE(Process.waitForStarted());
        // Empty while the program is still being loaded.
        platform::pumpUntil(
            [&] {
                QFile file(QStringLiteral("/proc/%1/cmdline").arg(Process.processId()));
                if (file.open(QIODevice::ReadOnly)) CommandLine = file.readAll();
                return !CommandLine.isEmpty() || Process.state() == QProcess::NotRunning;
            },
            ProgramWaitMs);
    }

    // Gives the program its input and waits for its end, the server answering meanwhile.
    int FinishProgram(const char* input) {
        if (input) Process.write(input);
        Process.closeWriteChannel();
        const bool ended =
            platform::pumpUntil([&] { return Process.state() == QProcess::NotRunning; }, ProgramWaitMs);
        EXPECT_TRUE(ended) << "the program did not end";
        if (!ended) {
            Process.kill();
            Process.waitForFinished();
        }
        Output = QString::fromUtf8(Process.readAllStandardOutput());
        Errors = QString::fromUtf8(Process.readAllStandardError());
        return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    }

    int Run(const char* input) {
        StartProgram();
        return FinishProgram(input);
    }

    // The messages of that type the simulated CTI server received.
    std::vector<ctsim::TCtSimCTIMessage> CTIReceived(uint16_t eventType) const {
        std::vector<ctsim::TCtSimCTIMessage> found;
        for (const ctsim::TCtSimCTIMessage& message : Server->CTI()->Received())
            if (message.EventType == eventType) found.push_back(message);
        return found;
    }

    // Every file the program wrote under the user's folder: settings and trace log.
    QByteArray UserFiles() const {
        QByteArray all;
        QDirIterator it(Dir.path() + "/user", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all += testsupport::ReadFile(it.next());
        return all;
    }
    QString Diagnostics() const {
        return "output:\n" + Output + "\nerrors:\n" + Errors + "\nserver:\n" + SimLog.join('\n');
    }

    const QByteArray Password = "Run-Pass-4e7d1a";
    QTemporaryDir Dir;
    QProcess Process;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    QStringList SimLog;
    uint16_t Port = 0;
    QByteArray CommandLine;
    QString Output, Errors;
};

TEST_P(ConsoleCoreRun, PrintsTheSessionAndEndsWithItsOutcome) {
    const RunCase& c = GetParam();
    QByteArray input;
    if (c.Input) input = QByteArray(c.Input).replace("<password>", Password);
    const int exitCode = Run(c.Input ? input.constData() : nullptr);
    EXPECT_EQ(exitCode, c.ExitCode) << Diagnostics().toStdString();

    const QString port = QString::number(Port);
    const QStringList lines = Output.split('\n');
    qsizetype at = 0;
    for (const char* wanted : c.Lines) {
        const QString line = QString::fromUtf8(wanted).replace("<port>", port);
        while (at < lines.size() && lines[at] != line)
            ++at;
        EXPECT_LT(at, lines.size()) << "missing in order: " << line.toStdString() << "\n"
                                    << Diagnostics().toStdString();
    }

    if (c.Download) {
        // The download's status text, then its bar stepped to its end, before the download completes.
        const qsizetype complete = lines.indexOf("logon download complete");
        const qsizetype started = lines.indexOf("status 2: Downloading Data");
        ASSERT_GE(complete, 0) << Diagnostics().toStdString();
        EXPECT_TRUE(started >= 0 && started < complete) << Diagnostics().toStdString();
        const QRegularExpression full(QStringLiteral("^progress: ([1-9][0-9]*) of \\1$"));
        bool filled = false;
        for (qsizetype i = started; i >= 0 && i < complete; ++i)
            filled = filled || full.match(lines[i]).hasMatch();
        EXPECT_TRUE(filled) << Diagnostics().toStdString();

        // The CTI link registered once and subscribed the operator's own phone, whose lamp the lines show.
        ASSERT_NE(Server->CTI(), nullptr);
        const auto registrations = CTIReceived(17);
        ASSERT_EQ(registrations.size(), 1u) << Diagnostics().toStdString();
        EXPECT_TRUE(registrations[0].XML.contains("Registration") && registrations[0].XML.contains("Open"))
            << registrations[0].XML.toStdString();
        const auto subscriptions = CTIReceived(19);
        ASSERT_EQ(subscriptions.size(), 1u) << Diagnostics().toStdString();
        EXPECT_TRUE(subscriptions[0].XML.contains("<DN>2001</DN>")) << subscriptions[0].XML.toStdString();
        EXPECT_FALSE(Output.contains("screen-pop server")) << "port 0 starts none";
        // Once downloaded the operator asked to go ready, and the exchange of the scenario said so.
        EXPECT_TRUE(UserFiles().contains("\"EVT_Process_Agent_Status\",\"Status:ICDAS_STATUS_READY\""))
            << Diagnostics().toStdString();
        // Through the login, the call on the operator's phone and the logout every service the console
        // asked for was there: the trace names none as not available.
        EXPECT_EQ(AbsentServices(UserFiles()), QStringList{});
    }
    if (c.NoCTI) {
        EXPECT_FALSE(Output.contains("CTI server:")) << Diagnostics().toStdString();
        EXPECT_TRUE(UserFiles().contains("\"GP_InitialisePresence\",\"CTIServer not specified\""));
    }
    EXPECT_TRUE(Errors.contains(QString::fromUtf8(c.Error))) << Diagnostics().toStdString();

    // The password given is in none of the program's command line, its output, its settings and its trace
    // log, and the trace log holds the login it was given for (when a server answered).
    EXPECT_FALSE(CommandLine.isEmpty());
    if (!c.Input) return;
    const QByteArray secret = input.trimmed();
    EXPECT_FALSE(CommandLine.contains(secret));
    EXPECT_FALSE(Output.contains(QString::fromUtf8(secret)));
    EXPECT_FALSE(Errors.contains(QString::fromUtf8(secret)));
    const QByteArray files = UserFiles();
    EXPECT_FALSE(files.contains(secret));
    if (!c.NoServer) {
        EXPECT_TRUE(files.contains("ConsoleAgentLoginEx")) << files.left(4000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ConsoleCoreRun,
    ::testing::Values(
        RunCase{"LogsInDownloadsAndLogsOut",
                "<password>\n",
                0,
                {"connecting to 127.0.0.1 port <port>", "login: accepted",
                 "status 0: operator1 is logged in at 2001", "logged in as operator1 at 2001",
                 "logon download complete",
                 "directory: 302 contacts, 4 groups, 301 in the operator's own directory",
                 "devices: 2 hunt devices, 2 park devices, 2 service devices", "speed dials: 2",
                 "queues: 2 (Sales, Support)", "CTI server: registered",
                 "CTI server: subscribed 2001, 3001, 8000", "lamp 2001: ringing", "lamp 2001: connected",
                 "lamp 2001: idle", "status 0: Logged Out.", "logged out"},
                "",
                false,
                true},
        RunCase{"WithoutACTIServerNoLinkIsMade",
                "<password>\n",
                0,
                {"logged in as operator1 at 2001", "logon download complete", "logged out"},
                "",
                false,
                false,
                true},
        RunCase{"WrongPasswordIsRefused",
                "not-the-password\n",
                1,
                {"connecting to 127.0.0.1 port <port>",
                 "message 2: Failed to login to server 127.0.0.1. The following error was returned: "
                 "Invalid password.",
                 "failed: the login was refused"}},
        RunCase{"NoServerAnswers",
                "<password>\n",
                1,
                {"connecting to 127.0.0.1 port <port>",
                 "error: You are unable to login because a server cannot be located. -> OK",
                 "failed: You are unable to login because a server cannot be located."},
                "",
                true},
        RunCase{"NoPasswordEndsAtOnce", nullptr, 1, {}, "reads the password from standard input"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.Name); });

// A desktop program's screen-pop client on the running console: it connects while the console waits for
// its password, registers, and is answered once the console runs; the login then reaches it as the new
// state of its session, which only the agent events handed to the server can tell it.
class ConsoleCoreScreenPop : public ConsoleCoreRun {};

// A frame: its length, the header (type, kind, invoke id) and the body in UTF-16LE, all little-endian.
QByteArray ScreenPopFrame(uint16_t type, uint16_t kind, uint32_t invoke, const QString& body) {
    QByteArray payload;
    const auto put16 = [&](uint16_t v) { payload.append(char(v & 0xFF)).append(char(v >> 8)); };
    put16(type);
    put16(kind);
    put16(uint16_t(invoke & 0xFFFF));
    put16(uint16_t(invoke >> 16));
    for (QChar c : body)
        put16(c.unicode());
    QByteArray frame;
    const uint32_t length = uint32_t(payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xFF));
    return frame + payload;
}

TEST_P(ConsoleCoreScreenPop, AClientIsAnsweredAndFollowsTheLogin) {
    const uint16_t screenPopPort = testsupport::FreeFixedPort();
    ASSERT_NE(screenPopPort, 0);
    WriteProfile(Port, screenPopPort);
    StartProgram();

    // The server listens before the password is asked for.
    QTcpSocket client;
    const bool connected = platform::pumpUntil(
        [&] {
            if (client.state() == QAbstractSocket::ConnectedState) return true;
            if (client.state() == QAbstractSocket::UnconnectedState)
                client.connectToHost(QHostAddress::LocalHost, screenPopPort);
            return Process.state() == QProcess::NotRunning;
        },
        ProgramWaitMs);
    ASSERT_TRUE(connected && client.state() == QAbstractSocket::ConnectedState);
    client.write(ScreenPopFrame(10, 1, 7, "<ScreenPopAPI><Application>C2D</Application></ScreenPopAPI>"));
    client.flush();

    const QByteArray input = Password + "\n";
    Process.write(input);
    Process.closeWriteChannel();
    // The registration's answer, then the unsolicited one of the login (invoke id 0).
    const auto registration = [](uint32_t invoke, const char* state) {
        return ScreenPopFrame(
            10, 2, invoke,
            QStringLiteral("<ScreenPopAPI Event=\"Registration\"><State>%1</State></ScreenPopAPI>")
                .arg(QLatin1String(state)));
    };
    // The registration is answered with the session's state when the server takes it up: before the
    // login that is INACTIVE and the login follows as an unsolicited answer; on a loaded machine the
    // console may have logged in first, and the registration's own answer then carries the new state.
    QByteArray received;
    const auto loggedIn = [&] {
        return received.contains(registration(0, "SUSPENDED")) ||
               received.contains(registration(0, "ACTIVE"));
    };
    const bool answered = platform::pumpUntil(
        [&] {
            received += client.readAll();
            if (received.startsWith(registration(7, "INACTIVE")))
                return received.size() > registration(7, "INACTIVE").size() && loggedIn();
            return received.startsWith(registration(7, "SUSPENDED")) ||
                   received.startsWith(registration(7, "ACTIVE"));
        },
        ProgramWaitMs);
    EXPECT_TRUE(answered) << received.toHex().toStdString();

    EXPECT_EQ(FinishProgram(nullptr), 0) << Diagnostics().toStdString();
    const QStringList lines = Output.split('\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("screen-pop server on port %1").arg(screenPopPort)))
        << Diagnostics().toStdString();
    EXPECT_TRUE(lines.contains("screen-pop clients: C2D 1, DSKMAN 0, SCREENPOP 0"))
        << Diagnostics().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Client, ConsoleCoreScreenPop,
                         ::testing::Values(RunCase{"ScreenPopClient", nullptr, 0, {}}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.Name);
                         });

// The CT server's link drops in the middle of the logon download: the session connects and logs in
// again by itself, and the run waits for the new login's download as the window does, then logs out.
class ConsoleCoreLinkDrop : public ConsoleCoreRun {};

TEST_P(ConsoleCoreLinkDrop, TheRunWaitsForTheNewLoginsDownload) {
    StartProgram();
    Process.write(Password + "\n");
    Process.closeWriteChannel();
    QString output;
    const bool downloading = platform::pumpUntil(
        [&] {
            output += QString::fromUtf8(Process.readAllStandardOutput());
            return output.contains("status 2: Downloading Data") || Process.state() == QProcess::NotRunning;
        },
        ProgramWaitMs);
    ASSERT_TRUE(downloading && Process.state() != QProcess::NotRunning) << output.toStdString();
    // The next configuration request ends the connection instead of being answered.
    ctsim::TCtSimFault drop;
    drop.On = 60;
    drop.Fault = QStringLiteral("disconnect");
    drop.Once = true;
    Server->Scenario().Faults.push_back(drop);

    EXPECT_EQ(FinishProgram(nullptr), 0) << (output + Diagnostics()).toStdString();
    Output.prepend(output);
    const QStringList lines = Output.split('\n');
    EXPECT_TRUE(lines.contains("logon download complete")) << Diagnostics().toStdString();
    EXPECT_TRUE(lines.contains("logged out")) << Diagnostics().toStdString();
    EXPECT_FALSE(Output.contains("the logon download did not complete")) << Diagnostics().toStdString();
    // The server switch read the operator's preferences and the new login ran the login's steps, each
    // service they asked for there.
    EXPECT_EQ(AbsentServices(UserFiles()), QStringList{});
    // The server saw the console log in twice: once before the drop and once after.
    EXPECT_GE(Server->Sessions().size(), 2u) << Diagnostics().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drop, ConsoleCoreLinkDrop, ::testing::Values(RunCase{"LinkDrop", nullptr, 0, {}}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
