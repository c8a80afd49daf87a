/*
 * Works out the texts a call is shown with, in two passes: who the caller is, then what state the
 * call is in and why it came back. GP_SetCallDisplayTexts first gathers settings, directory and
 * line data into plain fact structures, and the two setters then use only the call and those
 * facts. The caller pass must run first, because the status pass replaces its texts for a
 * conference controller and finally copies the finished texts to the accessibility details.
 */
#include "call_handling/CallDisplayTexts.h"

#include "call_handling/CallStatus.h"
#include "call_handling/DialKey.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/SerialCall.h"
#include "session/calls/VIOCCallDetails.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/BLFListsLink.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <utility>

TCallerTextFacts GP_CallerTextFactsOf(const TCustomCallObject& call) {
    TCallerTextFacts facts;
    // Settings objects that do not exist yet count as a right not given and an option switched
    // off.
    facts.NameResolving = G_LocalEnvironment && G_LocalEnvironment->NameResolvingRight;
    facts.StripDigits = Qelcfg && Qelcfg->StripDigitProcessing;
    facts.LastDialledNumber = G_LastDialledNumber;
    if (!call.PageForGroup.isEmpty())
        facts.PageGroupName = GP_Service<ICallsDownload>().PageGroupName(call.PageForGroup);
    return facts;
}

void GP_SetCallerDisplayTexts(TCustomCallObject& call, const TCallerTextFacts& facts) {
    const TCustomCallObject::TCTIInfo* party = call.GetRemotePartyInfo();
    call.NumberText = party ? party->Number : QString();
    // With digits stripped the number as dialled is kept once known: the far party's number may lack
    // the digits the operator dialled.
    if (!facts.StripDigits)
        call.DisplayNumber = call.NumberText;
    else if (call.DisplayNumber.isEmpty())
        call.DisplayNumber = facts.LastDialledNumber.isEmpty() ? call.NumberText : facts.LastDialledNumber;
    QString name;
    QString company;
    // A page group's name comes before the far party's and is shown even without the name
    // resolving right; the company line then stays empty.
    if (!facts.PageGroupName.isEmpty()) {
        name = facts.PageGroupName;
    } else if (facts.NameResolving && party) {
        party->GetContactField(0, name);
        party->GetContactField(1, company);
        // The company stands in for a missing name, on the first line.
        if (name.isEmpty()) std::swap(name, company);
    }
    // Assigned even when nothing was found, so texts from an earlier party do not linger.
    call.NameText = name;
    call.CompanyText = company;
    call.CallTypeText = call.IsInternal() ? strCO_INTERNAL : strCO_EXTERNAL;
}

