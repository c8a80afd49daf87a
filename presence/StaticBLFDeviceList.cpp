#include "presence/StaticBLFDeviceList.h"

#include "core/Exception.h"
#include "platform/Messages.h"
#include "session/ConsoleUI.h"
#include "session/ParkDevices.h"

#include <memory>

TStaticBLFDeviceList* G_StaticDeviceBLFList = nullptr;
THuntDevicesList* G_HuntDevicesList = nullptr;

// ----------------------------------------------------------------------------------------- TSystemBLFDevice

TSystemBLFDevice::~TSystemBLFDevice() {
    SetHuntDevice(nullptr);
}

void TSystemBLFDevice::SetHuntDevice(TSystemHuntDevice* device) {
    if (FHuntDevice == device) return;
    TSystemHuntDevice* old = FHuntDevice;
    FHuntDevice = device;
    if (old && old->BLFDevice() == this) old->SetBLFDevice(nullptr);
    if (device && device->BLFDevice() != this) device->SetBLFDevice(this);
}

void TSystemBLFDevice::Refresh() {
    if (UpdateCount() == 0 && RepaintPending()) {
        if (auto* park = dynamic_cast<TParkDevice*>(FHuntDevice)) {
            if (IConsoleUI* ui = GP_ConsoleUI(); ui && platform::IsMainThread()) {
                TBLFRepaint cells;
                cells.ColumnKey = kPhoneStatusColumnKey;
                cells.ParkDeviceRef = park->UniqueRef;
                ui->RepaintBLFCells(cells);
            }
        }
    }
    TBLFDevice::Refresh();
}

bool TSystemBLFDevice::HasAssociates() const {
    return TBLFDevice::HasAssociates() && FHuntDevice;
}

// ------------------------------------------------------------------------------------- TStaticBLFDeviceList

TStaticBLFDeviceList::TStaticBLFDeviceList() {
    FByDN.SetOwnsObjects(true);
}

TStaticBLFDeviceList::~TStaticBLFDeviceList() {
    Clear();
}

void TStaticBLFDeviceList::AddStaticBLF(TBLFDevice* device) {
    if (device->DDID().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DDID specified"));
    if (device->DN().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"));
    FByDDID.Add(device->DDID(), device);
    FByDN.Add(device->DN(), device);
}

void TStaticBLFDeviceList::AddSystemBLF(TSystemBLFDevice* device) {
    if (device->UniqueRef().isEmpty())
        throw Exception(QStringLiteral(
            "TStaticBLFDeviceList.AddSystemBLF - unable to add system item. No unique reference specified"));
    if (device->DN().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"));
    FByUniqueRef.Add(device->UniqueRef(), device);
    FByDN.Add(device->DN(), device);
    if (!device->DDID().isEmpty()) FByDDID.Add(device->DDID(), device);
}

void TStaticBLFDeviceList::AddToDDIDList(TBLFDevice* device) {
    if (device->DDID().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddToDDIDList - unable to add item. No DDID specified"));
    if (FByDDID.IndexOf(device->DDID()) < 0) FByDDID.Add(device->DDID(), device);
}

void TStaticBLFDeviceList::RemoveFromDN(TBLFDevice* device) {
    const int first = FByDN.IndexOf(device->DN());
    if (first >= 0) {
        for (int index = first; index < FByDN.GetCount(); ++index) {
            if (FByDN.GetItem(index) == device) {
                FByDN.ExtractByIndex(index);
                return;
            }
        }
    }
    // A DN changed after the device was added: found by the object alone.
    const int index = FByDN.IndexOfObject(device);
    if (index >= 0) FByDN.ExtractByIndex(index);
}

void TStaticBLFDeviceList::RemoveFromIndexes(TBLFDevice* device) {
    for (int index = FByDDID.IndexOfObject(device); index >= 0; index = FByDDID.IndexOfObject(device))
        FByDDID.ExtractByIndex(index);
    for (int index = FByUniqueRef.IndexOfObject(device); index >= 0;
         index = FByUniqueRef.IndexOfObject(device))
        FByUniqueRef.ExtractByIndex(index);
    RemoveFromDN(device);
}

TBLFDevice* TStaticBLFDeviceList::ExtractItem(const QString& ddid) {
    TBLFDevice* device = FByDDID.Find(ddid);
    if (!device)
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.ExtractItem - unable to extract item. DDID not found:") +
            ddid);
    RemoveFromIndexes(device);
    return device;
}

TSystemBLFDevice* TStaticBLFDeviceList::ExtractSystemItem(const QString& uniqueRef) {
    if (uniqueRef.isEmpty()) return nullptr;
    TSystemBLFDevice* device = FByUniqueRef.Find(uniqueRef);
    if (device) RemoveFromIndexes(device);
    return device;
}

TBLFDevice* TStaticBLFDeviceList::FindByDDID(const QString& ddid) const {
    return FByDDID.Find(ddid);
}

TBLFDevice* TStaticBLFDeviceList::FindByDN(const QString& dn) const {
    return FByDN.Find(dn);
}

TSystemBLFDevice* TStaticBLFDeviceList::FindByUniqueRef(const QString& uniqueRef) const {
    return FByUniqueRef.Find(uniqueRef);
}

TBLFDevice* TStaticBLFDeviceList::FindByDDIDOrDN(const QString& ddid, const QString& dn) const {
    TBLFDevice* device = ddid.isEmpty() ? nullptr : FindByDDID(ddid);
    if (!device && !dn.isEmpty()) device = FindByDN(dn);
    return device;
}

void TStaticBLFDeviceList::Clear() {
    FByUniqueRef.Clear();
    FByDDID.Clear();
    // One at a time, the last first: a freed device repaints and unlinks itself while the others stay
    // listed.
    while (FByDN.GetCount() > 0)
        delete FByDN.ExtractByIndex(FByDN.GetCount() - 1);
}

IBLFDevice* TStaticBLFDeviceList::NewSystemDevice(const QString& uniqueRef) {
    return new TSystemBLFDevice(uniqueRef);
}

IBLFDevice* TStaticBLFDeviceList::NewStaticDevice() {
    return new TBLFDevice;
}

namespace {

// The devices the session hands over are always the list's own kinds.
template <class T> std::unique_ptr<T> Taken(IBLFDevice* device, const char* routine) {
    std::unique_ptr<IBLFDevice> owned(device);
    auto* typed = dynamic_cast<T*>(device);
    if (!typed)
        throw Exception(QLatin1String(routine) + QStringLiteral(" - unable to add item. Unknown device"));
    owned.release();
    return std::unique_ptr<T>(typed);
}

} // namespace

void TStaticBLFDeviceList::AddStaticBLF(IBLFDevice* device) {
    std::unique_ptr<TBLFDevice> owned = Taken<TBLFDevice>(device, "TStaticBLFDeviceList.AddStaticBLF");
    AddStaticBLF(owned.get());
    owned.release();
}

void TStaticBLFDeviceList::AddSystemBLF(IBLFDevice* device) {
    std::unique_ptr<TSystemBLFDevice> owned =
        Taken<TSystemBLFDevice>(device, "TStaticBLFDeviceList.AddSystemBLF");
    AddSystemBLF(owned.get());
    owned.release();
}

void TStaticBLFDeviceList::AddToDDIDList(IBLFDevice* device) {
    auto* typed = dynamic_cast<TBLFDevice*>(device);
    if (!typed)
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddToDDIDList - unable to add item. Unknown device"));
    AddToDDIDList(typed);
}
