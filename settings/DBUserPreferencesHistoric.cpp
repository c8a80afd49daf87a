// The first-use values of the preference store, and its log of the values.

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

using namespace userprefsdefaults;

// Each block takes its values straight from one of the two settings objects, and later blocks
// build on earlier ones. An exception anywhere ends the copying there: it is logged and not passed
// on, the values taken so far stay, and Modified keeps its old state.
void TDBUserPreferences::LoadHistoricValues() {
    try {
        // Both settings objects first: without either, nothing is taken.
        const TQelXMLStartupConfig& cu = CurrentUser();
        const TQelXMLConfig& au = AllUsers();
        // The field tables are expanded before the rest because the steps below read
        // ViewClassicStyle, DelaySearch, DelayMS and EnterStartsSearch, so these must hold their
        // first-use values by then.
        XML_FIRST_USE_FIELDS(USERPREFS_FIELDS);
        XML_FIRST_USE_FIELDS(USERPREFS_MEMORY_FIELDS);
        InternalNumberPriority = cu.InternalNumbersPriority;
        ExternalNumberPriority = cu.ExternalNumbersPriority;
        // Number 40 is also the one that ReadPresenceSwitches sets from OnDemandBLFEnabled when a
        // document is loaded, so this value lasts only until then.
        SetBoolValue(40, au.SearchableDeviceStatusEnabled);
        // Emptied first, so that a second run does not append the same queues again. Each item has
        // the name=value form that ReadColourLists also produces: a QueueRef of Q1 with colour 255
        // becomes "Q1=255". The plus signs bind tighter than <<, so one whole item is appended per
        // queue.
        QueueColours.clear();
        for (int i = 0; i < cu.QueueCallColours.GetCount(); ++i) {
            const TQCallColour* colour = cu.QueueCallColours.GetItem(i);
            QueueColours << colour->QueueRef + QLatin1Char('=') + QString::number(colour->Colour());
        }
        // The all-users settings supply only an on/off switch for these two call kinds, so their
        // delays are switched off rather than left as they were. The stored delay lengths and the
        // DirectCalls option are not touched by these lines.
        AutoConnectSettings->ForcedDeliveryCalls.SetEnabled(au.AutoAnswerACDTypeCalls);
        AutoConnectSettings->ForcedDeliveryCalls.Delay.SetEnabled(false);
        AutoConnectSettings->QueuedCalls.SetEnabled(au.AutoConnectCallsonmyDevice);
        AutoConnectSettings->QueuedCalls.Delay.SetEnabled(false);
        // SetCustomColours takes one comma-separated text, the same form in which ReadColourLists
        // passes it the document's pairs.
        SetCustomColours(cu.LegacyQueueColours.join(QLatin1Char(',')));
        // One item per CR LF line. Empty lines are dropped, so a text ending in a line break does
        // not add an empty item.
        SecondarySort =
            QelStartupCfg->ReadSecondarySortSettings().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A first-use value may still ask for the classic style. It is turned off here as
        // RefuseClassicStyle does for a loaded document, and logged only when there was something
        // to turn off.
        if (ViewClassicStyle) {
            ViewClassicStyle = false;
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TDBUserPreferences.LoadHistoricValues\",\"Disabling Classic Style\""));
        }
        // Loading is true just while the bounds are set, the same bracket that
        // ReadWindowsAndColumns uses. A new setter for stored bounds belongs inside it. The page
        // window below takes only a height and a width, since no position is kept for it.
        CrosstabWindow->Loading = true;
        CrosstabWindow->SetLeft(cu.CrosstabFormLeft);
        CrosstabWindow->SetTop(cu.CrosstabFormTop);
        CrosstabWindow->SetHeight(cu.CrosstabFormHeight);
        CrosstabWindow->SetWidth(cu.CrosstabFormWidth);
        CrosstabWindow->Loading = false;
        PageWindow->Loading = true;
        PageWindow->SetHeight(cu.PageFormHeight);
        PageWindow->SetWidth(cu.PageFormWidth);
        PageWindow->Loading = false;
        // With DelaySearch on and DelayMS 400 the delay becomes 400. With both DelaySearch and
        // EnterStartsSearch off it is the all-users value. With only EnterStartsSearch on, the
        // delay keeps what it had.
        if (DelaySearch)
            KeyPressSearchDelay = DelayMS;
        else if (!EnterStartsSearch)
            KeyPressSearchDelay = au.KeyPressSearchDelayMilliseconds;
        QelStartupCfg->ReadFieldHeaders();
        SetAlternateNumbersColumns(cu.AlternateNumbersOrder);
        LoadHistoricDefaultAlternateValues();
        // Cleared after all the assignments, so that first-use values do not count as changes for
        // UpdateSettings to save. The alternate columns have their own catch block, so a failure
        // there still lets control reach this line.
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LoadHistoricValues"));
    }
}

