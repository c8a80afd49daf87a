#pragma once
// Presence in the headless console, as the main window keeps it: the engine, its hosts and the services
// that let the session reach it live from the console's start to its end (the server information fills
// the presence server's address before login); the status update thread is made after login by the start
// rules and stopped and waited for at logout, before the CTI server link it subscribes on goes.
//
// The hosts answer from values read when they are made (the settings, the delays) or kept in step on the
// main thread (the login and the preferences), so that the status update thread and the runtime event thread
// may ask them at any time. The engine's headers stay in the source: their names clash with the session's.

#include "presence/ContactPresence.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class ILocalPresenceLibrary;
class ILocalPresenceWait;
class TConsoleCTILink;
class TSkypeLocalThread;
class TTextPresenceWindow;

// The session's presence engine drops the statuses' subscriptions of those sources; nothing without one.
void GP_CloseContactSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                  TPresenceSourceSet sources);

// Main thread: the agent's login and the user preferences' presence and busy lamp field switches as they
// stand now (both switches on until the preferences exist, as their defaults are). Other threads: as the
// main thread last read them, since the agent and the preference store change there.
class TConsoleSessionSwitches {
public:
    TConsoleSessionSwitches();
    bool LoggedIn() const;
    bool PresenceEnabled() const;
    bool OnDemandBLFEnabled() const;

private:
    void Refresh() const;
    mutable std::atomic<bool> FLoggedIn{false};
    mutable std::atomic<bool> FPresence{true};
    mutable std::atomic<bool> FOnDemandBLF{true};
};

class TConsolePresence {
public:
    // At the console's start, on the main thread: the engine and the session's services for it. The own
    // source switched off runs removePresenceObjects (the core, made later, frees the presence status
    // definitions).
    TConsolePresence(const TTextPresenceWindow& window, TConsoleCTILink& cti,
                     std::function<void()> removePresenceObjects);
    // The thread is stopped first (when Stop has not run), then the services withdrawn and the engine freed.
    ~TConsolePresence();
    TConsolePresence(const TConsolePresence&) = delete;
    TConsolePresence& operator=(const TConsolePresence&) = delete;

    // After login, and again whenever presence may have become available (the groups processed): the call
    // handling's start rules, acted on by the engine's start-up.
    void UpdateGlobalPresenceStatus();
    // Logout: the thread stopped and waited for, the server freed; the engine stays.
    void Stop();

    // The logging switches reach the presence server client, when there is one.
    void UpdateServerLogging();
    // The engine made its presence server client; and that client is registered.
    bool HasServer() const;
    bool IsServerReady() const;
    // Sends a keep-alive to the presence server and waits for its answer: whatever the server sent before
    // it has been handled. False when it could not be sent or was not answered in time.
    bool KeepAliveRoundTrip(uint64_t timeoutMs);
    bool StatusUpdateThreadRunning() const;
    // How many times the status update thread was asked to stop its pass (0 while there is none).
    int64_t StatusUpdateStopRequests() const;
    // How many full passes over the visible rows the status update thread has ended (0 while there is none).
    int64_t StatusUpdatePasses() const;
    // Before login: the instant-messaging thread reads presence through this library and waits through
    // this wait in place of the presence driver library's binding (tests). The thread while it runs.
    void SetLocalPresence(ILocalPresenceLibrary* library, ILocalPresenceWait* wait);
    TSkypeLocalThread* LocalPresenceThread() const;

private:
    struct TParts;
    const std::unique_ptr<TParts> FParts;
};
