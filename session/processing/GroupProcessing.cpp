// The downloaded directory groups, their numbers and allocations: what makes a contact searchable in the
// operator's own directory and in the call filters.

#include "session/processing/DownloadProcessing.h"

#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/download/LogonDownload.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/SessionLog.h"
#include "session/processing/FoundAhead.h"
#include "session/processing/HolderWalk.h"
#include "session/processing/PendingFiling.h"
#include "session/ui/StatusUI.h"
#include "settings/QelXMLConfig.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Every other allocation type is handled as a call filter's, so this one text decides which of the
// two paths an allocation takes.
const QString kOperatorAllocation = QStringLiteral("TRENV");
const QString kAllocObjects = QStringLiteral("TRuntimeEventsThread.CreateDirGroupAllocObjects");

// Callers build their text before the call, so with logging off only the sending is saved, not the
// formatting.
void GroupTrace(const QString& routine, const QString& text) {
    if (G_LoggingOn) GP_SessionTrace({routine, text});
}

// The match is exact and case-sensitive, unlike the "PAGE" and "Default" tests in ProcessDirGroup:
// a type in another case would be taken for a call filter's.
bool IsOperatorAllocation(const QString& type) {
    return type == kOperatorAllocation;
}

// "Y" in either case: read for every number a group allocation makes searchable, so without an upper-case
// copy of the text.
bool IsBLFGroupNumber(const TICDDirectoryGroupNumber& number) {
    // The size is tested first so that at(0) is not reached on an empty text. "Y" and "y" pass; ""
    // and "YES" do not.
    return number.BLF.size() == 1 &&
           (number.BLF.at(0) == QLatin1Char('Y') || number.BLF.at(0) == QLatin1Char('y'));
}

// The status panel and progress bar, while the download shows that contacts are being made.
void ShowAllocationProgress(const QString& text, int32_t maximum, bool filled) {
    if (!GP_FindService<IStatusUI>()) return;
    // The lambda borrows text and the other arguments by reference, so it relies on Synchronize
    // returning only after it has run.
    platform::Synchronize([&] {
        IStatusUI& ui = GP_Service<IStatusUI>();
        const QString shown = ui.StatusPanelText(spDownload);
        // Once another stage has put its own text on the panel, both panel and bar are left to it.
        // This function only switches between the two allocation texts and does not start the
        // display.
        if (shown != strCREATING_OPERATOR_CONTACTS && shown != strCREATING_CALLFILTER_CONTACTS) return;
        if (shown != text) ui.SetStatusPanelText(spDownload, text);
        // With a maximum of 500, the position passed is 0 when a pass starts and 500 when an
        // allocation has been worked through.
        ui.SetProgressBar(0, maximum, filled ? maximum : 0, 1);
    });
}

// Each contact made searchable moves the bar a step. The steps go to the main thread without waiting for
// it: a hand-over still pending carries the steps made meanwhile, so a large directory costs a few
// hand-overs, not one round trip per contact.
void StepAllocationProgress() {
    // Shared by all calls and threads: the steps counted but not yet taken over by a drain.
    static std::atomic<int32_t> pending{0};
    // fetch_add returns the former count, so only the call that raises it from 0 to 1 hands over.
    // Without a status UI the test stops before counting; otherwise a step nobody drains would
    // block later hand-overs.
    if (!GP_FindService<IStatusUI>() || pending.fetch_add(1) > 0) return;
    const auto drain = [] {
        GP_CatchLogContinue("TRuntimeEventsThread.StepProgressBar", [] {
            // The exchange takes the whole count and resets it in one atomic step. If three steps
            // were made while the hand-over waited, this loop runs three times; a step made after
            // the exchange sees 0 again and posts a new drain. The reset comes before the UI
            // calls, so an exception there loses some steps but does not stop later ones.
            for (int32_t steps = pending.exchange(0); steps > 0; --steps)
                GP_Service<IStatusUI>().StepProgressBar();
        });
    };
    // Without an application object there is no event queue to post to, and on the main thread
    // there is no need to, so the steps are then drained at once.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || platform::IsMainThread())
        drain();
    else
        QMetaObject::invokeMethod(app, drain, Qt::QueuedConnection);
}

