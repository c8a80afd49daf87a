#pragma once
// One accepted client of the framed TCP server: its socket, receive framing, send packing and queues,
// and the rule by which a closed connection is freed. Everything that touches the socket runs on the
// server's listener thread; sending may be asked for from any thread.

#include "core/IPFraming.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class QObject;
class QTcpSocket;
class QTimer;
class TGenericIPServer;
class TConnectionNode;

// Links of a node in a TDLList.
class TDLLNode {
public:
    virtual ~TDLLNode() = default;
    TDLLNode* Next = nullptr;
    TDLLNode* Prev = nullptr;
};

// Intrusive doubly linked list; it owns none of its nodes.
class TDLList {
public:
    virtual ~TDLList() = default;
    // newNode goes after node, or at the head when node is absent.
    void InsertAfter(TDLLNode* node, TDLLNode* newNode);
    // Position 0 at the head, 1 at the tail, 2 after node; any other value does nothing.
    void Insert(TDLLNode* node, TDLLNode* newNode, int32_t position);
    void Remove(TDLLNode* node);
    void Clear();
    bool IsEmpty() const { return Head == nullptr; }

    TDLLNode* Head = nullptr;
    TDLLNode* Tail = nullptr;
    int32_t Count = 0;
};

// A server's list of connections; guarded by the server's list lock, and frees its connections when
// destroyed.
class TConnectionList : public TDLList {
public:
    explicit TConnectionList(TGenericIPServer* server) : FServer(server) {}
    ~TConnectionList() override;
    TConnectionList(const TConnectionList&) = delete;
    TConnectionList& operator=(const TConnectionList&) = delete;

    void Lock();
    void Unlock();
    TConnectionNode* First() const;
    TGenericIPServer* Server() const { return FServer; }
    // Removes and frees every connection.
    void FreeAll();

private:
    TGenericIPServer* FServer;
};

// One growable byte buffer of a queue.
using TQueuedElement = QByteArray;

// FIFO of byte buffers.
class TQueuedElementList {
public:
    // Removes and returns the head; false when the list is empty.
    bool TakeHead(TQueuedElement& element);
    void Append(TQueuedElement element) { FElements.push_back(std::move(element)); }
    void PutBackHead(TQueuedElement element) { FElements.push_front(std::move(element)); }
    void Clear() { FElements.clear(); }
    // The last buffer, or nullptr when the list is empty.
    TQueuedElement* Tail() { return FElements.empty() ? nullptr : &FElements.back(); }
    int32_t Count() const { return int32_t(FElements.size()); }

private:
    std::deque<TQueuedElement> FElements;
};

enum TCommunicationOfflineStatus : uint8_t { cosInline, cosInlineActive, cosOffline };

QString GetCommunicationOfflineStatusName(TCommunicationOfflineStatus value);

// Socket holder shared by a connection and the server: the socket's number for the trace (-1 when
// there is none), the object on the owning thread at which its notifications arrive, its lock and its
// active flag.
class TGenericIPSocket {
public:
    TGenericIPSocket();
    virtual ~TGenericIPSocket();
    TGenericIPSocket(const TGenericIPSocket&) = delete;
    TGenericIPSocket& operator=(const TGenericIPSocket&) = delete;

    std::atomic<qintptr> FSocket{-1};
    std::unique_ptr<QObject> FWindow; // notification target, lives on the owning thread
    std::recursive_mutex FLock;
    std::atomic<bool> FActive{false};
};

// Bytes a connection's socket may hold unwritten before a write counts as "would block" and send
// buffers wait in the send queue until the client reads again.
constexpr qint64 GENIPS_WRITE_HIGH_WATER = 256 * 1024;
// Send buffers are packed up to (under) this size.
constexpr int32_t GENIPS_SEND_BUFFER_SIZE = 8192;
// Received messages of one connection that may wait for the read thread. A connection whose queue is
// full is not read (its client's sending then blocks) until the queue is down to half: a client that
// floods cannot grow memory or keep the others' messages waiting behind thousands of its own.
constexpr int32_t GENIPS_READ_QUEUE_LIMIT = 256;
// Send buffers that may wait for a client that does not read before its connection is not read either:
// its answers cannot pile up. Reading goes on once fewer than half wait.
constexpr int32_t GENIPS_SEND_QUEUE_LIMIT = 32;
// Bytes the socket of a connection takes from the system while its messages are not read.
constexpr qint64 GENIPS_SOCKET_READ_BUFFER_SIZE = 64 * 1024;

class TConnectionNode : public TDLLNode {
public:
    // Takes over the accepted socket (listener thread); a null socket gives an inactive connection.
    TConnectionNode(TConnectionList* list, QTcpSocket* socket);
    ~TConnectionNode() override;
    TConnectionNode(const TConnectionNode&) = delete;
    TConnectionNode& operator=(const TConnectionNode&) = delete;

