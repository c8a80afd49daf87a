#pragma once
// The runtime events thread's handlers of the logon download's holders for the directory (contacts with
// their numbers, notes, items and properties; the directory groups, their numbers and allocations, which
// make the contacts searchable in the operator's own directory and the call filters), the devices, the paging
// and SMS catalogue, the SMS vendors, the speed dials, the important-note keywords, the queues, the resource
// groups, the external sources, the preferences, the download's status panels and the administrator
// message. Each handler walks its holder from the last record to the first, applies each record once and
// frees it (or keeps it where the model keeps the record itself); whatever the walk leaves — after a
// failure, or when the thread is terminated — goes with the holder. A vital kind is then counted on its
// download tracker as the stand-in handlers count it.
//
// The handlers run on the thread the runtime events table gives their kind; the Process methods may also
// be called directly (tests), with a null thread.

#include "ct_client/CallHandlingRecords.h"
#include "session/processing/DownloadedLists.h"
#include "session/processing/ProcessingServices.h"
#include "session/threads/RuntimeEventList.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class IContactIndex;
class TCallFilter;
class TCustomContactRepository;
class TDirectoryGroupAlloc;
class TICDDirectoryGroupAllocation;
class TICDDirectoryGroupDetails;
class TICDDirectoryGroupNumber;
class TInfoDetails;
class TLogonDownload;
class TRuntimeEventsThread;
class TQueueObject;
class TICDDefaultDetails;

// A queue's auto-connect time in milliseconds from the record's value: above 1000 reduced by 1000, 0 the
// system default (10000 without a defaults record), at most 60000.
int32_t GP_QueueAutoConnectTime(int32_t recordValue, const TICDDefaultDetails* defaults);
// The session's shortest auto-connect time after a queue with that time: the queue's when it was 0, or
// when the queue's is positive and smaller.
int32_t GP_ShortestAutoConnectTime(int32_t shortest, int32_t queueTime);

// The flag letter a notes text starts with ("{r}" gives R), removed from the text with the blanks around
// it; null when the text has none.
QChar GP_StripFlag(QString& text);
// The colour letter of a contact's notes: the absent message's flag, else the notes' flag, when it is one
// of the colour letters; both flags are removed from their texts all the same. Null when none.
QChar GP_StripColourFlag(TInfoDetails& info);

class TDownloadProcessing {
public:
    // host stays the caller's and must outlive the object; null: the absent form. Registers the handlers
    // of its kinds with the runtime events thread.
    TDownloadProcessing(IDownloadProcessingHost* host, TDownloadedLists& lists);
    // Unregisters them, waiting for a handler that runs.
    ~TDownloadProcessing();
    TDownloadProcessing(const TDownloadProcessing&) = delete;
    TDownloadProcessing& operator=(const TDownloadProcessing&) = delete;

    // The kinds it handles.
    static bool Handles(TRuntimeEventType kind);
    // One event of such a kind: the holder processed and freed, then counted on its tracker.
    void ProcessEvent(TRuntimeEventsThread* thread, TRuntimeEventItem& item);

    // The handlers, each consuming its holder (null: nothing).
    void ProcessContactDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessContactNumbers(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessContactInfo(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessContactItemDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessContactProperties(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessPresenceStatus(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessContactStatus(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessDirGroup(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessDirGroupNo(TRuntimeEventsThread* thread, TObject* holder);
    // Operator allocations first, then the call filters', each in the holder's order.
    void ProcessDirGroupAlloc(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessHuntDevices(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessDirRegions(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessPageMessageHdrs(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessPageMessageItms(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessSMSVendor(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessSpeedDials(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessImportantNotes(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessQueueDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessQueueFilterItems(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessQueueOverflows(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessQueueSkills(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessRRGDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessResourceGroupsDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessExtSourceDetails(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessExtSourceMapping(TRuntimeEventsThread* thread, TObject* holder);
    // param 1: the preference download step (counted on its tracker); 0: the records received since login.
    void ProcessUserPreferences(TRuntimeEventsThread* thread, TObject* holder, int32_t param);
    void ProcessUserPreferencesAmd(TRuntimeEventsThread* thread, TObject* holder);
    void ProcessExtStatusPanel();
    void ProcessDownloadCompleteStatusPanel(TRuntimeEventsThread* thread);
    void ProcessStatusPanelRemoveStatus();
    void ProcessCMATextScreen();

    TDownloadedLists& Lists() { return FLists; }
    IDownloadProcessingHost& Host() { return *FHost; }
    // A holder is being applied (on any thread): the lists must not change under it.
    bool Applying() const { return FApplying.load() > 0; }
    // Runs fn with the lists to itself: at once when no holder is being applied and nothing put off before
    // it waits, else queued on the main thread behind what waits, in the order given. Main thread.
    void WhenIdle(std::function<void()> fn);
    // Empties the lists (logout, loss of the connection) once no holder is being applied; on the main
    // thread, which goes on processing its events meanwhile, so that a handler waiting for it finishes.
    void ClearLists();

private:
    // Rows to file in each index, in their order; filed in one go per index (one sort per list).
    class TIndexBatch {
    public:
        void Add(IContactIndex* index, TCustomContactRepository* row);
        // Files them; a filed row with an assistant or alternates has them shown.
        void Flush();
        // Forgets them unfiled (their rows have gone).
        void Discard() { FRows.clear(); }

    private:
        std::vector<std::pair<IContactIndex*, std::vector<TCustomContactRepository*>>> FRows;
    };
    void ProcessPageGroup(const TICDDirectoryGroupDetails& record);
    void CreateDirGroupAllocObjects(const TICDDirectoryGroupAllocation& record);
    // Applies the allocation to the numbers of its group; only to that contact's when one is named.
    void DoDirGroupAllocProcessing(TDirectoryGroupAlloc* alloc, TIndexBatch& batch,
                                   const QString& onlyContactRef = QString());
    void CreateDisplayObjects(TICDDirectoryGroupNumber* number, TCustomContactRepository* row,
                              TCallFilter* filter, TIndexBatch& batch);
    void ApplyPreQOrVoiceMailDevice(const TICDHuntDeviceDetails& record, bool voiceMail);
    void ApplyParkDevice(const TICDHuntDeviceDetails& record);
    void ApplySpeedDial(std::unique_ptr<TICDSpeedDials> record, int32_t sortColumn);
    QString DefaultResourceGroupRef();

    IDownloadProcessingHost* FHost;
    TDownloadedLists& FLists;
    // Held while a holder is applied, and while the lists are emptied.
    std::recursive_mutex FBusy;
    std::atomic<int> FApplying{0};
    // How often the lists were emptied: a walk that lets events run stops when a logout empties them.
    std::atomic<uint64_t> FClears{0};
    // Runs what WhenIdle put off, oldest first, while no holder is being applied; tries again shortly
    // when one is.
    void RunPutOff();
    // The context of the work WhenIdle puts off, and that work in its order; main thread.
    QObject FIdleContext;
    std::deque<std::function<void()>> FPutOff;
    bool FRetryPending = false;
};
