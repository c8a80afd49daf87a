/*
 * Routes runtime events that carry downloaded records to the Process method for their kind and
 * keeps other work off the lists meanwhile. The constructor registers the handlers; an event then
 * passes through ProcessEvent, which applies and frees its holder under FBusy and counts it after
 * unlocking. WhenIdle and ClearLists are the main thread's way to the same lists: the first queues
 * its work while a holder is being applied, the second pumps events until it gets the lock.
 * FApplying backs up FBusy because a recursive mutex does not stop its own thread.
 */
#include "session/processing/DownloadProcessing.h"

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/DownloadServices.h"
#include "session/download/LogonDownloadStubs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Stands in for a null host, so FHost can be dereferenced without a test.
IDownloadProcessingHost::TAbsent GNoProcessingHost;
constexpr uint64_t kClearWaitMs = 30000;
constexpr int kIdleRetryMs = 10;

// Drives registration, unregistration and Handles. A kind added here also needs a case in
// ProcessEvent, or its holder is freed and counted without being applied. Keep the array size in
// step: too small does not compile, too large leaves zero-valued kinds that would be registered as
// well.
const std::array<TRuntimeEventType, 32> kProcessedKinds = {
    retContactDetails,
    retContactNumbers,
    retContactInfo,
    retContactItemDetails,
    retContactPropertyDetails,
    retContactPropertyAmdDetails,
    retDirGroup,
    retDirGroupNo,
    retDirGroupAlloc,
    retParkDevices,
    retDirRegionDetails,
    retPageMessageHdrDetails,
    retPageMessageItmDetails,
    retSMSVendorDetails,
    retSpeedDials,
    retImportantNotes,
    retQueueDetails,
    retQFilterItemDetails,
    retQOverflowDetails,
    retQueueSkills,
    retRRGDetails,
    retResourceGroupDetails,
    retExtSourceDetails,
    retExtSourceMapping,
    retUserPreferencesReq,
    retUserPreferencesAuto,
    retUserPreferencesAmd,
    retExtStatusPanel,
    retDownLoadCompleteStatusPanel,
    retStatusPanelRemoveStatus,
    retPresenceStatus,
    retContactStatus,
};

} // namespace

TDownloadProcessing::TDownloadProcessing(IDownloadProcessingHost* host, TDownloadedLists& lists)
    : FHost(host ? host : &GNoProcessingHost), FLists(lists) {
    for (TRuntimeEventType kind : kProcessedKinds)
        GP_RegisterRuntimeEventHandler(kind, [this](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
            ProcessEvent(&thread, item);
        });
    // Kept out of the table because it bypasses ProcessEvent: this route takes no lock, leaves
    // FApplying alone and counts nothing.
    GP_RegisterRuntimeEventHandler(
        retCMATextScreen, [this](TRuntimeEventsThread&, TRuntimeEventItem&) { ProcessCMATextScreen(); });
}

// The registered lambdas capture this, so each one has to be replaced before the members go.
TDownloadProcessing::~TDownloadProcessing() {
    for (TRuntimeEventType kind : kProcessedKinds)
        GP_RegisterRuntimeEventHandler(kind, nullptr);
    GP_RegisterRuntimeEventHandler(retCMATextScreen, nullptr);
}

bool TDownloadProcessing::Handles(TRuntimeEventType kind) {
    return kind == retCMATextScreen ||
           std::find(kProcessedKinds.begin(), kProcessedKinds.end(), kind) != kProcessedKinds.end();
}

