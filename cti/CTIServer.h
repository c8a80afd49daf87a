#pragma once
// The console's client of the CTI server: the session (connect, register, the state the server reports),
// the CT drivers it offers, the requests that watch or change other phones, and the book-keeping of
// pending requests with their confirmations and failures.
//
// Threads: notifications and connection notices arrive on the main thread; the status update thread, the
// runtime event thread and the windows send requests. One re-entrant lock guards the shared XML document
// and every request and notification; a thread waiting for it raises the waiter flag so that long passes
// give way. The driver list is read by other threads through shared references taken under a lock of its
// own, so a driver never goes away under a reader.

#include "core/SecureString.h"
#include "ct_client/RetryBackoff.h"
#include "cti/CTDriverInfo.h"
#include "cti/CloseSubscriptionThread.h"
#include "cti/ICDCTIPlugin.h"
#include "session/links/CTILink.h"
#include "session/threads/RuntimeEventList.h"
#include "settings/PreferenceServices.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class QObject;
class TXMLEngine;
class TXMLNode;
namespace pugi {
class xml_node;
}

// What the link needs of the session it runs in: the server and account, the settings it follows, the
// runtime events it queues and the state it reports back. Called from whichever thread called into the
// link (requests come from several), so an implementation must be thread-safe.
class ICTIServerHost {
public:
    virtual ~ICTIServerHost() = default;
    // The CTI server the CT server named (empty host: none) and the account the link registers with.
    virtual QString CTIServerHost() = 0;
    virtual int32_t CTIServerPort() = 0;
    virtual QString CTIUserName() = 0;
    virtual ISecureStringPtr CTIPassword() = 0;
    // The user preference that lets the link register.
    virtual bool OnDemandBLFEnabled() = 0;
    // The notification filters of the registration.
    virtual bool DeviceNotifyEvents() = 0;
    virtual bool ResourceNotifyEvents() = 0;
    // Milliseconds between connection attempts.
    virtual int32_t RetryConnectionDelayMs() = 0;
    // Keep-alives that may go unanswered before the link counts as dead. By default the all-users
    // settings' value, 3 without them.
    virtual int32_t KeepAliveMaxFailCount();
    // The operator's own extension, where a picked-up call is taken.
    virtual QString OperatorExtension() = 0;
    // Queues a runtime event (a reconnect or a repeated driver details request) delayMs from now.
    virtual void AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) = 0;
    // The server answered a keep-alive: the count of unanswered ones starts again.
    virtual void KeepAliveAnswered() = 0;
    // The group pickup was confirmed (true) or failed (false).
    virtual void SetPickupConfirmed(bool confirmed) = 0;
    // A do-not-disturb or forward request failed: the status window, when shown, says so.
    virtual void FeatureRequestFailed() = 0;
    // The all-users delay in seconds after which a subscription is closed whether shown or not; below 1
    // only unused ones are (and shown ones ten minutes after their last refresh). By default the
    // all-users settings' value, 0 without them.
    virtual int32_t SubscriptionCloseDelaySeconds();
    // The user preference that draws lamps from the line state, which keeps the link from monitoring
    // resources. By default the user preference store's, false without one.
    virtual bool BLFFollowsLineState();
};

// The session state the server reports.
enum TCTISessionState : uint8_t { cssUnknown, cssInactive, cssActive, cssSuspended };

// The requests whose answer the link waits for; each holds the transaction number of the last request of
// its kind still unanswered.
enum TCTIPendingSlot : uint8_t {
    cpsRegistrationOpen,
    cpsRegistrationClose,
    cpsDeviceSubscriptionOpen,
    cpsResourceSubscriptionOpen,
    cpsDNDDevice,
    cpsDNDResource,
    cpsCallForward,
    cpsGroupPickup,
    cpsDriverDetails,
    cpsCount,
};

// Who walks the subscriptions to close unused ones: the link's own thread, or (tests) the caller.
enum TCloseWalks : uint8_t { cwOwnThread, cwCaller };

// How callers ask for a subscription.
struct TDeviceSubscription {
    QString DN;
    QString RID; // "NULL" (any case) counts as none
    QString DDID;
    QString Partition; // comma text: items separated by commas or blanks, an item with blanks quoted
    QString Tag;
    QString Type;
    QString Level; // "Control", "Monitor" or "Status"
    QString Driver;
    bool AvailabilityCheck = false;
};

