#include "directory/SearchThread.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "directory/SearchInfo.h"
#include "session/links/CallHandlingLink.h"
#include "session/model/DisplayColumn.h"
#include "session/ui/DirectoryUI.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Whether keys begin with a text under a list's comparison. That comparison is a collation, costly: it
// runs once for each run of keys whose heads are the same characters, and neighbours in a sorted list
// mostly share their heads.
class TSearchPrefixTest {
public:
    TSearchPrefixTest(TCompareFunc compare, QString text) : FCompare(compare), FText(std::move(text)) {}

    bool Matches(const QString& key) {
        const QStringView head = QStringView(key).left(FText.size());
        if (FDecided && head == QStringView(FLastKey).left(FLastHeadSize)) return FLastResult;
        FLastResult = FCompare(head.toString(), FText) == 0;
        FLastKey = key;
        FLastHeadSize = head.size();
        FDecided = true;
        return FLastResult;
    }

private:
    const TCompareFunc FCompare;
    const QString FText;
    bool FDecided = false;
    QString FLastKey;
    qsizetype FLastHeadSize = 0;
    bool FLastResult = false;
};

// Walks the run of keys that begin with the head, from a binary-searched start to the first key that does
// not, handing take each index; false when a newer request overtook the walk. The keys' texts lie all over
// the heap while the entries lie in order, so the text of a key a few entries on is fetched ahead.
template <class TTake>
bool SearchWalkRun(const TSearchThread& thread, const TIndexList& source,
                   std::span<const TCustomSearchValue> items, const QString& head, TTake&& take) {
    constexpr size_t kFetchAhead = 8;
    TSearchPrefixTest matches(source.CompareFunc(), head);
    const int start = source.FindNearest(head);
    if (start < 0) return true;
    for (size_t i = static_cast<size_t>(start); i < items.size(); ++i) {
        if (thread.ServingOvertaken()) return false;
        if (i + kFetchAhead < items.size()) __builtin_prefetch(items[i + kFetchAhead].Key().constData());
        if (!matches.Matches(items[i].Key())) break;
        take(i);
    }
    return true;
}

// A subset result filled in one go from entries already in its search type's order: appended without a
// comparison, then the list takes the search type's comparer.
class TSubsetResultList final : public TFilterSearchList {
public:
    TSubsetResultList(std::vector<TCustomSearchValue> sorted, const QString& searchType)
        : TFilterSearchList(true) {
        AppendSorted(std::move(sorted));
        GP_ApplySearchType(*this, searchType);
    }
};

} // namespace

TSearchThread::TSearchThread(TSearchSettings settings)
    : FSettings(std::move(settings)),
      FRemoveCharacters(FSettings.SearchType == QLatin1String("Remove Characters")) {}

TSearchThread::~TSearchThread() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FRequests.clear();
        FWaiting = 0;
    }
    requestInterruption();
    FWake.notify_all();
    wait();
    // The thread's last use of the mutex and the condition variables ends before they go. QThread::wait
    // says so through Qt's own futex, which ThreadSanitizer does not see; taking the mutex once more
    // orders it in a way it does.
    std::lock_guard lock(FMutex);
}

void TSearchThread::StartSubsetSearch(TSearchInfo* info, bool flag) {
    GP_CatchLogContinue("TCustomSearchThread.StartSubsetSearch", [&] {
        if (!info || !info->SortList()) return;
        const int32_t kind = info->ListKind;
        if ((kind == 0 || kind == 4 || kind == 7) && CanViewContacts && !CanViewContacts()) return;
        auto [live, added] = FLive.try_emplace(info, FNextGeneration);
        if (added) ++FNextGeneration;
        TRequest request;
        request.Info = info;
        request.Generation = live->second;
        request.Flag = flag;
        request.SortList = info->SortList();
        request.Removals = request.SortList->Removals();
        request.KeyChanges = request.SortList->KeyChanges();
        request.Source = info->SortedList();
        request.HasTerms = !info->SearchTerms.empty();
        if (request.HasTerms) {
            // A text of its own: the thread frees it while the main thread may be changing the term's text,
            // and a shared text's count is not something to race on.
            const QString text = info->SearchTerms.front().second.trimmed();
            request.Text = QString(text.constData(), text.size());
        }
        if (info->MatchEveryTerm)
            for (size_t n = 1; n < info->SearchTerms.size(); ++n) {
                const auto& [column, value] = info->SearchTerms[n];
                const QString text = value.trimmed();
                if (text.isEmpty()) continue;
                request.FurtherTerms.push_back(
                    {column ? info->SearchListOf(column->GetColumnType()) : nullptr,
                     QString(text.constData(), text.size())});
            }
        request.ColumnType = info->ResultColumnType();
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        // The list's older request waiting is replaced; another list's waits its turn.
        if (const auto older = std::find_if(FRequests.begin(), FRequests.end(),
                                            [info](const TRequest& waiting) { return waiting.Info == info; });
            older != FRequests.end())
            *older = std::move(request);
        else {
            FRequests.push_back(std::move(request));
            FWaiting.fetch_add(1, std::memory_order_release);
        }
        if (FServing == info) FServingOvertaken.store(true, std::memory_order_release);
        FWake.notify_one();
    });
}

