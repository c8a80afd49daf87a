#pragma once
// The contact numbers behind the lamps, as the call handling finds and amends them: registered by the
// console as IContactNumberDetails. Main thread only.

#include "presence/PresenceServices.h"

class TContactNumberDetails final : public IContactNumberDetails {
public:
    // The directory's summary look-up of a number is not there yet: the lamp shows the number alone.
    QString ContactNameOfNumber(const QString& /*number*/) override { return QString(); }
    // A phone row of the directory learns the resource's id, or loses an invalid one, and its contact
    // number is amended on the CT server to match (GP_AutoUpdateResourceID). Other rows are left alone.
    void UpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) override;
};
