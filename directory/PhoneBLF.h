#pragma once
// The busy lamp field of a contact's number: whether the number may have a lamp of its own, which
// resource it shows, and when its lamp is looked at again. A number is blocked without a technical number
// (blanks count as none) or when its device name is "BLOCKBLF" in any case; a blocked number never gets
// a resource of its own. Runs on the thread that applies a change to the number.

#include "session/contacts/ContactRows.h"

#include <QString>

#include <cstdint>

class TCallDeviceSnapShot;

bool GP_HasTechNumber(const TPhoneDisplayObject& phone);
bool GP_IsBLFBlocked(const TPhoneDisplayObject& phone);
// At least one character is left once the number is reduced to what can be dialled.
bool GP_IsDialable(const TPhoneDisplayObject& phone);
// The device name is empty or "NULL" in any case.
bool GP_IsRIDUnset(const TPhoneDisplayObject& phone);

// How long a number without a resource waits before it is looked at again: the all-users setting, never
// below 3000 milliseconds.
int32_t GP_SearchableDeviceStatusRefreshDelay();

// A changed number, device name or technical number makes the number look at its lamp again.
void GP_SetPhoneNumber(TPhoneDisplayObject& phone, const QString& number);
void GP_SetPhoneRID(TPhoneDisplayObject& phone, const QString& rid);
void GP_SetPhoneTechNumber(TPhoneDisplayObject& phone, const QString& techNumber);

// With a resource attached: an on-demand one (not the unknown kind) is dropped for an immediate refresh,
// any other is detached.
void GP_ReEvaluateBLFResource(TPhoneDisplayObject& phone);
// Unless already marked: the resource is dropped and, for a number that is not blocked, the lamp shows
// unavailable. A number that is not blocked is due for a refresh now.
void GP_MarkForImmediateRefresh(TPhoneDisplayObject& phone);

// Attaches the resource in place of the one shown (nullptr detaches). An attached resource is told of the
// row, marked changed when refresh is set, and the number's device name on the server follows it; a
// detach with refresh repaints the number's phone-status cell through the contact screen (on the main
// thread). Without a resource afterwards, the
// contact's lamps are looked at again after GP_SearchableDeviceStatusRefreshDelay.
void GP_ChangeBLFResource(TPhoneDisplayObject& phone, TCustomBLFResource* resource, bool refresh);
inline void GP_SetBLFResource(TPhoneDisplayObject& phone, TCustomBLFResource* resource) {
    GP_ChangeBLFResource(phone, resource, true);
}
inline void GP_SetBLFResourceQuiet(TPhoneDisplayObject& phone, TCustomBLFResource* resource) {
    GP_ChangeBLFResource(phone, resource, false);
}

// The directory group's busy lamp field flag of an extension number: enabling attaches the number's
// static device; disabling detaches it unless another group of the contact still enables it, and then
// subscribes the number on demand through the CTI server link (by the CTI driver of the contact's group
// for the number type), or attaches the placeholder of an unknown group.
void GP_SetBLFEnabled(TPhoneDisplayObject& phone, bool enabled);

// The text of the resource's key; empty without one.
QString GP_GetBLFResourceKey(const TPhoneDisplayObject& phone);
// The call the attached device shows; nullptr otherwise.
TCallDeviceSnapShot* GP_GetBLFCurrentCall(const TPhoneDisplayObject& phone);