// The phone a feature or call request is for.
struct TCTIDeviceIdentity {
    QString DDID;
    QString DN;
    QString RID;
};

// The ringing call a group pickup takes.
struct TCTICallIdentity {
    TCTIDeviceIdentity Device;
    int32_t CallID = 0;
    QString DriverName;
};

// Forward kinds of SetCallForward.
enum TCTIForwardKind : int32_t { cfkAlways = 0, cfkNoAnswer = 1, cfkOnBusy = 2 };

class TCTIServer : public TICDCTIPlugin, public ICTILink, public IPreferenceCTI {
public:
    using TDriverRef = std::shared_ptr<TCTDriverInfo>;

    // Registers itself as the session's ICTILink and the preferences' IPreferenceCTI for its lifetime, and
    // starts its close-subscription thread unless the caller walks.
    TCTIServer(ICTIServerHost& host, bool checksumOn, TCloseWalks walks = cwOwnThread);
    ~TCTIServer() override;

    // Starts a connection to the host's CTI server unless one is started or up; a start that fails
    // queues one reconnect. After a loss of a link that never got to work the start waits (doubling with
    // each such loss, up to 30 s): it is kept and made once the wait is over.
    void Connect();
    // Milliseconds before the next connection may start (0: now).
    uint64_t ReconnectWait() const { return FBackoff.Wait(); }
    // Main thread: the link is open but no longer usable. It is closed, the reason logged, and the close
    // counts as a loss: the link is connected again through the spaced retry.
    void CloseDeadLink(const QString& why);
    // Main thread: the download delivered the account. A connected link whose session is not active
    // registers again with it.
    void AccountDelivered();
    // The transport's events.
    void CTIServerEvent(TCTIEvent event, const QString& xml);
    // The nodes the shared document keeps: those of the last message and the requests built since.
    size_t DocumentNodeCount();

    void Lock();
    void Unlock();
    // Another thread waits for the lock.
    bool LockWaiter() const { return FLockWaiters.load() > 0; }

    // One walk over the drivers' subscriptions (under the lock): unused or stale levels are closed,
    // objects without an active level removed (on the main thread, where their rows are; from another
    // thread the removal is queued there). It gives way after the current object when another thread
    // waits for the lock; the next walk resumes at that object.
    void AutoCloseUnusedSubscriptions();
    TCloseSubscriptionThread& CloseThread() { return *FCloseThread; }

    TCTISessionState SessionState() const { return FSessionState.load(); }
    uint32_t PendingTransaction(TCTIPendingSlot slot) const { return FPending[slot].load(); }

    // Drivers.
    void ClearDriverList();
    // The driver of that name (case ignored), else the default driver (Number "1"); nullptr when neither.
    TDriverRef GetCTDriverDetails(const QString& name);
    std::vector<TDriverRef> Drivers() const;
    // The BLF object that shows a number (see TCTDriverInfo::FindSubscription), else the unknown-number
    // placeholder of the driver asked; nullptr when not connected or nothing applies.
    TCustomBLFResource* FindSubscription(const QString& driverName, const QString& tag, const QString& ddid,
                                         const QString& dn);
    // The placeholder for numbers of resource repository groups not assigned to the operator; nullptr
    // while the session is not active.
    TOnDemandUnavailableRRGResource* GetRRGUnavailableBLF();
    // The driver can be used: the session is active and its CTLink and DRM services are.
    bool IsAvailable(const TCTDriverInfo& driver) const;
    bool AllowMonitorResources(const QString& driverName, int32_t level);
    bool AllowMonitorDevices(const QString& driverName, int32_t level);

