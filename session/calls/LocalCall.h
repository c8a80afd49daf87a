#pragma once
// A call on one of the lines of the operator's own phone. Changes of its status, cause and type mark its
// line changed and repaint it.

#include "session/calls/CustomCallObject.h"

class TLocalCall : public TCustomCallObject {
public:
    TLocalCall();

    void SetCallCause(int32_t value) override;
    void SetCallStatus(int32_t value) override;
    void SetCallType(int32_t value) override;
    using TCustomCallObject::Update;
    // The base update; an alerting ICD call also takes its queue's phrase (internal or external).
    void Update(const TAgentCallRecord& call) override;

    // Locks the call's data packets for this operator: queued for the next batch with Batch, else
    // attached at once.
    void LockDataPackets(bool batch);
    // Deletes the lock packet on the server; unlocked whatever the result.
    void UnlockDataPackets();

    TLocalDeviceLine* Line = nullptr; // not owned; set when the extension files the call
    QString QueuePhrase;

private:
    void LineChanged();
};
