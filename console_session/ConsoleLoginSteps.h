#pragma once
// The login's own steps that reach beyond the session (the operator's layouts and call history, the
// page locations, the counters of the download and the park list shown) and the preferences a server
// switch reads: registered with the session for both front ends.

#include "session/connection/ConnectionServices.h"

#include <functional>

class TConsoleCore;

class TConsoleLoginSteps final : public ILoginSteps, public IFailoverPreferences {
public:
    explicit TConsoleLoginSteps(TConsoleCore& core);
    ~TConsoleLoginSteps() override;
    TConsoleLoginSteps(const TConsoleLoginSteps&) = delete;
    TConsoleLoginSteps& operator=(const TConsoleLoginSteps&) = delete;

    // ILoginSteps
    void PrepareLayoutsAndHistory() override;
    void AddNonePageLocation() override;
    void ResetLoginCounters() override;
    QString RoleName(const QString& rolePkid) override;
    void LoginContinued() override;

    // Called by LoginContinued (unassigned: nothing).
    std::function<void()> OnLoginContinued;

    // IFailoverPreferences
    bool AfterParkShowAllParkDevices() override;
    bool PromptToSwitchServers() override;

private:
    TConsoleCore& FCore;
};
