// What the presence window lists as a contact's alternate numbers: the operator's column set and number
// order, whether alternate contacts are offered, and the alternate number of the console's own presence
// status when that status is the one the contact's group shows by default.

#include "console_window/WindowPresenceWarning.h"
#include "core/StringConstants.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/ContactDisplay.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "settings/DBUserPreferences.h"

namespace {

// The own status's alternate number when the own source is the contact's default one; empty otherwise.
QString AlternateNumbersOwnPresenceNumber(TCustomContactRepository& contact) {
    const TRRGDetails* group = TContactRowDisplay(contact).GetRRGDetails();
    if (!group || !group->DefaultDriver || group->DefaultDriver->DriverType() != dtKeldry) return QString();
    auto* presence = dynamic_cast<TContactPresence*>(contact.Presence());
    auto* own = presence ? dynamic_cast<TKeldryPresenceStatus*>(presence->PresenceStatus(dtKeldry)) : nullptr;
    return own ? own->AlternateNumber() : QString();
}

} // namespace

void GP_PresenceWarningAlternatesOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject) {
    // The operator's columns as his role offers them.
    subject.AlternateColumns = G_DBUserPreferences ? G_DBUserPreferences->ShownAlternateColumns() : nullptr;
    subject.Alternates.Order.clear();
    if (G_DBUserPreferences)
        for (int i = 0; i < G_DBUserPreferences->AlternateNumbersOrder->Count(); ++i)
            if (const TDisplayColumn* column = G_DBUserPreferences->AlternateNumbersOrder->Columns(i))
                subject.Alternates.Order << column->Caption;
    // An order the preferences could not fill (no number columns yet when they were read) is the default.
    if (subject.Alternates.Order.isEmpty())
        subject.Alternates.Order = {strBUSINESS1_TEXT, strBUSINESS2_TEXT, strHOME_TEXT,
                                    strMOBILE_TEXT,    strFAX_TEXT,       strPAGER_TEXT,
                                    strASSISTANT_TEXT, strALTERNATE_TEXT, strEXT_NO_TEXT};
    subject.Alternates.AlternatesAvailable =
        G_LocalEnvironment && G_LocalEnvironment->IsAlternatesAvailable();
    subject.Alternates.OwnPresenceAlternate = AlternateNumbersOwnPresenceNumber(contact);
}