// The search type for new filter indexes, with a fixed default while no configuration is loaded.
QString AllocationSearchType() {
    return Qelcfg ? Qelcfg->SearchType : QStringLiteral("Default Search");
}

} // namespace

// Collects rows per index so that Flush can hand each index its rows in one call. A null index or
// row is ignored, and a row added twice is kept twice. The batch holds plain pointers, so it must
// be flushed while the rows and indexes still exist.
void TDownloadProcessing::TIndexBatch::Add(IContactIndex* index, TCustomContactRepository* row) {
    if (!index || !row) return;
    auto entry =
        std::find_if(FRows.begin(), FRows.end(), [index](const auto& e) { return e.first == index; });
    // Inserting can invalidate the old iterator, so entry takes the one that insert returns.
    if (entry == FRows.end()) entry = FRows.insert(FRows.end(), {index, {}});
    entry->second.push_back(row);
}

void TDownloadProcessing::TIndexBatch::Flush() {
    for (auto& [index, rows] : FRows) {
        index->AddContacts(rows);
        // Rows with an assistant or alternates need a further step in the directory's view, taken
        // after the index has received them.
        if (G_ContactRepositoryView)
            for (TCustomContactRepository* row : rows)
                if (row->Assistant() || row->Alternates.Count() > 0)
                    G_ContactRepositoryView->AddAlternatesToScreen(row);
    }
    // Emptied so that the batch can be used again and a second Flush does not add the same rows
    // twice.
    FRows.clear();
}

// Finds or makes the group for each record by its reference, then takes over the record's values.
// A group downloaded again keeps its object, so the numbers and allocations that point at it stay
// valid.
void TDownloadProcessing::ProcessDirGroup(TRuntimeEventsThread* thread, TObject* holder) {
    TDirectoryGroupList& groups = FLists.DirGroups;
    GP_WalkHolder<TICDDirectoryGroupDetails>(
        thread, holder, "TRuntimeEventsThread.ProcessDirGroup",
        [&](std::unique_ptr<TICDDirectoryGroupDetails> record) {
            // Page groups go to their own list and do not enter DirGroups;
            // CreateDirGroupAllocObjects relies on this when it looks for a reference in one list
            // and then the other.
            if (record->GroupType.compare(QLatin1String("PAGE"), Qt::CaseInsensitive) == 0) {
                ProcessPageGroup(*record);
                return;
            }
            const int index = groups.IndexOf(record->GroupRef);
            TDirectoryGroup* group = index >= 0 ? groups.GetItem(index) : nullptr;
            GroupTrace(
                QStringLiteral("ProcessDirGroup"),
                group ? QStringLiteral("Group_Unique_Ref for %1 found in G_DirectoryGroupList index %2")
                            .arg(record->Name)
                            .arg(index)
                      : QStringLiteral("Group_Unique_Ref not found in G_DirectoryGroupList, creating %1/%2")
                            .arg(record->Name, record->GroupRef));
            // Owns a new group until the list takes it, so a failure while its values are set
            // frees it. For a known group it stays empty, which later tells the two cases apart.
            std::unique_ptr<TDirectoryGroup> made;
            if (!group) {
                made = std::make_unique<TDirectoryGroup>();
                made->Reference = record->GroupRef;
                group = made.get();
            }
            group->Name = record->Name;
            group->Description = record->Field3;
            group->GroupKind = record->GroupType;
            group->Field5 = record->Field5;
            // Added only once its values are set. The key is read through group, because made may
            // already have given up its pointer when the arguments are evaluated.
            if (made) groups.Add(group->Reference, made.release());
            // If several groups bear this name, the last one processed becomes the current group.
            if (group->Name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
                groups.CurrentGroup = group;
            if (group->IsPersonal())
                platform::Synchronize([&] {
                    // The catch sits inside the synchronized call, so an exception from the view
                    // is logged on the thread that runs it and does not reach the walk.
                    GP_CatchLogContinue("TRuntimeEventsThread.UpdatePersonalDirGroup", [&] {
                        GP_Service<IDownloadView>().UpdatePersonalDirGroup(group->Reference, group->Name,
                                                                           group->Description);
                    });
                });
        });
}

// Finds or makes a page group and keeps two links in step: the group's Location and that
// location's LocationGroups.
void TDownloadProcessing::ProcessPageGroup(const TICDDirectoryGroupDetails& record) {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessPageGroup", [&] {
        if (!FHost->IsPagingAvailable()) return;
        // Field5 holds the location's reference. The location must be listed by now; if it is not,
        // the group is still kept but without a location.
        TPageLocation* location = FLists.PageLocations.Find(record.Field5);
        TPageGroup* group = FLists.PageGroups.Find(record.GroupRef);
        std::unique_ptr<TPageGroup> made;
        if (!group) {
            made = std::make_unique<TPageGroup>();
            made->Reference = record.GroupRef;
            group = made.get();
        }
        // Remembered before Location is overwritten, since the former location's list has to be
        // corrected below.
        TPageLocation* before = group->Location;
        group->Name = record.Name;
        group->Text1 = record.Field3;
        group->Location = location;
        if (made) FLists.PageGroups.Add(group->Reference, made.release());
        if (location && location->LocationGroups->IndexOfObject(group) < 0)
            location->LocationGroups->Add(group->Reference, group);
        // This also applies when the new location is null. The loop repeats until IndexOfObject
        // returns a negative index, so a group listed more than once leaves entirely; it is only
        // taken out, as PageGroups owns it.
        if (before && before != location)
            for (int i = before->LocationGroups->IndexOfObject(group); i >= 0;
                 i = before->LocationGroups->IndexOfObject(group))
                before->LocationGroups->ExtractByIndex(i);
    });
}

