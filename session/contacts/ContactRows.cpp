/*
 * Keeps what is known about a contact in one row: its text fields, phones by number type,
 * assistant and alternates, presence and resource group. Setters write the texts that sort keys
 * are built from under GP_ContactKeysLock, release it, and then tell the presence and the indexes,
 * which read the row back through GetSortKey. Rows that name one another are tied in both
 * directions: the target keeps a referrer entry, and whichever side is freed first takes itself
 * out of the other. Destruction therefore unwinds in a fixed order, from group and presence
 * through referrers and indexes to the repository list. That list makes rows on demand, one per
 * contact reference.
 */
#include "session/contacts/ContactRows.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "session/contacts/ContactList.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "session/links/ResourceGroupLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <algorithm>

IContactRepositoryView* G_ContactRepositoryView = nullptr;
TContactRepositoryList* G_ContactRepositoryList = nullptr;

// One lock for the whole program, made on first use. A std::shared_mutex cannot be taken twice by
// one thread, so a caller holding it must not call SetNumber, SetField, SetContactType, AddNumber
// or Remove, which take it exclusively.
std::shared_mutex& GP_ContactKeysLock() {
    static std::shared_mutex lock;
    return lock;
}

std::shared_mutex& TCustomContactRepository::TPhoneRefresh::Lock() {
    static std::shared_mutex lock;
    return lock;
}

// Types count from 1 and the array from 0: type 3 reads names[2], "MOBLE". Zero, negative and too
// large types give an empty string.
QString NumberTypeFieldName(int32_t numberType) {
    // Texts of the program's own, never made or freed: every number filed asks for its type's name.
    static const QString names[] = {QStringLiteral("INTNL"), QStringLiteral("HOME"),  QStringLiteral("MOBLE"),
                                    QStringLiteral("BUSN1"), QStringLiteral("BUSN2"), QStringLiteral("FAX"),
                                    QStringLiteral("PAGER")};
    return numberType >= 1 && numberType <= kNumberTypeCount ? names[numberType - 1] : QString();
}

QString GP_GetNumberTypeCaption(int32_t numberType) {
    switch (numberType) {
    case 1:
        return strEXT_NO_TEXT;
    case 2:
        return strHOME_TEXT;
    case 3:
        return strMOBILE_TEXT;
    case 4:
        return strBUSINESS1_TEXT;
    case 5:
        return strBUSINESS2_TEXT;
    case 6:
        return strFAX_TEXT;
    case 7:
        return strPAGER_TEXT;
    default:
        return {};
    }
}

// TPhoneDisplayObject

TPhoneDisplayObject::TPhoneDisplayObject(TCustomContactRepository* contact, int32_t numberType)
    : FRow(contact), FNumberType(numberType) {}

// The search lists hold plain pointers to the phone, so it has to leave them before its memory
// goes. The work runs through GP_CatchLogContinue because an exception leaving a destructor would
// end the program.
TPhoneDisplayObject::~TPhoneDisplayObject() {
    GP_CatchLogContinue("TPhoneDisplayObject.Destroy", [this] {
        if (G_ContactNoSearchList) G_ContactNoSearchList->RemovePhone(this);
        if (G_ContactStatusNumberSearchList) G_ContactStatusNumberSearchList->RemovePhone(this);
        if (FBLFResource && G_ContactRepositoryView) G_ContactRepositoryView->ReleaseBLFResource(this);
        FBLFResource = nullptr;
    });
}

// Swapping leaves the old text in the parameter, which is destroyed after the guard, so its memory
// is released outside the lock. Only the text changes here; no search list is told of the new
// number.
void TPhoneDisplayObject::SetNumber(QString number) {
    std::lock_guard keys(GP_ContactKeysLock());
    FNumber.swap(number);
}

IPresenceContact* TPhoneDisplayObject::Contact() const {
    return FRow;
}

// FullName is trimmed, so names made of blanks count as empty too and the company is shown
// instead.
QString TPhoneDisplayObject::ContactDisplayName() const {
    if (!FRow) return QString();
    const QString name = FRow->FullName();
    return name.isEmpty() ? FRow->Field(cfCompany) : name;
}

