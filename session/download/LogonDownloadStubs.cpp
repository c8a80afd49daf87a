/*
 * Stands in for the handlers of the downloaded record holders on the runtime event queue. One
 * shared handler per kind reports the holder to an observer if one is registered, frees its data,
 * then takes it off the outstanding count of its batch. For the kinds that the login waits on, it
 * then runs the host's agent-ready step on the main thread. The start event of the download is
 * handled here too and leads into the chain itself.
 */
#include "session/download/LogonDownloadStubs.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "ct_client/BatchProcessing.h"
#include "platform/Messages.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/links/DirectoryLink.h"
#include "session/threads/RuntimeEventsThread.h"

#include <functional>
#include <memory>

namespace {

// A kind with a case in GP_CountProcessedHolder must also be listed here, or this handler never
// lowers its batch's count. Kinds without a case are only observed and freed.
const TRuntimeEventType kHolderKinds[] = {
    retContactDetails,
    retContactNumbers,
    retContactInfo,
    retDirGroup,
    retDirGroupNo,
    retParkDevices,
    retPresenceStatus,
    retContactStatus,
    retContactItemDetails,
    retContactPropertyDetails,
    retContactPropertyAmdDetails,
    retQFilterItemDetails,
    retQueueDetails,
    retQueueSkills,
    retQOverflowDetails,
    retSpeedDials,
    retImportantNotes,
    retExtSourceDetails,
    retExtSourceMapping,
    retPageMessageHdrDetails,
    retPageMessageItmDetails,
    retDirRegionDetails,
    retSMSVendorDetails,
    retUserPreferencesReq,
    retUserPreferencesAuto,
    retUserPreferencesAmd,
    retDirGroupAlloc,
    retRRGDetails,
    retResourceGroupDetails,
    retExtStatusPanel,
    retDownLoadCompleteStatusPanel,
};

// An empty function is skipped, which is how a registration without a download does its counting
// but readies no agent.
void OnMain(const std::function<void()>& fn) {
    if (fn) platform::Synchronize(fn);
}

// Only a registered directory makes a search thread; without one nothing waits for the main thread.
void CreateSearchThreadOnMain() {
    if (GP_FindService<IDirectoryLink>())
        platform::Synchronize([] { GP_Service<IDirectoryLink>().CreateSearchThread(); });
}

} // namespace

// The count is lowered before any follow-up step, so a check made in that step already sees this
// holder as processed. Without batch processing, neither the count nor the follow-up happens.
void GP_CountProcessedHolder(TRuntimeEventType kind, int32_t param,
                             const std::function<void()>& makeAgentReady) {
    TBatchProcessing* bp = G_BatchProcessing;
    if (!bp) return;
    switch (kind) {
    case retParkDevices:
        bp->HuntDevicesBatch()->DecOutstanding();
        OnMain(makeAgentReady);
        break;
    case retQFilterItemDetails:
        bp->FilterItemsBatch()->DecOutstanding();
        OnMain(makeAgentReady);
        break;
    case retDirGroupAlloc:
        bp->DirGroupAllocationsBatch()->DecOutstanding();
        CreateSearchThreadOnMain();
        OnMain(makeAgentReady);
        break;
    case retResourceGroupDetails:
        // A vital kind too: when it is the last one processed, the agent is made ready here.
        bp->ResourceGroupsBatch()->DecOutstanding();
        OnMain(makeAgentReady);
        break;
    case retContactPropertyDetails:
        bp->ContactPropertiesBatch()->DecOutstanding();
        CreateSearchThreadOnMain();
        break;
    case retUserPreferencesReq:
        // Only param 1 counts against the batch; an event of this kind with param 0, for example,
        // leaves the count as it was.
        if (param == 1) bp->UserPreferencesBatch()->DecOutstanding();
        break;
    default:
        break;
    }
}

// The handlers keep the bare download pointer, so it must outlive their last event; null is
// allowed.
void GP_RegisterLogonDownloadStubHandlers(TLogonDownload* download) {
    std::function<void()> makeAgentReady;
    if (download) makeAgentReady = [download] { download->Host().MakeAgentReadyAfterLogin(); };
    for (TRuntimeEventType kind : kHolderKinds) {
        GP_RegisterRuntimeEventHandler(
            kind, [makeAgentReady, kind](TRuntimeEventsThread&, TRuntimeEventItem& item) {
                GP_CatchLogContinue("TRuntimeEventsThread.ProcessLogonDownloadHolder", [&] {
                    // Data that is missing or not a THolder is reported with a count of 0 and
                    // still goes through the counting below.
                    const auto* holder = dynamic_cast<const THolder*>(item.Data.get());
                    if (IHolderObserver* observer = GP_FindService<IHolderObserver>())
                        observer->OnHolder(kind, holder ? holder->Count() : 0, !platform::IsMainThread());
                    // The holder pointer is dead from here on, so the observer has to read its
                    // count first.
                    item.Data.reset();
                    GP_CountProcessedHolder(kind, item.Param, makeAgentReady);
                });
            });
    }
    GP_RegisterRuntimeEventHandler(retStartLogonDownload,
                                   [download](TRuntimeEventsThread&, TRuntimeEventItem&) {
                                       if (download) download->StartLogonDownload();
                                   });
}
