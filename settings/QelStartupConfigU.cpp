/*
 * Moves the current user's settings between an XML document and plain fields, and keeps the values
 * derived from them in step. The constructor fills the defaults; LoadFromFile then parses the
 * file, hands the document to the base class and lets ReadValuesFromXML copy its values through
 * the field tables, or falls back to a fresh document when that fails. WriteValuesToXML sends the
 * fields back through the same tables. OperatorNode is a borrowed pointer into the current
 * document, so it has to be cleared and set again whenever the document is replaced. The setters
 * share the FModified flag, and the logging setters also drive the global G_ trace switches.
 */
#include "settings/QelStartupConfigU.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "settings/DisplayColumnCatalogues.h"
#include "settings/LoadedXMLDebug.h"
#include "settings/QelDefaultAppSettings.h"

#include <QLocale>

// Empty until an object is assigned to it, so code that dereferences it has to run after that.
std::unique_ptr<TQelXMLStartupConfig> QelStartupCfg;

namespace {

// Ignores case but not spaces: "all" equals "All", while " All" does not. Both sides are lowered
// with the same default locale, so its case rules apply to each of them alike.
bool SameTextInLocale(const QString& a, const QString& b) {
    const QLocale locale;
    return locale.toLower(a) == locale.toLower(b);
}

// These texts go into the file and FontSizeFromText has to recognise them again, so change both
// together. fssNormal, and a value outside the enumeration, leaves the switch and gives "Normal".
QString FontSizeText(TFontSizeStyle value) {
    switch (value) {
    case fssMedium:
        return QStringLiteral("Medium");
    case fssLarge:
        return QStringLiteral("Large");
    case fssExtraLarge:
        return QStringLiteral("Extra Large");
    case fssNormal:
        break;
    }
    return QStringLiteral("Normal");
}

// Case does not matter, so "extra large" gives fssExtraLarge. Unknown or empty text gives
// fssNormal instead of an error, so an odd value here does not fail a load.
TFontSizeStyle FontSizeFromText(const QString& text) {
    if (SameTextInLocale(text, QStringLiteral("Medium"))) return fssMedium;
    if (SameTextInLocale(text, QStringLiteral("Large"))) return fssLarge;
    if (SameTextInLocale(text, QStringLiteral("Extra Large"))) return fssExtraLarge;
    return fssNormal;
}

} // namespace

namespace xmlfield {
// Lets font sizes be stored as words instead of numbers. A specialisation must be declared before
// the first code that instantiates it, so it has to stay above the methods that expand the field
// tables.
template <> struct TextConversion<TFontSizeStyle> {
    static TFontSizeStyle FromText(const QString& text) { return FontSizeFromText(text); }
    static QString ToText(TFontSizeStyle value) { return FontSizeText(value); }
};
} // namespace xmlfield

TQelXMLStartupConfig::TQelXMLStartupConfig() : TXMLConfig(QStringLiteral("Console"), QStringLiteral("Qel")) {
    // Named with its class because a virtual call made during construction would not reach a
    // further derived override anyway.
    TQelXMLStartupConfig::SetDefaultValues();
    SetPersonal(true);
}

TQelXMLStartupConfig::~TQelXMLStartupConfig() {
    // The node belongs to the document, not to this object, so it is dropped and not deleted. The
    // base destructor runs after this body.
    OperatorNode = nullptr;
}

// Can be called again later to reset the fields; it touches neither the document nor FModified
// directly.
void TQelXMLStartupConfig::SetDefaultValues() {
    XML_START_FIELDS(QEL_STARTUP_DEFAULTS_FIELDS);
    XML_START_FIELDS(QEL_STARTUP_LOGGING_FIELDS);
    XML_START_FIELDS(QEL_STARTUP_PREFERENCES_FIELDS);
    XML_START_FIELDS(QEL_STARTUP_PRESENCE_FIELDS);
    // The two modes are normally derived from their texts by SetAutoRecordFilter and
    // SetDirectTransfers, which are not called here. They must agree with the starting texts in
    // the field table: the setters return early when the text is unchanged and would then leave a
    // mismatched mode in place.
    AutoRecordMode = armAll;
    DirectTransferMode = dtmOff;

    RegDimensionsFound = false;
    InternalNumbersPriority.fill(0);
    ExternalNumbersPriority.fill(0);
    ResetQueueColours();
}

