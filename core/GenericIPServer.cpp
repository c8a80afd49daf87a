/*
 * Runs the listening side of a TCP server on a thread of its own: that thread opens the socket,
 * accepts clients and closes them in its event loop, and starts a second thread that hands
 * received messages to the owner. Work crosses threads as queued calls to a window object living
 * on the target thread, so destroying a window also drops the calls still waiting for it. FLock
 * guards the listener's state, FListLock the connection lists, and each connection's own lock its
 * read queue and counters. BeginConnect starts the listener thread and EndConnect waits for its
 * outcome. Stopping goes Terminate, wait, Synchronise, then destruction, and the read thread ends
 * before the connections it uses are freed.
 */
#include "core/GenericIPServer.h"

#include "core/ExceptionHandling.h"
#include "core/KdIPConG.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <utility>
#include <vector>

// A macro rather than a method, so that the text expression, often several string concatenations,
// is not evaluated while debugging is off. The do/while shell makes it one statement that can
// stand before an else.
#define GENIPS_LOG(text)                                                                                     \
    do {                                                                                                     \
        if (DebugOn()) Log(text);                                                                            \
    } while (false)

// The same for the thread classes, which log through their server. The server argument is
// evaluated twice, so pass a plain variable.
#define GENIPS_SERVER_LOG(server, text)                                                                      \
    do {                                                                                                     \
        if ((server)->DebugOn()) (server)->Log(text);                                                        \
    } while (false)

namespace {

// Pads with zeros to at least 8 digits and does not cut longer addresses: 0x1a2b becomes 00001A2B,
// while a 12-digit address keeps its 12 digits.
QString PointerHex(const void* pointer) {
    return QStringLiteral("%1").arg(quintptr(pointer), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString GetCommunicationThreadStatusName(TCommunicationThreadStatus value) {
    switch (value) {
    case ctsNone:
        return QStringLiteral("ctsNone");
    case ctsInitialize:
        return QStringLiteral("ctsInitialize");
    case ctsActive:
        return QStringLiteral("ctsActive");
    case ctsShutdown:
        return QStringLiteral("ctsShutdown");
    case ctsStopped:
        return QStringLiteral("ctsStopped");
    }
    // Reached by a value outside the named ones, which is shown as its number.
    return QString::number(value);
}

void TThreadStatus::Set(TCommunicationThreadStatus value) {
    // Notified under the lock: the status may be destroyed as soon as a waiter sees ctsStopped.
    std::lock_guard<std::mutex> guard(FMutex);
    // Changed under the mutex that WaitChange sleeps with: without it a waiter could test the old
    // value, miss this notification and sleep until its timeout.
    FValue = value;
    FChanged.notify_all();
}

// The empty critical section is the purpose: it returns once a Set still inside its lock on
// another thread has let go, after which the status can be destroyed.
void TThreadStatus::Synchronise() {
    std::lock_guard<std::mutex> guard(FMutex);
}

// Returns when the value differs from the given one or when the time is up, without saying which,
// so callers read the status again in a loop. The predicate is tested before sleeping: a change
// made before the call returns at once, and a spurious wake-up goes back to sleep.
void TThreadStatus::WaitChange(TCommunicationThreadStatus from, int timeoutMs) {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FValue.load() != from; });
}

// ---- server ----

TGenericIPServer::TGenericIPServer() = default;

// The listener thread works on both connection lists, so it has to be finished before they are
// freed.
TGenericIPServer::~TGenericIPServer() {
    // An exception leaving a destructor would end the program, so it is dropped here.
    try {
        if (FListenerThread) {
            FListenerThread->Terminate();
            FListenerThread->wait();
            FListenerThread->FStatus.Synchronise();
            FListenerThread.reset();
        }
    } catch (...) {
    }
    FActiveList.FreeAll();
    FClosedList.FreeAll();
}

// Takes FLock before FDebugLock; keep that order wherever both are needed. A Log call already
// running on another thread holds its own reference to the old handler, so that handler can still
// be called shortly after it was replaced.
void TGenericIPServer::SetDebugHandler(TServerDebugNotify handler) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    std::lock_guard<std::mutex> debugGuard(FDebugLock);
    if (handler) {
        FDebugHandler = std::make_shared<TServerDebugNotify>(std::move(handler));
        // The options word is split into a category mask and a level limit one above the level in
        // its low byte. Options of 0x103 give categories 0x100 and a limit of 4; level 0 gives a
        // limit of 1, which stays distinct from the 0 set when there is no handler.
        FDebugCategories = FDebugOptions & 0x0FFFFF00u;
        FDebugLevelLimit = (FDebugOptions & 0xFFu) + 1;
    } else {
        FDebugCategories = 0;
        FDebugLevelLimit = 0;
        FDebugHandler.reset();
    }
}

// Copies the shared pointer under the lock and calls the handler outside it. FDebugLock is not
// recursive, so a handler that logs or replaces itself would otherwise deadlock.
void TGenericIPServer::Log(const QString& text) {
    std::shared_ptr<TServerDebugNotify> handler;
    {
        std::lock_guard<std::mutex> guard(FDebugLock);
        handler = FDebugHandler;
    }
    if (!handler) return;
    try {
        (*handler)(text);
    } catch (...) {
        // A handler that throws gets the same text a second time, and a second exception is
        // dropped. A handler that fails halfway may therefore record a line twice.
        try {
            (*handler)(text);
        } catch (...) {
        }
    }
}

