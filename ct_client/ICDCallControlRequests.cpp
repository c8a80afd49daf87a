// Call control: the call request and its operations, the queue and routing operations of the call record,
// the data-instance call state and the voice port requests.

#include "ct_client/ICDCallControlRequests.h"

#include "ct_client/CallControlRecords.h"
#include "ct_client/ICDAgentProperties.h"
#include "ct_client/ICDRequestSender.h"

#include <algorithm>

// Builds call control requests and passes them to FSender. Operations on a call go through
// SendCallRequest, which fills one common record, and they differ in operation code and in which
// fields they use. Queue, routing and parking requests fill a TCallRecord instead, and the call
// state and voice port requests have records of their own. The operator's client reference and
// DDID come from FOperator at the time of each call, so they must be set before a request is made.
// The methods keep no state between calls and return the sender's result.
int32_t TICDCallControlRequests::SendCallRequest(int32_t& invokeId, int32_t operation, const QString& device,
                                                 int32_t callId, int32_t secondaryCallId, int32_t actionValue,
                                                 const QString& dialString, int32_t dialLength,
                                                 const QString& extendedText, const QString& resourceGroup,
                                                 const QString& forcedAuthorisationCode,
                                                 const QString& clientMatterCode, int32_t trailingValue) {
    try {
        TCallRequestRecord request;
        request.ClientReference = FOperator.FClientReference;
        // An empty device means the operator's own, taken from FDDID. This covers each operation
        // sent through this method, so none of them has to repeat the test.
        request.Device = device.isEmpty() ? FOperator.FDDID : device;
        request.Operation = operation;
        request.ActionValue = actionValue;
        request.CallIdentifier = callId;
        request.SecondaryCallIdentifier = secondaryCallId;
        request.ExtendedText = extendedText;
        request.ResourceGroupReference = resourceGroup;
        request.ForcedAuthorisationCode = forcedAuthorisationCode;
        request.ClientMatterCode = clientMatterCode;
        // The sentinel ICD_NO_DIAL_STRING marks an operation without a dial string. The record
        // then says so twice, with flag 0 and length -1, which keeps it distinct from a dial
        // string that is present with length 0.
        if (dialString != ICD_NO_DIAL_STRING) {
            request.HasDialString = 1;
            // The length is forced into 0 to 40 and the text is then cut to it, so the two fields
            // agree when the text is long enough. A text of 55 characters with length 55 is sent
            // as its first 40 with length 40, and a length of -5 becomes 0 with an empty text.
            request.DialStringLength = std::clamp(dialLength, 0, 40);
            request.DialString = dialString.left(request.DialStringLength);
        } else {
            request.HasDialString = 0;
            request.DialStringLength = -1;
        }
        request.TrailingValue = trailingValue;
        return FSender.SendRequest(223, request, invokeId);
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

// Short form for operations without action value, extended text, resource group or codes; these go
// out as 0 or empty. The uncapped length is acceptable because SendCallRequest clamps it, and it
// is ignored when the dial string is the sentinel.
int32_t TICDCallControlRequests::SendBasicCallRequest(int32_t& invokeId, int32_t operation,
                                                      const QString& device, int32_t callId,
                                                      int32_t secondaryCallId, const QString& dialString,
                                                      int32_t trailingValue) {
    return SendCallRequest(invokeId, operation, device, callId, secondaryCallId, 0, dialString,
                           int32_t(dialString.size()), {}, {}, {}, {}, trailingValue);
}

namespace {

// The dial string's length as sent: at most 40 characters.
int32_t DialLength(const QString& text) {
    return int32_t(std::min<qsizetype>(text.size(), 40));
}

} // namespace

// Answers one call, so the secondary identifier is -1. ClearCall, HoldCall and RetrieveCall follow
// the same pattern and differ only in the operation code.
int32_t TICDCallControlRequests::AnswerCall(int32_t& invokeId, const QString& device, int32_t callId,
                                            int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coAnswerCall, device, callId, -1, ICD_NO_DIAL_STRING,
                                trailingValue);
}

int32_t TICDCallControlRequests::ClearCall(int32_t& invokeId, const QString& device, int32_t callId,
                                           int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coClearCall, device, callId, -1, ICD_NO_DIAL_STRING, trailingValue);
}