// Only compares the pointer and never reads through it, so the resource may already be gone when
// this is called.
void TPhoneDisplayObject::DetachFreedBLFResource(const TCustomBLFResource* resource) {
    if (resource && FBLFResource == resource) FBLFResource = nullptr;
}

void TPhoneDisplayObject::ShowBLFResource(TCustomBLFResource* resource) {
    if (G_ContactRepositoryView) G_ContactRepositoryView->ShowBLFResource(this, resource);
}

// TPhoneList

TPhoneList::~TPhoneList() {
    // Each phone goes through Remove, so its slot is already empty when its destructor runs. The
    // local copy of the pointer is needed because Remove sets its argument to null; empty slots
    // pass through as null and do nothing.
    for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
        TPhoneDisplayObject* phone = FSlots[type - 1].get();
        Remove(phone);
    }
}

TPhoneDisplayObject* TPhoneList::Phone(int32_t numberType) const {
    return numberType >= 1 && numberType <= kNumberTypeCount ? FSlots[numberType - 1].get() : nullptr;
}

// There is one slot per number type. The pointer is taken by reference so that a refusal (null,
// type out of range, slot taken) leaves the phone with the caller; only on success is it moved out
// and the caller's pointer left null.
bool TPhoneList::AddNumber(std::unique_ptr<TPhoneDisplayObject>& phone) {
    if (!phone) return false;
    const int32_t type = phone->GetNumberType();
    if (type < 1 || type > kNumberTypeCount || FSlots[type - 1]) return false;
    std::lock_guard keys(GP_ContactKeysLock());
    FSlots[type - 1] = std::move(phone);
    ++FCount;
    return true;
}

// The caller's pointer ends up null in every case, but the phone is freed only when one of the
// slots holds it.
void TPhoneList::Remove(TPhoneDisplayObject*& phone) {
    if (!phone) return;
    for (auto& slot : FSlots) {
        if (slot.get() != phone) continue;
        // Out of the slot before it is freed: its destructor may look the contact's numbers up.
        std::unique_ptr<TPhoneDisplayObject> freed;
        {
            // Held for the move and the count only. The phone is freed after this block, so its
            // destructor runs without the lock and may reach code that takes it.
            std::lock_guard keys(GP_ContactKeysLock());
            freed = std::move(slot);
            --FCount;
        }
        freed.reset();
        break;
    }
    phone = nullptr;
}

// Walks the priority list for the contact's type and returns the first type that has a phone. A
// phone whose type is not in the list is not found, so the result can be null although the contact
// has numbers. Without a contact the external list applies.
TPhoneDisplayObject* TPhoneList::GetPreferredNumber() const {
    if (FCount == 0) return nullptr;
    const bool internal = FContact && FContact->ContactType() == 1;
    // A view of the priority, never a copy: every sort key and index filing asks for the preferred number.
    std::span<const uint8_t> priority;
    if (G_DBUserPreferences)
        priority = internal ? std::span<const uint8_t>(G_DBUserPreferences->InternalNumberPriority)
                            : std::span<const uint8_t>(G_DBUserPreferences->ExternalNumberPriority);
    else
        priority = internal ? std::span<const uint8_t>(kDefaultInternalNumberPriority)
                            : std::span<const uint8_t>(kDefaultExternalNumberPriority);
    // The top bit of an entry is masked off before the lookup: 0x83 asks for type 3. With entries
    // 1, 0x83, 6 and phones of types 3 and 6 only, type 3 is returned. Phone turns an out-of-range
    // entry into null, so such entries are passed over.
    for (uint8_t entry : priority)
        if (TPhoneDisplayObject* phone = Phone(entry & 0x7F)) return phone;
    return nullptr;
}

// Compares the text exactly, punctuation and blanks included. When two types carry the same
// number, the lower type wins.
TPhoneDisplayObject* TPhoneList::FindByNumber(const QString& number) const {
    for (const auto& slot : FSlots)
        if (slot && slot->Number() == number) return slot.get();
    return nullptr;
}

// TAlternateContactList

TAlternateDisplayObject* TAlternateContactList::GetItem(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[index].second.get() : nullptr;
}

// Matches by reference text, not by row pointer, and skips alternates whose target is not set.
int32_t TAlternateContactList::IndexOfContactRef(const QString& contactRef) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[i].second->Target && FItems[i].second->Target->ContactRef == contactRef) return i;
    return -1;
}