// Returns a copy made under the lock, because the listener thread rewrites the name while callers
// on other threads read it. Empty once listening has stopped or a failed accept has cleared it.
QString TGenericIPServer::LocalHostName() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FLocalHostName;
}

QString TGenericIPServer::LocalIP() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FLocalIP;
}

// 0 after listening has stopped, and also between a failed accept and the next attempt;
// ResumeAccepting relies on that 0 to know that the local details must be read again.
uint16_t TGenericIPServer::LocalPort() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FLocalPort;
}

// Blocks until the listener thread has opened the port or given up. Callers that want to do
// something in between use the two halves themselves.
bool TGenericIPServer::Connect(uint16_t listenPort, const QString& bindAddress) {
    BeginConnect(listenPort, bindAddress);
    return EndConnect();
}

// Returns without waiting for the port to open. The outcome is left for EndConnect in two flags:
// both false when a listener thread already existed, FConnectChecksThread when one was started
// here, FConnectFailed when starting it threw.
void TGenericIPServer::BeginConnect(uint16_t listenPort, const QString& bindAddress) {
    FConnectChecksThread = false;
    FConnectFailed = false;
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.Connect, In, ListenPort:") + QString::number(listenPort));
        if (FListenerThread) {
            GENIPS_LOG(QStringLiteral("GenIPS.Connect, Error(Already.Active)"));
            return;
        }
        GENIPS_LOG(QStringLiteral("GenIPS.Connect, Open"));
        // Set before the thread is made, so it is also true when making it throws; EndConnect
        // therefore tests FConnectFailed first and clears both.
        FConnectChecksThread = true;
        FListenerThread = std::make_unique<TCommunicationServerThread>(this, listenPort, bindAddress);
        FListenerThread->start();
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.Connect, Exception, Error:") + CaughtExceptionText() +
                   QStringLiteral(", DC=200"));
        FConnectFailed = true;
    }
}

// Consumes the flags left by BeginConnect, so a second call merely reports whether the server is
// active.
bool TGenericIPServer::EndConnect() {
    bool result = false;
    int32_t checkpoint = 300;
    try {
        // A listener thread that failed to start has been reported; one that was there before is asked.
        if (std::exchange(FConnectFailed, false)) {
            FConnectChecksThread = false;
        } else if (!std::exchange(FConnectChecksThread, false)) {
            result = Active();
        } else {
            // Waits until the listener thread is past its start-up states or has been asked to
            // stop, looking again at least every 100 ms.
            for (;;) {
                const TCommunicationThreadStatus status = FListenerThread->Status();
                if ((status != ctsNone && status != ctsInitialize) ||
                    FListenerThread->isInterruptionRequested())
                    break;
                // Keeps the calling thread's events flowing while it waits. Other handlers of the
                // program can therefore run inside this call, and must cope with a server that is
                // half started.
                if (QCoreApplication::instance()) QCoreApplication::processEvents();
                FListenerThread->FStatus.WaitChange(status, 100);
            }
            checkpoint = 400;
            // The thread's status alone does not prove success: run() reaches ctsActive even when
            // OpenListener failed. With the port already in use the status is ctsActive but
            // Active() is false, so the thread is stopped and the result is false.
            if (FListenerThread->Status() != ctsActive || !Active() ||
                FListenerThread->isInterruptionRequested()) {
                GENIPS_LOG(QStringLiteral("GenIPS.Thread.Abort.MainThread"));
                FListenerThread->Terminate();
                FListenerThread->wait();
                FListenerThread->FStatus.Synchronise();
                GENIPS_LOG(QStringLiteral("GenIPS.Thread.Abort.MainThread, State:") +
                           GetCommunicationThreadStatusName(FListenerThread->Status()));
                // An empty pointer is what lets a later BeginConnect start again instead of
                // reporting a server that is already active.
                FListenerThread.reset();
            }
            result = Active();
        }
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.Connect, Exception, Error:") + CaughtExceptionText() +
                   QStringLiteral(", DC=") + QString::number(checkpoint));
        result = false;
    }
    GENIPS_LOG(result ? QStringLiteral("GenIPS.Connect, Out, Result:True")
                      : QStringLiteral("GenIPS.Connect, Out, Result:False"));
    return result;
}

// Blocks until the listener thread has ended. By then StopListening has run on it: the port is
// closed, ciDisconnected is reported and the connections are freed. Do not call it from a callback
// on the listener thread, which would be waiting for its own end.
void TGenericIPServer::Disconnect() {
    int32_t checkpoint = 100;
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.Disconnect, In"));
        if (FListenerThread) {
            GENIPS_LOG(QStringLiteral("GenIPS.Disconnect, Close"));
            checkpoint = 200;
            FListenerThread->Terminate();
            FListenerThread->wait();
            FListenerThread->FStatus.Synchronise();
            checkpoint = 300;
            FListenerThread.reset();
        } else {
            GENIPS_LOG(QStringLiteral("GenIPS.Disconnect, Error(Already.Disabled)"));
        }
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.Disconnect, Exception, Error:") + CaughtExceptionText() +
                   QStringLiteral(", DC=") + QString::number(checkpoint));
    }
}

