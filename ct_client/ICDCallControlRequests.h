/*
 * Covers the operations on calls, queued calls, device settings and voice ports as methods of one
 * class that hands its requests to a shared sender. The object keeps no call state: it holds a
 * reference to the sender and one to the operator's properties, and the call, device or queue to
 * act on comes in through the arguments. Every operation takes invokeId first, by non-const
 * reference, and returns an int32_t result. SendCallRequest is the widest form of the call
 * request, and the operations declared after it expose just the fields they need.
 */
#pragma once
// Call control: the call request (223) and the operations built on it, the queue and routing operations of
// the 480-byte call record, the data-instance call state and the voice ports. The operator's client
// reference and DDID are read when a request is built; a request without a device goes to the DDID.

#include <QString>

#include <cstdint>

// Forward declarations are enough here because the class holds both types only by reference. Code
// that calls into the sender or reads operator fields has to include the full definitions.
class TICDRequestSender;
struct TICDOperatorProperties;

class TICDCallControlRequests {
public:
    // The constructor only binds the references and reads nothing from them, so both objects must
    // outlive this one.
    TICDCallControlRequests(TICDRequestSender& sender, const TICDOperatorProperties& op)
        : FSender(sender), FOperator(op) {}
    // A copy would be tied to the same sender and operator. The reference members already rule out
    // assignment, and the deleted declarations make the rule plain for both.
    TICDCallControlRequests(const TICDCallControlRequests&) = delete;
    TICDCallControlRequests& operator=(const TICDCallControlRequests&) = delete;