// Files the downloaded group numbers under their number reference, their contact and their group,
// and applies the group's existing allocations to each. The groups and contact rows must be listed
// beforehand.
void TDownloadProcessing::ProcessDirGroupNo(TRuntimeEventsThread* thread, TObject* holder) {
    const QString client = FHost->ClientReference();
    TIndexBatch batch;
    // The numbers are filed into the lists once the walk ends, each group's in one step.
    TPendingFiling<TICDDirectoryGroupNumber> newNumbers(FLists.DirGroupNumbers);
    // The holder's count is an upper limit for the new numbers, as some records may be known
    // already or be dropped.
    const qsizetype count = GP_HolderCount<TICDDirectoryGroupNumber>(holder);
    newNumbers.Reserve(count);
    FLists.ContactGroupNumbers.reserve(FLists.ContactGroupNumbers.size() + count);
    // A std::map keeps its elements in place when others are added, so groupNumbers below can go
    // on pointing at one while further groups arrive.
    std::map<TDirectoryGroup*, TPendingFiling<TICDDirectoryGroupNumber>> newGroupNumbers;
    // The walk's own steps change no contact rows, so these need no Forget, unlike listedNumbers
    // below.
    TFoundAhead<TICDDirectoryGroupNumber, TCustomContactRepository> rows(
        FLists.ContactRows, holder, &TICDDirectoryGroupNumber::ContactRef);
    // The pending numbers of the last record's group: most records name the same group as the one before.
    TDirectoryGroup* lastGroup = nullptr;
    TPendingFiling<TICDDirectoryGroupNumber>* groupNumbers = nullptr;
    QString foundGroupRef;
    TDirectoryGroup* foundGroup = nullptr;
    // The numbers listed already, found ahead until the walk files its own.
    TFoundAhead<TICDDirectoryGroupNumber, TICDDirectoryGroupNumber> listedNumbers(
        FLists.DirGroupNumbers, holder, &TICDDirectoryGroupNumber::GroupNumberRef);
    // Forget comes first: a number found absent ahead of its turn may be in the list after the
    // flush. The groups' entries stay in the map once flushed, so groupNumbers remains usable.
    const auto fileNewNumbers = [&] {
        listedNumbers.Forget();
        newNumbers.Flush();
        for (auto& [group, numbers] : newGroupNumbers)
            numbers.Flush();
    };
    GP_WalkHolder<TICDDirectoryGroupNumber>(
        thread, holder, "TRuntimeEventsThread.ProcessDirGroupNo",
        [&](std::unique_ptr<TICDDirectoryGroupNumber> record) {
            // Most records name the group of the record before.
            if (foundGroupRef.isNull() || record->GroupRef != foundGroupRef) {
                // A miss is remembered as well: a run of records naming an unknown group costs one
                // search, not one each.
                foundGroup = FLists.DirGroups.Find(record->GroupRef);
                foundGroupRef = record->GroupRef;
            }
            TDirectoryGroup* group = foundGroup;
            // Looked up even when the group is missing, because TFoundAhead moves on by one record
            // per call; a skipped call would make it discard the rows found ahead.
            TCustomContactRepository* row = rows.Find(*record);
            // A number without a listed group or contact is dropped, and its record is freed here.
            if (!group || !row) return;
            // A reference can occur twice in one download. The list lookup misses a number that is
            // still pending from earlier in this walk, so the pending ones are consulted too.
            TICDDirectoryGroupNumber* number =
                newNumbers.FindAfter(listedNumbers.Find(*record), record->GroupNumberRef);
            const bool known = number != nullptr;
            if (known) {
                // A number moved to another group or contact leaves the lists of the former.
                if (number->GroupRef != record->GroupRef || number->ContactRef != record->ContactRef) {
                    // ForgetGroupNumber searches the groups' real lists, where a number still
                    // pending would not be found and would later be filed under its former group.
                    fileNewNumbers();
                    // Must run before the record is copied over the number, as it finds the former
                    // group through the number's old GroupRef. A number moving from group A to B
                    // leaves A's list here and is added to B's further down.
                    FLists.ForgetGroupNumber(number);
                }
                *number = *record;
            } else {
                // From here on record is empty and the downloaded object itself is the listed
                // number, so the code below reads number only.
                number = record.release();
                newNumbers.Add(number->GroupNumberRef, number);
            }
            // A new number is in none of the lists yet.
            if (!known || !FLists.ContactGroupNumbers.contains(number->ContactRef, number))
                FLists.ContactGroupNumbers.insert(number->ContactRef, number);
            if (group != lastGroup) {
                // The pending filing is built on the group's own list the first time that group is
                // met; later runs of the same group find the existing one.
                const auto [pending, made] = newGroupNumbers.try_emplace(group, group->GroupNumbers);
                if (made) pending->second.Reserve(count);
                lastGroup = group;
                groupNumbers = &pending->second;
            }
            if (!known || groupNumbers->Find(number->GroupNumberRef) != number)
                groupNumbers->Add(number->GroupNumberRef, number);
            // Covers allocations that arrived before these numbers. One that arrives later reads
            // the group's numbers in DoDirGroupAllocProcessing, so contacts become searchable in
            // either order.
            for (int i = 0; i < group->GroupAllocations.GetCount(); ++i) {
                TDirectoryGroupAlloc* alloc = group->GroupAllocations.GetItem(i);
                if (IsOperatorAllocation(alloc->AllocationType)) {
                    // An allocation for another operator makes nothing here. A null filter stands
                    // for the operator's own directory.
                    if (alloc->UserRef == client) CreateDisplayObjects(number, row, nullptr, batch);
                } else if (TCallFilter* filter = FLists.CallFilters.Find(alloc->UserRef)) {
                    CreateDisplayObjects(number, row, filter, batch);
                }
            }
        });
    // Files what is still pending, so the owning list and the groups hold the new numbers before
    // the indexes receive the contacts.
    fileNewNumbers();
    batch.Flush();
}

