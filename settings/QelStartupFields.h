#pragma once
// The fields of the current-user settings file (core/XMLFields.h): each row gives the attribute, the field
// of TQelXMLStartupConfig that mirrors it, the value a read of an absent attribute returns (also the
// field's start value) and how the object reads it. Rows are in the order the object reads them, which is
// the order in which a read adds missing attributes to the file. Saved fields (the kept values) are written
// back in their WriteOrder, the order a new file gets them in; the others are read once, to seed the
// server-stored user preferences on first use. D is TQelDefaultAppSettings.

#include "core/XMLFields.h"

// clang-format off

// Operator/Defaults.
#define QEL_STARTUP_DEFAULTS_FIELDS(E) \
    XML_SETTING(E, HostCTIServicePortNo, Integer, D::GetHostCTIServicePortNo(), Saved().Named("HostCTIServicePortNo.").WriteOrder(1)) \
    XML_SETTING(E, AllowLocalHistoryFile, Boolean, D::GetAllowLocalHistoryFile(), Saved().WriteOrder(3)) \
    /* 999 is the file's mark for "not set"; in memory the value in use. */ \
    XML_SETTING(E, BlindTransferInterval, Integer, 999, Saved().Start(1000).WriteOrder(2))

// Operator/RuntimeLogging. The trace switches follow the master switch as read.
#define QEL_STARTUP_LOGGING_FIELDS(E) \
    XML_SETTING(E, LoggingOn, Boolean, D::GetLoggingOn(), Saved().WriteOrder(3)) \
    XML_SETTING(E, DBLoggingOn, Boolean, D::GetDBLoggingOn(), Saved().WriteOrder(2)) \
    XML_SETTING(E, FullLoggingOn, Boolean, D::GetFullLoggingOn(), Saved().WriteOrder(1)) \
    XML_READ_STEP(E, ApplyTraceSwitches) \
    XML_SETTING(E, HostCTIServiceLoggingOn, Boolean, D::GetHostCTIServiceLoggingOn(), Saved().WriteOrder(4))

