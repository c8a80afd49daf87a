/*
 * Keeps queued calls in sort order, files each under its queue and in a combined list, and keeps
 * the window's queue rows, header caption and call times in step. AddCall puts a call in its
 * queue's owning list and in the non-owning AllQueues list; DeleteCall and FreeQueueCalls take it
 * out of both before freeing it. Colleagues write their agent references into the queues'
 * ReadyColleagues when their status or queues change, and a new queue can collect those who were
 * ready before it existed. An adapter at the end answers the call model's look-ups from the same
 * global lists, which are tested for null before use.
 */
#include "session/calls/QueuesList.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallIdSearch.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/SessionLog.h"

#include <algorithm>

TQueuesList* G_QueuesList = nullptr;
TServiceQueueList* G_ServiceQueueList = nullptr;
TQueueLocationSearchList* G_QueueLocationList = nullptr;
TColleagueList* G_ColleagueList = nullptr;

// ---- TQCallPriorityList ---------------------------------------------------------------------------

TQCallPriorityList::~TQCallPriorityList() {
    FreeCalls();
}

// The place is worked out only here, from the key the call has now; the list does not move a call
// whose key changes later. Priority and page details therefore have to be set before the call is
// inserted.
int32_t TQCallPriorityList::Insert(TCustomQueueCall* call) {
    // Keys are unique and the list is kept in key order, so a binary search finds the first key that is
    // not lower.
    auto at = std::lower_bound(FItems.begin(), FItems.end(), call,
                               [](const TCustomQueueCall* item, const TCustomQueueCall* added) {
                                   return item->SortsBefore(*added);
                               });
    // Taken as a number because both arrays need the same position, and the insertion into FItems
    // makes the iterator invalid.
    const auto index = at - FItems.begin();
    FIDs.insert(FIDs.begin() + index, call->CallID);
    try {
        FItems.insert(at, call);
    } catch (...) {
        // FItems and FIDs must stay parallel, so a failed second insertion takes the id out again
        // before the error goes on.
        FIDs.erase(FIDs.begin() + index);
        throw;
    }
    return int32_t(index);
}

int32_t TQCallPriorityList::IndexOf(const TCustomQueueCall* call) const {
    // By its id first ("All Queues" can hold two calls with one id); a call whose id changed after it was
    // inserted is still found by the slow way.
    if (call) {
        // An id match alone is not enough: the pointer has to match too, and the search resumes
        // one place further on while it does not.
        for (auto index = GP_FindCallId(FIDs, call->CallID); index >= 0;
             index = GP_FindCallId(FIDs, call->CallID, index + 1))
            if (FItems[size_t(index)] == call) return int32_t(index);
    }
    auto at = std::find(FItems.begin(), FItems.end(), call);
    return at == FItems.end() ? -1 : int32_t(at - FItems.begin());
}

// Goes by the ids recorded at insertion. When two calls share an id, the one with the lower sort
// key is returned, as it stands first.
TCustomQueueCall* TQCallPriorityList::FindCall(int32_t callID) const {
    const auto index = GP_FindCallId(FIDs, callID);
    return index < 0 ? nullptr : FItems[size_t(index)];
}

bool TQCallPriorityList::Remove(const TCustomQueueCall* call) {
    const int32_t index = IndexOf(call);
    if (index < 0) return false;
    FItems.erase(FItems.begin() + index);
    FIDs.erase(FIDs.begin() + index);
    return true;
}

// Each call leaves both arrays before it is deleted, so code run by its destructor does not find
// it in this list. A non-owning list is only emptied.
void TQCallPriorityList::FreeCalls() {
    while (!FItems.empty()) {
        TCustomQueueCall* call = FItems.back();
        FItems.pop_back();
        FIDs.pop_back();
        if (FOwnsCalls) delete call;
    }
}

// ---- TQueueObject -----------------------------------------------------------------------------------

TQueueObject::TQueueObject() : TQueueObject(true) {}

TQueueObject::TQueueObject(bool ownsCalls)
    : QueueCalls(ownsCalls), Colour(std::make_unique<TQCallColour>()) {}

// The calls are freed here and not left to the member's own destructor: Colour is declared after
// QueueCalls and so would be destroyed first, while the calls still pointed at it.
TQueueObject::~TQueueObject() {
    QueueCalls.FreeCalls();
    // Calls elsewhere (local and service-queue calls) may still hold this queue's colour pair.
    TCustomCallObject::ForgetQueueColour(Colour.get());
}

