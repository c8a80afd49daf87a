/*
 * Keeps timed events in a binary min-heap and supplies the local wall-clock milliseconds they are
 * scheduled in. An item is set up by its creator, then owned by the list until it is popped to a
 * new owner, removed or cleared. Heap entries hold a copy of the run time, and each item holds its
 * list and heap index, so removal needs no search; both sides must change together. The Unlocked
 * methods expect the caller to hold the list's guard, which lets a caller change its own pointers
 * in the same step.
 */
#include "session/threads/RuntimeEventList.h"

#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <limits>
#include <typeinfo>

namespace {

// Indexed by the numeric event type, so the order must follow the enumeration. Too many names do
// not compile, but too few leave null pointers at the end.
const std::array<const char*, kRuntimeEventTypeCount> kNames = {
    "retCallDeviceSnapShot",
    "retContactDetails",
    "retContactNumbers",
    "retContactInfo",
    "retDirGroup",
    "retDirGroupNo",
    "retParkDevices",
    "retPresenceStatus",
    "retContactStatus",
    "retContactItemDetails",
    "retContactPropertyDetails",
    "retExtStatusPanel",
    "retContactPropertyAmdDetails",
    "retDownLoadCompleteStatusPanel",
    "retStatusPanelRemoveStatus",
    "retQFilterItemDetails",
    "retQueueDetails",
    "retQueueSkills",
    "retReserved18",
    "retCMATextScreen",
    "retQOverflowDetails",
    "retSpeedDials",
    "retImportantNotes",
    "retExtSourceDetails",
    "retExtSourceMapping",
    "retPageMessageHdrDetails",
    "retPageMessageItmDetails",
    "retDirRegionDetails",
    "retSMSVendorDetails",
    "retClearDBSearchList",
    "retReconnectDB",
    "retAutoVoiceRecord",
    "retPresenceRefreshTrigger",
    "retPresenceServerConnect",
    "retDisablePresence",
    "retTerminateSkypeThread",
    "retTerminateCalendarThread",
    "retCTIServerConnect",
    "retCTIServerDriverDetailsRetry",
    "retTimeChangeDetected",
    "retUserPreferencesReq",
    "retUserPreferencesAuto",
    "retUserPreferencesAmd",
    "retDirGroupAlloc",
    "retCheckIPStatus",
    "retRRGDetails",
    "retResourceGroupDetails",
    "retStartLogonDownload",
    "retDelayedPrimaryToBackup",
    "retDelayedBackupToPrimary",
    "retUpdateContactSidePanelChangeTab",
    "retUpdateContactSidePanelNoChangeTab",
    "retAutoSearchTimer",
    "retAutoAnswerTimer",
    "retDelayedUserPrefsUpdate",
    "retDelayedLayoutUpdate",
    "retRefreshCFwdDevices",
    "retRoboLocalCall",
    "retRoboQueueCall",
    "retRoboSearch",
    "retRoboHealth",
    "retRefreshSSOToken",
    "retAutoLogout",
};

// Marks an item outside a heap; no real index can reach this value.
constexpr size_t kNotQueued = std::numeric_limits<size_t>::max();

} // namespace

// Takes a plain number, so a value outside the enumeration still gives a readable text: -1 becomes
// Unknown(-1).
QString RuntimeEventTypeName(int32_t kind) {
    if (kind < 0 || kind >= kRuntimeEventTypeCount)
        return QStringLiteral("Unknown(") + QString::number(kind) + QLatin1Char(')');
    return QString::fromLatin1(kNames[static_cast<size_t>(kind)]);
}

int64_t LocalWallMs(const QDateTime& time) {
    // From the shown date and time alone: no time-zone look-up, which is neither cheap nor thread-safe
    // in the C library.
    constexpr int64_t kJulianDay1970 = 2440588;
    constexpr int64_t kMsPerDay = 86'400'000;
    // Days since 1970 plus the time of day: 1970-01-02 00:00:01 gives 1 * 86400000 + 1000 =
    // 86401000.
    return (time.date().toJulianDay() - kJulianDay1970) * kMsPerDay + time.time().msecsSinceStartOfDay();
}

// Leaves wallMs untouched when it returns false, so the caller has to use another source then.
bool LocalWallMsAt(int64_t utcMs, int64_t& wallMs) {
    // As the local time of QDateTime reads it: the zone's broken-down time of the whole second, and the
    // millisecond carried over.
    const int64_t seconds = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    const int64_t msec = utcMs - seconds * 1000;
    const time_t at = static_cast<time_t>(seconds);
    tm local{};
    if (!::localtime_r(&at, &local) || local.tm_sec > 59) return false; // a leap second: no such QTime
    const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!date.isValid()) return false;
    constexpr int64_t kJulianDay1970 = 2440588;
    constexpr int64_t kMsPerDay = 86'400'000;
    wallMs = (date.toJulianDay() - kJulianDay1970) * kMsPerDay +
             ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + msec;
    return true;
}

