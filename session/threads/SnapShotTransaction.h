#pragma once
// The device snapshots the CT server sends between a snapshot start and end, handed to the runtime
// events thread as one event.

#include "core/Object.h"

#include <memory>
#include <vector>

class TSnapShotTransaction : public TObject {
public:
    // The device snapshot records (TCustomDeviceSnapShot and its kinds), owned, in arrival order.
    std::vector<std::unique_ptr<TObject>> Snapshots;
};