// Returns 0 when the server is not active, the node is null or sending throws; otherwise the
// result is that of the connection's SendM. The node is tested for null and nothing more, so the
// caller must pass a connection that has not been freed.
int32_t TGenericIPServer::SendMessage(TConnectionNode* node, const void* data, int32_t size) {
    try {
        if (!Active()) {
            GENIPS_LOG(QStringLiteral("GenIPS.SendM, Error(NotServer)"));
            return 0;
        }
        if (!node) {
            GENIPS_LOG(QStringLiteral("GenIPS.SendM, Error(NoObject)"));
            return 0;
        }
        return node->SendM(data, size);
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.SendM, Exception, Error:") + CaughtExceptionText());
    }
    return 0;
}

void TGenericIPServer::DisconnectAllClients() {
    {
        // The sockets belong to the listener thread: from any other thread the work goes there.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        // FWindow is read under FLock because StopListening resets it on the listener thread. With
        // no window the work is done right here, which StopListening relies on.
        if (FWindow && QThread::currentThread() != FWindow->thread()) {
            // The caller returns before any connection is closed. If the window goes first, this
            // call is dropped with it, and StopListening closes the connections itself.
            QMetaObject::invokeMethod(
                FWindow.get(), [this] { DisconnectAllClients(); }, Qt::QueuedConnection);
            return;
        }
    }
    GENIPS_LOG(QStringLiteral("GenIPS.DisconnectAllClients, In.Lock"));
    {
        std::lock_guard<std::recursive_mutex> guard(FListLock);
        for (TDLLNode* item = FActiveList.Head; item; item = item->Next) {
            auto* node = static_cast<TConnectionNode*>(item);
            GENIPS_LOG(QStringLiteral("GenIPS.DisconnectAllClients, Socket Close, IP:") + node->Peer());
            // The walk reads item->Next after this call, so ForceClose must not free the node
            // here; frees are posted to the window and run later.
            node->ForceClose();
        }
    }
    GENIPS_LOG(QStringLiteral("GenIPS.DisconnectAllClients, Out.UnLock"));
}

// ---- listener thread ----

bool TGenericIPServer::OpenListener(TCommunicationServerThread* thread, uint16_t port,
                                    const QString& bindAddress) {
    // Runs on the listener thread, so that the window, the listener and its helpers belong to that
    // thread and their signals arrive there. Failures to parse the address or bind leave FActive
    // untouched, and the result is read back from Active() at the end.
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, In, PortNo:") + QString::number(port));
        std::unique_lock<std::recursive_mutex> lock(FLock);
        if (Active()) {
            GENIPS_LOG(QStringLiteral("GenIPS.Connect, Already.Active"));
        } else {
            GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, Open"));
            QHostAddress address;
            // Accepts a literal IP address and does no name lookup, so a host name ends here as an
            // invalid address.
            if (!address.setAddress(bindAddress)) {
                GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, Error(InvalidBindAddress), Address:") +
                           bindAddress);
            } else {
                if (!FWindow) FWindow = std::make_unique<QObject>();
                FListenServer = new QTcpServer(FWindow.get());
                // Has to precede listen(), which is what passes the backlog to the system.
                FListenServer->setListenBacklogSize(SOMAXCONN);
                // Port 0 lets the system pick a free port; UpdateLocal then reads back the one it
                // chose.
                if (!FListenServer->listen(address, port)) {
                    GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, winsock2.bind()=0x") + Hex8(-1) +
                               QStringLiteral(", WSAError=") +
                               QString::number(int(FListenServer->serverError())) +
                               QStringLiteral(", Address:") + bindAddress);
                    delete FListenServer;
                    FListenServer = nullptr;
                } else {
                    // Kept beside the listener so that DefaultError can tell whether an error
                    // still concerns the socket now open.
                    FSocket = FListenServer->socketDescriptor();
                    GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, winsock2.socket( PF_INET, SOCK_STREAM, "
                                              "IPPROTO_IP ), Socket=0x") +
                               Hex8(FSocket.load()));
                    GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, winsock2.bind()=0x") + Hex8(0) +
                               QStringLiteral(", Address:") + bindAddress);
                    // Accepting is ours: the listener's own loop takes a failed accept for a passing
                    // one once any accept has come back empty, and spins while descriptors are out.
                    FListenServer->pauseAccepting();
                    // Fires while a client is waiting to be accepted. Disabling this notifier is
                    // how accepting is paused, and Accept tests the same switch.
                    FAcceptNotifier = new QSocketNotifier(FListenServer->socketDescriptor(),
                                                          QSocketNotifier::Read, FWindow.get());
                    QObject::connect(FAcceptNotifier, &QSocketNotifier::activated, FWindow.get(),
                                     [this] { Accept(); });
                    FAcceptPaused = false;
                    // Single shot, because each failed accept starts it anew; it must not keep
                    // ticking once accepting works again.
                    FAcceptRetry = new QTimer(FWindow.get());
                    FAcceptRetry->setSingleShot(true);
                    FAcceptRetry->setInterval(GENIPS_ACCEPT_RETRY_INTERVAL);
                    QObject::connect(FAcceptRetry, &QTimer::timeout, FWindow.get(),
                                     [this] { ResumeAccepting(); });
                    GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, winsock2.WSAAsyncSelect()=0x") +
                               Hex8(0));
                    // Comes before FActive is set, so that whoever sees the server active also
                    // finds its address and port. FLock is recursive, which allows UpdateLocal to
                    // take it again.
                    UpdateLocal();
                    FActive = true;
                    // Copied while the lock is held, for the log line written after it is
                    // released.
                    const QString host = FLocalHostName;
                    const QString ip = FLocalIP + QLatin1Char(':') + QString::number(FLocalPort);
                    // Released before the owner is told: a handler that waits for another thread
                    // which itself needs FLock would otherwise deadlock.
                    lock.unlock();
                    if (OnConnectionInfoEvent) {
                        // An exception from the owner's handler is dropped, and the server goes on
                        // listening.
                        try {
                            OnConnectionInfoEvent(thread, ciConnected);
                        } catch (...) {
                        }
                    }
                    GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, Notify(ciConnected), IPN:") + host +
                               QStringLiteral(", IP:") + ip);
                    GENIPS_LOG(QStringLiteral("GenIPS.Connect, winsock2.listen()=0x") + Hex8(0));
                }
            }
        }
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.Thread.Connect, Exception, Error:") + CaughtExceptionText());
        return false;
    }
    const bool active = Active();
    GENIPS_LOG(active ? QStringLiteral("GenIPS.Thread.Connect, Out, Result:True")
                      : QStringLiteral("GenIPS.Thread.Connect, Out, Result:False"));
    return active;
}

