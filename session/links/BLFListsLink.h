#pragma once
// The busy lamp field's device lists, which the agent events update from device state changes. The
// presence side's lists register themselves while they live; until then the absent form answers that
// there are none, and the agent events skip the lamps.

#include "core/ServiceRegistry.h"

class IStaticBLFDeviceList;
class THuntDevicesList;

class IBLFListsLink {
public:
    static constexpr const char* ServiceName = "IBLFListsLink";
    class TAbsent;
    virtual ~IBLFListsLink() = default;

    // The static busy lamp field list and the hunt devices; nullptr without them.
    virtual IStaticBLFDeviceList* StaticBLFList() = 0;
    virtual THuntDevicesList* HuntDeviceList() = 0;
};

class IBLFListsLink::TAbsent final : public IBLFListsLink {
public:
    IStaticBLFDeviceList* StaticBLFList() override { return nullptr; }
    THuntDevicesList* HuntDeviceList() override { return nullptr; }
};
