#pragma once
// The environment's question whether the console is connected to the publisher (adding, amending and
// deleting directory contacts are offered only there), answered from the core's server connections for as
// long as the session runs.

#include "core/ServiceRegistry.h"
#include "session/environment/EnvironmentServices.h"

#include <functional>
#include <utility>

class TPublisherConnection final : public IEnvironmentConnection {
public:
    explicit TPublisherConnection(std::function<bool()> connectedToPublisher)
        : FConnected(std::move(connectedToPublisher)) {}
    bool IsConnectedToPublisher() override { return FConnected && FConnected(); }

private:
    std::function<bool()> FConnected;
    TScopedService<IEnvironmentConnection> FService{this};
};
