#pragma once
// The presence engine: the one object that knows where presence comes from. It holds the presence drivers
// by source type, the client of the remote presence server, the local instant-messaging thread, the
// per-source settings and the server's address; it decides after login what to start, counts each source's
// connections (a status subscribed on an older connection subscribes again), sends keep-alives and closes
// subscriptions.
//
// A driver stands for one named presence service of one source. Statuses of contacts subscribe to it; the
// driver keeps, per presence address, the statuses that want that address and writes every state that
// arrives for the address into all of them. The status update thread subscribes while the main thread and
// the instant-messaging thread change a driver's state and free its lists, so each driver guards its lists
// with a lock of its own.

#include "ct_client/RetryBackoff.h"
#include "presence/PresenceLocal.h"
#include "presence/PresenceServices.h"
#include "presence/PresenceStatus.h"
#include "presence/model/ServerIPInfo.h"
#include "presence_client/PresenceClientAPI.h"
#include "presence_client/engine/PresenceEngineHost.h"
#include "session/environment/RRGDetails.h"
#include "session/threads/RuntimeEventList.h"
#include "settings/QelTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class IPresenceContact;
class TCustomPresenceStatus;
class TCustomRefreshPresenceStatus;
class TPresenceEngine;
class TPresenceServer;

// A driver asked for without an engine.
class EArgumentException : public Exception {
public:
    using Exception::Exception;
};

// A set of driver types, one bit per type; empty means every type.
using TDriverTypes = uint8_t;
constexpr TDriverTypes DriverTypeBit(TDriverType type) {
    return TDriverTypes(1u << type);
}
constexpr TDriverTypes kRemoteDriverTypes =
    DriverTypeBit(dtXMPPonSite) | DriverTypeBit(dtHalcot) | DriverTypeBit(dtUCMA);

// The queue of the status update thread, as the engine and the server driver use it.
class IStatusUpdateQueue {
public:
    virtual ~IStatusUpdateQueue() = default;
    // Queues the event after that many milliseconds; false once the thread is stopping.
    virtual bool AddOfflineEvent(TRuntimeEventType type, int32_t delayMS) = 0;
};

class TPresenceDriver : public IPresenceDriver, public IPresenceStatusDriver {
public:
    // Raises EArgumentException "No presence engine specified creating <class>" without an engine.
    TPresenceDriver(TDriverType type, const QString& name, TPresenceEngine* engine, const char* className);
    ~TPresenceDriver() override;
    TPresenceDriver(const TPresenceDriver&) = delete;
    TPresenceDriver& operator=(const TPresenceDriver&) = delete;

    QString Name() const override { return FName; }
    int32_t DriverType() const override { return FDriverType; }
    TDriverType Type() const { return FDriverType; }
    // Status 1 to 5 or 7: anything but unknown and not configured.
    bool IsValid() const override;
    bool IsActive() const override { return Status() == ssActive; }
    virtual bool IsRemote() const { return false; }
    // Asks the driver for the status's presence; only a refresh status counts.
    virtual void Subscribe(TCustomPresenceStatus* status);

    void AddRRGAssociation(TRRGDetails* group);
    void RemoveRRGAssociation(TRRGDetails* group) override;
    void AddSubscription(TCustomRefreshPresenceStatus* status);
    // True when the address's entry was removed: its last status went, or no status was given.
    bool RemoveSubscription(const QString& address, TCustomPresenceStatus* status);
    // Leaving ssActive unbinds every subscribed status (which then shows code -2) and frees the lists.
    void SetDriverStatus(TServiceStatus status);
    TServiceStatus Status() const { return FStatus.load(); }
    // A presence state from the server for one of the driver's addresses.
    void UpdateContactStatus(const TPresenceState& state);
    // How many statuses want the address (0 when none).
    int32_t SubscriberCount(const QString& address) const;
    int32_t ResourceGroupCount() const;

protected:
    // The base steps: reads a pending address, adds the subscription when not subscribed, stores the
    // engine's connection number.
    void BaseSubscribe(TCustomRefreshPresenceStatus* status);
    // The status's next lookup: now plus the source's refresh delay; logged under the routine.
    void ScheduleNextRefresh(TCustomRefreshPresenceStatus* status, const QString& routine);
    // The fields a subscribe line shows of the driver and of the status's and the engine's connection
    // numbers.
    QStringList SubscribeFields(const TCustomRefreshPresenceStatus* status) const;

