#pragma once
// A directory contact's row as the session keeps it: its numbers (one phone per number type), its text
// fields, its assistant and alternates, the rows that name it, and the directory indexes it is filed in.
// The directory draws and indexes the rows through two interfaces it fills in (IContactRepositoryView,
// IContactIndex); until then nothing is drawn and no index holds a row.

#include "core/BlockPool.h"
#include "core/CustomSearchList.h"
#include "core/ServiceRegistry.h"
#include "presence/model/PhoneRow.h"
#include "presence/model/PresenceContact.h"
#include "session/contacts/ContactItems.h"
#include "session/environment/RRGDetails.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

class TCustomContactRepository;
class TCustomContactDetails;
class TCustomAlternateDisplayObject;
class TPhoneDisplayObject;
class TContactStatus;
class TQelPresenceStatus;

// The number types, one slot each in a phone list.
enum TNumberType : uint8_t { ntNone, ntINTNL, ntHOME, ntMOBLE, ntBUSN1, ntBUSN2, ntFAX, ntPAGER };
constexpr int32_t kNumberTypeCount = 7;
// "INTNL", "HOME", ... for 1 to 7; empty otherwise.
QString NumberTypeFieldName(int32_t numberType);
// The caption of a contact number's type (1 main extension ... 7 pager); empty for any other type.
QString GP_GetNumberTypeCaption(int32_t numberType);

// The text fields of a row that the directory shows and sorts.
enum TContactField : uint8_t {
    cfTitle,
    cfFirstName,
    cfLastName,
    cfInitials,
    cfCompany,
    cfMiddleName,
    cfFullJobTitle,
    cfUserField1,
    cfUserField2,
    cfUserField3,
    cfCompanySection,
    cfRoom,
    cfLocation,
    cfCostCentre,
    cfDepartment,
    cfEmail1,
    cfEmail2,
    cfEmail3,
    cfHomeAddress1,
    cfHomeAddress2,
    cfHomeAddress3,
    cfHomeAddress4,
    cfPostCode,
    cfUserProfile,
    cfFieldCount
};
// The sort field of the preferred number in a directory index.
constexpr int32_t kPreferredNumberSortField = 5;

// Guards what a contact's sort keys are made of (its text fields, its type, its numbers) between the thread
// that changes them and a directory index that makes keys from them on another thread. The setters of
// those take it for the moment of the change only; a reader on another thread holds the shared side while
// it reads. Held with no other lock taken inside it.
std::shared_mutex& GP_ContactKeysLock();

// A directory index a row is filed in (a directory tab or a call filter): its number list, its sorted
// lists per field, and its keyword lists. Filled in by the directory.
class IContactIndex {
public:
    virtual ~IContactIndex() = default;
    // Takes the row out of the number list; true when the list held it.
    virtual bool RemoveNumberEntry(TCustomContactRepository* row) = 0;
    virtual void AddNumberEntry(TCustomContactRepository* row, const QString& number) = 0;
    // The row's sort key of that field changed: it moves to its new place in that field's sorted lists.
    virtual void UpdateSortPosition(TCustomContactRepository* row, int32_t sortField) = 0;
    // Out of the list, and in again under the text when it is not empty.
    virtual void RefileKeyword(TCustomKeyword* keyword, TKeywordIndexList list, const QString& text) = 0;
    // The row is being freed: the index forgets it.
    virtual void RemoveContact(TCustomContactRepository* row) = 0;
    // Files the rows that have a preferred number and are not held yet, in their order, as one batch
    // (each row joins the index's rows in Indexes); how many were filed.
    virtual int AddContacts(std::span<TCustomContactRepository* const> rows) = 0;
    virtual bool Contains(const TCustomContactRepository* row) const = 0;
};

// The directory indexes the session fills: the operator's own directory and one per call filter. The
// directory registers it; until then there is no own directory and a filter gets no index.
class IDirectoryIndexes {
public:
    static constexpr const char* ServiceName = "IDirectoryIndexes";
    class TAbsent;
    virtual ~IDirectoryIndexes() = default;

