/*
 * Turns plain facts about the selected call, contact, lists and operator into the states of the
 * console's actions. The GP_Fill functions copy facts out of live objects, and the GP_Compute
 * functions read those facts and return a TActionStates, a map from action name to state.
 * GP_ComputeToolButtonStates comes last in the chain: it lays menu states passed in and the
 * directory contact's states over a reset, then applies the selected call's rules. Later writes
 * win, so the order of steps inside each rule set is part of its logic. The fillers leave fields
 * alone when an object is absent, so facts must start from their defaults.
 */
#include "call_handling/ActionStates.h"

#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/download/SpeedDialSortList.h"
#include "session/links/PresenceLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"

namespace {

// A call whose Instance has this value counts as a data item. Such a call is kept out of the
// transfer, conference, park, mute and recording rules.
constexpr int32_t kDataInstance = 4;
// A call whose Cause() has this value counts as a recall, which is one of the ways the
// re-establish rules find that a call has something to go back to.
constexpr int32_t kRecallData = 27;

// Every action the rules start from disabled.
constexpr const char* kResetActions[] = {
    "CallControlAnswerAction",
    "CallControlClearAction",
    "CallControlTransferAction",
    "CallControlRetrieveAction",
    "CallControlToggleAction",
    "CallControlReEstablishAction",
    "CallControlHoldWithNotesAction",
    "CallControlHoldAction",
    "ContactsPropertiesAction",
    "ContactsNotesAction",
    "CallControlStartConferenceAction",
    "CallControlConferenceAction",
    "CallControlCamponAction",
    "CallControlRecordAction",
    "CallControlParkAction",
    "CallControlParkWithNotesAction",
    "CallControlPageAction",
    "ViewPageResponseAction",
    "RetractLastPageMsgAction",
    "PersonalCallParkAction",
    "CallControlPersonalParkWithNotesAction",
    "MuteAction",
    "SerialCallAction",
    "CallControlReEstablishIgnoreAction",
    "ContactsAddToSCAction",
    "JoinCallsAction",
    "ActiveCallsHoldAnswerAction",
};

// The names that TStateRules and the directory contact rules look up in F.Visible. A name missing
// from that set reads as not visible and keeps its action disabled, so a rule that starts to ask
// about another name needs that name listed here as well.
constexpr const char* kVisibilityActions[] = {
    "CallControlCamponAction",
    "CallControlHoldWithNotesAction",
    "CallControlPageAction",
    "CallControlParkAction",
    "CallControlParkWithNotesAction",
    "ContactsAddToSCAction",
    "ContactsViewAlternateNumbersAction",
    "RetractLastPageMsgAction",
    "SendSMSAction",
    "SerialCallAction",
    "ViewPageResponseAction",
    "PersonalDirGroupDetailsAction",
    "DirectoryViewAlternateNumbersAction",
};

// The names THeldMenuRules looks up in its own F.Visible, and the counterpart of the list above
// for the held-call menu.
constexpr const char* kCallsInProgressVisibilityActions[] = {
    "BlindTransferToParkAction",
    "ConsultTransferToParkAction",
    "HoldDetailsAction",
    "ViewPageResponseAction",
};

// While the presence window waits on a running serial call, nothing may start another call with it.
void HoldBackForSerialCall(TActionStates& out) {
    // Runs after the reset and the merges in both callers, so it overrides whatever they enabled.
    // The callers return right afterwards, because a later rule could switch one of these actions
    // on again.
    for (const char* name :
         {"CallControlCallAction", "CallControlConsultAction", "BlindTransferAction",
          "CallControlTransferToVoicemailAction", "CallControlHoldAction", "CallControlHoldWithNotesAction",
          "CallControlStartConferenceAction", "CallControlParkAction", "CallControlParkWithNotesAction",
          "CallControlPageAction"})
        out.Set(name, false);
    // Enabled without a look at F.Visible, unlike in Park(), since the running serial call still
    // has to be reachable.
    out.Set("SerialCallAction", true);
}

// The page replies that the held-call menu does not offer to view: the call itself was sent on.
bool CallReply(const QString& replyType) {
    return replyType == QLatin1String("NOW") || replyType == QLatin1String("CAMPON") ||
           replyType == QLatin1String("VMAIL");
}

// The tool button rules for one selected call. Run() works in layers: everything off, then the
// menus' and the directory's states, then the rules by call. A rule that returns without a Set
// leaves the value of the layer below, while a rule that sets false overrules it, so an early
// return and a Set to false are not interchangeable here.
class TStateRules {
public:
    // Keeps references only, so the facts and the output must outlive the object. It is used as a
    // temporary within a single call.
    TStateRules(const TToolButtonFacts& facts, TActionStates& out) : F(facts), Out(out) {}

    // The menus' states come right after the reset: the selected call's rules below decide over them.
    void Run(const TActionStates& menus) {
        // Has to come before the merges: run after them, it would wipe out what the menus and the
        // directory decided.
        Reset();
        Out.Merge(menus);
        Out.Merge(GP_ComputeDirectoryContactActionStates(F));
        // Nothing below is applied while the serial presence window shows, so no rule of the
        // selected call can undo the hold-back.
        if (F.SerialPresenceWindowShowing) {
            HoldBackForSerialCall(Out);
            Recording(false);
            return;
        }
        ContactPart();
        const bool pageVisible = Visible("CallControlPageAction");
        // Paging is possible with no call at all, so it is decided before the check for a selected
        // call. With one ordinary call in hand this step does nothing, and ByStatus decides
        // instead.
        if (F.LoggedIn && (F.CurrentCallRows == 0 || F.CurrentCallLinkCampon))
            Out.Set("CallControlPageAction", pageVisible);
        // When the focus is on a selected held call or park device, the current call must not
        // decide the buttons. The states from the menus stay as they were merged.
        if (!F.CallSelected || F.FocusOnCallProgressWithSelection || F.FocusInParkPanelWithSelection) {
            Recording(false);
            return;
        }
        // These three run before the data item check below, and each tests F.DataItem itself. The
        // first two then leave the earlier state, while Conference() switches its action off.
        TransferToVoicemail();
        TransferNumber();
        Conference();
        // The page response is viewed for the call of the list in focus: here the active call's.
        Out.Set("ViewPageResponseAction",
                Visible("ViewPageResponseAction") && F.PageResponsePending && F.FocusOnCurrentCallList);
        // A data item has no talking or held phase, so the rules by status, park and mute are
        // skipped for it. Recording(true) still ends with the indicator at riStop, because it
        // returns early for a data item.
        if (F.DataItem) {
            Out.Set("CallControlClearAction", true);
            Out.Set("CallControlReEstablishAction", true);
            Out.Set("CallControlPageAction", pageVisible);
            Recording(true);
            return;
        }
        // For a chosen call the caller decides: these overwrite what ContactPart() set from the
        // directory's contact. With a contact chosen but no number for the remote party,
        // properties and notes end up disabled.
        Out.Set("ContactsPropertiesAction", F.RemoteHasNumber);
        Out.Set("ContactsNotesAction", F.RemoteHasNumber);
        Out.Set("ContactsSendEMailAction", F.HasCallForEMail);
        Out.Set("CallControlHoldAction", F.Standalone);
        Out.Set("CallControlHoldWithNotesAction", Visible("CallControlHoldWithNotesAction") && F.Standalone);
        // ByStatus() has to precede Mute(), which reads the enabled state of MuteAction that the
        // status rules set.
        ByStatus(pageVisible);
        Park();
        Mute();
        ReEstablish();
        Recording(true);
    }

private:
    // Tells whether the name is in the visible set of the facts. It does not look at the Visible
    // field of the states being built.
    bool Visible(const char* name) const { return F.Visible.contains(QString::fromLatin1(name)); }
    bool Connected() const { return F.Status == ICDAC_STATUS_CONNECTED; }
    bool ConnectedOrHeldByMe() const { return Connected() || F.HeldByOperator; }
    bool OneCurrentCall() const { return F.CurrentCallRows == 1; }