    TPresenceEngine* const FEngine;

private:
    // Unbinds every status of every list; under the lock.
    void ClearSubscriptionsLocked();

    const TDriverType FDriverType;
    const QString FName;
    std::atomic<TServiceStatus> FStatus{ssUnknown};
    // The status update thread subscribes while the main and instant-messaging threads clear the lists.
    mutable std::recursive_mutex FLock;
    std::map<QString, std::vector<TCustomRefreshPresenceStatus*>> FSubscriptions;
    std::vector<TRRGDetails*> FResourceGroups;
};

// The local instant-messaging client's driver; it starts active.
class TSkypePresenceDriver final : public TPresenceDriver {
public:
    TSkypePresenceDriver(const QString& name, TPresenceEngine* engine);
    bool IsActive() const override;
    void Subscribe(TCustomPresenceStatus* status) override;
};

// A driver of the presence server.
class TRemotePresenceDriver : public TPresenceDriver {
public:
    using TPresenceDriver::TPresenceDriver;
    bool IsActive() const override;
    bool IsRemote() const override { return true; }
    void Subscribe(TCustomPresenceStatus* status) override;
};

class TXMPPonSitePresenceDriver final : public TRemotePresenceDriver {
public:
    TXMPPonSitePresenceDriver(const QString& name, TPresenceEngine* engine)
        : TRemotePresenceDriver(dtXMPPonSite, name, engine, "TXMPPonSitePresenceDriver") {}
};
class THalcotPresenceDriver final : public TRemotePresenceDriver {
public:
    THalcotPresenceDriver(const QString& name, TPresenceEngine* engine)
        : TRemotePresenceDriver(dtHalcot, name, engine, "THalcotPresenceDriver") {}
};
class TUCMAPresenceDriver final : public TRemotePresenceDriver {
public:
    TUCMAPresenceDriver(const QString& name, TPresenceEngine* engine)
        : TRemotePresenceDriver(dtUCMA, name, engine, "TUCMAPresenceDriver") {}
};

// The presence server as the engine uses it: connects with a bounded number of tries, registers, and
// turns the server's events into driver states and contact states. Reconnects are spaced as the CT link's
// are: each loss of a connection that never got to a registration makes the next try wait longer. A link
// that stays open but is dead (keep-alives unanswered, a message failing its checksum) is closed and tried
// again. Main thread, but for ServerConnectionLost's post.
class TPresenceServer : public TPresenceClientAPI {
public:
    TPresenceServer(bool checksumOn, TPresenceEngine& engine);

    void Connect(const QString& host, int32_t port);
    void Reconnect();
    void StartRegistration();
    // The remote drivers become unknown (losing their subscriptions); reason 2 (connection lost)
    // reconnects.
    void SetRemoteDriversOffline(int32_t reason);
    void ProcessPresenceServerEvent(TPresenceClientEvent event);
    // Tries since the link last got to a registration.
    int32_t Attempts() const { return FAttempts.load(); }
    // Milliseconds before the next connect may start (0: now).
    uint64_t ReconnectWait() const { return FBackoff.Wait(); }
    // The drivers are about to be freed.
    void ForgetLastDriver() { FLastDriver.store(nullptr); }
    static QString ReasonCodeText(int32_t code);
    // Any thread: the keep-alives went unanswered. On the main thread, a connected link is closed (with
    // the reason logged) and tried again; otherwise the drivers go offline and a reconnect is queued.
    void ConnectionLost();
    // Main thread: the link is open but no longer usable; it is closed, the reason logged, and the close
    // counts as a loss.
    void CloseDeadLink(const QString& why);
    // Main thread: the download delivered the account; a connected link not registered registers again.
    void AccountDelivered();

protected:
    void IntegrityFailure() override;

private:
    void ProcessConnectionEvent();
    void ProcessContactStateChangeEvent();
    void ProcessServiceStatusEvent();

