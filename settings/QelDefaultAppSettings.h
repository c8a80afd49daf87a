/*
 * Gives the rest of the program one place to ask for a setting's default, through static functions
 * alone. Initialise, called with the variant, fills records held in the source file, and the
 * getters then read them; related values come back together in small structs. The struct fields
 * start at zero or false, which is the state before start-up and not a default to use. The
 * all-users presence node takes its refresh delays from here, so a changed value affects documents
 * that do not yet hold the attribute.
 */
#pragma once
// The default of every setting of the two settings files. A few depend on the application variant that
// the program states once at start-up (the console is 2); every read fails fast until then.

#include "core/Exception.h"
#include "settings/QelTypes.h"

#include <QString>

#include <array>
#include <cstdint>

class TQelDefaultAppSettings {
public:
    // No objects are made: the state is one set of values for the whole process, so two variants
    // cannot be in use side by side.
    TQelDefaultAppSettings() = delete;

    // Field order matters in these structs: the source fills them with brace lists, such as
    // {10000, false} for delay then flag. A field inserted or moved here needs the matching change
    // there.
    struct TAutoAnswer {
        int32_t AutoAnswerDelay = 0;
        bool AutoAnswerCalls = false;
    };
    // Three delays in the same IP, PRES, CTI server order as the counts in TFailCounts, so a delay
    // and its failure count line up.
    struct TServerDelays {
        int32_t IPRetryDelayMilliseconds = 0;
        int32_t PRESKeepaliveDelayMilliseconds = 0;
        int32_t CTIServerKeepaliveDelayMilliseconds = 0;
    };
    struct TFailCounts {
        int32_t IPRetryFailCount = 0;
        int32_t PRESKeepaliveMaxFailCount = 0;
        int32_t CTIServerKeepaliveMaxFailCount = 0;
    };
    // Both default to 30000. There is no IP member here; that delay is IPRetryDelayMilliseconds in
    // TServerDelays.
    struct TRetryConnectionDelays {
        int32_t PRESRetryConnectionDelayMilliseconds = 0;
        int32_t CTIServerRetryConnectionDelayMilliseconds = 0;
    };
    // Flag first and delay second, unlike TAutoAnswer, TDialling and TDelaySearch; the brace list
    // in the source is {true, 10000}.
    struct TSearchableDeviceStatus {
        bool SearchableDeviceStatusEnabled = false;
        int32_t SearchableDeviceStatusRefreshDelayMS = 0;
    };
    struct TDialling {
        int32_t DialDelay = 0;
        bool AutoDial = false;
    };
    // The DelaySearch member is the on/off flag, off by default; the wait beside it is 1000 ms.
    struct TDelaySearch {
        int32_t DelaySearchDelayMilliseconds = 0;
        bool DelaySearch = false;
    };
    struct TPhoneticSearch {
        // Eight bits wide, so a value above 255 wraps when converted into it.
        uint8_t PhoneticSearchAccuracy = 0;
        bool PhoneticSearchSimilarMatches = false;
    };
    // A plain pair used for sizes as well as positions: X is a width or a left edge, Y a height or
    // a top, as noted at each getter below.
    struct TPoint {
        int32_t X = 0;
        int32_t Y = 0;
    };

    // The values that depend on the variant or are read as a group.
    struct TAllUserSettings {
        int32_t MaximumDBSearchLimit = 0;
        bool DataIntegrityCheck = false;
        QString GathrelApplicationFilename;
        TAutoAnswer AutoAnswer;
        TServerDelays ServerDelays;
        TFailCounts FailCounts;
        TRetryConnectionDelays RetryConnectionDelays;
        TSearchableDeviceStatus SearchableDeviceStatus;
        // Indexed by TDriverType, one slot for each value below kDriverTypeCount; the braces zero
        // it until Initialise writes 10000 throughout and then 60000 for dtCalendar.
        std::array<int32_t, kDriverTypeCount> PresenceRefreshDelays{};
        // Fills the record for the stored variant.
        static void Initialise();
    };

    // Variant 0 is refused; 1 to 3 are valid; any other is stored and then refused.
    static void Initialise(uint8_t variant);
    // Throws EArgumentOutOfRangeException while the variant is 0; every getter here goes through
    // it, so callers need no test of their own once start-up is done.
    static void CheckInitialised();
    static bool IsInitialised();
    // Returns 0 before Initialise instead of throwing, unlike the getters.
    static uint8_t Variant();
    // Back to the state at program start (variant 0, records empty); for tests.
    static void ResetForTesting();

