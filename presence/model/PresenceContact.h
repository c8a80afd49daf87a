#pragma once
// A directory contact as its presence statuses see it. The directory's contact implements it; it owns its
// six statuses and its phone rows.

#include <QString>

#include <cstdint>

class IPhoneRow;
class TCustomPresenceStatus;

class IPresenceContact {
public:
    virtual ~IPresenceContact() = default;

    virtual QString Key() const = 0;
    // First name, a blank and last name, trimmed.
    virtual QString FullName() const = 0;
    // Some status of the contact can subscribe and is not available: the contact counts as unavailable.
    virtual bool HasUnavailablePresence() const = 0;
    // The row of number type 1 to 7; nullptr for an empty slot.
    virtual IPhoneRow* Phone(int32_t numberType) const = 0;
    // Takes the contact's rows out of the status-number index.
    virtual void RemoveStatusNumbers() = 0;
    // Redraws the contact wherever the changed status shows; from another thread it hands the work to the
    // main thread.
    virtual void RefreshScreenFromPresence(TCustomPresenceStatus* status) = 0;
    // The contact's resource group configures the presence source of that driver type.
    virtual bool IsPresenceSourceConfigured(int32_t driverType) const = 0;
    // The contacts that name this one as their alternate, by their keys; an existing key is kept.
    virtual void AddAlternateReferrer(const QString& key, IPresenceContact* contact) = 0;
    virtual void RemoveAlternateReferrer(const QString& key) = 0;
};
