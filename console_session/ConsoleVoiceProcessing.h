#pragma once
// The greeting played to queue callers through a voice port, bound to the session: the voice processing
// gets the calls' phrases and lines, the session's conference call and the CT server's agent from here,
// and is registered for the call events, the voice server's status and the answers to its requests for
// as long as the session runs.

#include <functional>
#include <memory>

class TCallStatusHandling;
class TICDAgent;
class TVoiceProcessing;

class TConsoleVoiceProcessing {
public:
    // agent: the CT server's agent now (none before the login); status: the call status handling, which
    // knows the extension's conference call.
    TConsoleVoiceProcessing(std::function<TICDAgent*()> agent, const TCallStatusHandling& status);
    ~TConsoleVoiceProcessing();
    TConsoleVoiceProcessing(const TConsoleVoiceProcessing&) = delete;
    TConsoleVoiceProcessing& operator=(const TConsoleVoiceProcessing&) = delete;

    TVoiceProcessing& Processing();

private:
    struct TParts;
    std::unique_ptr<TParts> FParts;
};