    // Requests. Each returns 0 when sent, 1 when not; the pending slot of its kind takes the number.
    void OpenRegistration() override;
    void CloseRegistration() override;
    void RegistrationRequest(uint32_t& transNo, const QString& process);
    int32_t DeviceSubscriptionRequest(uint32_t& transNo, const QString& process,
                                      const std::vector<TDeviceSubscription>& subscriptions);
    int32_t ResourceSubscriptionRequest(uint32_t& transNo, const QString& process,
                                        const std::vector<TDeviceSubscription>& subscriptions);
    int32_t OpenDeviceSubscription(const std::vector<TDeviceSubscription>& subscriptions);
    int32_t OpenResourceSubscription(const std::vector<TDeviceSubscription>& subscriptions);
    int32_t GetServiceRequest(uint32_t& transNo, const QString& request);
    void RequestCTDriverDetails();
    int32_t SetDeviceFeatureRequest(uint32_t& transNo, const QString& driverName, const QString& data,
                                    const QString& status, const QString& subType, const QString& feature,
                                    const TCTIDeviceIdentity& device);
    int32_t SetResourceFeatureRequest(uint32_t& transNo, const QString& driverName, const QString& data,
                                      const QString& status, const QString& subType, const QString& feature,
                                      const TCTIDeviceIdentity& resource);
    int32_t SetDeviceDoNotDisturb(const QString& driverName, const TCTIDeviceIdentity& device, bool on);
    int32_t SetResourceDoNotDisturb(const QString& driverName, const TCTIDeviceIdentity& resource, bool on);
    int32_t SetCallForward(const QString& driverName, const TCTIDeviceIdentity& device, bool clear,
                           int32_t kind, const QString& destination);
    int32_t CallSetRequest(uint32_t& transNo, const TCTICallIdentity& call, const QString& subType,
                           const QString& feature, const QString& data);
    int32_t GroupPickupCall(const TCTICallIdentity& call);
    // Looks the name and voice-mail kind of every forward destination of the subscribed numbers up again
    // (the hunt devices or the directory changed).
    void RefreshCFwdDevices();

    // ICTILink.
    bool CTIAllowMonitorResources(const QString& number, int32_t level) override {
        return AllowMonitorResources(number, level);
    }
    bool CTIAllowMonitorDevices(const QString& number, int32_t level) override {
        return AllowMonitorDevices(number, level);
    }
    bool CTIServerExists() override { return true; }
    bool CTIServerConnected() override { return Connected(); }
    int32_t CTIKeepAliveRequest(int32_t& transaction) override;
    void CTIRequestDriverDetails() override { RequestCTDriverDetails(); }
    // Queued on the close-subscription thread, which moves its own events.
    void CTITimeChangeDetected(int32_t seconds) override;
    void CTIRefreshCFwdDevices() override { RefreshCFwdDevices(); }
    uint32_t CTIPickupPending() override { return PendingTransaction(cpsGroupPickup); }
    int32_t CTIGroupPickupCall(const QString& ddid, const QString& dn, const QString& rid, int32_t callID,
                               const QString& driverName) override {
        return GroupPickupCall({{ddid, dn, rid}, callID, driverName});
    }

    // IPreferenceCTI.
    int32_t CTISessionStatus() override { return int32_t(SessionState()); }

private:
    // Builds a request in the shared document: emptied, root "CTIServer" with its event and process.
    TXMLNode* NewRequest(const QString& event, const QString& process);
    // The request's text; the document is emptied again when it held a secret.
    QString RequestText(bool secret);
    void AddSubscriptionDevices(TXMLNode* parent, const QString& process,
                                const std::vector<TDeviceSubscription>& subscriptions, bool resources);
    int32_t DeviceSubscriptionRequestNoLock(uint32_t& transNo, const QString& process,
                                            const std::vector<TDeviceSubscription>& subscriptions);
    int32_t ResourceSubscriptionRequestNoLock(uint32_t& transNo, const QString& process,
                                              const std::vector<TDeviceSubscription>& subscriptions);
    int32_t FeatureRequest(bool resource, uint32_t& transNo, const QString& driverName, const QString& data,
                           const QString& status, const QString& subType, const QString& feature,
                           const TCTIDeviceIdentity& target);
    // Resolves a driver for a feature or call request; nullptr (traced) when it is unknown or unusable.
    TDriverRef UsableDriver(const QString& routine, const QString& driverName);
    int32_t SendRequest(const QString& routine, uint32_t& transNo, uint16_t eventType, const QString& xml,
                        bool traceXML);
    void Trace(std::initializer_list<QString> fields);

