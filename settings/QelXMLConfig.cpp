/*
 * Keeps the all-users settings as plain fields and moves them to and from an XML document through
 * shared field tables. Construction sets the start values; LoadFromFile then swaps in a parsed
 * document and reads the fields from it, or puts a new document in place when that fails.
 * WriteValuesToXML goes the opposite way, from fields to nodes. Both rely on OperatorNode, a
 * pointer into the current document that owns nothing, so it has to be renewed whenever the
 * document is replaced.
 */
#include "settings/QelXMLConfig.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/SessionEnvironment.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

std::unique_ptr<TQelXMLConfig> Qelcfg;

namespace {

int32_t AtLeast(int32_t value, int32_t floor) {
    return value <= floor ? floor : value;
}

} // namespace

TQelXMLConfig::TQelXMLConfig() : TXMLConfig(QStringLiteral("Console"), QStringLiteral("Qel")) {
    TQelXMLConfig::SetDefaultValues();
}

TQelXMLConfig::~TQelXMLConfig() {
    OperatorNode = nullptr;
}

void TQelXMLConfig::SetDefaultValues() {
    XML_START_FIELDS(QEL_ALLUSERS_DEFAULTS_FIELDS);
    XML_START_FIELDS(QEL_ALLUSERS_PRESENCE_FIELDS);
    // Follows the tables, since it copies the start value they have just given the delay; no
    // jitter is added until a document is read.
    FStoredPRESRetryConnectionDelay = PRESRetryConnectionDelayMilliseconds;
    MaxAlternates = 500;
    DisabledPresenceEngines.fill(false);
    DisabledPresenceEngineCount = 0;
    Delays.fill(10000);
    Delays[dtCalendar] = 60000;

    TXMLConfig::SetDefaultValues();
}

int32_t TQelXMLConfig::RetryJitterMS() const {
    return static_cast<int32_t>(QRandomGenerator::global()->bounded(15000));
}

void TQelXMLConfig::StartDocument() {
    // Cleared before anything can throw: after a failure the pointer is null, which
    // WriteValuesToXML and GetGathrelNode check, and not a leftover into the old document.
    OperatorNode = nullptr;
    TXMLAllUsersFenmoorNode* root = nullptr;
    auto document = NewFenmoor(root);
    SetDocument(std::move(document), root);
    OperatorNode = root->Operator();
}

// Failed file checks are turned into an exception, so they share one fallback with parse and read
// errors. The catch takes std::exception and its descendants; anything else passes to the caller.
int TQelXMLConfig::LoadFromFile() {
    int result = 0;
    try {
        // Missing, not a regular file or too large: not read at all.
        if (TXMLConfig::LoadFromFile() != 0) throw EXMLConfigError(LoadError());
        TXMLAllUsersFenmoorNode* root = nullptr;
        // Parsed into a local first, so a malformed file throws while the current document is
        // still in place.
        auto document = LoadFenmoor(ExpandedFileName(), root);
        // SetDocument replaces the old document, and with it the node this pointed to.
        OperatorNode = nullptr;
        SetDocument(std::move(document), root);
        OperatorNode = root->Operator();
        ReadValuesFromXML();
        result = 1;
    } catch (const std::exception& e) {
        NoteLoadFailure(ExceptionMessage(e));
        DoDebug("Error loading from file. Will initialise from default values: " + ExceptionMessage(e));
        // A second failure is swallowed so the caller still gets 0; OperatorNode is then null.
        try {
            StartDocument();
        } catch (...) {
        }
        result = 0;
    }
    // Cleared after success and failure alike: filling the fields does not count as a change, and
    // a failed load has to be recognised by the result 0, not by this flag.
    FModified = false;
    return result;
}

// Needs OperatorNode set. The field tables also name the reading steps below, which is how the
// delays and the disabled sources get filled. The logging fields are read here but have no
// counterpart in WriteValuesToXML.
void TQelXMLConfig::ReadValuesFromXML() {
    TXMLAllUsersDefaultsNode* defaults = OperatorNode->Defaults();
    TXMLAllUsersPresenceNode* presence = defaults->Presence();
    XML_READ_FIELDS(QEL_ALLUSERS_DEFAULTS_FIELDS, defaults);
    XML_READ_FIELDS(QEL_ALLUSERS_PRESENCE_FIELDS, presence);
    XML_READ_FIELDS(QEL_ALLUSERS_LOGGING_FIELDS, OperatorNode->RuntimeLogging());
}

