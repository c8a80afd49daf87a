// Replies to requests, state events of the operator, the queues and the colleagues, record changes,
// failover and user text messages; and the requests that change agent and queue state.

#include "ct_client/ICDAgent.h"
#include "ct_client/ReplyRecords.h"

void TICDAgent::IICDProcessConfirmationEvent(TRecordContext& record) {
    TConfirmationRecord confirmation;
    ReadRecord(record, confirmation);
    FEventType = 2;
    FInvokeIdentifier = int32_t(confirmation.Header.InvokeId);
    FReasonCode = 0;
    FEventIndicator = false;
    if (FPendingPasswordChange != 0 && confirmation.Header.InvokeId == FPendingPasswordChange)
        FPendingPasswordChange = 0;
    RaiseAgentEvent(2);
}

void TICDAgent::IICDProcessFailureEvent(TRecordContext& record) {
    TFailureRecord failure;
    ReadRecord(record, failure);
    FReasonCode = failure.Reason;
    const bool handshake =
        failure.Reason == ICDEC_HANDSHAKE_FAILURE || failure.Reason == ICDEC_CRYPTO_LOAD_FAILURE;
    FEventType = handshake ? 259 : 3;
    FInvokeIdentifier = int32_t(failure.Header.InvokeId);
    FEventIndicator = false;
    if (FPendingPasswordChange != 0 && failure.Header.InvokeId == FPendingPasswordChange)
        FPendingPasswordChange = 0;
    RaiseAgentEvent(FEventType);
}
