#pragma once
// What the call model, the queues list, the extension and the agent event procedures ask of the rest of
// the console: the operator's agent and settings, the application timer and the runtime events thread
// (ICallsHost), the server connections (ICallsConnection), the downloads (ICallsDownload), and the call
// lists of the main window (ICallsWindow). Each is registered with GP_RegisterService
// (core/ServiceRegistry.h). While none is registered the absent form answers "none": false, empty, no
// agent, nothing done.

#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/QueuesList.h"
#include "session/ui/CallsUI.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TICDAgent;
class TObject;
class TServiceStatus;

class ICallsHost {
public:
    static constexpr const char* ServiceName = "ICallsHost";
    class TAbsent;
    virtual ~ICallsHost() = default;

    virtual TICDAgent* Agent() = 0;
    virtual bool AllowMultipleLines() = 0; // all-users setting
    virtual QString UserExt() = 0;         // current-user setting
    virtual QString AgentDDID() = 0;       // the agent's DDID
    // The queue's colour from the settings; false when it has none.
    virtual bool QueueColour(const QString& reference, int32_t& colour) = 0;
    // The agent's queue status request: its return code (ICDRC_NOSERVER without an agent).
    virtual int32_t SetAgentQueueStatus(const QString& reference, int32_t available, int32_t& invokeID) = 0;
    // The first call queued: ring once.
    virtual void RingOnce() = 0;
    // Agent status: the all-users AutoAnswerCalls setting and the application timer's auto-answer timer.
    virtual bool AutoAnswerCalls() = 0;
    virtual bool AutoAnswerTimerRunning() = 0;
    virtual void SetAutoAnswerTimerState(bool on) = 0;
    // The runtime events thread's snapshot transaction.
    virtual void AddDeviceSnapShotStartEvent(int32_t invokeID) = 0;
    virtual void AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot) = 0;
    virtual void AddDeviceSnapShotEndEvent() = 0;
    // The session's extension; nullptr before there is one.
    virtual TExtensionDetails* Extension() = 0;
    // The calls feature's own lists; nullptr while the console runs without one.
    virtual const ICallListCounts* CallLists() = 0;
};

class ICallsHost::TAbsent final : public ICallsHost {
public:
    TICDAgent* Agent() override { return nullptr; }
    bool AllowMultipleLines() override { return false; }
    QString UserExt() override { return QString(); }
    QString AgentDDID() override { return QString(); }
    bool QueueColour(const QString&, int32_t&) override { return false; }
    int32_t SetAgentQueueStatus(const QString&, int32_t, int32_t&) override { return ICDRC_NOSERVER; }
    void RingOnce() override {}
    bool AutoAnswerCalls() override { return false; }
    bool AutoAnswerTimerRunning() override { return false; }
    void SetAutoAnswerTimerState(bool) override {}
    void AddDeviceSnapShotStartEvent(int32_t) override {}
    void AddDeviceSnapShotEvent(std::unique_ptr<TObject>&) override {}
    void AddDeviceSnapShotEndEvent() override {}
    TExtensionDetails* Extension() override { return nullptr; }
    const ICallListCounts* CallLists() override { return nullptr; }
};

class ICallsConnection {
public:
    static constexpr const char* ServiceName = "ICallsConnection";
    class TAbsent;
    virtual ~ICallsConnection() = default;

    virtual bool IsFailoverInProgress() = 0;
    virtual bool PartialFailover() = 0;    // ssPartialFailover set
    virtual bool PublisherAvailable() = 0; // ssPublisherAvailable set
    virtual bool ConnectedToPublisher() = 0;
    // After the server information: the server connections' end event.
    virtual void ServerInfoEndEvent() = 0;
    virtual void ProcessDBStatus(const TServiceStatus& record) = 0;
};

class ICallsConnection::TAbsent final : public ICallsConnection {
public:
    bool IsFailoverInProgress() override { return false; }
    bool PartialFailover() override { return false; }
    bool PublisherAvailable() override { return false; }
    bool ConnectedToPublisher() override { return false; }
    void ServerInfoEndEvent() override {}
    void ProcessDBStatus(const TServiceStatus&) override {}
};

class ICallsDownload {
public:
    static constexpr const char* ServiceName = "ICallsDownload";
    class TAbsent;
    virtual ~ICallsDownload() = default;

    // Logged in, after the server information: the downloads of the contact type, the authentication data
    // and the presence details.
    virtual void DownloadsAfterServerInfo() = 0;
    virtual void DownloadPresenceDetails() = 0;
    // The name of the downloaded page group with that reference; empty when no such group is known.
    virtual QString PageGroupName(const QString& reference) = 0;
    // Whether the key (a call's dialled number) is the reference of a downloaded service device.
    virtual bool IsServiceDevice(const QString& key) = 0;
};

class ICallsDownload::TAbsent final : public ICallsDownload {
public:
    void DownloadsAfterServerInfo() override {}
    void DownloadPresenceDetails() override {}
    QString PageGroupName(const QString&) override { return {}; }
    bool IsServiceDevice(const QString&) override { return false; }
};

// The main window's call lists. Optional: without a window nothing is shown.
class ICallsWindow {
public:
    static constexpr const char* ServiceName = "ICallsWindow";
    class TAbsent;
    virtual ~ICallsWindow() = default;

    // The pointer restored after an agent status change.
    virtual void MouseOn() = 0;
    // The call progress list.
    virtual void InvalidateCallProgressRow(int32_t callID) = 0;
    virtual void RemoveCallProgressRow(int32_t callID) = 0;
    virtual void CancelDrag() = 0;
    // The current call list: a call's text, the rows of the active line, its header.
    virtual QString CallText(TCustomCallObject* call) = 0;
    virtual bool HasCurrentCallList() = 0;
    virtual void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) = 0;
    virtual void SetActiveCallsHeader(const QString& text) = 0;
    // The queued call list and its header.
    virtual bool ShowIndividualQueues() = 0;
    virtual void RemoveQueuedCallRow(TCustomQueueCall* call) = 0;
    virtual void AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) = 0;
    virtual void CancelQueuedCallTime(int32_t callID) = 0;
    virtual QString CallListHeaderText(int32_t section) = 0;
    virtual void SetCallListHeaderText(int32_t section, const QString& text) = 0;
    virtual void SetCallsAreaCaption(const QString& text) = 0;
};

class ICallsWindow::TAbsent final : public ICallsWindow {
public:
    void MouseOn() override {}
    void InvalidateCallProgressRow(int32_t) override {}
    void RemoveCallProgressRow(int32_t) override {}
    void CancelDrag() override {}
    QString CallText(TCustomCallObject*) override { return QString(); }
    bool HasCurrentCallList() override { return false; }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>&) override {}
    void SetActiveCallsHeader(const QString&) override {}
    bool ShowIndividualQueues() override { return false; }
    void RemoveQueuedCallRow(TCustomQueueCall*) override {}
    void AddQueuedCallTime(int32_t, int32_t, const QString&) override {}
    void CancelQueuedCallTime(int32_t) override {}
    QString CallListHeaderText(int32_t) override { return QString(); }
    void SetCallListHeaderText(int32_t, const QString&) override {}
    void SetCallsAreaCaption(const QString&) override {}
};
