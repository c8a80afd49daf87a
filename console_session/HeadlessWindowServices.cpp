#include "console_session/HeadlessWindowServices.h"

#include "call_handling/CallListFeed.h"
#include "call_handling/HeldCallDisplay.h"
#include "core/ServiceRegistry.h"

void THeadlessCallHandlingLink::UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) {
    GP_UpdateHeldCallDisplay(call, mode, FRows);
}

THeadlessWindowServices::THeadlessWindowServices(ICallProgressRows& heldRows) : FCallHandling(heldRows) {
    GP_RegisterServiceIfAbsent<IConnectionWindow>(&FConnection);
    GP_RegisterServiceIfAbsent<ICallsWindow>(&FCalls);
    GP_RegisterServiceIfAbsent<IReplyDialogs>(&FReplies);
    GP_RegisterServiceIfAbsent<ICallHandlingLink>(&FCallHandling);
}

// Withdrawn in the reverse order of their registration.
THeadlessWindowServices::~THeadlessWindowServices() {
    GP_UnregisterService<ICallHandlingLink>(&FCallHandling);
    GP_UnregisterService<IReplyDialogs>(&FReplies);
    GP_UnregisterService<ICallsWindow>(&FCalls);
    GP_UnregisterService<IConnectionWindow>(&FConnection);
}
