/*
 * Connects the agent's events to the logon download and its processing, and decides when the
 * operator can be made ready. Each agent event first goes through Bind, which gives the download
 * that agent and makes a record collection for it, and is then passed to the reply handling, the
 * collection or the record changes. Three host objects carry the questions of the download, the
 * collection and the processing back to the session's globals, the server connections and the
 * wiring. The globals are read when a question is asked, so an environment made again is picked
 * up. ClearDown empties the state but keeps the objects for the next login.
 */
#include "session/core/ConsoleCoreDownload.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "presence/model/ServerIPInfo.h"
#include "session/calls/AgentEvents.h"
#include "session/connection/LoginDevices.h"
#include "session/connection/LoginHandling.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/download/LogonDownloadStubs.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/EnvProperties.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

namespace {

const QString kMakeReady = QStringLiteral("GP_MakeAgentReadyAfterLogin");

// The preference records received since login, moved into a holder for the runtime events thread.
std::unique_ptr<TObject> TakeReceivedPreferences() {
    // Null means there is nothing to apply. Otherwise the whole list moves into the holder and the
    // global is dropped, so no record is handed over twice: with three records waiting, the first
    // call returns all three and a second call returns null until new ones arrive.
    if (!G_ReceivedPreferences || G_ReceivedPreferences->empty()) return nullptr;
    auto holder = std::make_unique<THolderList<TICDUserPreferencesDetails>>();
    holder->Items = std::move(*G_ReceivedPreferences);
    G_ReceivedPreferences.reset();
    return holder;
}

// What the record collection hands on: the CT server events' own markers and records, the environment's
// properties, database details, permissions, login history and role, the server connections' server
// details, and the duplicate-device form.
class TCoreConfigurationHost final : public IConfigurationHost {
public:
    explicit TCoreConfigurationHost(TServerConnections& connections) : FConnections(connections) {}

    bool ConfigStartEvent(int32_t invokeId) override { return TCTServerEvents::ConfigStartEvent(invokeId); }
    bool ConfigEndEvent(int32_t invokeId) override { return TCTServerEvents::ConfigEndEvent(invokeId); }
    void MediaPhrasesConfigEvent(TICDAgent* agent) override {
        // The cast gives null when the event object is missing or of another type, and that null
        // is passed on as it is.
        TCTServerEvents::MediaPhrasesConfigEvent(dynamic_cast<const TICDMediaPhrase*>(agent->EventObject()));
    }
    void AgentSkillConfigEvent(TICDAgent* agent) override {
        TCTServerEvents::AgentSkillConfigEvent(
            dynamic_cast<const TICDAgentSkillDetails*>(agent->EventObject()));
    }
    // The targets are gathered again for each record, because their owners may be absent or
    // replaced between two records. A target whose owner is absent is not set here.
    void ProcessEnvProperties(const TEnvironmentProperty& record) override {
        TEnvPropertyTargets targets;
        targets.Environment = G_LocalEnvironment;
        targets.Preferences = G_DBUserPreferences.get();
        if (Qelcfg) targets.DefaultLanguage = Qelcfg->DefaultLanguage;
        if (G_LocalEnvironment) targets.AdministratorMessage = G_LocalEnvironment->AdministratorMessage.get();
        // The presence server's account goes where the presence engine keeps the server's address.
        if (TServerIPInfo* presence = GP_Service<IPresenceLink>().PresenceServerInfo())
            targets.PresenceServer = presence->Credentials.get();
        ::ProcessEnvProperties(record, targets);
    }
    void ProcessDBDetails(const TDatabaseDetails& record) override {
        if (!G_LocalEnvironment) return;
        auto& details = G_LocalEnvironment->SecureDatabaseDetails;
        // Made with the first record and reused after it, so the records of a download add to one
        // object instead of each replacing what the one before filled in.
        if (!details) details = std::make_unique<TSecureDatabaseDetails>();
        EVT_ProcessDBDetails(record, *details, *details->Credentials);
    }
    void SetupPermissions() override {
        if (G_LocalEnvironment) G_LocalEnvironment->SetupPermissions();
    }
    void ProcessServerDetails(const TICDServerDetails& record) override {
        FConnections.ProcessServerDetails(record);
    }
    void ServerDetailsEndEvent() override { FConnections.ServerDetailsEndEvent(); }
    void ProcessDBDetailsEndEvent() override { FConnections.ProcessDBDetailsEndEvent(); }
    // The outcome picks the entry that is overwritten; the other keeps its value, so a failed
    // attempt leaves the last successful login readable. Without an environment the attempt is
    // dropped.
    void SetLoginHistory(bool successful, const TICDLoginAttempt& attempt) override {
        if (!G_LocalEnvironment) return;
        auto& history = G_LocalEnvironment->LoginHistory;
        if (!history) history = std::make_unique<TAgentLoginHistory>();
        *(successful ? history->LastLogin : history->LastFailedLogin) = attempt;
    }
    void AssignRole(const QString& document) override {
        if (G_LocalEnvironment) G_LocalEnvironment->AssignRole(document);
    }
    void ClearMACAddressForm() override { TLoginDevices::ClearForm(); }
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override {
        TLoginDevices::AddDevice(std::move(info));
    }
    int32_t MACAddressCount() override { return TLoginDevices::DeviceCount(); }
    void ShowMACAddressForm() override { TLoginDevices::ShowForm(); }
    void LoginDeviceFailed() override { TLoginDevices::DeviceLoginFailed(); }

private:
    TServerConnections& FConnections;
};

} // namespace

