/*
 * Keeps the contacts of the session and everything that has to change together when one of their
 * items, phone numbers or alternates changes. TContactList owns the contact details, each of which
 * owns its row, and its updates run under Lock. An update finds the property behind an item,
 * stores the value in the details, refiles the keywords and copies the shown texts to the row.
 * Phones are also held in TContactNoSearchList, by reference and by digits. Details, address lines
 * and keyword lists are made on first use, so readers that must not create them use the Find
 * functions.
 */
#include "session/contacts/ContactList.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <algorithm>
#include <array>
#include <optional>

TContactList* G_ContactList = nullptr;
TContactNoSearchList* G_ContactNoSearchList = nullptr;
TContactPropertiesList* G_ContactPropertiesList = nullptr;

namespace {

// The values of these two fields are references to other contacts, not texts. UpdateContactItem
// therefore sends them to UpdateAlternateReference before any item or keyword is touched.
const QString kAssistantRef = QStringLiteral("ASSISTANT_CONTACT_REF");
const QString kAlternateRef = QStringLiteral("ALTERNATE_CONTACT_REF");
const QString kAlternatesIconColumn = QStringLiteral("Alternates Icon");

// Gives nullptr both when there is no property list and when the name is unknown, so a caller
// needs one test for the two cases.
TContactProperty* PropertyByName(const QString& name) {
    return G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(name) : nullptr;
}

// Does not return nullptr: the TContactDetails constructor writes through the row at once.
// Whichever way the row came about, the destructor of the details deletes it.
TCustomContactRepository* RowFor(int32_t contactType, const QString& contactRef) {
    if (TCustomContactRepository* row = GP_GetOrCreateRepository(contactRef, contactType)) return row;
    // Without the session's row list the details keep a row of their own.
    auto* row = new TContactRepository(contactRef);
    // A type of -1 means the caller gives none, and the new row then keeps the type it was made
    // with.
    if (contactType != -1) row->SetContactType(contactType);
    return row;
}

} // namespace

// TContactPropertiesList

int32_t TContactPropertiesList::IndexOfName(const QString& name) const {
    // Trims both sides and ignores case, so " Email " finds "EMAIL". The first match in list order
    // wins, and -1 means there is none.
    TReadGuard guard(*this);
    // Views, not copies: every new contact looks its fields up here.
    const QStringView wanted = QStringView(name).trimmed();
    const auto items = Items(guard);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto* property = static_cast<const TContactProperty*>(items[i].Data());
        if (QStringView(property->FieldName).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

TContactProperty* TContactPropertiesList::FindByName(const QString& name) const {
    // Held over both the search and the fetch, so that the index found still points at the same
    // property when GetItem reads it. IndexOfName takes a read guard again inside this one.
    TReadGuard guard(*this);
    const int32_t index = IndexOfName(name);
    return index < 0 ? nullptr : GetItem(index);
}

// Finds many properties in one walk: found[i] receives the property for names[i], or nullptr. The
// span found must be at least as long as names, and the names must come without outer blanks,
// because only the property's own name is trimmed here. When two properties share a name the first
// one is kept, as in FindByName. The comparison of lengths is a cheap test that spares most of the
// caseless comparisons.
void TContactPropertiesList::FindByNames(std::span<const QString> names,
                                         std::span<TContactProperty*> found) const {
    std::fill(found.begin(), found.end(), nullptr);
    TReadGuard guard(*this);
    for (const TCustomSearchValue& item : Items(guard)) {
        auto* property = static_cast<TContactProperty*>(item.Data());
        const QStringView name = QStringView(property->FieldName).trimmed();
        for (size_t i = 0; i < names.size(); ++i)
            if (!found[i] && name.size() == names[i].size() &&
                name.compare(names[i], Qt::CaseInsensitive) == 0)
                found[i] = property;
    }
}

// Only a "Y" or "y" in Field4 excludes the property. A null property counts as not excluded, so
// callers have to test for null themselves, as QuickSearchProperty does.
bool IsExcludedFromQuickSearch(const TContactProperty* property) {
    return property && property->Field4.toUpper() == QLatin1String("Y");
}

// TContactNoSearchList

TContactNoSearchList::TContactNoSearchList() : TSearchList<TPhoneDisplayObject>(true) {}

// Withdraws the global pointer only when it names this list, so destroying a second list leaves
// the session's one in place.
TContactNoSearchList::~TContactNoSearchList() {
    if (G_ContactNoSearchList == this) G_ContactNoSearchList = nullptr;
}

// Gives the key a number has in NumberIndex, or an empty string when it has no digit and must not
// be indexed. For example "020 7946" passes the loop with a digit seen and is returned as it
// stands, blank included; "(+)" passes without a digit and gives an empty key; "ext 12" stops at
// "e" and goes through ReturnNumericOnlyString.
QString TContactNoSearchList::DigitsKey(const QString& number) {
    // Most numbers are their own key: digits, with blanks and "#()*+" inside only.
    bool digit = false;
    // A blank at either end rules out the short way, since the long way trims the number first and
    // the key would otherwise differ between the two.
    bool whole = !number.isEmpty() && number.front() != QLatin1Char(' ') && number.back() != QLatin1Char(' ');
    for (qsizetype i = 0; whole && i < number.size(); ++i) {
        const char16_t c = number.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else
            whole = c == u' ' || c == u'#' || c == u'(' || c == u')' || c == u'*' || c == u'+';
    }
    // Returning the number itself shares its text rather than building a new string, which matters
    // when a whole directory is added.
    if (whole) return digit ? number : QString();
    const QString key = ReturnNumericOnlyString(number.trimmed());
    // "()" or "+" alone would be a key many unrelated numbers reduce to.
    return std::any_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); }) ? key : QString();
}

