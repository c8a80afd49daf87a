#pragma once
// What the session asks of the call handling: the tool buttons and park type of the selection, the data
// packets a call carries, the park devices' parked calls and the held calls' rows. Optional: until the
// call handling registers itself, the absent form below answers "none" and does nothing.

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>

class TCustomCallObject;
class TLocalCall;
class TParkDevice;

class ICallHandlingLink {
public:
    static constexpr const char* ServiceName = "ICallHandlingLink";
    class TAbsent;
    virtual ~ICallHandlingLink() = default;

    // The selected display object's tool button states, set up again.
    virtual void RefreshToolButtonsForSelection() = 0;
    // The park actions for one-key personal call park or the usual two steps.
    virtual void SetupCallParkType(bool oneKey) = 0;
    // Writes the role's permissions to the log.
    virtual void LogRolePermissions() = 0;
    // Passes the service-queue calls parked on the device to its update (under the service queue lock).
    virtual void UpdateParkedCalls(TParkDevice* device) = 0;
    // The number is a key of the service device list.
    virtual bool IsServiceDevice(const QString& key) = 0;
    // Adds a data packet to the batch the next call request carries.
    virtual void PrepareBatchDataToCall(const QString& label, const QString& data, int32_t packetType,
                                        bool add) = 0;
    // Attaches a data packet to the call, waiting for the answer when wait is set.
    virtual void AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                               const QString& data) = 0;
    // Some call is parked by this operator.
    virtual bool AreCallsParkedByMe() = 0;
    // The call's calls-in-progress row: 0 adds, 1 removes, 2 refreshes it.
    virtual void UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) = 0;
    // Sends the call's page message to the service queue.
    virtual void SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) = 0;
};

class ICallHandlingLink::TAbsent final : public ICallHandlingLink {
public:
    void RefreshToolButtonsForSelection() override {}
    void SetupCallParkType(bool /*oneKey*/) override {}
    void LogRolePermissions() override {}
    void UpdateParkedCalls(TParkDevice* /*device*/) override {}
    bool IsServiceDevice(const QString& /*key*/) override { return false; }
    void PrepareBatchDataToCall(const QString& /*label*/, const QString& /*data*/, int32_t /*packetType*/,
                                bool /*add*/) override {}
    void AddDataToCall(TLocalCall* /*call*/, int32_t /*packetType*/, const QString& /*label*/, bool /*wait*/,
                       const QString& /*data*/) override {}
    bool AreCallsParkedByMe() override { return false; }
    void UpdateHeldCallDisplay(TCustomCallObject* /*call*/, int32_t /*mode*/) override {}
    void SendPageMessage(TCustomCallObject* /*call*/, const QString& /*serviceQueueRef*/) override {}
};