    // Gives each action a definite starting value, so that the rules after it need to name only
    // the cases in which an action becomes usable. Some values are computed at once, since they
    // depend on the contact or the login and not on the call.
    void Reset() {
        for (const char* name : kResetActions)
            Out.Set(name, false);
        // While the context menu shows, the menu's own rules own this action.
        // TransferToVoicemail() steps aside under the same condition, so the two checks must stay
        // in agreement.
        if (!F.ContextMenuShowing) Out.Set("CallControlTransferToVoicemailAction", false);
        Out.Set("CallControlConsultAction", false);
        Out.Set("BlindTransferAction", false);
        Out.Actions["MuteAction"].Checked = false;
        Out.Set("ContactsSendEMailAction", F.ContactHasEMail);
        Out.Set("SendSMSAction", F.HasContact && Visible("SendSMSAction"));
        Out.Set("RetractLastPageMsgAction", Visible("RetractLastPageMsgAction") && F.LastPageMessageHeld);
        Out.Set("ShowParkDevicesPopupMenuItem", F.LoggedIn);
    }

    // Covers what depends on a contact and not on a call. The two alternate-number actions are set
    // in every case, while properties, e-mail and notes are touched only with a contact chosen in
    // a shown directory list, so otherwise the reset and the menus stand.
    void ContactPart() {
        // They show the worked contact's numbers: with none (a refreshed list lets go of its choice, no
        // call is chosen) they have nothing to show.
        // The directory's chosen contact counts as given (the directory menu's own states say the same).
        const bool chosen = F.DirectoryListShown && F.HasContact;
        Out.Set("ContactsViewAltNosPresenceAction",
                (F.HasWorkedContact && (F.WorkedContactHasNumbers || F.WorkedContactAlternates != 0)) ||
                    (chosen && (F.ContactHasNumbers || F.ContactAlternates != 0)));
        Out.Set("ContactsViewAlternateNumbersAction",
                Visible("ContactsViewAlternateNumbersAction") &&
                    ((F.HasWorkedContact && F.WorkedContactAlternates != 0) ||
                     (chosen && F.ContactAlternates != 0)));
        if (!F.DirectoryListShown || !F.HasContact) return;
        // The directory's contact opens in the contact details; a chosen call's caller decides below.
        Out.Set("ContactsPropertiesAction", true);
        Out.Set("ContactsSendEMailAction", F.ContactHasEMail);
        // The notes open for the worked contact too, where the details are the call's caller's alone.
        Out.Set("ContactsNotesAction", Out.Enabled("ContactsPropertiesAction") || F.HasWorkedContact);
    }

    // Consult and Blind Transfer send the call in hand on to a number: the selected number row, the
    // number the call was for, or the digits typed in the dial box. Without a call, or without a number,
    // they have nothing to do.
    void TransferNumber() {
        // A linked call already has its consultation, so a second one is not offered. The return
        // leaves the earlier state, which is disabled unless a merged menu enabled the action.
        if (F.DataItem || F.HasLink || !OneCurrentCall() || !ConnectedOrHeldByMe()) return;
        const bool number =
            F.NumberRowDialable || F.HasCallForExt || F.HasTransferDisplayNo || F.DialBoxHasDigits;
        Out.Set("CallControlConsultAction", number);
        Out.Set("BlindTransferAction", number);
    }

    void TransferToVoicemail() {
        // Without a voicemail prefix there is nothing to build the transfer on. As in
        // TransferNumber(), a return keeps the state decided so far.
        if (F.ContextMenuShowing || !F.VoicemailPrefixSet || !OneCurrentCall() || F.DataItem) return;
        if (!ConnectedOrHeldByMe()) return;
        Out.Set("CallControlTransferToVoicemailAction", F.NumberRowIntl || F.DialBoxHasDigits);
    }

    // Looks for a number to invite, in the order dial box, the number the call was for, number
    // row. For example, with an empty dial box, the focus on the current calls and no such number,
    // the first two steps give false, and a dialable number row still enables the action. Unlike
    // the transfer rules it sets the action in every case, so it overrules a menu that enabled it.
    void Conference() {
        bool enabled = false;
        const bool talkingOrHeld = F.Status == ICDAC_STATUS_CONNECTED || F.Status == ICDAC_STATUS_HELD;
        if (OneCurrentCall() && talkingOrHeld && !F.DataItem) {
            if (F.DialBoxHasDigits)
                enabled = true;
            else if (F.FocusOnCurrentCallsOrDialBox)
                enabled = F.HasCallForExt;
            if (!enabled) enabled = F.NumberRowDialable;
        }
        Out.Set("CallControlStartConferenceAction", enabled);
    }

    // A call can be muted only while it is connected and is not a conference party. With a linked
    // call two more cases are ruled out: the link is a conference party and this call is not the
    // controller, or the link is itself the controller and is on hold.
    bool MuteAllowed() const {
        return !F.DataItem && !F.HeldByOperator && Connected() && !F.ConferenceParty &&
               !(F.HasLink && F.LinkConferenceParty && !F.ConferenceController) &&
               !(F.HasLink && F.LinkIsController && F.LinkStatus == ICDAC_STATUS_HELD);
    }
    // Taking a held call back: the operator's own held conference, or any call while no other is active,
    // except a lone call whose hold came without data (the far end holds it).
    bool RetrieveAllowed() const {
        if (F.ConferenceController && F.HeldByOperator) return true;
        if (F.OtherCallActive) return false;
        return !(F.HeldWithoutData && !F.HasLink && !F.ConferenceController);
    }
    // A muted call is one the operator holds, so this stands for both "muted now" and "may be
    // un-muted". ByStatus() uses it to enable the action on a held call, and Mute() to choose the
    // caption.
    bool MuteChecked() const { return F.HeldByOperator && (F.ConferenceController || !F.OtherCallActive); }

