#pragma once
// What the agent asks of the operator's permission model: whether an instance of an element (a queue, a
// resource, a user) may be read or written, and record changes that may concern the model.

#include "core/Object.h"

#include <QString>

#include <cstdint>

class IPermissions : public TObject {
public:
    // Read and Write on one instance of an element ("QUE", "RES", "USR").
    virtual void GetCommunityInstancePermissions(const QString& elementRef, const QString& instanceRef,
                                                 bool& read, bool& write) const = 0;
    // A record change: its configuration event type, data state and unique, secondary and ternary references.
    virtual void ProcessPermissionsChangeEvent(int32_t eventType, int32_t dataState, const QString& u,
                                               const QString& s, const QString& t) = 0;
};