namespace {

// " (who)", or nothing without a who.
QString WhoInBrackets(const QString& who) {
    return who.isEmpty() ? QString() : QStringLiteral(" (") + who + QLatin1Char(')');
}

QString FirstSet(const QString& first, const QString& second) {
    return first.isEmpty() ? second : first;
}

// Why an operator's own recall came back: the page answer, the serial call, or the monitored extension
// that did not answer. Empty for any other call.
QString OwnRecallText(const TCustomCallObject& call, const TCallStatusFacts& facts) {
    if (!GP_IsRecallCall(call)) return {};
    // The order sets the priority: a page answer hides the serial call text, and both hide the
    // extension that did not reply.
    if (!call.PageResponse->ReplyType.isEmpty()) {
        QString text;
        call.PageResponse->GetStatusText(text);
        return text + WhoInBrackets(call.CallForName);
    }
    if (call.CallReason == QLatin1String("Serial Call")) {
        // A missing serial call or one of another type gives a null pointer here and is shown with
        // the plain caption, like one not yet completed.
        const auto* serial = dynamic_cast<const TSerialCall*>(call.SerialCall.get());
        return serial && serial->Completed ? strSERIAL_CALL_CAPTION + QStringLiteral(" - ") + strCOMPLETED
                                           : strSERIAL_CALL_CAPTION;
    }
    if (!facts.NoReplyDevice.isEmpty()) return strNO_REPLY + QLatin1Char(' ') + facts.NoReplyDevice;
    return {};
}

// The party that diverted the call to the console; empty when it came straight.
QString DivertedFrom(const TCustomCallObject& call) {
    if (call.PartyDetails->CallInstigation->Number.isEmpty()) return {};
    QString text;
    call.GetInstigationText(text);
    return strDIVERTED_TEXT + WhoInBrackets(text);
}

// Where the call came back from, by the revert status the console gave it when it sent the call away.
QString RevertedFrom(const TCustomCallObject& call) {
    const QString& revert = call.RevertStatus;
    // Both texts prefer the name. Without one, hold and park show the extension the call was for,
    // while reclaim and camp-on show the one it was transferred to. A held call with no name and
    // CallForExt 204 ends in " (204)"; with neither set there are no brackets.
    const QString ownerOrExtension = WhoInBrackets(FirstSet(call.CallForName, call.CallForExt));
    const QString ownerOrDestination = WhoInBrackets(FirstSet(call.CallForName, call.TransferToDisplayExt));
    if (revert == strHELD_TEXT) return strRETRIEVED_TEXT + QLatin1Char(' ') + strFROM_HOLD + ownerOrExtension;
    if (revert == strFROM_PARK) return strRETRIEVED_TEXT + QLatin1Char(' ') + revert + ownerOrExtension;
    if (revert == strCALL_RECLAIM) return strCALL_RECLAIM + ownerOrDestination;
    if (revert == QLatin1String("Campon")) return strCAMPON_TEXT + ownerOrDestination;
    // A status not matched above is shown as it is; an empty one gives an empty reason.
    return revert;
}

// A call the operator dialled that did not get through says why; FAC and CMC ask for a code first.
void SetOutcomeStatus(TCustomCallObject& call, const TCallStatusFacts& facts) {
    const int32_t status = call.Status();
    const int32_t data = call.Cause();
    const bool failed = call.Marks.CallFailed;
    // The status is tested before the cause, so a call still being dialled shows the off-hook text
    // even if a cause is already set. When no branch matches, the text chosen earlier stands.
    if (status == ICDAC_STATUS_ORIGINATED || status == ICDAC_STATUS_PROCEEDING ||
        status == ICDAC_STATUS_DIALING) {
        call.StatusText = strOFFHOOK_CAPTION;
    } else if (status == ICDAC_CALLTONE_CHANGE) {
        call.StatusText = data == EC_FAC   ? strFAC_REQUIRED_CAPTION
                          : data == EC_CMC ? strCMC_REQUIRED_CAPTION
                                           : strOFFHOOK_CAPTION;
    } else if (data == EC_BUSY || data == EC_TRUNKS_BUSY) {
        call.StatusText = facts.DialledInDND ? strDO_NOT_DISTURB_CAPTION : strBUSY_CAPTION;
    } else if (data == EC_INCOMPATIBLE_DESTINATION) {
        call.StatusText = strINVALID_CAPTION;
    } else if (data == EC_REORDER_TONE) {
        call.StatusText = strFAIL_CAPTION;
    } else if (data == EC_FAC) {
        // The same cause covers both asking for the code and having it rejected; only the
        // CallFailed mark tells them apart.
        call.StatusText = failed ? strFAC_FAILURE_CAPTION : strFAC_REQUIRED_CAPTION;
    } else if (data == EC_CMC) {
        call.StatusText = failed ? strCMC_FAILURE_CAPTION : strCMC_REQUIRED_CAPTION;
    }
}

// The status is passed separately because a queued call reports one here that its own StatusText
// does not hold.
void CopyToAccessibilityDetails(TCustomCallObject& call, const QString& status) {
    TCustomVIOCCallDetails* details = call.VIOCDetails.get();
    if (!details) return;
    details->CallTypeText = call.CallTypeText;
    details->CompanyText = call.CompanyText;
    details->ReasonText = call.RevertReason;
    details->StatusText = status;
    details->NumberText = call.NumberText;
    details->NameText = call.NameText;
}

} // namespace

