/*
 * Holds and serves the defaults for both settings files. Initialise stores the variant, then fills
 * two file-local records, one for all-users values and one for current-user values that vary or
 * travel as a group. The first getters copy from those records, while the long run of one-liners
 * returns literals that are the same for each variant. Every getter calls CheckInitialised first,
 * so a read before Initialise throws instead of returning a zero. Nothing here takes a lock, so
 * Initialise has to finish before other threads start reading.
 */
#include "settings/QelDefaultAppSettings.h"

namespace {

// Lives for the whole process; written once at start-up, before any setting is read.
uint8_t GVariant = 0;
// Zero, false or empty in each field until TAllUserSettings::Initialise fills it; the getters'
// check on GVariant keeps those starting values from being read as defaults.
TQelDefaultAppSettings::TAllUserSettings GAllUsers;

// The current-user counterpart of TAllUserSettings, visible in this file alone, so outside code
// reaches it only through the getters.
struct TCurrentUserValues {
    bool UseClassicStyle = false;
    TQelDefaultAppSettings::TDialling Dialling;
    TQelDefaultAppSettings::TDelaySearch DelaySearch;
    TQelDefaultAppSettings::TPhoneticSearch PhoneticSearch;
    TQelDefaultAppSettings::TPoint StartSize, PageFormSize, CrosstabFormPos, CrosstabFormSize;
} GCurrentUser;

// Assigns each field of GCurrentUser, so a second Initialise with another variant leaves nothing
// behind from the first.
void InitialiseCurrentUser() {
    TQelDefaultAppSettings::CheckInitialised();
    // The one current-user value that depends on the variant: 3 gives true, 1 and 2 give false.
    GCurrentUser.UseClassicStyle = GVariant == 3;
    // Braces fill the fields in declaration order, DialDelay 2000 and then AutoDial false, so a
    // change to the order in TDialling must be matched here.
    GCurrentUser.Dialling = {2000, false};
    // The crosstab form's pairs and StartSize begin at -1, -1 but PageFormSize at 0, 0, so code
    // that looks for a default pair cannot test one value for all four.
    GCurrentUser.CrosstabFormPos = {-1, -1};
    GCurrentUser.CrosstabFormSize = {-1, -1};
    // The delayed search is off by default, yet its delay of 1000 ms is still filled in, ready for
    // when the flag is turned on.
    GCurrentUser.DelaySearch = {1000, false};
    GCurrentUser.PhoneticSearch = {0, true};
    GCurrentUser.PageFormSize = {0, 0};
    GCurrentUser.StartSize = {-1, -1};
}

} // namespace

// The order matters: both fill steps call CheckInitialised and choose values by GVariant, so the
// variant must be stored before either runs. A repeated call refills both records for the new
// variant.
void TQelDefaultAppSettings::Initialise(uint8_t variant) {
    // Zero is the marker for not initialised, so it cannot be accepted as a variant; refusing it
    // first leaves the stored state untouched.
    if (variant == 0) throw EArgumentOutOfRangeException("You must specify a valid edition");
    GVariant = variant;
    TAllUserSettings::Initialise();
    InitialiseCurrentUser();
}

