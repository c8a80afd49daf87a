#pragma once
// The time-ordered queue of runtime events: items run when their run-at time has come, in run-at order
// and, on equal times, in the order they were queued. The runtime events thread, the application timer
// and the threads of the presence subsystem each own one.

#include "core/Object.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The kinds of runtime event; the ordinals are fixed (18 has no name and is never queued).
enum TRuntimeEventType : uint8_t {
    retCallDeviceSnapShot = 0,
    retContactDetails = 1,
    retContactNumbers = 2,
    retContactInfo = 3,
    retDirGroup = 4,
    retDirGroupNo = 5,
    retParkDevices = 6,
    retPresenceStatus = 7,
    retContactStatus = 8,
    retContactItemDetails = 9,
    retContactPropertyDetails = 10,
    retExtStatusPanel = 11,
    retContactPropertyAmdDetails = 12,
    retDownLoadCompleteStatusPanel = 13,
    retStatusPanelRemoveStatus = 14,
    retQFilterItemDetails = 15,
    retQueueDetails = 16,
    retQueueSkills = 17,
    retReserved18 = 18,
    retCMATextScreen = 19,
    retQOverflowDetails = 20,
    retSpeedDials = 21,
    retImportantNotes = 22,
    retExtSourceDetails = 23,
    retExtSourceMapping = 24,
    retPageMessageHdrDetails = 25,
    retPageMessageItmDetails = 26,
    retDirRegionDetails = 27,
    retSMSVendorDetails = 28,
    retClearDBSearchList = 29,
    retReconnectDB = 30,
    retAutoVoiceRecord = 31,
    retPresenceRefreshTrigger = 32,
    retPresenceServerConnect = 33,
    retDisablePresence = 34,
    retTerminateSkypeThread = 35,
    retTerminateCalendarThread = 36,
    retCTIServerConnect = 37,
    retCTIServerDriverDetailsRetry = 38,
    retTimeChangeDetected = 39,
    retUserPreferencesReq = 40,
    retUserPreferencesAuto = 41,
    retUserPreferencesAmd = 42,
    retDirGroupAlloc = 43,
    retCheckIPStatus = 44,
    retRRGDetails = 45,
    retResourceGroupDetails = 46,
    retStartLogonDownload = 47,
    retDelayedPrimaryToBackup = 48,
    retDelayedBackupToPrimary = 49,
    retUpdateContactSidePanelChangeTab = 50,
    retUpdateContactSidePanelNoChangeTab = 51,
    retAutoSearchTimer = 52,
    retAutoAnswerTimer = 53,
    retDelayedUserPrefsUpdate = 54,
    retDelayedLayoutUpdate = 55,
    retRefreshCFwdDevices = 56,
    retRoboLocalCall = 57,
    retRoboQueueCall = 58,
    retRoboSearch = 59,
    retRoboHealth = 60,
    retRefreshSSOToken = 61,
    retAutoLogout = 62,
};
constexpr int kRuntimeEventTypeCount = 63;

// The enumeration name of a kind ("retAutoLogout"); "Unknown(n)" outside the range.
QString RuntimeEventTypeName(int32_t kind);

// A wall-clock reading as milliseconds without zone: the local date and time as shown, counted from
// 1970-01-01 00:00. Run-at times are kept this way, so a clock change of N seconds moves them by exactly
// N seconds, daylight-saving switches included.
int64_t LocalWallMs(const QDateTime& time);
// The local time of an instant (milliseconds since 1970-01-01 00:00 UTC) as such a value, by the C library's
// zone rules as last read; false when it has no such reading.
bool LocalWallMsAt(int64_t utcMs, int64_t& wallMs);
// The process clock's local time as such a value.
int64_t LocalNowMs();

// A delay in milliseconds as the queue takes it: 0 to 2^31-1.
int64_t ClampDelayMS(int64_t delayMS);
// Seconds as such a delay, computed in 64 bits.
int64_t SecondsToDelayMS(int64_t seconds);

class TRuntimeEventList;

