/*
 * Keeps lamp devices and their list in memory so that a test can set what they answer and read
 * back what was done to them. A device comes out of the list's New functions as a raw pointer and
 * belongs to the list once it is passed to one of the two Add...BLF functions. Look-ups by DDID go
 * through a map of plain pointers, the others scan the owned devices. Device and hunt device point
 * at each other, and the device's setter and destructor keep both ends in step. Plain setters such
 * as SetDN change state without an entry in Calls.
 */
#pragma once
// Busy lamp field devices and their list as the session sees them: state kept in fields, every change
// recorded in order.

#include "presence/model/BLFDevice.h"
#include "presence/model/SystemHuntDevice.h"

#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace presencetest {

// The public fields are there for tests to set directly; Name and Busy, for example, have no
// setter in the class.
class RecordingBLFDevice : public IBLFDevice {
public:
    explicit RecordingBLFDevice(bool system, QString uniqueRef = {})
        : System(system), FUniqueRef(std::move(uniqueRef)) {}
    // The hunt device keeps a pointer back to this object, so it has to be cleared before the
    // object goes.
    ~RecordingBLFDevice() override {
        if (FHunt) FHunt->SetBLFDevice(nullptr);
    }

    bool IsSystemDevice() const override { return System; }
    QString UniqueRef() const override { return FUniqueRef; }
    QString DDID() const override { return FDDID; }
    void SetDDID(const QString& value) override { FDDID = value; }
    QString DN() const override { return FDN; }
    void SetDN(const QString& value) override { FDN = value; }
    QString ContactName() const override { return Name; }
    // Keeps the link mutual. The new value is stored before either hunt device is called, so a
    // call coming back in with the same device stops at the first line and the two setters can't
    // recurse without end.
    void SetHuntDevice(TSystemHuntDevice* device) override {
        if (FHunt == device) return;
        TSystemHuntDevice* old = FHunt;
        FHunt = device;
        // The old hunt device may already point at another device; that newer link must stay.
        if (old && old->BLFDevice() == this) old->SetBLFDevice(nullptr);
        if (device && device->BLFDevice() != this) device->SetBLFDevice(this);
    }
    TSystemHuntDevice* HuntDevice() const override { return FHunt; }

    void BeginUpdate() override {
        Calls << "BeginUpdate";
        // Goes back to 0 when calls are balanced; an EndUpdate too many makes it negative, which a
        // test can see.
        ++UpdateDepth;
    }
    void EndUpdate() override {
        Calls << "EndUpdate";
        --UpdateDepth;
    }
    void SetSubscriptionState(const QString& state, const QString& level) override {
        Calls << "SetSubscriptionState(" + state + "," + level + ")";
        // The match is exact and case-sensitive, so "active" leaves the device inactive. The level
        // is recorded but has no effect.
        Active = state == "Active";
    }
    bool SubscriptionActive() const override { return Active; }
    bool DoNotDisturb() const override { return DND; }
    void SetDoNotDisturb(bool value) override {
        Calls << QString("SetDoNotDisturb(%1)").arg(value);
        DND = value;
    }
    bool Monitored() const override { return MonitoredFlag; }
    void SetMonitored(bool value) override { MonitoredFlag = value; }
    bool InService() const override { return InServiceFlag; }
    void SetInService(bool value) override { InServiceFlag = value; }
    int32_t CampedOnCalls() const override { return Camped; }
    void SetCampedOnCalls(int32_t count) override {
        Calls << QString("SetCampedOnCalls(%1)").arg(count);
        Camped = count;
    }
    bool HasCalls() const override { return Busy; }
    bool MessageService() const override { return MsgService; }
    bool MessageCapability() const override { return MsgCapability; }
    void SetMessageFlags(bool service, bool capability) override {
        MsgService = service;
        MsgCapability = capability;
    }
    void SetMessageWaiting(bool value) override { MessageWaiting = value; }
    // Valid indexes are 0 to 2. Anything else, including a negative number turned into a huge
    // size_t, makes at() throw.
    QString ForwardDestination(int32_t index) const override { return Forwards.at(size_t(index)); }
    void SetForwardDestination(int32_t index, const QString& number) override {
        Calls << QString("SetForwardDestination(%1,%2)").arg(index).arg(number);
        Forwards.at(size_t(index)) = number;
    }
    bool IsActiveAndInService() const override { return Active && InServiceFlag; }
    void GetStatusText(bool flag, QString& text) const override { text = flag ? "Busy (for)" : "Busy"; }

