#include "console_session/ConsoleSession.h"

#include "call_handling/CallEventHub.h"
#include "call_handling/CallFilterSalutations.h"
#include "call_handling/CallStatus.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/InterfaceLogging.h"
#include "call_handling/SessionUtilities.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleContactDisplay.h"
#include "console_session/ConsoleDirectoryBLF.h"
#include "console_session/ConsoleDirectoryDB.h"
#include "console_session/ConsoleDownloadView.h"
#include "console_session/ConsoleLines.h"
#include "console_session/ConsoleLoginSteps.h"
#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleScreenPop.h"
#include "console_session/ConsoleVoiceProcessing.h"
#include "console_session/ContactNumberLookup.h"
#include "console_session/HeadlessWindowServices.h"
#include "console_session/PublisherConnection.h"
#include "console_session/SessionLogHandlers.h"
#include "console_session/SessionUpkeep.h"
#include "console_session/TextLampWindow.h"
#include "console_session/TextPresenceWindow.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/WindowActivationHelper.h"
#include "directory/ContactRefresh.h"
#include "directory/DirectoryIndexes.h"
#include "directory/DirectoryPreferenceStore.h"
#include "directory/DirectoryPreferences.h"
#include "integration/SMSComponent.h"
#include "integration/SMSVendorStore.h"
#include "integration/ScreenPopStart.h"
#include "presence/BLFLists.h"
#include "presence/ContactNumberDetails.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/connection/LoginServices.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/download/ConfigurationCollection.h"
#include "session/environment/LocalEnvironmentAgent.h"
#include "session/links/ResourceGroupLink.h"
#include "session/processing/DownloadedLists.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "session/threads/UtilityThreads.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/TraceLogStartup.h"
#include "settings/UserHistoryU.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

// The greetings of the downloaded call filters, as the call handling shows them for an alerting queue call.
class TSessionCallFilterSalutations final : public ICallFilterSalutations {
public:
    explicit TSessionCallFilterSalutations(const TDownloadedLists& lists) : FLists(lists) {}
    QString Salutation(const QString& filterRef) const override {
        if (filterRef.isEmpty()) return {};
        const TCallFilter* filter = FLists.CallFilters.Find(filterRef);
        return filter ? GP_SalutationText(*filter) : QString();
    }

private:
    const TDownloadedLists& FLists;
};

// The downloaded resource repository groups, as the contacts and the call handling look them up by PKID,
// and the two groups that rank after the operator's own: his community's and the system's.
class TSessionResourceGroups final : public IResourceGroupLink {
public:
    explicit TSessionResourceGroups(TConsoleCore& core) : FCore(core) {}
    // Any thread: the lists keep their groups under a lock of their own.
    TRRGDetails* FindRRGDetails(const QString& pkid) override {
        const QString key = pkid.trimmed();
        return key.isEmpty() ? nullptr : FCore.DownloadWiring().DownloadedLists().FindRRG(key);
    }
    // Main thread, as the downloads change the resource groups there. The group the operator's community
    // names, when the server downloaded it.
    QString CommunityResourceGroupPKID() override {
        const TICDAgent* agent = FCore.Agent();
        const TPermissions* permissions = agent ? agent->Permissions() : nullptr;
        const TCommunityDetail* community = permissions ? permissions->CommunityDetail() : nullptr;
        const QString reference = community ? community->ResourceGroupRef.trimmed() : QString();
        if (reference.isEmpty()) return QString();
        const TResourceGroup* group = Groups().Find(reference);
        return group ? group->ResourceGroupRef : QString();
    }
    // The default resource group, which the system defaults name.
    QString SystemResourceGroupPKID() override {
        const TResourceGroup* group = Groups().CurrentGroup;
        return group ? group->ResourceGroupRef : QString();
    }

private:
    TResourceGroupsList& Groups() { return FCore.DownloadWiring().DownloadedLists().ResourceGroups; }

    TConsoleCore& FCore;
};

