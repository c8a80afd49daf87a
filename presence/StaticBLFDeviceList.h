#pragma once
// The monitored devices the CT server reports: every static extension and every system device (the BLF
// device of a park, voice-mail or pre-queue hunt device), indexed by DDID, by DN (several devices may
// share one; the first added is found) and, for system devices, by the hunt device's unique reference.
// Keys are identifiers and compare exactly, so that the look-up of every device snapshot stays cheap.
// Main thread only.

#include "presence/BLFResource.h"
#include "presence/model/SystemHuntDevice.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>

// The device of a system hunt device; the two are linked both ways, neither owns the other.
class TSystemBLFDevice : public TBLFDevice {
public:
    explicit TSystemBLFDevice(QString uniqueRef = {}) : FUniqueRef(std::move(uniqueRef)) {}
    // Unlinks its hunt device.
    ~TSystemBLFDevice() override;

    bool IsSystemDevice() const override { return true; }
    QString UniqueRef() const override { return FUniqueRef; }
    void SetUniqueRef(const QString& value) { FUniqueRef = value; }
    // The old hunt device's link is cleared and the new one's set to this device.
    void SetHuntDevice(TSystemHuntDevice* device) override;
    TSystemHuntDevice* HuntDevice() const override { return FHuntDevice; }

    // A park device's entry in the parked-devices list repaints first.
    void Refresh() override;
    // Rows count only while the device belongs to a hunt device.
    bool HasAssociates() const override;

private:
    TSystemHuntDevice* FHuntDevice = nullptr;
    QString FUniqueRef;
};

class TStaticBLFDeviceList : public IStaticBLFDeviceList {
public:
    TStaticBLFDeviceList();
    // Frees every device (Clear).
    ~TStaticBLFDeviceList() override;
    TStaticBLFDeviceList(const TStaticBLFDeviceList&) = delete;
    TStaticBLFDeviceList& operator=(const TStaticBLFDeviceList&) = delete;

    // Raise with the list's texts for a device without DDID or DN; the device is not taken then.
    void AddStaticBLF(TBLFDevice* device);
    void AddSystemBLF(TSystemBLFDevice* device);
    // Indexes a device under its DDID unless the DDID is indexed already; raises without a DDID.
    void AddToDDIDList(TBLFDevice* device);
    // Removes the device from every index and hands it over; raises when no device has the DDID.
    TBLFDevice* ExtractItem(const QString& ddid);
    // The same for a system device; nullptr for an empty or unknown reference.
    TSystemBLFDevice* ExtractSystemItem(const QString& uniqueRef);
    TBLFDevice* FindByDDID(const QString& ddid) const override;
    TBLFDevice* FindByDN(const QString& dn) const override;
    TSystemBLFDevice* FindByUniqueRef(const QString& uniqueRef) const override;
    // By DDID when one is given, else (or when that finds nothing) by DN.
    TBLFDevice* FindByDDIDOrDN(const QString& ddid, const QString& dn) const;
    TBLFDevice* FindDevice(const QString& key) const { return FindByDDIDOrDN(key, key); }
    int32_t Count() const { return int32_t(FByDN.size()); }
    // Frees every device, the last first.
    void Clear();

    // IStaticBLFDeviceList, for the session's device snapshots: the list takes the devices it is given
    // and frees one it refuses.
    IBLFDevice* NewSystemDevice(const QString& uniqueRef) override;
    IBLFDevice* NewStaticDevice() override;
    void AddStaticBLF(IBLFDevice* device) override;
    void AddSystemBLF(IBLFDevice* device) override;
    void AddToDDIDList(IBLFDevice* device) override;
    bool DeleteByDDID(const QString& ddid) override;
    bool DeleteSystemDevice(const QString& uniqueRef) override;

private:
    // Equal keys keep the order they were added in.
    template <class T> using TIndex = std::multimap<QString, T*>;
    template <class T> static T* First(const TIndex<T>& index, const QString& key);
    // Removes exactly this device from an index, among the entries that share its key (or anywhere, when
    // its key changed after it was added).
    template <class T> static void Remove(TIndex<T>& index, const QString& key, const TBLFDevice* device);
    void RemoveFromIndexes(TBLFDevice* device);

    TIndex<TSystemBLFDevice> FByUniqueRef;
    // Every device snapshot looks its device up here: hashed, the devices of a DDID in the order added.
    QHash<QString, std::vector<TBLFDevice*>> FByDDID;
    TIndex<TBLFDevice> FByDN; // owns the devices
};

// The console's lists while they exist (made at start-up and freed at shut-down; cleared at logout).
extern TStaticBLFDeviceList* G_StaticDeviceBLFList;
extern THuntDevicesList* G_HuntDevicesList;