// Catches up for a queue created after its colleagues became ready; later changes arrive through
// TColleague. The check for an existing entry keeps each agent listed once.
void TQueueObject::CollectReadyColleagues() {
    if (!G_ColleagueList) return;
    for (int i = 0; i < G_ColleagueList->GetCount(); ++i) {
        const TColleague* colleague = G_ColleagueList->GetItem(i);
        if (colleague->IsInQueue(Reference) && !ReadyColleagues.contains(colleague->AgentRef))
            ReadyColleagues.append(colleague->AgentRef);
    }
}

// Mode is decided before Kind: modes 0 and 2 have one image whatever the kind. Mode 3 with Kind 11
// gives qiEmergencyForced, while the initial Mode -1 with Kind 11 falls through to qiForced.
int32_t TQueueObject::GetStatusImageIndex() const {
    if (Mode == 0) return qiMode0;
    if (Mode == 2) return qiMode2;
    if (Mode == 3) return Kind == 6 ? qiEmergencyConsole : Kind == 11 ? qiEmergencyForced : qiEmergencyOther;
    return Kind == 6 ? qiConsole : Kind == 11 ? qiForced : qiOther;
}

// ---- TCustomQueuesList ------------------------------------------------------------------------------

void TCustomQueuesList::UpdateQueueSkill(TICDQueueSkillDetails*& record) {
    // Ownership is taken before the first return, so an unknown queue reference still frees the
    // record. The lock is declared later and so is released before the record is freed.
    std::unique_ptr<TICDQueueSkillDetails> owned(record);
    record = nullptr;
    if (!owned) return;
    std::lock_guard lock(ListLock);
    if (TQueueObject* queue = Find(owned->QueueRef)) {
        queue->SkillText = owned->SkillRef;
        queue->SkillValue = owned->SkillValue;
    }
}

// ---- TQueuesList ------------------------------------------------------------------------------------

TQueuesList::TQueuesList(IQueueListBox* listBox) : ListBox(listBox), AllQueues(new TQueueObject(false)) {
    AllQueues->Name = strALL_QUEUES_TEXT;
    // Both pointers are cleared together when the watched control goes, so the ListBox tests in
    // the other methods then skip the display work.
    FNotificationHelper.OnNotification = [this](QObject* component, TOperation operation) {
        if (operation != opRemove || component != FListBoxControl) return;
        FListBoxControl = nullptr;
        ListBox = nullptr;
    };
}

void TQueuesList::WatchListBox(QObject* control) {
    // Only one control is watched at a time; the earlier one is dropped first, so its removal no
    // longer concerns this list.
    if (FListBoxControl) FNotificationHelper.RemoveFreeNotification(FListBoxControl);
    FListBoxControl = control;
    FNotificationHelper.FreeNotification(control);
}

int32_t TQOverflowList::AddOrReplace(std::unique_ptr<TICDQueueOverflowDetails> record) {
    // A null record changes nothing and gives -1, which is not a valid index.
    if (!record) return -1;
    TWriteGuard guard(*this);
    const QString key = record->OverflowRef;
    const int index = IndexOf(key);
    if (index < 0) return Add(key, record.release());
    // The old record is held here until the method returns, so it is freed only after the slot
    // points to the new one.
    std::unique_ptr<TICDQueueOverflowDetails> old(GetItem(index));
    SetObject(index, record.release());
    return index;
}

TQueuesList::~TQueuesList() {
    // The combined list is emptied first, so that it holds no pointers to calls freed below and
    // FreeQueueCalls has nothing to search there.
    AllQueues->QueueCalls.Clear();
    std::lock_guard lock(ListLock);
    for (int i = GetCount() - 1; i >= 0; --i) {
        // Extraction takes the queue out without freeing it, so its calls can go first and the
        // queue itself last. Counting down keeps the remaining indexes valid.
        TQueueObject* queue = ExtractByIndex(i);
        if (queue) FreeQueueCalls(queue);
        delete queue;
    }
}

