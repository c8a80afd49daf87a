#include "console_session/ConsoleVoiceProcessing.h"

#include "call_handling/CallStatus.h"
#include "call_handling/VoicePrompts.h"
#include "core/LoggingFrontEnd.h"
#include "core/MsgBoxKinds.h"
#include "core/ServiceRegistry.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/VoiceProcessing.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/VoiceLink.h"

#include <utility>

namespace {

// The conference transfer's trailing value, as the window's own conference transfer sends it.
constexpr int32_t kVoiceNoTrailingValue = -1;
constexpr int32_t kVoiceNotSent = -1;

// What the voice processing asks of the session, answered from the session's own objects.
class TVoiceSessionHost final : public IVoiceProcessingHost {
public:
    TVoiceSessionHost(std::function<TICDAgent*()> agent, const TCallStatusHandling& status)
        : FAgent(std::move(agent)), FStatus(status) {}

    bool IsAutoGreetAvailable() override {
        return G_LocalEnvironment && G_LocalEnvironment->IsAutoGreetAvailable();
    }
    // The phrase of the queue the call came from, taken when it rang.
    QString GreetingPhrase(TCustomCallObject* call) override {
        const auto* local = dynamic_cast<TLocalCall*>(call);
        return local ? local->QueuePhrase.trimmed() : QString();
    }
    // The port is asked for on behalf of the queue the call came from.
    QString VoicePortReference(TCustomCallObject* call) override {
        return call ? call->DestinationUnique.trimmed() : QString();
    }
    // The operator's device the call is on, as the CT server names it in every call request.
    QString LineDN(TCustomCallObject* call) override {
        const auto* local = dynamic_cast<TLocalCall*>(call);
        return local && local->Line ? local->Line->DDID.trimmed() : QString();
    }
    TCustomCallObject* CurrentConferenceCall() override {
        const int32_t id = FStatus.ConferenceCallID();
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        return id == -1 || !extension ? nullptr : extension->FindCall(id);
    }
    // The reply to the allocation names the port's directory number first and its direct number second.
    void AllocatedPort(QString& directoryNumber, QString& ddiNumber) override {
        TICDAgent* agent = FAgent();
        directoryNumber = agent ? agent->EventAgentReference() : QString();
        ddiNumber = agent ? agent->EventSDDID() : QString();
    }
    int32_t RequestStaticVoicePort(int32_t& invokeId, const QString& reference) override {
        TICDAgent* agent = FAgent();
        return agent ? agent->RequestStaticVoicePort(invokeId, reference, 1) : kVoiceNotSent;
    }
    int32_t ConferenceTransfer(int32_t& invokeId, const QString& line, TCustomCallObject* call,
                               const QString& portDN, const QString& portDDI) override {
        TICDAgent* agent = FAgent();
        if (!agent || !call) return kVoiceNotSent;
        return agent->ConferenceTransfer(invokeId, line, call->CallID, portDN, portDDI, QString(),
                                         kVoiceNoTrailingValue);
    }
    int32_t ConferenceCall(int32_t& invokeId, const QString& line, TCustomCallObject* call,
                           TCustomCallObject* partner) override {
        TICDAgent* agent = FAgent();
        if (!agent || !call || !partner) return kVoiceNotSent;
        return agent->ConferenceCall(invokeId, line, partner->CallID, call->CallID, 0);
    }
    int32_t PlayPhrase(int32_t& invokeId, const QString& portDN, const QString& phrase) override {
        TICDAgent* agent = FAgent();
        // Delay 0: the port's default delay before it speaks.
        return agent ? agent->PlayPhrase(invokeId, portDN, phrase, 0) : kVoiceNotSent;
    }
    int32_t DeallocateVoicePort(int32_t& invokeId, const QString& portDN) override {
        TICDAgent* agent = FAgent();
        return agent ? agent->DeallocateVoicePort(invokeId, portDN) : kVoiceNotSent;
    }
    void ShowMessage(const QString& text) override { GP_DisplayMsgBox(text, mboOK, mbkPlain, QString()); }

private:
    std::function<TICDAgent*()> FAgent;
    const TCallStatusHandling& FStatus;
};

} // namespace

struct TConsoleVoiceProcessing::TParts {
    TParts(std::function<TICDAgent*()> agent, const TCallStatusHandling& status)
        : Host(std::move(agent), status), Processing(Host), Prompts(&Processing), Link(&Processing),
          Requests(&Processing) {}
    TVoiceSessionHost Host;
    TVoiceProcessing Processing;
    TScopedService<IVoicePrompts> Prompts;
    TScopedService<IVoiceLink> Link;
    TScopedService<ICTServerVoiceRequests> Requests;
};

TConsoleVoiceProcessing::TConsoleVoiceProcessing(std::function<TICDAgent*()> agent,
                                                 const TCallStatusHandling& status)
    : FParts(std::make_unique<TParts>(std::move(agent), status)) {}

TConsoleVoiceProcessing::~TConsoleVoiceProcessing() = default;

TVoiceProcessing& TConsoleVoiceProcessing::Processing() {
    return FParts->Processing;
}