    // Variant-dependent and grouped values.
    static int32_t GetMaximumDBSearchLimit();
    static bool GetDataIntegrityCheck();
    // The log collector's program, relative to the program's folder.
    static QString GetGathrelApplicationFilename();
    // The struct getters return copies, so a caller can keep or change a group without touching
    // the stored defaults.
    static TAutoAnswer GetAutoAnswer();
    static TServerDelays GetServerDelays();
    static TFailCounts GetFailCounts();
    static TRetryConnectionDelays GetRetryConnectionDelays();
    static TSearchableDeviceStatus GetSearchableDeviceStatus();
    static int32_t GetPresenceRefreshDelay(TDriverType type);
    static bool GetUseClassicStyle();
    static TDialling GetDialling();
    static TDelaySearch GetDelaySearch();
    static TPhoneticSearch GetPhoneticSearch();
    static TPoint GetStartSize();        // StartWidth, StartHeight
    static TPoint GetPageFormSize();     // PageFormWidth, PageFormHeight
    static TPoint GetCrosstabFormPos();  // CrosstabFormLeft, CrosstabFormTop
    static TPoint GetCrosstabFormSize(); // CrosstabFormWidth, CrosstabFormHeight

    // All-users file constants.
    static int32_t GetHostCTIServiceMaxConnections();
    // The two server ports share the default 1859, while the current-user file's host CTI service
    // port is 1459.
    static int32_t GetServerPortNo();
    static int32_t GetServerPortNo2();
    static int32_t GetDBRetryLostConnectionDelayMilliseconds();
    static QString GetDefaultLanguage();
    static bool GetStripDigitProcessing();
    static bool GetShowFilterSearchDuplicateContacts();
    static bool GetAutoAnswerACDTypeCalls();
    static bool GetToggleCallAvailable();
    static bool GetAllowBrowseForWaveFile();
    static bool GetSwitchAutoAnswersHeldCalls();
    static bool GetAutoConnectCallsonmyDevice();
    static int32_t GetAutoAnswerTransferRecallPriority();
    static int32_t GetAutoAnswerHoldRecallPriority();
    static int32_t GetAutoAnswerParkRecallPriority();
    static int32_t GetAnswerNextFailureMaxRetries();
    static bool GetAllowStyleChange();
    static bool GetPadSecondarySort();
    static bool GetBLFDevicesHaveCallWaiting();
    // Units are in the names and not in the type: MS or Milliseconds for some, Secs for
    // GetDBConfigurationRetriesIntervalSecs and Seconds for GetAutoUnavailableDelaySeconds, all
    // plain int32_t.
    static int32_t GetServerRequestsTimeOutMS();
    static bool GetHandShakeProcessing();
    static bool GetShowAlternateServer();
    static bool GetSendBLFcallstoServiceQueue();
    static bool GetPadPrimarySort();
    static bool GetMusicOnHold();
    static bool GetAllowColumnNameChange();
    static int32_t GetNoOfRecordsPerConfigRequest();
    static bool GetClearRetrieveCallFailures();
    static int32_t GetQelUnavailableColour();
    static int32_t GetCallHistoryItemsLimit();
    static int32_t GetBeepDelay();
    static int32_t GetRingDelay();
    static int32_t GetMaximumGroups();
    static bool GetAllowMultipleLines();
    static bool GetMultipleInstances();
    static int32_t GetCTIServerSubscriptionCloseDelay();
    static bool GetDownloadInternalandExternalContactNumbersTogether();
    static bool GetCTIServerDeviceNotifyEvents();
    static bool GetCTIServerResourceNotifyEvents();
    static int32_t GetAutoRecordDelayMilliseconds();
    static int32_t GetDBConfigurationRetries();
    static int32_t GetDBConfigurationRetriesIntervalSecs();
    static bool GetDBAutoSearch();
    static bool GetOnlyShowCallRelatedParkDevices();
    static bool GetAlwaysUseOperatorPageGroups();
    static int32_t GetKeyPressSearchDelayMilliseconds();
    // The source-searching flags belong to the all-users file; GetEnableCalendarSource and
    // GetEnableLCSSource, further down, are separate current-user flags.
    static bool GetEnableCalendarSourceSearching();
    static bool GetEnableHalcotSourceSearching();
    static bool GetEnableUCMASourceSearching();
    static bool GetEnableLCSSourceSearching();
    static bool GetEnableNimbrelSourceSearching();
    static int32_t GetPresenceScreenRefreshTriggerDelayMS();
    static int32_t GetPresenceSkypeMaxTries();
    static int32_t GetRemotePresenceMaxTries();
    static int32_t GetPresenceStartupTriggerDelay();
    static int32_t GetMaxFiles();
    static int32_t GetMaxRate();
    static int32_t GetMaxLines();
    // Current-user file constants.
    static int32_t GetHostCTIServicePortNo();
    static bool GetAllowLocalHistoryFile();
    static bool GetEnterKeyBeginsSearching();
    // Gives the on/off default alone; GetPhoneticSearch carries the accuracy and the similar-match
    // flag.
    static bool GetUsePhoneticSearching();
    static bool GetPerformBlindTransferonDragDrop();
    static bool GetDisplayDragImage();
    static bool GetOneKeyPersonalCallPark();
    static bool GetAutocallAfterPersonalCallPark();
    static bool GetPresenceStatusPrompt();
    static bool GetPromptToSwitchServers();
    static bool GetDisplaySalutation();
    static bool GetDisplayCampedOnCalls();
    static bool GetDisplayQueueStatistics();
    static bool GetINTFilterSearchOn();
    static bool GetDisplayCallRevertedReason();
    static bool GetNoTonesWhenUnavailable();
    static bool GetRevertedRingOn();
    static bool GetQueuedRingOn();
    static bool GetAutoMinimize();
    static int32_t GetSelectedSectionFontColour();
    static bool GetSelectedSectionColourChange();
    static bool GetStartMaximized();
    static bool GetUseExistingLoginDeviceDetails();
    static bool GetUseExistingLoginName();
    static bool GetSSO_User();
    static bool GetShowLoginWindowOnStartup();
    static bool GetLateralSearchUsingFullDirectory();
    static bool GetDrillDownUsingFullDirectory();
    static bool GetAfterDragDropReselectOriginalDirectory();
    static int32_t GetDeviceLineNumber();
    static bool GetDisplayPageMessageReplies();
    static bool GetAlternateRowColourEnabled();
    static int32_t GetAlternateRowColour();
    static bool GetAutoUnavailable();
    static int32_t GetAutoUnavailableDelaySeconds();
    static bool GetAutomuteOnSearch();
    static bool GetAutomuteOnNumerics();
    static bool GetAutomuteOnDirectoryChange();
    static bool GetAutoCampon();
    static bool GetAutoCamponReEstablish();
    static bool GetUseANDSearching();
    static bool GetPopupOnQueuedCalls();
    static bool GetPopupOnMyCalls();
    static bool GetDisplayCallRoutingTag();
    static bool GetEnhancedColouredNotes();
    static int32_t GetSMSDefaultNum();
    static bool GetDisplayQueues();
    static bool GetDisplaySpeedDial();
    static bool GetDisplayAllQueues();
    static bool GetDisplaySerialCalls();
    static bool GetDisplayCallControlToolbar();
    // The three speed-dial widths are 65, 125 and 100, 290 in all; the four held-call widths below
    // add up to 362.
    static int32_t GetSpeedDialNameColumnWidth();
    static int32_t GetSpeedDialPhoneNumberColumnWidth();
    static int32_t GetSpeedDialCompanyColumnWidth();
    static bool GetDisplayCallFilterBusyLamp();
    static bool GetDisplayCallRelatedParkDevices();
    static bool GetINTFilterOn();
    static int32_t GetHeldTimeColumnWidth();
    static int32_t GetHeldForColumnWidth();
    static int32_t GetHeldCallFromColumnWidth();
    static int32_t GetHeldStatusColumnWidth();
    static bool GetSortQueuesAlphabetically();
    static bool GetDisplayCallPark();
    static bool GetEnableCalendarSource();
    static bool GetEnableLCSSource();
    static bool GetUserPresenceStatus();
    static bool GetUserPresencePhone();
    static bool GetUserPresenceCalendar();
    static bool GetUserPresenceNotes();
    // Logging has four independent flags; code that needs full logging has to read its own flag,
    // as GetLoggingOn returning true does not imply it.
    static bool GetDBLoggingOn();
    static bool GetLoggingOn();
    static bool GetFullLoggingOn();
    static bool GetHostCTIServiceLoggingOn();
};
