/*
 * Works out what the call lists should do with a call and whether the operator may stop serving
 * the queues. Most functions here take their facts as arguments and return an answer, so the
 * caller gathers session state first and acts on the result afterwards. The automatic-answer
 * functions read the loaded settings directly, and without them do nothing or hand back the
 * current priority. The restricted-logout check collects facts, chooses a question and weighs the
 * answer, and its session entry point is the one place that shows a dialog.
 */
#include "call_handling/CallListRules.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/AppTimer.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelXMLConfig.h"

namespace {

// These are compared with the call's reason as exact text, case included, and are not captions. A
// reason that matches none of them falls through to the page-reply branch of the recall text.
const QString kHeld = QStringLiteral("Held");
const QString kCampon = QStringLiteral("Campon");
const QString kTransfer = QStringLiteral("Transfer");
const QString kTransferBusy = QStringLiteral("Transfer Busy");
const QString kParked = QStringLiteral("Parked");
const QString kSerialCall = QStringLiteral("Serial Call");

// The failure a transfer or serial call came back with.
QString FailureCaption(int32_t cause) {
    // A cause without its own case, such as the -1 that the facts start with, reads as no reply.
    switch (cause) {
    case 3:
        return strBUSY_CAPTION;
    case 29:
        return strFAIL_CAPTION;
    case 15:
        return strINVALID_CAPTION;
    case 39:
        return strFAC_FAILURE_CAPTION;
    case 40:
        return strCMC_FAILURE_CAPTION;
    default:
        return strNO_REPLY;
    }
}

// The order decides: a presence stop hides a completion, and both hide the cause. Causes 13 and 5
// are handled before FailureCaption, which would turn them into no reply.
QString SerialRecallState(const TRecallFacts& facts) {
    if (facts.SerialPresenceStop) return strSC_PRESENCE_CAPTION;
    if (facts.SerialCompleted) return strSC_COMPLETED_CAPTION;
    if (facts.Cause == 41 && !facts.OwnSerialCall) return strSC_ORPHAN_CALL_CAPTION;
    if (facts.Cause == 13) return strINVALID_CAPTION;
    if (facts.Cause == 5) return strCTI_FAILURE_CAPTION;
    return FailureCaption(facts.Cause);
}

QString FirstOf(const QString& a, const QString& b) {
    return a.isEmpty() ? b : a;
}

} // namespace

bool GP_ShownInQueuedCalls(bool allQueuesShown, int32_t callStatus, const QString& deliveryQueueRef,
                           const QString& serviceQueueRef) {
    // An empty service queue reference hides nothing; without that test, a call whose delivery
    // reference is also empty would vanish from the all-queues view. Calls in a status other than
    // queued stay listed even when they belong to the service queue.
    return !(allQueuesShown && callStatus == ICDAC_STATUS_QUEUED && !serviceQueueRef.isEmpty() &&
             deliveryQueueRef == serviceQueueRef);
}

bool GP_LastCallEndsPendingLogout(bool rowRemoved, int32_t rowsLeft, bool logoutPending) {
    // Asking for a removed row keeps a removal that found nothing in an already empty list from
    // ending the session.
    return rowRemoved && rowsLeft == 0 && logoutPending;
}

void GP_StartAutoAnswerWhenIdle(int32_t currentCalls, bool callsWaiting, bool logoutPending) {
    // A timer already running is left alone, so further queued calls do not start it a second
    // time.
    if (!Qelcfg || !Qelcfg->AutoAnswerCalls || !G_AppTimer || G_AppTimer->AutoAnswerTimerOn()) return;
    if (currentCalls != 0 || !callsWaiting || logoutPending) return;
    if (!G_LocalEnvironment || !G_LocalEnvironment->IsAvailable()) return;
    G_AppTimer->SetAutoAnswerTimerState(true);
}

int32_t GP_NewHeldCallRecallPriority(int32_t current) {
    return Qelcfg ? Qelcfg->AutoAnswerHoldRecallPriority : current;
}

// A "Campon" or "Serial Call" recall matches no branch, so a call at priority 4 stays at 4.
int32_t GP_RecallPriorityOf(const QString& reason, int32_t current) {
    if (!Qelcfg) return current;
    if (reason == kHeld) return Qelcfg->AutoAnswerHoldRecallPriority;
    if (reason == kParked) return Qelcfg->AutoAnswerParkRecallPriority;
    if (reason == kTransfer || reason == kTransferBusy) return Qelcfg->AutoAnswerTransferRecallPriority;
    return current;
}

