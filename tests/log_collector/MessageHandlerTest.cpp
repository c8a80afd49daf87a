/*
 * Exercises the receiver through which other processes send commands to a running collector over a
 * local socket. A command travels from a sender thread to the receiver on the test's thread, on to
 * the handler a test attached, and the handler's result goes back as the reply. The receiver needs
 * its two names before it is initialised, and how it answers depends on whether it has been
 * activated and is busy. Session end and failing handlers are reported through callbacks of the
 * same receiver.
 */
#include "GathrelTestSupport.h"

#include "log_collector/ArchiverU.h"
#include "log_collector/LogCollector.h"
#include "log_collector/uMessageHandler.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>

#include <csignal>

using namespace gathreltest;

namespace {

// A sender as an outside tool writes it: two little-endian 32-bit numbers out, one back.
uint32_t Send(const QString& endpoint, uint32_t command) {
    // Waits have no time limit, so a slow machine cannot fail the test by itself.
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    EXPECT_TRUE(socket.waitForConnected(-1));
    // Eight zero bytes of which only the first four are filled, so the second number sent is 0.
    QByteArray request(8, '\0');
    qToLittleEndian<quint32>(command, request.data());
    socket.write(request);
    socket.flush();
    QByteArray reply;
    // A stream socket may deliver the four bytes in pieces, so reading goes on until all are there
    // or the connection ends.
    while (reply.size() < 4) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(-1)) break;
        reply += socket.read(4 - reply.size());
    }
    EXPECT_EQ(reply.size(), 4);
    // A short reply yields 0, which is also a valid answer; the size check above is what tells the
    // two apart.
    return reply.size() == 4 ? qFromLittleEndian<quint32>(reply.constData()) : 0;
}

// Replies are written on the receiver's thread; the sender runs beside it.
uint32_t Ask(const QString& endpoint, uint32_t command) {
    uint32_t result = 0;
    std::unique_ptr<QThread> sender(QThread::create([&] { result = Send(endpoint, command); }));
    QEventLoop loop;
    // Queued, so a sender that finishes before exec() is not missed: quit() on a loop not yet
    // running has no effect, but a queued call waits until it runs.
    QObject::connect(sender.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    sender->start();
    loop.exec();
    // Joins the thread before result is read and before the thread object is destroyed.
    sender->wait();
    return result;
}

// Only names the receiver. Each test calls Initialise() itself, as some first attach other parts.
class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Receiver.SetWindowName("Gathrel_InternalWindow");
        Receiver.SetMessageName("Gathrel_InternalMessage");
    }
    Sandbox Box;
    TMessageReceiver Receiver;
};

} // namespace

TEST_F(MessageWindow, CommandsBeforeAndAfterStart) {
    TLogCollector collector; // no archiver yet
    ASSERT_TRUE(Receiver.Initialise());
    // The handle is the socket's path: the window name inside the private folder.
    EXPECT_EQ(Receiver.MyOwnHandle(), Box.Private() + "/Gathrel_InternalWindow");
    Receiver.OnPrivateMsg = [&](TMessage& m) { collector.PrivateMessage(m); };

    const struct {
        uint32_t command;
        // Before activation 432101 is the one command of these four that is accepted; the rest are
        // turned away, the unknown 7 included.
        uint32_t before;
    } beforeStart[] = {{432101, 999999}, {432103, 999998}, {432104, 999998}, {7, 999998}};
    for (const auto& c : beforeStart)
        EXPECT_EQ(Ask(Receiver.MyOwnHandle(), c.command), c.before) << c.command;

    // Started, the archiver not made yet: every command is accepted.
    Receiver.Activate();
    for (uint32_t command : {432101u, 432103u, 432104u, 7u})
        EXPECT_EQ(Ask(Receiver.MyOwnHandle(), command), 999999u) << command;

    // Busy or suspended refuse everything.
    Receiver.SetBusy(true);
    EXPECT_EQ(Ask(Receiver.MyOwnHandle(), 432104), 999998u);
    Receiver.SetBusy(false);
}

