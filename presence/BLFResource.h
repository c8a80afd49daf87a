#pragma once
// The busy lamp field: the console's picture of another telephone (subscribed or not, in service, do not
// disturb, forwarded, camped-on calls, waiting whisper pages and, for a device, its calls and the one it
// shows). Directory rows and service-queue calls attach to a resource without owning it; the resource
// repaints exactly their cells through the console UI port whenever its state changes, and detaches them
// all before it goes.
//
// Main thread, except what the status update thread reads and sets (subscription state, levels, the next
// refresh time and the retries) and what the CTI link's close thread asks (whether anybody uses it): those
// are atomic or under the resource's own lock.

#include "core/Colors.h"
#include "core/CustomSearchList.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/BLFImages.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/calls/ServiceQCall.h"
#include "session/ui/ConsoleUI.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IPhoneRow;
class TCustomBLFDevice;
class TCustomBLFResource;
class TForwardDevice;
class TNextRefreshInfo;

enum TCTIGeneralStatus : uint8_t { gsUnknown, gsInactive, gsActive, gsSuspended };
// Named "Control", "Monitor" and "Status" on the wire.
enum TSubscriptionLevel : uint8_t { slControl, slMonitor, slStatus };

// The display columns a resource repaints.
extern const QString kPhoneStatusColumnKey; // "Phone Status Icon"
extern const QString kWhisperPageColumnKey; // "Whisper Page Icon"

// The status window as the lamps use it: while a change is written into it, its lock is held.
class IBLFStatusWindow {
public:
    virtual ~IBLFStatusWindow() = default;
    // The resource it shows; nullptr for none.
    virtual const TCustomBLFResource* ShownResource() const = 0;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    virtual void UpdateDeviceFeatures(TCustomBLFResource* resource) = 0;
    // The call entry that changed, or nullptr.
    virtual void UpdateCall(TCallDeviceSnapShot* call) = 0;
    virtual void UpdateMessage(TCustomBLFResource* resource, TMessageDeviceSnapShot* message) = 0;
};

class TCustomBLFResource : public TObject, public ICallBLFResource {
public:
    TCustomBLFResource();
    // Shows the resource inactive one last time, frees its devices, and detaches every row and call from
    // the last to the first, repainting them.
    ~TCustomBLFResource() override;
    TCustomBLFResource(const TCustomBLFResource&) = delete;
    TCustomBLFResource& operator=(const TCustomBLFResource&) = delete;

    // Paints a pending repaint once no update is open.
    virtual void Refresh();
    // Attach and detach a phone row (IPhoneRow) or a service-queue call; raise for anything else.
    virtual void RemoveAssociate(TObject* row);
    virtual void AddAssociate(TObject* row);
    virtual bool IsShownInStatusForm() const;
    // The state's picture and text; flag: the row's device name (RID) is set.
    virtual int32_t GetStateImageIndex(bool flag) const = 0;
    virtual QString GetStateText(bool flag) const = 0;
    virtual bool IsForwardedToVoiceMail() const;
    // The phone's picture: out of service, do not disturb, camped on, the call state, diverted to voice
    // mail, diverted, first that applies; on hook when the choice fails.
    virtual int32_t GetImageIndex(bool flag) const;
    virtual QString GetStatusText(bool flag) const;
    virtual TCTIGeneralStatus GetSubscriptionState() const { return TCTIGeneralStatus(FState.load()); }
    virtual bool HasActiveLevels() const { return FLevels.load() != 0; }
    bool IsLevelActive(TSubscriptionLevel level) const { return (FLevels.load() >> int(level)) & 1; }
    virtual int32_t GetCallCount() const;
    virtual bool HasCalls() const = 0;
    virtual QString GetMessageText() const;
    virtual void SetInService(bool value);
    // Nobody shows it and nobody asked for it. Any thread.
    virtual bool IsUnused() const;
    virtual bool HasAssociates() const { return FAssociateCount.load() != 0; }
    // A resource of the CTI server link's own subscriptions; an unknown one stands for a number the link
    // could not resolve.
    virtual bool IsOnDemand() const { return false; }
    virtual bool IsUnknownOnDemand() const { return false; }