// Goes over the holder's items itself instead of using GP_WalkHolder, since the same items are
// passed over twice.
void TDownloadProcessing::ProcessDirGroupAlloc(TRuntimeEventsThread* thread, TObject* holder) {
    auto* records = dynamic_cast<THolderList<TICDDirectoryGroupAllocation>*>(holder);
    if (!records) return;
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessDirGroupAlloc", [&] {
        auto& items = records->Items;
        // Operator allocations first, then the call filters', each pass in the holder's order.
        for (const bool operatorPass : {true, false}) {
            const QString text =
                operatorPass ? strCREATING_OPERATOR_CONTACTS : strCREATING_CALLFILTER_CONTACTS;
            ShowAllocationProgress(text, G_DirGroupNumberTotal, false);
            for (auto& item : items) {
                // Leaves both passes at once; records not yet taken stay in the holder.
                if (thread && thread->Terminated()) return;
                // The first pass leaves empty slots where it took records, hence the null test.
                // With operator, filter, operator in the holder, it takes the first and third, and
                // the second pass takes the middle one.
                if (!item || IsOperatorAllocation(item->AllocationType) != operatorPass) continue;
                // Moving the record out frees it at the end of its round, while the vector keeps
                // its size and the loop's iterators stay valid.
                const std::unique_ptr<TICDDirectoryGroupAllocation> record = std::move(item);
                if (operatorPass)
                    GroupTrace(QStringLiteral("TRuntimeEventsThread.ProcessDirGroupAlloc"),
                               QStringLiteral("EvtDirGroupAlloc: Allocation_Unique_Ref/Allocation_Unique_Ref/"
                                              "Group_Unique_Ref/Allocation_Type/Allocation_Ref: ") +
                                   QStringList{record->AllocationRef, record->GroupRef,
                                               record->AllocationType, record->AllocatedRef}
                                       .join(QLatin1Char('/')));
                CreateDirGroupAllocObjects(*record);
            }
        }
    });
}

