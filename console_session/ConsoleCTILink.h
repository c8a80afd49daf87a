#pragma once
// The CTI server link of the headless console, as the main window keeps it: made after login when the CT
// server has named a CTI server (and no failover is under way), connected on the main thread, freed at
// logout. Its host answers from the session's environment and the settings.

#include "call_handling/InterfaceLogging.h"
#include "cti/CTIServer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class TConsoleCore;

// What the link asks of the session. The server, the operator's extension and the all-users settings are
// taken when the link is made (they hold for the login the link lives for) and never change after, so any
// thread may read them. The account is read as it stands when the link registers, on the main thread: the
// logon download delivers it after the link was made. The preference that lets the link register is read
// live on the main thread, where the preference store changes it.
class TConsoleCTIHost final : public ICTIServerHost {
public:
    // On the main thread, after login.
    explicit TConsoleCTIHost(QString operatorExtension);

    QString CTIServerHost() override { return FHost; }
    int32_t CTIServerPort() override { return FPort; }
    QString CTIUserName() override;
    ISecureStringPtr CTIPassword() override;
    bool OnDemandBLFEnabled() override;
    bool DeviceNotifyEvents() override { return FDeviceNotify; }
    bool ResourceNotifyEvents() override { return FResourceNotify; }
    int32_t RetryConnectionDelayMs() override { return FRetryDelayMs; }
    QString OperatorExtension() override { return FExtension; }
    void AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) override;
    void KeepAliveAnswered() override;
    void SetPickupConfirmed(bool confirmed) override;
    void FeatureRequestFailed() override;

    // Keep-alive answers so far.
    int32_t KeepAlivesAnswered() const { return FKeepAlives.load(); }

private:
    const QString FHost;
    const int32_t FPort;
    const bool FDeviceNotify;
    const bool FResourceNotify;
    const int32_t FRetryDelayMs;
    const QString FExtension;
    const bool FOnDemandAtStart;
    std::atomic<int32_t> FKeepAlives{0};
};

// The CTI server link while there is one (after login), as the console's lamp helpers ask for it.
class IConsoleCTILinkSource {
public:
    virtual ~IConsoleCTILinkSource() = default;
    virtual TCTIServer* Link() const = 0;
};

class TConsoleCTILink final : public IConsoleCTILinkSource {
public:
    // The core, asked for when the link is made (nullptr before the session has made it).
    explicit TConsoleCTILink(std::function<TConsoleCore*()> core) : FCore(std::move(core)) {}
    ~TConsoleCTILink() override { Free(); }
    TConsoleCTILink(const TConsoleCTILink&) = delete;
    TConsoleCTILink& operator=(const TConsoleCTILink&) = delete;

    // After login: makes the link when the agent is logged in, no failover is under way, there is none
    // yet and the CT server named a CTI server host, and asks the main window to connect it. Safe to call
    // again: it makes only what is missing.
    void InitialisePresence();
    // The trace-logging routes, applied to the link when there is one.
    void ApplyLogging(const TInterfaceLogging& routes);
    // The main window's connect message: connects the link, when there is one.
    void ConnectCTIServer();
    // At logout or when the connection is lost.
    void Free();
    // The download delivered the CTI server's account: the link, when there is one, registers with it.
    void AccountDelivered();

    TCTIServer* Link() const override { return FLink.get(); }
    TConsoleCTIHost* Host() const { return FHost.get(); }

private:
    std::function<TConsoleCore*()> FCore;
    // The host outlives the link that refers to it.
    std::unique_ptr<TConsoleCTIHost> FHost;
    std::unique_ptr<TCTIServer> FLink;
};