    // The operator's own directory (the first directory tab); nullptr when there is none.
    virtual IContactIndex* OwnDirectory() = 0;
    // A new empty index for a call filter, comparing as the search type says; nullptr when none is made.
    virtual std::unique_ptr<IContactIndex> CreateFilterIndex(const QString& searchType) = 0;
    // Empties the own directory at once (logout): faster than each contact leaving it on its own.
    virtual void ClearOwnDirectory() = 0;
    // Main thread: the operator's secondary sorts changed (they were loaded, or set in the settings
    // dialog). Every index makes its keys by them from now on, and its sorted lists take the new order.
    virtual void SecondarySortsChanged() = 0;
};

class IDirectoryIndexes::TAbsent final : public IDirectoryIndexes {
public:
    IContactIndex* OwnDirectory() override { return nullptr; }
    std::unique_ptr<IContactIndex> CreateFilterIndex(const QString&) override { return nullptr; }
    void ClearOwnDirectory() override {}
    void SecondarySortsChanged() override {}
};

// The notes of a contact: the two texts as received, and without the flag each may start with. From a pool
// of blocks, as a download makes them by the ten thousand.
class TInfoDetails : public TBlockPooled<TInfoDetails> {
public:
    QChar NotesFlag;  // null when none
    QChar AbsentFlag; // null when none
    QString NotesRaw, AbsentRaw;
    QString Notes, AbsentMessage;
    QString InfoRef;
    QChar Colour; // the colour letter of the notes; null when none
};

// How the session's contact objects reach the screen and the busy lamp field; the directory fills it in.
// Calls may come from any thread: the implementation hands screen work to the main thread.
class IContactRepositoryView {
public:
    virtual ~IContactRepositoryView() = default;
    // Redraws the row in every view that shows it: the whole row for an empty column, else the cell of
    // the column with that caption.
    virtual void RefreshScreen(TCustomContactRepository* row, const QString& column) = 0;
    // The presence warning window and the contact form drop the alternate's row, and show the row's
    // alternates again.
    virtual void RemoveAlternateFromScreen(TCustomAlternateDisplayObject* alternate) = 0;
    virtual void AddAlternatesToScreen(TCustomContactRepository* row) = 0;
    // The phone's busy lamp field resource is detached from it; a static device no other number shows
    // any more is freed.
    virtual void ReleaseBLFResource(TPhoneDisplayObject* phone) = 0;
    // Attaches the static busy lamp field device of that DN to the phone; none is created.
    virtual void AttachBLFDeviceByDN(TPhoneDisplayObject* phone, const QString& dn) = 0;
    // The phone shows the resource in place of the one it shows, as a phone attached anew.
    virtual void ShowBLFResource(TPhoneDisplayObject* phone, TCustomBLFResource* resource) = 0;
    // The contact's group changed: the number keeps an on-demand resource for an immediate refresh and
    // drops any other.
    virtual void ReEvaluateBLFResource(TPhoneDisplayObject* /*phone*/) {}
};
// The directory's view while it exists; nullptr: nothing is drawn.
extern IContactRepositoryView* G_ContactRepositoryView;

