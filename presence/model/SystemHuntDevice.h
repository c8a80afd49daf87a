#pragma once
// A device of the telephone system that the console keeps (pre-queue, service, park, voice mail), and the
// list of them keyed by unique reference with DDID and DN indexes.

#include "core/CustomSearchList.h"

#include <QString>

#include <cstdint>

class IBLFDevice;

class TSystemHuntDevice : public TObject {
public:
    TSystemHuntDevice() = default;
    // Unlinks its busy lamp field device, which must not point here afterwards.
    ~TSystemHuntDevice() override;
    TSystemHuntDevice(const TSystemHuntDevice&) = delete;
    TSystemHuntDevice& operator=(const TSystemHuntDevice&) = delete;

    TObject* ResourceGroup = nullptr; // the owning resource group, not owned
    QString ResourceGroupRef;
    QString AccessGroupRef;
    int32_t DeviceType = 0;
    QString PartitionID;
    QString UniqueRef;
    QString ServerID;
    QString RRGPkid;
    QString SyncID;
    QString DDID;
    QString RID;
    QString DN;
    // The six further texts of the hunt device record.
    QString Field6, Field7, Field8, Field9, Field10, Field11;

    IBLFDevice* BLFDevice() const { return FBLFDevice; }
    // Links both ways; the old device, if any, is unlinked first.
    void SetBLFDevice(IBLFDevice* device);

private:
    IBLFDevice* FBLFDevice = nullptr;
};

// The hunt devices of the voice-mail and pre-queue downloads; they add nothing to the base.
class TVoiceMailDevice : public TSystemHuntDevice {};
class TPreQDevice : public TSystemHuntDevice {};

// Owns its devices through the unique-reference list; the DDID and DN indexes do not own.
class THuntDevicesList : public TSearchList<TSystemHuntDevice> {
public:
    THuntDevicesList();
    ~THuntDevicesList() override;

    // Raises for an empty unique reference or DN; indexes the DDID when present.
    void Add(TSystemHuntDevice* device);
    // Removes from every index and hands the device over; raises when the reference is unknown.
    TSystemHuntDevice* ExtractItem(const QString& uniqueRef);
    TSystemHuntDevice* FindByDDID(const QString& ddid) const { return FDDIDIndex.Find(ddid); }
    TSystemHuntDevice* FindByDN(const QString& dn) const { return FDNIndex.Find(dn); }
    TSystemHuntDevice* FindByUniqueRef(const QString& uniqueRef) const { return Find(uniqueRef); }
    // The device at that place of the unique-reference order; nullptr outside the list.
    TSystemHuntDevice* GetItem(int index) const {
        return index >= 0 && index < GetCount() ? TSearchList<TSystemHuntDevice>::GetItem(index) : nullptr;
    }
    // Empties the indexes, then frees every device, the last first.
    void Clear();
    // Enters the device under its DDID unless that DDID is indexed already.
    void AddDDIDIndex(TSystemHuntDevice* device);
    // Drops the device from the DDID index (before its DDID changes).
    void RemoveDDIDIndex(TSystemHuntDevice* device);

private:
    TSearchList<TSystemHuntDevice> FDDIDIndex;
    TSearchList<TSystemHuntDevice> FDNIndex;
};
