#pragma once
// Binding of the all-users settings file: root "Fenmoor", its "Operator" element and below. Every integer
// and Boolean read of an absent or blank attribute writes its default into the document; text attributes
// read as empty and are added empty.

#include "core/CommonXMLU.h"
#include "log_collector/XMLGathrelType.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelTypes.h"

#include <memory>

class TXMLAllUsersPresenceNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool EnableCalendarSourceSearching() {
        return GetBooleanAttribute(QStringLiteral("EnableCalendarSourceSearching"),
                                   TQelDefaultAppSettings::GetEnableCalendarSourceSearching());
    }
    void SetEnableCalendarSourceSearching(bool value) {
        SetBooleanAttribute(QStringLiteral("EnableCalendarSourceSearching"), value);
    }
    bool EnableHalcotSourceSearching() {
        return GetBooleanAttribute(QStringLiteral("EnableHalcotSourceSearching"),
                                   TQelDefaultAppSettings::GetEnableHalcotSourceSearching());
    }
    void SetEnableHalcotSourceSearching(bool value) {
        SetBooleanAttribute(QStringLiteral("EnableHalcotSourceSearching"), value);
    }
    bool EnableUCMASourceSearching() {
        return GetBooleanAttribute(QStringLiteral("EnableUCMASourceSearching"),
                                   TQelDefaultAppSettings::GetEnableUCMASourceSearching());
    }
    void SetEnableUCMASourceSearching(bool value) {
        SetBooleanAttribute(QStringLiteral("EnableUCMASourceSearching"), value);
    }
    bool EnableLCSSourceSearching() {
        return GetBooleanAttribute(QStringLiteral("EnableLCSSourceSearching"),
                                   TQelDefaultAppSettings::GetEnableLCSSourceSearching());
    }
    void SetEnableLCSSourceSearching(bool value) {
        SetBooleanAttribute(QStringLiteral("EnableLCSSourceSearching"), value);
    }
    bool EnableNimbrelSourceSearching() {
        return GetBooleanAttribute(QStringLiteral("EnableNimbrelSourceSearching"),
                                   TQelDefaultAppSettings::GetEnableNimbrelSourceSearching());
    }
    void SetEnableNimbrelSourceSearching(bool value) {
        SetBooleanAttribute(QStringLiteral("EnableNimbrelSourceSearching"), value);
    }
    int32_t PresenceScreenRefreshTriggerDelayMS() {
        return GetIntegerAttribute(QStringLiteral("PresenceScreenRefreshTriggerDelayMS"),
                                   TQelDefaultAppSettings::GetPresenceScreenRefreshTriggerDelayMS());
    }
    void SetPresenceScreenRefreshTriggerDelayMS(int32_t value) {
        SetIntegerAttribute(QStringLiteral("PresenceScreenRefreshTriggerDelayMS"), value);
    }
    int32_t RemotePresenceMaxTries() {
        return GetIntegerAttribute(QStringLiteral("RemotePresenceMaxTries"),
                                   TQelDefaultAppSettings::GetRemotePresenceMaxTries());
    }
    void SetRemotePresenceMaxTries(int32_t value) {
        SetIntegerAttribute(QStringLiteral("RemotePresenceMaxTries"), value);
    }
    int32_t PresenceStartupTriggerDelay() {
        return GetIntegerAttribute(QStringLiteral("PresenceStartupTriggerDelay"),
                                   TQelDefaultAppSettings::GetPresenceStartupTriggerDelay());
    }
    void SetPresenceStartupTriggerDelay(int32_t value) {
        SetIntegerAttribute(QStringLiteral("PresenceStartupTriggerDelay"), value);
    }
    QString DisabledPresenceEngines() { return GetTextAttribute(QStringLiteral("DisabledPresenceEngines")); }
    void SetDisabledPresenceEngines(const QString& value) {
        SetTextAttribute(QStringLiteral("DisabledPresenceEngines"), value);
    }
    // The refresh delay of a presence source. dtXMPPonSite, dtHalcot and dtUCMA share one attribute;
    // older attribute names are read when the current one is blank, and never written.
    int32_t RefreshDelay(TDriverType type);
    void SetRefreshDelay(TDriverType type, int32_t value);
    // Falls back to the older "PresenceMSPresenceMaxTries" when blank.
    int32_t PresenceSkypeMaxTries();
    void SetPresenceSkypeMaxTries(int32_t value) {
        SetIntegerAttribute(QStringLiteral("PresenceSkypeMaxTries"), value);
    }

