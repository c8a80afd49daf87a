#pragma once
// What the session asks of the call handling, answered by the call handling's own procedures. The data
// requests go out as the call data procedures send them, a call's page as the page procedure sends it;
// a park device's parked call as the park procedure marks it; the display and action-state answers keep
// the session's quiet defaults until their procedures are built here.

#include "session/links/CallHandlingLink.h"

class TCallHandlingLink final : public ICallHandlingLink {
public:
    void RefreshToolButtonsForSelection() override {}
    void SetupCallParkType(bool /*oneKey*/) override {}
    // The role's permitted items, into the trace log.
    void LogRolePermissions() override;
    // A park device made or re-read by the download shows the service-queue call parked on it.
    void UpdateParkedCalls(TParkDevice* device) override;
    // The downloaded service devices, looked up by their reference.
    bool IsServiceDevice(const QString& key) override;
    // The session locks a line call's data packets: an item of the device batch.
    void PrepareBatchDataToCall(const QString& label, const QString& data, int32_t packetType,
                                bool add) override;
    void AddDataToCall(TLocalCall* call, int32_t packetType, const QString& label, bool wait,
                       const QString& data) override;
    // A park device of the system list holds a call this operator parked.
    bool AreCallsParkedByMe() override;
    void UpdateHeldCallDisplay(TCustomCallObject* /*call*/, int32_t /*mode*/) override {}
    // The call's page message, to its page-for extension or group, about the call in the service queue.
    void SendPageMessage(TCustomCallObject* call, const QString& serviceQueueRef) override;
};
