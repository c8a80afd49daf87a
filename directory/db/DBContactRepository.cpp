/*
 * Keeps the contacts that come from the directory database: their fields, assistant and
 * alternates, and the record of who holds them, which decides when one may be freed. Holders are
 * search lists and other contacts, all guarded by the one lock of GP_DBContactHoldersLock.
 * Assistant, alternates and group numbers are loaded on demand through the IDBContactReads
 * service, which calls back into AssignAlternates; that compares the new items with the present
 * rows and releases the contacts no longer named. GP_CreateDBDisplayObject makes or updates a
 * contact from a row whose values are found by column position.
 */
#include "directory/db/DBContactRepository.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/DBPresence.h"
#include "directory/PhoneBLF.h"
#include "directory/db/DBSchema.h"
#include "platform/Clock.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "session/contacts/ContactItems.h"
#include "session/contacts/ContactList.h"

#include <algorithm>

namespace {

void WriteRepositoryDBLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

// Needs only the general switch, so these messages are written even when database logging is off.
void WriteRepositoryTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

// Asks the registered reader each time instead of keeping the answer, so a change of the right
// takes effect at the next call. A reader has to be registered by then.
bool MayViewContacts() {
    return GP_Service<IDBContactReads>().CanViewContacts();
}

// Empty when there is no property list or the reference is not in it. Trimmed and upper-cased
// because callers compare with upper-case names.
QString PropertyNameOf(const QString& propertyRef) {
    const TContactProperty* property =
        G_ContactPropertiesList ? G_ContactPropertiesList->Find(propertyRef) : nullptr;
    return property ? property->FieldName.trimmed().toUpper() : QString();
}

const QString kAlternatesIcon = QStringLiteral("Alternates Icon");

// Contact column numbers.
enum : int32_t {
    // Positions count from zero and match kColumnNames: 9 is "Extension", 36 is "AltContactCount".
    colExtension = 9,
    colExtensionRef = 16,
    colContactRef = 17,
    colAssistantRef = 18,
    colSourceRef = 19,
    colContactType = 20,
    colExtensionRID = 31,
    colRegionRef = 32,
    colRRGRef = 33,
    colTechNumber = 34,
    colBLF = 35,
    colAltContactCount = 36
};

// A name's place in this array is its column number. Inserting one in the middle shifts the
// numbers in the enum, kNumberSlots and kRowFields, and the statements' column order has to
// follow.
const char* const kColumnNames[] = {"First_Name",
                                    "Last_Name",
                                    "Company_Name",
                                    "Department",
                                    "Full_Job_Title",
                                    "Email",
                                    "User_Field_1",
                                    "User_Field_2",
                                    "User_Field_3",
                                    "Extension",
                                    "Business_1",
                                    "Business_2",
                                    "Home",
                                    "Mobile",
                                    "FAX",
                                    "Pager",
                                    "Extension_Unique_Ref",
                                    "Contact_Unique_Ref",
                                    "Assistant_Contact_Ref",
                                    "Source_Unique_Ref",
                                    "Contact_Type",
                                    "Location",
                                    "Company_Section",
                                    "Title",
                                    "Initials",
                                    "Middle_Name",
                                    "Room_Name",
                                    "Cost_Center",
                                    "EMail_2",
                                    "Email_3",
                                    "User_Profile",
                                    "Extension_RID",
                                    "Region_Ref",
                                    "RRG_PKid",
                                    "Ext_TechnicalNumber",
                                    "BLF",
                                    "AltContactCount"};

// The number slots: the column and the number type of each.
const std::pair<int32_t, int32_t> kNumberSlots[] = {
    {colExtension, ntINTNL}, {12, ntHOME}, {13, ntMOBLE}, {10, ntBUSN1},
    {11, ntBUSN2},           {14, ntFAX},  {15, ntPAGER}};

// The text fields a row sets, in their order.
const std::pair<int32_t, TContactField> kRowFields[] = {
    {0, cfFirstName},   {1, cfLastName},  {2, cfCompany},         {3, cfDepartment},  {4, cfFullJobTitle},
    {5, cfEmail1},      {28, cfEmail2},   {29, cfEmail3},         {6, cfUserField1},  {7, cfUserField2},
    {8, cfUserField3},  {21, cfLocation}, {22, cfCompanySection}, {23, cfTitle},      {24, cfInitials},
    {25, cfMiddleName}, {26, cfRoom},     {27, cfCostCentre},     {30, cfUserProfile}};

// An extension whose directory groups do not enable its lamp and that lost its on-demand lamp, or shows
// one the presence side says must be subscribed again.
bool NeedsResubscription(const TPhoneDisplayObject& extension) {
    if (extension.BLFEnabled) return false;
    const TCustomBLFResource* resource = extension.BLFResource();
    // With no lamp resource, the flag for a lost lamp decides; with one, the presence side is
    // asked.
    if (!resource) return extension.BLFUnavailable;
    return GP_Service<IDBContactLamps>().NeedsResubscription(resource);
}

// A row may be shorter than the full set of columns: in a row of 20 values, column 36 gives an
// empty text instead of an access beyond the end.
QString RowText(const QVariantList& row, int32_t column) {
    return column < row.size() ? GP_DBFieldString(row.at(column), GP_DBContactColumnName(column)) : QString();
}

} // namespace

