#pragma once
// The contacts of the directory database: each is read from a row of the contact column list, and reads
// its assistant, alternates and directory-group numbers lazily, on first need, keeping them for five
// minutes. A contact that was read only to stand as another's assistant or alternate is held by that
// contact; a contact a search shows is held by the result list. It is freed once, when its last holder
// lets it go.

#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class TDBContactRepository;

// All items of one database contact, as the contact forms show them; owned by the caller.
class TDBContactDetails : public TCustomContactDetails {
public:
    explicit TDBContactDetails(TDBContactRepository* contact);
    // The contact's assistant row (loaded when due) takes the item.
    void SetAssistantItem(const QString& itemRef, const QString& value, int32_t order);
    // The contact's alternate of that item takes it; a changed order moves it.
    void SetAlternateItem(const QString& itemRef, const QString& value, int32_t order);

private:
    TDBContactRepository* const FContact;
};

// A table read that stays good for five minutes on the process clock (monotonic, so a change of the
// system time moves nothing).
class TDBTableLoadDetails {
public:
    static constexpr uint64_t kRefreshMs = 5 * 60 * 1000;
    bool Loaded() const { return FLoaded.load(); }
    // Not loaded yet, or the five minutes have passed.
    bool IsDue() const;
    void MarkLoaded();
    void MarkDue() { FLoaded = false; }

private:
    std::atomic<bool> FLoaded{false};
    std::atomic<uint64_t> FNextTick{0};
};

struct TDirectoryGroupNumber {
    QString NumberRef;
    QString GroupRef;
    QString ContactRef;
    bool BLF = false;
    bool operator==(const TDirectoryGroupNumber&) const = default;
};
using TDirectoryGroupNumbers = std::vector<TDirectoryGroupNumber>;

// One alternate of a contact as the database lists it.
struct TDBAlternateItem {
    QString ItemRef;
    QString ContactRef; // the alternate's contact
    int32_t Order = 0;
};

// What the contacts ask of the database; the reader registers itself when the database search starts.
class IDBContactReads {
public:
    static constexpr const char* ServiceName = "IDBContactReads";
    class TAbsent;
    virtual ~IDBContactReads() = default;
    // The operator may view contacts (and so their assistants and alternates).
    virtual bool CanViewContacts() = 0;
    // Reads the contact's assistant and alternates and assigns them; false when they were not read, which
    // leaves the contact's current ones and the load due.
    virtual bool LoadAlternateNoDetails(TDBContactRepository& contact) = 0;
    // The contact's directory-group numbers; false (the list unchanged) when they were not read.
    virtual bool LoadDirGroupNumbers(const QString& contactRef, TDirectoryGroupNumbers& numbers) = 0;
    // The contact read from the database by reference; nullptr when none.
    virtual TDBContactRepository* GetAlternate(const QString& contactRef) = 0;
    // The contact's items; nullptr when they were not read.
    virtual std::unique_ptr<TDBContactDetails> CreateContactObject(TDBContactRepository& contact) = 0;
    // Reads the contact's numbers again; false when the database is not connected.
    virtual bool RefreshContactNumbers(TDBContactRepository& contact) = 0;
};
class IDBContactReads::TAbsent final : public IDBContactReads {
public:
    bool CanViewContacts() override { return false; }
    bool LoadAlternateNoDetails(TDBContactRepository&) override { return false; }
    bool LoadDirGroupNumbers(const QString&, TDirectoryGroupNumbers&) override { return false; }
    TDBContactRepository* GetAlternate(const QString&) override { return nullptr; }
    std::unique_ptr<TDBContactDetails> CreateContactObject(TDBContactRepository&) override { return nullptr; }
    bool RefreshContactNumbers(TDBContactRepository&) override { return false; }
};

class TDBContactRepository : public TDatabaseContactRow {
public:
    explicit TDBContactRepository(const QString& contactRef);
    // Lets go of the contacts it holds (each freed when nothing else holds it), and leaves the result lists
    // that hold it.
    ~TDBContactRepository() override;