    // Mostly switches actions on, relying on Reset() for the off state. An unlisted status changes
    // nothing, so its actions keep what the earlier layers gave them.
    void ByStatus(bool pageVisible) {
        switch (F.Status) {
        case ICDAC_STATUS_ALERTING:
            // The call type splits the alerting case: type 2 can be cleared, type 1 can be
            // answered. Answering while another call is active is offered only when this is the
            // extension's sole call.
            Out.Set("CallControlClearAction", F.CallType == 2);
            if (F.CallType == 1) {
                Out.Set("CallControlAnswerAction", F.ExtensionCalls == 1 || !F.OtherCallActive);
                Out.Set("ActiveCallsHoldAnswerAction", F.CallToHoldOnAnswer);
            }
            // Completing a transfer needs one half of the pair on hold and the other alerting or
            // connected. This is the half that alerts; the connected and held cases below cover
            // the other combinations.
            if (F.HasLink && F.LinkStatus == ICDAC_STATUS_HELD && !F.ConferenceCall)
                Out.Set("CallControlTransferAction", true);
            break;
        case ICDAC_STATUS_CONNECTED:
            Out.Set("JoinCallsAction", F.ExtensionCalls > 1);
            if (F.AllowCampon && Visible("CallControlCamponAction")) Out.Set("CallControlCamponAction", true);
            Out.Set("MuteAction", MuteAllowed());
            if (OneCurrentCall()) Out.Set("CallControlPageAction", pageVisible);
            // An ordinary conference party cannot clear the call, but the controller can. A call
            // outside a conference passes on the first test.
            Out.Set("CallControlClearAction", !F.ConferenceParty || F.ConferenceController);
            if (F.HasLink && F.LinkStatus == ICDAC_STATUS_HELD && !F.ConferenceCall)
                Out.Set("CallControlToggleAction", true);
            // A consultation pair completes as a transfer, or joins the conference it belongs to.
            if (F.HasLink) {
                // Transfer and conference exclude each other here. A pair that can join a
                // conference gets only the conference action, and a call already in a conference
                // that cannot join gets neither.
                if (F.CanJoinConference)
                    Out.Set("CallControlConferenceAction", true);
                else if (!F.ConferenceCall)
                    Out.Set("CallControlTransferAction", true);
            }
            break;
        case ICDAC_STATUS_HELD:
            Out.Set("JoinCallsAction", F.ExtensionCalls > 1);
            // Camp-on needs more than a held status: the hold must be the operator's own. For a
            // call held by the far end the action is set to disabled.
            if (F.AllowCampon && Visible("CallControlCamponAction"))
                Out.Set("CallControlCamponAction", F.HeldByOperator);
            Out.Set("MuteAction", MuteChecked());
            if (OneCurrentCall() && F.HeldByOperator) Out.Set("CallControlPageAction", pageVisible);
            if (F.HasLink && F.LinkStatus == ICDAC_STATUS_CONNECTED && !F.ConferenceCall)
                Out.Set("CallControlToggleAction", true);
            // On a held call the answer action serves to take the call back, so its rule is about
            // retrieving and not about ringing.
            Out.Set("CallControlAnswerAction", RetrieveAllowed());
            if (F.HasLink &&
                (F.LinkStatus == ICDAC_STATUS_ALERTING || F.LinkStatus == ICDAC_STATUS_CONNECTED) &&
                !F.ConferenceCall)
                Out.Set("CallControlTransferAction", true);
            break;
        case ICDAC_STATUS_ORIGINATED:
        case ICDAC_STATUS_PROCEEDING:
        case ICDAC_STATUS_DIALING:
            Out.Set("CallControlClearAction", true);
            break;
        case ICDAC_STATUS_FAILED:
            // Here the link's camp-on mark counts and not the call's own, because the failed call
            // is the one in hand and the mark sits on its partner.
            if (F.LinkAllowCampon) {
                Out.Set("CallControlCamponAction", Visible("CallControlCamponAction"));
                Out.Set("CallControlPageAction", pageVisible);
            }
            Out.Set("CallControlClearAction", true);
            break;
        default:
            break;
        }
    }

    void Park() {
        const bool talkingOrHeld = F.Status == ICDAC_STATUS_CONNECTED || F.Status == ICDAC_STATUS_HELD;
        if (!talkingOrHeld || !OneCurrentCall()) return;
        const bool personal = F.HasContact && F.ContactInternal;
        // With the focus on an occupied park device both park actions keep their earlier state,
        // since a call cannot be parked there. Elsewhere a call held by the far end fails
        // ConnectedOrHeldByMe() and gets them disabled, although the serial call action below may
        // still be enabled for it.
        if (!F.FocusOnOccupiedParkDevice) {
            const bool park = Visible("CallControlParkAction") && ConnectedOrHeldByMe();
            Out.Set("CallControlParkAction", park);
            Out.Set("CallControlParkWithNotesAction", Visible("CallControlParkWithNotesAction") && park);
        }
        // Personal park goes to the chosen contact, which therefore has to be an internal one. It
        // does not depend on the focused park device.
        Out.Set("PersonalCallParkAction", personal);
        Out.Set("CallControlPersonalParkWithNotesAction",
                Visible("CallControlParkWithNotesAction") && personal);
        Out.Set("SerialCallAction", Visible("SerialCallAction"));
        Out.Set("ContactsAddToSCAction", Visible("ContactsAddToSCAction"));
    }

    void Mute() {
        TActionState& mute = Out.Actions["MuteAction"];
        // On a connected call MuteAllowed() demands that the operator does not hold it, so
        // MuteChecked() is false and the caption reads "Mute". On a call the operator holds the
        // action is enabled by MuteChecked() itself, so it comes out checked and reads "Un-Mute".
        const bool checked = mute.Enabled && MuteChecked();
        mute.Checked = checked;
        mute.Caption = checked ? QStringLiteral("Un-Mute") : QStringLiteral("Mute");
    }

    void ReEstablish() {
        // For a serial call both actions are always decided here, so a menu cannot keep them
        // enabled. For other calls the rule only ever enables re-establish and otherwise leaves it
        // alone.
        if (F.SerialCall) {
            Out.Set("CallControlReEstablishAction", F.ShowsRevertReason && !F.SerialCompletionSent);
            Out.Set("CallControlReEstablishIgnoreAction", F.ShowsRevertReason && !F.SerialAtLastNumber);
            return;
        }
        // Four alternative signs that there is somewhere to send the call back to. One is enough,
        // but the instigation data, a valid destination, a single current call and a connected or
        // alerting status are needed as well.
        const bool target = F.Recall || F.HasPageForGroup || F.HasCallForExt || F.HasXFerToDialledNo;
        const bool invalid = F.RevertStatus.startsWith(QStringLiteral("Invalid Destination"));
        if (target && F.HasInstigationData && !invalid && OneCurrentCall() &&
            (Connected() || F.Status == ICDAC_STATUS_ALERTING))
            Out.Set("CallControlReEstablishAction", true);
    }

