/*
 * Runs one accepted TCP connection from start to end: it cuts what the client sends into messages,
 * queues and writes the answers, closes in stages and asks for its own deletion once nothing uses
 * it. Received bytes pass from the socket through the framer into a read queue, and the server is
 * posted a notice for each message; answers wait in a send queue that the listener thread drains
 * into the socket. Both queues have limits that hold back reading. A recursive lock per connection
 * guards this state, and one list lock in the server guards the lists that link the nodes.
 */
#include "core/ServerConnection.h"

#include "core/ExceptionHandling.h"
#include "core/GenericIPServer.h"
#include "core/KdIPConG.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>

// Every diagnostic line is built only while the server has a debug handler.
#define GENIPS_NODE_LOG(text)                                                                                \
    do {                                                                                                     \
        if (FServer && FServer->DebugOn()) Log(text);                                                        \
    } while (false)

namespace {

// The constructor increments before it reads, so the first connection gets 1. Being atomic, it
// gives two nodes built at the same time different numbers.
std::atomic<uint64_t> GNextConnectionId{0};

} // namespace

// ---- lists ----

void TDLList::InsertAfter(TDLLNode* node, TDLLNode* newNode) {
    // A null node is ignored and Count stays as it was.
    if (!newNode) return;
    if (!node) {
        // No predecessor means the front of the list.
        newNode->Prev = nullptr;
        newNode->Next = Head;
        if (Head) Head->Prev = newNode;
        Head = newNode;
        // In an empty list the new node is both ends; otherwise the old Tail stays.
        if (!Tail) Tail = newNode;
    } else {
        newNode->Prev = node;
        newNode->Next = node->Next;
        if (node->Next) node->Next->Prev = newNode;
        node->Next = newNode;
        if (Tail == node) Tail = newNode;
    }
    ++Count;
}

// Position 0 is the front, 1 the end and 2 the place after the given node. Appending to an empty
// list works as well: Tail is null then, which InsertAfter takes as the front.
void TDLList::Insert(TDLLNode* node, TDLLNode* newNode, int32_t position) {
    switch (position) {
    case 0:
        InsertAfter(nullptr, newNode);
        break;
    case 1:
        InsertAfter(Tail, newNode);
        break;
    case 2:
        InsertAfter(node, newNode);
        break;
    // With another position the node stays unlinked and uncounted.
    default:
        break;
    }
}

// Tells from the links whether the node is here: one without Prev that is not Head is left alone.
// A node that has a Prev is taken to be in this list without a check, so callers must use the list
// that holds it.
void TDLList::Remove(TDLLNode* node) {
    if (!node) return;
    if (node->Prev)
        node->Prev->Next = node->Next;
    else if (Head == node)
        Head = node->Next;
    else
        return; // not in this list
    if (node->Next)
        node->Next->Prev = node->Prev;
    else
        Tail = node->Prev;
    // With both links cleared, a second Remove of the same node takes the early return above and
    // Count is not lowered twice.
    node->Next = nullptr;
    node->Prev = nullptr;
    --Count;
}

// Only unlinks; the nodes are not deleted.
void TDLList::Clear() {
    while (Head)
        Remove(Head);
}

// FreeAll takes the server's list lock, so that mutex must outlive this list.
TConnectionList::~TConnectionList() {
    FreeAll();
}

// The lock belongs to the server and is shared by its lists, which lets Close move a node from one
// list to another under a single hold. It is recursive, so a holder may call methods that take it
// again.
void TConnectionList::Lock() {
    FServer->FListLock.lock();
}

void TConnectionList::Unlock() {
    FServer->FListLock.unlock();
}

// Hold Lock while walking from here: Close and FreeAll relink nodes under that lock.
TConnectionNode* TConnectionList::First() const {
    return static_cast<TConnectionNode*>(Head);
}

// Detaches and deletes one node per turn, looking at Head afresh each time, because the list lock
// is given up between turns and the list may have changed meanwhile.
void TConnectionList::FreeAll() {
    for (;;) {
        TConnectionNode* node = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(FServer->FListLock);
            node = static_cast<TConnectionNode*>(Head);
            if (!node) return;
            Remove(node);
            // The node has left this list, so a later Close must not try to unlink it from here.
            node->FOwnerList = nullptr;
        }
        // Waits out a sender that still holds the connection's lock. The list lock is not held here:
        // a connection's lock is taken before the list lock (Close), never after it.
        node->Lock();
        // Released again before the delete, since a mutex must not be destroyed while it is held.
        node->Unlock();
        delete node;
    }
}

// Moves the oldest element out. On an empty queue it returns false and leaves the argument as it
// was.
bool TQueuedElementList::TakeHead(TQueuedElement& element) {
    if (FElements.empty()) return false;
    element = std::move(FElements.front());
    FElements.pop_front();
    return true;
}

// Names the sending state for the log; a value outside the enumeration comes out as its number.
QString GetCommunicationOfflineStatusName(TCommunicationOfflineStatus value) {
    switch (value) {
    case cosInline:
        return QStringLiteral("cosInline");
    case cosInlineActive:
        return QStringLiteral("cosInlineActive");
    case cosOffline:
        return QStringLiteral("cosOffline");
    }
    return QString::number(value);
}

TGenericIPSocket::TGenericIPSocket() = default;
TGenericIPSocket::~TGenericIPSocket() = default;

// ---- connection ----