// Files the phone twice, by its reference in this list and by its digits in NumberIndex, under one
// write guard. The result is the position by reference, or -1 for a null phone. A phone without a
// usable key is still found by reference.
int32_t TContactNoSearchList::AddPhone(TPhoneDisplayObject* phone) {
    if (!phone) return -1;
    TWriteGuard guard(*this);
    const int32_t index = Add(phone->NumberRef(), phone);
    const QString key = DigitsKey(phone->Number());
    if (!key.isEmpty()) NumberIndex.Add(key, phone);
    return index;
}

// Does for a batch what AddPhone does for one phone, leaving out null entries. The keys are worked
// out before the write guard is taken, so that readers are held up only while the finished entries
// are handed over.
void TContactNoSearchList::AddPhones(std::span<TPhoneDisplayObject* const> phones) {
    std::vector<TCustomSearchValue> byRef;
    std::vector<TCustomSearchValue> byDigits;
    byRef.reserve(phones.size());
    byDigits.reserve(phones.size());
    // The phones were made by the walk just before, but their texts came with the records long before it:
    // each phone's are asked for a few phones ahead.
    constexpr size_t kAhead = 8;
    // With 20 phones, steps 0 to 11 prefetch the texts of phones 8 to 19, and the last eight steps
    // have nothing further ahead to ask for.
    for (size_t i = 0; i < phones.size(); ++i) {
        if (i + kAhead < phones.size())
            if (const TPhoneDisplayObject* ahead = phones[i + kAhead]) {
                GP_PrefetchText(ahead->NumberRefText());
                GP_PrefetchText(ahead->NumberText());
            }
        TPhoneDisplayObject* phone = phones[i];
        if (!phone) continue;
        byRef.emplace_back(phone->NumberRef(), phone);
        QString key = DigitsKey(phone->NumberText());
        if (!key.isEmpty()) byDigits.emplace_back(std::move(key), phone);
    }
    TWriteGuard guard(*this);
    AddRange(std::move(byRef));
    // Read only when a caller's number is looked up: sorted in then, not while the download runs.
    NumberIndex.AddRangeLater(std::move(byDigits));
}

// Takes the phone out of both indexes without freeing it: DeletePhoneNumber and UpdatePhoneNumber
// go on using it afterwards. An index out of range is ignored.
void TContactNoSearchList::DeleteAt(int32_t index) {
    TWriteGuard guard(*this);
    if (index < 0 || index >= GetCount()) return;
    TPhoneDisplayObject* phone = GetItem(index);
    // Searches by object and not by key, so the entry is found even if the phone's number no
    // longer gives the key it was filed under. The loop also removes repeated entries of the same
    // phone.
    for (int i = NumberIndex.IndexOfObject(phone); i >= 0; i = NumberIndex.IndexOfObject(phone))
        NumberIndex.ExtractByIndex(i);
    ExtractByIndex(index);
}

// Removes the phone wherever it is filed, whatever reference or key it was filed under. The second
// loop is needed for a phone that is in NumberIndex only, since DeleteAt is reached just for
// phones in the list by reference.
void TContactNoSearchList::RemovePhone(const TPhoneDisplayObject* phone) {
    TWriteGuard guard(*this);
    for (int i = IndexOfObject(phone); i >= 0; i = IndexOfObject(phone))
        DeleteAt(i);
    for (int i = NumberIndex.IndexOfObject(phone); i >= 0; i = NumberIndex.IndexOfObject(phone))
        NumberIndex.ExtractByIndex(i);
}

// The number is looked up as given, without passing through DigitsKey, so the caller has to bring
// it in the form of a key.
TPhoneDisplayObject* TContactNoSearchList::FindPhoneByNumber(const QString& number) const {
    if (number.isEmpty()) return nullptr;
    return NumberIndex.Find(number);
}

// TCustomContactDetails

const QString& TCustomContactDetails::ItemFieldName(TItem item) {
    // Made once: every new contact looks each of them up.
    static const std::array<QString, ciItemCount + 1> names = [] {
        // The order has to follow TItem, because the item's number is the index into this table. A
        // name put in the wrong place would bind an item to another item's property.
        static const char* const texts[ciItemCount] = {
            "COMPANY_NAME", "FIRST_NAME",   "LAST_NAME",   "INITIALS",    "DEPARTMENT",     "USER_FIELD_1",
            "USER_FIELD_2", "USER_FIELD_3", "MIDDLE_NAME", "TITLE",       "FULL_JOB_TITLE", "COMPANY_SECTION",
            "ROOM_NAME",    "LOCATION",     "REGION_REF",  "COST_CENTER", "EMAIL",          "EMAIL_2",
            "EMAIL_3",      "USER_PROFILE", "RRG_PKID"};
        std::array<QString, ciItemCount + 1> made;
        for (int i = 0; i < ciItemCount; ++i)
            made[static_cast<size_t>(i)] = QString::fromLatin1(texts[i]);
        return made;
    }();
    // The extra last element is never filled in, so an item number past the end gives an empty
    // name instead of reading outside the array.
    return names[item < ciItemCount ? item : ciItemCount];
}

