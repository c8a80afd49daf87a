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
    bool LoggedIn() override { return false; }
    bool AgentConnected() override { return false; }
    IPermissionSource* Permissions() override { return nullptr; }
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
    bool IsLoginDownloadComplete() override { return false; }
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
    std::vector<TLineCallState> ExtensionCalls() override { return std::vector<TLineCallState>(); }
    void ResetExtension() override {}
    bool QueuesInEmergency() override { return false; }
    void SetAllQueuesLoggedOut(bool) override {}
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