// Has to run after the plain delay has been read, since it starts from that field. A stored 30000
// with a jitter of 4200 gives 34200 in use while 30000 is kept for saving; a stored 2147483647
// stays as it is.
void TQelXMLConfig::SpreadRetryConnectionDelay(TXMLAllUsersDefaultsNode*) {
    // Spread the reconnections of many consoles after a presence-server outage.
    FStoredPRESRetryConnectionDelay = PRESRetryConnectionDelayMilliseconds;
    // Added in 64 bits: a stored value near the top of the range must not wrap round to a negative delay.
    PRESRetryConnectionDelayMilliseconds = static_cast<int32_t>(std::min<int64_t>(
        int64_t{FStoredPRESRetryConnectionDelay} + RetryJitterMS(), std::numeric_limits<int32_t>::max()));
}

void TQelXMLConfig::WriteStoredRetryConnectionDelay(TXMLAllUsersDefaultsNode* node) const {
    node->SetPRESRetryConnectionDelayMilliseconds(FStoredPRESRetryConnectionDelay);
}

void TQelXMLConfig::ReadRefreshDelays(TXMLAllUsersPresenceNode* node) {
    for (TDriverType type : kDriverTypes)
        Delays[type] = AtLeast(node->RefreshDelay(type), 3000);
    // Read from the node again, because the loop has already raised small values to 3000: a stored
    // 1500 becomes 3000 there and 1500 here. For the calendar a stored 5000 ends as 10000.
    Delays[dtSkype] = AtLeast(node->RefreshDelay(dtSkype), 1000);
    Delays[dtCalendar] = AtLeast(node->RefreshDelay(dtCalendar), 10000);
}

// Writes the delays after their lower limits were applied, so a stored 500 for dtHalcot goes back
// as 3000.
void TQelXMLConfig::WriteRefreshDelays(TXMLAllUsersPresenceNode* node) const {
    for (TDriverType type : kDriverTypes)
        node->SetRefreshDelay(type, Delays[type]);
}

void TQelXMLConfig::ReadDisabledPresenceEngines(TXMLAllUsersPresenceNode* node) {
    // One character per source, "1" disabled; the calendar source always counts as disabled.
    DisabledPresenceEngineCount = 0;
    // Characters belong to sources by position, so the order of kDriverTypes is part of the stored
    // format. With "010" dtSkype is disabled and the sources past the end of the text are enabled;
    // the calendar is then added, giving a count of 2. Surplus characters are ignored.
    const QString disabled = node->DisabledPresenceEngines();
    qsizetype position = 0;
    for (TDriverType type : kDriverTypes) {
        // Reset on each read, or a flag from an earlier load would survive.
        DisabledPresenceEngines[type] = false;
        if (position < disabled.size()) {
            if (disabled[position] == '1') {
                DisabledPresenceEngines[type] = true;
                ++DisabledPresenceEngineCount;
            }
            ++position;
        }
    }
    // Checked first so that a text starting with "1" does not count the calendar twice.
    if (!DisabledPresenceEngines[dtCalendar]) {
        DisabledPresenceEngines[dtCalendar] = true;
        ++DisabledPresenceEngineCount;
    }
}

// Fills the nodes in memory; the result 0 says nothing about a file. Without a document it returns
// -1 and touches nothing.
int TQelXMLConfig::WriteValuesToXML() {
    if (!OperatorNode) return -1;
    TXMLAllUsersDefaultsNode* defaults = OperatorNode->Defaults();
    XML_WRITE_FIELDS(QEL_ALLUSERS_DEFAULTS_FIELDS, defaults);
    XML_WRITE_FIELDS(QEL_ALLUSERS_PRESENCE_FIELDS, defaults->Presence());
    return 0;
}

