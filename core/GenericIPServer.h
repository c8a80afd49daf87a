#pragma once
// The console's TCP listener: accepts clients and exchanges whole length-framed messages with each.
// A listener thread owns the listening socket and every client socket (accepting, reading, framing,
// writing queued data, closing and freeing); a read thread hands complete messages to the owner.

#include "core/IPFraming.h"
#include "core/ServerConnection.h"

#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QTcpServer;
class QSocketNotifier;
class QTimer;
class TCommunicationServerThread;
class TCommunicationServerReadThread;

enum TCommunicationThreadStatus : uint8_t { ctsNone, ctsInitialize, ctsActive, ctsShutdown, ctsStopped };

QString GetCommunicationThreadStatusName(TCommunicationThreadStatus value);

// Origins of OnErrorEvent.
constexpr int32_t GENIPS_ORIGIN_SERVER = 1230;
constexpr int32_t GENIPS_ORIGIN_CONNECTION = 1235;

// The listener binds here unless the owner names another address: other machines cannot reach it.
inline const QString GENIPS_DEFAULT_BIND_ADDRESS = QStringLiteral("127.0.0.1");
// A connection closed from the server's side whose client keeps its side open is closed hard after
// this many milliseconds, so that a client cannot hold a slot for ever.
constexpr uint32_t GENIPS_DEFAULT_FORCE_CLOSE_TIMEOUT = 5000;
// After a failed accept (no descriptor left) accepting is tried again this many milliseconds later,
// and at once whenever a connection closes.
constexpr int GENIPS_ACCEPT_RETRY_INTERVAL = 100;

using TServerErrorNotify =
    std::function<void(int32_t origin, TErrorEvent errorEvent, int32_t errorCode, TConnectionNode* node)>;
using TServerReceiveNotify =
    std::function<void(TGenericIPServer* sender, TConnectionNode* node, const void* data, uint32_t size)>;
using TServerConnectionInfoNotify =
    std::function<void(TCommunicationServerThread* sender, TConnectionInfo info)>;
using TClientConnectionInfoNotify =
    std::function<void(TGenericIPServer* sender, TConnectionNode* node, TConnectionInfo info)>;
using TServerDebugNotify = std::function<void(const QString& text)>;

// Status of one of the server's threads, with a wait for its next change.
class TThreadStatus {
public:
    TCommunicationThreadStatus Get() const { return FValue.load(); }
    void Set(TCommunicationThreadStatus value);
    // Waits up to timeoutMs for a change away from the given status.
    void WaitChange(TCommunicationThreadStatus from, int timeoutMs);
    // Called once QThread::wait has returned: the thread's last status change, and all it did before,
    // is then ordered before whatever the caller does next (QThread::wait alone does not show this to
    // a race detector).
    void Synchronise();

private:
    std::atomic<TCommunicationThreadStatus> FValue{ctsNone};
    std::mutex FMutex;
    std::condition_variable FChanged;
};

class TGenericIPServer : public TGenericIPSocket {
public:
    TGenericIPServer();
    ~TGenericIPServer() override;

    // Starts listening on bindAddress:listenPort (port 0: any free port). True when the server is
    // active afterwards. A second Connect while listening changes nothing.
    bool Connect(uint16_t listenPort, const QString& bindAddress = GENIPS_DEFAULT_BIND_ADDRESS);
    // Connect in two halves, for an owner that starts several listeners at once: BeginConnect starts the
    // listener thread and returns, EndConnect waits for it and gives Connect's result. Every BeginConnect
    // is followed by its EndConnect before anything else is asked of the server.
    void BeginConnect(uint16_t listenPort, const QString& bindAddress = GENIPS_DEFAULT_BIND_ADDRESS);
    bool EndConnect();
    // Stops listening, closes and frees every connection.
    void Disconnect();
    // 1 written or queued; 0 not sent (server inactive, no node, not connected, first write failed
    // or would have blocked). Any thread; from a thread other than the listener thread the message
    // is queued for the listener thread and the result is 1. A node may be freed as soon as the
    // handler of its ciDisconnected has returned.
    int32_t SendMessage(TConnectionNode* node, const void* data, int32_t size);
    // Closes every open connection from the server's side.
    void DisconnectAllClients();

    void SetDebugHandler(TServerDebugNotify handler);

    TMessageFormatType ReadMessageFormatType() const { return FReadMessageFormatType; }
    void SetReadMessageFormatType(TMessageFormatType value) { FReadMessageFormatType = value; }
    uint32_t ReadMessageFormatSize() const { return FReadMessageFormatSize; }
    void SetReadMessageFormatSize(uint32_t value) {
        if (value != 0) FReadMessageFormatSize = value;
    }
    TMessageFormatType WriteMessageFormatType() const { return FWriteMessageFormatType; }
    void SetWriteMessageFormatType(TMessageFormatType value) { FWriteMessageFormatType = value; }
    uint32_t WriteMessageFormatSize() const { return FWriteMessageFormatSize; }
    void SetWriteMessageFormatSize(uint32_t value) {
        if (value != 0) FWriteMessageFormatSize = value;
    }
    // Frames announcing a longer message are dropped unread; GENIP_MAX_PACKET_SIZE unless set (at most
    // that). Takes effect for connections accepted afterwards.
    uint32_t ReadMaxMessageSize() const { return FReadMaxMessageSize; }
    void SetReadMaxMessageSize(uint32_t value) {
        FReadMaxMessageSize = std::min(value, GENIP_MAX_PACKET_SIZE);
    }
    uint32_t ForceCloseTimeout() const { return FForceCloseTimeout.load(); }
    void SetForceCloseTimeout(uint32_t milliseconds) { FForceCloseTimeout = milliseconds; }