// Fills in host name, address and port as clients see them. The address stays empty when the host
// name yields no IPv4 address.
void TGenericIPServer::UpdateLocal() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FLocalHostName = QHostInfo::localHostName().left(256);
    GENIPS_LOG(QStringLiteral("GenIPS.UpdateLocal, winsock2.gethostname()=0x") + Hex8(0));
    FLocalIP.clear();
    bool found = false;
    // The address the listener is bound to is the one clients reach it at; only a listener on every
    // address reports the host name's.
    const QHostAddress bound = FListenServer ? FListenServer->serverAddress() : QHostAddress();
    // A listener bound to one IPv4 address, such as loopback, reports exactly that. One bound to
    // every address, or to an IPv6 address, takes the first IPv4 address found for the host name.
    if (bound.protocol() == QAbstractSocket::IPv4Protocol && bound != QHostAddress::AnyIPv4) {
        FLocalIP = bound.toString();
        found = true;
    } else if (!FLocalHostName.isEmpty()) {
        const QHostInfo info = QHostInfo::fromName(FLocalHostName);
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                FLocalIP = address.toString();
                found = true;
                break;
            }
        }
    }
    GENIPS_LOG(QStringLiteral("GenIPS.UpdateLocal, winsock2.gethostbyname()=0x") + Hex8(found ? 1 : 0));
    // Asked of the listener rather than taken from the request, as the two differ when port 0 was
    // requested.
    FLocalPort = FListenServer ? FListenServer->serverPort() : 0;
    GENIPS_LOG(QStringLiteral("GenIPS.UpdateLocal, winsock2.getsockname()=0x") + Hex8(0));
    GENIPS_LOG(QStringLiteral("GenIPS.UpdateLocal, Server - IP:") + FLocalIP + QLatin1Char(':') +
               QString::number(FLocalPort));
}

// Takes every client waiting, not just one, and leaves when the system reports none left or
// accepting has been stopped. Runs on the listener thread, from the notifier or from
// ResumeAccepting.
void TGenericIPServer::Accept() {
    for (;;) {
        // Tested on every round, since the owner's handler called further down may have changed
        // the state in the meantime.
        if (!FListenServer || !FAcceptNotifier || !FAcceptNotifier->isEnabled()) return;
        // The flags are set in the same step as the accept: close-on-exec keeps the descriptor
        // from leaking into a program started by another thread just then, and non-blocking suits
        // the event loop.
        const int fd =
            ::accept4(int(FListenServer->socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // Neither concerns the listener: a signal interrupted the call, or the client gave up
            // before it was accepted.
            if (error == EINTR || error == ECONNABORTED) continue; // the next one, if any
            // The normal way out: no client is waiting, and the notifier will report the next one.
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            // Mostly no descriptor left: waiting clients stay queued until accepting is tried again.
            AcceptFailed(error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM
                             ? int32_t(QAbstractSocket::SocketResourceError)
                             : int32_t(QAbstractSocket::UnknownSocketError));
            return;
        }
        int32_t checkpoint = 100;
        try {
            auto* socket = new QTcpSocket(FWindow.get());
            // On failure the socket object has not taken the descriptor over, so it is closed by
            // hand before moving on to the next client.
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                delete socket;
                continue;
            }
            checkpoint = 200;
            auto* node = new TConnectionNode(&FActiveList, socket);
            node->FConnected = true;
            node->FReadMessageFormatType = FReadMessageFormatType;
            // A server setting of 0 means unset here and leaves the connection's own default size
            // in place.
            if (FReadMessageFormatSize != 0) node->FReadMessageFormatSize = FReadMessageFormatSize;
            node->FWriteMessageFormatType = FWriteMessageFormatType;
            if (FWriteMessageFormatSize != 0) node->FWriteMessageFormatSize = FWriteMessageFormatSize;
            // Uses the node's values, not the server's, so that a size left at its default also
            // reaches the reader. Format and size limit are in place before notifications are
            // selected below.
            node->FReader.SetFormat(node->FReadMessageFormatType, node->FReadMessageFormatSize);
            node->FReader.SetMaxMessageSize(FReadMaxMessageSize);
            GENIPS_LOG(QStringLiteral("GenIPS.Accept, Event, IP:") + node->Peer());
            checkpoint = 300;
            {
                std::lock_guard<std::recursive_mutex> guard(FListLock);
                // Listed before notifications start and before the owner hears of it, so that
                // DisconnectAllClients can already reach it.
                FActiveList.Insert(nullptr, node, 1);
            }
            checkpoint = 400;
            node->SelectNotifications();
            GENIPS_LOG(QStringLiteral("GenIPS.Accept, winsock2.WSAAsyncSelect()=0x") + Hex8(0));
            {
                // The socket's first writable report, which moves the connection inline.
                std::lock_guard<std::recursive_mutex> guard(node->FSocketHolder.FLock);
                node->PostDrain();
            }
            checkpoint = 500;
            if (OnClientConnectionInfoEvent) {
                try {
                    // Called with neither the list lock nor the connection's lock held by this
                    // method, so the handler can use the connection.
                    OnClientConnectionInfoEvent(this, node, ciConnected);
                } catch (...) {
                }
            }
            GENIPS_LOG(QStringLiteral("GenIPS.Accept, Notify(ciConnected), IP:") + node->Peer());
        } catch (...) {
            // Logged with the step reached, and the loop goes on: trouble with one client does not
            // keep the next from being accepted.
            GENIPS_LOG(QStringLiteral("GenIPS.Accept, Exception, Error:") + CaughtExceptionText() +
                       QStringLiteral(", DC=") + QString::number(checkpoint));
        }
    }
}