    bool IsSubscriptionActive() const { return FActive.load(); }
    bool IsActiveAndInService() const { return FActive.load() && FInService.load(); }
    // State "Active", "Inactive" or "Suspended" (any case; anything else is unknown) at level "Control",
    // "Monitor" or "Status"; raises for another level and changes nothing. The resource stays active while
    // any level is subscribed.
    void SetSubscriptionState(const QString& state, const QString& level);
    // Marks a repaint and paints it unless an update is open; nothing once the console shuts down.
    void ResourceChanged();
    bool DoNotDisturb() const { return FDoNotDisturb; }
    void SetDoNotDisturb(bool value);
    int32_t CampedOnCalls() const { return FCampedOnCalls; }
    void SetCampedOnCalls(int32_t count);
    bool InService() const { return FInService.load(); }
    bool MessageWaiting() const { return FMessageWaiting; }
    void SetMessageWaiting(bool value) { FMessageWaiting = value; }
    bool PageService() const { return FPageService; }
    bool PageCapability() const { return FPageCapability; }
    void SetPageFlags(bool service, bool capability);
    // Kind 0 immediate, 1 no answer, 2 on busy: the number, its name (of the device or contact it
    // reaches) and whether it is a voice-mail device.
    void SetForwardDestination(int32_t kind, const QString& number);
    TForwardDevice* ForwardDevice(int32_t kind) const;
    // "Immediate: None", "Immediate: Voicemail" or "Immediate: <number>[ - <name>]"; empty for other kinds.
    QString GetForwardText(int32_t kind) const;

    void BeginUpdate() { ++FUpdateCount; }
    // The outermost end paints what the update changed; an unmatched end changes nothing.
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }
    bool RepaintPending() const { return FRepaintPending; }

    // The availability retries of the subscription (status update thread).
    void ResetRetries();
    void SetRetries(int32_t count);
    int32_t Retries() const { return FRetries.load(); }
    bool RetriesSet() const { return FRetriesSet.load(); }
    bool ClearRID() const { return FClearRID.load(); }
    void SetClearRID(bool value) { FClearRID.store(value); }
    bool AvailabilityCheck() const { return FAvailabilityCheck.load(); }
    void SetAvailabilityCheck(bool value) { FAvailabilityCheck.store(value); }
    // A close of its subscription was sent; never cleared, so that a close the server did not act on is
    // sent again sooner.
    bool CloseSent() const { return FCloseSent.load(); }
    void MarkCloseSent() { FCloseSent.store(true); }
    // ICallBLFResource: also the status update thread's.
    void SetNextRefreshTime(const QDateTime& time) override;
    QDateTime GetNextRefreshTime() const;

    bool HasTag(const QString& key) const;
    // Adds a missing key (true); a present one is true only while more keys than rows and calls exist.
    bool AddTag(const QString& key);
    void RemoveTag(const QString& key);
    const QStringList& Tags() const { return FTags; }
    // A phone row's number or a service-queue call's lamp key (the number it is for), trimmed.
    static QString GetAssociateKey(const TObject* row);
    static bool ValidAssociateObject(const TObject* row);
    // A row or call showing the resource, with what it is told apart once.
    struct TAssociate {
        TObject* Object;
        IPhoneRow* Row; // or
        TServiceQCall* Call;
    };
    const std::vector<TAssociate>& Associates() const { return FAssociates; }
    IPhoneRow* PrimaryPhoneRow() const { return FPrimaryRow; }
    const QString& ContactName() const { return FContactName; }

    // The whisper-page picture; -1 for a device that cannot take whisper pages.
    int32_t GetMessageImageIndex() const;
    // Repaints the column's cells of every row and call that shows the resource (main thread only; from
    // another thread it paints nothing and logs).
    void PerformScreenRefresh(const QString& columnKey);
    // Merges a whisper-page message (the caller keeps its snapshot): a withdrawn one (status 1) leaves the
    // page messages, another is kept by its reference.
    void UpdateMsgStatus(bool force, const TMessageDeviceSnapShot* message);
    int32_t PageMessageCount() const { return FPageMessages.GetCount(); }
    TMessageDeviceSnapShot* PageMessageAt(int32_t index) const { return FPageMessages.GetItem(index); }
    TMessageDeviceSnapShot* PageMessage(const QString& reference) const {
        return FPageMessages.Find(reference);
    }

    // The devices of the resource, keyed by DDID; the resource owns them.
    void AddDevice(TCustomBLFDevice* device);
    int32_t DeviceCount() const { return FDevices.GetCount(); }
    TCustomBLFDevice* Device(int32_t index) const;

    const QString& DDID() const { return FDDID; }
    void SetDDID(const QString& value) { FDDID = value; }
    QString RID;
    QString LID;
    QString Partition;

    // ICallBLFResource: service-queue calls attach and detach themselves.
    void AddCallListener(TServiceQCall* call) override { AddAssociate(call); }
    void RemoveCallListener(TServiceQCall* call) override { RemoveAssociate(call); }
    void GetStatusText(bool flag, QString& text) override { text = GetStatusText(flag); }

