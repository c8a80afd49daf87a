#pragma once
// What the session environment asks of the agent, the logon download, the call model and the server
// connections, as interfaces their owners register at start-up (core/ServiceRegistry.h); tests register
// fakes. While none is registered each answer is false (nothing, none).

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Create, Delete, Read and Write of a permission object.
struct TFeatureRights {
    bool Create = false;
    bool Delete = false;
    bool Read = false;
    bool Write = false;
};

// What the environment reads of the operator's permission model.
class IPermissionSource {
public:
    virtual ~IPermissionSource() = default;
    // The object's rights (no element, no instance); may raise.
    virtual TFeatureRights GetFeaturePermissions(const QString& featureName) = 0;
    // The two rights (add, delete) of a community element; may raise.
    virtual void GetCommunityElementPermissions(const QString& element, bool& add, bool& remove) = 0;
    virtual bool HasFullGroupAccess() = 0;
};

// A call on one of the operator's lines as the auto-unavailable timer sees it.
struct TLineCallState {
    int32_t Status = 0;   // ICDAC_STATUS_*
    int32_t CallType = 0; // ICDAC_TYPE_*
};

// The hooks the interfaces below replace. Kept while code outside the environment still assigns some of
// them: the absent forms of IEnvironmentAgent, IEnvironmentDownload and IEnvironmentCalls answer through
// those.
struct TEnvironmentServices {
    std::function<bool()> LoggedIn;
    std::function<bool()> AgentConnected;
    std::function<IPermissionSource*()> Permissions;
    std::function<std::vector<TLineCallState>()> ExtensionCalls;
    std::function<void()> ResetExtension;
    std::function<bool()> IsConnectedToPublisher;
    std::function<bool()> QueuesInEmergency;
    std::function<void(bool loggedOut)> SetAllQueuesLoggedOut;
    std::function<bool()> IsLoginDownloadComplete;
    // The directory's and the CTI link's answers below are no longer read: IDirectoryLink, ICTILink.
    std::function<bool()> IsDirectDBConnected;
    std::function<int32_t()> DirectoryFrameCount;
    // The other operators listed, -1 when there is no list.
    std::function<int32_t()> OtherOperatorCount;
    // The CTI server link's answers; unassigned while there is no link.
    std::function<bool(const QString& number, int32_t level)> CTIAllowMonitorResources;
    std::function<bool(const QString& number, int32_t level)> CTIAllowMonitorDevices;
};
TEnvironmentServices& GP_EnvironmentServices();

// The agent: whether it exists and is logged in, whether it is connected, and its permission model
// (nullptr while it has none).
class IEnvironmentAgent {
public:
    static constexpr const char* ServiceName = "IEnvironmentAgent";
    class TAbsent;
    virtual ~IEnvironmentAgent() = default;
    virtual bool LoggedIn() = 0;
    virtual bool AgentConnected() = 0;
    virtual IPermissionSource* Permissions() = 0;
};

class IEnvironmentAgent::TAbsent final : public IEnvironmentAgent {
public:
    bool LoggedIn() override {
        const auto& hook = GP_EnvironmentServices().LoggedIn;
        return hook && hook();
    }
    bool AgentConnected() override { return false; }
    IPermissionSource* Permissions() override {
        const auto& hook = GP_EnvironmentServices().Permissions;
        return hook ? hook() : nullptr;
    }
};

// The logon download: its vital kinds are downloaded and processed.
class IEnvironmentDownload {
public:
    static constexpr const char* ServiceName = "IEnvironmentDownload";
    class TAbsent;
    virtual ~IEnvironmentDownload() = default;
    virtual bool IsLoginDownloadComplete() = 0;
};

class IEnvironmentDownload::TAbsent final : public IEnvironmentDownload {
public:
    bool IsLoginDownloadComplete() override {
        const auto& hook = GP_EnvironmentServices().IsLoginDownloadComplete;
        return hook && hook();
    }
};

// The call model: the calls on the operator's lines, the extension's reset, and the all-queues entry.
class IEnvironmentCalls {
public:
    static constexpr const char* ServiceName = "IEnvironmentCalls";
    class TAbsent;
    virtual ~IEnvironmentCalls() = default;
    virtual std::vector<TLineCallState> ExtensionCalls() = 0;
    virtual void ResetExtension() = 0;
    // The queues list exists and its all-queues entry is in emergency mode.
    virtual bool QueuesInEmergency() = 0;
    // The all-queues entry shows "Logged Out" (true) or "Logged In" and is redrawn.
    virtual void SetAllQueuesLoggedOut(bool loggedOut) = 0;
};

class IEnvironmentCalls::TAbsent final : public IEnvironmentCalls {
public:
    std::vector<TLineCallState> ExtensionCalls() override {
        const auto& hook = GP_EnvironmentServices().ExtensionCalls;
        return hook ? hook() : std::vector<TLineCallState>();
    }
    void ResetExtension() override {
        const auto& hook = GP_EnvironmentServices().ResetExtension;
        if (hook) hook();
    }
    bool QueuesInEmergency() override {
        const auto& hook = GP_EnvironmentServices().QueuesInEmergency;
        return hook && hook();
    }
    void SetAllQueuesLoggedOut(bool loggedOut) override {
        const auto& hook = GP_EnvironmentServices().SetAllQueuesLoggedOut;
        if (hook) hook(loggedOut);
    }
};

// The server connections: connected to the publisher server.
class IEnvironmentConnection {
public:
    static constexpr const char* ServiceName = "IEnvironmentConnection";
    class TAbsent;
    virtual ~IEnvironmentConnection() = default;
    virtual bool IsConnectedToPublisher() = 0;
};

class IEnvironmentConnection::TAbsent final : public IEnvironmentConnection {
public:
    bool IsConnectedToPublisher() override { return false; }
};
