#pragma once
// Puts a test's own logon download start in front of the registered download service (the console
// core's): StartDownload runs the test's function, the other requests reach the service that was
// registered before. Made after the core and gone no later than the core's test: when it goes it only
// withdraws itself, so that a core already gone is never registered again.

#include "core/ServiceRegistry.h"
#include "session/connection/ConnectionServices.h"

#include <functional>
#include <utility>

namespace sessiontest {

class StartDownloadOverride final : public IConnectionDownload {
public:
    explicit StartDownloadOverride(std::function<void()> startDownload)
        : FStartDownload(std::move(startDownload)), FInner(GP_Service<IConnectionDownload>()) {
        GP_RegisterService<IConnectionDownload>(this);
    }
    ~StartDownloadOverride() override { GP_UnregisterService<IConnectionDownload>(this); }
    StartDownloadOverride(const StartDownloadOverride&) = delete;
    StartDownloadOverride& operator=(const StartDownloadOverride&) = delete;

    void StartDownload() override {
        if (FStartDownload) FStartDownload();
    }
    void DownloadPresenceDetails() override { FInner.DownloadPresenceDetails(); }
    void MakeAgentReadyAfterLogin() override { FInner.MakeAgentReadyAfterLogin(); }
    void ResetBatchProcessing() override { FInner.ResetBatchProcessing(); }

private:
    std::function<void()> FStartDownload;
    IConnectionDownload& FInner;
};

} // namespace sessiontest
