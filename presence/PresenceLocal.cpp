/*
 * Serves status lookups and instant messages for the local client from one worker thread, and
 * works out the current state in a calendar's free/busy text. Callers append requests to a queue,
 * which takes them only while the state is eiInitialised; each pass of the thread handles the
 * front request and hands a lookup's result to the host. In the eiReconnect state a pass waits and
 * tries to connect instead. State and queue have a lock each, and neither is held during a call to
 * the host or the library.
 */
#include "presence/PresenceLocal.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "presence/PresenceLog.h"
#include "presence/VantrooLCSHook.h"

#include <QCoreApplication>

#include <mutex>

// ---------------------------------------------------------------------------------------- library link

bool TVantrooLibraryLink::Initialize() {
    return VantrooLCSHook::Initialize(&TSkypeLocalThread::DLLLogging);
}

QString TVantrooLibraryLink::GetStatusAndNotes(const QString& address) {
    return VantrooLCSHook::GetStatusAndNotes(address);
}

void TVantrooLibraryLink::StartInstantMessage(const QString& address) {
    VantrooLCSHook::StartInstantMessage(address);
}

bool TVantrooLibraryLink::IsLoaded() {
    return VantrooLCSHook::IsLoaded();
}

void TVantrooLibraryLink::UnloadDLL() {
    VantrooLCSHook::UnloadDLL();
}

void TLocalPresenceWait::WaitSeconds(int32_t seconds, const QThread& thread) {
    // The stop request is checked before each second, so a stop is noticed after about one second
    // instead of the full delay.
    for (int32_t second = 0; second < seconds && !thread.isInterruptionRequested(); ++second)
        QThread::sleep(1);
}

// ------------------------------------------------------------------------------------------ evaluation

TStatusAndNotes ParseStatusAndNotes(const QString& text) {
    TStatusAndNotes result;
    // Only the first separator splits: "10;a;b" gives code 10 and note "a;b", and "x;a" gives code
    // -1 and note "a".
    const qsizetype separator = text.indexOf(QLatin1Char(';'));
    if (separator < 0) {
        result.Note = text;
        return result;
    }
    bool ok = false;
    const int32_t code = text.left(separator).toInt(&ok);
    result.Code = ok ? code : -1;
    result.Note = text.mid(separator + 1);
    return result;
}

TBusyFree GetBusyFree(const QString& freeBusy, int32_t intervalMinutes, const QDateTime& now,
                      const QDateTime& weekStart) {
    TBusyFree result;
    if (freeBusy.isEmpty() || intervalMinutes <= 0) return result;
    // Positions count slots from 1. With 30-minute slots and a week starting Monday 00:00, Monday
    // 10:10 is 610 minutes in, so 610 / 30 + 1 = 21, the character at index 20.
    const qint64 position = weekStart.secsTo(now) / 60 / intervalMinutes + 1;
    const QDateTime today(now.date(), QTime(0, 0), now.timeSpec());
    const qint64 todayPosition = weekStart.secsTo(today) / 60 / intervalMinutes + 1;
    if (position >= 1 && position <= freeBusy.size()) {
        const QChar current = freeBusy.at(position - 1);
        if (current >= QLatin1Char('0') && current <= QLatin1Char('4')) result.Code = current.digitValue();
    }
    // Looks for the first slot of every state but the current one, from the current slot on, and
    // keeps the earliest. If index 20 and 21 hold "2" and index 22 holds "0", the "0" is position
    // 23, and on Monday (today's position 1) it starts 22 * 30 minutes after midnight, at 11:00.
    // With Code -1 all five digits are candidates.
    for (int32_t digit = 0; digit <= 4; ++digit) {
        if (digit == result.Code) continue;
        const qsizetype found = position >= 1 ? freeBusy.indexOf(QChar(u'0' + digit), position - 1) : -1;
        if (found < 0) continue;
        const QDateTime start = today.addSecs((qint64(found + 1) - todayPosition) * intervalMinutes * 60);
        if (result.Until.isNull() || start < result.Until) result.Until = start;
    }
    return result;
}

// ------------------------------------------------------------------------------ instant-messaging thread

namespace {

QString RetriesField(int32_t retries) {
    return QStringLiteral("Retries:") + QString::number(retries);
}

} // namespace

// The three references are kept and not owned: they must outlive this object, whose destructor
// still calls the library.
TSkypeLocalThread::TSkypeLocalThread(ILocalPresenceHost& host, ILocalPresenceLibrary& library,
                                     ILocalPresenceWait& wait, int32_t maxTries)
    : FHost(host), FLibrary(library), FWait(wait), FRetriesLeft(maxTries > 0 ? maxTries : 2) {}

TSkypeLocalThread::~TSkypeLocalThread() {
    try {
        FLibrary.UnloadDLL();
    } catch (...) {
        // Freeing the library at the end is all that is left to do.
    }
}

