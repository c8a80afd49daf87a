/*
 * Owns the two device lists, publishes them through the globals and a service, and feeds device
 * snapshots into the devices. An event from the runtime events thread reaches
 * ProcessDeviceSnapShot, whose transaction goes to ApplyTransaction; that hands its snapshots one
 * at a time to ApplySnapShot, which finds the device by DDID. Devices are looked up through the
 * global, not the member, so a snapshot has no effect while the global is null.
 */
#include "presence/BLFLists.h"

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/SnapShotTransaction.h"

TBLFLists::TBLFLists()
    : FStaticDevices(std::make_unique<TStaticBLFDeviceList>()),
      FHuntDevices(std::make_unique<THuntDevicesList>()) {
    G_StaticDeviceBLFList = FStaticDevices.get();
    G_HuntDevicesList = FHuntDevices.get();
    GP_RegisterService<IBLFListsLink>(this);
    GP_RegisterRuntimeEventHandler(retCallDeviceSnapShot, &TBLFLists::ProcessDeviceSnapShot);
}

TBLFLists::~TBLFLists() {
    // The handler and the service go first, so no snapshot is routed to lists that are being
    // emptied.
    GP_RegisterRuntimeEventHandler(retCallDeviceSnapShot, nullptr);
    GP_UnregisterService<IBLFListsLink>(this);
    GP_CatchLogContinue("TBLFLists.Destroy", [&] { Clear(); });
    // A global is reset only while it still points at this object's list; one that has since been
    // pointed elsewhere is left alone.
    if (G_StaticDeviceBLFList == FStaticDevices.get()) G_StaticDeviceBLFList = nullptr;
    if (G_HuntDevicesList == FHuntDevices.get()) G_HuntDevicesList = nullptr;
}

IStaticBLFDeviceList* TBLFLists::StaticBLFList() {
    return G_StaticDeviceBLFList;
}

THuntDevicesList* TBLFLists::HuntDeviceList() {
    return G_HuntDevicesList;
}

void TBLFLists::Clear() {
    // The devices first: each unlinks itself from its hunt device.
    FStaticDevices->Clear();
    FHuntDevices->Clear();
}

bool TBLFLists::ApplySnapShot(const TObject& snapshot) {
    if (!G_StaticDeviceBLFList) return false;
    if (const auto* call = dynamic_cast<const TCallDeviceSnapShot*>(&snapshot)) {
        TBLFDevice* blf = G_StaticDeviceBLFList->FindByDDID(call->DDID);
        if (blf) blf->UpdateCallStatus(false, call);
        return blf != nullptr;
    }
    if (const auto* message = dynamic_cast<const TMessageDeviceSnapShot*>(&snapshot)) {
        TBLFDevice* blf = G_StaticDeviceBLFList->FindByDDID(message->DDID);
        if (blf) blf->UpdateMsgStatus(false, message);
        return blf != nullptr;
    }
    return false;
}

void TBLFLists::ApplyTransaction(TSnapShotTransaction& transaction, const TRuntimeEventsThread* thread,
                                 uint64_t pauseMs) {
    auto& snapshots = transaction.Snapshots;
    while (!snapshots.empty() && !(thread && thread->Terminated())) {
        std::unique_ptr<TObject> snapshot = std::move(snapshots.back());
        snapshots.pop_back();
        // Looked up afresh each time: the pause below may have run a logout that cleared the lists.
        if (snapshot) ApplySnapShot(*snapshot);
        // Freed before the pause, so nothing of this snapshot is held while other events run.
        snapshot.reset();
        // The condition never holds, so only the time ends the wait. No pause follows the last
        // snapshot: three snapshots at 10 ms make two pauses.
        if (pauseMs > 0 && !snapshots.empty()) platform::pumpUntil([] { return false; }, pauseMs);
    }
}

void TBLFLists::ProcessDeviceSnapShot(TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessDeviceSnapShot", [&] {
        if (auto* transaction = dynamic_cast<TSnapShotTransaction*>(item.Data.get()))
            ApplyTransaction(*transaction, &thread, kSnapShotPauseMs);
    });
    // Stands after the guarded block, so the transaction and whatever snapshots it still holds are
    // freed on every outcome.
    item.Data.reset();
}