namespace {

// The properties of the items, then of the address lines and the keyword lists, by field name.
const char* const kAddressFieldNames[] = {"HOME_ADDRESS_LINE_1", "HOME_ADDRESS_LINE_2", "HOME_ADDRESS_LINE_3",
                                          "HOME_ADDRESS_LINE_4", "HOME_POSTCODE"};
const char* const kDepartmentKeywords = "ALTERNATE_DEPARTMENT";
const char* const kFirstNameKeywords = "ALTERNATE_FIRST_NAME";
const char* const kLastNameKeywords = "ALTERNATE_LAST_NAME";
const char* const kKeywords = "KEYWORD";
// The four added to the address lines are the keyword lists that have a property of their own. The
// quick-search list has none and is not counted.
constexpr size_t kOtherFieldCount = std::size(kAddressFieldNames) + 4;

// The order has to match kAddressFieldNames, since callers pair the two by position.
std::array<TContactItemDetails*, 5> AddressLines(TAddress& address) {
    return {&address.Line1, &address.Line2, &address.Line3, &address.Line4, &address.PostCode};
}

} // namespace

TCustomContactDetails::TCustomContactDetails(TCustomContactRepository* repository)
    : ContactRef(repository ? repository->ContactRef : QString()), Repository(repository) {}

// The keyword lists are held by plain atomic pointers, so they are deleted by hand here. A slot
// whose list was never made holds nullptr, and deleting that does nothing.
TCustomContactDetails::~TCustomContactDetails() {
    for (std::atomic<TKeywordList*>& list : FKeywordLists)
        delete list.exchange(nullptr);
}

// Makes the list on first use without a lock. The slot is the kind less one: kilDepartment is 4
// and uses slot 3, whose field name is "ALTERNATE_DEPARTMENT". Once made, a list stays in its slot
// until the details are destroyed, so a reference to it remains good that long.
TKeywordList& TCustomContactDetails::KeywordList(TKeywordIndexList kind) {
    // The field name of each list's own property, by kind; the quick-search items have none.
    static const std::array<const char*, kilQuickSearch> kFieldNames = {
        kFirstNameKeywords, kLastNameKeywords, kKeywords, kDepartmentKeywords, nullptr};
    // Any other kind is taken for the keywords themselves.
    const size_t at = kind > kilNone && kind <= kilQuickSearch ? size_t(kind - 1) : size_t(kilKeyword - 1);
    std::atomic<TKeywordList*>& slot = FKeywordLists[at];
    if (TKeywordList* list = slot.load()) return *list;
    auto made = std::make_unique<TKeywordList>(Repository, kFieldNames[at]);
    TKeywordList* expected = nullptr;
    // Another thread may have made it meanwhile: its list stays, this one is freed.
    if (slot.compare_exchange_strong(expected, made.get())) return *made.release();
    return *expected;
}

namespace {

// The field names of the items, then of the address lines and the keyword lists' own properties.
const std::array<QString, TCustomContactDetails::ciItemCount + kOtherFieldCount>& BoundFieldNames() {
    static const std::array<QString, TCustomContactDetails::ciItemCount + kOtherFieldCount> names = [] {
        std::array<QString, TCustomContactDetails::ciItemCount + kOtherFieldCount> made;
        for (int i = 0; i < TCustomContactDetails::ciItemCount; ++i)
            made[static_cast<size_t>(i)] =
                TCustomContactDetails::ItemFieldName(TCustomContactDetails::TItem(i));
        const char* const others[] = {kAddressFieldNames[0], kAddressFieldNames[1], kAddressFieldNames[2],
                                      kAddressFieldNames[3], kAddressFieldNames[4], kDepartmentKeywords,
                                      kFirstNameKeywords,    kLastNameKeywords,     kKeywords};
        for (size_t i = 0; i < std::size(others); ++i)
            made[TCustomContactDetails::ciItemCount + i] = QString::fromLatin1(others[i]);
        return made;
    }();
    return names;
}

} // namespace

// Binds the details already made to the properties of the present list. Without a property list
// found stays all nullptr, so the details lose their old pointers rather than keep ones to
// properties that may be gone.
void TCustomContactDetails::AssignProperties() {
    // This order has to be that of the last four names in BoundFieldNames, which differs from the
    // order of TKeywordIndexList.
    TKeywordList* const lists[] = {FindKeywordList(kilDepartment), FindKeywordList(kilFirstName),
                                   FindKeywordList(kilLastName), FindKeywordList(kilKeyword)};
    // Only what was made is bound; what is made later binds itself. A new contact has nothing made yet.
    const bool anyMade =
        FAddress ||
        (FItems && std::any_of(FItems->begin(), FItems->end(), [](const auto& i) { return !!i; })) ||
        std::any_of(std::begin(lists), std::end(lists), [](auto* l) { return l && l->MadeDetails(); });
    if (!anyMade) return;
    // One walk of the properties for all of them.
    std::array<TContactProperty*, ciItemCount + kOtherFieldCount> found{};
    if (G_ContactPropertiesList) G_ContactPropertiesList->FindByNames(BoundFieldNames(), found);
    for (int i = 0; i < ciItemCount; ++i)
        if (FItems && (*FItems)[i]) (*FItems)[i]->Property = found[static_cast<size_t>(i)];
    const auto lines = FAddress ? AddressLines(*FAddress) : std::array<TContactItemDetails*, 5>{};
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]) lines[i]->Property = found[ciItemCount + i];
    for (size_t i = 0; i < std::size(lists); ++i)
        if (TContactItemDetails* details = lists[i] ? lists[i]->MadeDetails() : nullptr)
            details->Property = found[ciItemCount + lines.size() + i];
}