QString TSkypeLocalThread::StateName(TEngineInitialised state) {
    switch (state) {
    case eiNotInitialised:
        return QStringLiteral("eiNotInitialised");
    case eiInitialised:
        return QStringLiteral("eiInitialised");
    case eiReconnect:
        return QStringLiteral("eiReconnect");
    }
    return QString::number(state);
}

TSkypeLocalThread::TEngineInitialised TSkypeLocalThread::GetState() const {
    std::shared_lock<std::shared_mutex> guard(FStateLock);
    return FState;
}

void TSkypeLocalThread::SetConnected(TEngineInitialised state) {
    {
        std::unique_lock<std::shared_mutex> guard(FStateLock);
        // A repeated state ends here, so the host hears of real changes only.
        if (FState == state) return;
        FState = state;
    }
    // The drivers follow after the lock is let go: a subscription holds the engine's drivers lock while it
    // asks for the state, so holding both here, in the other order, could stop both threads. Only this
    // thread changes the state, so the drivers follow its changes in their order.
    FHost.SetLocalDriversActive(dtSkype, state == eiInitialised);
}

// Only marks the state. The delay, the retry count and the new attempt belong to the next RunPass.
void TSkypeLocalThread::TriggerReconnect() {
    GP_PresenceTrace(
        {QStringLiteral("TSkypeLocalThread.TriggerReconnect"), RetriesField(FRetriesLeft.load())});
    SetConnected(eiReconnect);
}

void TSkypeLocalThread::UpdatePresence(const QString& contactKey, const QString& address) {
    try {
        if (contactKey.isEmpty() || address.isEmpty() || GetState() != eiInitialised) return;
        const QString key = contactKey.toUpper();
        std::unique_lock<std::shared_mutex> guard(FRequestLock);
        // The request being worked on stays at the front until it ends, so a second lookup of that
        // contact is dropped during that time too. The queued address is kept, not replaced.
        for (const TRequest& request : FRequests)
            if (request.ContactKey == key) return;
        FRequests.push_back({key, address});
    } catch (...) {
        GP_LogCaughtException("TSkypeLocalThread.UpdatePresence");
    }
}

void TSkypeLocalThread::StartInstantMessage(const QString& address) {
    if (FStartingMessage.load()) {
        GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.StartInstantMessage"),
                          QStringLiteral("Already trying to start instant message")});
        return;
    }
    // Refusals come before the flag is claimed; a refused call that had set it would leave no
    // request behind to clear it.
    if (GetState() != eiInitialised || address.isEmpty()) return;
    bool idle = false;
    // Two callers can both pass the first check of the flag; the exchange lets one of them
    // through.
    if (!FStartingMessage.compare_exchange_strong(idle, true)) {
        GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.StartInstantMessage"),
                          QStringLiteral("Already trying to start instant message")});
        return;
    }
    std::unique_lock<std::shared_mutex> guard(FRequestLock);
    FRequests.push_back({QString(), address});
}

void TSkypeLocalThread::DLLLogging(const char16_t* text) {
    if (!G_LoggingOn || text == nullptr) return;
    GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.DLLLogging:") + QString::fromUtf16(text)});
}

bool TSkypeLocalThread::ConnectToSkype() {
    const QString routine = QStringLiteral("TSkypeLocalThread.ConnectToSkype");
    GP_PresenceTrace({routine, QStringLiteral("Enter"), QStringLiteral("Status:") + StateName(GetState())});
    if (GetState() == eiInitialised) return true;
    bool connected = false;
    try {
        GP_PresenceTrace({routine, QStringLiteral("VantrooLCSHook.Initialise")});
        if (FLibrary.Initialize()) {
            GP_PresenceTrace({routine, QStringLiteral("Connected")});
            // The state changes before the host is told, because statuses that subscribe again at
            // that call are accepted by UpdatePresence only in eiInitialised. The local flag is
            // set last, so an exception from the host also counts as a failed connection.
            SetConnected(eiInitialised);
            FHost.LocalSourceConnected(dtSkype);
            connected = true;
        } else {
            GP_PresenceTrace({routine, QStringLiteral("Initialisation complete, but not connected")});
        }
    } catch (...) {
        GP_PresenceTrace(
            {routine, QStringLiteral("Skype/Lync/OCS connection failed"), CaughtExceptionMessage()});
    }
    if (!connected) {
        GP_PresenceTrace({routine, QStringLiteral("ERROR: Local Skype connection failed"),
                          QStringLiteral("Try reconnect")});
        TriggerReconnect();
    }
    GP_PresenceTrace({routine, QStringLiteral("Exit"), QStringLiteral("Status:") + StateName(GetState())});
    return connected;
}

