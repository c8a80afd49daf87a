#pragma once
// Where the directory database's contacts meet the presence side. The database contacts ask the presence
// side whether the lamp an extension shows must be subscribed again (IDBContactLamps, registered by the
// presence side; the resource is an opaque pointer, as the directory keeps it); the own presence status of a
// database contact asks the database for the contact of its alternate number and for its own row
// (IDBOwnStatusReads, registered by the database's contact reader while the database object exists). Until
// one is registered, its absent form answers "nothing to do".

#include "core/ServiceRegistry.h"

#include <QString>

class TCustomBLFResource;
class TCustomContactRepository;

class IDBContactLamps {
public:
    static constexpr const char* ServiceName = "IDBContactLamps";
    class TAbsent;
    virtual ~IDBContactLamps() = default;
    // The resource is one the CTI server link subscribed on demand, and it either stands for a number the
    // link could not resolve or its subscription is inactive: the number must be subscribed again.
    virtual bool NeedsResubscription(const TCustomBLFResource* resource) = 0;
};

class IDBContactLamps::TAbsent final : public IDBContactLamps {
public:
    bool NeedsResubscription(const TCustomBLFResource* /*resource*/) override { return false; }
};

class IDBOwnStatusReads {
public:
    static constexpr const char* ServiceName = "IDBOwnStatusReads";
    class TAbsent;
    virtual ~IDBOwnStatusReads() = default;
    // The contact whose extension is the number, made or updated from its row (its extension only);
    // found is nullptr when the database lists none or the read failed. False when the database is not
    // connected: nothing was read.
    virtual bool FindContactByExtension(const QString& number, TCustomContactRepository*& found) = 0;
    // Reads the contact's row again: its fields, and the numbers it lacks.
    virtual void RefreshContactRow(TCustomContactRepository& contact) = 0;
};

class IDBOwnStatusReads::TAbsent final : public IDBOwnStatusReads {
public:
    bool FindContactByExtension(const QString& /*number*/, TCustomContactRepository*& found) override {
        found = nullptr;
        return false;
    }
    void RefreshContactRow(TCustomContactRepository& /*contact*/) override {}
};