int64_t LocalNowMs() {
    const platform::IClock& clock = platform::Clock();
    // A test's clock gives its own local time.
    if (typeid(clock) != typeid(platform::TSystemClock)) return LocalWallMs(clock.LocalNow());
    // The system clock's local time without QDateTime, which asks the C library to read the zone afresh
    // (a look at the zone file) on every call: the runtime events thread reads the time at every event and
    // every wake. The zone is read afresh here once a second; between, the C library's rules give the
    // local time of each instant, a daylight-saving switch included.
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return LocalWallMs(clock.LocalNow());
    static std::atomic<int64_t> zoneReadAt{std::numeric_limits<int64_t>::min()};
    const int64_t second = int64_t(now.tv_sec);
    // The load spares the shared write on most calls, and the exchange lets one thread per second
    // do the reading. Testing for a different second, not a later one, also covers a clock that is
    // set back.
    if (zoneReadAt.load(std::memory_order_relaxed) != second &&
        zoneReadAt.exchange(second, std::memory_order_relaxed) != second)
        ::tzset();
    int64_t wallMs = 0;
    if (!LocalWallMsAt(second * 1000 + now.tv_nsec / 1'000'000, wallMs)) return LocalWallMs(clock.LocalNow());
    return wallMs;
}

// A negative delay means at once; the upper end is 2147483647 ms, a little under 25 days.
int64_t ClampDelayMS(int64_t delayMS) {
    return std::clamp<int64_t>(delayMS, 0, std::numeric_limits<int32_t>::max());
}

int64_t SecondsToDelayMS(int64_t seconds) {
    // Clamp the seconds first so the product cannot overflow.
    constexpr int64_t kMaxSeconds = std::numeric_limits<int32_t>::max() / 1000 + 1;
    return ClampDelayMS(std::clamp<int64_t>(seconds, -1, kMaxSeconds) * 1000);
}

// Without a later SetRunAt the item is due from the moment of its creation.
TRuntimeEventItem::TRuntimeEventItem(TRuntimeEventType kind, int64_t nowLocalMs)
    : EventType(kind), CreatedAt(nowLocalMs), FRunAt(nowLocalMs), FIndex(kNotQueued) {}

TRuntimeEventItem::~TRuntimeEventItem() = default;

bool TRuntimeEventItem::SetRunAt(int64_t localMs) {
    // The heap entry has its own copy of the run time, so changing a queued item would leave the
    // heap sorted by the old one.
    if (FList) return false;
    FRunAt = localMs;
    return true;
}

TRuntimeEventList::TRuntimeEventList() = default;

TRuntimeEventList::~TRuntimeEventList() {
    ClearEvents();
}

// Writes the entry and the item's index together; a stale index would make a later removal take
// out the wrong event.
void TRuntimeEventList::Place(size_t index, const TEntry& entry) {
    FHeap[index] = entry;
    entry.Item->FIndex = index;
}

// Holds the entry aside and moves later parents down until its place is found. From index 5 the
// path is 2, then 0.
void TRuntimeEventList::SiftUp(size_t index) {
    const TEntry entry = FHeap[index];
    while (index > 0) {
        const size_t parent = (index - 1) / 2;
        if (!Before(entry, FHeap[parent])) break;
        Place(index, FHeap[parent]);
        index = parent;
    }
    // Needed even if nothing moved, because a newly added item gets its index here.
    Place(index, entry);
}

void TRuntimeEventList::SiftDown(size_t index) {
    const size_t count = FHeap.size();
    const TEntry entry = FHeap[index];
    for (;;) {
        size_t child = 2 * index + 1;
        if (child >= count) break;
        // The earlier of the two children moves up, as it becomes the parent of the other.
        if (child + 1 < count && Before(FHeap[child + 1], FHeap[child])) ++child;
        if (!Before(FHeap[child], entry)) break;
        Place(index, FHeap[child]);
        index = child;
    }
    Place(index, entry);
}

// Takes one entry out of the heap and fills the gap with the last one. The item is returned
// unqueued, and the caller has to take ownership of it.
TRuntimeEventItem* TRuntimeEventList::Detach(size_t index) {
    TRuntimeEventItem* item = FHeap[index].Item;
    const size_t last = FHeap.size() - 1;
    if (index != last) {
        const TEntry moved = FHeap[last];
        FHeap.pop_back();
        Place(index, moved);
        // The last entry may come from another branch, so it can be too early for its new parent.
        // In 1, 10, 2, 11, 12, 3, 4, removing 11 puts 4 below 10, and it has to rise.
        if (index > 0 && Before(moved, FHeap[(index - 1) / 2]))
            SiftUp(index);
        else
            SiftDown(index);
    } else {
        FHeap.pop_back();
    }
    item->FList = nullptr;
    item->FIndex = kNotQueued;
    return item;
}