TStatusAndNotes TSkypeLocalThread::ReadStatus(const QString& address) {
    TStatusAndNotes result = ParseStatusAndNotes(FLibrary.GetStatusAndNotes(address));
    if (result.Code < int32_t(VantrooLCSHook::rmSingleContactError)) return result;
    GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.ReadStatus"),
                      QStringLiteral("Failed, ") + address + QStringLiteral(": ") +
                          VantrooLCSHook::ErrorCodeToText(uint32_t(result.Code))});
    // This marker leaves the connection and the library's note as they are; higher codes fall
    // through to the reconnect.
    if (result.Code == int32_t(VantrooLCSHook::rmSingleContactError)) return result;
    // The client went away or its user signed out: load the library afresh at the next connection.
    result.Note.clear();
    GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.ReadStatus"), QStringLiteral("Try reconnect")});
    // The state leaves eiInitialised before the library is unloaded, so no new request is queued
    // for it in between.
    TriggerReconnect();
    FLibrary.UnloadDLL();
    return result;
}

// Stores one result for the contact however the lookup goes, unless the thread is asked to stop.
// An invalid address gets code 0 with an explaining note and never reaches the library; an
// exception gets code 0 and an empty note.
void TSkypeLocalThread::GetPresenceData(const TRequest& request) {
    int32_t code = 0;
    QString note;
    bool reconnect = false;
    if (!FHost.IsValidAddress(request.Address)) {
        note = QStringLiteral("Invalid User ID, field needs to contain a valid email address");
    } else if (!isInterruptionRequested()) {
        try {
            TStatusAndNotes read = ReadStatus(request.Address);
            code = read.Code;
            note = read.Note;
        } catch (...) {
            GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.GetPresenceData"),
                              QStringLiteral("Get MS Presence"), CaughtExceptionMessage()});
            reconnect = true;
        }
        if (code >= int32_t(VantrooLCSHook::rmSingleContactError)) {
            reconnect = reconnect || code != int32_t(VantrooLCSHook::rmSingleContactError);
            // Error markers are not statuses, so the contact is given 0; a note that came with a
            // single-contact error is kept.
            code = 0;
        }
    }
    if (!isInterruptionRequested()) FHost.StoreLocalPresence(request.ContactKey, dtSkype, code, note);
    // After an exception the connection is given up only if the library is no longer loaded. Where
    // ReadStatus has already asked for the reconnect, SetConnected finds the state unchanged.
    if (reconnect && !FLibrary.IsLoaded()) {
        GP_PresenceTrace({QStringLiteral("TSkypeLocalThread.GetPresenceData"),
                          QStringLiteral("DLL not loaded"), QStringLiteral("Allow reconnect")});
        TriggerReconnect();
    }
}

void TSkypeLocalThread::RunPass() {
    if (GetState() == eiReconnect) {
        // With no tries left the state stays eiReconnect and passes do nothing more. A successful
        // connection does not refill the count: with 3 tries, the object makes three delayed
        // attempts in its whole life, besides the first one in run().
        if (FRetriesLeft.load() <= 0) return;
        const int32_t left = --FRetriesLeft;
        const QString routine = QStringLiteral("TSkypeLocalThread.Execute");
        GP_PresenceTrace({routine,
                          QStringLiteral("Reconnect to Skype in %1 Seconds").arg(kReconnectDelaySeconds),
                          RetriesField(left)});
        FWait.WaitSeconds(kReconnectDelaySeconds, *this);
        if (isInterruptionRequested()) return;
        GP_PresenceTrace({routine, QStringLiteral("Reconnect to Skype")});
        ConnectToSkype();
        return;
    }
    TRequest request;
    {
        std::shared_lock<std::shared_mutex> guard(FRequestLock);
        if (FRequests.empty()) return;
        // Copied, so that callers can go on queueing while the library works. They append at the
        // back and only this thread removes, so the front is still this request when it is popped.
        request = FRequests.front();
    }
    // Taken off the queue however the request ends, so that a failing one is not tried forever.
    struct TDropFirst {
        TSkypeLocalThread& Thread;
        ~TDropFirst() {
            std::unique_lock<std::shared_mutex> guard(Thread.FRequestLock);
            Thread.FRequests.pop_front();
        }
    } drop{*this};
    if (!request.ContactKey.isEmpty()) {
        GetPresenceData(request);
        return;
    }
    // Clears the flag also when the library throws, otherwise no further instant message could be
    // queued. It runs before the entry is popped; a message queued in between goes behind it and
    // is not lost.
    struct TClearStarting {
        std::atomic<bool>& Flag;
        ~TClearStarting() { Flag = false; }
    } clear{FStartingMessage};
    FLibrary.StartInstantMessage(request.Address);
}

// The first connection is tried at once, without the reconnect delay. An exception in a pass is
// logged and the loop goes on.
void TSkypeLocalThread::run() {
    ConnectToSkype();
    while (!isInterruptionRequested()) {
        try {
            RunPass();
        } catch (...) {
            GP_LogCaughtException("TSkypeLocalThread.Execute");
        }
        // One request is handled per pass, so this pause limits the queue to about 20 requests a
        // second.
        QThread::msleep(50);
        // The thread runs no event loop of its own, so events for objects living in it are
        // delivered here.
        QCoreApplication::processEvents();
    }
}