// The console around the logon download: the agent-ready rule of the wiring, the preference store, the
// media phrases request with the wiring's agent, presence and the server connections.
class TConsoleDownloadWiring::TDownloadHost final : public IDownloadHost {
public:
    explicit TDownloadHost(TConsoleDownloadWiring& wiring) : FWiring(wiring) {}

    void MakeAgentReadyAfterLogin() override { FWiring.MakeAgentReadyAfterLogin(); }
    bool PreferencesLoaded() override { return G_DBUserPreferences && G_DBUserPreferences->PrefsLoaded; }
    bool HasUserPreferencesRecord() override { return ::HasUserPreferencesRecord(); }
    std::unique_ptr<TObject> TakeReceivedPreferences() override { return ::TakeReceivedPreferences(); }
    bool IsAutoGreetAvailable() override {
        return G_LocalEnvironment && G_LocalEnvironment->IsAutoGreetAvailable();
    }
    void RequestMediaPhrases() override {
        // The request needs the invoke IDs and the bound agent's client reference. If either is
        // absent nothing is sent, and nothing here tries again later.
        if (!G_InvokeIDs || !FWiring.FBoundAgent) return;
        TCTServerEvents::RequestConfigInfo(G_InvokeIDs->MediaPhrasesDownload, ICDCTR_MEDIAPHRASES,
                                           FWiring.FDownload->Settings().RecordsPerRequest, QString(),
                                           FWiring.FBoundAgent->ClientReference(), QString());
    }
    bool PresenceAllowedAndEnabled() override {
        return GP_Service<IPresenceLink>().PresenceAllowedAndEnabled();
    }
    bool IsFailoverInProgress() override { return FWiring.FCore.ServerConnections().IsFailoverInProgress(); }
    void DownloadDBDetails() override { FWiring.FCore.ServerConnections().DownloadDBDetails(); }

private:
    TConsoleDownloadWiring& FWiring;
};

// The session around the download's processing: the bound agent, the collection's system defaults and
// the environment.
class TConsoleDownloadWiring::TProcessingHost final : public IDownloadProcessingHost {
public:
    explicit TProcessingHost(TConsoleDownloadWiring& wiring) : FWiring(wiring) {}

    QString ClientReference() override {
        TICDAgent* agent = FWiring.FCore.Agent();
        return agent ? agent->ClientReference() : QString();
    }
    const TICDDefaultDetails* DefaultDetails() override {
        // The collection exists only after the first Bind, so until then there are no defaults and
        // the processing gets null.
        return FWiring.FCollection ? FWiring.FCollection->DefaultDetails() : nullptr;
    }
    bool IsPagingAvailable() override {
        return G_LocalEnvironment && G_LocalEnvironment->IsPagingAvailable();
    }
    bool CallParkAvailable() override {
        return G_LocalEnvironment && G_LocalEnvironment->CallParkAvailable();
    }
    // False stands both for no agent and for a failed decryption; without an agent the output text
    // is left untouched.
    bool DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv,
                               QString& plainText) override {
        TICDAgent* agent = FWiring.FCore.Agent();
        return agent && agent->DecryptWithSessionKey(cipherText, iv, plainText);
    }
    void MakeAgentReadyAfterLogin() override { FWiring.MakeAgentReadyAfterLogin(); }
    bool HasRole() override { return G_LocalEnvironment && G_LocalEnvironment->Role; }
    void AssignDefaultRole() override {
        if (G_LocalEnvironment) G_LocalEnvironment->AssignRole(QString());
    }
    bool NativeContacts() override {
        return G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtNative;
    }
    bool LoggedIn() override {
        TICDAgent* agent = FWiring.FCore.Agent();
        return agent && agent->LoggedIn();
    }
    QString AdministratorMessage() override {
        return G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage
                   ? G_LocalEnvironment->AdministratorMessage->GetText()
                   : QString();
    }
    void SetupPermissions() override {
        if (G_LocalEnvironment) G_LocalEnvironment->SetupPermissions();
    }
    bool DeletePermissionGroup(const QString& groupRef, QString& name) override {
        auto* groups = FWiring.FCollection ? FWiring.FCollection->PermissionGroups() : nullptr;
        if (!groups) return false;
        const auto found = groups->find(groupRef);
        if (found == groups->end()) return false;
        // The name is copied out before the erase, which invalidates the iterator it is read
        // through. When the group is not found the caller's name stays as it was.
        name = found->second->Name;
        groups->erase(found);
        return true;
    }
    void DownloadUseDeviceNameSetting() override { FWiring.FDownload->DownloadUseDeviceNameSetting(); }
    void DeleteAgentDetails(const QString& agentRef) override {
        if (FWiring.FCollection) FWiring.FCollection->DeleteAgentDetails(agentRef);
    }

