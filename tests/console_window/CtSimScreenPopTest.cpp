// A desktop program registered with the window's screen-pop API against ctsim's exchange: the calls the
// operator answers reach it with the data the telephone system carries on them, as the console's own call
// model holds it.

#include "CtSimWindowFixture.h"

#include "settings/QelStartupConfigU.h"
#include "support/FreePort.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

using windowtest::kStepWaitMs;

// A screen-pop frame: its length, the header (type, kind, invoke id) and the body in UTF-16LE, all
// little-endian.
QByteArray Frame(uint16_t type, uint16_t kind, uint32_t invoke, const QString& body) {
    QByteArray payload(8, '\0');
    qToLittleEndian<uint16_t>(type, payload.data());
    qToLittleEndian<uint16_t>(kind, payload.data() + 2);
    qToLittleEndian<uint32_t>(invoke, payload.data() + 4);
    for (QChar c : body) {
        char bytes[2];
        qToLittleEndian<uint16_t>(c.unicode(), bytes);
        payload.append(bytes, 2);
    }
    QByteArray frame(4, '\0');
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), frame.data());
    return frame + payload;
}

// The screen-pop program: connects, registers, and keeps the bodies of every message it receives.
class TScreenPopProgram {
public:
    bool Register(uint16_t port, const char* application) {
        FSocket.connectToHost(QHostAddress::LocalHost, port);
        if (!platform::pumpUntil([&] { return FSocket.state() == QAbstractSocket::ConnectedState; },
                                 kStepWaitMs))
            return false;
        FSocket.write(Frame(10, 1, 7,
                            QStringLiteral("<ScreenPopAPI><Application>%1</Application></ScreenPopAPI>")
                                .arg(QLatin1String(application))));
        return platform::pumpUntil(
            [&] {
                for (const QString& body : Bodies())
                    if (body.contains(QLatin1String("Event=\"Registration\""))) return true;
                return false;
            },
            kStepWaitMs);
    }
    QStringList Bodies() {
        FBuffer += FSocket.readAll();
        while (FBuffer.size() >= 4) {
            const uint32_t length = qFromLittleEndian<uint32_t>(FBuffer.constData());
            if (length < 8 || uint32_t(FBuffer.size()) < 4 + length) break;
            const QByteArray payload = FBuffer.mid(12, length - 8);
            FBodies << QString::fromUtf16(reinterpret_cast<const char16_t*>(payload.constData()),
                                          payload.size() / 2);
            FBuffer.remove(0, 4 + length);
        }
        return FBodies;
    }
    // The CallInfo bodies about the call whose status is the one given.
    QStringList CallInfo(int32_t callID, const char* status) {
        QStringList found;
        for (const QString& body : Bodies())
            if (body.contains(QLatin1String("Event=\"CallInfo\"")) &&
                body.contains(QStringLiteral("<CallID>%1</CallID>").arg(callID)) &&
                body.contains(QStringLiteral("<Status>%1</Status>").arg(QLatin1String(status))))
                found << body;
        return found;
    }

private:
    QTcpSocket FSocket;
    QByteArray FBuffer;
    QStringList FBodies;
};

class CtSimScreenPop : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Port = testsupport::FreeFixedPort();
        ASSERT_NE(Port, 0);
        BeforeSession = [this] { QelStartupCfg->HostCTIServicePortNo = Port; };
        const QString password = QStringLiteral("Pop-Pass-5e21b9");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void AnswerQueuedCaller() {
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }

    uint16_t Port = 0;
};

// The caller's data, put on the call while it waits, is on the call the program is told of when the
// operator answers: every packet, in the call's order, with its value.
TEST_F(CtSimScreenPop, AnAnsweredCallReachesTheProgramWithItsData) {
    TScreenPopProgram program;
    ASSERT_TRUE(program.Register(Port, "SCREENPOP")) << program.Bodies().join('\n').toStdString();
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_EQ(Ctl({"data", "1001", "CRM_AccountID", "4711-A"}), "ok");
    ASSERT_EQ(Ctl({"data", "1001", "IVR_Choice", "2 billing & <invoices>"}), "ok");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());

    ASSERT_TRUE(
        platform::pumpUntil([&] { return !program.CallInfo(1001, "CONNECTED").isEmpty(); }, kStepWaitMs))
        << program.Bodies().join('\n').toStdString();
    const QString connected = program.CallInfo(1001, "CONNECTED").last();
    EXPECT_TRUE(connected.contains("<DataPackets>"
                                   "<DataPacket><Label>CRM_AccountID</Label><Data>4711-A</Data></DataPacket>"
                                   "<DataPacket><Label>IVR_Choice</Label>"
                                   "<Data>2 billing &amp; &lt;invoices&gt;</Data></DataPacket>"))
        << connected.toStdString();
    // The call's details come with it as the CT server reported them.
    EXPECT_TRUE(connected.contains("<CLI>01632960850</CLI>")) << connected.toStdString();
    EXPECT_TRUE(connected.contains("<CLIName>Ada Lovelace</CLIName>")) << connected.toStdString();
}

} // namespace