// Fills GAllUsers in two parts: the switch sets the three values that differ by variant, and the
// lines after it set those shared by all. The switch comes first, so a refused variant throws
// before the shared values are written.
void TQelDefaultAppSettings::TAllUserSettings::Initialise() {
    CheckInitialised();
    switch (GVariant) {
    // Variants 1 and 3 share these all-users values; among the defaults in this file they differ
    // only in UseClassicStyle.
    case 1:
    case 3:
        GAllUsers.MaximumDBSearchLimit = 100;
        GAllUsers.DataIntegrityCheck = false;
        // Steps up one folder before going down, so for a program in Apps/Console the path leads
        // to Apps/Log Collector/Gathrel.
        GAllUsers.GathrelApplicationFilename = QStringLiteral("../Log Collector/Gathrel");
        break;
    // Variant 2 gets the higher search limit, 300 against 100, and is the one with the integrity
    // check on.
    case 2:
        GAllUsers.MaximumDBSearchLimit = 300;
        GAllUsers.DataIntegrityCheck = true;
        // No step up here: the log collector sits in a subfolder of the program's own folder.
        GAllUsers.GathrelApplicationFilename = QStringLiteral("Log Collector/Gathrel");
        break;
    default:
        throw EArgumentOutOfRangeException(
            "TQelDefaultAppSettings.TAllUserSettings.Initialise: Invalid edition!");
    }
    GAllUsers.AutoAnswer = {10000, false};
    GAllUsers.FailCounts = {3, 3, 3};
    // Only the IP retry delay is non-zero; both keepalive delays default to 0.
    GAllUsers.ServerDelays = {30000, 0, 0};
    // The flag comes first in this struct, the reverse of TAutoAnswer, so the two values cannot be
    // written in the same order as AutoAnswer above.
    GAllUsers.SearchableDeviceStatus = {true, 10000};
    GAllUsers.RetryConnectionDelays = {30000, 30000};
    // Gives each driver type a value, so a type added within kDriverTypeCount later starts at
    // 10000 without a change here.
    GAllUsers.PresenceRefreshDelays.fill(10000);
    // Must follow the fill, which would otherwise put the calendar back to 10000; its delay is six
    // times that of the other types.
    GAllUsers.PresenceRefreshDelays[dtCalendar] = 60000;
}

// The guard shared by the getters and both fill steps. It tests GVariant alone and changes
// nothing, so it can be called as often as needed.
void TQelDefaultAppSettings::CheckInitialised() {
    if (GVariant == 0)
        throw EArgumentOutOfRangeException(
            "TDefaultAppSettings.CheckInitialised: Class has not been initialised!");
}

// The same test as CheckInitialised, answered as a value instead of a throw.
bool TQelDefaultAppSettings::IsInitialised() {
    return GVariant != 0;
}

// Does not check first: before Initialise it returns 0, which is no valid variant.
uint8_t TQelDefaultAppSettings::Variant() {
    return GVariant;
}

// Clearing GVariant makes the getters throw again, and emptying the records drops the values of
// the previous variant, so each test can call Initialise afresh with its own variant.
void TQelDefaultAppSettings::ResetForTesting() {
    GVariant = 0;
    GAllUsers = {};
    GCurrentUser = {};
}