void TSearchThread::ExpectRequest() {
    // With one processor, the thread woken early would only interrupt the work that makes the request.
    static const bool spare = std::thread::hardware_concurrency() > 1;
    if (!spare || FExpecting.exchange(true, std::memory_order_acq_rel)) return;
    {
        // Told only after passing through the mutex the thread waits under, so that the flag cannot be set
        // between the thread's look at it and its wait.
        std::lock_guard lock(FMutex);
    }
    FWake.notify_one();
}

void TSearchThread::Forget(TSearchInfo* info) {
    FLive.erase(info);
    std::unique_lock lock(FMutex);
    for (auto it = FRequests.begin(); it != FRequests.end();)
        if (it->Info == info) {
            it = FRequests.erase(it);
            FWaiting.fetch_sub(1, std::memory_order_release);
        } else {
            ++it;
        }
    // The running search reads the info's lists: they must outlive it.
    FIdle.wait(lock, [&] { return FServing != info; });
    std::erase_if(FDelivered, [info](const TDelivery& delivery) { return delivery.Info == info; });
}

void TSearchThread::run() {
    GP_CatchLogContinue("TSearchThread.Execute", [&] {
        for (;;) {
            TRequest request;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [&] {
                    return FStopping || !FRequests.empty() || FExpecting.load(std::memory_order_acquire);
                });
                if (FStopping) return;
                if (FRequests.empty()) {
                    // Woken ahead of an announced request: it waits for the request itself, awake.
                    FExpecting.store(false, std::memory_order_release);
                    lock.unlock();
                    AwaitAnnounced();
                    continue;
                }
                request = std::move(FRequests.front());
                FRequests.pop_front();
                FWaiting.fetch_sub(1, std::memory_order_release);
                FServing = request.Info;
                FServingOvertaken.store(false, std::memory_order_release);
            }
            std::unique_ptr<TFilterSearchList> results;
            GP_CatchLogContinue("TSearchThread.Execute\",\"While Not Terminated", [&] {
                if (request.HasTerms && request.Source) results = Match(request);
            });
            bool delivered = false;
            {
                std::lock_guard lock(FMutex);
                FServing = nullptr;
                // An overtaken result is dropped unseen: the list's newer request waits.
                delivered = !FStopping && !FServingOvertaken.load(std::memory_order_acquire);
                if (delivered) Deliver(request, std::move(results));
                FServingOvertaken.store(false, std::memory_order_release);
                FIdle.notify_all();
            }
            // Told once the mailbox is open again: the main thread, busy or not, may take the result the
            // moment the call is queued, and would otherwise find the mutex still held over the posting (a
            // call into the kernel to wake its loop) and have to sleep until it is let go.
            if (delivered) PostTakeDelivered();
        }
    });
}