    void Recording(bool withCall) {
        // Starts from riStop so that an indicator raised by a merge does not survive. It changes
        // to riStart only for a connected call that is being recorded; a linked call that is not
        // being recorded returns before its record action is decided.
        Out.Indicator = riStop;
        if (!withCall || F.DataItem || !Connected() || (F.HasLink && !F.Recording)) return;
        if (F.Recording) {
            Out.Set("CallControlRecordAction", false);
            Out.Indicator = riStart;
        } else {
            Out.Set("CallControlRecordAction", F.CanRecordCalls);
        }
    }

    const TToolButtonFacts& F;
    TActionStates& Out;
};

} // namespace

// Builds the submenu for a call that was taken back. Every result starts hidden with its actions
// disabled, so the early return for a missing number gives a complete answer that clears what an
// earlier call showed.
TActionStates GP_ComputeRetrievedCallOptions(const TRetrievedCallFacts& facts) {
    TActionStates states;
    states.SetVisible(kRetrievedCallOptionsItem, false);
    for (const char* name :
         {"CallControlTransferToVoicemailAction", "ContactsViewAltNosPresenceAction",
          "ContactsViewAlternateNumbersAction", "CallControlConsultAction", "StatusMessagesAction",
          "StatusPresenceAction", "BlindTransferAction", "StatusCallsAction"})
        states.Set(name, false);
    // The number the call was for takes precedence over the transfer number. With an empty
    // CallForExt, an XFerToDisplayNo of 2345 and no contact label, the caption becomes "Retrieved
    // Call Options - 2345"; with a label, the label replaces the number.
    const QString number = !facts.CallForExt.isEmpty() ? facts.CallForExt : facts.XFerToDisplayNo;
    if (number.isEmpty()) return states;
    // A number the directory does not know may still be called or sent on from the one call in hand.
    if (facts.ContactLabel.isEmpty() && facts.OneCallConnectedOrHeldByMe && !facts.DataItem) {
        states.Set("CallControlConsultAction", true);
        states.Set("BlindTransferAction", true);
        if (facts.VoicemailPrefixSet && facts.SummaryHasNoUR)
            states.Set("CallControlTransferToVoicemailAction", true);
    }
    TActionState& item = states.Actions[QString::fromLatin1(kRetrievedCallOptionsItem)];
    item.Visible = true;
    item.Enabled = true;
    item.Caption = QStringLiteral("Retrieved Call Options - ") +
                   (facts.ContactLabel.isEmpty() ? number : facts.ContactLabel);
    return states;
}

// Fills only the fields taken from the call. The contact label, the voicemail prefix and
// SummaryHasNoUR remain for the caller, and a null call leaves all the facts untouched.
void GP_FillRetrievedCallFacts(const TLocalCall* call, int32_t currentCallRows, TRetrievedCallFacts& facts) {
    if (!call) return;
    facts.CallForExt = call->CallForExt;
    facts.XFerToDisplayNo = call->TransferToDisplayExt;
    facts.OneCallConnectedOrHeldByMe =
        currentCallRows == 1 && (call->Status() == ICDAC_STATUS_CONNECTED || call->IsHeldByOperator());
    facts.DataItem = call->Instance == kDataInstance;
}

namespace {

// The held-call menu: re-establish and retrieve of a service-queue call, the transfers to a park device.
class THeldMenuRules {
public:
    THeldMenuRules(const TCallsInProgressFacts& facts, TActionStates& out) : F(facts), Out(out) {}

    void Run() {
        // Deciding all of these at the start lets the steps below name only the enabling cases,
        // and Retrieve() depends on it because it reads one of them back.
        for (const char* name :
             {"CallControlRetrieveAction", "CallControlReEstablishAction",
              "CallControlReEstablishIgnoreAction", "HoldDetailsAction", "ViewPageResponseAction",
              "ConsultTransferToParkAction", "BlindTransferToParkAction"})
            Out.Set(name, false);
        ListClear(false);
        if (F.HeldSelected) HeldCall();
        Retrieve();
        // A call is transferred only to a free park device (a busy one refuses it).
        if (F.ParkSelected && F.CurrentStandalone && F.ParkFreeInService) {
            Out.Set("ConsultTransferToParkAction", Visible("ConsultTransferToParkAction"));
            Out.Set("BlindTransferToParkAction", Visible("BlindTransferToParkAction"));
        }
        Out.Set("HoldDetailsAction", F.HeldSelected && Visible("HoldDetailsAction"));
    }

private:
    bool Visible(const char* name) const { return F.Visible.contains(QString::fromLatin1(name)); }
    bool SerialCall() const { return F.HeldReason == QLatin1String("Serial Call"); }
    // The list's own clear item: shown and usable together.
    void ListClear(bool shown) {
        Out.SetVisible("CallsInProgressClear", shown);
        Out.Set("CallsInProgressClear", shown);
    }
    // The owner is this operator, or an owner who is not ready may have the call taken over.
    bool MayTakeOver(bool extra) const { return F.HeldOwnedByMe || (!F.OwnerReadyColleague && extra); }

    void HeldCall() {
        // The list's own clear shows only where the list is worked on, and only for a data item.
        const bool inPlace = F.FocusInHoldPanel || (F.CurrentCallRows == 0 && !F.FocusInParkPanel);
        if (inPlace) {
            ListClear(F.HeldDataItem);
            Out.Set("CallControlClearAction", F.HeldDataItem);
        }
        if (F.HeldRecall && F.HeldOwnedByMe && F.HeldHasXFerOrPageGroup && F.HeldEventCause != 15 &&
            F.HeldReason != QLatin1String("Held") && inPlace)
            Out.Set("CallControlReEstablishAction", true);
        // A serial call stopped at a presence check was recalled to the operator by the console itself.
        if ((F.HeldRecall || F.SerialPresenceCheckPending) && SerialCall()) {
            // Comes after the general recall rule and so has the last word for serial calls. A
            // pending presence check is enough by itself. Otherwise, if another operator owns the
            // call, it is enabled only while that owner is not ready and the series is not on its
            // last entry; the operator's own call may be on the last entry.
            Out.Set("CallControlReEstablishAction",
                    F.SerialPresenceCheckPending ||
                        (F.HeldEventCause != 15 && F.HeldShowsRevertReason && !F.SerialCompleted &&
                         MayTakeOver(!F.SerialOnLastEntry)));
            Out.Set("CallControlReEstablishIgnoreAction",
                    F.HeldShowsRevertReason && !F.SerialOnLastEntry && MayTakeOver(F.HeldEventCause != 41));
        }
        // The page response is viewed for the call of the list in focus: here the held call's.
        Out.Set("ViewPageResponseAction", Visible("ViewPageResponseAction") && F.FocusOnCallProgress &&
                                              !F.UnseenPageReply.isEmpty() && !CallReply(F.UnseenPageReply));
    }