    // 1 written or queued, 0 not sent (see TGenericIPServer::SendMessage). Any thread.
    int32_t SendM(const void* data, int32_t size);
    // Closes the connection from the server's side on behalf of the owner. Any thread.
    void CloseConnection();
    // CloseConnection without the lock and its "External" line.
    void ForceClose();

    void Lock() { FSocketHolder.FLock.lock(); }
    void Unlock() { FSocketHolder.FLock.unlock(); }

    const QString& PeerIP() const { return FPeerIP; }
    uint16_t PeerPort() const { return FPeerPort; }
    // Free for the server's owner; not owned.
    void* ClientData() const { return FClientData; }
    void SetClientData(void* value) { FClientData = value; }
    // Identity shown in the trace.
    uint64_t Id() const { return FId; }
    bool Connected() const { return FConnected.load(); }
    // Received messages waiting for the read thread. Any thread.
    int32_t ReadQueueCount();
    // Whether the connection is not read now: its queue is full or its client does not read its answers.
    // Any thread.
    bool ReadingPaused();

private:
    friend class TGenericIPServer;
    friend class TConnectionList;
    friend struct TServerReceiveProbe; // fuzz target: drives the receive path without a socket

    // Routes the socket's notifications to this connection (listener thread).
    void SelectNotifications();

    // Notifications (listener thread).
    void Read();
    void Write();
    void Close(bool hard);
    // The owner's ciDisconnected and the deferred-free check that ends a close.
    void ReportClosed();
    void Error(TErrorEvent errorEvent, int32_t errorCode);
    void SocketErrorOccurred(int error);
    void SocketBytesWritten();
    void HardCloseTimeout();

    // Receive framing: the bytes of one read, after they came off the socket.
    void ReceiveBytes(QByteArray&& bytes);
    void PushRead(QByteArray message);
    // Reading goes on after the read thread took the queue down to half (listener thread).
    void ResumeReading();
    // Reading goes on after the answers that waited have gone (lock held, listener thread).
    void ResumeAfterSending();
    void FrameNote(const TFrameNote& note);

    // Sending (lock held).
    bool AppendNMsgData(const char* data, uint32_t size);
    int32_t SendI();
    // Hands one buffer to the socket: 1 written, 0 would block (buffer untouched), -1 failed.
    int32_t WriteBuffer(const QByteArray& buffer, int32_t& errorCode);
    void PostDrain();

    // Server-side close work on the socket (listener thread).
    void ShutdownSending();
    void ShutdownNow();

    // Deferred-free check: true when the caller must post the free (done by FreeDP itself when it
    // took the lock).
    bool FreeDP(bool takeLock, bool countDown);
    bool FreeCheckLocked(bool countDown);
    void PostFree();

    bool OnListenerThread() const;
    // "address:port", made once: every diagnostic line names it.
    const QString& Peer() const { return FPeer; }
    QString SocketHex() const;
    void Log(const QString& text) const;

    TGenericIPServer* FServer;
    uint64_t FId;
    std::atomic<int32_t> FCheckpoint{0}; // diagnostics only, written by whichever thread reaches the node
    TGenericIPSocket FSocketHolder;
    QTcpSocket* FTcpSocket = nullptr;  // child of FSocketHolder.FWindow
    QTimer* FHardCloseTimer = nullptr; // child of FSocketHolder.FWindow
    std::atomic<bool> FConnected{false};
    TCommunicationOfflineStatus FSendingState = cosOffline;
    TQueuedElementList FSendQueue;
    TQueuedElementList FReadQueue;
    TMessageFormatType FReadMessageFormatType = mftNone;
    uint32_t FReadMessageFormatSize = 4;
    TMessageFormatType FWriteMessageFormatType = mftNone;
    uint32_t FWriteMessageFormatSize = 4;
    TFrameReader FReader; // prefix length, partial flag, message length and receive buffer
    TFrameNoteKind FLastNote = fnkSingle;
    QDateTime FCloseTime;
    int32_t FInUse = 0;
    TConnectionList* FOwnerList;
    QString FPeerIP;
    uint16_t FPeerPort = 0;
    QString FPeer = QStringLiteral(":0");
    void* FClientData = nullptr;
    bool FDrainPosted = false;
    bool FShutdownPending = false; // shut sending down once the socket has written what it holds
    bool FFreePosted = false;
    std::atomic<bool> FDropReads{false}; // closed from the server's side: queued messages are not handed on
    int32_t FPendingReads = 0;           // messages queued for the read thread and not yet handed on
    bool FCloseReportPending = false;    // the client's close waits for the messages received before it
    bool FReadPaused = false;            // the read queue is full: neither the socket nor the framer is read
    bool FResumePosted = false;          // ResumeReading is on its way to the listener thread
    bool FReadWaitsForSend = false;      // too many answers wait for the client: the socket is not read
};
