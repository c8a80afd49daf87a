#pragma once
// The CT client's side of the environment's services: whether the agent is logged in and connected, its
// permission model as the environment reads it, and whether the vital downloads are processed.

#include "session/environment/LocalEnvironment.h"

#include <functional>

class TICDAgent;
class TPermissions;

// A permission model read through the environment's interface: feature rights without element or
// instance, the community element rights, full group access.
class TAgentPermissionSource final : public IPermissionSource {
public:
    explicit TAgentPermissionSource(const TPermissions* permissions = nullptr) : FPermissions(permissions) {}
    void SetPermissions(const TPermissions* permissions) { FPermissions = permissions; }
    const TPermissions* Permissions() const { return FPermissions; }

    TFeatureRights GetFeaturePermissions(const QString& featureName) override;
    void GetCommunityElementPermissions(const QString& element, bool& add, bool& remove) override;
    bool HasFullGroupAccess() override;

private:
    const TPermissions* FPermissions;
};

// The environment bound to the agent that the function gives at each call (nullptr while there is none):
// LoggedIn, AgentConnected, and Permissions (nullptr while the agent has no permission model).
// IsLoginDownloadComplete: call filter items, directory group allocations, park devices (hunt devices) and
// resource groups all downloaded and processed (G_BatchProcessing).
// Registers itself as IEnvironmentAgent and IEnvironmentDownload for its lifetime (withdrawn only while
// still the registered one), and registers the agent's session-key decryption for the credentials the
// server sends encrypted (GP_SetSessionDecryptor); that raises while there is no agent or the agent cannot
// decrypt.
class TAgentEnvironmentBinding final : public IEnvironmentAgent, public IEnvironmentDownload {
public:
    explicit TAgentEnvironmentBinding(std::function<TICDAgent*()> agent);
    ~TAgentEnvironmentBinding() override;
    TAgentEnvironmentBinding(const TAgentEnvironmentBinding&) = delete;
    TAgentEnvironmentBinding& operator=(const TAgentEnvironmentBinding&) = delete;

    bool LoggedIn() override;
    bool AgentConnected() override;
    IPermissionSource* Permissions() override;
    bool IsLoginDownloadComplete() override;

private:
    TICDAgent* Agent() const;

    std::function<TICDAgent*()> FAgent;
    // One reader, pointed at the agent's current model on every call: the agent replaces its model when
    // the permission information changes.
    TAgentPermissionSource FSource;
};