int32_t TAlternateContactList::IndexOfItemRef(const QString& itemRef) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[i].second->Details.ItemRef == itemRef) return i;
    return -1;
}

// Keeps the items ordered by number, and equal numbers in order of arrival: adding 2 to 1, 2, 2, 5
// puts the new item at index 3, after the existing twos.
void TAlternateContactList::Add(std::unique_ptr<TAlternateDisplayObject> alternate, int32_t number) {
    auto at = std::upper_bound(FItems.begin(), FItems.end(), number,
                               [](int32_t n, const auto& item) { return n < item.first; });
    FItems.emplace(at, number, std::move(alternate));
}

void TAlternateContactList::Delete(int32_t index) {
    Extract(index).reset();
}

// Hands ownership to the caller after closing the gap, so the list no longer holds the item when
// it is freed. A bad index gives null, which makes Delete harmless there.
std::unique_ptr<TAlternateDisplayObject> TAlternateContactList::Extract(int32_t index) {
    if (index < 0 || index >= Count()) return nullptr;
    std::unique_ptr<TAlternateDisplayObject> item = std::move(FItems[index].second);
    FItems.erase(FItems.begin() + index);
    return item;
}

// TCustomContactRepository

TCustomContactRepository::TCustomContactRepository(const QString& contactRef) : ContactRef(contactRef) {}

TCustomContactRepository::~TCustomContactRepository() {
    GP_CatchLogContinue("TCustomContactRepository.Destroy", [this] {
        {
            std::lock_guard guard(FRRGLock);
            UnbindRRG();
        }
        // The statuses go before the numbers they may have filed in the status-number index.
        if (IContactPresence* presence = FPresence.exchange(nullptr)) {
            // FPresence was set to null before this point, so code reached while the subscriptions
            // close does not find the dying presence there. The object itself lives until
            // RemoveStatusNumbers has finished.
            std::unique_ptr<IContactPresence> owned(presence);
            owned->CloseAllSubscriptions();
            RemoveStatusNumbers();
        }
        // The rows that name this contact drop their assistant or alternate for it.
        const QMap<QString, IPresenceContact*> referrers = FReferrers;
        // Walks a copy of the map, so a call back into RemoveAlternateReferrer cannot upset the
        // loop. Referrers that are not repository rows are skipped.
        for (IPresenceContact* referrer : referrers)
            if (auto* row = dynamic_cast<TCustomContactRepository*>(referrer)) row->ForgetTarget(this);
        FReferrers.clear();
        // The contacts this row names forget it.
        if (FAssistant && FAssistant->Target && FAssistant->Target != this)
            FAssistant->Target->RemoveAlternateReferrer(ContactRef);
        for (int32_t i = 0; i < Alternates.Count(); ++i) {
            TCustomContactRepository* target = Alternates.GetItem(i)->Target;
            if (target && target != this) target->RemoveAlternateReferrer(ContactRef);
        }
        for (IContactIndex* index : Indexes)
            index->RemoveContact(this);
        Indexes.clear();
        // Done in the destructor body because RemoveRow looks the row up by ContactRef, a member
        // that is still alive here.
        if (G_ContactRepositoryList) G_ContactRepositoryList->RemoveRow(this);
    });
}

void TCustomContactRepository::SetContactType(int32_t value) {
    if (FContactType == value) return;
    std::lock_guard keys(GP_ContactKeysLock());
    FContactType = value;
}

// Returns a reference, so the empty text must be static. A reference into the array shows the new
// text after a later SetField; copy it to keep the old one.
const QString& TCustomContactRepository::Field(TContactField field) const {
    static const QString empty;
    return FFields && field < cfFieldCount ? (*FFields)[field] : empty;
}

