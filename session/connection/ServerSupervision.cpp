/*
 * Keeps a session's server links alive by handling timed events of the runtime events thread.
 * Registration ties each event kind to a function here, which receives the thread and, where
 * needed, the queued item. The keep-alive checks renew themselves: a check obtains a result,
 * weighs it and a counter in G_KeepAliveFailCounts against a limit, starts recovery if needed and
 * queues its successor. The CTI reconnect and the delayed failover queue themselves again only
 * while they have to wait. The other handlers do their work once per event, mostly by calling a
 * registered service.
 */
#include "session/connection/ServerSupervision.h"

#include "core/CustomSearchList.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/connection/Failover.h"
#include "session/links/CTILink.h"
#include "session/links/DirectoryLink.h"
#include "session/links/PresenceLink.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/UtilityThreads.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelXMLConfig.h"

#include <mutex>

// Indexed by the TKeepAliveServer values, so a new server needs a larger array as well as a new
// enumerator. The counters start at zero and outlive the single checks; being atomic, they can be
// cleared from another thread without a lock.
std::array<std::atomic<int32_t>, 3> G_KeepAliveFailCounts{};

namespace {

// Prefix of the trace routine names, and also the thread class name that DoTimeChange hands on for
// its trace lines.
const QString kThread = QStringLiteral("TRuntimeEventsThread");

// The all-users limit, or the default before the settings are loaded.
#define FAIL_LIMIT(name) (Qelcfg ? static_cast<int32_t>(Qelcfg->name) : 3)

void QueueCTIReconnect(TRuntimeEventsThread& thread) {
    // Read anew each time, so a changed setting applies from the next attempt; without settings
    // the wait is 30000 ms, half a minute.
    const int32_t delay =
        Qelcfg ? static_cast<int32_t>(Qelcfg->CTIServerRetryConnectionDelayMilliseconds) : 30000;
    thread.AddOfflineEvent(nullptr, retCTIServerConnect, delay);
}

// The kinds this unit handles.
constexpr TRuntimeEventType kHandledKinds[] = {
    retCheckIPStatus,
    retCTIServerConnect,
    retCTIServerDriverDetailsRetry,
    retDelayedPrimaryToBackup,
    retDelayedBackupToPrimary,
    retTimeChangeDetected,
    retRefreshCFwdDevices,
    retReconnectDB,
    retClearDBSearchList,
    retAutoVoiceRecord,
};

} // namespace

// With the default limit of 3, three unanswered requests bring the counter to 3 and are tolerated;
// the fourth makes it 4, and 4 > 3 reports the connection as lost. A non-zero result from the
// request does so at once, whatever the counter says.
void DoCTServerKeepAlive(TRuntimeEventsThread& thread) {
    ISupervisionHost& host = GP_Service<ISupervisionHost>();
    const QString routine = kThread + ".DoCTServerKeepAlive";
    std::atomic<int32_t>& count = G_KeepAliveFailCounts[kaCTServer];
    // Starts as a failure, so an exception thrown before a result is stored leads to the same
    // recovery as a failed request.
    int32_t result = 1;
    try {
        if (host.AgentConnected()) {
            // Counted before sending: a reply that clears the counter while the request call is
            // still running must not be followed by a late increment.
            const int32_t sent = ++count;
            GP_SessionTrace({routine, QStringLiteral("KeepAliveRequest %1").arg(sent)});
            int32_t invokeId = 0;
            result = host.AgentKeepAliveRequest(invokeId);
            GP_SessionTrace({routine, "KeepAliveRequest - " + GP_GetReturnCode(result),
                             QStringLiteral("Invoke: %1").arg(invokeId)});
        } else {
            // A link that is down counts nothing; its loss was reported by the link itself.
            result = 0;
            GP_SessionTrace({routine, QStringLiteral("Not connected")});
        }
    } catch (...) {
        GP_LogCaughtException(routine);
    }
    // Guarded separately from the request, so that an exception during recovery still lets the
    // function reach the line that queues the next check.
    GP_CatchLogContinue("TRuntimeEventsThread.DoCTServerKeepAlive", [&] {
        const int32_t limit = FAIL_LIMIT(IPRetryFailCount);
        if (result != 0 || count > limit) {
            GP_SessionTrace({routine, QStringLiteral("Max retries exceeded:%1").arg(count.load())});
            host.ProcessLostConnection(true);
            // Cleared only after the loss has been processed. If that call throws, an exceeded
            // count remains and the next check tries again, unless something else clears it first.
            count = 0;
        }
    });
    // Must be reached on every path, since the chain of checks lives from this line alone; an
    // early return above would end the supervision of this server.
    thread.AddKeepAliveEvent(kaCTServer);
}

