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

    // The fields of Operator/Defaults and its Presence element (settings/QelAllUsersFields.h).
    XML_FIELD_DECLARATIONS(QEL_ALLUSERS_DEFAULTS_FIELDS)
    XML_FIELD_DECLARATIONS(QEL_ALLUSERS_PRESENCE_FIELDS)

    int32_t MaxAlternates = 0;

    // One flag per presence source, "1" in DisabledPresenceEngines; the calendar source always counts as
    // disabled.
    std::array<bool, kDriverTypeCount> DisabledPresenceEngines{};
    int32_t DisabledPresenceEngineCount = 0;

    // The refresh delay of each presence source.
    std::array<int32_t, kDriverTypeCount> Delays{};

protected:
    // The random addition to the presence-server reconnection delay, 0 to 14999 ms.
    virtual int32_t RetryJitterMS() const;

private:
    using D = TQelDefaultAppSettings;
    void ReadValuesFromXML();
    void StartDocument();
    // The steps of the field tables.
    void SpreadRetryConnectionDelay(TXMLAllUsersDefaultsNode* node);
    void WriteStoredRetryConnectionDelay(TXMLAllUsersDefaultsNode* node) const;
    void ReadRefreshDelays(TXMLAllUsersPresenceNode* node);
    void WriteRefreshDelays(TXMLAllUsersPresenceNode* node) const;
    void ReadDisabledPresenceEngines(TXMLAllUsersPresenceNode* node);
    // The reconnection delay as the file holds it: written back instead of the jittered value in use, so
    // the stored setting does not grow at each save.
    int32_t FStoredPRESRetryConnectionDelay = 0;
};

// The one all-users settings object of the program.
extern std::unique_ptr<TQelXMLConfig> Qelcfg;