// Turns one allocation record into its object and, when it is new, makes the group's contacts
// searchable. A reference that is not a directory group is tried as a page group.
void TDownloadProcessing::CreateDirGroupAllocObjects(const TICDDirectoryGroupAllocation& record) {
    // Declared outside the guarded block so that rows collected before an exception still reach
    // their indexes in the Flush below.
    TIndexBatch batch;
    // The temporary Latin-1 copy lives until the whole call ends, so the name's pointer stays
    // valid while the lambda runs.
    GP_CatchLogContinue(kAllocObjects.toLatin1().constData(), [&] {
        // The group's numbers look their contacts up in one order, looked up once for all of them.
        const TCollationScope collation;
        const QString client = FHost->ClientReference();
        TDirectoryGroup* group = FLists.DirGroups.Find(record.GroupRef);
        if (!group) {
            GroupTrace(kAllocObjects, QStringLiteral("Group_Unique_Ref not found in G_DirectoryGroupList: ") +
                                          record.GroupRef);
            if (!FHost->IsPagingAvailable()) {
                GroupTrace(kAllocObjects,
                           QStringLiteral("AllowCallPage = false, skipped: ") + record.GroupRef);
                return;
            }
            TPageGroup* page = FLists.PageGroups.Find(record.GroupRef);
            if (!page) {
                GroupTrace(kAllocObjects,
                           QStringLiteral("UniqueRef not found in G_PageGroupsList: ") + record.GroupRef);
                return;
            }
            GroupTrace(kAllocObjects,
                       QStringLiteral("Group_Unique_Ref found in G_PageGroupsList: ") + record.GroupRef);
            // Page groups matter only for this operator; allocations of other types or to others
            // are traced and skipped.
            if (!IsOperatorAllocation(record.AllocationType) || record.AllocatedRef != client) {
                GroupTrace(kAllocObjects, QStringLiteral("Allocation not for the current Operator: ") +
                                              record.AllocationType + QLatin1Char('/') + record.AllocatedRef);
                return;
            }
            const bool known = FLists.OperatorPageGroups.IndexOfObject(page) >= 0;
            GroupTrace(
                kAllocObjects,
                (known ? QStringLiteral("UniqueRef found in G_OperatorPageGroupsList: ")
                       : QStringLiteral("UniqueRef not found in G_OperatorPageGroupsList, adding now: ")) +
                    page->Reference);
            // This second list only refers to the group, which PageGroups owns, and the check
            // above keeps it from being listed twice.
            if (!known) FLists.OperatorPageGroups.Add(page->Reference, page);
            return;
        }
        TDirectoryGroupAlloc* alloc = FLists.DirGroupAllocs.Find(record.AllocationRef);
        std::unique_ptr<TDirectoryGroupAlloc> made;
        if (alloc) {
            GroupTrace(kAllocObjects,
                       QStringLiteral("DirGroupAlloc %1 found in G_DirectoryGroupAllocList index %2")
                           .arg(record.AllocationRef)
                           .arg(FLists.DirGroupAllocs.IndexOf(record.AllocationRef)));
            // An allocation moved to another group leaves the former's allocations.
            if (alloc->Group && alloc->Group != group)
                for (int i = alloc->Group->GroupAllocations.IndexOfObject(alloc); i >= 0;
                     i = alloc->Group->GroupAllocations.IndexOfObject(alloc))
                    alloc->Group->GroupAllocations.ExtractByIndex(i);
        } else {
            GroupTrace(
                kAllocObjects,
                QStringLiteral("EvtDirGroupAlloc.Allocation_Unique_Ref not yet in G_DirectoryGroupAllocList, "
                               "creating: ") +
                    record.AllocationRef);
            // Held here until DirGroupAllocs takes it; whether made is set also decides below if
            // contacts are to be made.
            made = std::make_unique<TDirectoryGroupAlloc>();
            made->AllocationRef = record.AllocationRef;
            alloc = made.get();
        }
        alloc->Group = group;
        alloc->AllocationType = record.AllocationType;
        alloc->UserRef = record.AllocatedRef;
        // A known allocation only takes the new values; a new one makes its contacts.
        if (made) {
            // Filed with its owner before processing, so DoDirGroupAllocProcessing finds it there
            // and does not add it again.
            FLists.DirGroupAllocs.Add(alloc->AllocationRef, made.release());
            DoDirGroupAllocProcessing(alloc, batch);
            // The reusable data reads its values for the operator's groups again.
            QStringList groupRefs;
            for (int i = 0; i < FLists.OperatorAllocations.GetCount(); ++i)
                if (const TDirectoryGroup* allocated = FLists.OperatorAllocations.GetItem(i)->Group)
                    groupRefs << allocated->Reference;
            // The full set is sent each time, not just the new group. Two allocations of the same
            // group put its reference in twice.
            GP_Service<IDirectoryLink>().SetDirectoryGroups(groupRefs);
        }
    });
    batch.Flush();
    // Reached after the early returns too, so the bar ends full even for a skipped allocation.
    ShowAllocationProgress(IsOperatorAllocation(record.AllocationType) ? strCREATING_OPERATOR_CONTACTS
                                                                       : strCREATING_CALLFILTER_CONTACTS,
                           G_DirGroupNumberTotal, true);
}