// The array has 37 names, so 0 to 36 give a name, and -1 or 37 an empty text.
QString GP_DBContactColumnName(int32_t column) {
    return column >= 0 && column < int32_t(std::size(kColumnNames))
               ? QString::fromLatin1(kColumnNames[column])
               : QString();
}

// One lock serves all contacts because a hold is written into two of them at once. It must be
// recursive: LetGo deletes a contact with the lock held, and the destructor takes it again.
std::recursive_mutex& GP_DBContactHoldersLock() {
    static std::recursive_mutex lock;
    return lock;
}

// TDBContactDetails

TDBContactDetails::TDBContactDetails(TDBContactRepository* contact)
    : TCustomContactDetails(contact), FContact(contact) {}

// GetAssistant may first load the assistant from the database. Only the item's details are set,
// not the contact the row points to; without an assistant the item is dropped.
void TDBContactDetails::SetAssistantItem(const QString& itemRef, const QString& value, int32_t order) {
    if (!FContact) return;
    if (TAssistantDisplayObject* assistant = FContact->GetAssistant()) {
        assistant->Details.Visible = order;
        assistant->Details.ItemRef = itemRef;
        assistant->Details.Value = value;
    }
}

// Finds the row by the item's reference after a load that may be due; an item without a row is
// ignored, not added.
void TDBContactDetails::SetAlternateItem(const QString& itemRef, const QString& value, int32_t order) {
    if (!FContact) return;
    TAlternateContactList& alternates = FContact->GetAlternates();
    const int32_t index = alternates.IndexOfItemRef(itemRef);
    if (index < 0) return;
    TAlternateDisplayObject* row = alternates.GetItem(index);
    row->Details.ItemRef = itemRef;
    row->Details.Value = value;
    if (row->Details.Visible == order) return;
    // A row's place comes from the order given to Add, so a changed order means taking it out and
    // adding it again. The same object goes back in, so pointers to it stay valid.
    std::unique_ptr<TAlternateDisplayObject> moved = alternates.Extract(index);
    moved->Details.Visible = order;
    alternates.Add(std::move(moved), order);
}

// TDBTableLoadDetails

bool TDBTableLoadDetails::IsDue() const {
    // Due until the first load, after MarkDue, and again once kRefreshMs has passed since the last
    // load.
    return !FLoaded.load() || platform::GetTickCount64() >= FNextTick.load();
}