// The field array is made with the first non-empty text: an empty value on a row without fields
// equals what Field returns and ends here. The lock covers only the write, so the notices that
// follow run without it.
void TCustomContactRepository::SetField(TContactField field, const QString& value) {
    if (field >= cfFieldCount || Field(field) == value) return;
    {
        std::lock_guard keys(GP_ContactKeysLock());
        if (!FFields) FFields = std::make_unique<std::array<QString, cfFieldCount>>();
        (*FFields)[field] = value;
    }
    // A source that knows the contact by this field must read its address again.
    static const std::pair<TContactField, const char*> presenceFields[] = {
        {cfUserField1, "USER_FIELD_1"}, {cfUserField2, "USER_FIELD_2"},
        {cfUserField3, "USER_FIELD_3"}, {cfEmail1, "EMAIL"},
        {cfEmail2, "EMAIL_2"},          {cfEmail3, "EMAIL_3"},
        {cfUserProfile, "USER_PROFILE"}};
    if (IContactPresence* presence = ExistingPresence())
        for (const auto& [presenceField, idField] : presenceFields)
            if (presenceField == field) presence->PresenceAddressChanged(QString::fromLatin1(idField));
    if (!Resort) return;
    // The sort field of a text field is the display column type that shows it.
    static const int32_t sortFields[cfFieldCount] = {6,  0,  1, 2, 3,  8,  12, 24, 25, 26, 13, 14,
                                                     15, 16, 4, 9, 10, 11, 17, 18, 19, 21, 22, 6};
    // Looked up by field, so the table must keep the enum's order and agree with the columns in
    // GetSortKey: column 1 reads cfLastName there, so the entry for cfLastName has to be 1.
    for (IContactIndex* index : Indexes)
        index->UpdateSortPosition(this, sortFields[field]);
}

// Does not touch the referrer entry at the old target. ReleaseTarget drops it, and must run after
// the replacement or it still finds the target named.
void TCustomContactRepository::SetAssistant(std::unique_ptr<TAssistantDisplayObject> assistant) {
    FAssistant = std::move(assistant);
}

TContactItemDetails* TCustomContactRepository::GetAlternateItemDetails(const QString& itemRef) const {
    if (FAssistant && FAssistant->Details.ItemRef == itemRef) return &FAssistant->Details;
    const int32_t index = Alternates.IndexOfItemRef(itemRef);
    return index >= 0 ? &Alternates.GetItem(index)->Details : nullptr;
}

// A target holds one referrer entry for this contact even when it is both assistant and alternate,
// so the entry goes only once neither names it any more.
void TCustomContactRepository::ReleaseTarget(TCustomContactRepository* target) {
    if (!target || (FAssistant && FAssistant->Target == target) ||
        Alternates.IndexOfContactRef(target->ContactRef) >= 0)
        return;
    target->RemoveAlternateReferrer(ContactRef);
}

// The highest case wins: a contact with an assistant and two alternates gives 3, not 2. One phone
// alone gives 0.
int32_t TCustomContactRepository::GetAlternatesIndicator() const {
    if (FAssistant) return 3;
    if (Alternates.Count() > 0) return 2;
    if (FPhones.Count() > 1) return 1;
    return 0;
}

// Takes no lock, so two threads may both call CreatePresence, but only one result is published.
// When the factory makes nothing, nothing is stored and the next call tries again.
IContactPresence* TCustomContactRepository::Presence() {
    if (IContactPresence* presence = FPresence.load()) return presence;
    std::unique_ptr<IContactPresence> made = GP_Service<IContactPresenceFactory>().CreatePresence(*this);
    if (!made) return nullptr;
    IContactPresence* expected = nullptr;
    // Another thread may have made one meanwhile: its presence stays, this one is freed.
    if (FPresence.compare_exchange_strong(expected, made.get())) return made.release();
    // The failed exchange has written the winner's pointer into expected.
    return expected;
}

QString TCustomContactRepository::RRGRef() const {
    std::lock_guard guard(FRRGLock);
    return FRRGRef;
}

// The lock protects reading the pointer, not the group behind it after the return.
TRRGDetails* TCustomContactRepository::RRG() const {
    std::lock_guard guard(FRRGLock);
    return FRRG;
}

bool TCustomContactRepository::RRGKnown() const {
    std::lock_guard guard(FRRGLock);
    return FRRGKnown;
}

// Callers hold FRRGLock. The cast gives the same base pointer that SetRRGRef stored in the group's
// member list, which is what the comparison needs.
void TCustomContactRepository::UnbindRRG() {
    if (!FRRG) return;
    auto& members = FRRG->Contacts;
    members.erase(std::remove(members.begin(), members.end(), static_cast<IRRGContact*>(this)),
                  members.end());
    FRRG = nullptr;
}

