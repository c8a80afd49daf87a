/*
 * Builds a login@domain name from the effective user of the process and a DNS domain.
 * GetUserNameExA takes the domain from the environment first, then from HostDnsDomain, which calls
 * the lookup set by SetHostDnsDomainLookup or, with none set, asks the system resolver.
 */
#include "platform/UserName.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

std::mutex LookupLock;
std::function<QString()>& Lookup() {
    static std::function<QString()> lookup;
    return lookup;
}

QString SystemDnsDomain() {
    char host[256] = {};
    // One byte less than the buffer leaves a closing zero even when the name is cut.
    if (gethostname(host, sizeof host - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* info = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &info) != 0 || !info) return {};
    const QString canonical = info->ai_canonname ? QString::fromLocal8Bit(info->ai_canonname) : QString();
    freeaddrinfo(info);
    // "pc1.lab.test" gives "lab.test"; a name without a dot gives no domain.
    const qsizetype dot = canonical.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : canonical.mid(dot + 1);
}

QString LoginName() {
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

QString HostDnsDomain() {
    std::function<QString()> lookup;
    {
        std::lock_guard<std::mutex> lock(LookupLock);
        lookup = Lookup();
    }
    // Runs on a copy after the lock is released, so a lookup may itself call
    // SetHostDnsDomainLookup without deadlock.
    return lookup ? lookup() : SystemDnsDomain();
}

void SetHostDnsDomainLookup(std::function<QString()> lookup) {
    std::lock_guard<std::mutex> lock(LookupLock);
    Lookup() = std::move(lookup);
}

int32_t GetUserNameExA(int32_t nameFormat, QString& name) {
    name.clear();
    if (nameFormat != NameUserPrincipal) return ERROR_INVALID_PARAMETER;
    QString domain = qEnvironmentVariable("USERDNSDOMAIN");
    if (domain.isEmpty()) domain = HostDnsDomain();
    const QString login = LoginName();
    if (domain.isEmpty() || login.isEmpty()) return ERROR_NONE_MAPPED;
    name = login + QLatin1Char('@') + domain;
    return 0;
}

} // namespace platform
