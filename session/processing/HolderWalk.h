#pragma once
// The walk every download handler makes over its holder: from the last record to the first, each record
// taken out of the holder before it is applied, so that it is applied once and freed (or kept by the
// model) on every path; a failure ends the walk and is logged with the handler's name, and what is left
// goes with the holder.

#include "core/CommonGenproc.h"
#include "core/CustomSearchList.h"
#include "core/ExceptionHandling.h"
#include "session/download/ConfigurationCollection.h"
#include "session/threads/RuntimeEventsThread.h"

#include <memory>
#include <utility>
#include <vector>

// How many records the holder carries; 0 for anything else.
template <class T> qsizetype GP_HolderCount(TObject* data) {
    const auto* holder = dynamic_cast<THolderList<T>*>(data);
    return holder ? qsizetype(holder->Items.size()) : 0;
}

// Asks for the memory a record's handling reads first, some records before its turn: the records were made
// long before the walk, and each one's texts wait in memory of their own. The record itself (each of its
// lines) is asked for further ahead than the texts the walk reads, which are found through it: its contact's
// reference, and where it has them its notes (shared into the row), its group's reference (compared with the
// last record's) and its group number's reference (looked up).
template <class T> void GP_PrefetchRecord(const std::vector<std::unique_ptr<T>>& items, size_t next) {
    constexpr size_t kTextsAhead = 8;
    constexpr size_t kRecordAhead = 16;
    constexpr size_t kLine = 64;
    if (next >= kRecordAhead)
        if (const T* record = items[next - kRecordAhead].get()) {
            const auto* bytes = reinterpret_cast<const char*>(record);
            for (size_t at = 0; at < sizeof(T); at += kLine)
                __builtin_prefetch(bytes + at);
        }
    if (next < kTextsAhead) return;
    const T* record = items[next - kTextsAhead].get();
    if (!record) return;
    if constexpr (requires(const T& r) { r.ContactRef.constData(); }) GP_PrefetchText(record->ContactRef);
    if constexpr (requires(const T& r) { r.Notes.constData(); }) GP_PrefetchText(record->Notes);
    if constexpr (requires(const T& r) { r.GroupRef.constData(); }) GP_PrefetchText(record->GroupRef);
    if constexpr (requires(const T& r) { r.GroupNumberRef.constData(); })
        GP_PrefetchText(record->GroupNumberRef);
}

template <class T, class F>
void GP_WalkHolder(TRuntimeEventsThread* thread, TObject* data, const char* routine, F&& apply) {
    auto* holder = dynamic_cast<THolderList<T>*>(data);
    if (!holder) return;
    GP_CatchLogContinue(routine, [&] {
        // The records' look-ups in the sorted lists compare in one order, looked up once for the walk.
        const TCollationScope collation;
        auto& items = holder->Items;
        while (!items.empty()) {
            if (thread && thread->Terminated()) return;
            GP_PrefetchRecord(items, items.size() - 1);
            std::unique_ptr<T> record = std::move(items.back());
            items.pop_back();
            if (record) apply(std::move(record));
        }
    });
}