void TSearchThread::AwaitAnnounced() const {
    // Asleep again, the thread would need the request's own wake, as slow as the first: the edit asks within
    // some tens of microseconds of the key, so the thread looks for the request without sleeping, for a
    // bounded time (a key that asks for nothing, or a request that does not come, costs no more than that).
    constexpr auto kBound = std::chrono::microseconds(500);
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (FWaiting.load(std::memory_order_acquire) == 0 && !isInterruptionRequested() &&
           std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

void TSearchThread::Deliver(const TRequest& request, std::unique_ptr<TFilterSearchList> results) {
    FDelivered.push_back(TDelivery{request.Info, request.Generation, request.HasTerms, request.Removals,
                                   request.KeyChanges, std::move(results)});
}

void TSearchThread::PostTakeDelivered() {
    // The call carries nothing: the event queue's own lock is invisible to ThreadSanitizer, the mailbox's
    // is not, and a result never taken is freed with the thread. A call that finds the mailbox already
    // emptied by an earlier one takes nothing.
    std::lock_guard posting(GP_DirectoryPostLock());
    QMetaObject::invokeMethod(
        this, [this] { TakeDelivered(); }, Qt::QueuedConnection);
}

void TSearchThread::TakeDelivered() {
    std::deque<TDelivery> delivered;
    {
        std::lock_guard lock(FMutex);
        delivered.swap(FDelivered);
    }
    for (TDelivery& delivery : delivered)
        GP_CatchLogContinue("TCustomSearchThread.UpdateScreen", [&] {
            const auto it = FLive.find(delivery.Info);
            if (it == FLive.end() || it->second != delivery.Generation) return;
            UpdateScreen(delivery.Info, std::move(delivery.Results), delivery.HadText, delivery.Removals,
                         delivery.KeyChanges);
        });
}

void TSearchThread::UpdateScreen(TSearchInfo* info, std::unique_ptr<TFilterSearchList> results,
                                 bool hadSearchText, uint64_t removals, uint64_t keyChanges) {
    info->TakeResults(std::move(results), removals, keyChanges);
    if (hadSearchText) {
        const ISessionEnvironment* environment = GP_GetSessionEnvironment();
        if (environment && environment->IsVIOCRole())
            GP_Service<IDirectoryUI>().FocusDirectoryResult(info->ListName);
    }
    GP_Service<ICallHandlingLink>().RefreshToolButtonsForSelection();
}

std::unique_ptr<TFilterSearchList> TSearchThread::Match(const TRequest& request) const {
    TFound found;
    if (FRemoveCharacters)
        IgnoreInvalidCharSearch(request, found);
    else
        DefaultSearch(request, found);
    return std::make_unique<TSubsetResultList>(std::move(found), request.SortList->SearchType());
}

void TSearchThread::DefaultSearch(const TRequest& request, TFound& found) const {
    GP_CatchLogContinue("TSearchThread.DefaultSearch", [&] {
        TFound hits;
        if (Walk(request, nullptr, hits)) Collect(request, hits, found);
        if (!request.FurtherTerms.empty() && !KeepMatchingFurtherTerms(request, found)) found.clear();
    });
}

void TSearchThread::IgnoreInvalidCharSearch(const TRequest& request, TFound& found) const {
    GP_CatchLogContinue("TSearchThread.IgnoreInvalidCharSearch", [&] {
        TFound hits;
        if (Walk(request, &FSettings.RemoveSearchCharacters, hits)) Collect(request, hits, found);
        if (!request.FurtherTerms.empty() && !KeepMatchingFurtherTerms(request, found)) found.clear();
    });
}

bool TSearchThread::KeepMatchingFurtherTerms(const TRequest& request, TFound& found) const {
    const QString* ignored = FRemoveCharacters ? &FSettings.RemoveSearchCharacters : nullptr;
    for (const TRequest::TFurtherTerm& term : request.FurtherTerms) {
        if (found.empty()) return true;
        if (!term.Source) {
            found.clear();
            return true;
        }
        // The term's matches are walked as the first term's are, in its own list.
        TRequest walk;
        walk.Source = term.Source;
        walk.Text = term.Text;
        TFound hits;
        if (!Walk(walk, ignored, hits)) return false;
        const bool keywords = request.SortList->HoldsKeywords(term.Source);
        std::unordered_set<const TObject*> matching;
        matching.reserve(hits.size());
        for (const TCustomSearchValue& hit : hits)
            matching.insert(keywords ? static_cast<TCustomKeyword*>(hit.Data())->Contact : hit.Data());
        std::erase_if(found,
                      [&](const TCustomSearchValue& entry) { return !matching.contains(entry.Data()); });
    }
    return true;
}

bool TSearchThread::Walk(const TRequest& request, const QString* ignored, TFound& hits) const {
    TIndexList& source = *request.Source;
    const QString text = ignored ? GP_RemoveChars(request.Text, *ignored) : request.Text;
    // One read of the list: the run is walked by index.
    TIndexList::TReadGuard guard(source);
    const std::span<const TCustomSearchValue> items = source.Items(guard);
    const int count = static_cast<int>(items.size());
    if (!ignored) {
        return SearchWalkRun(*this, source, items, text, [&](size_t i) { hits.push_back(items[i]); });
    }
    // The list is in the order of the whole keys, ignored characters and all, so the keys that match without
    // them need not be one run: "Ed-Wood" sorts away from "Edward". The head of a key that matches is the
    // text's characters in order with ignored ones anywhere before or between them. Such heads are grown a
    // character at a time, each grown only while a key begins with it, so each costs one binary search and
    // only the runs of keys that match are walked.
    std::vector<int> indexes;
    if (text.isEmpty()) {
        indexes.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            indexes[static_cast<size_t>(i)] = i;
    }
    const TCompareFunc compare = source.CompareFunc();
    std::vector<std::pair<QString, qsizetype>> heads; // a head and how many of the text's characters it holds
    if (!text.isEmpty()) heads.emplace_back(QString(), 0);
    while (!heads.empty()) {
        if (ServingOvertaken()) return false;
        const QString head = std::move(heads.back().first);
        const qsizetype kept = heads.back().second;
        heads.pop_back();
        if (kept == text.size()) {
            if (!SearchWalkRun(*this, source, items, head,
                               [&](size_t i) { indexes.push_back(static_cast<int>(i)); }))
                return false;
            continue;
        }
        const auto grow = [&](QChar next, qsizetype keptThen) {
            QString longer = head + next;
            const int at = source.FindNearest(longer);
            if (at < 0) return;
            const QString& key = items[static_cast<size_t>(at)].Key();
            // Never longer than the key: a character the comparison ignores would otherwise grow without end.
            if (key.size() >= longer.size() && compare(key.left(longer.size()), longer) == 0)
                heads.emplace_back(std::move(longer), keptThen);
        };
        grow(text[kept], kept + 1);
        for (const QChar c : *ignored)
            grow(c, kept);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    hits.reserve(indexes.size());
    for (const int i : indexes)
        hits.push_back(items[static_cast<size_t>(i)]);
    return true;
}

void TSearchThread::Collect(const TRequest& request, TFound& hits, TFound& found) const {
    TContactSortList& index = *request.SortList;
    const bool keywords = index.HoldsKeywords(request.Source);
    // A field list's keys are the result keys; the contacts of other lists take theirs from the index.
    const bool keysAreResultKeys = index.BuiltFieldList(request.ColumnType) == request.Source;
    if (keysAreResultKeys && !keywords) {
        // A field list holds each contact once: its entries are the result as they stand.
        found = std::move(hits);
        return;
    }
    // Only keywords can name a contact twice.
    const bool once = keywords && !FSettings.ShowDuplicateContacts;
    std::unordered_set<const TCustomContactRepository*> seen;
    found.reserve(hits.size());
    for (const TCustomSearchValue& hit : hits) {
        TCustomContactRepository* row = keywords ? static_cast<TCustomKeyword*>(hit.Data())->Contact
                                                 : static_cast<TCustomContactRepository*>(hit.Data());
        if (!row || (once && !seen.insert(row).second)) continue;
        found.emplace_back(keysAreResultKeys ? hit.Key() : QString(), row);
    }
    if (keysAreResultKeys) return;
    // The index's own keys are read now that the list's read lock is let go: writers take the index's lock
    // before a list's.
    for (TCustomSearchValue& entry : found)
        entry = TCustomSearchValue(
            index.SortKeyOf(static_cast<TCustomContactRepository*>(entry.Data()), request.ColumnType),
            entry.Data());
    const TCompareFunc compare = request.Source->CompareFunc();
    std::stable_sort(found.begin(), found.end(),
                     [compare](const TCustomSearchValue& a, const TCustomSearchValue& b) {
                         return compare(a.Key(), b.Key()) < 0;
                     });
}
