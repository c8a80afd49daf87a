/*
 * Sends the requests that park a call or page for it, send and retract page messages and pick up a
 * call from a device, and keeps the shown park device list in step with a call. The requests share
 * the slots of G_InvokeIDs: a slot goes both to CC_SendRequest and to the agent's method, and
 * retract and pickup take a nonzero slot as a request still pending. Each entry runs its body as a
 * lambda inside GP_CatchLogContinue, so a return in there ends only the lambda, and the two
 * functions with a result hand back a flag that stays false until the request has succeeded.
 * GP_ProcessCallParkDisplay and GP_ResetCallParkDisplay form a pair under one condition: the first
 * switches to the call's list and records the call on it, the second uses that record to decide
 * whether to return to the system list.
 */
#include "call_handling/ParkPage.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/download/ResourceGroupsList.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/CTILink.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

namespace {

// The park device list that belongs to the call: its resource group's, else the system list.
TCallParkDeviceList* ParkListForCall(const TCustomCallObject* call) {
    // A null call, an empty group name, an unknown group and an entry of another type all fall
    // through to the system list. A group that is found decides the result even when it holds no
    // list, so callers must expect null. The group keeps ownership of what is returned.
    if (call && G_ResourceGroupsList && !call->ResourceGroup.isEmpty())
        if (auto* group = dynamic_cast<TICDResourceGroup*>(G_ResourceGroupsList->Find(call->ResourceGroup)))
            return group->ParkDevices.get();
    return G_CallParkDeviceList;
}

// The park list follows the operator's calls only with the call park feature and when asked to.
bool CallRelatedParkDisplay() {
    // The role feature is a hard gate: without it neither setting below counts.
    if (!G_LocalEnvironment ||
        !G_LocalEnvironment->GetRoleAvailability(QStringLiteral("ROLE.Feature.CallPark")))
        return false;
    // Either setting is enough on its own, and a settings object that does not exist counts as
    // off.
    return (Qelcfg && Qelcfg->GetOnlyShowCallRelatedParkDevices()) ||
           (G_DBUserPreferences && G_DBUserPreferences->GetDisplayCallRelatedParkDevices());
}

} // namespace