// The trace-logging routes reach the interfaces the session owns: the CTI server link, the presence
// engine's server client and the window-activation guard's debug lines.
class TSessionInterfaceLogging final : public IInterfaceLoggingTargets {
public:
    TSessionInterfaceLogging(TConsoleCTILink& cti, TConsolePresence& presence)
        : FCTI(cti), FPresence(presence) {}
    ~TSessionInterfaceLogging() override { TWindowActivationHelper::SetDebugLog(nullptr); }
    TSessionInterfaceLogging(const TSessionInterfaceLogging&) = delete;
    TSessionInterfaceLogging& operator=(const TSessionInterfaceLogging&) = delete;
    void ApplyInterfaceLogging(const TInterfaceLogging& routes) override {
        FPresence.UpdateServerLogging();
        FCTI.ApplyLogging(routes);
        TWindowActivationHelper::SetDebugLog(
            routes.ActivationDebug == TLogRoute::Activation
                ? std::function<void(const QString&)>(&GP_LogWindowsActivationDebug)
                : nullptr);
    }

private:
    TConsoleCTILink& FCTI;
    TConsolePresence& FPresence;
};

// The automatic message boxes go to the front end's UI port, from a thread of their own, while installed.
class TSessionMessageBoxes {
public:
    explicit TSessionMessageBoxes(IConsoleUI*& ui) {
        GP_SetAutoMsgBox([&ui](const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) {
            if (ui) ui->AutoMsgBox(text, option, kind, text2);
        });
        GP_InstallMsgBoxThread(true);
    }
    ~TSessionMessageBoxes() {
        GP_InstallMsgBoxThread(false);
        GP_SetAutoMsgBox(nullptr);
    }
    TSessionMessageBoxes(const TSessionMessageBoxes&) = delete;
    TSessionMessageBoxes& operator=(const TSessionMessageBoxes&) = delete;
};

// What the operator's preferences and history are while the session made them; a test or a program that
// made its own keeps them.
template <class T> bool MakeIfMissing(std::unique_ptr<T>& global) {
    if (global) return false;
    global = std::make_unique<T>();
    return true;
}

} // namespace

// The features in the order they are made; members go in the reverse order.
struct TConsoleSession::TParts {
    // What the operator's preferences ask of the console from their first making on.
    std::unique_ptr<TSessionPreferenceWindow> PreferenceWindow;
    std::unique_ptr<TPreferenceColumns> PreferenceColumns;
    std::unique_ptr<TSessionDisplayColumnFeatures> DisplayColumnFeatures;
    // Made with the session, before the front end's window: its captions come from them.
    bool OwnPreferences = false;
    std::unique_ptr<TUserHistory> History;
    std::unique_ptr<TScopedService<TUserHistory>> HistoryService;
    // The languages every translated text follows; the message table joins it.
    platform::TLanguageDispatcher Languages{TStringConstantsForm::LanguageNames()};
    std::unique_ptr<TStringConstantsForm> Messages;