// Follows the same pattern as DoCTServerKeepAlive, but leaves the decision whether there is
// anything to ask to the presence service, whose result is taken as it comes.
void DoPRESServerKeepAlive(TRuntimeEventsThread& thread) {
    IPresenceLink& presence = GP_Service<IPresenceLink>();
    const QString routine = kThread + ".DoPRESServerKeepAlive";
    std::atomic<int32_t>& count = G_KeepAliveFailCounts[kaPresenceServer];
    int32_t result = 1;
    try {
        // Without an engine there is nothing to watch.
        result = presence.PresenceServerKeepAlive();
    } catch (...) {
        GP_LogCaughtException(routine);
    }
    GP_CatchLogContinue("TRuntimeEventsThread.DoPRESServerKeepAlive", [&] {
        // Either condition suffices: a non-zero result acts at once even with a counter of 0, and
        // a counter above the limit acts even when the call returned 0.
        if (result != 0 || count > FAIL_LIMIT(PRESKeepaliveMaxFailCount)) {
            if (G_FullLoggingOn)
                GP_SessionTrace({routine, QStringLiteral("Max retries exceeded:%1").arg(count.load())});
            presence.PresenceServerConnectionLost();
            count = 0;
        }
    });
    thread.AddKeepAliveEvent(kaPresenceServer);
}

// The CTI server link registers itself while it exists (from login to its end); between logins there
// is none, which the link's "none" form answers: no server exists, nothing is connected.
static ICTILink& CTILinkOrNone() {
    // Looked up on each call, so a link registered since the last event is found. Callers get a
    // reference in either case and need no null check; the static fallback stays valid after the
    // return.
    if (ICTILink* link = GP_FindService<ICTILink>()) return *link;
    static ICTILink::TAbsent none;
    return none;
}

// Differs from the CT server check in its recovery: it only queues a connect event, which
// DoCTIServerConnect handles after the configured delay, while the next keep-alive check is queued
// as usual.
void DoCTIServerKeepAlive(TRuntimeEventsThread& thread) {
    ICTILink& cti = CTILinkOrNone();
    const QString routine = kThread + ".DoCTIServerKeepAlive";
    std::atomic<int32_t>& count = G_KeepAliveFailCounts[kaCTIServer];
    int32_t result = 1;
    try {
        // Existence is tested first, and a link that is missing or down yields 0 without raising
        // the counter, so waiting for a login does not use up the limit.
        if (cti.CTIServerExists() && cti.CTIServerConnected()) {
            ++count;
            GP_SessionTrace({routine, QStringLiteral("KeepAliveRequest")});
            int32_t transaction = 0;
            result = cti.CTIKeepAliveRequest(transaction);
            GP_SessionTrace({routine, "KeepAliveRequest - " + GP_GetReturnCode(result),
                             QStringLiteral("Invoke: %1").arg(transaction)});
        } else {
            result = 0;
        }
    } catch (...) {
        GP_LogCaughtException(routine);
    }
    GP_CatchLogContinue("TRuntimeEventsThread.DoCTIServerKeepAlive", [&] {
        if (result != 0 || count > FAIL_LIMIT(CTIServerKeepaliveMaxFailCount)) {
            // The link is not closed here: the reconnect finds it connected or connects it again.
            QueueCTIReconnect(thread);
            GP_SessionTrace({routine, QStringLiteral("Max retries exceeded")});
            count = 0;
        }
    });
    thread.AddKeepAliveEvent(kaCTIServer);
}

// Ends in one of three ways: no server yet queues another attempt, an existing connection ends the
// chain, and otherwise the main window is asked to connect.
void DoCTIServerConnect(TRuntimeEventsThread& thread) {
    ICTILink& cti = CTILinkOrNone();
    const QString routine = kThread + ".DoCTIServerConnect";
    try {
        if (!cti.CTIServerExists()) {
            // Polls for a server to appear: with the default delay, the question is asked again
            // every 30 seconds until one exists.
            QueueCTIReconnect(thread);
            return;
        }
        if (cti.CTIServerConnected()) return;
        GP_SessionTrace({routine, QStringLiteral("WM_CONNECTCTISERVER")});
        // Nothing is queued after a successful post, so this handler does not learn whether the
        // connect succeeds; a later failed keep-alive check can start it again.
        GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::ConnectCTIServer, 0, 0);
    } catch (...) {
        GP_LogCaughtException(routine);
        // An attempt that threw is repeated after the delay. Queueing may throw too, hence its own
        // guard inside the catch block.
        GP_CatchLogContinue("TRuntimeEventsThread.DoCTIServerConnect", [&] { QueueCTIReconnect(thread); });
    }
}