// A contact's presence: one status per presence source (0 to 5), owned by the contact and freed with it.
// The presence side makes it (IContactPresenceFactory) when the contact first needs it.
class IContactPresence {
public:
    virtual ~IContactPresence() = default;
    // The status of that source; nullptr outside 0 to 5. The presence side reads it as its status class.
    virtual TObject* Status(int32_t driverType) const = 0;
    // A field that may hold a presence address changed (its presence IDField name: "EMAIL", ...): the
    // sources that know the contact by that field drop their subscription and read the address again.
    virtual void PresenceAddressChanged(const QString& idField) = 0;
    // The own source's status takes a contact status record of the CT server (definition: the server's
    // presence status it names, nullptr when unknown); false when the record is dropped because the
    // status already carries another key.
    virtual bool ApplyContactStatus(const TContactStatus& record, TQelPresenceStatus* definition) = 0;
    // The own source's status carries a status record.
    virtual bool HasOwnStatusRecord() const = 0;
    // The server deleted the contact status record of that key: the own source's status, when it carries
    // that key, is cleared. False when it carries another one, or none.
    virtual bool ClearContactStatus(const QString& /*statusKey*/) { return false; }
    // The contact is going: every subscription of its statuses is closed.
    virtual void CloseAllSubscriptions() = 0;
    // Another contact is going: a row of it that a status shows is dropped.
    virtual void ContactGoing(const IPresenceContact* contact) = 0;
};

// Makes a contact's presence; the presence side registers it. Until then a contact has none.
class IContactPresenceFactory {
public:
    static constexpr const char* ServiceName = "IContactPresenceFactory";
    class TAbsent;
    virtual ~IContactPresenceFactory() = default;
    virtual std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& contact) = 0;
};
class IContactPresenceFactory::TAbsent final : public IContactPresenceFactory {
public:
    std::unique_ptr<IContactPresence> CreatePresence(TCustomContactRepository& /*contact*/) override {
        return nullptr;
    }
};

// One number of a contact; from a pool of blocks, as a download makes them by the ten thousand.
class TPhoneDisplayObject : public IPhoneRow, public TBlockPooled<TPhoneDisplayObject> {
public:
    TPhoneDisplayObject(TCustomContactRepository* contact, int32_t numberType);
    // Leaves the number indexes and its busy lamp field resource, which must not show a freed number.
    ~TPhoneDisplayObject() override;
    TPhoneDisplayObject(const TPhoneDisplayObject&) = delete;
    TPhoneDisplayObject& operator=(const TPhoneDisplayObject&) = delete;

    void SetNumberRef(QString value) { FNumberRef = std::move(value); }
    // The device's technical number (the download's seventh field of a number, or the directory
    // database's); without one the number gets no on-demand lamp.
    QString TechNumber;
    QString DataSourceType; // the number's source type, sent back with every amend of the number
    bool BLFEnabled = false;
    // The number lost an on-demand resource: it shows the lamp as unavailable until one is attached.
    bool BLFUnavailable = false;
    // A refresh of the lamp was asked for and not yet served; any change of the resource clears it.
    bool BLFRefreshPending = false;

    int32_t GetNumberType() const { return FNumberType; }
    TCustomContactRepository* Row() const { return FRow; }
    const QString& RID() const { return FRID; }
    void SetNumber(QString number);
    // The number of a phone that no other thread can reach yet (not in a row's list): without the lock
    // SetNumber takes.
    void InitNumber(QString number) { FNumber = std::move(number); }
    void SetRID(QString rid) { FRID = std::move(rid); }
    // Set by the directory's busy lamp field side; not owned.
    TCustomBLFResource* BLFResource() const { return FBLFResource; }
    void SetBLFResource(TCustomBLFResource* resource) { FBLFResource = resource; }

    // IPhoneRow
    QString Number() const override { return FNumber; }
    // The number without a copy: for reading it where a copy is not needed.
    const QString& NumberText() const { return FNumber; }
    QString NumberRef() const override { return FNumberRef; }
    const QString& NumberRefText() const { return FNumberRef; }
    IPresenceContact* Contact() const override;
    QString ContactDisplayName() const override;
    void DetachFreedBLFResource(const TCustomBLFResource* resource) override;
    // Through the directory's view, which attaches rows to resources; without one nothing is attached.
    void ShowBLFResource(TCustomBLFResource* resource) override;

private:
    TCustomContactRepository* const FRow;
    const int32_t FNumberType;
    QString FNumberRef;
    QString FNumber;
    QString FRID;
    TCustomBLFResource* FBLFResource = nullptr;
};