// Despite the name it loads nothing: it logs the fields as they stand, after clamping and jitter.
// The early return saves building all the texts.
void TQelXMLConfig::LoadValuesFromXML() {
    if (!HasDebugHandler()) return;
    const QString prefix = QStringLiteral("TQelXMLConfig.LoadValuesFromXML\",\"");
    auto text = [&](const QString& label, const QString& value) { DoDebug(prefix + label + "= " + value); };
    auto flag = [&](const QString& label, bool value) {
        DoDebug(prefix + label + "= " + GP_GetTrueFalseStr(value));
    };
    auto number = [&](const QString& label, qint64 value) {
        DoDebug(prefix + label + " = " + QString::number(value));
    };
    // Same as flag but with the spacing of number: "X = " where flag writes "X= ".
    auto numberFlag = [&](const QString& label, bool value) {
        DoDebug(prefix + label + " = " + GP_GetTrueFalseStr(value));
    };
    const QString d = QStringLiteral("Loaded Defaults.");
    text(QStringLiteral("Loaded ServerName"), ServerName);
    text(QStringLiteral("Loaded ServerName2"), ServerName2);
    flag(d + "AllowBrowseForWaveFile", AllowBrowseForWaveFile);
    flag(d + "AllowColumnNameChange", AllowColumnNameChange);
    flag(d + "AllowMultipleLines", AllowMultipleLines);
    flag(d + "AllowStyleChange", AllowStyleChange);
    flag(d + "AlwaysUseOperatorPageGroups", AlwaysUseOperatorPageGroups);
    number(d + "AnswerNextFailureMaxRetries", AnswerNextFailureMaxRetries);
    flag(d + "AutoAnswerACDTypeCalls", AutoAnswerACDTypeCalls);
    flag(d + "AutoAnswerCalls", AutoAnswerCalls);
    number(d + "AutoAnswerDelay", AutoAnswerDelay);
    number(d + "AutoAnswerHoldRecallPriority", AutoAnswerHoldRecallPriority);
    number(d + "AutoAnswerParkRecallPriority", AutoAnswerParkRecallPriority);
    number(d + "AutoAnswerTransferRecallPriority", AutoAnswerTransferRecallPriority);
    flag(d + "AutoConnectCallsonmyDevice", AutoConnectCallsonmyDevice);
    number(d + "AutoRecordDelayMilliseconds", AutoRecordDelayMilliseconds);
    flag(d + "BLFDevicesHaveCallWaiting", BLFDevicesHaveCallWaiting);
    flag(d + "ClearRetrieveCallFailures", ClearRetrieveCallFailures);
    text(d + "ContactNumberType", ContactNumberType);
    flag(d + "CTIServerDeviceNotifyEvents", CTIServerDeviceNotifyEvents);
    number(d + "CTIServerKeepaliveDelayMilliseconds", CTIServerKeepaliveDelayMilliseconds);
    number(d + "CTIServerKeepaliveMaxFailCount", CTIServerKeepaliveMaxFailCount);
    flag(d + "CTIServerResourceNotifyEvents", CTIServerResourceNotifyEvents);
    number(d + "CTIServerRetryConnectionDelayMilliseconds", CTIServerRetryConnectionDelayMilliseconds);
    number(d + "CTIServerSubscriptionCloseDelay", CTIServerSubscriptionCloseDelay);
    number(d + "PRESKeepaliveDelayMilliseconds", PRESKeepaliveDelayMilliseconds);
    number(d + "PRESKeepaliveMaxFailCount", PRESKeepaliveMaxFailCount);
    // The delay in use, jitter included; it can differ from the one in the file.
    number(d + "PRESRetryConnectionDelayMilliseconds", PRESRetryConnectionDelayMilliseconds);
    flag(d + "DBAutoSearch", DBAutoSearch);
    number(d + "DBConfigurationRetries", DBConfigurationRetries);
    number(d + "DBConfigurationRetriesIntervalSecs", DBConfigurationRetriesIntervalSecs);
    number(d + "DBRetryLostConnectionDelayMilliseconds", DBRetryLostConnectionDelayMilliseconds);
    text(d + "DefaultLanguage", DefaultLanguage);
    number(d + "BeepDelay", BeepDelay);
    flag(d + "DownloadInternalandExternalContactNumbersTogether",
         DownloadInternalandExternalContactNumbersTogether);
    number(d + "HostCTIServiceMaxConnections", HostCTIServiceMaxConnections);
    number(d + "IPRetryDelayMilliseconds", IPRetryDelayMilliseconds);
    number(d + "IPRetryFailCount", IPRetryFailCount);
    number(d + "KeyPressSearchDelayMilliseconds", KeyPressSearchDelayMilliseconds);
    number(d + "IdleTimeoutResetTimerInterval", IdleTimeoutResetTimerInterval);
    number(d + "MaximumDBSearchLimit", MaximumDBSearchLimit);
    number(d + "MaximumGroups", MaximumGroups);
    flag(d + "MultipleInstances", MultipleInstances);
    flag(d + "MusicOnHold", MusicOnHold);
    number(d + "NoOfRecordsPerConfigRequest", NoOfRecordsPerConfigRequest);
    flag(d + "OnlyShowCallRelatedParkDevices", OnlyShowCallRelatedParkDevices);
    flag(d + "PadPrimarySort", PadPrimarySort);
    flag(d + "PadSecondarySort", PadSecondarySort);
    text(d + "QueuedWaveFile", QueuedWaveFile);
    text(d + "RemoveSearchCharacters", RemoveSearchCharacters);
    text(d + "RevertedWaveFile", RevertedWaveFile);
    number(d + "QelUnavailableColour", QelUnavailableColour);
    number(d + "CallHistoryItemsLimit", CallHistoryItemsLimit);
    number(d + "RingDelay", RingDelay);
    flag(d + "SearchableDeviceStatusEnabled", SearchableDeviceStatusEnabled);
    number(d + "SearchableDeviceStatusRefreshDelayMS", SearchableDeviceStatusRefreshDelayMS);
    text(d + "SearchType", SearchType);
    flag(d + "SendBLFcallstoServiceQueue", SendBLFcallstoServiceQueue);
    numberFlag(d + "DataIntegrityCheck", DataIntegrityCheck);
    numberFlag(d + "HandShakeProcessing", HandShakeProcessing);
    number(d + "ServerRequestsTimeOutMS", ServerRequestsTimeOutMS);
    flag(d + "ShowAlternateServer", ShowAlternateServer);
    flag(d + "ShowFilterSearchDuplicateContacts", ShowFilterSearchDuplicateContacts);
    text(d + "SMSDisplayName", SMSDisplayName);
    flag(d + "StripDigitProcessing", StripDigitProcessing);
    flag(d + "SwitchAutoAnswersHeldCalls", SwitchAutoAnswersHeldCalls);
    flag(d + "ToggleCallAvailable", ToggleCallAvailable);
    text(d + "WaveLocation", WaveLocation);
    for (TDriverType type : kDriverTypes)
        DoDebug(prefix + "Loaded Defaults.Presence.Delays\",\"Type:" + DriverTypeName(type) +
                "\",\"RefreshDelay:" + QString::number(Delays[type]));
    const QString p = QStringLiteral("Loaded Defaults.Presence.");
    flag(p + "EnableCalendarSourceSearching", EnableCalendarSourceSearching);
    flag(p + "EnableUCMASourceSearching", EnableUCMASourceSearching);
    flag(p + "EnableHalcotSourceSearching", EnableHalcotSourceSearching);
    flag(p + "EnableNimbrelSourceSearching", EnableNimbrelSourceSearching);
    flag(p + "EnableLCSSourceSearching", EnableLCSSourceSearching);
    number(p + "PresenceScreenRefreshTriggerDelayMS", PresenceScreenRefreshTriggerDelayMS);
    number(p + "PresenceStartupTriggerDelay", PresenceStartupTriggerDelay);
    number(p + "SkypeConnectionMaxTries", SkypeConnectionMaxTries);
    number(p + "RemoteConnectionMaxTries", RemoteConnectionMaxTries);
}