// The notifier has to be switched off because the client that could not be accepted stays in the
// queue and keeps the socket readable; an enabled notifier would fire without pause.
void TGenericIPServer::AcceptFailed(int32_t errorCode) {
    // Accepting stops after a failed accept rather than spin on it. The first failure of a run is
    // reported; accepting is tried again shortly, and at once when a connection closes.
    if (FAcceptNotifier) FAcceptNotifier->setEnabled(false);
    if (!FAcceptPaused) {
        FAcceptPaused = true;
        DefaultError(eeConnect, errorCode);
    }
    // Starting a running timer restarts it, so the retry comes one full interval after the latest
    // failure.
    if (FAcceptRetry) FAcceptRetry->start();
}

// Does nothing unless accepting is paused, so callers need not check first. A retry timer still
// running after an earlier resume finds the flag cleared and has no effect.
void TGenericIPServer::ResumeAccepting() {
    if (!FAcceptPaused || !FListenServer || !FAcceptNotifier) return;
    FAcceptPaused = false;
    GENIPS_LOG(QStringLiteral("GenIPS.Accept, Resume"));
    if (LocalPort() == 0) UpdateLocal(); // the failure cleared the local address
    // A further failure stops it again and comes back here through the retry.
    FAcceptNotifier->setEnabled(true);
    // Called directly to take the clients that queued up during the pause. The notifier must be
    // enabled beforehand, as Accept returns at once while it is off.
    Accept();
}

// Reports an error of the listening socket to the owner. Clients' connections are left as they
// are.
void TGenericIPServer::DefaultError(TErrorEvent errorEvent, int32_t errorCode) {
    int32_t checkpoint = 100;
    try {
        std::unique_lock<std::recursive_mutex> lock(FLock);
        const qintptr socket = FListenServer ? FListenServer->socketDescriptor() : -1;
        // Reports only while the recorded descriptor is the listener's current one. After
        // StopListening the record is -1, so a late error is logged and goes no further.
        if (FSocket.load() == -1 || FSocket.load() != socket) {
            GENIPS_LOG(QStringLiteral("GenIPS.DefaultError, INVALID_SOCKET, EE:") +
                       GetErrorEventName(errorEvent) + QStringLiteral(", EC:") + Hex8(errorCode) +
                       QStringLiteral(", evtSocket:") + Hex8(socket) + QStringLiteral(", Socket=0x") +
                       Hex8(FSocket.load()));
            return;
        }
        GENIPS_LOG(QStringLiteral("GenIPS.DefaultError, In, EE:") + GetErrorEventName(errorEvent) +
                   QStringLiteral(", EC:") + Hex8(errorCode) + QStringLiteral(", Socket=0x") + Hex8(socket));
        checkpoint = 200;
        // The address counts as unknown after this error; ResumeAccepting sees port 0 and fills it
        // in again.
        if (errorEvent == eeConnect) {
            FLocalHostName.clear();
            FLocalIP.clear();
            FLocalPort = 0;
        }
        lock.unlock();
        checkpoint = 300;
        if (OnErrorEvent) {
            try {
                OnErrorEvent(GENIPS_ORIGIN_SERVER, errorEvent, errorCode, nullptr);
            } catch (...) {
            }
        }
        GENIPS_LOG(QStringLiteral("GenIPS.DefaultError, Notify(") + GetErrorEventName(errorEvent) +
                   QLatin1Char(',') + Hex8(errorCode) + QLatin1Char(')'));
        GENIPS_LOG(QStringLiteral("GenIPS.DefaultError, Out, EE:") + GetErrorEventName(errorEvent) +
                   QStringLiteral(", EC:") + Hex8(errorCode) + QStringLiteral(", Socket=0x") + Hex8(socket));
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.DefaultError, Exception, Error:") + CaughtExceptionText() +
                   QStringLiteral(", DC=") + QString::number(checkpoint));
    }
}

