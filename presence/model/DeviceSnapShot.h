#pragma once
// Snapshots of monitored devices as the busy lamp field keeps them: one call (or message) on a device.
// The session fills them from the CT server's device call snapshot events; the CTI server link makes the
// on-demand kind.

#include "core/Object.h"
#include "presence/model/BLFImages.h"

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

// Device call states.
enum TDeviceCallState : int32_t {
    dcsUnknown = 0,
    dcsOnHook = 1, // the call has ended
    dcsOffHook = 2,
    dcsRingingIn = 3,
    dcsRingingOut = 4,
    dcsConnected = 5,
    dcsHeld = 10,
    dcsFailed = 11,
};

// One call on a monitored device.
class TCallDeviceSnapShot : public TCustomDeviceSnapShot {
public:
    // The call as the device call snapshot record carries it.
    int32_t ElementType = 0;
    QString InstanceReference;
    int32_t Kind = 0; // 1: the call has gone, no details
    std::array<int32_t, 3> Values{};
    std::array<QString, 8> Texts;

    // The call's fields; codes -1 and texts empty while unset.
    QString DN;
    int32_t State = -1;
    int32_t CallType = -1; // 1 inbound, 2 outbound
    int32_t Origin = -1;   // 1 internal, 2 external
    int32_t Cause = -1;    // 3 and 33 busy, 12, 17 conference controller, 38 conference, 42 no media
    QString CLI, CLIName;
    QString OriginalCLI, OriginalCLIName;
    QString DDI, DDIName;
    QString OriginalDDI, OriginalDDIName;
    QString Instigation, InstigationName;

    // The call's fields from the record's: a call of kind 1 is on hook and carries nothing else; any
    // other has state, type and origin in its three values and, in its texts, the original CLI, the CLI,
    // the original DDI and the DDI, each number followed by its name.
    void ReadRecordFields();

    // The state as the lamp field says it and its picture; ridSet tells that the row's device name is
    // known, so that a connected call without media shows as on hook.
    QString GetStateText(bool ridSet) const;
    int32_t GetStateImageIndex(bool ridSet) const;
};

// A call on a device watched through the CTI server link.
class TOnDemandCallDeviceSnapShot : public TCallDeviceSnapShot {
public:
    int32_t Process = 102; // 102 when the event names none
    QString RID;
    QString DriverName;
};
