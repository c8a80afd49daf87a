#include "settings/QelXMLConfig.h"

#include "core/CommonGenproc.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/SessionEnvironment.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

std::unique_ptr<TQelXMLConfig> Qelcfg;

namespace {

QString ExceptionText(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}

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
    using D = TQelDefaultAppSettings;
    DefaultLanguage = D::GetDefaultLanguage();
    ServerName.clear();
    ServerName2.clear();
    ContactNumberType = QStringLiteral("Numeric");
    RemoveSearchCharacters = QStringLiteral("'-");
    SearchType = QStringLiteral("Default Search");
    QueuedWaveFile.clear();
    RevertedWaveFile.clear();
    SMSDisplayName.clear();
    WaveLocation = QCoreApplication::applicationDirPath() + QStringLiteral("/Wavs/");

    ServerPortNo = D::GetServerPortNo();
    ServerPortNo2 = D::GetServerPortNo2();
    HostCTIServiceMaxConnections = D::GetHostCTIServiceMaxConnections();
    CTIServerSubscriptionCloseDelay = D::GetCTIServerSubscriptionCloseDelay();
    PresenceStartupTriggerDelay = D::GetPresenceStartupTriggerDelay();
    PresenceScreenRefreshTriggerDelayMS = D::GetPresenceScreenRefreshTriggerDelayMS();
    SkypeConnectionMaxTries = D::GetPresenceSkypeMaxTries();
    RemoteConnectionMaxTries = D::GetRemotePresenceMaxTries();
    SearchableDeviceStatusRefreshDelayMS =
        D::GetSearchableDeviceStatus().SearchableDeviceStatusRefreshDelayMS;
    QelUnavailableColour = D::GetQelUnavailableColour();
    CallHistoryItemsLimit = D::GetCallHistoryItemsLimit();
    MaximumGroups = D::GetMaximumGroups();
    MaxAlternates = 500;
    RingDelay = D::GetRingDelay();
    BeepDelay = D::GetBeepDelay();
    ServerRequestsTimeOutMS = static_cast<uint32_t>(D::GetServerRequestsTimeOutMS());
    // Fixed here whatever the variant.
    DataIntegrityCheck = true;
    HandShakeProcessing = D::GetHandShakeProcessing();
    AnswerNextFailureMaxRetries = D::GetAnswerNextFailureMaxRetries();
    NoOfRecordsPerConfigRequest = D::GetNoOfRecordsPerConfigRequest();
    AutoRecordDelayMilliseconds = D::GetAutoRecordDelayMilliseconds();
    DBRetryLostConnectionDelayMilliseconds = D::GetDBRetryLostConnectionDelayMilliseconds();
    MaximumDBSearchLimit = 300;
    DBConfigurationRetries = D::GetDBConfigurationRetries();
    DBConfigurationRetriesIntervalSecs = D::GetDBConfigurationRetriesIntervalSecs();
    KeyPressSearchDelayMilliseconds = D::GetKeyPressSearchDelayMilliseconds();
    AutoAnswerHoldRecallPriority = D::GetAutoAnswerHoldRecallPriority();
    AutoAnswerTransferRecallPriority = D::GetAutoAnswerTransferRecallPriority();
    AutoAnswerParkRecallPriority = D::GetAutoAnswerParkRecallPriority();

    DisabledPresenceEngines.fill(false);
    DisabledPresenceEngineCount = 0;

    EnableLCSSourceSearching = D::GetEnableLCSSourceSearching();
    EnableNimbrelSourceSearching = D::GetEnableNimbrelSourceSearching();
    EnableCalendarSourceSearching = D::GetEnableCalendarSourceSearching();
    EnableUCMASourceSearching = D::GetEnableUCMASourceSearching();
    EnableHalcotSourceSearching = D::GetEnableHalcotSourceSearching();

