// The queues, call filters, overflows and skills, the resource repository groups, the resource groups and
// the external sources of the logon download.

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/SessionLog.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/HolderWalk.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <mutex>

namespace {

// Taken by GP_QueueAutoConnectTime only when there are no default details at all; a default record
// that is present wins, whatever delay it holds.
constexpr int32_t kDefaultAutoConnectMs = 10000;
// Upper bound on the result of GP_QueueAutoConnectTime, applied to the defaults as well as to a
// queue's own value.
constexpr int32_t kMaxAutoConnectMs = 60000;
const QString kDefaultResourceGroupRef = QStringLiteral("RES000000");

} // namespace

// Works out a queue's auto connect time from its record in three steps: take off 1000, fall back
// to the default, cap. A record value of 11000 gives 10000, 70000 gives 69000 and is capped to
// 60000, and 800 stays 800. The order matters, since the cap has to see the value that comes out
// of the fallback.
int32_t GP_QueueAutoConnectTime(int32_t recordValue, const TICDDefaultDetails* defaults) {
    int32_t time = recordValue;
    // The test is strictly greater, so 1000 stays 1000 and 1001 becomes 1. The subtraction
    // therefore never yields 0, and only a record that itself holds 0 reaches the default below.
    if (time > 1000) time -= 1000;
    if (time == 0) time = defaults ? defaults->AutoConnectDelay : kDefaultAutoConnectMs;
    return std::min(time, kMaxAutoConnectMs);
}

// Running minimum over the queues, where a shortest value of 0 means that none has been noted yet.
// Fed 10000, 4000, 0 and 60000 in turn from 0, it gives 10000, then 4000, and stays at 4000: a
// later time of 0 or less cannot replace a minimum already found.
int32_t GP_ShortestAutoConnectTime(int32_t shortest, int32_t queueTime) {
    if (shortest == 0 || (queueTime > 0 && queueTime < shortest)) return queueTime;
    return shortest;
}

void TDownloadProcessing::ProcessQueueDetails(TRuntimeEventsThread* thread, TObject* holder) {
    // Gathered over the whole walk, so that several renamed queues cause one refresh of the list
    // box after it, when ListLock is no longer held.
    bool refreshListBox = false;
    GP_WalkHolder<TICDQueueDetails>(
        thread, holder, "TRuntimeEventsThread.ProcessQueueDetails",
        [&](std::unique_ptr<TICDQueueDetails> record) {
            TQueuesList* queues = G_QueuesList;
            if (!queues) return;
            // Held from the lookup to the end of this record, because the queue found belongs to
            // the list and is written below. It is released between records, so other users of the
            // list can get in during a long download.
            std::lock_guard guard(queues->ListLock);
            TQueueObject* queue = queues->FindQueue(record->QueueRef);
            // These records only update queues the list already has; one for an unknown queue is
            // dropped.
            if (!queue) return;
            // Case is ignored, so a change from "Sales" to "SALES" neither replaces the name nor
            // asks for a refresh.
            if (queue->Name.compare(record->QueueName, Qt::CaseInsensitive) != 0) {
                queue->Name = record->QueueName;
                if (G_DBUserPreferences && G_DBUserPreferences->ViewIndividualQueues) refreshListBox = true;
            }
            queue->AutoConnectTime =
                GP_QueueAutoConnectTime(record->AutoConnectDelay, FHost->DefaultDetails());
            // Uses the time just stored in the queue, already defaulted and capped, rather than
            // the raw value of the record.
            if (TLocalEnvironment* environment = G_LocalEnvironment)
                environment->MinAutoConnectDelay =
                    GP_ShortestAutoConnectTime(environment->MinAutoConnectDelay, queue->AutoConnectTime);
        });
    if (refreshListBox)
        GP_CatchLogContinue("TRuntimeEventsThread.RefreshScreenListBox", [] {
            platform::Synchronize([] { GP_Service<IDownloadView>().RefreshQueueListBox(); });
        });
}