// An empty reference counts as known with no group; a reference whose group is not found is kept
// but marked unknown. Setting the same reference again returns at once and does not repeat the
// lookup.
void TCustomContactRepository::SetRRGRef(const QString& ref) {
    {
        std::lock_guard guard(FRRGLock);
        if (ref == FRRGRef) return;
        UnbindRRG();
        FRRGRef = ref;
        FRRGKnown = true;
        if (!ref.isEmpty()) {
            FRRG = GP_Service<IResourceGroupLink>().FindRRGDetails(ref);
            FRRGKnown = FRRG != nullptr;
            if (FRRG) FRRG->Contacts.push_back(this);
        }
    }
    // Runs after FRRGLock is released, because the view may ask this row for its group, and RRG
    // takes that lock.
    TPhoneDisplayObject* extension = FPhones.Phone(ntINTNL);
    if (extension && extension->BLFResource() && G_ContactRepositoryView)
        G_ContactRepositoryView->ReEvaluateBLFResource(extension);
}

bool TCustomContactRepository::IsPresenceSourceConfigured(int32_t driverType) const {
    if (driverType < 0 || driverType >= kDriverTypeCount) return false;
    std::lock_guard guard(FRRGLock);
    return FRRG && FRRG->Drivers[size_t(driverType)] != nullptr;
}

// Ignores the call when the row has since moved to another group. Afterwards RRGRef still returns
// the old text while RRGKnown is false.
void TCustomContactRepository::ClearRRGDetails(TRRGDetails* group) {
    std::lock_guard guard(FRRGLock);
    // The group has already let go of its members; the reference no longer names a known group.
    if (FRRG != group) return;
    FRRG = nullptr;
    FRRGKnown = false;
}

void TCustomContactRepository::RefreshScreen(const QString& column) {
    if (G_ContactRepositoryView) G_ContactRepositoryView->RefreshScreen(this, column);
}

// The preferred number is tested before the table, so its column needs no field there. Column 9
// gives cfEmail1; column 5, a negative one or 27 ends at cfFieldCount, for which Field returns an
// empty key.
void TCustomContactRepository::GetSortKey(int32_t columnType, QString& key) const {
    // The field of each column type, cfFieldCount for a type without one; indexed, not searched: each
    // contact filed in an index asks for the keys of every sortable column.
    static constexpr std::array<TContactField, 27> columns = {
        cfFirstName,    cfLastName,       cfInitials,   cfCompany,      cfDepartment, cfFieldCount,
        cfFieldCount,   cfFieldCount,     cfMiddleName, cfEmail1,       cfEmail2,     cfEmail3,
        cfFullJobTitle, cfCompanySection, cfRoom,       cfLocation,     cfCostCentre, cfHomeAddress1,
        cfHomeAddress2, cfHomeAddress3,   cfFieldCount, cfHomeAddress4, cfPostCode,   cfFieldCount,
        cfUserField1,   cfUserField2,     cfUserField3};
    if (columnType == kPreferredNumberSortField) {
        const TPhoneDisplayObject* phone = FPhones.GetPreferredNumber();
        key = phone ? phone->Number() : QString();
        return;
    }
    const TContactField field =
        columnType >= 0 && columnType < int32_t(columns.size()) ? columns[size_t(columnType)] : cfFieldCount;
    key = Field(field);
}

// Trimming removes the joining blank when one of the two names is missing, and leaves an empty
// text when both are.
QString TCustomContactRepository::FullName() const {
    if (!FFields) return QString();
    return (Field(cfFirstName) + QLatin1Char(' ') + Field(cfLastName)).trimmed();
}

void TCustomContactRepository::RemoveStatusNumbers() {
    if (!G_ContactStatusNumberSearchList) return;
    for (int32_t type = 1; type <= kNumberTypeCount; ++type)
        if (TPhoneDisplayObject* phone = FPhones.Phone(type))
            G_ContactStatusNumberSearchList->RemovePhone(phone);
}

// The key is the referrer's own contact reference. The first entry under a key stays, so naming
// this contact twice makes one entry.
void TCustomContactRepository::AddAlternateReferrer(const QString& key, IPresenceContact* contact) {
    if (!FReferrers.contains(key)) FReferrers.insert(key, contact);
}