    // Made at the start.
    struct TStarted {
        std::unique_ptr<TSessionMessageBoxes> MessageBoxes;
        // Its statuses outlive the drivers that write into them.
        std::unique_ptr<TTextPresenceWindow> PresenceRows;
        std::unique_ptr<TTextLampWindow> LampWindow;
        // The monitored devices the server's snapshots fill; they outlive the core's threads.
        std::unique_ptr<TBLFLists> Lamps;
        std::unique_ptr<TDirectoryIndexes> Directory;
        // What the download's processing fills beside the lists: the views (the front end's among
        // them), the directory's preference records and the SMS vendors.
        std::unique_ptr<TConsoleDownloadView> DownloadView;
        TDirectoryPreferences DirectoryPreferences;
        std::unique_ptr<TDirectoryPreferenceStore> DirectoryPreferenceStore;
        std::unique_ptr<TScopedService<IDirectoryPreferenceStore>> DirectoryPreferenceService;
        // The administrator's message the environment keeps, unless the program registered its own.
        TCMAMessageFactory AdministratorMessages;
        std::unique_ptr<TScopedService<IAdministratorMessageFactory>> AdministratorMessageService;
        std::unique_ptr<TSMSComponent> SMS;
        std::unique_ptr<TSMSVendorStore> SMSVendors;
        std::unique_ptr<TScopedService<ISMSVendorStore>> SMSVendorService;
        std::unique_ptr<TConsoleDirectoryDB> DirectoryDB;
        // The calls feature: the hub the core hands the call records to, with the lists it announces.
        std::unique_ptr<TProgramCallEventHub> CallEvents;
        // The call handling answers the preference store: among others, the presence start when the
        // preferences or the resource groups change.
        std::unique_ptr<TCallHandlingPreferenceServices> PreferenceServices;
        // The window's share of the session where there is no window; the environment the core makes asks.
        std::unique_ptr<THeadlessWindowServices> WindowServices;
        // The environment reads the core's agent; bound once the core exists, withdrawn after it has gone.
        std::unique_ptr<TAgentEnvironmentBinding> AgentBinding;
        // Whether the console talks to the publisher, asked by the environment's rights; bound to the core.
        std::unique_ptr<TPublisherConnection> PublisherConnection;
        std::unique_ptr<TConsoleCore> Core;
        // The connections' upkeep and the sender of the operator's preference records; bound to the core.
        std::unique_ptr<TSessionUpkeep> Upkeep;
        std::unique_ptr<TConsoleCTILink> CTI;
        // The login's steps beyond the session and the preferences a server switch reads.
        std::unique_ptr<TConsoleLoginSteps> LoginSteps;
        // The directory's rows reach their groups, lamps and presence through these.
        std::unique_ptr<TConsoleDirectoryBLF> DirectoryBLF;
        std::unique_ptr<TContactNumberDetails> ContactNumberDetails;
        std::unique_ptr<TScopedService<IContactNumberDetails>> ContactNumberService;
        TContactNumberIndex ContactNumberIndex;
        std::unique_ptr<TScopedService<IContactNumberIndex>> ContactNumberIndexService;
        std::unique_ptr<TSessionResourceGroups> ResourceGroups;
        std::unique_ptr<TScopedService<IResourceGroupLink>> ResourceGroupService;
        std::unique_ptr<TSessionCallFilterSalutations> CallFilterSalutations;
        std::unique_ptr<TScopedService<ICallFilterSalutations>> CallFilterSalutationService;
        std::unique_ptr<TConsoleContactDisplay> ContactDisplay;
        // Contact changes the session reports repaint the contact's rows and the side bar.
        std::unique_ptr<TContactScreen> ContactScreen;
        // The dial key's look-up in the downloaded contacts.
        std::unique_ptr<TDownloadedContactLookup> ContactLookup;
        // The look-up by the contact source: the downloaded contacts, or the directory database.
        std::unique_ptr<TContactNumberLookup> NumberLookup;
        std::unique_ptr<TScopedService<IContactSummaryLookup>> ContactLookupService;
        // Made with the console: the server information names the presence server before login.
        std::unique_ptr<TConsolePresence> Presence;
        // The greeting played to queue callers through a voice port; reads the core's agent.
        std::unique_ptr<TConsoleVoiceProcessing> Voice;
        std::unique_ptr<TSessionInterfaceLogging> InterfaceLogging;
        std::unique_ptr<TScopedService<IInterfaceLoggingTargets>> InterfaceLoggingService;
        // Started with the console, stopped before its agent goes.
        std::unique_ptr<TConsoleScreenPop> ScreenPop;
        // The directory watch's steps, run from the main thread's loop while due.
        std::unique_ptr<QTimer> Watch;
    };
    std::unique_ptr<TStarted> Started;
};