// Operator/Preferences.
#define QEL_STARTUP_PREFERENCES_FIELDS(E) \
    XML_TEXT_SETTING(E, LastConnectedServer, QString(), Saved().WriteOrder(3)) \
    XML_TEXT_SETTING(E, DeviceMACAddress, QString(), Saved().WriteOrder(10)) \
    XML_SETTING(E, DelaySearchDelayMilliseconds, Integer, D::GetDelaySearch().DelaySearchDelayMilliseconds, LoadOnly()) \
    XML_SETTING(E, DelaySearch, Boolean, D::GetDelaySearch().DelaySearch, LoadOnly()) \
    XML_SETTING(E, EnterKeyBeginsSearching, Boolean, D::GetEnterKeyBeginsSearching(), LoadOnly()) \
    XML_SETTING(E, UsePhoneticSearching, Boolean, D::GetUsePhoneticSearching(), LoadOnly()) \
    XML_SETTING(E, PerformBlindTransferonDragDrop, Boolean, D::GetPerformBlindTransferonDragDrop(), LoadOnly()) \
    XML_SETTING(E, DisplayDragImage, Boolean, D::GetDisplayDragImage(), LoadOnly()) \
    XML_SETTING(E, OneKeyPersonalCallPark, Boolean, D::GetOneKeyPersonalCallPark(), LoadOnly()) \
    XML_SETTING(E, AutocallAfterPersonalCallPark, Boolean, D::GetAutocallAfterPersonalCallPark(), LoadOnly()) \
    XML_SETTING(E, PresenceStatusPrompt, Boolean, D::GetPresenceStatusPrompt(), LoadOnly()) \
    XML_SETTING(E, PromptToSwitchServers, Boolean, D::GetPromptToSwitchServers(), LoadOnly()) \
    XML_TEXT_SETTING(E, VoicemailPrefix, QString(), LoadOnly()) \
    XML_SETTING(E, DisplaySalutation, Boolean, D::GetDisplaySalutation(), LoadOnly()) \
    XML_SETTING(E, DisplayCampedOnCalls, Boolean, D::GetDisplayCampedOnCalls(), LoadOnly()) \
    XML_SETTING(E, DisplayQueueStatistics, Boolean, D::GetDisplayQueueStatistics(), LoadOnly()) \
    XML_SETTING(E, INTFilterSearchOn, Boolean, D::GetINTFilterSearchOn(), LoadOnly()) \
    XML_SETTING(E, DisplayCallRevertedReason, Boolean, D::GetDisplayCallRevertedReason(), LoadOnly()) \
    XML_SETTING(E, NoTonesWhenUnavailable, Boolean, D::GetNoTonesWhenUnavailable(), LoadOnly()) \
    XML_SETTING(E, RevertedRingOn, Boolean, D::GetRevertedRingOn(), LoadOnly()) \
    XML_SETTING(E, QueuedRingOn, Boolean, D::GetQueuedRingOn(), LoadOnly()) \
    XML_SETTING(E, AutoMinimize, Boolean, D::GetAutoMinimize(), LoadOnly()) \
    XML_SETTING(E, SelectedSectionFontColour, Integer, D::GetSelectedSectionFontColour(), LoadOnly()) \
    XML_SETTING(E, SelectedSectionColourChange, Boolean, D::GetSelectedSectionColourChange(), LoadOnly()) \
    XML_SETTING(E, StartMaximized, Boolean, D::GetStartMaximized(), LoadOnly()) \
    XML_TEXT_SETTING(E, PredefinedFieldsCases, QStringLiteral("1011110000"), Saved().NonBlank().WriteOrder(14)) \
    XML_TEXT_SETTING(E, UserExt, QString(), Saved().WriteOrder(4)) \
    XML_TEXT_SETTING(E, UserName, QString(), Saved().WriteOrder(2)) \
    XML_TEXT_SETTING(E, LastUPN, QString(), Saved().WriteOrder(1)) \
    /* The user principal name the console gives for the logged-on user, when the host's is not the one. */ \
    XML_TEXT_SETTING(E, UserPrincipalName, QString(), LoadOnly().OnlyWhenPresent()) \
    XML_SETTING(E, UseExistingLoginDeviceDetails, Boolean, D::GetUseExistingLoginDeviceDetails(), Saved().WriteOrder(6)) \
    XML_SETTING(E, UseExistingLoginName, Boolean, D::GetUseExistingLoginName(), Saved().WriteOrder(7)) \
    XML_SETTING(E, SSO_User, Boolean, D::GetSSO_User(), Saved().WriteOrder(8)) \
    XML_SETTING(E, ShowLoginWindowOnStartup, Boolean, D::GetShowLoginWindowOnStartup(), Saved().WriteOrder(9)) \
    XML_SETTING(E, FontSize, TextAs<TFontSizeStyle>, fssNormal, Saved().WriteOrder(19)) \
    XML_SETTING(E, LateralSearchUsingFullDirectory, Boolean, D::GetLateralSearchUsingFullDirectory(), Saved().WriteOrder(11)) \
    XML_SETTING(E, DrillDownUsingFullDirectory, Boolean, D::GetDrillDownUsingFullDirectory(), Saved().WriteOrder(12)) \
    XML_SETTING(E, AfterDragDropReselectOriginalDirectory, Boolean, D::GetAfterDragDropReselectOriginalDirectory(), Saved().WriteOrder(13)) \
    XML_SETTING(E, DeviceLineNumber, Integer, D::GetDeviceLineNumber(), Saved().WriteOrder(5)) \
    XML_SETTING(E, DisplayPageMessageReplies, Boolean, D::GetDisplayPageMessageReplies(), Saved().WriteOrder(16)) \
    XML_SETTING(E, AlternateRowColourEnabled, Boolean, D::GetAlternateRowColourEnabled(), Saved().WriteOrder(17)) \
    XML_SETTING(E, AlternateRowColour, Integer, D::GetAlternateRowColour(), Saved().WriteOrder(18)) \
    XML_SETTING(E, AutoUnavailable, Boolean, D::GetAutoUnavailable(), LoadOnly()) \
    /* AutoUnavailableDelaySeconds, StartHeight and StartWidth are read by the first-use pass, and only \
       when present: read here they would be added to the file, and the pass would take them for its own. */ \
    XML_SETTING(E, AutoUnavailableDelaySeconds, Integer, D::GetAutoUnavailableDelaySeconds(), LoadOnly().ReadInStep()) \
    /* Through SetAutoRecordFilter, which also sets AutoRecordMode. */ \
    XML_TEXT_SETTING(E, AutoRecordFilter, QStringLiteral("All"), LoadOnly().ReadInStep()) \
    XML_READ_STEP(E, ReadAutoRecordFilter) \
    XML_SETTING(E, AutomuteOnSearch, Boolean, D::GetAutomuteOnSearch(), LoadOnly()) \
    XML_SETTING(E, AutomuteOnNumerics, Boolean, D::GetAutomuteOnNumerics(), LoadOnly()) \
    XML_SETTING(E, AutomuteOnDirectoryChange, Boolean, D::GetAutomuteOnDirectoryChange(), LoadOnly()) \
    XML_SETTING(E, AutoDial, Boolean, D::GetDialling().AutoDial, LoadOnly()) \
    XML_SETTING(E, DialDelay, Integer, D::GetDialling().DialDelay, LoadOnly()) \
    XML_SETTING(E, AutoCampon, Boolean, D::GetAutoCampon(), LoadOnly()) \
    XML_SETTING(E, AutoCamponReEstablish, Boolean, D::GetAutoCamponReEstablish(), LoadOnly()) \
    /* A number outside the enumeration would be no accuracy at all: the lowest then. */ \
    XML_SETTING(E, PhoneticSearchAccuracy, IntegerAs<TPhoneticAccuracy>, D::GetPhoneticSearch().PhoneticSearchAccuracy, LoadOnly().InRange(paLow, paHigh).Otherwise(paLow).Start(paLow)) \
    XML_SETTING(E, PhoneticSearchSimilarMatches, Boolean, D::GetPhoneticSearch().PhoneticSearchSimilarMatches, LoadOnly()) \
    XML_SETTING(E, UseClassicStyle, Boolean, D::GetUseClassicStyle(), LoadOnly()) \
    XML_SETTING(E, UseANDSearching, Boolean, D::GetUseANDSearching(), LoadOnly()) \
    XML_SETTING(E, PopupOnQueuedCalls, Boolean, D::GetPopupOnQueuedCalls(), LoadOnly()) \
    XML_SETTING(E, PopupOnMyCalls, Boolean, D::GetPopupOnMyCalls(), LoadOnly()) \
    XML_SETTING(E, ShowAllParkDevicesAfterCallPark, Boolean, true, LoadOnly().OnlyWhenPresent()) \
    XML_SETTING(E, DisplayCallRoutingTag, Boolean, D::GetDisplayCallRoutingTag(), LoadOnly()) \
    XML_SETTING(E, EnhancedColouredNotes, Boolean, D::GetEnhancedColouredNotes(), LoadOnly()) \
    XML_SETTING(E, StartHeight, Integer, D::GetStartSize().Y, LoadOnly().ReadInStep()) \
    XML_SETTING(E, StartWidth, Integer, D::GetStartSize().X, LoadOnly().ReadInStep()) \
    XML_SETTING(E, SMSDefaultNum, Integer, D::GetSMSDefaultNum(), Saved().WriteOrder(15)) \
    XML_SETTING(E, DisplayQueues, Boolean, D::GetDisplayQueues(), LoadOnly()) \
    XML_SETTING(E, DisplaySpeedDial, Boolean, D::GetDisplaySpeedDial(), LoadOnly()) \
    XML_SETTING(E, DisplayAllQueues, Boolean, D::GetDisplayAllQueues(), LoadOnly()) \
    XML_SETTING(E, PageFormWidth, Integer, D::GetPageFormSize().X, LoadOnly()) \
    XML_SETTING(E, PageFormHeight, Integer, D::GetPageFormSize().Y, LoadOnly()) \
    XML_SETTING(E, CrosstabFormLeft, Integer, D::GetCrosstabFormPos().X, LoadOnly()) \
    XML_SETTING(E, CrosstabFormTop, Integer, D::GetCrosstabFormPos().Y, LoadOnly()) \
    XML_SETTING(E, CrosstabFormHeight, Integer, D::GetCrosstabFormSize().Y, LoadOnly()) \
    XML_SETTING(E, CrosstabFormWidth, Integer, D::GetCrosstabFormSize().X, LoadOnly()) \
    XML_SETTING(E, DisplaySerialCalls, Boolean, D::GetDisplaySerialCalls(), LoadOnly()) \
    XML_SETTING(E, DisplayCallControlToolbar, Boolean, D::GetDisplayCallControlToolbar(), LoadOnly()) \
    XML_SETTING(E, SpeedDialNameColumnWidth, Integer, D::GetSpeedDialNameColumnWidth(), LoadOnly()) \
    XML_SETTING(E, SpeedDialPhoneNumberColumnWidth, Integer, D::GetSpeedDialPhoneNumberColumnWidth(), LoadOnly()) \
    XML_SETTING(E, SpeedDialCompanyColumnWidth, Integer, D::GetSpeedDialCompanyColumnWidth(), LoadOnly()) \
    XML_SETTING(E, DisplayCallFilterBusyLamp, Boolean, D::GetDisplayCallFilterBusyLamp(), LoadOnly()) \
    XML_SETTING(E, DisplayCallRelatedParkDevices, Boolean, D::GetDisplayCallRelatedParkDevices(), LoadOnly()) \
    XML_SETTING(E, INTFilterOn, Boolean, D::GetINTFilterOn(), LoadOnly()) \
    XML_SETTING(E, HeldTimeColumnWidth, Integer, D::GetHeldTimeColumnWidth(), LoadOnly()) \
    XML_SETTING(E, HeldForColumnWidth, Integer, D::GetHeldForColumnWidth(), LoadOnly()) \
    XML_SETTING(E, HeldCallFromColumnWidth, Integer, D::GetHeldCallFromColumnWidth(), LoadOnly()) \
    XML_SETTING(E, HeldStatusColumnWidth, Integer, D::GetHeldStatusColumnWidth(), LoadOnly()) \
    /* The message table's "Full Directory" text as it stands at the start; the object is created before \
       the table is filled, so this is empty in practice. */ \
    XML_TEXT_SETTING(E, LastActiveContactWindow, strFULL_DIRECTORY_TEXT, LoadOnly().NonBlank()) \
    XML_SETTING(E, SortQueuesAlphabetically, Boolean, D::GetSortQueuesAlphabetically(), LoadOnly()) \
    XML_SETTING(E, DisplayCallPark, Boolean, D::GetDisplayCallPark(), LoadOnly()) \
    /* Through SetDirectTransfers, which takes the older forms and sets DirectTransferMode. */ \
    XML_TEXT_SETTING(E, DirectTransfers, QStringLiteral("Off"), LoadOnly().ReadInStep()) \
    XML_READ_STEP(E, ReadDirectTransfers)

// Operator/Preferences/Presence.
#define QEL_STARTUP_PRESENCE_FIELDS(E) \
    XML_SETTING(E, EnableCalendarSource, Boolean, D::GetEnableCalendarSource(), LoadOnly()) \
    XML_SETTING(E, EnableLCSSource, Boolean, D::GetEnableLCSSource(), LoadOnly()) \
    XML_SETTING(E, UserPresenceStatus, Boolean, D::GetUserPresenceStatus(), LoadOnly()) \
    XML_SETTING(E, UserPresencePhone, Boolean, D::GetUserPresencePhone(), LoadOnly()) \
    XML_SETTING(E, UserPresenceCalendar, Boolean, D::GetUserPresenceCalendar(), LoadOnly()) \
    XML_SETTING(E, UserPresenceNotes, Boolean, D::GetUserPresenceNotes(), LoadOnly())

// clang-format on
