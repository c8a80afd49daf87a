// The agent's configuration request, and the permission changes it hands to the permission model.

#include "ct_client/ConfigurationRequest.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDConfigKinds.h"

// Decides what may be asked while no login exists: the two detail kinds pass whatever s1 holds,
// while an environment property passes only for names starting with "CMA" in any letter case. So
// "cmaPort" passes, "CM" is too short and "XCMA" fails.
bool ConfigurationRequestAllowedBeforeLogin(int32_t kind, const QString& s1) {
    if (kind == ICDCTR_DATABASE_DETAILS || kind == ICDCTR_SERVERDETAILS) return true;
    return kind == ICDCTR_ENVIRONMENTPROPERTY && s1.size() >= 3 &&
           QStringView(s1).left(3).compare(QLatin1String("CMA"), Qt::CaseInsensitive) == 0;
}

// ---- requests ----

int32_t TICDAgent::ICDGetConfigurationInfo(int32_t& invokeId, int32_t kind, const QString& key,
                                           int32_t count) {
    // The key travels as S1, so before login the prefix test above applies to it as well.
    return ICDGetConfigurationInfoEx(invokeId, kind, key, QString(), QString(), count);
}

int32_t TICDAgent::ICDGetConfigurationInfoEx(int32_t& invokeId, int32_t kind, const QString& s1,
                                             const QString& s2, const QString& s3, int32_t count) {
    try {
        if (!FClient) return ICDRC_FAILURE;
        // Both refusals return before SendRequest is reached, so invokeId keeps the caller's
        // value.
        if (!FLoggedIn && !ConfigurationRequestAllowedBeforeLogin(kind, s1)) return ICDRC_FAILURE;
        TConfigurationRequest request;
        request.Kind = kind;
        request.Count = count;
        request.S1 = s1;
        request.S2 = s2;
        request.S3 = s3;
        return SendRequest(60, request, invokeId);
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

// The arguments are the agent's current event fields, so they must be filled before this is
// called.
void TICDAgent::ProcessPermissionsChangeEvent() {
    if (FPermissions)
        FPermissions->ProcessPermissionsChangeEvent(FEventType, FEventDataState, FEventUniqueRef,
                                                    FEventSecondaryUniqueRef, FEventTernaryUniqueRef);
}
