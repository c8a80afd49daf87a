#pragma once
// Binding of the current-user settings file: root "Fenmoor", its "Operator" element with "Defaults",
// "Preferences" and "RuntimeLogging", and the older list-shaped children of "Preferences". Integer and
// Boolean reads of an absent or blank attribute write their default into the document; text attributes
// read as empty and are added empty. Whatever else the file holds is kept.

#include "core/CommonXMLU.h"
#include "settings/QelDefaultAppSettings.h"

#include <memory>

class TXMLCurrentUserDefaultsNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // clang-format off
    // The full stop belongs to the name.
    int32_t HostCTIServicePortNo() { return GetIntegerAttribute(QStringLiteral("HostCTIServicePortNo."), TQelDefaultAppSettings::GetHostCTIServicePortNo()); }
    bool AllowLocalHistoryFile() { return GetBooleanAttribute(QStringLiteral("AllowLocalHistoryFile"), TQelDefaultAppSettings::GetAllowLocalHistoryFile()); }
    void SetAllowLocalHistoryFile(bool value) { SetBooleanAttribute(QStringLiteral("AllowLocalHistoryFile"), value); }
    void SetHostCTIServicePortNo(int32_t value) { SetIntegerAttribute(QStringLiteral("HostCTIServicePortNo."), value); }
    // 999 marks "not set"; the call timer replaces it.
    int32_t BlindTransferInterval() { return GetIntegerAttribute(QStringLiteral("BlindTransferInterval"), 999); }
    void SetBlindTransferInterval(int32_t value) { SetIntegerAttribute(QStringLiteral("BlindTransferInterval"), value); }
    // clang-format on
};

class TXMLCurrentUserRuntimeLoggingNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // clang-format off
    bool DBLoggingOn() { return GetBooleanAttribute(QStringLiteral("DBLoggingOn"), TQelDefaultAppSettings::GetDBLoggingOn()); }
    bool LoggingOn() { return GetBooleanAttribute(QStringLiteral("LoggingOn"), TQelDefaultAppSettings::GetLoggingOn()); }
    bool FullLoggingOn() { return GetBooleanAttribute(QStringLiteral("FullLoggingOn"), TQelDefaultAppSettings::GetFullLoggingOn()); }
    bool HostCTIServiceLoggingOn() { return GetBooleanAttribute(QStringLiteral("HostCTIServiceLoggingOn"), TQelDefaultAppSettings::GetHostCTIServiceLoggingOn()); }
    void SetDBLoggingOn(bool value) { SetBooleanAttribute(QStringLiteral("DBLoggingOn"), value); }
    void SetLoggingOn(bool value) { SetBooleanAttribute(QStringLiteral("LoggingOn"), value); }
    void SetFullLoggingOn(bool value) { SetBooleanAttribute(QStringLiteral("FullLoggingOn"), value); }
    void SetHostCTIServiceLoggingOn(bool value) { SetBooleanAttribute(QStringLiteral("HostCTIServiceLoggingOn"), value); }
    // clang-format on
};

// "Presence" under "Preferences".
class TXMLPresenceType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // clang-format off
    bool EnableCalendarSource() { return GetBooleanAttribute(QStringLiteral("EnableCalendarSource"), TQelDefaultAppSettings::GetEnableCalendarSource()); }
    bool EnableLCSSource() { return GetBooleanAttribute(QStringLiteral("EnableLCSSource"), TQelDefaultAppSettings::GetEnableLCSSource()); }
    bool EnableNimbrelSource() { return GetBooleanAttribute(QStringLiteral("EnableNimbrelSource"), true); }
    QString LCSSourceField() { return GetTextAttribute(QStringLiteral("LCSSourceField")); }
    QString NimbrelSourceField() { return GetTextAttribute(QStringLiteral("NimbrelSourceField")); }
    QString CalendarSourceField() { return GetTextAttribute(QStringLiteral("CalendarSourceField")); }
    bool UserPresenceStatus() { return GetBooleanAttribute(QStringLiteral("UserPresenceStatus"), TQelDefaultAppSettings::GetUserPresenceStatus()); }
    bool UserPresencePhone() { return GetBooleanAttribute(QStringLiteral("UserPresencePhone"), TQelDefaultAppSettings::GetUserPresencePhone()); }
    bool UserPresenceCalendar() { return GetBooleanAttribute(QStringLiteral("UserPresenceCalendar"), TQelDefaultAppSettings::GetUserPresenceCalendar()); }
    bool UserPresenceNotes() { return GetBooleanAttribute(QStringLiteral("UserPresenceNotes"), TQelDefaultAppSettings::GetUserPresenceNotes()); }
    QString DefaultPresenceDisplay() { return GetTextAttribute(QStringLiteral("DefaultPresenceDisplay")); }
    void SetEnableCalendarSource(bool value) { SetBooleanAttribute(QStringLiteral("EnableCalendarSource"), value); }
    void SetEnableLCSSource(bool value) { SetBooleanAttribute(QStringLiteral("EnableLCSSource"), value); }
    void SetEnableNimbrelSource(bool value) { SetBooleanAttribute(QStringLiteral("EnableNimbrelSource"), value); }
    void SetLCSSourceField(const QString& value) { SetTextAttribute(QStringLiteral("LCSSourceField"), value); }
    void SetNimbrelSourceField(const QString& value) { SetTextAttribute(QStringLiteral("NimbrelSourceField"), value); }
    void SetCalendarSourceField(const QString& value) { SetTextAttribute(QStringLiteral("CalendarSourceField"), value); }
    void SetUserPresenceStatus(bool value) { SetBooleanAttribute(QStringLiteral("UserPresenceStatus"), value); }
    void SetUserPresencePhone(bool value) { SetBooleanAttribute(QStringLiteral("UserPresencePhone"), value); }
    void SetUserPresenceCalendar(bool value) { SetBooleanAttribute(QStringLiteral("UserPresenceCalendar"), value); }
    void SetUserPresenceNotes(bool value) { SetBooleanAttribute(QStringLiteral("UserPresenceNotes"), value); }
    void SetDefaultPresenceDisplay(const QString& value) { SetTextAttribute(QStringLiteral("DefaultPresenceDisplay"), value); }
    // clang-format on
};

