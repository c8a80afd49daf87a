#pragma once
// The all-users settings in memory: loaded once from the shared file, some values clamped, written back
// when a server detail changed or the file is missing. Other parts read the fields directly; worker
// threads only read, and only the server names and ports change after loading (on the main thread).

#include "core/XMLConfigU.h"
#include "settings/QelAllUsersXML.h"
#include "settings/QelTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class TQelXMLConfig : public TXMLConfig {
public:
    TQelXMLConfig();
    ~TQelXMLConfig() override;

    int WriteValuesToXML() override;
    // 1 when the file was loaded and read; 0 otherwise (a new empty document is then in place).
    int LoadFromFile() override;
    void SetDefaultValues() override;

    // Every loaded value as a debug text; nothing without a debug handler.
    void LoadValuesFromXML();
    // 0: ServerPortNo, 1: ServerPortNo2; a changed value marks the object modified.
    void SetIntValue(int index, int32_t value);
    // 0: ServerName, 1: ServerName2.
    void SetStrValue(int index, const QString& value);

    // The log collector's settings element; nullptr while there is no document.
    TXMLGathrelType* GetGathrelNode();
    QString GetLoggingFilePath() const { return LoggingFolder(); }
    QString GetControlLogFile() const { return ControlLogFile(); }
    int32_t GetMaxFiles() const { return MaxFiles(); }
    int32_t GetMaxLines() const { return MaxLines(); }
    int32_t GetMaxRate() const { return MaxRate(); }
    int32_t GetPresenceRefreshDelay(TDriverType type) const;
    // A stored 0 reads as 60 while the session downloads its contacts ("NATIVE").
    int32_t GetCTIServerSubscriptionCloseDelay() const;
    // False until the session environment exists.
    bool GetOnlyShowCallRelatedParkDevices() const;

    TXMLAllUsersOperatorNode* OperatorNode = nullptr;

    QString DefaultLanguage, ServerName, ServerName2, ContactNumberType, RemoveSearchCharacters, SearchType,
        QueuedWaveFile, RevertedWaveFile, SMSDisplayName, WaveLocation;

    int32_t ServerPortNo = 0, ServerPortNo2 = 0, HostCTIServiceMaxConnections = 0,
            CTIServerSubscriptionCloseDelay = 0, PresenceStartupTriggerDelay = 0,
            PresenceScreenRefreshTriggerDelayMS = 0, SkypeConnectionMaxTries = 0,
            RemoteConnectionMaxTries = 0, SearchableDeviceStatusRefreshDelayMS = 0, QelUnavailableColour = 0,
            CallHistoryItemsLimit = 0, MaximumGroups = 0, MaxAlternates = 0, RingDelay = 0, BeepDelay = 0;

    uint32_t ServerRequestsTimeOutMS = 0;

    bool DataIntegrityCheck = false, HandShakeProcessing = false;

    int32_t AnswerNextFailureMaxRetries = 0, NoOfRecordsPerConfigRequest = 0, AutoRecordDelayMilliseconds = 0,
            DBRetryLostConnectionDelayMilliseconds = 0, MaximumDBSearchLimit = 0, DBConfigurationRetries = 0,
            DBConfigurationRetriesIntervalSecs = 0, KeyPressSearchDelayMilliseconds = 0,
            IdleTimeoutResetTimerInterval = 0, AutoAnswerHoldRecallPriority = 0,
            AutoAnswerTransferRecallPriority = 0, AutoAnswerParkRecallPriority = 0;

    std::array<bool, kDriverTypeCount> DisabledPresenceEngines{};
    int32_t DisabledPresenceEngineCount = 0;

    bool EnableLCSSourceSearching = false, EnableNimbrelSourceSearching = false,
         EnableCalendarSourceSearching = false, EnableUCMASourceSearching = false,
         EnableHalcotSourceSearching = false;

    bool CTIServerDeviceNotifyEvents = false, CTIServerResourceNotifyEvents = false,
         SearchableDeviceStatusEnabled = false, AllowMultipleLines = false, BLFDevicesHaveCallWaiting = false,
         ShowFilterSearchDuplicateContacts = false, AlwaysUseOperatorPageGroups = false,
         MultipleInstances = false, DownloadInternalandExternalContactNumbersTogether = false,
         AllowBrowseForWaveFile = false, StripDigitProcessing = false, ClearRetrieveCallFailures = false,
         ToggleCallAvailable = false, DBAutoSearch = false, AllowColumnNameChange = false,
         PadPrimarySort = false, PadSecondarySort = false, SendBLFcallstoServiceQueue = false,
         MusicOnHold = false, AllowStyleChange = false, SwitchAutoAnswersHeldCalls = false,
         ShowAlternateServer = false, OnlyShowCallRelatedParkDevices = false, AutoAnswerACDTypeCalls = false,
         AutoConnectCallsonmyDevice = false;

    int32_t AutoAnswerDelay = 0;
    bool AutoAnswerCalls = false;

    int32_t IPRetryFailCount = 0, PRESKeepaliveMaxFailCount = 0, CTIServerKeepaliveMaxFailCount = 0,
            IPRetryDelayMilliseconds = 0, PRESKeepaliveDelayMilliseconds = 0,
            CTIServerKeepaliveDelayMilliseconds = 0, PRESRetryConnectionDelayMilliseconds = 0,
            CTIServerRetryConnectionDelayMilliseconds = 0;

    std::array<int32_t, kDriverTypeCount> Delays{};

protected:
    // The random addition to the presence-server reconnection delay, 0 to 14999 ms.
    virtual int32_t RetryJitterMS() const;

private:
    void ReadValuesFromXML();
    void StartDocument();
    // The reconnection delay as the file holds it: written back instead of the jittered value in use, so
    // the stored setting does not grow at each save.
    int32_t FStoredPRESRetryConnectionDelay = 0;
};

// The one all-users settings object of the program.
extern std::unique_ptr<TQelXMLConfig> Qelcfg;