// Claims the call with its completion mark, attaches the page data to it and then asks for its
// move to the service queue. The result is true only when the move request returned ICDRC_SUCCESS;
// no service queue, a null call or a call already claimed gives false without a request.
bool GP_ParkForPage(const TParkForPage& what, TLocalCall* call, bool autoPark) {
    bool sent = false;
    GP_CatchLogContinue("GP_ParkForPage", [&] {
        const QString serviceQueue = CC_ServiceQueueRef();
        if (serviceQueue.isEmpty()) {
            CC_Trace(QStringLiteral("\"GP_ParkForPage\",\"No Service Queues\""));
            return;
        }
        if (!call) return;
        // The mark is set a few lines down and dropped once the move request has returned. A
        // second entry for the same call in between stops here, before it can attach data or ask
        // for another move.
        if (call->Marks.CompletionRequested) {
            CC_Trace(QStringLiteral("\"GP_ParkForPage\",\"Already Moving Call\""));
            return;
        }
        const QString device = CC_LineDevice(call, QStringLiteral("No line associated with call"));
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        call->Marks.CompletionRequested = true;
        CC_DeleteCompletionMark("GP_ParkForPage", call, device);

        const QString reason = autoPark ? QStringLiteral("AutoPark") : QStringLiteral("Page");
        const QString& failure =
            autoPark ? strUNABLE_TO_SEND_CALL_TO_DESTINATION : strUNABLE_TO_PLACE_CALL_ON_PARK;
        // The same string goes into the shared request state here and onto the call as
        // Console_CallReason below, so the two agree on whether this was an automatic park or a
        // page.
        ids.MoveCallReason = reason;

        CC_Trace(QStringLiteral("\"GP_ParkForPage\",\"Add data to call\""));
        // These calls name no call; they only gather values. GP_AddBatchDataToCall ties the
        // gathered batch to this call, so a new value has to be added ahead of it.
        CC_BatchAddIfSet(QStringLiteral("Console_DataAddedBy"), CC_ClientReference());
        CC_BatchAddIfSet(QStringLiteral("ECO_ContactID"), call->BillingContact());
        CC_BatchAddIfSet(QStringLiteral("Console_PageForExt"), what.PageForExt);
        CC_BatchAddIfSet(QStringLiteral("Console_PageForGroup"), what.PageForGroup);
        CC_BatchAddIfSet(QStringLiteral("Console_CallForName"), what.CallForName);
        CC_BatchAddIfSet(QStringLiteral("Console_CallForNoUR"), what.CallForNoUR);
        CC_BatchAddIfSet(QStringLiteral("Console_CallForRID"), what.CallForRID);
        CC_BatchAddIfSet(QStringLiteral("Console_CallForDDID"), what.CallForDDID);
        CC_BatchAddIfSet(QStringLiteral("Console_CallForRRG"), what.CallForRRG);
        // Without a page message the call is still moved, just with none of the message entries.
        if (const TXMLMsgPage* page = what.Page) {
            // Priority and timeout travel as decimal text, so a zero becomes "0" and is not an
            // empty value.
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsgPriority"), QString::number(page->Priority));
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsgTimeout"), QString::number(page->Timeout));
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsgRef"), page->MessageRef);
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsg1"), page->Line1());
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsg2"), page->Line2);
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsg3"), page->Line3);
            CC_BatchAddIfSet(QStringLiteral("Console_PageMsg4"), page->Line4);
            CC_BatchAddIfSet(QStringLiteral("Console_PageClientData"), page->ClientData);
        }
        CC_BatchAddIfSet(QStringLiteral("Console_CommunityRef"), CC_CommunityReference());
        // The voicemail prefix goes along only for a page, not for an automatic park.
        if (!autoPark && G_DBUserPreferences)
            CC_BatchAddIfSet(QStringLiteral("Console_VMPrefix"), G_DBUserPreferences->VoicemailPrefix);
        CC_BatchAddIfSet(QStringLiteral("Console_CallReason"), reason);
        // Has to come before the move request, so that the data is handed over for the call before
        // it is sent to the queue.
        GP_AddBatchDataToCall(call, true);

        ids.MoveCallObject = call;
        call->Marks.MinimiseAfter = true;
        // The lambda captures by reference and reads ids.MoveCall when it runs, so it uses the
        // number the slot holds at that moment, not the one from before CC_SendRequest was
        // entered.
        const int32_t result =
            CC_SendRequest("GP_ParkForPage",
                           QString("G_OperatorOBJ.ICDRequestMoveCall(%1,%2,%3,%4)")
                               .arg(call->CallID)
                               .arg(serviceQueue, call->ResourceGroup, device),
                           QStringLiteral("G_OperatorOBJ.ICDRequestMoveCall"), ids.MoveCall, [&] {
                               return agent.ICDRequestMoveCall(ids.MoveCall, call->CallID, serviceQueue,
                                                               call->ResourceGroup, device);
                           });
        // Whether or not the move went out, the call may be held, parked or paged again: a failed move
        // that kept the mark would refuse every later one for this call.
        call->Marks.CompletionRequested = false;
        if (result != ICDRC_SUCCESS) {
            CC_ShowError(failure);
            return;
        }
        sent = true;
    });
    return sent;
}

// Sends the page text as a message of its own, without moving a call. A null page or one without
// content is logged and gives false; otherwise the result tells whether the request itself
// returned ICDRC_SUCCESS.
bool GP_SendXMLMessage(const TXMLMsgPage* page, const QString& serviceQueueRef, const QString& receiverExt,
                       int32_t callID, const QString& receiverGroup) {
    bool sent = false;
    GP_CatchLogContinue("GP_SendXMLMessage", [&] {
        if (!page) {
            CC_Trace(QStringLiteral("\"GP_SendXMLMessage\",\"No Page Message Object\""));
            return;
        }
        if (!page->HasContent()) {
            CC_Trace(QStringLiteral("\"GP_SendXMLMessage\",\"No Page Message\""));
            return;
        }
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Text for the log only. The tail is a separate template, filled before the two are
        // joined, so its placeholders cannot hit the message text: a first line of "50%1" is
        // logged unchanged.
        const QString request =
            QString("SendXMLMessage(%1,%2,%3,%4,%5,%6,%7,%8,%9")
                .arg(page->MessageRef, serviceQueueRef)
                .arg(callID)
                .arg(page->Line1(), page->Line2, page->Line3, page->Line4, receiverExt, receiverGroup) +
            QString(",%1,-1,-1,%2)").arg(GP_GetStringValue(page->Urgent()), page->ClientData);
        const int32_t result = CC_SendRequest(
            "GP_SendXMLMessage", request, QStringLiteral("SendXMLMessage"), ids.SendXMLMessage, [&] {
                return agent.SendXMLMessage(ids.SendXMLMessage, page->MessageRef, serviceQueueRef, callID,
                                            page->Line1(), page->Line2, page->Line3, page->Line4, receiverExt,
                                            receiverGroup, page->Urgent(), -1, -1, page->ClientData);
            });
        sent = result == ICDRC_SUCCESS;
    });
    return sent;
}

