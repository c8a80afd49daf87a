/*
 * Answers the presence engine's questions from the all-users settings, the operator's login, the
 * user preferences and the session environment. The settings pointer is read and null-checked at
 * the time of the call, so nothing is cached and settings that appear later count at once. While a
 * source is missing, the answers fall back to false, zero or disabled.
 */
#include "presence_client/engine/PresenceEngineHost.h"

#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

bool TPresenceEngineSettingsHost::AgentLoggedIn() {
    return GP_OperatorLoggedIn();
}

bool TPresenceEngineSettingsHost::UserPreferencesExist() {
    return G_DBUserPreferences != nullptr;
}

bool TPresenceEngineSettingsHost::CanViewContacts() {
    const ISessionEnvironment* environment = GP_GetSessionEnvironment();
    return environment && environment->CanViewContacts();
}

// Without settings every source counts as disabled: nothing starts before they are loaded.
bool TPresenceEngineSettingsHost::PresenceTypeDisabled(TDriverType type) {
    // The range test stands before the array access, so a type at or past kDriverTypeCount is
    // reported disabled and not used as an index.
    return !Qelcfg || type >= kDriverTypeCount || Qelcfg->DisabledPresenceEngines[type];
}

int32_t TPresenceEngineSettingsHost::DisabledPresenceTypeCount() {
    // Agrees with PresenceTypeDisabled: without settings all types are disabled, so the count is
    // the full kDriverTypeCount.
    return Qelcfg ? Qelcfg->DisabledPresenceEngineCount : kDriverTypeCount;
}

bool TPresenceEngineSettingsHost::DataIntegrityCheck() {
    return Qelcfg && Qelcfg->DataIntegrityCheck;
}

int32_t TPresenceEngineSettingsHost::PresenceStartupTriggerDelay() {
    return Qelcfg ? Qelcfg->PresenceStartupTriggerDelay : 0;
}

int32_t TPresenceEngineSettingsHost::RemoteConnectionMaxTries() {
    return Qelcfg ? Qelcfg->RemoteConnectionMaxTries : 0;
}

int32_t TPresenceEngineSettingsHost::SkypeConnectionMaxTries() {
    return Qelcfg ? Qelcfg->SkypeConnectionMaxTries : 0;
}

int32_t TPresenceEngineSettingsHost::RetryConnectionDelayMS() {
    return Qelcfg ? Qelcfg->PRESRetryConnectionDelayMilliseconds : 0;
}

int32_t TPresenceEngineSettingsHost::PresenceRefreshDelay(TDriverType type) {
    return Qelcfg ? Qelcfg->GetPresenceRefreshDelay(type) : 0;
}

bool TPresenceEngineSettingsHost::LocalSourceSearching() {
    return Qelcfg && Qelcfg->EnableLCSSourceSearching;
}
