#include "presence/ContactPresence.h"

#include "call_handling/PresenceForms.h"
#include "core/ExceptionHandling.h"
#include "core/OleDate.h"
#include "ct_client/DirectoryRecords.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactDisplayServices.h"
#include "presence/DBContactStatus.h"
#include "presence/PresenceLog.h"
#include "session/download/QelPresenceStatus.h"
#include "session/environment/RRGDetails.h"

namespace {

constexpr int32_t kStatusMsPerDay = 86400000;

// A contact status carries its date-times as two integers: the whole days since 30/12/1899 and the
// milliseconds since midnight, each 0 when that part is not given (both 0: none). A part out of its
// range counts as not given.
QDateTime ContactStatusDateTime(int32_t days, int32_t msOfDay) {
    if (days < 0) days = 0;
    if (msOfDay < 0 || msOfDay >= kStatusMsPerDay) msOfDay = 0;
    return OleToDateTime(double(days) + double(msOfDay) / kStatusMsPerDay);
}

} // namespace

TContactPresence::TContactPresence(TCustomContactRepository& contact) : FContact(contact) {
    // Each status selects among its source's presence pictures, which the window draws from its lists.
    FStatuses[dtCalendar] =
        std::make_unique<TCalendarPresenceStatus>(GP_PresenceImageSet(dtCalendar), &contact);
    FStatuses[dtSkype] = std::make_unique<TSkypePresenceStatus>(GP_PresenceImageSet(dtSkype), &contact);
    FStatuses[dtXMPPonSite] =
        std::make_unique<TXMPPPresenceStatus>(GP_PresenceImageSet(dtXMPPonSite), &contact);
    FStatuses[dtHalcot] = std::make_unique<THalcotPresenceStatus>(GP_PresenceImageSet(dtHalcot), &contact);
    FStatuses[dtUCMA] = std::make_unique<TUCMAPresenceStatus>(GP_PresenceImageSet(dtUCMA), &contact);
    // A contact of the directory database finds its alternate's contact in the database.
    const TPresenceImageSet own = GP_PresenceImageSet(dtKeldry);
    if (contact.IsDatabaseRow())
        FStatuses[dtKeldry] = std::make_unique<TDBQelContactStatus>(own, &contact);
    else
        FStatuses[dtKeldry] = std::make_unique<TKeldryPresenceStatus>(own, &contact);
}

TContactPresence::~TContactPresence() = default;

TCustomPresenceStatus* TContactPresence::PresenceStatus(int32_t driverType) const {
    return driverType >= 0 && driverType < kDriverTypeCount ? FStatuses[driverType].get() : nullptr;
}

TKeldryPresenceStatus& TContactPresence::OwnStatus() const {
    return static_cast<TKeldryPresenceStatus&>(*FStatuses[dtKeldry]);
}

void TContactPresence::PresenceAddressChanged(const QString& idField) {
    GP_CatchLogContinue("TCustomContactRepository.RemovePresenceEmailSubscription", [&] {
        IContactPresenceHost* host = GP_FindService<IContactPresenceHost>();
        const TRRGDetails* group = host ? host->ContactGroup(FContact) : nullptr;
        if (!group) return;
        TPresenceSourceSet sources = 0;
        std::vector<TCustomPresenceStatus*> closing;
        for (const auto& status : FStatuses) {
            auto* refresh = dynamic_cast<TCustomRefreshPresenceStatus*>(status.get());
            if (!refresh || !refresh->Driver()) continue;
            const TDriverType type = refresh->DriverType();
            const QString& field = group->DomainDetails[type].IDField;
            if (field.compare(idField, Qt::CaseInsensitive) != 0) continue;
            GP_PresenceTrace({QStringLiteral("TCustomContactRepository.RemovePresenceEmailSubscription"),
                              QStringLiteral("RemoveSubscription"),
                              QStringLiteral("DriverType:") + DriverTypeName(type),
                              QStringLiteral("IDField:") + field});
            sources |= TPresenceSourceSet(1u << type);
            closing.push_back(refresh);
        }
        if (sources == 0) return;
        // Closed with the address they subscribed with; read again before the next subscription.
        host->CloseSubscriptions(closing, sources);
        for (TCustomPresenceStatus* status : closing)
            status->MarkAddressPending();
    });
}

bool TContactPresence::ApplyContactStatus(const TContactStatus& record, TQelPresenceStatus* definition) {
    TKeldryPresenceStatus& status = OwnStatus();
    // Once keyed, the status takes only records of its own key.
    if (!status.StatusRecordKey.isEmpty() && status.StatusRecordKey != record.StatusKey) return false;
    TQelPresenceStatus* previous = status.PresenceStatus();
    if (previous && previous != definition) {
        TCustomSearchList& users = *previous->StatusUsers;
        for (int i = users.IndexOfObject(&status); i >= 0; i = users.IndexOfObject(&status))
            users.Delete(i);
    }
    status.BeginUpdate();
    status.StatusRecordKey = record.StatusKey;
    status.SetPresenceStatus(definition);
    status.SetStatusRecordTime(ContactStatusDateTime(record.Field4, record.Field5));
    status.StatusRecordText = record.OwnerType;
    status.SetNote(record.Field7);
    status.DoNotDisturb.store(record.Field8.toUpper() == QLatin1String("Y"));
    status.SetUntil(ContactStatusDateTime(record.Field10, record.Field11));
    status.SetAlternateNumber(record.Field12);
    if (definition && definition->StatusUsers->IndexOfObject(&status) < 0)
        definition->StatusUsers->Add(record.StatusKey, &status);
    // The contact is redrawn where its own status shows, once, at the end of the update.
    status.Changed();
    status.EndUpdate();
    OwnStatusShown();
    return true;
}

bool TContactPresence::ClearContactStatus(const QString& statusKey) {
    TKeldryPresenceStatus& status = OwnStatus();
    if (status.StatusRecordKey.isEmpty() || status.StatusRecordKey != statusKey) return false;
    status.BeginUpdate();
    status.Clear();
    // Redrawn where the contact's own status shows, as for a status record applied.
    status.Changed();
    status.EndUpdate();
    OwnStatusShown();
    return true;
}

void TContactPresence::OwnStatusShown() const {
    GP_Service<IContactRowsUI>().PresenceChanged(FContact.ContactRef, dtKeldry);
    GP_RefreshPresenceForms(FContact.ContactRef, dtKeldry);
}

bool TContactPresence::HasOwnStatusRecord() const {
    return OwnStatus().PresenceStatus() != nullptr;
}

void TContactPresence::CloseAllSubscriptions() {
    std::vector<TCustomPresenceStatus*> statuses;
    for (const auto& status : FStatuses)
        statuses.push_back(status.get());
    GP_CatchLogContinue("TCustomContactRepository.Destroy", [&] {
        // A contact let go after the console (one a closing form still held): the engine went with the
        // console and holds no subscription of it.
        if (IContactPresenceHost* host = GP_FindService<IContactPresenceHost>())
            host->CloseSubscriptions(statuses, TPresenceSourceSet(0));
    });
}

void TContactPresence::ContactGoing(const IPresenceContact* contact) {
    OwnStatus().DropAlternateOf(contact);
}

std::unique_ptr<IContactPresence> TContactPresenceFactory::CreatePresence(TCustomContactRepository& contact) {
    return std::make_unique<TContactPresence>(contact);
}