int32_t TICDCallControlRequests::HoldCall(int32_t& invokeId, const QString& device, int32_t callId,
                                          int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coHoldCall, device, callId, -1, ICD_NO_DIAL_STRING, trailingValue);
}

int32_t TICDCallControlRequests::RetrieveCall(int32_t& invokeId, const QString& device, int32_t callId,
                                              int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coRetrieveCall, device, callId, -1, ICD_NO_DIAL_STRING,
                                trailingValue);
}

// There is no call yet, so both call identifiers are -1. Digits beyond the 40th are dropped
// without an error, so a caller that needs to know must check the length first.
int32_t TICDCallControlRequests::MakeCall(int32_t& invokeId, const QString& device, const QString& dialNumber,
                                          const QString& extendedText, const QString& resourceGroup,
                                          int32_t trailingValue) {
    return SendCallRequest(invokeId, coMakeCall, device, -1, -1, 0, dialNumber, DialLength(dialNumber),
                           extendedText, resourceGroup, {}, {}, trailingValue);
}

// Differs from MakeCall in naming an existing call: the number is dialled on callId and no new
// call is asked for.
int32_t TICDCallControlRequests::DialCall(int32_t& invokeId, const QString& device, int32_t callId,
                                          const QString& dialNumber, const QString& extendedText,
                                          const QString& resourceGroup, int32_t trailingValue) {
    return SendCallRequest(invokeId, coDialCall, device, callId, -1, 0, dialNumber, DialLength(dialNumber),
                           extendedText, resourceGroup, {}, {}, trailingValue);
}

// The secondary call comes before the main call in this signature, but SendCallRequest takes them
// the other way round. Passing 7 and then 5 sends CallIdentifier 5 and SecondaryCallIdentifier 7.
// Both are plain integers, so a mix-up would compile.
int32_t TICDCallControlRequests::DirectTransfer(int32_t& invokeId, const QString& device,
                                                const QString& extendedText, int32_t secondaryCallId,
                                                int32_t callId, int32_t trailingValue) {
    return SendCallRequest(invokeId, coDirectTransfer, device, callId, secondaryCallId, 0, ICD_NO_DIAL_STRING,
                           0, extendedText, {}, {}, {}, trailingValue);
}

// Transfers one call to a dialled number, so there is no secondary call. BlindTransfer and
// ConferenceTransfer fill the record in the same way, and the operation code alone tells the three
// apart.
int32_t TICDCallControlRequests::ConsultationTransfer(int32_t& invokeId, const QString& device,
                                                      int32_t callId, const QString& dialNumber,
                                                      const QString& extendedText,
                                                      const QString& resourceGroup, int32_t trailingValue) {
    return SendCallRequest(invokeId, coConsultationTransfer, device, callId, -1, 0, dialNumber,
                           DialLength(dialNumber), extendedText, resourceGroup, {}, {}, trailingValue);
}

int32_t TICDCallControlRequests::BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                               const QString& dialNumber, const QString& extendedText,
                                               const QString& resourceGroup, int32_t trailingValue) {
    return SendCallRequest(invokeId, coBlindTransfer, device, callId, -1, 0, dialNumber,
                           DialLength(dialNumber), extendedText, resourceGroup, {}, {}, trailingValue);
}

// As in DirectTransfer, the secondary call is the first of the two identifiers here and is put
// back into second place for the request.
int32_t TICDCallControlRequests::ConferenceCall(int32_t& invokeId, const QString& device,
                                                int32_t secondaryCallId, int32_t callId,
                                                int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coConferenceCall, device, callId, secondaryCallId,
                                ICD_NO_DIAL_STRING, trailingValue);
}