// Makes all five lines together and binds them in one walk of the properties. Code that only reads
// should use FindAddress, so that a contact without an address does not get one by being looked
// at.
TAddress& TCustomContactDetails::Address() {
    if (!FAddress) {
        FAddress = std::make_unique<TAddress>(Repository);
        const auto lines = AddressLines(*FAddress);
        std::array<TContactProperty*, lines.size()> found{};
        if (G_ContactPropertiesList)
            G_ContactPropertiesList->FindByNames(
                std::span(BoundFieldNames()).subspan(ciItemCount, lines.size()), found);
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i]->Property = found[i];
    }
    return *FAddress;
}

// Makes the item on first use, and the array of slots with the first item. The item has to be
// below ciItemCount, since the slot is taken without a check. The details stay at the same address
// afterwards, because the slot holds a pointer to them.
TContactItemDetails& TCustomContactDetails::Item(TItem item) {
    if (!FItems) FItems = std::make_unique<std::array<std::unique_ptr<TContactItemDetails>, ciItemCount>>();
    std::unique_ptr<TContactItemDetails>& slot = (*FItems)[item];
    if (!slot) {
        slot = std::make_unique<TContactItemDetails>(Repository);
        if (G_ContactPropertiesList)
            slot->Property = G_ContactPropertiesList->FindByName(ItemFieldName(item));
    }
    return *slot;
}

// Makes the item or address it finds, so it is meant for writing. Names are compared exactly, case
// included, and fields that are neither an item nor an address line, such as "KEYWORD", give
// nullptr.
TContactItemDetails* TCustomContactDetails::GetItemByFieldName(const QString& fieldName) {
    for (int i = 0; i < ciItemCount; ++i)
        if (ItemFieldName(static_cast<TItem>(i)) == fieldName) return &Item(static_cast<TItem>(i));
    for (size_t i = 0; i < std::size(kAddressFieldNames); ++i)
        if (fieldName == QLatin1String(kAddressFieldNames[i])) return AddressLines(Address())[i];
    return nullptr;
}

// Looks only at what has been made and creates nothing. The quick-search list is left out on
// purpose: its keywords carry the same references as the items and phones they come from, and
// those are the ones to be found. The row's assistant and alternates are asked last.
TContactItemDetails* TCustomContactDetails::GetItemByItemRef(const QString& itemRef) {
    if (FItems)
        for (const auto& item : *FItems)
            if (item && item->ItemRef == itemRef) return item.get();
    if (FAddress)
        for (TContactItemDetails* line : AddressLines(*FAddress))
            if (line->ItemRef == itemRef) return line;
    for (const TKeywordIndexList kind : {kilFirstName, kilLastName, kilDepartment, kilKeyword})
        if (const TKeywordList* list = FindKeywordList(kind))
            for (int i = 0; i < list->GetCount(); ++i)
                if (list->GetItem(i)->Details->ItemRef == itemRef) return list->GetItem(i)->Details.get();
    return Repository ? Repository->GetAlternateItemDetails(itemRef) : nullptr;
}

// Adds, changes or removes the keyword of one item, depending on whether it exists and whether the
// value is empty. "Sales" under a new reference makes a keyword and files it; "Support" under that
// reference refiles the same object; an empty value takes it out of the indexes and then frees it.
void TCustomContactDetails::UpdateKeyword(TKeywordIndexList kind, TContactProperty* property, int32_t number,
                                          const QString& value, const QString& itemRef, bool quickSearch) {
    // An empty value makes no keyword: a list not made has none to change.
    TKeywordList* const keywords = value.isEmpty() ? FindKeywordList(kind) : &KeywordList(kind);
    if (!keywords) return;
    TKeywordList& list = *keywords;
    TCustomKeyword* keyword = list.Find(itemRef);
    if (!keyword && !value.isEmpty()) {
        auto made = std::make_unique<TKeyword>(Repository);
        // The flag and the property are set before SetText runs, because they decide which list of
        // the directory indexes the keyword is filed in.
        made->QuickSearchItem = quickSearch;
        made->Details->Property = property;
        made->Details->ItemRef = itemRef;
        keyword = made.release();
        list.Add(itemRef, keyword);
    }
    if (!keyword) return;
    // Has to run for an empty value too: it takes the keyword out of the indexes, which would
    // otherwise still hold it when it is freed below.
    keyword->SetText(value);
    keyword->Details->Visible = number;
    if (keyword->Text().isEmpty()) {
        const int index = list.IndexOfObject(keyword);
        if (index >= 0)
            list.Delete(index); // the list owns it
        else
            delete keyword;
    }
}