// The tick is set before the flag: a thread that sees the flag in IsDue then also sees the new
// tick, and does not judge a fresh load by the old time.
void TDBTableLoadDetails::MarkLoaded() {
    FNextTick = platform::GetTickCount64() + kRefreshMs;
    FLoaded = true;
}

// TDBContactRepository

TDBContactRepository::TDBContactRepository(const QString& contactRef) : TDatabaseContactRow(contactRef) {}

// ExternalSource counts only while there is no source reference or no source list. A reference the
// list does not know gets Find's answer, not that fallback.
TExternalSource* TDBContactRepository::GetExternalSource() const {
    if (SourceRef.isEmpty() || !G_ExternalSourceList) return ExternalSource;
    return G_ExternalSourceList->Find(SourceRef);
}

TDBContactRepository::~TDBContactRepository() {
    GP_CatchLogContinue("TDBContactRepository.Destroy", [this] {
        std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
        // The contacts that hold this one forget it: it is being freed.
        for (TDBContactRepository* owner : FTempOwners)
            owner->FTempContacts.erase(ContactRef);
        FTempOwners.clear();
        // The contacts it holds: each freed unless something else holds it.
        while (!FTempContacts.empty()) {
            TDBContactRepository* held = FTempContacts.begin()->second;
            // The entry leaves the map before LetGo, which may delete the contact, so the map
            // never keeps a pointer to a freed one.
            FTempContacts.erase(FTempContacts.begin());
            LetGo(this, held);
        }
        // Moved into a local copy so that the loop does not depend on FListRefs while the lists
        // are being changed. A list is searched again until the contact is no longer found, which
        // covers one that has it more than once.
        const std::vector<TCustomSearchList*> lists = std::move(FListRefs);
        FListRefs.clear();
        for (auto it = lists.rbegin(); it != lists.rend(); ++it)
            for (int index = (*it)->IndexOfObject(this); index >= 0; index = (*it)->IndexOfObject(this))
                (*it)->ExtractByIndex(index);
    });
}

// Besides its holders, a contact's own data keeps it alive: notes, their colour, an absence
// message or an own status record would be lost with it. The callers here have the holders' lock.
bool TDBContactRepository::IsFreeable() const {
    // A status record of the own presence source is this contact's own, as its notes are.
    const IContactPresence* presence = ExistingPresence();
    return FListRefs.empty() && FTempOwners.empty() && Notes.isEmpty() && AbsentMessage.isEmpty() &&
           NotesColour.isEmpty() && !(presence && presence->HasOwnStatusRecord());
}

// Holds are not counted: a second one for the same reference changes nothing, and a single release
// ends it. Null is accepted because a read may have found nothing, and a contact never holds
// itself.
void TDBContactRepository::Hold(TDBContactRepository* contact) {
    if (!contact || contact == this) return;
    std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
    if (FTempContacts.count(contact->ContactRef)) return;
    FTempContacts[contact->ContactRef] = contact;
    contact->FTempOwners.push_back(this);
}

// Needs the holders' lock, and the entry must already be out of the owner's map. The contact may
// be deleted here, so the pointer is not to be used afterwards.
void TDBContactRepository::LetGo(TDBContactRepository* owner, TDBContactRepository* contact) {
    std::erase(contact->FTempOwners, owner);
    if (contact->IsFreeable()) delete contact;
}

bool TDBContactRepository::HoldsTemporary(const QString& contactRef) const {
    std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
    return FTempContacts.count(contactRef) > 0;
}

// Does nothing for a reference not held, such as an alternate that GetAlternateContact found in
// G_ContactRepositoryList and therefore did not hold.
void TDBContactRepository::RemoveTmpObject(const QString& contactRef) {
    GP_CatchLogContinue("TDBContactRepository.RemoveTmpObject", [&] {
        std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
        const auto it = FTempContacts.find(contactRef);
        if (it == FTempContacts.end()) return;
        TDBContactRepository* held = it->second;
        FTempContacts.erase(it);
        LetGo(this, held);
    });
}

