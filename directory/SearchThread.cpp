#include "directory/SearchThread.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "directory/SearchInfo.h"
#include "session/model/DisplayColumn.h"

#include <utility>
#include <vector>

namespace {

int32_t TypeOf(const TDisplayColumn* column) {
    return column ? column->GetColumnType() : 1;
}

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
        request.Source = info->SortedList();
        request.HasTerms = !info->SearchTerms.empty();
        if (request.HasTerms) {
            // A text of its own: the thread frees it while the main thread may be changing the term's text,
            // and a shared text's count is not something to race on.
            const QString text = info->SearchTerms.front().second.trimmed();
            request.Text = QString(text.constData(), text.size());
        }
        const TDisplayColumn* column = info->SortColumn();
        if (IsKeywordColumnType(TypeOf(column))) column = info->DefaultSortColumn;
        request.ColumnType = TypeOf(column);
        std::lock_guard lock(FMutex);
        if (FStopping) return;
        FRequests.push_back(std::move(request));
        FWaiting.fetch_add(1, std::memory_order_release);
        FWake.notify_one();
    });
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
                FWake.wait(lock, [&] { return FStopping || !FRequests.empty(); });
                if (FStopping) return;
                request = std::move(FRequests.front());
                FRequests.pop_front();
                FWaiting.fetch_sub(1, std::memory_order_release);
                FServing = request.Info;
            }
            std::unique_ptr<TFilterSearchList> results;
            GP_CatchLogContinue("TSearchThread.Execute\",\"While Not Terminated", [&] {
                if (request.HasTerms && request.Source) {
                    results = std::make_unique<TFilterSearchList>(true);
                    GP_ApplySearchType(*results, request.SortList->SearchType());
                    Match(request, *results);
                }
            });
            std::lock_guard lock(FMutex);
            FServing = nullptr;
            // An overtaken result is dropped unseen.
            if (!FStopping && FRequests.empty()) Deliver(request, std::move(results));
            FIdle.notify_all();
        }
    });
}

void TSearchThread::Deliver(const TRequest& request, std::unique_ptr<TFilterSearchList> results) {
    FDelivered.push_back(TDelivery{request.Info, request.Generation, request.HasTerms, std::move(results)});
    // The call carries nothing: the event queue's own lock is invisible to ThreadSanitizer, the mailbox's
    // is not, and a result never taken is freed with the thread.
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
            delivery.Info->TakeResults(std::move(delivery.Results));
            if (OnUpdateScreen) OnUpdateScreen(delivery.Info, delivery.HadText);
        });
}

void TSearchThread::Match(const TRequest& request, TFilterSearchList& results) const {
    if (FRemoveCharacters)
        IgnoreInvalidCharSearch(request, results);
    else
        DefaultSearch(request, results);
}

void TSearchThread::DefaultSearch(const TRequest& request, TFilterSearchList& results) const {
    GP_CatchLogContinue("TSearchThread.DefaultSearch", [&] { Walk(request, results, nullptr); });
}

void TSearchThread::IgnoreInvalidCharSearch(const TRequest& request, TFilterSearchList& results) const {
    GP_CatchLogContinue("TSearchThread.IgnoreInvalidCharSearch",
                        [&] { Walk(request, results, &FSettings.RemoveSearchCharacters); });
}

// Walks the run of keys that begin with the text, from a binary-searched start, as one read of the list.
void TSearchThread::Walk(const TRequest& request, TFilterSearchList& results, const QString* ignored) const {
    TIndexList& source = *request.Source;
    const TCompareFunc compare = source.CompareFunc();
    const QString text = ignored ? GP_RemoveChars(request.Text, *ignored) : request.Text;
    const qsizetype length = text.size();
    // A field list's keys are the result keys; other lists' contacts take theirs from the index.
    const bool keysAreResultKeys = request.SortList->FieldList(request.ColumnType) == &source;
    std::unordered_set<const TObject*> seen;
    std::vector<std::pair<QString, TCustomContactRepository*>> found;
    {
        TIndexList::TReadGuard guard(source);
        const int count = source.GetCount();
        const int start = ignored ? source.FindNearestIgnoring(text, *ignored) : source.FindNearest(text);
        for (int i = start; i >= 0 && i < count; ++i) {
            if (HasWaitingRequest()) return;
            QString key = source.GetKey(i);
            if (compare((ignored ? GP_RemoveChars(key, *ignored) : key).left(length), text) != 0) break;
            TObject* object = source.GetObject(i);
            auto* row = dynamic_cast<TCustomContactRepository*>(object);
            if (!row)
                if (auto* keyword = dynamic_cast<TCustomKeyword*>(object)) row = keyword->Contact;
            if (!row) continue;
            if (!FSettings.ShowDuplicateContacts && !seen.insert(row).second) continue;
            found.emplace_back(keysAreResultKeys ? std::move(key) : QString(), row);
        }
    }
    // The index's own keys are read after the list's read lock is let go: writers take the index's lock
    // before a list's.
    for (auto& [key, row] : found)
        results.Add(keysAreResultKeys ? key : request.SortList->SortKeyOf(row, request.ColumnType), row);
}