int32_t TQelDefaultAppSettings::GetMaximumDBSearchLimit() {
    CheckInitialised();
    return GAllUsers.MaximumDBSearchLimit;
}
bool TQelDefaultAppSettings::GetDataIntegrityCheck() {
    CheckInitialised();
    return GAllUsers.DataIntegrityCheck;
}
// Returns the stored relative path as it is; the caller has to resolve it against the program's
// folder.
QString TQelDefaultAppSettings::GetGathrelApplicationFilename() {
    CheckInitialised();
    return GAllUsers.GathrelApplicationFilename;
}
TQelDefaultAppSettings::TAutoAnswer TQelDefaultAppSettings::GetAutoAnswer() {
    CheckInitialised();
    return GAllUsers.AutoAnswer;
}
TQelDefaultAppSettings::TServerDelays TQelDefaultAppSettings::GetServerDelays() {
    CheckInitialised();
    return GAllUsers.ServerDelays;
}
TQelDefaultAppSettings::TFailCounts TQelDefaultAppSettings::GetFailCounts() {
    CheckInitialised();
    return GAllUsers.FailCounts;
}
TQelDefaultAppSettings::TRetryConnectionDelays TQelDefaultAppSettings::GetRetryConnectionDelays() {
    CheckInitialised();
    return GAllUsers.RetryConnectionDelays;
}
TQelDefaultAppSettings::TSearchableDeviceStatus TQelDefaultAppSettings::GetSearchableDeviceStatus() {
    CheckInitialised();
    return GAllUsers.SearchableDeviceStatus;
}
int32_t TQelDefaultAppSettings::GetPresenceRefreshDelay(TDriverType type) {
    CheckInitialised();
    // The bound keeps the index inside the array; a type at or past kDriverTypeCount yields 0. For
    // example, dtCalendar yields 60000 and dtSkype 10000.
    return type < kDriverTypeCount ? GAllUsers.PresenceRefreshDelays[type] : 0;
}
bool TQelDefaultAppSettings::GetUseClassicStyle() {
    CheckInitialised();
    return GCurrentUser.UseClassicStyle;
}
TQelDefaultAppSettings::TDialling TQelDefaultAppSettings::GetDialling() {
    CheckInitialised();
    return GCurrentUser.Dialling;
}
TQelDefaultAppSettings::TDelaySearch TQelDefaultAppSettings::GetDelaySearch() {
    CheckInitialised();
    return GCurrentUser.DelaySearch;
}
TQelDefaultAppSettings::TPhoneticSearch TQelDefaultAppSettings::GetPhoneticSearch() {
    CheckInitialised();
    return GCurrentUser.PhoneticSearch;
}
TQelDefaultAppSettings::TPoint TQelDefaultAppSettings::GetStartSize() {
    CheckInitialised();
    return GCurrentUser.StartSize;
}
TQelDefaultAppSettings::TPoint TQelDefaultAppSettings::GetPageFormSize() {
    CheckInitialised();
    return GCurrentUser.PageFormSize;
}
TQelDefaultAppSettings::TPoint TQelDefaultAppSettings::GetCrosstabFormPos() {
    CheckInitialised();
    return GCurrentUser.CrosstabFormPos;
}
TQelDefaultAppSettings::TPoint TQelDefaultAppSettings::GetCrosstabFormSize() {
    CheckInitialised();
    return GCurrentUser.CrosstabFormSize;
}