void CTIServerDriverDetailsRetry(TRuntimeEventsThread&) {
    ICTILink& cti = CTILinkOrNone();
    GP_CatchLogContinue("TRuntimeEventsThread.CTIServerDriverDetailsRetry", [&] {
        // The link may have gone between the queueing of this event and its handling; then the
        // retry is dropped, not queued again.
        if (!cti.CTIServerExists()) return;
        GP_SessionTrace({kThread + ".CTIServerDriverDetailsRetry", QStringLiteral("RequestCTDriverDetails")});
        cti.CTIRequestDriverDetails();
    });
}

// Holds the switch to the backup back while the operator has calls, asking again every 500 ms. A
// call ending 1200 ms after the first check is thus noticed at the check around 1500 ms.
void DoCheckDelayedFailedOver(TRuntimeEventsThread& thread) {
    GP_CatchLogContinue("TRuntimeEventsThread.DoCheckDelayedFailedOver", [&] {
        if (GP_OperatorHasCalls()) {
            thread.AddOfflineEvent(nullptr, retDelayedPrimaryToBackup, 500);
            return;
        }
        GP_SessionTrace({kThread + ".DoCheckDelayedFailedOver", QStringLiteral("Sync(DoDelayedFailedOver)")});
        GP_Service<ISupervisionHost>().DoDelayedFailedOver();
    });
}

void DoDelayedBackToPrimary(TRuntimeEventsThread&) {
    GP_CatchLogContinue("TRuntimeEventsThread.DoDelayedBackToPrimary",
                        [] { GP_Service<ISupervisionHost>().DoDelayedBackToPrimary(); });
}

// Needed because queued run times are wall-clock values: without the shift, a clock set forward by
// an hour would make waiting events due an hour early.
void GP_ProcessThreadTimeChange(const QString& threadClassName, TRuntimeEventList& events, int32_t seconds) {
    const QString routine = QStringLiteral("GP_ProcessThreadTimeChange");
    const QString dls = QStringLiteral("DLS");
    try {
        {
            // Taken before the count is traced, so the number logged matches the items shifted.
            // The inner block releases it before the closing trace line.
            auto guard = events.Guard();
            GP_SessionTrace({dls, QStringLiteral("Start"), threadClassName, routine,
                             QStringLiteral("Items to change:%1").arg(events.Count()),
                             QStringLiteral("Time change seconds:%1").arg(seconds)});
            // Widened before multiplying: 3,000,000 seconds give 3,000,000,000 ms, which 32 bits
            // cannot hold. The sign is kept, so -3600 moves the items 3,600,000 ms earlier.
            events.ShiftRunTimes(int64_t{seconds} * 1000,
                                 [&](const TRuntimeEventItem& item, int64_t oldRunAt) {
                                     GP_SessionTrace({dls, threadClassName, routine,
                                                      "EventType:" + RuntimeEventTypeName(item.EventType),
                                                      "OldRunTime:" + GP_FormatLocalWallMs(oldRunAt),
                                                      "NewRunTime:" + GP_FormatLocalWallMs(item.RunAt())});
                                 });
        }
        GP_SessionTrace({dls, QStringLiteral("End"), threadClassName, routine});
    } catch (...) {
        GP_SessionTrace({dls, threadClassName, routine, CaughtExceptionMessage()});
    }
}

void DoTimeChange(TRuntimeEventsThread& thread, int32_t seconds) {
    IPresenceLink& presence = GP_Service<IPresenceLink>();
    ICTILink& cti = CTILinkOrNone();
    GP_CatchLogContinue("TRuntimeEventsThread.DoTimeChange", [&] {
        // The thread's own queue comes first. The three steps share one guard, so an exception
        // from the presence link also skips the CTI link.
        GP_ProcessThreadTimeChange(kThread, thread.Events(), seconds);
        presence.StatusUpdateTimeChange(seconds);
        if (cti.CTIServerExists()) cti.CTITimeChangeDetected(seconds);
    });
}

void RefreshCFwdDevices(TRuntimeEventsThread&) {
    ICTILink& cti = CTILinkOrNone();
    GP_CatchLogContinue("TRuntimeEventsThread.RefreshCFwdDevices", [&] {
        if (cti.CTIServerExists()) cti.CTIRefreshCFwdDevices();
    });
}

void ReConnectDB(TRuntimeEventsThread&) {
    IDirectoryLink& directory = GP_Service<IDirectoryLink>();
    GP_CatchLogContinue("TRuntimeEventsThread.ReConnectDB", [&] { directory.ReconnectDB(); });
}