// One queue's colour: "Name" (inherited) and "IndicatorColour", -1 when the item sets none.
class TXMLCurrentUserQueueCallColoursNode2 : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    int32_t IndicatorColour() { return GetIntegerAttribute(QStringLiteral("IndicatorColour"), -1); }
    void SetIndicatorColour(int32_t value) { SetIntegerAttribute(QStringLiteral("IndicatorColour"), value); }
};

// The list element "QueueCallColours", whose items are child elements of the same tag.
class TXMLCurrentUserQueueCallColoursNode
    : public TXMLNodeCollection<TXMLCurrentUserQueueCallColoursNode2, TXMLNode> {
public:
    TXMLCurrentUserQueueCallColoursNode(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("QueueCallColours")) {}
};

// The elements below are read by their attribute names (GetAttributeNames): "DisplayOrder"n,
// "NumberPriority"n, "DisplayColumn"n / "ColumnSize"n / "Line2Column"n, or any name.
class TXMLCurrentUserAlternateNumbersOrderNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserAlternateNumbersDisplayNode : public TXMLNodeEx {
public:
    TXMLCurrentUserAlternateNumbersDisplayNode(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLCurrentUserAlternateNumbersOrderNode>(QStringLiteral("AlternateNumbersOrder"));
    }
    TXMLCurrentUserAlternateNumbersOrderNode* AlternateNumbersOrder() {
        return ChildNodeAs<TXMLCurrentUserAlternateNumbersOrderNode>(QStringLiteral("AlternateNumbersOrder"));
    }
};

class TXMLDisplayNoNamesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserDisplayNamesNode : public TXMLNodeEx {
public:
    TXMLCurrentUserDisplayNamesNode(TXMLDocument& document, pugi::xml_node node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLDisplayNoNamesType>(QStringLiteral("DisplayNoNames"));
    }
    TXMLDisplayNoNamesType* DisplayNoNames() {
        return ChildNodeAs<TXMLDisplayNoNamesType>(QStringLiteral("DisplayNoNames"));
    }
};

class TXMLCurrentUserExternalNumbersPriorityNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserInternalNumbersPriorityNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

// One attribute per sort column: its name with the words run together and "/" as "--2F--"; the value
// names the secondary sort column. Other attribute names are read the same way.
class TXMLCurrentUserSecondarySortNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // clang-format off
    QString Title() { return GetTextAttribute(QStringLiteral("Title")); }
    QString Initials() { return GetTextAttribute(QStringLiteral("Initials")); }
    QString FirstName() { return GetTextAttribute(QStringLiteral("FirstName")); }
    QString MiddleName() { return GetTextAttribute(QStringLiteral("MiddleName")); }
    QString LastName() { return GetTextAttribute(QStringLiteral("LastName")); }
    QString Email() { return GetTextAttribute(QStringLiteral("Email")); }
    QString Email2() { return GetTextAttribute(QStringLiteral("Email2")); }
    QString Email3() { return GetTextAttribute(QStringLiteral("Email3")); }
    QString AddressLine1() { return GetTextAttribute(QStringLiteral("AddressLine1")); }
    QString AddressLine2() { return GetTextAttribute(QStringLiteral("AddressLine2")); }
    QString AddressLine3() { return GetTextAttribute(QStringLiteral("AddressLine3")); }
    QString AddressLine4() { return GetTextAttribute(QStringLiteral("AddressLine4")); }
    QString PostZipCode() { return GetTextAttribute(QStringLiteral("Post--2F--ZipCode")); }
    QString UserField1() { return GetTextAttribute(QStringLiteral("UserField1")); }
    QString UserField2() { return GetTextAttribute(QStringLiteral("UserField2")); }
    QString UserField3() { return GetTextAttribute(QStringLiteral("UserField3")); }
    QString UserProfile() { return GetTextAttribute(QStringLiteral("UserProfile")); }
    QString Company() { return GetTextAttribute(QStringLiteral("Company")); }
    QString RoomName() { return GetTextAttribute(QStringLiteral("RoomName")); }
    QString JobTitle() { return GetTextAttribute(QStringLiteral("JobTitle")); }
    QString Section() { return GetTextAttribute(QStringLiteral("Section")); }
    QString Location() { return GetTextAttribute(QStringLiteral("Location")); }
    QString CostCenter() { return GetTextAttribute(QStringLiteral("CostCenter")); }
    QString Department() { return GetTextAttribute(QStringLiteral("Department")); }
    QString Region() { return GetTextAttribute(QStringLiteral("Region")); }
    QString Number() { return GetTextAttribute(QStringLiteral("Number")); }

    void SetTitle(const QString& value) { SetTextAttribute(QStringLiteral("Title"), value); }
    void SetInitials(const QString& value) { SetTextAttribute(QStringLiteral("Initials"), value); }
    void SetFirstName(const QString& value) { SetTextAttribute(QStringLiteral("FirstName"), value); }
    void SetMiddleName(const QString& value) { SetTextAttribute(QStringLiteral("MiddleName"), value); }
    void SetLastName(const QString& value) { SetTextAttribute(QStringLiteral("LastName"), value); }
    void SetEmail(const QString& value) { SetTextAttribute(QStringLiteral("Email"), value); }
    void SetEmail2(const QString& value) { SetTextAttribute(QStringLiteral("Email2"), value); }
    void SetEmail3(const QString& value) { SetTextAttribute(QStringLiteral("Email3"), value); }
    void SetAddressLine1(const QString& value) { SetTextAttribute(QStringLiteral("AddressLine1"), value); }
    void SetAddressLine2(const QString& value) { SetTextAttribute(QStringLiteral("AddressLine2"), value); }
    void SetAddressLine3(const QString& value) { SetTextAttribute(QStringLiteral("AddressLine3"), value); }
    void SetAddressLine4(const QString& value) { SetTextAttribute(QStringLiteral("AddressLine4"), value); }
    void SetPostZipCode(const QString& value) { SetTextAttribute(QStringLiteral("Post--2F--ZipCode"), value); }
    void SetUserField1(const QString& value) { SetTextAttribute(QStringLiteral("UserField1"), value); }
    void SetUserField2(const QString& value) { SetTextAttribute(QStringLiteral("UserField2"), value); }
    void SetUserField3(const QString& value) { SetTextAttribute(QStringLiteral("UserField3"), value); }
    void SetUserProfile(const QString& value) { SetTextAttribute(QStringLiteral("UserProfile"), value); }
    void SetCompany(const QString& value) { SetTextAttribute(QStringLiteral("Company"), value); }
    void SetRoomName(const QString& value) { SetTextAttribute(QStringLiteral("RoomName"), value); }
    void SetJobTitle(const QString& value) { SetTextAttribute(QStringLiteral("JobTitle"), value); }
    void SetSection(const QString& value) { SetTextAttribute(QStringLiteral("Section"), value); }
    void SetLocation(const QString& value) { SetTextAttribute(QStringLiteral("Location"), value); }
    void SetCostCenter(const QString& value) { SetTextAttribute(QStringLiteral("CostCenter"), value); }
    void SetDepartment(const QString& value) { SetTextAttribute(QStringLiteral("Department"), value); }
    void SetRegion(const QString& value) { SetTextAttribute(QStringLiteral("Region"), value); }
    void SetNumber(const QString& value) { SetTextAttribute(QStringLiteral("Number"), value); }
    // clang-format on
};

