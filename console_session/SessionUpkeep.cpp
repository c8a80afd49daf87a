#include "console_session/SessionUpkeep.h"

#include "call_handling/ContactRequests.h"
#include "core/ExceptionHandling.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventList.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/PreferenceServices.h"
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
    if (record.PKID.isEmpty() && record.UnconfirmedAdd != 0 && !TakeLateReference(record)) {
        // The server may hold the record already: it is not added a second time before the answer.
        GP_SessionTrace({QStringLiteral("GP_UpdateUserPreferences"),
                         QStringLiteral("Not sent: the record's add is not confirmed yet"),
                         QStringLiteral("DataType:") + record.Data_Type,
                         QStringLiteral("InvokeID:") + QString::number(record.UnconfirmedAdd)});
        return false;
    }
    const bool adding = record.PKID.isEmpty();
    const bool sent = GP_UpdateUserPreferences(invokeId, record, showError);
    if (adding && sent && record.PKID.isEmpty()) {
        record.PKID = GP_OperatorEventAgentReference();
    } else if (adding && !sent && invokeId != 0) {
        // Sent, but the answer did not come in time.
        record.UnconfirmedAdd = invokeId;
        G_InvokeIDs->UnconfirmedPreferenceAdds << invokeId;
    }
    return sent;
}

bool TSessionUpkeep::TakeLateReference(TICDUserPreferencesDetails& record) {
    const QString prefix = QString::number(record.UnconfirmedAdd) + QLatin1Char('=');
    QStringList& late = G_InvokeIDs->LatePreferenceReferences;
    for (qsizetype i = 0; i < late.size(); ++i) {
        if (!late.at(i).startsWith(prefix)) continue;
        record.PKID = late.at(i).mid(prefix.size());
        late.removeAt(i);
        record.UnconfirmedAdd = 0;
        return true;
    }
    // Not answered since the logon: the add is forgotten with the old login's requests.
    if (!G_InvokeIDs->UnconfirmedPreferenceAdds.contains(record.UnconfirmedAdd)) {
        record.UnconfirmedAdd = 0;
        return true;
    }
    return false;
}
