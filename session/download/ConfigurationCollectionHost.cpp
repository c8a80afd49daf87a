#include "session/download/ConfigurationCollection.h"

// The collection's construction with its host, and the former hooks adapted onto that host.

#include <functional>
#include <utility>

// The former hooks as the host: an unassigned hook is skipped, answers false or counts no devices.
class TConfigurationCollection::THooksAdapter final : public IConfigurationHost {
public:
    explicit THooksAdapter(TConfigurationHooks hooks) : Hooks(std::move(hooks)) {}

    bool ConfigStartEvent(int32_t id) override {
        return Hooks.ConfigStartEvent && Hooks.ConfigStartEvent(id);
    }
    bool ConfigEndEvent(int32_t id) override { return Hooks.ConfigEndEvent && Hooks.ConfigEndEvent(id); }
    void MediaPhrasesConfigEvent(TICDAgent* agent) override { Run(Hooks.MediaPhrasesConfigEvent, agent); }
    void AgentSkillConfigEvent(TICDAgent* agent) override { Run(Hooks.AgentSkillConfigEvent, agent); }
    void ProcessEnvProperties(const TEnvironmentProperty& r) override { Run(Hooks.ProcessEnvProperties, r); }
    void ProcessDBDetails(const TDatabaseDetails& r) override { Run(Hooks.ProcessDBDetails, r); }
    void SetupPermissions() override { Run(Hooks.SetupPermissions); }
    void ProcessServerDetails(const TICDServerDetails& r) override { Run(Hooks.ProcessServerDetails, r); }
    void ServerDetailsEndEvent() override { Run(Hooks.ServerDetailsEndEvent); }
    void ProcessDBDetailsEndEvent() override { Run(Hooks.ProcessDBDetailsEndEvent); }
    void SetLoginHistory(bool successful, const TICDLoginAttempt& r) override {
        Run(Hooks.SetLoginHistory, successful, r);
    }
    void AssignRole(const QString& document) override { Run(Hooks.AssignRole, document); }
    void ClearMACAddressForm() override { Run(Hooks.ClearMACAddressForm); }
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override {
        Run(Hooks.AddMACAddressDetails, std::move(info));
    }
    int32_t MACAddressCount() override { return Hooks.MACAddressCount ? Hooks.MACAddressCount() : 0; }
    void ShowMACAddressForm() override { Run(Hooks.ShowMACAddressForm); }
    void LoginDeviceFailed() override { Run(Hooks.LoginDeviceFailed); }

    TConfigurationHooks Hooks;

private:
    template <class F, class... A> static void Run(const std::function<F>& hook, A&&... args) {
        if (hook) hook(std::forward<A>(args)...);
    }
};

TConfigurationCollection::TConfigurationCollection(TICDAgent* agent, TLogonDownload& download,
                                                   IConfigurationHost* host)
    : FAgent(agent), FDownload(download) {
    static IConfigurationHost::TAbsent absent;
    FHost = host ? host : &absent;
}

TConfigurationCollection::TConfigurationCollection(TICDAgent* agent, TLogonDownload& download,
                                                   TConfigurationHooks hooks)
    : FAgent(agent), FDownload(download), FAdapter(std::make_unique<THooksAdapter>(std::move(hooks))),
      FHost(FAdapter.get()) {}

void TConfigurationCollection::DeleteAgentDetails(const QString& agentRef) {
    if (FAdapter && FAdapter->Hooks.DeleteAgentDetails) FAdapter->Hooks.DeleteAgentDetails(agentRef);
}

TConfigurationCollection::~TConfigurationCollection() = default;