class TXMLCurrentUserPreferencesNode : public TXMLNodeEx {
public:
    TXMLCurrentUserPreferencesNode(TXMLDocument& document, pugi::xml_node node);

    // clang-format off
    QString LastConnectedServer() { return GetTextAttribute(QStringLiteral("LastConnectedServer")); }
    QString DeviceMACAddress() { return GetTextAttribute(QStringLiteral("DeviceMACAddress")); }
    int32_t DelaySearchDelayMilliseconds() { return GetIntegerAttribute(QStringLiteral("DelaySearchDelayMilliseconds"), TQelDefaultAppSettings::GetDelaySearch().DelaySearchDelayMilliseconds); }
    bool DelaySearch() { return GetBooleanAttribute(QStringLiteral("DelaySearch"), TQelDefaultAppSettings::GetDelaySearch().DelaySearch); }
    bool EnterKeyBeginsSearching() { return GetBooleanAttribute(QStringLiteral("EnterKeyBeginsSearching"), TQelDefaultAppSettings::GetEnterKeyBeginsSearching()); }
    bool UsePhoneticSearching() { return GetBooleanAttribute(QStringLiteral("UsePhoneticSearching"), TQelDefaultAppSettings::GetUsePhoneticSearching()); }
    bool PerformBlindTransferonDragDrop() { return GetBooleanAttribute(QStringLiteral("PerformBlindTransferonDragDrop"), TQelDefaultAppSettings::GetPerformBlindTransferonDragDrop()); }
    bool DisplayDragImage() { return GetBooleanAttribute(QStringLiteral("DisplayDragImage"), TQelDefaultAppSettings::GetDisplayDragImage()); }
    bool OneKeyPersonalCallPark() { return GetBooleanAttribute(QStringLiteral("OneKeyPersonalCallPark"), TQelDefaultAppSettings::GetOneKeyPersonalCallPark()); }
    bool AutocallAfterPersonalCallPark() { return GetBooleanAttribute(QStringLiteral("AutocallAfterPersonalCallPark"), TQelDefaultAppSettings::GetAutocallAfterPersonalCallPark()); }
    bool PresenceStatusPrompt() { return GetBooleanAttribute(QStringLiteral("PresenceStatusPrompt"), TQelDefaultAppSettings::GetPresenceStatusPrompt()); }
    bool PromptToSwitchServers() { return GetBooleanAttribute(QStringLiteral("PromptToSwitchServers"), TQelDefaultAppSettings::GetPromptToSwitchServers()); }
    QString VoicemailPrefix() { return GetTextAttribute(QStringLiteral("VoicemailPrefix")); }
    bool DisplaySalutation() { return GetBooleanAttribute(QStringLiteral("DisplaySalutation"), TQelDefaultAppSettings::GetDisplaySalutation()); }
    bool DisplayCampedOnCalls() { return GetBooleanAttribute(QStringLiteral("DisplayCampedOnCalls"), TQelDefaultAppSettings::GetDisplayCampedOnCalls()); }
    bool DisplayQueueStatistics() { return GetBooleanAttribute(QStringLiteral("DisplayQueueStatistics"), TQelDefaultAppSettings::GetDisplayQueueStatistics()); }
    bool INTFilterSearchOn() { return GetBooleanAttribute(QStringLiteral("INTFilterSearchOn"), TQelDefaultAppSettings::GetINTFilterSearchOn()); }
    bool DisplayCallRevertedReason() { return GetBooleanAttribute(QStringLiteral("DisplayCallRevertedReason"), TQelDefaultAppSettings::GetDisplayCallRevertedReason()); }
    bool NoTonesWhenUnavailable() { return GetBooleanAttribute(QStringLiteral("NoTonesWhenUnavailable"), TQelDefaultAppSettings::GetNoTonesWhenUnavailable()); }
    bool RevertedRingOn() { return GetBooleanAttribute(QStringLiteral("RevertedRingOn"), TQelDefaultAppSettings::GetRevertedRingOn()); }
    bool QueuedRingOn() { return GetBooleanAttribute(QStringLiteral("QueuedRingOn"), TQelDefaultAppSettings::GetQueuedRingOn()); }
    bool AutoMinimize() { return GetBooleanAttribute(QStringLiteral("AutoMinimize"), TQelDefaultAppSettings::GetAutoMinimize()); }
    int32_t SelectedSectionFontColour() { return GetIntegerAttribute(QStringLiteral("SelectedSectionFontColour"), TQelDefaultAppSettings::GetSelectedSectionFontColour()); }
    bool SelectedSectionColourChange() { return GetBooleanAttribute(QStringLiteral("SelectedSectionColourChange"), TQelDefaultAppSettings::GetSelectedSectionColourChange()); }
    bool StartMaximized() { return GetBooleanAttribute(QStringLiteral("StartMaximized"), TQelDefaultAppSettings::GetStartMaximized()); }
    QString UserType() { return GetTextAttribute(QStringLiteral("UserType")); }
    QString PredefinedFieldsCases() { return GetTextAttribute(QStringLiteral("PredefinedFieldsCases")); }
    QString UserExt() { return GetTextAttribute(QStringLiteral("UserExt")); }
    QString UserName() { return GetTextAttribute(QStringLiteral("UserName")); }
    QString LastUPN() { return GetTextAttribute(QStringLiteral("LastUPN")); }
    bool UseExistingLoginDeviceDetails() { return GetBooleanAttribute(QStringLiteral("UseExistingLoginDeviceDetails"), TQelDefaultAppSettings::GetUseExistingLoginDeviceDetails()); }
    bool UseExistingLoginName() { return GetBooleanAttribute(QStringLiteral("UseExistingLoginName"), TQelDefaultAppSettings::GetUseExistingLoginName()); }
    bool SSO_User() { return GetBooleanAttribute(QStringLiteral("SSO_User"), TQelDefaultAppSettings::GetSSO_User()); }
    bool ShowLoginWindowOnStartup() { return GetBooleanAttribute(QStringLiteral("ShowLoginWindowOnStartup"), TQelDefaultAppSettings::GetShowLoginWindowOnStartup()); }
    QString FontSize() { return GetTextAttribute(QStringLiteral("FontSize")); }
    bool LateralSearchUsingFullDirectory() { return GetBooleanAttribute(QStringLiteral("LateralSearchUsingFullDirectory"), TQelDefaultAppSettings::GetLateralSearchUsingFullDirectory()); }
    bool DrillDownUsingFullDirectory() { return GetBooleanAttribute(QStringLiteral("DrillDownUsingFullDirectory"), TQelDefaultAppSettings::GetDrillDownUsingFullDirectory()); }
    bool AfterDragDropReselectOriginalDirectory() { return GetBooleanAttribute(QStringLiteral("AfterDragDropReselectOriginalDirectory"), TQelDefaultAppSettings::GetAfterDragDropReselectOriginalDirectory()); }
    int32_t DeviceLineNumber() { return GetIntegerAttribute(QStringLiteral("DeviceLineNumber"), TQelDefaultAppSettings::GetDeviceLineNumber()); }
    bool DisplayPageMessageReplies() { return GetBooleanAttribute(QStringLiteral("DisplayPageMessageReplies"), TQelDefaultAppSettings::GetDisplayPageMessageReplies()); }
    bool AlternateRowColourEnabled() { return GetBooleanAttribute(QStringLiteral("AlternateRowColourEnabled"), TQelDefaultAppSettings::GetAlternateRowColourEnabled()); }
    int32_t AlternateRowColour() { return GetIntegerAttribute(QStringLiteral("AlternateRowColour"), TQelDefaultAppSettings::GetAlternateRowColour()); }
    bool AutoUnavailable() { return GetBooleanAttribute(QStringLiteral("AutoUnavailable"), TQelDefaultAppSettings::GetAutoUnavailable()); }
    int32_t AutoUnavailableDelaySeconds() { return GetIntegerAttribute(QStringLiteral("AutoUnavailableDelaySeconds"), TQelDefaultAppSettings::GetAutoUnavailableDelaySeconds()); }
    QString AutoRecordFilter() { return GetTextAttribute(QStringLiteral("AutoRecordFilter")); }
    bool AutomuteOnSearch() { return GetBooleanAttribute(QStringLiteral("AutomuteOnSearch"), TQelDefaultAppSettings::GetAutomuteOnSearch()); }
    bool AutomuteOnNumerics() { return GetBooleanAttribute(QStringLiteral("AutomuteOnNumerics"), TQelDefaultAppSettings::GetAutomuteOnNumerics()); }
    bool AutomuteOnDirectoryChange() { return GetBooleanAttribute(QStringLiteral("AutomuteOnDirectoryChange"), TQelDefaultAppSettings::GetAutomuteOnDirectoryChange()); }
    bool AutoDial() { return GetBooleanAttribute(QStringLiteral("AutoDial"), TQelDefaultAppSettings::GetDialling().AutoDial); }
    int32_t DialDelay() { return GetIntegerAttribute(QStringLiteral("DialDelay"), TQelDefaultAppSettings::GetDialling().DialDelay); }
    bool AutoCampon() { return GetBooleanAttribute(QStringLiteral("AutoCampon"), TQelDefaultAppSettings::GetAutoCampon()); }
    bool AutoCamponReEstablish() { return GetBooleanAttribute(QStringLiteral("AutoCamponReEstablish"), TQelDefaultAppSettings::GetAutoCamponReEstablish()); }
    int32_t PhoneticSearchAccuracy() { return GetIntegerAttribute(QStringLiteral("PhoneticSearchAccuracy"), TQelDefaultAppSettings::GetPhoneticSearch().PhoneticSearchAccuracy); }
    bool PhoneticSearchSimilarMatches() { return GetBooleanAttribute(QStringLiteral("PhoneticSearchSimilarMatches"), TQelDefaultAppSettings::GetPhoneticSearch().PhoneticSearchSimilarMatches); }
    bool UseClassicStyle() { return GetBooleanAttribute(QStringLiteral("UseClassicStyle"), TQelDefaultAppSettings::GetUseClassicStyle()); }
    bool UseANDSearching() { return GetBooleanAttribute(QStringLiteral("UseANDSearching"), TQelDefaultAppSettings::GetUseANDSearching()); }
    QString KeyboardLateralSearchField() { return GetTextAttribute(QStringLiteral("KeyboardLateralSearchField")); }
    bool PopupOnQueuedCalls() { return GetBooleanAttribute(QStringLiteral("PopupOnQueuedCalls"), TQelDefaultAppSettings::GetPopupOnQueuedCalls()); }
    bool PopupOnMyCalls() { return GetBooleanAttribute(QStringLiteral("PopupOnMyCalls"), TQelDefaultAppSettings::GetPopupOnMyCalls()); }
    bool ShowAllParkDevicesAfterCallPark() { return GetBooleanAttribute(QStringLiteral("ShowAllParkDevicesAfterCallPark"), true); }
    bool DisplayCallRoutingTag() { return GetBooleanAttribute(QStringLiteral("DisplayCallRoutingTag"), TQelDefaultAppSettings::GetDisplayCallRoutingTag()); }
    bool EnhancedColouredNotes() { return GetBooleanAttribute(QStringLiteral("EnhancedColouredNotes"), TQelDefaultAppSettings::GetEnhancedColouredNotes()); }
    int32_t StartHeight() { return GetIntegerAttribute(QStringLiteral("StartHeight"), TQelDefaultAppSettings::GetStartSize().Y); }
    int32_t StartWidth() { return GetIntegerAttribute(QStringLiteral("StartWidth"), TQelDefaultAppSettings::GetStartSize().X); }
    int32_t SMSDefaultNum() { return GetIntegerAttribute(QStringLiteral("SMSDefaultNum"), TQelDefaultAppSettings::GetSMSDefaultNum()); }
    bool DisplayQueues() { return GetBooleanAttribute(QStringLiteral("DisplayQueues"), TQelDefaultAppSettings::GetDisplayQueues()); }
    bool DisplaySpeedDial() { return GetBooleanAttribute(QStringLiteral("DisplaySpeedDial"), TQelDefaultAppSettings::GetDisplaySpeedDial()); }
    bool DisplayAllQueues() { return GetBooleanAttribute(QStringLiteral("DisplayAllQueues"), TQelDefaultAppSettings::GetDisplayAllQueues()); }
    int32_t PageFormWidth() { return GetIntegerAttribute(QStringLiteral("PageFormWidth"), TQelDefaultAppSettings::GetPageFormSize().X); }
    int32_t PageFormHeight() { return GetIntegerAttribute(QStringLiteral("PageFormHeight"), TQelDefaultAppSettings::GetPageFormSize().Y); }
    int32_t CrosstabFormLeft() { return GetIntegerAttribute(QStringLiteral("CrosstabFormLeft"), TQelDefaultAppSettings::GetCrosstabFormPos().X); }
    int32_t CrosstabFormTop() { return GetIntegerAttribute(QStringLiteral("CrosstabFormTop"), TQelDefaultAppSettings::GetCrosstabFormPos().Y); }
    int32_t CrosstabFormHeight() { return GetIntegerAttribute(QStringLiteral("CrosstabFormHeight"), TQelDefaultAppSettings::GetCrosstabFormSize().Y); }
    int32_t CrosstabFormWidth() { return GetIntegerAttribute(QStringLiteral("CrosstabFormWidth"), TQelDefaultAppSettings::GetCrosstabFormSize().X); }
    bool DisplaySerialCalls() { return GetBooleanAttribute(QStringLiteral("DisplaySerialCalls"), TQelDefaultAppSettings::GetDisplaySerialCalls()); }
    bool DisplayCallControlToolbar() { return GetBooleanAttribute(QStringLiteral("DisplayCallControlToolbar"), TQelDefaultAppSettings::GetDisplayCallControlToolbar()); }
    int32_t SpeedDialNameColumnWidth() { return GetIntegerAttribute(QStringLiteral("SpeedDialNameColumnWidth"), TQelDefaultAppSettings::GetSpeedDialNameColumnWidth()); }
    int32_t SpeedDialPhoneNumberColumnWidth() { return GetIntegerAttribute(QStringLiteral("SpeedDialPhoneNumberColumnWidth"), TQelDefaultAppSettings::GetSpeedDialPhoneNumberColumnWidth()); }
    int32_t SpeedDialCompanyColumnWidth() { return GetIntegerAttribute(QStringLiteral("SpeedDialCompanyColumnWidth"), TQelDefaultAppSettings::GetSpeedDialCompanyColumnWidth()); }
    bool DisplayCallFilterBusyLamp() { return GetBooleanAttribute(QStringLiteral("DisplayCallFilterBusyLamp"), TQelDefaultAppSettings::GetDisplayCallFilterBusyLamp()); }
    bool DisplayCallRelatedParkDevices() { return GetBooleanAttribute(QStringLiteral("DisplayCallRelatedParkDevices"), TQelDefaultAppSettings::GetDisplayCallRelatedParkDevices()); }
    bool INTFilterOn() { return GetBooleanAttribute(QStringLiteral("INTFilterOn"), TQelDefaultAppSettings::GetINTFilterOn()); }
    int32_t HeldTimeColumnWidth() { return GetIntegerAttribute(QStringLiteral("HeldTimeColumnWidth"), TQelDefaultAppSettings::GetHeldTimeColumnWidth()); }
    int32_t HeldForColumnWidth() { return GetIntegerAttribute(QStringLiteral("HeldForColumnWidth"), TQelDefaultAppSettings::GetHeldForColumnWidth()); }
    int32_t HeldCallFromColumnWidth() { return GetIntegerAttribute(QStringLiteral("HeldCallFromColumnWidth"), TQelDefaultAppSettings::GetHeldCallFromColumnWidth()); }
    int32_t HeldStatusColumnWidth() { return GetIntegerAttribute(QStringLiteral("HeldStatusColumnWidth"), TQelDefaultAppSettings::GetHeldStatusColumnWidth()); }
    QString InternalExtensionsColumnWidth() { return GetTextAttribute(QStringLiteral("InternalExtensionsColumnWidth")); }
    QString LastActiveContactWindow() { return GetTextAttribute(QStringLiteral("LastActiveContactWindow")); }
    bool SortQueuesAlphabetically() { return GetBooleanAttribute(QStringLiteral("SortQueuesAlphabetically"), TQelDefaultAppSettings::GetSortQueuesAlphabetically()); }
    bool DisplayCallPark() { return GetBooleanAttribute(QStringLiteral("DisplayCallPark"), TQelDefaultAppSettings::GetDisplayCallPark()); }
    QString DirectTransfers() { return GetTextAttribute(QStringLiteral("DirectTransfers")); }

