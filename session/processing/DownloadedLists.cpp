#include "session/processing/DownloadedLists.h"

#include "core/ServiceRegistry.h"
#include "settings/PreferenceServices.h"

TDownloadedLists::TDownloadedLists() {
    ServiceDevices.SetOwnsObjects(true);
    PageLocations.SetOwnsObjects(true);
    PageMessages.SetOwnsObjects(true);
    PresenceStatuses.SetOwnsObjects(true);
    SMSMessages.SetOwnsObjects(true);
    ImportantNoteKeywords.SetOwnsObjects(true);
    CallFilters.SetOwnsObjects(true);
    ExternalSources.SetOwnsObjects(true);
    DirGroupNumbers.SetOwnsObjects(true);
    OperatorAllocations.SetOwnsObjects(false);
    PageGroups.SetOwnsObjects(true);
    OperatorPageGroups.SetOwnsObjects(false);
    if (!G_ResourceGroupsList) G_ResourceGroupsList = &ResourceGroups;
    if (!G_ExternalSourceList) G_ExternalSourceList = &ExternalSources;
    if (!G_ContactRepositoryList) G_ContactRepositoryList = &ContactRows;
    if (!G_ContactNoSearchList) G_ContactNoSearchList = &ContactNumbers;
    if (!G_ContactPropertiesList) G_ContactPropertiesList = &ContactProperties;
    if (!G_ContactList) G_ContactList = &Contacts;
    if (!G_DirectoryGroupList) G_DirectoryGroupList = &DirGroups;
    if (!G_DirectoryGroupAllocList) G_DirectoryGroupAllocList = &DirGroupAllocs;
    if (!G_OperatorAllocationList) G_OperatorAllocationList = &OperatorAllocations;
    if (!GP_FindService<IContactPropertySource>()) GP_RegisterService<IContactPropertySource>(this);
}

TDownloadedLists::~TDownloadedLists() {
    GP_UnregisterService<IContactPropertySource>(this);
    Clear();
    if (G_ResourceGroupsList == &ResourceGroups) G_ResourceGroupsList = nullptr;
    if (G_ExternalSourceList == &ExternalSources) G_ExternalSourceList = nullptr;
    if (G_OperatorAllocationList == &OperatorAllocations) G_OperatorAllocationList = nullptr;
    if (G_DirectoryGroupAllocList == &DirGroupAllocs) G_DirectoryGroupAllocList = nullptr;
    if (G_DirectoryGroupList == &DirGroups) G_DirectoryGroupList = nullptr;
    if (G_ContactList == &Contacts) G_ContactList = nullptr;
    if (G_ContactPropertiesList == &ContactProperties) G_ContactPropertiesList = nullptr;
    if (G_ContactNoSearchList == &ContactNumbers) G_ContactNoSearchList = nullptr;
    if (G_ContactRepositoryList == &ContactRows) G_ContactRepositoryList = nullptr;
}

TRRGDetails* TDownloadedLists::FindRRG(const QString& reference) const {
    std::lock_guard guard(FRRGLock);
    const auto found = FRRGs.find(reference);
    return found == FRRGs.end() ? nullptr : found->second.get();
}

TRRGDetails* TDownloadedLists::AddRRG(std::unique_ptr<TRRGDetails> group) {
    std::lock_guard guard(FRRGLock);
    auto& slot = FRRGs[group->Record.PKID];
    if (!slot) slot = std::move(group);
    return slot.get();
}

int32_t TDownloadedLists::RRGCount() const {
    std::lock_guard guard(FRRGLock);
    return static_cast<int32_t>(FRRGs.size());
}

QStringList TDownloadedLists::RRGReferences() const {
    std::lock_guard guard(FRRGLock);
    QStringList references;
    for (const auto& [reference, group] : FRRGs)
        references << reference;
    return references;
}

void TDownloadedLists::RemoveRRG(const QString& reference) {
    std::lock_guard guard(FRRGLock);
    FRRGs.erase(reference);
}

QStringList TDownloadedLists::KeywordTexts() const {
    QStringList texts;
    for (int i = 0; i < ImportantNoteKeywords.GetCount(); ++i)
        texts << ImportantNoteKeywords.GetItem(i)->Keyword;
    return texts;
}

void TDownloadedLists::Clear() {
    // Park devices leave their groups when the park device list goes; the groups go first here so that
    // none is left as the current one.
    ResourceGroups.Clear();
    SpeedDials.ClearSpeedDials();
    ServiceDevices.Clear();
    ClearDirectory();
    // After the contacts: none is left to be told that its definition went.
    PresenceStatuses.IntIndex().Clear();
    PresenceStatuses.Clear();
    PageLocations.Clear();
    PageMessages.IntIndex().Clear();
    PageMessages.Clear();
    SMSMessages.IntIndex().Clear();
    SMSMessages.Clear();
    ImportantNoteKeywords.Clear();
    ExternalSources.Clear();
    std::lock_guard guard(FRRGLock);
    FRRGs.clear();
}

void TDownloadedLists::ClearDirectory() {
    // Page groups point at their locations: they go before the locations do.
    OperatorPageGroups.Clear();
    PageGroups.Clear();
    CallFilters.Clear();
    // The contacts free their rows and numbers: the indexes and lists that hold those are emptied first
    // in one go, so that each one leaving does not search them (a large directory would take minutes).
    GP_Service<IDirectoryIndexes>().ClearOwnDirectory();
    ContactNumbers.NumberIndex.Clear();
    ContactNumbers.Clear();
    // A row made for notes or a status of a contact that never came (or, with the directory in the
    // database, for one not downloaded at all) has no contact to free it: it goes with the list. Database
    // rows are the directory's, which frees them with its result lists; each row is asked, since the
    // download type may already be back to "NATIVE" when the lists are cleared.
    std::vector<std::unique_ptr<TCustomContactRepository>> orphans;
    for (int i = 0; i < ContactRows.GetCount(); ++i)
        if (const TCustomContactRepository* row = ContactRows.GetItem(i);
            !row->IsDatabaseRow() && !row->ContactDetails)
            orphans.emplace_back(ContactRows.GetItem(i));
    ContactRows.Clear();
    orphans.clear();
    Contacts.ClearContacts();
    ContactGroupNumbers.clear();
    {
        std::lock_guard guard(AllocationsLock);
        OperatorAllocations.Clear();
    }
    for (int i = 0; i < DirGroups.GetCount(); ++i) {
        DirGroups.GetItem(i)->GroupNumbers.Clear();
        DirGroups.GetItem(i)->GroupAllocations.Clear();
    }
    DirGroupAllocs.ClearAllocations();
    DirGroupNumbers.Clear();
    DirGroups.CurrentGroup = nullptr;
    DirGroups.Clear();
    // No column may keep a property that goes.
    for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
        for (int i = 0; list && i < list->Count(); ++i)
            list->Columns(i)->SetContactProperty(nullptr);
    ContactProperties.Clear();
}

IContactProperty* TDownloadedLists::FindContactProperty(const QString& name) {
    return ContactProperties.FindByName(name);
}

void TDownloadedLists::ForgetGroupNumber(TICDDirectoryGroupNumber* number) {
    if (!number) return;
    for (auto it = ContactGroupNumbers.begin(); it != ContactGroupNumbers.end();)
        it = it.value() == number ? ContactGroupNumbers.erase(it) : std::next(it);
    if (TDirectoryGroup* group = DirGroups.Find(number->GroupRef))
        for (int i = group->GroupNumbers.IndexOfObject(number); i >= 0;
             i = group->GroupNumbers.IndexOfObject(number))
            group->GroupNumbers.ExtractByIndex(i);
}