TConnectionNode::TConnectionNode(TConnectionList* list, QTcpSocket* socket)
    : FServer(list ? list->Server() : nullptr), FId(++GNextConnectionId), FOwnerList(list) {
    // This object is the context of the signal connections and queued calls below, so destroying
    // it cancels those that have not run. It belongs to the thread that builds the node, and that
    // is the thread OnListenerThread compares with; the node must therefore be built on the
    // listener thread.
    FSocketHolder.FWindow = std::make_unique<QObject>();
    QObject* window = FSocketHolder.FWindow.get();
    // A child of the window, deleted along with it, which is why the member is a plain pointer.
    FHardCloseTimer = new QTimer(window);
    FHardCloseTimer->setSingleShot(true);
    QObject::connect(FHardCloseTimer, &QTimer::timeout, window, [this] { HardCloseTimeout(); });
    FReader.SetFormat(FReadMessageFormatType, FReadMessageFormatSize);
    // Called by the framer for each complete message, from within Feed or Resume, which this code
    // calls with the connection's lock held.
    FReader.OnMessage = [this](const char* data, uint32_t size) {
        GENIPS_NODE_LOG((FLastNote == fnkSingle
                             ? QStringLiteral("GenIPS.URM, Single.Generate(Read), IP:")
                             : QStringLiteral("GenIPS.URM, Concatinated.Generate(Read), IP:")) +
                        Peer() + QStringLiteral(", Sz:") + QString::number(size));
        // This QByteArray constructor copies the bytes, so the queued message does not depend on
        // the framer's buffer.
        PushRead(QByteArray(data, qsizetype(size)));
    };
    // The kind is remembered even with debugging off; the message handler above picks its log
    // wording by it.
    FReader.OnNote = [this](const TFrameNote& note) {
        FLastNote = note.Kind;
        if (FServer && FServer->DebugOn()) FrameNote(note);
    };
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    if (socket) {
        FTcpSocket = socket;
        // From here the window owns the socket and deletes it; FTcpSocket only points at it.
        socket->setParent(window);
        // What waits unread stays with the system, which then holds the client's sending back.
        socket->setReadBufferSize(GENIPS_SOCKET_READ_BUFFER_SIZE);
        FSocketHolder.FSocket = socket->socketDescriptor();
        FSocketHolder.FActive = socket->state() == QAbstractSocket::ConnectedState;
        // An IPv4 client on an IPv6 listener shows up as a mapped address. It is turned back into
        // plain IPv4 so that the peer text has no ::ffff: prefix.
        QHostAddress peer = socket->peerAddress();
        bool mapped = false;
        const quint32 v4 = peer.toIPv4Address(&mapped);
        if (mapped) peer = QHostAddress(v4);
        // Address and port are kept as copies because a QTcpSocket forgets its peer once it is
        // disconnected, while the close and free steps still log them.
        FPeerIP = peer.toString();
        FPeerPort = socket->peerPort();
        FPeer = FPeerIP + QLatin1Char(':') + QString::number(FPeerPort);
    }
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Node.Create, CPtr:") + QString::number(FId) +
                    QStringLiteral(", IP:") + Peer() + QStringLiteral(", Socket=0x") + SocketHex());
}

TConnectionNode::~TConnectionNode() {
    // An exception leaving a destructor would end the program, so a failing log line is swallowed.
    try {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Node.Destroy, CPtr:") + QString::number(FId) +
                        QStringLiteral(", IP:") + Peer());
        if (FTcpSocket) {
            // Comes before the abort, whose disconnected signal would otherwise call Close on a
            // node that is being destroyed.
            QObject::disconnect(FTcpSocket, nullptr, nullptr, nullptr);
            FTcpSocket->abort();
        }
    } catch (...) {
    }
    FSocketHolder.FActive = false;
    FSocketHolder.FSocket = -1;
    // Socket and timer are children of the window. Their pointers are cleared first, then the
    // reset below deletes both objects.
    FTcpSocket = nullptr;
    FHardCloseTimer = nullptr;
    FSocketHolder.FWindow.reset();
}

// Does not look at the debug switch itself; callers do so through the macro or, for FrameNote, in
// the OnNote handler.
void TConnectionNode::Log(const QString& text) const {
    if (FServer) FServer->Log(text);
}

// After a close the stored descriptor is -1, so later lines show that value instead of a number
// the system may have given to another socket.
QString TConnectionNode::SocketHex() const {
    return Hex8(FSocketHolder.FSocket.load());
}

// False as well when the window is gone, so nobody then takes the direct path to the socket.
bool TConnectionNode::OnListenerThread() const {
    return FSocketHolder.FWindow && QThread::currentThread() == FSocketHolder.FWindow->thread();
}

// To be called once per node, as a second call would connect each handler again and run it twice
// per signal. With the window as receiver the handlers run on its thread, and Close can drop them
// all with one disconnect.
void TConnectionNode::SelectNotifications() {
    if (!FTcpSocket) return;
    QObject* window = FSocketHolder.FWindow.get();
    QObject::connect(FTcpSocket, &QTcpSocket::readyRead, window, [this] { Read(); });
    QObject::connect(FTcpSocket, &QTcpSocket::bytesWritten, window, [this] { SocketBytesWritten(); });
    QObject::connect(FTcpSocket, &QTcpSocket::disconnected, window, [this] { Close(false); });
    QObject::connect(FTcpSocket, &QTcpSocket::errorOccurred, window,
                     [this](QAbstractSocket::SocketError error) { SocketErrorOccurred(int(error)); });
}

// ---- receiving ----

