/*
 * Gives contact tests a gtest fixture that builds the real lists, publishes them through the
 * session's globals and replaces the screen and directory with objects that write each call down
 * as text. Data goes in from the outside: a contact is added first, then its numbers and items
 * through the same list calls the tests go on to exercise. What the contact code does in response
 * comes back as strings such as "Refresh(C1;EMAIL)", which a test compares in order. The view is
 * installed for every test, while a recording index takes part only once a test attaches it to a
 * row.
 */
#pragma once
// The session's contact lists set up as the download leaves them: the contact properties, the row list,
// the number index and the contact list as globals, with a recording view and recording directory
// indexes in place of the directory.

#include "session/contacts/ContactList.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <mutex>

namespace contactstest {

// What the contact objects asked of the screen and the busy lamp field, in order. Thread-safe.
class RecordingView : public IContactRepositoryView {
public:
    void RefreshScreen(TCustomContactRepository* row, const QString& column) override {
        Record("Refresh(" + row->ContactRef + ";" + column + ")");
    }
    // The target may be null and then leaves its place empty, as in "RemoveAlternate(C1;)"; the
    // alternate's own row must be set.
    void RemoveAlternateFromScreen(TCustomAlternateDisplayObject* alternate) override {
        Record("RemoveAlternate(" + alternate->Row->ContactRef + ";" +
               (alternate->Target ? alternate->Target->ContactRef : QString()) + ")");
    }
    void AddAlternatesToScreen(TCustomContactRepository* row) override {
        Record("AddAlternates(" + row->ContactRef + ")");
    }
    // More than a recorder: the phone is also given a null resource, so code that reads the phone
    // afterwards sees the release. ShowBLFResource is the counterpart that stores one, whereas
    // AttachBLFDeviceByDN leaves the phone as it was.
    void ReleaseBLFResource(TPhoneDisplayObject* phone) override {
        Record("ReleaseBLF(" + phone->NumberRef() + ")");
        phone->SetBLFResource(nullptr);
    }
    void AttachBLFDeviceByDN(TPhoneDisplayObject* phone, const QString& dn) override {
        Record("AttachBLF(" + phone->NumberRef() + ";" + dn + ")");
    }
    void ShowBLFResource(TPhoneDisplayObject* phone, TCustomBLFResource* resource) override {
        Record("ShowBLF(" + phone->NumberRef() + ")");
        phone->SetBLFResource(resource);
    }
    void ReEvaluateBLFResource(TPhoneDisplayObject* phone) override {
        Record("ReEvaluateBLF(" + phone->NumberRef() + ")");
    }
    // Returns a copy made under the lock, so a test can go through it while other threads are
    // still recording.
    QStringList Calls() {
        std::lock_guard guard(FLock);
        return FCalls;
    }
    // Lets a test drop what its preparation caused and compare only the calls that follow.
    void Clear() {
        std::lock_guard guard(FLock);
        FCalls.clear();
    }

private:
    // The overrides all write through here, and the lock is what keeps entries from several
    // threads whole and in one order. The mutex is not recursive, so a caller must not already
    // hold it.
    void Record(const QString& call) {
        std::lock_guard guard(FLock);
        FCalls << call;
    }
    std::mutex FLock;
    QStringList FCalls;
};

// A directory index that records what is filed in it; it holds the rows in its number list.
class RecordingIndex : public IContactIndex {
public:
    // Takes out every occurrence of the row and returns true if there was at least one. The call
    // is recorded even when the row was not held, so a test sees needless removals too.
    bool RemoveNumberEntry(TCustomContactRepository* row) override {
        const bool held = NumberRows.removeAll(row) > 0;
        Calls << "RemoveNumber(" + row->ContactRef + ")";
        return held;
    }
    // Duplicates are kept: a row added twice stands in NumberRows twice, which lets a test notice
    // a missing removal before a renewed add.
    void AddNumberEntry(TCustomContactRepository* row, const QString& number) override {
        NumberRows << row;
        Calls << "AddNumber(" + row->ContactRef + ";" + number + ")";
    }
    // Only records; no list is reordered. The row's Resort value is written down as it stands
    // during the call, so a later change to it does not alter the entry.
    void UpdateSortPosition(TCustomContactRepository* row, int32_t sortField) override {
        Calls << QStringLiteral("Sort(%1;%2;%3)").arg(row->ContactRef).arg(sortField).arg(row->Resort);
    }
    // Skips null rows, rows without a preferred number and rows already filed, and returns how
    // many were new. Because Contains is asked again for each row, a repeat within one call counts
    // once: {C1, null, C1} gives 1 if C1 has a preferred number. Nothing goes into Calls; tests
    // look at Filed instead.
    int AddContacts(std::span<TCustomContactRepository* const> rows) override {
        int filed = 0;
        for (TCustomContactRepository* row : rows) {
            if (!row || !row->Phones().GetPreferredNumber() || Contains(row)) continue;
            Filed << row;
            // The link is kept on both sides: the row must know this index too, since code that
            // lets go of a row goes by the row's Indexes.
            row->Indexes.push_back(this);
            ++filed;
        }
        return filed;
    }
    // The cast only makes the pointer fit the list's element type; the row itself is not changed.
    bool Contains(const TCustomContactRepository* row) const override {
        return Filed.contains(const_cast<TCustomContactRepository*>(row));
    }
    void RefileKeyword(TCustomKeyword* keyword, TKeywordIndexList list, const QString& text) override {
        Calls << QStringLiteral("Refile(%1;%2;%3)").arg(keyword->Details->ItemRef).arg(int(list)).arg(text);
    }
    // Clears the row from both lists, but leaves the row's own Indexes alone; that side of the
    // link is up to the caller.
    void RemoveContact(TCustomContactRepository* row) override {
        NumberRows.removeAll(row);
        Filed.removeAll(row);
        Calls << "RemoveContact(" + row->ContactRef + ")";
    }
    QList<TCustomContactRepository*> NumberRows;
    // The rows filed by AddContacts, in their order.
    QList<TCustomContactRepository*> Filed;
    QStringList Calls;
};

// The properties the download would bring, by field name; their references are "P-" + the name.
// QUICK_EXCLUDED carries "Y" in its fourth text (never quick-searched), as does FAX.
inline const QStringList kPropertyNames = {"FIRST_NAME",
                                           "LAST_NAME",
                                           "COMPANY_NAME",
                                           "INITIALS",
                                           "DEPARTMENT",
                                           "TITLE",
                                           "MIDDLE_NAME",
                                           "FULL_JOB_TITLE",
                                           "USER_FIELD_1",
                                           "USER_FIELD_2",
                                           "USER_FIELD_3",
                                           "COMPANY_SECTION",
                                           "ROOM_NAME",
                                           "LOCATION",
                                           "REGION_REF",
                                           "COST_CENTER",
                                           "EMAIL",
                                           "EMAIL_2",
                                           "EMAIL_3",
                                           "USER_PROFILE",
                                           "RRG_PKID",
                                           "KEYWORD",
                                           "ALTERNATE_FIRST_NAME",
                                           "ALTERNATE_LAST_NAME",
                                           "ALTERNATE_DEPARTMENT",
                                           "HOME_ADDRESS_LINE_1",
                                           "HOME_ADDRESS_LINE_2",
                                           "HOME_ADDRESS_LINE_3",
                                           "HOME_ADDRESS_LINE_4",
                                           "HOME_POSTCODE",
                                           "ASSISTANT_CONTACT_REF",
                                           "ALTERNATE_CONTACT_REF",
                                           "INTNL",
                                           "HOME",
                                           "MOBLE",
                                           "BUSN1",
                                           "BUSN2",
                                           "FAX",
                                           "PAGER",
                                           "QUICK_EXCLUDED"};

// SetUp and SetItem both build references here, so an item set by field name meets the property
// filed under the same key: "EMAIL" becomes "P-EMAIL".
inline QString PropertyRef(const QString& fieldName) {
    return "P-" + fieldName;
}

class ContactsTest : public ::testing::Test {
protected:
    // Each list is published as soon as it exists, so whatever is made after it can already reach
    // it through its global; the contact list, which works on the other three, comes last.
    void SetUp() override {
        Properties = std::make_unique<TContactPropertiesList>();
        for (const QString& name : kPropertyNames) {
            auto* property = new TContactProperty;
            property->PropertyRef = PropertyRef(name);
            property->FieldName = name;
            // Written in lower case here; the other properties keep their default fourth text.
            if (name == "QUICK_EXCLUDED" || name == "FAX") property->Field4 = "y";
            Properties->Add(property->PropertyRef, property);
        }
        G_ContactPropertiesList = Properties.get();
        Rows = std::make_unique<TContactRepositoryList>();
        G_ContactRepositoryList = Rows.get();
        Numbers = std::make_unique<TContactNoSearchList>();
        G_ContactNoSearchList = Numbers.get();
        Contacts = std::make_unique<TContactList>();
        G_ContactList = Contacts.get();
        G_ContactRepositoryView = &View;
    }
    // Runs against the order of SetUp: the contact list goes while the rows, numbers and
    // properties its contacts refer to still exist. The view is uninstalled last, so calls made
    // during the clearing still find a receiver.
    void TearDown() override {
        Contacts.reset();
        Numbers.reset();
        Rows.reset();
        Properties.reset();
        G_ContactRepositoryView = nullptr;
    }