    TDBTableLoadDetails DirGroupNumbersLoad;
    TDBTableLoadDetails AlternatesLoad;
    // As the contact row gives them.
    QString AssistantContactRef;
    int32_t AltContactCount = -1; // -1: the row had none
    QString RegionRef;
    QString SourceRef;
    // The session's source of that reference: looked up at each call, so that a source the server
    // withdrew is never reached.
    TExternalSource* GetExternalSource() const override;

    // Load when due, then answer.
    TAssistantDisplayObject* GetAssistant();
    TAlternateContactList& GetAlternates();
    const TDirectoryGroupNumbers& GetDirGroupNumbers();
    // From the row's fields only; never loads.
    int32_t GetAlternatesIndicator() const override;

    void LoadAlternatesIfDue();
    void LoadDirGroupNumbersIfDue();
    // Takes the loaded assistant and alternates: rows for contacts that are found, entries the list no
    // longer names removed, and entries whose order changed moved.
    void AssignAlternates(const QString& assistantRef, const std::vector<TDBAlternateItem>& items);
    // Lets go of the contact held for that reference.
    void RemoveTmpObject(const QString& contactRef);
    // The server changed or deleted one item: the assistant or alternate of that item.
    void DeleteAltenateItemDetails(const QString& itemRef, const QString& propertyRef);
    void RefreshAltenateItemDetails(const QString& itemRef, const QString& propertyRef);
    void ResetDirGroupNumbers() { DirGroupNumbersLoad.MarkDue(); }
    // The server changed one of the contact's items (of any property): every field takes the database's
    // value where it differs, and the row is repainted.
    void RefreshContactItem(const QString& propertyRef);
    // The server changed the contact's numbers.
    void RefreshContactNumbers();

    // The result list holds the contact.
    void AddListRef(TCustomSearchList* list);
    // The result list lets go of the contact: true when it may be freed now (nothing holds it and it
    // carries no information or presence of its own).
    bool CanDestroy(TCustomSearchList* list);
    // The contact that stands for the reference: a listed contact with a number as it is, else one read
    // from the database and held by this contact.
    TCustomContactRepository* GetAlternateContact(const QString& contactRef);
    // Whether this contact holds the contact of that reference.
    bool HoldsTemporary(const QString& contactRef) const;

private:
    bool IsFreeable() const;
    void Hold(TDBContactRepository* contact);
    // Lets go of a held contact, freeing it when nothing else holds it.
    static void LetGo(TDBContactRepository* owner, TDBContactRepository* contact);
    void RemoveAlternateAt(int32_t index);
    // Lets go of the held contact unless the assistant or an alternate still shows it.
    void ReleaseIfUnused(const QString& contactRef);

    std::map<QString, TDBContactRepository*> FTempContacts;
    std::vector<TDBContactRepository*> FTempOwners;
    std::vector<TCustomSearchList*> FListRefs;
    TDirectoryGroupNumbers FDirGroupNumbers;
};

// The holders of database contacts (result lists and contacts) change under this lock.
std::recursive_mutex& GP_DBContactHoldersLock();

// The number slots of a contact row: slot 0 the extension, then home, mobile, business 1 and 2, fax and
// pager.
inline constexpr int32_t kDBAllNumberSlots = 6;
inline constexpr int32_t kDBExtensionSlotOnly = 0;

// Makes or updates the contact of one row of the contact column list (columns by number, with BLF and
// AltContactCount at 35 and 36): its fields, and numbers it lacks. nullptr for a row without a reference
// or without any number; list, when given, holds the contact (a result list of the search).
TDBContactRepository* GP_CreateDBDisplayObject(const QVariantList& row, int32_t highestSlot,
                                               TCustomSearchList* list);
// The name of a column of the contact column list (by number), as reference columns are known by.
QString GP_DBContactColumnName(int32_t column);