// The last work of the listener thread, done once the read thread is gone. The order matters: stop
// accepting, destroy the window, close the connections, tell the owner, report the closes still
// owed, and only then free the connections.
void TGenericIPServer::StopListening(TCommunicationServerThread* thread) {
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, In"));
        std::unique_lock<std::recursive_mutex> lock(FLock);
        if (Active()) {
            GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, Close, Socket=0x") + Hex8(FSocket.load()));
            if (FListenServer) FListenServer->close();
            GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, winsock2.closesocket()=0x") + Hex8(0));
            // Saved for the log line below, as the fields are cleared next.
            const QString host = FLocalHostName;
            const QString ip = FLocalIP + QLatin1Char(':') + QString::number(FLocalPort);
            FActive = false;
            FSocket = -1;
            FLocalHostName.clear();
            FLocalIP.clear();
            FLocalPort = 0;
            // Frees posted for connections die with the window: every connection is freed below.
            FListenServer = nullptr;
            // Notifier, timer and listener are children of the window and are deleted with it. The
            // pointers are nulled because Accept, AcceptFailed and ResumeAccepting test them.
            FAcceptNotifier = nullptr;
            FAcceptRetry = nullptr;
            // From here on PostSocketFree returns false, and DisconnectAllClients works directly
            // instead of queueing.
            FWindow.reset();
            lock.unlock();
            DisconnectAllClients();
            if (OnConnectionInfoEvent) {
                try {
                    OnConnectionInfoEvent(thread, ciDisconnected);
                } catch (...) {
                }
            }
            GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, Notify(ciDisconnected), IPN:") + host +
                       QStringLiteral(", IP:") + ip);
            // Has to come before the lists are freed, since it reads the connections in
            // FClosedList.
            ReportPendingCloses();
            FActiveList.FreeAll();
            FClosedList.FreeAll();
            GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, Connections"));
        } else {
            // A listener that never opened: its objects still belong to this thread.
            FListenServer = nullptr;
            FAcceptNotifier = nullptr;
            FAcceptRetry = nullptr;
            FWindow.reset();
        }
        GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, Out"));
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.Thread.Disconnect, Exception, Error:") + CaughtExceptionText());
    }
}

void TGenericIPServer::ReportPendingCloses() {
    // The read thread has stopped: closes still waiting for its messages are reported now, so that the
    // owner releases what it keeps per client.
    std::vector<TConnectionNode*> waiting;
    {
        // The connections are gathered under the lock and reported without it, so that the owner's
        // handler does not run inside FListLock. The pointers stay valid because posted frees went
        // with the window.
        std::lock_guard<std::recursive_mutex> guard(FListLock);
        for (TDLLNode* item = FClosedList.Head; item; item = item->Next)
            waiting.push_back(static_cast<TConnectionNode*>(item));
    }
    for (TConnectionNode* node : waiting) {
        bool report = false;
        {
            std::lock_guard<std::recursive_mutex> guard(node->FSocketHolder.FLock);
            // Tested and cleared in one step under the connection's lock, the same way
            // ReadMessageDone does it, so a close is reported once.
            report = node->FCloseReportPending;
            node->FCloseReportPending = false;
        }
        if (report) node->ReportClosed();
    }
}

// False means that the window is gone and nothing was posted; StopListening then frees the
// connection with its list. Holding FLock keeps the window from being reset between the test and
// the post.
bool TGenericIPServer::PostSocketFree(TConnectionNode* node) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FWindow) return false;
    QMetaObject::invokeMethod(
        FWindow.get(), [this, node] { FreeConnection(node); }, Qt::QueuedConnection);
    return true;
}

// Runs on the listener thread as a queued call from PostSocketFree, so that no code of that thread
// further up the stack is still using the connection.
void TGenericIPServer::FreeConnection(TConnectionNode* node) {
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.API_SOCKETFREE, Event(FREE_CLIENTDEALLOCATE), CPtr:") +
                   QString::number(node->Id()));
        // Waits out the thread that posted the free while it still held the connection's lock.
        node->Lock();
        node->Unlock();
        {
            std::lock_guard<std::recursive_mutex> guard(FListLock);
            // Unlinked from whichever list holds it before it is deleted, so that a walk under
            // FListLock cannot meet a dead node.
            if (node->FOwnerList) node->FOwnerList->Remove(node);
        }
        delete node;
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.API_SOCKETFREE, Exception, Error:") + CaughtExceptionText());
    }
}

// ---- read thread ----

bool TGenericIPServer::PostReadMessage(TConnectionNode* node) {
    // Read once into a local, since StopReadThread clears the field from the listener thread.
    // Without a target nothing is posted and the caller gets false.
    QObject* target = FReadTarget;
    if (!target) return false;
    QMetaObject::invokeMethod(
        target, [this, node] { ReadMessage(node); }, Qt::QueuedConnection);
    return true;
}