// Each list is entered once however often it adds the contact, so the single erase in CanDestroy
// ends its hold. Null is accepted for contacts read outside a list.
void TDBContactRepository::AddListRef(TCustomSearchList* list) {
    if (!list) return;
    std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
    if (std::find(FListRefs.begin(), FListRefs.end(), list) == FListRefs.end()) FListRefs.push_back(list);
}

// Asking has an effect: the list's hold is dropped first, and the answer tells whether anything
// else still keeps the contact. The contact is not deleted here.
bool TDBContactRepository::CanDestroy(TCustomSearchList* list) {
    std::lock_guard<std::recursive_mutex> guard(GP_DBContactHoldersLock());
    GP_CatchLogContinue("TDBContactRepository.CanDestroy", [&] { std::erase(FListRefs, list); });
    return IsFreeable();
}

// The first call, and one after the load has become due again, reads the database on the calling
// thread. Code that runs during such a load uses Assistant() instead.
TAssistantDisplayObject* TDBContactRepository::GetAssistant() {
    LoadAlternatesIfDue();
    return Assistant();
}

TAlternateContactList& TDBContactRepository::GetAlternates() {
    LoadAlternatesIfDue();
    return Alternates;
}

// The reference is to the contact's own list, which a later due load replaces; do not keep
// iterators into it across calls.
const TDirectoryGroupNumbers& TDBContactRepository::GetDirGroupNumbers() {
    LoadDirGroupNumbersIfDue();
    return FDirGroupNumbers;
}

// The highest case wins: an assistant together with two alternates gives 3, two alternates alone
// 2, and only a second phone 1. It starts no load and goes by what the last row or assignment
// left, so an AltContactCount of -1 counts as no alternates.
int32_t TDBContactRepository::GetAlternatesIndicator() const {
    if (!MayViewContacts()) return 0;
    if (!AssistantContactRef.isEmpty()) return 3;
    if (AltContactCount > 0) return 2;
    if (Phones().Count() > 1) return 1;
    return 0;
}

// The result is not needed, because LoadAlternateNoDetails marks the load itself after assigning.
// If that did not happen, the next call tries again.
void TDBContactRepository::LoadAlternatesIfDue() {
    if (!MayViewContacts() || !AlternatesLoad.IsDue()) return;
    GP_Service<IDBContactReads>().LoadAlternateNoDetails(*this);
}

// Here the reader leaves the marking to the caller, so it is done only on success and a failed
// read is repeated at the next call.
void TDBContactRepository::LoadDirGroupNumbersIfDue() {
    if (!DirGroupNumbersLoad.IsDue()) return;
    if (GP_Service<IDBContactReads>().LoadDirGroupNumbers(ContactRef, FDirGroupNumbers))
        DirGroupNumbersLoad.MarkLoaded();
}

// Looks among the listed contacts before reading the database. Only a contact that was read is
// held, since it may have no other holder; RemoveTmpObject later lets it go.
TCustomContactRepository* TDBContactRepository::GetAlternateContact(const QString& contactRef) {
    if (contactRef.isEmpty()) return nullptr;
    if (G_ContactRepositoryList) {
        TCustomContactRepository* listed = G_ContactRepositoryList->Find(contactRef);
        // A listed contact without a preferred number is passed over in favour of a database read.
        if (listed && listed->Phones().GetPreferredNumber()) return listed;
    }
    TDBContactRepository* read = GP_Service<IDBContactReads>().GetAlternate(contactRef);
    Hold(read);
    return read;
}

