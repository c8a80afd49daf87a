#include "call_handling/HeldCallDisplay.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"

TRecallFacts GP_RecallFactsOf(const TCustomCallObject& call) {
    TRecallFacts facts;
    facts.Recall = GP_IsRecallCall(call);
    facts.Reason = call.CallReason;
    facts.Cause = call.Cause();
    facts.NameResolving = G_LocalEnvironment && G_LocalEnvironment->NameResolvingRight;
    facts.CallForName = call.CallForName;
    facts.CallForExt = call.CallForExt;
    facts.XFerToDisplayNo = call.TransferToDisplayExt;
    facts.UserDisplayCampon = call.Marks.UserDisplayCampon;
    facts.PageReplyType = call.PageResponse->ReplyType;
    call.PageResponse->GetStatusText(facts.PageStatusText);
    if (const auto* serial = dynamic_cast<const TSerialCall*>(call.SerialCall.get())) {
        facts.SerialCompleted = serial->Completed;
        // Stopped at a presence check, the console recalled the call to the operator itself.
        facts.SerialPresenceStop =
            serial->PresenceCheckPending && call.CallReason == QLatin1String("Serial Call");
        if (facts.SerialPresenceStop) facts.Recall = true;
        serial->GetCurrentNumber(facts.SerialCurrentNumber);
    }
    if (const auto* service = dynamic_cast<const TServiceQCall*>(&call))
        facts.OwnSerialCall = !service->IsOtherOperatorsCall();
    return facts;
}

void GP_SetHeldCallDisplayTexts(TCustomCallObject& call, const TCallerTextFacts& facts) {
    // Without the right to see resolved names the row names the call's target by its extension.
    if (!facts.NameResolving) call.CallForName = call.CallForExt;
    GP_SetCallerDisplayTexts(call, facts);
    if (call.NameText.isEmpty()) call.NameText = call.CallTypeText;
}

void GP_UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode, ICallProgressRows& rows) {
    GP_CatchLogContinue("GP_UpdateHeldCallDisplay", [&] {
        if (!call) return;
        if (mode == 1) {
            call->Marks.Displayed = false;
            rows.UpdateHeldCallRow(call->CallID, crmRemove);
            return;
        }
        const TRecallFacts facts = GP_RecallFactsOf(*call);
        // A camped-on call stays out of sight until it recalls, or the operator asked to see it.
        if (call->CallReason == QLatin1String("Campon") && !facts.Recall && !call->Marks.UserDisplayCampon)
            return;
        auto* service = dynamic_cast<TServiceQCall*>(call);
        if (mode == 0 && service)
            service->RecallPriority = GP_NewHeldCallRecallPriority(service->RecallPriority);
        GP_SetHeldCallDisplayTexts(*call, GP_CallerTextFactsOf(*call));
        const TRecallText recall = GP_HeldCallRecallText(facts);
        if (!recall.Text.isEmpty()) {
            // Automatic answering takes back the calls that came back in the order of their reasons.
            if (service)
                service->RecallPriority = GP_RecallPriorityOf(call->CallReason, service->RecallPriority);
            call->StatusText = recall.Text + QLatin1Char(' ') + recall.Who;
        } else if (call->CallReason == QLatin1String("Held")) {
            call->StatusText = strHELD_TEXT;
        } else if (call->CallReason == QLatin1String("Campon")) {
            call->StatusText = strCAMPON_TEXT;
        } else if (!call->CallReason.isEmpty()) {
            call->StatusText = call->CallReason;
        } else if (!facts.PageReplyType.isEmpty()) {
            call->StatusText = facts.PageStatusText;
        }
        if (mode == 0) {
            call->Marks.Displayed = true;
            rows.UpdateHeldCallRow(call->CallID, crmAdd);
        } else {
            rows.UpdateHeldCallRow(call->CallID, crmRefresh);
        }
        // A call newly in progress, or one that came back, brings the console up as a queued call does;
        // another operator's held call is theirs to see to.
        const bool othersHeld =
            call->CallReason == QLatin1String("Held") && service && service->IsOtherOperatorsCall();
        if ((mode == 0 || !recall.Text.isEmpty()) && !othersHeld) {
            if (call->PriorityFlagged())
                GP_Service<ICallStatusWindow>().MaximizeApp(3);
            else if (G_DBUserPreferences && G_DBUserPreferences->PopupOnQueuedCalls)
                GP_Service<ICallStatusWindow>().MaximizeApp(0);
        }
        // A call that came back is announced by its sound until the operator has dealt with it.
        // ... and, with the site's automatic answering, taken back by itself when the operator is free.
        if (!recall.Text.isEmpty() && G_AppTimer) {
            G_AppTimer->SetRevertedPlayTimerState(true);
            GP_StartAutoAnswerWhenIdle(G_AppTimer->ActiveCallCount(), true, false);
        }
        if (G_LoggingOn) GP_WriteTraceLog("\"GP_UpdateHeldCallDisplay\",\"" + call->StatusText + "\"");
    });
}
