#pragma once
// The downloaded directory in memory: every contact with its items (names, company, address, keywords,
// assistant and alternates), the contact properties, and the index of every phone number by reference
// and by its digits, so that a caller's number finds its contact.

#include "core/BlockPool.h"
#include "core/CustomSearchList.h"
#include "ct_client/DirectoryRecords.h"
#include "session/contacts/ContactItems.h"
#include "session/contacts/ContactRows.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

// The contact properties by property reference, owning them.
class TContactPropertiesList : public TSearchList<TContactProperty> {
public:
    TContactPropertiesList() : TSearchList<TContactProperty>(true) { SetOwnsObjects(true); }
    // The index of the property of that field name (trimmed, ignoring case); -1 when none.
    int32_t IndexOfName(const QString& name) const;
    TContactProperty* FindByName(const QString& name) const;
    // FindByName of each name in one walk of the list: found[i] for names[i], nullptr when none.
    void FindByNames(std::span<const QString> names, std::span<TContactProperty*> found) const;
};
// A property marked "Y" in its fourth text is not quick-searched.
bool IsExcludedFromQuickSearch(const TContactProperty* property);

// The phones of the downloaded contacts by number reference, and by digits in NumberIndex; not owning.
// Changed under the contact list's lock only; read from any thread.
class TContactNoSearchList : public TSearchList<TPhoneDisplayObject> {
public:
    TContactNoSearchList();
    ~TContactNoSearchList() override;

    // The index key of a number: trimmed, then only digits, blanks and "#()*+" kept. Empty when the
    // number holds no digit: such a number is never indexed by digits.
    static QString DigitsKey(const QString& number);

    // Lists the phone under its number reference and, when its number has digits, under those; returns
    // its index in the reference list.
    int32_t AddPhone(TPhoneDisplayObject* phone);
    // As AddPhone for each phone in turn, with one sorted merge into each list.
    void AddPhones(std::span<TPhoneDisplayObject* const> phones);
    // Takes the phone at that index out of both lists (not freed).
    void DeleteAt(int32_t index);
    // Takes the phone out of both lists wherever it is listed.
    void RemovePhone(const TPhoneDisplayObject* phone);
    // The phone whose digits key is exactly the text; nullptr for an empty text.
    TPhoneDisplayObject* FindPhoneByNumber(const QString& number) const;

    TSearchList<TPhoneDisplayObject> NumberIndex{true};
};

class TContactList;

// The items of one contact.
class TCustomContactDetails : public TObject {
public:
    explicit TCustomContactDetails(TCustomContactRepository* repository);
    // Frees the keyword lists made.
    ~TCustomContactDetails() override;
    TCustomContactDetails(const TCustomContactDetails&) = delete;
    TCustomContactDetails& operator=(const TCustomContactDetails&) = delete;

    // The item fields, in their order.
    enum TItem : uint8_t {
        ciCompanyName,
        ciFirstName,
        ciLastName,
        ciInitials,
        ciDepartment,
        ciUserField1,
        ciUserField2,
        ciUserField3,
        ciMiddleName,
        ciTitle,
        ciFullJobTitle,
        ciCompanySection,
        ciRoomName,
        ciLocation,
        ciRegionRef,
        ciCostCenter,
        ciEmail,
        ciEmail2,
        ciEmail3,
        ciUserProfile,
        ciRRGPkid,
        ciItemCount
    };
    static const QString& ItemFieldName(TItem item);

    const QString ContactRef;
    TCustomContactRepository* const Repository;

    // The keyword list of that kind (kilFirstName to kilQuickSearch), made when first asked for: most
    // contacts carry no keyword of a list, and the lists in place would be most of a contact's size. Any
    // thread: the first caller makes it, the others get the same. Only a downloaded contact (TContactDetails)
    // has quick-search items.
    TKeywordList& KeywordList(TKeywordIndexList kind);
    // The list of that kind when made; nullptr otherwise (and for kilNone).
    TKeywordList* FindKeywordList(TKeywordIndexList kind) const {
        return kind > kilNone && kind <= kilQuickSearch ? FKeywordLists[kind - 1].load() : nullptr;
    }
    TKeywordList& DepartmentKeywords() { return KeywordList(kilDepartment); }
    TKeywordList& FirstNameKeywords() { return KeywordList(kilFirstName); }
    TKeywordList& LastNameKeywords() { return KeywordList(kilLastName); }
    TKeywordList& Keywords() { return KeywordList(kilKeyword); }

    // Made when first asked for, its lines bound to their properties: few contacts carry a home address.
    TAddress& Address();
    // The address when made; nullptr otherwise.
    const TAddress* FindAddress() const { return FAddress.get(); }

