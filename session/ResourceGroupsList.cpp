/*
 * Keeps the current-group pointer and the park devices' back pointers in step with the life of the
 * resource groups. Each removal defined here passes through ForgetGroup or resets CurrentGroup
 * itself, and a group's destructor does the same through the global list.
 */
#include "session/ResourceGroupsList.h"

TResourceGroupsList::TResourceGroupsList() {
    SetOwnsObjects(true);
}

TResourceGroupsList* G_ResourceGroupsList = nullptr;

TResourceGroupsList::~TResourceGroupsList() {
    CurrentGroup = nullptr;
    Clear();
    // Cleared only if it names this list, so another registered list stays in place.
    if (G_ResourceGroupsList == this) G_ResourceGroupsList = nullptr;
}

void TResourceGroupsList::ForgetGroup(const TResourceGroup* group) {
    if (group && CurrentGroup == group) CurrentGroup = nullptr;
}

void TResourceGroupsList::Delete(int index) {
    // Must precede the deletion, while the item can still be looked up by index.
    ForgetGroup(GetItem(index));
    TSearchList::Delete(index);
}

void TResourceGroupsList::Clear() {
    CurrentGroup = nullptr;
    TSearchList::Clear();
}

TResourceGroup* TResourceGroupsList::ExtractByKey(const QString& key) {
    TResourceGroup* group = TSearchList::ExtractByKey(key);
    ForgetGroup(group);
    return group;
}

TResourceGroup* TResourceGroupsList::ExtractByIndex(int index) {
    TResourceGroup* group = TSearchList::ExtractByIndex(index);
    ForgetGroup(group);
    return group;
}

TICDResourceGroup::TICDResourceGroup() : ParkDevices(std::make_unique<TCallParkDeviceList>(false)) {}

TICDResourceGroup::~TICDResourceGroup() {
    if (G_ResourceGroupsList) G_ResourceGroupsList->ForgetGroup(this);
    // A device since tied to another group keeps that link.
    for (int i = 0; i < ParkDevices->GetCount(); ++i)
        if (TSystemHuntDevice* device = ParkDevices->GetItem(i); device && device->ResourceGroup == this)
            device->ResourceGroup = nullptr;
}

void TICDResourceGroup::AddParkDevice(TParkDevice* device) {
    if (!device) return;
    ParkDevices->Add(device);
    device->ResourceGroup = this;
    device->GroupParkDevices = ParkDevices.get();
}
