#pragma once
// The calls feature's announcements: the calls listed as the operator's own, as queued calls and as calls
// in progress (the operator's service queue), told to every subscriber (the window's call lists) as each
// is added, changed or removed. The feature keeps the operator's listed calls and the calls in progress
// itself, so that the session's rules read them here and never from a view. Main thread, under the call
// lock while a call event runs.

#include "session/ui/CallsUI.h"

#include <QString>

#include <cstdint>
#include <vector>

class TCustomCallObject;

// The call lists a call is listed in.
enum TCallRowList : uint8_t { crlCurrentCalls, crlQueuedCalls, crlCallProgress };
// What happens to a call's row: added, removed or refreshed.
enum TCallRowMode : uint8_t { crmAdd, crmRemove, crmRefresh };

// A subscriber of the announcements.
class ICallListObserver {
public:
    virtual ~ICallListObserver() = default;
    virtual void CallAdded(TCallRowList list, int32_t callID) = 0;
    virtual void CallChanged(TCallRowList list, int32_t callID) = 0;
    virtual void CallRemoved(TCallRowList list, int32_t callID) = 0;
    // The list's calls replaced as a whole (the operator's calls of another line shown).
    virtual void CallsReplaced(TCallRowList list, const std::vector<int32_t>& callIDs) = 0;
    // Whether the subscriber shows the queued calls of that queue: a queued call's texts are worked out
    // and announced only while some subscriber shows them.
    virtual bool ShowsQueue(const QString& /*queueRef*/) const { return false; }
    // The feature goes; nothing is announced any more.
    virtual void FeedGone() {}
};

// The calls-in-progress rows of the held call display.
class ICallProgressRows {
public:
    virtual ~ICallProgressRows() = default;
    virtual void UpdateHeldCallRow(int32_t callID, TCallRowMode mode) = 0;
};

class TCallListFeed final : public ICallListCounts, public ICallProgressRows {
public:
    TCallListFeed() = default;
    ~TCallListFeed() override;
    TCallListFeed(const TCallListFeed&) = delete;
    TCallListFeed& operator=(const TCallListFeed&) = delete;

    // Told in the order they subscribed; a subscriber subscribes once.
    void Subscribe(ICallListObserver* observer);
    void Unsubscribe(ICallListObserver* observer);

    void Announce(TCallRowList list, int32_t callID, TCallRowMode mode);
    void Replace(TCallRowList list, const std::vector<int32_t>& callIDs);
    // Some subscriber shows the queued calls of that queue.
    bool ShowsQueue(const QString& queueRef) const;
    // While the subscribers are being told.
    bool Announcing() const { return FAnnouncing > 0; }

    // The operator's listed calls and the calls in progress, in the order they were listed.
    const std::vector<int32_t>& CurrentCalls() const { return FCurrent; }
    const std::vector<int32_t>& CallsInProgress() const { return FProgress; }

    // ICallListCounts
    int32_t ActiveCallCount() const override { return int32_t(FCurrent.size()); }
    // The calls in progress as automatic answering reads them, from the service queue's calls.
    std::vector<TCallProgressRow> CallProgressRows() const override;

    // ICallProgressRows
    void UpdateHeldCallRow(int32_t callID, TCallRowMode mode) override {
        Announce(crlCallProgress, callID, mode);
    }

private:
    std::vector<int32_t>* Kept(TCallRowList list);

    std::vector<ICallListObserver*> FObservers;
    std::vector<int32_t> FCurrent;
    std::vector<int32_t> FProgress;
    int32_t FAnnouncing = 0;
};

// A recall of the operator's own: CallData 27 on an ICD or inbound call.
bool GP_IsRecallCall(const TCustomCallObject& call);