void TConnectionNode::Read() {
    // Runs on the socket's thread, either from readyRead or from the two resume methods. Those
    // already hold this lock, which works because it is recursive.
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    // A progress mark that the exception lines print as DC: 100 is the entry, 200 the socket read
    // and 300 the framing.
    FCheckpoint = 100;
    try {
        // FActive says that the socket is still open, FConnected that no close has begun.
        // ForceClose clears only FConnected, and FActive follows in Close; between the two the
        // branch below applies.
        if (!FSocketHolder.FActive || !FTcpSocket) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, INVALID_SOCKET, IP:") + Peer() +
                            QStringLiteral(", evtSocket:") + SocketHex() + QStringLiteral(", Socket=0x") +
                            SocketHex());
            return;
        }
        if (!FConnected) {
            // Closing from our side: nothing more is read; what arrives is dropped so it cannot pile up.
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Error(NotConnected), IP:") + Peer() +
                            QStringLiteral(", Socket=0x") + SocketHex());
            FTcpSocket->skip(FTcpSocket->bytesAvailable());
            return;
        }
        // A full queue, or answers the client does not read, hold reading back (see ResumeReading and
        // ResumeAfterSending).
        if (FReadPaused) return;
        // A client that sends requests without reading the answers would make the send queue grow
        // without end. Leaving its bytes in the socket fills the limited read buffer and then the
        // system's, which slows the client down.
        if (FSendQueue.Count() >= GENIPS_SEND_QUEUE_LIMIT) {
            // Further readyRead signals may come while reading is held back; the flag keeps the
            // log to one line per pause and tells ResumeAfterSending that there is something to
            // resume.
            if (!FReadWaitsForSend) {
                FReadWaitsForSend = true;
                GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Paused(SendQueueFull), IP:") + Peer() +
                                QStringLiteral(", S:") + QString::number(FSendQueue.Count()));
            }
            return;
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, In, IP:") + Peer() + QStringLiteral(", Socket=0x") +
                        SocketHex());
        FCheckpoint = 200;
        // Only for the log; the read below takes whatever is there by then.
        const qint64 pending = FTcpSocket->bytesAvailable();
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Receive, winsock2.ioctlsocket, IP:") + Peer() +
                        QStringLiteral(", Sz:") + QString::number(pending) + QStringLiteral(", Socket=0x") +
                        SocketHex());
        // Empties the socket's buffer in one go. If the read queue fills while these bytes are
        // being framed, the rest waits in the framer.
        QByteArray bytes = FTcpSocket->readAll();
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Receive, winsock2.recv, IP:") + Peer() +
                        QStringLiteral(", S:") + QString::number(pending) + QStringLiteral(", B:") +
                        QString::number(bytes.size()) + QStringLiteral(", Socket=0x") + SocketHex());
        FCheckpoint = 300;
        ReceiveBytes(std::move(bytes));
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Out, IP:") + Peer() + QStringLiteral(", Socket=0x") +
                        SocketHex());
    } catch (...) {
        // Caught here because Qt does not support exceptions passing from a slot through its event
        // loop.
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Exception, IP:") + Peer() + QStringLiteral(", Error:") +
                        CaughtExceptionText() + QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

// Hands bytes on, either as they are or through the framer. Besides Read, Close uses it for the
// last bytes of a client that has gone, so it must not insist on FConnected.
void TConnectionNode::ReceiveBytes(QByteArray&& bytes) {
    if (bytes.isEmpty()) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Error(NoPacketData), IP:") + Peer());
        return;
    }
    // Without a format there are no message borders: what one read returned counts as one message,
    // though TCP may have joined several sends in it or split one.
    if (FReadMessageFormatType == mftNone) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Generate(Read), IP:") + Peer() +
                        QStringLiteral(", Sz:") + QString::number(bytes.size()));
        PushRead(std::move(bytes));
        return;
    }
    // Chooses the log line only; Feed is called the same way in both cases.
    if (FReader.Partial() || FReader.HasBuffer()) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.ORM, IP:") + Peer() + QStringLiteral(", MS=") +
                        QString::number(FReader.BufferedBytes()));
    } else {
        GENIPS_NODE_LOG(QStringLiteral("\"GenIPS.NRM, IP:") + Peer());
    }
    // One call may produce no message, one or several. PushRead can pause the framer from inside
    // this call, and the framer then keeps what is left.
    FReader.Feed(std::move(bytes));
}

// Writes log lines and changes nothing. It calls Log directly because the OnNote handler has
// already checked the debug switch.
void TConnectionNode::FrameNote(const TFrameNote& note) {
    const auto ip = [this] { return QStringLiteral(", IP:") + Peer(); };
    switch (note.Kind) {
    // These kinds get no line of their own here.
    case fnkContinued:
    case fnkSingle:
    case fnkChecksum:
    case fnkIntegrityFailed:
    case fnkDiscarded:
        break;
    case fnkPrefixTooShort:
        Log((FReadMessageFormatType == mftCHAR
                 ? QStringLiteral("GenIPS.ERMS.mftChar, Error(PacketSizeTooSmall[")
                 : QStringLiteral("GenIPS.ERMS.mftData, Error(PacketSizeTooSmall[")) +
            QString::number(note.A) + QStringLiteral("])"));
        break;
    case fnkPrefixNotNumber:
        // The prefix could not be read as a number, so its raw bytes are shown in hex.
        Log(QStringLiteral("GenIPS.ERMS, Error(PacketSizeConversionFailed[0x") +
            QString::fromLatin1(note.Bytes.toHex().toUpper()) + QStringLiteral("])"));
        break;
    case fnkOffline:
        Log(QStringLiteral("GenIPS.URM, Concatinated") + ip() + QStringLiteral(", PS:") +
            QString::number(note.B) + QStringLiteral(", MS:") + QString::number(note.C));
        break;
    case fnkIncomplete:
        Log(QStringLiteral("GenIPS.URM, Offline") + ip() + QStringLiteral(", PS:") + QString::number(note.A));
        break;
    case fnkExceededMax:
        Log(QStringLiteral("GenIPS.URM, Error(ExceededMaxPacketSize[") + QString::number(note.A) +
            QStringLiteral("])") + ip());
        break;
    }
}