// Recalls a message sent earlier, one recall at a time: the slot must be back at zero before the
// next can go out.
void GP_RetractPageMessage(const QString& transactionNumber) {
    GP_CatchLogContinue("GP_RetractPageMessage", [&] {
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Checked before the transaction number, so a pending recall is what gets logged even when
        // the number is empty too. The trace gives both the pending invoke number and the message
        // that was refused.
        if (ids.RecallXMLMessage != 0) {
            CC_Trace(QString("\"GP_RetractPageMessage\",\"Already retracting a message\",\"TransNo:%1\","
                             "\"MsgTransNo:%2\"")
                         .arg(ids.RecallXMLMessage)
                         .arg(transactionNumber));
            return;
        }
        if (transactionNumber.isEmpty()) {
            CC_Trace(QStringLiteral("\"GP_RetractPageMessage\",\"No message transaction number\""));
            return;
        }
        CC_SendRequest("GP_RetractPageMessage", "G_OperatorOBJ.RecallXMLMessage(" + transactionNumber + ")",
                       QStringLiteral("G_OperatorOBJ.RecallXMLMessage"), ids.RecallXMLMessage,
                       [&] { return agent.RecallXMLMessage(ids.RecallXMLMessage, transactionNumber); });
    });
}

// Picks up the snapshot's call by one of two routes, chosen by the snapshot's runtime type: an
// on-demand snapshot goes through the CTI link, any other through the agent. Both routes are
// tested for a pending pickup before the choice, so a pickup under way on one also blocks the
// other.
void GP_GroupPickUpCall(const TCallDeviceSnapShot* snapshot) {
    GP_CatchLogContinue("GP_GroupPickUpCall", [&] {
        if (!snapshot) {
            CC_Trace(QStringLiteral("\"GP_GroupPickUpCall\",\"Invalid call\""));
            return;
        }
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        ICTILink& cti = GP_Service<ICTILink>();
        // Returns nothing, which lets the checks below log and leave the body in one statement.
        const auto refuse = [&](const char* server, uint32_t invoke) {
            CC_Trace(QString("\"GP_GroupPickUpCall\",\"Already answering %1 call\",\"Invoke:%2\",\"DDID:%3\","
                             "\"DN:%4\",\"CallID:%5\"")
                         .arg(server)
                         .arg(invoke)
                         .arg(snapshot->DDID, snapshot->DN)
                         .arg(snapshot->CallID));
        };
        if (ids.DevicePickupCall != 0) return refuse("KELDRYServer", uint32_t(ids.DevicePickupCall));
        // The pending number serves as the condition and as the invoke number in the log; zero
        // means that no pickup is pending.
        if (const uint32_t pending = cti.CTIPickupPending()) return refuse("CTIServer", pending);
        if (const auto* onDemand = dynamic_cast<const TOnDemandCallDeviceSnapShot*>(snapshot)) {
            if (!GP_FindService<ICTILink>()) {
                CC_Trace(QStringLiteral("\"GP_GroupPickUpCall\",\"No CTIServer\""));
                return;
            }
            CC_Trace(QStringLiteral("\"GP_GroupPickUpCall\",\"CTIServer Pickup\""));
            cti.CTIGroupPickupCall(onDemand->DDID, onDemand->DN, onDemand->RID, onDemand->CallID,
                                   onDemand->DriverName);
            return;
        }
        CC_SendRequest("GP_GroupPickUpCall",
                       QString("ICDDevicePickupCall(%1,%2)").arg(snapshot->DDID).arg(snapshot->CallID),
                       QStringLiteral("ICDDevicePickupCall"), ids.DevicePickupCall, [&] {
                           return agent.ICDDevicePickupCall(ids.DevicePickupCall, snapshot->DDID,
                                                            snapshot->CallID);
                       });
    });
}

