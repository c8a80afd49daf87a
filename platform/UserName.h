#pragma once
// Stand-in for GetUserNameExA: the logged-on user's name in a given name format.

#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

// Name formats.
constexpr int32_t NameUserPrincipal = 8; // login name@DNS domain

// Error codes, as the system's last error reports them.
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_NONE_MAPPED = 1332;

// 0 with the name, or an error code with an empty name. The user principal name is the login name, "@",
// and the DNS domain: USERDNSDOMAIN of the environment when set, else the host's own; without a domain the
// name is unknown (ERROR_NONE_MAPPED). Other formats are not supported (ERROR_INVALID_PARAMETER).
int32_t GetUserNameExA(int32_t nameFormat, QString& name);

// The host's DNS domain (what follows the first label of its canonical name); empty when it has none.
// Tests replace the lookup; an empty function restores the host's.
QString HostDnsDomain();
void SetHostDnsDomainLookup(std::function<QString()> lookup);

} // namespace platform
