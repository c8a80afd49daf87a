// Stored-record requests: the change lands in the scenario's configuration and is announced to every
// console logged in.

#include "tools/ctsim/CtSimStoredRecords.h"

#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimRecordKinds.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace ctsim {

namespace {

enum TStoredKey : uint8_t { skShort, skGuid };

// One kind of stored record: its configuration list, its key field and the form of a new key.
struct TStoredKind {
    // The same string names the list in the scenario's configuration, the "recordKind" of the
    // announced change and the kind that SetLateConfirmations accepts, so changing it changes all
    // three.
    const char* RecordKind;
    // Must equal the JSON name under which the handlers below store the key; otherwise Amend reads
    // an empty key and adds a new record each time.
    const char* KeyField;
    TStoredKey KeyForm;
    const char* KeyPrefix; // of short keys
};

const TStoredKind kSpeedDials{"speedDial", "speedDialRef", skShort, "SPD"};
const TStoredKind kDirGroups{"dirGroupDetails", "groupRef", skGuid, nullptr};
const TStoredKind kDirGroupAllocations{"dirGroupAllocation", "allocationRef", skGuid, nullptr};
const TStoredKind kUserPreferences{"userPreferences", "pkid", skGuid, nullptr};

// The kinds whose confirmations are held back on command, per server, with the confirmations held so far
// (each with the session it goes to); set by the control connection, read by the sessions.
struct TLateConfirmations {
    QStringList Kinds;
    // The confirmations are already encoded and stand in the order they were held. The session
    // pointers are not owned and may outlive their sessions, so they are checked against the
    // server's current sessions before use.
    std::vector<std::pair<TCtSimSession*, QByteArray>> Held;
};
std::mutex& LateLock() {
    static std::mutex lock;
    return lock;
}
// Callers hold LateLock while they use the map. A server has an entry only from a call of
// SetLateConfirmations with kinds until the next one with an empty list.
std::map<const TCtSimServer*, TLateConfirmations>& LateConfirmations() {
    static std::map<const TCtSimServer*, TLateConfirmations> late;
    return late;
}

// The reply repeats the request's InvokeId, which ties it to that request. TextBytes counts UTF-16
// bytes without a terminator: a 9-character short key gives 18, a 36-character GUID 72.
QByteArray ConfirmationWithReference(const TCtSimRequest& request, const QString& reference) {
    TOnlineConfirmationRecord confirmation;
    confirmation.Header = {33, 1, request.Header.InvokeId};
    confirmation.Text = reference;
    confirmation.TextBytes = uint16_t(reference.size() * 2);
    return WriteRecord(confirmation);
}

// The confirmation of a stored record goes at once, or is held while its kind's are.
void ConfirmStored(TCtSimSession& session, const TCtSimRequest& request, const TStoredKind& kind,
                   const QString& reference) {
    {
        // Lookup and append share one lock, so a release on another thread either finds this
        // confirmation in Held or has already erased the entry, in which case it goes out at once.
        // The lock is dropped before the Send below.
        std::lock_guard guard(LateLock());
        const auto found = LateConfirmations().find(&session.Server());
        if (found != LateConfirmations().end() &&
            found->second.Kinds.contains(QLatin1String(kind.RecordKind))) {
            session.Server().Log(
                QStringLiteral("confirmation held: %1 %2").arg(QLatin1String(kind.RecordKind), reference));
            found->second.Held.emplace_back(&session, ConfirmationWithReference(request, reference));
            return;
        }
    }
    session.Send(ConfirmationWithReference(request, reference));
}

// Copies the list into the caller's array and returns a reference to that array, so a change
// reaches the scenario only when StoreAndAnnounce writes the list back. A list missing from the
// configuration reads as empty.
QJsonArray& HeldList(TCtSimServer& server, const TStoredKind& kind, QJsonArray& scratch) {
    scratch = server.Scenario().Configuration.value(QLatin1String(kind.RecordKind)).toArray();
    return scratch;
}

// Returns the first match; the comparison is case-sensitive. An empty key would match a record
// without the key field, so callers deal with empty keys themselves.
qsizetype IndexOfKey(const QJsonArray& held, const TStoredKind& kind, const QString& key) {
    for (qsizetype i = 0; i < held.size(); ++i)
        if (held.at(i).toObject().value(QLatin1String(kind.KeyField)).toString() == key) return i;
    return -1;
}

// Short keys continue the prefix's numbers above any held (nine characters in all); others are GUIDs
// without braces, as the requests' 36-character fields hold them.
QString NewKey(const QJsonArray& held, const TStoredKind& kind) {
    if (kind.KeyForm == skGuid) return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString prefix = QLatin1String(kind.KeyPrefix);
    int32_t highest = 0;
    for (const QJsonValue& value : held) {
        const QString key = value.toObject().value(QLatin1String(kind.KeyField)).toString();
        if (key.startsWith(prefix)) highest = std::max(highest, key.mid(prefix.size()).toInt());
    }
    // Zeros pad the number to the width the prefix leaves: with SPD000007 and SPD000012 held,
    // highest is 12 and the new key is SPD000013; an empty list gives SPD000001.
    return prefix + QStringLiteral("%1").arg(highest + 1, 9 - int(prefix.size()), 10, QLatin1Char('0'));
}

// The held list takes the change, then every logged-in console hears of it (a deletion names the keys of
// the record as it was held).
void StoreAndAnnounce(TCtSimServer& server, const TStoredKind& kind, const QString& state,
                      const QJsonObject& record) {
    QJsonArray held;
    HeldList(server, kind, held);
    const qsizetype at = IndexOfKey(held, kind, record.value(QLatin1String(kind.KeyField)).toString());
    if (state == QLatin1String("delete")) {
        if (at >= 0) held.removeAt(at);
    } else if (at >= 0) {
        // The record is replaced whole, not merged, so a field the new record lacks is gone
        // afterwards.
        held.replace(at, record);
    } else {
        held.append(record);
    }
    // Written back before the event goes out, so that a console reacting to the event finds the
    // change already in the configuration.
    server.Scenario().Configuration[QLatin1String(kind.RecordKind)] = held;
    const QJsonObject change{{QStringLiteral("kind"), QStringLiteral("configurationChange")},
                             {QStringLiteral("state"), state},
                             {QStringLiteral("recordKind"), QLatin1String(kind.RecordKind)},
                             {QStringLiteral("record"), record}};
    // The console that made the change is told too. Encoding is repeated for each session because
    // the context names the receiving one.
    for (TCtSimSession* session : server.Sessions()) {
        if (!session->LoggedIn || !session->IsOpen()) continue;
        const TCtSimRecordContext context{session, 0};
        session->Send(server.RecordKinds().Encode(change, context));
    }
}

// An amendment with an empty key adds a record under a new key; with a key, it must be held (keptAsGiven:
// a key the server does not hold adds the record under it).
void Amend(TCtSimSession& session, const TCtSimRequest& request, const TStoredKind& kind, QJsonObject record,
           bool keptAsGiven = false) {
    TCtSimServer& server = session.Server();
    QJsonArray held;
    HeldList(server, kind, held);
    QString key = record.value(QLatin1String(kind.KeyField)).toString();
    // A key that is not held counts as an addition only with keptAsGiven, as user preferences pass
    // it; for the other kinds it is refused below. A held key is an amendment for every kind.
    const bool adding = key.isEmpty() || (keptAsGiven && IndexOfKey(held, kind, key) < 0);
    if (key.isEmpty()) {
        key = NewKey(held, kind);
        // Replaces the empty value, because StoreAndAnnounce takes the key from the record and
        // announces the record as it stands.
        record.insert(QLatin1String(kind.KeyField), key);
    } else if (!adding && IndexOfKey(held, kind, key) < 0) {
        session.Refuse(request, ICDEC_INVALIDPARAM);
        return;
    }
    const QString state = adding ? QStringLiteral("add") : QStringLiteral("amend");
    server.Log(QStringLiteral("stored: %1 %2 %3").arg(state, QLatin1String(kind.RecordKind), key));
    // Confirming first lets the requesting console learn the reference before the event about it
    // arrives. While the kind is held back the order turns round: the event comes first and the
    // confirmation follows on release.
    ConfirmStored(session, request, kind, key);
    StoreAndAnnounce(server, kind, state, record);
}

void Delete(TCtSimSession& session, const TCtSimRequest& request, const TStoredKind& kind,
            const QString& key) {
    TCtSimServer& server = session.Server();
    QJsonArray held;
    HeldList(server, kind, held);
    const qsizetype at = IndexOfKey(held, kind, key);
    // Without the test for an empty key, a request that names nothing could remove a held record
    // that lacks its key field.
    if (key.isEmpty() || at < 0) {
        session.Refuse(request, ICDEC_INVALIDPARAM);
        return;
    }
    server.Log(QStringLiteral("stored: delete %1 %2").arg(QLatin1String(kind.RecordKind), key));
    const QJsonObject record = held.at(at).toObject();
    // This reply does not pass through ConfirmStored, so a deletion is confirmed without delay
    // even while its kind's confirmations are held back.
    session.Confirm(request);
    StoreAndAnnounce(server, kind, QStringLiteral("delete"), record);
}

} // namespace

