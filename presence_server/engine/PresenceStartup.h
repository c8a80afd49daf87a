#pragma once
// The presence share of the console's start after login and of its end at logout. The status update
// thread is made once the busy lamp field or presence wants it; the engine is started when presence is
// available and its sources are disconnected when it is not. At logout the thread is stopped and waited
// for first (on its way out it disconnects the sources and frees the drivers), then the server goes.
// Main thread: a start asked for on another thread (the runtime event thread, once the resource groups are
// processed) is handed to the main thread, where the presence server's socket lives.

#include "presence_server/engine/PresenceEngine.h"
#include "presence_server/engine/StatusUpdateThread.h"
#include "settings/PreferenceServices.h"

#include <QObject>

#include <cstdint>
#include <memory>

class TPresenceLinkService;

class TPresenceStartup final : public IPreferencePresence {
public:
    // The link service passes the session's start to this object and clock changes to its thread while
    // both live.
    TPresenceStartup(TPresenceEngine& engine, IStatusUpdateHost& host, TPresenceLinkService& link);
    ~TPresenceStartup() override;
    TPresenceStartup(const TPresenceStartup&) = delete;
    TPresenceStartup& operator=(const TPresenceStartup&) = delete;

    // Makes and starts the status update thread unless it exists, when both hold: a CTI server link with
    // the busy lamp field preference on, or presence available; and a CTI server link, or one of the
    // calendar, instant-messaging and remote sources allowed.
    void InitialisePresence();
    // Presence available: the thread as above, then the engine started. Otherwise the thread, when there
    // is one, is told to disconnect the sources.
    void UpdateGlobalPresenceStatus() override;
    bool IsPresenceAvailable() override { return FEngine.IsPresenceAvailable(false); }
    // Logout: the thread asked to stop and waited for while the main thread's events are processed (it
    // disconnects the server through them), then the server freed. Nothing when there is no thread.
    void Stop(uint64_t timeoutMs = 60000);

    TStatusUpdateThread* Thread() const { return FThread.get(); }

private:
    bool ThreadWanted() const;
    // True when called on the main thread; otherwise the call is queued there and false returned.
    template <class TCall> bool OnMainThread(TCall call);

    TPresenceEngine& FEngine;
    IStatusUpdateHost& FHost;
    TPresenceLinkService& FLink;
    std::unique_ptr<TStatusUpdateThread> FThread;
    // Calls queued for the main thread are dropped once this object is gone.
    QObject FContext;
};
