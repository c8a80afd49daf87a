#pragma once
// The directory groups the CT server downloads (shared and personal groups of contacts), the allocations
// that give operators access to them, and the call filters built from them.

#include "core/CustomSearchList.h"
#include "core/Exception.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/DirectoryRecords.h"

#include <QString>
#include <QStringList>

#include <memory>

class IContactIndex;

class TDirectoryGroup;

class TDirectoryGroupAlloc : public TObject {
public:
    QString AllocationRef;
    TDirectoryGroup* Group = nullptr; // not owned
    QString AllocationType;           // "TRENV" for this console's allocations
    QString UserRef;                  // client reference of the operator the group is allocated to
};

class TDirectoryGroup : public TObject {
public:
    QString Reference;
    QString Name;
    QString GroupKind; // "USER" for a personal directory group
    // The two further texts of the group record, kept for the directory.
    QString Description;
    QString Field5;
    // Not owning their entries.
    TSearchList<TICDDirectoryGroupNumber> GroupNumbers;
    TSearchList<TDirectoryGroupAlloc> GroupAllocations;

    bool IsPersonal() const { return GroupKind == QLatin1String("USER"); }
};

// The groups by reference, owning them, with the group in use.
class TDirectoryGroupList : public TSearchList<TDirectoryGroup> {
public:
    TDirectoryGroupList() { SetOwnsObjects(true); }
    // A group leaving the list is never left as the current group.
    void DeleteGroup(int index);
    TDirectoryGroup* CurrentGroup = nullptr;
};

// The allocations by allocation reference, owning them.
class TDirectoryGroupAllocList : public TSearchList<TDirectoryGroupAlloc> {
public:
    TDirectoryGroupAllocList() { SetOwnsObjects(true); }
    // Frees every allocation, the last first.
    void ClearAllocations() { Clear(); }
};

// A queue filter item with the allocations, the directory index and the contacts of its filter.
class TCallFilter : public TICDFilterItemDetails {
public:
    TCallFilter() = default;
    // Each contact of the filter leaves the filter's index; one that is then in no index any more is
    // freed.
    ~TCallFilter() override;
    TCallFilter(const TCallFilter&) = delete;
    TCallFilter& operator=(const TCallFilter&) = delete;

    TSearchList<TDirectoryGroupAlloc> FilterAllocations;
    std::unique_ptr<IContactIndex> FilterIndex;
    TSearchList<TObject> FilterContacts; // contact rows (TCustomContactRepository), not owned
};

// Reduces a list of groups to the one whose name sorts first (ignoring case).
class TSingleDGSortedStringList {
public:
    // Raises EArgumentOutOfRangeException for an empty list.
    explicit TSingleDGSortedStringList(const QList<std::pair<QString, TDirectoryGroup*>>& items);
    QString ToString() const;
    int Count() const { return FItems.size(); }
    const std::pair<QString, TDirectoryGroup*>& Item(int index) const { return FItems.at(index); }

private:
    QList<std::pair<QString, TDirectoryGroup*>> FItems;
};

extern TDirectoryGroupList* G_DirectoryGroupList;
extern TDirectoryGroupAllocList* G_DirectoryGroupAllocList;
// The groups allocated to the logged-in operator.
extern TDirectoryGroupAllocList* G_OperatorAllocationList;

// The first "TRENV" allocation of that user and group; nullptr when none.
TDirectoryGroupAlloc* GetGroupAllocByUserRefGroupRef(const QString& userRef, const QString& groupRef);
// Allocated to the operator of that client reference.
bool IsGroupAllocatedToOperator(const QString& groupRef, const QString& clientReference);
// The references of the operator's allocated groups, each in the quote character, separated by ",".
void GetAllGroupsAllocatedToUser(const QString& userRef, QChar quote, QString& text);