// A name that is empty or only spaces adds nothing. The queue is stored under its reference, with
// the trimmed name used for display.
void TQueuesList::AddQueue(const QString& reference, const QString& name, int32_t kind,
                           const QString& externalPhrase, const QString& internalPhrase,
                           const QString& stateText) {
    std::lock_guard lock(ListLock);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    auto* queue = new TQueueObject;
    queue->Colour->QueueRef = reference;
    queue->Reference = reference;
    queue->Name = trimmed;
    queue->StateText = stateText;
    queue->Kind = kind;
    queue->InternalPhrase = internalPhrase;
    queue->ExternalPhrase = externalPhrase;
    int32_t colour = clNone;
    // Without a configured colour the pair keeps its initial values; with one, both colours of the
    // pair are set to it.
    if (GP_Service<ICallsHost>().QueueColour(reference, colour)) {
        queue->Colour->SetColour(colour);
        queue->Colour->SecondColour = colour;
    }
    // The mode comes from the matching ICD queue entry. If there is none, Mode and InitialMode
    // stay -1, which GetStatusImageIndex treats as no emergency.
    if (G_QueueLocationList) {
        if (const TICDQueue* entry = G_QueueLocationList->Find(reference)) {
            queue->Mode = entry->Mode;
            queue->InitialMode = entry->Mode;
        }
    }
    if (G_LocalEnvironment && G_LocalEnvironment->ServesQueues) queue->CollectReadyColleagues();
    Add(reference, queue);

    if (ListBox && GP_Service<ICallsWindow>().ShowIndividualQueues()) {
        ListBox->AddItem(queue->Name, queue);
        // When this is the first row, nothing can be selected yet, so it is selected and the click
        // handler is run as if the operator had chosen it.
        if (ListBox->Count() == 1) {
            ListBox->SetItemIndex(0);
            ListBox->Click();
        }
    }

    // The new queue is reported to the server with status 0 while the operator is unavailable for
    // queues. The result is only traced; a refusal does not take the queue out of the list.
    if (G_LocalEnvironment && G_LocalEnvironment->QueueUnavailable) {
        GP_SessionTrace({"TQueuesList.AddQueue", "ICDSetAgentQueueStatus(" + reference + ",Yes)"});
        int32_t invokeID = 0;
        const int32_t result = GP_Service<ICallsHost>().SetAgentQueueStatus(reference, 0, invokeID);
        GP_SessionTrace({"TQueuesList.AddQueue", "ICDSetAgentQueueStatus - " + GP_GetReturnCode(result),
                         "Invoke: " + QString::number(invokeID)});
    }
}

bool TQueuesList::DeleteQueue(const QString& reference) {
    std::lock_guard lock(ListLock);
    const int index = IndexOf(reference);
    if (index < 0) return false;
    TQueueObject* queue = GetItem(index);
    ICallsWindow& window = GP_Service<ICallsWindow>();
    while (queue->QueueCalls.Count() > 0) {
        TCustomQueueCall* call = queue->QueueCalls.Items(queue->QueueCalls.Count() - 1);
        // The window gets the pointer to drop the row, so this has to come before DeleteCall,
        // which frees the call.
        window.RemoveQueuedCallRow(call);
        DeleteCall(reference, queue, call->CallID);
    }
    // The list box row and SelectedQueue both refer to the queue and are dealt with before Delete
    // frees it. A row below 0 means the queue is not shown on its own.
    if (ListBox) {
        const int32_t row = ListBox->IndexOfObject(queue);
        if (row >= 0) ListBox->DeleteItem(row);
    }
    if (SelectedQueue == queue) SelectedQueue = nullptr;
    Delete(index); // frees the queue
    return true;
}

// Empties the lists in bulk: unlike DeleteQueue, it does not touch the window's rows and times for
// single calls.
void TQueuesList::ClearQueues() {
    SelectedQueue = nullptr;
    {
        std::lock_guard lock(ListLock);
        for (int i = GetCount() - 1; i >= 0; --i) {
            TQueueObject* queue = GetItem(i);
            if (ListBox) {
                const int32_t row = ListBox->IndexOfObject(queue);
                if (row >= 0) ListBox->DeleteItem(row);
            }
            // Takes CallsLock while ListLock is held, which is the permitted order. The calls go
            // before Delete frees the queue whose colour they point to.
            FreeQueueCalls(queue);
            Delete(i);
        }
    }
    std::lock_guard calls(CallsLock);
    AllQueues->QueueCalls.Clear();
    AllQueues->CallsAbandoned = 0;
}