    TXMLCurrentUserAlternateNumbersDisplayNode* AlternateNumbersDisplay() { return ChildNodeAs<TXMLCurrentUserAlternateNumbersDisplayNode>(QStringLiteral("AlternateNumbersDisplay")); }
    TXMLCurrentUserDisplayNamesNode* DisplayNames() { return ChildNodeAs<TXMLCurrentUserDisplayNamesNode>(QStringLiteral("DisplayNames")); }
    TXMLCurrentUserExternalNumbersPriorityNode* ExternalNumbersPriority() { return ChildNodeAs<TXMLCurrentUserExternalNumbersPriorityNode>(QStringLiteral("ExternalNumbersPriority")); }
    TXMLCurrentUserInternalNumbersPriorityNode* InternalNumbersPriority() { return ChildNodeAs<TXMLCurrentUserInternalNumbersPriorityNode>(QStringLiteral("InternalNumbersPriority")); }
    TXMLPresenceType* Presence() { return ChildNodeAs<TXMLPresenceType>(QStringLiteral("Presence")); }
    TXMLCurrentUserQueueCallColoursNode* QueueCallColours() { return ChildNodeAs<TXMLCurrentUserQueueCallColoursNode>(QStringLiteral("QueueCallColours")); }
    TXMLCurrentUserSecondarySortNode* SecondarySort() { return ChildNodeAs<TXMLCurrentUserSecondarySortNode>(QStringLiteral("SecondarySort")); }