TConsoleSession::TConsoleSession(TConsoleFrontEnd frontEnd)
    : FFrontEnd(std::move(frontEnd)), FParts(std::make_unique<TParts>()) {
    FParts->PreferenceWindow = std::make_unique<TSessionPreferenceWindow>(FFrontEnd.PreferenceWindow);
    FParts->PreferenceColumns = std::make_unique<TPreferenceColumns>();
    FParts->DisplayColumnFeatures = std::make_unique<TSessionDisplayColumnFeatures>();
    // The operator's preferences and call history, then the texts.
    FParts->OwnPreferences = MakeIfMissing(G_DBUserPreferences);
    // Until the server's record arrives (a new operator has none) the settings files' values stand, the
    // unavailable colour among them.
    if (FParts->OwnPreferences) {
        // Those values come from the current-user file's first-use pass (the number priorities among
        // them: without it no contact has a preferred number and none is searchable).
        if (QelStartupCfg && !QelStartupCfg->LegacySettingsLoaded()) QelStartupCfg->LoadLegacySettings();
        G_DBUserPreferences->LoadHistoricValues();
    }
    Made(QStringLiteral("user preferences"));
    // A history a test registered stays; otherwise the session's own is the console's.
    if (!GP_UserHistory()) {
        FParts->History = std::make_unique<TUserHistory>();
        FParts->HistoryService = std::make_unique<TScopedService<TUserHistory>>(FParts->History.get());
    }
    Made(QStringLiteral("user history"));
    // The translations beside the program, in the language the all-users settings name.
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    FParts->Messages = CreateMessageTable(FParts->Languages,
                                          program.isEmpty() ? QString() : GetTranslationsFileName(program),
                                          Qelcfg ? QString(Qelcfg->DefaultLanguage) : QString());
    GP_FillDefaultColumnNames();
    Made(QStringLiteral("message table"));
}

QString TConsoleSession::ActiveLanguageName() const {
    const QStringList& names = FParts->Languages.LangNames();
    const int active = FParts->Languages.ActiveLanguage();
    return active >= 1 && active <= names.size() ? names.at(active - 1) : QString();
}

TConsoleSession::~TConsoleSession() {
    Stop();
    FParts->Messages.reset();
    FParts->HistoryService.reset();
    FParts->History.reset();
    if (FParts->OwnPreferences) G_DBUserPreferences.reset();
}

void TConsoleSession::AttachUI(IConsoleUI* ui) {
    FUI = ui;
}

void TConsoleSession::AttachDownloadView(IDownloadView* view) {
    FDownloadView = view;
    if (FParts->Started) FParts->Started->DownloadView->SetFrontEnd(view);
}