TCallStatusFacts GP_CallStatusFactsOf(const TCustomCallObject& call) {
    TCallStatusFacts facts;
    facts.DialledInDND = GP_DialledDeviceInDND();
    const auto* local = dynamic_cast<const TLocalCall*>(&call);
    // The operator's own number is that of the call's line when it has one, otherwise the
    // configured extension; it stays empty when neither exists.
    if (local && local->Line)
        facts.OwnNumber = local->Line->DN;
    else if (QelStartupCfg)
        facts.OwnNumber = QelStartupCfg->UserExt;
    if (!call.InstigationData.isEmpty()) {
        // The directory names no monitored device here: the device's number stands for it.
        IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
        // With no device list or no match the field stays empty, and OwnRecallText then gives no
        // no-reply text.
        if (const IBLFDevice* device = devices ? devices->FindByDDID(call.InstigationData) : nullptr)
            facts.NoReplyDevice = device->DN();
    }
    return facts;
}

void GP_SetCallStatusTexts(TCustomCallObject& call, const TCallStatusFacts& facts) {
    const int32_t status = call.Status();
    if (status == ICDAC_STATUS_QUEUED) {
        // A waiting call shows its caller and wait time; only the accessibility text says it rings.
        const QString diverted = DivertedFrom(call);
        // Only a diversion replaces the reason; otherwise a queued call keeps the one it had. The
        // early return also leaves StatusText unchanged.
        if (!diverted.isEmpty()) call.RevertReason = diverted;
        CopyToAccessibilityDetails(call, strRINGING_TEXT);
        return;
    }
    if (status == ICDAC_STATUS_ALERTING)
        call.StatusText = call.CallType() == ICDAC_TYPE_OUTBOUND ? strCALLING_TEXT : strRINGING_TEXT;
    else if (status == ICDAC_STATUS_CONNECTED)
        call.StatusText = strTALKING_TEXT;
    else if (status == ICDAC_STATUS_HELD)
        call.StatusText = strHELD_TEXT;
    // A call with a linked call keeps its present reason. For others the first non-empty text
    // wins, and the result is stored even when empty, which clears an old reason.
    if (!call.LinkedCall()) {
        QString detail = OwnRecallText(call, facts);
        if (detail.isEmpty()) detail = DivertedFrom(call);
        if (detail.isEmpty()) detail = RevertedFrom(call);
        call.RevertReason = detail;
    }
    // Tested before InConference so that the controlling call gets its own caption and the
    // operator's number instead of a party's. DisplayNumber is not changed.
    if (call.KeyConference) {
        call.StatusText = strCONFERENCE_CONTROLLER_TEXT;
        call.NameText.clear();
        call.CompanyText.clear();
        call.NumberText = facts.OwnNumber;
    } else if (call.InConference()) {
        call.StatusText = strCONFERENCE_TEXT;
    }
    // Runs after the state and conference texts so that an outcome replaces them: a connected call
    // whose cause is EC_BUSY ends up as busy or do-not-disturb, not talking.
    SetOutcomeStatus(call, facts);
    // Paging overrides every status text set above, so this stays after SetOutcomeStatus and
    // before the copy.
    if (call.Instance == ICDAC_INSTANCE_DATA) call.StatusText = strPAGING_TEXT;
    CopyToAccessibilityDetails(call, call.StatusText);
}

void GP_SetCallDisplayTexts(TCustomCallObject& call) {
    const TCallerTextFacts facts = GP_CallerTextFactsOf(call);
    // Must come before the status pass, which puts this name in brackets. Once it is cleared, a
    // call back from hold shows the extension instead, so the name does not appear to an operator
    // without the right.
    if (!facts.NameResolving) call.CallForName.clear();
    GP_SetCallerDisplayTexts(call, facts);
    call.Marks.Displayed = true;
    GP_SetCallStatusTexts(call, GP_CallStatusFactsOf(call));
}
