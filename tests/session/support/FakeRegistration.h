#pragma once

#include "core/ServiceRegistry.h"

#include <memory>

namespace sessiontest {

// The registration of a fake's service for the fake's lifetime (or until Unregister); the service
// registered before comes back afterwards.
template <class I> class FakeRegistration {
public:
    void Register(I* service) {
        FScope.reset();
        FScope = std::make_unique<TScopedService<I>>(service);
    }
    void Unregister() { FScope.reset(); }

private:
    std::unique_ptr<TScopedService<I>> FScope;
};

} // namespace sessiontest