TRuntimeEventItem* TRuntimeEventList::AddEvent(std::unique_ptr<TRuntimeEventItem> item) {
    std::lock_guard guard(FLock);
    return AddEventUnlocked(std::move(item));
}

// Returns a non-owning pointer that is good until the event is popped, removed or cleared; a null
// or already queued item gives nullptr.
TRuntimeEventItem* TRuntimeEventList::AddEventUnlocked(std::unique_ptr<TRuntimeEventItem> item) {
    if (!item || item->FList) return nullptr;
    TRuntimeEventItem* raw = item.get();
    FHeap.push_back(TEntry{raw->FRunAt, FNextSeq++, raw});
    // Ownership is given up only after push_back succeeded, so the item is not leaked if growing
    // the heap throws.
    item.release();
    raw->FList = this;
    raw->FSeq = FHeap.back().Seq;
    SiftUp(FHeap.size() - 1);
    return raw;
}

int32_t TRuntimeEventList::IndexForRunTime(int64_t localMs) {
    std::lock_guard guard(FLock);
    // The queue is a heap, not a sorted array: the place is the number of items not due later.
    const auto notLater =
        std::count_if(FHeap.begin(), FHeap.end(), [localMs](const TEntry& e) { return e.RunAt <= localMs; });
    // With run times 100, 200 and 300, asking for 200 gives 2, and asking for 300 gives -1 for the
    // end. An empty list also gives -1.
    return notLater == static_cast<std::ptrdiff_t>(FHeap.size()) ? -1 : static_cast<int32_t>(notLater);
}

std::unique_ptr<TRuntimeEventItem> TRuntimeEventList::PopDueEvent(int64_t nowLocalMs) {
    std::lock_guard guard(FLock);
    return PopDueEventUnlocked(nowLocalMs);
}

std::unique_ptr<TRuntimeEventItem> TRuntimeEventList::PopDueEventUnlocked(int64_t nowLocalMs) {
    // The front has the earliest run time, so if it is not due, nothing is. An event is due at
    // exactly its run time.
    if (FHeap.empty() || FHeap.front().RunAt > nowLocalMs) return nullptr;
    return std::unique_ptr<TRuntimeEventItem>(Detach(0));
}

bool TRuntimeEventList::RemoveEvent(TRuntimeEventItem*& item) {
    std::lock_guard guard(FLock);
    return RemoveEventUnlocked(item);
}

// Deletes the event and clears the caller's pointer. The pointer must be null or refer to a living
// item, since the item itself is read to see whether it belongs to this list.
bool TRuntimeEventList::RemoveEventUnlocked(TRuntimeEventItem*& item) {
    if (!item || item->FList != this) return false;
    delete Detach(item->FIndex);
    item = nullptr;
    return true;
}

void TRuntimeEventList::ClearEvents() {
    std::lock_guard guard(FLock);
    for (auto it = FHeap.rbegin(); it != FHeap.rend(); ++it) {
        it->Item->FList = nullptr;
        delete it->Item;
    }
    FHeap.clear();
}

// Moves the events by deltaMs, in the entry and the item alike. The callback gets the item with
// its new time, plus the old time; it runs under the lock during the loop, so it must not add or
// remove events.
void TRuntimeEventList::ShiftRunTimes(
    int64_t deltaMs, const std::function<void(const TRuntimeEventItem& item, int64_t oldRunAt)>& onItem) {
    std::lock_guard guard(FLock);
    // The same amount everywhere keeps the heap's order.
    for (TEntry& entry : FHeap) {
        const int64_t old = entry.RunAt;
        entry.RunAt += deltaMs;
        entry.Item->FRunAt = entry.RunAt;
        if (onItem) onItem(*entry.Item, old);
    }
}

int32_t TRuntimeEventList::Count() {
    std::lock_guard guard(FLock);
    return static_cast<int32_t>(FHeap.size());
}

// Leaves runAt unchanged when the list is empty.
bool TRuntimeEventList::HeadRunAt(int64_t& runAt) {
    std::lock_guard guard(FLock);
    if (FHeap.empty()) return false;
    runAt = FHeap.front().RunAt;
    return true;
}

// Reads the item, so a pointer to a deleted event must not be passed in.
bool TRuntimeEventList::Contains(const TRuntimeEventItem* item) {
    std::lock_guard guard(FLock);
    return item && item->FList == this;
}

// The pointers still belong to the list and are good only while their events stay queued.
std::vector<const TRuntimeEventItem*> TRuntimeEventList::ItemsInOrder() {
    std::lock_guard guard(FLock);
    // A copy is sorted because reordering the heap itself would invalidate the indexes kept in the
    // items.
    std::vector<TEntry> entries = FHeap;
    std::sort(entries.begin(), entries.end(), Before);
    std::vector<const TRuntimeEventItem*> items;
    items.reserve(entries.size());
    for (const TEntry& entry : entries)
        items.push_back(entry.Item);
    return items;
}