private:
    TConsoleDownloadWiring& FWiring;
};

// The hosts only store the references they are given, so they can be made while the wiring is
// still incomplete. The download starts without an agent and no collection is made yet, since a
// collection needs one; Bind supplies both.
TConsoleDownloadWiring::TConsoleDownloadWiring(TConsoleCore& core)
    : FCore(core), FDownloadHost(std::make_unique<TDownloadHost>(*this)),
      FConfigurationHost(std::make_unique<TCoreConfigurationHost>(core.ServerConnections())),
      FProcessingHost(std::make_unique<TProcessingHost>(*this)),
      FLists(std::make_unique<TDownloadedLists>()) {
    FDownload = std::make_unique<TLogonDownload>(nullptr, FDownloadHost.get(), nullptr,
                                                 TLogonDownloadSettings::FromAllUsers());
    // The retry state is static and outlives any single download object, so whatever an earlier
    // wiring left in it has to be cleared here.
    TLogonDownload::ResetRetryState();
    GP_RegisterLogonDownloadStubHandlers(FDownload.get());
    // The processing replaces the stand-ins of its kinds.
    FProcessing = std::make_unique<TDownloadProcessing>(FProcessingHost.get(), *FLists);
    FRecordChanges = std::make_unique<TRecordChangeEvents>(*FProcessing);
}

TConsoleDownloadWiring::~TConsoleDownloadWiring() {
    // Users go before what they refer to: the record changes hold the processing, and the
    // collection further down holds the download, so the download is freed last. The hosts and the
    // lists are members declared earlier or left untouched here, and outlive them all.
    FRecordChanges.reset();
    FProcessing.reset();
    // The stand-ins stay registered, pointing at nothing of this object.
    GP_RegisterLogonDownloadStubHandlers(nullptr);
    FCollection.reset();
    FDownload.reset();
}

void TConsoleDownloadWiring::Bind(TICDAgent* agent) {
    // Cheap to repeat, as every event calls it. The collection is tested too, because it is still
    // null on the first call. For another agent the download is switched over first, then a new
    // collection replaces the old one, along with anything the old one had gathered.
    if (agent == FBoundAgent && FCollection) return;
    FBoundAgent = agent;
    FDownload->SetAgent(agent);
    // The collection keeps its agent: a new agent gets a new collection.
    FCollection = std::make_unique<TConfigurationCollection>(agent, *FDownload, FConfigurationHost.get());
}

void TConsoleDownloadWiring::ConfirmationEvent(TICDAgent& agent) {
    // Binding comes first so that whatever the reply handling starts in the download already uses
    // the agent that sent the event.
    Bind(&agent);
    EVT_Process_Confirmation(agent);
}

void TConsoleDownloadWiring::FailureEvent(TICDAgent& agent) {
    Bind(&agent);
    EVT_Process_Failure(agent);
}

void TConsoleDownloadWiring::ConfigurationStartEvent(TICDAgent& agent) {
    Bind(&agent);
    FCollection->ProcessConfigurationStart(&agent);
}

void TConsoleDownloadWiring::ConfigurationEndEvent(TICDAgent& agent) {
    Bind(&agent);
    FCollection->ProcessConfigurationEnd(&agent);
}

void TConsoleDownloadWiring::ConfigurationRecordEvent(TICDAgent& agent) {
    Bind(&agent);
    FCollection->ProcessConfiguration(&agent);
}

void TConsoleDownloadWiring::RecordChangeEvent(TICDAgent& agent) {
    Bind(&agent);
    FRecordChanges->ProcessEvent(agent, FCore.ServerConnections().GetConnectedServerPKID());
}