// Queues one message and tells the server about it. Called with the connection's lock held.
void TConnectionNode::PushRead(QByteArray message) {
    try {
        // Without a target nobody would take the message, so it is dropped instead of filling the
        // queue.
        if (!FServer || !FServer->FReadTarget) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.PushRead, Error(NoHandle), IP:") + Peer());
            return;
        }
        // Queued before the post, because the notice carries only the connection and the message
        // must be in the queue when it is handled.
        FReadQueue.Append(std::move(message));
        // Counts messages announced but not yet dealt with. Close holds its report back until this
        // is 0 again, so it must be raised before the post.
        ++FPendingReads;
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.PushRead, Post(API_READMESSAGE), IP:") + Peer() +
                        QStringLiteral(", CPtr:") + QString::number(FId));
        FServer->PostReadMessage(this);
        // Checked after the append, so the message that reaches the limit is still accepted: with
        // a limit of 8, the eighth is queued and posted, and then reading pauses.
        if (!FReadPaused && FReadQueue.Count() >= GENIPS_READ_QUEUE_LIMIT) {
            // The rest of what was read waits in the framer, the rest of what was sent in the system.
            FReadPaused = true;
            FReader.Pause();
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Paused(ReadQueueFull), IP:") + Peer() +
                            QStringLiteral(", R:") + QString::number(FReadQueue.Count()));
        }
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.PushRead, Exception, Error:") + CaughtExceptionText() +
                        QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

// Takes up reading after a pause caused by a full read queue. It may read from the socket, so it
// belongs on the listener thread.
void TConnectionNode::ResumeReading() {
    // The report is only decided under the lock and made after it, since it calls the owner's
    // handler and may lead to the node being freed.
    bool report = false;
    {
        std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
        // Cleared before the early return, so that another resume can be posted even if this one
        // finds nothing to do.
        FResumePosted = false;
        if (!FReadPaused) return;
        // Must be false before the framer resumes: the messages it releases go through PushRead,
        // which pauses again only if this flag is not set.
        FReadPaused = false;
        if (FDropReads) {
            // Closed from our side: what waited is not handed on.
            FReader.Reset();
            // After the Reset there is nothing left to hand on. Returning here loses no close
            // report, because Close does not defer it when FDropReads is set.
            FReader.Resume();
            return;
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Resume, IP:") + Peer() + QStringLiteral(", R:") +
                        QString::number(FReadQueue.Count()));
        // The messages kept in the framer first; they may fill the queue again.
        FReader.Resume();
        // If the framer's messages filled the queue again, the socket is left alone until the next
        // resume.
        if (!FReadPaused) Read();
        // A client that closed waits for what it sent before: all of it may be through already.
        if (FCloseReportPending && !FReadPaused && FPendingReads == 0) {
            // Cleared under the lock so that the report is made once.
            FCloseReportPending = false;
            report = true;
        }
    }
    if (report) ReportClosed();
}

// Called with the lock held after sending has made progress. Reading stops at the full limit but
// starts again only below half of it, which avoids switching at every buffer: with a limit of 100
// it stops at 100 and goes on at 49.
void TConnectionNode::ResumeAfterSending() {
    if (!FReadWaitsForSend || FSendQueue.Count() >= GENIPS_SEND_QUEUE_LIMIT / 2) return;
    FReadWaitsForSend = false;
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Read, Resume, IP:") + Peer() + QStringLiteral(", S:") +
                    QString::number(FSendQueue.Count()));
    // The socket reported nothing new while it was not read: what it holds is read now.
    Read();
}

// A snapshot; the count may have changed by the time the caller uses it.
int32_t TConnectionNode::ReadQueueCount() {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    return FReadQueue.Count();
}

// True for either cause: messages not yet taken from the read queue, or answers the client does
// not read.
bool TConnectionNode::ReadingPaused() {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    return FReadPaused || FReadWaitsForSend;
}

// ---- sending ----

bool TConnectionNode::AppendNMsgData(const char* data, uint32_t size) {
    // Adds one framed message to the send queue, joining it to the last waiting buffer when there
    // is room so that small messages share a write. The prefix length is worked out first because
    // it counts towards that room.
    uint64_t prefix = 0;
    if (FWriteMessageFormatType == mftDWORD)
        prefix = 4;
    else if (FWriteMessageFormatType == mftCHAR)
        prefix = FWriteMessageFormatSize;
    TQueuedElement* tail = FSendQueue.Tail();
    // The sum is made in 64 bits so that a large size cannot wrap around. With a buffer size of
    // 8192 and a 4-byte prefix, a tail of 8000 bytes still takes 187 bytes (8191 in all), while
    // 188 would make 8192 and start a new buffer.
    if (tail && uint64_t(tail->size()) + size + prefix < uint64_t(GENIPS_SEND_BUFFER_SIZE)) {
        if (GP_AppendMsgData(*tail, FWriteMessageFormatType, FWriteMessageFormatSize, data, size))
            return true;
    } else {
        // The size test above only decides about joining. A message too big to share gets a buffer
        // of its own, which joins the queue only once it has been filled.
        TQueuedElement buffer;
        if (GP_AppendMsgData(buffer, FWriteMessageFormatType, FWriteMessageFormatSize, data, size)) {
            FSendQueue.Append(std::move(buffer));
            return true;
        }
    }
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.AppendNMsgData, Error(PacketSizeTooLarge[") +
                    QString::number(size) + QStringLiteral("]), IP:") + Peer());
    return false;
}

// Accepts a message on any thread. A result of 1 means that it was handed to the socket or waits
// in the queue, not that the client has received it.
int32_t TConnectionNode::SendM(const void* data, int32_t size) {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    int32_t result = 0;
    FCheckpoint = 100;
    try {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendM, In, IP:") + Peer() + QStringLiteral(", Sz:") +
                        QString::number(size));
        if (!FConnected) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendM, Error(NotConnected), IP:") + Peer());
            return 0;
        }
        // Size 0 is allowed, even with a null pointer, and queues a message without content.
        // Refusing negative sizes here is what makes the cast to unsigned below correct.
        if (size < 0 || (!data && size > 0)) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendM, Error(InvalidSize), IP:") + Peer());
            return 0;
        }
        FCheckpoint = 200;
        if (!AppendNMsgData(static_cast<const char*>(data), uint32_t(size))) return 0;
        FCheckpoint = 300;
        // Earlier buffers are still waiting for a drain. Writing now would overtake them, and that
        // same drain will take this message too.
        if (FSendingState != cosInline) {
            result = 1;
        } else if (OnListenerThread()) {
            // Nothing is waiting and this thread may use the socket, so the message is written at
            // once.
            result = SendI();
        } else {
            // Only the listener thread touches the socket: the buffer waits, in order, for its drain.
            FSendingState = cosOffline;
            // The state has to be cosOffline by now, because Write refuses to drain in any other.
            PostDrain();
            result = 1;
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendM, Out, IP:") + Peer());
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendM, Exception, Error:") + CaughtExceptionText() +
                        QStringLiteral(", DC=") + QString::number(FCheckpoint));
        result = 0;
    }
    return result;
}

