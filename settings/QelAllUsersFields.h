#pragma once
// The fields of the all-users settings file (core/XMLFields.h): each row gives the attribute, the field
// of TQelXMLConfig that mirrors it, the value a read of an absent attribute returns (also the field's
// start value) and how the object reads and writes it. Rows are in the order the object reads them, which
// is the order in which a read adds missing attributes to the file. D is TQelDefaultAppSettings.

#include "core/XMLFields.h"

// clang-format off

// Operator/Defaults.
#define QEL_ALLUSERS_DEFAULTS_FIELDS(E) \
    XML_SETTING(E, HostCTIServiceMaxConnections, Integer, D::GetHostCTIServiceMaxConnections(), Saved()) \
    XML_TEXT_SETTING(E, DefaultLanguage, D::GetDefaultLanguage(), Saved().NonBlank()) \
    XML_TEXT_SETTING(E, ContactNumberType, QStringLiteral("Numeric"), Saved().NonBlank()) \
    XML_TEXT_SETTING(E, ServerName, QString(), Saved()) \
    XML_TEXT_SETTING(E, ServerName2, QString(), Saved()) \
    XML_SETTING(E, ServerPortNo, Integer, D::GetServerPortNo(), Saved().Named("ServerPortNo.")) \
    XML_SETTING(E, ServerPortNo2, Integer, D::GetServerPortNo2(), Saved().Named("ServerPortNo.2")) \
    XML_SETTING(E, SearchableDeviceStatusRefreshDelayMS, Integer, D::GetSearchableDeviceStatus().SearchableDeviceStatusRefreshDelayMS, Saved().AtLeast(3000)) \
    XML_SETTING(E, MaximumGroups, Integer, D::GetMaximumGroups(), Saved()) \
    XML_SETTING(E, RingDelay, Integer, D::GetRingDelay(), Saved().AtLeast(1000)) \
    XML_SETTING(E, BeepDelay, Integer, D::GetBeepDelay(), Saved().AtLeast(2000)) \
    XML_SETTING(E, QelUnavailableColour, Integer, D::GetQelUnavailableColour(), LoadOnly().ZeroAs(0x00444444)) \
    XML_SETTING(E, CallHistoryItemsLimit, Integer, D::GetCallHistoryItemsLimit(), LoadOnly().Between(3, 500)) \
    /* Signed on purpose: a negative value in the file is a mistake, not a timeout of some fifty days. */ \
    XML_SETTING(E, ServerRequestsTimeOutMS, IntegerAs<uint32_t>, D::GetServerRequestsTimeOutMS(), Saved().AtLeast(1000)) \
    /* The start value is fixed whatever the variant. */ \
    XML_SETTING(E, DataIntegrityCheck, Boolean, D::GetDataIntegrityCheck(), Saved().Start(true)) \
    XML_SETTING(E, HandShakeProcessing, Boolean, D::GetHandShakeProcessing(), Saved()) \
    XML_SETTING(E, AnswerNextFailureMaxRetries, Integer, D::GetAnswerNextFailureMaxRetries(), Saved()) \
    XML_SETTING(E, NoOfRecordsPerConfigRequest, Integer, D::GetNoOfRecordsPerConfigRequest(), Saved()) \
    XML_SETTING(E, AutoRecordDelayMilliseconds, Integer, D::GetAutoRecordDelayMilliseconds(), Saved()) \
    XML_SETTING(E, DBRetryLostConnectionDelayMilliseconds, Integer, D::GetDBRetryLostConnectionDelayMilliseconds(), Saved()) \
    XML_SETTING(E, MaximumDBSearchLimit, Integer, D::GetMaximumDBSearchLimit(), Saved().AtLeast(10).Start(300)) \
    XML_SETTING(E, DBConfigurationRetries, Integer, D::GetDBConfigurationRetries(), Saved()) \
    XML_SETTING(E, DBConfigurationRetriesIntervalSecs, Integer, D::GetDBConfigurationRetriesIntervalSecs(), Saved()) \
    XML_SETTING(E, CTIServerDeviceNotifyEvents, Boolean, D::GetCTIServerDeviceNotifyEvents(), Saved()) \
    XML_SETTING(E, CTIServerResourceNotifyEvents, Boolean, D::GetCTIServerResourceNotifyEvents(), Saved()) \
    XML_SETTING(E, SearchableDeviceStatusEnabled, Boolean, D::GetSearchableDeviceStatus().SearchableDeviceStatusEnabled, Saved()) \
    XML_SETTING(E, AllowMultipleLines, Boolean, D::GetAllowMultipleLines(), Saved()) \
    XML_SETTING(E, BLFDevicesHaveCallWaiting, Boolean, D::GetBLFDevicesHaveCallWaiting(), Saved()) \
    XML_SETTING(E, ShowFilterSearchDuplicateContacts, Boolean, D::GetShowFilterSearchDuplicateContacts(), Saved()) \
    XML_SETTING(E, AlwaysUseOperatorPageGroups, Boolean, D::GetAlwaysUseOperatorPageGroups(), Saved()) \
    XML_SETTING(E, MultipleInstances, Boolean, D::GetMultipleInstances(), LoadOnly()) \
    XML_SETTING(E, DownloadInternalandExternalContactNumbersTogether, Boolean, D::GetDownloadInternalandExternalContactNumbersTogether(), Saved()) \
    XML_TEXT_SETTING(E, RemoveSearchCharacters, QStringLiteral("'-"), Saved().NonBlank()) \
    XML_TEXT_SETTING(E, WaveLocation, QCoreApplication::applicationDirPath() + QStringLiteral("/Wavs/"), Saved().NonBlank()) \
    XML_SETTING(E, SwitchAutoAnswersHeldCalls, Boolean, D::GetSwitchAutoAnswersHeldCalls(), LoadOnly()) \
    XML_SETTING(E, ShowAlternateServer, Boolean, D::GetShowAlternateServer(), Saved()) \
    XML_SETTING(E, OnlyShowCallRelatedParkDevices, Boolean, D::GetOnlyShowCallRelatedParkDevices(), Saved()) \
    XML_SETTING(E, AllowBrowseForWaveFile, Boolean, D::GetAllowBrowseForWaveFile(), Saved()) \
    XML_SETTING(E, StripDigitProcessing, Boolean, D::GetStripDigitProcessing(), Saved()) \
    XML_SETTING(E, ClearRetrieveCallFailures, Boolean, D::GetClearRetrieveCallFailures(), Saved()) \
    XML_SETTING(E, ToggleCallAvailable, Boolean, D::GetToggleCallAvailable(), Saved()) \
    XML_SETTING(E, DBAutoSearch, Boolean, D::GetDBAutoSearch(), Saved()) \
    XML_SETTING(E, AllowColumnNameChange, Boolean, D::GetAllowColumnNameChange(), Saved()) \
    XML_SETTING(E, PadPrimarySort, Boolean, D::GetPadPrimarySort(), Saved()) \
    XML_SETTING(E, PadSecondarySort, Boolean, D::GetPadSecondarySort(), Saved()) \
    XML_SETTING(E, SendBLFcallstoServiceQueue, Boolean, D::GetSendBLFcallstoServiceQueue(), Saved()) \
    XML_SETTING(E, MusicOnHold, Boolean, D::GetMusicOnHold(), Saved()) \
    XML_SETTING(E, AllowStyleChange, Boolean, D::GetAllowStyleChange(), Saved()) \
    XML_TEXT_SETTING(E, SearchType, QStringLiteral("Default Search"), Saved().NonBlank()) \
    XML_SETTING(E, KeyPressSearchDelayMilliseconds, Integer, D::GetKeyPressSearchDelayMilliseconds(), Saved()) \
    XML_SETTING(E, IdleTimeoutResetTimerInterval, Integer, 30000, Saved().NoStart()) \
    XML_SETTING(E, AutoAnswerHoldRecallPriority, Integer, D::GetAutoAnswerHoldRecallPriority(), Saved()) \
    XML_SETTING(E, AutoAnswerTransferRecallPriority, Integer, D::GetAutoAnswerTransferRecallPriority(), Saved()) \
    XML_SETTING(E, AutoAnswerParkRecallPriority, Integer, D::GetAutoAnswerParkRecallPriority(), Saved()) \
    XML_SETTING(E, AutoAnswerCalls, Boolean, D::GetAutoAnswer().AutoAnswerCalls, Saved()) \
    XML_SETTING(E, AutoAnswerDelay, Integer, D::GetAutoAnswer().AutoAnswerDelay, Saved()) \
    XML_TEXT_SETTING(E, SMSDisplayName, QString(), LoadOnly().NonBlank()) \
    XML_SETTING(E, IPRetryFailCount, Integer, D::GetFailCounts().IPRetryFailCount, Saved()) \
    XML_SETTING(E, PRESKeepaliveMaxFailCount, Integer, D::GetFailCounts().PRESKeepaliveMaxFailCount, Saved()) \
    XML_SETTING(E, CTIServerKeepaliveMaxFailCount, Integer, D::GetFailCounts().CTIServerKeepaliveMaxFailCount, Saved()) \
    XML_SETTING(E, IPRetryDelayMilliseconds, Integer, D::GetServerDelays().IPRetryDelayMilliseconds, Saved()) \
    XML_SETTING(E, PRESKeepaliveDelayMilliseconds, Integer, D::GetServerDelays().PRESKeepaliveDelayMilliseconds, Saved()) \
    XML_SETTING(E, CTIServerKeepaliveDelayMilliseconds, Integer, D::GetServerDelays().CTIServerKeepaliveDelayMilliseconds, Saved()) \
    /* Read as stored, then spread by a random addition; the stored value is what is written back. */ \
    XML_SETTING(E, PRESRetryConnectionDelayMilliseconds, Integer, D::GetRetryConnectionDelays().PRESRetryConnectionDelayMilliseconds, LoadOnly()) \
    XML_STEP(E, SpreadRetryConnectionDelay, WriteStoredRetryConnectionDelay) \
    XML_SETTING(E, CTIServerRetryConnectionDelayMilliseconds, Integer, D::GetRetryConnectionDelays().CTIServerRetryConnectionDelayMilliseconds, Saved()) \
    XML_TEXT_SETTING(E, QueuedWaveFile, QString(), LoadOnly().NonBlank()) \
    XML_TEXT_SETTING(E, RevertedWaveFile, QString(), LoadOnly().NonBlank()) \
    XML_SETTING(E, AutoAnswerACDTypeCalls, Boolean, D::GetAutoAnswerACDTypeCalls(), LoadOnly()) \
    XML_SETTING(E, AutoConnectCallsonmyDevice, Boolean, D::GetAutoConnectCallsonmyDevice(), LoadOnly()) \
    XML_SETTING(E, CTIServerSubscriptionCloseDelay, Integer, D::GetCTIServerSubscriptionCloseDelay(), Saved()) \
    /* Set by an administrator and only read, so files without them stay as they are. */ \
    /* SHA-256 of the CT server's public key (hexadecimal; case and colons ignored); empty accepts any key. */ \
    XML_TEXT_SETTING(E, ServerKeyFingerprint, QString(), LoadOnly().OnlyWhenPresent()) \
    /* The handshake's finish words; the CT server must use the same. */ \
    XML_TEXT_SETTING(E, ClientFinishWord, QStringLiteral("CLIENTFINISH"), LoadOnly().OnlyWhenPresent()) \
    XML_TEXT_SETTING(E, ServerFinishWord, QStringLiteral("SERVERFINISH"), LoadOnly().OnlyWhenPresent())