private:
    int32_t ReadWithLegacyName(const QString& name, const QString& olderName, int32_t defaultValue);
};

class TXMLAllUsersDefaultsNode : public TXMLNodeEx {
public:
    TXMLAllUsersDefaultsNode(TXMLDocument& document, pugi::xml_node node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLAllUsersPresenceNode>(QStringLiteral("Presence"));
    }
    TXMLAllUsersPresenceNode* Presence() {
        return ChildNodeAs<TXMLAllUsersPresenceNode>(QStringLiteral("Presence"));
    }

    // clang-format off
    int32_t HostCTIServiceMaxConnections() { return GetIntegerAttribute(QStringLiteral("HostCTIServiceMaxConnections"), TQelDefaultAppSettings::GetHostCTIServiceMaxConnections()); }
    void SetHostCTIServiceMaxConnections(int32_t value) { SetIntegerAttribute(QStringLiteral("HostCTIServiceMaxConnections"), value); }
    int32_t ServerPortNo() { return GetIntegerAttribute(QStringLiteral("ServerPortNo."), TQelDefaultAppSettings::GetServerPortNo()); }
    void SetServerPortNo(int32_t value) { SetIntegerAttribute(QStringLiteral("ServerPortNo."), value); }
    QString ServerName2() { return GetTextAttribute(QStringLiteral("ServerName2")); }
    void SetServerName2(const QString& value) { SetTextAttribute(QStringLiteral("ServerName2"), value); }
    int32_t ServerPortNo2() { return GetIntegerAttribute(QStringLiteral("ServerPortNo.2"), TQelDefaultAppSettings::GetServerPortNo2()); }
    void SetServerPortNo2(int32_t value) { SetIntegerAttribute(QStringLiteral("ServerPortNo.2"), value); }
    QString ServerName() { return GetTextAttribute(QStringLiteral("ServerName")); }
    void SetServerName(const QString& value) { SetTextAttribute(QStringLiteral("ServerName"), value); }
    int32_t MaximumDBSearchLimit() { return GetIntegerAttribute(QStringLiteral("MaximumDBSearchLimit"), TQelDefaultAppSettings::GetMaximumDBSearchLimit()); }
    void SetMaximumDBSearchLimit(int32_t value) { SetIntegerAttribute(QStringLiteral("MaximumDBSearchLimit"), value); }
    int32_t DBRetryLostConnectionDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("DBRetryLostConnectionDelayMilliseconds"), TQelDefaultAppSettings::GetDBRetryLostConnectionDelayMilliseconds()); }
    void SetDBRetryLostConnectionDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("DBRetryLostConnectionDelayMilliseconds"), value); }
    QString DefaultLanguage() { return GetTextAttribute(QStringLiteral("DefaultLanguage")); }
    void SetDefaultLanguage(const QString& value) { SetTextAttribute(QStringLiteral("DefaultLanguage"), value); }
    bool StripDigitProcessing() { return GetBooleanAttribute(QStringLiteral("StripDigitProcessing"), TQelDefaultAppSettings::GetStripDigitProcessing()); }
    void SetStripDigitProcessing(bool value) { SetBooleanAttribute(QStringLiteral("StripDigitProcessing"), value); }
    bool ShowFilterSearchDuplicateContacts() { return GetBooleanAttribute(QStringLiteral("ShowFilterSearchDuplicateContacts"), TQelDefaultAppSettings::GetShowFilterSearchDuplicateContacts()); }
    void SetShowFilterSearchDuplicateContacts(bool value) { SetBooleanAttribute(QStringLiteral("ShowFilterSearchDuplicateContacts"), value); }
    bool AutoAnswerACDTypeCalls() { return GetBooleanAttribute(QStringLiteral("AutoAnswerACDTypeCalls"), TQelDefaultAppSettings::GetAutoAnswerACDTypeCalls()); }
    void SetAutoAnswerACDTypeCalls(bool value) { SetBooleanAttribute(QStringLiteral("AutoAnswerACDTypeCalls"), value); }
    bool ToggleCallAvailable() { return GetBooleanAttribute(QStringLiteral("ToggleCallAvailable"), TQelDefaultAppSettings::GetToggleCallAvailable()); }
    void SetToggleCallAvailable(bool value) { SetBooleanAttribute(QStringLiteral("ToggleCallAvailable"), value); }
    bool AllowBrowseForWaveFile() { return GetBooleanAttribute(QStringLiteral("AllowBrowseForWaveFile"), TQelDefaultAppSettings::GetAllowBrowseForWaveFile()); }
    void SetAllowBrowseForWaveFile(bool value) { SetBooleanAttribute(QStringLiteral("AllowBrowseForWaveFile"), value); }
    QString RevertedWaveFile() { return GetTextAttribute(QStringLiteral("RevertedWaveFile")); }
    void SetRevertedWaveFile(const QString& value) { SetTextAttribute(QStringLiteral("RevertedWaveFile"), value); }
    QString QueuedWaveFile() { return GetTextAttribute(QStringLiteral("QueuedWaveFile")); }
    void SetQueuedWaveFile(const QString& value) { SetTextAttribute(QStringLiteral("QueuedWaveFile"), value); }
    bool SwitchAutoAnswersHeldCalls() { return GetBooleanAttribute(QStringLiteral("SwitchAutoAnswersHeldCalls"), TQelDefaultAppSettings::GetSwitchAutoAnswersHeldCalls()); }
    void SetSwitchAutoAnswersHeldCalls(bool value) { SetBooleanAttribute(QStringLiteral("SwitchAutoAnswersHeldCalls"), value); }
    bool AutoConnectCallsonmyDevice() { return GetBooleanAttribute(QStringLiteral("AutoConnectCallsonmyDevice"), TQelDefaultAppSettings::GetAutoConnectCallsonmyDevice()); }
    void SetAutoConnectCallsonmyDevice(bool value) { SetBooleanAttribute(QStringLiteral("AutoConnectCallsonmyDevice"), value); }
    int32_t AutoAnswerTransferRecallPriority() { return GetIntegerAttribute(QStringLiteral("AutoAnswerTransferRecallPriority"), TQelDefaultAppSettings::GetAutoAnswerTransferRecallPriority()); }
    void SetAutoAnswerTransferRecallPriority(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoAnswerTransferRecallPriority"), value); }
    int32_t AutoAnswerHoldRecallPriority() { return GetIntegerAttribute(QStringLiteral("AutoAnswerHoldRecallPriority"), TQelDefaultAppSettings::GetAutoAnswerHoldRecallPriority()); }
    void SetAutoAnswerHoldRecallPriority(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoAnswerHoldRecallPriority"), value); }
    int32_t AutoAnswerParkRecallPriority() { return GetIntegerAttribute(QStringLiteral("AutoAnswerParkRecallPriority"), TQelDefaultAppSettings::GetAutoAnswerParkRecallPriority()); }
    void SetAutoAnswerParkRecallPriority(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoAnswerParkRecallPriority"), value); }
    int32_t AutoAnswerDelay() { return GetIntegerAttribute(QStringLiteral("AutoAnswerDelay"), TQelDefaultAppSettings::GetAutoAnswer().AutoAnswerDelay); }
    void SetAutoAnswerDelay(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoAnswerDelay"), value); }
    bool AutoAnswerCalls() { return GetBooleanAttribute(QStringLiteral("AutoAnswerCalls"), TQelDefaultAppSettings::GetAutoAnswer().AutoAnswerCalls); }
    void SetAutoAnswerCalls(bool value) { SetBooleanAttribute(QStringLiteral("AutoAnswerCalls"), value); }
    int32_t AnswerNextFailureMaxRetries() { return GetIntegerAttribute(QStringLiteral("AnswerNextFailureMaxRetries"), TQelDefaultAppSettings::GetAnswerNextFailureMaxRetries()); }
    void SetAnswerNextFailureMaxRetries(int32_t value) { SetIntegerAttribute(QStringLiteral("AnswerNextFailureMaxRetries"), value); }
    bool AllowStyleChange() { return GetBooleanAttribute(QStringLiteral("AllowStyleChange"), TQelDefaultAppSettings::GetAllowStyleChange()); }
    void SetAllowStyleChange(bool value) { SetBooleanAttribute(QStringLiteral("AllowStyleChange"), value); }
    bool PadSecondarySort() { return GetBooleanAttribute(QStringLiteral("PadSecondarySort"), TQelDefaultAppSettings::GetPadSecondarySort()); }
    void SetPadSecondarySort(bool value) { SetBooleanAttribute(QStringLiteral("PadSecondarySort"), value); }
    bool BLFDevicesHaveCallWaiting() { return GetBooleanAttribute(QStringLiteral("BLFDevicesHaveCallWaiting"), TQelDefaultAppSettings::GetBLFDevicesHaveCallWaiting()); }
    void SetBLFDevicesHaveCallWaiting(bool value) { SetBooleanAttribute(QStringLiteral("BLFDevicesHaveCallWaiting"), value); }
    int32_t ServerRequestsTimeOutMS() { return GetIntegerAttribute(QStringLiteral("ServerRequestsTimeOutMS"), TQelDefaultAppSettings::GetServerRequestsTimeOutMS()); }
    void SetServerRequestsTimeOutMS(int32_t value) { SetIntegerAttribute(QStringLiteral("ServerRequestsTimeOutMS"), value); }
    bool DataIntegrityCheck() { return GetBooleanAttribute(QStringLiteral("DataIntegrityCheck"), TQelDefaultAppSettings::GetDataIntegrityCheck()); }
    void SetDataIntegrityCheck(bool value) { SetBooleanAttribute(QStringLiteral("DataIntegrityCheck"), value); }
    bool HandShakeProcessing() { return GetBooleanAttribute(QStringLiteral("HandShakeProcessing"), TQelDefaultAppSettings::GetHandShakeProcessing()); }
    void SetHandShakeProcessing(bool value) { SetBooleanAttribute(QStringLiteral("HandShakeProcessing"), value); }
    bool ShowAlternateServer() { return GetBooleanAttribute(QStringLiteral("ShowAlternateServer"), TQelDefaultAppSettings::GetShowAlternateServer()); }
    void SetShowAlternateServer(bool value) { SetBooleanAttribute(QStringLiteral("ShowAlternateServer"), value); }
    bool SendBLFcallstoServiceQueue() { return GetBooleanAttribute(QStringLiteral("SendBLFcallstoServiceQueue"), TQelDefaultAppSettings::GetSendBLFcallstoServiceQueue()); }
    void SetSendBLFcallstoServiceQueue(bool value) { SetBooleanAttribute(QStringLiteral("SendBLFcallstoServiceQueue"), value); }
    bool PadPrimarySort() { return GetBooleanAttribute(QStringLiteral("PadPrimarySort"), TQelDefaultAppSettings::GetPadPrimarySort()); }
    void SetPadPrimarySort(bool value) { SetBooleanAttribute(QStringLiteral("PadPrimarySort"), value); }
    bool MusicOnHold() { return GetBooleanAttribute(QStringLiteral("MusicOnHold"), TQelDefaultAppSettings::GetMusicOnHold()); }
    void SetMusicOnHold(bool value) { SetBooleanAttribute(QStringLiteral("MusicOnHold"), value); }
    bool AllowColumnNameChange() { return GetBooleanAttribute(QStringLiteral("AllowColumnNameChange"), TQelDefaultAppSettings::GetAllowColumnNameChange()); }
    void SetAllowColumnNameChange(bool value) { SetBooleanAttribute(QStringLiteral("AllowColumnNameChange"), value); }
    int32_t IPRetryFailCount() { return GetIntegerAttribute(QStringLiteral("IPRetryFailCount"), TQelDefaultAppSettings::GetFailCounts().IPRetryFailCount); }
    void SetIPRetryFailCount(int32_t value) { SetIntegerAttribute(QStringLiteral("IPRetryFailCount"), value); }
    int32_t IPRetryDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("IPRetryDelayMilliseconds"), TQelDefaultAppSettings::GetServerDelays().IPRetryDelayMilliseconds); }
    void SetIPRetryDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("IPRetryDelayMilliseconds"), value); }
    int32_t NoOfRecordsPerConfigRequest() { return GetIntegerAttribute(QStringLiteral("NoOfRecordsPerConfigRequest"), TQelDefaultAppSettings::GetNoOfRecordsPerConfigRequest()); }
    void SetNoOfRecordsPerConfigRequest(int32_t value) { SetIntegerAttribute(QStringLiteral("NoOfRecordsPerConfigRequest"), value); }
    bool ClearRetrieveCallFailures() { return GetBooleanAttribute(QStringLiteral("ClearRetrieveCallFailures"), TQelDefaultAppSettings::GetClearRetrieveCallFailures()); }
    void SetClearRetrieveCallFailures(bool value) { SetBooleanAttribute(QStringLiteral("ClearRetrieveCallFailures"), value); }
    int32_t QelUnavailableColour() { return GetIntegerAttribute(QStringLiteral("QelUnavailableColour"), TQelDefaultAppSettings::GetQelUnavailableColour()); }
    void SetQelUnavailableColour(int32_t value) { SetIntegerAttribute(QStringLiteral("QelUnavailableColour"), value); }
    int32_t CallHistoryItemsLimit() { return GetIntegerAttribute(QStringLiteral("CallHistoryItemsLimit"), TQelDefaultAppSettings::GetCallHistoryItemsLimit()); }
    void SetCallHistoryItemsLimit(int32_t value) { SetIntegerAttribute(QStringLiteral("CallHistoryItemsLimit"), value); }
    int32_t BeepDelay() { return GetIntegerAttribute(QStringLiteral("BeepDelay"), TQelDefaultAppSettings::GetBeepDelay()); }
    void SetBeepDelay(int32_t value) { SetIntegerAttribute(QStringLiteral("BeepDelay"), value); }
    int32_t RingDelay() { return GetIntegerAttribute(QStringLiteral("RingDelay"), TQelDefaultAppSettings::GetRingDelay()); }
    void SetRingDelay(int32_t value) { SetIntegerAttribute(QStringLiteral("RingDelay"), value); }
    QString WaveLocation() { return GetTextAttribute(QStringLiteral("WaveLocation")); }
    void SetWaveLocation(const QString& value) { SetTextAttribute(QStringLiteral("WaveLocation"), value); }
    int32_t MaximumGroups() { return GetIntegerAttribute(QStringLiteral("MaximumGroups"), TQelDefaultAppSettings::GetMaximumGroups()); }
    void SetMaximumGroups(int32_t value) { SetIntegerAttribute(QStringLiteral("MaximumGroups"), value); }
    bool AllowMultipleLines() { return GetBooleanAttribute(QStringLiteral("AllowMultipleLines"), TQelDefaultAppSettings::GetAllowMultipleLines()); }
    void SetAllowMultipleLines(bool value) { SetBooleanAttribute(QStringLiteral("AllowMultipleLines"), value); }
    bool MultipleInstances() { return GetBooleanAttribute(QStringLiteral("MultipleInstances"), TQelDefaultAppSettings::GetMultipleInstances()); }
    bool SearchableDeviceStatusEnabled() { return GetBooleanAttribute(QStringLiteral("SearchableDeviceStatusEnabled"), TQelDefaultAppSettings::GetSearchableDeviceStatus().SearchableDeviceStatusEnabled); }
    void SetSearchableDeviceStatusEnabled(bool value) { SetBooleanAttribute(QStringLiteral("SearchableDeviceStatusEnabled"), value); }
    int32_t SearchableDeviceStatusRefreshDelayMS() { return GetIntegerAttribute(QStringLiteral("SearchableDeviceStatusRefreshDelayMS"), TQelDefaultAppSettings::GetSearchableDeviceStatus().SearchableDeviceStatusRefreshDelayMS); }
    void SetSearchableDeviceStatusRefreshDelayMS(int32_t value) { SetIntegerAttribute(QStringLiteral("SearchableDeviceStatusRefreshDelayMS"), value); }
    int32_t CTIServerSubscriptionCloseDelay() { return GetIntegerAttribute(QStringLiteral("CTIServerSubscriptionCloseDelay"), TQelDefaultAppSettings::GetCTIServerSubscriptionCloseDelay()); }
    void SetCTIServerSubscriptionCloseDelay(int32_t value) { SetIntegerAttribute(QStringLiteral("CTIServerSubscriptionCloseDelay"), value); }
    bool DownloadInternalandExternalContactNumbersTogether() { return GetBooleanAttribute(QStringLiteral("DownloadInternalandExternalContactNumbersTogether"), TQelDefaultAppSettings::GetDownloadInternalandExternalContactNumbersTogether()); }
    void SetDownloadInternalandExternalContactNumbersTogether(bool value) { SetBooleanAttribute(QStringLiteral("DownloadInternalandExternalContactNumbersTogether"), value); }
    QString SearchType() { return GetTextAttribute(QStringLiteral("SearchType")); }
    void SetSearchType(const QString& value) { SetTextAttribute(QStringLiteral("SearchType"), value); }
    QString RemoveSearchCharacters() { return GetTextAttribute(QStringLiteral("RemoveSearchCharacters")); }
    void SetRemoveSearchCharacters(const QString& value) { SetTextAttribute(QStringLiteral("RemoveSearchCharacters"), value); }
    bool CTIServerDeviceNotifyEvents() { return GetBooleanAttribute(QStringLiteral("CTIServerDeviceNotifyEvents"), TQelDefaultAppSettings::GetCTIServerDeviceNotifyEvents()); }
    void SetCTIServerDeviceNotifyEvents(bool value) { SetBooleanAttribute(QStringLiteral("CTIServerDeviceNotifyEvents"), value); }
    bool CTIServerResourceNotifyEvents() { return GetBooleanAttribute(QStringLiteral("CTIServerResourceNotifyEvents"), TQelDefaultAppSettings::GetCTIServerResourceNotifyEvents()); }
    void SetCTIServerResourceNotifyEvents(bool value) { SetBooleanAttribute(QStringLiteral("CTIServerResourceNotifyEvents"), value); }
    QString ContactNumberType() { return GetTextAttribute(QStringLiteral("ContactNumberType")); }
    void SetContactNumberType(const QString& value) { SetTextAttribute(QStringLiteral("ContactNumberType"), value); }
    int32_t AutoRecordDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("AutoRecordDelayMilliseconds"), TQelDefaultAppSettings::GetAutoRecordDelayMilliseconds()); }
    void SetAutoRecordDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoRecordDelayMilliseconds"), value); }
    int32_t PRESKeepaliveMaxFailCount() { return GetIntegerAttribute(QStringLiteral("PRESKeepaliveMaxFailCount"), TQelDefaultAppSettings::GetFailCounts().PRESKeepaliveMaxFailCount); }
    void SetPRESKeepaliveMaxFailCount(int32_t value) { SetIntegerAttribute(QStringLiteral("PRESKeepaliveMaxFailCount"), value); }
    int32_t PRESKeepaliveDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("PRESKeepaliveDelayMilliseconds"), TQelDefaultAppSettings::GetServerDelays().PRESKeepaliveDelayMilliseconds); }
    void SetPRESKeepaliveDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("PRESKeepaliveDelayMilliseconds"), value); }
    int32_t CTIServerKeepaliveMaxFailCount() { return GetIntegerAttribute(QStringLiteral("CTIServerKeepaliveMaxFailCount"), TQelDefaultAppSettings::GetFailCounts().CTIServerKeepaliveMaxFailCount); }
    void SetCTIServerKeepaliveMaxFailCount(int32_t value) { SetIntegerAttribute(QStringLiteral("CTIServerKeepaliveMaxFailCount"), value); }
    int32_t CTIServerKeepaliveDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("CTIServerKeepaliveDelayMilliseconds"), TQelDefaultAppSettings::GetServerDelays().CTIServerKeepaliveDelayMilliseconds); }
    void SetCTIServerKeepaliveDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("CTIServerKeepaliveDelayMilliseconds"), value); }
    int32_t PRESRetryConnectionDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("PRESRetryConnectionDelayMilliseconds"), TQelDefaultAppSettings::GetRetryConnectionDelays().PRESRetryConnectionDelayMilliseconds); }
    void SetPRESRetryConnectionDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("PRESRetryConnectionDelayMilliseconds"), value); }
    int32_t CTIServerRetryConnectionDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("CTIServerRetryConnectionDelayMilliseconds"), TQelDefaultAppSettings::GetRetryConnectionDelays().CTIServerRetryConnectionDelayMilliseconds); }
    void SetCTIServerRetryConnectionDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("CTIServerRetryConnectionDelayMilliseconds"), value); }
    int32_t DBConfigurationRetries() { return GetIntegerAttribute(QStringLiteral("DBConfigurationRetries"), TQelDefaultAppSettings::GetDBConfigurationRetries()); }
    void SetDBConfigurationRetries(int32_t value) { SetIntegerAttribute(QStringLiteral("DBConfigurationRetries"), value); }
    int32_t DBConfigurationRetriesIntervalSecs() { return GetIntegerAttribute(QStringLiteral("DBConfigurationRetriesIntervalSecs"), TQelDefaultAppSettings::GetDBConfigurationRetriesIntervalSecs()); }
    void SetDBConfigurationRetriesIntervalSecs(int32_t value) { SetIntegerAttribute(QStringLiteral("DBConfigurationRetriesIntervalSecs"), value); }
    bool DBAutoSearch() { return GetBooleanAttribute(QStringLiteral("DBAutoSearch"), TQelDefaultAppSettings::GetDBAutoSearch()); }
    void SetDBAutoSearch(bool value) { SetBooleanAttribute(QStringLiteral("DBAutoSearch"), value); }
    bool OnlyShowCallRelatedParkDevices() { return GetBooleanAttribute(QStringLiteral("OnlyShowCallRelatedParkDevices"), TQelDefaultAppSettings::GetOnlyShowCallRelatedParkDevices()); }
    void SetOnlyShowCallRelatedParkDevices(bool value) { SetBooleanAttribute(QStringLiteral("OnlyShowCallRelatedParkDevices"), value); }
    bool AlwaysUseOperatorPageGroups() { return GetBooleanAttribute(QStringLiteral("AlwaysUseOperatorPageGroups"), TQelDefaultAppSettings::GetAlwaysUseOperatorPageGroups()); }
    void SetAlwaysUseOperatorPageGroups(bool value) { SetBooleanAttribute(QStringLiteral("AlwaysUseOperatorPageGroups"), value); }
    QString SMSDisplayName() { return GetTextAttribute(QStringLiteral("SMSDisplayName")); }
    void SetSMSDisplayName(const QString& value) { SetTextAttribute(QStringLiteral("SMSDisplayName"), value); }
    int32_t KeyPressSearchDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("KeyPressSearchDelayMilliseconds"), TQelDefaultAppSettings::GetKeyPressSearchDelayMilliseconds()); }
    void SetKeyPressSearchDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("KeyPressSearchDelayMilliseconds"), value); }
    int32_t IdleTimeoutResetTimerInterval() { return GetIntegerAttribute(QStringLiteral("IdleTimeoutResetTimerInterval"), 30000); }
    void SetIdleTimeoutResetTimerInterval(int32_t value) { SetIntegerAttribute(QStringLiteral("IdleTimeoutResetTimerInterval"), value); }
    // clang-format on
};

class TXMLAllUsersClientVersionNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    int32_t MajorNo() { return GetIntegerAttribute(QStringLiteral("MajorNo"), 0); }
    void SetMajorNo(int32_t value) { SetIntegerAttribute(QStringLiteral("MajorNo"), value); }
    int32_t MinorNo() { return GetIntegerAttribute(QStringLiteral("MinorNo"), 0); }
    void SetMinorNo(int32_t value) { SetIntegerAttribute(QStringLiteral("MinorNo"), value); }
    int32_t MinorSuffix() { return GetIntegerAttribute(QStringLiteral("MinorSuffix"), 0); }
    void SetMinorSuffix(int32_t value) { SetIntegerAttribute(QStringLiteral("MinorSuffix"), value); }
    int32_t BuildNo() { return GetIntegerAttribute(QStringLiteral("BuildNo"), 0); }
    void SetBuildNo(int32_t value) { SetIntegerAttribute(QStringLiteral("BuildNo"), value); }
};

class TXMLAllUsersRuntimeLoggingNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    QString LoggingFilePath() { return GetTextAttribute(QStringLiteral("LoggingFilePath")); }
    void SetLoggingFilePath(const QString& value) {
        SetTextAttribute(QStringLiteral("LoggingFilePath"), value);
    }
    QString ControlLogFile() { return GetTextAttribute(QStringLiteral("ControlLogFile")); }
    void SetControlLogFile(const QString& value) {
        SetTextAttribute(QStringLiteral("ControlLogFile"), value);
    }
    int32_t MaxFiles() {
        return GetIntegerAttribute(QStringLiteral("MaxFiles"), TQelDefaultAppSettings::GetMaxFiles());
    }
    void SetMaxFiles(int32_t value) { SetIntegerAttribute(QStringLiteral("MaxFiles"), value); }
    int32_t MaxRate() {
        return GetIntegerAttribute(QStringLiteral("MaxRate"), TQelDefaultAppSettings::GetMaxRate());
    }
    void SetMaxRate(int32_t value) { SetIntegerAttribute(QStringLiteral("MaxRate"), value); }
    int32_t MaxLines() {
        return GetIntegerAttribute(QStringLiteral("MaxLines"), TQelDefaultAppSettings::GetMaxLines());
    }
    void SetMaxLines(int32_t value) { SetIntegerAttribute(QStringLiteral("MaxLines"), value); }
};

