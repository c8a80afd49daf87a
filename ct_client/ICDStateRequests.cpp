// The requests that change agent and queue state, messages, skills and call completion.

#include "ct_client/ICDStateRequests.h"

#include "ct_client/ICDAgentProperties.h"
#include "ct_client/ICDRequestSender.h"
#include "ct_client/StateEventRecords.h"

#include "core/ExceptionHandling.h"

#include <exception>

// Row 6 requires a login; without one the result is ICDRC_FAILURE and invokeId keeps its value.
// The state byte is passed on without a range check.
int32_t TICDStateRequests::ICDSetAgentQueueStatus(int32_t& invokeId, const QString& queueReference,
                                                  uint8_t state) {
    TQueueStatusRecord request;
    request.QueueReference = queueReference;
    request.State = state;
    return FSender.SendRequest(6, request, invokeId);
}

// Uses the same record as ICDSetAgentQueueStatus, so only the type number, 606 instead of 6, tells
// the two requests apart.
int32_t TICDStateRequests::ICDSetQueueEmergencyStatus(int32_t& invokeId, const QString& queueReference,
                                                      uint8_t state) {
    TQueueStatusRecord request;
    request.QueueReference = queueReference;
    request.State = state;
    return FSender.SendRequest(606, request, invokeId);
}

int32_t TICDStateRequests::ICDAgentReady(int32_t& invokeId) {
    TAgentStateRecord request;
    // Reference stays as the record constructs it; types 12, 13 and 15 share this record and
    // differ in what they put there.
    return FSender.SendRequest(12, request, invokeId);
}

int32_t TICDStateRequests::ICDAgentNotReady(int32_t& invokeId, const QString& reasonReference) {
    TAgentStateRecord request;
    request.Reference = reasonReference;
    return FSender.SendRequest(13, request, invokeId);
}

int32_t TICDStateRequests::ICDAgentWorkReady(int32_t& invokeId) {
    TAgentStateRecord request;
    // Read through a reference at the time of the call, so a changed client reference takes effect
    // with the next request.
    request.Reference = FOperator.FClientReference;
    return FSender.SendRequest(15, request, invokeId);
}

int32_t TICDStateRequests::ICDSendMessage(int32_t& invokeId, const QString& recipientReference,
                                          uint16_t recipientType, uint16_t messageType,
                                          const QString& messageText) {
    // The record is filled inside the try, so a failure while copying the texts is caught as well
    // as one while writing.
    try {
        TSendMessageRecord request;
        request.RecipientReference = recipientReference;
        request.RecipientType = recipientType;
        request.MessageType = messageType;
        request.SenderReference = FOperator.FClientReference;
        request.Message.Message = messageText;
        // The throwing variant is needed because SendRequest would swallow the exception and its
        // text would be lost. An unmet need or a refusing link comes back as a plain result,
        // without a debug text.
        return FSender.SendRequestOrThrow(26, request, invokeId);
    } catch (const std::exception& e) {
        FHost.StateDebug(QStringLiteral("\"IICDSendMessage:\"") + ExceptionMessage(e));
        return ICDRC_FAILURE;
    } catch (...) {
        // An exception of another type carries no text to report, so only the result shows it.
        return ICDRC_FAILURE;
    }
}

int32_t TICDStateRequests::ICDAmendAgentSkill(int32_t& invokeId, const QString& agentReference,
                                              const QString& queueReference, int32_t value,
                                              const QString& internalPhraseReference,
                                              const QString& externalPhraseReference) {
    TAmendAgentSkillRecord request;
    request.AgentReference = agentReference;
    request.QueueReference = queueReference;
    request.Value = value;
    request.InternalPhraseReference = internalPhraseReference;
    request.ExternalPhraseReference = externalPhraseReference;
    // Row 37 is the one that requires both the connection and the login.
    return FSender.SendRequest(37, request, invokeId);
}

int32_t TICDStateRequests::SetAgentCompletionReady(int32_t& invokeId, const QString& agentReference,
                                                   int32_t scopeFlag, const QString& code1,
                                                   const QString& code2, const QString& code3) {
    TCompletionReadyRecord request;
    request.AgentReference = agentReference;
    request.ScopeFlag = scopeFlag;
    request.Code1 = code1;
    request.Code2 = code2;
    request.Code3 = code3;
    // Without a login this returns ICDRC_NOSERVER, unlike the other requests here; a record the
    // link refuses still gives ICDRC_FAILURE.
    return FSender.SendRequest(240, request, invokeId);
}