// Links the allocation to its group and to the operator or call filter it is for, then passes the
// group's numbers to CreateDisplayObjects. With onlyContactRef set, only that contact's numbers in
// the group are applied. The caller flushes the batch.
void TDownloadProcessing::DoDirGroupAllocProcessing(TDirectoryGroupAlloc* alloc, TIndexBatch& batch,
                                                    const QString& onlyContactRef) {
    GP_CatchLogContinue("TRuntimeEventsThread.DoDirGroupAllocProcessing", [&] {
        if (!alloc) return;
        TDirectoryGroup* group = alloc->Group;
        if (!group) {
            GroupTrace(QStringLiteral("TRuntimeEventsThread.DoDirGroupAllocProcessing"),
                       QStringLiteral("Empty group, skipped"));
            return;
        }
        if (!FLists.DirGroupAllocs.Find(alloc->AllocationRef))
            FLists.DirGroupAllocs.Add(alloc->AllocationRef, alloc);
        if (group->GroupAllocations.IndexOfObject(alloc) < 0)
            group->GroupAllocations.Add(alloc->AllocationRef, alloc);
        // Stays null for an operator allocation, which CreateDisplayObjects takes to mean the own
        // directory.
        TCallFilter* filter = nullptr;
        if (IsOperatorAllocation(alloc->AllocationType)) {
            // Another operator's allocation stays linked to its group but makes no contacts.
            if (alloc->UserRef != FHost->ClientReference()) return;
            // The lock spans both the search and the adding, so a reader holding it sees the list
            // before or after, not in between.
            std::lock_guard guard(FLists.AllocationsLock);
            if (!FLists.OperatorAllocations.Find(alloc->AllocationRef))
                FLists.OperatorAllocations.Add(alloc->AllocationRef, alloc);
        } else {
            // An allocation can name a filter that is not listed; one is then made with just its
            // reference so that its contacts have somewhere to go.
            filter = FLists.CallFilters.Find(alloc->UserRef);
            if (!filter) {
                auto made = std::make_unique<TCallFilter>();
                made->FilterRef = alloc->UserRef;
                filter = made.get();
                FLists.CallFilters.Add(filter->FilterRef, made.release());
            }
            if (filter->FilterAllocations.IndexOfObject(alloc) < 0)
                filter->FilterAllocations.Add(alloc->AllocationRef, alloc);
        }
        // Made once, when first needed. It has to exist before the numbers are applied: with a
        // null index TIndexBatch::Add would drop the filter's rows.
        if (filter && !filter->FilterIndex)
            filter->FilterIndex = GP_Service<IDirectoryIndexes>().CreateFilterIndex(AllocationSearchType());
        // Passed to each lookup by reference, so that one search can start near where the last
        // ended.
        int rowHint = -1;
        const auto apply = [&](TICDDirectoryGroupNumber* number) {
            if (TCustomContactRepository* row = FLists.ContactRows.FindNear(number->ContactRef, rowHint))
                CreateDisplayObjects(number, row, filter, batch);
        };
        if (!onlyContactRef.isEmpty()) {
            // values() returns a copy, so CreateDisplayObjects may insert into ContactGroupNumbers
            // while this loop runs.
            for (TICDDirectoryGroupNumber* number : FLists.ContactGroupNumbers.values(onlyContactRef))
                if (number->GroupRef == group->Reference) apply(number);
            return;
        }
        // Making the numbers' contacts searchable leaves the group's numbers as they are: they are read
        // in one step. Their rows are looked up some numbers at a time, in one locked step of the row list;
        // the numbers of the next such step are asked for meanwhile.
        const std::vector<TICDDirectoryGroupNumber*> numbers = group->GroupNumbers.GetItems();
        constexpr size_t kChunk = 32;
        std::array<const QString*, kChunk> keys{};
        std::array<TObject*, kChunk> rows{};
        // With 70 numbers the steps cover 0 to 31, 32 to 63 and 64 to 69; the last looks up only
        // six keys.
        for (size_t start = 0; start < numbers.size(); start += kChunk) {
            const size_t end = std::min(numbers.size(), start + kChunk);
            for (size_t i = start; i < end; ++i) {
                // Asks for the number one chunk ahead; the bound keeps the index inside the vector
                // during the last chunk.
                if (i + kChunk < numbers.size()) __builtin_prefetch(numbers[i + kChunk]);
                GP_PrefetchText(numbers[i]->ContactRef);
                GP_PrefetchText(numbers[i]->BLF);
                // The arrays restart at 0 for each chunk: number 40 of the second chunk, which
                // starts at 32, uses slot 8 for both its key and its row.
                keys[i - start] = &numbers[i]->ContactRef;
            }
            FLists.ContactRows.FindNearMany({keys.data(), end - start}, rowHint, {rows.data(), end - start});
            for (size_t i = start; i < end; ++i) {
                // A number whose contact has no row yields null and is passed over.
                if (auto* row = static_cast<TCustomContactRepository*>(rows[i - start]))
                    CreateDisplayObjects(numbers[i], row, filter, batch);
            }
        }
    });
}