// A contact's numbers: one slot per number type 1 to 7, owning its phones.
class TPhoneList {
public:
    explicit TPhoneList(TCustomContactRepository* contact) : FContact(contact) {}
    ~TPhoneList();
    TPhoneList(const TPhoneList&) = delete;
    TPhoneList& operator=(const TPhoneList&) = delete;

    int32_t Count() const { return FCount; }
    TCustomContactRepository* Contact() const { return FContact; }
    // The phone of that type; nullptr for an empty slot or a type outside 1 to 7.
    TPhoneDisplayObject* Phone(int32_t numberType) const;
    // Takes the phone into the slot of its type; false (and the phone is not taken) when the type is
    // outside 1 to 7 or the slot is taken: callers update an existing number instead.
    bool AddNumber(std::unique_ptr<TPhoneDisplayObject>& phone);
    // Frees the phone, empties its slot and clears the caller's pointer.
    void Remove(TPhoneDisplayObject*& phone);
    // The first listed type of the operator's number priority (internal contacts the internal one, other
    // contacts the external one) that holds a number; nullptr when none does.
    TPhoneDisplayObject* GetPreferredNumber() const;
    // The first phone of types 1 to 7 whose number is exactly the text.
    TPhoneDisplayObject* FindByNumber(const QString& number) const;

private:
    TCustomContactRepository* const FContact;
    std::array<std::unique_ptr<TPhoneDisplayObject>, kNumberTypeCount> FSlots;
    int32_t FCount = 0;
};

// The assistant or an alternate contact of a row: the contact it names, with the item that names it.
class TCustomAlternateDisplayObject : public TObject {
public:
    TCustomAlternateDisplayObject(TCustomContactRepository* target, TCustomContactRepository* row)
        : Target(target), Row(row), Details(row) {}
    TCustomContactRepository* Target; // not owned
    TCustomContactRepository* Row;    // the row it belongs to
    TContactItemDetails Details;
};
class TAssistantDisplayObject : public TCustomAlternateDisplayObject {
public:
    using TCustomAlternateDisplayObject::TCustomAlternateDisplayObject;
};
class TAlternateDisplayObject : public TCustomAlternateDisplayObject {
public:
    using TCustomAlternateDisplayObject::TCustomAlternateDisplayObject;
};

// A row's alternates, ordered by the number each was added with, owning them.
class TAlternateContactList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TAlternateDisplayObject* GetItem(int32_t index) const;
    int32_t IndexOfContactRef(const QString& contactRef) const;
    int32_t IndexOfItemRef(const QString& itemRef) const;
    // Placed after every alternate of a lower or equal number.
    void Add(std::unique_ptr<TAlternateDisplayObject> alternate, int32_t number);
    void Delete(int32_t index);
    std::unique_ptr<TAlternateDisplayObject> Extract(int32_t index);

private:
    std::vector<std::pair<int32_t, std::unique_ptr<TAlternateDisplayObject>>> FItems;
};

// A contact's row. Freeing it leaves no pointer at it behind: the rows that name it as their assistant or
// alternate drop that reference, the contacts it names forget it, and its indexes and the repository list
// let it go.
class TCustomContactRepository : public TObject, public IPresenceContact, public IRRGContact {
public:
    explicit TCustomContactRepository(const QString& contactRef);
    ~TCustomContactRepository() override;
    TCustomContactRepository(const TCustomContactRepository&) = delete;
    TCustomContactRepository& operator=(const TCustomContactRepository&) = delete;

