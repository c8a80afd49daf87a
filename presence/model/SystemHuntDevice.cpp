/*
 * Keeps hunt devices under their unique reference, with two side indexes that must follow every
 * addition and removal, and keeps the link between a hunt device and its lamp field device equal
 * on both sides.
 */
#include "presence/model/SystemHuntDevice.h"

#include "core/Exception.h"
#include "presence/model/BLFDevice.h"

TSystemHuntDevice::~TSystemHuntDevice() {
    SetBLFDevice(nullptr);
}

void TSystemHuntDevice::SetBLFDevice(IBLFDevice* device) {
    if (FBLFDevice == device) return;
    IBLFDevice* old = FBLFDevice;
    // The field changes before either peer is called, so a call back with the same device stops at
    // the first test and the two setters cannot chase each other.
    FBLFDevice = device;
    if (old && old->HuntDevice() == this) old->SetHuntDevice(nullptr);
    if (device && device->HuntDevice() != this) device->SetHuntDevice(this);
}

THuntDevicesList::THuntDevicesList() {
    SetOwnsObjects(true);
}

THuntDevicesList::~THuntDevicesList() {
    Clear();
}

void THuntDevicesList::Clear() {
    // The indexes go first so that they never hold a freed device.
    FDDIDIndex.Clear();
    FDNIndex.Clear();
    TSearchList<TSystemHuntDevice>::Clear();
}

void THuntDevicesList::Add(TSystemHuntDevice* device) {
    // Both checks come before the first insertion, so a refused device is in none of the lists.
    if (device->UniqueRef.isEmpty())
        throw Exception("THuntDevicesList.Add - unable to add item. No unique reference specified");
    if (device->DN.isEmpty()) throw Exception("THuntDevicesList.Add - unable to add item. No DN specified");
    TSearchList<TSystemHuntDevice>::Add(device->UniqueRef, device);
    FDNIndex.Add(device->DN, device);
    if (!device->DDID.isEmpty()) AddDDIDIndex(device);
}

TSystemHuntDevice* THuntDevicesList::ExtractItem(const QString& uniqueRef) {
    TSystemHuntDevice* device = TSearchList<TSystemHuntDevice>::ExtractByKey(uniqueRef);
    if (!device)
        throw Exception("THuntDevicesList.ExtractItem - unable to extract item. Unique reference not found:" +
                        uniqueRef);
    RemoveDDIDIndex(device);
    // Found by object, so the entry goes even if DN was altered after the device was added.
    const int dn = FDNIndex.IndexOfObject(device);
    if (dn >= 0) FDNIndex.Delete(dn);
    return device;
}

void THuntDevicesList::AddDDIDIndex(TSystemHuntDevice* device) {
    // The first device keeps a shared DDID; a later one with the same DDID stays out of this
    // index.
    if (FDDIDIndex.IndexOf(device->DDID) < 0) FDDIDIndex.Add(device->DDID, device);
}

void THuntDevicesList::RemoveDDIDIndex(TSystemHuntDevice* device) {
    const int index = FDDIDIndex.IndexOfObject(device);
    if (index >= 0) FDDIDIndex.Delete(index);
}
