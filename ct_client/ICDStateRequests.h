#pragma once
// The requests that change agent and queue state, user text messages, skills and call completion. Each
// fills its record, with the operator's client reference where the record names the sender, and sends it
// through the request sender.

#include <QString>

#include <cstdint>

class TICDRequestSender;
struct TICDOperatorProperties;

// Where a state request that could not be written says why.
class IICDStateHost {
public:
    virtual void StateDebug(const QString& text) = 0;

protected:
    IICDStateHost() = default;
    ~IICDStateHost() = default;
    IICDStateHost(const IICDStateHost&) = default;
    IICDStateHost& operator=(const IICDStateHost&) = default;
};

class TICDStateRequests {
public:
    TICDStateRequests(TICDRequestSender& sender, const TICDOperatorProperties& op, IICDStateHost& host)
        : FSender(sender), FOperator(op), FHost(host) {}
    TICDStateRequests(const TICDStateRequests&) = delete;
    TICDStateRequests& operator=(const TICDStateRequests&) = delete;

    int32_t ICDSetAgentQueueStatus(int32_t& invokeId, const QString& queueReference, uint8_t state);
    int32_t ICDAgentReady(int32_t& invokeId);
    int32_t ICDAgentNotReady(int32_t& invokeId, const QString& reasonReference);
    int32_t ICDAgentWorkReady(int32_t& invokeId);
    int32_t ICDSendMessage(int32_t& invokeId, const QString& recipientReference, uint16_t recipientType,
                           uint16_t messageType, const QString& messageText);
    int32_t ICDAmendAgentSkill(int32_t& invokeId, const QString& agentReference,
                               const QString& queueReference, int32_t value,
                               const QString& internalPhraseReference,
                               const QString& externalPhraseReference);
    int32_t SetAgentCompletionReady(int32_t& invokeId, const QString& agentReference, int32_t scopeFlag,
                                    const QString& code1, const QString& code2, const QString& code3);
    int32_t ICDSetQueueEmergencyStatus(int32_t& invokeId, const QString& queueReference, uint8_t state);

private:
    TICDRequestSender& FSender;
    const TICDOperatorProperties& FOperator;
    IICDStateHost& FHost;
};