// The row is taken out first, because ReleaseIfUnused looks through Alternates and would otherwise
// still find the reference in use.
void TDBContactRepository::RemoveAlternateAt(int32_t index) {
    std::unique_ptr<TAlternateDisplayObject> row = Alternates.Extract(index);
    if (!row) return;
    if (G_ContactRepositoryView) G_ContactRepositoryView->RemoveAlternateFromScreen(row.get());
    // A copy, since the row is gone and its contact may be freed before the last use. The item's
    // value stands in for a row without a contact.
    const QString targetRef = row->Target ? row->Target->ContactRef : row->Details.Value;
    TCustomContactRepository* target = row->Target;
    row.reset();
    if (target) ReleaseTarget(target);
    ReleaseIfUnused(targetRef);
}

// Call it after the row has been removed or pointed elsewhere; a reference still in either place
// keeps its hold.
void TDBContactRepository::ReleaseIfUnused(const QString& contactRef) {
    // A contact held once may stand both as the assistant and as an alternate.
    if (contactRef.isEmpty() || Alternates.IndexOfContactRef(contactRef) >= 0 ||
        (Assistant() && Assistant()->Target && Assistant()->Target->ContactRef == contactRef))
        return;
    RemoveTmpObject(contactRef);
}

// Brings the assistant and alternates into line with what was just read. Rows are matched by the
// item's reference, so an unchanged item keeps its row object.
void TDBContactRepository::AssignAlternates(const QString& assistantRef,
                                            const std::vector<TDBAlternateItem>& items) {
    if (!MayViewContacts()) return;
    // The assistant.
    TAssistantDisplayObject* assistant = Assistant();
    TCustomContactRepository* oldTarget = assistant ? assistant->Target : nullptr;
    const QString oldRef = oldTarget ? oldTarget->ContactRef : QString();
    if (assistantRef.isEmpty()) {
        // Cleared before the release, as ReleaseIfUnused would otherwise still see the contact as
        // the assistant. If the row had no contact, the stored reference names the one to let go.
        ClearAssistant();
        if (oldTarget) ReleaseTarget(oldTarget);
        ReleaseIfUnused(oldRef.isEmpty() ? AssistantContactRef : oldRef);
    } else if (!assistant || oldRef != assistantRef) {
        // The new contact is fetched before the old one is released. If it cannot be had, the
        // present assistant stays as it is.
        if (TCustomContactRepository* contact = GetAlternateContact(assistantRef)) {
            AssistantContactRef = assistantRef;
            if (!assistant) {
                SetAssistant(std::make_unique<TAssistantDisplayObject>(contact, this));
                assistant = Assistant();
            }
            // Pointed at the new contact before the old reference goes to ReleaseIfUnused, which
            // checks this very target.
            assistant->Target = contact;
            assistant->Details.Value = assistantRef;
            if (oldTarget) ReleaseTarget(oldTarget);
            if (contact != this) contact->AddAlternateReferrer(ContactRef, this);
            if (!oldRef.isEmpty()) ReleaseIfUnused(oldRef);
        }
    }

    // The alternates: entries the list names are kept or added; all others go.
    std::vector<TAlternateDisplayObject*> matched;
    // With rows for items A and B and a new list of B and C, B is put back in its order, C gets a
    // new row, and A, not in matched, is removed at the end.
    for (const TDBAlternateItem& item : items) {
        const int32_t index = Alternates.IndexOfItemRef(item.ItemRef);
        if (index < 0) {
            TCustomContactRepository* contact = GetAlternateContact(item.ContactRef);
            if (!contact) {
                WriteRepositoryTrace(QStringLiteral("\"TDBContactRepository.AssignAlternates\",\"ATTENTION: "
                                                    "Alternate contact not found in the repository!"));
                continue;
            }
            auto row = std::make_unique<TAlternateDisplayObject>(contact, this);
            row->Details.ItemRef = item.ItemRef;
            row->Details.Value = item.ContactRef;
            matched.push_back(row.get());
            Alternates.Add(std::move(row), item.Order);
            if (contact != this) contact->AddAlternateReferrer(ContactRef, this);
            continue;
        }
        TAlternateDisplayObject* row = Alternates.GetItem(index);
        // The same item may now name another contact; the row is kept and pointed at the new one.
        if (!row->Target || row->Target->ContactRef != item.ContactRef) {
            TCustomContactRepository* contact = GetAlternateContact(item.ContactRef);
            // Skipping here leaves the row out of matched, so the loop below removes it instead of
            // showing the former contact.
            if (!contact) continue;
            TCustomContactRepository* old = row->Target;
            const QString oldRef = old ? old->ContactRef : QString();
            row->Target = contact;
            row->Details.Value = item.ContactRef;
            if (old) ReleaseTarget(old);
            if (contact != this) contact->AddAlternateReferrer(ContactRef, this);
            if (!oldRef.isEmpty()) ReleaseIfUnused(oldRef);
        }
        // Taken out and added again so that its place follows the order just read, also when the
        // contact is the same.
        std::unique_ptr<TAlternateDisplayObject> moved = Alternates.Extract(index);
        matched.push_back(moved.get());
        Alternates.Add(std::move(moved), item.Order);
    }
    // Runs from the end because each removal shifts the rows behind it.
    for (int32_t i = Alternates.Count() - 1; i >= 0; --i)
        if (std::find(matched.begin(), matched.end(), Alternates.GetItem(i)) == matched.end())
            RemoveAlternateAt(i);
    // Counts the rows that exist, not the items: three items, one of whose contacts was not found,
    // normally give 2. GetAlternatesIndicator goes by this number.
    AltContactCount = Alternates.Count();
}