// TContactDetails

TContactDetails::TContactDetails(TContactList* list, int32_t contactType, const QString& contactRef)
    : TContactDetails(list, RowFor(contactType, contactRef)) {}

// The row must not be null. The link is set in both directions here, and the destructor undoes it.
TContactDetails::TContactDetails(TContactList* list, TCustomContactRepository* row)
    : TCustomContactDetails(row), ContactList(list) {
    Repository->ContactDetails = this;
}

TContactDetails::~TContactDetails() {
    GP_CatchLogContinue("TContactDetails.Destroy", [this] {
        // The keywords go first, while the row they point to is still alive. The base class
        // deletes the lists themselves only after this body has deleted the row, and by then they
        // have to be empty.
        for (const TKeywordIndexList kind :
             {kilQuickSearch, kilFirstName, kilLastName, kilDepartment, kilKeyword})
            if (TKeywordList* keywords = FindKeywordList(kind)) keywords->Clear();
        if (Repository) {
            // The row is unlinked from these details and taken out of the session's row list
            // before it is deleted, so neither it nor the list leads to an object that is being
            // destroyed.
            Repository->ContactDetails = nullptr;
            if (G_ContactRepositoryList) G_ContactRepositoryList->RemoveRow(Repository);
            delete Repository;
        }
    });
}

// TContactList

TContactList::TContactList() {
    SetOwnsObjects(true);
}

TContactList::~TContactList() {
    // Done here and not left to the base class, so that each contact's phones also leave the
    // number list and give up their BLF resources.
    ClearContacts();
    if (G_ContactList == this) G_ContactList = nullptr;
}

// The list owns the contact from here on and frees it when it is deleted from the list.
void TContactList::AddContact(TContactDetails* contact) {
    if (!contact) return;
    std::lock_guard guard(Lock);
    Add(contact->ContactRef, contact);
}

void TContactList::AddPhoneNumber(TPhoneDisplayObject* phone, int32_t number) {
    if (!phone) return;
    std::lock_guard guard(Lock);
    if (G_ContactNoSearchList) G_ContactNoSearchList->AddPhone(phone);
    UpdateContactNumberQuickSearch(phone, number);
}

// The batch form of AddPhoneNumber. It passes -1 as the number, so a new quick-search keyword
// keeps its default Visible of 1 and an existing one keeps what it has.
void TContactList::AddPhoneNumbers(std::span<TPhoneDisplayObject* const> phones) {
    std::lock_guard guard(Lock);
    if (G_ContactNoSearchList) G_ContactNoSearchList->AddPhones(phones);
    // Each number type's property is looked up once for the batch.
    std::array<std::optional<TContactProperty*>, kNumberTypeCount + 1> properties;
    for (TPhoneDisplayObject* phone : phones) {
        if (!phone) continue;
        const int32_t type = phone->GetNumberType();
        std::optional<TContactProperty*>& property =
            properties[type >= 1 && type <= kNumberTypeCount ? type : 0];
        if (!property) property = QuickSearchProperty(type);
        UpdateContactNumberQuickSearch(phone, -1, *property);
    }
}

// Gives nullptr for an unknown property and for an excluded one alike; either way the number gets
// no quick-search keyword.
TContactProperty* TContactList::QuickSearchProperty(int32_t numberType) {
    TContactProperty* property = PropertyByName(NumberTypeFieldName(numberType));
    return property && !IsExcludedFromQuickSearch(property) ? property : nullptr;
}

void TContactList::UpdateContactNumberQuickSearch(TPhoneDisplayObject* phone, int32_t number) {
    UpdateContactNumberQuickSearch(phone, number,
                                   phone ? QuickSearchProperty(phone->GetNumberType()) : nullptr);
}

// Makes, changes or removes the quick-search keyword of a phone, filed under the phone's
// reference. It works on rows whose details are a TContactDetails and leaves database rows alone.
// Exceptions are logged and go no further, so one bad phone does not stop a batch.
void TContactList::UpdateContactNumberQuickSearch(TPhoneDisplayObject* phone, int32_t number,
                                                  TContactProperty* property) {
    // Declared outside the try so that the handler can still clear Resort. Left set, the flag
    // would outlast the change it was meant for.
    TCustomContactRepository* row = phone ? phone->Row() : nullptr;
    try {
        if (!row || !property || row->IsDatabaseRow() || !row->ContactDetails) return;
        auto* details = dynamic_cast<TContactDetails*>(row->ContactDetails);
        if (!details) return;
        row->Resort = true;
        // Uses FindKeywordList first, so that a phone with a blank number does not cause an empty
        // list to be made. The list is created only once there is a keyword to put in it.
        TKeywordList* quickSearch = details->FindKeywordList(kilQuickSearch);
        TCustomKeyword* keyword = quickSearch ? quickSearch->Find(phone->NumberRef()) : nullptr;
        if (!keyword && !phone->Number().trimmed().isEmpty()) {
            auto made = std::make_unique<TKeyword>(row);
            made->QuickSearchItem = true;
            made->Details->Property = property;
            made->Details->ItemRef = phone->NumberRef();
            if (number != -1) made->Details->Visible = number;
            keyword = made.release();
            quickSearch = &details->QuickSearchItems();
            quickSearch->Add(phone->NumberRef(), keyword);
        }
        if (keyword) {
            keyword->SetText(phone->Number());
            if (number != -1) keyword->Details->Visible = number;
            if (keyword->Text().isEmpty()) {
                const int index = quickSearch->IndexOfObject(keyword);
                if (index >= 0) quickSearch->Delete(index);
            }
        }
        row->Resort = false;
    } catch (...) {
        if (row) row->Resort = false;
        GP_LogCaughtException("TContactList.UpdateContactNumberQuickSearch");
    }
}