    // "PromptToSwitchServers" is read only.
    void SetLastConnectedServer(const QString& value) { SetTextAttribute(QStringLiteral("LastConnectedServer"), value); }
    void SetDeviceMACAddress(const QString& value) { SetTextAttribute(QStringLiteral("DeviceMACAddress"), value); }
    void SetDelaySearchDelayMilliseconds(int32_t value) { SetIntegerAttribute(QStringLiteral("DelaySearchDelayMilliseconds"), value); }
    void SetDelaySearch(bool value) { SetBooleanAttribute(QStringLiteral("DelaySearch"), value); }
    void SetEnterKeyBeginsSearching(bool value) { SetBooleanAttribute(QStringLiteral("EnterKeyBeginsSearching"), value); }
    void SetUsePhoneticSearching(bool value) { SetBooleanAttribute(QStringLiteral("UsePhoneticSearching"), value); }
    void SetPerformBlindTransferonDragDrop(bool value) { SetBooleanAttribute(QStringLiteral("PerformBlindTransferonDragDrop"), value); }
    void SetDisplayDragImage(bool value) { SetBooleanAttribute(QStringLiteral("DisplayDragImage"), value); }
    void SetOneKeyPersonalCallPark(bool value) { SetBooleanAttribute(QStringLiteral("OneKeyPersonalCallPark"), value); }
    void SetAutocallAfterPersonalCallPark(bool value) { SetBooleanAttribute(QStringLiteral("AutocallAfterPersonalCallPark"), value); }
    void SetPresenceStatusPrompt(bool value) { SetBooleanAttribute(QStringLiteral("PresenceStatusPrompt"), value); }
    void SetVoicemailPrefix(const QString& value) { SetTextAttribute(QStringLiteral("VoicemailPrefix"), value); }
    void SetDisplaySalutation(bool value) { SetBooleanAttribute(QStringLiteral("DisplaySalutation"), value); }
    void SetDisplayCampedOnCalls(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCampedOnCalls"), value); }
    void SetDisplayQueueStatistics(bool value) { SetBooleanAttribute(QStringLiteral("DisplayQueueStatistics"), value); }
    void SetINTFilterSearchOn(bool value) { SetBooleanAttribute(QStringLiteral("INTFilterSearchOn"), value); }
    void SetDisplayCallRevertedReason(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallRevertedReason"), value); }
    void SetNoTonesWhenUnavailable(bool value) { SetBooleanAttribute(QStringLiteral("NoTonesWhenUnavailable"), value); }
    void SetRevertedRingOn(bool value) { SetBooleanAttribute(QStringLiteral("RevertedRingOn"), value); }
    void SetQueuedRingOn(bool value) { SetBooleanAttribute(QStringLiteral("QueuedRingOn"), value); }
    void SetAutoMinimize(bool value) { SetBooleanAttribute(QStringLiteral("AutoMinimize"), value); }
    void SetSelectedSectionFontColour(int32_t value) { SetIntegerAttribute(QStringLiteral("SelectedSectionFontColour"), value); }
    void SetSelectedSectionColourChange(bool value) { SetBooleanAttribute(QStringLiteral("SelectedSectionColourChange"), value); }
    void SetStartMaximized(bool value) { SetBooleanAttribute(QStringLiteral("StartMaximized"), value); }
    void SetUserType(const QString& value) { SetTextAttribute(QStringLiteral("UserType"), value); }
    void SetPredefinedFieldsCases(const QString& value) { SetTextAttribute(QStringLiteral("PredefinedFieldsCases"), value); }
    void SetUserExt(const QString& value) { SetTextAttribute(QStringLiteral("UserExt"), value); }
    void SetUserName(const QString& value) { SetTextAttribute(QStringLiteral("UserName"), value); }
    void SetLastUPN(const QString& value) { SetTextAttribute(QStringLiteral("LastUPN"), value); }
    void SetUseExistingLoginDeviceDetails(bool value) { SetBooleanAttribute(QStringLiteral("UseExistingLoginDeviceDetails"), value); }
    void SetUseExistingLoginName(bool value) { SetBooleanAttribute(QStringLiteral("UseExistingLoginName"), value); }
    void SetSSO_User(bool value) { SetBooleanAttribute(QStringLiteral("SSO_User"), value); }
    void SetShowLoginWindowOnStartup(bool value) { SetBooleanAttribute(QStringLiteral("ShowLoginWindowOnStartup"), value); }
    void SetFontSize(const QString& value) { SetTextAttribute(QStringLiteral("FontSize"), value); }
    void SetLateralSearchUsingFullDirectory(bool value) { SetBooleanAttribute(QStringLiteral("LateralSearchUsingFullDirectory"), value); }
    void SetDrillDownUsingFullDirectory(bool value) { SetBooleanAttribute(QStringLiteral("DrillDownUsingFullDirectory"), value); }
    void SetAfterDragDropReselectOriginalDirectory(bool value) { SetBooleanAttribute(QStringLiteral("AfterDragDropReselectOriginalDirectory"), value); }
    void SetDeviceLineNumber(int32_t value) { SetIntegerAttribute(QStringLiteral("DeviceLineNumber"), value); }
    void SetDisplayPageMessageReplies(bool value) { SetBooleanAttribute(QStringLiteral("DisplayPageMessageReplies"), value); }
    void SetAlternateRowColourEnabled(bool value) { SetBooleanAttribute(QStringLiteral("AlternateRowColourEnabled"), value); }
    void SetAlternateRowColour(int32_t value) { SetIntegerAttribute(QStringLiteral("AlternateRowColour"), value); }
    void SetAutoUnavailable(bool value) { SetBooleanAttribute(QStringLiteral("AutoUnavailable"), value); }
    void SetAutoUnavailableDelaySeconds(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoUnavailableDelaySeconds"), value); }
    void SetAutoRecordFilter(const QString& value) { SetTextAttribute(QStringLiteral("AutoRecordFilter"), value); }
    void SetAutomuteOnSearch(bool value) { SetBooleanAttribute(QStringLiteral("AutomuteOnSearch"), value); }
    void SetAutomuteOnNumerics(bool value) { SetBooleanAttribute(QStringLiteral("AutomuteOnNumerics"), value); }
    void SetAutomuteOnDirectoryChange(bool value) { SetBooleanAttribute(QStringLiteral("AutomuteOnDirectoryChange"), value); }
    void SetAutoDial(bool value) { SetBooleanAttribute(QStringLiteral("AutoDial"), value); }
    void SetDialDelay(int32_t value) { SetIntegerAttribute(QStringLiteral("DialDelay"), value); }
    void SetAutoCampon(bool value) { SetBooleanAttribute(QStringLiteral("AutoCampon"), value); }
    void SetAutoCamponReEstablish(bool value) { SetBooleanAttribute(QStringLiteral("AutoCamponReEstablish"), value); }
    void SetPhoneticSearchAccuracy(int32_t value) { SetIntegerAttribute(QStringLiteral("PhoneticSearchAccuracy"), value); }
    void SetPhoneticSearchSimilarMatches(bool value) { SetBooleanAttribute(QStringLiteral("PhoneticSearchSimilarMatches"), value); }
    void SetUseClassicStyle(bool value) { SetBooleanAttribute(QStringLiteral("UseClassicStyle"), value); }
    void SetUseANDSearching(bool value) { SetBooleanAttribute(QStringLiteral("UseANDSearching"), value); }
    void SetKeyboardLateralSearchField(const QString& value) { SetTextAttribute(QStringLiteral("KeyboardLateralSearchField"), value); }
    void SetPopupOnQueuedCalls(bool value) { SetBooleanAttribute(QStringLiteral("PopupOnQueuedCalls"), value); }
    void SetPopupOnMyCalls(bool value) { SetBooleanAttribute(QStringLiteral("PopupOnMyCalls"), value); }
    void SetShowAllParkDevicesAfterCallPark(bool value) { SetBooleanAttribute(QStringLiteral("ShowAllParkDevicesAfterCallPark"), value); }
    void SetDisplayCallRoutingTag(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallRoutingTag"), value); }
    void SetEnhancedColouredNotes(bool value) { SetBooleanAttribute(QStringLiteral("EnhancedColouredNotes"), value); }
    void SetStartHeight(int32_t value) { SetIntegerAttribute(QStringLiteral("StartHeight"), value); }
    void SetStartWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("StartWidth"), value); }
    void SetSMSDefaultNum(int32_t value) { SetIntegerAttribute(QStringLiteral("SMSDefaultNum"), value); }
    void SetDisplayQueues(bool value) { SetBooleanAttribute(QStringLiteral("DisplayQueues"), value); }
    void SetDisplaySpeedDial(bool value) { SetBooleanAttribute(QStringLiteral("DisplaySpeedDial"), value); }
    void SetDisplayAllQueues(bool value) { SetBooleanAttribute(QStringLiteral("DisplayAllQueues"), value); }
    void SetPageFormWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("PageFormWidth"), value); }
    void SetPageFormHeight(int32_t value) { SetIntegerAttribute(QStringLiteral("PageFormHeight"), value); }
    void SetCrosstabFormLeft(int32_t value) { SetIntegerAttribute(QStringLiteral("CrosstabFormLeft"), value); }
    void SetCrosstabFormTop(int32_t value) { SetIntegerAttribute(QStringLiteral("CrosstabFormTop"), value); }
    void SetCrosstabFormHeight(int32_t value) { SetIntegerAttribute(QStringLiteral("CrosstabFormHeight"), value); }
    void SetCrosstabFormWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("CrosstabFormWidth"), value); }
    void SetDisplaySerialCalls(bool value) { SetBooleanAttribute(QStringLiteral("DisplaySerialCalls"), value); }
    void SetDisplayCallControlToolbar(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallControlToolbar"), value); }
    void SetSpeedDialNameColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("SpeedDialNameColumnWidth"), value); }
    void SetSpeedDialPhoneNumberColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("SpeedDialPhoneNumberColumnWidth"), value); }
    void SetSpeedDialCompanyColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("SpeedDialCompanyColumnWidth"), value); }
    void SetDisplayCallFilterBusyLamp(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallFilterBusyLamp"), value); }
    void SetDisplayCallRelatedParkDevices(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallRelatedParkDevices"), value); }
    void SetINTFilterOn(bool value) { SetBooleanAttribute(QStringLiteral("INTFilterOn"), value); }
    void SetHeldTimeColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("HeldTimeColumnWidth"), value); }
    void SetHeldForColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("HeldForColumnWidth"), value); }
    void SetHeldCallFromColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("HeldCallFromColumnWidth"), value); }
    void SetHeldStatusColumnWidth(int32_t value) { SetIntegerAttribute(QStringLiteral("HeldStatusColumnWidth"), value); }
    void SetInternalExtensionsColumnWidth(const QString& value) { SetTextAttribute(QStringLiteral("InternalExtensionsColumnWidth"), value); }
    void SetLastActiveContactWindow(const QString& value) { SetTextAttribute(QStringLiteral("LastActiveContactWindow"), value); }
    void SetSortQueuesAlphabetically(bool value) { SetBooleanAttribute(QStringLiteral("SortQueuesAlphabetically"), value); }
    void SetDisplayCallPark(bool value) { SetBooleanAttribute(QStringLiteral("DisplayCallPark"), value); }
    void SetDirectTransfers(const QString& value) { SetTextAttribute(QStringLiteral("DirectTransfers"), value); }
    // clang-format on
};