// One queued event. It owns its data object: a handler that keeps the data takes it out of Data.
class TRuntimeEventItem : public TObject {
public:
    // Due at once: run-at and creation time are nowLocalMs.
    explicit TRuntimeEventItem(TRuntimeEventType kind, int64_t nowLocalMs = LocalNowMs());
    ~TRuntimeEventItem() override;
    TRuntimeEventItem(const TRuntimeEventItem&) = delete;
    TRuntimeEventItem& operator=(const TRuntimeEventItem&) = delete;

    int64_t RunAt() const { return FRunAt; }
    // Only before the item is queued; false (and no change) while it is in a list.
    bool SetRunAt(int64_t localMs);
    bool Queued() const { return FList != nullptr; }

    TRuntimeEventType EventType;
    int32_t Param = 0;
    std::unique_ptr<TObject> Data;
    // The clock change in whole seconds carried by retTimeChangeDetected.
    int32_t ClockChange = 0;
    int64_t CreatedAt = 0;
    // The single sign-on token generation a token refresh or automatic logout was queued for.
    uint64_t SSOGeneration = 0;

private:
    friend class TRuntimeEventList;
    int64_t FRunAt = 0;
    TRuntimeEventList* FList = nullptr;
    size_t FIndex = 0;
    uint64_t FSeq = 0;
};

// Insert, removal and taking the head in O(log n), under the list's own re-entrant lock.
class TRuntimeEventList {
public:
    TRuntimeEventList();
    ~TRuntimeEventList();
    TRuntimeEventList(const TRuntimeEventList&) = delete;
    TRuntimeEventList& operator=(const TRuntimeEventList&) = delete;

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    std::unique_lock<std::recursive_mutex> Guard() { return std::unique_lock<std::recursive_mutex>(FLock); }

    // Queues the item after every item of an equal or earlier run-at time and returns it (the list owns
    // it now); null or an item already in a list is refused (nullptr returned).
    TRuntimeEventItem* AddEvent(std::unique_ptr<TRuntimeEventItem> item);
    TRuntimeEventItem* AddEventUnlocked(std::unique_ptr<TRuntimeEventItem> item);
    // The head when its run-at time is not later than nowLocalMs; null otherwise.
    std::unique_ptr<TRuntimeEventItem> PopDueEvent(int64_t nowLocalMs);
    std::unique_ptr<TRuntimeEventItem> PopDueEventUnlocked(int64_t nowLocalMs);
    // When the item is in this list: removes and frees it (its data with it), sets the variable to
    // null and returns true. Otherwise false and nothing changes.
    bool RemoveEvent(TRuntimeEventItem*& item);
    bool RemoveEventUnlocked(TRuntimeEventItem*& item);
    // Frees every item.
    void ClearEvents();

    // Adds deltaMs to every run-at time; the order does not change. onItem sees each item with its
    // old run-at time.
    void
    ShiftRunTimes(int64_t deltaMs,
                  const std::function<void(const TRuntimeEventItem& item, int64_t oldRunAt)>& onItem = {});

    // The place in run order a new item due at that time takes: the index of the first item due later,
    // so that it goes after every item of an equal time; -1 when none is due later or the list is empty.
    int32_t IndexForRunTime(int64_t localMs);
    int32_t Count();
    bool Empty() { return Count() == 0; }
    // The head's run-at time; false when the list is empty.
    bool HeadRunAt(int64_t& runAt);
    bool Contains(const TRuntimeEventItem* item);
    // The items in the order they will run (a copy of the pointers, valid while the lock is held or
    // nothing takes them out).
    std::vector<const TRuntimeEventItem*> ItemsInOrder();

private:
    struct TEntry {
        int64_t RunAt;
        uint64_t Seq;
        TRuntimeEventItem* Item;
    };
    static bool Before(const TEntry& a, const TEntry& b) {
        return a.RunAt < b.RunAt || (a.RunAt == b.RunAt && a.Seq < b.Seq);
    }
    void Place(size_t index, const TEntry& entry);
    void SiftUp(size_t index);
    void SiftDown(size_t index);
    TRuntimeEventItem* Detach(size_t index);

    std::recursive_mutex FLock;
    std::vector<TEntry> FHeap; // a binary min-heap
    uint64_t FNextSeq = 0;
};
