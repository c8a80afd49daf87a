#pragma once
// The CTI server link's own worker: about once a second it walks the drivers' subscriptions and closes
// the ones nobody looks at any more (TCTIServer::AutoCloseUnusedSubscriptions). It also carries the
// link's clock-change events: while one is queued, no walk runs.

#include "session/threads/RuntimeEventList.h"
#include "session/threads/SessionThread.h"

#include <cstdint>

class TCTIServer;

class TCloseSubscriptionThread : public TSessionThread {
public:
    explicit TCloseSubscriptionThread(TCTIServer& link);
    // Ends the loop and frees what is still queued.
    ~TCloseSubscriptionThread() override;

    // Queues an event of the type delayMs from now (0 or less: now); clockChange is the seconds a
    // retTimeChangeDetected carries.
    void AddOfflineEvent(TRuntimeEventType type, int64_t delayMs, int32_t clockChange = 0);
    // One turn of the loop at the process clock's time: the first due event when any is queued (a clock
    // change moves the others), else one walk over the drivers.
    void Pass();
    TRuntimeEventList& Events() { return FEvents; }

protected:
    void Execute() override;

private:
    TCTIServer& FLink;
    TRuntimeEventList FEvents;
};