// Applies a deletion without reading the database. Both the property and the item's reference must
// fit: deleting an assistant item other than the present one changes nothing.
void TDBContactRepository::DeleteAltenateItemDetails(const QString& itemRef, const QString& propertyRef) {
    if (!MayViewContacts()) return;
    WriteRepositoryTrace(
        QStringLiteral("\"TDBContactRepository.DeleteAltenateItemDetails\",\"ItemRef/PropertyRef: ") +
        itemRef + QLatin1Char('/') + propertyRef + QLatin1Char('"'));
    const QString name = PropertyNameOf(propertyRef);
    if (name.isEmpty()) {
        WriteRepositoryTrace(QStringLiteral("\"TDBContactRepository.DeleteAltenateItemDetails\",\"ERROR: "
                                            "PropertyRef not found in G_ContactPropertiesList\""));
        return;
    }
    if (name == QLatin1String("ASSISTANT_CONTACT_REF")) {
        TAssistantDisplayObject* assistant = Assistant();
        if (!assistant || assistant->Details.ItemRef != itemRef) return;
        // Copied before the assistant is cleared and its contact released, because the release
        // needs the reference afterwards.
        const QString old = assistant->Target ? assistant->Target->ContactRef : AssistantContactRef;
        TCustomContactRepository* target = assistant->Target;
        AssistantContactRef.clear();
        ClearAssistant();
        if (target) ReleaseTarget(target);
        ReleaseIfUnused(old);
        RefreshScreen(kAlternatesIcon);
    } else if (name == QLatin1String("ALTERNATE_CONTACT_REF")) {
        const int32_t index = Alternates.IndexOfItemRef(itemRef);
        // An item that has no row here changes nothing, so the screen is not redrawn either.
        if (index < 0) return;
        RemoveAlternateAt(index);
        AltContactCount = Alternates.Count();
        RefreshScreen(kAlternatesIcon);
    }
}

