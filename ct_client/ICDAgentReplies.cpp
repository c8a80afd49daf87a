// Replies to requests, state events of the operator, the queues and the colleagues, record changes,
// failover and user text messages; and the requests that change agent and queue state, built by the
// agent's state requests.

#include "ct_client/ICDAgent.h"
#include "ct_client/ICDHandshake.h"
#include "ct_client/ICDLoginExchange.h"
#include "ct_client/ICDStateRequests.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"

// Turns records from the server into agent events and passes the operator's state requests on to
// FState. A handler reads its typed record from the context, copies the fields into the FEvent
// members and then calls RaiseAgentEvent. That call receives only an event code, so the members
// must be filled before it. Larger payloads are copied into an object from RecordObject, and
// FEventObject points to it. The members are shared by the handlers, and a handler writes only
// those its record supplies. The echo reply is the exception: it raises nothing and only writes
// debug text.
void TICDAgent::IICDProcessConfirmationEvent(TRecordContext& record) {
    TConfirmationRecord confirmation;
    ReadRecord(record, confirmation);
    FEventType = aeConfirmation;
    FInvokeIdentifier = int32_t(confirmation.Header.InvokeId);
    FReasonCode = 0;
    FEventIndicator = false;
    FLogin->AnswerReceived(confirmation.Header.InvokeId);
    RaiseAgentEvent(aeConfirmation);
}

// Splits failures into two events by reason code: the two handshake reasons raise aeHandshake, any
// other reason raises aeFailure. FReasonCode keeps the reason in both cases, so a listener can
// still tell the two handshake reasons apart.
void TICDAgent::IICDProcessFailureEvent(TRecordContext& record) {
    TFailureRecord failure;
    ReadRecord(record, failure);
    FReasonCode = failure.Reason;
    const bool handshake =
        failure.Reason == ICDEC_HANDSHAKE_FAILURE || failure.Reason == ICDEC_CRYPTO_LOAD_FAILURE;
    const TICDAgentEventCode event = handshake ? aeHandshake : aeFailure;
    FEventType = event;
    FInvokeIdentifier = int32_t(failure.Header.InvokeId);
    FEventIndicator = false;
    // The login exchange hears of the answer before listeners do, as it also does for a
    // confirmation. Both outcomes count as an answer to the request with this identifier.
    FLogin->AnswerReceived(failure.Header.InvokeId);
    // The server ended the handshake: nothing of it goes on, and its secrets go.
    if (handshake) SetHandshakeStep(hsFailed);
    // Raised last, so that a listener to aeHandshake already finds the handshake step at hsFailed.
    RaiseAgentEvent(event);
}

// ---- replies ----

void TICDAgent::IICDProcessReplyDataEvent(TRecordContext& record) {
    TReplyDataRecord reply;
    ReadRecord(record, reply);
    FEventIndicator = reply.FirstRead;
    if (reply.FirstRead) {
        // The first text fills two members, so the same value can be read as a name or as an agent
        // reference. When FirstRead is false, the four text members keep what an earlier record
        // left in them.
        FEventName = FEventAgentReference = reply.First;
        FEventSDDID = reply.Second;
        FEventRRG = reply.Third;
    }
    // Result 1 becomes aeConfirmation with reason 0, and Result 2 becomes aeFailure with the
    // record's own reason. With Result 3, for example, the method stops here, and the event type,
    // invoke identifier and reason code stay as they were.
    if (reply.Result != 1 && reply.Result != 2) return;
    const TICDAgentEventCode event = reply.Result == 1 ? aeConfirmation : aeFailure;
    FEventType = event;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FReasonCode = reply.Result == 1 ? 0 : reply.Reason;
    RaiseAgentEvent(event);
}

void TICDAgent::IICDProcessOnlineConfirmationEvent(TRecordContext& record) {
    TOnlineConfirmationRecord confirmation;
    ReadRecord(record, confirmation);
    // The text is taken whatever the status; only a reply raises the event.
    FEventAgentReference = confirmation.Text;
    // A status other than 1 ends the method after the text is stored, leaving the reason code and
    // the invoke identifier untouched.
    if (confirmation.Header.Status != 1) return;
    FReasonCode = 0;
    FInvokeIdentifier = int32_t(confirmation.Header.InvokeId);
    RaiseAgentEvent(aeConfirmation);
}