// Takes its two calls in the same order as ConferenceCall, secondary first. The operation code is
// the only difference between the two requests.
int32_t TICDCallControlRequests::AlternateCall(int32_t& invokeId, const QString& device,
                                               int32_t secondaryCallId, int32_t callId,
                                               int32_t trailingValue) {
    return SendBasicCallRequest(invokeId, coAlternateCall, device, callId, secondaryCallId,
                                ICD_NO_DIAL_STRING, trailingValue);
}

// What to do with the recording is given by actionValue, sent as it came. The caller has no
// trailing value to choose, so -1 is sent.
int32_t TICDCallControlRequests::RecordCall(int32_t& invokeId, const QString& device, int32_t callId,
                                            int32_t actionValue) {
    return SendCallRequest(invokeId, coRecordCall, device, callId, -1, actionValue, ICD_NO_DIAL_STRING, 0, {},
                           {}, {}, {}, -1);
}

int32_t TICDCallControlRequests::ConferenceTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                                    const QString& dialNumber, const QString& extendedText,
                                                    const QString& resourceGroup, int32_t trailingValue) {
    return SendCallRequest(invokeId, coConferenceTransfer, device, callId, -1, 0, dialNumber,
                           DialLength(dialNumber), extendedText, resourceGroup, {}, {}, trailingValue);
}

// The digits travel in the dial string field and are cut at 40 like a phone number. A longer
// sequence has to be split by the caller into several requests.
int32_t TICDCallControlRequests::GenerateDigit(int32_t& invokeId, const QString& device, int32_t callId,
                                               const QString& digits, int32_t actionValue) {
    return SendCallRequest(invokeId, coGenerateDigit, device, callId, -1, actionValue, digits,
                           DialLength(digits), {}, {}, {}, {}, -1);
}

// No call is involved: value is sent in the field that otherwise holds the call identifier, and
// actionValue has its usual field. Keep this in mind when reading the record, where CallIdentifier
// is not a call for this operation.
int32_t TICDCallControlRequests::SetDoNotDisturb(int32_t& invokeId, const QString& device, int32_t value,
                                                 int32_t actionValue) {
    return SendCallRequest(invokeId, coSetDoNotDisturb, device, value, -1, actionValue, ICD_NO_DIAL_STRING, 0,
                           {}, {}, {}, {}, -1);
}

// Uses the call identifier field for value, as SetDoNotDisturb does, and also sends a destination
// as the dial string. The destination is limited to 40 characters, while the extended text is not
// shortened here.
int32_t TICDCallControlRequests::SetForward(int32_t& invokeId, const QString& device, int32_t value,
                                            int32_t actionValue, const QString& destination,
                                            const QString& extendedText, const QString& resourceGroup) {
    return SendCallRequest(invokeId, coSetForward, device, value, -1, actionValue, destination,
                           DialLength(destination), extendedText, resourceGroup, {}, {}, -1);
}

// Maps its arguments exactly as SetDoNotDisturb does, with value in the call identifier field and
// no dial string.
int32_t TICDCallControlRequests::SetMessageWaitingIndicator(int32_t& invokeId, const QString& device,
                                                            int32_t value, int32_t actionValue) {
    return SendCallRequest(invokeId, coSetMessageWaitingIndicator, device, value, -1, actionValue,
                           ICD_NO_DIAL_STRING, 0, {}, {}, {}, {}, -1);
}

// The code is sent as the dial string, and the record's ForcedAuthorisationCode field stays empty.
// It is therefore cut at 40 characters, unlike the same code in BlindTransferFACCMC.
int32_t TICDCallControlRequests::DialFAC(int32_t& invokeId, const QString& device, int32_t callId,
                                         const QString& forcedAuthorisationCode, int32_t trailingValue) {
    return SendCallRequest(invokeId, coDialFAC, device, callId, -1, 0, forcedAuthorisationCode,
                           DialLength(forcedAuthorisationCode), {}, {}, {}, {}, trailingValue);
}

