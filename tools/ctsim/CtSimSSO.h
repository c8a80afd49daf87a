#pragma once
// The simulated server's single sign-on: the home realm discovery answer from the scenario's realms, and
// the check of a login record that carries a token.

#include <cstdint>

struct TLoginRequestRecord;

namespace ctsim {

class TCtSimServer;
struct TCtSimUser;

// Answers realm discovery requests (679).
void InstallSSOHandlers(TCtSimServer& server);
// 0 when the token login may go on; otherwise the failure reason: the user has no token or another one,
// or the record carries a password beside its token.
uint16_t SSOLoginRefusal(const TCtSimUser& user, const TLoginRequestRecord& login);

} // namespace ctsim