// Records a park device's new state and call, then refreshes the display. The call may be null; it
// is then passed on to the device as null, and the community test and the call-for text drop out.
void GP_AddorUpdateParkDevice(int32_t state, const QString& number, const QString& parkedBy,
                              TCustomCallObject* call) {
    GP_CatchLogContinue("GP_AddorUpdateParkDevice", [&] {
        CC_Trace(QStringLiteral("\"GP_AddorUpdateParkDevice\""));
        // Only a call with a nonblank community that differs from the console's is skipped. The
        // call's value is trimmed first, so " A " matches a console community "A", while a blank
        // one passes as if it belonged here.
        const QString community = call ? call->CommunityRef.trimmed() : QString();
        if (!community.isEmpty() && community != CC_CommunityReference()) {
            CC_Trace(QStringLiteral(
                "\"GP_AddorUpdateParkDevice\", \"Park device skipped, other community park\""));
            return;
        }
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        if (state == pdsInUseByMe && parkedBy.isEmpty() && call) {
            QString callFor;
            call->GetCallForText(callFor);
            window.SetLastCallParkedForEdit(callFor);
        }
        // The guard's destructor ends the update on every way out of the block, also when an
        // exception unwinds it. Since it runs last, the device change and the refresh below both
        // fall inside the one update.
        window.BeginParkDevicesUpdate();
        struct TEndUpdate {
            ICallControlWindow& Window;
            ~TEndUpdate() { Window.EndParkDevicesUpdate(); }
        } endUpdate{window};
        // Only the system list is searched, not the lists of the resource groups. An unknown
        // number is logged, and the refresh below still runs.
        if (TParkDevice* device = G_CallParkDeviceList ? G_CallParkDeviceList->FindDevice(number) : nullptr)
            device->SetParkedCall(call, TParkDeviceState(state));
        else
            CC_Trace(QStringLiteral("\"GP_AddorUpdateParkDevice\",\"System park device not found\""));
        // This choice follows every update that gets this far, whatever the state: either the
        // view-all action runs or the list now shown is filled again in place.
        if (G_DBUserPreferences && G_DBUserPreferences->AfterParkShowAllParkDevices)
            GP_Service<IActionsUI>().ExecuteAction(caCallParkViewAllAction);
        else
            window.PopulateParkDeviceList(window.ShownParkDeviceList());
    });
}

// Switches the display to the park list that belongs to the call, if the role and settings ask for
// that.
void GP_ProcessCallParkDisplay(TCustomCallObject* call) {
    GP_CatchLogContinue("GP_ProcessCallParkDisplay", [&] {
        if (!CallRelatedParkDisplay()) return;
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        TCallParkDeviceList* list = ParkListForCall(call);
        // A list that is already shown is not filled again.
        if (!list || list == window.ShownParkDeviceList()) return;
        // GP_ResetCallParkDisplay compares its call with this one, so without it a reset for this
        // call would leave the list standing.
        list->SetDisplayCall(call);
        window.PopulateParkDeviceList(list);
    });
}

void GP_ResetCallParkDisplay(TCustomCallObject* call) {
    GP_CatchLogContinue("GP_ResetCallParkDisplay", [&] {
        if (!CallRelatedParkDisplay()) return;
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        TCallParkDeviceList* shown = window.ShownParkDeviceList();
        // Nothing to do when the system list is up already. With a call, the reset applies only if
        // the shown list was put up for that call: a list shown for one call survives the reset of
        // another. A null call resets whichever list is shown.
        if (!shown || shown == G_CallParkDeviceList || (call && shown->DisplayCall() != call)) return;
        // Cleared before the switch, so a list that is no longer shown does not keep pointing at a
        // call.
        shown->SetDisplayCall(nullptr);
        window.PopulateParkDeviceList(G_CallParkDeviceList);
    });
}

// Mutes by holding: the first connected call on the active line that is not in a conference is put
// on hold. Other lines are not looked at, and without an extension or an active line nothing
// happens.
void GP_MuteConnectedCalls() {
    GP_CatchLogContinue("GP_MuteConnectedCalls", [&] {
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        if (!extension || !extension->ActiveLine) return;
        for (TLocalCall* call : extension->ActiveLine->LineCalls) {
            if (call->Status() != ICDAC_STATUS_CONNECTED || call->InConference()) continue;
            CC_Trace(QStringLiteral("\"GP_MuteConnectedCalls\",\"Hold Call\""));
            CC_LocalHoldCall(call, true);
            // At most one call is held per run, and the loop does not go on over LineCalls after
            // the hold has been asked for.
            return;
        }
    });
}