// Clears first, so repeated calls still leave 16 entries, one for each letter from A to P.
void TQelXMLStartupConfig::ResetQueueColours() {
    LegacyQueueColours.clear();
    for (char letter = 'A'; letter <= 'P'; ++letter)
        LegacyQueueColours << QStringLiteral("Color") + QLatin1Char(letter) + QStringLiteral("=0");
}

void TQelXMLStartupConfig::CreateDocument() {
    try {
        // Cleared before anything can throw. If building the document fails, the exception is
        // swallowed and the pointer stays null, which WriteValuesToXML checks for.
        OperatorNode = nullptr;
        TXMLCurrentUserFenmoorNode* root = nullptr;
        auto document = NewCurrentUserDocument(root);
        // The root pointer was obtained before the document is moved into the base class and is
        // still used afterwards to find the Operator node.
        SetDocument(std::move(document), root);
        OperatorNode = root->Operator();
    } catch (...) {
    }
}

// The base method reports success as 0, while this one reports it as 1. Failures inside the try
// block are raised as exceptions, so a file that was refused and a document that cannot be read
// share one fallback.
int TQelXMLStartupConfig::LoadFromFile() {
    int result = 0;
    try {
        // Missing, not a regular file or too large: not read at all.
        if (TXMLConfig::LoadFromFile() != 0) throw EXMLConfigError(LoadError());
        TXMLCurrentUserFenmoorNode* root = nullptr;
        // Parsed into a local first, so an exception here leaves the held document untouched until
        // the handler replaces it.
        auto document = LoadCurrentUserDocument(ExpandedFileName(), root);
        // The old node goes away with the old document, so the pointer is cleared before
        // SetDocument replaces it.
        OperatorNode = nullptr;
        SetDocument(std::move(document), root);
        // Comes after SetDocument because the text is built from this object. The check avoids
        // building it when nobody listens.
        if (HasDebugHandler()) DoDebug(LoadedXMLDebugText(*this));
        // Must be set before ReadValuesFromXML, which dereferences it without a check.
        OperatorNode = root->Operator();
        ReadValuesFromXML();
        result = 1;
    } catch (const std::exception& e) {
        NoteLoadFailure(ExceptionMessage(e));
        DoDebug("Error loading from file. Will initialise from default values: " + ExceptionMessage(e));
        // Gives later saves a document to write into even though nothing could be loaded.
        CreateDocument();
        result = 0;
    }
    // Covers both outcomes: neither a completed load nor the fallback to a new document counts as
    // a change by the user.
    FModified = false;
    return result;
}

// Needs a non-null OperatorNode. Presence is fetched from the Preferences node, not from the
// Operator node, because it is nested there.
void TQelXMLStartupConfig::ReadValuesFromXML() {
    TXMLCurrentUserDefaultsNode* defaults = OperatorNode->Defaults();
    TXMLCurrentUserPreferencesNode* prefs = OperatorNode->Preferences();
    TXMLCurrentUserRuntimeLoggingNode* logging = OperatorNode->RuntimeLogging();
    TXMLPresenceType* presence = prefs->Presence();
    XML_READ_FIELDS(QEL_STARTUP_DEFAULTS_FIELDS, defaults);
    XML_READ_FIELDS(QEL_STARTUP_LOGGING_FIELDS, logging);
    XML_READ_FIELDS(QEL_STARTUP_PREFERENCES_FIELDS, prefs);
    XML_READ_FIELDS(QEL_STARTUP_PRESENCE_FIELDS, presence);
    // Defaults filled into the document do not by themselves cause a save.
    FModified = false;
}

// Each field is passed to its own setter, so the values compare equal and FModified is not
// touched; what changes is the G_ switches. With LoggingOn false and DBLoggingOn true, the field
// stays true but G_DBLoggingOn ends up false.
void TQelXMLStartupConfig::ApplyTraceSwitches(TXMLCurrentUserRuntimeLoggingNode*) {
    // In this order, so that the detail switches see the master switch from the file.
    SetLoggingOn(LoggingOn);
    SetDBLoggingOn(DBLoggingOn);
    SetFullLoggingOn(FullLoggingOn);
}

