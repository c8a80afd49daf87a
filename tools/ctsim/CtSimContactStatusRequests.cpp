/*
 * Keeps contact status records in the scenario's configuration in step with the console's requests
 * to set or delete them. AmendStatus and DeleteStatus find the held record by its key, refuse or
 * confirm the request, and end in AnnounceStatus, which passes the change to the record kinds'
 * encoder. The confirmation goes out before the event in both. The key counter is shared by all
 * sessions.
 */
#include "tools/ctsim/CtSimContactStatusRequests.h"

#include "core/OleDate.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimRecordKinds.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/CtSimStoredRecords.h"

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <cmath>

namespace ctsim {

namespace {

constexpr char kStatusKind[] = "contactStatus";
constexpr char kStatusKey[] = "statusKey";

// The key is compared as it stands, so callers trim it first. An empty object means no such status
// is held.
QJsonObject HeldStatus(TCtSimSession& session, const QString& key) {
    for (const QJsonValue& value :
         session.Server().Scenario().Configuration.value(QLatin1String(kStatusKind)).toArray())
        if (value.toObject().value(QLatin1String(kStatusKey)).toString() == key) return value.toObject();
    return {};
}

// A key no held status carries; nine characters, the width of every field that names it.
QString NewStatusKey(TCtSimSession& session) {
    // The remainder keeps the number within six digits, so the key stays at nine characters: 1
    // gives CSS000001, and 1000000 starts over with CSS000000. A key still held is skipped.
    static std::atomic<uint32_t> next{1};
    for (;;) {
        const QString key = QStringLiteral("CSS%1").arg(next++ % 1000000, 6, 10, QLatin1Char('0'));
        if (HeldStatus(session, key).isEmpty()) return key;
    }
}

// The change as a scripted one is made: the held record changes and the event announcing it is sent.
void AnnounceStatus(TCtSimSession& session, const TCtSimRequest& request, const char* state,
                    const QJsonObject& record) {
    // The log line below reads the key and contactRef from the record, so callers pass the full
    // record even for a deletion.
    const QJsonObject change{{QStringLiteral("kind"), QStringLiteral("configurationChange")},
                             {QStringLiteral("state"), QLatin1String(state)},
                             {QStringLiteral("recordKind"), QLatin1String(kStatusKind)},
                             {QStringLiteral("record"), record}};
    session.Send(session.Server().RecordKinds().Encode(change, {&session, request.Header.InvokeId}));
    session.Server().Log(QStringLiteral("%1 contact status: %2 %3 of %4")
                             .arg(session.Port())
                             .arg(QLatin1String(state), record.value(QLatin1String(kStatusKey)).toString(),
                                  record.value(QStringLiteral("contactRef")).toString()));
}

void AmendStatus(TCtSimSession& session, const TCtSimRequest& request) {
    const TContactStatusRecord r = DecodeRequest<TContactStatusRecord>(request);
    const bool add = r.StatusKey.trimmed().isEmpty();
    QJsonObject record;
    QString key = r.StatusKey.trimmed();
    if (add) {
        key = NewStatusKey(session);
        // Set for a new status only; an amendment keeps the held value, as the request's fields
        // below do not include it.
        record.insert(QStringLiteral("doNotDisturb"), QStringLiteral("N"));
    } else {
        record = HeldStatus(session, key);
        if (record.isEmpty()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    }
    record.insert(QLatin1String(kStatusKey), key);
    record.insert(QStringLiteral("contactRef"), r.ContactReference);
    record.insert(QStringLiteral("statusRef"), r.StatusRef);
    // Written on amendments too, so a status of another owner type becomes a USER one once it is
    // amended.
    record.insert(QStringLiteral("ownerType"), QStringLiteral("USER"));
    record.insert(QStringLiteral("note"), r.Notes);
    record.insert(QStringLiteral("alternateNumber"), r.AlternateNumber);
    // The expiry as the download gives it: days since 30/12/1899 and milliseconds since midnight.
    const double days = std::floor(r.Expiry);
    record.insert(QStringLiteral("untilDate"), int32_t(days));
    record.insert(QStringLiteral("untilTime"), int32_t(std::lround((r.Expiry - days) * 86400000.0)));
    if (add)
        ConfirmWithReference(session, request, key);
    else
        session.Confirm(request);
    AnnounceStatus(session, request, add ? "add" : "amend", record);
}

void DeleteStatus(TCtSimSession& session, const TCtSimRequest& request) {
    const QString key = DecodeRequest<TDeleteByKeyRecord>(request).Reference.trimmed();
    // A copy taken before the change, since the event and the log still need the record's fields
    // after it has left the list.
    const QJsonObject held = HeldStatus(session, key);
    if (held.isEmpty()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    session.Confirm(request);
    AnnounceStatus(session, request, "delete", held);
}

} // namespace

void InstallContactStatusRequestHandlers(TCtSimServer& server) {
    server.SetRequestHandler(321, AmendStatus);
    server.SetRequestHandler(322, DeleteStatus);
}

} // namespace ctsim