    bool System;
    QString Name;
    bool Busy = false;
    bool Active = false, DND = false, MonitoredFlag = false, InServiceFlag = false;
    bool MsgService = false, MsgCapability = false, MessageWaiting = false;
    int32_t Camped = 0;
    int32_t UpdateDepth = 0;
    std::array<QString, 3> Forwards;
    QStringList Calls;

private:
    QString FUniqueRef;
    QString FDDID, FDN;
    TSystemHuntDevice* FHunt = nullptr;
};

// G_StaticDeviceBLFList: owns its devices.
class RecordingBLFDeviceList : public IStaticBLFDeviceList {
public:
    // Finds a device under the number it was filed with. A later SetDDID doesn't move the entry,
    // so the new number is found only after AddToDDIDList.
    IBLFDevice* FindByDDID(const QString& ddid) const override {
        auto it = ByDDID.find(ddid);
        return it == ByDDID.end() ? nullptr : it->second;
    }
    IBLFDevice* FindByUniqueRef(const QString& uniqueRef) const override {
        for (const auto& device : Devices)
            if (device->IsSystemDevice() && device->UniqueRef() == uniqueRef) return device.get();
        return nullptr;
    }
    IBLFDevice* FindByDN(const QString& dn) const override {
        for (const auto& device : Devices)
            if (device->DN() == dn) return device.get();
        return nullptr;
    }
    // The caller owns the result until it is added to the list.
    IBLFDevice* NewSystemDevice(const QString& uniqueRef) override {
        return new RecordingBLFDevice(true, uniqueRef);
    }
    IBLFDevice* NewStaticDevice() override { return new RecordingBLFDevice(false); }
    void AddStaticBLF(IBLFDevice* device) override {
        Calls << "AddStaticBLF(" + device->DDID() + ")";
        Take(device);
        // Replaces an existing entry for the number; the device that was there stays in Devices.
        ByDDID[device->DDID()] = device;
    }
    void AddSystemBLF(IBLFDevice* device) override {
        Calls << "AddSystemBLF(" + device->UniqueRef() + ")";
        Take(device);
        // A system device may arrive without a DDID. Filing it would put all such devices under
        // the same empty key.
        if (!device->DDID().isEmpty()) ByDDID[device->DDID()] = device;
    }
    void AddToDDIDList(IBLFDevice* device) override {
        Calls << "AddToDDIDList(" + device->DDID() + ")";
        // Unlike the assignment in the Add functions, emplace leaves an existing entry in place.
        // It takes no ownership either, so the device must already be in Devices.
        ByDDID.emplace(device->DDID(), device);
    }
    bool DeleteByDDID(const QString& ddid) override {
        Calls << "DeleteByDDID(" + ddid + ")";
        IBLFDevice* device = FindByDDID(ddid);
        return device && Drop(device);
    }
    bool DeleteSystemDevice(const QString& uniqueRef) override {
        Calls << "DeleteSystemDevice(" + uniqueRef + ")";
        IBLFDevice* device = FindByUniqueRef(uniqueRef);
        return device && Drop(device);
    }
    RecordingBLFDevice* At(const QString& ddid) const {
        return static_cast<RecordingBLFDevice*>(FindByDDID(ddid));
    }

    std::vector<std::unique_ptr<RecordingBLFDevice>> Devices;
    std::map<QString, IBLFDevice*> ByDDID;
    QStringList Calls;

private:
    // The cast holds for devices made by the New functions above. Adding one device twice would
    // give it two owners and delete it twice.
    void Take(IBLFDevice* device) { Devices.emplace_back(static_cast<RecordingBLFDevice*>(device)); }
    bool Drop(IBLFDevice* device) {
        // Compares pointers and not keys, because one device can be filed under several numbers:
        // after a change from "10" to "20" and AddToDDIDList, both entries go. The caller's
        // pointer is dangling once Devices lets go.
        std::erase_if(ByDDID, [device](const auto& entry) { return entry.second == device; });
        std::erase_if(Devices, [device](const auto& owned) { return owned.get() == device; });
        return true;
    }
};

} // namespace presencetest
