/*
 * Builds a TDialDestination from dialled digits in two steps. The contact details come first, from
 * the contact or number row at hand or else from the registered directory lookup; both pointers
 * are references, so the caller sees the rows found. Classification then takes that destination
 * and adds the device, queue and lamp facts. It has to come second, because a park device in use,
 * a queue or a pre-queue wipes the details gathered before.
 */
#include "call_handling/DialKeyDestination.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/PresenceStartup.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/links/BLFListsLink.h"
#include "settings/DBUserPreferences.h"

namespace {

void DestinationTrace(const QString& text) {
    CC_Trace(QStringLiteral("\"ProcessDialKey\",\"") + text + QLatin1Char('"'));
}

} // namespace

TContactSummary TContactSummary::Of(TCustomContactRepository& contact) {
    TContactSummary summary;
    summary.DisplayName = contact.FullName();
    if (summary.DisplayName.isEmpty()) summary.DisplayName = contact.Field(cfCompany);
    summary.EMail = contact.Field(cfEmail1);
    summary.ContactRef = contact.ContactRef;
    summary.Contact = &contact;
    return summary;
}

void TDialDestination::ClearDetails() {
    // Assigning through the base reference resets only the contact part, including RRG and the
    // Contact pointer. ParkDevice, Queue, PreQueue, Monitored and Busy survive, so they may be set
    // before clearing.
    static_cast<TContactSummary&>(*this) = TContactSummary();
    DDID.clear();
}

void GP_CompleteDialledContact(TCustomContactRepository*& contact, TPhoneDisplayObject*& number) {
    if (contact && !number)
        number = contact->Phones().GetPreferredNumber();
    else if (number && !contact)
        contact = number->Row();
}

std::optional<TContactSummary> TDownloadedContactLookup::FindNumber(const QString& digits) {
    const TPhoneDisplayObject* phone = FNumbers.FindPhoneByNumber(digits);
    TCustomContactRepository* contact = phone ? phone->Row() : nullptr;
    if (!contact) return std::nullopt;
    TContactSummary found = TContactSummary::Of(*contact);
    found.NoUR = phone->NumberRef();
    found.RID = phone->RID();
    found.TechNo = phone->TechNumber;
    return found;
}

TDialDestination GP_DialDestinationDetails(TCustomContactRepository*& contact, TPhoneDisplayObject*& number,
                                           const QString& digits) {
    TDialDestination destination;
    if (contact) {
        static_cast<TContactSummary&>(destination) = TContactSummary::Of(*contact);
        destination.RRG = contact->RRGRef();
    } else if (const std::optional<TContactSummary> found =
                   GP_Service<IContactSummaryLookup>().FindNumber(digits)) {
        static_cast<TContactSummary&>(destination) = *found;
        // Null when the directory keeps no row. The search for the contact's own number is then
        // skipped, and the lookup's references stand unless a number row was passed in.
        contact = found->Contact;
    } else {
        destination.RRG = GP_GetPriorityBasedRRGPKID();
    }
    // The contact's own row of the number dialled: the number may be another of its numbers.
    if (contact && !number) number = contact->Phones().FindByNumber(digits);
    if (number) {
        destination.NoUR = number->NumberRef();
        destination.RID = number->RID();
        destination.TechNo = number->TechNumber;
    }
    return destination;
}

void GP_ClassifyDialDestination(const QString& digits, const QString& dialBoxText,
                                TDialDestination& destination) {
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    IBLFDevice* device = devices ? devices->FindByDN(digits) : nullptr;
    TSystemHuntDevice* hunt = device && device->IsSystemDevice() ? device->HuntDevice() : nullptr;

    if (auto* park = dynamic_cast<TParkDevice*>(hunt)) {
        DestinationTrace(QStringLiteral("Dialing Park Device"));
        // A free park device is called as any number; one in use is where its parked call is.
        if (!park->IsState(pdsFree)) {
            destination.ParkDevice = park;
            destination.Monitored = true;
            destination.ClearDetails();
            return;
        }
    }
    if (device && !device->IsSystemDevice()) {
        DestinationTrace(QStringLiteral("Dialing BLF Device"));
        destination.Device = device;
        destination.DDID = device->DDID();
        destination.Monitored = device->SubscriptionActive();
        destination.Busy = device->HasCalls();
        // A transfer to the extension's voice mail does not find the extension busy.
        const QString voicemail = G_DBUserPreferences ? G_DBUserPreferences->VoicemailPrefix : QString();
        // The prefix is looked for in the box text, not in the digits. With prefix "8", digits 201
        // and "8201" in the box, a busy extension counts as not busy. The empty check is needed
        // because every string starts with an empty one, which would clear Busy for all numbers.
        if (destination.Busy && !voicemail.isEmpty() && dialBoxText.startsWith(voicemail))
            destination.Busy = false;
        // A monitored extension ends the search here, so it wins over a queue location with the
        // same digits and keeps its contact details.
        return;
    }
    // A free park device gets here too. A missing list gives -1 like an unknown number, while
    // index 0 is a valid queue.
    const int32_t queue = G_QueueLocationList ? G_QueueLocationList->IndexByRRG(digits) : -1;
    if (queue >= 0) {
        DestinationTrace(QStringLiteral("Dialing Queue Location"));
        destination.Queue = G_QueueLocationList->GetItem(queue);
        destination.Monitored = true;
        destination.ClearDetails();
        // Set after ClearDetails, which would otherwise erase it.
        destination.DisplayName = destination.Queue->Name;
    } else if (auto* preQueue = dynamic_cast<TPreQDevice*>(hunt)) {
        DestinationTrace(QStringLiteral("Dialing Pre Queue Location"));
        destination.PreQueue = preQueue;
        destination.Monitored = true;
        destination.ClearDetails();
    } else {
        destination.Monitored = false;
    }
}