    bool Active() const { return FActive.load(); }
    QString LocalHostName();
    QString LocalIP();
    uint16_t LocalPort();
    TCommunicationServerThread* ListenerThread() const { return FListenerThread.get(); }

    TServerErrorNotify OnErrorEvent;
    TServerReceiveNotify OnReceiveEvent;
    TServerConnectionInfoNotify OnConnectionInfoEvent;
    TClientConnectionInfoNotify OnClientConnectionInfoEvent;

private:
    friend class TConnectionNode;
    friend class TConnectionList;
    friend class TCommunicationServerThread;
    friend class TCommunicationServerReadThread;
    friend struct TServerReceiveProbe;

    // Listener thread.
    bool OpenListener(TCommunicationServerThread* thread, uint16_t port, const QString& bindAddress);
    void UpdateLocal();
    void Accept();
    void AcceptFailed(int32_t errorCode);
    // Accepts again after accepting failed; nothing when it did not fail.
    void ResumeAccepting();
    void DefaultError(TErrorEvent errorEvent, int32_t errorCode);
    void StopListening(TCommunicationServerThread* thread);
    void ReportPendingCloses();
    void FreeConnection(TConnectionNode* node);
    // Read thread.
    void ReadMessage(TConnectionNode* node);
    // One queued message handed on or dropped (connection lock held).
    void ReadMessageDone(TConnectionNode* node);
    // Posts the notice of a complete message to the read thread; false when it has no window.
    bool PostReadMessage(TConnectionNode* node);
    bool PostSocketFree(TConnectionNode* node);

    bool DebugOn() const { return FDebugLevelLimit.load() != 0; }
    void Log(const QString& text);

    std::unique_ptr<TCommunicationServerThread> FListenerThread;
    // Between BeginConnect and EndConnect: a listener thread was started and is waited for, or it failed.
    bool FConnectChecksThread = false;
    bool FConnectFailed = false;
    std::recursive_mutex FListLock;
    std::mutex FDebugLock;
    std::shared_ptr<TServerDebugNotify> FDebugHandler; // guarded by FDebugLock
    QString FLocalHostName;                            // guarded by FLock
    QString FLocalIP;
    uint16_t FLocalPort = 0;
    TConnectionList FActiveList{this};
    TConnectionList FClosedList{this};
    TMessageFormatType FReadMessageFormatType = mftNone;
    uint32_t FReadMessageFormatSize = 0;
    TMessageFormatType FWriteMessageFormatType = mftNone;
    uint32_t FWriteMessageFormatSize = 0;
    uint32_t FReadMaxMessageSize = GENIP_MAX_PACKET_SIZE;
    const uint32_t FDebugOptions = 0x5FF;
    std::atomic<uint32_t> FDebugCategories{0};
    std::atomic<uint32_t> FDebugLevelLimit{0};
    std::atomic<uint32_t> FForceCloseTimeout{GENIPS_DEFAULT_FORCE_CLOSE_TIMEOUT};
    QTcpServer* FListenServer = nullptr;        // child of FWindow, listener thread
    QSocketNotifier* FAcceptNotifier = nullptr; // child of FWindow, listener thread
    QTimer* FAcceptRetry = nullptr;             // child of FWindow, listener thread
    bool FAcceptPaused = false;                 // listener thread
    QObject* FReadTarget = nullptr;             // the read thread's window; listener thread only
};

// Owns the listening socket, every client socket and the read thread.
class TCommunicationServerThread : public QThread {
public:
    TCommunicationServerThread(TGenericIPServer* server, uint16_t port, QString bindAddress);
    ~TCommunicationServerThread() override;

    TCommunicationThreadStatus Status() const { return FStatus.Get(); }
    TCommunicationServerReadThread* ReadThread() const { return FReadThread.get(); }
    // Asks the thread to end (interruption and the end of its event loop).
    void Terminate();

protected:
    void run() override;

private:
    friend class TGenericIPServer;
    void StopReadThread();

    TGenericIPServer* FServer;
    uint16_t FPort;
    QString FBindAddress;
    TThreadStatus FStatus;
    std::mutex FTerminateLock;
    std::unique_ptr<TCommunicationServerReadThread> FReadThread;
};

// Hands complete messages to the owner, one at a time for all connections.
class TCommunicationServerReadThread : public QThread {
public:
    explicit TCommunicationServerReadThread(TGenericIPServer* server);
    ~TCommunicationServerReadThread() override;

    TCommunicationThreadStatus Status() const { return FStatus.Get(); }
    void Terminate();

protected:
    void run() override;

private:
    friend class TGenericIPServer;
    friend class TCommunicationServerThread;

    TGenericIPServer* FServer;
    TThreadStatus FStatus;
    std::mutex FTerminateLock;
    std::atomic<QObject*> FWindow{nullptr};
};