void TDownloadProcessing::ProcessEvent(TRuntimeEventsThread* thread, TRuntimeEventItem& item) {
    const auto kind = static_cast<TRuntimeEventType>(item.EventType);
    std::unique_lock busy(FBusy);
    // Raised besides the lock so that code running on this same thread, where try_lock on FBusy
    // would succeed, can still tell that a walk is under way.
    ++FApplying;
    // The holder is taken from the event first: whatever happens below, it is freed once, here.
    std::unique_ptr<TObject> data = std::move(item.Data);
    // Reported before the switch, while the holder still has its full count. A null or other
    // object fails the cast and is not reported.
    if (const auto* holder = dynamic_cast<const THolder*>(data.get()))
        if (IHolderObserver* observer = GP_FindService<IHolderObserver>())
            observer->OnHolder(kind, holder->Count(), !platform::IsMainThread());
    // Only borrowed by the handlers: data goes on owning the holder.
    TObject* records = data.get();
    switch (kind) {
    case retContactDetails:
        ProcessContactDetails(thread, records);
        break;
    case retContactNumbers:
        ProcessContactNumbers(thread, records);
        break;
    case retContactInfo:
        ProcessContactInfo(thread, records);
        break;
    case retContactItemDetails:
        ProcessContactItemDetails(thread, records);
        break;
    case retContactPropertyDetails:
    case retContactPropertyAmdDetails:
        ProcessContactProperties(thread, records);
        break;
    case retPresenceStatus:
        ProcessPresenceStatus(thread, records);
        break;
    case retContactStatus:
        ProcessContactStatus(thread, records);
        break;
    case retDirGroup:
        ProcessDirGroup(thread, records);
        break;
    case retDirGroupNo:
        ProcessDirGroupNo(thread, records);
        break;
    case retDirGroupAlloc:
        ProcessDirGroupAlloc(thread, records);
        break;
    case retParkDevices:
        ProcessHuntDevices(thread, records);
        break;
    case retDirRegionDetails:
        ProcessDirRegions(thread, records);
        break;
    case retPageMessageHdrDetails:
        ProcessPageMessageHdrs(thread, records);
        break;
    case retPageMessageItmDetails:
        ProcessPageMessageItms(thread, records);
        break;
    case retSMSVendorDetails:
        ProcessSMSVendor(thread, records);
        break;
    case retSpeedDials:
        ProcessSpeedDials(thread, records);
        break;
    case retImportantNotes:
        ProcessImportantNotes(thread, records);
        break;
    case retQueueDetails:
        ProcessQueueDetails(thread, records);
        break;
    case retQFilterItemDetails:
        ProcessQueueFilterItems(thread, records);
        break;
    case retQOverflowDetails:
        ProcessQueueOverflows(thread, records);
        break;
    case retQueueSkills:
        ProcessQueueSkills(thread, records);
        break;
    case retRRGDetails:
        ProcessRRGDetails(thread, records);
        break;
    case retResourceGroupDetails:
        ProcessResourceGroupsDetails(thread, records);
        break;
    case retExtSourceDetails:
        ProcessExtSourceDetails(thread, records);
        break;
    case retExtSourceMapping:
        ProcessExtSourceMapping(thread, records);
        break;
    case retUserPreferencesReq:
    case retUserPreferencesAuto:
        ProcessUserPreferences(thread, records, item.Param);
        break;
    case retUserPreferencesAmd:
        ProcessUserPreferencesAmd(thread, records);
        break;
    case retExtStatusPanel:
        ProcessExtStatusPanel();
        break;
    case retDownLoadCompleteStatusPanel:
        ProcessDownloadCompleteStatusPanel(thread);
        break;
    case retStatusPanelRemoveStatus:
        ProcessStatusPanelRemoveStatus();
        break;
    case retCMATextScreen:
        ProcessCMATextScreen();
        break;
    // An unlisted kind still goes through the freeing and counting below.
    default:
        break;
    }
    // Records the walk left behind are destroyed while the lists are still locked and before
    // Applying can turn false.
    data.reset();
    --FApplying;
    busy.unlock();
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessLogonDownloadHolder", [&] {
        IDownloadProcessingHost* host = FHost;
        // Runs after the unlock, so the host's callback does not hold up other users of the lists.
        // The callback captures the host pointer rather than this.
        GP_CountProcessedHolder(kind, item.Param, [host] { host->MakeAgentReadyAfterLogin(); });
    });
}

void TDownloadProcessing::WhenIdle(std::function<void()> fn) {
    if (!fn) return;
    // Never waits for the lock: a holder applied on the runtime events thread may need the main thread.
    // Changes keep their order: one that comes while others wait goes behind them.
    if (FPutOff.empty() && !Applying()) {
        std::unique_lock busy(FBusy, std::try_to_lock);
        if (busy.owns_lock()) {
            // Runs with FBusy held; a nested WhenIdle call from fn gets the lock again and runs
            // its own work at once.
            fn();
            return;
        }
    }
    // Queued first and tried straight away, so work is not delayed by a timer if the holder has
    // finished in the meantime.
    FPutOff.push_back(std::move(fn));
    RunPutOff();
}

void TDownloadProcessing::RunPutOff() {
    while (!FPutOff.empty()) {
        // Taken anew for each entry, which gives a waiting holder a chance to get in between two
        // of them.
        std::unique_lock busy(FBusy, std::defer_lock);
        if (Applying() || !busy.try_lock()) {
            // Tried again shortly, on the processing's own context object so that nothing runs after it
            // has gone.
            if (!FRetryPending) {
                FRetryPending = true;
                QTimer::singleShot(kIdleRetryMs, &FIdleContext, [this] {
                    // Cleared first, so that RunPutOff can arm the next retry if a holder is still
                    // being applied.
                    FRetryPending = false;
                    RunPutOff();
                });
            }
            return;
        }
        // Taken off the queue before it is called, so a nested RunPutOff cannot run the same entry
        // twice.
        std::function<void()> fn = std::move(FPutOff.front());
        FPutOff.pop_front();
        fn();
    }
}

void TDownloadProcessing::ClearLists() {
    GP_CatchLogContinue("TDownloadProcessing.ClearLists", [&] {
        std::unique_lock busy(FBusy, std::defer_lock);
        // The successful try_lock leaves busy owning the mutex through the clear below. The
        // condition must not be evaluated again after returning true, since unique_lock throws
        // when it already owns its mutex. Called from within a walk on this thread, it succeeds at
        // once because FBusy is recursive.
        if (!platform::pumpUntil([&] { return busy.try_lock(); }, kClearWaitMs)) {
            GP_SessionTrace(
                {QStringLiteral("TDownloadProcessing.ClearLists"),
                 QStringLiteral("A holder is still being applied; the lists are left as they are")});
            return;
        }
        // Raised under the lock together with the clear, so a walk that let this call in can
        // compare the count with its earlier value and stop before touching rows that have gone.
        ++FClears;
        FLists.Clear();
    });
}
