#pragma once
// The contact numbers behind the lamps, as the call handling finds and amends them: registered by the
// console as IContactNumberDetails (main thread only) and IContactNumberIndex.

#include "presence/PresenceServices.h"

class TContactNumberDetails final : public IContactNumberDetails {
public:
    // The directory's summary look-up of a number is not there yet: the lamp shows the number alone.
    QString ContactNameOfNumber(const QString& /*number*/) override { return QString(); }
    // A phone row of the directory learns the resource's id, or loses an invalid one, and its contact
    // number is amended on the CT server to match (GP_AutoUpdateResourceID). Other rows are left alone.
    void UpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) override;
};

// The downloaded contacts' numbers by their index form (TContactNoSearchList): registered by the console as
// IContactNumberIndex. Any thread: the list is read from any thread and changed under the contact list's
// lock.
class TContactNumberIndex final : public IContactNumberIndex {
public:
    IPhoneRow* FindPhoneByNumber(const QString& number) override;
};
