/*
 * Empties both records in place, so pointers to them stay valid.
 */
#include "session/environment/AgentLoginHistory.h"

void TAgentLoginHistory::Clear() {
    *LastLogin = TICDLoginAttempt();
    *LastFailedLogin = TICDLoginAttempt();
}
