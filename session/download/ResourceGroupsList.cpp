/*
 * Wraps the base list's removing calls so that CurrentGroup becomes null when the group it points
 * at leaves, and withdraws the global pointer when the list it names is destroyed.
 */
#include "session/download/ResourceGroupsList.h"

TResourceGroupsList::TResourceGroupsList() {
    SetOwnsObjects(true);
}

TResourceGroupsList* G_ResourceGroupsList = nullptr;

TResourceGroupsList::~TResourceGroupsList() {
    CurrentGroup = nullptr;
    Clear();
    if (G_ResourceGroupsList == this) G_ResourceGroupsList = nullptr;
}

void TResourceGroupsList::ForgetGroup(const TResourceGroup* group) {
    if (group && CurrentGroup == group) CurrentGroup = nullptr;
}

void TResourceGroupsList::Delete(int index) {
    // Looked up before the base call: the list owns its groups, so the pointer must be compared
    // while the group still exists.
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
