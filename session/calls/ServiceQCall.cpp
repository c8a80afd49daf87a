/*
 * Ties a service-queue call to its row in the calls window and to the busy lamp field resource it
 * listens to. SetBLFResourceEx moves the listener registration from one resource to the next, and
 * the destructor ends it. The resource is not owned, so it must outlive the registration or be
 * detached first.
 */
#include "session/calls/ServiceQCall.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallsServices.h"
#include "session/calls/VIOCCallDetails.h"
#include "session/threads/UtilityThreads.h"

#include <mutex>

namespace {

// Handed to the base constructor as a factory, so the call's row texts come from the held-call
// builder.
std::unique_ptr<TCustomVIOCCallDetails> MakeHeldDetails(TCustomCallObject* call) {
    return std::make_unique<TVIOCHeldCallDetails>(call);
}

} // namespace

TServiceQCall::TServiceQCall() : TCustomQueueCall(&MakeHeldDetails) {}

TServiceQCall::~TServiceQCall() {
    GP_CatchLogContinue("TServiceQCall.Destroy", [this] {
        if (ICallsWindow* window = GP_FindService<ICallsWindow>()) {
            // The row is removed under the held list lock while the critical sections exist;
            // without them the removal still happens, unlocked.
            if (G_CriticalSections) {
                const std::lock_guard lock(G_CriticalSections->HeldListLock);
                window->RemoveCallProgressRow(CallID);
            } else {
                window->RemoveCallProgressRow(CallID);
            }
        }
    });
    // Kept apart from the row removal, so that a failure there does not leave the resource with a
    // pointer to a destroyed call.
    GP_CatchLogContinue("TServiceQCall.Destroy", [this] {
        if (BLFResource) BLFResource->RemoveCallListener(this);
        BLFResource = nullptr;
    });
}

void TServiceQCall::GetGraphicDescription(QString& text) {
    text = GetGraphicImageIndex() < 0 ? QString() : strGRAPHIC_DESC_SERIAL_CALL_TALKING;
}

int32_t TServiceQCall::GetGraphicImageIndex() {
    return CallReason != QLatin1String("Serial Call") && InitialCause == 17 ? ciSerialCallTalking : -1;
}

bool TServiceQCall::IsOtherOperatorsCall() const {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    // Without an agent the comparison is with an empty reference, so a call with any instigator
    // counts as another operator's.
    return InstigatorRef != (agent ? agent->ClientReference() : QString());
}

void TServiceQCall::SetBLFResourceEx(ICallBLFResource* resource, bool repaint) {
    try {
        // Setting the same resource again must not register the call twice; it also leaves
        // RefreshPending as it is and repaints nothing.
        if (resource == BLFResource) return;
        RefreshPending = false;
        // The old resource has to be left before the pointer is overwritten, as nothing else here
        // remembers it.
        if (BLFResource) BLFResource->RemoveCallListener(this);
        BLFResource = resource;
        if (BLFResource) BLFResource->AddCallListener(this);
        if (repaint) GP_Service<ICallsWindow>().InvalidateCallProgressRow(CallID);
    } catch (...) {
        GP_LogCaughtException("TServiceQCall.SetBLFResourceEx");
    }
}

void TServiceQCall::GetBLFStatusText(bool hasCallFor, QString& text) const {
    text.clear();
    if (!BLFResource) return;
    try {
        BLFResource->GetStatusText(hasCallFor, text);
    } catch (...) {
        // The resource may have written part of the text before it raised, so the text is emptied
        // again.
        text.clear();
    }
}

void TServiceQCall::SetResourceRefreshTime(const QDateTime& time) {
    if (BLFResource) BLFResource->SetNextRefreshTime(time);
}
