#pragma once
// The client of the remote presence server: one framed TCP connection, the 8-byte message header in front
// of every XML document, the operator's registration, a list of pending contact subscriptions sent in one
// request, keep-alives in both directions, and every received document turned into one of the reused data
// objects and a numbered client event for the owner (the presence engine's server object).
//
// Receiving and the connection notices run on the thread that services the socket; the owner sends
// keep-alives from the runtime event thread and subscriptions from the status update thread. Transaction
// numbers come from one atomic counter; the XML engine's document is used under the client's lock; the
// pending list has a lock of its own.

#include "core/GenericIPClient.h"
#include "core/SecureString.h"
#include "presence_client/PresenceNotifications.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TPresenceClientAPI;

using TPresenceDebugEvent = std::function<void(TPresenceClientAPI* sender, const QString& text)>;
using TPresenceClientEventNotify =
    std::function<void(TPresenceClientAPI* sender, TPresenceClientEvent event)>;

// One pending subscription.
struct TSubscriptionItem {
    QString Tag;
    QString Address;
    QString Driver;
};

class TPresenceClientAPI : private IPresenceNotificationSink {
public:
    explicit TPresenceClientAPI(bool checksumOn);
    ~TPresenceClientAPI() override;
    TPresenceClientAPI(const TPresenceClientAPI&) = delete;
    TPresenceClientAPI& operator=(const TPresenceClientAPI&) = delete;

    // addressType IPCT_NAME or IPCT_ADDRESS. The address is kept only when the port is not 0 and the host
    // is shorter than 255 characters. 0 started or already up, 1 failed, 2 host not resolved.
    int32_t Connect(int32_t addressType, const QString& host, uint16_t port);
    int32_t Disconnect();
    // 0 sent (transNo its number), 1 send failed, 2 not connected (no number drawn).
    int32_t KeepAliveRequest(uint32_t& transNo);
    // The registration; the password goes into the document only while it is built and sent, and never
    // into the trace. 0 sent, 1 not sent.
    int32_t LoginRequest(uint32_t& transNo, const QString& userName, const ISecureStringPtr& password,
                         const QString& application);
    // False when added; true when the address is pending already.
    bool AddSubscriptionItemDirect(const QString& tag, const QString& address, const QString& driver);
    int32_t GetSubscriptionCount() const;
    // process "Open", "Close" or "CloseAll"; with check, another text or nothing pending refuses (1).
    // The items sent leave the list; on failure they stay for the next attempt.
    int32_t SendSubscriptionRequest(uint32_t& transNo, const QString& process, bool check);
    // 1 unless connected with a non-empty XML; hideXML keeps the document out of the trace.
    int32_t SendXMLRequest(uint32_t& transNo, uint16_t eventType, uint16_t eventSubType, const QString& xml,
                           bool hideXML);
    // Unique among all threads.
    uint32_t GetNextTransNo();

    bool Connected() const { return FConnected.load(); }
    QString ServerName() const;
    uint16_t ServerPort() const;
    int32_t AddressType() const;
    uint32_t InvokeID() const { return FInvokeID.load(); }
    int32_t ReasonCode() const { return FReasonCode.load(); }
    // Connected, the server service active and the registration active.
    bool IsReady() const;
    TPresenceNotifications& Notifications() { return FNotifications; }
    const TPresenceNotifications& Notifications() const { return FNotifications; }
    std::recursive_mutex& ClientLock() { return FLock; }

    // One received message, as the framing client delivers it; public so that it can be driven without a
    // socket.
    void ClientReceiveEvent(const char* data, uint32_t size);
    // The nodes the shared document keeps: those of the last message and the requests built since.
    size_t DocumentNodeCount();

    TPresenceDebugEvent OnDebugEvent;
    TPresenceDebugEvent OnErrorEvent;
    TPresenceClientEventNotify OnClientEvent;
    // The framing layer's lines; without a handler it does not even format them.
    void SetOnCommsDebugEvent(TPresenceDebugEvent handler);

protected:
    // The framing layer's connection notice.
    virtual void CCIE(TConnectionInfo info);
    // A received message failed its checksum; runs once the read that found it is over. The stream
    // cannot be trusted any more: the client closes the link; the owner may do more.
    virtual void IntegrityFailure() { Disconnect(); }
    void Debug(const QString& text);
    void Error(const QString& text);
    void Reset(bool clearConnected);

private:
    void NotificationEvent(TPresenceClientEvent event) override;
    void NotificationTrace(const QString& line) override { Debug(line); }
    void NotificationError(const QString& line) override { Error(line); }
    void ProcessNotificationEvent(uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
                                  const char* data, uint32_t size);
    void ClientErrorEvent(TErrorEvent errorEvent);
    void Raise(TPresenceClientEvent event);
    bool Send(const QByteArray& message);
    // Under the lock: the engine's document emptied and given a root with the event and process.
    TXMLNode* NewRequest(const QString& event, const QString& process);
    void EmptyDocument();

    std::recursive_mutex FLock;
    TXMLEngine FEngine;
    TPresenceNotifications FNotifications{FEngine, FLock, *this};
    std::unique_ptr<QObject> FContext; // runs the close a checksum failure asks for, after the read
    std::unique_ptr<TGenericIPClient> FClient;
    TPresenceDebugEvent FOnCommsDebugEvent;
    std::atomic<uint32_t> FTransNo{0};
    std::atomic<bool> FConnected{false};
    std::atomic<uint32_t> FInvokeID{0};
    std::atomic<int32_t> FReasonCode{0};
    mutable std::mutex FAddressLock;
    QString FServerName;
    uint16_t FServerPort = 0;
    int32_t FAddressType = 1;
    mutable std::mutex FPendingLock;
    std::map<QString, TSubscriptionItem> FPending; // by address, in ascending ordinal order
};
