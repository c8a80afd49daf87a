#pragma once
// The greeting prompts played into calls for a role that greets callers. The call status handling tells
// the voice processing where each call stands; the voice processing decides whether and when to play.
// Called on the main thread under the call lock.

class TCustomCallObject;

class IVoicePrompts {
public:
    static constexpr const char* ServiceName = "IVoicePrompts";
    class TAbsent;
    virtual ~IVoicePrompts() = default;
    // An inbound call alerts: it may become the call whose greeting is played.
    virtual void StartTrackingDecisionMaker(TCustomCallObject* call) = 0;
    // A call connected: a greeting waiting for it is played now.
    virtual void PlayPhraseDecisionMaker(TCustomCallObject* call) = 0;
    // A call is ending: it is no longer tracked, and a voice port it held is given up.
    virtual void StopTrackingDecisionMaker(TCustomCallObject* call) = 0;
};

// No voice processing: no greetings are played.
class IVoicePrompts::TAbsent final : public IVoicePrompts {
public:
    void StartTrackingDecisionMaker(TCustomCallObject* /*call*/) override {}
    void PlayPhraseDecisionMaker(TCustomCallObject* /*call*/) override {}
    void StopTrackingDecisionMaker(TCustomCallObject* /*call*/) override {}
};
