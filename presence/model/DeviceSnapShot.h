#pragma once
// Snapshots of monitored devices as the busy lamp field keeps them: one call (or message) on a device.
// The session fills them from the CT server's device call snapshot events.

#include "core/Object.h"

#include <QString>

#include <array>
#include <cstdint>

class TCustomDeviceSnapShot : public TObject {
public:
    QString DDID;
    QString DeviceText;
    // The call the snapshot belongs to; 0 or negative for none.
    int32_t CallID = 0;
};

// One call on a monitored device: every field of the call device snapshot record.
class TCallDeviceSnapShot : public TCustomDeviceSnapShot {
public:
    int32_t ElementType = 0;
    QString InstanceReference;
    int32_t Kind = 0; // 1: the call has gone, no details
    std::array<int32_t, 3> Values{};
    std::array<QString, 8> Texts;
};
