#pragma once
// One forward destination of a monitored extension (always, no answer or busy). A change of its
// destination or name is reported to the owning resource.

#include "core/Object.h"

#include <QString>

#include <functional>

class TForwardDevice : public TObject {
public:
    std::function<void(TForwardDevice* device)> OnChange;

    const QString& Destination() const { return FDestination; }
    const QString& DestinationName() const { return FDestinationName; }
    void SetDestination(const QString& text);
    void SetDestinationName(const QString& text);
    bool IsVoiceMail = false;

private:
    QString FDestination;
    QString FDestinationName;
};