TInitializeResult TConsoleSession::Start() {
    if (FParts->Started) return irException;
    FStopped = false;
    FParts->Started = std::make_unique<TParts::TStarted>();
    TParts::TStarted& p = *FParts->Started;
    const IConsoleLines& lines = *FFrontEnd.Lines;

    p.MessageBoxes = std::make_unique<TSessionMessageBoxes>(FUI);
    Made(QStringLiteral("message boxes"));
    p.PresenceRows = std::make_unique<TTextPresenceWindow>(lines);
    Made(QStringLiteral("presence window"));
    p.LampWindow = std::make_unique<TTextLampWindow>(lines);
    Made(QStringLiteral("lamp status window"));
    p.Lamps = std::make_unique<TBLFLists>();
    Made(QStringLiteral("lamp lists"));
    // Padded, a shorter name sorts before a longer one that begins with it, whatever follows each.
    TSortKeyOptions sortKeys;
    sortKeys.PadPrimary = Qelcfg && Qelcfg->PadPrimarySort;
    sortKeys.PadSecondary = Qelcfg && Qelcfg->PadSecondarySort;
    // The operator's secondary sorts as the settings files linked them; the server's preferences, once
    // loaded, and the settings dialog change them later.
    sortKeys.SecondarySorts = GP_SecondarySortTypes(G_SecondarySortList);
    p.Directory = std::make_unique<TDirectoryIndexes>(Qelcfg ? Qelcfg->SearchType : QString(), sortKeys);
    Made(QStringLiteral("directory indexes"));
    p.DownloadView = std::make_unique<TConsoleDownloadView>(lines, FDownloadView);
    p.DirectoryPreferenceStore = std::make_unique<TDirectoryPreferenceStore>(p.DirectoryPreferences);
    p.DirectoryPreferenceService =
        std::make_unique<TScopedService<IDirectoryPreferenceStore>>(p.DirectoryPreferenceStore.get());
    Made(QStringLiteral("download views"));
    p.SMS = std::make_unique<TSMSComponent>();
    p.SMSVendors = std::make_unique<TSMSVendorStore>(*p.SMS);
    p.SMSVendorService = std::make_unique<TScopedService<ISMSVendorStore>>(p.SMSVendors.get());
    Made(QStringLiteral("SMS sender"));
    p.DirectoryDB = std::make_unique<TConsoleDirectoryDB>(lines);
    p.DirectoryDB->PublisherDBConnected = [&p] {
        const auto* connections = p.Core ? p.Core->ServerConnectionsIfMade() : nullptr;
        return connections && connections->GetPublisherDBConnected();
    };
    p.DirectoryDB->OperatorCount = [&p]() -> int32_t {
        const TConfigurationCollection* collection = p.Core ? p.Core->DownloadWiring().Collection() : nullptr;
        const auto* operators = collection ? collection->Operators() : nullptr;
        return operators ? int32_t(operators->size()) : -1;
    };
    Made(QStringLiteral("directory database"));
    p.CallEvents = std::make_unique<TProgramCallEventHub>();
    Made(QStringLiteral("call event hub"));
    p.PreferenceServices = std::make_unique<TCallHandlingPreferenceServices>();
    Made(QStringLiteral("preference services"));
    p.WindowServices = std::make_unique<THeadlessWindowServices>(p.CallEvents->Hub().Calls());

    if (!GP_FindService<IAdministratorMessageFactory>())
        p.AdministratorMessageService =
            std::make_unique<TScopedService<IAdministratorMessageFactory>>(&p.AdministratorMessages);
    // The environment the core makes reads the agent and the publisher connection at once: both are
    // bound before it, answering "none" until the core has them.
    p.AgentBinding = std::make_unique<TAgentEnvironmentBinding>(
        [&p]() -> TICDAgent* { return p.Core ? p.Core->Agent() : nullptr; });
    p.PublisherConnection = std::make_unique<TPublisherConnection>([&p] {
        // Asked from the window, also while the session clears down and the connections are gone.
        const auto* connections = p.Core ? p.Core->ServerConnectionsIfMade() : nullptr;
        return connections && connections->IsConnectedToPublisher();
    });
    // The environment the core makes starts presence for the role it reads: the engine is there first, its
    // CTI server link made at login, once the core has the agent.
    p.CTI = std::make_unique<TConsoleCTILink>([&p] { return p.Core.get(); });
    p.Presence = std::make_unique<TConsolePresence>(*p.PresenceRows, *p.CTI, [&p] {
        if (p.Core) p.Core->DownloadWiring().RemovePresenceDefinitions();
    });
    Made(QStringLiteral("presence engine"));
    p.Core = std::make_unique<TConsoleCore>(FFrontEnd.AgentFactory);
    TConsoleCore& core = *p.Core;
    // The contacts bind to their groups as the download files them.
    p.ResourceGroups = std::make_unique<TSessionResourceGroups>(core);
    p.ResourceGroupService = std::make_unique<TScopedService<IResourceGroupLink>>(p.ResourceGroups.get());
    // The CT server's call records go straight to the calls feature, and automatic answering reads the
    // feature's lists.
    core.SetCallsFeature(&p.CallEvents->Hub(), &p.CallEvents->Hub().Calls());
    Made(QStringLiteral("session environment"));
    TBLFLists& lamps = *p.Lamps;
    core.Failover().ClearDownBLFLists = [&lamps] { lamps.Clear(); };
    // The calls of a login that has ended leave the window's lists with them: the next server numbers its
    // calls afresh, and a row kept would stand for a call of the new login with the same number.
    TCallListFeed& callLists = p.CallEvents->Hub().Calls();
    core.Failover().ClearDownCallModel = [clearDown = core.Failover().ClearDownCallModel, &callLists] {
        if (clearDown) clearDown();
        for (const TCallRowList list : {crlCurrentCalls, crlQueuedCalls, crlCallProgress})
            callLists.Replace(list, {});
    };
    // Every logout, lost connection and failover clears the session down: nothing of the login's links
    // outlives it, whichever front end runs.
    core.Failover().EndLoginLinks = [this] { LoginEnded(); };
    if (FFrontEnd.LoginWindow) core.ServerConnections().LoginWindow = FFrontEnd.LoginWindow;
    p.Upkeep = std::make_unique<TSessionUpkeep>([&core] { return core.ServerConnectionsIfMade(); });
    p.LoginSteps = std::make_unique<TConsoleLoginSteps>(core);
    p.LoginSteps->OnLoginContinued = [this] {
        if (FOnLoginContinued) FOnLoginContinued();
    };
    p.DirectoryBLF = std::make_unique<TConsoleDirectoryBLF>(*p.CTI);
    p.ContactNumberDetails = std::make_unique<TContactNumberDetails>();
    p.ContactNumberService =
        std::make_unique<TScopedService<IContactNumberDetails>>(p.ContactNumberDetails.get());
    p.ContactNumberIndexService =
        std::make_unique<TScopedService<IContactNumberIndex>>(&p.ContactNumberIndex);
    p.CallFilterSalutations =
        std::make_unique<TSessionCallFilterSalutations>(core.DownloadWiring().DownloadedLists());
    p.CallFilterSalutationService =
        std::make_unique<TScopedService<ICallFilterSalutations>>(p.CallFilterSalutations.get());
    p.ContactDisplay = std::make_unique<TConsoleContactDisplay>(core, *p.PresenceRows);
    p.ContactScreen = std::make_unique<TContactScreen>();
    p.ContactLookup =
        std::make_unique<TDownloadedContactLookup>(core.DownloadWiring().DownloadedLists().ContactNumbers);
    p.NumberLookup = std::make_unique<TContactNumberLookup>(*p.ContactLookup, *p.DirectoryDB);
    p.ContactLookupService = std::make_unique<TScopedService<IContactSummaryLookup>>(p.NumberLookup.get());
    Made(QStringLiteral("contact display"));
    p.Voice = std::make_unique<TConsoleVoiceProcessing>([&core] { return core.Agent(); },
                                                        p.CallEvents->Hub().StatusHandling());
    Made(QStringLiteral("voice processing"));
    p.InterfaceLogging = std::make_unique<TSessionInterfaceLogging>(*p.CTI, *p.Presence);
    p.InterfaceLoggingService =
        std::make_unique<TScopedService<IInterfaceLoggingTargets>>(p.InterfaceLogging.get());

    const bool timeThreadExisted = G_TimeThread != nullptr;
    const bool runtimeThreadExisted = GP_RuntimeEventsThread() != nullptr;
    const bool appTimerExisted = G_AppTimer != nullptr;
    const TInitializeResult result = core.Start();
    // The core starts the threads before it makes the agent.
    if (!timeThreadExisted && G_TimeThread) Made(QStringLiteral("time thread"));
    if (!runtimeThreadExisted && GP_RuntimeEventsThread()) Made(QStringLiteral("runtime events thread"));
    if (!appTimerExisted && G_AppTimer) Made(QStringLiteral("application timer"));
    if (result != irStarted) return result;
    Made(QStringLiteral("agent"));
    // The column catalogue exists now: the alternate-numbers defaults the settings could not take yet.
    GP_CatchUpAlternateDefaults();
    // The agent and the time thread exist now: the logging switches reach them. A trace log they start
    // is the session's, stopped with it.
    const bool traceLogRan = G_RuntimeTraceLog.load() != nullptr;
    GP_SetupInterfaceLogging();
    FOwnTraceLog = !traceLogRan && G_RuntimeTraceLog.load() != nullptr;
    Made(QStringLiteral("interface logging"));
    p.ScreenPop =
        std::make_unique<TConsoleScreenPop>(GP_ScreenPopStartSettings(), core.Agent(), lines, FScreenPopHost);
    Made(QStringLiteral("screen-pop server"));
    return irStarted;
}