    // The call request: one builder, the operations fill it. A dial string of "NULL" means none.
    int32_t SendCallRequest(int32_t& invokeId, int32_t operation, const QString& device, int32_t callId,
                            int32_t secondaryCallId, int32_t actionValue, const QString& dialString,
                            int32_t dialLength, const QString& extendedText, const QString& resourceGroup,
                            const QString& forcedAuthorisationCode, const QString& clientMatterCode,
                            int32_t trailingValue);
    // Leaves out six of SendCallRequest's parameters: the action value, the dial length, the
    // extended text, the resource group and the two codes.
    int32_t SendBasicCallRequest(int32_t& invokeId, int32_t operation, const QString& device, int32_t callId,
                                 int32_t secondaryCallId, const QString& dialString, int32_t trailingValue);
    int32_t AnswerCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue);
    int32_t ClearCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue);
    int32_t HoldCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue);
    int32_t RetrieveCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailingValue);
    // Takes the same arguments as DialCall except for the call identifier, which DialCall needs
    // and this one does not.
    int32_t MakeCall(int32_t& invokeId, const QString& device, const QString& dialNumber,
                     const QString& extendedText, const QString& resourceGroup, int32_t trailingValue);
    int32_t DialCall(int32_t& invokeId, const QString& device, int32_t callId, const QString& dialNumber,
                     const QString& extendedText, const QString& resourceGroup, int32_t trailingValue);
    // The secondary call comes before the call here, the reverse of SendCallRequest. Both are
    // int32_t, so the compiler accepts a swapped pair: for call 5 with secondary call 7, pass 7
    // and then 5.
    int32_t DirectTransfer(int32_t& invokeId, const QString& device, const QString& extendedText,
                           int32_t secondaryCallId, int32_t callId, int32_t trailingValue);
    int32_t ConsultationTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                                 const QString& dialNumber, const QString& extendedText,
                                 const QString& resourceGroup, int32_t trailingValue);
    int32_t BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId, const QString& dialNumber,
                          const QString& extendedText, const QString& resourceGroup, int32_t trailingValue);
    // Takes the secondary call first, as DirectTransfer and AlternateCall do.
    int32_t ConferenceCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId, int32_t callId,
                           int32_t trailingValue);
    int32_t AlternateCall(int32_t& invokeId, const QString& device, int32_t secondaryCallId, int32_t callId,
                          int32_t trailingValue);
    // The last argument is an action value, not the trailing value that ends the parameter lists
    // of its neighbours.
    int32_t RecordCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t actionValue);
    int32_t ConferenceTransfer(int32_t& invokeId, const QString& device, int32_t callId,
                               const QString& dialNumber, const QString& extendedText,
                               const QString& resourceGroup, int32_t trailingValue);
    int32_t GenerateDigit(int32_t& invokeId, const QString& device, int32_t callId, const QString& digits,
                          int32_t actionValue);
    // This setting, like the next two, belongs to a device, so there is no call identifier. The
    // value comes before the action value, and both have the same type.
    int32_t SetDoNotDisturb(int32_t& invokeId, const QString& device, int32_t value, int32_t actionValue);
    int32_t SetForward(int32_t& invokeId, const QString& device, int32_t value, int32_t actionValue,
                       const QString& destination, const QString& extendedText, const QString& resourceGroup);
    int32_t SetMessageWaitingIndicator(int32_t& invokeId, const QString& device, int32_t value,
                                       int32_t actionValue);
    int32_t DialFAC(int32_t& invokeId, const QString& device, int32_t callId,
                    const QString& forcedAuthorisationCode, int32_t trailingValue);
    int32_t DialCMC(int32_t& invokeId, const QString& device, int32_t callId, const QString& clientMatterCode,
                    int32_t trailingValue);
    // Five strings follow the call identifier, so a wrong order compiles: destination, extended
    // text, resource group, authorisation code, matter code.
    int32_t BlindTransferFACCMC(int32_t& invokeId, const QString& device, int32_t callId,
                                const QString& destination, const QString& extendedText,
                                const QString& resourceGroup, const QString& forcedAuthorisationCode,
                                const QString& clientMatterCode, int32_t trailingValue);
    int32_t JoinCalls(int32_t& invokeId, const QString& device, int32_t callId, const QString& joinList,
                      int32_t trailingValue);

    // The call record's queue and routing operations; the data-instance call state.
    int32_t ICDAcceptQueueCall(int32_t& invokeId, const QString& queueReference, int32_t callId);
    int32_t ICDDevicePickupCall(int32_t& invokeId, const QString& device, int32_t callId);
    int32_t ICDDeviceDeallocateCall(int32_t& invokeId, const QString& device, int32_t callId);
    int32_t ICDRequestMoveCall(int32_t& invokeId, int32_t callId, const QString& targetQueueReference,
                               const QString& secondReference, const QString& device);
    // The park destination comes before the queue reference, so the strings sit one place later
    // than in ICDRequestMoveCall.
    int32_t RequestParkCall(int32_t& invokeId, int32_t callId, const QString& parkDestination,
                            const QString& queueReference, const QString& secondReference,
                            const QString& device);
    int32_t ICDRouteCall(int32_t& invokeId, const QString& queueReference, int32_t callId, int32_t routeType,
                         const QString& destination, const QString& resourceKey,
                         const QString& resourceGroup);
    int32_t ICDCallCompletion(int32_t& invokeId, const QString& queueReference, int32_t callId,
                              int32_t completionType, const QString& destination, const QString& resourceKey,
                              const QString& resourceGroup);
    int32_t DeleteQueuedDataCall(int32_t& invokeId, const QString& queueReference, int32_t callId);
    int32_t ICDAssignAgentCallState(int32_t& invokeId, int32_t callId, int32_t state, int32_t dataCall);

    // Voice ports, to play a recorded phrase into a call.
    int32_t RequestStaticVoicePort(int32_t& invokeId, const QString& reference, uint8_t flag);
    // Needs the port's own string. RequestStaticVoicePort has no output parameter for it, so the
    // caller must obtain it another way before using this method or PlayPhrase.
    int32_t DeallocateVoicePort(int32_t& invokeId, const QString& voicePort);
    int32_t PlayPhrase(int32_t& invokeId, const QString& voicePort, const QString& phraseReference,
                       int32_t value);

private:
    TICDRequestSender& FSender;
    // Held by reference, not as a copy, so that a change to the operator's properties after
    // construction reaches the next request.
    const TICDOperatorProperties& FOperator;
};
