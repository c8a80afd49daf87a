#pragma once
// The one thread that runs the subset searches of every in-memory list view. Requests queue under a
// mutex, each list's newest replacing its older one; a newer request of the same list preempts the
// running one (its match loop stops) and an overtaken result is dropped unseen. Other lists' requests
// overtake nothing: every list gets the result of its newest search. A result waits in a mailbox under
// the queue's mutex, and a queued call, posted once the mutex is let go, tells the main thread to take it:
// the hand-over is ordered by that mutex, not by the event queue alone.

#include "directory/ContactSortList.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class TSearchInfo;

struct TSearchSettings {
    QString SearchType;                 // "Remove Characters" strips RemoveSearchCharacters before comparing
    QString RemoveSearchCharacters;     // characters ignored in that mode
    bool ShowDuplicateContacts = false; // a contact may be listed once per matching key
    TSortKeyOptions SortKeys;           // the keys of the result lists
};

class TSearchThread : public QThread {
public:
    explicit TSearchThread(TSearchSettings settings);
    // Stops the thread and waits for it.
    ~TSearchThread() override;

    const TSearchSettings& Settings() const { return FSettings; }
    // Whether the operator may view contacts; unassigned: yes.
    std::function<bool()> CanViewContacts;

    // Main thread: queues a subset search of the info, as it stands now.
    void StartSubsetSearch(TSearchInfo* info, bool flag);
    // Main thread: a search is about to be asked for (a key typed into a search edit, which the edit has yet
    // to take in). The thread wakes now and waits again, awake: an idle processor takes longer to wake
    // than the edit takes to ask, so the waking overlaps the edit's work rather than following the request.
    void ExpectRequest();
    // An announced search the thread has not yet woken for.
    bool ExpectationPending() const { return FExpecting.load(std::memory_order_acquire); }
    // Main thread: the info is going away; its queued requests go, a running search of it is waited for
    // and its result is never delivered.
    void Forget(TSearchInfo* info);
    // Any request waits, of whichever list.
    bool HasWaitingRequest() const { return FWaiting.load(std::memory_order_acquire) > 0; }
    // A newer request of the list whose search runs waits: that search stops and its result goes unseen.
    bool ServingOvertaken() const { return FServingOvertaken.load(std::memory_order_acquire); }

    // One request as the thread sees it: a snapshot of the info's state when it was queued.
    struct TRequest {
        TSearchInfo* Info = nullptr;
        uint64_t Generation = 0;
        bool Flag = false;
        TContactSortList* SortList = nullptr;
        TIndexList* Source = nullptr; // the sorted list searched
        int32_t ColumnType = 1;       // the column type of the result keys
        QString Text;
        bool HasTerms = false;
        // A further term: the result keeps only contacts filed in Source under a key that begins with
        // Text. Source nullptr: the term's column has no list to check it in, and nothing matches.
        struct TFurtherTerm {
            TIndexList* Source = nullptr;
            QString Text;
        };
        std::vector<TFurtherTerm> FurtherTerms;
        uint64_t Removals = 0; // the index's count of contacts that had left it (TContactSortList::Removals)
        uint64_t KeyChanges = 0; // the index's count of key changes (TContactSortList::KeyChanges)
    };
    // The contacts of source whose keys begin with the text, under the keys of the column type, in their
    // order; stops early when a newer request of the same list waits. The comparison is source's. Exposed
    // for the benchmark and the tests.
    std::unique_ptr<TFilterSearchList> Match(const TRequest& request) const;

protected:
    void run() override;

private:
    // Entries in a result's order, keys and objects as the result list takes them.
    using TFound = std::vector<TCustomSearchValue>;
    void DefaultSearch(const TRequest& request, TFound& found) const;
    void IgnoreInvalidCharSearch(const TRequest& request, TFound& found) const;
    // The source's entries whose keys begin with the text, in its order; false when a newer request
    // overtook the walk.
    bool Walk(const TRequest& request, const QString* ignored, TFound& hits) const;
    // Leaves in found only the contacts that match every further term; false when a newer request
    // overtook the walks.
    bool KeepMatchingFurtherTerms(const TRequest& request, TFound& found) const;
    // The contacts of the entries under their result keys, in the result's order.
    void Collect(const TRequest& request, TFound& hits, TFound& found) const;
    // The search thread, woken ahead of an announced request: waits for it awake, for a short while at most.
    void AwaitAnnounced() const;
    // Under FMutex: the result goes into the mailbox.
    void Deliver(const TRequest& request, std::unique_ptr<TFilterSearchList> results);
    // Not under FMutex: the main thread is told to take what the mailbox holds.
    void PostTakeDelivered();
    // Main thread: shows every result in the mailbox whose info still lives.
    void TakeDelivered();
    // Main thread: the info shows its result; after a search with text a VIOC operator's list takes the
    // focus; the tool buttons follow the selection.
    void UpdateScreen(TSearchInfo* info, std::unique_ptr<TFilterSearchList> results, bool hadSearchText,
                      uint64_t removals, uint64_t keyChanges);

    const TSearchSettings FSettings;
    const bool FRemoveCharacters;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TRequest> FRequests;
    std::atomic<int> FWaiting{0};
    // A request was announced (ExpectRequest) and the thread has not yet woken for it.
    std::atomic<bool> FExpecting{false};
    TSearchInfo* FServing = nullptr;
    // Set under FMutex when a request of FServing's list is queued; cleared when the next one is taken.
    std::atomic<bool> FServingOvertaken{false};
    bool FStopping = false;
    // Results waiting for the main thread; guarded by FMutex.
    struct TDelivery {
        TSearchInfo* Info = nullptr;
        uint64_t Generation = 0;
        bool HadText = false;
        uint64_t Removals = 0;
        uint64_t KeyChanges = 0;
        std::unique_ptr<TFilterSearchList> Results;
    };
    std::deque<TDelivery> FDelivered;
    // The infos that may receive results, each with the generation it was registered in, so that a
    // result never reaches a later info at a freed one's address. Main thread only.
    std::unordered_map<TSearchInfo*, uint64_t> FLive;
    uint64_t FNextGeneration = 1;
};