    // Made when first asked for, bound to its property: most contacts carry few of their items.
    TContactItemDetails& Item(TItem item);
    // The item when it was made; nullptr otherwise.
    const TContactItemDetails* FindItem(TItem item) const { return FItems ? (*FItems)[item].get() : nullptr; }
    // Binds every item made and each keyword list's own details to its property by field name.
    void AssignProperties();
    // The item (made when new) or address line of that exact field name; nullptr for any other (keywords
    // and the ALTERNATE_ names included).
    TContactItemDetails* GetItemByFieldName(const QString& fieldName);
    // The first item with that reference: items, address, keyword lists, then the row's assistant and
    // alternates.
    TContactItemDetails* GetItemByItemRef(const QString& itemRef);
    // The keyword of the list of that kind with that item reference takes the value (made when new and the
    // value is not empty, the list too; freed when its text ends up empty).
    void UpdateKeyword(TKeywordIndexList kind, TContactProperty* property, int32_t number,
                       const QString& value, const QString& itemRef, bool quickSearch = false);

private:
    // The slots are made with the first item: a contact carrying none keeps a pointer, not the slots.
    std::unique_ptr<std::array<std::unique_ptr<TContactItemDetails>, ciItemCount>> FItems;
    std::unique_ptr<TAddress> FAddress;
    // Owned; by kind, kilFirstName first.
    std::array<std::atomic<TKeywordList*>, kilQuickSearch> FKeywordLists{};
};

// A downloaded contact: its row (which it owns) and its quick-search items. From a pool of blocks, as a
// download makes them by the ten thousand.
class TContactDetails : public TCustomContactDetails, public TBlockPooled<TContactDetails> {
public:
    TContactDetails(TContactList* list, int32_t contactType, const QString& contactRef);
    // With a row the caller made or found; the details own it from here on.
    TContactDetails(TContactList* list, TCustomContactRepository* row);
    // Frees the row (out of the repository list first) and the quick-search keywords.
    ~TContactDetails() override;

    TContactList* const ContactList;
    // Made when first asked for (KeywordList).
    TKeywordList& QuickSearchItems() { return KeywordList(kilQuickSearch); }
    // The header record's three texts, from its first arrival.
    std::array<QString, 3> HeaderTexts;
};

// The downloaded contacts by contact reference, owning them. Every change takes Lock; the lock is
// re-entrant because the operations call one another (DeleteContact deletes each phone number).
class TContactList : public TSearchList<TContactDetails> {
public:
    TContactList();
    ~TContactList() override;

    std::recursive_mutex Lock;

    void AddContact(TContactDetails* contact);
    int32_t IndexOfContact(const QString& contactRef) const { return IndexOf(contactRef); }
    TContactDetails* FindContact(const QString& contactRef) const { return Find(contactRef); }
    // Indexes the phone and files its number among the quick-search items.
    void AddPhoneNumber(TPhoneDisplayObject* phone, int32_t number);
    // As AddPhoneNumber(phone, -1) for each phone in turn, indexing them in one step.
    void AddPhoneNumbers(std::span<TPhoneDisplayObject* const> phones);
    // Applies a changed number record to the phone.
    void UpdatePhoneNumber(TPhoneDisplayObject* phone, const TICDContactNumber& record);
    // Frees the phone of that number reference.
    void DeletePhoneNumber(const QString& numberRef);
    void UpdateContactItem(TCustomContactDetails* contact, const QString& propertyRef, int32_t number,
                           const QString& value, const QString& itemRef);
    void DeleteContactItem(const QString& itemRef, const QString& contactRef);
    void DeleteContact(const QString& contactRef);
    void ClearContacts();
    // Callers hold Lock.
    void UpdateContactNumberQuickSearch(TPhoneDisplayObject* phone, int32_t number);

private:
    // The property a number of that type is quick-searched by; nullptr when none, or it is excluded.
    static TContactProperty* QuickSearchProperty(int32_t numberType);
    // With that property, looked up by the caller.
    void UpdateContactNumberQuickSearch(TPhoneDisplayObject* phone, int32_t number,
                                        TContactProperty* property);
    void UpdateAlternateReference(TCustomContactRepository* row, TContactProperty* property, int32_t number,
                                  const QString& value, const QString& itemRef);
    void RemoveAlternateReference(TCustomContactRepository* row, TContactItemDetails* details);
    void DeleteContactAt(int32_t index);
};

// The session's lists while they exist.
extern TContactList* G_ContactList;
extern TContactNoSearchList* G_ContactNoSearchList;
extern TContactPropertiesList* G_ContactPropertiesList;
