#pragma once
// The status update thread keeps the busy lamp field and the presence of what the operator can see up to
// date without subscribing the whole directory. On each trigger it has the main thread copy the visible
// rows that are due (the active list and the calls-in-progress list), decides from those copies which BLF
// subscriptions to open (two bulk requests: resources at "Status", devices at "Control"), asks the due
// contacts' presence statuses to subscribe with their drivers and sends the pending remote subscriptions.
// It also runs the presence engine's connect and disconnect events.
//
// The rows' resources belong to the main thread and the CTI link, which may free on-demand ones at any
// time: the thread never reads them itself. What it decides for them (a retry taken, a phone marked as
// requested, the next refresh time) goes back to the main thread in one synchronised call.

#include "cti/CTIServer.h"
#include "presence/BLFResource.h"
#include "presence_client/engine/PresenceEngine.h"
#include "session/threads/RuntimeEventList.h"

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// A row's resource as the main thread found it.
struct TResourceSnapshot {
    bool Exists = false;
    TCTIGeneralStatus State = gsUnknown;
    int32_t Retries = 0;
    // An on-demand resource whose number the CTI link does not know.
    bool OnDemandUnknown = false;
    // An on-demand resource or device that asks for an availability check.
    bool AsksAvailabilityCheck = false;
};

// A visible row that is due, with its subscription data, copied on the main thread.
struct TRefreshRow {
    QString Key; // contact key, or the call's BLF key
    bool IsCall = false;
    int32_t CallID = 0;
    QString DN, RID, DDID, Tag, Driver, Partitions;
    int32_t NumberType = 0;
    bool Force = false;
    bool AvailabilityCheck = false;
    // The row's phone (a call's: the lamp of the number it is for) refresh time has come.
    bool PhoneDue = false;
    // Contacts: the preferred phone is an extension without a static BLF device.
    bool PhoneEligible = false;
    // A subscription was requested for the phone (the call's number) already.
    bool PhoneRequested = false;
    TResourceSnapshot Resource;
};

struct TVisibleRows {
    std::vector<TRefreshRow> Contacts;
    std::vector<TRefreshRow> Calls;
    // The presence window or the status window is showing.
    bool DetailWindowsVisible = false;
};

// What a pass decided for a row's resource and phone, applied on the main thread.
struct TRefreshResult {
    QString Key;
    bool IsCall = false;
    int32_t CallID = 0;
    bool DecreaseRetries = false;
    bool MarkRequested = false;
    // Milliseconds from now until the row's BLF state is due again.
    int32_t NextRefreshMS = 0;
};

// The window, session and settings as the thread sees them.
class IStatusUpdateHost {
public:
    virtual ~IStatusUpdateHost() = default;
    // The main window's layout state: 2 settled, 3 rebuilding.
    virtual int32_t LayoutState() = 0;
    virtual bool BLFPreference() = 0;
    virtual bool ShutdownInitiated() = 0;
    virtual bool AgentConnectedOrLoggedIn() = 0;
    virtual int32_t StartupTriggerDelayMS() = 0;
    virtual int32_t ScreenRefreshTriggerDelayMS() = 0;
    virtual int32_t DeviceStatusRefreshDelayMS() = 0;
    // Main thread: the due rows of the list on show and of the calls-in-progress list; a forced list
    // treats every visible row as due.
    virtual void CollectVisibleRows(bool forceContacts, bool forceCalls, TVisibleRows& rows) = 0;
    virtual bool CanMonitorResource(const QString& driver) = 0;
    virtual bool CanMonitorDevice(const QString& driver) = 0;
    virtual void OpenResourceSubscription(const std::vector<TDeviceSubscription>& requests) = 0;
    virtual void OpenDeviceSubscription(const std::vector<TDeviceSubscription>& requests) = 0;
    // Main thread: the pass's decisions for the rows (rows gone in between are skipped).
    virtual void ApplyRefreshResults(const std::vector<TRefreshResult>& results) = 0;
    // The contact's six statuses and its resource group; false when the contact is gone.
    virtual bool FindContactPresence(const QString& key,
                                     std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                                     TRRGDetails*& group) = 0;
    // Main thread: the contact's statuses that only the main thread may touch (they live as long as a
    // contact the main thread frees) and its resource group, for those FindContactPresence leaves out;
    // false when there are none.
    virtual bool FindMainThreadPresence(const QString& /*key*/,
                                        std::array<TCustomPresenceStatus*, kDriverTypeCount>& /*statuses*/,
                                        TRRGDetails*& /*group*/) {
        return false;
    }
    // The key of the contact the open presence hint shows; empty while no hint is shown.
    virtual QString HintContactKey() = 0;
};

