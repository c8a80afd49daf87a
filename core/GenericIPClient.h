#pragma once
// The console's one TCP client: whole messages in both directions over a length-framed stream,
// optionally wrapped in a SHA-256 checksum, with an offline queue for messages the socket cannot
// take at once. The socket lives on the main thread; Send may be called from any thread.

#include "core/IPFraming.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QTcpSocket;
class TGenericIPClient;

// Framed packets waiting to be written, oldest first, exactly as they go on the wire. Small packets
// share a buffer of up to GENIPC_OFFLINE_BLOCK bytes, so a long queue costs few allocations; a buffer
// holds whole packets only (or the unwritten rest of one put back at the head, followed by whole ones).
class TSocketOfflineList {
public:
    TSocketOfflineList() = default;
    ~TSocketOfflineList() { Clear(); }
    TSocketOfflineList(const TSocketOfflineList&) = delete;
    TSocketOfflineList& operator=(const TSocketOfflineList&) = delete;
    void Append(const char* data, qsizetype size);
    void Append(const QByteArray& packet) { Append(packet.constData(), packet.size()); }
    // Frames one message as GP_AppendMsgData does, straight into the tail: no packet is built first only to
    // be copied in. False, with nothing queued, when the length cannot be expressed in the format.
    bool AppendFrame(TMessageFormatType formatType, uint32_t formatSize, const char* data, uint32_t size);
    // Removes and returns the oldest buffer; false when the list is empty.
    bool TakeHead(QByteArray& buffer);
    void InsertHead(QByteArray buffer) { FBuffers.push_front(std::move(buffer)); }
    // Drops every buffer, overwriting its bytes first: a queued packet may carry a secret.
    void Clear();
    bool IsEmpty() const { return FBuffers.empty(); }

private:
    std::deque<QByteArray> FBuffers;
};

using TErrorEventNotify = std::function<void(TGenericIPClient* sender, TErrorEvent errorEvent)>;
using TReceiveEventNotify = std::function<void(TGenericIPClient* sender, const void* data, uint32_t size)>;
using TConnectionInfoNotify = std::function<void(TGenericIPClient* sender, TConnectionInfo info)>;
using TCommsDebugNotify = std::function<void(TGenericIPClient* sender, const QString& text)>;
using TWarningMessageNotify = std::function<void(TGenericIPClient* sender, TWarningEvent warningEvent)>;

// Bytes the socket may hold unwritten before a write counts as "would block" and messages wait in
// the offline queue until the peer reads again.
constexpr qint64 GENIPC_WRITE_HIGH_WATER = 256 * 1024;
// The socket writes a queue buffer it was handed in one piece per writable report: at its own chunk size
// (32 KB) draining the queue takes no more system calls than copying the buffers into its chunks did.
constexpr qsizetype GENIPC_OFFLINE_BLOCK = 32 * 1024;

class TGenericIPClient {
public:
    explicit TGenericIPClient(bool checksumOn);
    virtual ~TGenericIPClient();
    TGenericIPClient(const TGenericIPClient&) = delete;
    TGenericIPClient& operator=(const TGenericIPClient&) = delete;

    // 0 started (or already active), 1 empty address or failure, 2 host name not resolvable.
    int32_t Connect(int32_t addressType, const QString& machineAddress, uint16_t machinePort);
    // 0 closed (ciDisconnected has been reported), 1 not connected.
    int32_t Disconnect();
    // True when the message was written or queued; false when it was not sent.
    bool Send(const void* data, int32_t size);

    TConnectionType ConnectionType() const { return FConnectionType; }
    void SetConnectionType(TConnectionType value) { FConnectionType = value; }
    TMessageFormatType ReadMessageFormatType() const { return FReadMessageFormatType; }
    void SetReadMessageFormatType(TMessageFormatType value);
    uint32_t ReadMessageFormatSize() const { return FReadMessageFormatSize; }
    void SetReadMessageFormatSize(uint32_t value);
    TMessageFormatType WriteMessageFormatType() const { return FWriteMessageFormatType; }
    void SetWriteMessageFormatType(TMessageFormatType value) { FWriteMessageFormatType = value; }
    uint32_t WriteMessageFormatSize() const { return FWriteMessageFormatSize; }
    void SetWriteMessageFormatSize(uint32_t value) {
        if (value != 0) FWriteMessageFormatSize = value;
    }
    uint32_t ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(uint32_t value) { FConnectionTimeout = value; }

