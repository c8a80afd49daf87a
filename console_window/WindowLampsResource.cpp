/*
 * Carries lamp state between the phones and calls that hold a lamp resource and the plain
 * TShownRow and TShownRowResult records a refresh pass works with. TWindowLamps calls in from both
 * ends of a pass: on collecting, a resource is attached where a call lacks one and its state is
 * copied into a row; on applying, the decision is written back to the call or resource. The two
 * ends share no state here, so a call is found again by its CallID.
 */
#include "console_window/WindowLamps.h"

#include "call_handling/PresenceStartup.h"
#include "call_lists/CallListModels.h"
#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "directory/ContactDisplayServices.h"
#include "platform/Clock.h"
#include "presence/BLFResource.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"

#include <QAbstractItemView>
#include <QDateTime>

#include <algorithm>

namespace {

// The service-queue call of a calls-in-progress row; nullptr for another row.
TServiceQCall* LampCallAt(QAbstractItemView& view, int32_t row) {
    auto* model = dynamic_cast<TCallListModel*>(view.model());
    return model ? dynamic_cast<TServiceQCall*>(model->CallAt(row)) : nullptr;
}

// Without a resource the row keeps the values it came with, ResourceExists included.
void LampResourceOf(const TCustomBLFResource* resource, TShownRow& row) {
    if (!resource) return;
    row.ResourceExists = true;
    row.ResourceState = resource->GetSubscriptionState();
    row.Retries = resource->Retries();
    row.OnDemandUnknown = resource->IsUnknownOnDemand();
    row.AsksAvailabilityCheck = resource->AvailabilityCheck();
}

} // namespace

void GP_LampResourceOfRow(const TPhoneDisplayObject& phone, TShownRow& row) {
    LampResourceOf(phone.BLFResource(), row);
}

void GP_LampCallsInView(
    QAbstractItemView& view, int32_t first, int32_t last, bool force,
    const std::function<TRRGDetails*(const QString& number, const QString& groupRef)>& groupOf,
    std::vector<TShownRow>& rows) {
    const TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    const QString own = agent ? agent->Extension().trimmed() : QString();
    IDirectoryBLF& blf = GP_Service<IDirectoryBLF>();
    const QDateTime now = platform::Clock().LocalNow();
    // A hidden or empty list arrives as rows 0 to -1, and the loop does not run.
    for (int32_t index = first; index <= last; ++index) {
        TServiceQCall* call = LampCallAt(view, index);
        if (!call) continue;
        const QString key = call->CallForExt.trimmed();
        // A call for the operator's own phone, or whose lamp is blocked, has none to look at.
        if (key.isEmpty() || key == own || call->BLFBlocked()) continue;
        // Only calls that added a row count here: one that was not due does not hold back a later
        // call for the same number.
        if (std::any_of(rows.begin(), rows.end(), [&](const TShownRow& row) { return row.Key == key; }))
            continue;
        TRRGDetails* group = groupOf(key, call->CallForRRG);
        const QString driver = GP_GetCTIDriver(group, ntINTNL);
        // Lamps are attached before the row is filled, so one found in this pass is already read
        // into the row below. A call without a group gets the unavailable lamp but no row.
        if (blf.CTIServerExists()) {
            auto* current = dynamic_cast<TCustomBLFResource*>(call->BLFResource);
            if (!current) {
                TCustomBLFResource* resource =
                    group ? blf.FindSubscription(driver, key, call->CallForExt, QString())
                          : blf.RRGUnavailableBLF();
                if (resource) call->SetBLFResource(resource);
            } else if (group && current->IsUnknownOnDemand()) {
                // The lamp the link has filed under the call's number since it was subscribed is the call's
                // now.
                TCustomBLFResource* filed = blf.FindSubscription(driver, key, call->CallForExt, QString());
                if (CanAdoptResource(current, filed, key)) call->SetBLFResource(filed);
            }
        }
        call->SetResourceRefreshTime(now);
        const QDateTime next = call->GetNextRefreshTime();
        // A call with no next time set is due at once. With next at 10:00:05, a pass at 10:00:03
        // passes it over unless forced, and one at 10:00:05 takes it.
        if (!group || !(force || next.isNull() || next <= now)) continue;
        TShownRow row;
        row.Key = key;
        // ApplyRefreshResults treats a result whose CallID is 0 or more as a call's, not a
        // contact's.
        row.CallID = call->CallID;
        row.DN = call->CallForTechNo.trimmed().isEmpty() ? key : call->CallForTechNo.trimmed();
        row.DDID = call->CallForDDID;
        row.Tag = key;
        row.Driver = driver;
        row.Partitions = GP_GetCTIPartitions(group);
        row.NumberType = ntINTNL;
        row.Force = force;
        row.PhoneDue = true;
        row.PhoneRequested = call->RefreshPending;
        LampResourceOf(dynamic_cast<const TCustomBLFResource*>(call->BLFResource), row);
        rows.push_back(std::move(row));
    }
}

// The range is the one in view when results are applied: a call that moved from row 2 to row 4 is
// still found, while one scrolled out of view keeps its old times and flags.
void GP_LampCallResult(QAbstractItemView& view, int32_t first, int32_t last, const TShownRowResult& result) {
    for (int32_t index = first; index <= last; ++index) {
        TServiceQCall* call = LampCallAt(view, index);
        if (!call || call->CallID != result.CallID) continue;
        // The next collection reads this back as PhoneRequested.
        if (result.MarkRequested) call->RefreshPending = true;
        if (result.DecreaseRetries)
            if (auto* resource = dynamic_cast<TCustomBLFResource*>(call->BLFResource))
                resource->SetRetries(std::max(0, resource->Retries() - 1));
        // Set whatever the flags say: 5000 ms applied at 10:00:00 makes the call due again at
        // 10:00:05.
        call->SetNextRefreshTime(platform::Clock().LocalNow().addMSecs(result.NextRefreshMS));
        return;
    }
}

// The count is kept on the resource, not the phone, and stops at zero: 1 becomes 0, and 0 stays 0.
void GP_LampRetryTaken(TPhoneDisplayObject& phone) {
    if (TCustomBLFResource* resource = phone.BLFResource())
        resource->SetRetries(std::max(0, resource->Retries() - 1));
}

bool GP_LampAgentLoggedIn() {
    const TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    return agent && agent->LoggedIn();
}
