#pragma once
// What the server connections and the stored preferences ask of the rest of the session while it runs:
// the administrator message requested after the handshake, the settings files written back at logout,
// timed work queued on the runtime events thread, the record-call timer stopped, the kind of the
// directory database the server named, and the operator's preference records sent to the CT server
// (each waiting for the server's answer in its own slot).
//
// Main thread.

#include "core/ServiceRegistry.h"
#include "session/connection/ConnectionServices.h"
#include "session/model/CustomXMLPreferences.h"

#include <functional>

class TServerConnections;

class TSessionUpkeep final : public IConnectionUpkeep, public IUserPreferencesSender {
public:
    // connections: the core's, asked whether the publisher and its database are reachable.
    explicit TSessionUpkeep(std::function<TServerConnections*()> connections)
        : FConnections(std::move(connections)) {}

    // IConnectionUpkeep
    void RequestAdministratorMessage() override;
    void UpdateSettingsFiles() override;
    void AddOfflineEvent(int32_t kind, int32_t delayMs) override;
    void StopRecordingTimer() override;
    QString SecureDatabaseTypeCode() override;

    // IUserPreferencesSender
    bool IsConnectedToPublisher() override;
    bool GetPublisherDBConnected() override;
    // A record added without a confirmation in time is not added again: its save waits for the late
    // answer, whose reference it then takes (and is sent as an amendment).
    bool UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                               bool showError) override;

private:
    // The late answer to the record's add: true when it came (its reference taken, empty when the add was
    // refused) or can no longer come.
    static bool TakeLateReference(TICDUserPreferencesDetails& record);

    std::function<TServerConnections*()> FConnections;
    TScopedService<IConnectionUpkeep> FUpkeepService{this};
    TScopedService<IUserPreferencesSender> FSenderService{this};
};
