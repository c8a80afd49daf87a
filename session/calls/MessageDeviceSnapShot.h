#pragma once
// One message on a monitored device, as the status window lists it: filled from a message of a device
// call snapshot and kept by the busy lamp field resource of the device, keyed by its text.

#include "presence/model/DeviceSnapShot.h"

#include <QString>

#include <cstdint>

class TMessageDeviceSnapShot : public TCustomDeviceSnapShot {
public:
    // The call the message belongs to (the base's call id); 0 or negative for none.
    int32_t MessageCallID() const { return CallID; }
    void SetMessageCallID(int32_t value) { CallID = value; }

    // The call with MessageCallID is among the service-queue calls; set by the resource keeping it.
    bool InServiceQueue = false;
    // The message kind; 1 makes the resource drop the message.
    int32_t MessageState = 0;
    QString MessageText;
    int32_t OrderValue = 0;
    bool OrderFlag = false;
    QString Text1;
    QString Text2;

    // The status window's Reclaim: a live message that has no call, or whose call waits in the service
    // queue.
    bool CanReclaim() const;
    // The order value as two hex digits (more when it needs them), then "00" with the flag, else "01".
    void GetSortKey(QString& key) const;
};