    void Retrieve() {
        // Without a free line nothing can be retrieved, and the action stays at the false that
        // Run() set.
        if (!F.LineFree) return;
        if (F.HeldSelected && !F.FocusInParkPanel) {
            bool retrieve = F.Ready;
            // Another operator's serial call is taken over only once it has come back and its owner is away.
            if (SerialCall() && !(F.HeldShowsRevertReason && !F.OwnerReadyColleague)) retrieve = false;
            Out.Set("CallControlRetrieveAction", retrieve);
        }
        // The held call comes first, and a selected park device is considered only when the held
        // call did not enable the action. Both share one action, so without this test the park
        // device could switch off a valid retrieve of the held call.
        if (!Out.Enabled(QStringLiteral("CallControlRetrieveAction")) && F.ParkSelected && F.FocusOnParkList)
            Out.Set("CallControlRetrieveAction", F.Ready && F.ParkCanRetrieve);
    }

    const TCallsInProgressFacts& F;
    TActionStates& Out;
};

} // namespace

TActionStates GP_ComputeCallsInProgressMenuStates(const TCallsInProgressFacts& facts) {
    TActionStates states;
    // While closing, the result has no entries at all. That differs from "all disabled": merging
    // it changes nothing.
    if (!facts.Closing) THeldMenuRules(facts, states).Run();
    return states;
}

std::span<const char* const> GP_CallsInProgressVisibilityActions() {
    return kCallsInProgressVisibilityActions;
}

// HeldSelected is written even for a null call, which makes null the way to report that nothing is
// selected. The other fields then keep the caller's values.
void GP_FillHeldCallFacts(const TServiceQCall* call, TCallsInProgressFacts& facts) {
    facts.HeldSelected = call != nullptr;
    if (!call) return;
    facts.HeldDataItem = call->Instance == kDataInstance;
    facts.HeldRecall = call->Cause() == kRecallData;
    facts.HeldOwnedByMe = !call->IsOtherOperatorsCall();
    facts.HeldHasXFerOrPageGroup = !call->TransferToDialledNumber.isEmpty() || !call->PageForGroup.isEmpty();
    facts.HeldEventCause = call->Cause();
    facts.HeldReason = call->CallReason;
    facts.HeldShowsRevertReason = !call->RevertReason.isEmpty();
    facts.UnseenPageReply = call->PageResponse->HasResponse() ? call->PageResponse->ReplyType : QString();
    // The cast gives null both when there is no serial call and when the object is of another
    // type. The three serial facts then stay as given. A pending presence check counts only if the
    // serial call still has entries.
    if (const auto* serial = dynamic_cast<const TSerialCall*>(call->SerialCall.get())) {
        facts.SerialPresenceCheckPending = serial->PresenceCheckPending && serial->Count() > 0;
        facts.SerialCompleted = serial->Completed;
        facts.SerialOnLastEntry = serial->AtLast;
    }
}

// Pairs each answer action with a hold-and-answer twin. The plain one needs no current call, the
// twin a standalone current call. With a ready operator, no current call and waiting queues,
// QueuedCallsAnswerNextAction is enabled; once a standalone call is in hand, its twin takes over.
TActionStates GP_ComputeQueueCallMenuStates(const TQueueCallMenuFacts& facts) {
    TActionStates states;
    if (facts.Closing) return states;
    const bool ready = facts.Ready && facts.AllQueuesHasCalls;
    states.Set("QueuedCallsAnswerNextAction", ready && facts.CurrentCallRows == 0);
    states.Set("QueuedCallsHoldAnswerNextAction", ready && facts.CurrentStandalone);
    // A call the queue delivers by force comes to the operator by itself: it is never picked.
    const bool pick = facts.QueuedSelected && facts.Ready && !facts.QueuedForcedDelivery;
    states.Set("QueuedCallsHoldAnswerAction", pick && facts.CurrentStandalone);
    states.Set("QueueCallsAnswerAction", pick && facts.CurrentCallRows == 0);
    return states;
}

std::span<const char* const> GP_ToolButtonVisibilityActions() {
    return kVisibilityActions;
}

// Looks the name up without creating an entry, and an unknown name reads as disabled.
bool TActionStates::Enabled(const QString& name) const {
    const auto found = Actions.find(name);
    return found != Actions.end() && found->second.Enabled;
}

// Marks the enabled state as decided, so that Merge() lets it replace an earlier one even when the
// new value is false.
void TActionStates::Set(const char* name, bool enabled) {
    TActionState& state = Actions[QString::fromLatin1(name)];
    state.Enabled = enabled;
    state.EnabledDecided = true;
}

// Changes visibility alone and, unlike ShowOnly(), leaves any decision about the enabled state
// standing.
void TActionStates::SetVisible(const char* name, bool visible) {
    Actions[QString::fromLatin1(name)].Visible = visible;
}

// Gives an opinion on visibility only. It also withdraws an earlier Set() on the same name, so
// where both are wanted Set() has to come afterwards, as TDirectoryMenuRules::Run() does with its
// reset.
void TActionStates::ShowOnly(const char* name, bool visible) {
    TActionState& state = Actions[QString::fromLatin1(name)];
    state.Visible = visible;
    state.EnabledDecided = false;
}

// Lays another result over this one. The other's enabled state is taken if it was decided there or
// if the name is new here. Say this map has an action set to true: merging a Set() to false
// disables it, while merging a ShowOnly() leaves it enabled and changes at most its visibility.
void TActionStates::Merge(const TActionStates& other) {
    for (const auto& [name, state] : other.Actions) {
        const auto [entry, added] = Actions.try_emplace(name);
        TActionState& mine = entry->second;
        if (added || state.EnabledDecided) {
            mine.Enabled = state.Enabled;
            mine.EnabledDecided = state.EnabledDecided;
        }
        if (state.Checked) mine.Checked = state.Checked;
        // An empty caption means no opinion, so a merge can replace a caption but not clear it.
        if (!state.Caption.isEmpty()) mine.Caption = state.Caption;
        if (state.Visible) mine.Visible = state.Visible;
    }
    // A merge can raise the indicator but not lower it. TStateRules lowers it through Recording(),
    // which runs on each path after the merges.
    if (other.Indicator == riStart) Indicator = riStart;
}

TActionStates GP_ComputeToolButtonStates(const TToolButtonFacts& facts, const TActionStates& menus) {
    TActionStates states;
    TStateRules(facts, states).Run(menus);
    return states;
}

// Reads the preferences and the presence service, either of which may be absent. Missing
// preferences count as no voicemail prefix, and a missing service leaves the presence facts as the
// caller had them.
void GP_FillOperatorFacts(TToolButtonFacts& facts) {
    facts.VoicemailPrefixSet = G_DBUserPreferences && !G_DBUserPreferences->VoicemailPrefix.isEmpty();
    // The session's presence start answers while the session runs; without it there is no presence.
    IPresenceStartup* presence = GP_FindService<IPresenceStartup>();
    if (!presence) return;
    facts.Presence.PresenceAvailable = presence->IsPresenceAvailable();
    // The status window's presence page serves the remote presence services; a unified-communications
    // status counts only where the contact has one.
    facts.Presence.RemoteSourceAllowed =
        presence->IsSourceAllowed(dtXMPPonSite) || presence->IsSourceAllowed(dtHalcot);
}

