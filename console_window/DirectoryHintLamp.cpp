/*
 * Copies the lamp state of a phone's BLF resource into the hint's phone record; without a resource
 * the caller's record stays untouched.
 */
#include "console_window/DirectoryHintText.h"

#include "presence/BLFResource.h"
#include "session/contacts/ContactRows.h"

void GP_HintPhoneOf(const TPhoneDisplayObject& phone, THintPhone& lamp) {
    TCustomBLFResource* resource = phone.BLFResource();
    if (!resource) return;
    // "NULL" in any letter case counts as no RID.
    const bool ridSet = phone.RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0;
    lamp.HasLamp = true;
    lamp.StateText = resource->GetStatusText(ridSet);
    lamp.ImmediateForward = resource->GetForwardText(0);
    lamp.CampedOnCalls = resource->CampedOnCalls();
}
