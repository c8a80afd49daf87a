#pragma once
// The session actions of the main window that decide something before they send: going unavailable and
// available, leaving and rejoining the queues, and switching between the publisher and the subscriber
// server. Each checks the operator's rights and state in a fixed order, may ask the operator, sends its
// request through the agent and leaves the action's checked state to follow what the server reports.
// What they read and do goes through a host, so that the order of checks is tested without a server.

#include "call_handling/CallListRules.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class ISessionActionHost {
public:
    virtual ~ISessionActionHost() = default;

    virtual bool UnavailableRight() const = 0;
    virtual bool AutoUnavailableFlag() const = 0;    // the idle timer is running the action
    virtual bool AutoUnavailableEnabled() const = 0; // logged in, with its right and feature
    virtual int32_t AgentState() const = 0;          // 0 not ready
    virtual bool VIOCRole() const = 0;
    virtual bool LoginDownloadComplete() const = 0;
    virtual bool QueueUnavailable() const = 0;
    virtual void SetQueueUnavailable(bool value) = 0;
    virtual QStringList QueueReferences() const = 0;
    virtual bool RestrictedLogoutStops(TRestrictedLogoutKind kind) = 0;
    // Yes/No question; the button pressed (6 Yes).
    virtual int32_t Ask(const QString& caption, const QString& text) = 0;
    virtual void Inform(const QString& text) = 0;
    virtual void SetOperatorUnavailableChecked(bool value) = 0;
    virtual void SetQueueUnavailableChecked(bool value) = 0;
    // Requests: their result code; the invoke id lands in the request's pending slot.
    virtual int32_t AgentNotReady(const QString& reasonCode, int32_t& invokeID) = 0;
    virtual int32_t AgentReady(int32_t& invokeID) = 0;
    virtual int32_t AgentQueueStatus(const QString& queueRef, bool member, int32_t& invokeID) = 0;
    virtual void RememberRequestFromAvailable(bool value) = 0;

    // Servers.
    virtual bool SwitchServerAllowed() const = 0; // the right, and no switch blocked
    virtual bool PublisherUsable() const = 0;     // known available, or a manual switch is on
    virtual QString ServerName(bool publisher) const = 0;
    virtual QString LastConnectedServer() const = 0;
    virtual bool RestrictedQueueOperatorLoggedIn() const = 0;
    virtual bool PublisherAnswers() = 0; // a test connection
    virtual bool LoggedIn() const = 0;
    virtual void ActivateServer(bool publisher, bool loggedIn, const QString& serverName) = 0;
};

void GP_OperatorUnavailableAction(ISessionActionHost& host);
void GP_QueueUnavailableAction(ISessionActionHost& host);
// sender: the publisher's action (true) or the subscriber's; checked: the action is the server in use.
void GP_SelectServerAction(ISessionActionHost& host, bool publisher, bool checked);