// Makes one contact searchable in the own directory or a filter's index, and brings its busy lamp
// in line with the number. The row is only collected in the batch, so the index does not have it
// until the caller's Flush.
void TDownloadProcessing::CreateDisplayObjects(TICDDirectoryGroupNumber* number,
                                               TCustomContactRepository* row, TCallFilter* filter,
                                               TIndexBatch& batch) {
    IContactIndex* own = GP_Service<IDirectoryIndexes>().OwnDirectory();
    IContactIndex* target = own;
    if (filter) {
        target = filter->FilterIndex.get();
        // The same contact can come once per number, so it is looked for before being added to the
        // filter's contacts.
        if (!filter->FilterContacts.Find(row->ContactRef)) filter->FilterContacts.Add(row->ContactRef, row);
    } else if (!own) {
        // Without the own directory's index there is nothing to do for an operator allocation, and
        // no progress step is counted.
        return;
    }
    // Every group number the lists hold is filed under its own contact's reference: only one found under
    // another reference needs looking for there.
    if (number && number->ContactRef != row->ContactRef &&
        !FLists.ContactGroupNumbers.contains(row->ContactRef, number))
        FLists.ContactGroupNumbers.insert(row->ContactRef, number);
    const bool blf = number && IsBLFGroupNumber(*number);
    // Run only when a lamp is about to be released, as it goes through all of the contact's group
    // numbers.
    const auto anyGroupBLF = [&] {
        for (const TICDDirectoryGroupNumber* other : FLists.ContactGroupNumbers.values(row->ContactRef))
            if (IsBLFGroupNumber(*other)) return true;
        return false;
    };
    // Without the directory's view only the extension's flag changes: no lamp is attached or released.
    if (!G_ContactRepositoryView) {
        if (TPhoneDisplayObject* extension = row->Phones().Phone(ntINTNL)) extension->BLFEnabled = blf;
    } else {
        // Number types count from 1 up to and including kNumberTypeCount; types the contact has no
        // phone for are skipped.
        for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
            TPhoneDisplayObject* phone = row->Phones().Phone(type);
            if (!phone) continue;
            const bool extension = type == ntINTNL;
            if (extension) phone->BLFEnabled = blf;
            if (!G_ContactRepositoryView) continue;
            // A lamp is attached only to the extension, and only if it has none yet, so repeated
            // numbers do not attach it again. Release covers all types but waits until no group
            // number of the contact asks for a lamp: with "Y" in group A and "N" in group B,
            // handling B's number leaves the lamp in place.
            if (blf && extension && !phone->BLFResource())
                G_ContactRepositoryView->AttachBLFDeviceByDN(phone, phone->Number().trimmed());
            else if (!blf && phone->BLFResource() && !anyGroupBLF())
                G_ContactRepositoryView->ReleaseBLFResource(phone);
        }
    }
    // A filter's rows are collected only while the own directory's index exists as well.
    if (own && target) batch.Add(target, row);
    // Counted per number applied, so a contact with two numbers in a group moves the bar twice.
    StepAllocationProgress();
}