// clang-format off
// All-users file
int32_t TQelDefaultAppSettings::GetHostCTIServiceMaxConnections() { CheckInitialised(); return 2; }
// These one-liners return literals that do not vary by variant. The check still runs, so a read
// too early fails here just as it does for the stored values, instead of working for some settings
// and not for others.
int32_t TQelDefaultAppSettings::GetServerPortNo() { CheckInitialised(); return 1859; }
// A literal of its own, equal to the one in GetServerPortNo; changing one port default leaves the
// other.
int32_t TQelDefaultAppSettings::GetServerPortNo2() { CheckInitialised(); return 1859; }
// Half a minute in milliseconds, whereas GetDBConfigurationRetriesIntervalSecs returns its 30 in
// seconds, so the two numbers cannot be compared directly.
int32_t TQelDefaultAppSettings::GetDBRetryLostConnectionDelayMilliseconds() { CheckInitialised(); return 30000; }
QString TQelDefaultAppSettings::GetDefaultLanguage() { CheckInitialised(); return QStringLiteral("English"); }
bool TQelDefaultAppSettings::GetStripDigitProcessing() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetShowFilterSearchDuplicateContacts() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutoAnswerACDTypeCalls() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetToggleCallAvailable() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetAllowBrowseForWaveFile() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetSwitchAutoAnswersHeldCalls() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutoConnectCallsonmyDevice() { CheckInitialised(); return true; }
// The three recall priorities are distinct: hold 1, park 3, transfer 4. Keep them so when changing
// one, or two kinds of recall would tie.
int32_t TQelDefaultAppSettings::GetAutoAnswerTransferRecallPriority() { CheckInitialised(); return 4; }
int32_t TQelDefaultAppSettings::GetAutoAnswerHoldRecallPriority() { CheckInitialised(); return 1; }
int32_t TQelDefaultAppSettings::GetAutoAnswerParkRecallPriority() { CheckInitialised(); return 3; }
int32_t TQelDefaultAppSettings::GetAnswerNextFailureMaxRetries() { CheckInitialised(); return 30; }
bool TQelDefaultAppSettings::GetAllowStyleChange() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetPadSecondarySort() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetBLFDevicesHaveCallWaiting() { CheckInitialised(); return true; }
int32_t TQelDefaultAppSettings::GetServerRequestsTimeOutMS() { CheckInitialised(); return 15000; }
bool TQelDefaultAppSettings::GetHandShakeProcessing() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetShowAlternateServer() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetSendBLFcallstoServiceQueue() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetPadPrimarySort() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetMusicOnHold() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetAllowColumnNameChange() { CheckInitialised(); return true; }
int32_t TQelDefaultAppSettings::GetNoOfRecordsPerConfigRequest() { CheckInitialised(); return 1000; }
bool TQelDefaultAppSettings::GetClearRetrieveCallFailures() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetQelUnavailableColour() { CheckInitialised(); return -16777201; }
int32_t TQelDefaultAppSettings::GetCallHistoryItemsLimit() { CheckInitialised(); return 100; }
int32_t TQelDefaultAppSettings::GetBeepDelay() { CheckInitialised(); return 10000; }
int32_t TQelDefaultAppSettings::GetRingDelay() { CheckInitialised(); return 5000; }
int32_t TQelDefaultAppSettings::GetMaximumGroups() { CheckInitialised(); return 100; }
bool TQelDefaultAppSettings::GetAllowMultipleLines() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetMultipleInstances() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetCTIServerSubscriptionCloseDelay() { CheckInitialised(); return 0; }
bool TQelDefaultAppSettings::GetDownloadInternalandExternalContactNumbersTogether() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetCTIServerDeviceNotifyEvents() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetCTIServerResourceNotifyEvents() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetAutoRecordDelayMilliseconds() { CheckInitialised(); return 1500; }
int32_t TQelDefaultAppSettings::GetDBConfigurationRetries() { CheckInitialised(); return 0; }
int32_t TQelDefaultAppSettings::GetDBConfigurationRetriesIntervalSecs() { CheckInitialised(); return 30; }
bool TQelDefaultAppSettings::GetDBAutoSearch() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetOnlyShowCallRelatedParkDevices() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAlwaysUseOperatorPageGroups() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetKeyPressSearchDelayMilliseconds() { CheckInitialised(); return 250; }
// Searching is on by default for each of the five sources, Calendar to Nimbrel, each with a getter
// of its own so that one can be changed alone.
bool TQelDefaultAppSettings::GetEnableCalendarSourceSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableHalcotSourceSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableUCMASourceSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableLCSSourceSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableNimbrelSourceSearching() { CheckInitialised(); return true; }
int32_t TQelDefaultAppSettings::GetPresenceScreenRefreshTriggerDelayMS() { CheckInitialised(); return 500; }
int32_t TQelDefaultAppSettings::GetPresenceSkypeMaxTries() { CheckInitialised(); return 2; }
int32_t TQelDefaultAppSettings::GetRemotePresenceMaxTries() { CheckInitialised(); return 2; }
int32_t TQelDefaultAppSettings::GetPresenceStartupTriggerDelay() { CheckInitialised(); return 1000; }
int32_t TQelDefaultAppSettings::GetMaxFiles() { CheckInitialised(); return 50; }
int32_t TQelDefaultAppSettings::GetMaxRate() { CheckInitialised(); return 500; }
int32_t TQelDefaultAppSettings::GetMaxLines() { CheckInitialised(); return 30000; }