// Asks the listener thread to run Write. However many messages are queued before it runs, one
// posted call is enough; Write clears the flag on entry.
void TConnectionNode::PostDrain() {
    if (FDrainPosted || !FSocketHolder.FWindow) return;
    FDrainPosted = true;
    QMetaObject::invokeMethod(
        FSocketHolder.FWindow.get(), [this] { Write(); }, Qt::QueuedConnection);
}

// Returns 1 when the socket took the whole buffer, 0 when it should be tried again later and -1
// when the connection is of no more use. An error code of 0 with -1 means that the socket reported
// no error of its own.
int32_t TConnectionNode::WriteBuffer(const QByteArray& buffer, int32_t& errorCode) {
    errorCode = 0;
    if (!FConnected || !FTcpSocket || FTcpSocket->state() != QAbstractSocket::ConnectedState) return -1;
    // The socket takes any amount; past the mark the client is not reading and the write "would block".
    if (FTcpSocket->bytesToWrite() >= GENIPS_WRITE_HIGH_WATER) return 0;
    // The mark is tested once, before the first byte. A result of 0 therefore means that nothing
    // was taken, and the caller can put the whole buffer back without sending any part twice. A
    // buffer begun below the mark may go past it.
    qsizetype offset = 0;
    // A write may take only part of the data; the loop offers the rest until all of it is taken.
    while (offset < buffer.size()) {
        const qint64 written = FTcpSocket->write(buffer.constData() + offset, buffer.size() - offset);
        if (written < 0) {
            errorCode = int32_t(FTcpSocket->error());
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Send, SOCKET_ERROR, winsock2.send, IP:") + Peer() +
                            QStringLiteral(", WSAError=") + QString::number(errorCode) +
                            QStringLiteral(", Socket=0x") + SocketHex());
            return -1;
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Send, winsock2.send, IP:") + Peer() + QStringLiteral(", S:") +
                        QString::number(buffer.size() - offset) + QStringLiteral(", B:") +
                        QString::number(written) + QStringLiteral(", Socket=0x") + SocketHex());
        // No progress counts as a failure, since trying again here could loop forever.
        if (written == 0) {
            errorCode = 0;
            return -1;
        }
        offset += qsizetype(written);
        if (offset < buffer.size())
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Send, winsock2.send(Recurse), IP:") + Peer() +
                            QStringLiteral(", S:") + QString::number(buffer.size() - offset) +
                            QStringLiteral(", Socket=0x") + SocketHex());
    }
    return 1;
}

// Drains the queue directly for a SendM on the listener thread, with the lock held and the state
// cosInline. If the socket is full it leaves the rest to Write.
int32_t TConnectionNode::SendI() {
    int32_t result = 0;
    while (FSendQueue.Count() > 0) {
        if (!FConnected) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendI, Error(NotConnected), IP:") + Peer());
            return result;
        }
        TQueuedElement buffer;
        if (!FSendQueue.TakeHead(buffer)) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendI, Error(NoPackets), IP:") + Peer());
            return result;
        }
        int32_t code = 0;
        const int32_t written = WriteBuffer(buffer, code);
        if (written == 1) {
            result = 1;
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendI, Sent, IP:") + Peer() + QStringLiteral(", Sz:") +
                            QString::number(buffer.size()));
        } else if (written == 0) {
            // From now on SendM only queues, and SocketBytesWritten calls Write once the socket
            // has drained below the mark.
            FSendingState = cosOffline;
            // Back to the front, so that the order of the messages is kept.
            FSendQueue.PutBackHead(std::move(buffer));
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendI, Error(WinSock), IP:") + Peer() +
                            QStringLiteral(", WSAError:WSAEWOULDBLOCK"));
            return result;
        } else {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.SendI, Error(WinSock), IP:") + Peer() +
                            QStringLiteral(", WSAError:") + QString::number(code));
            // The buffer taken out is lost with the connection. ForceClose clears FConnected, so
            // later sends are refused.
            ForceClose();
            return result;
        }
    }
    return result;
}