    TPresenceEngine& FEngine;
    std::atomic<int32_t> FAttempts{0};
    std::atomic<TPresenceDriver*> FLastDriver{nullptr};
    TRetryBackoff FBackoff;    // main thread
    bool FClosingDead = false; // main thread: the close under way is of a dead link
    // Runs on the main thread what another thread asks for; a call still queued goes with the server.
    std::unique_ptr<QObject> FMainContext;
    // A lost connection is on its way to the main thread: further reports until it is handled add nothing.
    std::atomic<bool> FLossPosted{false};
};

// The settings of one presence source.
class TCustomPresenceSettings {
public:
    TCustomPresenceSettings(TPresenceEngine& engine, TDriverType type) : FEngine(engine), FType(type) {}
    virtual ~TCustomPresenceSettings() = default;
    virtual bool Available() const;
    virtual bool IsEnabled() const;
    // A change is stored and the directory list drawn again; the own source, switched off, also frees the
    // presence status definitions.
    virtual void SetEnabled(bool value);
    bool Enabled() const { return FEnabled.load(); }
    bool IsAllowed() const { return Available(); }

protected:
    TPresenceEngine& FEngine;
    const TDriverType FType;
    std::atomic<bool> FEnabled{false};
};

class TPresenceEngine final : public IPresenceEngine,
                              public IPresenceConnections,
                              public IOwnPresenceSource,
                              private ILocalPresenceHost {
public:
    explicit TPresenceEngine(IPresenceEngineHost& host);
    // The threads and the server must have been stopped; frees every driver.
    ~TPresenceEngine() override;
    TPresenceEngine(const TPresenceEngine&) = delete;
    TPresenceEngine& operator=(const TPresenceEngine&) = delete;

    IPresenceEngineHost& Host() const { return FHost; }
    TServerIPInfo& ServerAddress() { return FServerAddress; }
    TCustomPresenceSettings& Settings(TDriverType type) { return *FSettings[type]; }
    // A new queue holds none of the old one's events.
    void SetStatusUpdateQueue(IStatusUpdateQueue* queue) {
        FQueue.store(queue);
        FConnectQueued.store(false);
    }
    IStatusUpdateQueue* StatusUpdateQueue() const { return FQueue.load(); }
    // Queues a connect to the presence server unless one is queued already, so that the startup, a
    // second initialisation and the server's retries make one chain of attempts. False when none was
    // queued (one is already, or there is no queue).
    bool QueueConnect(int32_t delayMS);
    // The local instant-messaging thread's library and wait (tests give fakes); set before Initialise.
    void SetLocalPresence(ILocalPresenceLibrary* library, ILocalPresenceWait* wait);

    // Agent logged in, user preferences there with presence on (or overridden), contacts viewable and
    // fewer than five source types disabled.
    bool IsPresenceAvailable(bool overridePreference = false) const;
    void Initialise();
    void ActivateRemoteServer();
    void ActiveteLocalPresence();
    // The driver of that type and name, found or made, with the group entered in its list; nullptr for a
    // missing group or name, or a disabled type. Raises EArgumentOutOfRangeException for a type without
    // drivers.
    IPresenceDriver* AddDriver(int32_t driverType, const QString& name, TRRGDetails* group) override;
    // Unsubscribes the statuses of the given types (all for an empty set); the remote addresses that lost
    // their last subscriber are closed on the server in one request.
    void CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses, TDriverTypes types);
    void SendRemoteSubscription();
    // The client's error lines go to the trace log with trace logging on, its debug and framing lines with
    // full logging too; every other handler is cleared.
    void UpdateServerLogging();
    void ConnectServer();
    void DisconnectServer();
    void FreeServer();
    void DisconnectSkype();
    void DisconnectCalendar();
    // 0 without a connected server (nothing counted); else counts an unanswered keep-alive and returns
    // the send result.
    int32_t DoServerKeepAlive();
    void ServerConnectionLost();
    void KeepAliveAnswered();
    // 0 sent, 1 failed, 2 not ready.
    int32_t SendCustomXML(uint16_t eventType, const QString& xml, uint32_t& transNo);

    void OnRemoteServerConnected();
    void OnSkypeConnected();
    void OnCalendarConnected();

    // IPresenceConnections
    bool IsServerReady() override;
    bool IsCalendarConnected() override { return false; }
    int32_t ConnectionNumber(TDriverType type) override;
    bool IsSkypeConnected() const;

    // IOwnPresenceSource
    bool IsAllowed() override { return FSettings[dtKeldry]->IsAllowed(); }
    bool IsEnabled() override { return FSettings[dtKeldry]->IsEnabled(); }

    // Drivers by type (owned).
    const std::vector<std::unique_ptr<TPresenceDriver>>& Drivers(TDriverType type) const {
        return FDrivers[type];
    }
    TPresenceDriver* FindDriverByName(TDriverType type, const QString& name) const;
    // A remote driver of that exact name, searched in the types 2, 3, 4.
    TPresenceDriver* GetRemoteDriverByName(const QString& name) const;
    bool HasValidDriver(TDriverType type) const;
    // Some driver of the calendar to UCMA types is active.
    bool IsAnyDriverActive() const;
    void SetDriversStatus(TDriverTypes types, TServiceStatus status);
    // Frees every driver (the status update thread on its way out).
    void ClearDrivers();
    TPresenceServer* Server() const { return FServer.load(); }
    // Held while a driver found by a lookup is used on another thread than the one freeing drivers.
    std::recursive_mutex& DriversLock() const { return FDriversLock; }
    TSkypeLocalThread* SkypeThread() const { return FSkypeThread.get(); }