class TXMLCurrentUserOperatorNode : public TXMLNode {
public:
    TXMLCurrentUserOperatorNode(TXMLDocument& document, pugi::xml_node node);
    TXMLCurrentUserDefaultsNode* Defaults() {
        return ChildNodeAs<TXMLCurrentUserDefaultsNode>(QStringLiteral("Defaults"));
    }
    // Kept as the file has it; nothing uses it.
    QString ConfigVersion() { return GetAttribute(QStringLiteral("ConfigVersion")); }
    TXMLCurrentUserPreferencesNode* Preferences() {
        return ChildNodeAs<TXMLCurrentUserPreferencesNode>(QStringLiteral("Preferences"));
    }
    TXMLCurrentUserRuntimeLoggingNode* RuntimeLogging() {
        return ChildNodeAs<TXMLCurrentUserRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
    }
    void SetConfigVersion(const QString& value) { SetAttribute(QStringLiteral("ConfigVersion"), value); }
};

class TXMLCurrentUserFenmoorNode : public TXMLNode {
public:
    TXMLCurrentUserFenmoorNode(TXMLDocument& document, pugi::xml_node node) : TXMLNode(document, node) {
        RegisterChildNode<TXMLCurrentUserOperatorNode>(QStringLiteral("Operator"));
    }
    TXMLCurrentUserOperatorNode* Operator() {
        return ChildNodeAs<TXMLCurrentUserOperatorNode>(QStringLiteral("Operator"));
    }
};

// Parses the file and binds its root; throws EXMLError when it is missing, not well-formed or has
// another root. The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadCurrentUserDocument(const QString& fileName, TXMLCurrentUserFenmoorNode*& root);
// A new document (XML version "1.0") with an empty root "Fenmoor".
std::unique_ptr<TXMLDocument> NewCurrentUserDocument(TXMLCurrentUserFenmoorNode*& root);
