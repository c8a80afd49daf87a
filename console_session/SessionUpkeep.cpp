#include "console_session/SessionUpkeep.h"

#include "call_handling/ContactRequests.h"
#include "core/ExceptionHandling.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventList.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

void TSessionUpkeep::RequestAdministratorMessage() {
    if (G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage)
        G_LocalEnvironment->AdministratorMessage->RequestText();
}

void TSessionUpkeep::UpdateSettingsFiles() {
    // Each file is written only when it changed or is missing.
    GP_CatchLogContinue("UpdateSettingsFiles", [] {
        if (Qelcfg) Qelcfg->UpdateXMLContents();
        if (QelStartupCfg) QelStartupCfg->UpdateXMLContents();
    });
}

void TSessionUpkeep::AddOfflineEvent(int32_t kind, int32_t delayMs) {
    if (const std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
        thread->AddOfflineEvent(nullptr, static_cast<TRuntimeEventType>(kind), delayMs);
}

void TSessionUpkeep::StopRecordingTimer() {
    if (G_AppTimer) G_AppTimer->SetRecordTimerState(false);
}

QString TSessionUpkeep::SecureDatabaseTypeCode() {
    if (!G_LocalEnvironment || !G_LocalEnvironment->SecureDatabaseDetails) return QString();
    return G_LocalEnvironment->SecureDatabaseDetails->Database_Type;
}

bool TSessionUpkeep::IsConnectedToPublisher() {
    TServerConnections* connections = FConnections ? FConnections() : nullptr;
    return connections && connections->IsConnectedToPublisher();
}

bool TSessionUpkeep::GetPublisherDBConnected() {
    TServerConnections* connections = FConnections ? FConnections() : nullptr;
    return connections && connections->GetPublisherDBConnected();
}

bool TSessionUpkeep::UpdateUserPreferences(TUserPreferencesInvokeSlot slot,
                                           TICDUserPreferencesDetails& record, bool showError) {
    if (!G_InvokeIDs) return false;
    // The server's answer clears the slot of the record's kind.
    int32_t& invokeId = slot == upiUpdateXMLPreferences ? G_InvokeIDs->UpdateXMLPreferences
                                                        : G_InvokeIDs->UpdateUserPreferences;
    return GP_UpdateUserPreferences(invokeId, record, showError);
}