// Runs on the read thread and takes at most one message per call, so as many calls must be posted
// as messages are queued.
void TGenericIPServer::ReadMessage(TConnectionNode* node) {
    int32_t checkpoint = 100;
    try {
        GENIPS_LOG(QStringLiteral("GenIPS.API_READMESSAGE, WParam:0, CPtr:") + QString::number(node->Id()));
        std::unique_lock<std::recursive_mutex> lock(node->FSocketHolder.FLock);
        QByteArray message;
        // The oldest message comes first, which keeps delivery in the order of arrival.
        const bool taken = node->FReadQueue.TakeHead(message);
        // Reading resumes at half the limit rather than just below it, so that a busy connection
        // is not paused and resumed for every message: with a limit of 100 it would resume at 50.
        // FResumePosted keeps later messages from posting a second resume before the first has
        // run.
        if (node->FReadPaused && !node->FResumePosted && !node->FDropReads &&
            node->FReadQueue.Count() <= GENIPS_READ_QUEUE_LIMIT / 2 && node->FSocketHolder.FWindow) {
            // Down to half: the listener thread reads the connection again.
            node->FResumePosted = true;
            QMetaObject::invokeMethod(
                node->FSocketHolder.FWindow.get(), [node] { node->ResumeReading(); }, Qt::QueuedConnection);
        }
        // A close by the client does not stop what it sent before; a close from our side does.
        if (!taken || node->FDropReads) {
            GENIPS_LOG((!taken ? QStringLiteral("GenIPS.API_READMESSAGE, Error(NoPacket), IP:")
                               : QStringLiteral("GenIPS.API_READMESSAGE, Error(NotConnected), IP:")) +
                       node->Peer() + QStringLiteral(", Socket=0x") + node->SocketHex());
            checkpoint = 200;
            // A message that was taken but dropped still counts as pending; left uncounted, a
            // waiting close would not be reported.
            if (taken) ReadMessageDone(node);
            // Decided under the lock but posted after its release, because FreeConnection on the
            // listener thread takes the same lock before it deletes the node.
            const bool post = node->FreeDP(false, false);
            lock.unlock();
            // The last use of the connection here: once the free is posted it may go at any time.
            if (post) node->PostFree();
            return;
        }
        checkpoint = 300;
        // Holds the connection while the owner's handler runs without the lock; the FreeDP call at
        // the end gives the hold back.
        ++node->FInUse;
        lock.unlock();
        if (OnReceiveEvent) {
            try {
                // The data belongs to the local message and is released right after the call, so a
                // handler that needs it longer must copy it.
                OnReceiveEvent(this, node, message.constData(), uint32_t(message.size()));
            } catch (...) {
            }
        }
        GENIPS_LOG(QStringLiteral("GenIPS.API_READMESSAGE, Notify(Read), IP:") + node->Peer() +
                   QStringLiteral(", Sz:") + QString::number(message.size()));
        checkpoint = 400;
        // Releases the bytes before the lock is taken again and before the handler's work counts
        // as done.
        message = QByteArray();
        lock.lock();
        // Counted after the handler has returned, so that a close cannot overtake the last
        // message.
        ReadMessageDone(node);
        lock.unlock();
        // The last use of the node here: with the hold gone, the listener thread may free it.
        node->FreeDP(true, true);
    } catch (...) {
        GENIPS_LOG(QStringLiteral("GenIPS.API_READMESSAGE, Exception, Error:") + CaughtExceptionText() +
                   QStringLiteral(", DC=") + QString::number(checkpoint));
    }
}

// The caller holds the connection's lock. If a client sends three messages and closes, the count
// goes 3, 2, 1, 0 and the close is posted after the third message has been handled.
void TGenericIPServer::ReadMessageDone(TConnectionNode* node) {
    if (node->FPendingReads > 0) --node->FPendingReads;
    // Messages kept back by a full queue are still to come: ResumeReading reports the close then.
    if (!node->FCloseReportPending || node->FPendingReads > 0 || node->FReadPaused) return;
    // The last message received before the client's close is through: the close goes to the owner now,
    // on the listener thread like every close. The close's in-use count keeps the connection until then.
    node->FCloseReportPending = false;
    if (node->FSocketHolder.FWindow)
        QMetaObject::invokeMethod(
            node->FSocketHolder.FWindow.get(), [node] { node->ReportClosed(); }, Qt::QueuedConnection);
}

// ---- threads ----

TCommunicationServerThread::TCommunicationServerThread(TGenericIPServer* server, uint16_t port,
                                                       QString bindAddress)
    : FServer(server), FPort(port), FBindAddress(std::move(bindAddress)) {}

// A QThread must not be destroyed while it runs, and run() uses this object's members to the end,
// so the destructor waits here before they go.
TCommunicationServerThread::~TCommunicationServerThread() {
    Terminate();
    wait();
    FStatus.Synchronise();
}

void TCommunicationServerThread::Terminate() {
    // Held while quit() wakes the thread's event loop; the thread takes it once more before it ends, so
    // the wake-up is ordered before the loop's wake-up descriptor is closed.
    std::lock_guard<std::mutex> guard(FTerminateLock);
    // Requested before quit(): run() enters exec() again unless it sees the interruption, so in
    // the other order the loop could restart and miss the request.
    requestInterruption();
    quit();
}

