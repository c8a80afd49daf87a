#pragma once
// The session lists that only the logon download's processing fills: the downloaded directory (contacts,
// their rows, numbers and properties, the directory groups with their numbers and allocations, the page
// groups), the service devices, the paging and SMS catalogue, the speed dials, the important-note
// keywords, the call filters, the resource repository groups, the resource groups and the external
// sources. One object owns them for the session and makes the directory's lists the session's globals
// while none is set; the lists the runtime events thread fills and other threads read lock themselves.

#include "core/CustomSearchList.h"
#include "ct_client/AgentQueueRecords.h"
#include "session/calls/PagingConfiguration.h"
#include "session/contacts/ContactItems.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/download/ResourceGroupsList.h"
#include "session/download/SpeedDialSortList.h"
#include "session/environment/RRGDetails.h"
#include "settings/DisplayColumnCatalogue.h"

#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

class TImportantNoteKeyword : public TObject {
public:
    QString Reference;
    QString Text;
    QString Keyword;
};

class TDownloadedLists : private IContactPropertySource {
public:
    TDownloadedLists();
    // Withdraws its lists from the globals that name them.
    ~TDownloadedLists();
    TDownloadedLists(const TDownloadedLists&) = delete;
    TDownloadedLists& operator=(const TDownloadedLists&) = delete;

    // The column catalogue the downloaded contact properties are bound to; it outlives every session.
    TDisplayColumnCatalogue DisplayColumns;

    // The downloaded directory. The rows are declared first: the contacts free their rows, which leave
    // the row and number lists.
    TContactRepositoryList ContactRows;
    TContactNoSearchList ContactNumbers;
    TContactPropertiesList ContactProperties;
    TContactList Contacts;
    TDirectoryGroupList DirGroups;
    // The group numbers, kept as their downloaded records, and by contact reference (not owning).
    TSearchList<TICDDirectoryGroupNumber> DirGroupNumbers{true};
    QMultiHash<QString, TICDDirectoryGroupNumber*> ContactGroupNumbers;
    TDirectoryGroupAllocList DirGroupAllocs;
    // The operator's own allocations, also in DirGroupAllocs, which owns them. The runtime events thread adds
    // and removes them while the window lists the operator's groups: both hold AllocationsLock for it.
    TDirectoryGroupAllocList OperatorAllocations;
    mutable std::recursive_mutex AllocationsLock;
    TSearchList<TPageGroup> PageGroups{true};
    // The operator's own page groups, also in PageGroups, which owns them.
    TSearchList<TPageGroup> OperatorPageGroups{true};

    // Service devices, kept as their downloaded records.
    TSearchList<TICDHuntDeviceDetails> ServiceDevices{true};
    TSearchList<TPageLocation> PageLocations{true};
    // Page and SMS message headers by reference, with their display order.
    TDisplayOrderList PageMessages;
    TDisplayOrderList SMSMessages;
    TSpeedDialSortList SpeedDials;
    TSearchList<TImportantNoteKeyword> ImportantNoteKeywords;
    TSearchList<TCallFilter> CallFilters{true};
    TResourceGroupsList ResourceGroups;
    TSearchList<TExternalSource> ExternalSources{true};
    // The CT server's presence status definitions (TQelPresenceStatus) by reference, with their display
    // order; owned. A definition that goes sets the contact statuses showing it to none.
    TDisplayOrderList PresenceStatuses;

    // The resource repository groups by reference; not search-list items, so a map under its own lock.
    TRRGDetails* FindRRG(const QString& reference) const;
    TRRGDetails* AddRRG(std::unique_ptr<TRRGDetails> group);
    int32_t RRGCount() const;
    // The groups' references, in their order.
    QStringList RRGReferences() const;
    // Frees the group of that reference; nothing when absent.
    void RemoveRRG(const QString& reference);

    // The keywords' texts, for the notes match of a contact.
    QStringList KeywordTexts() const;

    // Empties every list (logout and loss of the connection).
    void Clear();
    // Empties the directory's lists: the call filters (which hold contacts), the contacts, then the groups.
    void ClearDirectory();
    // The group number leaves its contact's and its group's lists (not freed).
    void ForgetGroupNumber(TICDDirectoryGroupNumber* number);

private:
    // The downloaded property of that field name, for the columns' alternate-name properties.
    IContactProperty* FindContactProperty(const QString& name) override;

    mutable std::recursive_mutex FRRGLock;
    std::map<QString, std::unique_ptr<TRRGDetails>> FRRGs;
};