// Copies what the tool button rules need from the call, its link and its extension. With a null
// call only CallSelected changes. Facts about focus, lists, contact and login do not come from
// here and must be filled by the caller.
void GP_FillCallFacts(const TLocalCall* call, const TExtensionDetails* extension, TToolButtonFacts& facts) {
    facts.CallSelected = call != nullptr;
    if (!call) return;
    facts.Status = call->Status();
    facts.CallType = call->CallType();
    facts.DataItem = call->Instance == kDataInstance;
    facts.HeldByOperator = call->IsHeldByOperator();
    facts.Standalone = call->IsStandaloneCall();
    facts.ConferenceCall = call->IsConferenceCall();
    facts.CanJoinConference = call->CanJoinConference();
    facts.ConferenceParty = call->InConference();
    facts.ConferenceController = call->KeyConference;
    facts.AllowCampon = call->Marks.AllowCampon;
    facts.HeldWithoutData = call->CauseNone;
    facts.Recording = call->Recording;
    facts.RemoteHasNumber = !call->GetRemotePartyInfo()->Number.isEmpty();
    facts.HasCallForEMail = !call->CallForEMail.trimmed().isEmpty();
    facts.HasCallForExt = !call->CallForExt.isEmpty();
    facts.HasTransferDisplayNo = !call->TransferToDisplayExt.isEmpty();
    facts.PageResponsePending = call->PageResponse->HasResponse();
    facts.Recall = call->Cause() == kRecallData;
    facts.HasPageForGroup = !call->PageForGroup.isEmpty();
    facts.HasXFerToDialledNo = !call->TransferToDialledNumber.isEmpty();
    facts.HasInstigationData = !call->InstigationData.isEmpty();
    facts.RevertStatus = call->RevertStatus;
    facts.SerialCall = call->CallReason == QLatin1String("Serial Call");
    facts.ShowsRevertReason = !call->RevertReason.isEmpty();
    // The link fields are written only when there is a link, and HasLink is never set back to
    // false. Reusing facts from an earlier call would therefore keep its link.
    if (const TCustomCallObject* link = call->LinkedCall()) {
        facts.HasLink = true;
        facts.LinkStatus = link->Status();
        facts.LinkAllowCampon = link->Marks.AllowCampon;
        facts.LinkConferenceParty = link->InConference();
        facts.LinkIsController = link->KeyConference;
    }
    if (!extension) return;
    facts.ExtensionCalls = extension->Calls.Count();
    for (int32_t i = 0; i < extension->Calls.Count(); ++i) {
        const TLocalCall* other = extension->Calls.Items(i);
        const int32_t status = other->Status();
        // kActiveCallStates is a bit mask with one bit per status: for status 3 it is shifted
        // right by three and the lowest bit tested. The range check has to come first, because
        // shifting by a negative count is undefined. The call itself is skipped, so the fact is
        // about other calls only.
        if (other != call && status >= 0 && status <= 15 && (kActiveCallStates >> status) & 1)
            facts.OtherCallActive = true;
    }
    // The const_cast only satisfies the method's parameter type. The returned call is compared
    // with null and not kept.
    facts.CallToHoldOnAnswer = extension->GetCallToHoldOnAnswer(const_cast<TLocalCall*>(call)) != nullptr;
}

namespace {

bool DirectoryVisible(const TToolButtonFacts& facts, const char* name) {
    return facts.Visible.contains(QString::fromLatin1(name));
}

// The group actions stand only on a personal group's tab; deleting another user's group needs the right
// and the publisher, which holds the groups.
void GroupTabStates(const TDirectoryFacts& d, bool detailsVisible, TActionStates& out) {
    // The menu item and the action behind it are treated separately. On another user's group tab,
    // with the right to delete but no publisher connection, the item is shown while its action is
    // disabled.
    const bool groupTab = !d.MainTabActive;
    out.Set("PersonalDirGroupDetailsAction", groupTab && detailsVisible);
    const bool deleteShown = groupTab && d.MayDeleteGroups && d.TabGroupOfOtherUser;
    out.ShowOnly("DeletePDGMenuItem", deleteShown);
    out.Set("DeletePersonalDirGroupAction", deleteShown && d.ConnectedToPublisher);
}

// Sharing with oneself alone is no sharing.
bool SharingAllowed(const TDirectoryFacts& d) {
    // A list holding only the own reference gives false, and a list with one other user may pass.
    // Two or more entries pass this test even if one is the operator, and an empty list fails.
    // More than one open tab and the sharing right are needed in each case.
    if (d.SharedWith.size() == 1)
        return d.SharedWith.front() != d.OwnReference && d.OpenTabs > 1 && d.MayShareGroups;
    return d.SharedWith.size() > 1 && d.OpenTabs > 1 && d.MayShareGroups;
}

} // namespace

// Used by TStateRules::Run() as a layer below the selected call's rules. While the directory is
// closing it returns no entries, so the merge there has no effect.
TActionStates GP_ComputeDirectoryContactActionStates(const TToolButtonFacts& facts) {
    TActionStates states;
    if (facts.Directory.Closing) return states;
    // Voicemail transfer from the directory needs exactly one current call, connected or held by
    // this operator. A call held by the far end does not qualify.
    const bool callInHand = facts.CallSelected && facts.CurrentCallRows == 1 && !facts.DataItem &&
                            (facts.Status == ICDAC_STATUS_CONNECTED || facts.HeldByOperator);
    states.Set("DirectoryTransferToVoicemailAction",
               facts.HasNumberRow && callInHand && facts.NumberRowIntl && facts.VoicemailPrefixSet);
    const bool contact = facts.HasContact;
    states.Set("DirectoryContactsPropertiesAction", contact);
    states.Set("DirectoryContactsNotesAction", contact);
    states.Set("DirectorySendEMailAction", contact && facts.ContactHasEMail);
    GroupTabStates(facts.Directory, DirectoryVisible(facts, "PersonalDirGroupDetailsAction"), states);
    states.Set("PDGSharingAction", SharingAllowed(facts.Directory));
    states.Set("DirectoryViewAlternateNumbersAction",
               DirectoryVisible(facts, "DirectoryViewAlternateNumbersAction") && contact &&
                   facts.ContactAlternates != 0);
    states.Set("DirectoryViewAltNosPresenceAction",
               contact && (facts.ContactHasNumbers || facts.ContactAlternates != 0));
    states.Set("DirectorySendSMSAction", DirectoryVisible(facts, "SendSMSAction") && contact);
    states.Set("DirectoryLateralSearchAction", contact && facts.Directory.LateralSearch);
    // Closing was already ruled out above, hence the fixed false. The presence part uses
    // ShowOnly() for most shared actions, so this merge leaves an enabled state decided earlier
    // alone.
    states.Merge(GP_ComputePresenceActionStates(facts.Presence, false));
    return states;
}

