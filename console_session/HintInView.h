#pragma once
// The presence hint a front end shows over a directory row: the status update thread keeps the shown
// contact's presence asked for, and the instant-messaging driver looks that contact up. Registered by the
// front end that shows such a hint, for its lifetime.

#include "core/ServiceRegistry.h"

#include <QString>

class IHintInView {
public:
    static constexpr const char* ServiceName = "IHintInView";
    virtual ~IHintInView() = default;
    // Any thread: the key of the contact the open hint shows; empty while no hint is shown.
    virtual QString HintContactKey() const = 0;
};