void TConsoleSession::LoginCompleted() {
    if (!FParts->Started) return;
    TParts::TStarted& p = *FParts->Started;
    p.CTI->InitialisePresence();
    p.Presence->UpdateGlobalPresenceStatus();
    RecordLoginFeatures();
}

void TConsoleSession::RecordLoginFeatures() {
    // The roles' processing may have made them before: each is recorded once it is seen.
    TParts::TStarted& p = *FParts->Started;
    const auto record = [&](bool made, const QString& feature) {
        if (made && !FStarted.contains(feature)) Made(feature);
    };
    record(p.CTI->Link() != nullptr, QStringLiteral("CTI server link"));
    record(p.Presence->StatusUpdateThreadRunning(), QStringLiteral("status update thread"));
}

QStringList TConsoleSession::WatchedNumbers(const QString& ownExtension) const {
    QStringList numbers;
    const auto add = [&](const QString& number) {
        if (!number.isEmpty() && !numbers.contains(number)) numbers << number;
    };
    add(ownExtension.trimmed());
    if (FParts->Started) {
        const THuntDevicesList& hunt = FParts->Started->Lamps->HuntDevices();
        for (int index = 0; index < hunt.GetCount(); ++index)
            if (const TSystemHuntDevice* device = hunt.GetItem(index)) add(device->DN.trimmed());
    }
    return numbers;
}