// ---- state events ----

void TICDAgent::IICDProcessAgentQueueInfoEvent(TRecordContext& record) {
    TAgentQueueInfoRecord r;
    ReadRecord(record, r);
    FEventType = aeAgentQueue;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventQueueReference = r.QueueReference;
    FEventName = r.Name;
    FEventStatusCode = r.StatusCode;
    FEventInstigator = r.Instigator;
    FEventDataState = r.DataState;
    FEventItemType = r.ItemType;
    FEventPriority = r.Priority;
    FEventAgentQueueInternalPhraseReference = r.InternalPhraseReference;
    FEventAgentQueueExternalPhraseReference = r.ExternalPhraseReference;
    RaiseAgentEvent(aeAgentQueue);
}

// Publishes a queue's details, including its completion settings, which come as three pairs of a
// required flag and a group. The pairs are matched by number, so a new pair needs both members set
// here.
void TICDAgent::IICDProcessQueueInfoEvent(TRecordContext& record) {
    TQueueInfoRecord r;
    ReadRecord(record, r);
    FEventType = aeQueueInformation;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventQueueReference = r.QueueReference;
    FEventName = r.Name;
    FEventLocation = r.Location;
    FEventStatusCode = r.StatusCode;
    FEventCompletion_Ind = r.CompletionInd;
    FEventCompletion_Timeout = r.CompletionTimeout;
    FEventCompletion_Required_1 = r.Required1;
    FEventCompletion_Group_1 = r.Group1;
    FEventCompletion_Required_2 = r.Required2;
    FEventCompletion_Group_2 = r.Group2;
    FEventCompletion_Required_3 = r.Required3;
    FEventCompletion_Group_3 = r.Group3;
    // One packed value carries three small numbers: the top byte is the instigator, the next byte
    // the data state and the lowest byte the item type. For example, 0x02050103 gives instigator
    // 2, data state 5 and item type 3; the 01 in bits 8 to 15 is not read.
    FEventInstigator = int32_t(r.Packed >> 24);
    FEventDataState = int32_t((r.Packed >> 16) & 0xFF);
    FEventItemType = int32_t(r.Packed & 0xFF);
    // The location's DDID and resource group go to members outside the FEvent set.
    FQueueLocationDDID = r.LocationDDID;
    FQueueLocationRRG = r.LocationRRG;
    RaiseAgentEvent(aeQueueInformation);
}

void TICDAgent::IICDProcessAgentInfoEvent(TRecordContext& record) {
    TAgentInfoRecord r;
    ReadRecord(record, r);
    FEventType = aeAgentInformation;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventAgentReference = r.AgentReference;
    FEventName = r.Name;
    FEventLocation = r.Location;
    RaiseAgentEvent(aeAgentInformation);
}

// Publishes a colleague's details. FEventIndicator comes from the record here, whereas
// confirmations and failures set it to false, so its meaning depends on the event being raised.
void TICDAgent::IICDProcessColleagueInfoEvent(TRecordContext& record) {
    TColleagueInfoRecord r;
    ReadRecord(record, r);
    FEventType = aeColleague;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventAgentReference = r.AgentReference;
    FEventName = r.Name;
    FEventExtension = r.Extension;
    FEventDDID = r.DDID;
    FEventUserRRG = r.UserRRG;
    FEventStatusCode = r.StatusCode;
    FEventIndicator = r.Indicator;
    FEventItemType = r.ItemType;
    RaiseAgentEvent(aeColleague);
}

// Both references are needed to identify the entry, because the status belongs to one colleague in
// one queue.
void TICDAgent::IICDProcessColleagueQueueInfoEvent(TRecordContext& record) {
    TColleagueQueueInfoRecord r;
    ReadRecord(record, r);
    FEventType = aeColleagueQueue;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventAgentReference = r.AgentReference;
    FEventQueueReference = r.QueueReference;
    FEventStatusCode = r.StatusCode;
    FEventItemType = r.ItemType;
    RaiseAgentEvent(aeColleagueQueue);
}

