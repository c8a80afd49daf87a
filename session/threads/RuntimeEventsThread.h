#pragma once
// The runtime events thread: the one consumer of the console's runtime event queue. Producers on any
// thread queue timed work with AddOfflineEvent; the thread runs each event when due, on itself or on
// the main thread as its kind says, through the handler its owner registered.

#include "session/threads/RuntimeEventList.h"
#include "session/threads/SessionThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TSnapShotTransaction;
class TRuntimeEventsThread;

// Where a kind runs. Fixed per kind; owners only register handlers.
enum TRuntimeEventWhere : uint8_t { rewNone, rewThread, rewMainThread };
TRuntimeEventWhere RuntimeEventWhere(int32_t kind);

// A handler gets the thread and the item (also the thread's CurrentItem while it runs). Handlers of
// main-thread kinds run on the main thread while the runtime events thread waits.
using TRuntimeEventHandler = std::function<void(TRuntimeEventsThread& thread, TRuntimeEventItem& item)>;
// False (and nothing registered) for a kind that runs nowhere or is out of range. An empty handler
// unregisters. Kinds without a handler are logged and dropped when due. Returns once no call of the
// replaced handler is running on another thread (the main thread goes on processing its events while it
// waits), so that what the replaced handler refers to may go.
bool GP_RegisterRuntimeEventHandler(int32_t kind, TRuntimeEventHandler handler);
// Back to the built-in handlers only: the deferred user-preference save (54) and layout save (55); waits
// for the calls of the replaced ones as a registration does.
void GP_ResetRuntimeEventHandlers();

// The single sign-on token generation: the single sign-on connection takes the next one for each
// validated token and at logout, before it queues the token's refresh and automatic logout. A due
// retRefreshSSOToken or retAutoLogout of an older generation is logged and does nothing.
uint64_t GP_SSOTokenGeneration();
uint64_t GP_NextSSOTokenGeneration();

class TRuntimeEventsThread : public TSessionThread {
public:
    // The thread with its queue; started at once unless a test drives the steps itself.
    explicit TRuntimeEventsThread(bool start = true);
    ~TRuntimeEventsThread() override;

    // Queues an event of the kind delayMS from now (0 or less: due at once; clamped to 2^31-1). Kinds
    // with a pending slot replace their pending event (a debounce), except the token refresh and the
    // automatic logout, whose earlier events stay queued. Nothing once terminated.
    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS);
    // retTimeChangeDetected with the clock change in seconds; it runs before everything queued.
    void AddTimeChangeEvent(int32_t diffSeconds);
    // The next keep-alive check of a server: 0 CT server, 1 presence server, 2 CTI server; an interval
    // of 0 in the all-users settings queues nothing.
    void AddKeepAliveEvent(int32_t serverKind);
    // Automatic recording of the call after the configured delay; at once (message 1043) without one.
    void AddAutoVoiceRecordCallEvent(int32_t callID);
    void AddContactSidePanelUpdate(bool changeTab);

    // Device snapshots, from the main thread's event handlers.
    void AddDeviceSnapShotStartEvent();
    void AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot);
    void AddDeviceSnapShotEndEvent();

    // Remove the pending event of the kind when there is one; also after termination.
    void DeleteStartLogonDownloadItem();
    void DeleteDelayedPrimaryToBackupItem();
    void DeleteDelayedBackupToPrimaryItem();
    void DeleteUpdateContactItem();
    void DeleteRefreshSSOTokenItem();
    void DeleteAutoLogoutItem();
    // Both deferred saves, the user preferences' and the layout's: withdrawn once everything was saved
    // at once, so that neither runs later against another session.
    void DeleteDelayedSaveItems();

    TRuntimeEventList& Events() { return FEvents; }
    // The item being dispatched; null between events.
    TRuntimeEventItem* CurrentItem() const { return FCurrent.load(); }

    // One turn of the loop at the given local wall time: takes the next due event and runs it; false
    // when nothing was due.
    bool ProcessNextEvent(int64_t nowLocalMs);
    // The keep-alive checks the loop queues first.
    void StartKeepAlives();

protected:
    void Execute() override;

private:
    enum TSlot : int8_t {
        slNone = -1,
        slStartLogonDownload,
        slDelayedPrimaryToBackup,
        slDelayedBackupToPrimary,
        slUpdateContact,
        slDelayedUserPrefsUpdate,
        slDelayedLayoutUpdate,
        slRefreshSSOToken,
        slAutoLogout,
        slCount
    };
    static TSlot SlotOf(TRuntimeEventType kind);
    void QueueItem(std::unique_ptr<TRuntimeEventItem> item, const char* routine);
    bool DeleteSlotItem(TSlot slot);
    void Dispatch(TRuntimeEventItem& item);

    TRuntimeEventList FEvents;
    std::atomic<TRuntimeEventItem*> FCurrent{nullptr};
    std::unique_ptr<TSnapShotTransaction> FTransaction; // under the list lock
    std::array<TRuntimeEventItem*, slCount> FSlots{};   // under the list lock
};

// The console's runtime events thread; null before the main window's start-up made it and after
// shut-down. Producers on any thread hold the returned reference while they use it.
std::shared_ptr<TRuntimeEventsThread> GP_RuntimeEventsThread();
// Makes the thread the console's one and fills the user preferences' AddOfflineEvent hook.
std::shared_ptr<TRuntimeEventsThread> GP_CreateRuntimeEventsThread(bool start = true);
// Clears the hook, ends the thread while the main thread keeps processing its events, and drops it.
// False when it did not end within timeoutMs.
bool GP_FreeRuntimeEventsThread(uint64_t timeoutMs = 30000);