// When the queue is unknown, false is returned before the call is changed or stored, so it still
// belongs to the caller. On success the queue's list owns it.
bool TQueuesList::AddCall(const QString& reference, TCustomQueueCall* call) {
    std::lock_guard lock(CallsLock);
    TQueueObject* queue = Find(reference);
    if (!queue) return false;
    // Counted before the insertion so that the ring sounds only when the first call arrives: going
    // from 0 to 1 rings, going from 1 to 2 does not.
    const int32_t before = AllQueues->QueueCalls.Count();
    call->QueueColour = queue->Colour.get();
    call->QueueLocation = queue->Kind;
    // A call that came from another queue is shown in that queue's colour. With source A and
    // destination B it is filed under B but coloured as A; if A is not in the list, B's colour
    // stays.
    if (call->DestinationUnique != call->SourceUnique && !call->SourceUnique.isEmpty()) {
        if (TQueueObject* source = Find(call->SourceUnique)) call->QueueColour = source->Colour.get();
    }
    // The first list owns the call; the second holds the same pointer without owning it, so each
    // removal has to cover both.
    queue->QueueCalls.Insert(call);
    AllQueues->QueueCalls.Insert(call);
    UpdateQueueCaption(queue);
    GP_Service<ICallsWindow>().AddQueuedCallTime(call->CallID, call->QueuedSeconds, call->DestinationUnique);
    if (before == 0) GP_Service<ICallsHost>().RingOnce();
    return true;
}

// The lock covers only the search. The returned pointer is not owned by the caller and is valid
// only until the call is deleted.
TCustomQueueCall* TQueuesList::GetQueuedCall(int32_t callID) {
    std::lock_guard lock(CallsLock);
    return AllQueues->QueueCalls.FindCall(callID);
}