void ConfirmWithReference(TCtSimSession& session, const TCtSimRequest& request, const QString& reference) {
    session.Send(ConfirmationWithReference(request, reference));
}

bool SetLateConfirmations(TCtSimServer& server, const QStringList& kinds, QString& error) {
    const QStringList known{QLatin1String(kSpeedDials.RecordKind), QLatin1String(kDirGroups.RecordKind),
                            QLatin1String(kDirGroupAllocations.RecordKind),
                            QLatin1String(kUserPreferences.RecordKind)};
    // All names are checked before anything changes, so a list with one unknown name leaves the
    // earlier setting and the held confirmations as they were.
    for (const QString& kind : kinds)
        if (!known.contains(kind)) {
            error = QStringLiteral("\"%1\" is not a stored record kind (%2)")
                        .arg(kind, known.join(QLatin1String(", ")));
            return false;
        }
    std::vector<std::pair<TCtSimSession*, QByteArray>> release;
    {
        std::lock_guard guard(LateLock());
        if (kinds.isEmpty()) {
            const auto found = LateConfirmations().find(&server);
            if (found != LateConfirmations().end()) release = std::move(found->second.Held);
            LateConfirmations().erase(&server);
        } else {
            // Replaces the kinds but keeps what is held: after speedDial and then userPreferences,
            // the speed dial confirmations already held still wait for the empty list, while new
            // ones go at once.
            LateConfirmations()[&server].Kinds = kinds;
        }
    }
    // The held confirmations go, late, to the sessions still open.
    const std::vector<TCtSimSession*> open = server.Sessions();
    // The pointer is looked up among the current sessions before it is dereferenced, since a
    // session may have gone in the meantime; its confirmation is then dropped.
    for (auto& [session, confirmation] : release)
        if (std::find(open.begin(), open.end(), session) != open.end() && session->IsOpen())
            session->Send(confirmation);
    return true;
}