    // The returned pointer is for use, not for deleting: the contact belongs with the list and
    // must not be touched once the list has dropped it.
    TContactDetails* AddContact(const QString& ref, int32_t type = 1) {
        auto* contact = new TContactDetails(Contacts.get(), type, ref);
        Contacts->AddContact(contact);
        return contact;
    }
    // A number as the download adds it: into the row's phone list, then into the lists.
    TPhoneDisplayObject* AddPhone(TContactDetails* contact, int32_t type, const QString& numberRef,
                                  const QString& number, int32_t visible = 1) {
        auto phone = std::make_unique<TPhoneDisplayObject>(contact->Repository, type);
        phone->SetNumberRef(numberRef);
        phone->SetNumber(number);
        // Kept beforehand because AddNumber receives the unique_ptr itself and may empty it by
        // taking the phone over.
        TPhoneDisplayObject* raw = phone.get();
        // A refused phone never reaches the contact list, and the caller gets null; tests that
        // provoke a refusal must check the result.
        if (!contact->Repository->Phones().AddNumber(phone)) return nullptr;
        Contacts->AddPhoneNumber(raw, visible);
        return raw;
    }
    // New and changed items take the same path: a second call with the same itemRef and another
    // value is a change. The item number comes last here but before the value in
    // UpdateContactItem.
    void SetItem(TContactDetails* contact, const QString& fieldName, const QString& value,
                 const QString& itemRef, int32_t number = 1) {
        Contacts->UpdateContactItem(contact, PropertyRef(fieldName), number, value, itemRef);
    }
    // Reference and type are copied from the given phone, which must not be null, so the record
    // describes that same phone with only the number and RID chosen by the caller.
    static TICDContactNumber NumberRecord(const TPhoneDisplayObject* phone, const QString& number,
                                          const QString& rid) {
        TICDContactNumber record;
        record.NumberRef = phone->NumberRef();
        record.NumberType = uint16_t(phone->GetNumberType());
        record.Number = number;
        record.RID = rid;
        record.Field5 = "SRC";   // the source type
        record.Field7 = "T9001"; // the technical number
        return record;
    }

    // Declared first and therefore destroyed last, after the lists whose objects may still call
    // it.
    RecordingView View;
    std::unique_ptr<TContactPropertiesList> Properties;
    std::unique_ptr<TContactRepositoryList> Rows;
    std::unique_ptr<TContactNoSearchList> Numbers;
    std::unique_ptr<TContactList> Contacts;
};

} // namespace contactstest