// Drains the queue on the listener thread while the state is cosOffline, started by PostDrain or
// by SocketBytesWritten.
void TConnectionNode::Write() {
    // Carried out of the locked block because the node may be deleted as soon as the free is
    // posted, and the guard must have let go of its mutex by then.
    bool postFree = false;
    {
        std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
        // Cleared ahead of the early returns; left set, it would keep PostDrain from ever posting
        // again.
        FDrainPosted = false;
        try {
            if (!FSocketHolder.FActive || !FTcpSocket) {
                GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, INVALID_SOCKET, IP:") + Peer() +
                                QStringLiteral(", evtSocket:") + SocketHex() + QStringLiteral(", Socket=0x") +
                                SocketHex());
                return;
            }
            // Happens when a posted drain comes late: SocketBytesWritten may have emptied the
            // queue in the meantime and set the state back to cosInline.
            if (FSendingState != cosOffline) {
                GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Error(InvalidState), IP:") + Peer() +
                                QStringLiteral(", State:") +
                                GetCommunicationOfflineStatusName(FSendingState));
                return;
            }
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, In, IP:") + Peer() + QStringLiteral(", Socket=0x") +
                            SocketHex());
            while (FSendQueue.Count() > 0) {
                if (!FConnected) {
                    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Error(NotConnected), IP:") + Peer() +
                                    QStringLiteral(", Socket=0x") + SocketHex());
                    return;
                }
                TQueuedElement buffer;
                if (!FSendQueue.TakeHead(buffer)) {
                    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Error(NoPackets), IP:") + Peer());
                    FSendingState = cosInline;
                    return;
                }
                int32_t code = 0;
                const int32_t written = WriteBuffer(buffer, code);
                if (written == 1) {
                    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Sent, IP:") + Peer() +
                                    QStringLiteral(", Sz:") + QString::number(buffer.size()));
                    // Gives other threads a turn between buffers; the connection's lock stays
                    // held.
                    QThread::yieldCurrentThread();
                } else if (written == 0) {
                    // The state remains cosOffline, which is the condition for SocketBytesWritten
                    // to call Write again.
                    FSendQueue.PutBackHead(std::move(buffer));
                    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Error(WinSock), IP:") + Peer() +
                                    QStringLiteral(", WSAError:WSAEWOULDBLOCK"));
                    return;
                } else {
                    GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Error(WinSock), IP:") + Peer() +
                                    QStringLiteral(", WSAError:") + QString::number(code));
                    ForceClose();
                    // Leaves the loop, not the method: if the failed buffer was the last one, the
                    // state still returns to cosInline below and the free check runs.
                    break;
                }
            }
            if (FSendQueue.Count() == 0) {
                FSendingState = cosInline;
                // The lock is already held and no use is given back, hence both arguments are
                // false. The result says whether this call has to post the free.
                postFree = FreeDP(false, false);
            }
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Out, IP:") + Peer() +
                            QStringLiteral(", Socket=0x") + SocketHex());
        } catch (...) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Write, Exception, IP:") + Peer() +
                            QStringLiteral(", Error:") + CaughtExceptionText() + QStringLiteral(", DC=") +
                            QString::number(FCheckpoint));
        }
    }
    if (postFree) PostFree();
}

// Runs as the socket's own buffer drains. It finishes a shutdown that waited for unsent bytes, or
// else moves on waiting buffers and then held-back reading.
void TConnectionNode::SocketBytesWritten() {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    if (!FSocketHolder.FActive || !FTcpSocket) return;
    // The end of sending may follow only when the last byte has left the socket's buffer. Nothing
    // else is to be sent in this phase, so the method stops here.
    if (FShutdownPending) {
        if (FTcpSocket->bytesToWrite() == 0) ShutdownNow();
        return;
    }
    // A socket that drained below the mark is "writable" again for the buffers that waited.
    if (FConnected && FSendingState == cosOffline && FSendQueue.Count() > 0 &&
        FTcpSocket->bytesToWrite() < GENIPS_WRITE_HIGH_WATER)
        Write();
    // Tested afresh because Write may have failed and begun a close.
    if (FConnected && FSocketHolder.FActive && FTcpSocket) ResumeAfterSending();
}

// ---- closing ----

void TConnectionNode::Close(bool hard) {
    // Still connected here means the client closed (or reset) its side: what it sent before counts.
    const bool byClient = FConnected.exchange(false);
    // A unique_lock, so that it can be released before the owner is told. Close works on the
    // socket and therefore runs on the listener thread, from a socket signal or the timer.
    std::unique_lock<std::recursive_mutex> lock(FSocketHolder.FLock);
    FCheckpoint = 100;
    try {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, In, IP:") + Peer() + QStringLiteral(", Socket=0x") +
                        SocketHex());
        // A second Close ends here, so the move between lists, the raised use count and the report
        // happen once per connection.
        if (!FSocketHolder.FActive || !FTcpSocket) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, Error(NotActive), IP:") + Peer() +
                            QStringLiteral(", Socket=0x") + SocketHex());
            return;
        }
        FSocketHolder.FActive = false;
        FShutdownPending = false;
        FHardCloseTimer->stop();
        // Before the abort below, whose disconnected signal would call Close again from inside
        // this call.
        QObject::disconnect(FTcpSocket, nullptr, FSocketHolder.FWindow.get(), nullptr);
        FCheckpoint = 200;
        // Complete messages the client sent before closing are still handed on; after a close from our
        // side what it sends is dropped. A hard close resets a client that keeps its side open.
        if (byClient && !FDropReads && FTcpSocket->bytesAvailable() > 0) ReceiveBytes(FTcpSocket->readAll());
        // Whatever was not handed on, such as bytes that came after a close from our side, is
        // thrown away; the count is for the log.
        const qint64 dropped = FTcpSocket->bytesAvailable();
        if (dropped > 0) FTcpSocket->skip(dropped);
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.ClearReceiveBuffer, winsock2.recv, IP:") + Peer() +
                        QStringLiteral(", B:") + QString::number(dropped) + QStringLiteral(", Socket=0x") +
                        SocketHex());
        // Closes at once and discards unsent data; a socket that is already unconnected needs
        // nothing more.
        if (FTcpSocket->state() != QAbstractSocket::UnconnectedState) FTcpSocket->abort();
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, IP:") + Peer() +
                        QStringLiteral(", winsock2.closesocket()=0x") + Hex8(0) +
                        (hard ? QStringLiteral(", Hard") : QString()));
        // The system may reuse the number for another connection, so ShutdownNow must not find it
        // here any more.
        FSocketHolder.FSocket = -1;
        FCheckpoint = 300;
        if (FServer) {
            // Taken inside the connection's lock, the order FreeAll relies on. Unlinking and
            // linking under one hold means that a walker with the list lock finds the node in one
            // list or the other.
            std::lock_guard<std::recursive_mutex> listGuard(FServer->FListLock);
            if (FOwnerList) FOwnerList->Remove(this);
            FOwnerList = &FServer->FClosedList;
            FOwnerList->Insert(nullptr, this, 1);
        }
        FCloseTime = QDateTime::currentDateTime();
        ++FInUse; // lowered when the close has been reported
        // The owner hears of the close only after the messages received before it, those still kept
        // back by a full queue too.
        const bool reportNow = FDropReads || (FPendingReads == 0 && !FReadPaused);
        // With three messages still unhandled, for example, the report waits. ResumeReading makes
        // it if it finds the count at 0 after a pause.
        FCloseReportPending = !reportNow;
        // The server call and the owner's handler below run without the lock, so they may use the
        // connection from other threads. The raised FInUse keeps the node from being freed
        // meanwhile.
        lock.unlock();
        FCheckpoint = 400;
        // Its descriptor is free again: a listener that ran out of them accepts again.
        if (FServer) FServer->ResumeAccepting();
        if (reportNow) ReportClosed();
        return;
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, Exception, IP:") + Peer() + QStringLiteral(", Error:") +
                        CaughtExceptionText() + QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

