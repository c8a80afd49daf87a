/*
 * Answers the environment's questions about login, connection, rights and downloads by asking for
 * the agent afresh on each call, so no agent pointer is kept between calls. Rights pass through
 * one reader that must be pointed at a model first; its queries throw while it has none. Download
 * progress comes from the global batches and does not depend on the agent.
 */
#include "session/environment/LocalEnvironmentAgent.h"

#include "core/Exception.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "presence/model/ServerIPInfo.h"

#include <memory>
#include <utility>

namespace {
const TPermissions& Checked(const TPermissions* permissions) {
    if (!permissions) throw Exception(QStringLiteral("No permission model"));
    return *permissions;
}
} // namespace

TFeatureRights TAgentPermissionSource::GetFeaturePermissions(const QString& featureName) {
    TFeatureRights rights;
    Checked(FPermissions)
        .GetFeaturePermissions(featureName, QString(), QString(), rights.Create, rights.Delete, rights.Read,
                               rights.Write);
    return rights;
}

void TAgentPermissionSource::GetCommunityElementPermissions(const QString& element, bool& add, bool& remove) {
    Checked(FPermissions).GetCommunityElementPermissions(element, add, remove);
}

bool TAgentPermissionSource::HasFullGroupAccess() {
    return Checked(FPermissions).HasFullGroupAccess();
}

TAgentEnvironmentBinding::TAgentEnvironmentBinding(std::function<TICDAgent*()> agent)
    : FAgent(std::move(agent)) {
    // The lambda holds its own copy of the function and not this, so a decryption does not depend
    // on the binding still existing. The destructor withdraws only the two services.
    GP_SetSessionDecryptor([agent = FAgent](const QString& data, const QString& iv) {
        TICDAgent* a = agent ? agent() : nullptr;
        if (!a) throw Exception(QStringLiteral("No agent to decrypt with"));
        QString ivCopy = iv; // wiped by the secure string
        QString plain;
        if (!a->DecryptWithSessionKey(data, CreateSecureString(ivCopy), plain))
            throw Exception(QStringLiteral("The session key did not decrypt the data"));
        return plain;
    });
    GP_RegisterService<IEnvironmentAgent>(this);
    GP_RegisterService<IEnvironmentDownload>(this);
}

TAgentEnvironmentBinding::~TAgentEnvironmentBinding() {
    GP_UnregisterService<IEnvironmentDownload>(this);
    GP_UnregisterService<IEnvironmentAgent>(this);
}

TICDAgent* TAgentEnvironmentBinding::Agent() const {
    return FAgent ? FAgent() : nullptr;
}

bool TAgentEnvironmentBinding::LoggedIn() {
    const TICDAgent* a = Agent();
    return a && a->LoggedIn();
}

bool TAgentEnvironmentBinding::AgentConnected() {
    const TICDAgent* a = Agent();
    return a && a->Connected();
}

IPermissionSource* TAgentEnvironmentBinding::Permissions() {
    const TICDAgent* a = Agent();
    // The reader is repointed before it is tested, so without an agent or a model the caller gets
    // nullptr instead of a reader whose queries throw. The result points at a member: it lives as
    // long as the binding, and a later call may change the model behind it.
    FSource.SetPermissions(a ? a->Permissions() : nullptr);
    return FSource.Permissions() ? &FSource : nullptr;
}

bool TAgentEnvironmentBinding::IsLoginDownloadComplete() {
    const TBatchProcessing* batches = G_BatchProcessing;
    return batches && batches->FilterItemsBatch()->IsProcessed() &&
           batches->DirGroupAllocationsBatch()->IsProcessed() && batches->HuntDevicesBatch()->IsProcessed() &&
           batches->ResourceGroupsBatch()->IsProcessed();
}
