/*
 * Keeps a phone row's resource id in step with what its lamp resource reports.
 * GP_ResourceIDUpdateFor is a pure decision over a state struct, and GP_AutoUpdateResourceID
 * gathers that state, applies the answer to the row and sends the amendment if one is due.
 */
#include "call_handling/ResourceIDUpdate.h"

#include "call_handling/ContactRequests.h"
#include "core/ExceptionHandling.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/SessionLog.h"
#include "settings/DBUserPreferences.h"

TResourceIDUpdate GP_ResourceIDUpdateFor(const TResourceIDState& state) {
    TResourceIDUpdate update;
    update.NewRowRID = state.RowRID;
    // The preference picks which resources learn their row's id.
    const bool eligible = state.DefaultBLFToLineState ? state.OnDemandDevice : state.OnDemand;
    // A resource that is not eligible, or neither subscribed nor invalid, leaves the row's id as
    // it was.
    if (!eligible || !(state.Subscribed || state.InvalidRID)) return update;
    if (state.InvalidRID) {
        update.ClearRowRID = true;
        update.NewRowRID.clear();
    }
    // A subscribed resource "B" fills an empty row id and amends with "B"; a row already holding
    // "A" is left alone. An invalid "A" is cleared and the amendment carries an empty id. Without
    // the right the clearing still happens on the row, but nothing is taken over or sent.
    if (state.SecureDataRight && update.NewRowRID.isEmpty() &&
        (state.InvalidRID || !state.ResourceRID.isEmpty())) {
        if (!state.InvalidRID) update.NewRowRID = state.ResourceRID;
        update.SendAmend = true;
    }
    return update;
}

void GP_AutoUpdateResourceID(TPhoneDisplayObject& phone, const TLampResourceState& resource) {
    static const QString kProcedure = QStringLiteral("GP_AutoUpdateResourceID");
    GP_CatchLogContinue("GP_AutoUpdateResourceID", [&] {
        TResourceIDState state;
        // Copies the lamp side's fields in one go; the operator's and the row's fields are filled
        // in below.
        static_cast<TLampResourceState&>(state) = resource;
        state.DefaultBLFToLineState = G_DBUserPreferences && G_DBUserPreferences->DefaultBLFToLineState;
        state.SecureDataRight = G_LocalEnvironment && G_LocalEnvironment->SecureDataRight;
        state.RowRID = phone.RID();
        const TResourceIDUpdate update = GP_ResourceIDUpdateFor(state);
        if (update.ClearRowRID) GP_SessionTrace({kProcedure, QStringLiteral("Clearing invalid RID")});
        // Must precede the request, which reads the id back from phone.RID(). Without a change
        // this sets the id the row already had.
        phone.SetRID(update.NewRowRID);
        if (!update.SendAmend) return;
        // May be null; the contact and group references then go out empty.
        const TCustomContactRepository* contact = phone.Row();
        int32_t invokeId = 0;
        GP_SendContactNumberAmend(kProcedure,
                                  {phone.NumberRef(), contact ? contact->ContactRef : QString(),
                                   phone.GetNumberType(), phone.Number(), phone.DataSourceType, phone.RID(),
                                   contact ? contact->RRGRef() : QString()},
                                  invokeId);
    });
}
