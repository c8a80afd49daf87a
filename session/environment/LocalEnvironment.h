#pragma once
// The one session environment: what the operator may do (rights from the permission model, role-driven
// availability), the agent and queue availability with their status-bar texts, the auto-unavailable idle
// timer, the contact download type, and the objects that belong to the session. Rights and the download
// type are atomics: worker threads read them without a lock while the main thread writes them.

#include "core/CustomSearchList.h"
#include "ct_client/AgentQueueRecords.h"
#include "presence/model/ServerIPInfo.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/environment/RRGDetails.h"
#include "session/environment/RoleType.h"
#include "session/environment/SecureDatabaseDetails.h"
#include "settings/SessionEnvironment.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

enum TContactDownloadType : uint8_t { cdtNative, cdtDirect };
// The directory search description that fits the download type.
enum TSearchInfoClass : uint8_t { sicSearchInfo, sicDBSearchInfo };

class TLocalEnvironment final : public ISessionEnvironment {
public:
    TLocalEnvironment();
    ~TLocalEnvironment() override;
    TLocalEnvironment(const TLocalEnvironment&) = delete;
    TLocalEnvironment& operator=(const TLocalEnvironment&) = delete;

    // Rights.
    std::atomic<bool> RecordServiceAvailable{false};
    std::atomic<bool> DeviceFeatureRight{false};
    std::atomic<bool> IntContactsAddRight{false}, ExtContactsAddRight{false};
    std::atomic<bool> IntContactsAmendRight{false}, ExtContactsAmendRight{false};
    std::atomic<bool> IntContactsDeleteRight{false}, ExtContactsDeleteRight{false};
    std::atomic<bool> PresenceRight{false}, LogoutOHRight{false}, UnavailableRight{false};
    std::atomic<bool> PreferencesRight{false}, EmergencyRight{false};
    std::atomic<bool> AutoVoiceRecordRight{false}, SecureDataRight{false}, NameResolvingRight{false};
    std::atomic<bool> AllParkRetrievalRight{false};
    std::atomic<int32_t> AgentStatus{0};
    std::atomic<bool> QueueUnavailable{false};
    std::atomic<bool> RestrictedLogout{false}, RestrictDSKConfig{false};
    std::atomic<bool> IntContactsViewRight{false};
    std::atomic<bool> AutoUnavailableInProgress{false};
    std::atomic<bool> DisplayCallStatusRight{false}, StatusMessagesRight{false};
    QString DefaultPartition;
    const bool PredefinedContentEnabled = true;
    std::function<void(TLocalEnvironment*)> OnContactDownloadTypeChange;
    std::atomic<bool> NewPDGAllowed{false}, DeletePDGAllowed{false};
    std::atomic<bool> DGPAddRight{false}, DGPDeleteRight{false};
    std::atomic<bool> PersonalGroupsAddRight{false}, PersonalGroupsDeleteRight{false};
    std::atomic<bool> PersonalGroupsAmendRight{false}, PersonalGroupsViewRight{false};
    // Role-driven availability (with the getters of the settings' interface below).
    std::atomic<bool> QueuesToolbarAvailable{false}, DirectoryToolbarAvailable{false};
    std::atomic<bool> DirectoryAvailable{false}, CallControlToolbarAvailable{false};
    std::atomic<bool> QueueListAvailable{false}, UndockAvailable{false};
    std::atomic<int32_t> MinAutoConnectDelay{0};
    // The agent's media phrases and skill records by key (auto greet); each owns its objects.
    const std::unique_ptr<TSearchList<TICDMediaPhrase>> MediaPhrases;
    const std::unique_ptr<TSearchList<TICDAgentSkillDetails>> AgentSkills;
    std::atomic<bool> QueuePhrasesRight{false};
    std::unique_ptr<TRoleType> Role;
    std::atomic<bool> AnswerPickedUpCall{false};
    // The session's own objects; ISessionObjectFactory makes the first three and
    // IAdministratorMessageFactory the administrator message, each left empty without its factory.
    TOwnedSlot<TExtensionDetails> Extension;
    TOwnedSlot<TServerConnections> ServerConnections;
    TOwnedSlot<TSSOConnection> SSOConnection;
    std::atomic<bool> ServerInfoReceived{false};
    std::unique_ptr<TSecureDatabaseDetails> SecureDatabaseDetails;
    std::atomic<bool> UnavailableByUser{false};
    std::atomic<bool> ServesQueues{false};
    std::atomic<bool> LoginAutoSetReady{false};
    // The CTI server the CT server names: empty host and port -1 until then.
    const std::unique_ptr<TServerIPInfo> CTIServerInfo = std::make_unique<TServerIPInfo>();
    // The agent's not-ready reasons.
    const std::unique_ptr<TNotReadyReasonsList> NotReadyReasons = std::make_unique<TNotReadyReasonsList>();
    std::unique_ptr<IAdministratorMessage> AdministratorMessage;
    std::unique_ptr<TAgentLoginHistory> LoginHistory;
    int32_t ReasonType = 0;
    int32_t WarningMessageCount = 0;
    int64_t TimeLeft = 0;

