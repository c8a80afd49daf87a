/*
 * Drives a greeting through asynchronous server requests: allocate a port, transfer the call to
 * it, join the conference, play the phrase, release the port. Call events push FStage forward in
 * PlayPhraseDecisionMaker, while server answers arrive in ProcessRequestConfirmation and
 * ProcessRequestFailure and are matched by invoke id, where 0 means that nothing is pending. Only
 * the step from vpsWaitingStartConference to vpsConference is made by a confirmation. A status
 * record that reports the voice server as up must come before tracking can start, since
 * FVoiceServerAvailable begins as false.
 */
#include "dialogs/VoiceProcessing.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CustomCallObject.h"

#include <stdexcept>

namespace {

const QString kVoiceCrLf = QStringLiteral("\r\n");

// Accepts null, so PlayPhraseDecisionMaker can pass the current conference call without checking
// that there is one.
bool VoiceCallConnected(const TCustomCallObject* call) {
    return call && call->Status() == ICDAC_STATUS_CONNECTED;
}

// The reason shown after a step's message, on its own line.
QString VoiceReasonSuffix(const QString& reason) {
    return reason.isEmpty() ? QString() : kVoiceCrLf + reason;
}

} // namespace

TVoiceProcessing::TVoiceProcessing(IVoiceProcessingHost& host) : FHost(host) {
    // A tracked call that is freed is forgotten (its end came without a status we follow).
    FFreeObserver = TCustomCallObject::AddFreeObserver([this](TCustomCallObject* call) {
        // With FTrackingCall null, Belongs turns down later events instead of comparing them with
        // a freed call, and a new call can be tracked.
        if (call == FTrackingCall) FTrackingCall = nullptr;
    });
}

TVoiceProcessing::~TVoiceProcessing() {
    // The callback captured this object's address; left registered, it would run on a destroyed
    // object when a call is freed later.
    TCustomCallObject::RemoveFreeObserver(FFreeObserver);
}