// Tells the owner and then gives back the use that Close took. Called without the lock.
void TConnectionNode::ReportClosed() {
    try {
        if (FServer && FServer->OnClientConnectionInfoEvent) {
            // A throwing handler must not prevent the count-down at the end; without it FInUse
            // would stay above 0 and the node would not be posted for freeing.
            try {
                FServer->OnClientConnectionInfoEvent(FServer, this, ciDisconnected);
            } catch (...) {
            }
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, Notify(ciDisconnected), IP:") + Peer());
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Close, Out, IP:") + Peer() + QStringLiteral(", Socket=0x") +
                        SocketHex());
    } catch (...) {
    }
    // Must stay the last step: the free may be posted in here, and the node may be gone when it
    // returns.
    FreeDP(true, true);
}

// Reports an error to the owner without closing anything; SocketErrorOccurred decides about that.
void TConnectionNode::Error(TErrorEvent errorEvent, int32_t errorCode) {
    std::unique_lock<std::recursive_mutex> lock(FSocketHolder.FLock);
    try {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Error, In, IP:") + Peer() + QStringLiteral(", EE:") +
                        GetErrorEventName(errorEvent) + QStringLiteral(", EC:") + QString::number(errorCode) +
                        QStringLiteral(", Socket=0x") + SocketHex());
        // Raised under the lock and before it is released, so that the node cannot be freed while
        // the handler runs.
        ++FInUse;
        lock.unlock();
        // An exception from the handler is swallowed so that the use is given back below.
        if (FServer && FServer->OnErrorEvent) {
            try {
                FServer->OnErrorEvent(GENIPS_ORIGIN_CONNECTION, errorEvent, errorCode, this);
            } catch (...) {
            }
        }
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Error, Notify(") + GetErrorEventName(errorEvent) +
                        QLatin1Char(',') + QString::number(errorCode) + QStringLiteral("), IP:") + Peer());
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Error, Out, IP:") + Peer() + QStringLiteral(", EE:") +
                        GetErrorEventName(errorEvent) + QStringLiteral(", EC:") + QString::number(errorCode) +
                        QStringLiteral(", Socket=0x") + SocketHex());
        FreeDP(true, true);
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.Error, Exception, IP:") + Peer() + QStringLiteral(", Error:") +
                        CaughtExceptionText() + QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

void TConnectionNode::SocketErrorOccurred(int error) {
    // An orderly close (or a reset) by the client is no error: the disconnected report follows.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    // A socket that is already unconnected means that the connection is lost: it is reported as
    // eeDisconnect and closed. Other errors are reported as eeGeneral and leave the connection
    // open.
    const bool closed = !FTcpSocket || FTcpSocket->state() == QAbstractSocket::UnconnectedState;
    Error(closed ? eeDisconnect : eeGeneral, error);
    if (closed) Close(false);
}

// The entry for callers on any thread. It holds the lock across ForceClose, which needs that to
// keep the node alive while it posts to the window.
void TConnectionNode::CloseConnection() {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    try {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.CloseConnection, External, IP:") + Peer() +
                        QStringLiteral(", CPtr:") + QString::number(FId));
        ForceClose();
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.CloseConnection, Exception, Error:") + CaughtExceptionText() +
                        QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

// Begins a close from our side: sending is ended first, then the client gets time to close its
// side, and Close does the rest when it has or when the timer runs out.
void TConnectionNode::ForceClose() {
    try {
        // Only the caller that turns FConnected from true to false goes on, so the shutdown is
        // started once even if several threads ask for it.
        bool expected = true;
        if (!FConnected.compare_exchange_strong(expected, false)) {
            GENIPS_NODE_LOG(QStringLiteral("GenIPS.ForceClose, Error(NotConnected), IP:") + Peer() +
                            QStringLiteral(", Socket=0x") + SocketHex());
            return;
        }
        // From here input is no longer handed on, and Close reports without waiting for messages
        // that are still pending.
        FDropReads = true;
        if (OnListenerThread()) {
            ShutdownSending();
        } else {
            // The socket belongs to the listener thread; the close goes there. Callers from other
            // threads hold the connection's lock, which keeps the connection (and its window) alive.
            QMetaObject::invokeMethod(
                FSocketHolder.FWindow.get(), [this] { ShutdownSending(); }, Qt::QueuedConnection);
        }
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.InternalCloseConnection, Exception, Error:") +
                        CaughtExceptionText() + QStringLiteral(", DC=") + QString::number(FCheckpoint));
    }
}