// Brings a phone in line with a changed record. If the number or the RID differs, the phone leaves
// the number list, takes the new number and is filed again, so that its digits key follows the
// number. The remaining fields and the quick-search keyword are brought up to date in either case.
void TContactList::UpdatePhoneNumber(TPhoneDisplayObject* phone, const TICDContactNumber& record) {
    std::lock_guard guard(Lock);
    GP_CatchLogContinue("TContactList.UpdatePhoneNumber", [&] {
        TCustomContactRepository* row = phone ? phone->Row() : nullptr;
        if (!row || !dynamic_cast<TContactRepository*>(row)) return;
        const bool numberChanged = phone->Number() != record.Number;
        if (numberChanged || phone->RID() != record.RID) {
            if (G_ContactNoSearchList) {
                const int index = G_ContactNoSearchList->IndexOf(record.NumberRef);
                // The entry under the record's reference is removed only if it is this very phone.
                // Otherwise the phone is searched for by object, so that another phone's entry is
                // not lost.
                if (index >= 0 && G_ContactNoSearchList->GetItem(index) == phone)
                    G_ContactNoSearchList->DeleteAt(index);
                else
                    G_ContactNoSearchList->RemovePhone(phone);
            }
            // The resource belongs to the old number, so it is released first and a new one is
            // attached for the digits of the new number, provided the phone still has BLF enabled.
            if (phone->BLFResource() && G_ContactRepositoryView) {
                G_ContactRepositoryView->ReleaseBLFResource(phone);
                if (phone->BLFEnabled)
                    G_ContactRepositoryView->AttachBLFDeviceByDN(
                        phone, ReturnNumericOnlyString(record.Number.trimmed()));
            }
            if (numberChanged) {
                phone->SetNumber(record.Number);
                // The directory indexes are touched only when the row's preferred number changed.
                // An index gets the new entry only if it gave up an old one, and the row is then
                // moved to its new place in the order by number.
                if (row->Phones().GetPreferredNumber() == phone) {
                    for (IContactIndex* index : row->Indexes) {
                        if (index->RemoveNumberEntry(row)) index->AddNumberEntry(row, record.Number);
                        row->Resort = true;
                        index->UpdateSortPosition(row, kPreferredNumberSortField);
                        row->Resort = false;
                    }
                }
            }
            if (G_ContactNoSearchList) G_ContactNoSearchList->AddPhone(phone);
        }
        phone->DataSourceType = record.Field5;
        phone->TechNumber = record.Field7;
        phone->SetRID(record.RID);
        UpdateContactNumberQuickSearch(phone, -1);
    });
}

// Takes the phone out of the number list, the BLF resources, the quick search and finally its row.
// A reference the number list does not know is ignored, and without that list nothing is done.
void TContactList::DeletePhoneNumber(const QString& numberRef) {
    std::lock_guard guard(Lock);
    GP_CatchLogContinue("TContactList.DeletePhoneNumber", [&] {
        if (!G_ContactNoSearchList) return;
        const int index = G_ContactNoSearchList->IndexOf(numberRef);
        if (index < 0) return;
        TPhoneDisplayObject* phone = G_ContactNoSearchList->GetItem(index);
        G_ContactNoSearchList->DeleteAt(index);
        if (phone->BLFResource() && G_ContactRepositoryView)
            G_ContactRepositoryView->ReleaseBLFResource(phone);
        // Its quick-search keyword goes with it.
        if (TCustomContactRepository* row = phone->Row()) {
            if (auto* details = dynamic_cast<TContactDetails*>(row->ContactDetails))
                if (TKeywordList* quickSearch = details->FindKeywordList(kilQuickSearch)) {
                    const int k = quickSearch->IndexOf(phone->NumberRef());
                    if (k >= 0) quickSearch->Delete(k);
                }
            // Comes last because the steps above still read the phone, and it may not outlive its
            // removal from the row.
            row->Phones().Remove(phone);
        }
    });
}