TRecallText GP_HeldCallRecallText(const TRecallFacts& facts) {
    TRecallText result;
    if (!facts.Recall) return result;
    // With name resolving off, the extension takes the name's place. With it on and the name
    // empty, FirstOf falls back: a held call for extension 204 then shows 204, while a campon or
    // transfer recall shows its transfer display number.
    const QString callForName = facts.NameResolving ? facts.CallForName : facts.CallForExt;
    const QString& reason = facts.Reason;
    if (reason == kHeld) {
        result = {strHOLD_TIMEOUT, FirstOf(callForName, facts.CallForExt)};
    } else if (reason == kCampon) {
        result = {facts.UserDisplayCampon ? strCAMPON_TEXT : strCAMPON_TIMEOUT,
                  FirstOf(callForName, facts.XFerToDisplayNo)};
    } else if (reason == kTransfer || reason == kTransferBusy) {
        result = {FailureCaption(facts.Cause), FirstOf(callForName, facts.XFerToDisplayNo)};
    } else if (reason == kParked) {
        result = {strPARK_TIMEOUT, FirstOf(callForName, facts.CallForExt)};
    } else if (reason == kSerialCall) {
        // A serial call still dialling, or talking, has nothing to report yet.
        const bool running = !facts.SerialCompleted && !facts.SerialPresenceStop;
        // With neither flag set, cause 17 leaves both texts empty, while cause 3 gives the serial
        // call caption, a dash and the busy caption.
        if (running && (facts.Cause == 17 || facts.Cause == -1 || (facts.Cause == 41 && facts.OwnSerialCall)))
            return result;
        result.Text = strSERIAL_CALL_CAPTION + QStringLiteral(" - ") + SerialRecallState(facts);
        if (!facts.SerialCompleted) result.Who = facts.SerialCurrentNumber;
    } else if (!facts.PageReplyType.isEmpty()) {
        // The page's own status text stands unless one of the three listed reply types came back
        // with cause 15 or 10. Other reply types keep their status text whatever the cause.
        QString text = facts.PageStatusText;
        const QString& reply = facts.PageReplyType;
        if (reply == QLatin1String("VMAIL") || reply == QLatin1String("CAMPON") ||
            reply == QLatin1String("NOW")) {
            if (facts.Cause == 15) text = strERROR_SENDING_CALL;
            if (facts.Cause == 10) text = strPAGE_TIMEOUT_TEXT;
        }
        result = {text, FirstOf(callForName, facts.XFerToDisplayNo)};
    }
    return result;
}

TRestrictedLogoutQuestion GP_RestrictedLogoutQuestion(TRestrictedLogoutKind kind,
                                                      const TRestrictedLogoutFacts& facts) {
    TRestrictedLogoutQuestion question;
    if (!facts.HasQueues || !facts.Right) return question;
    // Asked before the unstaffed queues are looked at: without queue records from the colleagues,
    // that list cannot tell who serves what.
    if (!facts.ColleagueRecordSinceLogin && !facts.FirstColleagueName.trimmed().isEmpty()) {
        // Indexed by the kind, so the order must follow TRestrictedLogoutKind: exit, logout,
        // unavailable, server switch. The second array below depends on the same order.
        const QString* texts[] = {&strRESTRICTED_EXIT_NOEVENT_MSG, &strRESTRICTED_LOGOUT_NOEVENT_MSG,
                                  &strRESTRICTED_UNAVAILABLE_NOEVENT_MSG,
                                  &strRESTRICTED_SERVERSWAP_NOEVENT_MSG};
        question.Form = TRestrictedLogoutQuestion::AskYesNo;
        question.Text = *texts[kind];
        return question;
    }
    if (facts.UnstaffedQueues.isEmpty()) return question;
    const QString* texts[] = {&strRESTRICTED_EXIT_MSG, &strRESTRICTED_LOGOUT_MSG,
                              &strRESTRICTED_UNAVAILABLE_MSG, &strRESTRICTED_SERVERSWAP_MSG};
    QString list;
    for (const QString& name : facts.UnstaffedQueues)
        list += QStringLiteral("\r\n  ") + name;
    question.Form = TRestrictedLogoutQuestion::Warn;
    question.Text = *texts[kind] + list;
    return question;
}

bool GP_RestrictedLogoutStops(const TRestrictedLogoutQuestion& question, int32_t answer) {
    switch (question.Form) {
    case TRestrictedLogoutQuestion::AskYesNo:
        // Answer 7 is the No that stops the operator; another answer lets the action go on.
        return answer == 7;
    case TRestrictedLogoutQuestion::Warn:
        return true;
    case TRestrictedLogoutQuestion::None:
        break;
    }
    return false;
}

bool GP_RestrictedLogout(TRestrictedLogoutKind kind) {
    // Stays false on the early returns below, which lets the operator go on.
    bool stop = false;
    GP_CatchLogContinue("GP_RestrictedLogout", [&] {
        TRestrictedLogoutFacts facts;
        facts.Right = G_LocalEnvironment && G_LocalEnvironment->RestrictedLogout;
        facts.HasQueues = G_QueuesList && G_QueuesList->GetCount() > 0;
        if (!facts.Right || !facts.HasQueues) return;
        if (G_ColleagueList && G_ColleagueList->GetCount() > 0) {
            facts.FirstColleagueName = G_ColleagueList->GetItem(0)->Name;
            // The colleagues' queue records fill their queue lists.
            for (int i = 0; i < G_ColleagueList->GetCount(); ++i)
                if (!G_ColleagueList->GetItem(i)->Queues.isEmpty()) facts.ColleagueRecordSinceLogin = true;
        }
        for (int q = 0; q < G_QueuesList->GetCount(); ++q) {
            const TQueueObject* queue = G_QueuesList->GetItem(q);
            bool served = false;
            // The search ends at the first colleague who serves the queue. With no colleagues at
            // all each queue counts as unstaffed and the first name stays empty, so two queues
            // Sales and Support lead straight to the warning that lists both.
            for (int i = 0; G_ColleagueList && i < G_ColleagueList->GetCount() && !served; ++i)
                served = G_ColleagueList->GetItem(i)->IsInQueue(queue->Reference);
            if (!served) facts.UnstaffedQueues << queue->Name;
        }
        const TRestrictedLogoutQuestion question = GP_RestrictedLogoutQuestion(kind, facts);
        if (question.Form == TRestrictedLogoutQuestion::None) return;
        const bool ask = question.Form == TRestrictedLogoutQuestion::AskYesNo;
        const int32_t answer =
            GP_Service<IFormsUI>().MessageDialog(question.Text, ask ? mtConfirmation : mtWarning,
                                                 ask ? 0x3 /* [mbYes, mbNo] */ : 0x4 /* [mbOK] */);
        stop = GP_RestrictedLogoutStops(question, answer);
    });
    return stop;
}
