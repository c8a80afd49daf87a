/*
 * Keeps the call IDs of the current and progress lists and tells the subscribers of every change.
 * The kept IDs are updated before the subscribers are called, so one that reads the feed back from
 * its callback sees the new state. Queued calls are announced but not kept. Progress rows are
 * built afresh on request from the kept IDs and the service queue.
 */
#include "call_handling/CallListFeed.h"

#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"

#include <algorithm>

bool GP_IsRecallCall(const TCustomCallObject& call) {
    return call.Cause() == ERC_RECALL &&
           (call.Category == ICDAC_CATEGORY_ICD || call.Category == ICDAC_CATEGORY_INBOUND);
}

TCallListFeed::~TCallListFeed() {
    // A subscriber told may unsubscribe: the list is walked from a copy.
    const std::vector<ICallListObserver*> observers = FObservers;
    // Emptied first, so an Unsubscribe made from FeedGone finds nothing left to erase.
    FObservers.clear();
    for (ICallListObserver* observer : observers)
        observer->FeedGone();
}

void TCallListFeed::Subscribe(ICallListObserver* observer) {
    // Null and repeated subscribers are ignored, so one Unsubscribe is enough to leave.
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TCallListFeed::Unsubscribe(ICallListObserver* observer) {
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

std::vector<int32_t>* TCallListFeed::Kept(TCallRowList list) {
    switch (list) {
    case crlCurrentCalls:
        return &FCurrent;
    case crlCallProgress:
        return &FProgress;
    case crlQueuedCalls:
        break;
    }
    // Null tells the callers that this list has no IDs to update.
    return nullptr;
}

// Adding call 7 twice keeps it once, yet subscribers hear CallAdded both times; likewise the
// removal of an ID not kept is still announced.
void TCallListFeed::Announce(TCallRowList list, int32_t callID, TCallRowMode mode) {
    if (std::vector<int32_t>* kept = Kept(list)) {
        const auto at = std::find(kept->begin(), kept->end(), callID);
        if (mode == crmAdd && at == kept->end()) kept->push_back(callID);
        if (mode == crmRemove && at != kept->end()) kept->erase(at);
    }
    // A count and not a flag, because a callback may announce again: it goes 1, 2, back to 1, and
    // the outer round still shows as running.
    ++FAnnouncing;
    // Walked from a copy, so subscribing or unsubscribing in a callback counts from the next
    // round; a subscriber must live until this one ends.
    const std::vector<ICallListObserver*> observers = FObservers;
    for (ICallListObserver* observer : observers) {
        switch (mode) {
        case crmAdd:
            observer->CallAdded(list, callID);
            break;
        case crmRemove:
            observer->CallRemoved(list, callID);
            break;
        case crmRefresh:
            observer->CallChanged(list, callID);
            break;
        }
    }
    --FAnnouncing;
}

void TCallListFeed::Replace(TCallRowList list, const std::vector<int32_t>& callIDs) {
    if (std::vector<int32_t>* kept = Kept(list)) {
        kept->clear();
        // IDs 5, 7, 5 are kept as 5, 7, in order of first appearance, while subscribers receive
        // the list as given.
        for (const int32_t callID : callIDs)
            if (std::find(kept->begin(), kept->end(), callID) == kept->end()) kept->push_back(callID);
    }
    ++FAnnouncing;
    const std::vector<ICallListObserver*> observers = FObservers;
    for (ICallListObserver* observer : observers)
        observer->CallsReplaced(list, callIDs);
    --FAnnouncing;
}

bool TCallListFeed::ShowsQueue(const QString& queueRef) const {
    return std::any_of(FObservers.begin(), FObservers.end(),
                       [&](const ICallListObserver* observer) { return observer->ShowsQueue(queueRef); });
}

std::vector<TCallProgressRow> TCallListFeed::CallProgressRows() const {
    std::vector<TCallProgressRow> rows;
    rows.reserve(FProgress.size());
    for (const int32_t callID : FProgress) {
        TCallProgressRow row;
        row.CallID = callID;
        const auto* call =
            G_ServiceQueueList
                ? dynamic_cast<const TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID))
                : nullptr;
        // A call no longer in the service queue still yields a row, with its ID alone filled in.
        if (call) {
            row.Recalled = GP_IsRecallCall(*call);
            if (row.Recalled) row.RecallPriority = call->RecallPriority;
            const auto* serial = dynamic_cast<const TSerialCall*>(call->SerialCall.get());
            row.OnUnfinishedSerialRun = serial && serial->Started && !serial->Completed;
        }
        rows.push_back(row);
    }
    return rows;
}
