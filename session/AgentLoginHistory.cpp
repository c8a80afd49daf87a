/*
 * Resets both login records in place by assigning default-constructed attempts.
 */
#include "session/AgentLoginHistory.h"

void TAgentLoginHistory::Clear() {
    *LastLogin = TICDLoginAttempt();
    *LastFailedLogin = TICDLoginAttempt();
}
