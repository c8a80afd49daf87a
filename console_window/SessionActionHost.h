/*
 * Lets the session actions work against an interface while the overrides reach the running
 * program. Questions are const reads, requests change the session or the screen, and agent
 * requests report through a code and an invoke id.
 */
#pragma once
// The session actions' host over the running session: the environment, the agent and its pending slots,
// the server connections and the console UI port.

#include "call_handling/SessionActions.h"

// Has no data members, so any two instances answer alike and one can be created wherever it is
// needed.
class TSessionActionHost final : public ISessionActionHost {
public:
    bool UnavailableRight() const override;
    bool AutoUnavailableFlag() const override;
    bool AutoUnavailableEnabled() const override;
    int32_t AgentState() const override;
    bool VIOCRole() const override;
    bool LoginDownloadComplete() const override;
    bool QueueUnavailable() const override;
    void SetQueueUnavailable(bool value) override;
    QStringList QueueReferences() const override;
    // Answered here directly: the whole decision is GP_RestrictedLogout's.
    bool RestrictedLogoutStops(TRestrictedLogoutKind kind) override { return GP_RestrictedLogout(kind); }
    int32_t Ask(const QString& caption, const QString& text) override;
    void Inform(const QString& text) override;
    void SetOperatorUnavailableChecked(bool value) override;
    void SetQueueUnavailableChecked(bool value) override;
    // invokeID is an output, as in the two requests below; it is left as it was when there is no
    // agent.
    int32_t AgentNotReady(const QString& reasonCode, int32_t& invokeID) override;
    int32_t AgentReady(int32_t& invokeID) override;
    int32_t AgentQueueStatus(const QString& queueRef, bool member, int32_t& invokeID) override;
    void RememberRequestFromAvailable(bool value) override;
    bool SwitchServerAllowed() const override;
    bool PublisherUsable() const override;
    QString ServerName(bool publisher) const override;
    QString LastConnectedServer() const override;
    bool RestrictedQueueOperatorLoggedIn() const override;
    // Not const, unlike the other questions about servers, because it tries a real connection.
    bool PublisherAnswers() override;
    bool LoggedIn() const override;
    void ActivateServer(bool publisher, bool loggedIn, const QString& serverName) override;
};