// Current-user file
int32_t TQelDefaultAppSettings::GetHostCTIServicePortNo() { CheckInitialised(); return 1459; }
bool TQelDefaultAppSettings::GetAllowLocalHistoryFile() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnterKeyBeginsSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetUsePhoneticSearching() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetPerformBlindTransferonDragDrop() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayDragImage() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetOneKeyPersonalCallPark() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutocallAfterPersonalCallPark() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetPresenceStatusPrompt() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetPromptToSwitchServers() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplaySalutation() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplayCampedOnCalls() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayQueueStatistics() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetINTFilterSearchOn() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayCallRevertedReason() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetNoTonesWhenUnavailable() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetRevertedRingOn() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetQueuedRingOn() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetAutoMinimize() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetSelectedSectionFontColour() { CheckInitialised(); return 255; }
bool TQelDefaultAppSettings::GetSelectedSectionColourChange() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetStartMaximized() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetUseExistingLoginDeviceDetails() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetUseExistingLoginName() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetSSO_User() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetShowLoginWindowOnStartup() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetLateralSearchUsingFullDirectory() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDrillDownUsingFullDirectory() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAfterDragDropReselectOriginalDirectory() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetDeviceLineNumber() { CheckInitialised(); return 1; }
bool TQelDefaultAppSettings::GetDisplayPageMessageReplies() { CheckInitialised(); return true; }
// The row colour below has its default even though this flag is off, so turning the flag on does
// not require a colour to be set as well.
bool TQelDefaultAppSettings::GetAlternateRowColourEnabled() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetAlternateRowColour() { CheckInitialised(); return 16777215; }
bool TQelDefaultAppSettings::GetAutoUnavailable() { CheckInitialised(); return false; }
// Five minutes, given in seconds, unlike the millisecond delays elsewhere; its flag,
// GetAutoUnavailable, is off by default.
int32_t TQelDefaultAppSettings::GetAutoUnavailableDelaySeconds() { CheckInitialised(); return 300; }
bool TQelDefaultAppSettings::GetAutomuteOnSearch() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutomuteOnNumerics() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutomuteOnDirectoryChange() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutoCampon() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetAutoCamponReEstablish() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetUseANDSearching() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetPopupOnQueuedCalls() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetPopupOnMyCalls() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplayCallRoutingTag() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnhancedColouredNotes() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetSMSDefaultNum() { CheckInitialised(); return 3; }
bool TQelDefaultAppSettings::GetDisplayQueues() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplaySpeedDial() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplayAllQueues() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetDisplaySerialCalls() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayCallControlToolbar() { CheckInitialised(); return true; }
int32_t TQelDefaultAppSettings::GetSpeedDialNameColumnWidth() { CheckInitialised(); return 65; }
int32_t TQelDefaultAppSettings::GetSpeedDialPhoneNumberColumnWidth() { CheckInitialised(); return 125; }
int32_t TQelDefaultAppSettings::GetSpeedDialCompanyColumnWidth() { CheckInitialised(); return 100; }
bool TQelDefaultAppSettings::GetDisplayCallFilterBusyLamp() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayCallRelatedParkDevices() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetINTFilterOn() { CheckInitialised(); return false; }
int32_t TQelDefaultAppSettings::GetHeldTimeColumnWidth() { CheckInitialised(); return 91; }
int32_t TQelDefaultAppSettings::GetHeldForColumnWidth() { CheckInitialised(); return 98; }
int32_t TQelDefaultAppSettings::GetHeldCallFromColumnWidth() { CheckInitialised(); return 98; }
int32_t TQelDefaultAppSettings::GetHeldStatusColumnWidth() { CheckInitialised(); return 75; }
bool TQelDefaultAppSettings::GetSortQueuesAlphabetically() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDisplayCallPark() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableCalendarSource() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetEnableLCSSource() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetUserPresenceStatus() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetUserPresencePhone() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetUserPresenceCalendar() { CheckInitialised(); return true; }
// The one user presence default of the four that is off.
bool TQelDefaultAppSettings::GetUserPresenceNotes() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetDBLoggingOn() { CheckInitialised(); return false; }
// The one logging flag of the four that starts on; database, full and host CTI service logging
// start off.
bool TQelDefaultAppSettings::GetLoggingOn() { CheckInitialised(); return true; }
bool TQelDefaultAppSettings::GetFullLoggingOn() { CheckInitialised(); return false; }
bool TQelDefaultAppSettings::GetHostCTIServiceLoggingOn() { CheckInitialised(); return false; }
// clang-format on