void TConsoleDownloadWiring::StartDownload() {
    GP_CatchLogContinue("TConsoleCore.StartDownload", [&] {
        TICDAgent* agent = FCore.Agent();
        if (!agent) return;
        Bind(agent);
        // The settings are read again at each start, so a change to the all-users values counts
        // from the next login without the wiring being made again. The chain is reset before the
        // two requests, so that they do not continue a chain left from an earlier login.
        FDownload->Settings() = TLogonDownloadSettings::FromAllUsers();
        FDownload->ResetChain();
        FDownload->DownloadContactType();
        FDownload->DownloadAuthenticationData();
    });
}

void TConsoleDownloadWiring::DownloadPresenceDetails() {
    // Without a core agent the call still goes on to the download, which then keeps the agent it
    // was last bound to, if there was one.
    if (TICDAgent* agent = FCore.Agent()) Bind(agent);
    FDownload->DownloadPresenceDetails();
}

void TConsoleDownloadWiring::RemovePresenceDefinitions() {
    // The presence check sits inside the deferred step, not before it: the source may come back on
    // while a holder is still being applied, and the answer that counts is the one at the time of
    // the removal.
    FProcessing->WhenIdle([this] {
        GP_CatchLogContinue("GP_RemovePresenceObjects", [&] {
            // Back on: the definitions kept are those the new download refreshes.
            if (GP_Service<IPresenceLink>().PresenceAllowedAndEnabled()) return;
            TDisplayOrderList& definitions = FLists->PresenceStatuses;
            // The index is emptied before the list, so that it does not refer to definitions that
            // are being freed.
            definitions.IntIndex().Clear();
            definitions.Clear();
        });
    });
}

bool TConsoleDownloadWiring::LoginDownloadComplete() {
    const TBatchProcessing* batches = G_BatchProcessing;
    // All four batches must be processed: with three done and the hunt devices still open the
    // answer is false. It is also false when there is no batch object at all.
    return batches && batches->FilterItemsBatch()->IsProcessed() &&
           batches->DirGroupAllocationsBatch()->IsProcessed() && batches->HuntDevicesBatch()->IsProcessed() &&
           batches->ResourceGroupsBatch()->IsProcessed();
}

// Both the download and the processing call this through their hosts, so it must bear being called
// early and repeatedly. A call that comes too soon returns with LoginAutoSetReady still set, which
// lets a later call succeed.
void TConsoleDownloadWiring::MakeAgentReadyAfterLogin() {
    GP_CatchLogContinue("GP_MakeAgentReadyAfterLogin", [&] {
        TICDAgent* agent = FCore.Agent();
        TLocalEnvironment* env = G_LocalEnvironment;
        if (!agent || !env || !G_InvokeIDs || !env->LoginAutoSetReady || !agent->LoggedIn() ||
            env->IsAvailable())
            return;
        // A non-zero value is the invoke ID of a ready request still under way; a second request
        // would overwrite it and its reply could no longer be matched.
        if (G_InvokeIDs->AgentReady != 0) {
            GP_SessionTrace(kMakeReady, QStringLiteral("Cannot go available - already performing request."));
            return;
        }
        if (!LoginDownloadComplete()) {
            GP_SessionTrace(kMakeReady,
                            QStringLiteral("Cannot go available - still downloading vital information."));
            return;
        }
        int32_t invokeId = 0;
        const int32_t result = agent->ICDAgentReady(invokeId);
        // On success the ID is kept, for example 57, and blocks another request while it stays
        // there; on failure 0 is stored. The login's wish is cleared in both cases, so a refused
        // request is not repeated for this login.
        G_InvokeIDs->AgentReady = result == ICDRC_SUCCESS ? invokeId : 0;
        env->LoginAutoSetReady = false;
        GP_SessionTrace(kMakeReady, QStringLiteral("ICDAgentReady - ") + GP_GetReturnCode(result));
    });
}

void TConsoleDownloadWiring::ClearDown() {
    GP_CatchLogContinue("TConsoleCore.ClearDownDownload", [&] {
        // A download start still queued is removed before anything is emptied, otherwise it could
        // run afterwards and fill the state again for a login that has ended. The shared pointer
        // keeps the thread object alive during the call.
        if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
            thread->DeleteStartLogonDownloadItem();
        if (G_BatchProcessing) G_BatchProcessing->ResetAll();
        // The collection is emptied but not freed, and the bound agent stays, so the same agent's
        // next event finds it ready for use.
        if (FCollection) FCollection->ClearDown();
        FProcessing->ClearLists();
        G_ContactSourceReady = false;
        FDownload->ResetChain();
        TLogonDownload::ResetRetryState();
    });
}
