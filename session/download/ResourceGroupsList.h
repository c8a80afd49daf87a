#pragma once
// The resource groups downloaded from the CT server, keyed by their reference, owning them, with the
// group currently in use. A group leaving the list through it is never left as the current group.

#include "core/CustomSearchList.h"
#include "ct_client/ServerRecords.h"

#include <QString>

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

// The session's resource groups while the list exists.
extern TResourceGroupsList* G_ResourceGroupsList;
