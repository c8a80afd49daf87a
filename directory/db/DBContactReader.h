#pragma once
// The reads of one contact's details from the directory database, on the calling thread's own
// connection: its numbers, its assistant and alternates, another contact by reference and its
// directory-group numbers. While it exists it is the database contacts' reader, makes the rows of the
// "DIRECT" download, turns the search's rows into contacts and answers the own presence statuses' reads.

#include "directory/DBPresence.h"
#include "directory/db/DBContactRepository.h"
#include "directory/db/DBSearchInfo.h"
#include "directory/db/DirectDBObject.h"

#include <mutex>

class TDBContactReader : public IDBContactReads,
                         public IDatabaseRowFactory,
                         public IDBDisplayObjects,
                         public IDBOwnStatusReads {
public:
    // Registers itself as the contacts' reader, the rows' factory, the search's maker of contacts and the
    // own presence statuses' reader.
    explicit TDBContactReader(TDirectDBObject& database);
    ~TDBContactReader() override;
    TDBContactReader(const TDBContactReader&) = delete;
    TDBContactReader& operator=(const TDBContactReader&) = delete;

    // "HOME" 2, "MOBLE" 3, "BUSN1" 4, "BUSN2" 5, "FAX" 6, "PAGER" 7, anything else 1.
    static int32_t GetDeviceType(const QString& text);
    // Reads the contact's numbers into its phones; numbers the database no longer lists go.
    void UpdateContactNumbers(TCustomContactRepository* contact);

    // Files one item into the details: names and keywords into their lists, the assistant and alternates
    // into the contact's rows, any other item by its field name.
    void UpdateContactItemDetails(TDBContactDetails& details, const QString& itemRef,
                                  const QString& propertyRef, int32_t order, const QString& value);

    // IDBContactReads
    bool CanViewContacts() override;
    bool LoadAlternateNoDetails(TDBContactRepository& contact) override;
    bool LoadDirGroupNumbers(const QString& contactRef, TDirectoryGroupNumbers& numbers) override;
    TDBContactRepository* GetAlternate(const QString& contactRef) override;
    std::unique_ptr<TDBContactDetails> CreateContactObject(TDBContactRepository& contact) override;
    bool RefreshContactNumbers(TDBContactRepository& contact) override;

    // IDBOwnStatusReads
    bool FindContactByExtension(const QString& number, TCustomContactRepository*& found) override;
    void RefreshContactRow(TCustomContactRepository& contact) override;

    // IDBDisplayObjects
    TCustomContactRepository* CreateDBDisplayObject(const QSqlQuery& row, TDBCustomSearchList& list) override;

    // IDatabaseRowFactory
    TCustomContactRepository* CreateDatabaseRow(const QString& contactRef) override {
        return new TDBContactRepository(contactRef);
    }

private:
    // Runs a statement of one contact row found by the key (its reference or its extension) and makes or
    // updates that contact from the row, with the numbers of the slots up to highestSlot; nullptr without
    // a row or when the read failed.
    TDBContactRepository* ReadContactRow(const char* routine, const QString& text, const TSQLParam& key,
                                         int32_t highestSlot);

    TDirectDBObject& FDatabase;
    // One alternate load at a time.
    std::mutex FAlternatesLoadLock;
};
