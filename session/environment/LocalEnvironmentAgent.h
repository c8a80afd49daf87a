#pragma once
// The CT client's side of the environment services: whether the agent is logged in and connected, its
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

// Fills LoggedIn, AgentConnected and Permissions of the services from the agent that the function gives
// at each call (nullptr while there is none); Permissions gives nullptr while the agent has no
// permission model. IsLoginDownloadComplete: call filter items, directory group allocations, park
// devices (hunt devices) and resource groups all downloaded and processed (G_BatchProcessing).
// Also registers the agent's session-key decryption for the credentials the server sends encrypted
// (GP_SetSessionDecryptor); it raises while there is no agent or the agent cannot decrypt.
void GP_BindAgentServices(TEnvironmentServices& services, std::function<TICDAgent*()> agent);
