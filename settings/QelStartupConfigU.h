#pragma once
// The current-user settings in memory: loaded once from the personal file at start-up, read directly by
// the rest of the console, changed through a few setters that mark the object changed, and written back
// (the kept values only) at logout, when the settings dialog is accepted and at shut-down. Created,
// loaded, changed and saved on the main thread; other threads only read.

#include "core/XMLConfigU.h"
#include "session/model/DisplayColumn.h"
#include "session/model/QCallColour.h"
#include "settings/QelStartupXML.h"
#include "settings/QelTypes.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TQelXMLStartupConfig : public TXMLConfig {
public:
    TQelXMLStartupConfig();
    ~TQelXMLStartupConfig() override;

    // Writes the kept values into the document; 0.
    int WriteValuesToXML() override;
    // 1 when the file was loaded and read; 0 otherwise (the defaults stay and a new document is in
    // place). Returns int like the base; the entry tests it for 1.
    int LoadFromFile() override;
    // Every field to its value on creation. The base's trace-log defaults are not applied: the trace log
    // takes those from the all-users settings.
    void SetDefaultValues() override;

    // Copies the document's values into the fields; the defaults it fills in do not mark the object
    // changed.
    void ReadValuesFromXML();
    // A new document: root "Fenmoor" with its "Operator". Never throws.
    void CreateDocument();
    // The first-use pass over the older list-shaped settings.
    void LoadLegacySettings();
    // Whether the first-use pass has run: a second one would list the queue colours twice.
    bool LegacySettingsLoaded() const { return FLegacySettingsLoaded; }
    // Every value as a debug text; nothing without a debug handler.
    void LoadValuesFromXML();
    // Back to "ColorA=0" ... "ColorP=0".
    void ResetQueueColours();

    // Indexed setters: each marks the object changed only when the value differs. An index outside the
    // table changes nothing and is logged.
    // 0 DeviceMACAddress, 1 UserName, 2 LastUPN, 3 UserExt, 4 LastConnectedServer (case-sensitive).
    void SetStrValue(int index, const QString& value);
    // 0 UseExistingLoginDeviceDetails, 1 DBLoggingOn, 2 LoggingOn, 3 HostCTIServiceLoggingOn,
    // 4 FullLoggingOn, 5 AllowLocalHistoryFile, 6 UseExistingLoginName, 7 SSO_User,
    // 8 ShowLoginWindowOnStartup. The field only; the trace switches are left alone.
    void SetBoolValue(int index, bool value);
    // 0 HostCTIServicePortNo, 1 DeviceLineNumber, 2 BlindTransferInterval.
    void SetIntValue(int index, int32_t value);

    // The logging setters also set the trace switches: detail switches are on only while logging is.
    // Returns G_FullLoggingOn.
    bool SetLoggingOn(bool value);
    // Returns G_DBLoggingOn.
    bool SetDBLoggingOn(bool value);
    // Returns G_FullLoggingOn.
    bool SetFullLoggingOn(bool value);
    void SetFontSize(TFontSizeStyle value);
    // "YES"/"NO" (any case) and empty are the older forms of "All"/"Off". Does not mark the object changed.
    void SetDirectTransfers(const QString& value);
    // An unknown text becomes "All". Does not mark the object changed.
    void SetAutoRecordFilter(const QString& value);

    // 8, 10, 14, 18 points.
    int32_t GetFontPointSize() const;
    // 16, 16, 24, 32 pixels.
    int32_t GetIconSize() const;

    TXMLCurrentUserOperatorNode* OperatorNode = nullptr;

    // The fields of Defaults, RuntimeLogging, Preferences and its Presence element
    // (settings/QelStartupFields.h): the kept values, written back, and the first-use values, the
    // starting values of the server-stored user preferences.
    XML_FIELD_DECLARATIONS(QEL_STARTUP_DEFAULTS_FIELDS)
    XML_FIELD_DECLARATIONS(QEL_STARTUP_LOGGING_FIELDS)
    XML_FIELD_DECLARATIONS(QEL_STARTUP_PREFERENCES_FIELDS)
    XML_FIELD_DECLARATIONS(QEL_STARTUP_PRESENCE_FIELDS)
    TDirectTransferMode DirectTransferMode = dtmOff;
    TAutoRecordMode AutoRecordMode = armAll;

    // Set by the first-use pass.
    bool RegDimensionsFound = false;
    std::array<uint8_t, 7> InternalNumbersPriority{}; // number-type codes 1-7; all 0 until the pass
    std::array<uint8_t, 6> ExternalNumbersPriority{};
    QStringList LegacyQueueColours; // name=value
    TQCallColoursList QueueCallColours;
    // These reference the main window's display columns.
    TMultiLineDisplayColumnList AlternateNumbersColumns;
    TDisplayColumnList AlternateNumbersOrder;
    TDisplayColumn* KBLateralSearchField = nullptr;

    // The first-use pass itself; never raises.
    void ReadLegacySettings();
    // Applies the header texts of "DisplayNames" and "DisplayNoNames" to the column catalogues.
    void ReadFieldHeaders();
    // Links secondary sort columns from "SecondarySort"; one "Column=Secondary" line per link made,
    // joined by CR LF.
    QString ReadSecondarySortSettings();
    // The priorities from seven (six) number-type captions; the defaults when the count is wrong or a
    // caption is unknown.
    void SetInternalNumbersPriority(const QStringList& captions);
    void SetExternalNumbersPriority(const QStringList& captions);
    static void ParseNumbersPriority(uint8_t* target, int expectedCount, const QStringList& captions,
                                     const uint8_t* defaults);

private:
    bool FLegacySettingsLoaded = false;
    using D = TQelDefaultAppSettings;
    void ReportUndefinedIndex(const char* routine, int index) const;
    // The steps of the field tables.
    void ApplyTraceSwitches(TXMLCurrentUserRuntimeLoggingNode* node);
    void ReadAutoRecordFilter(TXMLCurrentUserPreferencesNode* node);
    void ReadDirectTransfers(TXMLCurrentUserPreferencesNode* node);
};

// The one current-user settings object of the program.
extern std::unique_ptr<TQelXMLStartupConfig> QelStartupCfg;
