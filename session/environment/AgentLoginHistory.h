#pragma once
// The operator's last successful and last failed login as the CT server reports them ("LOGON" and "LOGFA"
// login-attempt records); emptied at clear-down.

#include "ct_client/ServerRecords.h"

#include <memory>

class TAgentLoginHistory {
public:
    TAgentLoginHistory() = default;
    TAgentLoginHistory(const TAgentLoginHistory&) = delete;
    TAgentLoginHistory& operator=(const TAgentLoginHistory&) = delete;

    // Every text of both records empty, their time and count 0.
    void Clear();

    const std::unique_ptr<TICDLoginAttempt> LastLogin = std::make_unique<TICDLoginAttempt>();
    const std::unique_ptr<TICDLoginAttempt> LastFailedLogin = std::make_unique<TICDLoginAttempt>();
};
