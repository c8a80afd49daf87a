// The first-use values of the preference store, and its log of the values.

#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

void TDBUserPreferences::LoadHistoricValues() {
    try {
        const TQelXMLStartupConfig& cu = userprefsdefaults::CurrentUser();
        const TQelXMLConfig& au = userprefsdefaults::AllUsers();
        PopupOnQueuedCalls = cu.PopupOnQueuedCalls;
        PopupOnMyCalls = cu.PopupOnMyCalls;
        AutoMinimize = cu.AutoMinimize;
        AutoUnavailable = cu.AutoUnavailable;
        AutoUnavailableDelaySeconds = cu.AutoUnavailableDelaySeconds;
        SMSDisplayName = au.SMSDisplayName;
        LastActivePDG = cu.LastActiveContactWindow;
        DBLastActiveLayout = QStringLiteral("SWLYT");
        LastRole = kStandardRoleId;
        InternalNumberPriority = cu.InternalNumbersPriority;
        ExternalNumberPriority = cu.ExternalNumbersPriority;
        ChangeSelectedSectionColour = cu.SelectedSectionColourChange;
        SelectedSectionColour = cu.SelectedSectionFontColour;
        ShowCallRoutingTag = cu.DisplayCallRoutingTag;
        ShowRevertedReason = cu.DisplayCallRevertedReason;
        DisplayCallRelatedParkDevices = cu.DisplayCallRelatedParkDevices;
        ToggleCallFilter = cu.DisplayCallFilterBusyLamp;
        PresenceStatusPrompt = cu.PresenceStatusPrompt;
        DisplayDragImage = cu.DisplayDragImage;
        FontSizeStyle = cu.FontSize;
        CallRecording = cu.AutoRecordMode;
        PromptToSwitchServers = cu.PromptToSwitchServers;
        ColouredNotes = cu.EnhancedColouredNotes;
        SortQueuesAlphabetically = cu.SortQueuesAlphabetically;
        DirShrink = cu.INTFilterOn;
        IntFilterSearch = cu.INTFilterSearchOn;
        UnavailableColour = au.QelUnavailableColour;
        UserPresenceNotes = cu.UserPresenceNotes;
        UserPresencePhone = cu.UserPresencePhone;
        UserPresenceCalendar = cu.UserPresenceCalendar;
        UserPresenceStatus = cu.UserPresenceStatus;
        SetBoolValue(40, au.SearchableDeviceStatusEnabled);
        VoicemailPrefix = cu.VoicemailPrefix;
        AutoDial = cu.AutoDial;
        AutoDialDelay = cu.DialDelay;
        PerformBlindXFerOnDragDrop = cu.PerformBlindTransferonDragDrop;
        AutoCamponReEstablish = cu.AutoCamponReEstablish;
        AutoCampon = cu.AutoCampon;
        DirectTransfer = cu.DirectTransferMode;
        AfterParkShowAllParkDevices = cu.ShowAllParkDevicesAfterCallPark;
        AutoCallAfterPersonalPark = cu.AutocallAfterPersonalCallPark;
        OneKeyPersonalCallPark = cu.OneKeyPersonalCallPark;
        AutoMuteOnSearch = cu.AutomuteOnSearch;
        AutoMuteOnNumerics = cu.AutomuteOnNumerics;
        AutoMuteOnDirectory = cu.AutomuteOnDirectoryChange;
        QueuedWaveFile = au.QueuedWaveFile;
        RevertedWaveFile = au.RevertedWaveFile;
        QueuedRingOn = cu.QueuedRingOn;
        RevertedRingOn = cu.RevertedRingOn;
        NoTones = cu.NoTonesWhenUnavailable;
        QueueColours.clear();
        for (int i = 0; i < cu.QueueCallColours.GetCount(); ++i) {
            const TQCallColour* colour = cu.QueueCallColours.GetItem(i);
            QueueColours << colour->QueueRef + QLatin1Char('=') + QString::number(colour->Colour());
        }
        AutoConnectSettings->ForcedDeliveryCalls.SetEnabled(au.AutoAnswerACDTypeCalls);
        AutoConnectSettings->ForcedDeliveryCalls.Delay.SetEnabled(false);
        AutoConnectSettings->QueuedCalls.SetEnabled(au.AutoConnectCallsonmyDevice);
        AutoConnectSettings->QueuedCalls.Delay.SetEnabled(false);
        SetCustomColours(cu.LegacyQueueColours.join(QLatin1Char(',')));
        SecondarySort =
            QelStartupCfg->ReadSecondarySortSettings().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        PhoneticSearch = cu.UsePhoneticSearching;
        DelayMS = cu.DelaySearchDelayMilliseconds;
        PhoneticAccuracyLevel = cu.PhoneticSearchAccuracy;
        DelaySearch = cu.DelaySearch;
        const ISessionEnvironment* session = GP_GetSessionEnvironment();
        EnterStartsSearch = (session && session->IsVIOCRole()) || cu.EnterKeyBeginsSearching;
        AccuracyLike = cu.PhoneticSearchSimilarMatches;
        UseANDSearching = cu.UseANDSearching;
        ViewSerialCalls = cu.DisplaySerialCalls;
        ViewCampedOnCalls = cu.DisplayCampedOnCalls;
        ViewCallControlTB = cu.DisplayCallControlToolbar;
        ViewClassicStyle = cu.UseClassicStyle;
        if (ViewClassicStyle) {
            ViewClassicStyle = false;
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TDBUserPreferences.LoadHistoricValues\",\"Disabling Classic Style\""));
        }
        ViewSalutation = cu.DisplaySalutation;
        ViewIndividualQueues = cu.DisplayQueues;
        ViewQueuesStats = cu.DisplayQueueStatistics;
        ViewAllQueues = cu.DisplayAllQueues;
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
        if (DelaySearch)
            KeyPressSearchDelay = DelayMS;
        else if (!EnterStartsSearch)
            KeyPressSearchDelay = au.KeyPressSearchDelayMilliseconds;
        LateralSearch = cu.KBLateralSearchField ? cu.KBLateralSearchField->Caption : QString();
        QelStartupCfg->ReadFieldHeaders();
        SetAlternateNumbersColumns(cu.AlternateNumbersOrder);
        LoadHistoricDefaultAlternateValues();
        Modified = false;
    } catch (const std::exception& e) {
        GP_LogException("\"TDBUserPreferences.LoadHistoricValues\",\"" + QString::fromUtf8(e.what()) + "\"");
    }
}