void TVoiceProcessing::Trace(const QString& text) const {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

bool TVoiceProcessing::Belongs(const TCustomCallObject* call) const {
    // An event may name either leg: the tracked call or the one linked to it. FTrackingCall is
    // tested for null first, because a call without a link would otherwise match it.
    return call && FTrackingCall && (call == FTrackingCall || call->LinkedCall() == FTrackingCall);
}

void TVoiceProcessing::GreetingError(const QString& stepText) {
    FHost.ShowMessage(strUNABLE_TO_PLAY_GREETING_ERROR + strDUE_TO_REASON + stepText);
}

void TVoiceProcessing::StartTrackingDecisionMaker(TCustomCallObject* call) {
    GP_CatchLogContinue("TVoiceProcessing.StartTrackingDecisionMaker", [&] {
        // A call already tracked is not replaced; another one that alerts meanwhile is not
        // followed.
        if (!call || !FHost.IsAutoGreetAvailable() || FTrackingCall) return;
        if (call->Status() != ICDAC_STATUS_ALERTING || call->Category != ICDAC_CATEGORY_ICD ||
            call->CallType() != ICDAC_TYPE_INBOUND || FHost.GreetingPhrase(call).isEmpty())
            return;
        if (FVoiceServerAvailable) {
            FTrackingCall = call;
            FStage = vpsAllocatePort;
        } else {
            ShowUnavailableErrorDecisionMaker();
        }
    });
}

// Makes at most one step per event. Where a step's conditions are not met yet it returns with
// FStage unchanged, so the next event tries again. A request that cannot be sent ends in
// vpsFailure, which falls to the default branch and does nothing more.
void TVoiceProcessing::PlayPhraseDecisionMaker(TCustomCallObject* call) {
    // Thrown outside the wrapped block, so a null call reaches the caller as an exception.
    if (!call) throw std::invalid_argument("TVoiceProcessing.PlayPhraseDecisionMaker. Invalid call");
    GP_CatchLogContinue("TVoiceProcessing.PlayPhraseDecisionMaker", [&] {
        if (!Belongs(call)) return;
        switch (FStage) {
        case vpsAllocatePort: {
            if (call->IsConferenceCall()) return;
            if (call->Status() != ICDAC_STATUS_CONNECTED || call->Category != ICDAC_CATEGORY_ICD) {
                Trace(QStringLiteral(
                    "\"TVoiceProcessing.PlayPhraseDecisionMaker\",\"Call not connected queue call\""));
                return;
            }
            // The request fills FAllocateID, by which its answer is recognised. After that call
            // events change nothing until ProcessRequestConfirmation moves the stage on.
            if (FHost.RequestStaticVoicePort(FAllocateID, FHost.VoicePortReference(call)) == 0) {
                FStage = vpsWaitingStartConference;
            } else {
                FAllocateID = 0;
                FStage = vpsFailure;
                GreetingError(strVOICE_PORT_ALLOCATION_ERROR);
            }
            break;
        }
        case vpsConference: {
            if (!call->CanJoinConference()) return;
            TCustomCallObject* partner = FHost.CurrentConferenceCall();
            // Without a current conference call, the held leg linked to this call serves as the
            // partner. With neither, the step fails just as if the request had not been sent.
            if (!partner && call->LinkedCall() && call->LinkedCall()->Status() == ICDAC_STATUS_HELD)
                partner = call->LinkedCall();
            if (partner && FHost.ConferenceCall(FConferenceID, FHost.LineDN(call), call, partner) == 0) {
                FStage = vpsPlayPhrase;
            } else {
                FConferenceID = 0;
                FStage = vpsFailure;
                GreetingError(strVOICE_PORT_CONFERENCE_ERROR);
                // The port is already allocated at this stage, so it is given back now and not
                // only when the call ends.
                DeAllocateVoicePort();
            }
            break;
        }
        case vpsPlayPhrase: {
            // The phrase is read from the tracked call, as the event may be about the linked leg.
            const QString phrase = FHost.GreetingPhrase(FTrackingCall);
            if (!call->IsConferenceCall() || phrase.isEmpty()) return;
            TCustomCallObject* linked = call->LinkedCall();
            TCustomCallObject* conference = FHost.CurrentConferenceCall();
            // Both legs must have joined and be connected, and so must the conference call itself;
            // a null one counts as not connected.
            const bool settled = linked && call->InConference() && linked->InConference() &&
                                 VoiceCallConnected(call) && VoiceCallConnected(linked) &&
                                 VoiceCallConnected(conference);
            if (!settled) {
                Trace(QStringLiteral("\"TVoiceProcessing.PlayPhraseDecisionMaker\",\"Conference calls not "
                                     "yet in correct state\""));
                return;
            }
            if (FHost.PlayPhrase(FPlayID, FPortDN, phrase) == 0) {
                FStage = vpsComplete;
            } else {
                FPlayID = 0;
                FStage = vpsFailure;
                FHost.ShowMessage(strUNABLE_TO_PLAY_GREETING_ERROR);
                DeAllocateVoicePort();
            }
            break;
        }
        case vpsNoServer:
            ShowUnavailableErrorDecisionMaker();
            break;
        default:
            break;
        }
    });
}

void TVoiceProcessing::StopTrackingDecisionMaker(TCustomCallObject* call) {
    GP_CatchLogContinue("TVoiceProcessing.StopTrackingDecisionMaker", [&] {
        if (!Belongs(call)) return;
        if (call->Status() == ICDAC_STATUS_FINISH || call->Status() == ICDAC_STATUS_EXPIRE) {
            // Needs FPortDN, so it comes before the numbers are cleared. If an earlier failure
            // already released the port and that was confirmed, FPortDN is empty and no second
            // request goes out.
            DeAllocateVoicePort();
            FStage = vpsNone;
            FTrackingCall = nullptr;
            FPortDN.clear();
            FPortDDI.clear();
        } else {
            Trace(QStringLiteral("\"TVoiceProcessing.StopTrackingDecisionMaker\",\"Invalid call state:%1\"")
                      .arg(call->Status()));
        }
    });
}

bool TVoiceProcessing::ProcessRequestConfirmation(int32_t invokeId) {
    // Idle ids are 0 as well, so an id of 0 would match a request that was never made.
    if (invokeId == 0) return false;
    if (invokeId == FAllocateID) {
        // Cleared before the checks below, so the id is spent even when they throw.
        FAllocateID = 0;
        if (!FTrackingCall)
            throw std::invalid_argument("TVoiceProcessing.ProcessRequestConfirmation. AllocateVoicePort "
                                        "Confirmation. Invalid call - call should be a local call");
        const QString line = FHost.LineDN(FTrackingCall);
        if (line.isEmpty())
            throw std::invalid_argument("TVoiceProcessing.ProcessRequestConfirmation. AllocateVoicePort "
                                        "Confirmation. Call has no line");
        QString dn, ddi;
        FHost.AllocatedPort(dn, ddi);
        // Stored before the transfer is tried, since DeAllocateVoicePort needs FPortDN if it
        // cannot be sent.
        FPortDN = dn.trimmed();
        FPortDDI = ReturnNumericOnlyString(ddi.trimmed());
        GP_CatchLogContinue("TVoiceProcessing.ProcessRequestConfirmation", [&] {
            // The transfer is sent only when the server is up and both numbers are present. A
            // missing number and an unsent request both end in the failure branch below.
            if (FVoiceServerAvailable && !FPortDN.isEmpty() && !FPortDDI.isEmpty() &&
                FHost.ConferenceTransfer(FTransferID, line, FTrackingCall, FPortDN, FPortDDI) == 0) {
                FStage = vpsConference;
            } else if (FVoiceServerAvailable) {
                FTransferID = 0;
                FStage = vpsFailure;
                GreetingError(strVOICE_PORT_START_CONFERENCE_ERROR);
                DeAllocateVoicePort();
            } else {
                ShowUnavailableErrorDecisionMaker();
            }
        });
        return true;
    }
    if (invokeId == FDeallocateID) {
        FDeallocateID = 0;
        // After the confirmed release a later DeAllocateVoicePort finds no number and asks for
        // nothing.
        FPortDN.clear();
        FPortDDI.clear();
        return true;
    }
    // For these requests the confirmation only frees the id; the stage already moved when the
    // request was sent.
    for (int32_t* pending : {&FTransferID, &FConferenceID, &FPlayID})
        if (invokeId == *pending) {
            *pending = 0;
            return true;
        }
    return false;
}

// The reason goes in as the server's text and comes out as the operator's message, built around
// the step that failed.
bool TVoiceProcessing::ProcessRequestFailure(int32_t invokeId, QString& reason) {
    if (invokeId == 0) return false;
    bool handled = false;
    GP_CatchLogContinue("TVoiceProcessing.ProcessRequestFailure", [&] {
        const QString reworded =
            reason == strNO_SERVICE_Q_DEVICES_AVAILABLE ? strNO_VOICESERVER_DEVICES_AVAILABLE : reason;
        const QString greeting = strUNABLE_TO_PLAY_GREETING_ERROR + strDUE_TO_REASON;
        if (invokeId == FAllocateID) {
            FAllocateID = 0;
            reason = greeting + strVOICE_PORT_ALLOCATION_ERROR + VoiceReasonSuffix(reworded);
            FStage = vpsFailure;
        } else if (invokeId == FDeallocateID) {
            FDeallocateID = 0;
            // A failed release leaves no text, so it is not reported as a greeting error.
            reason.clear();
            FStage = vpsFailure;
        } else if (invokeId == FTransferID) {
            FTransferID = 0;
            reason = greeting + strVOICE_PORT_START_CONFERENCE_ERROR + VoiceReasonSuffix(reworded);
            DeAllocateVoicePort();
            FStage = vpsFailure;
        } else if (invokeId == FConferenceID) {
            FConferenceID = 0;
            reason = greeting + strVOICE_PORT_CONFERENCE_ERROR + VoiceReasonSuffix(reworded);
            DeAllocateVoicePort();
            FStage = vpsFailure;
        } else if (invokeId == FPlayID) {
            FPlayID = 0;
            reason = strUNABLE_TO_PLAY_GREETING_ERROR +
                     (reworded.isEmpty() ? QString() : strDUE_TO_REASON + kVoiceCrLf + reworded);
            DeAllocateVoicePort();
            FStage = vpsFailure;
        } else {
            // Leaves only the lambda: handled stays false and the reason keeps its text.
            return;
        }
        handled = true;
    });
    return handled;
}

void TVoiceProcessing::DeAllocateVoicePort() {
    GP_CatchLogContinue("TVoiceProcessing.DeAllocateVoicePort", [&] {
        if (!FVoiceServerAvailable) {
            ShowUnavailableErrorDecisionMaker();
            return;
        }
        if (!FPortDN.isEmpty())
            FHost.DeallocateVoicePort(FDeallocateID, FPortDN);
        else
            Trace(QStringLiteral("\"TVoiceProcessing.DeAllocateVoicePort\",\"No voice port details\""));
    });
}

void TVoiceProcessing::ProcessVoiceServerStatus(const TServiceStatus& record) {
    GP_CatchLogContinue("TVoiceProcessing.ProcessVoiceServerStatus", [&] {
        if (record.Service != QLatin1String("VOICE")) return;
        FVoiceServerAvailable = record.Status != 0;
        if (!FVoiceServerAvailable) {
            FMessageState = vsmsShowUnavailable;
            // Relies on the enum's order: vpsAllocatePort to vpsComplete are the stages of a
            // greeting under way. An outage at vpsPlayPhrase is told at once, while one at vpsNone
            // waits until a call needs the server.
            if (FStage >= vpsAllocatePort && FStage <= vpsComplete) ShowUnavailableErrorDecisionMaker();
            FStage = vpsNoServer;
        } else {
            // The return is announced only if the outage message was shown.
            if (FMessageState == vsmsUnavailableShown) FHost.ShowMessage(strVOICE_SERVER_AVAILABLE_MSG);
            FMessageState = vsmsNone;
            FStage = vpsNone;
        }
    });
}

void TVoiceProcessing::ShowUnavailableErrorDecisionMaker() {
    if (FVoiceServerAvailable || FMessageState != vsmsShowUnavailable) return;
    // Set before the message goes out, so further calls return above until another outage status
    // arms it again.
    FMessageState = vsmsUnavailableShown;
    FHost.ShowMessage(strVOICE_SERVER_UNAVAILABLE_ERROR + kVoiceCrLf + kVoiceCrLf +
                      strVOICE_SERVER_NOTIFIED_ONLINE_MSG);
}