TActionStates GP_ComputePresenceActionStates(const TPresenceFacts& facts, bool closing) {
    TActionStates states;
    if (closing) return states;
    // Without presence the shared actions are only hidden and their enabled state is left to the
    // menus. The directory's own message action belongs to this rule set, so it is hidden and
    // disabled.
    if (!facts.PresenceAvailable) {
        for (const char* name : {"viewCalenderAction", "StatusCalendarAction", "StatusPresenceAction",
                                 "sendInstantMessageAction"})
            states.ShowOnly(name, false);
        states.SetVisible("DirectorySendInstantMessageAction", false);
        states.Set("DirectorySendInstantMessageAction", false);
        return states;
    }
    states.SetVisible("viewCalenderAction", facts.CalendarUsable);
    states.Set("viewCalenderAction", facts.CalendarUsable);
    states.ShowOnly("StatusCalendarAction", facts.CalendarUsable);
    states.ShowOnly("StatusPresenceAction",
                    facts.RemoteSourceAllowed || facts.IMUsable || facts.OtherSourceUsable);
    states.ShowOnly("sendInstantMessageAction", facts.IMUsable);
    states.SetVisible("DirectorySendInstantMessageAction", facts.IMUsable);
    // Visible and enabled differ on purpose: the action shows whenever messaging is usable, but it
    // can be triggered only at availability 2.
    states.Set("DirectorySendInstantMessageAction", facts.IMUsable && facts.IMAvailability == 2);
    return states;
}

// Works in stages, each returning once the facts rule out the rest. The transfer, consult and
// blind transfer actions are switched off first, so an early return leaves them disabled.
TActionStates GP_ComputeSpeedDialMenuStates(const TSpeedDialMenuFacts& facts) {
    TActionStates states;
    const bool add = facts.SpeedDialFeature && facts.ConnectedToPublisher;
    states.Set("AddSpeedAction", add);
    const bool amend = facts.CanAmend && facts.EntrySelected;
    states.Set("EditSpeedDialAction", add && amend);
    states.Set("DeleteSpeedDialAction", add && amend);
    states.Set("CallControlCallAction", amend && facts.CurrentCallRows == 0);
    for (const char* name : {"CallControlConsultAction", "BlindTransferAction", "CallControlTransferAction"})
        states.Set(name, false);
    states.SetVisible("SendSMSAction", facts.LoggedIn);
    states.Set("SendSMSAction", facts.LoggedIn && facts.EntrySelected);
    if (!facts.EntrySelected || !facts.CallSelected) return states;
    // A call without a link can start a consultation or a blind transfer to the entry. A linked
    // call skips this and can only have its consultation completed below.
    if (!facts.HasLink) {
        if (facts.Status == ICDAC_STATUS_CONNECTED || facts.HeldByOperator) {
            states.Set("CallControlConsultAction", facts.EntryDialable);
            states.Set("BlindTransferAction", facts.EntryDialable);
        }
        return states;
    }
    const auto ringingOrTalking = [](int32_t status) {
        return status == ICDAC_STATUS_ALERTING || status == ICDAC_STATUS_CONNECTED;
    };
    if (!ringingOrTalking(facts.Status) && !ringingOrTalking(facts.LinkStatus)) return states;
    // The entry completes the consultation when it names the party of the pair that is not held.
    const QString target = ReturnNumericOnlyString(facts.EntryNumber.trimmed());
    // An empty target has to stop here: compared with a remote party that has no number, it would
    // match and enable the transfer.
    if (target.isEmpty()) return states;
    // Only the party opposite the held half is compared. With the selected call held and the
    // linked call connected to 2345, an entry for 2345 enables the transfer, while an entry for
    // the held party's number does not.
    if ((facts.Status == ICDAC_STATUS_HELD && facts.LinkRemoteNumber == target) ||
        (facts.LinkStatus == ICDAC_STATUS_HELD && facts.RemoteNumber == target))
        states.Set("CallControlTransferAction", true);
    return states;
}

// The entry and the call are independent, and either may be null. The flags EntrySelected and
// CallSelected tell the rules whether the fields that go with them were filled.
void GP_FillSpeedDialFacts(const TSpeedDial* entry, const TLocalCall* call, TSpeedDialMenuFacts& facts) {
    facts.EntrySelected = entry != nullptr;
    if (entry) {
        facts.EntryDialable = entry->Dialable();
        facts.EntryNumber = entry->Number();
    }
    facts.CallSelected = call != nullptr;
    if (!call) return;
    facts.Status = call->Status();
    facts.HeldByOperator = call->IsHeldByOperator();
    facts.RemoteNumber = call->GetRemotePartyInfo()->Number;
    if (const TCustomCallObject* link = call->LinkedCall()) {
        facts.HasLink = true;
        facts.LinkStatus = link->Status();
        facts.LinkRemoteNumber = link->GetRemotePartyInfo()->Number;
    }
}

namespace {

// The names TDirectoryMenuRules looks up in its F.Visible. A new Visible() test in that class
// needs its name here too.
constexpr const char* kDirectoryMenuVisibilityActions[] = {
    "PersonalDirGroupDetailsAction", "StatusMessagesAction", "viewCalenderAction",
    "sendInstantMessageAction",      "StatusPresenceAction", "ContactsViewAlternateNumbersAction",
};

class TDirectoryMenuRules {
public:
    TDirectoryMenuRules(const TDirectoryMenuFacts& facts, TActionStates& out) : F(facts), Out(out) {}

    // Visibility comes first and the reset of enabled states second, because ShowOnly() would
    // withdraw a decision already made by Set(). The call's facts are applied next and the
    // contact's last, so a chosen contact has the final say on properties and notes.
    void Run() {
        Out.ShowOnly("mnuSendSMS", true);
        FDeviceVisible = F.DeviceFeatureRight && (F.NumberType == 1 || F.HasInternalRow);
        Out.ShowOnly("StatusDeviceAction", FDeviceVisible);
        Out.ShowOnly("PersonalCallParkPopupMenuItem",
                     F.HasContact && F.ParkDevicesShown && F.ContactInternal);
        Out.ShowOnly("ContactsAddContactAction", F.MayAddContacts);
        GroupPart();
        Reset();
        if (F.SerialPresenceWindowShowing) {
            HoldBackForSerialCall(Out);
            return;
        }
        Properties(F.DirectoryListShown && F.HasContact);
        // The caller's properties replace those of the directory list, but ContactPart() sets them
        // again when there is a contact. For e-mail the contact's address comes first, and the
        // address of the call is only a fallback.
        if (F.CallSelected) {
            Out.Set("ContactsPropertiesAction", F.RemoteHasNumber);
            if (!Out.Enabled(QStringLiteral("ContactsSendEMailAction")))
                Out.Set("ContactsSendEMailAction", F.HasCallForEMail);
        }
        if (F.HasContact) ContactPart();
    }

private:
    bool Visible(const char* name) const { return F.Visible.contains(QString::fromLatin1(name)); }
    void Properties(bool enabled) {
        Out.Set("ContactsPropertiesAction", enabled);
        Out.Set("ContactsNotesAction", enabled);
    }