// Goes through the setter and not straight into the field, so that AutoRecordMode follows the text
// from the file.
void TQelXMLStartupConfig::ReadAutoRecordFilter(TXMLCurrentUserPreferencesNode* node) {
    SetAutoRecordFilter(node->AutoRecordFilter());
}

// Goes through the setter so that older forms are translated and DirectTransferMode is worked out
// as well.
void TQelXMLStartupConfig::ReadDirectTransfers(TXMLCurrentUserPreferencesNode* node) {
    SetDirectTransfers(node->DirectTransfers());
}

int TQelXMLStartupConfig::WriteValuesToXML() {
    // Null when no document could be created. There is then nothing to write into, and the result
    // is the same 0 as after a write.
    if (!OperatorNode) return 0;
    // In this order, the order of the elements of a new file.
    XML_WRITE_FIELDS(QEL_STARTUP_PREFERENCES_FIELDS, OperatorNode->Preferences());
    XML_WRITE_FIELDS(QEL_STARTUP_DEFAULTS_FIELDS, OperatorNode->Defaults());
    XML_WRITE_FIELDS(QEL_STARTUP_LOGGING_FIELDS, OperatorNode->RuntimeLogging());
    return 0;
}

// Does not look at the flag itself, so a caller that may come here twice has to ask
// LegacySettingsLoaded first.
void TQelXMLStartupConfig::LoadLegacySettings() {
    // Set before the pass starts, so the pass counts as done however far it gets.
    FLegacySettingsLoaded = true;
    ReadLegacySettings();
}

// Builds two quoted fields separated by a comma. For SetStrValue and index 9 the text is
// "TQelXMLStartupConfig.SetStrValue","Index not defined: 9".
void TQelXMLStartupConfig::ReportUndefinedIndex(const char* routine, int index) const {
    GP_LogException("\"TQelXMLStartupConfig." + QLatin1String(routine) +
                    "\",\"Index not defined: " + QString::number(index) + "\"");
}

void TQelXMLStartupConfig::SetStrValue(int index, const QString& value) {
    // The position in this table is the index callers pass, so reordering or inserting entries
    // would silently redirect them to another field; append new ones at the end. Index 3 reaches
    // UserExt, and 5 is the first index refused.
    QString* fields[] = {&DeviceMACAddress, &UserName, &LastUPN, &UserExt, &LastConnectedServer};
    if (index < 0 || index >= static_cast<int>(std::size(fields))) {
        ReportUndefinedIndex("SetStrValue", index);
        return;
    }
    // An equal value returns before FModified is set, so storing the same text again does not
    // count as a change.
    if (*fields[index] == value) return;
    *fields[index] = value;
    FModified = true;
}

void TQelXMLStartupConfig::SetBoolValue(int index, bool value) {
    // The order is again the callers' index, and the bound follows from the table size: 0 to 8 are
    // accepted. The logging fields appear here too, but a change that should take effect on
    // tracing at once has to go through SetLoggingOn and its companions.
    bool* fields[] = {&UseExistingLoginDeviceDetails, &DBLoggingOn,   &LoggingOn,
                      &HostCTIServiceLoggingOn,       &FullLoggingOn, &AllowLocalHistoryFile,
                      &UseExistingLoginName,          &SSO_User,      &ShowLoginWindowOnStartup};
    if (index < 0 || index >= static_cast<int>(std::size(fields))) {
        ReportUndefinedIndex("SetBoolValue", index);
        return;
    }
    if (*fields[index] == value) return;
    *fields[index] = value;
    FModified = true;
}

void TQelXMLStartupConfig::SetIntValue(int index, int32_t value) {
    // Accepts 0 to 2. Only the index is checked; the value is stored as given, without a range
    // test.
    int32_t* fields[] = {&HostCTIServicePortNo, &DeviceLineNumber, &BlindTransferInterval};
    if (index < 0 || index >= static_cast<int>(std::size(fields))) {
        ReportUndefinedIndex("SetIntValue", index);
        return;
    }
    if (*fields[index] == value) return;
    *fields[index] = value;
    FModified = true;
}