int32_t TConsoleSession::ShowContactPresence() {
    if (!FParts->Started) return 0;
    TParts::TStarted& p = *FParts->Started;
    // The groups and their drivers are known now.
    p.Presence->UpdateGlobalPresenceStatus();
    RecordLoginFeatures();
    if (!G_ContactList || !p.Presence->HasServer()) return 0;
    FWatchDone |= dwPresenceShown;
    return p.PresenceRows->Show(*G_ContactList);
}

bool TConsoleSession::SubscribeLamps(const QString& ownExtension) {
    if (!FParts->Started) return false;
    TParts::TStarted& p = *FParts->Started;
    TCTIServer* link = p.CTI->Link();
    if (!link || !p.CTI->Host()->OnDemandBLFEnabled() || !link->AllowMonitorDevices(QString(), 0))
        return false;
    FWatchDone |= dwLampsSubscribed;
    // The tags of the subscriptions: the operator's own extension, the hunt devices' references.
    std::vector<TDeviceSubscription> subscriptions;
    const THuntDevicesList& hunt = p.Lamps->HuntDevices();
    for (const QString& number : WatchedNumbers(ownExtension)) {
        TDeviceSubscription subscription;
        subscription.DN = number;
        subscription.Tag = number;
        for (int index = 0; index < hunt.GetCount(); ++index)
            if (const TSystemHuntDevice* device = hunt.GetItem(index);
                device && device->DN.trimmed() == number) {
                subscription.Tag = device->UniqueRef;
                break;
            }
        subscriptions.push_back(subscription);
    }
    if (subscriptions.empty()) return true;
    // The status window shows the first number's phone, the operator's own when there is one.
    p.LampWindow->Show(*p.CTI, subscriptions.front().Tag, subscriptions.front().DN);
    return link->OpenDeviceSubscription(subscriptions) == 0;
}

void TConsoleSession::WatchDirectory(const QString& ownExtension) {
    if (!FParts->Started) return;
    TParts::TStarted& p = *FParts->Started;
    FWatchDone = 0;
    p.Watch = std::make_unique<QTimer>();
    p.Watch->setInterval(100);
    QObject::connect(p.Watch.get(), &QTimer::timeout, [this, ownExtension] {
        TParts::TStarted& parts = *FParts->Started;
        TICDAgent* agent = parts.Core->Agent();
        if (!agent || !agent->LoggedIn()) {
            parts.Watch->stop();
            return;
        }
        if (!(FWatchDone & dwPresenceShown) && parts.Core->LoginDownloadComplete()) ShowContactPresence();
        if (!(FWatchDone & dwLampsSubscribed) && parts.Core->LoginDownloadComplete())
            SubscribeLamps(ownExtension);
        if ((FWatchDone & (dwPresenceShown | dwLampsSubscribed)) == (dwPresenceShown | dwLampsSubscribed))
            parts.Watch->stop();
    });
    p.Watch->start();
}