    QTimer* AutoUnavailableTimer() const { return FTimer.get(); }

    void SetupPermissions();
    void SetUnavailableState(int32_t status);
    void SetQueueUnavailable(bool value);
    void SetAutoUnavailableTimer(bool enable);
    void OnAutoUnavailableTimer();
    void SetRecordServiceAvailable(bool value);
    void SetContactDownloadType(const QString& value);
    TContactDownloadType DownloadType() const { return FDownloadType.load(); }
    TSearchInfoClass SearchInfoClass() const;
    void ResetExtension();
    void GetDefaultPartition(QString& value) const;
    void GetNumberSearchCharacters(QString& value) const;

    // Roles.
    void AssignRole(const QString& text);
    bool GetRoleAvailability(const QString& featureName) const;
    bool GetRoleUndockAbility(const QString& featureName) const;
    bool GetRoleDisableAbility(const QString& featureName) const;
    void ClearRole();
    void ApplyRoleFeatures();
    void SetupDockPanelButtons();

    // Action states.
    void SetupActionVisibility();
    void SetupEmergencyAndUnavailableActions();
    void SetupAutoGreetAction();

    // Contact types of a new contact (1 internal, 2 external).
    bool GetContactTypeAllowed(int32_t contactType) const;
    void PopulateContactTypes(QStringList& strings, bool onlyAllowed) const;
    int32_t GetDefaultContactType(int32_t current, bool onlyAllowed) const;

    // Queries.
    bool LoggedIn() const;
    bool IsSpeedDialShown() const;
    bool CanMonitorResource(const QString& number, int32_t level) const;
    bool CanMonitorDevice(const QString& number, int32_t level) const;
    bool IsLoginDownloadComplete() const;
    bool CanRecordCalls() const;
    bool IsAutoVoiceRecordOn() const;
    bool IsPagingAvailable() const { return true; }
    bool IsAvailable() const { return AgentStatus != 0; }
    bool IsLateralSearchAvailable() const { return LoggedIn(); }
    bool IsCrossTabAvailable() const { return LoggedIn(); }
    bool IsFilterCrossTabAvailable() const;
    bool IsContactStatusAvailable() const { return true; }
    bool IsAlternatesAvailable() const { return CanViewContacts(); }
    bool IsAlternateNumbersAvailable() const { return CanViewContacts(); }
    bool IsQueuesToolbarAvailable() const;
    bool IsAutoUnavailableEnabled() const;
    bool IsAutoGreetAvailable() const;
    bool IsCallFilterToggleAvailable() const { return false; }
    bool CanAddInternalContacts() const { return IntContactsAddRight; }
    bool CanAddExternalContacts() const { return ExtContactsAddRight; }
    bool CanDeleteInternalContacts() const { return IntContactsDeleteRight; }
    bool CanDeleteExternalContacts() const { return ExtContactsDeleteRight; }
    bool IsEmergencyAvailable() const { return true; }
    bool IsAutoConnectEnabled() const;

    // The settings' view of the session.
    QString ContactDownloadType() const override;
    bool IsVIOCRole() const override;
    bool IsDirectDBConnected() const override;
    // The directory can be searched: its contacts are downloaded into memory, or its database is connected.
    bool DirectorySearchable() const;
    bool CanViewContacts() const override { return IntContactsViewRight; }
    bool IsPersonalCallParkAvailable() const override { return CanViewContacts(); }
    bool IsPhoneticSearchAvailable() const override;
    bool IsANDSearchAvailable() const override;
    bool CallParkAvailable() const override { return FCallParkAvailable; }
    bool CallHistoryAvailable() const override { return FCallHistoryAvailable; }
    bool UndockPermitted() const override { return UndockAvailable; }
    bool SpeedDialAvailable() const override { return FSpeedDialAvailable; }
    bool ContactSidebarAvailable() const override { return FContactSidebarAvailable; }
    bool GetRoleLayout(QString& data, int32_t& version) const override;

    void SetSpeedDialAvailable(bool value) { FSpeedDialAvailable = value; }

private:
    bool RoleFeatureAllowed(TRolePermissionKind kind, const QString& featureName, const char* routine,
                            const QString& message) const;
    void RefreshUnavailableDisplay();

    std::atomic<TContactDownloadType> FDownloadType{cdtNative};
    std::atomic<bool> FSpeedDialAvailable{false};
    std::atomic<bool> FCallParkAvailable{false};
    std::atomic<bool> FCallHistoryAvailable{false};
    std::atomic<bool> FContactSidebarAvailable{false};
    std::unique_ptr<QTimer> FTimer;
};

// The session's environment while it exists.
extern TLocalEnvironment* G_LocalEnvironment;