protected:
    // Empties the level set and shows the resource inactive (the first step of destruction).
    void ShowInactive();
    // The repaint of the cells of the rows and calls attached.
    void RepaintCells(const QString& columnKey, const QString& parkDeviceRef = QString());
    IBLFStatusWindow* ShowingStatusWindow() const;
    // Removes the device from the device list without freeing it.
    void ForgetDevice(TCustomBLFDevice* device);

private:
    void ForwardChanged();

    std::atomic<uint8_t> FState{gsUnknown};
    std::atomic<uint8_t> FLevels{0}; // bit per TSubscriptionLevel
    std::array<std::unique_ptr<TForwardDevice>, 3> FForwards;
    std::atomic<bool> FActive{false};
    bool FDoNotDisturb = false;
    bool FMessageWaiting = false;
    int32_t FCampedOnCalls = 0;
    int32_t FUpdateCount = 0;
    bool FRepaintPending = false;
    TCustomSearchList FDevices; // of TCustomBLFDevice, owned
    TSearchList<TMessageDeviceSnapShot> FPageMessages;
    IPhoneRow* FPrimaryRow = nullptr;
    QStringList FTags; // sorted, without case
    mutable std::mutex FRefreshLock;
    std::unique_ptr<TNextRefreshInfo> FNextRefresh;
    std::atomic<int32_t> FRetries{0};
    std::atomic<bool> FRetriesSet{false};
    std::atomic<bool> FInService{false};
    std::vector<TAssociate> FAssociates; // not owned
    // The sizes of the rows and the tags, for readers off the main thread.
    std::atomic<int32_t> FAssociateCount{0};
    std::atomic<int32_t> FTagCount{0};
    // The keys of their cells, made again after the rows and calls changed.
    TBLFRepaint FCells;
    bool FCellsValid = false;
    bool FPageService = false;
    bool FPageCapability = false;
    QString FContactName;
    QString FDDID;
    std::atomic<bool> FClearRID{false};
    std::atomic<bool> FAvailabilityCheck{false};
    std::atomic<bool> FCloseSent{false};

    friend class TCustomBLFDevice;
    friend class TBLFDevice;
};

// The calls a device keeps at most; a new call beyond them is not kept.
constexpr int32_t kMaxCallsPerDevice = 64;

// A monitored device of a resource: its calls that are not on hook, and the one it shows.
class TCustomBLFDevice : public TCustomBLFResource {
public:
    TCustomBLFDevice() = default;
    // Shows itself inactive, leaves its owner's device list and frees its calls.
    ~TCustomBLFDevice() override;

    bool IsShownInStatusForm() const override;
    int32_t GetStateImageIndex(bool flag) const override;
    QString GetStateText(bool flag) const override;
    int32_t GetCallCount() const override { return int32_t(FCalls.size()); }
    bool HasCalls() const override { return !FCalls.empty(); }
    // A new entry of the kind of call snapshots the device keeps.
    virtual std::unique_ptr<TCallDeviceSnapShot> NewCallSnapShot() const;