    CTIServerDeviceNotifyEvents = D::GetCTIServerDeviceNotifyEvents();
    CTIServerResourceNotifyEvents = D::GetCTIServerResourceNotifyEvents();
    SearchableDeviceStatusEnabled = D::GetSearchableDeviceStatus().SearchableDeviceStatusEnabled;
    AllowMultipleLines = D::GetAllowMultipleLines();
    BLFDevicesHaveCallWaiting = D::GetBLFDevicesHaveCallWaiting();
    ShowFilterSearchDuplicateContacts = D::GetShowFilterSearchDuplicateContacts();
    AlwaysUseOperatorPageGroups = D::GetAlwaysUseOperatorPageGroups();
    MultipleInstances = D::GetMultipleInstances();
    DownloadInternalandExternalContactNumbersTogether =
        D::GetDownloadInternalandExternalContactNumbersTogether();
    AllowBrowseForWaveFile = D::GetAllowBrowseForWaveFile();
    StripDigitProcessing = D::GetStripDigitProcessing();
    ClearRetrieveCallFailures = D::GetClearRetrieveCallFailures();
    ToggleCallAvailable = D::GetToggleCallAvailable();
    DBAutoSearch = D::GetDBAutoSearch();
    AllowColumnNameChange = D::GetAllowColumnNameChange();
    PadPrimarySort = D::GetPadPrimarySort();
    PadSecondarySort = D::GetPadSecondarySort();
    SendBLFcallstoServiceQueue = D::GetSendBLFcallstoServiceQueue();
    MusicOnHold = D::GetMusicOnHold();
    AllowStyleChange = D::GetAllowStyleChange();
    SwitchAutoAnswersHeldCalls = D::GetSwitchAutoAnswersHeldCalls();
    ShowAlternateServer = D::GetShowAlternateServer();
    OnlyShowCallRelatedParkDevices = D::GetOnlyShowCallRelatedParkDevices();
    AutoAnswerACDTypeCalls = D::GetAutoAnswerACDTypeCalls();
    AutoConnectCallsonmyDevice = D::GetAutoConnectCallsonmyDevice();

    AutoAnswerDelay = D::GetAutoAnswer().AutoAnswerDelay;
    AutoAnswerCalls = D::GetAutoAnswer().AutoAnswerCalls;

    IPRetryFailCount = D::GetFailCounts().IPRetryFailCount;
    PRESKeepaliveMaxFailCount = D::GetFailCounts().PRESKeepaliveMaxFailCount;
    CTIServerKeepaliveMaxFailCount = D::GetFailCounts().CTIServerKeepaliveMaxFailCount;
    IPRetryDelayMilliseconds = D::GetServerDelays().IPRetryDelayMilliseconds;
    PRESKeepaliveDelayMilliseconds = D::GetServerDelays().PRESKeepaliveDelayMilliseconds;
    CTIServerKeepaliveDelayMilliseconds = D::GetServerDelays().CTIServerKeepaliveDelayMilliseconds;
    PRESRetryConnectionDelayMilliseconds = D::GetRetryConnectionDelays().PRESRetryConnectionDelayMilliseconds;
    FStoredPRESRetryConnectionDelay = PRESRetryConnectionDelayMilliseconds;
    CTIServerRetryConnectionDelayMilliseconds =
        D::GetRetryConnectionDelays().CTIServerRetryConnectionDelayMilliseconds;

    Delays.fill(10000);
    Delays[dtCalendar] = 60000;

    TXMLConfig::SetDefaultValues();
}

int32_t TQelXMLConfig::RetryJitterMS() const {
    return static_cast<int32_t>(QRandomGenerator::global()->bounded(15000));
}

void TQelXMLConfig::StartDocument() {
    OperatorNode = nullptr;
    TXMLAllUsersFenmoorNode* root = nullptr;
    auto document = NewFenmoor(root);
    SetDocument(std::move(document), root);
    OperatorNode = root->Operator();
}

int TQelXMLConfig::LoadFromFile() {
    int result = 0;
    try {
        TXMLConfig::LoadFromFile();
        TXMLAllUsersFenmoorNode* root = nullptr;
        auto document = LoadFenmoor(ExpandedFileName(), root);
        OperatorNode = nullptr;
        SetDocument(std::move(document), root);
        OperatorNode = root->Operator();
        ReadValuesFromXML();
        result = 1;
    } catch (const std::exception& e) {
        DoDebug("Error loading from file. Will initialise from default values: " + ExceptionText(e));
        try {
            StartDocument();
        } catch (...) {
        }
        result = 0;
    }
    FModified = false;
    return result;
}

