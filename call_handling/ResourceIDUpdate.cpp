#include "call_handling/ResourceIDUpdate.h"

TResourceIDUpdate GP_ResourceIDUpdateFor(const TResourceIDState& state) {
    TResourceIDUpdate update;
    update.NewRowRID = state.RowRID;
    // The preference picks which resources learn their row's id.
    const bool eligible = state.DefaultBLFToLineState ? state.OnDemandDevice : state.OnDemand;
    if (!eligible || !(state.Subscribed || state.InvalidRID)) return update;
    if (state.InvalidRID) {
        update.ClearRowRID = true;
        update.NewRowRID.clear();
    }
    if (state.SecureDataRight && update.NewRowRID.isEmpty() &&
        (state.InvalidRID || !state.ResourceRID.isEmpty())) {
        if (!state.InvalidRID) update.NewRowRID = state.ResourceRID;
        update.SendAmend = true;
    }
    return update;
}