// Like DialFAC, this sends its code as the dial string and leaves the ClientMatterCode field
// empty.
int32_t TICDCallControlRequests::DialCMC(int32_t& invokeId, const QString& device, int32_t callId,
                                         const QString& clientMatterCode, int32_t trailingValue) {
    return SendCallRequest(invokeId, coDialCMC, device, callId, -1, 0, clientMatterCode,
                           DialLength(clientMatterCode), {}, {}, {}, {}, trailingValue);
}

// Here the dial string is taken by the destination, so both codes go into their own record fields.
// Only the destination is limited to 40 characters; the codes are sent in full.
int32_t TICDCallControlRequests::BlindTransferFACCMC(int32_t& invokeId, const QString& device, int32_t callId,
                                                     const QString& destination, const QString& extendedText,
                                                     const QString& resourceGroup,
                                                     const QString& forcedAuthorisationCode,
                                                     const QString& clientMatterCode, int32_t trailingValue) {
    return SendCallRequest(invokeId, coBlindTransferFACCMC, device, callId, -1, 0, destination,
                           DialLength(destination), extendedText, resourceGroup, forcedAuthorisationCode,
                           clientMatterCode, trailingValue);
}

// The list of calls to join goes into the extended text, since the record has room for only one
// secondary call. No dial string is sent, so the limit of 40 does not apply to the list.
int32_t TICDCallControlRequests::JoinCalls(int32_t& invokeId, const QString& device, int32_t callId,
                                           const QString& joinList, int32_t trailingValue) {
    return SendCallRequest(invokeId, coJoinCalls, device, callId, -1, 0, ICD_NO_DIAL_STRING, 0, joinList, {},
                           {}, {}, trailingValue);
}

// ---- call record ----

int32_t TICDCallControlRequests::ICDAcceptQueueCall(int32_t& invokeId, const QString& queueReference,
                                                    int32_t callId) {
    TCallRecord request;
    request.QueueReference = queueReference;
    request.CallIdentifier = callId;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(98, request, invokeId);
}

// The device is sent exactly as given. An empty one is not replaced by the operator's own, unlike
// in SendCallRequest, so the caller must name it.
int32_t TICDCallControlRequests::ICDDevicePickupCall(int32_t& invokeId, const QString& device,
                                                     int32_t callId) {
    TCallRecord request;
    request.Device = device;
    request.CallIdentifier = callId;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(99, request, invokeId);
}

// Fills the same three fields as ICDDevicePickupCall, and only the request number differs, 120
// here and 99 there. An empty device is again sent as it is.
int32_t TICDCallControlRequests::ICDDeviceDeallocateCall(int32_t& invokeId, const QString& device,
                                                         int32_t callId) {
    TCallRecord request;
    request.Device = device;
    request.CallIdentifier = callId;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(120, request, invokeId);
}

// The target queue goes into QueueReference, so that field names where the call should go and not
// where it is.
int32_t TICDCallControlRequests::ICDRequestMoveCall(int32_t& invokeId, int32_t callId,
                                                    const QString& targetQueueReference,
                                                    const QString& secondReference, const QString& device) {
    TCallRecord request;
    request.CallIdentifier = callId;
    request.QueueReference = targetQueueReference;
    request.SecondReference = secondReference;
    // Moving and parking fall back to the operator's DDID when no device is given, as the call
    // operations above do.
    request.Device = device.isEmpty() ? FOperator.FDDID : device;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(121, request, invokeId);
}

// Extends the field set of ICDRequestMoveCall with a park destination. Device, here the operator's
// own by default, is a separate field and does not say where the call is parked.
int32_t TICDCallControlRequests::RequestParkCall(int32_t& invokeId, int32_t callId,
                                                 const QString& parkDestination,
                                                 const QString& queueReference,
                                                 const QString& secondReference, const QString& device) {
    TCallRecord request;
    request.CallIdentifier = callId;
    request.ParkDestination = parkDestination;
    request.QueueReference = queueReference;
    request.SecondReference = secondReference;
    request.Device = device.isEmpty() ? FOperator.FDDID : device;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(126, request, invokeId);
}