    // The rank of a call for being shown: connected 7 (0 without media), ringing out 6, failed 5, off
    // hook 4, held 3, ringing in 2, on hook 1, else -1; a conference (cause 38) is 0 in any state.
    static int32_t GetCallPriority(int32_t state, int32_t cause);
    // The call to show: the highest priority, the lowest call id among equals; nullptr without calls.
    TCallDeviceSnapShot* GetNextCallSnapShotEvent() const;
    // Merges a call snapshot (the caller keeps its own): a call that ends leaves the calls and, when it
    // was shown, the next call by priority is shown; the rows repaint when what they show changed.
    void UpdateCallStatus(bool force, const TCallDeviceSnapShot* snapshot);
    TCallDeviceSnapShot* CurrentCall() const { return FCurrentCall; }
    TCallDeviceSnapShot* Call(int32_t callID) const;
    // The calls kept, by call id.
    const std::map<int32_t, std::unique_ptr<TCallDeviceSnapShot>>& Calls() const { return FCalls; }
    // Internal calls blue, external inbound red, external outbound green; -1 without a call or origin.
    TColor GetCallStateColour() const;
    int32_t GetCurrentCallID() const { return FCurrentCall ? FCurrentCall->CallID : -1; }

    TCustomBLFResource* Owner() const { return FOwner; }
    const QString& DeviceDN() const { return FDN; }
    void SetDeviceDN(const QString& value) { FDN = value; }

private:
    friend class TCustomBLFResource;
    TCallDeviceSnapShot* FCurrentCall = nullptr; // one of FCalls
    std::map<int32_t, std::unique_ptr<TCallDeviceSnapShot>> FCalls;
    TCustomBLFResource* FOwner = nullptr;
    QString FDN;
};

// A monitored extension the CT server reports: the session fills it from device snapshots.
class TBLFDevice : public TCustomBLFDevice, public IBLFDevice {
public:
    TBLFDevice() = default;

    // IBLFDevice.
    bool IsSystemDevice() const override { return false; }
    QString UniqueRef() const override { return QString(); }
    QString DDID() const override { return TCustomBLFResource::DDID(); }
    void SetDDID(const QString& value) override { TCustomBLFResource::SetDDID(value); }
    QString DN() const override { return DeviceDN(); }
    void SetDN(const QString& value) override { SetDeviceDN(value); }
    // The primary row's contact as it is named now (its names may have come after the row), else the name
    // kept.
    QString ContactName() const override;
    void SetHuntDevice(TSystemHuntDevice*) override {}
    TSystemHuntDevice* HuntDevice() const override { return nullptr; }
    void BeginUpdate() override { TCustomBLFResource::BeginUpdate(); }
    void EndUpdate() override { TCustomBLFResource::EndUpdate(); }
    void SetSubscriptionState(const QString& state, const QString& level) override {
        TCustomBLFResource::SetSubscriptionState(state, level);
    }
    bool SubscriptionActive() const override { return IsSubscriptionActive(); }
    bool DoNotDisturb() const override { return TCustomBLFResource::DoNotDisturb(); }
    void SetDoNotDisturb(bool value) override { TCustomBLFResource::SetDoNotDisturb(value); }
    // The CT server's monitor indicator stands for the subscription's activity.
    bool Monitored() const override { return IsSubscriptionActive(); }
    void SetMonitored(bool value) override;
    bool InService() const override { return TCustomBLFResource::InService(); }
    void SetInService(bool value) override { TCustomBLFResource::SetInService(value); }
    int32_t CampedOnCalls() const override { return TCustomBLFResource::CampedOnCalls(); }
    void SetCampedOnCalls(int32_t count) override { TCustomBLFResource::SetCampedOnCalls(count); }
    bool HasCalls() const override { return TCustomBLFDevice::HasCalls(); }
    bool MessageService() const override { return PageService(); }
    bool MessageCapability() const override { return PageCapability(); }
    void SetMessageFlags(bool service, bool capability) override { SetPageFlags(service, capability); }
    void SetMessageWaiting(bool value) override { TCustomBLFResource::SetMessageWaiting(value); }
    QString ForwardDestination(int32_t index) const override;
    void SetForwardDestination(int32_t index, const QString& number) override {
        TCustomBLFResource::SetForwardDestination(index, number);
    }
    bool IsActiveAndInService() const override { return TCustomBLFResource::IsActiveAndInService(); }
    using TCustomBLFResource::GetStatusText;
    void GetStatusText(bool flag, QString& text) const override { text = GetStatusText(flag); }
};

// A candidate resource may take a row's or call's place of the current one: it is one of the CTI server
// link's, another than current, current is none or not active, and it was asked for under the key.
bool CanAdoptResource(const TCustomBLFResource* current, const TCustomBLFResource* candidate,
                      const QString& key);
