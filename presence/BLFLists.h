#pragma once
// The busy lamp field's share of the console: the static device list and the hunt device list (the
// globals point at them while this lives), the session's way to them for device snapshots, and the
// application of the device snapshot transactions that the runtime events thread collects. Made by the
// main window at start-up and freed at shut-down; main thread.

#include "presence/StaticBLFDeviceList.h"
#include "session/links/BLFListsLink.h"

#include <cstdint>
#include <memory>

class TRuntimeEventItem;
class TRuntimeEventsThread;
class TSnapShotTransaction;

class TBLFLists final : public IBLFListsLink {
public:
    // The lists made, the globals pointed at them, the lists registered as the session's lamp lists and
    // the transaction handler registered.
    TBLFLists();
    ~TBLFLists();
    TBLFLists(const TBLFLists&) = delete;
    TBLFLists& operator=(const TBLFLists&) = delete;

    // The lists the globals point at (the agent events' way to them).
    IStaticBLFDeviceList* StaticBLFList() override;
    THuntDevicesList* HuntDeviceList() override;

    TStaticBLFDeviceList& StaticDevices() const { return *FStaticDevices; }
    THuntDevicesList& HuntDevices() const { return *FHuntDevices; }
    // At logout: every device and hunt device freed.
    void Clear();

    // Applies a transaction's snapshots to the static devices, the last received first: a call snapshot
    // to its device's calls, a message snapshot to its page messages; a snapshot of an unknown device is
    // dropped. Between two the main thread processes its events for pauseMs (never when 0), and a
    // terminated thread stops the run. The transaction frees what is left.
    static void ApplyTransaction(TSnapShotTransaction& transaction, const TRuntimeEventsThread* thread,
                                 uint64_t pauseMs);
    // Applies one snapshot; false when no device has its DDID.
    static bool ApplySnapShot(const TObject& snapshot);

    // The pause between two snapshots of a transaction.
    static constexpr uint64_t kSnapShotPauseMs = 10;

private:
    static void ProcessDeviceSnapShot(TRuntimeEventsThread& thread, TRuntimeEventItem& item);

    std::unique_ptr<TStaticBLFDeviceList> FStaticDevices;
    std::unique_ptr<THuntDevicesList> FHuntDevices;
};