void ClearDBSearchList(TRuntimeEventsThread&, TRuntimeEventItem& item) {
    IDirectoryLink& directory = GP_Service<IDirectoryLink>();
    auto* list = dynamic_cast<TCustomSearchList*>(item.Data.get());
    // Covers both an empty item and one holding another type; in either case the data stays with
    // the item.
    if (!list) return;
    // Takes ownership from the item while the plain pointer above stays usable, because the object
    // itself does not move.
    std::unique_ptr<TObject> owned = std::move(item.Data);
    std::unique_lock<std::recursive_mutex> lock;
    // The lock object stays empty while the critical sections do not exist, and the clean-up then
    // runs unlocked.
    if (G_CriticalSections) lock = std::unique_lock(G_CriticalSections->DBSearchListLock);
    GP_CatchLogContinue("TRuntimeEventsThread.ClearDBSearchList", [&] {
        // Runs backwards because extracting shifts later entries down: of indexes 2, 1, 0,
        // removing 2 leaves 1 and 0 where they were.
        for (int i = list->GetCount() - 1; i >= 0; --i) {
            TObject* contact = list->GetObject(i);
            if (!directory.CanDestroyContact(contact, list)) continue;
            // Extracted before deletion, so the list never holds a pointer to a destroyed contact.
            list->ExtractByIndex(i);
            delete contact;
        }
        // Contacts another list still refers to stay alive: the list goes without taking them along.
        while (list->GetCount() > 0)
            list->ExtractByIndex(list->GetCount() - 1);
    });
    // Explicit because of destruction order: at the end of the function the lock, declared later,
    // would be released first and the list destroyed without it.
    owned.reset();
}

void ProcessAutoVoiceRecord(TRuntimeEventsThread&, TRuntimeEventItem& item) {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessAutoVoiceRecord", [&] {
        // Going through 32 unsigned bits prevents sign extension on 64-bit platforms: -1 arrives
        // as 0xFFFFFFFF, not as sixteen F digits.
        GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::RecordCall,
                                                static_cast<uintptr_t>(static_cast<uint32_t>(item.Param)), 0);
    });
}

// A kind registered here must also stand in kHandledKinds, or unregistering leaves its handler in
// place.
void GP_RegisterServerSupervisionHandlers() {
    GP_RegisterRuntimeEventHandler(retCheckIPStatus,
                                   [](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
                                       // One event kind serves all three servers, told apart by
                                       // Param. An unknown value is ignored and, as the checks
                                       // queue their own successors, is not repeated.
                                       switch (item.Param) {
                                       case kaCTServer:
                                           DoCTServerKeepAlive(thread);
                                           break;
                                       case kaPresenceServer:
                                           DoPRESServerKeepAlive(thread);
                                           break;
                                       case kaCTIServer:
                                           DoCTIServerKeepAlive(thread);
                                           break;
                                       default:
                                           break;
                                       }
                                   });
    GP_RegisterRuntimeEventHandler(retCTIServerConnect, [](TRuntimeEventsThread& thread, TRuntimeEventItem&) {
        DoCTIServerConnect(thread);
    });
    GP_RegisterRuntimeEventHandler(
        retCTIServerDriverDetailsRetry,
        [](TRuntimeEventsThread& thread, TRuntimeEventItem&) { CTIServerDriverDetailsRetry(thread); });
    GP_RegisterRuntimeEventHandler(
        retDelayedPrimaryToBackup,
        [](TRuntimeEventsThread& thread, TRuntimeEventItem&) { DoCheckDelayedFailedOver(thread); });
    GP_RegisterRuntimeEventHandler(
        retDelayedBackupToPrimary,
        [](TRuntimeEventsThread& thread, TRuntimeEventItem&) { DoDelayedBackToPrimary(thread); });
    GP_RegisterRuntimeEventHandler(retTimeChangeDetected,
                                   [](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
                                       // The seconds come from ClockChange, not from Param as in
                                       // the other handlers that read a number.
                                       DoTimeChange(thread, item.ClockChange);
                                   });
    GP_RegisterRuntimeEventHandler(
        retRefreshCFwdDevices,
        [](TRuntimeEventsThread& thread, TRuntimeEventItem&) { RefreshCFwdDevices(thread); });
    GP_RegisterRuntimeEventHandler(
        retReconnectDB, [](TRuntimeEventsThread& thread, TRuntimeEventItem&) { ReConnectDB(thread); });
    GP_RegisterRuntimeEventHandler(retClearDBSearchList, &ClearDBSearchList);
    GP_RegisterRuntimeEventHandler(retAutoVoiceRecord, &ProcessAutoVoiceRecord);
}

void GP_UnregisterServerSupervisionHandlers() {
    // A null handler removes the registration; the list drives the loop, so its order does not
    // matter.
    for (TRuntimeEventType kind : kHandledKinds)
        GP_RegisterRuntimeEventHandler(kind, nullptr);
}
