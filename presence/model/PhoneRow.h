#pragma once
// A contact's number row as presence and the busy lamp field see it. The directory's phone rows implement
// it; the status-number index and the busy lamp field resources hold rows without owning them.

#include "core/Object.h"

#include <QString>

class IPresenceContact;
class TCustomBLFResource;

class IPhoneRow : public TObject {
public:
    // The number text as stored.
    virtual QString Number() const = 0;
    // The row's key in the lists that show it: repaints name rows by it.
    virtual QString NumberRef() const = 0;
    // Its contact; nullptr for none.
    virtual IPresenceContact* Contact() const = 0;
    // The contact's display name (first and last name, or the company); empty without a contact.
    virtual QString ContactDisplayName() const = 0;
    // The resource the row shows is being freed: the row forgets it (when it is that resource) without
    // calling the resource back or repainting; the resource repaints the row.
    virtual void DetachFreedBLFResource(const TCustomBLFResource* resource) = 0;
    // The row shows this resource in place of the one it shows (its number moved to another RID): it
    // leaves the old resource and attaches to the new one as when it first took a resource.
    virtual void ShowBLFResource(TCustomBLFResource* resource) = 0;
};
