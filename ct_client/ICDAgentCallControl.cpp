// Call control: the agent's call, queue and voice port operations, built by its call control requests.

#include "ct_client/ICDAgent.h"
#include "ct_client/ICDCallControlRequests.h"

// Hands the agent's call, queue and voice port operations to the call control object held in
// FCallControl, so callers need only the agent. Each method passes its arguments on in the order
// received and returns that object's int32_t result as it comes, with no checking, retry or state
// change here. FCallControl is dereferenced without a test, so it must be set before any of these
// methods is called. The invokeId goes through as a non-const reference, so a value written to it
// further down lands directly in the caller's variable. Validation, defaults or logging added to
// one method here would not reach the others, as they do not call each other.
int32_t TICDAgent::SendCallRequest(int32_t& invokeId, int32_t operation, const QString& device,
                                   int32_t callId, int32_t secondaryCallId, int32_t actionValue,
                                   const QString& dialString, int32_t dialLength, const QString& extendedText,
                                   const QString& resourceGroup, const QString& forcedAuthorisationCode,
                                   const QString& clientMatterCode, int32_t trailingValue) {
    return FCallControl->SendCallRequest(invokeId, operation, device, callId, secondaryCallId, actionValue,
                                         dialString, dialLength, extendedText, resourceGroup,
                                         forcedAuthorisationCode, clientMatterCode, trailingValue);
}

// Takes a shorter argument list than SendCallRequest: there is no actionValue, dialLength,
// extendedText, resourceGroup or either of the two codes. It does not fill these in and forward to
// SendCallRequest; it calls its own counterpart on FCallControl, so a change to one path does not
// carry over to the other.
int32_t TICDAgent::SendBasicCallRequest(int32_t& invokeId, int32_t operation, const QString& device,
                                        int32_t callId, int32_t secondaryCallId, const QString& dialString,
                                        int32_t trailingValue) {
    return FCallControl->SendBasicCallRequest(invokeId, operation, device, callId, secondaryCallId,
                                              dialString, trailingValue);
}

// This method, ClearCall, HoldCall and RetrieveCall have identical parameter types, so the method
// name alone selects the operation. Calling the wrong one still compiles.
int32_t TICDAgent::AnswerCall(int32_t& invokeId, const QString& device, int32_t callId,
                              int32_t trailingValue) {
    return FCallControl->AnswerCall(invokeId, device, callId, trailingValue);
}

int32_t TICDAgent::ClearCall(int32_t& invokeId, const QString& device, int32_t callId,
                             int32_t trailingValue) {
    return FCallControl->ClearCall(invokeId, device, callId, trailingValue);
}

int32_t TICDAgent::HoldCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue) {
    return FCallControl->HoldCall(invokeId, device, callId, trailingValue);
}

int32_t TICDAgent::RetrieveCall(int32_t& invokeId, const QString& device, int32_t callId,
                                int32_t trailingValue) {
    return FCallControl->RetrieveCall(invokeId, device, callId, trailingValue);
}

// Takes no callId, unlike DialCall, because there is no existing call to name. Four strings follow
// each other here, so a dialNumber swapped with extendedText or resourceGroup is not caught by the
// compiler.
int32_t TICDAgent::MakeCall(int32_t& invokeId, const QString& device, const QString& dialNumber,
                            const QString& extendedText, const QString& resourceGroup,
                            int32_t trailingValue) {
    return FCallControl->MakeCall(invokeId, device, dialNumber, extendedText, resourceGroup, trailingValue);
}

// Works on a call that already has an identifier, which the caller supplies in callId. The order
// after it matches ConsultationTransfer, BlindTransfer and ConferenceTransfer.
int32_t TICDAgent::DialCall(int32_t& invokeId, const QString& device, int32_t callId,
                            const QString& dialNumber, const QString& extendedText,
                            const QString& resourceGroup, int32_t trailingValue) {
    return FCallControl->DialCall(invokeId, device, callId, dialNumber, extendedText, resourceGroup,
                                  trailingValue);
}

// The secondary call comes before the primary one here, the reverse of SendCallRequest and
// SendBasicCallRequest. With 7 then 5 after extendedText, secondaryCallId is 7 and callId is 5.
// Both are int32_t, so reversing them compiles and silently exchanges the roles of the two calls.
int32_t TICDAgent::DirectTransfer(int32_t& invokeId, const QString& device, const QString& extendedText,
                                  int32_t secondaryCallId, int32_t callId, int32_t trailingValue) {
    return FCallControl->DirectTransfer(invokeId, device, extendedText, secondaryCallId, callId,
                                        trailingValue);
}