// Besides the status and its instigator, this stores the ANR reference in FANRUniqueRef, which is
// not one of the FEvent members.
void TICDAgent::IICDProcessAgentStatusEvent(TRecordContext& record) {
    TAgentStatusRecord r;
    ReadRecord(record, r);
    FEventType = aeAgentStatus;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventStatusCode = r.StatusCode;
    FEventInstigator = r.Instigator;
    FANRUniqueRef = r.ANRUniqueRef;
    RaiseAgentEvent(aeAgentStatus);
}

void TICDAgent::IICDProcessNotReadyReasonCodeEvent(TRecordContext& record) {
    TNotReadyReasonRecord r;
    ReadRecord(record, r);
    FEventType = aeNotReadyReason;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventAgentReference = r.AgentReference;
    FEventDescription = r.Description;
    FEventInstigator = r.Instigator;
    FEventDataState = r.DataState;
    RaiseAgentEvent(aeNotReadyReason);
}

// Changes no agent member and raises no event. The line is written only if debugging is on, the
// agent is connected, and both host and port match the current connection. FClient is tested
// before MachineIP is called on it, so the order of the conditions matters.
void TICDAgent::IICDProcessEchoReplyEvent(TRecordContext& record) {
    TEchoReplyRecord r;
    ReadRecord(record, r);
    if (DebugOn() && FConnected && FClient && r.Host == FClient->MachineIP() && r.Port == FServerPort)
        Debug(QStringLiteral("Reply from ") + r.Host + QStringLiteral(": Port: ") + QString::number(r.Port) +
              QStringLiteral(" bytes=76"));
}

// Copies the forwarding details field by field into an object from RecordObject. The record is a
// local that ends with this method, so FEventObject has to point to the copy.
void TICDAgent::IICDProcessAgentForwardingInfoEvent(TRecordContext& record) {
    TAgentForwardingRecord r;
    ReadRecord(record, r);
    TICDAgentForwarding& forwarding = RecordObject<TICDAgentForwarding>();
    forwarding.Text1 = r.Forwarding.Text1;
    forwarding.Text2 = r.Forwarding.Text2;
    forwarding.Text3 = r.Forwarding.Text3;
    forwarding.Text4 = r.Forwarding.Text4;
    forwarding.Values = r.Forwarding.Values;
    forwarding.Text5 = r.Forwarding.Text5;
    forwarding.ByteValue = r.Forwarding.ByteValue;
    FEventType = aeAgentForwarding;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    FEventInstigator = r.Instigator;
    FEventDataState = r.DataState;
    FEventObject = &forwarding;
    RaiseAgentEvent(aeAgentForwarding);
}

void TICDAgent::IICDProcessWallboardInfoEvent(TRecordContext& record) {
    TWallboardQueueRecord r;
    ReadRecord(record, r);
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    // A queue the operator may not see is dropped here: no object is filled, FEventObject stays as
    // it was and no event is raised. The invoke identifier has already been taken by then.
    if (!InstanceVisible(QStringLiteral("QUE"), r.Queue.QueueReference)) return;
    TICDWallboardQueue& queue = RecordObject<TICDWallboardQueue>();
    queue.QueueReference = r.Queue.QueueReference;
    queue.Value = r.Queue.Value;
    queue.CallsAbandoned = r.Queue.CallsAbandoned;
    queue.LoggedInOperators = r.Queue.LoggedInOperators;
    queue.AvailableOperators = r.Queue.AvailableOperators;
    queue.Statistics = r.Queue.Statistics;
    FEventObject = &queue;
    RaiseAgentEvent(aeWallboard);
}

