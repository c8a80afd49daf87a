#include "console_window/DirectoryHintText.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"

namespace {

// The contact's default presence status: the one of its group's default source, when that source is
// configured and active.
TCustomPresenceStatus* HintDefaultStatus(const TCustomContactRepository& contact,
                                         TContactPresence& presence) {
    const TRRGDetails* group = TContactRowDisplay(contact).GetRRGDetails();
    if (!group || !group->DefaultDriver || !group->DefaultDriver->IsValid()) return nullptr;
    const int32_t type = group->DefaultDriver->DriverType();
    if (type < 0 || type >= int32_t(group->Drivers.size()) || !group->Drivers[size_t(type)]) return nullptr;
    // The session's presence watch holds the status the server reports.
    if (TCustomPresenceStatus* watched =
            GP_Service<IContactDisplayServices>().WatchedStatus(contact.ContactRef, type))
        return watched;
    return presence.PresenceStatus(type);
}

} // namespace

QString GP_ReturnHintStr(TDirectoryHint& hint, TCustomContactRepository& contact,
                         TPhoneDisplayObject* phone) {
    hint.BeginUpdate();
    hint.Clear();
    auto* presence = dynamic_cast<TContactPresence*>(contact.Presence());
    TCustomPresenceStatus* status = presence ? HintDefaultStatus(contact, *presence) : nullptr;
    THintOwnStatus own;
    auto* ownStatus = dynamic_cast<TKeldryPresenceStatus*>(status);
    if (ownStatus) {
        own.StatusSet = !ownStatus->IsAvailable();
        own.Until = ownStatus->Until();
        own.AlternateText = ownStatus->GetAlternateText();
    }
    hint.SetPresenceSection(GP_Service<IPresenceStartup>().IsPresenceAvailable(), status,
                            ownStatus ? &own : nullptr);
    hint.SetCalendarSection(presence ? presence->PresenceStatus(dtCalendar) : nullptr);
    hint.SetContactInfoSection(contact.Notes, contact.AbsentMessage);
    THintPhone lamp;
    if (phone) GP_HintPhoneOf(*phone, lamp);
    hint.SetPhoneSection(lamp);
    hint.EndUpdate();
    return hint.GetHintText();
}

TDirectoryHintText::TDirectoryHintText(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DirectoryHintText"));
    GP_RegisterService<IDirectoryListHint>(this);
}

TDirectoryHintText::~TDirectoryHintText() {
    GP_UnregisterService<IDirectoryListHint>(this);
}

QString TDirectoryHintText::HintText(TCustomContactRepository& contact) {
    QString text;
    GP_CatchLogContinue("GP_ReturnHintStr", [&] {
        FShownContact = contact.ContactRef;
        text = GP_ReturnHintStr(FHint, contact, contact.Phones().GetPreferredNumber());
    });
    return text;
}