// Needs a dialNumber and one callId, where DirectTransfer takes two call identifiers and no
// number, because the second party is given by number and not as an existing call.
int32_t TICDAgent::ConsultationTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                        const QString& dialNumber, const QString& extendedText,
                                        const QString& resourceGroup, int32_t trailingValue) {
    return FCallControl->ConsultationTransfer(invokeId, device, callId, dialNumber, extendedText,
                                              resourceGroup, trailingValue);
}

// Carries no authorisation or matter code; BlindTransferFACCMC is the variant that accepts both.
int32_t TICDAgent::BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                 const QString& dialNumber, const QString& extendedText,
                                 const QString& resourceGroup, int32_t trailingValue) {
    return FCallControl->BlindTransfer(invokeId, device, callId, dialNumber, extendedText, resourceGroup,
                                       trailingValue);
}

// Uses the same secondary-first order as DirectTransfer, but without extendedText between the
// device and the identifiers.
int32_t TICDAgent::ConferenceCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId,
                                  int32_t callId, int32_t trailingValue) {
    return FCallControl->ConferenceCall(invokeId, device, secondaryCallId, callId, trailingValue);
}

// Same parameter order as ConferenceCall: secondaryCallId first, then callId. Keep the two in step
// with the declaration when editing, since the compiler cannot tell the integers apart.
int32_t TICDAgent::AlternateCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId,
                                 int32_t callId, int32_t trailingValue) {
    return FCallControl->AlternateCall(invokeId, device, secondaryCallId, callId, trailingValue);
}

// The last argument is an actionValue, not the trailingValue that the neighbouring call methods
// take. Both are int32_t, so a trailing value passed here by habit would be accepted as the
// action.
int32_t TICDAgent::RecordCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t actionValue) {
    return FCallControl->RecordCall(invokeId, device, callId, actionValue);
}

int32_t TICDAgent::ConferenceTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                      const QString& dialNumber, const QString& extendedText,
                                      const QString& resourceGroup, int32_t trailingValue) {
    return FCallControl->ConferenceTransfer(invokeId, device, callId, dialNumber, extendedText, resourceGroup,
                                            trailingValue);
}

// The digits travel as a string, so leading zeros and non-numeric characters such as * and #
// survive the hand-over.
int32_t TICDAgent::GenerateDigit(int32_t& invokeId, const QString& device, int32_t callId,
                                 const QString& digits, int32_t actionValue) {
    return FCallControl->GenerateDigit(invokeId, device, callId, digits, actionValue);
}

// Addresses a device and not a call, so there is no callId; the first integer is value and the
// second actionValue.
int32_t TICDAgent::SetDoNotDisturb(int32_t& invokeId, const QString& device, int32_t value,
                                   int32_t actionValue) {
    return FCallControl->SetDoNotDisturb(invokeId, device, value, actionValue);
}

// The two integers come before the destination, so value and actionValue must be given even when
// the caller cares only about the destination.
int32_t TICDAgent::SetForward(int32_t& invokeId, const QString& device, int32_t value, int32_t actionValue,
                              const QString& destination, const QString& extendedText,
                              const QString& resourceGroup) {
    return FCallControl->SetForward(invokeId, device, value, actionValue, destination, extendedText,
                                    resourceGroup);
}

int32_t TICDAgent::SetMessageWaitingIndicator(int32_t& invokeId, const QString& device, int32_t value,
                                              int32_t actionValue) {
    return FCallControl->SetMessageWaitingIndicator(invokeId, device, value, actionValue);
}

// Has the same parameter types as DialCMC, so a code given to the wrong one of the two is not
// detected at compile time.
int32_t TICDAgent::DialFAC(int32_t& invokeId, const QString& device, int32_t callId,
                           const QString& forcedAuthorisationCode, int32_t trailingValue) {
    return FCallControl->DialFAC(invokeId, device, callId, forcedAuthorisationCode, trailingValue);
}

int32_t TICDAgent::DialCMC(int32_t& invokeId, const QString& device, int32_t callId,
                           const QString& clientMatterCode, int32_t trailingValue) {
    return FCallControl->DialCMC(invokeId, device, callId, clientMatterCode, trailingValue);
}

// Extends the BlindTransfer list with two codes placed between resourceGroup and trailingValue.
// That makes five adjacent strings, with forcedAuthorisationCode before clientMatterCode.
int32_t TICDAgent::BlindTransferFACCMC(int32_t& invokeId, const QString& device, int32_t callId,
                                       const QString& destination, const QString& extendedText,
                                       const QString& resourceGroup, const QString& forcedAuthorisationCode,
                                       const QString& clientMatterCode, int32_t trailingValue) {
    return FCallControl->BlindTransferFACCMC(invokeId, device, callId, destination, extendedText,
                                             resourceGroup, forcedAuthorisationCode, clientMatterCode,
                                             trailingValue);
}