// Refills the two display lines of the alternate-number columns from the current user's startup
// settings. It handles its own exceptions, so LoadHistoricValues goes on after a failure here.
void TDBUserPreferences::LoadHistoricDefaultAlternateValues() {
    try {
        const TMultiLineDisplayColumnList& source = CurrentUser().AlternateNumbersColumns;
        // Clearing and refilling form one update. Both lines are emptied first because Add
        // appends, and a second run would otherwise show each column twice.
        AlternateNumbersColumns->BeginUpdate();
        AlternateNumbersColumns->FirstLine().Clear();
        AlternateNumbersColumns->SecondLine().Clear();
        // A null entry is skipped, not copied as a gap: a source line of three entries with the
        // middle one null gives two columns, still in their order.
        for (int i = 0; i < source.FirstLine().Count(); ++i)
            if (TDisplayColumn* column = source.FirstLine().Columns(i))
                AlternateNumbersColumns->FirstLine().Add(column);
        for (int i = 0; i < source.SecondLine().Count(); ++i)
            if (TDisplayColumn* column = source.SecondLine().Columns(i))
                AlternateNumbersColumns->SecondLine().Add(column);
        AlternateNumbersColumns->EndUpdate();
        // Comes after the update has ended, because the available columns are worked out with the
        // finished selection as input.
        GP_Service<IPreferenceColumns>().CopyAvailableDisplayColumns(*AvailableAlternateColumns,
                                                                     *AlternateNumbersColumns);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("LoadHistoricDefaultAlternateValues"));
    }
}