// Applies one item of a contact record: the property reference says which field it is, the number
// becomes its Visible, and an empty value removes it. Lock has to allow the same thread to enter
// again, since DeleteContactItem calls this while holding it.
void TContactList::UpdateContactItem(TCustomContactDetails* contact, const QString& propertyRef,
                                     int32_t number, const QString& value, const QString& itemRef) {
    std::lock_guard guard(Lock);
    TCustomContactRepository* row = contact ? contact->Repository : nullptr;
    try {
        if (!contact || propertyRef.isEmpty() || !row || !G_ContactPropertiesList) return;
        TContactProperty* property = G_ContactPropertiesList->Find(propertyRef);
        if (!property) return;
        const QString& fieldName = property->FieldName;
        if (fieldName == kAssistantRef || fieldName == kAlternateRef) {
            UpdateAlternateReference(row, property, number, value, itemRef);
            return;
        }
        if (TContactItemDetails* item = contact->GetItemByFieldName(fieldName)) {
            // An emptied item drops its reference too, so GetItemByItemRef no longer finds it
            // under that reference.
            item->ItemRef = value.isEmpty() ? QString() : itemRef;
            item->Value = value;
            item->Visible = number;
        }
        row->Resort = true;
        switch (const TKeywordIndexList kind = KeywordIndexListOf(fieldName)) {
        case kilFirstName:
        case kilLastName:
        case kilDepartment:
        case kilKeyword:
            contact->UpdateKeyword(kind, property, number, value, itemRef);
            break;
        default:
            break;
        }
        // The quick-search keyword is a second object with the same item reference, kept in its
        // own list apart from any keyword made by the switch above.
        if (!IsExcludedFromQuickSearch(property) && dynamic_cast<TContactDetails*>(contact))
            contact->UpdateKeyword(kilQuickSearch, property, number, value, itemRef, true);
        using C = TCustomContactDetails;
        // Read without making the items the contact does not carry.
        const auto value = [contact](C::TItem item) {
            const TContactItemDetails* details = contact->FindItem(item);
            return details ? details->Value : QString();
        };
        const TAddress* address = contact->FindAddress();
        const auto line = [address](TContactItemDetails TAddress::*member) {
            return address ? (address->*member).Value : QString();
        };
        // All shown fields are gathered from the details again, whichever item changed. A field
        // whose item was never made comes out as an empty text, which clears whatever the row had
        // there.
        const std::pair<TContactField, QString> shown[] = {{cfTitle, value(C::ciTitle)},
                                                           {cfFirstName, value(C::ciFirstName)},
                                                           {cfLastName, value(C::ciLastName)},
                                                           {cfInitials, value(C::ciInitials)},
                                                           {cfCompany, value(C::ciCompanyName)},
                                                           {cfMiddleName, value(C::ciMiddleName)},
                                                           {cfFullJobTitle, value(C::ciFullJobTitle)},
                                                           {cfUserField1, value(C::ciUserField1)},
                                                           {cfUserField2, value(C::ciUserField2)},
                                                           {cfUserField3, value(C::ciUserField3)},
                                                           {cfCompanySection, value(C::ciCompanySection)},
                                                           {cfRoom, value(C::ciRoomName)},
                                                           {cfLocation, value(C::ciLocation)},
                                                           {cfCostCentre, value(C::ciCostCenter)},
                                                           {cfDepartment, value(C::ciDepartment)},
                                                           {cfEmail1, value(C::ciEmail)},
                                                           {cfEmail2, value(C::ciEmail2)},
                                                           {cfEmail3, value(C::ciEmail3)},
                                                           {cfHomeAddress1, line(&TAddress::Line1)},
                                                           {cfHomeAddress2, line(&TAddress::Line2)},
                                                           {cfHomeAddress3, line(&TAddress::Line3)},
                                                           {cfHomeAddress4, line(&TAddress::Line4)},
                                                           {cfPostCode, line(&TAddress::PostCode)},
                                                           {cfUserProfile, value(C::ciUserProfile)}};
        // Only fields whose text differs are set, so a change to one item normally leads to a
        // single SetField and not to one for each entry of the table.
        for (const auto& [field, text] : shown)
            if (row->Field(field) != text) row->SetField(field, text);
        row->Resort = false;
        row->SetRRGRef(value(C::ciRRGPkid));
    } catch (...) {
        if (row) row->Resort = false;
        GP_LogCaughtException("TContactList.UpdateContactItem");
    }
}

// Deleting an item is an update with an empty value, so the item, its keywords and the row's text
// are cleared by the same path that set them. An assistant or alternate is found by its reference
// too and is let go in the same way. An item without a property cannot be traced to a field and is
// left alone.
void TContactList::DeleteContactItem(const QString& itemRef, const QString& contactRef) {
    std::lock_guard guard(Lock);
    GP_CatchLogContinue("TContactList.DeleteContactItem", [&] {
        TContactDetails* contact = Find(contactRef);
        if (!contact) return;
        TContactItemDetails* item = contact->GetItemByItemRef(itemRef);
        if (!item || !item->Property) return;
        UpdateContactItem(contact, item->Property->PropertyRef, -1, QString(), itemRef);
    });
}