void TConsoleSession::ConnectCTIServer() {
    if (FParts->Started) FParts->Started->CTI->ConnectCTIServer();
}

void TConsoleSession::LoginEnded() {
    // Ending the threads keeps the main thread's events flowing, and the clear-down they may bring calls
    // here again: that call finds the login ending already.
    if (!FParts->Started || FEndingLogin) return;
    const QScopedValueRollback<bool> ending(FEndingLogin, true);
    TParts::TStarted& p = *FParts->Started;
    // A blind transfer still under way belongs to the login that is gone: left set, it would refuse every
    // dial of the next login.
    G_PerformingBlindXFer = false;
    p.Watch.reset();
    p.DirectoryDB->Stop();
    p.LampWindow->Hide();
    // The status update thread subscribes on the CTI server link: it ends first.
    p.Presence->Stop();
    p.PresenceRows->Hide();
    p.CTI->Free();
}

void TConsoleSession::Stop() {
    if (FStopped || !FParts->Started) return;
    FStopped = true;
    GP_CatchLogContinue("TConsoleSession.Stop", [&] {
        TParts::TStarted& p = *FParts->Started;
        LoginEnded();
        p.ScreenPop.reset();
        if (FFrontEnd.LoginWindow) p.Core->ServerConnections().LoginWindow = nullptr;
        // The agent logs out and its threads end before the lists they fill go.
        p.Core->UnInitialize_App();
        // The directory's saved values ask the agent, through the environment, whether the operator is
        // logged in: their thread ends before the agent and its binding go.
        p.DirectoryDB->EndReusableValues();
        // A logout that completed cleared the lamps down; one that did not (the console ends logged in)
        // leaves them to go here, while the rows and calls they are shown on and the contact screen
        // through which a row lets go of its lamp still exist. Freed after those, a lamp would detach
        // itself from freed rows.
        p.Lamps->Clear();
    });
    FParts->Started.reset();
    if (FOwnTraceLog) GP_StopTraceLog();
    FOwnTraceLog = false;
}

bool TConsoleSession::Started() const {
    return FParts->Started != nullptr;
}
TConsoleCore& TConsoleSession::Core() const {
    return *FParts->Started->Core;
}
TConsoleCore* TConsoleSession::CoreIfMade() const {
    return FParts->Started ? FParts->Started->Core.get() : nullptr;
}
TConsoleCTILink& TConsoleSession::CTI() const {
    return *FParts->Started->CTI;
}
TConsolePresence& TConsoleSession::Presence() const {
    return *FParts->Started->Presence;
}
TTextPresenceWindow& TConsoleSession::PresenceRows() const {
    return *FParts->Started->PresenceRows;
}
TTextLampWindow& TConsoleSession::LampWindow() const {
    return *FParts->Started->LampWindow;
}
TBLFLists& TConsoleSession::Lamps() const {
    return *FParts->Started->Lamps;
}
TDirectoryIndexes& TConsoleSession::Directory() const {
    return *FParts->Started->Directory;
}
TConsoleDirectoryDB& TConsoleSession::DirectoryDB() const {
    return *FParts->Started->DirectoryDB;
}

TDirectoryPreferences& TConsoleSession::DirectoryPreferences() const {
    return FParts->Started->DirectoryPreferences;
}
TSMSComponent& TConsoleSession::SMS() const {
    return *FParts->Started->SMS;
}
TProgramCallEventHub& TConsoleSession::CallEvents() const {
    return *FParts->Started->CallEvents;
}
TConsoleScreenPop* TConsoleSession::ScreenPop() const {
    return FParts->Started ? FParts->Started->ScreenPop.get() : nullptr;
}