    const QString ContactRef;
    int32_t ContactType() const { return FContactType; } // 1 internal, 2 external
    void SetContactType(int32_t value);
    // As SetContactType, for a row just made that no other thread can reach yet: without the contact keys
    // lock.
    void InitContactType(int32_t value) { FContactType = value; }
    TPhoneList& Phones() { return FPhones; }
    const TPhoneList& Phones() const { return FPhones; }
    // The downloaded details of the contact; nullptr for database rows. Not owned: the details own the row.
    TCustomContactDetails* ContactDetails = nullptr;
    // While set, each field setter also moves the row in the sorted lists of that field.
    bool Resort = false;
    // The directory indexes the row is filed in (not owned).
    std::vector<IContactIndex*> Indexes;
    // The source that owns the contact; nullptr when none (not owned).
    TExternalSource* ExternalSource = nullptr;
    // A directory database row names its source by reference instead.
    virtual TExternalSource* GetExternalSource() const { return ExternalSource; }
    // The contact's notes and absent message, their flags removed.
    QString Notes;
    QString AbsentMessage;
    // The letter of the notes colour ("B", "C", "G", ...); empty for none.
    QString NotesColour;
    // The downloaded notes object; nullptr until an information record arrives.
    std::unique_ptr<TInfoDetails> Info;
    // The header record's own text (its fourth field), kept for the directory.
    QString HeaderText;
    // When the lamps of the contact's numbers are looked at next: the time with the clock-shift total
    // of the moment it was stored. Set by the directory and read by the status update thread, under
    // Lock(): one lock for every contact's times, which are read far more often than set, shared by the
    // readers; a lock of each contact's own would add its size to every contact of the directory.
    struct TPhoneRefresh {
        static std::shared_mutex& Lock();
        QDateTime Time; // null: never set
        int32_t ShiftStamp = 0;
    } PhoneRefresh;

    const QString& Field(TContactField field) const;
    void SetField(TContactField field, const QString& value);

    TAssistantDisplayObject* Assistant() const { return FAssistant.get(); }
    void SetAssistant(std::unique_ptr<TAssistantDisplayObject> assistant);
    // Frees the assistant object.
    void ClearAssistant() { SetAssistant(nullptr); }
    // The target no longer counts this row among the rows that name it, unless the assistant or an
    // alternate of this row still shows it: a row it keeps must be dropped when the target goes.
    void ReleaseTarget(TCustomContactRepository* target);
    TAlternateContactList Alternates;
    // The item details of the assistant or of the alternate with that item reference; nullptr when none.
    TContactItemDetails* GetAlternateItemDetails(const QString& itemRef) const;
    // 0 none, 1 several numbers, 2 has alternates, 3 has an assistant.
    virtual int32_t GetAlternatesIndicator() const;
    // The rows that name this contact as their assistant or alternate, by contact reference.
    const QMap<QString, IPresenceContact*>& Referrers() const { return FReferrers; }
    bool IsReferredBy(const QString& contactRef) const { return FReferrers.contains(contactRef); }

    // The contact's presence, made on first need; nullptr while no presence side is registered. Any
    // thread: the first caller makes it, the others get the same.
    IContactPresence* Presence();
    // The presence made so far; nullptr when none was needed yet.
    IContactPresence* ExistingPresence() const { return FPresence.load(); }

    // The contact's resource repository group: its reference, the group bound to it (nullptr when none
    // or unknown), and whether the reference is empty or names a known group.
    QString RRGRef() const;
    TRRGDetails* RRG() const;
    bool RRGKnown() const;
    // A changed reference leaves the old group's members and joins the group it names, when known; the
    // extension's lamp is looked at again.
    void SetRRGRef(const QString& ref);
    // IRRGContact: the group is being freed.
    void ClearRRGDetails(TRRGDetails* group) override;

    // Through the view; nothing without one.
    void RefreshScreen(const QString& column);
    // The contact's sort key for a display column type (first name 0, last name 1, number 5, ...).
    virtual void GetSortKey(int32_t columnType, QString& key) const;
    virtual bool IsDatabaseRow() const { return false; }