class TXMLAllUsersOperatorNode : public TXMLNode {
public:
    TXMLAllUsersOperatorNode(TXMLDocument& document, pugi::xml_node node);
    QString ConfigVersion() { return GetAttribute(QStringLiteral("ConfigVersion")); }
    void SetConfigVersion(const QString& value) { SetAttribute(QStringLiteral("ConfigVersion"), value); }
    TXMLAllUsersDefaultsNode* Defaults() {
        return ChildNodeAs<TXMLAllUsersDefaultsNode>(QStringLiteral("Defaults"));
    }
    TXMLAllUsersClientVersionNode* ClientVersion() {
        return ChildNodeAs<TXMLAllUsersClientVersionNode>(QStringLiteral("ClientVersion"));
    }
    TXMLAllUsersRuntimeLoggingNode* RuntimeLogging() {
        return ChildNodeAs<TXMLAllUsersRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
    }
    // The log collector's settings.
    TXMLGathrelType* Gathrel() { return ChildNodeAs<TXMLGathrelType>(QStringLiteral("Gathrel")); }
};

class TXMLAllUsersFenmoorNode : public TXMLNode {
public:
    TXMLAllUsersFenmoorNode(TXMLDocument& document, pugi::xml_node node) : TXMLNode(document, node) {
        RegisterChildNode<TXMLAllUsersOperatorNode>(QStringLiteral("Operator"));
    }
    TXMLAllUsersOperatorNode* Operator() {
        return ChildNodeAs<TXMLAllUsersOperatorNode>(QStringLiteral("Operator"));
    }
};

// Parses the file and binds its root; throws EXMLError when it is missing, not well-formed or has
// another root. The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadFenmoor(const QString& fileName, TXMLAllUsersFenmoorNode*& root);
// A new document (XML version "1.0") with an empty root "Fenmoor".
std::unique_ptr<TXMLDocument> NewFenmoor(TXMLAllUsersFenmoorNode*& root);