// Operator/Defaults/Presence. The refresh delays of the presence sources share attributes and know older
// names (TXMLAllUsersPresenceNode::RefreshDelay); "DisabledPresenceEngines" holds a flag per source.
#define QEL_ALLUSERS_PRESENCE_FIELDS(E) \
    XML_SETTING(E, PresenceStartupTriggerDelay, Integer, D::GetPresenceStartupTriggerDelay(), Saved()) \
    XML_SETTING(E, PresenceScreenRefreshTriggerDelayMS, Integer, D::GetPresenceScreenRefreshTriggerDelayMS(), Saved().AtLeast(200)) \
    XML_SETTING_AS(E, SkypeConnectionMaxTries, PresenceSkypeMaxTries, Integer, D::GetPresenceSkypeMaxTries(), Saved().Older("PresenceMSPresenceMaxTries")) \
    XML_SETTING_AS(E, RemoteConnectionMaxTries, RemotePresenceMaxTries, Integer, D::GetRemotePresenceMaxTries(), Saved()) \
    XML_STEP(E, ReadRefreshDelays, WriteRefreshDelays) \
    XML_READ_STEP(E, ReadDisabledPresenceEngines) \
    XML_SETTING(E, EnableLCSSourceSearching, Boolean, D::GetEnableLCSSourceSearching(), Saved()) \
    XML_SETTING(E, EnableNimbrelSourceSearching, Boolean, D::GetEnableNimbrelSourceSearching(), Saved()) \
    XML_SETTING(E, EnableCalendarSourceSearching, Boolean, D::GetEnableCalendarSourceSearching(), Saved()) \
    XML_SETTING(E, EnableUCMASourceSearching, Boolean, D::GetEnableUCMASourceSearching(), Saved()) \
    XML_SETTING(E, EnableHalcotSourceSearching, Boolean, D::GetEnableHalcotSourceSearching(), Saved())

// Operator/RuntimeLogging, read into the trace-log settings of the file base; nothing is written.
#define QEL_ALLUSERS_LOGGING_FIELDS(E) \
    XML_TEXT_SETTING_AS(E, FLoggingFolder, LoggingFilePath, QString(), LoadOnly().NonBlank().NoStart()) \
    XML_TEXT_SETTING_AS(E, FControlLogFile, ControlLogFile, QString(), LoadOnly().NonBlank().NoStart()) \
    XML_SETTING_AS(E, FMaxRate, MaxRate, Integer, D::GetMaxRate(), LoadOnly().NoStart()) \
    XML_SETTING_AS(E, FMaxLines, MaxLines, Integer, D::GetMaxLines(), LoadOnly().NoStart()) \
    XML_SETTING_AS(E, FMaxFiles, MaxFiles, Integer, D::GetMaxFiles(), LoadOnly().NoStart())

// clang-format on