void TDBUserPreferences::LoadHistoricDefaultAlternateValues() {
    try {
        const TMultiLineDisplayColumnList& source = userprefsdefaults::CurrentUser().AlternateNumbersColumns;
        AlternateNumbersColumns->BeginUpdate();
        AlternateNumbersColumns->FirstLine().Clear();
        AlternateNumbersColumns->SecondLine().Clear();
        for (int i = 0; i < source.FirstLine().Count(); ++i)
            if (TDisplayColumn* column = source.FirstLine().Columns(i))
                AlternateNumbersColumns->FirstLine().Add(column);
        for (int i = 0; i < source.SecondLine().Count(); ++i)
            if (TDisplayColumn* column = source.SecondLine().Columns(i))
                AlternateNumbersColumns->SecondLine().Add(column);
        AlternateNumbersColumns->EndUpdate();
        const auto& copy = GP_PreferenceServices().CopyAvailableDisplayColumns;
        if (copy) copy(*AvailableAlternateColumns, *AlternateNumbersColumns);
    } catch (const std::exception& e) {
        GP_LogException("\"LoadHistoricDefaultAlternateValues\",\"" + QString::fromUtf8(e.what()) + "\"");
    }
}

void TDBUserPreferences::LogSettings() {
    if (!G_LoggingOn) return;
    try {
        auto line = [](const QString& text) {
            GP_WriteTraceLog("\"TDBUserPreferences.LogSettings\",\"" + text + "\"");
        };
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
        for (const QString& pair : QueueColours)
            line(pair);
        line(QStringLiteral("==CustomColours=="));
        for (const QString& pair : CustomColours)
            line(pair);
        line(QStringLiteral("==Secondary Sort=="));
        for (const QString& pair : SecondarySort)
            line(pair);
        const std::pair<const char*, const TDBAutoConnectOption*> options[] = {
            {"==Auto Connect Direct Calls==", &AutoConnectSettings->DirectCalls},
            {"==Auto Connect Forced Delivery Calls==", &AutoConnectSettings->ForcedDeliveryCalls},
            {"==Auto Connect Queued Calls==", &AutoConnectSettings->QueuedCalls}};
        for (const auto& [heading, option] : options) {
            line(QLatin1String(heading));
            flag("Enabled", option->Enabled());
            flag("DelayEnabled", option->Delay.Enabled());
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
    } catch (const std::exception& e) {
        GP_LogException("\"TDBUserPreferences.LogSettings\",\"" + QString::fromUtf8(e.what()) + "\"");
    }
}