void TDownloadProcessing::ProcessQueueFilterItems(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TICDFilterItemDetails>(thread, holder, "TRuntimeEventsThread.ProcessQueueFilterItems",
                                         [&](std::unique_ptr<TICDFilterItemDetails> record) {
                                             TCallFilter* filter = FLists.CallFilters.Find(record->FilterRef);
                                             // Owns a new filter until the list takes it, and also
                                             // tells the two cases apart later: it is empty when
                                             // the filter was already known.
                                             std::unique_ptr<TCallFilter> made;
                                             if (!filter) {
                                                 made = std::make_unique<TCallFilter>();
                                                 filter = made.get();
                                             }
                                             // Overwrites only the TICDFilterItemDetails part of
                                             // the filter. A known filter stays the same object,
                                             // so pointers to it remain valid and whatever
                                             // TCallFilter adds to the base is kept.
                                             static_cast<TICDFilterItemDetails&>(*filter) = *record;
                                             // The key is read through the raw pointer, which
                                             // stays valid whether or not release() is evaluated
                                             // before it.
                                             if (made)
                                                 FLists.CallFilters.Add(filter->FilterRef, made.release());
                                         });
}

void TDownloadProcessing::ProcessQueueOverflows(TRuntimeEventsThread* thread, TObject* holder) {
    // Remembers the location of the previous record, so that consecutive overflows of one location
    // need a single lookup: references A, A, B search twice. After a failed lookup it is null and
    // the next record searches again.
    TICDQueue* location = nullptr;
    GP_WalkHolder<TICDQueueOverflowDetails>(
        thread, holder, "TRuntimeEventsThread.ProcessQueueOverflows",
        [&](std::unique_ptr<TICDQueueOverflowDetails> record) {
            if (!location || location->Reference != record->LocationRef)
                location = G_QueueLocationList ? G_QueueLocationList->Find(record->LocationRef) : nullptr;
            if (!location) return;
            // The location takes the record over, so nothing may read it after this line.
            location->Overflows.AddOrReplace(std::move(record));
        });
}

void TDownloadProcessing::ProcessQueueSkills(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TICDQueueSkillDetails>(thread, holder, "TRuntimeEventsThread.ProcessQueueSkills",
                                         [&](std::unique_ptr<TICDQueueSkillDetails> record) {
                                             TQueuesList* queues = G_QueuesList;
                                             if (!queues) return;
                                             std::lock_guard guard(queues->ListLock);
                                             if (TQueueObject* queue = queues->FindQueue(record->QueueRef)) {
                                                 // A queue holds one skill text and value, so when
                                                 // several records name the same queue the last one
                                                 // processed stands.
                                                 queue->SkillText = record->SkillRef;
                                                 queue->SkillValue = record->SkillValue;
                                             }
                                         });
}

void TDownloadProcessing::ProcessRRGDetails(TRuntimeEventsThread* thread, TObject* holder) {
    // The cast gives null for a null holder or one of another class, and then only this trace is
    // skipped.
    if (const auto* list = dynamic_cast<const THolder*>(holder))
        GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.ProcessRRGDetails"),
                         QStringLiteral("Items to process: ") + QString::number(list->Count())});
    GP_WalkHolder<TICDRRGDetails>(thread, holder, "TRuntimeEventsThread.ProcessRRGDetails",
                                  [&](std::unique_ptr<TICDRRGDetails> record) {
                                      // The texts are picked by position; 2 to 5, 10 and 11 are
                                      // not used here. A change in the order of the record's
                                      // fields has to be followed in these indices.
                                      const auto& f = record->Fields;
                                      TRRGRecordTexts texts{.PKID = f[0],
                                                            .Name = f[1],
                                                            .Sources = f[6],
                                                            .Partitions = f[7],
                                                            .PresenceSources = f[8],
                                                            .PresenceConfig = f[9],
                                                            .Configuration = f[12]};
                                      // A known group gets its new texts in place and keeps its
                                      // identity, while an unknown one is created from them.
                                      // InitialiseXML then runs in both cases, after the texts are
                                      // set.
                                      TRRGDetails* group = FLists.FindRRG(texts.PKID);
                                      if (group)
                                          group->Record = texts;
                                      else
                                          group = FLists.AddRRG(std::make_unique<TRRGDetails>(texts));
                                      group->InitialiseXML();
                                  });
    // Runs once after the walk, when the groups are in place, and also when the download held
    // none.
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessRRGDetails", [] {
        GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.ProcessRRGDetails"),
                         QStringLiteral("ActivatePresence if relevant")});
        GP_Service<IPreferencePresence>().UpdateGlobalPresenceStatus();
    });
}