// The item itself is not read alone: a change to it triggers a reload of the assistant and all
// alternates.
void TDBContactRepository::RefreshAltenateItemDetails(const QString& itemRef, const QString& propertyRef) {
    if (!MayViewContacts()) return;
    WriteRepositoryTrace(
        QStringLiteral("\"TDBContactRepository.RefreshAltenateItemDetails\",\"ItemRef/PropertyRef: ") +
        itemRef + QLatin1Char('/') + propertyRef + QLatin1Char('"'));
    const QString name = PropertyNameOf(propertyRef);
    // An assistant item counts when there is no assistant yet or when it is the present one's; any
    // other is ignored.
    const bool assistantItem = name == QLatin1String("ASSISTANT_CONTACT_REF") &&
                               (!Assistant() || Assistant()->Details.ItemRef == itemRef);
    if (!assistantItem && name != QLatin1String("ALTERNATE_CONTACT_REF")) return;
    // Without this a change within kRefreshMs of the last load would be skipped by
    // LoadAlternatesIfDue.
    AlternatesLoad.MarkDue();
    LoadAlternatesIfDue();
    RefreshScreen(kAlternatesIcon);
}

void TDBContactRepository::RefreshContactNumbers() {
    if (GP_Service<IDBContactReads>().RefreshContactNumbers(*this)) RefreshScreen(QString());
}

// The property's reference is only logged; all items are read again and compared.
// CreateContactObject refreshes the phones along the way. If the read fails, the fields stay as
// they are and only the redraw follows.
void TDBContactRepository::RefreshContactItem(const QString& propertyRef) {
    GP_CatchLogContinue("TDBContactRepository.RefreshContactItem", [&] {
        const std::unique_ptr<TDBContactDetails> details =
            GP_Service<IDBContactReads>().CreateContactObject(*this);
        if (details) {
            using D = TCustomContactDetails;
            // The pointers lead into details, which has to outlive this table.
            const std::pair<TContactField, TContactItemDetails*> fields[] = {
                {cfTitle, &details->Item(D::ciTitle)},
                {cfInitials, &details->Item(D::ciInitials)},
                {cfFirstName, &details->Item(D::ciFirstName)},
                {cfMiddleName, &details->Item(D::ciMiddleName)},
                {cfLastName, &details->Item(D::ciLastName)},
                {cfEmail1, &details->Item(D::ciEmail)},
                {cfEmail2, &details->Item(D::ciEmail2)},
                {cfEmail3, &details->Item(D::ciEmail3)},
                {cfHomeAddress1, &details->Address().Line1},
                {cfHomeAddress2, &details->Address().Line2},
                {cfHomeAddress3, &details->Address().Line3},
                {cfHomeAddress4, &details->Address().Line4},
                {cfPostCode, &details->Address().PostCode},
                {cfUserField1, &details->Item(D::ciUserField1)},
                {cfUserField2, &details->Item(D::ciUserField2)},
                {cfUserField3, &details->Item(D::ciUserField3)},
                {cfUserProfile, &details->Item(D::ciUserProfile)},
                {cfCompany, &details->Item(D::ciCompanyName)},
                {cfRoom, &details->Item(D::ciRoomName)},
                {cfFullJobTitle, &details->Item(D::ciFullJobTitle)},
                {cfCompanySection, &details->Item(D::ciCompanySection)},
                {cfLocation, &details->Item(D::ciLocation)},
                {cfCostCentre, &details->Item(D::ciCostCenter)},
                {cfDepartment, &details->Item(D::ciDepartment)}};
            // Sets only fields that differ, so an unchanged one does not go through SetField.
            for (const auto& [field, item] : fields)
                if (Field(field) != item->Value) SetField(field, item->Value);
            const QString rrg = details->Item(D::ciRRGPkid).Value;
            SetRRGRef(rrg);
        }
    });
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TDBContactRepository.RefreshContactItem\",\"PropertyRef:") +
                         propertyRef + QLatin1Char('"'));
    RefreshScreen(QString());
}

// Reading a row

