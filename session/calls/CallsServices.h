#pragma once
// What the call model, the queues list, the extension and the agent event procedures ask of the rest of
// the console: the operator's agent and settings, the application timer and the runtime events thread
// (ICallsHost), the server connections (ICallsConnection), the downloads (ICallsDownload), and the call
// lists of the main window (ICallsWindow). Each is registered with GP_RegisterService
// (core/ServiceRegistry.h).
//
// While the console core still fills the older hook structs (GP_AgentEventServices, GP_CallModelServices,
// GP_QueuesListServices, GP_ExtensionServices), each absent form answers from those hooks, and what an
// unassigned hook answered when none is set.

#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/QueuesList.h"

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
};

class ICallsHost::TAbsent final : public ICallsHost {
public:
    TICDAgent* Agent() override {
        const auto& agent = GP_CallModelServices().Agent;
        return agent ? agent() : nullptr;
    }
    bool AllowMultipleLines() override {
        const auto& allow = GP_ExtensionServices().AllowMultipleLines;
        return allow && allow();
    }
    QString UserExt() override {
        const auto& ext = GP_ExtensionServices().UserExt;
        return ext ? ext() : QString();
    }
    QString AgentDDID() override {
        const auto& ddid = GP_ExtensionServices().AgentDDID;
        return ddid ? ddid() : QString();
    }
    bool QueueColour(const QString& reference, int32_t& colour) override {
        const auto& find = GP_QueuesListServices().QueueColour;
        return find && find(reference, colour);
    }
    int32_t SetAgentQueueStatus(const QString& reference, int32_t available, int32_t& invokeID) override {
        const auto& request = GP_QueuesListServices().SetAgentQueueStatus;
        return request ? request(reference, available, invokeID) : ICDRC_NOSERVER;
    }
    void RingOnce() override {
        if (const auto& ring = GP_QueuesListServices().RingOnce) ring();
    }
    bool AutoAnswerCalls() override {
        const auto& setting = GP_AgentEventServices().AutoAnswerCalls;
        return setting && setting();
    }
    bool AutoAnswerTimerRunning() override {
        const auto& running = GP_AgentEventServices().AutoAnswerTimerRunning;
        return running && running();
    }
    void SetAutoAnswerTimerState(bool on) override {
        if (const auto& set = GP_AgentEventServices().SetAutoAnswerTimerState) set(on);
    }
    void AddDeviceSnapShotStartEvent(int32_t invokeID) override {
        if (const auto& add = GP_AgentEventServices().AddDeviceSnapShotStartEvent) add(invokeID);
    }
    void AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot) override {
        if (const auto& add = GP_AgentEventServices().AddDeviceSnapShotEvent) add(snapshot);
    }
    void AddDeviceSnapShotEndEvent() override {
        if (const auto& add = GP_AgentEventServices().AddDeviceSnapShotEndEvent) add();
    }
    TExtensionDetails* Extension() override {
        const auto& extension = GP_AgentEventServices().Extension;
        return extension ? extension() : nullptr;
    }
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
    bool IsFailoverInProgress() override {
        const auto& ask = GP_AgentEventServices().IsFailoverInProgress;
        return ask && ask();
    }
    bool PartialFailover() override {
        const auto& ask = GP_AgentEventServices().PartialFailover;
        return ask && ask();
    }
    bool PublisherAvailable() override {
        const auto& ask = GP_AgentEventServices().PublisherAvailable;
        return ask && ask();
    }
    bool ConnectedToPublisher() override {
        const auto& ask = GP_AgentEventServices().ConnectedToPublisher;
        return ask && ask();
    }
    void ServerInfoEndEvent() override {
        if (const auto& end = GP_AgentEventServices().ServerInfoEndEvent) end();
    }
    void ProcessDBStatus(const TServiceStatus& record) override {
        if (const auto& process = GP_AgentEventServices().ProcessDBStatus) process(record);
    }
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
};

class ICallsDownload::TAbsent final : public ICallsDownload {
public:
    void DownloadsAfterServerInfo() override {
        if (const auto& download = GP_AgentEventServices().DownloadsAfterServerInfo) download();
    }
    void DownloadPresenceDetails() override {
        if (const auto& download = GP_AgentEventServices().DownloadPresenceDetails) download();
    }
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
    void MouseOn() override {
        if (const auto& on = GP_AgentEventServices().MouseOn) on();
    }
    void InvalidateCallProgressRow(int32_t callID) override {
        if (const auto& invalidate = GP_CallModelServices().InvalidateCallProgressRow) invalidate(callID);
    }
    void RemoveCallProgressRow(int32_t callID) override {
        if (const auto& remove = GP_CallModelServices().RemoveCallProgressRow) remove(callID);
    }
    void CancelDrag() override {
        if (const auto& cancel = GP_CallModelServices().CancelDrag) cancel();
    }
    QString CallText(TCustomCallObject* call) override {
        const auto& text = GP_ExtensionServices().CallText;
        return text ? text(call) : QString();
    }
    bool HasCurrentCallList() override { return bool(GP_ExtensionServices().FillCurrentCallList); }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) override {
        if (const auto& fill = GP_ExtensionServices().FillCurrentCallList) fill(rows);
    }
    void SetActiveCallsHeader(const QString& text) override {
        if (const auto& set = GP_ExtensionServices().SetActiveCallsHeader) set(text);
    }
    bool ShowIndividualQueues() override {
        const auto& show = GP_QueuesListServices().ShowIndividualQueues;
        return show && show();
    }
    void RemoveQueuedCallRow(TCustomQueueCall* call) override {
        if (const auto& remove = GP_QueuesListServices().RemoveQueuedCallRow) remove(call);
    }
    void AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) override {
        if (const auto& add = GP_QueuesListServices().AddQueuedCallTime) add(callID, queuedSeconds, queueRef);
    }
    void CancelQueuedCallTime(int32_t callID) override {
        if (const auto& cancel = GP_QueuesListServices().CancelQueuedCallTime) cancel(callID);
    }
    QString CallListHeaderText(int32_t section) override {
        const auto& text = GP_QueuesListServices().CallListHeaderText;
        return text ? text(section) : QString();
    }
    void SetCallListHeaderText(int32_t section, const QString& text) override {
        if (const auto& set = GP_QueuesListServices().SetCallListHeaderText) set(section, text);
    }
    void SetCallsAreaCaption(const QString& text) override {
        if (const auto& set = GP_QueuesListServices().SetCallsAreaCaption) set(text);
    }
};