// Links the row to the contact named by the value, as its assistant or as one of its alternates.
// If the item named "C1" and now names "C2", the link to "C1" is taken down first and then "C2" is
// looked up. A contact that is not in the list gives no link. The number becomes the Visible of
// the link's details.
void TContactList::UpdateAlternateReference(TCustomContactRepository* row, TContactProperty* property,
                                            int32_t number, const QString& value, const QString& itemRef) {
    const bool hadAlternates = row->Assistant() || row->Alternates.Count() > 0;
    TContactItemDetails* existing = row->GetAlternateItemDetails(itemRef);
    // An item emptied, or now naming another contact, lets go of the contact it named.
    if (existing && (value.isEmpty() || existing->Value != value)) RemoveAlternateReference(row, existing);
    TContactDetails* target = value.isEmpty() ? nullptr : Find(value);
    if (target && target->Repository) {
        TCustomContactRepository* targetRow = target->Repository;
        TContactItemDetails* details = nullptr;
        if (property->FieldName == kAssistantRef) {
            // The target is remembered before ClearAssistant, since it is read from the assistant
            // that call removes; only then is the old target released.
            if (row->Assistant() && row->Assistant()->Target != targetRow) {
                TCustomContactRepository* replaced = row->Assistant()->Target;
                row->ClearAssistant();
                row->ReleaseTarget(replaced);
            }
            if (!row->Assistant())
                row->SetAssistant(std::make_unique<TAssistantDisplayObject>(targetRow, row));
            details = &row->Assistant()->Details;
        } else {
            // A contact is listed once among a row's alternates. When it is there already under
            // another number, the same object is taken off the screen, extracted, added again with
            // the new number and shown again.
            int32_t index = row->Alternates.IndexOfContactRef(targetRow->ContactRef);
            if (index < 0) {
                row->Alternates.Add(std::make_unique<TAlternateDisplayObject>(targetRow, row), number);
            } else if (row->Alternates.GetItem(index)->Details.Visible != number) {
                if (G_ContactRepositoryView)
                    G_ContactRepositoryView->RemoveAlternateFromScreen(row->Alternates.GetItem(index));
                row->Alternates.Add(row->Alternates.Extract(index), number);
                if (G_ContactRepositoryView) G_ContactRepositoryView->AddAlternatesToScreen(row);
            }
            // Looked up again because the steps above may have added the alternate or moved it.
            index = row->Alternates.IndexOfContactRef(targetRow->ContactRef);
            details = &row->Alternates.GetItem(index)->Details;
        }
        details->Property = property;
        details->ItemRef = itemRef;
        details->Value = value;
        details->Visible = number;
        // Tells the target which row names it. RemoveAlternateReference checks this with
        // IsReferredBy before it takes a link down.
        targetRow->AddAlternateReferrer(row->ContactRef, row);
    }
    // The icon depends only on whether the row has an assistant or alternates at all, so going
    // from one alternate to two causes no refresh, while going from none to one does.
    if (hadAlternates != (row->Assistant() || row->Alternates.Count() > 0))
        row->RefreshScreen(kAlternatesIconColumn);
}

// Takes down the link the details belong to. The details are part of the assistant or alternate
// being removed, so neither this method after the removal nor its caller may read them. Details
// without a property are ignored.
void TContactList::RemoveAlternateReference(TCustomContactRepository* row, TContactItemDetails* details) {
    if (!details->Property) return;
    if (details->Property->FieldName == kAssistantRef) {
        TAssistantDisplayObject* assistant = row->Assistant();
        if (!assistant) return;
        if (G_ContactRepositoryView) G_ContactRepositoryView->RemoveAlternateFromScreen(assistant);
        TCustomContactRepository* target = assistant->Target;
        if (target && target->IsReferredBy(row->ContactRef)) {
            row->ClearAssistant();
            row->ReleaseTarget(target);
        }
    } else if (details->Property->FieldName == kAlternateRef) {
        const int32_t index = row->Alternates.IndexOfItemRef(details->ItemRef);
        if (index < 0) return;
        TAlternateDisplayObject* alternate = row->Alternates.GetItem(index);
        if (G_ContactRepositoryView) G_ContactRepositoryView->RemoveAlternateFromScreen(alternate);
        TCustomContactRepository* target = alternate->Target;
        if (!target || !target->IsReferredBy(row->ContactRef)) return;
        // The target stays referred to while another alternate of the row still names it.
        row->Alternates.Delete(index);
        row->ReleaseTarget(target);
    }
}

// Expects a valid index and the caller to hold Lock. The phones go first, while the row and the
// details are whole, because DeletePhoneNumber reaches the quick-search list through them and
// takes the phones out of the number list, which would otherwise keep pointers to freed phones.
void TContactList::DeleteContactAt(int32_t index) {
    TContactDetails* contact = GetItem(index);
    if (TCustomContactRepository* row = contact->Repository)
        for (int32_t type = 1; type <= kNumberTypeCount; ++type)
            if (TPhoneDisplayObject* phone = row->Phones().Phone(type)) {
                // A copy, since a reference into the phone could be left dangling while
                // DeletePhoneNumber removes that phone.
                const QString numberRef = phone->NumberRef();
                DeletePhoneNumber(numberRef);
            }
    Delete(index); // frees the details, which free the row and what is left of its phones
}

void TContactList::DeleteContact(const QString& contactRef) {
    std::lock_guard guard(Lock);
    GP_CatchLogContinue("TContactList.DeleteContact", [&] {
        const int index = IndexOf(contactRef);
        if (index >= 0) DeleteContactAt(index);
    });
}

void TContactList::ClearContacts() {
    std::lock_guard guard(Lock);
    GP_CatchLogContinue("TContactList.ClearContacts", [&] {
        // Runs from the end so that removing a contact does not shift the ones still to be
        // deleted.
        for (int index = GetCount() - 1; index >= 0; --index)
            DeleteContactAt(index);
    });
}