TDBContactRepository* GP_CreateDBDisplayObject(const QVariantList& row, int32_t highestSlot,
                                               TCustomSearchList* list) {
    TDBContactRepository* contact = nullptr;
    GP_CatchLogContinue("DBObjectsU.CreateDBDisplayObject", [&] {
        const QString contactRef = RowText(row, colContactRef);
        if (contactRef.isEmpty()) return;
        WriteRepositoryDBLog(QStringLiteral("\"DBObjects.CreateDBDisplayObject\",\"Enter\""));
        // highestSlot is inclusive and capped at the last of the seven slots: 0 takes the
        // extension alone, 100 becomes 6.
        const int32_t last = std::min<int32_t>(highestSlot, int32_t(std::size(kNumberSlots)) - 1);
        for (int32_t slot = 0; slot <= last; ++slot) {
            const auto [column, type] = kNumberSlots[slot];
            const QString number = RowText(row, column);
            if (number.isEmpty()) continue;
            // Done once for each row: if the extension is empty and the mobile number is the first
            // one filled, this happens at slot 2.
            if (!contact) {
                const int32_t code =
                    RowText(row, colContactType).compare(QLatin1String("I"), Qt::CaseInsensitive) == 0 ? 1
                                                                                                       : 2;
                // The reference may belong to a contact of another class; the cast then gives null
                // and the row is skipped.
                contact = dynamic_cast<TDBContactRepository*>(GP_GetOrCreateRepository(contactRef, code));
                if (!contact) return;
                for (const auto& [fieldColumn, field] : kRowFields)
                    contact->SetField(field, RowText(row, fieldColumn));
                contact->RegionRef = RowText(row, colRegionRef);
                contact->SetRRGRef(RowText(row, colRRGRef));
                contact->AssistantContactRef = RowText(row, colAssistantRef);
                // -1 marks a statement that does not return the count, as opposed to 0 for a
                // contact without alternates.
                contact->AltContactCount =
                    colAltContactCount < row.size() ? GP_DBFieldInteger(row.at(colAltContactCount)) : -1;
                contact->SourceRef = RowText(row, colSourceRef);
                contact->AddListRef(list);
            }
            TPhoneDisplayObject* existing = contact->Phones().Phone(type);
            if (!existing) {
                auto phone = std::make_unique<TPhoneDisplayObject>(contact, type);
                TPhoneDisplayObject* added = phone.get();
                phone->SetNumber(number);
                // The row has a RID, a reference, a lamp flag and a technical number for the
                // extension only; the other phones get just their number.
                if (type == ntINTNL) {
                    phone->SetRID(RowText(row, colExtensionRID));
                    phone->SetNumberRef(RowText(row, colExtensionRef));
                    phone->BLFEnabled =
                        RowText(row, colBLF).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
                    phone->TechNumber = RowText(row, colTechNumber);
                }
                if (!contact->Phones().AddNumber(phone)) continue;
                // Entered only after the contact has accepted the phone, so the search list gets
                // no pointer to a refused one.
                if (G_ContactStatusNumberSearchList) G_ContactStatusNumberSearchList->AddPhone(added);
            } else if (type == ntINTNL && NeedsResubscription(*existing)) {
                if (G_LoggingOn)
                    GP_WriteTraceLog(QStringLiteral("**********\"DBObjects.CreateDBDisplayObject\",\"Force "
                                                    "Resubscription\",\"DN:") +
                                     existing->Number() + QStringLiteral("\",\"RID:") + existing->RID() +
                                     QStringLiteral("\",\"Tag:") + existing->NumberRef() +
                                     QStringLiteral("\"**********"));
                // An extension that is already there is not rebuilt; it is only marked so that its
                // lost lamp is subscribed again.
                GP_MarkForImmediateRefresh(*existing);
            }
        }
        WriteRepositoryDBLog(contact
                                 ? QStringLiteral("\"DBObjects.CreateDBDisplayObject\",\"Exit - added\"")
                                 : QStringLiteral("\"DBObjects.CreateDBDisplayObject\",\"Exit - skipped\""));
    });
    // If a step fails after the contact was made, the contact is still returned with what had been
    // set by then.
    return contact;
}