// Returns before any text is built when logging is off, so calling it then costs almost nothing.
// It only reads the fields. An exception ends the listing early, so a log block without its
// closing frame was cut short.
void TDBUserPreferences::LogSettings() {
    if (!G_LoggingOn) return;
    try {
        // The other helpers all end in this one, which gives every entry the same two quoted
        // parts: ResH at 1920 is written as "TDBUserPreferences.LogSettings","ResH=1920".
        auto line = [](const QString& text) {
            GP_WriteTraceLog("\"TDBUserPreferences.LogSettings\",\"" + text + "\"");
        };
        // The names are literals and not taken from the fields, so renaming a field leaves the log
        // as it was. LastActiveLayout, for instance, shows the field DBLastActiveLayout.
        auto flag = [&](const char* name, bool value) {
            line(QLatin1String(name) + "=" + GP_GetTrueFalseStr(value));
        };
        auto number = [&](const char* name, int32_t value) {
            line(QLatin1String(name) + "=" + QString::number(value));
        };
        auto text = [&](const char* name, const QString& value) { line(QLatin1String(name) + "=" + value); };
        const QString frame(53, QLatin1Char('='));
        line(frame);
        line(QStringLiteral("==General=="));
        // A value that is neither hold nor park is logged with its number, so that an unexpected
        // stored value can still be read from the log.
        text("AutoHoldOption", AutoHoldOption == ahoHold ? QStringLiteral("Hold")
                               : AutoHoldOption == ahoPark
                                   ? QStringLiteral("Park")
                                   : "Unknown(" + QString::number(AutoHoldOption) + ")");
        flag("PopupOnQueuedCalls", PopupOnQueuedCalls);
        flag("PopupOnMyCalls", PopupOnMyCalls);
        flag("AutoMinimize", AutoMinimize);
        flag("AutoMuteOnSearch", AutoMuteOnSearch);
        flag("AutoMuteOnNumerics", AutoMuteOnNumerics);
        flag("AutoMuteOnDirectory", AutoMuteOnDirectory);
        flag("AutoUnavailable", AutoUnavailable);
        number("AutoUnavailableDelaySeconds", AutoUnavailableDelaySeconds);
        text("SMSDisplayName", SMSDisplayName);
        text("LastActivePDG", LastActivePDG);
        text("LastActiveLayout", DBLastActiveLayout);
        text("LastRole", LastRole);
        number("ResH", ResH);
        number("ResV", ResV);
        // One line per code under the same name, written in array order: the sequence of the lines
        // is the priority itself.
        for (uint8_t code : InternalNumberPriority)
            text("InternalNumberPriority", NumberTypeCaption(code));
        for (uint8_t code : ExternalNumberPriority)
            text("ExternalNumberPriority", NumberTypeCaption(code));
        line(QStringLiteral("==Display=="));
        flag("SortQueuesAlphabetically", SortQueuesAlphabetically);
        flag("DirShrink", DirShrink);
        flag("IntFilterSearch", IntFilterSearch);
        number("FontSizeStyle", FontSizeStyle);
        number("CallRecording", CallRecording);
        flag("PromptToSwitchServers", PromptToSwitchServers);
        flag("ColouredNotes", ColouredNotes);
        flag("ShowRevertedReason", ShowRevertedReason);
        flag("ChangeSelectedSectionColour", ChangeSelectedSectionColour);
        text("SelectedSectionColour", ColourName(SelectedSectionColour));
        flag("ShowCallRoutingTag", ShowCallRoutingTag);
        flag("ToggleCallFilter", ToggleCallFilter);
        flag("PresenceStatusPrompt", PresenceStatusPrompt);
        flag("DisplayDragImage", DisplayDragImage);
        text("UnavailableColour", ColourName(UnavailableColour));
        line(QStringLiteral("==QueueColours=="));
        // The items are already name=value texts, so they go out unchanged, without the text
        // helper.
        for (const QString& pair : QueueColours)
            line(pair);
        line(QStringLiteral("==CustomColours=="));
        for (const QString& pair : CustomColours)
            line(pair);
        line(QStringLiteral("==Secondary Sort=="));
        for (const QString& pair : SecondarySort)
            line(pair);
        // Each heading stands beside the option it describes, so a new call kind needs just one
        // more row. Pointers are used so that the live options are read, not copies.
        const std::pair<const char*, const TDBAutoConnectOption*> options[] = {
            {"==Auto Connect Direct Calls==", &AutoConnectSettings->DirectCalls},
            {"==Auto Connect Forced Delivery Calls==", &AutoConnectSettings->ForcedDeliveryCalls},
            {"==Auto Connect Queued Calls==", &AutoConnectSettings->QueuedCalls}};
        for (const auto& [heading, option] : options) {
            line(QLatin1String(heading));
            flag("Enabled", option->Enabled());
            flag("DelayEnabled", option->Delay.Enabled());
            // Logged even when the delay is off, which shows the length that would apply once it
            // is switched on.
            number("DelayMS", option->Delay.DelayMS());
        }
        line(QStringLiteral("==Tones=="));
        text("QueuedWaveFile", QueuedWaveFile);
        text("RevertedWaveFile", RevertedWaveFile);
        flag("QueuedRingOn", QueuedRingOn);
        flag("RevertedRingOn", RevertedRingOn);
        flag("NoTones", NoTones);
        line(QStringLiteral("==Dialling=="));
        text("VoicemailPrefix", VoicemailPrefix);
        flag("AutoDial", AutoDial);
        number("AutoDialDelay", AutoDialDelay);
        line(QStringLiteral("==CallPark=="));
        flag("AfterParkShowAllParkDevices", AfterParkShowAllParkDevices);
        flag("AutoCallAfterPersonalPark", AutoCallAfterPersonalPark);
        flag("OneKeyPersonalCallPark", OneKeyPersonalCallPark);
        flag("SingleColumnCallPark", SingleColumnCallPark);
        flag("DisplayCallRelatedParkDevices", DisplayCallRelatedParkDevices);
        line(QStringLiteral("==Call Transfers=="));
        flag("PerformBlindXFerOnDragDrop", PerformBlindXFerOnDragDrop);
        flag("AutoCampon", AutoCampon);
        flag("AutoCamponReEstablish", AutoCamponReEstablish);
        number("DirectTransfer", DirectTransfer);
        line(QStringLiteral("==Filter Search=="));
        flag("PhoneticSearch", PhoneticSearch);
        text("PhoneticAccuracyLevel", PhoneticAccuracyName(PhoneticAccuracyLevel));
        flag("AccuracyLike", AccuracyLike);
        flag("UseANDSearching", UseANDSearching);
        flag("ClearOnANDsearching", ClearOnANDsearching);
        flag("EnterStartsSearch", EnterStartsSearch);
        flag("DelaySearch", DelaySearch);
        number("DelayMS", DelayMS);
        // Listed next to DelayMS because it is derived: the two agree after loading with
        // DelaySearch on, and may differ otherwise.
        number("KeyPressSearchDelay", KeyPressSearchDelay);
        text("LateralSearch", LateralSearch);
        line(QStringLiteral("==View menu=="));
        flag("ViewCallControlTB", ViewCallControlTB);
        flag("ViewQueuesTB", ViewQueuesTB);
        flag("ViewDirectoriesTB", ViewDirectoriesTB);
        flag("ViewCallHistory", ViewCallHistory);
        flag("ViewAllQueues", ViewAllQueues);
        flag("ViewIndividualQueues", ViewIndividualQueues);
        flag("ViewQueuesStats", ViewQueuesStats);
        flag("ViewClassicStyle", ViewClassicStyle);
        flag("ViewSalutation", ViewSalutation);
        flag("ViewCampedOnCalls", ViewCampedOnCalls);
        flag("ViewSerialCalls", ViewSerialCalls);
        flag("PresenceEnabled", PresenceEnabled);
        flag("OnDemandBLFEnabled", OnDemandBLFEnabled);
        line(frame);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LogSettings"));
    }
}