void TQelXMLConfig::ReadValuesFromXML() {
    TXMLAllUsersDefaultsNode* defaults = OperatorNode->Defaults();
    TXMLAllUsersPresenceNode* presence = defaults->Presence();

    HostCTIServiceMaxConnections = defaults->HostCTIServiceMaxConnections();
    AssignNonBlankValue(DefaultLanguage, defaults->DefaultLanguage());
    AssignNonBlankValue(ContactNumberType, defaults->ContactNumberType());
    ServerName = defaults->ServerName();
    ServerName2 = defaults->ServerName2();
    ServerPortNo = defaults->ServerPortNo();
    ServerPortNo2 = defaults->ServerPortNo2();
    PresenceStartupTriggerDelay = presence->PresenceStartupTriggerDelay();
    PresenceScreenRefreshTriggerDelayMS = AtLeast(presence->PresenceScreenRefreshTriggerDelayMS(), 200);
    SkypeConnectionMaxTries = presence->PresenceSkypeMaxTries();
    RemoteConnectionMaxTries = presence->RemotePresenceMaxTries();
    for (TDriverType type : kDriverTypes)
        Delays[type] = AtLeast(presence->RefreshDelay(type), 3000);
    Delays[dtSkype] = AtLeast(presence->RefreshDelay(dtSkype), 1000);
    Delays[dtCalendar] = AtLeast(presence->RefreshDelay(dtCalendar), 10000);
    SearchableDeviceStatusRefreshDelayMS = AtLeast(defaults->SearchableDeviceStatusRefreshDelayMS(), 3000);
    MaximumGroups = defaults->MaximumGroups();
    RingDelay = AtLeast(defaults->RingDelay(), 1000);
    BeepDelay = AtLeast(defaults->BeepDelay(), 2000);
    QelUnavailableColour = defaults->QelUnavailableColour();
    if (QelUnavailableColour == 0) QelUnavailableColour = 0x00444444;
    CallHistoryItemsLimit = defaults->CallHistoryItemsLimit();
    if (CallHistoryItemsLimit > 500) CallHistoryItemsLimit = 500;
    if (CallHistoryItemsLimit < 3) CallHistoryItemsLimit = 3;
    // Signed on purpose: a negative value in the file is a mistake, not a timeout of some fifty days.
    ServerRequestsTimeOutMS = static_cast<uint32_t>(AtLeast(defaults->ServerRequestsTimeOutMS(), 1000));
    DataIntegrityCheck = defaults->DataIntegrityCheck();
    HandShakeProcessing = defaults->HandShakeProcessing();
    AnswerNextFailureMaxRetries = defaults->AnswerNextFailureMaxRetries();
    NoOfRecordsPerConfigRequest = defaults->NoOfRecordsPerConfigRequest();
    AutoRecordDelayMilliseconds = defaults->AutoRecordDelayMilliseconds();
    DBRetryLostConnectionDelayMilliseconds = defaults->DBRetryLostConnectionDelayMilliseconds();
    MaximumDBSearchLimit = AtLeast(defaults->MaximumDBSearchLimit(), 10);
    DBConfigurationRetries = defaults->DBConfigurationRetries();
    DBConfigurationRetriesIntervalSecs = defaults->DBConfigurationRetriesIntervalSecs();

    // One character per source, "1" disabled; the calendar source always counts as disabled.
    DisabledPresenceEngineCount = 0;
    const QString disabled = presence->DisabledPresenceEngines();
    qsizetype position = 0;
    for (TDriverType type : kDriverTypes) {
        DisabledPresenceEngines[type] = false;
        if (position < disabled.size()) {
            if (disabled[position] == '1') {
                DisabledPresenceEngines[type] = true;
                ++DisabledPresenceEngineCount;
            }
            ++position;
        }
    }
    if (!DisabledPresenceEngines[dtCalendar]) {
        DisabledPresenceEngines[dtCalendar] = true;
        ++DisabledPresenceEngineCount;
    }

    EnableLCSSourceSearching = presence->EnableLCSSourceSearching();
    EnableNimbrelSourceSearching = presence->EnableNimbrelSourceSearching();
    EnableCalendarSourceSearching = presence->EnableCalendarSourceSearching();
    EnableUCMASourceSearching = presence->EnableUCMASourceSearching();
    EnableHalcotSourceSearching = presence->EnableHalcotSourceSearching();

    CTIServerDeviceNotifyEvents = defaults->CTIServerDeviceNotifyEvents();
    CTIServerResourceNotifyEvents = defaults->CTIServerResourceNotifyEvents();
    SearchableDeviceStatusEnabled = defaults->SearchableDeviceStatusEnabled();
    AllowMultipleLines = defaults->AllowMultipleLines();
    BLFDevicesHaveCallWaiting = defaults->BLFDevicesHaveCallWaiting();
    ShowFilterSearchDuplicateContacts = defaults->ShowFilterSearchDuplicateContacts();
    AlwaysUseOperatorPageGroups = defaults->AlwaysUseOperatorPageGroups();
    MultipleInstances = defaults->MultipleInstances();
    DownloadInternalandExternalContactNumbersTogether =
        defaults->DownloadInternalandExternalContactNumbersTogether();

    AssignNonBlankValue(RemoveSearchCharacters, defaults->RemoveSearchCharacters());
    AssignNonBlankValue(WaveLocation, defaults->WaveLocation());

    SwitchAutoAnswersHeldCalls = defaults->SwitchAutoAnswersHeldCalls();
    ShowAlternateServer = defaults->ShowAlternateServer();
    OnlyShowCallRelatedParkDevices = defaults->OnlyShowCallRelatedParkDevices();
    AllowBrowseForWaveFile = defaults->AllowBrowseForWaveFile();
    StripDigitProcessing = defaults->StripDigitProcessing();
    ClearRetrieveCallFailures = defaults->ClearRetrieveCallFailures();
    ToggleCallAvailable = defaults->ToggleCallAvailable();
    DBAutoSearch = defaults->DBAutoSearch();
    AllowColumnNameChange = defaults->AllowColumnNameChange();
    PadPrimarySort = defaults->PadPrimarySort();
    PadSecondarySort = defaults->PadSecondarySort();
    SendBLFcallstoServiceQueue = defaults->SendBLFcallstoServiceQueue();
    MusicOnHold = defaults->MusicOnHold();
    AllowStyleChange = defaults->AllowStyleChange();

    AssignNonBlankValue(SearchType, defaults->SearchType());

    KeyPressSearchDelayMilliseconds = defaults->KeyPressSearchDelayMilliseconds();
    IdleTimeoutResetTimerInterval = defaults->IdleTimeoutResetTimerInterval();
    AutoAnswerHoldRecallPriority = defaults->AutoAnswerHoldRecallPriority();
    AutoAnswerTransferRecallPriority = defaults->AutoAnswerTransferRecallPriority();
    AutoAnswerParkRecallPriority = defaults->AutoAnswerParkRecallPriority();
    AutoAnswerCalls = defaults->AutoAnswerCalls();
    AutoAnswerDelay = defaults->AutoAnswerDelay();

    AssignNonBlankValue(SMSDisplayName, defaults->SMSDisplayName());

    IPRetryFailCount = defaults->IPRetryFailCount();
    PRESKeepaliveMaxFailCount = defaults->PRESKeepaliveMaxFailCount();
    CTIServerKeepaliveMaxFailCount = defaults->CTIServerKeepaliveMaxFailCount();
    IPRetryDelayMilliseconds = defaults->IPRetryDelayMilliseconds();
    PRESKeepaliveDelayMilliseconds = defaults->PRESKeepaliveDelayMilliseconds();
    CTIServerKeepaliveDelayMilliseconds = defaults->CTIServerKeepaliveDelayMilliseconds();

    // Spread the reconnections of many consoles after a presence-server outage.
    FStoredPRESRetryConnectionDelay = defaults->PRESRetryConnectionDelayMilliseconds();
    // Added in 64 bits: a stored value near the top of the range must not wrap round to a negative delay.
    PRESRetryConnectionDelayMilliseconds = static_cast<int32_t>(std::min<int64_t>(
        int64_t{FStoredPRESRetryConnectionDelay} + RetryJitterMS(), std::numeric_limits<int32_t>::max()));
    CTIServerRetryConnectionDelayMilliseconds = defaults->CTIServerRetryConnectionDelayMilliseconds();

    AssignNonBlankValue(QueuedWaveFile, defaults->QueuedWaveFile());
    AssignNonBlankValue(RevertedWaveFile, defaults->RevertedWaveFile());

    AutoAnswerACDTypeCalls = defaults->AutoAnswerACDTypeCalls();
    AutoConnectCallsonmyDevice = defaults->AutoConnectCallsonmyDevice();
    CTIServerSubscriptionCloseDelay = defaults->CTIServerSubscriptionCloseDelay();

    TXMLAllUsersRuntimeLoggingNode* logging = OperatorNode->RuntimeLogging();
    AssignNonBlankValue(FLoggingFolder, logging->LoggingFilePath());
    AssignNonBlankValue(FControlLogFile, logging->ControlLogFile());
    FMaxRate = logging->MaxRate();
    FMaxLines = logging->MaxLines();
    FMaxFiles = logging->MaxFiles();
}