    // Logged out, the group actions are disabled and the new group tab is hidden. Logged in, the
    // state of the tab is left open, and the sharing item follows the same rule as the sharing
    // action in the directory.
    void GroupPart() {
        if (!F.LoggedIn) {
            for (const char* name : {"PersonalDirGroupDetailsAction", "NewPersonalDirGroupAction",
                                     "DeletePersonalDirGroupAction"})
                Out.Set(name, false);
            Out.ShowOnly("NewPDGTabSheet", false);
            return;
        }
        Out.ShowOnly("PDGSharingMenuItem", SharingAllowed(F.Directory));
        GroupTabStates(F.Directory, Visible("PersonalDirGroupDetailsAction"), Out);
    }

    // Sets the off state that the later parts rely on when they only switch actions on. Adding a
    // contact is decided here for good, as it depends on the operator and the publisher and not on
    // the chosen contact.
    void Reset() {
        for (const char* name :
             {"CallControlCallAction", "CallControlConsultAction", "BlindTransferAction",
              "ContactsPropertiesAction", "ContactsNotesAction", "CallControlTransferAction",
              "CallControlBLFAnswerAction", "BLFClearAction", "ContactsDeleteContactAction",
              "ContactsViewAltNosPresenceAction", "ContactsViewAlternateNumbersAction", "StatusDeviceAction",
              "StatusCallsAction", "StatusMessagesAction", "StatusPresenceAction", "sendInstantMessageAction",
              "viewCalenderAction", "StatusCalendarAction"})
            Out.Set(name, false);
        Out.Set("ContactsAddContactAction", F.LoggedIn && F.ConnectedToPublisher && F.MayAddContacts);
        Out.Set("ContactsSendEMailAction", F.HasContact && F.ContactHasEMail);
    }

    void ContactPart() {
        if (F.IMStatusCode != 0)
            Out.Set("sendInstantMessageAction", Visible("sendInstantMessageAction") && F.IMStatusCode == 2);
        if (Visible("viewCalenderAction") && F.CalendarCanSubscribe) {
            Out.Set("viewCalenderAction", true);
            Out.Set("StatusCalendarAction", true);
        }
        Properties(true);
        if (F.HasNumberRow) NumberRowPart();
        Out.Set("ContactsViewAltNosPresenceAction", F.ContactHasNumbers || F.ContactAlternates != 0);
        Out.Set("ContactsViewAlternateNumbersAction",
                Visible("ContactsViewAlternateNumbersAction") && F.ContactAlternates != 0);
        if (Visible("StatusPresenceAction") && F.PresenceDriverActive) Out.Set("StatusPresenceAction", true);
        // With no current calls the number can be called or a ringing one picked up. With current
        // calls but none selected, both groups stay disabled, since it is unclear which call an
        // action would apply to.
        if (F.CurrentCalls.empty()) {
            Out.Set("CallControlCallAction", F.HasNumberRow && F.NumberDialable);
            if (F.SnapshotCallState == 3) Out.Set("CallControlBLFAnswerAction", true);
        } else if (F.CallSelected) {
            CallPart();
        }
    }

    // The number's busy lamp and device features, else its contact's internal row's.
    void NumberRowPart() {
        bool messages = Visible("StatusMessagesAction") && F.NumberHasBLF;
        if (!messages && Visible("StatusMessagesAction")) messages = F.HasInternalRow && F.InternalRowHasBLF;
        Out.Set("StatusMessagesAction", messages);
        // Without on-demand lamps the device and call status actions keep the disabled state from
        // Reset().
        if (!F.OnDemandBLF) return;
        Out.Set("StatusDeviceAction", F.NumberDeviceCheck && FDeviceVisible);
        Out.Set("StatusCallsAction", F.NumberDeviceCheck);
        // The internal row can enable both actions even if the number's own device check failed.
        // It is skipped when it is the same row, whose check has already been applied above.
        if (F.HasInternalRow && !F.InternalRowIsNumberRow && F.InternalRowDeviceCheck) {
            Out.Set("StatusDeviceAction", FDeviceVisible);
            Out.Set("StatusCallsAction", true);
        }
    }

    void CallPart() {
        // A selected call without a link that is connected or held by the operator can only be
        // sent on, and the return skips the search below. A linked call may consult only from
        // within a conference, then goes on to the search, as does a data item.
        if (!F.DataItem) {
            const bool dialable = F.HasNumberRow && F.NumberDialable;
            if (F.HasLink) {
                Out.Set("CallControlConsultAction", dialable && F.InConference);
            } else if (F.Status == ICDAC_STATUS_CONNECTED ||
                       (F.Status == ICDAC_STATUS_HELD && F.HeldByOperator)) {
                Out.Set("CallControlConsultAction", dialable);
                Out.Set("BlindTransferAction", dialable);
                return;
            }
        }
        if (!F.HasNumberRow) return;
        // A number the operator is already calling may be cleared, or its consultation completed.
        const QString number = F.Number.trimmed();
        // The first alerting or connected call to the chosen number decides, and later ones are
        // not looked at. If that call is connected to 2345 and its link is held outside a
        // conference, both clear and transfer are enabled for the row 2345; without a held link
        // only clear is.
        for (const TDirectoryMenuCall& call : F.CurrentCalls) {
            if (call.Status != ICDAC_STATUS_ALERTING && call.Status != ICDAC_STATUS_CONNECTED) continue;
            if (call.RemoteNumber != number) continue;
            Out.Set("BLFClearAction", true);
            if (call.LinkHeld && !call.LinkInConference) Out.Set("CallControlTransferAction", true);
            return;
        }
    }

    const TDirectoryMenuFacts& F;
    TActionStates& Out;
    // Computed at the start of Run() and read again in NumberRowPart(), so that the device action
    // is not enabled while it is hidden.
    bool FDeviceVisible = false;
};

} // namespace

TActionStates GP_ComputeDirectoryMenuStates(const TDirectoryMenuFacts& facts) {
    TActionStates states;
    TDirectoryMenuRules(facts, states).Run();
    return states;
}

std::span<const char* const> GP_DirectoryMenuVisibilityActions() {
    return kDirectoryMenuVisibilityActions;
}

// Reduces a live call to the few values CallPart() compares. Being the conference controller
// counts as being in a conference, which keeps the transfer action away from such a pair. Without
// a link the two link fields keep their defaults.
TDirectoryMenuCall GP_DirectoryMenuCallOf(const TLocalCall& call) {
    TDirectoryMenuCall menuCall;
    menuCall.Status = call.Status();
    menuCall.RemoteNumber = call.GetRemotePartyInfo()->Number;
    if (const TCustomCallObject* link = call.LinkedCall()) {
        menuCall.LinkHeld = link->Status() == ICDAC_STATUS_HELD;
        menuCall.LinkInConference = link->InConference() || link->KeyConference;
    }
    return menuCall;
}
