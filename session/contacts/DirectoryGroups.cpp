/*
 * Keeps the session's directory groups and group allocations consistent and answers questions
 * about them. Three global pointers hold the group list and two allocation lists; the lookups here
 * treat a null allocation list as having no allocations. A call filter being destroyed withdraws
 * its index from each contact row it holds and frees rows that are then in no index. A separate
 * helper reduces several text and group pairs to one and renders it as quoted text.
 */
#include "session/contacts/DirectoryGroups.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "session/contacts/ContactList.h"

#include <algorithm>

TDirectoryGroupList* G_DirectoryGroupList = nullptr;
TDirectoryGroupAllocList* G_DirectoryGroupAllocList = nullptr;
TDirectoryGroupAllocList* G_OperatorAllocationList = nullptr;

void TDirectoryGroupList::DeleteGroup(int index) {
    // Compared before the deletion, while the item can still be read, so CurrentGroup does not
    // keep pointing at the removed group.
    if (index >= 0 && index < GetCount() && GetItem(index) == CurrentGroup) CurrentGroup = nullptr;
    Delete(index);
}

TCallFilter::~TCallFilter() {
    GP_CatchLogContinue("TCallFilter.Destroy", [this] {
        FilterAllocations.Clear();
        // Runs backwards because each extraction shortens the list.
        for (int i = FilterContacts.GetCount() - 1; i >= 0; --i) {
            auto* row = dynamic_cast<TCustomContactRepository*>(FilterContacts.GetObject(i));
            FilterContacts.ExtractByIndex(i);
            if (!row) continue;
            if (FilterIndex) {
                auto& indexes = row->Indexes;
                // The filter's own index has to leave first, or the emptiness test below would
                // never let a row go.
                indexes.erase(std::remove(indexes.begin(), indexes.end(), FilterIndex.get()), indexes.end());
            }
            // A row still filed in another index, such as a directory tab, outlives the filter.
            if (!row->Indexes.empty()) continue;
            // In no index any more: the contact goes, out of the downloaded contacts first.
            if (G_ContactList && row->ContactDetails && G_ContactList->FindContact(row->ContactRef))
                G_ContactList->DeleteContact(row->ContactRef);
            else if (!row->ContactDetails)
                delete row;
        }
        FilterIndex.reset();
    });
}

TSingleDGSortedStringList::TSingleDGSortedStringList(
    const QList<std::pair<QString, TDirectoryGroup*>>& items) {
    if (items.isEmpty()) throw EArgumentOutOfRangeException("You must have at least one item");
    FItems = items;
    if (FItems.size() > 1) {
        // Names compare without case, so "Admin" comes before "sales"; a pair without a group
        // counts as an empty name and sorts first. Equal names keep their given order.
        std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
            const QString an = a.second ? a.second->Name : QString();
            const QString bn = b.second ? b.second->Name : QString();
            return QString::localeAwareCompare(an.toLower(), bn.toLower()) < 0;
        });
        FItems.erase(FItems.begin() + 1, FItems.end());
    }
}

QString TSingleDGSortedStringList::ToString() const {
    // Relies on the constructor, which rejects an empty list and leaves one pair.
    const auto& [text, group] = FItems.first();
    if (!group) return "\"" + text + "\"";
    return "\"" + group->Reference + "\", \"" + group->Name + "\"";
}

TDirectoryGroupAlloc* GetGroupAllocByUserRefGroupRef(const QString& userRef, const QString& groupRef) {
    try {
        if (!G_DirectoryGroupAllocList) return nullptr;
        for (int i = 0; i < G_DirectoryGroupAllocList->GetCount(); ++i) {
            TDirectoryGroupAlloc* alloc = G_DirectoryGroupAllocList->GetItem(i);
            // Allocations of another type, or with no group, never match.
            if (alloc->AllocationType == QLatin1String("TRENV") && alloc->UserRef == userRef &&
                alloc->Group && alloc->Group->Reference == groupRef)
                return alloc;
        }
    } catch (...) {
        GP_LogCaughtException("GetGroupAllocByUserRefGroupRef");
    }
    return nullptr;
}

bool IsGroupAllocatedToOperator(const QString& groupRef, const QString& clientReference) {
    return GetGroupAllocByUserRefGroupRef(clientReference, groupRef) != nullptr;
}

// The first argument is not used: the result is whatever the operator allocation list holds.
// References 12 and 15 with an apostrophe as quote give '12','15'.
void GetAllGroupsAllocatedToUser(const QString&, QChar quote, QString& text) {
    text.clear();
    try {
        if (!G_OperatorAllocationList) return;
        for (int i = 0; i < G_OperatorAllocationList->GetCount(); ++i) {
            const TDirectoryGroupAlloc* alloc = G_OperatorAllocationList->GetItem(i);
            if (!alloc->Group) continue;
            text += quote + alloc->Group->Reference + quote + QLatin1Char(',');
        }
        if (text.endsWith(QLatin1Char(','))) text.chop(1);
    } catch (...) {
        // Drops a half-built list, so a failure yields empty text.
        text.clear();
        GP_LogCaughtException("GetAllGroupsAllocatedToUser");
    }
}