void TCustomContactRepository::RemoveAlternateReferrer(const QString& key) {
    FReferrers.remove(key);
}

// Called from the target's destructor. It matches by pointer, so another row with the same
// reference is unaffected, and it leaves the target's referrer map alone.
void TCustomContactRepository::ForgetTarget(const TCustomContactRepository* target) {
    // The forward number row of this contact's own presence record may show the target.
    if (IContactPresence* presence = ExistingPresence()) presence->ContactGoing(target);
    const bool had = FAssistant || Alternates.Count() > 0;
    if (FAssistant && FAssistant->Target == target) {
        if (G_ContactRepositoryView) G_ContactRepositoryView->RemoveAlternateFromScreen(FAssistant.get());
        FAssistant.reset();
    }
    // Backwards, because Delete shifts the later items down. The view is told first, while the
    // alternate it is given still exists.
    for (int32_t i = Alternates.Count() - 1; i >= 0; --i) {
        if (Alternates.GetItem(i)->Target != target) continue;
        if (G_ContactRepositoryView)
            G_ContactRepositoryView->RemoveAlternateFromScreen(Alternates.GetItem(i));
        Alternates.Delete(i);
    }
    // Refreshes only when the last assistant or alternate has gone: losing one of two alternates
    // changes nothing here.
    if (had != (FAssistant || Alternates.Count() > 0)) RefreshScreen(QStringLiteral("Alternates Icon"));
}

// TContactRepositoryList

TContactRepositoryList::~TContactRepositoryList() {
    // Runs before the base class is destroyed, so rows freed from then on find no global list and
    // skip RemoveRow. A different list installed meanwhile is left in place.
    if (G_ContactRepositoryList == this) G_ContactRepositoryList = nullptr;
}

// One write guard spans the lookup and the insertion, so two threads asking for the same reference
// get the same row. A type of -1 leaves the row's type as it is.
TCustomContactRepository* TContactRepositoryList::GetOrCreate(const QString& contactRef,
                                                              int32_t contactType) {
    TWriteGuard guard(*this);
    TCustomContactRepository* row = Find(contactRef);
    if (!row) {
        row = MakeRow(contactRef).release();
        Add(contactRef, row);
    }
    if (contactType != -1) row->SetContactType(contactType);
    return row;
}

bool TContactRepositoryList::MakesDatabaseRows() const {
    // Only once the directory's database side makes them: without it there is no one to free them.
    return DatabaseRows || (G_LocalEnvironment && G_LocalEnvironment->DownloadType() != cdtNative &&
                            GP_FindService<IDatabaseRowFactory>() != nullptr);
}

std::unique_ptr<TCustomContactRepository> TContactRepositoryList::MakeRow(const QString& contactRef) const {
    if (MakesDatabaseRows())
        return std::unique_ptr<TCustomContactRepository>(
            GP_Service<IDatabaseRowFactory>().CreateDatabaseRow(contactRef));
    return std::make_unique<TContactRepository>(contactRef);
}

// Several rows may share a reference, so the neighbours with an equal key are compared by pointer.
// Rows A, B, C at 4, 5, 6: removing B moves C to 5, which is why the index stays put after an
// extraction. The row is extracted, not freed, as its destructor is already running.
void TContactRepositoryList::RemoveRow(const TCustomContactRepository* row) {
    // Found by its reference, never by walking every row: each contact freed at logout comes here.
    TWriteGuard guard(*this);
    const QString& key = row->ContactRef;
    int index = IndexOf(key);
    if (index < 0) return;
    while (index < GetCount() && CompareFunc()(GetKey(index), key) == 0) {
        if (GetObject(index) == row)
            ExtractByIndex(index);
        else
            ++index;
    }
}

// Turns a failure into a logged null, so callers must be ready for null both then and when no list
// exists.
TCustomContactRepository* GP_GetOrCreateRepository(const QString& contactRef, int32_t contactType) {
    try {
        return G_ContactRepositoryList ? G_ContactRepositoryList->GetOrCreate(contactRef, contactType)
                                       : nullptr;
    } catch (...) {
        GP_LogCaughtException("GP_GetOrCreateRepository");
    }
    return nullptr;
}
