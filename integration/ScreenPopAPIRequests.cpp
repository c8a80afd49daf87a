// How each screen-pop request is carried out through the CT server agent.

#include "integration/ScreenPopAPIServer.h"

#include "ct_client/ICDAgent.h"

namespace {

// Codes that authorise or bill a call are never written to the log.
const QString Removed = QStringLiteral("--removed--");

// Joins the values with commas for a log line. An empty value keeps its place, so {"1000", "",
// "200"} gives "1000,,200". Nothing is escaped: a comma inside a value looks the same as a
// separator.
QString Args(std::initializer_list<QString> args) {
    return QStringList(args).join(QLatin1Char(','));
}

} // namespace

// ProcessRequest calls this once its session, element and permission checks have passed, so the
// values are used here as they stand. Agent operations go through run, which logs them, calls the
// agent and hands the outcome to Settle. SETFOCUS is the exception: it needs no agent and is
// confirmed on the spot.
void TScreenPopAPIServer::CarryOut(uint64_t connectionId, int32_t invokeId, int16_t type,
                                   const TSPAPIRequestValues& v) {
    // Used in log text, where "MakeCall" becomes "ProcessMakeCall".
    const QString handler = QStringLiteral("Process") + SPAPIRequestName(type);
    // Empty without an agent. That does no harm, because run then skips the operation and the
    // value gets no further than the log.
    const QString device = FAgent ? FAgent->DDID() : QString();
    const QString no;
    int32_t agentInvoke = 0;
    int32_t result = 1;
    QString call;
    // The text is logged before the call and again by Settle with the result, so it must not
    // contain an authorisation or account code: Debug masks XML elements, not plain arguments. The
    // operation has finished when run returns, which is why the lambdas below may capture locals
    // by reference.
    const auto run = [&](const QString& text, const std::function<int32_t()>& op,
                         std::unique_ptr<TSAPICallRequestInfo> info = {}) {
        // Cleared for each operation because one request can run several. What it holds after the
        // call is the key under which Settle files the pending entry.
        agentInvoke = 0;
        call = text;
        Debug(QStringLiteral("\"TScreenPopAPIServer.") + handler + QStringLiteral("\",\"") + call +
              QStringLiteral("\""));
        // Settle names 2 ICDRC_NOSERVER; as it is not 0, the client gets failure 18
        // (spfConnectionError).
        result = FAgent ? op() : 2;
        Settle(connectionId, invokeId, type, handler, call, result, agentInvoke, std::move(info));
    };
    const QString callId = QString::number(v.CallID);
    TSPAPICurrentCall current;
    // One copy, taken under the lock, serves the whole request, so the status tested and the call
    // id used below belong to the same moment.
    const bool hasCurrent = CurrentCall(current);
    // Either code alone is enough to select the transfer variant that takes both.
    const bool codes = !v.AuthCode.isEmpty() || !v.AccountCode.isEmpty();

    // Dials Destination the way MakeCall and HybridCall share: an authorisation or account code selects
    // the variant that asks for it; the codes themselves are not passed.
    const auto dial = [&](bool mayDialFromCall, std::unique_ptr<TSAPICallRequestInfo> info) {
        // Tested first, so a request with both codes goes out through DialFAC. Either code also
        // takes precedence over dialling from the current call.
        if (!v.AuthCode.isEmpty()) {
            run(
                QStringLiteral("DialFAC(") + Args({device, v.Destination}) + QLatin1Char(')'),
                [&] { return FAgent->DialFAC(agentInvoke, device, -1, v.Destination, -1); }, std::move(info));
        } else if (!v.AccountCode.isEmpty()) {
            run(
                QStringLiteral("DialCMC(") + Args({device, v.Destination}) + QLatin1Char(')'),
                [&] { return FAgent->DialCMC(agentInvoke, device, -1, v.Destination, -1); }, std::move(info));
        } else if (mayDialFromCall && hasCurrent) {
            // toInt gives 0 when the id is not a decimal number.
            const int32_t id = current.CallID.toInt();
            run(
                QStringLiteral("DialCall(") + Args({device, current.CallID, v.Destination}) +
                    QLatin1Char(')'),
                [&] { return FAgent->DialCall(agentInvoke, device, id, v.Destination, no, no, -1); },
                std::move(info));
        } else {
            run(
                QStringLiteral("MakeCall(") + Args({device, v.Destination}) + QLatin1Char(')'),
                [&] { return FAgent->MakeCall(agentInvoke, device, v.Destination, no, no, -1); },
                std::move(info));
        }
    };
    const auto blind = [&](int32_t id, std::unique_ptr<TSAPICallRequestInfo> info) {
        const QString idText = QString::number(id);
        // The agent gets the real codes, the log text a placeholder. With id 7, destination "200"
        // and just an authorisation code, the logged arguments after the device read
        // 7,200,--removed--, and end in an empty place for the missing account code.
        if (codes)
            run(
                QStringLiteral("BlindTransferFACCMC(") +
                    Args({device, idText, v.Destination, v.AuthCode.isEmpty() ? no : Removed,
                          v.AccountCode.isEmpty() ? no : Removed}) +
                    QLatin1Char(')'),
                [&] {
                    return FAgent->BlindTransferFACCMC(agentInvoke, device, id, v.Destination, no, no,
                                                       v.AuthCode, v.AccountCode, -1);
                },
                std::move(info));
        else
            run(
                QStringLiteral("BlindTransfer(") + Args({device, idText, v.Destination}) + QLatin1Char(')'),
                [&] { return FAgent->BlindTransfer(agentInvoke, device, id, v.Destination, no, no, -1); },
                std::move(info));
    };

    switch (type) {
    case SPAPI_MAKECALL:
        // Without codes, a current call of whatever status turns this into DialCall with that
        // call's id; with no current call it is a plain MakeCall.
        dial(true, {});
        break;
    case SPAPI_HYBRIDCALL: {
        // DialFAC and DialCMC are not given the codes, so this record is what carries them
        // further. Settle moves it into the pending entry when the agent accepts the operation;
        // otherwise it is dropped.
        auto info = std::make_unique<TSAPICallRequestInfo>(
            TSAPICallRequestInfo{v.Destination, v.AuthCode, v.AccountCode});
        // Status 2 with instance 1 transfers the current call blind to the destination. Status 2
        // with instance 4, or status 10, which UpdateCurrentCall also accepts as current, starts a
        // new call instead. Passing false to dial keeps that new call from being dialled from the
        // current one.
        if (hasCurrent && current.Instance != 4 && (current.Status == 2 || current.Status == 3))
            blind(current.CallID.toInt(), std::move(info));
        else
            dial(false, std::move(info));
        break;
    }
    case SPAPI_ANSWERCALL:
        run(QStringLiteral("AnswerCall(") + Args({device, callId}) + QLatin1Char(')'),
            [&] { return FAgent->AnswerCall(agentInvoke, device, v.CallID, -1); });
        break;
    case SPAPI_CLEARCALL:
        run(QStringLiteral("ClearCall(") + Args({device, callId}) + QLatin1Char(')'),
            [&] { return FAgent->ClearCall(agentInvoke, device, v.CallID, -1); });
        break;
    case SPAPI_HOLDCALL:
        run(QStringLiteral("HoldCall(") + Args({device, callId}) + QLatin1Char(')'),
            [&] { return FAgent->HoldCall(agentInvoke, device, v.CallID, -1); });
        break;
    case SPAPI_RETRIEVECALL:
        run(QStringLiteral("RetrieveCall(") + Args({device, callId}) + QLatin1Char(')'),
            [&] { return FAgent->RetrieveCall(agentInvoke, device, v.CallID, -1); });
        break;
    case SPAPI_ACCEPTQUEUECALL:
        run(QStringLiteral("ICDAcceptQueueCall(") + Args({v.QueueID, callId}) + QLatin1Char(')'),
            [&] { return FAgent->ICDAcceptQueueCall(agentInvoke, v.QueueID, v.CallID); });
        break;
    case SPAPI_TRANSFERCALL:
        // A type other than the three tested here ends in ConferenceTransfer, so a new transfer
        // type needs its own branch before the last else.
        if (SPAPIIsKeyword(v.TransferType, "BLIND")) {
            blind(v.CallID, {});
        } else if (SPAPIIsKeyword(v.TransferType, "CONSULT")) {
            run(QStringLiteral("ConsultationTransfer(") + Args({device, callId, v.Destination}) +
                    QLatin1Char(')'),
                [&] {
                    return FAgent->ConsultationTransfer(agentInvoke, device, v.CallID, v.Destination, no, no,
                                                        -1);
                });
        } else if (SPAPIIsKeyword(v.TransferType, "DIRECT")) {
            // The secondary call goes first here, while ConferenceCall below passes the main call
            // first. With CallID 5 and SecondaryCallID 9 the ids are sent as 9,5 here and as 5,9
            // there.
            run(QStringLiteral("DirectTransfer(") +
                    Args({device, device, QString::number(v.SecondaryCallID), callId}) + QLatin1Char(')'),
                [&] {
                    return FAgent->DirectTransfer(agentInvoke, device, device, v.SecondaryCallID, v.CallID,
                                                  -1);
                });
        } else {
            run(QStringLiteral("ConferenceTransfer(") + Args({device, callId, v.Destination}) +
                    QLatin1Char(')'),
                [&] {
                    return FAgent->ConferenceTransfer(agentInvoke, device, v.CallID, v.Destination, no, no,
                                                      -1);
                });
        }
        break;
    case SPAPI_CONFERENCECALL:
        run(QStringLiteral("ConferenceCall(") + Args({device, callId, QString::number(v.SecondaryCallID)}) +
                QLatin1Char(')'),
            [&] { return FAgent->ConferenceCall(agentInvoke, device, v.CallID, v.SecondaryCallID, -1); });
        break;
    case SPAPI_RECORDCALL:
        run(QStringLiteral("RecordCall(") + Args({device, callId, QStringLiteral("0")}) + QLatin1Char(')'),
            [&] { return FAgent->RecordCall(agentInvoke, device, v.CallID, 0); });
        break;
    case SPAPI_GENERATETONE:
        run(QStringLiteral("GenerateDigit(") + Args({device, callId, v.Digit, QStringLiteral("2")}) +
                QLatin1Char(')'),
            [&] { return FAgent->GenerateDigit(agentInvoke, device, v.CallID, v.Digit, 2); });
        break;
    case SPAPI_AMENDCALLDATA:
        run(QStringLiteral("ICDAttachDataPacket(") +
                Args({callId, QStringLiteral("1"), v.Label, v.Data, device}) + QLatin1Char(')'),
            [&] { return FAgent->ICDAttachDataPacket(agentInvoke, v.CallID, 1, v.Label, v.Data, device); });
        break;
    case SPAPI_DELETECALLDATA:
        run(QStringLiteral("ICDDeleteDataPacket(") + Args({callId, QStringLiteral("1"), v.Label, device}) +
                QLatin1Char(')'),
            [&] { return FAgent->ICDDeleteDataPacket(agentInvoke, v.CallID, 1, v.Label, device); });
        break;
    case SPAPI_SENDMESSAGE: {
        // NORMAL gives 0; any other message type gives 0xFFFF, which the log shows as 65535.
        const uint16_t flag = SPAPIIsKeyword(v.MessageType, "NORMAL") ? 0 : 0xFFFF;
        // "agent" gives 3 and "Queue" gives 2, whatever the letter case; any other recipient type
        // gives 1.
        const uint16_t kind = SPAPIIsKeyword(v.RecipientType, "AGENT")   ? 3
                              : SPAPIIsKeyword(v.RecipientType, "QUEUE") ? 2
                                                                         : 1;
        // The log lists text, flag and kind in that order, whereas the call takes kind, flag and
        // text. Keep this in mind when comparing the two.
        run(QStringLiteral("ICDSendMessage(") +
                Args({v.RecipientRef, v.MessageText, QString::number(flag), QString::number(kind)}) +
                QLatin1Char(')'),
            [&] { return FAgent->ICDSendMessage(agentInvoke, v.RecipientRef, kind, flag, v.MessageText); });
        break;
    }
    case SPAPI_SENDCOMPLETIONCODE: {
        // Any scope but NONE counts as 1.
        const int32_t scope = SPAPIIsKeyword(v.Scope, "NONE") ? 0 : 1;
        // Read before run, so it needs its own test for a missing agent.
        const QString ref = FAgent ? FAgent->ClientReference() : QString();
        run(QStringLiteral("SetAgentCompletionReady(") +
                Args({ref, v.Code1, v.Code2, v.Code3, QString::number(scope)}) + QLatin1Char(')'),
            [&] {
                return FAgent->SetAgentCompletionReady(agentInvoke, ref, scope, v.Code1, v.Code2, v.Code3);
            });
        break;
    }
    case SPAPI_SETUSERSTATE:
        if (SPAPIIsKeyword(v.State, "AVAILABLE")) {
            run(QStringLiteral("ICDAgentReady()"), [&] { return FAgent->ICDAgentReady(agentInvoke); });
        } else if (SPAPIIsKeyword(v.State, "UNAVAILABLE")) {
            // An empty reason is replaced, so both the agent and the log always get a reason code.
            const QString reason = v.Reason.isEmpty() ? QStringLiteral("NORSNCODE") : v.Reason;
            run(QStringLiteral("ICDAgentNotReady(") + reason + QLatin1Char(')'),
                [&] { return FAgent->ICDAgentNotReady(agentInvoke, reason); });
        } else {
            // Reached by any state that is neither AVAILABLE nor UNAVAILABLE.
            run(QStringLiteral("ICDAgentWorkReady()"),
                [&] { return FAgent->ICDAgentWorkReady(agentInvoke); });
        }
        break;
    case SPAPI_SETQUEUESTATE: {
        const uint8_t available = SPAPIIsKeyword(v.State, "AVAILABLE") ? 1 : 0;
        run(QStringLiteral("ICDSetAgentQueueStatus(") + Args({v.Queue, QString::number(available)}) +
                QLatin1Char(')'),
            [&] { return FAgent->ICDSetAgentQueueStatus(agentInvoke, v.Queue, available); });
        break;
    }
    // Up to three operations run in this order under one client invoke id, each with its own
    // pending entry. DND "ON", CFWD "CFWD" and MWI "OFF" give two: SetDoNotDisturb with 0 and
    // SetMessageWaitingIndicator with -1.
    case SPAPI_SETDEVICESTATE: {
        // Each part is a request of its own with its own answer.
        if (!v.DND.isEmpty()) {
            // On is 0 and off is -1, for the waiting indicator below as well; the queue status
            // above uses 1 and 0 instead.
            const int32_t value = SPAPIIsKeyword(v.DND, "ON") ? 0 : -1;
            run(QStringLiteral("SetDoNotDisturb(") + Args({device, QString::number(value)}) +
                    QLatin1Char(')'),
                [&] { return FAgent->SetDoNotDisturb(agentInvoke, device, value, value); });
        }
        // The exact text "CFWD" leaves forwarding alone. An empty value is a request too: it
        // passes -1 and no number, while "200" passes 0 and 200.
        if (v.CFWD != QLatin1String("CFWD")) {
            const int32_t cancel = v.CFWD.isEmpty() ? -1 : 0;
            run(QStringLiteral("SetForward(") + Args({device, v.CFWD, QString::number(cancel)}) +
                    QLatin1Char(')'),
                [&] { return FAgent->SetForward(agentInvoke, device, cancel, cancel, v.CFWD, no, no); });
        }
        if (!v.MWI.isEmpty()) {
            const int32_t value = SPAPIIsKeyword(v.MWI, "ON") ? 0 : -1;
            run(QStringLiteral("SetMessageWaitingIndicator(") + Args({device, QString::number(value)}) +
                    QLatin1Char(')'),
                [&] { return FAgent->SetMessageWaitingIndicator(agentInvoke, device, value, value); });
        }
        break;
    }
    case SPAPI_SETFOCUS: {
        const bool minimized = SPAPIIsKeyword(v.Minimized, "TRUE");
        const bool onTop = SPAPIIsKeyword(v.AlwaysOnTop, "TRUE");
        // Runs before the reply; if the handler throws, HandleMessage logs the error and no
        // confirmation is sent.
        if (OnFocusChangeEvent) OnFocusChangeEvent(minimized, onTop);
        // Sent whether or not a handler is set, and without an entry in FPending.
        SendConfirmation(SPAPI_SETFOCUS, invokeId, connectionId);
        break;
    }
    default:
        break;
    }
}