private:
    // ILocalPresenceHost
    void LocalSourceConnected(TDriverType type) override;
    void SetLocalDriversActive(TDriverType type, bool active) override;
    bool IsValidAddress(const QString& address) override { return FHost.ValidEmail(address); }
    void StoreLocalPresence(const QString& contactKey, TDriverType type, int32_t code,
                            const QString& note) override {
        FHost.StoreLocalPresence(contactKey, type, code, note);
    }
    void ApplyServerLogging(TPresenceServer& server);

    IPresenceEngineHost& FHost;
    std::atomic<IStatusUpdateQueue*> FQueue{nullptr};
    // A connect event is waiting in the queue.
    std::atomic<bool> FConnectQueued{false};
    std::array<std::unique_ptr<TCustomPresenceSettings>, kDriverTypeCount> FSettings;
    TServerIPInfo FServerAddress;
    // Drivers are added on the main thread (resource groups loading) and freed by the status update
    // thread; lookups from the server's events and the threads take this lock.
    mutable std::recursive_mutex FDriversLock;
    std::array<std::vector<std::unique_ptr<TPresenceDriver>>, kDriverTypeCount> FDrivers;
    // The server is made and freed on the main thread while the status update thread's passes and the
    // runtime event thread use it: the pointer they read is published atomically. The runtime event
    // thread's keep-alive and connection loss also hold FServerLock, under which the server is made and
    // taken out to be freed, so that it lives while they use it; the status update thread ends before the
    // server is freed.
    std::unique_ptr<TPresenceServer> FServerOwner;
    std::atomic<TPresenceServer*> FServer{nullptr};
    mutable std::recursive_mutex FServerLock;
    std::unique_ptr<TSkypeLocalThread> FSkypeThread;
    ILocalPresenceLibrary* FLibrary = nullptr;
    ILocalPresenceWait* FWait = nullptr;
    std::unique_ptr<TVantrooLibraryLink> FOwnLibrary;
    std::unique_ptr<TLocalPresenceWait> FOwnWait;
    std::atomic<int32_t> FCalendarConnection{0};
    std::atomic<int32_t> FRemoteConnection{0};
    std::atomic<int32_t> FSkypeConnection{0};
};

// The unanswered presence keep-alives, written by the runtime event thread and the socket's thread.
std::atomic<int32_t>& GP_PresenceKeepAliveCount();