// The four references are stored for any status, but only status 2 goes on to raise an event.
// ERecordBounds is passed to the caller, while any other exception ends the handling of this
// record without leaving the method.
void TICDAgent::IICDProcessRecordChangeEvent(TRecordContext& record) {
    try {
        TRecordChangeRecord r;
        ReadRecord(record, r);
        FEventUniqueRef = r.UniqueRef;
        FEventSecondaryUniqueRef = r.SecondaryUniqueRef;
        FEventTernaryUniqueRef = r.TernaryUniqueRef;
        FEventFourthUniqueRef = r.FourthUniqueRef;
        if (r.Header.Status != 2) return;
        FInvokeIdentifier = int32_t(r.Header.InvokeId);
        // The kind of change comes from the record and goes into FEventType, while the event
        // itself is raised as aeRecordChange. Listeners therefore read FEventType to learn what
        // changed.
        FEventType = r.EventType;
        FEventInstigator = r.Instigator;
        FEventDataState = r.DataState;
        // Changed default details carry the new idle time-out.
        if (r.EventType == 13) ResetIdleTimeOutVal(r.Value);
        // Permissions are processed before the event is raised, so listeners run after that step.
        ProcessPermissionsChangeEvent();
        RaiseAgentEvent(aeRecordChange);
    } catch (const ERecordBounds&) {
        throw;
    } catch (...) {
    }
}

// Hands the failover details to listeners as an object; the method itself only reports and starts
// no switch of its own.
void TICDAgent::FailoverEvent(TRecordContext& record) {
    TFailoverRecord r;
    ReadRecord(record, r);
    TFailOverDetails& details = RecordObject<TFailOverDetails>();
    details.FailoverType = r.Details.FailoverType;
    details.SwitchMode = r.Details.SwitchMode;
    details.ServerID = r.Details.ServerID;
    details.SecondText = r.Details.SecondText;
    FEventObject = &details;
    FEventType = aeFailover;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    RaiseAgentEvent(aeFailover);
}

void TICDAgent::IICDProcessUserTextMsgInfo(TRecordContext& record) {
    TUserTextMessageRecord r;
    ReadRecord(record, r);
    TICDUserMessage& message = RecordObject<TICDUserMessage>();
    message.Sender = r.Sender;
    message.Value = r.Value;
    // The text sits one level deeper than the sender and value, in a nested message part of the
    // record.
    message.Message = r.Message.Message;
    FEventObject = &message;
    FEventType = aeUserMessage;
    FInvokeIdentifier = int32_t(r.Header.InvokeId);
    RaiseAgentEvent(aeUserMessage);
}

// ---- requests ----

int32_t TICDAgent::ICDSetAgentQueueStatus(int32_t& invokeId, const QString& queueReference, uint8_t state) {
    return FState->ICDSetAgentQueueStatus(invokeId, queueReference, state);
}

int32_t TICDAgent::ICDAgentReady(int32_t& invokeId) {
    return FState->ICDAgentReady(invokeId);
}

int32_t TICDAgent::ICDAgentNotReady(int32_t& invokeId, const QString& reasonReference) {
    return FState->ICDAgentNotReady(invokeId, reasonReference);
}

int32_t TICDAgent::ICDAgentWorkReady(int32_t& invokeId) {
    return FState->ICDAgentWorkReady(invokeId);
}

int32_t TICDAgent::ICDSendMessage(int32_t& invokeId, const QString& recipientReference,
                                  uint16_t recipientType, uint16_t messageType, const QString& messageText) {
    return FState->ICDSendMessage(invokeId, recipientReference, recipientType, messageType, messageText);
}

// The agent, queue and phrase references are all strings, so swapping two of them would still
// compile. Keep the order the same as in FState's method.
int32_t TICDAgent::ICDAmendAgentSkill(int32_t& invokeId, const QString& agentReference,
                                      const QString& queueReference, int32_t value,
                                      const QString& internalPhraseReference,
                                      const QString& externalPhraseReference) {
    return FState->ICDAmendAgentSkill(invokeId, agentReference, queueReference, value,
                                      internalPhraseReference, externalPhraseReference);
}

int32_t TICDAgent::SetAgentCompletionReady(int32_t& invokeId, const QString& agentReference,
                                           int32_t scopeFlag, const QString& code1, const QString& code2,
                                           const QString& code3) {
    return FState->SetAgentCompletionReady(invokeId, agentReference, scopeFlag, code1, code2, code3);
}

int32_t TICDAgent::ICDSetQueueEmergencyStatus(int32_t& invokeId, const QString& queueReference,
                                              uint8_t state) {
    return FState->ICDSetQueueEmergencyStatus(invokeId, queueReference, state);
}
