#pragma once
// Presence read from software on the operator's own machine. TSkypeLocalThread asks the local
// instant-messaging client, through the presence driver library, for the status of the contacts queued
// to it and starts instant messages; it reports its connection to the presence engine and writes what it
// reads into the contacts' statuses through the engine. GetBusyFree evaluates a calendar's free/busy text.

#include "settings/QelTypes.h"

#include <QDateTime>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <deque>
#include <shared_mutex>

// What the local presence threads ask of the presence engine.
class ILocalPresenceHost {
public:
    virtual ~ILocalPresenceHost() = default;
    // The source connected once more, so that its statuses subscribe again.
    virtual void LocalSourceConnected(TDriverType type) = 0;
    // The source's drivers are active (connected) or their state is unknown.
    virtual void SetLocalDriversActive(TDriverType type, bool active) = 0;
    // The address passes the e-mail check.
    virtual bool IsValidAddress(const QString& address) = 0;
    // Writes a result into the contact's status of the source and schedules its next lookup; nothing when
    // the contact is gone.
    virtual void StoreLocalPresence(const QString& contactKey, TDriverType type, int32_t code,
                                    const QString& note) = 0;
};

// What the instant-messaging thread uses of the presence driver library binding.
class ILocalPresenceLibrary {
public:
    virtual ~ILocalPresenceLibrary() = default;
    // Loads the library with the thread's log procedure and links to the client; true when linked.
    virtual bool Initialize() = 0;
    virtual QString GetStatusAndNotes(const QString& address) = 0;
    virtual void StartInstantMessage(const QString& address) = 0;
    virtual bool IsLoaded() = 0;
    virtual void UnloadDLL() = 0;
};

// The binding itself, with TSkypeLocalThread::DLLLogging as the log procedure.
class TVantrooLibraryLink final : public ILocalPresenceLibrary {
public:
    bool Initialize() override;
    QString GetStatusAndNotes(const QString& address) override;
    void StartInstantMessage(const QString& address) override;
    bool IsLoaded() override;
    void UnloadDLL() override;
};

// The pause before a reconnect attempt.
class ILocalPresenceWait {
public:
    virtual ~ILocalPresenceWait() = default;
    // Waits that many seconds, returning early once the thread is asked to stop.
    virtual void WaitSeconds(int32_t seconds, const QThread& thread) = 0;
};

// Steps of one second on the thread's own clock.
class TLocalPresenceWait final : public ILocalPresenceWait {
public:
    void WaitSeconds(int32_t seconds, const QThread& thread) override;
};

// A "status;note" text of the library: the status before the first ";" (-1 when it is not a number), the
// note after it; without a ";" the status is -1 and the note the whole text.
struct TStatusAndNotes {
    int32_t Code = -1;
    QString Note;
};
TStatusAndNotes ParseStatusAndNotes(const QString& text);

// The calendar state now in a free/busy text of interval-minute slots from the week start: Code is the
// digit of the current slot (0 free, 1 tentative, 2 busy, 3 out of office, 4 working elsewhere; -1 for any
// other character or an empty text), Until the earliest start of another state later on (null when none).
struct TBusyFree {
    int32_t Code = -1;
    QDateTime Until;
};
TBusyFree GetBusyFree(const QString& freeBusy, int32_t intervalMinutes, const QDateTime& now,
                      const QDateTime& weekStart);

class TSkypeLocalThread : public QThread {
public:
    enum TEngineInitialised : uint8_t { eiNotInitialised, eiInitialised, eiReconnect };

    static constexpr int32_t kReconnectDelaySeconds = 30;

    // maxTries: the setting for reconnect attempts (2 when 0 or less). Not started: the owner starts it.
    TSkypeLocalThread(ILocalPresenceHost& host, ILocalPresenceLibrary& library, ILocalPresenceWait& wait,
                      int32_t maxTries);
    // Unloads the library; the owner has stopped the thread and waited for it.
    ~TSkypeLocalThread() override;

    TEngineInitialised GetState() const;
    int32_t RetriesLeft() const { return FRetriesLeft.load(); }
    // Queues a lookup of the contact (key upper-cased) unless one is queued already; only while connected.
    void UpdatePresence(const QString& contactKey, const QString& address);
    // Queues the start of an instant message, one at a time, only while connected.
    void StartInstantMessage(const QString& address);
    // The library's log procedure: one trace field per line.
    static void DLLLogging(const char16_t* text);

    // The library's status for the address, the note, and the reconnect after a marker that says the
    // client went away.
    TStatusAndNotes ReadStatus(const QString& address);
    static QString StateName(TEngineInitialised state);

protected:
    void run() override;

private:
    struct TRequest {
        QString ContactKey; // empty for an instant message
        QString Address;
    };

    bool ConnectToSkype();
    void SetConnected(TEngineInitialised state);
    void TriggerReconnect();
    void RunPass();
    void GetPresenceData(const TRequest& request);

    ILocalPresenceHost& FHost;
    ILocalPresenceLibrary& FLibrary;
    ILocalPresenceWait& FWait;
    mutable std::shared_mutex FStateLock;
    TEngineInitialised FState = eiNotInitialised;
    std::shared_mutex FRequestLock;
    std::deque<TRequest> FRequests;
    std::atomic<bool> FStartingMessage{false};
    std::atomic<int32_t> FRetriesLeft;
};