bool TQelXMLStartupConfig::SetLoggingOn(bool value) {
    if (LoggingOn != value) {
        LoggingOn = value;
        FModified = true;
    }
    // Done even when the field did not change, because ApplyTraceSwitches passes in the field's
    // own value and relies on the switches being set regardless.
    G_LoggingOn = value;
    // The detail fields keep the user's choice while logging is off, so turning it on again
    // restores them. With DBLoggingOn true and FullLoggingOn false, switching on gives
    // G_DBLoggingOn true and G_FullLoggingOn false.
    G_DBLoggingOn = value && DBLoggingOn;
    G_FullLoggingOn = value && FullLoggingOn;
    return G_FullLoggingOn;
}

bool TQelXMLStartupConfig::SetDBLoggingOn(bool value) {
    if (DBLoggingOn != value) {
        DBLoggingOn = value;
        FModified = true;
    }
    // Tests the global switch and not the LoggingOn field, so the result depends on SetLoggingOn
    // having run before.
    G_DBLoggingOn = value && G_LoggingOn;
    return G_DBLoggingOn;
}

bool TQelXMLStartupConfig::SetFullLoggingOn(bool value) {
    if (FullLoggingOn != value) {
        FullLoggingOn = value;
        FModified = true;
    }
    // The same rule as for database logging: the field may be true while the switch stays off
    // until logging is turned on.
    G_FullLoggingOn = value && G_LoggingOn;
    return G_FullLoggingOn;
}

void TQelXMLStartupConfig::SetFontSize(TFontSizeStyle value) {
    if (FontSize == value) return;
    FontSize = value;
    FModified = true;
}

void TQelXMLStartupConfig::SetDirectTransfers(const QString& value) {
    // Compares with the stored, already translated text. With "All" stored, "YES" still differs,
    // passes through the translation and ends as "All" again.
    if (SameTextInLocale(value, DirectTransfers)) return;
    const QString upper = value.toUpper().trimmed();
    if (upper == QLatin1String("YES"))
        DirectTransfers = QStringLiteral("All");
    else if (upper == QLatin1String("NO") || upper.isEmpty())
        DirectTransfers = QStringLiteral("Off");
    else
        DirectTransfers = value.trimmed();
    // Works from the translated text, so the older forms need no cases of their own: "yes" becomes
    // "All" above and gives dtmAll here.
    const QString mode = DirectTransfers.toUpper();
    if (mode == QLatin1String("ALL"))
        DirectTransferMode = dtmAll;
    else if (mode == QLatin1String("OFF"))
        DirectTransferMode = dtmOff;
    else if (mode == QLatin1String("INTERNAL"))
        DirectTransferMode = dtmInternal;
    else if (mode == QLatin1String("EXTERNAL"))
        DirectTransferMode = dtmExternal;
}

void TQelXMLStartupConfig::SetAutoRecordFilter(const QString& value) {
    // Text that differs only in case returns here, so the stored spelling stays and the mode,
    // which was derived from the same word, remains right.
    if (SameTextInLocale(value, AutoRecordFilter)) return;
    AutoRecordFilter = value;
    const QString upper = value.toUpper().trimmed();
    if (upper == QLatin1String("INTERNAL")) {
        AutoRecordMode = armInternal;
    } else if (upper == QLatin1String("EXTERNAL")) {
        AutoRecordMode = armExternal;
    } else if (upper == QLatin1String("ALL")) {
        AutoRecordMode = armAll;
    } else {
        AutoRecordMode = armAll;
        // The text is replaced along with the mode, so an unrecognised word is not kept beside a
        // mode that does not match it.
        AutoRecordFilter = QStringLiteral("All");
    }
}

int32_t TQelXMLStartupConfig::GetFontPointSize() const {
    switch (FontSize) {
    case fssMedium:
        return 10;
    case fssLarge:
        return 14;
    case fssExtraLarge:
        return 18;
    case fssNormal:
        break;
    }
    return 8;
}

