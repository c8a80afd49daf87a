#pragma once
// The fields of the user preferences document and of the preference store that mirrors it
// (core/XMLFields.h). Each row gives the store's field, the document's accessor (whose name is the
// attribute's), the store's start value and the value of an absent attribute, which is also the field's
// first-use value: for most, the settings file value an operator without preferences starts from. The
// root table is the document in the order the store reads it (and a new document gets its elements in):
// child elements come in their place, and the store's own steps (lists, windows, hooks) in theirs.
// Values are evaluated in the binding classes and in the store, where CurrentUser(), AllUsers() and
// IsVIOCRole() name the settings objects and the session (settings/UserPrefsXMLU.h).

#include "core/XMLFields.h"

// clang-format off

#define USERPREFS_POPUP_FIELDS(E) \
    XML_PREFERENCE(E, PopupOnQueuedCalls, QueuedCalls, Boolean, true, CurrentUser().PopupOnQueuedCalls, Saved()) \
    XML_PREFERENCE(E, PopupOnMyCalls, LocalCalls, Boolean, true, CurrentUser().PopupOnMyCalls, Saved()) \
    XML_PREFERENCE(E, AutoMinimize, AutoMinimize, Boolean, false, CurrentUser().AutoMinimize, Saved())

#define USERPREFS_AUTOMUTE_FIELDS(E) \
    XML_PREFERENCE(E, AutoMuteOnSearch, OnSearch, Boolean, false, CurrentUser().AutomuteOnSearch, Saved()) \
    XML_PREFERENCE(E, AutoMuteOnNumerics, OnNumerics, Boolean, false, CurrentUser().AutomuteOnNumerics, Saved()) \
    XML_PREFERENCE(E, AutoMuteOnDirectory, OnDirectory, Boolean, false, CurrentUser().AutomuteOnDirectoryChange, Saved())

#define USERPREFS_AUTOUNAVAILABLE_FIELDS(E) \
    XML_PREFERENCE(E, AutoUnavailable, Enabled, Boolean, false, CurrentUser().AutoUnavailable, Saved()) \
    XML_PREFERENCE(E, AutoUnavailableDelaySeconds, DelaySeconds, Integer, 300, CurrentUser().AutoUnavailableDelaySeconds, Saved())

#define USERPREFS_TONES_FIELDS(E) \
    XML_PREFERENCE(E, QueuedWaveFile, QueuedWaveFile, Text, QString(), AllUsers().QueuedWaveFile, Saved()) \
    XML_PREFERENCE(E, RevertedWaveFile, RevertedWaveFile, Text, QString(), AllUsers().RevertedWaveFile, Saved()) \
    XML_PREFERENCE(E, QueuedRingOn, QueuedRingOn, Boolean, true, CurrentUser().QueuedRingOn, Saved()) \
    XML_PREFERENCE(E, RevertedRingOn, RevertedRingOn, Boolean, true, CurrentUser().RevertedRingOn, Saved()) \
    XML_PREFERENCE(E, NoTones, NoTones, Boolean, false, CurrentUser().NoTonesWhenUnavailable, Saved())

// The element is shared with the auto-connect items, whose defaults are fixed (false, 2000).
#define USERPREFS_AUTODIAL_FIELDS(E) \
    XML_BOUND(E, AutoDial, Enabled, Boolean, false, CurrentUser().AutoDial, Saved()) \
    XML_BOUND(E, AutoDialDelay, DelayMS, Integer, 2000, CurrentUser().DialDelay, Saved())

// An absent attribute reads as the store's own value of the moment.
#define USERPREFS_AUTOCAMPON_FIELDS(E) \
    XML_BOUND(E, AutoCampon, BlindXFer, Boolean, false, CurrentUser().AutoCampon, Saved()) \
    XML_BOUND(E, AutoCamponReEstablish, ReEstablish, Boolean, false, CurrentUser().AutoCamponReEstablish, Saved())

#define USERPREFS_PHONETICSEARCH_FIELDS(E) \
    XML_PREFERENCE(E, PhoneticSearch, Enabled, Boolean, true, CurrentUser().UsePhoneticSearching, Saved()) \
    XML_PREFERENCE(E, PhoneticAccuracyLevel, Accuracy, IntegerAs<TPhoneticAccuracy>, paLow, CurrentUser().PhoneticSearchAccuracy, Saved().InRange(paLow, paHigh)) \
    XML_PREFERENCE(E, AccuracyLike, LikeMatches, Boolean, true, CurrentUser().PhoneticSearchSimilarMatches, Saved())

#define USERPREFS_FILTERSEARCH_FIELDS(E) \
    XML_PREFERENCE(E, UseANDSearching, UseAndSearch, Boolean, false, CurrentUser().UseANDSearching, Saved()) \
    XML_PREFERENCE(E, ClearOnANDsearching, ClearOnANDsearch, Boolean, true, true, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, EnterStartsSearch, EnterStartsSearch, Boolean, IsVIOCRole(), IsVIOCRole() || CurrentUser().EnterKeyBeginsSearching, Saved()) \
    XML_PREFERENCE(E, DelaySearch, DelaySearch, Boolean, false, CurrentUser().DelaySearch, Saved()) \
    XML_PREFERENCE(E, DelayMS, DelayMS, Integer, 2000, CurrentUser().DelaySearchDelayMilliseconds, Saved()) \
    XML_PREFERENCE(E, LateralSearch, LateralSearch, Text, QString(), CurrentUser().KBLateralSearchField ? CurrentUser().KBLateralSearchField->Caption : QString(), Saved())

