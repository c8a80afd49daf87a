/*
 * Carries out the console's directory edits on the scenario's configuration lists. Each handler
 * decodes its request and gives a record kind, the name of its key field and the key to AddOrAmend
 * or Delete, which refuse or confirm the request. Announce then hands the change to the record
 * kinds' encoder in the form a scripted change has. Sessions share the counter behind new
 * references and the lists of refused kinds, which are kept per server and guarded by a mutex.
 */
#include "tools/ctsim/CtSimContactRequests.h"

#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimRecordKinds.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/CtSimStoredRecords.h"

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <map>
#include <mutex>

namespace ctsim {

namespace {

// The records of a kind as the server holds them now.
QJsonArray HeldRecords(TCtSimSession& session, const char* recordKind) {
    return session.Server().Scenario().Configuration.value(QLatin1String(recordKind)).toArray();
}

// Scans the list from the front and returns the first record whose key field equals the key
// exactly, without trimming. An empty object means that none matched, so callers test the result
// with isEmpty().
QJsonObject HeldRecord(TCtSimSession& session, const char* recordKind, const char* keyField,
                       const QString& key) {
    for (const QJsonValue& value : HeldRecords(session, recordKind))
        if (value.toObject().value(QLatin1String(keyField)).toString() == key) return value.toObject();
    return {};
}

// A reference no record of the kind carries yet, short enough for every request field that names it.
QString NewReference(TCtSimSession& session, const char* recordKind, const char* keyField, char letter) {
    // One counter serves all kinds and sessions, and being atomic it never gives two sessions the
    // same number. The first call with letter C makes SIMC000001, and a following one with letter
    // N makes SIMN000002. A number the scenario already uses is passed over by the next round of
    // the loop.
    static std::atomic<uint32_t> next{1};
    for (;;) {
        const QString key =
            QStringLiteral("SIM%1%2").arg(QLatin1Char(letter)).arg(next++, 6, 10, QLatin1Char('0'));
        if (HeldRecord(session, recordKind, keyField, key).isEmpty()) return key;
    }
}

// The configuration change (held records and the event announcing it), as a scripted change is made.
void Announce(TCtSimSession& session, const TCtSimRequest& request, const char* recordKind, const char* state,
              const QJsonObject& record, const QString& key) {
    // The callers hand over a record object of their own and do not store it themselves; the held
    // list changes through the encoding of this change. An add or amendment therefore has to pass
    // the whole record, while a deletion needs just the key field.
    const QJsonObject change{{QStringLiteral("kind"), QStringLiteral("configurationChange")},
                             {QStringLiteral("state"), QLatin1String(state)},
                             {QStringLiteral("recordKind"), QLatin1String(recordKind)},
                             {QStringLiteral("record"), record}};
    session.Send(session.Server().RecordKinds().Encode(change, {&session, request.Header.InvokeId}));
    session.Server().Log(QStringLiteral("%1 directory: %2 %3 %4")
                             .arg(session.Port())
                             .arg(QLatin1String(recordKind), QLatin1String(state), key));
}

// An amendment or deletion of a record the server does not hold is refused.
constexpr uint16_t kUnknownRecord = ICDEC_INVALIDPARAM;
// The reason of a request refused on command.
constexpr uint16_t kRefusedOnCommand = ICDEC_DATABASEUPDATEERROR;

// These names are what SetRefusedContactRequests accepts, and its error message lists them in this
// order. They have to match the kinds the handlers pass to AddOrAmend and Delete, or a refusal
// would have no effect.
const QStringList& RefusableKinds() {
    static const QStringList kinds{"contactDetails", "contactNumber", "contactItem", "contactInfo",
                                   "dirGroupNumber"};
    return kinds;
}

// The kinds refused on command, per server; set by the control connection, read by the sessions.
std::mutex& RefusedLock() {
    // Every use of the RefusedKinds map must hold this lock, lookups included, since setting a
    // list may change the map while another thread searches it.
    static std::mutex lock;
    return lock;
}
// Keyed by the server's address, so that several servers in one process can refuse different
// kinds. A server without an entry refuses nothing on command.
std::map<const TCtSimServer*, QStringList>& RefusedKinds() {
    static std::map<const TCtSimServer*, QStringList> kinds;
    return kinds;
}

// Uses find rather than the index operator, so that asking about a server adds no empty entry for
// it. The lock is released on return, before the caller sends its answer.
bool Refused(TCtSimSession& session, const char* recordKind) {
    std::lock_guard guard(RefusedLock());
    const auto found = RefusedKinds().find(&session.Server());
    return found != RefusedKinds().end() && found->second.contains(QLatin1String(recordKind));
}

// Adds (empty key) or amends one record: the request's fields over the held record's.
void AddOrAmend(TCtSimSession& session, const TCtSimRequest& request, const char* recordKind,
                const char* keyField, char letter, QString key, const QJsonObject& fields) {
    // Tested before a reference is made, so a refused add uses up no number.
    if (Refused(session, recordKind)) return session.Refuse(request, kRefusedOnCommand);
    // A key of nothing but blanks also counts as empty and asks for a new record.
    const bool add = key.trimmed().isEmpty();
    QJsonObject record;
    if (add) {
        key = NewReference(session, recordKind, keyField, letter);
    } else {
        record = HeldRecord(session, recordKind, keyField, key);
        if (record.isEmpty()) return session.Refuse(request, kUnknownRecord);
    }
    // A new record starts empty and gets its key here; an amended one has the same value written
    // over itself.
    record.insert(QLatin1String(keyField), key);
    // Fields the request does not carry keep their held values. If a held contact also has a field
    // besides contactRef and contactType, an amendment changes contactType and leaves that field
    // as it was.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        record.insert(it.key(), it.value());
    // The answer goes out ahead of the event, so the console has been told a new record's
    // reference before the event speaks of it.
    if (add)
        ConfirmWithReference(session, request, key);
    else
        session.Confirm(request);
    Announce(session, request, recordKind, add ? "add" : "amend", record, key);
}

// Needs a record held under exactly this key, otherwise the request is refused and no event is
// sent. The outcome is not returned to the caller.
void Delete(TCtSimSession& session, const TCtSimRequest& request, const char* recordKind,
            const char* keyField, const QString& key) {
    if (Refused(session, recordKind)) return session.Refuse(request, kRefusedOnCommand);
    if (HeldRecord(session, recordKind, keyField, key).isEmpty())
        return session.Refuse(request, kUnknownRecord);
    session.Confirm(request);
    Announce(session, request, recordKind, "delete", QJsonObject{{QLatin1String(keyField), key}}, key);
}

// A deleted contact's numbers, items, notes and group numbers go with it, as the server's own records do;
// the console drops them with the contact.
void DropRecordsOfContact(TCtSimSession& session, const QString& contactRef) {
    // A reference to the live configuration, so the assignment below changes what later requests
    // see. The loop reads each list as a value and collects the records to keep, so nothing is
    // removed from a list while it is walked. Numbers of contacts A, B and A leave just B's when A
    // is dropped.
    QJsonObject& configuration = session.Server().Scenario().Configuration;
    for (const char* kind : {"contactNumber", "contactItem", "contactInfo", "dirGroupNumber"}) {
        QJsonArray kept;
        for (const QJsonValue& value : configuration.value(QLatin1String(kind)).toArray())
            if (value.toObject().value(QLatin1String("contactRef")).toString() != contactRef)
                kept.append(value);
        // Written back only where the list exists, since the index operator would otherwise add an
        // empty list for a kind the scenario does not have.
        if (configuration.contains(QLatin1String(kind))) configuration[QLatin1String(kind)] = kept;
    }
}

// A new contact's record holds just its reference and contactType, as no other field is taken from
// the request.
void ContactDetails(TCtSimSession& session, const TCtSimRequest& request) {
    const TContactDetailsRecord r = DecodeRequest<TContactDetailsRecord>(request);
    AddOrAmend(session, request, "contactDetails", "contactRef", 'C', r.ContactReference,
               {{QStringLiteral("contactType"), r.ContactType}});
}

void DeleteContact(TCtSimSession& session, const TCtSimRequest& request) {
    const TDeleteByReferenceRecord r = DecodeRequest<TDeleteByReferenceRecord>(request);
    const bool held = !HeldRecord(session, "contactDetails", "contactRef", r.Reference).isEmpty();
    Delete(session, request, "contactDetails", "contactRef", r.Reference);
    if (held) DropRecordsOfContact(session, r.Reference);
}

// The contactRef stored here is what DropRecordsOfContact later compares to find the numbers that
// belong to a contact.
void ContactNumber(TCtSimSession& session, const TCtSimRequest& request) {
    const TContactNumberRecord r = DecodeRequest<TContactNumberRecord>(request);
    AddOrAmend(session, request, "contactNumber", "numberRef", 'N', r.NumberReference,
               {{QStringLiteral("contactRef"), r.ContactReference},
                {QStringLiteral("numberType"), r.NumberType},
                {QStringLiteral("number"), r.Number}});
}

// Both texts replace the held ones even when they are empty, so an amendment has to carry the
// notes it wants to keep.
void ContactInformation(TCtSimSession& session, const TCtSimRequest& request) {
    const TContactInformationRecord r = DecodeRequest<TContactInformationRecord>(request);
    AddOrAmend(session, request, "contactInfo", "infoRef", 'I', r.InformationReference,
               {{QStringLiteral("contactRef"), r.ContactReference},
                {QStringLiteral("notes"), r.Notes},
                {QStringLiteral("absentMessage"), r.AbsentMessage}});
}

// The letter is T because new contactInfo references already use I.
void ContactItem(TCtSimSession& session, const TCtSimRequest& request) {
    const TContactItemRecord r = DecodeRequest<TContactItemRecord>(request);
    AddOrAmend(session, request, "contactItem", "itemRef", 'T', r.ItemRef,
               {{QStringLiteral("contactRef"), r.ContactRef},
                {QStringLiteral("propertyRef"), r.PropertyRef},
                {QStringLiteral("value"), r.Value},
                {QStringLiteral("sequence"), r.Sequence}});
}

void GroupNumber(TCtSimSession& session, const TCtSimRequest& request) {
    const TDirectoryGroupNumberRecord r = DecodeRequest<TDirectoryGroupNumberRecord>(request);
    AddOrAmend(session, request, "dirGroupNumber", "groupNumberRef", 'G', r.GroupNumberRef,
               {{QStringLiteral("groupRef"), r.GroupRef},
                {QStringLiteral("contactRef"), r.ContactRef},
                {QStringLiteral("blf"), r.BLF}});
}

// A request handler takes just the session and the request, so the kind and key field are bound as
// template arguments. Each instantiation is a plain function that can be registered directly.
template <const char* Kind, const char* Key>
void DeleteByReference(TCtSimSession& s, const TCtSimRequest& r) {
    Delete(s, r, Kind, Key, DecodeRequest<TDeleteByReferenceRecord>(r).Reference);
}

// Named arrays are needed because a string literal cannot be a template argument; the array's
// address can.
constexpr char kNumberKind[] = "contactNumber";
constexpr char kNumberKey[] = "numberRef";
constexpr char kInfoKind[] = "contactInfo";
constexpr char kInfoKey[] = "infoRef";
constexpr char kGroupNumberKind[] = "dirGroupNumber";
constexpr char kGroupNumberKey[] = "groupNumberRef";

} // namespace

void InstallContactRequestHandlers(TCtSimServer& server) {
    server.SetRequestHandler(54, ContactDetails);
    server.SetRequestHandler(55, DeleteContact);
    server.SetRequestHandler(56, ContactNumber);
    server.SetRequestHandler(57, DeleteByReference<kNumberKind, kNumberKey>);
    server.SetRequestHandler(58, ContactInformation);
    server.SetRequestHandler(59, DeleteByReference<kInfoKind, kInfoKey>);
    server.SetRequestHandler(111, GroupNumber);
    server.SetRequestHandler(112, DeleteByReference<kGroupNumberKind, kGroupNumberKey>);
    server.SetRequestHandler(172, ContactItem);
    // This deletion has a record type of its own that names the key ItemRef, so DeleteByReference,
    // which reads Reference, cannot serve it.
    server.SetRequestHandler(173, [](TCtSimSession& session, const TCtSimRequest& request) {
        Delete(session, request, "contactItem", "itemRef",
               DecodeRequest<TDeleteContactItemRecord>(request).ItemRef);
    });
}

// All kinds are checked before anything changes, so one unknown name leaves the earlier list in
// force. A valid list replaces the earlier one: contactNumber followed by contactItem leaves only
// contactItem refused.
bool SetRefusedContactRequests(TCtSimServer& server, const QStringList& kinds, QString& error) {
    for (const QString& kind : kinds)
        if (!RefusableKinds().contains(kind)) {
            error = QStringLiteral("\"%1\" is not a contact record kind (%2)")
                        .arg(kind, RefusableKinds().join(QLatin1String(", ")));
            return false;
        }
    std::lock_guard guard(RefusedLock());
    if (kinds.isEmpty())
        RefusedKinds().erase(&server);
    else
        RefusedKinds()[&server] = kinds;
    return true;
}

} // namespace ctsim
