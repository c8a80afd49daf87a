#pragma once
// What the session uses of the busy lamp field devices and their list, built with the presence subsystem.
// The session reaches them through these interfaces; tests fill them with recording fakes.

#include <QString>

#include <cstdint>

class TSystemHuntDevice;

// A monitored number's busy lamp field state (a TBLFDevice, or a TSystemBLFDevice of a hunt device).
class IBLFDevice {
public:
    virtual ~IBLFDevice() = default;
    virtual bool IsSystemDevice() const = 0;
    virtual QString UniqueRef() const = 0;
    virtual QString DDID() const = 0;
    virtual void SetDDID(const QString& value) = 0;
    virtual QString DN() const = 0;
    virtual void SetDN(const QString& value) = 0;
    // The display name of the contact whose number row first showed the device; empty when none has.
    virtual QString ContactName() const = 0;
    // Links the system device and its hunt device both ways (nullptr unlinks).
    virtual void SetHuntDevice(TSystemHuntDevice* device) = 0;
    virtual TSystemHuntDevice* HuntDevice() const = 0;

    // Always paired; the end redraws.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetSubscriptionState(const QString& state, const QString& level) = 0;
    virtual bool SubscriptionActive() const = 0;
    virtual bool DoNotDisturb() const = 0;
    virtual void SetDoNotDisturb(bool value) = 0;
    virtual bool Monitored() const = 0;
    virtual void SetMonitored(bool value) = 0;
    virtual bool InService() const = 0;
    virtual void SetInService(bool value) = 0;
    virtual int32_t CampedOnCalls() const = 0;
    virtual void SetCampedOnCalls(int32_t count) = 0;
    // The device has a call that is not on hook.
    virtual bool HasCalls() const = 0;
    virtual bool MessageService() const = 0;
    virtual bool MessageCapability() const = 0;
    virtual void SetMessageFlags(bool service, bool capability) = 0;
    virtual void SetMessageWaiting(bool value) = 0;
    // 0 immediate, 1 no answer, 2 busy.
    virtual QString ForwardDestination(int32_t index) const = 0;
    virtual void SetForwardDestination(int32_t index, const QString& number) = 0;

    // Subscription active and in service.
    virtual bool IsActiveAndInService() const = 0;
    virtual void GetStatusText(bool flag, QString& text) const = 0;
};

// G_StaticDeviceBLFList as the session uses it.
class IStaticBLFDeviceList {
public:
    virtual ~IStaticBLFDeviceList() = default;
    virtual IBLFDevice* FindByDDID(const QString& ddid) const = 0;
    virtual IBLFDevice* FindByUniqueRef(const QString& uniqueRef) const = 0;
    // The first device added with that DN; nullptr when none.
    virtual IBLFDevice* FindByDN(const QString& dn) const = 0;
    // New devices, owned by the caller until added.
    virtual IBLFDevice* NewSystemDevice(const QString& uniqueRef) = 0;
    virtual IBLFDevice* NewStaticDevice() = 0;
    // The list takes the device; AddSystemBLF raises for an empty unique reference or DN.
    virtual void AddStaticBLF(IBLFDevice* device) = 0;
    virtual void AddSystemBLF(IBLFDevice* device) = 0;
    virtual void AddToDDIDList(IBLFDevice* device) = 0;
    // Takes the device of that DDID, or the system device of that unique reference, out of every index
    // and frees it; false when there is none.
    virtual bool DeleteByDDID(const QString& ddid) = 0;
    virtual bool DeleteSystemDevice(const QString& uniqueRef) = 0;
};