int TQelXMLConfig::WriteValuesToXML() {
    if (!OperatorNode) return -1;
    TXMLAllUsersDefaultsNode* defaults = OperatorNode->Defaults();
    TXMLAllUsersPresenceNode* presence = defaults->Presence();

    defaults->SetHostCTIServiceMaxConnections(HostCTIServiceMaxConnections);
    defaults->SetDefaultLanguage(DefaultLanguage);
    defaults->SetContactNumberType(ContactNumberType);
    defaults->SetServerName(ServerName);
    defaults->SetServerName2(ServerName2);
    defaults->SetServerPortNo(ServerPortNo);
    defaults->SetServerPortNo2(ServerPortNo2);
    presence->SetPresenceStartupTriggerDelay(PresenceStartupTriggerDelay);
    presence->SetPresenceScreenRefreshTriggerDelayMS(PresenceScreenRefreshTriggerDelayMS);
    presence->SetPresenceSkypeMaxTries(SkypeConnectionMaxTries);
    presence->SetRemotePresenceMaxTries(RemoteConnectionMaxTries);
    for (TDriverType type : kDriverTypes)
        presence->SetRefreshDelay(type, Delays[type]);
    defaults->SetSearchableDeviceStatusRefreshDelayMS(SearchableDeviceStatusRefreshDelayMS);
    defaults->SetMaximumGroups(MaximumGroups);
    defaults->SetRingDelay(RingDelay);
    defaults->SetBeepDelay(BeepDelay);
    defaults->SetServerRequestsTimeOutMS(static_cast<int32_t>(ServerRequestsTimeOutMS));
    defaults->SetDataIntegrityCheck(DataIntegrityCheck);
    defaults->SetHandShakeProcessing(HandShakeProcessing);
    defaults->SetAnswerNextFailureMaxRetries(AnswerNextFailureMaxRetries);
    defaults->SetNoOfRecordsPerConfigRequest(NoOfRecordsPerConfigRequest);
    defaults->SetAutoRecordDelayMilliseconds(AutoRecordDelayMilliseconds);
    defaults->SetDBRetryLostConnectionDelayMilliseconds(DBRetryLostConnectionDelayMilliseconds);
    defaults->SetMaximumDBSearchLimit(MaximumDBSearchLimit);
    defaults->SetDBConfigurationRetries(DBConfigurationRetries);
    defaults->SetDBConfigurationRetriesIntervalSecs(DBConfigurationRetriesIntervalSecs);
    presence->SetEnableLCSSourceSearching(EnableLCSSourceSearching);
    presence->SetEnableNimbrelSourceSearching(EnableNimbrelSourceSearching);
    presence->SetEnableCalendarSourceSearching(EnableCalendarSourceSearching);
    presence->SetEnableUCMASourceSearching(EnableUCMASourceSearching);
    presence->SetEnableHalcotSourceSearching(EnableHalcotSourceSearching);
    defaults->SetCTIServerDeviceNotifyEvents(CTIServerDeviceNotifyEvents);
    defaults->SetCTIServerResourceNotifyEvents(CTIServerResourceNotifyEvents);
    defaults->SetSearchableDeviceStatusEnabled(SearchableDeviceStatusEnabled);
    defaults->SetAllowMultipleLines(AllowMultipleLines);
    defaults->SetBLFDevicesHaveCallWaiting(BLFDevicesHaveCallWaiting);
    defaults->SetShowFilterSearchDuplicateContacts(ShowFilterSearchDuplicateContacts);
    defaults->SetAlwaysUseOperatorPageGroups(AlwaysUseOperatorPageGroups);
    defaults->SetDownloadInternalandExternalContactNumbersTogether(
        DownloadInternalandExternalContactNumbersTogether);
    defaults->SetRemoveSearchCharacters(RemoveSearchCharacters);
    defaults->SetWaveLocation(WaveLocation);
    defaults->SetShowAlternateServer(ShowAlternateServer);
    defaults->SetOnlyShowCallRelatedParkDevices(OnlyShowCallRelatedParkDevices);
    defaults->SetAllowBrowseForWaveFile(AllowBrowseForWaveFile);
    defaults->SetStripDigitProcessing(StripDigitProcessing);
    defaults->SetClearRetrieveCallFailures(ClearRetrieveCallFailures);
    defaults->SetToggleCallAvailable(ToggleCallAvailable);
    defaults->SetDBAutoSearch(DBAutoSearch);
    defaults->SetAllowColumnNameChange(AllowColumnNameChange);
    defaults->SetPadPrimarySort(PadPrimarySort);
    defaults->SetPadSecondarySort(PadSecondarySort);
    defaults->SetSendBLFcallstoServiceQueue(SendBLFcallstoServiceQueue);
    defaults->SetMusicOnHold(MusicOnHold);
    defaults->SetAllowStyleChange(AllowStyleChange);
    defaults->SetSearchType(SearchType);
    defaults->SetKeyPressSearchDelayMilliseconds(KeyPressSearchDelayMilliseconds);
    defaults->SetIdleTimeoutResetTimerInterval(IdleTimeoutResetTimerInterval);
    defaults->SetAutoAnswerHoldRecallPriority(AutoAnswerHoldRecallPriority);
    defaults->SetAutoAnswerTransferRecallPriority(AutoAnswerTransferRecallPriority);
    defaults->SetAutoAnswerParkRecallPriority(AutoAnswerParkRecallPriority);
    defaults->SetAutoAnswerCalls(AutoAnswerCalls);
    defaults->SetAutoAnswerDelay(AutoAnswerDelay);
    defaults->SetIPRetryFailCount(IPRetryFailCount);
    defaults->SetPRESKeepaliveMaxFailCount(PRESKeepaliveMaxFailCount);
    defaults->SetCTIServerKeepaliveMaxFailCount(CTIServerKeepaliveMaxFailCount);
    defaults->SetIPRetryDelayMilliseconds(IPRetryDelayMilliseconds);
    defaults->SetPRESKeepaliveDelayMilliseconds(PRESKeepaliveDelayMilliseconds);
    defaults->SetCTIServerKeepaliveDelayMilliseconds(CTIServerKeepaliveDelayMilliseconds);
    defaults->SetPRESRetryConnectionDelayMilliseconds(FStoredPRESRetryConnectionDelay);
    defaults->SetCTIServerRetryConnectionDelayMilliseconds(CTIServerRetryConnectionDelayMilliseconds);
    defaults->SetCTIServerSubscriptionCloseDelay(CTIServerSubscriptionCloseDelay);
    return 0;
}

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
    return OperatorNode ? OperatorNode->Gathrel() : nullptr;
}

int32_t TQelXMLConfig::GetPresenceRefreshDelay(TDriverType type) const {
    return type < kDriverTypeCount ? Delays[type] : 0;
}

int32_t TQelXMLConfig::GetCTIServerSubscriptionCloseDelay() const {
    if (CTIServerSubscriptionCloseDelay == 0) {
        const ISessionEnvironment* session = GP_GetSessionEnvironment();
        if (session && session->ContactDownloadType() == QLatin1String("NATIVE")) return 60;
    }
    return CTIServerSubscriptionCloseDelay;
}

bool TQelXMLConfig::GetOnlyShowCallRelatedParkDevices() const {
    return GP_GetSessionEnvironment() ? OnlyShowCallRelatedParkDevices : false;
}