// Normal and Medium share the smallest icons although their point sizes differ, so icons first
// grow at Large.
int32_t TQelXMLStartupConfig::GetIconSize() const {
    switch (FontSize) {
    case fssLarge:
        return 24;
    case fssExtraLarge:
        return 32;
    case fssNormal:
    case fssMedium:
        break;
    }
    return 16;
}

// Reads the fields and writes them to the debug handler; it loads nothing and changes no setting.
// Values appear as they are now, including changes made since the file was read.
void TQelXMLStartupConfig::LoadValuesFromXML() {
    if (!HasDebugHandler()) return;
    // Ends inside an opened quote, so the text that follows becomes the second quoted field of the
    // line.
    const QString prefix = QStringLiteral("TQelXMLStartupConfig.LoadValuesFromXML\",\"");
    auto line = [&](const QString& text) { DoDebug(prefix + text); };
    auto text = [&](const QString& label, const QString& value) { line(label + value); };
    auto flag = [&](const QString& label, bool value) { line(label + GP_GetTrueFalseStr(value)); };
    // Takes 64 bits so that narrower integer fields can share one helper.
    auto number = [&](const QString& label, int64_t value) { line(label + QString::number(value)); };

    line(QStringLiteral("======Active properties======"));
    const QString d = QStringLiteral("Loaded Defaults.");
    number(d + "HostCTIServicePortNo= ", HostCTIServicePortNo);
    number(d + "BlindTransferInterval= ", BlindTransferInterval);
    flag(d + "AllowLocalHistoryFile= ", AllowLocalHistoryFile);
    const QString p = QStringLiteral("Loaded Preferences.");
    flag(p + "AfterDragDropReselectOriginalDirectory= ", AfterDragDropReselectOriginalDirectory);
    text(p + "AlternateRowColour= ", ColourName(AlternateRowColour));
    flag(p + "AlternateRowColourEnabled= ", AlternateRowColourEnabled);
    number(p + "DeviceLineNumber= ", DeviceLineNumber);
    text(p + "DeviceMACAddress ", DeviceMACAddress);
    flag(p + "DisplayPageMessageReplies= ", DisplayPageMessageReplies);
    flag(p + "DrillDownUsingFullDirectory= ", DrillDownUsingFullDirectory);
    text(p + "FontSize= ", FontSizeStyleName(FontSize));
    text(p + "LastConnectedServer ", LastConnectedServer);
    flag(p + "LateralSearchUsingFullDirectory= ", LateralSearchUsingFullDirectory);
    text(p + "PredefinedFieldsCases ", PredefinedFieldsCases);
    number(p + "SMSDefaultNum= ", SMSDefaultNum);
    flag(p + "SSO_User= ", SSO_User);
    flag(p + "ShowLoginOnStart= ", ShowLoginWindowOnStartup);
    flag(p + "UseExistingLoginName= ", UseExistingLoginName);
    flag(p + "UseExistingLoginDeviceDetails= ", UseExistingLoginDeviceDetails);
    text(p + "UserExt ", UserExt);
    const QString r = QStringLiteral("Loaded RuntimeLogging.");
    flag(r + "DBLoggingOn= ", DBLoggingOn);
    flag(r + "FullLoggingOn= ", FullLoggingOn);
    flag(r + "HostCTIServiceLoggingOn= ", HostCTIServiceLoggingOn);
    flag(r + "LoggingOn= ", LoggingOn);

    line(QStringLiteral("======Legacy properties, only used the 1st time a user uses the system======"));
    flag(QStringLiteral("Assumed RegDimensionsFound= "), RegDimensionsFound);
    flag(QStringLiteral("Loaded PhoneticSearchSimilarMatches= "), PhoneticSearchSimilarMatches);
    // These add the Preferences prefix and the "= " themselves, so the label is the bare name:
    // "AutoDial" gives "Loaded Preferences.AutoDial= " and the value.
    auto pflag = [&](const char* label, bool value) { flag(p + QLatin1String(label) + "= ", value); };
    auto pnumber = [&](const char* label, int64_t value) { number(p + QLatin1String(label) + "= ", value); };
    pflag("AutocallAfterPersonalCallPark", AutocallAfterPersonalCallPark);
    pflag("AutoCampon", AutoCampon);
    pflag("AutoCamponReEstablish", AutoCamponReEstablish);
    pflag("AutoDial", AutoDial);
    pflag("AutoMinimize", AutoMinimize);
    pflag("AutomuteOnDirectoryChange", AutomuteOnDirectoryChange);
    pflag("AutomuteOnNumerics", AutomuteOnNumerics);
    pflag("AutomuteOnSearch", AutomuteOnSearch);
    text(p + "AutoRecordFilter= ", AutoRecordFilter);
    pflag("AutoUnavailable", AutoUnavailable);
    pnumber("AutoUnavailableDelaySeconds", AutoUnavailableDelaySeconds);
    pnumber("CrosstabFormHeight", CrosstabFormHeight);
    pnumber("CrosstabFormWidth", CrosstabFormWidth);
    pflag("DelaySearch", DelaySearch);
    pnumber("DelaySearchDelayMilliseconds", DelaySearchDelayMilliseconds);
    pnumber("DialDelay", DialDelay);
    text(p + "DirectTransfers= ", DirectTransfers);
    pflag("DisplayAllQueues", DisplayAllQueues);
    pflag("DisplayCallControlToolbar", DisplayCallControlToolbar);
    pflag("DisplayCallFilterBusyLamp", DisplayCallFilterBusyLamp);
    pflag("DisplayCallPark", DisplayCallPark);
    pflag("DisplayCallRelatedParkDevices", DisplayCallRelatedParkDevices);
    pflag("DisplayCallRevertedReason", DisplayCallRevertedReason);
    pflag("DisplayCallRoutingTag", DisplayCallRoutingTag);
    pflag("DisplayCampedOnCalls", DisplayCampedOnCalls);
    pflag("DisplayDragImage", DisplayDragImage);
    pflag("DisplayQueues", DisplayQueues);
    pflag("DisplayQueueStatistics", DisplayQueueStatistics);
    pflag("DisplaySalutation", DisplaySalutation);
    pflag("DisplaySerialCalls", DisplaySerialCalls);
    pflag("DisplaySpeedDial", DisplaySpeedDial);
    pflag("EnhancedColouredNotes", EnhancedColouredNotes);
    pflag("EnterKeyBeginsSearching", EnterKeyBeginsSearching);
    pnumber("HeldCallFromColumnWidth", HeldCallFromColumnWidth);
    pnumber("HeldForColumnWidth", HeldForColumnWidth);
    pnumber("HeldStatusColumnWidth", HeldStatusColumnWidth);
    pnumber("HeldTimeColumnWidth", HeldTimeColumnWidth);
    pflag("INTFilterOn", INTFilterOn);
    pflag("INTFilterSearchOn", INTFilterSearchOn);
    text(p + "LastActiveContactWindow ", LastActiveContactWindow);
    pflag("NoTonesWhenUnavailable", NoTonesWhenUnavailable);
    pflag("OneKeyPersonalCallPark", OneKeyPersonalCallPark);
    pnumber("PageFormHeight", PageFormHeight);
    pnumber("PageFormWidth", PageFormWidth);
    pflag("PerformBlindTransferonDragDrop", PerformBlindTransferonDragDrop);
    text(p + "PhoneticSearchAccuracy= ", PhoneticAccuracyName(PhoneticSearchAccuracy));
    pflag("PopupOnMyCalls", PopupOnMyCalls);
    pflag("PopupOnQueuedCalls", PopupOnQueuedCalls);
    pflag("Presence.EnableCalendarSource", EnableCalendarSource);
    pflag("Presence.EnableLCSSource", EnableLCSSource);
    pflag("Presence.UserPresenceCalendar", UserPresenceCalendar);
    pflag("Presence.UserPresenceNotes", UserPresenceNotes);
    pflag("Presence.UserPresencePhone", UserPresencePhone);
    pflag("Presence.UserPresenceStatus", UserPresenceStatus);
    pflag("PresenceStatusPrompt", PresenceStatusPrompt);
    pflag("PromptToSwitchServers", PromptToSwitchServers);
    pflag("QueuedRingOn", QueuedRingOn);
    pflag("RevertedRingOn", RevertedRingOn);
    pflag("SelectedSectionColourChange", SelectedSectionColourChange);
    pnumber("SelectedSectionFontColour)", SelectedSectionFontColour);
    pflag("ShowAllParkDevicesAfterCallPark", ShowAllParkDevicesAfterCallPark);
    pflag("SortQueuesAlphabetically", SortQueuesAlphabetically);
    pnumber("SpeedDialCompanyColumnWidth", SpeedDialCompanyColumnWidth);
    pnumber("SpeedDialNameColumnWidth", SpeedDialNameColumnWidth);
    pnumber("SpeedDialPhoneNumberColumnWidth", SpeedDialPhoneNumberColumnWidth);
    pnumber("StartHeightt", StartHeight);
    pflag("StartMaximized", StartMaximized);
    pnumber("StartWidth", StartWidth);
    pflag("UseANDSearching", UseANDSearching);
    pflag("UseClassicStyle", UseClassicStyle);
    pflag("UsePhoneticSearching", UsePhoneticSearching);
    text(p + "VoicemailPrefix ", VoicemailPrefix);
    number(QStringLiteral("Loaded RegCrosstabFormTopLeft.X= "), CrosstabFormLeft);
    number(QStringLiteral("Loaded RegCrosstabFormTopLeft.Y= "), CrosstabFormTop);

    // The queue call colours and the lateral search column come with the first-use pass.
    line(QStringLiteral("===Legacy Queue Colors===\""));
    // Empty until colours have been added, in which case the heading stands alone.
    for (int i = 0; i < QueueCallColours.GetCount(); ++i) {
        const TQCallColour* colour = QueueCallColours.GetItem(i);
        DoDebug("TQelXMLStartupConfig.LoadValuesFromXML= " + colour->QueueRef + "= " +
                ColourName(colour->Colour()));
    }
    // The pointer may be null, so it is tested before the caption is read and written as "nil"
    // otherwise.
    line("KBLateralSearchField= " +
         (KBLateralSearchField ? KBLateralSearchField->Caption : QStringLiteral("nil")) + "\"");

    // Can be null. The headings below are still written then, just without rows, so the layout of
    // the output stays the same.
    const IDisplayColumnCatalogues* catalogues = GP_GetDisplayColumnCatalogues();
    auto columns = [&](const QList<IDisplayColumnCatalogues::TColumnCaption>& list) {
        // Rows are numbered from 1, so the first entry of a list is written as "Col 1".
        for (qsizetype i = 0; i < list.size(); ++i)
            line("Col " + QString::number(i + 1) + ":\",\"" + list[i].ColumnName + "->" + list[i].HeaderText);
    };
    line(QStringLiteral("===Legacy Display Names===\""));
    if (catalogues) columns(catalogues->FieldColumns());
    line(QStringLiteral("===Legacy Display No Names===\""));
    if (catalogues) columns(catalogues->NumberColumns());
    line(QStringLiteral("===Legacy Secondary Sort===\""));
    if (catalogues)
        for (const auto& sort : catalogues->SecondarySortColumns())
            line(sort.ColumnName + "\",\"" + sort.SecondaryColumnName);

    // Only codes 1 to 7 are passed on to GP_NumberTypeCaption. The arrays hold 0 before the
    // first-use pass, and that takes the fallback text.
    auto caption = [](uint8_t code) {
        return code >= 1 && code <= 7 ? GP_NumberTypeCaption(code) : QStringLiteral("uknown");
    };
    line(QStringLiteral("===Legacy Internal Contact Numbers Priority===\""));
    // The position in the array is the rank: element 0 is written as Priority1 and, with seven
    // elements, the last as Priority7.
    for (size_t n = 0; n < InternalNumbersPriority.size(); ++n)
        line("Internal Number Priority" + QString::number(n + 1) + "= " +
             caption(InternalNumbersPriority[n]));
    line(QStringLiteral("===Legacy External Contact Numbers Priority===\""));
    // The loop follows the array's own size, so this list ends at Priority6.
    for (size_t n = 0; n < ExternalNumbersPriority.size(); ++n)
        line("External Number Priority" + QString::number(n + 1) + "= " +
             caption(ExternalNumbersPriority[n]));
    line(QStringLiteral("=====================================================\""));
}
