/*
 * Serves requests on a local socket and watches for the end of the session, both from the Qt event
 * loop. Initialise claims the endpoint and starts the watch; after that each complete request
 * becomes a TMessage, passes through WndProc, which decides whether the handler's state lets it
 * through, and its Result is written back on the same socket. A commit request from the session
 * manager or a SIGTERM ends in QueryEndSession. The signal pipe is shared by all handlers in the
 * process, and the one that opened it closes it.
 */
#include "log_collector/uMessageHandler.h"

#include "core/ExceptionHandling.h"
#include "log_collector/GathrelFiles.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The private message's number once registered (any non-zero value; only its being set matters here).
constexpr uint32_t kPrivateMessageNumber = 0xC000;
constexpr qsizetype kRequestSize = 8;

// SIGTERM reaches the event loop through a pipe; only one handler watches at a time.
int termPipe[2] = {-1, -1};
struct sigaction previousTerm {};

// Runs in signal context, so it makes just the async-signal-safe write and restores errno for the
// code it interrupted. A write dropped because the pipe is full does no harm: bytes already
// waiting wake the reader.
void OnTermSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(termPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TMessageHandler::TMessageHandler() = default;

TMessageHandler::~TMessageHandler() {
    try {
        StopWatchingSessionEnd();
        if (FServer) {
            FServer->close();
            delete FServer;
            FServer = nullptr;
        }
    } catch (...) {
        DoException(QStringLiteral("Error finalizing Object on TMessageHandler.Destroy"));
    }
}

bool TMessageHandler::Initialise() {
    // A repeated call, or one with a name still missing, changes nothing and reports the present
    // state.
    if (FServer || FWindowName.isEmpty() || FMessageName.isEmpty()) return Initialised();
    const QString folder = GathrelPrivateFolder();
    QString error;
    if (!GathrelMakePrivateFolder(folder, error)) return false;
    const QString path = folder + QLatin1Char('/') + FWindowName;

    // A live endpoint of that name means another tool has it.
    {
        // The probe must come before removeServer, which would delete the socket file of a running
        // instance as readily as a stale one.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    // Has effect only if set before listen.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TMessageHandler::AcceptClients);
    FMyOwnHandle = path;
    // Makes Initialised() true, so it is set only once listen has succeeded.
    FPrivateMSG = kPrivateMessageNumber;
    WatchSessionEnd();
    return Initialised();
}

void TMessageHandler::AcceptClients() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0) ReadRequests(socket);
    }
}

void TMessageHandler::ReadRequests(QLocalSocket* socket) {
    // The socket is a byte stream and may split or join requests: with 11 bytes waiting, one
    // request is answered and 3 bytes stay until more arrive.
    while (socket->bytesAvailable() >= kRequestSize) {
        const QByteArray request = socket->read(kRequestSize);
        TMessage message;
        message.Msg = FPrivateMSG;
        message.WParam = qFromLittleEndian<quint32>(request.constData());
        message.LParam = qFromLittleEndian<quint32>(request.constData() + 4);
        WndProc(message);
        char reply[4];
        qToLittleEndian<quint32>(message.Result, reply);
        socket->write(reply, sizeof reply);
    }
}

void TMessageHandler::WndProc(TMessage& message) {
    try {
        if (message.Msg != 0 && message.Msg == FPrivateMSG) {
            // Hello is also answered while inactive, but a cancel then gets 999998. While
            // activating, deactivating, busy or suspended, even hello is refused.
            if ((FActive == aActive && !FSuspended && !FBusy) ||
                (FActive == aInactive && message.WParam == kGathrelCmdHello))
                DoPrivateMessage(message);
            else
                message.Result = kGathrelResultRefused;
        } else {
            DoWindowsMessage(message);
        }
    } catch (...) {
        const QString what = CaughtExceptionMessage();
        try {
            DoException(
                QStringLiteral("Error processing Windows message. WindowName/MsgSTR/MSG/W/L Param: ") +
                FWindowName + QLatin1Char('/') +
                (message.Msg == FPrivateMSG ? FMessageName : QStringLiteral("USER DEFINED")) +
                QLatin1Char('/') + QString::number(message.Msg) + QLatin1Char('/') +
                QString::number(message.WParam) + QLatin1Char('/') + QString::number(message.LParam));
            DoException(what);
            // A failed request still gets a reply: 1 when the error could be reported, 0 when
            // reporting it threw as well.
            message.Result = 1;
        } catch (...) {
            message.Result = 0;
            try {
                DoException(QStringLiteral("Double Error receiving Windows message. 0 returned"));
            } catch (...) {
            }
        }
    }
}

void TMessageHandler::QueryEndSession(bool logOff) {
    try {
        if (logOff)
            DoLogOff();
        else
            DoShutDown();
    } catch (const std::exception& e) {
        DoException(ExceptionMessage(e));
    } catch (...) {
    }
}

void TMessageHandler::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this] { QueryEndSession(true); });
#endif
    // FWatchingTerm stays false for this handler, so its destructor leaves the other's pipe and
    // signal action alone.
    if (termPipe[0] >= 0) return; // another handler watches already
    // Non-blocking at both ends: the signal handler can't hang on a full pipe, and the loop in
    // ReadTermSignal ends once it is empty.
    if (::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        termPipe[0] = termPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    FTermNotifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, this);
    connect(FTermNotifier, &QSocketNotifier::activated, this, &TMessageHandler::ReadTermSignal);
    FWatchingTerm = true;
}

void TMessageHandler::ReadTermSignal() {
    char buffer[16];
    bool received = false;
    // Drains the pipe, so several SIGTERMs received before this runs lead to one QueryEndSession.
    while (::read(termPipe[0], buffer, sizeof buffer) > 0)
        received = true;
    if (received) QueryEndSession(false);
}

void TMessageHandler::StopWatchingSessionEnd() {
    // The order below matters: the old signal action returns first so that no signal writes to a
    // closed descriptor, and the notifier goes before the descriptor it watches.
    if (!FWatchingTerm) return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    delete FTermNotifier;
    FTermNotifier = nullptr;
    ::close(termPipe[0]);
    ::close(termPipe[1]);
    termPipe[0] = termPipe[1] = -1;
    FWatchingTerm = false;
}
