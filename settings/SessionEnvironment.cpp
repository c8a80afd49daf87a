#include "settings/SessionEnvironment.h"

#include <atomic>

namespace {
// Read by worker threads without a lock.
std::atomic<ISessionEnvironment*> GEnvironment{nullptr};
} // namespace

void GP_SetSessionEnvironment(ISessionEnvironment* environment) {
    GEnvironment.store(environment);
}

ISessionEnvironment* GP_GetSessionEnvironment() {
    return GEnvironment.load();
}