    void ProcessEventConnection();
    void ProcessEventConfirmation();
    void ProcessEventFailure(const QString& xml);
    void ProcessEventSession(const QString& xml);
    void ProcessEventSystemService(const QString& xml);
    void ProcessEventSystemStatus(const QString& xml);
    // The notifications about subscribed numbers: loads the XML and hands its root to the handler.
    void RouteNotification(TCTIEvent event, const QString& xml);
    // The driver an element names (or the default); nullptr, traced, when none.
    TDriverRef DriverOrTrace(const QString& routine, const QString& driverName, const QString& notProcessed);
    void ProcessEventResourceSubscription(const pugi::xml_node& root);
    void ProcessEventDeviceSubscription(const pugi::xml_node& root);
    void ProcessEventResourceStatus(const pugi::xml_node& root);
    void ProcessEventDeviceStatus(const pugi::xml_node& root);
    void ProcessEventCall(const pugi::xml_node& root);
    // process, event and status are the element's UTF-8 texts.
    void ApplyFeatureOrService(TCustomBLFResource& target, const pugi::xml_node& element, const char* process,
                               const char* event, const char* status);
    void UpdateForwardInfo(TCustomBLFResource& target, const pugi::xml_node& element, const char* status);
    // Loads a notification into the shared document; its root, or nullptr (traced) when it does not parse.
    TXMLNode* LoadNotification(const QString& routine, const QString& xml);
    // The same for a handler that reads the DOM itself: the root element, bound to no node class (null,
    // traced, when the text does not parse).
    pugi::xml_node LoadNotificationRoot(const QString& routine, const QString& xml);
    // A driver's CTLink or DRM service left "Active": its resource subscriptions are closed.
    void CloseAllOfStoppedService(const QString& serviceName);
    // One driver's part of a walk; false when it stopped for a lock waiter.
    bool CloseUnusedSubscriptions(const TDriverRef& driver, const QDateTime& now, int32_t closeDelay);
    // Removes the objects collected and sends the closes collected, in one request.
    void FinishCloseWalk(const TDriverRef& driver, const std::vector<TOnDemandBLFResource*>& removals,
                         const std::vector<TDeviceSubscription>& closes);
    // Main thread, under the lock: removes those of the objects the driver still holds that still have no
    // active level.
    void RemoveInactiveSubscriptions(TCTDriverInfo& driver,
                                     const std::vector<TOnDemandBLFResource*>& removals);
    // Queues one reconnect unless one is queued already.
    void QueueReconnect();
    // The console asked for a subscription under the tag (case ignored); under the lock.
    bool Requested(const QString& tag) const;
    // The transport's checksum failure: the stream cannot be trusted, the link is closed as dead.
    void IntegrityFailure() override;
    // The connection notice's part of the retry spacing and of the dead link's close.
    void NoteConnectionState(int32_t reason);
    void ClearSlot(uint32_t transNo, TCTIPendingSlot& slot);

    ICTIServerHost& FHost;
    std::recursive_mutex FLock;
    std::atomic<int32_t> FLockWaiters{0};
    int32_t FDriverPosition = 0;            // where the next walk starts; under FLock
    std::unique_ptr<TXMLEngine> FXMLEngine; // the one document; under FLock
    std::atomic<TCTISessionState> FSessionState{cssUnknown};
    std::array<std::atomic<uint32_t>, cpsCount> FPending{};
    std::atomic<bool> FConnectLatch{false};
    std::atomic<bool> FReconnectQueued{false};
    TRetryBackoff FBackoff;    // main thread
    bool FClosingDead = false; // main thread: the close under way is of a dead link
    std::atomic<int32_t> FUnansweredKeepAlives{0};
    std::array<TCustomServiceStatus, 4> FSystemServices; // "MBUS", "CTIServer", "Database", "Network"
    std::unique_ptr<TOnDemandUnavailableRRGResource> FRRGUnavailable; // under FLock
    // The tags the console opened subscriptions under, lower-cased: results under another tag are not
    // the console's and are dropped. Under FLock; as many as the console's own rows.
    std::unordered_set<QString> FRequestedTags;

    mutable std::mutex FDriversLock;  // guards the three below; never held while calling out
    std::vector<TDriverRef> FDrivers; // sorted by name
    TDriverRef FDefaultDriver;
    QString FCachedName;
    TDriverRef FCachedDriver;

    // Runs on the main thread what the walk hands over there; a call still queued goes with it.
    std::unique_ptr<QObject> FMainContext;
    // Last: it walks the members above, so it ends before they go.
    std::unique_ptr<TCloseSubscriptionThread> FCloseThread;
};
