#pragma once
// One CT driver of the CTI server: its number, what it lets the console monitor, and the state of its
// CTLink and DRM services, which decide whether it can be used. The fields are atomic: the status update
// thread asks a driver's abilities while the main thread files the server's answers.

#include "cti/OnDemandBLF.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// A service's status word ("Active", "Initialize", ... any case) as a code; 0 for any other word.
enum TServiceStatusCode : uint8_t {
    sscUnknown = 0,
    sscActive = 1,
    sscInitialize = 2,
    sscShutdown = 3,
    sscStopped = 4,
    sscStandby = 5,
    sscSuspended = 6,
    sscUnavailable = 7,
};
TServiceStatusCode ServiceStatusCodeOf(const QString& statusText);

// A status text and its code; the code is worked out again only when the text changes.
class TCustomServiceStatus {
public:
    // True when the code changed.
    bool SetStatus(const QString& statusText);
    TServiceStatusCode Code() const { return FCode.load(); }
    QString StatusText() const { return FStatusText; }
    QString ServiceName;

private:
    QString FStatusText;
    std::atomic<TServiceStatusCode> FCode{sscUnknown};
};

// The levels at which a driver lets resources or devices be monitored.
enum TMonitorLevel : uint8_t { mlControl, mlMonitor, mlStatus };

class TCTDriverInfo {
public:
    explicit TCTDriverInfo(QString name) : FName(std::move(name)) {}

    const QString& Name() const { return FName; }
    // Set by the driver details answer on the main thread; read there.
    QString Number;

    std::array<std::atomic<bool>, 3> ResourceMonitoring{};
    std::array<std::atomic<bool>, 3> DeviceMonitoring{};
    TCustomServiceStatus CTLink;
    TCustomServiceStatus DRM;

    // Both services active (the link's session must be active too for the driver to be usable).
    bool ServicesActive() const { return CTLink.Code() == sscActive && DRM.Code() == sscActive; }

    // What the driver's subscriptions show for a number (under the link's lock): the object filed under
    // the tag, or for a stand-in grouping devices, its device of that DDID or else the first of that DN;
    // never the stand-in itself. nullptr when none.
    TCustomBLFResource* FindSubscription(const QString& tag, const QString& ddid, const QString& dn) const;
    // Follows the CTLink and DRM services: the unknown-number placeholder exists while one of them has
    // become active and none has left "Active" since.
    void ServiceChanged(TServiceStatusCode code);
    TOnDemandUnknownBLFResource* UnknownPlaceholder() const { return FUnknown.get(); }
    // Frees the subscriptions and the placeholder (main thread, under the link's lock).
    void ClearSubscriptionList();

    TSubscriptionsList Subscriptions;

private:
    const QString FName;
    std::unique_ptr<TOnDemandUnknownBLFResource> FUnknown;
};