// Each handler decodes its request, names the fields as the configuration does and leaves the
// reply to Amend or Delete. The handlers capture nothing and reach the server through the session.
void InstallStoredRecordHandlers(TCtSimServer& server) {
    server.SetRequestHandler(190, [](TCtSimSession& session, const TCtSimRequest& request) {
        const auto r = DecodeRequest<TSpeedDialRecord>(request);
        QJsonObject record{{QStringLiteral("speedDialRef"), r.SpeedDialRef},
                           {QStringLiteral("number"), r.Number},
                           {QStringLiteral("name"), r.Name},
                           {QStringLiteral("company"), r.Company}};
        // An empty owner is left out, so the stored record has no "ownerRef" at all rather than an
        // empty one.
        if (!r.OwnerRef.isEmpty()) record.insert(QStringLiteral("ownerRef"), r.OwnerRef);
        Amend(session, request, kSpeedDials, record);
    });
    server.SetRequestHandler(191, [](TCtSimSession& session, const TCtSimRequest& request) {
        Delete(session, request, kSpeedDials, DecodeRequest<TDeleteByKeyRecord>(request).Reference);
    });
    server.SetRequestHandler(109, [](TCtSimSession& session, const TCtSimRequest& request) {
        const auto r = DecodeRequest<TDirectoryGroupRecord>(request);
        Amend(session, request, kDirGroups,
              QJsonObject{{QStringLiteral("groupRef"), r.GroupRef},
                          {QStringLiteral("name"), r.Name},
                          {QStringLiteral("field3"), r.Third},
                          {QStringLiteral("groupType"), r.GroupType},
                          {QStringLiteral("field5"), r.Fifth}});
    });
    server.SetRequestHandler(110, [](TCtSimSession& session, const TCtSimRequest& request) {
        Delete(session, request, kDirGroups, DecodeRequest<TDeleteByReferenceRecord>(request).Reference);
    });
    server.SetRequestHandler(113, [](TCtSimSession& session, const TCtSimRequest& request) {
        const auto r = DecodeRequest<TDirectoryGroupAllocationRecord>(request);
        Amend(session, request, kDirGroupAllocations,
              QJsonObject{{QStringLiteral("allocationRef"), r.AllocationRef},
                          {QStringLiteral("groupRef"), r.GroupRef},
                          {QStringLiteral("allocationType"), r.AllocationType},
                          {QStringLiteral("allocatedRef"), r.AllocatedRef}});
    });
    server.SetRequestHandler(114, [](TCtSimSession& session, const TCtSimRequest& request) {
        Delete(session, request, kDirGroupAllocations,
               DecodeRequest<TDeleteByReferenceRecord>(request).Reference);
    });
    // A preference record the console names by a reference of its own is kept under it.
    server.SetRequestHandler(646, [](TCtSimSession& session, const TCtSimRequest& request) {
        const auto r = DecodeRequest<TUserPreferencesRecord>(request);
        Amend(session, request, kUserPreferences,
              QJsonObject{{QStringLiteral("pkid"), r.PKID},
                          {QStringLiteral("userUnique"), r.OwnerReference},
                          {QStringLiteral("userType"), r.OwnerKind},
                          {QStringLiteral("dataUnique"), r.DataReference},
                          {QStringLiteral("dataType"), r.DataType},
                          {QStringLiteral("dataValue"), r.DataValue}},
              true);
    });
    // Named by its reference, or without one by its owner and the data it is about.
    server.SetRequestHandler(647, [](TCtSimSession& session, const TCtSimRequest& request) {
        const auto r = DecodeRequest<TDeleteUserPreferencesRecord>(request);
        QString key = r.PKID;
        if (key.isEmpty() && !r.OwnerReference.isEmpty()) {
            QJsonArray held;
            // The loop does not stop at a match, so of several records with this owner and data
            // the last in the list gives the key. Without a match the key stays empty and Delete
            // refuses the request.
            for (const QJsonValue& value : HeldList(session.Server(), kUserPreferences, held)) {
                const QJsonObject record = value.toObject();
                if (record.value(QLatin1String("userUnique")).toString() == r.OwnerReference &&
                    record.value(QLatin1String("dataUnique")).toString() == r.DataReference)
                    key = record.value(QLatin1String("pkid")).toString();
            }
        }
        Delete(session, request, kUserPreferences, key);
    });
}

} // namespace ctsim
