/*
 * Keeps monitored devices findable by DDID, DN and unique reference, and frees the ones it owns.
 * The add paths check a device's keys and then index its pointer, with FByDN as the owning index.
 * Extraction takes the device out of all three indexes through RemoveFromIndexes and hands it to
 * the caller; deletion by key is extraction followed by delete. The interface overloads check the
 * device's kind and then pass it to the typed ones. A system device also keeps a two-way link with
 * its hunt device, which its destructor undoes.
 */
#include "presence/StaticBLFDeviceList.h"

#include "core/Exception.h"
#include "platform/Messages.h"
#include "session/calls/ParkDevices.h"
#include "session/ui/ConsoleUI.h"

#include <algorithm>
#include <iterator>
#include <memory>

TStaticBLFDeviceList* G_StaticDeviceBLFList = nullptr;
THuntDevicesList* G_HuntDevicesList = nullptr;

// ----------------------------------------------------------------------------------------- TSystemBLFDevice

TSystemBLFDevice::~TSystemBLFDevice() {
    // Without this the hunt device would keep a pointer to a freed device.
    SetHuntDevice(nullptr);
}

void TSystemBLFDevice::SetHuntDevice(TSystemHuntDevice* device) {
    if (FHuntDevice == device) return;
    TSystemHuntDevice* old = FHuntDevice;
    // The field changes before either partner is told, so a call back into this method with the
    // same device returns at the first line instead of recursing. The two checks below leave a
    // partner alone when it already points elsewhere, or already points here.
    FHuntDevice = device;
    if (old && old->BLFDevice() == this) old->SetBLFDevice(nullptr);
    if (device && device->BLFDevice() != this) device->SetBLFDevice(this);
}