// Works on the socket and timer, so it runs on the listener thread only. Buffers still in
// FSendQueue stay unsent, because WriteBuffer refuses them once FConnected is false.
void TConnectionNode::ShutdownSending() {
    std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
    // A posted call can arrive after Close has already finished the connection.
    if (!FSocketHolder.FActive || !FTcpSocket) return;
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.ForceClose, winsock2.WSAAsyncSelect()=0x") + Hex8(0) +
                    QStringLiteral(", IP:") + Peer() + QStringLiteral(", Socket=0x") + SocketHex());
    // What was handed to the socket before still goes out; the end of sending follows it.
    FTcpSocket->flush();
    // If the system did not take everything, SocketBytesWritten calls ShutdownNow when the rest
    // has gone.
    if (FTcpSocket->bytesToWrite() > 0)
        FShutdownPending = true;
    else
        ShutdownNow();
    const uint32_t timeout = FServer ? FServer->ForceCloseTimeout() : GENIPS_DEFAULT_FORCE_CLOSE_TIMEOUT;
    // The timer covers both waits, for the unsent bytes and for the client's close. QTimer takes
    // an int, so the value is capped: 3000000000 would otherwise turn into -1294967296.
    FHardCloseTimer->start(int(std::min<uint32_t>(timeout, uint32_t(INT32_MAX))));
}

// Ends only the sending direction. The client reads the remaining data and then the end of the
// stream; when it closes in turn, the disconnected signal leads to Close.
void TConnectionNode::ShutdownNow() {
    FShutdownPending = false;
    const qintptr fd = FSocketHolder.FSocket.load();
    const int result = fd >= 0 ? ::shutdown(int(fd), SHUT_WR) : -1;
    // Read straight after the call, before building the log text can change errno.
    const int error = result == 0 ? 0 : errno;
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.ForceClose, winsock2.shutdown(SD_SEND)=0x") + Hex8(result) +
                    QStringLiteral(", IP:") + Peer() + QStringLiteral(", Socket=0x") + SocketHex() +
                    (result == 0 ? QString() : QStringLiteral(", WSAError=") + QString::number(error)));
}

// The client has not closed its side in time. The argument only marks the log line; Close aborts
// the socket in the same way without it.
void TConnectionNode::HardCloseTimeout() {
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.ForceClose, Error(Timeout), IP:") + Peer() +
                    QStringLiteral(", Socket=0x") + SocketHex());
    Close(true);
}

// ---- deferred free ----

bool TConnectionNode::FreeCheckLocked(bool countDown) {
    // Needs the lock. The use is given back first, even when the free is already posted, and the
    // count does not go below 0.
    if (countDown && FInUse > 0) --FInUse;
    if (FFreePosted) return false;
    const int32_t queued = FReadQueue.Count();
    // An open socket, a running report, a send in progress or an untaken message each keep the
    // node. If an error report and a close report overlap, FInUse is 2: the first to finish leaves
    // 1 and gets false, the second reaches 0 and may free.
    if (FSocketHolder.FActive || FInUse > 0 || FSendingState == cosInlineActive || queued > 0) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.FreeDP, Pending, IP:") + Peer() + QStringLiteral(", A:") +
                        (FSocketHolder.FActive ? QStringLiteral("Yes") : QStringLiteral("No")) +
                        QStringLiteral(", E:0, I:") + QString::number(FInUse) + QStringLiteral(", S:") +
                        GetCommunicationOfflineStatusName(FSendingState) + QStringLiteral(", R:") +
                        QString::number(queued) + QStringLiteral(", Socket=0x") + SocketHex());
        return false;
    }
    GENIPS_NODE_LOG(QStringLiteral("GenIPS.FreeDP, Post(API_SOCKETFREE), Event(FREE_CLIENTDEALLOCATE), IP:") +
                    Peer() + QStringLiteral(", CPtr:") + QString::number(FId));
    // Set under the lock, so of several threads only one gets true and the free is posted once.
    FFreePosted = true;
    return true;
}

// Works in two ways. With takeLock it locks, checks and posts by itself and returns false; without
// it the caller holds the lock, gets the answer and must call PostFree after unlocking.
bool TConnectionNode::FreeDP(bool takeLock, bool countDown) {
    try {
        if (!takeLock) return FreeCheckLocked(countDown);
        bool post = false;
        {
            std::lock_guard<std::recursive_mutex> guard(FSocketHolder.FLock);
            post = FreeCheckLocked(countDown);
        }
        // Nothing of this connection is touched once the free is posted.
        if (post) PostFree();
    } catch (...) {
        GENIPS_NODE_LOG(QStringLiteral("GenIPS.FreeDP, Exception, IP:") + Peer() +
                        QStringLiteral(", Error:") + CaughtExceptionText() + QStringLiteral(", DC=") +
                        QString::number(FCheckpoint));
    }
    return false;
}

// Server, peer and socket text are copied first, because the node may already be deleted when
// PostSocketFree returns. For the same reason the log line below uses the copies and not the
// macro, which reads FServer.
void TConnectionNode::PostFree() {
    TGenericIPServer* server = FServer;
    const QString peer = Peer();
    const QString socket = SocketHex();
    if (!server || !server->PostSocketFree(this)) {
        // Stays on the closed list; stopping the server frees it.
        if (server && server->DebugOn())
            server->Log(QStringLiteral("GenIPS.FreeDP, Error(InvalidHandle), IP:") + peer +
                        QStringLiteral(", Socket=0x") + socket);
    }
}
