#pragma once
// The rules behind the call lists that need no window: where a queued or held call's row goes, which
// queued calls the all-queues view leaves out, when the last local call's removal ends a pending logout,
// the recall text of a held call, and the restricted-logout check. Main thread.

#include <QString>
#include <QStringList>

#include <cstdint>

// Where a row with this sort key goes among rows in ascending key order: the index to insert before, or
// -1 to append. keyAt(i) gives row i's key; keys compare as ordinal text, so equal keys keep arrival order
// only because the arrival number is part of the key.
template <class KeyAt> int32_t GP_InsertPosition(const QString& key, int32_t count, KeyAt&& keyAt) {
    if (count <= 0) return -1;
    int32_t low = 0;
    int32_t high = count - 1;
    int32_t middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const int compared = QString::compare(key, keyAt(middle), Qt::CaseSensitive);
        if (compared > 0)
            low = middle + 1;
        else if (compared < 0)
            high = middle - 1;
        else
            break;
    }
    if (QString::compare(key, keyAt(middle), Qt::CaseSensitive) > 0)
        return middle + 1 < count ? middle + 1 : -1;
    return middle;
}

// The all-queues view leaves out queued calls that wait in the operator's own service queue: those show in
// the calls-in-progress list.
bool GP_ShownInQueuedCalls(bool allQueuesShown, int32_t callStatus, const QString& deliveryQueueRef,
                           const QString& serviceQueueRef);

// The current-call list lost a row: true when the forced logout is to be posted now, that is when the
// row was removed, none is left and a logout waits for the calls to end.
bool GP_LastCallEndsPendingLogout(bool rowRemoved, int32_t rowsLeft, bool logoutPending);

// A queued call was added, or the operator's last current call went: with the site's automatic answering
// on, the operator available, no current call and calls waiting (and no logout waiting for the calls to
// end), the application timer's auto-answer timer starts unless it runs.
void GP_StartAutoAnswerWhenIdle(int32_t currentCalls, bool callsWaiting, bool logoutPending);

// The automatic-answer priority a held call's row gives its call (lower answers first): a call newly
// shown in progress starts at the hold recall's priority; one that came back takes its reason's ("Held",
// "Parked", "Transfer" and "Transfer Busy"), and any other reason keeps the call's current one. Without
// the all-users settings the current priority stays.
int32_t GP_NewHeldCallRecallPriority(int32_t current);
int32_t GP_RecallPriorityOf(const QString& reason, int32_t current);

// What a held call's recall text is made from.
struct TRecallFacts {
    bool Recall = false;
    QString Reason; // "Held", "Campon", "Transfer", "Transfer Busy", "Parked", "Serial Call", ...
    int32_t Cause = -1;
    bool NameResolving = true;
    QString CallForName, CallForExt, XFerToDisplayNo;
    bool UserDisplayCampon = false;
    // The page response's reply type ("NOW", "VMAIL", ...) and its status text.
    QString PageReplyType, PageStatusText;
    // The serial call: stopped by a presence warning, completed, the operator's own, its current number.
    bool SerialPresenceStop = false;
    bool SerialCompleted = false;
    bool OwnSerialCall = true;
    QString SerialCurrentNumber;
};

struct TRecallText {
    QString Text; // empty: the call shows no recall text
    QString Who;  // whom it was for, shown in brackets
};

TRecallText GP_HeldCallRecallText(const TRecallFacts& facts);

// Why the operator wants to stop serving the queues.
enum TRestrictedLogoutKind : uint8_t { rlkExit, rlkLogout, rlkUnavailable, rlkServerSwitch };

// What the restricted-logout check reads.
struct TRestrictedLogoutFacts {
    bool HasQueues = false;
    bool Right = false; // the restricted-logout permission
    bool ColleagueRecordSinceLogin = false;
    QString FirstColleagueName;
    QStringList UnstaffedQueues; // names of the operator's queues nobody else serves
};

// What the check asks of the operator.
struct TRestrictedLogoutQuestion {
    enum TForm : uint8_t { None, AskYesNo, Warn } Form = None;
    QString Text;
};

TRestrictedLogoutQuestion GP_RestrictedLogoutQuestion(TRestrictedLogoutKind kind,
                                                      const TRestrictedLogoutFacts& facts);
// The answer decides: true (stop) when the operator said No to the question, or was warned.
bool GP_RestrictedLogoutStops(const TRestrictedLogoutQuestion& question, int32_t answer);

// The check on the session: facts from the environment, the queues and the colleagues, the question shown
// through the console UI port. True: stop.
bool GP_RestrictedLogout(TRestrictedLogoutKind kind);