void TSystemBLFDevice::Refresh() {
    // The cell repaints only outside an update bracket and with a repaint pending. The cast yields
    // nullptr for an unlinked device or another kind of hunt device, which then gets the base
    // refresh alone; so does a call off the main thread.
    if (UpdateCount() == 0 && RepaintPending()) {
        if (auto* park = dynamic_cast<TParkDevice*>(FHuntDevice)) {
            if (IPresenceUI* ui = GP_FindService<IPresenceUI>(); ui && platform::IsMainThread()) {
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

TStaticBLFDeviceList::TStaticBLFDeviceList() = default;

TStaticBLFDeviceList::~TStaticBLFDeviceList() {
    Clear();
}

template <class T> T* TStaticBLFDeviceList::First(const TIndex<T>& index, const QString& key) {
    // lower_bound stops at the first key not less than the one sought, so the equality test is
    // needed: with "200" and "205" indexed, a search for "201" lands on "205" and returns nullptr.
    // Of two devices under "200" the one added first is returned.
    const auto it = index.lower_bound(key);
    return it != index.end() && it->first == key ? it->second : nullptr;
}

template <class T>
void TStaticBLFDeviceList::Remove(TIndex<T>& index, const QString& key, const TBLFDevice* device) {
    // Entries are matched by pointer, because another device may share the key. When the key's own
    // range lacks the device the whole index is scanned, and an unlisted device leaves the index
    // as it was.
    const auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second == device) {
            index.erase(it);
            return;
        }
    }
    for (auto it = index.begin(); it != index.end(); ++it) {
        if (it->second == device) {
            index.erase(it);
            return;
        }
    }
}

void TStaticBLFDeviceList::AddStaticBLF(TBLFDevice* device) {
    if (device->DDID().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DDID specified"));
    if (device->DN().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"));
    // Both keys are checked before this point, so a refused device is in no index.
    FByDDID[device->DDID()].push_back(device);
    FByDN.emplace(device->DN(), device);
}

void TStaticBLFDeviceList::AddSystemBLF(TSystemBLFDevice* device) {
    if (device->UniqueRef().isEmpty())
        throw Exception(QStringLiteral(
            "TStaticBLFDeviceList.AddSystemBLF - unable to add system item. No unique reference specified"));
    if (device->DN().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"));
    FByUniqueRef.emplace(device->UniqueRef(), device);
    FByDN.emplace(device->DN(), device);
    // A system device may arrive without a DDID; AddToDDIDList can index it once it has one.
    if (!device->DDID().isEmpty()) FByDDID[device->DDID()].push_back(device);
}

void TStaticBLFDeviceList::AddToDDIDList(TBLFDevice* device) {
    if (device->DDID().isEmpty())
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.AddToDDIDList - unable to add item. No DDID specified"));
    // FByDN is untouched, so this call gives the list no ownership and does not change Count().
    // The first device under a DDID keeps its place; a second one is ignored here, whereas the add
    // methods append it.
    if (!FByDDID.contains(device->DDID())) FByDDID[device->DDID()].push_back(device);
}

void TStaticBLFDeviceList::RemoveFromIndexes(TBLFDevice* device) {
    // Under its DDID, or anywhere when the DDID changed after it was indexed.
    auto removeFrom = [&](auto it) {
        auto& devices = it.value();
        const auto found = std::find(devices.begin(), devices.end(), device);
        if (found == devices.end()) return false;
        devices.erase(found);
        // No empty vector may stay behind, because FindByDDID calls front() on whatever it finds.
        // The erase also invalidates the iterator, so the loop below must stop as soon as this
        // returns true.
        if (devices.empty()) FByDDID.erase(it);
        return true;
    };
    // A device indexed under "500" whose DDID has since become "501" is not found here, and the
    // scan then removes it from "500".
    const auto own = FByDDID.find(device->DDID());
    if (own == FByDDID.end() || !removeFrom(own)) {
        for (auto it = FByDDID.begin(); it != FByDDID.end(); ++it)
            if (removeFrom(it)) break;
    }
    Remove(FByUniqueRef, device->UniqueRef(), device);
    Remove(FByDN, device->DN(), device);
}

TBLFDevice* TStaticBLFDeviceList::ExtractItem(const QString& ddid) {
    TBLFDevice* device = FindByDDID(ddid);
    if (!device)
        throw Exception(
            QStringLiteral("TStaticBLFDeviceList.ExtractItem - unable to extract item. DDID not found:") +
            ddid);
    // From here on the caller owns the device. If several share the DDID, the one added first goes
    // and the next becomes the one found.
    RemoveFromIndexes(device);
    return device;
}

TSystemBLFDevice* TStaticBLFDeviceList::ExtractSystemItem(const QString& uniqueRef) {
    if (uniqueRef.isEmpty()) return nullptr;
    TSystemBLFDevice* device = First(FByUniqueRef, uniqueRef);
    if (device) RemoveFromIndexes(device);
    return device;
}

bool TStaticBLFDeviceList::DeleteByDDID(const QString& ddid) {
    // Checked first because ExtractItem raises for an unknown DDID, while this method answers
    // false.
    if (ddid.isEmpty() || !FindByDDID(ddid)) return false;
    delete ExtractItem(ddid);
    return true;
}

bool TStaticBLFDeviceList::DeleteSystemDevice(const QString& uniqueRef) {
    TSystemBLFDevice* device = ExtractSystemItem(uniqueRef);
    delete device;
    return device != nullptr;
}

TBLFDevice* TStaticBLFDeviceList::FindByDDID(const QString& ddid) const {
    const auto it = FByDDID.find(ddid);
    return it == FByDDID.end() ? nullptr : it->front();
}

TBLFDevice* TStaticBLFDeviceList::FindByDN(const QString& dn) const {
    return First(FByDN, dn);
}

TSystemBLFDevice* TStaticBLFDeviceList::FindByUniqueRef(const QString& uniqueRef) const {
    return First(FByUniqueRef, uniqueRef);
}

TBLFDevice* TStaticBLFDeviceList::FindByDDIDOrDN(const QString& ddid, const QString& dn) const {
    TBLFDevice* device = ddid.isEmpty() ? nullptr : FindByDDID(ddid);
    if (!device && !dn.isEmpty()) device = FindByDN(dn);
    return device;
}

void TStaticBLFDeviceList::Clear() {
    FByUniqueRef.clear();
    FByDDID.clear();
    // One at a time, the last first: a freed device repaints and unlinks itself while the others stay
    // listed.
    while (!FByDN.empty()) {
        const auto last = std::prev(FByDN.end());
        TBLFDevice* device = last->second;
        // Unlisted before it is freed, so a look-up made during its destructor cannot return it.
        FByDN.erase(last);
        delete device;
    }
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
    // Ownership is taken before the cast, so a device of the wrong kind is freed when the
    // exception leaves. A null device fails the cast and raises too.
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
    // The typed pointer selects the other overload. If that raises for a missing key, owned still
    // holds the device and frees it; it is released only once the list has it.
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