    // IPresenceContact
    QString Key() const override { return ContactRef; }
    QString FullName() const override;
    bool HasUnavailablePresence() const override { return false; }
    IPhoneRow* Phone(int32_t numberType) const override { return FPhones.Phone(numberType); }
    void RemoveStatusNumbers() override;
    void RefreshScreenFromPresence(TCustomPresenceStatus*) override { RefreshScreen(QString()); }
    // The contact's own resource group names a driver for the source.
    bool IsPresenceSourceConfigured(int32_t driverType) const override;
    void AddAlternateReferrer(const QString& key, IPresenceContact* contact) override;
    void RemoveAlternateReferrer(const QString& key) override;

private:
    // A contact this row names is being freed: the assistant or alternates naming it go.
    void ForgetTarget(const TCustomContactRepository* target);

    // Leaves the bound group's members (under FRRGLock).
    void UnbindRRG();

    int32_t FContactType = 0;
    // Made when a first field is set: many rows (numbers only, database rows before they are read)
    // never carry one, and the texts would be half a row's size.
    std::unique_ptr<std::array<QString, cfFieldCount>> FFields;
    std::atomic<IContactPresence*> FPresence{nullptr};
    mutable std::mutex FRRGLock;
    QString FRRGRef;
    TRRGDetails* FRRG = nullptr;
    bool FRRGKnown = true;
    TPhoneList FPhones{this};
    std::unique_ptr<TAssistantDisplayObject> FAssistant;
    QMap<QString, IPresenceContact*> FReferrers;
};

// A row of the in-memory directory ("NATIVE" download); made by the ten thousand in one download, from a
// pool of blocks.
class TContactRepository : public TCustomContactRepository, public TBlockPooled<TContactRepository> {
public:
    using TCustomContactRepository::TCustomContactRepository;
};

// A row of the directory database ("DIRECT" download) as the session knows it; the directory's database
// side derives its cached rows from it.
class TDatabaseContactRow : public TCustomContactRepository {
public:
    using TCustomContactRepository::TCustomContactRepository;
    bool IsDatabaseRow() const override { return true; }
};

// Makes the rows of the directory database; the directory's database side registers itself, and until
// then plain database rows are made.
class IDatabaseRowFactory {
public:
    static constexpr const char* ServiceName = "IDatabaseRowFactory";
    class TAbsent;
    virtual ~IDatabaseRowFactory() = default;
    virtual TCustomContactRepository* CreateDatabaseRow(const QString& contactRef) = 0;
};
class IDatabaseRowFactory::TAbsent final : public IDatabaseRowFactory {
public:
    TCustomContactRepository* CreateDatabaseRow(const QString& contactRef) override {
        return new TDatabaseContactRow(contactRef);
    }
};

// The contact rows by contact reference. It does not own them: a row leaves it when it is freed.
class TContactRepositoryList : public TSearchList<TCustomContactRepository> {
public:
    TContactRepositoryList() : TSearchList<TCustomContactRepository>(true) {}
    ~TContactRepositoryList() override;
    // The row with that reference, else a new one (an in-memory row unless MakesDatabaseRows) added under it;
    // a type other than -1 is set on the row. One atomic step.
    TCustomContactRepository* GetOrCreate(const QString& contactRef, int32_t contactType);
    // A new row of the kind GetOrCreate makes, not yet listed: for callers that file many rows at once.
    std::unique_ptr<TCustomContactRepository> MakeRow(const QString& contactRef) const;
    // Takes the row out from under its reference, the only key a row is listed under.
    void RemoveRow(const TCustomContactRepository* row);
    // Rows made from now on are database rows: set, or while the session's contacts come from the
    // directory database (the download type "DIRECT").
    bool DatabaseRows = false;
    bool MakesDatabaseRows() const;
};

extern TContactRepositoryList* G_ContactRepositoryList;
// GP_GetOrCreateRepository: through G_ContactRepositoryList; nullptr while it does not exist.
TCustomContactRepository* GP_GetOrCreateRepository(const QString& contactRef, int32_t contactType);