// The destination is sent in the record's Device field, so Device here means where the call goes.
// An empty destination stays empty, because replacing it with the operator's DDID would route the
// call to the operator.
int32_t TICDCallControlRequests::ICDRouteCall(int32_t& invokeId, const QString& queueReference,
                                              int32_t callId, int32_t routeType, const QString& destination,
                                              const QString& resourceKey, const QString& resourceGroup) {
    TCallRecord request;
    request.QueueReference = queueReference;
    request.CallIdentifier = callId;
    request.RouteType = routeType;
    request.Device = destination;
    request.ResourceKey = resourceKey;
    request.ResourceGroupReference = resourceGroup;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(95, request, invokeId);
}

// Uses the record just as ICDRouteCall does, with completionType in RouteType and the destination
// in Device. The receiver can tell the two apart only by request number, 123 here and 95 for
// routing.
int32_t TICDCallControlRequests::ICDCallCompletion(int32_t& invokeId, const QString& queueReference,
                                                   int32_t callId, int32_t completionType,
                                                   const QString& destination, const QString& resourceKey,
                                                   const QString& resourceGroup) {
    TCallRecord request;
    request.QueueReference = queueReference;
    request.CallIdentifier = callId;
    request.RouteType = completionType;
    request.Device = destination;
    request.ResourceKey = resourceKey;
    request.ResourceGroupReference = resourceGroup;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(123, request, invokeId);
}

// Identifies the entry by queue and call together; the other fields keep the record's defaults.
int32_t TICDCallControlRequests::DeleteQueuedDataCall(int32_t& invokeId, const QString& queueReference,
                                                      int32_t callId) {
    TCallRecord request;
    request.QueueReference = queueReference;
    request.CallIdentifier = callId;
    return FSender.SendRequest(302, request, invokeId);
}

// ---- call state and voice ports ----

int32_t TICDCallControlRequests::ICDAssignAgentCallState(int32_t& invokeId, int32_t callId, int32_t state,
                                                         int32_t dataCall) {
    TAgentCallStateRecord request;
    request.CallIdentifier = callId;
    request.State = state;
    request.DataCall = dataCall;
    request.DDID = FOperator.FDDID;
    request.ClientReference = FOperator.FClientReference;
    return FSender.SendRequest(135, request, invokeId);
}

// Sends the reference and flag unchanged with the operator's client reference. The int32_t
// returned is the sender's result and not a port.
int32_t TICDCallControlRequests::RequestStaticVoicePort(int32_t& invokeId, const QString& reference,
                                                        uint8_t flag) {
    TStaticVoicePortRecord request;
    request.ClientReference = FOperator.FClientReference;
    request.Reference = reference;
    request.Flag = flag;
    return FSender.SendRequest(700, request, invokeId);
}

// The port is named by the text the caller passes in; this class keeps no list of ports, so the
// caller has to remember which one to give up.
int32_t TICDCallControlRequests::DeallocateVoicePort(int32_t& invokeId, const QString& voicePort) {
    TDeallocateVoicePortRecord request;
    request.ClientReference = FOperator.FClientReference;
    request.VoicePort = voicePort;
    return FSender.SendRequest(701, request, invokeId);
}

// Needs both a port and a phrase reference. Neither is tested for being empty, and value is passed
// on without a range check, so a caller must supply usable ones.
int32_t TICDCallControlRequests::PlayPhrase(int32_t& invokeId, const QString& voicePort,
                                            const QString& phraseReference, int32_t value) {
    TPlayPhraseRecord request;
    request.ClientReference = FOperator.FClientReference;
    request.VoicePort = voicePort;
    request.PhraseReference = phraseReference;
    request.Value = value;
    return FSender.SendRequest(702, request, invokeId);
}
