#include "session/download/LogonDownloadStubs.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "ct_client/BatchProcessing.h"
#include "platform/Messages.h"
#include "session/base/RuntimeEventsThread.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"

#include <memory>

namespace {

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

void OnMain(const std::function<void()>& fn) {
    if (fn) platform::Synchronize(fn);
}

void RegisterStubHandlers(TLogonDownloadStubHooks hooks, TLogonDownload* download) {
    auto shared = std::make_shared<TLogonDownloadStubHooks>(std::move(hooks));
    for (TRuntimeEventType kind : kHolderKinds) {
        GP_RegisterRuntimeEventHandler(kind, [shared, kind](TRuntimeEventsThread&, TRuntimeEventItem& item) {
            GP_CatchLogContinue("TRuntimeEventsThread.ProcessLogonDownloadHolder", [&] {
                const auto* holder = dynamic_cast<const THolder*>(item.Data.get());
                if (shared->OnHolder)
                    shared->OnHolder(kind, holder ? holder->Count() : 0, !platform::IsMainThread());
                item.Data.reset();
                GP_CountProcessedHolder(kind, item.Param, shared->MakeAgentReadyAfterLogin,
                                        shared->CreateSearchThread);
            });
        });
    }
    GP_RegisterRuntimeEventHandler(retStartLogonDownload,
                                   [download](TRuntimeEventsThread&, TRuntimeEventItem&) {
                                       if (download) download->StartLogonDownload();
                                   });
}

} // namespace

void GP_CountProcessedHolder(TRuntimeEventType kind, int32_t param,
                             const std::function<void()>& makeAgentReady,
                             const std::function<void()>& createSearchThread) {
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
        OnMain(createSearchThread);
        OnMain(makeAgentReady);
        break;
    case retResourceGroupDetails:
        // A vital kind too: when it is the last one processed, the agent is made ready here.
        bp->ResourceGroupsBatch()->DecOutstanding();
        OnMain(makeAgentReady);
        break;
    case retContactPropertyDetails:
        bp->ContactPropertiesBatch()->DecOutstanding();
        OnMain(createSearchThread);
        break;
    case retUserPreferencesReq:
        if (param == 1) bp->UserPreferencesBatch()->DecOutstanding();
        break;
    default:
        break;
    }
}

void GP_RegisterLogonDownloadStubHandlers(TLogonDownload* download) {
    TLogonDownloadStubHooks targets;
    if (download)
        targets.MakeAgentReadyAfterLogin = [download] { download->Host().MakeAgentReadyAfterLogin(); };
    targets.OnHolder = [](TRuntimeEventType kind, size_t records, bool onRuntimeThread) {
        GP_Service<IHolderObserver>().OnHolder(kind, records, onRuntimeThread);
    };
    RegisterStubHandlers(std::move(targets), download);
}

void GP_RegisterLogonDownloadStubHandlers(TLogonDownloadStubHooks hooks, TLogonDownload* download) {
    RegisterStubHandlers(std::move(hooks), download);
}
