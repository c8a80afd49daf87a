/*
 * Answers the session code's calls to these links in three ways. Where a std::function exists and
 * is set, it replaces the link's TAbsent behaviour and does not run beside it. Most methods
 * without a function pass straight to the TAbsent object held in the fake. A few work on plain
 * public data instead: presence refreshes are counted, group pickups are logged and answered with
 * a preset result, directory groups are kept, and the BLF fake returns two preset pointers. That
 * data is not reset by the fakes, so a test that reuses one clears it between steps.
 */
#pragma once
// Stand-ins for the links to the later subsystems (presence, voice, CTI, directory, call handling). Each
// answer a test needs is a public member it sets; unset, and for every other method, the fake answers as
// the link's absent form. Register one with TScopedService for the test's length.

#include "session/links/BLFListsLink.h"
#include "session/links/CTILink.h"
#include "session/links/CallHandlingLink.h"
#include "session/links/DirectoryLink.h"
#include "session/links/PresenceLink.h"
#include "session/links/VoiceLink.h"

#include <QStringList>

#include <functional>

namespace sessiontest {

class FakePresenceLink final : public IPresenceLink {
public:
    // The pointer is passed through as it is; the test owns the server info and keeps it alive
    // while the code may read it.
    std::function<TServerIPInfo*()> PresenceServerInfoFn;
    std::function<int32_t()> PresenceServerKeepAliveFn;
    std::function<void(int32_t seconds)> StatusUpdateTimeChangeFn;
    std::function<void()> InitialisePresenceFn;
    // Goes up by one per StatusUpdatePresenceRefresh call. It is a plain integer, so read it on
    // the thread that makes the calls or after that thread is done.
    int32_t PresenceRefreshes = 0;

    void InitialisePresence() override {
        if (InitialisePresenceFn)
            InitialisePresenceFn();
        else
            FAbsent.InitialisePresence();
    }
    // The flag is not remembered in this fake and there is no function to observe it.
    void SetPresenceEnabled(bool enabled) override { FAbsent.SetPresenceEnabled(enabled); }
    TServerIPInfo* PresenceServerInfo() override {
        return PresenceServerInfoFn ? PresenceServerInfoFn() : FAbsent.PresenceServerInfo();
    }
    int32_t PresenceServerKeepAlive() override {
        return PresenceServerKeepAliveFn ? PresenceServerKeepAliveFn() : FAbsent.PresenceServerKeepAlive();
    }
    void PresenceServerConnectionLost() override { FAbsent.PresenceServerConnectionLost(); }
    void StatusUpdateTimeChange(int32_t seconds) override {
        if (StatusUpdateTimeChangeFn)
            StatusUpdateTimeChangeFn(seconds);
        else
            FAbsent.StatusUpdateTimeChange(seconds);
    }
    // Counted here and not passed to FAbsent, so the number is the only trace of the call.
    void StatusUpdatePresenceRefresh() override { ++PresenceRefreshes; }
    // Does nothing and leaves no trace: a test cannot see a stop request through this fake.
    void StatusUpdateRequestStop() override {}
    // Has no function to steer it, and setting PresenceServerInfoFn or InitialisePresenceFn does
    // not alter the answer.
    bool PresenceAllowedAndEnabled() override { return FAbsent.PresenceAllowedAndEnabled(); }

private:
    IPresenceLink::TAbsent FAbsent;
};

// Returns the two pointers as they are at the time of the call, so a test can swap a list between
// calls. Both start as null, the fake frees neither, and the lists have to outlive their use by
// the code.
class FakeBLFListsLink final : public IBLFListsLink {
public:
    IStaticBLFDeviceList* StaticList = nullptr;
    THuntDevicesList* Hunts = nullptr;

    IStaticBLFDeviceList* StaticBLFList() override { return StaticList; }
    THuntDevicesList* HuntDeviceList() override { return Hunts; }
};

class FakeVoiceLink final : public IVoiceLink {
public:
    // The record comes by reference; a function that keeps it for a later check must copy it.
    // Unset, the record is dropped here, as this fake has no TAbsent object.
    std::function<void(const TServiceStatus& record)> ProcessVoiceServerStatusFn;

