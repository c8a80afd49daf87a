#pragma once
// What the session asks of the CTI server link: which resources and devices it may monitor, its
// existence, connection and keep-alive, the driver details, the clock change and the call-forward
// devices. The link registers itself while it exists, from login until the login ends; between logins
// there is none, and the session looks it up (GP_FindService) and takes the "none" form below, which
// answers "no CTI server" and does nothing.

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>

class ICTILink {
public:
    static constexpr const char* ServiceName = "ICTILink";
    class TAbsent;
    virtual ~ICTILink() = default;

    // The CTI server lets the console monitor that resource or device at that level.
    virtual bool CTIAllowMonitorResources(const QString& number, int32_t level) = 0;
    virtual bool CTIAllowMonitorDevices(const QString& number, int32_t level) = 0;
    // A CTI server is configured, and its link is connected.
    virtual bool CTIServerExists() = 0;
    virtual bool CTIServerConnected() = 0;
    // Sends the keep-alive; the result code, and the transaction in transaction.
    virtual int32_t CTIKeepAliveRequest(int32_t& transaction) = 0;
    virtual void CTIRequestDriverDetails() = 0;
    // The clock moved by that many seconds.
    virtual void CTITimeChangeDetected(int32_t seconds) = 0;
    virtual void CTIRefreshCFwdDevices() = 0;
    // The group pickup through the link: the transaction of one under way (0: none), and picking up a call
    // ringing at a device the link watches for the operator's phone; the result code (0: sent).
    virtual uint32_t CTIPickupPending() = 0;
    virtual int32_t CTIGroupPickupCall(const QString& ddid, const QString& dn, const QString& rid,
                                       int32_t callID, const QString& driverName) = 0;
};

class ICTILink::TAbsent final : public ICTILink {
public:
    bool CTIAllowMonitorResources(const QString& /*number*/, int32_t /*level*/) override { return false; }
    bool CTIAllowMonitorDevices(const QString& /*number*/, int32_t /*level*/) override { return false; }
    bool CTIServerExists() override { return false; }
    bool CTIServerConnected() override { return false; }
    // Not sent: the failure result code, the transaction untouched.
    int32_t CTIKeepAliveRequest(int32_t& /*transaction*/) override { return 1; }
    void CTIRequestDriverDetails() override {}
    void CTITimeChangeDetected(int32_t /*seconds*/) override {}
    void CTIRefreshCFwdDevices() override {}
    uint32_t CTIPickupPending() override { return 0; }
    int32_t CTIGroupPickupCall(const QString& /*ddid*/, const QString& /*dn*/, const QString& /*rid*/,
                               int32_t /*callID*/, const QString& /*driverName*/) override {
        return 1;
    }
};