// The other calls are given in one string, joinList, which is passed on without being split or
// checked here.
int32_t TICDAgent::JoinCalls(int32_t& invokeId, const QString& device, int32_t callId,
                             const QString& joinList, int32_t trailingValue) {
    return FCallControl->JoinCalls(invokeId, device, callId, joinList, trailingValue);
}

// Identifies the call by queue reference and callId, whereas ICDDevicePickupCall and
// ICDDeviceDeallocateCall take a device in the same string position.
int32_t TICDAgent::ICDAcceptQueueCall(int32_t& invokeId, const QString& queueReference, int32_t callId) {
    return FCallControl->ICDAcceptQueueCall(invokeId, queueReference, callId);
}

int32_t TICDAgent::ICDDevicePickupCall(int32_t& invokeId, const QString& device, int32_t callId) {
    return FCallControl->ICDDevicePickupCall(invokeId, device, callId);
}

int32_t TICDAgent::ICDDeviceDeallocateCall(int32_t& invokeId, const QString& device, int32_t callId) {
    return FCallControl->ICDDeviceDeallocateCall(invokeId, device, callId);
}

// Here callId comes directly after invokeId and the device is last, unlike the device-first
// methods above.
int32_t TICDAgent::ICDRequestMoveCall(int32_t& invokeId, int32_t callId, const QString& targetQueueReference,
                                      const QString& secondReference, const QString& device) {
    return FCallControl->ICDRequestMoveCall(invokeId, callId, targetQueueReference, secondReference, device);
}

// Follows the order of ICDRequestMoveCall, but parkDestination is inserted ahead of the queue
// reference, so the strings shift by one place between the two.
int32_t TICDAgent::RequestParkCall(int32_t& invokeId, int32_t callId, const QString& parkDestination,
                                   const QString& queueReference, const QString& secondReference,
                                   const QString& device) {
    return FCallControl->RequestParkCall(invokeId, callId, parkDestination, queueReference, secondReference,
                                         device);
}

int32_t TICDAgent::ICDRouteCall(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                int32_t routeType, const QString& destination, const QString& resourceKey,
                                const QString& resourceGroup) {
    return FCallControl->ICDRouteCall(invokeId, queueReference, callId, routeType, destination, resourceKey,
                                      resourceGroup);
}

// Matches ICDRouteCall type for type; only the meaning of the integer after callId differs,
// completionType here and routeType there.
int32_t TICDAgent::ICDCallCompletion(int32_t& invokeId, const QString& queueReference, int32_t callId,
                                     int32_t completionType, const QString& destination,
                                     const QString& resourceKey, const QString& resourceGroup) {
    return FCallControl->ICDCallCompletion(invokeId, queueReference, callId, completionType, destination,
                                           resourceKey, resourceGroup);
}

int32_t TICDAgent::DeleteQueuedDataCall(int32_t& invokeId, const QString& queueReference, int32_t callId) {
    return FCallControl->DeleteQueuedDataCall(invokeId, queueReference, callId);
}

// Three plain integers follow invokeId: with 12, 3, 1 the call is 12, the state 3 and dataCall 1.
// Neither a device nor a queue is passed.
int32_t TICDAgent::ICDAssignAgentCallState(int32_t& invokeId, int32_t callId, int32_t state,
                                           int32_t dataCall) {
    return FCallControl->ICDAssignAgentCallState(invokeId, callId, state, dataCall);
}

// The flag is a uint8_t, so a wider integer argument is reduced modulo 256 before it is forwarded:
// 256 arrives as 0.
int32_t TICDAgent::RequestStaticVoicePort(int32_t& invokeId, const QString& reference, uint8_t flag) {
    return FCallControl->RequestStaticVoicePort(invokeId, reference, flag);
}

int32_t TICDAgent::DeallocateVoicePort(int32_t& invokeId, const QString& voicePort) {
    return FCallControl->DeallocateVoicePort(invokeId, voicePort);
}

// The voice port comes first and the phrase second; both are strings, so the order must be kept by
// the caller.
int32_t TICDAgent::PlayPhrase(int32_t& invokeId, const QString& voicePort, const QString& phraseReference,
                              int32_t value) {
    return FCallControl->PlayPhrase(invokeId, voicePort, phraseReference, value);
}
