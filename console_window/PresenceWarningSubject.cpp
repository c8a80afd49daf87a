// What the presence window shows of a contact: its own source, apart from the window's, since the contact
// display's picture names meet the call objects' in the window's sources.

#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/ContactDisplay.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceServices.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"

namespace {

bool PresenceWarningBLFPreference() {
    return G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled;
}

} // namespace

void GP_PresenceWarningSubjectOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject) {
    const TContactRowDisplay display(contact);
    subject.ContactRef = contact.ContactRef;
    subject.DisplayName = contact.FullName();
    const TPresenceStatusView defaultStatus = display.GetDefaultPresenceStatus();
    subject.DefaultStatusText = defaultStatus.Present ? defaultStatus.Text : QString();
    // The console's own source has its page only while the CT server's presence service has it on.
    subject.OwnSourceEnabled = GP_Service<IOwnPresenceSource>().IsEnabled();
    if (auto* presence = dynamic_cast<TContactPresence*>(contact.Presence()))
        for (int32_t type = 0; type < int32_t(subject.Statuses.size()); ++type)
            subject.Statuses[size_t(type)] = presence->PresenceStatus(type);
    subject.Notes = contact.Notes;
    subject.AbsentMessage = contact.AbsentMessage;
    subject.Extension = contact.Phones().Phone(ntINTNL);
    subject.BLFPreference = PresenceWarningBLFPreference();
    subject.HasPhone = false;
}

TRRGDetails* GP_PresenceWarningGroupOf(const TCustomContactRepository& contact) {
    return const_cast<TRRGDetails*>(TContactRowDisplay(contact).GetRRGDetails());
}