// The queue may be passed directly or as null, in which case the reference is looked up. The
// exceptions thrown inside serve to reach the log in the handler below and do not leave the
// method.
void TQueuesList::DeleteCall(const QString& reference, TQueueObject* queue, int32_t callID) {
    std::lock_guard lock(CallsLock);
    try {
        if (!queue) {
            if (reference.isEmpty())
                throw Exception(
                    "\"TQueuesList.DeleteCall\",\"Call not removed from queue\",\"No queue reference\"");
            queue = Find(reference);
            if (!queue)
                throw Exception(
                    QString(
                        "\"TQueuesList.DeleteCall\",\"Call not removed from queue\",\"Invalid queue: %1\"")
                        .arg(reference));
        }
        TCustomQueueCall* call = queue->QueueCalls.FindCall(callID);
        // Only the queue's own call leaves "All Queues": another queue's call with the same id stays.
        if (call) AllQueues->QueueCalls.Remove(call);
        if (!call)
            throw Exception(
                QString("\"TQueuesList.DeleteCall\",\"Call not removed from queue: %1\",\"Call not "
                        "found in queue\",\"CallID:%2\"")
                    .arg(queue->Reference)
                    .arg(callID));
        // The call is out of both lists before it is deleted. The lines after that use the callID
        // parameter, since the call's own field is gone.
        queue->QueueCalls.Remove(call);
        delete call;
        GP_Service<ICallsWindow>().CancelQueuedCallTime(callID);
        UpdateQueueCaption(queue);
    } catch (...) {
        GP_SessionLogException("TQueuesList.DeleteCall",
                               CaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
}

// Frees the calls without telling the window or updating a caption, for use when the whole queue
// is going away. Taking the last call each time avoids shifting the others in the queue's list.
void TQueuesList::FreeQueueCalls(TQueueObject* queue) {
    std::lock_guard lock(CallsLock);
    while (queue->QueueCalls.Count() > 0) {
        TCustomQueueCall* call = queue->QueueCalls.Items(queue->QueueCalls.Count() - 1);
        queue->QueueCalls.Remove(call);
        AllQueues->QueueCalls.Remove(call);
        delete call;
    }
}

void TQueuesList::UpdateQueueStats(const TICDWallboardQueue& wallboard) {
    std::lock_guard lock(ListLock);
    TQueueObject* queue = Find(wallboard.QueueReference);
    if (!queue) return;
    // Unchanged figures end here, which saves the summing and the repaint.
    if (queue->CallsAbandoned == wallboard.CallsAbandoned &&
        queue->LoggedInOperators == wallboard.LoggedInOperators &&
        queue->AvailableOperators == wallboard.AvailableOperators)
        return;
    queue->CallsAbandoned = wallboard.CallsAbandoned;
    queue->LoggedInOperators = wallboard.LoggedInOperators;
    queue->AvailableOperators = wallboard.AvailableOperators;
    // The total is summed afresh and not adjusted by the difference, so a deleted queue drops out
    // at the next change. Queues with 2, 0 and 5 give 7. AllQueues is not itself in the list, so
    // it is not counted in.
    int32_t abandoned = 0;
    for (int i = 0; i < GetCount(); ++i)
        abandoned += GetItem(i)->CallsAbandoned;
    AllQueues->CallsAbandoned = abandoned;
    if (ListBox && ListBox->Visible()) {
        InvalidateQueueRow(queue);
        InvalidateQueueRow(AllQueues.get());
    }
}

void TQueuesList::RepaintQueue(TQueueObject* queue) {
    if (ListBox && ListBox->Visible()) InvalidateQueueRow(queue);
}

// The caller must have checked that ListBox is set. A queue without a row is passed over.
void TQueuesList::InvalidateQueueRow(const TQueueObject* queue) {
    const int32_t row = ListBox->IndexOfObject(queue);
    if (row >= 0) ListBox->InvalidateRow(row);
}

void TQueuesList::UpdateQueueCaption(TQueueObject* queue) {
    if (!ListBox || ListBox->Count() == 0) return;
    // Only the repaint depends on visibility; the header caption below is updated for a hidden
    // list box too.
    if (ListBox->Visible()) {
        InvalidateQueueRow(queue);
        InvalidateQueueRow(AllQueues.get());
    }
    const int32_t selected = ListBox->ItemIndex();
    if (selected < 0) return;
    TQueueObject* shown = ListBox->ObjectAt(selected);
    QString caption;
    // Only the selected row decides the caption. With queue A selected, a change in B leaves it
    // alone; with AllQueues selected, a change in either updates the count, for example to end in
    // \" (3)\" for three calls.
    if (shown == AllQueues.get())
        caption = strALL_QUEUES_TEXT;
    else if (shown == queue)
        caption = queue->Name + " " + strQUEUE_TEXT;
    else
        return;
    caption += " (" + QString::number(shown->QueueCalls.Count()) + ")";
    ICallsWindow& window = GP_Service<ICallsWindow>();
    const QString current = window.CallListHeaderText(1);
    // The header is written only when the text differs, so repeated updates with the same count
    // leave the window alone.
    if (current != caption) {
        window.SetCallListHeaderText(1, caption);
        const QString section0 = window.CallListHeaderText(0);
        window.SetCallsAreaCaption(section0 + " " + caption);
    }
}

// ---- Service queues, ICD queue entries, colleagues ---------------------------------------------------

TServiceQueueList::TServiceQueueList() {
    SetOwnsObjects(true);
}

TServiceQueueList::~TServiceQueueList() {
    // The service calls are freed here, before the base class frees the service queues.
    ServiceCalls.FreeCalls();
}

TQueueLocationSearchList::~TQueueLocationSearchList() {
    // The index holds the same pointers as the main list, so it is emptied while the entries still
    // exist.
    RRGIndex.Clear();
}

// Files one entry under two keys. Its RRG and Reference must be set beforehand, because they are
// read only at this point.
void TQueueLocationSearchList::AddEntry(TICDQueue* entry) {
    RRGIndex.Add(entry->RRG, entry);
    Add(entry->Reference, entry);
}

void TQueueLocationSearchList::DeleteEntry(int32_t index) {
    TICDQueue* entry = GetItem(index);
    // Searched by pointer and not by RRG, so the right entry goes even if another has the same
    // RRG.
    const int at = RRGIndex.IndexOfObject(entry);
    if (at >= 0) RRGIndex.Delete(at);
    ExtractByIndex(index);
}

// Goes from the RRG to the entry and from there to its position in the main list, the index that
// DeleteEntry expects; -1 when the RRG is unknown.
int32_t TQueueLocationSearchList::IndexByRRG(const QString& text) const {
    const TICDQueue* entry = RRGIndex.Find(text);
    return entry ? IndexOfObject(entry) : -1;
}

TColleague::~TColleague() {
    // Any status other than 4 takes the agent out of the ready lists, and 8 is used for that. It
    // runs in the destructor body, while Queues and AgentRef still exist, and errors are logged
    // because a destructor must not throw.
    GP_CatchLogContinue("TColleague.Destroy", [this] { SetStatus(8); });
}

// Membership is recorded even when there is no queue list yet. The queue's ready list is touched
// only for status 4, and only if the agent is not in it.
void TColleague::AddQueue(const QString& reference) {
    if (!Queues.contains(reference)) Queues.append(reference);
    if (Status != 4 || !G_QueuesList) return;
    if (TQueueObject* queue = G_QueuesList->FindQueue(reference)) {
        if (!queue->ReadyColleagues.contains(AgentRef)) queue->ReadyColleagues.append(AgentRef);
    }
}

// The ready entry is removed whatever the status, since removing an absent reference does nothing.
void TColleague::RemoveQueue(const QString& reference) {
    Queues.removeAll(reference);
    if (!G_QueuesList) return;
    if (TQueueObject* queue = G_QueuesList->FindQueue(reference)) queue->ReadyColleagues.removeAll(AgentRef);
}

// Membership alone is not enough: a colleague who is not ready counts as outside the queue, which
// is what CollectReadyColleagues relies on.
bool TColleague::IsInQueue(const QString& reference) const {
    return Status == 4 && Queues.contains(reference);
}

// The status is stored before the check for the queue list, so a queue added later can still
// collect the agent. References to queues not in the list are skipped.
void TColleague::SetStatus(int32_t status) {
    Status = status;
    if (!G_QueuesList) return;
    for (const QString& reference : Queues) {
        TQueueObject* queue = G_QueuesList->FindQueue(reference);
        if (!queue) continue;
        if (status == 4) {
            if (!queue->ReadyColleagues.contains(AgentRef)) queue->ReadyColleagues.append(AgentRef);
        } else {
            queue->ReadyColleagues.removeAll(AgentRef);
        }
    }
}

namespace {

// What the call model asks of the session's lists: the queues, the queue locations and the park devices
// behind the globals.
class TSessionCallLists final : public ICallModelLists {
public:
    bool IsParkDeviceDN(const QString& dn) override {
        return G_CallParkDeviceList && G_CallParkDeviceList->FindByDN(dn) != nullptr;
    }
    // The pointer is used after the lock is released. It belongs to the queue, whose destructor
    // has calls forget it through ForgetQueueColour.
    TQCallColour* FindQueueColour(const QString& ref) override {
        if (!G_QueuesList) return nullptr;
        std::lock_guard lock(G_QueuesList->ListLock);
        TQueueObject* queue = G_QueuesList->FindQueue(ref);
        return queue ? queue->Colour.get() : nullptr;
    }
    // The phrase is copied while the lock is held. On false the caller's text is left as it was.
    bool QueuePhrase(const QString& ref, bool internal, QString& phrase) override {
        if (!G_QueuesList) return false;
        std::lock_guard lock(G_QueuesList->ListLock);
        const TQueueObject* queue = G_QueuesList->FindQueue(ref);
        if (!queue) return false;
        phrase = internal ? queue->InternalPhrase : queue->ExternalPhrase;
        return true;
    }
    // An unknown reference gives -1, which keeps it apart from an entry whose status is 0.
    int32_t QueueLocationStatus(const QString& ref) override {
        const TICDQueue* entry = G_QueueLocationList ? G_QueueLocationList->Find(ref) : nullptr;
        return entry ? entry->Status : -1;
    }
    void LineCallChanged(TLocalDeviceLine* line) override {
        if (!line) return;
        line->Changed = true;
        line->Repaint();
    }
    std::unique_ptr<TCustomSerialCall> NewSerialCall() override { return std::make_unique<TSerialCall>(); }
};

// A static object, so that the registered address stays valid after
// GP_AttachCallModelToSessionLists returns. It has no data of its own and reads the globals at
// each call, so it can be registered before the lists exist.
TSessionCallLists GSessionCallLists;

} // namespace

bool GP_AttachCallModelToSessionLists() {
    return GP_RegisterServiceIfAbsent<ICallModelLists>(&GSessionCallLists);
}

void GP_DetachCallModelFromSessionLists() {
    GP_UnregisterService<ICallModelLists>(&GSessionCallLists);
}