// Clears the target first, so that no new message is posted to a window about to go. FReadThread
// is kept for the caller, which may still log its status before resetting it.
void TCommunicationServerThread::StopReadThread() {
    FServer->FReadTarget = nullptr;
    if (!FReadThread) return;
    FReadThread->Terminate();
    FReadThread->wait();
    FReadThread->FStatus.Synchronise();
}

// Opens the port, brings up the read thread, serves events until interrupted, then takes things
// down in reverse. An exception on the way skips to the same clean-up, so StopListening and
// ctsStopped are reached in either case.
void TCommunicationServerThread::run() {
    TGenericIPServer* server = FServer;
    FStatus.Set(ctsInitialize);
    GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Started"));
    try {
        // The result is not used: with the port unopened the thread still goes on to ctsActive,
        // and EndConnect finds out through Active() and stops it.
        server->OpenListener(this, FPort, FBindAddress);
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Launch.ReadThread"));
        FReadThread = std::make_unique<TCommunicationServerReadThread>(server);
        FReadThread->start();
        // Messages need a target before clients are served, so this waits for the read thread's
        // window, looking every 100 ms at most whether a stop was requested.
        for (;;) {
            const TCommunicationThreadStatus status = FReadThread->Status();
            if ((status != ctsNone && status != ctsInitialize) || isInterruptionRequested()) break;
            FReadThread->FStatus.WaitChange(status, 100);
        }
        QObject* readWindow = FReadThread->FWindow.load();
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Running.ReadThread, Read.Handle=0x") +
                                      PointerHex(readWindow));
        server->FReadTarget = readWindow;
        if (FReadThread->Status() != ctsActive || !readWindow || isInterruptionRequested()) {
            GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Abort.ReadThread"));
            StopReadThread();
            GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Abort.ReadThread, State:") +
                                          GetCommunicationThreadStatusName(FReadThread->Status()));
            FReadThread.reset();
            // Without a read thread no message could be delivered, so the whole listener gives up:
            // the event loop below is not entered.
            requestInterruption();
        }
        // Set even when giving up, because EndConnect waits for the start-up states to end; it
        // then sees the interruption and reports failure.
        FStatus.Set(ctsActive);
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Running"));
        // An exception from an event handler is logged and the loop entered again; an interruption
        // is what ends it.
        while (!isInterruptionRequested()) {
            try {
                exec();
            } catch (...) {
                GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Execute, Exception(8019), Error:") +
                                              CaughtExceptionText());
            }
        }
        FStatus.Set(ctsShutdown);
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Stopping"));
        if (FReadThread) {
            GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Terminate.ReadThread"));
            // Stopped before StopListening frees the connections, as a running ReadMessage uses
            // them.
            StopReadThread();
            FReadThread.reset();
        }
    } catch (...) {
        try {
            StopReadThread();
            FReadThread.reset();
        } catch (...) {
        }
    }
    // Listening socket and connections are closed here, on the thread that owns them.
    server->StopListening(this);
    GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Thread.Stopped"));
    { std::lock_guard<std::mutex> guard(FTerminateLock); }
    // The last touch of this object by the thread: a waiter that sees ctsStopped may go on to
    // destroy it.
    FStatus.Set(ctsStopped);
}

TCommunicationServerReadThread::TCommunicationServerReadThread(TGenericIPServer* server) : FServer(server) {}

// Waits for the thread as the listener's destructor does, since run() uses members of this object.
TCommunicationServerReadThread::~TCommunicationServerReadThread() {
    Terminate();
    wait();
    FStatus.Synchronise();
}

void TCommunicationServerReadThread::Terminate() {
    // Held while quit() wakes the thread's event loop; the thread takes it once more before it ends, so
    // the wake-up is ordered before the loop's wake-up descriptor is closed.
    std::lock_guard<std::mutex> guard(FTerminateLock);
    // Before quit(), so that run() sees the interruption when exec() returns and does not enter it
    // again.
    requestInterruption();
    quit();
}

void TCommunicationServerReadThread::run() {
    TGenericIPServer* server = FServer;
    try {
        FStatus.Set(ctsInitialize);
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Read.Thread.Started"));
        // Made on this thread, which is what makes calls queued to it run here.
        auto window = std::make_unique<QObject>();
        // Published before ctsActive is set, because the listener thread reads it as soon as it
        // sees that status.
        FWindow = window.get();
        FStatus.Set(ctsActive);
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Read.Thread.Running, Read.Handle=0x") +
                                      PointerHex(window.get()));
        while (!isInterruptionRequested()) {
            try {
                exec();
            } catch (...) {
                GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.TRead, Exception(8002), Error:") +
                                              CaughtExceptionText());
            }
        }
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Read.Thread.Stopping"));
        FStatus.Set(ctsShutdown);
        FWindow = nullptr;
        // Calls still queued for the window are dropped with it, and their messages are not
        // delivered; closes that waited for them are reported by ReportPendingCloses.
        window.reset();
        GENIPS_SERVER_LOG(server, QStringLiteral("GenIPS.Read.Thread.Stopped"));
    } catch (...) {
        // Unwinding has already destroyed the window, so the pointer must not be left for the
        // listener thread to use.
        FWindow = nullptr;
    }
    { std::lock_guard<std::mutex> guard(FTerminateLock); }
    // Also reached after an exception, so the status does not stay at an earlier stage once the
    // thread is done.
    FStatus.Set(ctsStopped);
}