// An index other than 0 or 1 is ignored. Setting the value already held leaves FModified as it
// was, so nothing looks changed.
void TQelXMLConfig::SetIntValue(int index, int32_t value) {
    int32_t* field = index == 0 ? &ServerPortNo : index == 1 ? &ServerPortNo2 : nullptr;
    if (!field || *field == value) return;
    *field = value;
    FModified = true;
}

void TQelXMLConfig::SetStrValue(int index, const QString& value) {
    QString* field = index == 0 ? &ServerName : index == 1 ? &ServerName2 : nullptr;
    if (!field || *field == value) return;
    *field = value;
    FModified = true;
}

TXMLGathrelType* TQelXMLConfig::GetGathrelNode() {
    // The node lives in the current document: don't keep the pointer across a LoadFromFile.
    return OperatorNode ? OperatorNode->Gathrel() : nullptr;
}

int32_t TQelXMLConfig::GetPresenceRefreshDelay(TDriverType type) const {
    return type < kDriverTypeCount ? Delays[type] : 0;
}

int32_t TQelXMLConfig::GetCTIServerSubscriptionCloseDelay() const {
    // Decided at each call, because the session may appear later than the settings. The field
    // keeps its 0, so the substitute 60 does not reach the file. Any other value, such as 15, is
    // returned as it is.
    if (CTIServerSubscriptionCloseDelay == 0) {
        const ISessionEnvironment* session = GP_GetSessionEnvironment();
        if (session && session->ContactDownloadType() == QLatin1String("NATIVE")) return 60;
    }
    return CTIServerSubscriptionCloseDelay;
}

bool TQelXMLConfig::GetOnlyShowCallRelatedParkDevices() const {
    return GP_GetSessionEnvironment() ? OnlyShowCallRelatedParkDevices : false;
}