// The classic drawing style is refused once read.
#define USERPREFS_VIEW_FIELDS(E) \
    XML_PREFERENCE(E, ViewCallControlTB, CallControl, Boolean, true, CurrentUser().DisplayCallControlToolbar, Saved()) \
    XML_PREFERENCE(E, ViewDirectoriesTB, DirectoriesTB, Boolean, true, true, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, ViewCallHistory, CallHistory, Boolean, true, true, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, ViewQueuesTB, QueuesTB, Boolean, true, true, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, ViewAllQueues, AllQueues, Boolean, true, CurrentUser().DisplayAllQueues, Saved()) \
    XML_PREFERENCE(E, ViewIndividualQueues, IndividualQueues, Boolean, true, CurrentUser().DisplayQueues, Saved()) \
    XML_PREFERENCE(E, ViewQueuesStats, QueuesStats, Boolean, false, CurrentUser().DisplayQueueStatistics, Saved()) \
    XML_PREFERENCE(E, ViewClassicStyle, ClassicStyle, Boolean, IsClassicDrawingStyle(), CurrentUser().UseClassicStyle, Saved()) \
    XML_PREFERENCE(E, ViewSalutation, Salutation, Boolean, true, CurrentUser().DisplaySalutation, Saved()) \
    XML_PREFERENCE(E, ViewCampedOnCalls, CampedOnCalls, Boolean, false, CurrentUser().DisplayCampedOnCalls, Saved()) \
    XML_PREFERENCE(E, ViewSerialCalls, SerialCalls, Boolean, false, CurrentUser().DisplaySerialCalls, Saved()) \
    XML_READ_STEP(E, RefuseClassicStyle)

// Both switches act when they change (registration, presence status), so the store takes them through
// its setter; the start and first-use value of OnDemandBLFEnabled go through it as well.
#define USERPREFS_PRESENCE_FIELDS(E) \
    XML_PREFERENCE(E, OnDemandBLFEnabled, OnDemandBLFEnabled, Boolean, true, AllUsers().SearchableDeviceStatusEnabled, Saved().ReadInStep().NoStart().NoFirstUse()) \
    XML_PREFERENCE(E, PresenceEnabled, PresenceEnabled, Boolean, true, AllUsers().SearchableDeviceStatusEnabled, Saved().ReadInStep().NoFirstUse()) \
    XML_READ_STEP(E, ReadPresenceSwitches)