TEST_F(MessageWindow, CommandsDuringARunReachTheArchiver) {
    Box.MakeFile("logs/a.log");
    TLogCollector collector;
    // Creates the archiver without starting a run, so progress can be set by hand and stays put.
    collector.PrepareArchiver(RunTo(Box.Root() + "/Logs.zip"), {});
    ASSERT_TRUE(Receiver.Initialise());
    Receiver.OnPrivateMsg = [&](TMessage& m) { collector.PrivateMessage(m); };
    Receiver.Activate();

    collector.Zipper()->ArchiveProgress(37);
    // 432104 returns the progress, here the 37 just set. 432101 answers 0 and leaves the run
    // alone, while 432103 answers 1 and cancels it; it comes last because the archiver stays
    // cancelled.
    EXPECT_EQ(Ask(Receiver.MyOwnHandle(), 432104), 37u);
    EXPECT_EQ(Ask(Receiver.MyOwnHandle(), 432101), 0u);
    EXPECT_FALSE(collector.Zipper()->GetCancelled());
    EXPECT_EQ(Ask(Receiver.MyOwnHandle(), 432103), 1u);
    EXPECT_TRUE(collector.Zipper()->GetCancelled());
}

TEST_F(MessageWindow, OneEndpointPerNameAndAStaleOneIsReplaced) {
    ASSERT_TRUE(Receiver.Initialise());
    TMessageReceiver second;
    second.SetWindowName("Gathrel_InternalWindow");
    second.SetMessageName("Gathrel_InternalMessage");
    // The fixture's receiver is still listening under this name, so it must not be mistaken for a
    // leftover and replaced.
    EXPECT_FALSE(second.Initialise());
    EXPECT_FALSE(second.Initialised());
    EXPECT_EQ(second.PrivateMSG(), 0u);

    // A socket file nobody listens on, as a process that died leaves it.
    const QString stale = Box.Private() + "/Stale_Window";
    {
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(dead.listen(stale));
        // A closing server removes its socket file by name. Under another name the file survives,
        // and it is moved back once the server is gone.
        QFile::rename(stale, stale + ".kept"); // keep the file when the server closes
    }
    QFile::rename(stale + ".kept", stale);
    ASSERT_TRUE(QFileInfo::exists(stale));
    TMessageReceiver third;
    third.SetWindowName("Stale_Window");
    third.SetMessageName("Gathrel_InternalMessage");
    EXPECT_TRUE(third.Initialise());

    TMessageReceiver unnamed;
    // Without names there is no endpoint to open, so initialising fails.
    EXPECT_FALSE(unnamed.Initialise());
}

TEST_F(MessageWindow, SessionEndReachesLogOffAndShutDown) {
    ASSERT_TRUE(Receiver.Initialise());
    int logOff = 0, shutDown = 0;
    Receiver.OnLogOff = [&] { ++logOff; };
    Receiver.OnShutDown = [&] { ++shutDown; };
    // True reports a log-off, which must not count as a shutdown too.
    Receiver.QueryEndSession(true);
    EXPECT_EQ(logOff, 1);
    EXPECT_EQ(shutDown, 0);

    // A signal is something the spy can wait for; the handler changes the object name merely to
    // emit one.
    QSignalSpy spy(&Receiver, &QObject::objectNameChanged);
    Receiver.OnShutDown = [&] {
        ++shutDown;
        Receiver.setObjectName("shut down");
    };
    ::raise(SIGTERM);
    // The handler runs from the event loop and not inside raise(), so the loop has to turn before
    // the count is read.
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(shutDown, 1);
}

TEST_F(MessageWindow, AFailingHandlerAnswersOneAndReportsBothTexts) {
    ASSERT_TRUE(Receiver.Initialise());
    Receiver.Activate();
    QStringList reported;
    Receiver.OnException = [&](const QString& text) { reported << text; };
    Receiver.OnPrivateMsg = [](TMessage&) { throw std::runtime_error("handler broke"); };
    // The exception stays inside the receiver, and the sender still gets a reply instead of
    // waiting for ever.
    EXPECT_EQ(Ask(Receiver.MyOwnHandle(), 432104), 1u);
    // The context comes first, then the exception's own text. The numbers are the message, the
    // command as W and the sender's second number, 0, as L.
    EXPECT_EQ(reported, (QStringList{"Error processing Windows message. WindowName/MsgSTR/MSG/W/L Param: "
                                     "Gathrel_InternalWindow/Gathrel_InternalMessage/49152/432104/0",
                                     "handler broke"}));
}