    void ProcessVoiceServerStatus(const TServiceStatus& record) override {
        if (ProcessVoiceServerStatusFn) ProcessVoiceServerStatusFn(record);
    }
};

class FakeCTILink final : public ICTILink {
public:
    // Steers CTIAllowMonitorResources alone. CTIAllowMonitorDevices takes the same arguments but
    // goes to FAbsent whatever is set here.
    std::function<bool(const QString& number, int32_t level)> CTIAllowMonitorResourcesFn;
    std::function<bool()> CTIServerExistsFn;
    std::function<bool()> CTIServerConnectedFn;
    // The caller's transaction variable is passed by reference, so the function can write it as
    // well as return a result. If it does not write it, the caller's old value stays.
    std::function<int32_t(int32_t& transaction)> CTIKeepAliveRequestFn;
    std::function<void(int32_t seconds)> CTITimeChangeDetectedFn;

    bool CTIAllowMonitorResources(const QString& number, int32_t level) override {
        return CTIAllowMonitorResourcesFn ? CTIAllowMonitorResourcesFn(number, level)
                                          : FAbsent.CTIAllowMonitorResources(number, level);
    }
    bool CTIAllowMonitorDevices(const QString& number, int32_t level) override {
        return FAbsent.CTIAllowMonitorDevices(number, level);
    }
    bool CTIServerExists() override {
        return CTIServerExistsFn ? CTIServerExistsFn() : FAbsent.CTIServerExists();
    }
    bool CTIServerConnected() override {
        return CTIServerConnectedFn ? CTIServerConnectedFn() : FAbsent.CTIServerConnected();
    }
    int32_t CTIKeepAliveRequest(int32_t& transaction) override {
        return CTIKeepAliveRequestFn ? CTIKeepAliveRequestFn(transaction)
                                     : FAbsent.CTIKeepAliveRequest(transaction);
    }
    void CTIRequestDriverDetails() override { FAbsent.CTIRequestDriverDetails(); }
    void CTITimeChangeDetected(int32_t seconds) override {
        if (CTITimeChangeDetectedFn)
            CTITimeChangeDetectedFn(seconds);
        else
            FAbsent.CTITimeChangeDetected(seconds);
    }
    void CTIRefreshCFwdDevices() override { FAbsent.CTIRefreshCFwdDevices(); }
    // The pickups asked of the link ("DDID/DN/CallID"), answered with PickupResult.
    uint32_t PickupPending = 0;
    // Returned for each pickup until the test changes it; it does not depend on the numbers or the
    // call ID.
    int32_t PickupResult = 0;
    QStringList Pickups;
    // Set by the test alone: CTIGroupPickupCall neither raises nor clears it.
    uint32_t CTIPickupPending() override { return PickupPending; }
    // The third and fifth arguments are not recorded, so Pickups cannot show which values were
    // passed for them.
    int32_t CTIGroupPickupCall(const QString& ddid, const QString& dn, const QString& /*rid*/, int32_t callID,
                               const QString& /*driverName*/) override {
        // The first arg fills %1 and %2 together and the second fills the marker that is left.
        // With ddid 100, dn 200 and call ID 7 the entry is "100/200/7". Entries are appended, so
        // the list shows the order of the requests.
        Pickups << QStringLiteral("%1/%2/%3").arg(ddid, dn).arg(callID);
        return PickupResult;
    }

private:
    ICTILink::TAbsent FAbsent;
};

class FakeDirectoryLink final : public IDirectoryLink {
public:
    std::function<bool()> IsDirectDBConnectedFn;
    std::function<void()> ReconnectDBFn;
    // Both pointers are passed on untouched. The fake destroys nothing itself; it just supplies
    // the answer on which the caller acts.
    std::function<bool(TObject* contact, TCustomSearchList* list)> CanDestroyContactFn;
    std::function<bool()> DisconnectDBSearchThreadFn;
    std::function<QStringList(const QString& contactRef)> FindAlternatesForListFn;

