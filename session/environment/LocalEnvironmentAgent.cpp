#include "session/environment/LocalEnvironmentAgent.h"

#include "core/Exception.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "presence/model/ServerIPInfo.h"

#include <memory>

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

void GP_BindAgentServices(TEnvironmentServices& services, std::function<TICDAgent*()> agent) {
    services.LoggedIn = [agent] {
        const TICDAgent* a = agent ? agent() : nullptr;
        return a && a->LoggedIn();
    };
    services.AgentConnected = [agent] {
        const TICDAgent* a = agent ? agent() : nullptr;
        return a && a->Connected();
    };
    // One reader, pointed at the agent's current model on every call: the agent replaces its model when
    // the permission information changes.
    auto source = std::make_shared<TAgentPermissionSource>();
    services.Permissions = [agent, source]() -> IPermissionSource* {
        const TICDAgent* a = agent ? agent() : nullptr;
        source->SetPermissions(a ? a->Permissions() : nullptr);
        return source->Permissions() ? source.get() : nullptr;
    };
    GP_SetSessionDecryptor([agent](const QString& data, const QString& iv) {
        TICDAgent* a = agent ? agent() : nullptr;
        if (!a) throw Exception(QStringLiteral("No agent to decrypt with"));
        QString ivCopy = iv; // wiped by the secure string
        QString plain;
        if (!a->DecryptWithSessionKey(data, CreateSecureString(ivCopy), plain))
            throw Exception(QStringLiteral("The session key did not decrypt the data"));
        return plain;
    });
    services.IsLoginDownloadComplete = [] {
        const TBatchProcessing* batches = G_BatchProcessing;
        return batches && batches->FilterItemsBatch()->IsProcessed() &&
               batches->DirGroupAllocationsBatch()->IsProcessed() &&
               batches->HuntDevicesBatch()->IsProcessed() && batches->ResourceGroupsBatch()->IsProcessed();
    };
}