// The document element "UserPreferences".
#define USERPREFS_FIELDS(E) \
    XML_CHILD(E, Popup, USERPREFS_POPUP_FIELDS) \
    XML_CHILD(E, AutoMute, USERPREFS_AUTOMUTE_FIELDS) \
    XML_CHILD(E, AutoUnavailable, USERPREFS_AUTOUNAVAILABLE_FIELDS) \
    XML_PREFERENCE(E, SMSDisplayName, SMSDisplayName, ElementText, QString(), AllUsers().SMSDisplayName, Saved()) \
    XML_PREFERENCE(E, LastActivePDG, LastActivePDG, Text, strFULL_DIRECTORY_TEXT, CurrentUser().LastActiveContactWindow, Saved()) \
    XML_PREFERENCE(E, DBLastActiveLayout, LastActiveLayout, Text, QString(), QStringLiteral("SWLYT"), Saved().NoStart()) \
    XML_PREFERENCE(E, LastRole, LastRole, Text, kStandardRoleId, kStandardRoleId, Saved()) \
    XML_PREFERENCE(E, ResH, ResH, Integer, 0, 0, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, ResV, ResV, Integer, 0, 0, Saved().NoFirstUse()) \
    XML_PREFERENCE(E, AutoHoldOption, AutoHoldOption, IntegerAs<TAutoHoldOption>, ahoHold, ahoHold, Saved().NoFirstUse()) \
    XML_READ_STEP(E, TakeLayoutAndScreenSize) \
    XML_CHILD(E, Tones, USERPREFS_TONES_FIELDS) \
    XML_PREFERENCE(E, SortQueuesAlphabetically, SortQueues, Boolean, false, CurrentUser().SortQueuesAlphabetically, Saved()) \
    XML_PREFERENCE(E, DirShrink, DirShrink, Boolean, false, CurrentUser().INTFilterOn, Saved()) \
    XML_PREFERENCE(E, IntFilterSearch, IntFilterSearch, Boolean, false, CurrentUser().INTFilterSearchOn, Saved()) \
    XML_PREFERENCE(E, FontSizeStyle, FontSizeStyle, Integer, fssNormal, CurrentUser().FontSize, Saved()) \
    XML_PREFERENCE(E, CallRecording, CallRecording, Integer, armAll, CurrentUser().AutoRecordMode, Saved()) \
    XML_PREFERENCE(E, PromptToSwitchServers, PromptToSwitchServers, Boolean, true, CurrentUser().PromptToSwitchServers, Saved()) \
    XML_PREFERENCE(E, ColouredNotes, ColouredNotes, Boolean, false, CurrentUser().EnhancedColouredNotes, Saved()) \
    XML_PREFERENCE(E, ShowRevertedReason, ShowRevertedReason, Boolean, true, CurrentUser().DisplayCallRevertedReason, Saved()) \
    XML_PREFERENCE(E, ChangeSelectedSectionColour, ChangeSelectedSectionColour, Boolean, true, CurrentUser().SelectedSectionColourChange, Saved()) \
    XML_PREFERENCE(E, DisplayCallRelatedParkDevices, DisplayCallRelatedParkDevices, Boolean, false, CurrentUser().DisplayCallRelatedParkDevices, Saved()) \
    /* A change of the routing tag refreshes the fonts. */ \
    XML_PREFERENCE(E, ShowCallRoutingTag, ShowCallRoutingTag, Boolean, true, CurrentUser().DisplayCallRoutingTag, Saved().ReadInStep()) \
    XML_READ_STEP(E, ReadShowCallRoutingTag) \
    XML_PREFERENCE(E, UnavailableColour, UnavailableColour, Integer, 0, AllUsers().QelUnavailableColour, Saved().NoStart()) \
    XML_PREFERENCE(E, SelectedSectionColour, SelectedSectionColour, Integer, 255, CurrentUser().SelectedSectionFontColour, Saved()) \
    XML_PREFERENCE(E, ToggleCallFilter, ToggleCallFilter, Boolean, false, CurrentUser().DisplayCallFilterBusyLamp, Saved()) \
    XML_PREFERENCE(E, PresenceStatusPrompt, PresenceStatusPrompt, Boolean, true, CurrentUser().PresenceStatusPrompt, Saved()) \
    XML_PREFERENCE(E, DisplayDragImage, DisplayDragImage, Boolean, true, CurrentUser().DisplayDragImage, Saved()) \
    XML_PREFERENCE(E, VoicemailPrefix, VoicemailPrefix, ElementText, QString(), CurrentUser().VoicemailPrefix, Saved()) \
    XML_PREFERENCE(E, AfterParkShowAllParkDevices, AfterParkShowAllParkDevices, Boolean, true, CurrentUser().ShowAllParkDevicesAfterCallPark, Saved()) \
    XML_PREFERENCE(E, AutoCallAfterPersonalPark, AutoCallAfterPersonalPark, Boolean, false, CurrentUser().AutocallAfterPersonalCallPark, Saved()) \
    XML_PREFERENCE(E, OneKeyPersonalCallPark, OneKeyPersonalCallPark, Boolean, false, CurrentUser().OneKeyPersonalCallPark, Saved()) \
    XML_PREFERENCE(E, SingleColumnCallPark, SingleColumnCallPark, Boolean, false, false, Saved().NoFirstUse()) \
    XML_CHILD(E, AutoDial, USERPREFS_AUTODIAL_FIELDS) \
    XML_PREFERENCE(E, PerformBlindXFerOnDragDrop, BlindXFerOnDragDrop, Boolean, true, CurrentUser().PerformBlindTransferonDragDrop, Saved()) \
    XML_CHILD(E, AutoCampon, USERPREFS_AUTOCAMPON_FIELDS) \
    XML_PREFERENCE(E, DirectTransfer, DirectTransfer, IntegerAs<TDirectTransferMode>, dtmOff, CurrentUser().DirectTransferMode, Saved().InRange(dtmAll, dtmExternal)) \
    XML_STEP(E, ReadAutoConnect, WriteAutoConnect) \
    XML_STEP(E, ReadColourLists, WriteLists) \
    XML_CHILD(E, FilterSearch()->PhoneticSearch, USERPREFS_PHONETICSEARCH_FIELDS) \
    XML_CHILD(E, FilterSearch, USERPREFS_FILTERSEARCH_FIELDS) \
    XML_READ_STEP(E, TakeKeyPressSearchDelay) \
    XML_CHILD(E, View, USERPREFS_VIEW_FIELDS) \
    XML_CHILD(E, Presence, USERPREFS_PRESENCE_FIELDS) \
    XML_STEP(E, ReadWindowsAndColumns, WritePrioritiesAndWindows)

// What the store keeps of the operator's presence view: in no document, from the settings on first use.
#define USERPREFS_MEMORY_FIELDS(E) \
    XML_MEMORY(E, UserPresenceNotes, Boolean, false, CurrentUser().UserPresenceNotes) \
    XML_MEMORY(E, UserPresencePhone, Boolean, true, CurrentUser().UserPresencePhone) \
    XML_MEMORY(E, UserPresenceCalendar, Boolean, true, CurrentUser().UserPresenceCalendar) \
    XML_MEMORY(E, UserPresenceStatus, Boolean, true, CurrentUser().UserPresenceStatus)

// clang-format on