    void SetupNewPDGAction() override { FAbsent.SetupNewPDGAction(); }
    void SetFilterButtonStates() override { FAbsent.SetFilterButtonStates(); }
    void CopyAvailableDisplayColumns() override { FAbsent.CopyAvailableDisplayColumns(); }
    bool IsDirectDBConnected() override {
        return IsDirectDBConnectedFn ? IsDirectDBConnectedFn() : FAbsent.IsDirectDBConnected();
    }
    int32_t DirectoryFrameCount() override { return FAbsent.DirectoryFrameCount(); }
    int32_t OtherOperatorCount() override { return FAbsent.OtherOperatorCount(); }
    void SetupDirectoryFrameControls() override { FAbsent.SetupDirectoryFrameControls(); }
    void SetDBDetailsFinished(bool finished) override { FAbsent.SetDBDetailsFinished(finished); }
    bool DisconnectDBSearchThread() override {
        return DisconnectDBSearchThreadFn ? DisconnectDBSearchThreadFn() : FAbsent.DisconnectDBSearchThread();
    }
    void CreateSearchThread() override { FAbsent.CreateSearchThread(); }
    void ReconnectDB() override {
        // With a function set, the absent form's reconnect does not run, so a test can count the
        // requests there.
        if (ReconnectDBFn)
            ReconnectDBFn();
        else
            FAbsent.ReconnectDB();
    }
    bool CanDestroyContact(TObject* contact, TCustomSearchList* list) override {
        return CanDestroyContactFn ? CanDestroyContactFn(contact, list)
                                   : FAbsent.CanDestroyContact(contact, list);
    }
    QStringList FindAlternatesForList(const QString& contactRef) override {
        return FindAlternatesForListFn ? FindAlternatesForListFn(contactRef)
                                       : FAbsent.FindAlternatesForList(contactRef);
    }
    // Each call overwrites the list from the call before and does not reach FAbsent.
    void SetDirectoryGroups(const QStringList& groupRefs) override { DirectoryGroups = groupRefs; }
    // Empty before the first call and also after a call with an empty list; to tell the two apart,
    // a test puts a marker entry in first.
    QStringList DirectoryGroups;

private:
    IDirectoryLink::TAbsent FAbsent;
};

class FakeCallHandlingLink final : public ICallHandlingLink {
public:
    std::function<void(TParkDevice* device)> UpdateParkedCallsFn;
    std::function<bool(const QString& key)> IsServiceDeviceFn;
    // The order is label, data, packetType, add, which differs from AddDataToCallFn below. Label
    // and data are both QString, so a lambda that swaps them still compiles.
    std::function<void(const QString& label, const QString& data, int32_t packetType, bool add)>
        PrepareBatchDataToCallFn;
    // Here packetType comes before label, and wait stands between label and data.
    std::function<void(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                       const QString& data)>
        AddDataToCallFn;

    void RefreshToolButtonsForSelection() override { FAbsent.RefreshToolButtonsForSelection(); }
    void SetupCallParkType(bool oneKey) override { FAbsent.SetupCallParkType(oneKey); }
    void LogRolePermissions() override { FAbsent.LogRolePermissions(); }
    void UpdateParkedCalls(TParkDevice* device) override {
        if (UpdateParkedCallsFn)
            UpdateParkedCallsFn(device);
        else
            FAbsent.UpdateParkedCalls(device);
    }
    bool IsServiceDevice(const QString& key) override {
        return IsServiceDeviceFn ? IsServiceDeviceFn(key) : FAbsent.IsServiceDevice(key);
    }
    void PrepareBatchDataToCall(const QString& label, const QString& data, int32_t packetType,
                                bool add) override {
        if (PrepareBatchDataToCallFn)
            PrepareBatchDataToCallFn(label, data, packetType, add);
        else
            FAbsent.PrepareBatchDataToCall(label, data, packetType, add);
    }
    void AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                       const QString& data) override {
        if (AddDataToCallFn)
            AddDataToCallFn(call, packetType, label, wait, data);
        else
            FAbsent.AddDataToCall(call, packetType, label, wait, data);
    }
    // Not tied to UpdateParkedCallsFn: the answer comes from FAbsent whatever that function
    // records.
    bool AreCallsParkedByMe() override { return FAbsent.AreCallsParkedByMe(); }
    void UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) override {
        FAbsent.UpdateHeldCallDisplay(call, mode);
    }
    // Goes to FAbsent without being noted here, as does UpdateHeldCallDisplay, so a test cannot
    // check either through this fake.
    void SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) override {
        FAbsent.SendPageMessage(call, serviceQueueRef);
    }

private:
    ICallHandlingLink::TAbsent FAbsent;
};

} // namespace sessiontest