// Picks the reference that ProcessResourceGroupsDetails looks for. A reference of blanks only
// counts as missing and gives the constant; otherwise the text is returned as stored, untrimmed.
QString TDownloadProcessing::DefaultResourceGroupRef() {
    const TICDDefaultDetails* defaults = FHost->DefaultDetails();
    if (defaults && !defaults->DefaultResourceGroupRef.trimmed().isEmpty())
        return defaults->DefaultResourceGroupRef;
    return kDefaultResourceGroupRef;
}

void TDownloadProcessing::ProcessResourceGroupsDetails(TRuntimeEventsThread* thread, TObject* holder) {
    // Read once before the walk, so that the records of one download are compared with the same
    // reference.
    const QString defaultRef = DefaultResourceGroupRef();
    GP_WalkHolder<TResourceGroup>(
        thread, holder, "TRuntimeEventsThread.ProcessResourceGroupsDetails",
        [&](std::unique_ptr<TResourceGroup> record) {
            TResourceGroupsList& groups = FLists.ResourceGroups;
            TResourceGroup* group = groups.Find(record->ResourceGroupRef);
            if (!group) {
                // Kept as a group that can hold its park devices.
                auto made = std::make_unique<TICDResourceGroup>();
                // Copies the TResourceGroup part only; what TICDResourceGroup adds keeps its
                // freshly constructed state.
                static_cast<TResourceGroup&>(*made) = *record;
                group = made.get();
                groups.Add(made.release());
            } else {
                // The reference needs no copy, as the group was found by it. Updating in place
                // keeps pointers to the group valid, CurrentGroup among them.
                group->Field2 = record->Field2;
                group->Field3 = record->Field3;
                group->Field4 = record->Field4;
            }
            // Reached for new and known groups alike. The default group becomes current even if
            // another one was, and the second test keeps a repeated download from assigning and
            // tracing it again.
            if (group->ResourceGroupRef == defaultRef && groups.CurrentGroup != group) {
                groups.CurrentGroup = group;
                GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.ProcessResourceGroupsDetails"),
                                 QStringLiteral("Assigning default Resource Group: ") +
                                     group->ResourceGroupRef + QStringLiteral(" - ") + group->Field2});
            }
        });
}

void TDownloadProcessing::ProcessExtSourceDetails(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TExtSourceDetails>(thread, holder, "TRuntimeEventsThread.ProcessExtSourceDetails",
                                     [&](std::unique_ptr<TExtSourceDetails> record) {
                                         // A known source is updated in place because contact rows
                                         // point at it and its mappings hang from it; a new object
                                         // would cut both off.
                                         if (TExternalSource* source =
                                                 FLists.ExternalSources.Find(record->SourceRef)) {
                                             source->Field2 = record->Field2;
                                             source->Field3 = record->Field3;
                                             source->Field4 = record->Field4;
                                             source->Field5 = record->Field5;
                                             return;
                                         }
                                         auto made = std::make_unique<TExternalSource>();
                                         static_cast<TExtSourceDetails&>(*made) = *record;
                                         // Both arguments read made, so release() has to wait for
                                         // the next line: inside this call it could be evaluated
                                         // first and leave made null for the key.
                                         FLists.ExternalSources.Add(made->SourceRef, made.get());
                                         made.release();
                                     });
}

// Attaches mappings to sources that are already listed. A mapping whose source is not found is
// dropped, so the sources must have been processed first.
void TDownloadProcessing::ProcessExtSourceMapping(TRuntimeEventsThread* thread, TObject* holder) {
    TExternalSource* source = nullptr;
    GP_WalkHolder<TExtSourceMapping>(thread, holder, "TRuntimeEventsThread.ProcessExtSourceMapping",
                                     [&](std::unique_ptr<TExtSourceMapping> record) {
                                         if (record->MappingRef.isEmpty()) return;
                                         // As with the overflows, the source of the previous
                                         // record is reused while the reference stays the same.
                                         if (!source || source->SourceRef != record->SourceRef)
                                             source = FLists.ExternalSources.Find(record->SourceRef);
                                         if (!source) return;
                                         if (TExtSourceMapping* known =
                                                 source->Mappings.Find(record->MappingRef)) {
                                             *known = *record;
                                             return;
                                         }
                                         // The key is copied out first, since record.release() in
                                         // the same call could be evaluated before
                                         // record->MappingRef is read.
                                         const QString key = record->MappingRef;
                                         source->Mappings.Add(key, record.release());
                                     });
}
