// The ctsim program: it prints the port of each listener and answers a framed keep-alive from a plain
// socket, logging both records; bad command lines and scenarios end it with a message.

#include "BuildFolders.h"
#include "CtTestSupport.h"

#include "platform/Messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace cttest;

namespace {

// Runs the program as a child process and reads what it prints. Output gathers everything since
// the start and Lines splits it afresh on each call, so a test may look for a line whether it came
// before or after the call.
class CtSimProgram : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops early leaves no program behind. The
    // wait lets the child end before its QProcess is destroyed.
    void TearDown() override {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
    }
    // Lines the program printed so far.
    QStringList Lines() {
        // Reading empties the process's buffer, so the new text has to be added to what came
        // earlier. A line that arrived in part is completed by a later call.
        Output += QString::fromUtf8(Process.readAllStandardOutput());
        return Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool WaitLine(const QString& line) {
        // Matches whole lines, so one that has only partly arrived is not taken for a match; the
        // condition reads again until it is complete or 20 seconds are over.
        return platform::pumpUntil([&] { return Lines().contains(line); }, 20000);
    }

    QProcess Process;
    QString Output;
};

TEST_F(CtSimProgram, PrintsItsPortAndAnswersAFramedKeepAlive) {
    // Port 0 leaves the choice of a free port to the system, so the test must learn the number
    // from the printed line.
    Process.start(testsupport::BuildPath(QStringLiteral(CTSIM_PROGRAM)),
                  {"--scenario", testsupport::SourcePath("tools/ctsim/scenarios/basic.json"), "--port", "0"});
    ASSERT_TRUE(Process.waitForStarted());
    ASSERT_TRUE(platform::pumpUntil([&] { return !Lines().isEmpty(); }, 20000));
    const QString first = Lines().first();
    ASSERT_TRUE(first.startsWith("listening publisher ")) << first.toStdString();
    // Fields count from 0: "listening publisher 5000" gives "5000". Text that is no 16-bit number
    // converts to 0, which the next assertion catches.
    const uint16_t port = first.section(QLatin1Char(' '), 2).toUShort();
    ASSERT_NE(port, 0);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(socket.waitForConnected(20000));
    // Length prefix 8, then the keep-alive request: type 256, status 0, id 7.
    socket.write(QByteArray::fromHex("08000000"
                                     "0001"
                                     "0000"
                                     "07000000"));
    QByteArray reply;
    // TCP may deliver the answer in pieces, so they are gathered until 12 bytes are there: the
    // 4-byte length and the 8-byte record. The short wait's own result does not matter, as the
    // condition is tried again.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            socket.waitForReadyRead(10);
            reply += socket.readAll();
            return reply.size() >= 12;
        },
        20000));
    // Type and id come back unchanged and the status is 1, stored low byte first as 01 00.
    EXPECT_EQ(reply, QByteArray::fromHex("08000000"
                                         "0001"
                                         "0100"
                                         "07000000"));
    const QString p = QString::number(port);
    // The logged size of 8 is the record's alone, without the length prefix.
    EXPECT_TRUE(WaitLine(p + " recv type=256 status=0 id=7 size=8"));
    EXPECT_TRUE(WaitLine(p + " send type=256 status=1 id=7 size=8"));
}

// Each listener of the scenario gets its own free port and line, and each answers on its own.
TEST_F(CtSimProgram, EveryListenerPrintsItsPortAndAnswers) {
    QTemporaryDir dir;
    QFile basic(testsupport::SourcePath("tools/ctsim/scenarios/basic.json"));
    ASSERT_TRUE(basic.open(QIODevice::ReadOnly));
    QJsonObject scenario = QJsonDocument::fromJson(basic.readAll()).object();
    // Replaces only the listeners; everything else stays as in the basic scenario.
    scenario["listeners"] =
        QJsonArray{QJsonObject{{"name", "publisher"}}, QJsonObject{{"name", "subscriber"}}};
    QFile file(dir.filePath("two.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(scenario).toJson());
    // Closing flushes the text to disk before the other process opens the file.
    file.close();

    Process.start(testsupport::BuildPath(QStringLiteral(CTSIM_PROGRAM)),
                  {"--scenario", file.fileName(), "--port", "0"});
    ASSERT_TRUE(Process.waitForStarted());
    // The two lines may arrive separately, so both are awaited before either is indexed. They are
    // expected in the order of the scenario's listeners.
    ASSERT_TRUE(platform::pumpUntil([&] { return Lines().size() >= 2; }, 20000));
    const QStringList lines = Lines();
    ASSERT_TRUE(lines[0].startsWith("listening publisher ")) << lines[0].toStdString();
    ASSERT_TRUE(lines[1].startsWith("listening subscriber ")) << lines[1].toStdString();
    const uint16_t publisher = lines[0].section(QLatin1Char(' '), 2).toUShort();
    const uint16_t subscriber = lines[1].section(QLatin1Char(' '), 2).toUShort();
    ASSERT_NE(publisher, 0);
    ASSERT_NE(subscriber, 0);
    ASSERT_NE(publisher, subscriber);

    // The subscriber answers a keep-alive and logs it under its own port.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), subscriber);
    ASSERT_TRUE(socket.waitForConnected(20000));
    socket.write(QByteArray::fromHex("08000000"
                                     "0001"
                                     "0000"
                                     "09000000"));
    QByteArray reply;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            socket.waitForReadyRead(10);
            reply += socket.readAll();
            return reply.size() >= 12;
        },
        20000));
    EXPECT_EQ(reply, QByteArray::fromHex("08000000"
                                         "0001"
                                         "0100"
                                         "09000000"));
    EXPECT_TRUE(WaitLine(QString::number(subscriber) + " send type=256 status=1 id=9 size=8"));
}

// A bad command line is expected to end with exit code 2, a scenario that cannot be read or
// accepted with 1.
TEST_F(CtSimProgram, RefusesWhatItCannotRun) {
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Valid JSON with a fault name the program does not accept, so the refusal comes from checking
    // the scenario and not from parsing the text.
    bad.write(R"({"faults": [{"on": 3, "fault": "explode"}]})");
    bad.close();
    struct Case {
        QStringList Arguments;
        int Exit;
        const char* Message;
    };
    // 70000 is above 65535, the highest port number, so that case fails on the port although its
    // scenario is a good one.
    const Case cases[] = {
        {{}, 2, "usage: ctsim --scenario FILE [--port P]"},
        {{"--scenario", dir.filePath("absent.json")}, 1, "cannot read"},
        {{"--scenario", bad.fileName()}, 1, "a fault needs \"on\" and one of \"fault\""},
        {{"--scenario", testsupport::SourcePath("tools/ctsim/scenarios/basic.json"), "--port", "70000"},
         2,
         "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        // A process of its own for each case, so that exit code and error text cannot be left over
        // from the case before.
        QProcess process;
        process.start(testsupport::BuildPath(QStringLiteral(CTSIM_PROGRAM)), c.Arguments);
        // Waiting also collects the error output, which can still be read after the program has
        // ended.
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), c.Exit);
        EXPECT_TRUE(process.readAllStandardError().contains(c.Message));
    }
}

} // namespace