// The two bulk requests of a pass.
struct TSubscriptionArrays {
    std::vector<TDeviceSubscription> Resources; // level "Status"
    std::vector<TDeviceSubscription> Devices;   // level "Control"
    bool TagUsed(const QString& tag) const;
};

class TStatusUpdateThread : public QThread, public IStatusUpdateQueue {
public:
    enum TPassKind : uint8_t {
        pkShutdown,   // nothing done
        pkNotVisible, // the rows are not shown, or neither BLF nor presence is wanted
        pkHintOnly,   // no active presence driver and BLF off: only the hint
        pkFull,
    };

    // Registers itself as the engine's queue. Not started: the owner starts it.
    TStatusUpdateThread(TPresenceEngine& engine, IStatusUpdateHost& host);
    // The owner has asked it to stop and waited for it, processing its events meanwhile: on its way out
    // the thread disconnects the presence server on the main thread.
    ~TStatusUpdateThread() override;

    bool AddOfflineEvent(TRuntimeEventType type, int32_t delayMS) override;
    // The clock moved by that many seconds; runs before anything queued.
    void AddTimeChange(int32_t seconds);
    // Queues the next pass unless one is queued already.
    void AddPresenceRefreshTrigger();
    // The next pass refreshes every visible row.
    void RequestStop();
    // How many times the window asked for that (a directory tab change each).
    int64_t StopRequests() const { return FStopRequests.load(); }
    // Asks the thread to end (logout). What the caller did before is seen by the thread's last steps,
    // which an interruption request alone does not promise.
    void RequestEnd();
    TRuntimeEventList& Events() { return FEvents; }
    // How many times the thread's loop has woken: for work queued, a run time come, its end, or the
    // bound on a wait (a clock adjustment nobody reports).
    int64_t Wakeups() const { return FWakeups.load(); }
    // How many passes over the visible rows have ended with the pending presence subscriptions sent.
    int64_t Passes() const { return FPasses.load(); }

    // One pass over the visible rows; what kind it was.
    TPassKind ProcessVisibleItemsRefresh();
    // Whether the row's resource wants a subscription and, when it does and no request of the pass has
    // its tag, the request added to the arrays. True when one was added (decreaseRetries then says
    // whether the resource's retries are to be taken down by one).
    bool DoUpdateResourceSubscription(TSubscriptionArrays& arrays, const TRefreshRow& row, bool detailWindows,
                                      bool& decreaseRetries);
    static bool WantsSubscription(const TResourceSnapshot& resource, bool force, bool detailWindows);
    // The due statuses of the contact subscribe with their active drivers; the others wait their delay.
    // Only those the thread may touch: UpdateMainThreadPresence does the same for the others.
    void UpdatePresence(const QString& contactKey);
    // UpdatePresence on the main thread, for the statuses of those contacts that only it may touch; one
    // hand-over for them all.
    void UpdateMainThreadPresence(const std::vector<QString>& contactKeys);
    // The contact the open presence hint shows is asked for as a due contact is.
    void ProcessHint();

protected:
    void run() override;

private:
    void RunEvent(TRuntimeEventItem& item);
    bool Stopping() const;
    // Any thread: the loop looks at its queue again.
    void Wake();
    // The thread: sleeps until woken or for at most that long.
    void WaitForWork(int64_t waitMs);
    void UpdateResourceSubscription(TSubscriptionArrays& arrays, const TRefreshRow& row, bool detailWindows,
                                    std::vector<TRefreshResult>& results);
    void SubscribeDue(const std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                      TRRGDetails* group);

    TPresenceEngine& FEngine;
    IStatusUpdateHost& FHost;
    TRuntimeEventList FEvents;
    std::atomic<bool> FForceContacts{false};
    std::atomic<bool> FForceCalls{false};
    std::atomic<int64_t> FStopRequests{0};
    // The loop has ended: nothing is queued any more (the interruption request alone is reset by Qt once
    // the thread has finished).
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FEndRequested{false};
    // The thread sleeps on it between its events; whoever queues work or asks it to end wakes it.
    std::mutex FWakeLock;
    std::condition_variable FWakeSignal;
    bool FWoken = false;
    std::atomic<int64_t> FWakeups{0};
    std::atomic<int64_t> FPasses{0};
    // Held by the thread's body from start to end and taken once by the destructor: the end of the body
    // is then ordered before the object goes in a way the race detector sees (it cannot see the futex
    // QThread::wait synchronises with).
    std::mutex FRunLock;
};
