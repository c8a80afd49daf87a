#pragma once
// The resource groups downloaded from the CT server, keyed by their reference, owning them, with the
// group currently in use. A group leaving the list through it is never left as the current group.

#include "core/CustomSearchList.h"
#include "ct_client/ServerRecords.h"
#include "session/ParkDevices.h"

#include <QString>

#include <memory>

class TResourceGroupsList : public TSearchList<TResourceGroup> {
public:
    TResourceGroupsList();
    ~TResourceGroupsList() override;

    using TSearchList::Add;
    // Adds under the group's reference.
    int Add(TResourceGroup* group) { return TSearchList::Add(group->ResourceGroupRef, group); }
    void Delete(int index);
    void Clear();
    TResourceGroup* ExtractByKey(const QString& key);
    TResourceGroup* ExtractByIndex(int index);
    // Forgets the group as the current one; for a group freed by its own code.
    void ForgetGroup(const TResourceGroup* group);

    TResourceGroup* CurrentGroup = nullptr;
};

// A resource group with its own list of the park devices of the group; the system park device list owns
// the devices.
class TICDResourceGroup : public TResourceGroup {
public:
    TICDResourceGroup();
    // Stops being the current group of the session's list; its park devices forget it.
    ~TICDResourceGroup() override;
    TICDResourceGroup(const TICDResourceGroup&) = delete;
    TICDResourceGroup& operator=(const TICDResourceGroup&) = delete;

    const std::unique_ptr<TCallParkDeviceList> ParkDevices;
    // Files the device in the group's list and ties it to the group.
    void AddParkDevice(TParkDevice* device);
};

// The session's resource groups while the list exists.
extern TResourceGroupsList* G_ResourceGroupsList;