    const QString& MachineAddress() const { return FMachineAddress; }
    const QString& MachineIP() const { return FMachineIP; }
    uint16_t MachinePort() const { return FMachinePort; }
    TConnectionInfo ConnectionInfo() const { return FConnectionInfo; }
    // The whole memory of the reused send buffer, up to its capacity: a test reads that no message stays
    // in it once sent.
    QByteArrayView SendBufferMemory() const { return {FPacket.constData(), FPacket.capacity()}; }

    TErrorEventNotify OnErrorEvent;
    TReceiveEventNotify OnReceiveEvent;
    TConnectionInfoNotify OnConnectionInfoEvent;
    TCommsDebugNotify OnCommsDebugEvent;
    TWarningMessageNotify OnWarningEvent;

private:
    // Socket layer.
    void CreateSocket();
    void CloseSocket();
    void SocketConnected();
    void SocketDisconnected();
    void SocketErrorOccurred(int error);
    void SocketBytesWritten();
    void DrainPosted();
    bool OnSocketThread() const;

    // Notifications.
    void ConnectEvent();
    void DisconnectEvent();
    void HandleSocketError(TErrorEvent errorEvent, int errorCode);
    void Read();
    void Write();
    // A queue buffer just written to the socket: wiped now, or once the socket lets go of it.
    void HandOver(QByteArray packet);
    void FlushSockeData();
    void ReceivedEM(const char* data, uint32_t size);
    void FrameNote(const TFrameNote& note);

    // Frames one message into FPacket (lock held).
    bool BuildPacket(const void* data, uint32_t size);

    void Log(const QString& text);
    // "IOR" and the number of the read being handled, for the diagnostic lines (built only for them).
    QString ReadSequence() const;
    // Inside a catch block: the exception being handled, with where it was caught.
    void LogException(const QString& where, const QString& info = QString());
    QString Peer();

    std::unique_ptr<QObject> FContext; // receiver of the socket's signals and of posted drains
    void* FSocketThreadId = nullptr;   // the thread FContext lives on (it is never moved)
    QTcpSocket* FSocket = nullptr;     // child of FContext
    bool FSocketActive = false;        // connecting or connected
    bool FSocketConnected = false;     // the connected report has come
    bool FInConnectCall = false;       // inside connectToHost: reports are deferred until Connect returns
    std::atomic<uint8_t> FOfflineState{0};
    TSocketOfflineList FOfflineQueue;
    // Queue buffers the socket holds by reference (it shares a large buffer written to it rather than copy
    // it), oldest first: each is wiped once the socket has let go of it. Socket thread only.
    std::deque<QByteArray> FHandedOver;
    QByteArray FPacket; // the packet being sent; reused under FLock so that sending allocates nothing
    bool FDrainPosted = false;
    bool FConnected = false; // guarded by FLock: Send may write or queue
    TFrameReader FReader;
    int32_t FReadSequenceNumber = 1000;
    int32_t FCheckpoint = 0;
    TConnectionInfo FConnectionInfo = ciDisconnected;
    std::recursive_mutex FLock;
    std::mutex FPeerLock;
    QString FPeer; // "{address}:{port}" of the connected peer; guarded by FPeerLock
    TConnectionType FConnectionType = cctNonBlocking;
    TMessageFormatType FReadMessageFormatType = mftNone;
    uint32_t FReadMessageFormatSize = 4;
    TMessageFormatType FWriteMessageFormatType = mftNone;
    uint32_t FWriteMessageFormatSize = 4;
    uint32_t FConnectionTimeout = 2000;
    QString FMachineAddress;
    QString FMachineIP;
    uint16_t FMachinePort = 0;
    bool FUserDisconnect = false;
    bool FConnectError = false;
    bool FEverConnected = false; // socket errors go to ConnectionError from then on
    bool FChecksumOn = false;
};

// 2 raised to exponent; 1 for an exponent of 0 or less. Wraps like 32-bit arithmetic above 30.
int32_t PowerOfTwo(int32_t exponent);

// Makes a new process-wide checksum binder (loads the crypto library and initialises it); every
// client computes its digests through the newest one. Main thread only.
void GP_SetupChecksumBinder();

// SHA-256 of data as lower-case hexadecimal text through the process-wide checksum binder; false
// when the digest cannot be computed. Safe to call from any thread.
bool GP_ComputeChecksumDigest(const char* data, uint32_t size, QByteArray& digest);
