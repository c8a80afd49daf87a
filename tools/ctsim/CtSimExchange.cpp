/*
 * Plays a telephone exchange towards the operators' consoles: calls wait in queues, ring, are
 * parked, joined and released. TCtSimExchangeConfig::Read checks the settings; Install ties
 * request record types to handlers, which find the call and the operator, refuse or confirm,
 * change the call and send its new record. Calls live in FCalls and operators in FOperators, and
 * requests, control methods such as NewCall and the generated traffic all work on them. Delayed
 * steps go through After and do nothing once the call's Generation has moved on. Release destroys
 * a call, so references to it end there.
 */
#include "tools/ctsim/CtSimExchange.h"

#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <set>

namespace ctsim {

// ---- configuration ----

namespace {

// Sets the message and returns false, so that a check can report and leave in one statement. With
// the path "queues[2]." and the key "ref" the message starts: exchange: "queues[2].ref".
bool Fail(QString& error, const QString& field, const QString& what) {
    error = QStringLiteral("exchange: \"%1\" %2").arg(field, what);
    return false;
}

// An absent key succeeds and leaves value as it was, which is how the defaults in the
// configuration survive. A JSON null is present and not a number, so it fails.
bool WholeNumber(const QJsonObject& o, const char* key, const QString& path, int32_t low, int32_t high,
                 int32_t& value, QString& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    const double d = v.toDouble(-1e300);
    // The cast to int64_t drops a fraction, so 2.5 compares unequal to 2 and is refused, while 2.0
    // passes. Both bounds are allowed values.
    if (!v.isDouble() || d != double(int64_t(d)) || d < low || d > high)
        return Fail(error, path + QLatin1String(key),
                    QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high));
    value = int32_t(d);
    return true;
}

// A missing optional text leaves value untouched. The blank test for a required text looks at the
// trimmed form, but the text is stored as written, blanks included. maxLength counts UTF-16 units.
bool TextField(const QJsonObject& o, const char* key, const QString& path, bool required, int maxLength,
               QString& value, QString& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        if (required) return Fail(error, path + QLatin1String(key), QStringLiteral("is missing"));
        return true;
    }
    if (!v.isString()) return Fail(error, path + QLatin1String(key), QStringLiteral("must be a text"));
    value = v.toString();
    if (required && value.trimmed().isEmpty())
        return Fail(error, path + QLatin1String(key), QStringLiteral("must not be empty"));
    if (value.size() > maxLength)
        return Fail(error, path + QLatin1String(key),
                    QStringLiteral("is longer than %1 characters").arg(maxLength));
    return true;
}

// The keys an object may have: a misspelt one is an error, not a silent default.
bool OnlyKeys(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& path,
              QString& error) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* key : keys)
            known = known || it.key() == QLatin1String(key);
        if (!known) return Fail(error, path + it.key(), QStringLiteral("is not a known field"));
    }
    return true;
}

// An absent list succeeds with array unchanged. Every entry has been checked to be an object on
// success, so the callers go on with toObject without testing again.
bool ObjectArray(const QJsonObject& o, const char* key, const QString& path, int32_t maxCount,
                 QJsonArray& array, QString& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    if (!v.isArray()) return Fail(error, path + QLatin1String(key), QStringLiteral("must be a list"));
    array = v.toArray();
    if (array.size() > maxCount)
        return Fail(error, path + QLatin1String(key),
                    QStringLiteral("has more than %1 entries").arg(maxCount));
    for (qsizetype i = 0; i < array.size(); ++i)
        if (!array.at(i).isObject())
            return Fail(error, QStringLiteral("%1%2[%3]").arg(path, QLatin1String(key)).arg(i),
                        QStringLiteral("must be an object"));
    return true;
}

// Reads a pair such as [2000, 5000] into low and high. An absent key keeps both defaults; equal
// numbers are allowed and give a fixed delay, while [5000, 2000] is refused.
bool Range(const QJsonObject& o, const char* key, const QString& path, int32_t& low, int32_t& high,
           QString& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    const QJsonArray a = v.toArray();
    const QString field = path + QLatin1String(key);
    if (!v.isArray() || a.size() != 2)
        return Fail(error, field, QStringLiteral("must be a list of two numbers of milliseconds"));
    // The two entries are put into an object so that WholeNumber can check them by key, with
    // messages that name "low" or "high".
    QJsonObject pair{{"low", a.at(0)}, {"high", a.at(1)}};
    if (!WholeNumber(pair, "low", field + QLatin1Char('.'), 0, 3600000, low, error) ||
        !WholeNumber(pair, "high", field + QLatin1Char('.'), 0, 3600000, high, error))
        return false;
    if (pair.value(QLatin1String("low")).isUndefined() || low > high)
        return Fail(error, field, QStringLiteral("must be two numbers of milliseconds, the smaller first"));
    return true;
}

// Numbers and references are what a phone could dial or the records could carry.
bool IsNumber(const QString& text) {
    // One to 40 characters and no blanks or brackets; text that may contain those has to go
    // through Dialable first.
    static const QRegularExpression digits(QStringLiteral("^[0-9*#+]{1,40}$"));
    return digits.match(text).hasMatch();
}

} // namespace

// Everything is read into the local c and moved to config at the very end, so a failed Read leaves
// the caller's configuration as it was. The order of the sections matters: the queues come before
// the service queue and the traffic, and park devices before phones before voice ports, because
// the later ones are checked against the earlier.
bool TCtSimExchangeConfig::Read(const QJsonObject& section, TCtSimExchangeConfig& config, QString& error) {
    TCtSimExchangeConfig c;
    if (!OnlyKeys(section,
                  {"seed", "limits", "timings", "queues", "serviceQueue", "parkDevices", "phones",
                   "voicePorts", "recorder", "presenceService", "presenceStates", "traffic"},
                  QString(), error))
        return false;
    // The seed feeds FRandom, from which Traffic draws its queue, caller and delays. Leaving it
    // out means 1, so runs without a seed draw the same sequence too.
    int32_t seed = 1;
    if (!WholeNumber(section, "seed", QString(), 0, INT32_MAX, seed, error)) return false;
    c.Seed = uint32_t(seed);
    // An absent section gives an empty object here; its fields are then all absent and keep their
    // defaults.
    const QJsonObject limits = section.value(QLatin1String("limits")).toObject();
    if (!OnlyKeys(limits, {"calls"}, QStringLiteral("limits."), error) ||
        !WholeNumber(limits, "calls", QStringLiteral("limits."), 1, kCtSimMaxCalls, c.MaxCalls, error))
        return false;
    const QJsonObject timings = section.value(QLatin1String("timings")).toObject();
    if (!OnlyKeys(timings, {"answerMs", "noAnswerMs", "busyMs", "talkMs"}, QStringLiteral("timings."),
                  error) ||
        !WholeNumber(timings, "talkMs", QStringLiteral("timings."), 0, 86400000, c.TalkMs, error) ||
        !WholeNumber(timings, "answerMs", QStringLiteral("timings."), 0, 3600000, c.AnswerMs, error) ||
        !WholeNumber(timings, "noAnswerMs", QStringLiteral("timings."), 0, 3600000, c.NoAnswerMs, error) ||
        !WholeNumber(timings, "busyMs", QStringLiteral("timings."), 0, 3600000, c.BusyMs, error))
        return false;

    QJsonArray queues;
    if (!ObjectArray(section, "queues", QString(), 100, queues, error)) return false;
    QStringList refs;
    for (qsizetype i = 0; i < queues.size(); ++i) {
        const QJsonObject o = queues.at(i).toObject();
        const QString path = QStringLiteral("queues[%1].").arg(i);
        TCtSimExchangeQueue q;
        if (!OnlyKeys(o,
                      {"ref", "name", "location", "number", "locationDDID", "locationRRG", "emergency",
                       "phrase", "resourceGroup", "filter"},
                      path, error) ||
            !TextField(o, "emergency", path, false, 40, q.Emergency, error) ||
            !TextField(o, "phrase", path, false, 9, q.Phrase, error) ||
            !TextField(o, "resourceGroup", path, false, 37, q.ResourceGroup, error) ||
            !TextField(o, "filter", path, false, 37, q.Filter, error) ||
            !TextField(o, "ref", path, true, 9, q.Ref, error) ||
            !TextField(o, "name", path, true, 30, q.Name, error) ||
            !TextField(o, "location", path, false, 40, q.Location, error) ||
            !TextField(o, "number", path, false, 40, q.Number, error) ||
            !TextField(o, "locationDDID", path, false, 256, q.LocationDDID, error) ||
            !TextField(o, "locationRRG", path, false, 37, q.LocationRRG, error))
            return false;
        // A queue's reference is its identity: calls hold it in Queue, and FEmergencyQueues holds
        // it for the emergency mode. Two queues sharing one could not be told apart.
        if (refs.contains(q.Ref))
            return Fail(error, path + QLatin1String("ref"), QStringLiteral("is given twice"));
        if (!q.Number.isEmpty() && !IsNumber(q.Number))
            return Fail(error, path + QLatin1String("number"), QStringLiteral("must be a phone number"));
        if (!q.Emergency.isEmpty() && !IsNumber(q.Emergency))
            return Fail(error, path + QLatin1String("emergency"), QStringLiteral("must be a phone number"));
        refs << q.Ref;
        c.Queues.push_back(q);
    }
    // Unlike the other sections this one is required, since parked calls, data items and calls
    // that come back from a phone all wait there.
    const QJsonValue service = section.value(QLatin1String("serviceQueue"));
    if (!service.isObject()) return Fail(error, QStringLiteral("serviceQueue"), QStringLiteral("is missing"));
    {
        const QJsonObject o = service.toObject();
        const QString path = QStringLiteral("serviceQueue.");
        if (!OnlyKeys(o, {"ref", "name", "number"}, path, error) ||
            !TextField(o, "ref", path, true, 9, c.ServiceQueue.Ref, error) ||
            !TextField(o, "name", path, true, 30, c.ServiceQueue.Name, error) ||
            !TextField(o, "number", path, true, 40, c.ServiceQueue.Number, error))
            return false;
        if (!IsNumber(c.ServiceQueue.Number))
            return Fail(error, path + QLatin1String("number"), QStringLiteral("must be a phone number"));
        // Many handlers decide between a service queue call and an ordinary one by comparing
        // references alone, so this reference must not be shared.
        if (refs.contains(c.ServiceQueue.Ref))
            return Fail(error, path + QLatin1String("ref"), QStringLiteral("is also a queue's"));
    }

    QJsonArray parks;
    if (!ObjectArray(section, "parkDevices", QString(), kCtSimMaxDevices, parks, error)) return false;
    for (qsizetype i = 0; i < parks.size(); ++i) {
        const QString path = QStringLiteral("parkDevices[%1].").arg(i);
        QString dn;
        if (!OnlyKeys(parks.at(i).toObject(), {"dn"}, path, error) ||
            !TextField(parks.at(i).toObject(), "dn", path, true, 40, dn, error))
            return false;
        if (!IsNumber(dn))
            return Fail(error, path + QLatin1String("dn"), QStringLiteral("must be a phone number"));
        c.ParkDevices << dn;
    }
    QJsonArray phones;
    if (!ObjectArray(section, "phones", QString(), kCtSimMaxDevices, phones, error)) return false;
    for (qsizetype i = 0; i < phones.size(); ++i) {
        const QJsonObject o = phones.at(i).toObject();
        const QString path = QStringLiteral("phones[%1].").arg(i);
        TCtSimExchangePhone p;
        if (!OnlyKeys(o, {"dn", "ddid", "rid", "name", "answers", "presence", "lamp"}, path, error) ||
            !TextField(o, "presence", path, false, 200, p.Presence, error) ||
            !TextField(o, "dn", path, true, 40, p.DN, error) ||
            !TextField(o, "ddid", path, false, 40, p.DDID, error) ||
            !TextField(o, "rid", path, false, 40, p.RID, error) ||
            !TextField(o, "name", path, false, 50, p.Name, error) ||
            !TextField(o, "answers", path, false, 10, p.Answers, error))
            return false;
        if (!IsNumber(p.DN))
            return Fail(error, path + QLatin1String("dn"), QStringLiteral("must be a phone number"));
        if (const QJsonValue lamp = o.value(QLatin1String("lamp")); !lamp.isUndefined()) {
            if (!lamp.isBool())
                return Fail(error, path + QLatin1String("lamp"), QStringLiteral("must be true or false"));
            p.Lamp = lamp.toBool();
        }
        // A phone may be given by its dn alone: "4711" gets the ddid "4711" and the rid "R4711".
        if (p.DDID.isEmpty()) p.DDID = p.DN;
        if (p.RID.isEmpty()) p.RID = QStringLiteral("R") + p.DN;
        if (p.Answers != QLatin1String("yes") && p.Answers != QLatin1String("no") &&
            p.Answers != QLatin1String("busy"))
            return Fail(error, path + QLatin1String("answers"),
                        QStringLiteral("must be \"yes\", \"no\" or \"busy\""));
        // SendOn tests a dialled number against the service queue and park devices before the
        // phones, and FindPhone returns the first match. A shared number would leave one of the
        // devices unreachable.
        if (c.FindPhone(p.DN) || c.ParkDevices.contains(p.DN) || p.DN == c.ServiceQueue.Number)
            return Fail(error, path + QLatin1String("dn"), QStringLiteral("is another device's number"));
        c.Phones.push_back(p);
    }
    QJsonArray ports;
    if (!ObjectArray(section, "voicePorts", QString(), kCtSimMaxDevices, ports, error)) return false;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QJsonObject o = ports.at(i).toObject();
        const QString path = QStringLiteral("voicePorts[%1].").arg(i);
        TCtSimExchangeVoicePort port;
        if (!OnlyKeys(o, {"dn", "ddi"}, path, error) || !TextField(o, "dn", path, true, 40, port.DN, error) ||
            !TextField(o, "ddi", path, true, 40, port.DDI, error))
            return false;
        if (!IsNumber(port.DN))
            return Fail(error, path + QLatin1String("dn"), QStringLiteral("must be a phone number"));
        if (!IsNumber(port.DDI))
            return Fail(error, path + QLatin1String("ddi"), QStringLiteral("must be a phone number"));
        // Ports are checked against each other as well, because FVoicePorts keeps the lent ones by
        // this number.
        const bool taken = c.FindPhone(port.DN) || c.ParkDevices.contains(port.DN) ||
                           port.DN == c.ServiceQueue.Number ||
                           std::any_of(c.VoicePorts.begin(), c.VoicePorts.end(),
                                       [&](const TCtSimExchangeVoicePort& v) { return v.DN == port.DN; });
        if (taken)
            return Fail(error, path + QLatin1String("dn"), QStringLiteral("is another device's number"));
        c.VoicePorts.push_back(port);
    }

    if (const QJsonValue recorder = section.value(QLatin1String("recorder")); !recorder.isUndefined()) {
        if (!recorder.isBool())
            return Fail(error, QStringLiteral("recorder"), QStringLiteral("must be true or false"));
        c.Recorder = recorder.toBool();
    }

    if (const QJsonValue presence = section.value(QLatin1String("presenceService"));
        !presence.isUndefined()) {
        if (!presence.isBool())
            return Fail(error, QStringLiteral("presenceService"), QStringLiteral("must be true or false"));
        c.PresenceService = presence.toBool();
    }

    const QJsonValue states = section.value(QLatin1String("presenceStates"));
    if (!states.isUndefined() && !states.isObject())
        return Fail(error, QStringLiteral("presenceStates"), QStringLiteral("must be an object of codes"));
    // These two names are there from the start because Lamp looks them up when a phone starts
    // talking or goes idle. The scenario can change their codes or add more states.
    c.PresenceStates = {{QStringLiteral("available"), 1}, {QStringLiteral("busy"), 4}};
    const QJsonObject stateObject = states.toObject();
    for (auto it = stateObject.begin(); it != stateObject.end(); ++it) {
        int32_t code = 0;
        if (!WholeNumber(stateObject, it.key().toUtf8().constData(), QStringLiteral("presenceStates."), 0,
                         255, code, error))
            return false;
        // Stored in lower case, the form in which SetPresence looks a state up.
        c.PresenceStates[it.key().toLower()] = code;
    }

    const QJsonValue trafficValue = section.value(QLatin1String("traffic"));
    // Without this section TrafficQueues stays empty and LoggedIn never starts the generator.
    if (!trafficValue.isUndefined()) {
        if (!trafficValue.isObject())
            return Fail(error, QStringLiteral("traffic"), QStringLiteral("must be an object"));
        const QJsonObject t = trafficValue.toObject();
        const QString path = QStringLiteral("traffic.");
        if (!OnlyKeys(t, {"queues", "firstMs", "everyMs", "hangUpShare", "patienceMs", "callers"}, path,
                      error) ||
            !WholeNumber(t, "firstMs", path, 0, 3600000, c.FirstMs, error) ||
            !Range(t, "everyMs", path, c.EveryMinMs, c.EveryMaxMs, error) ||
            !Range(t, "patienceMs", path, c.PatienceMinMs, c.PatienceMaxMs, error))
            return false;
        // Only the upper end has a floor: [0, 100] passes and [0, 50] does not. The test also
        // covers the default when the key is absent.
        if (c.EveryMaxMs < 100)
            return Fail(error, path + QLatin1String("everyMs"), QStringLiteral("must allow at least 100 ms"));
        const QJsonValue share = t.value(QLatin1String("hangUpShare"));
        if (!share.isUndefined()) {
            if (!share.isDouble() || share.toDouble() < 0 || share.toDouble() > 1)
                return Fail(error, path + QLatin1String("hangUpShare"),
                            QStringLiteral("must be a number from 0 to 1"));
            c.HangUpShare = share.toDouble();
        }
        const QJsonValue trafficQueues = t.value(QLatin1String("queues"));
        if (!trafficQueues.isArray() || trafficQueues.toArray().isEmpty())
            return Fail(error, path + QLatin1String("queues"), QStringLiteral("must list one queue or more"));
        for (const QJsonValue& q : trafficQueues.toArray()) {
            if (!q.isString() || !c.FindQueue(q.toString()))
                return Fail(error, path + QLatin1String("queues"),
                            QStringLiteral("names \"%1\", which is no queue").arg(q.toString()));
            // The scenario may give a name or a reference; the reference is what is kept.
            c.TrafficQueues << c.FindQueue(q.toString())->Ref;
        }
        QJsonArray callers;
        if (!ObjectArray(t, "callers", path, 1000, callers, error)) return false;
        // Traffic picks an entry by a random index, which needs at least one to pick from.
        if (callers.isEmpty())
            return Fail(error, path + QLatin1String("callers"),
                        QStringLiteral("must list one caller or more"));
        for (qsizetype i = 0; i < callers.size(); ++i) {
            const QString callerPath = QStringLiteral("traffic.callers[%1].").arg(i);
            TCtSimExchangeCaller caller;
            if (!OnlyKeys(callers.at(i).toObject(), {"cli", "name"}, callerPath, error) ||
                !TextField(callers.at(i).toObject(), "cli", callerPath, true, 40, caller.CLI, error) ||
                !TextField(callers.at(i).toObject(), "name", callerPath, false, 50, caller.Name, error))
                return false;
            if (!IsNumber(caller.CLI))
                return Fail(error, callerPath + QLatin1String("cli"),
                            QStringLiteral("must be a phone number"));
            c.Callers.push_back(caller);
        }
    }
    config = std::move(c);
    return true;
}

// The reference must match exactly, the name in any case. The first queue in list order that
// matches either wins. The pointer leads into Queues and holds as long as that list is not
// changed.
const TCtSimExchangeQueue* TCtSimExchangeConfig::FindQueue(const QString& refOrName) const {
    for (const TCtSimExchangeQueue& q : Queues)
        if (q.Ref == refOrName || q.Name.compare(refOrName, Qt::CaseInsensitive) == 0) return &q;
    return nullptr;
}

const TCtSimExchangePhone* TCtSimExchangeConfig::FindPhone(const QString& dn) const {
    for (const TCtSimExchangePhone& p : Phones)
        if (p.DN == dn) return &p;
    return nullptr;
}

// ---- the exchange ----

namespace {

// Lamp states of the CTI call notifications.
constexpr int32_t kLampIdle = 1, kLampRinging = 3, kLampTalking = 5, kLampHeld = 10;

// Milliseconds of the wall clock; QueuedSince is taken from it and Record subtracts it again.
qint64 Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// One call and where it stands. Queue, Device and Phone each tell one place, and more than one can
// be set: a call sent to a phone from the service queue has Queue and Phone, an operator's
// consultation has Device and Phone. Code that moves a call must clear the place it leaves,
// because the handlers test these fields for being empty.
struct TCtSimExchange::TCall {
    int32_t ID = 0;
    QString CLI, Name, DDI;
    int32_t Category = ICDAC_CATEGORY_ICD;
    bool Inbound = true;
    bool Internal = false; // both ends are the exchange's own extensions
    // The state as last decided by the exchange; Record does not read it but takes the status to
    // send as an argument.
    int32_t Status = ICDAC_STATUS_QUEUED;
    int32_t Instance = ICDAC_INSTANCE_NEW;
    // -1 means none. EC_KEY_CONFERENCE and EC_CONFERENCE_PARTY do more than inform the console:
    // LeaveConference recognises the members of a conference by them.
    int32_t Cause = -1;
    // ERC_RECALL marks a call that came back; Calls lists such a call as "reverted" instead of
    // "queued".
    int32_t CallData = 0;
    QString Queue;         // the queue it waits in (the service queue too); empty when not waiting
    QString LastQueue;     // the last queue it waited in
    QString Device;        // the operator's line it is on; empty when on none
    QString Phone;         // the colleague's phone it rings at or is answered on
    QString ParkDN;        // the park device it waits on in the service queue
    QString Instigator;    // the operator who put it into the service queue
    QString RoutingTag;    // "{R+}" and the like: the priority and colour the queue gave it
    QString ResourceGroup; // the resource group of the queue it came in through
    QString Filter;        // the call filter of the queue it came in through
    bool Serial = false;   // sent on as a step of a serial call: it comes back when the colleague is done
    // The id of the other call of a consultation or conference, or -1. An id is kept, not a
    // pointer, so a partner that has been released is simply not found.
    int32_t Linked = -1;
    // 0 while the call is in no queue; Record then leaves out the queued time.
    qint64 QueuedSince = 0;
    uint32_t Generation = 0; // a timer of an older step finds another generation and does nothing
    std::vector<std::pair<QString, std::pair<int32_t, QString>>> Packets; // label, type and data
    // The sessions that have this call in their queue lists. They are the ones LeaveQueue must
    // tell, and an insert that finds the session already here prevents a second entry. SessionGone
    // removes a session that ends.
    std::set<TCtSimSession*> ShownTo;
};

// What the exchange knows of one logged-in session. SetUp turns true when LoggedIn sends the first
// records, which happens at the first agent state and not at the login itself; until then the
// session gets no call offers.
struct TCtSimExchange::TOperator {
    TCtSimSession* Session = nullptr;
    QString DDID, DN, RID, ClientReference;
    int32_t Status = ICDAS_STATUS_NOTREADY;
    bool SetUp = false;
};

TCtSimExchange::TCtSimExchange(TCtSimServer& server, const TCtSimExchangeConfig& config)
    : FServer(server), FConfig(config), FRandom(config.Seed) {}

TCtSimExchange::~TCtSimExchange() = default;

const TCtSimExchange::TCall* TCtSimExchange::FindCall(int32_t callID) const {
    const auto it = FCalls.find(callID);
    return it == FCalls.end() ? nullptr : it->second.get();
}

// Null for an id that is not in FCalls, so ids from requests, timers and Linked can be looked up
// without a test beforehand.
TCtSimExchange::TCall* TCtSimExchange::Find(int32_t callID) {
    const auto it = FCalls.find(callID);
    return it == FCalls.end() ? nullptr : it->second.get();
}

// Makes the entry at the first request after the login and returns the same one from then on. Null
// means the session has not logged in, which the handlers answer with ICDEC_NOTLOGGEDIN.
TCtSimExchange::TOperator* TCtSimExchange::OperatorOf(TCtSimSession& session) {
    const auto it = FOperators.find(&session);
    if (it != FOperators.end()) return it->second.get();
    if (!session.LoggedIn) return nullptr;
    auto op = std::make_unique<TOperator>();
    op->Session = &session;
    op->DN = session.Extension;
    op->DDID = session.Extension;
    if (const TCtSimDevice* device = FServer.Scenario().FindDevice(session.Extension)) {
        // Falls back to the extension when the device's reply names no ddid, so an operator's line
        // has an address to be found by.
        op->DDID = device->Reply.value(QLatin1String("ddid")).toString(session.Extension);
        op->RID = device->MACAddress;
    }
    if (session.User)
        op->ClientReference = session.User->Reply.value(QLatin1String("clientReference")).toString();
    TOperator* raw = op.get();
    FOperators[&session] = std::move(op);
    // destroyed is emitted when the session's own part is already gone. The captured pointer may
    // serve only as a key to remove entries and must not be followed.
    QObject::connect(&session, &QObject::destroyed, this, [this, s = &session] { SessionGone(s); });
    return raw;
}

// Closed or logged-out sessions are passed over, so null means that nobody is there to be told,
// not that the line has no calls.
TCtSimExchange::TOperator* TCtSimExchange::OperatorOnDevice(const QString& ddid) {
    for (auto& [session, op] : FOperators)
        if (op->DDID == ddid && session->IsOpen() && session->LoggedIn) return op.get();
    return nullptr;
}

// Uses the pointer as a key only. Calls on the operator's line keep their Device, so LoggedIn can
// show them again when a session logs in on the same line.
void TCtSimExchange::SessionGone(TCtSimSession* session) {
    ReleaseVoicePorts(session);
    FOperators.erase(session);
    for (auto& [id, call] : FCalls)
        call->ShownTo.erase(session);
}

// Builds the record without changing the call. Status, data and cause come as arguments because
// what is announced may differ from what is stored: a finish record or an information record goes
// out while the call keeps its own Status.
QJsonObject TCtSimExchange::Record(const TCall& call, int32_t status, int32_t callData, int32_t cause) const {
    QJsonObject information{{"CallIdentifier", call.ID},
                            {"CallInbound", call.Inbound},
                            {"CallInternal", call.Internal},
                            {"CallCLI", call.CLI},
                            {"CallCLIName", call.Name},
                            {"CallOriginal_CLI", call.CLI},
                            {"CallDDI", call.DDI},
                            {"CallPriority", 1},
                            {"CallDestinationUnique", call.Queue.isEmpty() ? call.LastQueue : call.Queue},
                            {"CallLastSystemQueue", call.LastQueue},
                            {"CallInstigationData", call.Instigator},
                            {"CallPort", call.ParkDN},
                            {"CallRoutingTag", call.RoutingTag},
                            {"CallResourceGroup", call.ResourceGroup},
                            {"CallFilterUnique", call.Filter}};
    QJsonArray packets;
    for (const auto& [label, value] : call.Packets)
        packets.append(QJsonObject{{"type", value.first}, {"label", label}, {"data", value.second}});
    QJsonObject record{{"kind", "callInfo"},        {"callCategory", call.Category},
                       {"callStatus", status},      {"callInstance", call.Instance},
                       {"callData", callData},      {"callCause", cause},
                       {"deviceDDID", call.Device}, {"callInformation", information}};
    // Whole seconds, rounded down: 12,700 ms of waiting are sent as 12.
    if (call.QueuedSince > 0 && status == ICDAC_STATUS_QUEUED)
        record.insert(QStringLiteral("callQueuedTime"), int((Now() - call.QueuedSince) / 1000));
    if (!packets.isEmpty()) record.insert(QStringLiteral("packets"), packets);
    return record;
}

// Accepts null and closed sessions and does nothing for them, so the loops over operators need no
// test of their own.
void TCtSimExchange::SendTo(TCtSimSession* session, const QJsonObject& record) {
    if (!session || !session->IsOpen()) return;
    // A record that cannot be sent is logged here and goes no further, so the other operators
    // still get theirs and the caller can finish changing the call.
    try {
        session->SendKinds(QJsonArray{record}, 0);
    } catch (const std::exception& e) {
        FServer.Log(QStringLiteral("exchange: record not sent: %1").arg(ExceptionMessage(e)));
    }
}

// Operators who have not been set up are left out; LoggedIn gives them the current state later.
// readyOnly narrows it to those who are ready to take calls.
void TCtSimExchange::SendToOperators(const QJsonObject& record, bool readyOnly) {
    for (auto& [session, op] : FOperators)
        if (op->SetUp && (!readyOnly || op->Status == ICDAS_STATUS_READY)) SendTo(session, record);
}

// ---- the operator's state ----

void TCtSimExchange::AgentState(TCtSimSession& session, const TCtSimRequest& request) {
    // The first agent state of a session also sets the operator up. The order seen by the console
    // is the confirmation, the agent status, the set-up records if due, and then the waiting
    // calls.
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    DecodeRequest<TAgentStateRecord>(request);
    const uint16_t type = request.Header.RecordType;
    // The status follows from the record type alone: 12 is ready, 15 is work not ready, and 13,
    // the other type bound to this handler, is not ready.
    const int32_t status = type == 12   ? ICDAS_STATUS_READY
                           : type == 15 ? ICDAS_STATUS_WORKNOTREADY
                                        : ICDAS_STATUS_NOTREADY;
    session.Confirm(request);
    op->Status = status;
    SendTo(&session, QJsonObject{{"kind", "agentStatus"}, {"statusCode", status}});
    if (!op->SetUp) LoggedIn(session);
    if (status == ICDAS_STATUS_READY) {
        OfferWaiting(session);
    } else {
        // The queued calls are no longer this operator's to take: they leave its queue lists.
        for (auto& [id, call] : FCalls) {
            if (call->Queue.isEmpty() || call->Queue == FConfig.ServiceQueue.Ref) continue;
            // erase tells whether this operator had the call in its lists, so a finish record goes
            // out only for a call that was shown. The call itself goes on waiting.
            if (call->ShownTo.erase(&session))
                SendTo(&session, Record(*call, ICDAC_STATUS_FINISH, QCIFINISH_KEY));
        }
    }
}

// Sends the operator the whole present state, once: the queues and their modes, the service queue,
// the operator's own line, the park devices, the calls on the line, the services, the phones and
// last the calls in the service queue. Devices and queues go before the calls that refer to them.
void TCtSimExchange::LoggedIn(TCtSimSession& session) {
    TOperator* op = OperatorOf(session);
    if (!op || op->SetUp) return;
    op->SetUp = true;
    QJsonArray records;
    for (const TCtSimExchangeQueue& q : FConfig.Queues) {
        records.append(QJsonObject{{"kind", "agentQueueInfo"},
                                   {"queueReference", q.Ref},
                                   {"name", q.Name},
                                   {"statusCode", 1},
                                   {"dataState", 1},
                                   {"itemType", 6},
                                   {"internalPhraseReference", q.Phrase},
                                   {"externalPhraseReference", q.Phrase}});
        records.append(QueueState(q));
    }
    records.append(QJsonObject{{"kind", "agentQueueInfo"},
                               {"queueReference", FConfig.ServiceQueue.Ref},
                               {"name", FConfig.ServiceQueue.Name},
                               {"statusCode", 1},
                               {"dataState", 1},
                               {"itemType", 7}});
    records.append(QJsonObject{{"kind", "deviceSnapshot"},
                               {"elementType", 3},
                               {"ddid", op->DDID},
                               {"dn", op->DN},
                               {"rid", op->RID},
                               {"lid", 1},
                               {"flags", 3}});
    // The park devices are monitored and in service; the console retrieves only from a device in service.
    for (const QString& dn : FConfig.ParkDevices)
        records.append(QJsonObject{{"kind", "deviceSnapshot"},
                                   {"elementType", 3},
                                   {"ddid", dn},
                                   {"dn", dn},
                                   {"rid", QStringLiteral("R") + dn},
                                   {"lid", 1},
                                   {"flags", 3}});
    // The records are sent one by one through SendTo, so one that fails is logged and the rest
    // still follow.
    for (const QJsonValue& record : records)
        SendTo(&session, record.toObject());
    // The calls already on the operator's line, as they stand: a console that logs in again after its
    // connection broke finds its callers where it left them.
    for (auto& [id, call] : FCalls)
        if (!call->Device.isEmpty() && call->Device == op->DDID)
            SendTo(&session, Record(*call, call->Status, call->CallData, call->Cause));
    SendVoiceServerStatus(session);
    ReportPhones(session);
    // The calls held or parked in the service queue are every operator's to see.
    for (auto& [id, call] : FCalls)
        if (call->Queue == FConfig.ServiceQueue.Ref && call->ShownTo.insert(&session).second)
            SendTo(&session, Record(*call, ICDAC_STATUS_QUEUED, call->CallData, call->Cause));
    // The generator waits for the first operator and starts once for the life of the exchange;
    // later logins do not start a second chain of timers.
    if (!FTrafficStarted && !FConfig.TrafficQueues.isEmpty()) {
        FTrafficStarted = true;
        ScheduleTraffic(FConfig.FirstMs);
    }
}

// Mode 1 in service, 3 in emergency mode: the queue's state and its location's mode.
QJsonObject TCtSimExchange::QueueState(const TCtSimExchangeQueue& q) const {
    const int32_t mode = FEmergencyQueues.count(q.Ref) ? 3 : 1;
    return QJsonObject{{"kind", "queueInfo"},
                       {"queueReference", q.Ref},
                       {"name", q.Name},
                       {"location", q.Location},
                       {"statusCode", mode},
                       {"dataState", 1},
                       {"itemType", mode},
                       {"locationDDID", q.LocationDDID},
                       {"locationRRG", q.LocationRRG}};
}

// Sends the present mode of every configured queue to one session; the service queue is not among
// them.
void TCtSimExchange::SendQueueStates(TCtSimSession& session) {
    for (const TCtSimExchangeQueue& q : FConfig.Queues)
        SendTo(&session, QueueState(q));
}

void TCtSimExchange::QueueEmergency(TCtSimSession& session, const TCtSimRequest& request) {
    if (!session.LoggedIn) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    const TQueueStatusRecord r = DecodeRequest<TQueueStatusRecord>(request);
    const QString ref = r.QueueReference.trimmed();
    // The reference is compared directly, not through FindQueue, which would also accept a queue's
    // name.
    const auto it = std::find_if(FConfig.Queues.begin(), FConfig.Queues.end(),
                                 [&](const TCtSimExchangeQueue& q) { return q.Ref == ref; });
    if (it == FConfig.Queues.end()) return session.Refuse(request, ICDEC_INVALIDQUEUEREFERENCE);
    if (r.State > 1) return session.Refuse(request, ICDEC_INVALIDPARAM);
    const TCtSimExchangeQueue& queue = *it;
    // A queue without an emergency number cannot enter the mode, since its waiting calls would
    // have nowhere to go. Leaving the mode needs no number.
    if (r.State == 1 && queue.Emergency.isEmpty())
        return session.Refuse(request, ICDEC_INVALIDOVERFLOWDESTINATION);
    session.Confirm(request);
    const bool on = r.State == 1;
    // Asking for the mode the queue is already in is confirmed but changes nothing and is not
    // announced.
    if (on == (FEmergencyQueues.count(ref) > 0)) return;
    if (on)
        FEmergencyQueues.insert(ref);
    else
        FEmergencyQueues.erase(ref);
    FServer.Log(QStringLiteral("exchange: queue %1 %2 emergency mode")
                    .arg(ref, on ? QStringLiteral("enters") : QStringLiteral("leaves")));
    // Every console logged in hears of the new state.
    for (TCtSimSession* other : FServer.Sessions())
        if (other->LoggedIn) SendTo(other, QueueState(queue));
    if (!on) return;
    // The ids are collected first because ToEmergencyDestination may release a call, and erasing
    // from FCalls would break a loop running over it. Each call is then looked up again.
    std::vector<int32_t> waiting;
    for (const auto& [id, call] : FCalls)
        if (call->Queue == ref) waiting.push_back(id);
    for (const int32_t id : waiting)
        if (TCall* call = Find(id)) ToEmergencyDestination(*call, queue);
}

void TCtSimExchange::ToEmergencyDestination(TCall& call, const TCtSimExchangeQueue& queue) {
    // The queue is left before the phone rings. Revert treats a call that still has a Queue as one
    // that never left it, so this call could otherwise not come back through the service queue
    // when nobody answers.
    if (!call.Queue.isEmpty()) LeaveQueue(call);
    FServer.Log(QStringLiteral("exchange: call %1 goes to %2, the emergency destination of %3")
                    .arg(call.ID)
                    .arg(queue.Emergency, queue.Ref));
    if (const TCtSimExchangePhone* phone = FConfig.FindPhone(queue.Emergency)) {
        RingPhone(call, *phone);
        return;
    }
    // The destination is not a phone of the exchange, so the call ends here. The caller of this
    // method must not use its reference afterwards.
    Release(call.ID);
}

// Offers an operator who has become ready the calls already waiting in the ordinary queues. The
// insert into ShownTo keeps a call from being offered twice when ready is sent again.
void TCtSimExchange::OfferWaiting(TCtSimSession& session) {
    for (auto& [id, call] : FCalls) {
        if (call->Queue.isEmpty() || call->Queue == FConfig.ServiceQueue.Ref) continue;
        if (call->ShownTo.insert(&session).second) SendTo(&session, Record(*call, ICDAC_STATUS_QUEUED));
    }
}

// ---- calls ----

TCtSimExchange::TCall* TCtSimExchange::MakeCall(QString& error) {
    // The limit counts every call, the operators' own outgoing ones and data items included.
    if (int32_t(FCalls.size()) >= FConfig.MaxCalls) {
        error = QStringLiteral("the exchange already has %1 calls, its limit").arg(FConfig.MaxCalls);
        return nullptr;
    }
    // Each call is allocated on its own and FCalls holds the pointer, so a TCall pointer stays
    // good while other calls come and go.
    auto call = std::make_unique<TCall>();
    call->ID = FNextCallID++;
    // Ids go up to 0x7FFEFFFF and then start again at 1001, so they stay positive in 32 bits.
    if (FNextCallID >= 0x7FFF0000) FNextCallID = 1001;
    TCall* raw = call.get();
    FCalls[raw->ID] = std::move(call);
    return raw;
}

// Erases the call without telling anyone. Finish records and lamps have to be sent before, through
// LeaveQueue, LeaveLine and Lamp, because those still need the call. An unknown id does nothing.
void TCtSimExchange::Release(int32_t callID) {
    TCall* call = Find(callID);
    if (!call) return;
    // The partner's link is removed so that it does not point to an id that may be given out
    // again.
    if (TCall* linked = Find(call->Linked)) linked->Linked = -1;
    FCalls.erase(callID);
}

// All the inputs are checked before MakeCall, so a refused command leaves no half-made call
// behind. The queue may be given by reference or name.
bool TCtSimExchange::NewCall(const QString& queue, const QString& cli, const QString& name, int32_t& callID,
                             QString& error, const QString& routingTag) {
    const TCtSimExchangeQueue* q = FConfig.FindQueue(queue);
    if (!q) {
        error = QStringLiteral("queue \"%1\" is not one of the exchange's").arg(queue);
        return false;
    }
    static const QRegularExpression number(QStringLiteral("^[0-9*#+]{1,40}$"));
    if (!number.match(cli).hasMatch()) {
        error = QStringLiteral("the caller's number \"%1\" is not a phone number").arg(cli);
        return false;
    }
    if (name.size() > 50) {
        error = QStringLiteral("the caller's name is longer than 50 characters");
        return false;
    }
    // An empty tag is allowed. The range from "!" to "~" is visible ASCII, so a blank is refused.
    static const QRegularExpression tag(QStringLiteral("^[!-~]{0,20}$"));
    if (!tag.match(routingTag).hasMatch()) {
        error = QStringLiteral("the routing tag \"%1\" is not up to 20 visible characters").arg(routingTag);
        return false;
    }
    TCall* call = MakeCall(error);
    if (!call) return false;
    call->CLI = cli;
    call->Name = name;
    call->RoutingTag = routingTag;
    call->ResourceGroup = q->ResourceGroup;
    call->Filter = q->Filter;
    call->Internal = IsOwnExtension(cli);
    call->DDI = q->Number;
    call->Queue = call->LastQueue = q->Ref;
    call->QueuedSince = Now();
    // Handed out before the emergency branch, which may release the call and leave nothing to read
    // the id from.
    callID = call->ID;
    if (FEmergencyQueues.count(q->Ref)) {
        ToEmergencyDestination(*call, *q);
        return true;
    }
    FServer.Log(QStringLiteral("exchange: call %1 from %2 waits in %3").arg(callID).arg(cli, q->Ref));
    // Operators who are not ready are passed over; OfferWaiting shows them the call when they
    // become ready.
    for (auto& [session, op] : FOperators)
        if (op->SetUp && op->Status == ICDAS_STATUS_READY && call->ShownTo.insert(session).second)
            SendTo(session, Record(*call, ICDAC_STATUS_QUEUED));
    return true;
}

// Ends a call wherever it is. The places are tested one after another and not as alternatives,
// because a call can be in the service queue and at a phone at once. Release comes last: Lamp
// looks the call up by its id to find the caller's name.
bool TCtSimExchange::HangUp(int32_t callID, QString& error) {
    TCall* call = Find(callID);
    if (!call) {
        error = QStringLiteral("call %1 is not one of the exchange's").arg(callID);
        return false;
    }
    FServer.Log(QStringLiteral("exchange: the caller of call %1 hangs up").arg(callID));
    if (!call->Queue.isEmpty()) LeaveQueue(*call);
    if (!call->Device.isEmpty()) LeaveLine(*call);
    if (!call->Phone.isEmpty()) Lamp(call->Phone, call->ID, kLampIdle, call->CLI);
    Release(callID);
    return true;
}

// Puts a colleague's reply on the call as data packets and sends an information record. The call
// keeps its place and status. Unlike PageReplies this needs no page that was sent before.
bool TCtSimExchange::PageReply(int32_t callID, const QString& reply, const QString& dn, QString& error) {
    TCall* call = Find(callID);
    if (!call) {
        error = QStringLiteral("call %1 is not one of the exchange's").arg(callID);
        return false;
    }
    static const QRegularExpression word(QStringLiteral("^[A-Z]{1,10}$"));
    if (!word.match(reply).hasMatch()) {
        error = QStringLiteral("the reply \"%1\" is not a reply word (NOW, CAMPON, VMAIL, ...)").arg(reply);
        return false;
    }
    const TCtSimExchangePhone* phone = FConfig.FindPhone(dn);
    if (!phone) {
        error = QStringLiteral("phone %1 is not one of the exchange's").arg(dn);
        return false;
    }
    const std::pair<const char*, QString> values[] = {{"XML_ReplyType", reply},
                                                      {"XML_SenderExtn", phone->DN},
                                                      {"XML_SenderName", phone->Name},
                                                      {"XML_ReplyExtn", phone->DN}};
    for (const auto& [label, data] : values) {
        const QString key = QLatin1String(label);
        auto packet = std::find_if(call->Packets.begin(), call->Packets.end(),
                                   [&](const auto& p) { return p.first == key; });
        // The old packet goes first and the new one is added at the end, so a label occurs once.
        // Empty data, such as the name of a phone without one, just removes the label.
        if (packet != call->Packets.end()) call->Packets.erase(packet);
        if (!data.isEmpty() && call->Packets.size() < 200)
            call->Packets.push_back({key, {PACKET_TYPE_SYSTEM, data}});
    }
    FServer.Log(
        QStringLiteral("exchange: %1 replies %2 to the page about call %3").arg(dn, reply).arg(callID));
    // Built after the packets were changed, since it takes them from the call.
    const QJsonObject record = Record(*call, ICDAC_STATUS_INFORMATION, call->CallData, EC_RECALL);
    // A call on an operator's line concerns that operator alone; for one in a queue, every session
    // it was shown to is told.
    if (!call->Device.isEmpty()) {
        if (TOperator* op = OperatorOnDevice(call->Device)) SendTo(op->Session, record);
        return true;
    }
    for (TCtSimSession* session : call->ShownTo)
        SendTo(session, record);
    return true;
}

// Tells the operator that a code is wanted through a tone change record. The stored Status stays
// as it is, so the call can go on as before.
bool TCtSimExchange::CodeWanted(int32_t callID, const QString& kind, QString& error) {
    TCall* call = Find(callID);
    if (!call) {
        error = QStringLiteral("call %1 is not one of the exchange's").arg(callID);
        return false;
    }
    if (kind != QLatin1String("fac") && kind != QLatin1String("cmc")) {
        error = QStringLiteral("the code \"%1\" is neither fac nor cmc").arg(kind);
        return false;
    }
    // The call must be on a line whose operator is logged in; a call waiting in a queue, or
    // ringing at a phone after a transfer, is refused.
    TOperator* op = call->Device.isEmpty() ? nullptr : OperatorOnDevice(call->Device);
    if (!op) {
        error = QStringLiteral("call %1 is on no operator's line").arg(callID);
        return false;
    }
    FServer.Log(QStringLiteral("exchange: call %1 wants a %2 code").arg(callID).arg(kind));
    SendTo(op->Session, Record(*call, ICDAC_CALLTONE_CHANGE, call->CallData,
                               kind == QLatin1String("fac") ? EC_FAC : EC_CMC));
    return true;
}

bool TCtSimExchange::NewDataItem(int32_t& callID, QString& error) {
    if (FConfig.ServiceQueue.Ref.isEmpty()) {
        error = QStringLiteral("the exchange has no service queue");
        return false;
    }
    // The page was a logged-in operator's: the item comes back to that operator.
    const auto paged = std::find_if(FOperators.begin(), FOperators.end(),
                                    [](const auto& entry) { return entry.second->SetUp; });
    if (paged == FOperators.end()) {
        error = QStringLiteral("no operator is logged in");
        return false;
    }
    TCall* call = MakeCall(error);
    if (!call) return false;
    callID = call->ID;
    call->Instigator = paged->second->ClientReference;
    FServer.Log(QStringLiteral("exchange: data item %1 waits in the service queue").arg(callID));
    // Enters the service queue as a recall with the instance ICDAC_INSTANCE_DATA, the mark by
    // which DeleteDataItem tells a data item from a real call. It has no caller's number and no
    // park device.
    IntoServiceQueue(*call, QString(), ERC_RECALL, -1, ICDAC_INSTANCE_DATA);
    return true;
}

// The call leaves the queue it waits in: every operator who saw it there is told.
void TCtSimExchange::LeaveQueue(TCall& call) {
    // Built before the fields below are cleared, so the record still names the queue the call
    // leaves. LastQueue is kept and names it afterwards.
    const QJsonObject record = Record(call, ICDAC_STATUS_FINISH, QCIFINISH_KEY);
    for (TCtSimSession* session : call.ShownTo)
        SendTo(session, record);
    call.ShownTo.clear();
    call.Queue.clear();
    call.ParkDN.clear();
    // Neither Phone nor Generation is touched: a caller that also wants to stop the ringing or a
    // running timer must do that itself.
    call.QueuedSince = 0;
}

// The call leaves the operator's line it is on.
void TCtSimExchange::LeaveLine(TCall& call) {
    // Device is cleared even when no operator is logged in there to be told. As in LeaveQueue, the
    // record has to be built while the field is still set. The reason sent is NCIFINISH_KEY, where
    // a queue sends QCIFINISH_KEY.
    TOperator* op = OperatorOnDevice(call.Device);
    if (op) SendTo(op->Session, Record(call, ICDAC_STATUS_FINISH, NCIFINISH_KEY));
    call.Device.clear();
}

// Puts a call among those waiting for the operators' attention: with a park device or without,
// with callData ERC_RECALL when it came back and 0 when it was put there. Any earlier place must
// have been left before. LastQueue keeps the ordinary queue it came from.
void TCtSimExchange::IntoServiceQueue(TCall& call, const QString& parkDN, int32_t callData, int32_t cause,
                                      int32_t instance) {
    call.Queue = FConfig.ServiceQueue.Ref;
    call.ParkDN = parkDN;
    call.Status = ICDAC_STATUS_QUEUED;
    call.Instance = instance;
    call.CallData = callData;
    call.Cause = cause;
    call.QueuedSince = Now();
    // Timers set for the earlier step, for instance a colleague's answer, find another number and
    // do nothing.
    ++call.Generation;
    // Every operator who is set up sees these calls, ready or not, unlike those of the ordinary
    // queues.
    for (auto& [session, op] : FOperators)
        if (op->SetUp) {
            call.ShownTo.insert(session);
            SendTo(session, Record(call, ICDAC_STATUS_QUEUED, callData, cause));
        }
}

// Runs a step later, with the id and generation instead of a pointer, since the call may be gone
// by then. Say a phone starts ringing at generation 3: if the call is picked up meanwhile it has
// generation 4, and the step called with 3 returns at once. Raise Generation before calling this,
// not after.
void TCtSimExchange::After(int32_t ms, int32_t callID, void (TCtSimExchange::*step)(int32_t, uint32_t)) {
    const TCall* call = FindCall(callID);
    if (!call) return;
    const uint32_t generation = call->Generation;
    // With this as the context object the timer is dropped when the exchange is destroyed.
    QTimer::singleShot(ms, this, [this, callID, generation, step] { (this->*step)(callID, generation); });
}

void TCtSimExchange::RingPhone(TCall& call, const TCtSimExchangePhone& ringing) {
    // From here on, phone is the one that really rings; the lamp, the answer setting and do not
    // disturb are all taken from the forward destination when there is one.
    const TCtSimExchangePhone* forwarded = ForwardedFrom(ringing);
    const TCtSimExchangePhone& phone = forwarded ? *forwarded : ringing;
    call.Phone = phone.DN;
    // A call sent on from the operator's line rings now (a consultation's status is the line's to tell).
    if (call.Device.isEmpty()) call.Status = ICDAC_STATUS_ALERTING;
    // Raised before After reads it, so the new timer belongs to this ringing and the older ones
    // lapse.
    ++call.Generation;
    // One outcome is scheduled at once: a busy phone reverts after BusyMs and shows no ringing
    // lamp, one that answers does so after AnswerMs, and any other reverts after NoAnswerMs.
    if (phone.Answers == QLatin1String("busy") || PhoneInDND(phone.DN)) {
        After(FConfig.BusyMs, call.ID, &TCtSimExchange::Revert);
        return;
    }
    Lamp(phone.DN, call.ID, kLampRinging, call.CLI);
    if (phone.Answers == QLatin1String("yes"))
        After(FConfig.AnswerMs, call.ID, &TCtSimExchange::PhoneAnswered);
    else
        After(FConfig.NoAnswerMs, call.ID, &TCtSimExchange::Revert);
}

// Answers the first call found ringing at the phone, whatever its "answers" setting. The call's
// present generation is passed, so PhoneAnswered accepts it and then raises the number, which
// makes the scheduled answer or revert lapse.
bool TCtSimExchange::PhoneAnswers(const QString& dn, QString& error) {
    for (auto& [id, call] : FCalls) {
        if (call->Phone != dn || call->Status == ICDAC_STATUS_CONNECTED) continue;
        PhoneAnswered(id, call->Generation);
        return true;
    }
    error = QStringLiteral("no call rings at %1").arg(dn);
    return false;
}

// Reached from a timer and from PhoneAnswers. Two cases differ by Device: with it set, the
// operator is the one talking to the phone and is told; without it, the caller now talks to the
// colleague and the operators are done with the call.
void TCtSimExchange::PhoneAnswered(int32_t callID, uint32_t generation) {
    TCall* call = Find(callID);
    if (!call || call->Generation != generation || call->Phone.isEmpty()) return;
    ++call->Generation;
    Lamp(call->Phone, call->ID, kLampTalking, call->CLI);
    FServer.Log(QStringLiteral("exchange: %1 answers call %2").arg(call->Phone).arg(callID));
    if (!call->Device.isEmpty()) {
        // The operator's own call to the phone (a consultation or a dialled call): it is connected.
        call->Status = ICDAC_STATUS_CONNECTED;
        if (TOperator* op = OperatorOnDevice(call->Device))
            SendTo(op->Session, Record(*call, ICDAC_STATUS_CONNECTED));
        return;
    }
    // A transferred call is the colleague's now: it leaves the service queue it was routed from. A serial
    // call's step stays there, to come back for the next number.
    if (!call->Queue.isEmpty() && !call->Serial) LeaveQueue(*call);
    call->Status = ICDAC_STATUS_CONNECTED;
    // With TalkMs at 0 no end is scheduled, and the two talk until PhoneDone, a hang-up or another
    // step ends it.
    if (FConfig.TalkMs > 0) After(FConfig.TalkMs, callID, &TCtSimExchange::TalkEnds);
}

// The colleague and the caller have finished: the lamp goes out and the call is gone.
void TCtSimExchange::TalkEnds(int32_t callID, uint32_t generation) {
    TCall* call = Find(callID);
    // A call on an operator's line is left alone; such a consultation ends by the operator's
    // request.
    if (!call || call->Generation != generation || call->Phone.isEmpty() || !call->Device.isEmpty()) return;
    Lamp(call->Phone, call->ID, kLampIdle, call->CLI);
    ++call->Generation;
    if (call->Serial) {
        // A serial call's step is over: the operators who see the caller in the service queue are told it
        // is back (call completed), for the next number.
        call->Phone.clear();
        call->Serial = false;
        call->Status = ICDAC_STATUS_QUEUED;
        call->CallData = ERC_RECALL;
        call->Cause = EC_CALL_COMPLETED;
        // An information record and not a queued one: the call kept its entry in the service queue
        // during the talk, so the operators already have it in their lists.
        const QJsonObject record = Record(*call, ICDAC_STATUS_INFORMATION, ERC_RECALL, EC_CALL_COMPLETED);
        for (TCtSimSession* session : call->ShownTo)
            SendTo(session, record);
        return;
    }
    Release(callID);
}

bool TCtSimExchange::PhoneDone(const QString& dn, QString& error) {
    for (auto& [id, call] : FCalls) {
        if (call->Phone != dn || call->Status != ICDAC_STATUS_CONNECTED || !call->Device.isEmpty()) continue;
        FServer.Log(QStringLiteral("exchange: %1 is done with call %2").arg(dn).arg(id));
        TalkEnds(id, call->Generation);
        // The loop must end here, because TalkEnds may have released the call and erased the entry
        // the loop stands on.
        return true;
    }
    error = QStringLiteral("no transferred call talks at %1").arg(dn);
    return false;
}

// The phone did not answer (or was busy): a consultation fails on the operator's line, a transferred call
// comes back to the operator's service queue as a recall.
void TCtSimExchange::Revert(int32_t callID, uint32_t generation) {
    TCall* call = Find(callID);
    if (!call || call->Generation != generation) return;
    const TCtSimExchangePhone* phone = FConfig.FindPhone(call->Phone);
    // The phone is judged again when the timer fires, so do not disturb set during the ringing
    // makes the cause busy instead of not answered.
    const bool busy = phone && (phone->Answers == QLatin1String("busy") || PhoneInDND(phone->DN));
    if (phone && !busy) Lamp(phone->DN, call->ID, kLampIdle, call->CLI);
    FServer.Log(QStringLiteral("exchange: call %1 reverts from %2").arg(callID).arg(call->Phone));
    call->Phone.clear();
    if (!call->Device.isEmpty()) {
        if (!busy) return; // an unanswered consultation rings on until the operator clears it
        call->Status = ICDAC_STATUS_FAILED;
        if (TOperator* op = OperatorOnDevice(call->Device))
            SendTo(op->Session, Record(*call, ICDAC_STATUS_FAILED, EC_BUSY, EC_BUSY));
        return;
    }
    const QJsonObject record =
        Record(*call, call->Queue.isEmpty() ? ICDAC_STATUS_QUEUED : ICDAC_STATUS_INFORMATION, ERC_RECALL,
               busy ? EC_BUSY : EC_CALL_NOT_ANSWERED);
    if (!call->Queue.isEmpty()) {
        // Still in the service queue it was routed from: the operators who see it are told it is back.
        call->CallData = ERC_RECALL;
        call->Cause = busy ? EC_BUSY : EC_CALL_NOT_ANSWERED;
        for (TCtSimSession* session : call->ShownTo)
            SendTo(session, record);
        return;
    }
    // The call had left its queue or line for the phone, so it needs a new entry in the service
    // queue, as a recall with the reason it came back.
    IntoServiceQueue(*call, QString(), ERC_RECALL, busy ? EC_BUSY : EC_CALL_NOT_ANSWERED);
}

// Sends a call to whatever the number means, tried in this order: service queue or park device,
// ordinary queue, colleague's phone, number outside. The last case releases the call, so the
// caller must not use its reference afterwards.
void TCtSimExchange::SendOn(TCall& call, const QString& number, TCtSimSession& session) {
    TOperator* op = OperatorOf(session);
    const QString instigator = op ? op->ClientReference : QString();
    if (number == FConfig.ServiceQueue.Number || FConfig.ParkDevices.contains(number)) {
        LeaveLine(call);
        call.Instigator = instigator;
        // The number is passed as the park device only if it is one; for the service queue's own
        // number the call just waits there. Data 0 and cause -1 mark it as put there and not come
        // back.
        IntoServiceQueue(call, FConfig.ParkDevices.contains(number) ? number : QString(), 0, -1);
        if (FConfig.ParkDevices.contains(number)) Lamp(number, call.ID, kLampHeld, call.CLI);
        return;
    }
    for (const TCtSimExchangeQueue& q : FConfig.Queues) {
        if (q.Number.isEmpty() || q.Number != number) continue;
        LeaveLine(call);
        // Waiting starts afresh here: LastQueue becomes the new queue and the time counts from
        // now.
        call.Queue = call.LastQueue = q.Ref;
        call.Status = ICDAC_STATUS_QUEUED;
        call.QueuedSince = Now();
        for (auto& [s, o] : FOperators)
            if (o->SetUp && o->Status == ICDAS_STATUS_READY && call.ShownTo.insert(s).second)
                SendTo(s, Record(call, ICDAC_STATUS_QUEUED));
        return;
    }
    LeaveLine(call);
    call.Instigator = instigator;
    if (const TCtSimExchangePhone* phone = FConfig.FindPhone(number)) {
        RingPhone(call, *phone);
        return;
    }
    // A number outside the exchange: the call is gone from it.
    Release(call.ID);
}

// The service queue's, a queue's or a park device's number.
bool TCtSimExchange::IsExchangeNumber(const QString& number) const {
    if (number == FConfig.ServiceQueue.Number || FConfig.ParkDevices.contains(number)) return true;
    return std::any_of(FConfig.Queues.begin(), FConfig.Queues.end(), [&](const TCtSimExchangeQueue& q) {
        return !q.Number.isEmpty() && q.Number == number;
    });
}

// A colleague's phone or an operator's line: a call between two of them is internal in the call record,
// as the exchange's own call record marks it; a call from or to any other number is external.
bool TCtSimExchange::IsOwnExtension(const QString& number) const {
    return FConfig.FindPhone(number) != nullptr || FServer.Scenario().FindDevice(number) != nullptr;
}

// ---- device features, joins and pages ----

namespace {

// Device snapshot flags: monitored, in service, do not disturb.
constexpr uint16_t kDeviceMonitored = 0x01, kDeviceInService = 0x02, kDeviceDND = 0x04,
                   kDevicePageCapability = 0x10, kDevicePageService = 0x20;

// A number as the console may write it, with blanks and brackets: its dialable characters.
QString Dialable(const QString& text) {
    // Drops everything but digits, "*", "#" and "+": "(0) 12-34" becomes "01234". Text without
    // such characters becomes empty, which IsNumber then refuses.
    QString number = text;
    number.remove(QRegularExpression(QStringLiteral("[^0-9*#+]")));
    return number;
}

} // namespace

// Features are kept by DDID, so the phone is looked up first to get from one to the other. A
// number that is no configured phone, an operator's line for instance, gives false.
bool TCtSimExchange::PhoneInDND(const QString& dn) const {
    const TCtSimExchangePhone* phone = FConfig.FindPhone(dn);
    if (!phone) return false;
    const auto it = FFeatures.find(phone->DDID);
    return it != FFeatures.end() && it->second.DND;
}

// One hop only: the forward destination rings even when it forwards too.
const TCtSimExchangePhone* TCtSimExchange::ForwardedFrom(const TCtSimExchangePhone& phone) const {
    const auto it = FFeatures.find(phone.DDID);
    if (it == FFeatures.end() || it->second.ForwardImmediate.isEmpty()) return nullptr;
    const TCtSimExchangePhone* target = FConfig.FindPhone(it->second.ForwardImmediate);
    // Null means the phone itself rings: there is no forward, it leads to the phone itself, or its
    // number is not one of the configured phones.
    return target && target->DN != phone.DN ? target : nullptr;
}

// Do not disturb (23) and forward (24) of the operator's line or a colleague's phone, named by its DDID (or
// DN): the value 0 or more sets the feature (the screen-pop API sends 0 for on), a negative one clears it;
// a forward names its destination in the dial string. Every operator is sent the device's new snapshot.
void TCtSimExchange::DeviceFeature(TCtSimSession& session, const TCtSimRequest& request,
                                   const TCallRequestRecord& r) {
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    QString ddid, dn;
    // The line of the asking operator is tried first, then another operator's, and the configured
    // phones last; a phone that matches overrides the earlier finds.
    if (r.Device == op->DDID || r.Device == op->DN) {
        ddid = op->DDID;
        dn = op->DN;
    } else if (TOperator* other = OperatorOnDevice(r.Device)) {
        ddid = other->DDID;
        dn = other->DN;
    }
    for (const TCtSimExchangePhone& p : FConfig.Phones)
        if (p.DDID == r.Device || p.DN == r.Device) {
            ddid = p.DDID;
            dn = p.DN;
        }
    if (ddid.isEmpty()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    // A copy is changed and stored only after the checks, so a refused forward leaves the device
    // as it was.
    TDeviceFeatures features = FFeatures[ddid];
    const bool on = r.CallIdentifier >= 0;
    if (r.Operation == 23) {
        features.DND = on;
    } else if (!on) {
        features.ForwardImmediate.clear();
    } else {
        const QString destination = Dialable(r.DialString);
        // A device cannot be forwarded to its own number.
        if (!IsNumber(destination) || destination == dn) return session.Refuse(request, ICDEC_INVALIDPARAM);
        features.ForwardImmediate = destination;
    }
    session.Confirm(request);
    FFeatures[ddid] = features;
    FServer.Log(
        QStringLiteral("exchange: %1 dnd %2 forward %3")
            .arg(dn, features.DND ? QStringLiteral("on") : QStringLiteral("off"),
                 features.ForwardImmediate.isEmpty() ? QStringLiteral("none") : features.ForwardImmediate));
    SendDeviceSnapshot(ddid);
}

// The bits add up: a device in service with nothing else set gives 1 + 2 = 3, the value LoggedIn
// sends; with do not disturb it is 7, and out of service without other features it is 1.
uint16_t TCtSimExchange::DeviceFlags(const TDeviceFeatures& features) {
    return kDeviceMonitored | (features.OutOfService ? 0 : kDeviceInService) |
           (features.DND ? kDeviceDND : 0) | (features.PageCapability ? kDevicePageCapability : 0) |
           (features.PageService ? kDevicePageService : 0);
}

// Finds the number and rid that belong to the ddid, with a phone's entry taking precedence over an
// operator's, and sends the current features to every operator who is set up, ready or not. Call
// it after FFeatures has been changed.
void TCtSimExchange::SendDeviceSnapshot(const QString& ddid) {
    QString dn = ddid, rid;
    for (const auto& [session, op] : FOperators)
        if (op->DDID == ddid) {
            dn = op->DN;
            rid = op->RID;
        }
    for (const TCtSimExchangePhone& p : FConfig.Phones)
        if (p.DDID == ddid) {
            dn = p.DN;
            rid = p.RID;
        }
    const TDeviceFeatures features = FFeatures[ddid];
    const QJsonObject record{{"kind", "deviceSnapshot"},
                             {"elementType", 3},
                             {"ddid", ddid},
                             {"dn", dn},
                             {"rid", rid},
                             {"lid", 1},
                             {"flags", DeviceFlags(features)},
                             {"forwardImmediate", features.ForwardImmediate}};
    SendToOperators(record, false);
}

// The control command's way to the same features that DeviceFeature changes on request. The device
// is named by its dn here, while FFeatures is kept by ddid. An unknown state or a bad number
// leaves everything as it was.
bool TCtSimExchange::SetDeviceState(const QString& dn, const QString& state, QString& error,
                                    const QString& number) {
    QString ddid;
    for (const auto& [session, op] : FOperators)
        if (op->DN == dn) ddid = op->DDID;
    for (const TCtSimExchangePhone& p : FConfig.Phones)
        if (p.DN == dn) ddid = p.DDID;
    if (ddid.isEmpty()) {
        error = QStringLiteral("%1 is not a phone or operator's line of the exchange").arg(dn);
        return false;
    }
    TDeviceFeatures features = FFeatures[ddid];
    if (!number.isEmpty() && state != QLatin1String("forward")) {
        error = QStringLiteral("only forward takes a number");
        return false;
    }
    if (state == QLatin1String("forward") || state == QLatin1String("noforward")) {
        static const QRegularExpression dialled(QStringLiteral("^[0-9*#+]{1,32}$"));
        if (state == QLatin1String("forward") && !dialled.match(number).hasMatch()) {
            error = QStringLiteral("the forward destination \"%1\" is not a phone number").arg(number);
            return false;
        }
        // For noforward the number is empty, because the check above refuses one, so the same
        // assignment clears the forward.
        features.ForwardImmediate = number;
    } else if (state == QLatin1String("dnd") || state == QLatin1String("nodnd")) {
        features.DND = state == QLatin1String("dnd");
    } else if (state == QLatin1String("out") || state == QLatin1String("in")) {
        features.OutOfService = state == QLatin1String("out");
    } else if (state == QLatin1String("whisper") || state == QLatin1String("whisperdown") ||
               state == QLatin1String("nowhisper")) {
        // Three words set two flags: whisper sets both, whisperdown leaves the capability without
        // the service, and nowhisper clears both.
        features.PageCapability = state != QLatin1String("nowhisper");
        features.PageService = state == QLatin1String("whisper");
    } else {
        error = QStringLiteral("device state \"%1\" is not one of dnd, nodnd, out, in, whisper, whisperdown, "
                               "nowhisper, forward, noforward")
                    .arg(state);
        return false;
    }
    FFeatures[ddid] = features;
    FServer.Log(QStringLiteral("exchange: %1 %2 %3").arg(dn, state, number).trimmed());
    SendDeviceSnapshot(ddid);
    return true;
}

// Joins (30) the call and the calls of the join list (the join-calls XML document: a "secondaryCallList"
// of "CallItem"s, each with its "CallID") into a conference the call leads; all must be on the operator's
// line.
void TCtSimExchange::JoinCalls(TCtSimSession& session, const TCtSimRequest& request,
                               const TCallRequestRecord& r) {
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    TCall* key = Find(r.CallIdentifier);
    if (!key || key->Device != op->DDID) return session.Refuse(request, ICDEC_INVALIDSTATE);
    // The whole list is read and checked before the confirmation, so a bad entry refuses the
    // request without any call having been changed.
    std::vector<TCall*> parties;
    bool listed = false;
    QXmlStreamReader xml(r.ExtendedText);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("secondaryCallList")) listed = true;
        if (xml.name() != QLatin1String("CallID")) continue;
        bool number = false;
        // An id may be refused for several reasons: not a number, unknown, the leading call
        // itself, not on this operator's line, or listed twice.
        TCall* party = Find(xml.readElementText().trimmed().toInt(&number));
        if (!number || !party || party == key || party->Device != op->DDID ||
            std::find(parties.begin(), parties.end(), party) != parties.end())
            return session.Refuse(request, ICDEC_INVALIDPARAM);
        parties.push_back(party);
    }
    if (xml.hasError() || !listed || parties.empty()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    session.Confirm(request);
    key->Cause = EC_KEY_CONFERENCE;
    // Each party links to the leading call, which can link to only one of them. With 1001 leading
    // 1002 and 1003, both link to 1001 and 1001 links to 1002.
    key->Linked = parties.front()->ID;
    for (TCall* party : parties) {
        party->Cause = EC_CONFERENCE_PARTY;
        party->Linked = key->ID;
        party->Status = ICDAC_STATUS_CONNECTED;
        SendTo(&session, Record(*party, ICDAC_STATUS_CONNECTED, 0, EC_CONFERENCE_PARTY));
    }
    key->Status = ICDAC_STATUS_CONNECTED;
    // The leading call's record is sent last, after the console has been told of all the parties.
    SendTo(&session, Record(*key, ICDAC_STATUS_CONNECTED, 0, EC_KEY_CONFERENCE));
}

// One side of a conference is cleared: with one other call left it is an ordinary call talking to the
// operator again; with more the conference goes on. False when the call is in no conference.
bool TCtSimExchange::LeaveConference(TCall& call, TCtSimSession& session) {
    if (call.Cause != EC_KEY_CONFERENCE && call.Cause != EC_CONFERENCE_PARTY) return false;
    // The remaining members are collected first, because they are found by the shared Device,
    // which LeaveLine clears on the call that goes.
    std::vector<TCall*> rest;
    for (auto& [id, other] : FCalls)
        if (other.get() != &call && other->Device == call.Device &&
            (other->Cause == EC_KEY_CONFERENCE || other->Cause == EC_CONFERENCE_PARTY))
            rest.push_back(other.get());
    LeaveLine(call);
    // The call is gone from here on. Callers that get true must not touch it again.
    Release(call.ID);
    // Of three members two remain and keep their marks; of two, the one left loses its cause and
    // link and goes back to being an ordinary connected call.
    if (rest.size() == 1) {
        rest.front()->Cause = -1;
        rest.front()->Linked = -1;
        rest.front()->Status = ICDAC_STATUS_CONNECTED;
        SendTo(&session, Record(*rest.front(), ICDAC_STATUS_CONNECTED));
    }
    return true;
}

// ---- the voice server's ports ----

// The voice server is up whenever the exchange has ports; the console greets callers only then.
void TCtSimExchange::SendVoiceServerStatus(TCtSimSession& session) {
    // The recording service, when the exchange has one, is up from the start as well.
    if (FConfig.Recorder)
        SendTo(&session, QJsonObject{{"kind", "serviceStatus"}, {"service", "RECORD"}, {"status", 1}});
    // So is the presence service, whose status definitions the console then asks for.
    if (FConfig.PresenceService)
        SendTo(&session, QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}});
    // Placed after the recorder and presence services, which are reported even when the exchange
    // has no voice ports.
    if (FConfig.VoicePorts.empty()) return;
    SendTo(&session, QJsonObject{{"kind", "serviceStatus"}, {"service", "VOICE"}, {"status", 1}});
}

// The first port nobody holds is lent; the reply names its directory number and its direct number. With
// every port lent the request is refused for want of a resource.
void TCtSimExchange::AllocateVoicePort(TCtSimSession& session, const TCtSimRequest& request) {
    DecodeRequest<TStaticVoicePortRecord>(request);
    if (!OperatorOf(session)) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    for (const TCtSimExchangeVoicePort& port : FConfig.VoicePorts) {
        if (FVoicePorts.count(port.DN)) continue;
        // -1 says that no call leads to the port yet; VoicePortCallRequest fills it in when the
        // operator calls the port.
        FVoicePorts[port.DN] = TLentVoicePort{&session, -1, QString()};
        FServer.Log(QStringLiteral("exchange: voice port %1 lent").arg(port.DN));
        TReplyDataRecord reply;
        // The request's InvokeId goes back in the reply, which is how the two belong together.
        reply.Header = {122, 1, request.Header.InvokeId};
        reply.Result = 1;
        reply.First = port.DN;
        // Lengths count bytes, two for each UTF-16 unit: "4711" gives 8.
        reply.FirstBytes = uint16_t(port.DN.size() * 2);
        reply.Second = port.DDI;
        reply.SecondBytes = uint16_t(port.DDI.size() * 2);
        session.Send(WriteRecord(reply));
        return;
    }
    session.Refuse(request, ICDEC_NORESOURCE);
}

// The port comes back; a call the operator still has to it ends.
void TCtSimExchange::DeallocateVoicePort(TCtSimSession& session, const TCtSimRequest& request) {
    const TDeallocateVoicePortRecord release = DecodeRequest<TDeallocateVoicePortRecord>(request);
    const auto it = FVoicePorts.find(release.VoicePort);
    // Only the session that borrowed the port can give it back.
    if (it == FVoicePorts.end() || it->second.Session != &session)
        return session.Refuse(request, ICDEC_INVALIDPARAM);
    // Read before the erase, which ends the iterator's life.
    const int32_t callID = it->second.CallID;
    FVoicePorts.erase(it);
    FServer.Log(QStringLiteral("exchange: voice port %1 given back").arg(release.VoicePort));
    session.Confirm(request);
    if (TCall* leg = Find(callID)) {
        // In a conference the other members are looked after by LeaveConference, which also
        // releases the port's call; otherwise that is done here.
        if (!LeaveConference(*leg, session)) {
            LeaveLine(*leg);
            Release(leg->ID);
        }
    }
}

// A lent port plays the phrase once its call is connected.
void TCtSimExchange::PlayPhrase(TCtSimSession& session, const TCtSimRequest& request) {
    const TPlayPhraseRecord play = DecodeRequest<TPlayPhraseRecord>(request);
    const auto it = FVoicePorts.find(play.VoicePort);
    if (it == FVoicePorts.end() || it->second.Session != &session)
        return session.Refuse(request, ICDEC_INVALIDPARAM);
    const TCall* leg = FindCall(it->second.CallID);
    // A port that is not this session's is a wrong parameter, but a port without a connected call,
    // or a request without a phrase, counts as a wrong state.
    if (!leg || leg->Status != ICDAC_STATUS_CONNECTED || play.PhraseReference.trimmed().isEmpty())
        return session.Refuse(request, ICDEC_INVALIDSTATE);
    it->second.Phrase = play.PhraseReference;
    FServer.Log(QStringLiteral("exchange: voice port %1 plays %2").arg(play.VoicePort, play.PhraseReference));
    session.Confirm(request);
}

// A conference transfer (17) to a port the operator holds: the call is held as the conference's lead
// (cause 17) and the port, which answers at once, is called on the line. Conferencing (10) the port's call
// with that lead makes both conference parties (cause 38), connected. False for any other request.
bool TCtSimExchange::VoicePortCallRequest(TCtSimSession& session, const TCtSimRequest& request,
                                          const TCallRequestRecord& r) {
    // True means the request has been answered here, by a confirmation or by a refusal, and
    // CallRequest must stop. False means nothing was sent, and the request still needs its answer
    // from there.
    TOperator* op = OperatorOf(session);
    if (!op) return false;
    TCall* call = Find(r.CallIdentifier);
    const auto onLine = [&](const TCall* c) { return c && c->Device == op->DDID; };
    const auto send = [&](TCall& c, int32_t status, int32_t cause) {
        c.Status = status;
        c.Cause = cause;
        SendTo(&session, Record(c, status, 0, cause));
    };
    if (r.Operation == coConferenceTransfer) {
        // The dial string is compared as sent, without Dialable; a number that matches no lent
        // port is left to the ordinary conference transfer.
        const auto port = FVoicePorts.find(r.DialString);
        if (port == FVoicePorts.end()) return false;
        // A port can serve one call at a time, and only a call connected on the operator's own
        // line can be joined with it.
        if (port->second.Session != &session || Find(port->second.CallID) || !onLine(call) ||
            call->Status != ICDAC_STATUS_CONNECTED) {
            session.Refuse(request, ICDEC_INVALIDSTATE);
            return true;
        }
        QString error;
        // Made before the confirmation, so that an exchange at its limit can still refuse with the
        // first call unchanged.
        TCall* leg = MakeCall(error);
        if (!leg) {
            session.Refuse(request, ICDEC_INVALIDSTATE);
            return true;
        }
        session.Confirm(request);
        send(*call, ICDAC_STATUS_HELD, EC_KEY_CONFERENCE);
        leg->Category = ICDAC_CATEGORY_OUTBOUND;
        leg->Inbound = false;
        leg->Instance = ICDAC_INSTANCE_NEW;
        leg->CLI = op->DN;
        leg->DDI = r.DialString;
        leg->Internal = true;
        leg->Device = op->DDID;
        leg->Queue.clear();
        leg->Linked = call->ID;
        call->Linked = leg->ID;
        // This entry makes the call known as the port's: PlayPhrase, the joining below and the
        // release of the port all go by it.
        port->second.CallID = leg->ID;
        // Ringing and connected are sent one right after the other, so the console sees the usual
        // order of states although no timer is involved.
        send(*leg, ICDAC_STATUS_ALERTING, -1);
        send(*leg, ICDAC_STATUS_CONNECTED, -1);
        return true;
    }
    if (r.Operation == coConferenceCall) {
        TCall* other = Find(r.SecondaryCallIdentifier);
        const auto isPortCall = [&](const TCall* c) {
            return c && std::any_of(FVoicePorts.begin(), FVoicePorts.end(),
                                    [&](const auto& entry) { return entry.second.CallID == c->ID; });
        };
        // The console may name the two calls in either order; the one that belongs to a lent port
        // is taken as the leg and the other as the lead.
        TCall* leg = isPortCall(call) ? call : isPortCall(other) ? other : nullptr;
        if (!leg) return false;
        TCall* lead = leg == call ? other : call;
        if (!onLine(leg) || !onLine(lead) || lead->Cause != EC_KEY_CONFERENCE) {
            session.Refuse(request, ICDEC_INVALIDSTATE);
            return true;
        }
        session.Confirm(request);
        send(*lead, ICDAC_STATUS_CONNECTED, EC_CONFERENCE_PARTY);
        send(*leg, ICDAC_STATUS_CONNECTED, EC_CONFERENCE_PARTY);
        return true;
    }
    return false;
}

// A session that goes gives its ports back.
void TCtSimExchange::ReleaseVoicePorts(TCtSimSession* session) {
    for (auto it = FVoicePorts.begin(); it != FVoicePorts.end();)
        it = it->second.Session == session ? FVoicePorts.erase(it) : std::next(it);
}

// A page (301) to a colleague's phone (the receiver extension) or a page group; a page about a call names
// the call waiting in the service queue. The confirmation carries the page's reference; the colleague
// replies "NOW" after answerMs, a phone that does not answer lets it time out ("TIMEOUT") after
// noAnswerMs, a busy one dismisses it ("DISMISS") after busyMs; a group page times out. The reply reaches
// the operators as the call's page-response data.
void TCtSimExchange::Page(TCtSimSession& session, const TCtSimRequest& request) {
    const TPageMessageRecord page = DecodeRequest<TPageMessageRecord>(request);
    if (!OperatorOf(session)) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    const TCtSimExchangePhone* phone = FConfig.FindPhone(Dialable(page.CallText1));
    // Without a phone the request must name a group; the group text is not checked further, as a
    // group page just times out.
    if (!phone && page.CallText2.trimmed().isEmpty()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    // An identifier of 0 or less means a page without a call, whose reply is then only logged.
    if (page.CallIdentifier > 0) {
        const TCall* call = FindCall(page.CallIdentifier);
        if (!call || call->Queue != FConfig.ServiceQueue.Ref)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
    }
    // Pages awaiting their reply are limited by the same number as the calls.
    if (int32_t(FPages.size()) >= FConfig.MaxCalls) return session.Refuse(request, ICDEC_INVALIDSTATE);
    TPage kept;
    // Seven digits with leading zeros: number 42 gives "PG0000042". After 9999999 the count goes
    // on at 1.
    kept.Reference = QStringLiteral("PG%1").arg(FNextPage++, 7, 10, QLatin1Char('0'));
    if (FNextPage > 9999999) FNextPage = 1;
    kept.Phone = phone ? phone->DN : QString();
    kept.Group = page.CallText2;
    kept.CallID = page.CallIdentifier;
    kept.Urgent = page.Urgent;
    kept.Lines[0] = page.Line1;
    kept.Lines[1] = page.Line2;
    kept.Lines[2] = page.Line3;
    kept.Lines[3] = page.Line4;
    TOnlineConfirmationRecord confirmation;
    confirmation.Header = {33, 1, request.Header.InvokeId};
    confirmation.Text = kept.Reference;
    confirmation.TextBytes = uint16_t(kept.Reference.size() * 2);
    session.Send(WriteRecord(confirmation));
    FServer.Log(QStringLiteral("exchange: page %1 to %2 about call %3")
                    .arg(kept.Reference, phone ? phone->DN : page.CallText2)
                    .arg(page.CallIdentifier));
    const bool answers = phone && phone->Answers == QLatin1String("yes") && !PhoneInDND(phone->DN);
    const bool busy = phone && !answers && (phone->Answers == QLatin1String("busy") || PhoneInDND(phone->DN));
    // "yes" without do not disturb waits AnswerMs; "busy" or do not disturb waits BusyMs; the
    // rest, a group included, waits NoAnswerMs.
    const int32_t delay = answers ? FConfig.AnswerMs : busy ? FConfig.BusyMs : FConfig.NoAnswerMs;
    const QString reference = kept.Reference;
    FPages[reference] = kept;
    // The timer carries only the reference. RecallPage removes the page from FPages, and the timer
    // then finds nothing to do.
    QTimer::singleShot(delay, this, [this, reference] { PageReplies(reference, 0); });
}

void TCtSimExchange::PageReplies(const QString& reference, uint32_t) {
    const auto it = FPages.find(reference);
    if (it == FPages.end()) return; // recalled meanwhile
    // Copied because the entry is erased in the next step.
    const TPage page = it->second;
    FPages.erase(it);
    const TCtSimExchangePhone* phone = FConfig.FindPhone(page.Phone);
    // The phone's state is looked at again now, so do not disturb switched on after the page was
    // sent turns a NOW into a DISMISS. A group page has no phone and gives TIMEOUT.
    const QString reply =
        !phone                                                             ? QStringLiteral("TIMEOUT")
        : phone->Answers == QLatin1String("yes") && !PhoneInDND(phone->DN) ? QStringLiteral("NOW")
        : phone->Answers == QLatin1String("busy") || PhoneInDND(phone->DN) ? QStringLiteral("DISMISS")
                                                                           : QStringLiteral("TIMEOUT");
    FServer.Log(QStringLiteral("exchange: page %1 reply %2").arg(reference, reply));
    // If the call has left the service queue or ended meanwhile, the reply is logged and goes no
    // further.
    if (TCall* call = Find(page.CallID); call && call->Queue == FConfig.ServiceQueue.Ref) {
        FPages[reference] = page; // read by SendPageReply
        SendPageReply(*call, reply, reference);
        FPages.erase(reference);
    }
}

void TCtSimExchange::SendPageReply(TCall& call, const QString& replyType, const QString& reference) {
    // Takes the page's lines and phone from FPages, so the page must still be there when this is
    // called.
    const auto it = FPages.find(reference);
    if (it == FPages.end()) return;
    const TPage& page = it->second;
    const TCtSimExchangePhone* phone = FConfig.FindPhone(page.Phone);
    // "PG0000042" loses its first two characters and then the leading zeros, leaving "42".
    const QString number = reference.mid(2).remove(QRegularExpression(QStringLiteral("^0+")));
    const std::pair<const char*, QString> values[] = {{"XML_ReplyType", replyType},
                                                      {"XML_ItemUnique", reference},
                                                      {"XML_TransactionRef", number},
                                                      {"XML_SenderExtn", phone ? phone->DN : QString()},
                                                      {"XML_SenderName", phone ? phone->Name : QString()},
                                                      {"XML_ReplyExtn", phone ? phone->DN : QString()},
                                                      {"XML_MsgLine1", page.Lines[0]},
                                                      {"XML_MsgLine2", page.Lines[1]},
                                                      {"XML_MsgLine3", page.Lines[2]},
                                                      {"XML_MsgLine4", page.Lines[3]}};
    for (const auto& [label, data] : values) {
        const QString key = QLatin1String(label);
        auto packet = std::find_if(call.Packets.begin(), call.Packets.end(),
                                   [&](const auto& p) { return p.first == key; });
        // Replacing by label means that a second page about the same call overwrites the first
        // one's reply. Lines left empty take their labels off.
        if (packet != call.Packets.end()) call.Packets.erase(packet);
        if (!data.isEmpty() && call.Packets.size() < 200)
            call.Packets.push_back({key, {PACKET_TYPE_SYSTEM, data}});
    }
    // Data and cause are repeated from the call, so the information record does not alter why it
    // waits there.
    const QJsonObject record = Record(call, ICDAC_STATUS_INFORMATION, call.CallData, call.Cause);
    for (TCtSimSession* session : call.ShownTo)
        SendTo(session, record);
}

// A page recalled (304) before its reply: the call's page response says so ("RETRACT").
void TCtSimExchange::RecallPage(TCtSimSession& session, const TCtSimRequest& request) {
    const TRecallMessageRecord recall = DecodeRequest<TRecallMessageRecord>(request);
    if (!OperatorOf(session)) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    const auto it = FPages.find(recall.MessageReference);
    if (it == FPages.end()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    session.Confirm(request);
    // The reply is sent before the page is erased, since SendPageReply reads it from FPages.
    if (TCall* call = Find(it->second.CallID); call && call->Queue == FConfig.ServiceQueue.Ref)
        SendPageReply(*call, QStringLiteral("RETRACT"), recall.MessageReference);
    FPages.erase(recall.MessageReference);
}

void TCtSimExchange::DeleteDataItem(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord item = DecodeRequest<TCallRecord>(request);
    if (!OperatorOf(session)) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    TCall* call = Find(item.CallIdentifier);
    // The item must be a data item and still wait in the queue the request names; a real call
    // cannot be removed this way.
    if (!call || call->Instance != ICDAC_INSTANCE_DATA || call->Queue.isEmpty() ||
        call->Queue != item.QueueReference)
        return session.Refuse(request, ICDEC_INVALIDSTATE);
    session.Confirm(request);
    FServer.Log(QStringLiteral("exchange: data item %1 deleted").arg(call->ID));
    LeaveQueue(*call);
    Release(item.CallIdentifier);
}

// ---- lamps and presence ----

void TCtSimExchange::Lamp(const QString& dn, int32_t callID, int32_t state, const QString& cli) {
    // One change of a phone's state goes out three ways: to ReportPhoneCall, to the CTI server if
    // there is one, and to the presence server. The caller's name is looked up by the call's id,
    // so send the lamp before releasing the call.
    const TCall* known = FindCall(callID);
    ReportPhoneCall(dn, callID, state, cli, known && known->CLI == cli ? known->Name : QString());
    if (TCtSimCTIServer* cti = FServer.CTI()) cti->NotifyCall(dn, callID, state, cli);
    // The colleague's presence follows the phone: busy while it talks, available once it is idle.
    const TCtSimExchangePhone* phone = FConfig.FindPhone(dn);
    // Ringing and held leave the presence as it is; only talking and idle change it, and only for
    // a phone that has a presence address.
    if (!phone || phone->Presence.isEmpty() || !FServer.Presence() ||
        (state != kLampTalking && state != kLampIdle))
        return;
    const QString name = state == kLampTalking ? QStringLiteral("busy") : QStringLiteral("available");
    const auto it = FConfig.PresenceStates.find(name);
    if (it != FConfig.PresenceStates.end())
        FServer.Presence()->NotifyPresence(phone->Presence, it->second,
                                           state == kLampTalking ? QStringLiteral("Busy")
                                                                 : QStringLiteral("Available"));
}

bool TCtSimExchange::SetLamp(const QString& dn, const QString& state, QString& error) {
    static const std::map<QString, int32_t> states{{QStringLiteral("idle"), kLampIdle},
                                                   {QStringLiteral("ringing"), kLampRinging},
                                                   {QStringLiteral("busy"), kLampTalking},
                                                   {QStringLiteral("held"), kLampHeld}};
    const auto it = states.find(state.toLower());
    if (it == states.end()) {
        error = QStringLiteral("lamp state \"%1\" is not idle, ringing, busy or held").arg(state);
        return false;
    }
    // Both colleagues' phones and park devices have lamps that can be set by hand.
    if (!FConfig.FindPhone(dn) && !FConfig.ParkDevices.contains(dn)) {
        error = QStringLiteral("%1 is not a phone of the exchange").arg(dn);
        return false;
    }
    if (!FServer.CTI()) {
        error = QStringLiteral("the scenario has no CTI server");
        return false;
    }
    // A lamp set by hand keeps one call of its own per phone.
    int32_t& lampCall = FLampCalls[dn];
    // The lookup above has already added the entry, so the first phone gets 900001 and the second
    // 900002. Later commands for the same phone find its number and reuse it, so an "idle" ends
    // the call that the "busy" began.
    if (lampCall == 0) lampCall = 900000 + int32_t(FLampCalls.size());
    Lamp(dn, lampCall, it->second, QString());
    return true;
}

// Works for any well-formed address, whether or not a phone of the exchange has it. The message
// for an unknown state lists the names the scenario allows.
bool TCtSimExchange::SetPresence(const QString& address, const QString& state, QString& error) {
    static const QRegularExpression addressForm(QStringLiteral("^[^\\s<>&\"']{1,200}$"));
    if (!addressForm.match(address).hasMatch()) {
        error = QStringLiteral("\"%1\" is not a presence address").arg(address);
        return false;
    }
    const auto it = FConfig.PresenceStates.find(state.toLower());
    if (it == FConfig.PresenceStates.end()) {
        QStringList names;
        for (const auto& [name, code] : FConfig.PresenceStates)
            names << name;
        error = QStringLiteral("presence state \"%1\" is not one of %2")
                    .arg(state, names.join(QLatin1String(", ")));
        return false;
    }
    if (!FServer.Presence()) {
        error = QStringLiteral("the scenario has no presence server");
        return false;
    }
    QString text = it->first;
    // The configured names are in lower case; the text sent starts with a capital: "busy" becomes
    // "Busy".
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    FServer.Presence()->NotifyPresence(address, it->second, text);
    return true;
}

bool TCtSimExchange::SetPresenceService(const QString& name, const QString& status, QString& error) {
    if (!FServer.Presence()) {
        error = QStringLiteral("the scenario has no presence server");
        return false;
    }
    return FServer.Presence()->SetServiceStatus(name, status, error);
}

// Sets, replaces or, with empty data, removes one packet. No record is sent here.
bool TCtSimExchange::PutData(int32_t callID, const QString& label, const QString& data, QString& error) {
    TCall* call = Find(callID);
    if (!call) {
        error = QStringLiteral("call %1 is not one of the exchange's").arg(callID);
        return false;
    }
    if (label.trimmed().isEmpty()) {
        error = QStringLiteral("the data packet's label is empty");
        return false;
    }
    auto packet = std::find_if(call->Packets.begin(), call->Packets.end(),
                               [&](const auto& p) { return p.first == label; });
    // The limit applies to new labels only: a call with 200 packets can still have one replaced or
    // removed.
    if (!data.isEmpty() && packet == call->Packets.end() && call->Packets.size() >= 200) {
        error = QStringLiteral("call %1 carries 200 data packets already").arg(callID);
        return false;
    }
    if (packet != call->Packets.end()) call->Packets.erase(packet);
    if (!data.isEmpty()) call->Packets.push_back({label, {PACKET_TYPE_SYSTEM, data}});
    FServer.Log(QStringLiteral("exchange: call %1 data %2=%3").arg(callID).arg(label, data));
    return true;
}

// Gives one line per call, for example "1001 queued Q1 4711". The tests go from the special case
// to the general, because the fields overlap: a parked call also has its Queue set, a serial step
// has Queue and Phone, and a consultation has Device and Phone. Changing the order would change
// what is reported.
QStringList TCtSimExchange::Calls() const {
    QStringList lines;
    for (const auto& [id, call] : FCalls) {
        QString state, where;
        if (!call->ParkDN.isEmpty()) {
            state = QStringLiteral("parked");
            where = call->ParkDN;
        } else if (call->Serial && !call->Phone.isEmpty()) {
            // A serial call's step: at the colleague's phone, while it waits in the service queue.
            state = call->Status == ICDAC_STATUS_CONNECTED ? QStringLiteral("answered")
                                                           : QStringLiteral("ringing");
            where = call->Phone;
        } else if (!call->Queue.isEmpty()) {
            state = call->CallData == ERC_RECALL ? QStringLiteral("reverted") : QStringLiteral("queued");
            where = call->Queue;
        } else if (!call->Device.isEmpty()) {
            state = call->Status == ICDAC_STATUS_HELD        ? QStringLiteral("held")
                    : call->Status == ICDAC_STATUS_CONNECTED ? QStringLiteral("talking")
                    : call->Status == ICDAC_STATUS_FAILED    ? QStringLiteral("failed")
                                                             : QStringLiteral("ringing");
            where = call->Device;
        } else if (!call->Phone.isEmpty()) {
            state = call->Status == ICDAC_STATUS_CONNECTED ? QStringLiteral("answered")
                                                           : QStringLiteral("ringing");
            where = call->Phone;
        } else {
            state = QStringLiteral("idle");
            where = QStringLiteral("-");
        }
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(id)
                     .arg(state, where, call->CLI.isEmpty() ? QStringLiteral("-") : call->CLI);
    }
    return lines;
}

// ---- traffic ----

void TCtSimExchange::ScheduleTraffic(int32_t delayMs) {
    QTimer::singleShot(delayMs, this, [this] { Traffic(); });
}

void TCtSimExchange::Traffic() {
    // The draws come in a fixed order: queue, caller, hang-up, patience, next gap. An added or
    // moved draw gives another course of events for the same seed.
    const QString queue =
        FConfig.TrafficQueues.at(int(FRandom.bounded(uint32_t(FConfig.TrafficQueues.size()))));
    const TCtSimExchangeCaller& caller =
        FConfig.Callers.at(FRandom.bounded(uint32_t(FConfig.Callers.size())));
    int32_t callID = 0;
    QString error;
    if (NewCall(queue, caller.CLI, caller.Name, callID, error)) {
        // The random number is at least 0 and below 1, so a share of 0 lets no caller hang up and
        // a share of 1 makes all of them.
        if (FRandom.generateDouble() < FConfig.HangUpShare) {
            // bounded leaves out its upper limit, hence the + 1: with 5000 to 8000 it draws 0 to
            // 3000, and both ends can occur.
            const int32_t patience =
                FConfig.PatienceMinMs +
                int32_t(FRandom.bounded(uint32_t(FConfig.PatienceMaxMs - FConfig.PatienceMinMs + 1)));
            // If the queue was in emergency mode the call may already be gone; After then finds no
            // call and sets no timer.
            After(patience, callID, &TCtSimExchange::Abandon);
        }
    } else {
        FServer.Log(QStringLiteral("exchange: no new caller: %1").arg(error));
    }
    // Set even when the call was refused, for instance at the call limit, so the traffic goes on
    // once there is room again.
    ScheduleTraffic(FConfig.EveryMinMs +
                    int32_t(FRandom.bounded(uint32_t(FConfig.EveryMaxMs - FConfig.EveryMinMs + 1))));
}

// A caller who tires of waiting hangs up, unless the call has been answered meanwhile.
void TCtSimExchange::Abandon(int32_t callID, uint32_t generation) {
    TCall* call = Find(callID);
    if (!call || call->Generation != generation || call->Queue.isEmpty() ||
        call->Queue == FConfig.ServiceQueue.Ref)
        return;
    // The message is of no use here: the call was found just above, so HangUp cannot miss it.
    QString error;
    HangUp(callID, error);
}

// ---- requests ----

void TCtSimExchange::Accept(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord accept = DecodeRequest<TCallRecord>(request);
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    TCall* call = Find(accept.CallIdentifier);
    // The queue named must be the one the call waits in now, so a request based on an outdated
    // list is refused instead of taking the call from elsewhere. The second of two operators also
    // fails here, since the first cleared Queue.
    if (!call || call->Queue.isEmpty() || call->Queue != accept.QueueReference)
        return session.Refuse(request, ICDEC_INVALIDSTATE);
    if (!call->Phone.isEmpty()) {
        // Taken back while it rings at a colleague's phone.
        Lamp(call->Phone, call->ID, kLampIdle, call->CLI);
        call->Phone.clear();
    }
    session.Confirm(request);
    // Must come before LeaveQueue, which clears ParkDN.
    if (!call->ParkDN.isEmpty()) Lamp(call->ParkDN, call->ID, kLampIdle, call->CLI);
    LeaveQueue(*call);
    // Stops what was scheduled while the call waited: the caller's Abandon, or a phone's answer or
    // revert.
    ++call->Generation;
    call->Device = op->DDID;
    call->CallData = 0;
    call->Cause = -1;
    // The caller is delivered to the operator's line, where it rings for a moment before it is connected:
    // the console greets the calls it sees arrive and enters them in its call history.
    SendTo(&session, Record(*call, ICDAC_STATUS_ALERTING));
    call->Status = ICDAC_STATUS_CONNECTED;
    SendTo(&session, Record(*call, ICDAC_STATUS_CONNECTED));
}

// Moves nothing itself. It works out the number the call should go to and returns it; record type
// 126 asks for a park device and the other type, 121, for a queue. The call stays on the line
// until a transfer to that number arrives, which SendOn then carries out.
void TCtSimExchange::Move(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord move = DecodeRequest<TCallRecord>(request);
    const bool park = request.Header.RecordType == 126;
    const TCall* call = FindCall(move.CallIdentifier);
    if (!call || call->Device.isEmpty()) return session.Refuse(request, ICDEC_INVALIDSTATE);
    QString destination;
    if (park) {
        destination = move.ParkDestination;
        if (destination.isEmpty()) {
            // The exchange picks the first park device nobody waits on.
            for (const QString& dn : FConfig.ParkDevices) {
                const bool taken = std::any_of(FCalls.begin(), FCalls.end(),
                                               [&](const auto& entry) { return entry.second->ParkDN == dn; });
                if (!taken) {
                    destination = dn;
                    break;
                }
            }
        }
        // This also covers the case where no device was free: destination is then still empty and
        // is not in the list.
        if (!FConfig.ParkDevices.contains(destination)) return session.Refuse(request, ICDEC_INVALIDPARAM);
        const bool taken = std::any_of(FCalls.begin(), FCalls.end(), [&](const auto& entry) {
            return entry.second->ParkDN == destination;
        });
        // A device named by the console may be occupied, where the choice above only returns free
        // ones.
        if (taken) return session.Refuse(request, ICDEC_INVALIDSTATE);
    } else if (move.QueueReference == FConfig.ServiceQueue.Ref) {
        destination = FConfig.ServiceQueue.Number;
    } else if (const TCtSimExchangeQueue* q = FConfig.FindQueue(move.QueueReference);
               q && !q->Number.isEmpty()) {
        destination = q->Number;
    } else {
        return session.Refuse(request, ICDEC_INVALIDPARAM);
    }
    // The reply names where the call goes on to; the console transfers it there.
    TReplyDataRecord reply;
    reply.Header = {122, 1, request.Header.InvokeId};
    reply.Result = 1;
    reply.First = destination;
    reply.FirstBytes = uint16_t(destination.size() * 2);
    session.Send(WriteRecord(reply));
}

// Decides what becomes of a call waiting in the service queue: sent to a phone, parked, sent
// outside, or taken back by the operator. Other route types are confirmed and change nothing.
void TCtSimExchange::Completion(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord completion = DecodeRequest<TCallRecord>(request);
    TCall* call = Find(completion.CallIdentifier);
    if (!call || call->Queue != FConfig.ServiceQueue.Ref) return session.Refuse(request, ICDEC_INVALIDSTATE);
    const int32_t type = completion.RouteType;
    // Type 5: a call parked for a page, sent on to the paged colleague who said to send it now.
    constexpr int32_t kCompletionPagePark = 5;
    if (type == ICDCC_TYPE_TRANSFER || type == ICDCC_TYPE_CAMPON || type == ICDCC_TYPE_SERIAL ||
        type == kCompletionPagePark) {
        // The destination as the console keeps it may carry blanks and brackets around the number.
        QString number = completion.Device;
        number.remove(QRegularExpression(QStringLiteral("[^0-9*#+]")));
        if (type == ICDCC_TYPE_TRANSFER && FConfig.ParkDevices.contains(number)) {
            // Transferred to a park device: the call leaves its place in the service queue and waits on
            // the device (its port) for whoever takes it back. A device that holds a call refuses it.
            const bool taken = std::any_of(FCalls.begin(), FCalls.end(),
                                           [&](const auto& entry) { return entry.second->ParkDN == number; });
            if (taken) return session.Refuse(request, ICDEC_INVALIDSTATE);
            session.Confirm(request);
            FServer.Log(QStringLiteral("exchange: call %1 parked on %2").arg(call->ID).arg(number));
            // The call leaves and enters again, although the queue stays the same, so each
            // operator's list drops the old entry and gets one that names the park device.
            LeaveQueue(*call);
            // The operator who parks it holds it there.
            if (TOperator* op = OperatorOf(session)) call->Instigator = op->ClientReference;
            IntoServiceQueue(*call, number, 0, -1);
            Lamp(number, call->ID, kLampHeld, call->CLI);
            return;
        }
        const TCtSimExchangePhone* phone = FConfig.FindPhone(number);
        if (!phone && type == ICDCC_TYPE_TRANSFER && !number.isEmpty() && !IsOwnExtension(number) &&
            !IsExchangeNumber(number)) {
            // Transferred to a number outside the exchange (a voicemail system behind its prefix, a
            // mobile): the call is gone from it.
            session.Confirm(request);
            FServer.Log(QStringLiteral("exchange: call %1 sent out to %2").arg(call->ID).arg(number));
            LeaveQueue(*call);
            Release(call->ID);
            return;
        }
        // Camp-on, serial calls and page park need a phone of the exchange; only a plain transfer
        // may go outside.
        if (!phone) return session.Refuse(request, ICDEC_INVALIDREDIRECTIONDESTINATION);
        session.Confirm(request);
        call->CallData = 0;
        // PhoneAnswered leaves a serial call in the service queue because of this flag, and
        // TalkEnds then brings it back for the next number.
        call->Serial = type == ICDCC_TYPE_SERIAL;
        // The call waits in the service queue while the phone rings; it leaves when answered.
        call->Phone = phone->DN;
        // Raised before After is called, so that the timers of an earlier attempt lapse and the
        // new one counts.
        ++call->Generation;
        if (phone->Answers == QLatin1String("busy")) {
            After(FConfig.BusyMs, call->ID, &TCtSimExchange::Revert);
            return;
        }
        Lamp(phone->DN, call->ID, kLampRinging, call->CLI);
        After(phone->Answers == QLatin1String("yes") ? FConfig.AnswerMs : FConfig.NoAnswerMs, call->ID,
              phone->Answers == QLatin1String("yes") ? &TCtSimExchange::PhoneAnswered
                                                     : &TCtSimExchange::Revert);
        return;
    }
    if (type == ICDCC_TYPE_HOLD) {
        // Back to the operator who asks.
        TOperator* op = OperatorOf(session);
        if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
        session.Confirm(request);
        // Leaves the queue first, so the other operators' lists drop the call before it appears on
        // this line.
        LeaveQueue(*call);
        call->Device = op->DDID;
        call->Status = ICDAC_STATUS_CONNECTED;
        SendTo(&session, Record(*call, ICDAC_STATUS_CONNECTED));
        return;
    }
    // A hold or park completion leaves the call where it waits.
    session.Confirm(request);
}

// A call ringing at a colleague's phone picked up (99) to the asking operator's line: it stops ringing there
// (leaving the service queue when it was routed from there) and is delivered to the line as a direct call,
// alerting. A call that does not ring at the device named is refused.
void TCtSimExchange::Pickup(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord pickup = DecodeRequest<TCallRecord>(request);
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    const TCtSimExchangePhone* phone = nullptr;
    // The device may be named by its DDID or its DN.
    for (const TCtSimExchangePhone& p : FConfig.Phones)
        if (p.DDID == pickup.Device || p.DN == pickup.Device) phone = &p;
    TCall* call = Find(pickup.CallIdentifier);
    // The call must still ring there: one already answered, or one that an operator has on the
    // line as a consultation, cannot be picked up.
    if (!phone || !call || call->Phone != phone->DN || !call->Device.isEmpty() ||
        call->Status == ICDAC_STATUS_CONNECTED)
        return session.Refuse(request, ICDEC_INVALIDSTATE);
    session.Confirm(request);
    FServer.Log(
        QStringLiteral("exchange: call %1 picked up from %2 to %3").arg(call->ID).arg(phone->DN, op->DN));
    // The lamp goes out while Phone is still set and before the call takes its new shape on the
    // operator's line.
    Lamp(phone->DN, call->ID, kLampIdle, call->CLI);
    if (!call->Queue.isEmpty()) LeaveQueue(*call);
    // The phone's scheduled answer or revert must not strike the call once it is on the operator's
    // line.
    ++call->Generation;
    call->Phone.clear();
    call->Serial = false;
    call->Category = ICDAC_CATEGORY_INBOUND;
    call->Inbound = true;
    call->Instance = ICDAC_INSTANCE_NEW;
    call->CallData = 0;
    call->Cause = -1;
    call->Device = op->DDID;
    call->Status = ICDAC_STATUS_ALERTING;
    SendTo(&session, Record(*call, ICDAC_STATUS_ALERTING));
}

// A call waiting in a queue routed (95) to a number: it leaves the queue and goes there as a blind transfer
// would (a colleague's phone rings and an unanswered call comes back to the service queue as a recall).
void TCtSimExchange::Route(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRecord route = DecodeRequest<TCallRecord>(request);
    if (!OperatorOf(session)) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    TCall* call = Find(route.CallIdentifier);
    // As in Accept, the queue named must be the present one.
    if (!call || call->Queue.isEmpty() || call->Queue != route.QueueReference || !call->Device.isEmpty())
        return session.Refuse(request, ICDEC_INVALIDSTATE);
    static const QRegularExpression number(QStringLiteral("^[0-9*#+]{1,40}$"));
    if (!number.match(route.Device).hasMatch()) return session.Refuse(request, ICDEC_INVALIDPARAM);
    session.Confirm(request);
    FServer.Log(QStringLiteral("exchange: call %1 routed from %2 to %3")
                    .arg(call->ID)
                    .arg(call->Queue, route.Device));
    LeaveQueue(*call);
    // If the number is another queue's, the call waits again in SendOn. Without a new generation
    // the hang-up timer from the first queue would still apply there.
    ++call->Generation;
    SendOn(*call, route.Device, session);
}

// An outside caller dials a colleague's phone: it rings there (a phone that answers answers after answerMs,
// any other rings until the caller hangs up or the call is picked up).
bool TCtSimExchange::RingPhoneDirect(const QString& dn, const QString& cli, const QString& name,
                                     int32_t& callID, QString& error) {
    const TCtSimExchangePhone* dialled = FConfig.FindPhone(dn);
    if (!dialled) {
        error = QStringLiteral("%1 is not a phone of the exchange").arg(dn);
        return false;
    }
    static const QRegularExpression number(QStringLiteral("^[0-9*#+]{1,40}$"));
    if (!number.match(cli).hasMatch()) {
        error = QStringLiteral("the caller's number \"%1\" is not a phone number").arg(cli);
        return false;
    }
    if (name.size() > 50) {
        error = QStringLiteral("the caller's name is longer than 50 characters");
        return false;
    }
    const TCtSimExchangePhone* forwarded = ForwardedFrom(*dialled);
    const TCtSimExchangePhone& phone = forwarded ? *forwarded : *dialled;
    // A busy phone refuses the command before any call is made, where RingPhone would let the call
    // revert to the service queue.
    if (phone.Answers == QLatin1String("busy") || PhoneInDND(phone.DN)) {
        error = QStringLiteral("%1 is busy").arg(phone.DN);
        return false;
    }
    TCall* call = MakeCall(error);
    if (!call) return false;
    call->CLI = cli;
    call->Name = name;
    call->Internal = IsOwnExtension(cli);
    call->Category = ICDAC_CATEGORY_DDI;
    // The number dialled is recorded here, while Phone is the one that rings, which differs when
    // the dialled phone forwards.
    call->DDI = dn;
    call->Phone = phone.DN;
    call->Status = ICDAC_STATUS_ALERTING;
    callID = call->ID;
    FServer.Log(QStringLiteral("exchange: call %1 from %2 rings at %3").arg(callID).arg(cli, phone.DN));
    Lamp(phone.DN, call->ID, kLampRinging, cli);
    // No Revert is scheduled for the other phones, as the caller never came through the operators
    // and has no service queue to come back to.
    if (phone.Answers == QLatin1String("yes"))
        After(FConfig.AnswerMs, call->ID, &TCtSimExchange::PhoneAnswered);
    return true;
}

void TCtSimExchange::DataPacket(TCtSimSession& session, const TCtSimRequest& request) {
    const TDataPacketRequestRecord packet = DecodeRequest<TDataPacketRequestRecord>(request);
    TCall* call = Find(packet.CallIdentifier);
    if (!call) return session.Refuse(request, ICDEC_INVALIDSTATE);
    const uint16_t type = request.Header.RecordType;
    // Types 94 and 100 add or replace a packet; the other two bound here, 124 and 125, only remove
    // the one with the label.
    const bool add = type == 94 || type == 100;
    if (packet.HasPacket) {
        auto it = std::find_if(call->Packets.begin(), call->Packets.end(),
                               [&](const auto& p) { return p.first == packet.Packet.Label; });
        // Erased in both cases, so adding a label again replaces its packet. A request without a
        // packet is confirmed and changes nothing.
        if (it != call->Packets.end()) call->Packets.erase(it);
        if (add && call->Packets.size() < 200)
            call->Packets.push_back({packet.Packet.Label, {packet.Packet.PacketType, packet.Packet.Data}});
    }
    session.Confirm(request);
}

void TCtSimExchange::DataBatch(TCtSimSession& session, const TCtSimRequest& request) {
    const TDataPacketBatchRecord batch = DecodeRequest<TDataPacketBatchRecord>(request);
    TCall* call = Find(batch.CallIdentifier);
    if (!call) return session.Refuse(request, ICDEC_INVALIDSTATE);
    // The entries are applied in order: if a label is added and then removed in one batch, it is
    // gone at the end. Any action other than add removes.
    for (const TBatchPacket& packet : batch.Packets) {
        auto it = std::find_if(call->Packets.begin(), call->Packets.end(),
                               [&](const auto& p) { return p.first == packet.Label; });
        if (it != call->Packets.end()) call->Packets.erase(it);
        if (packet.Action == PACKET_ACTION_ADD && call->Packets.size() < 200)
            call->Packets.push_back({packet.Label, {packet.PacketType, packet.Data}});
    }
    session.Confirm(request);
}

// Carries out the operator's call operations, chosen by r.Operation. Each case first checks the
// state of the calls, then confirms, then changes and reports them, so the console gets the
// confirmation ahead of the new call records and a refusal leaves the calls alone.
void TCtSimExchange::CallRequest(TCtSimSession& session, const TCtSimRequest& request) {
    const TCallRequestRecord r = DecodeRequest<TCallRequestRecord>(request);
    TOperator* op = OperatorOf(session);
    if (!op) return session.Refuse(request, ICDEC_NOTLOGGEDIN);
    // Asked first because the numbers of lent ports are not phones: the cases below would treat a
    // conference transfer to one as a call to a number outside.
    if (VoicePortCallRequest(session, request, r)) return;
    TCall* call = Find(r.CallIdentifier);
    const auto onLine = [&](const TCall* c) { return c && c->Device == op->DDID; };
    // Stores the new status and tells only the asking operator. The cause is sent but not stored,
    // so the cases that need it kept set Cause themselves.
    const auto send = [&](TCall& c, int32_t status, int32_t cause = -1) {
        c.Status = status;
        SendTo(&session, Record(c, status, 0, cause));
    };
    switch (r.Operation) {
    case 0: // answer
        // Only an incoming call that rings on the line can be answered; the operator's own
        // outgoing call is connected by the far end.
        if (!onLine(call) || call->Status != ICDAC_STATUS_ALERTING || !call->Inbound)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        return send(*call, ICDAC_STATUS_CONNECTED);
    case 1: { // clear
        // A call waiting in the service queue is cleared by the operator who asks (a serial call whose
        // list is done and whose completion is to clear it): it leaves the queue and the exchange.
        if (call && !onLine(call) && call->Queue == FConfig.ServiceQueue.Ref) {
            session.Confirm(request);
            FServer.Log(QStringLiteral("exchange: call %1 cleared from the service queue").arg(call->ID));
            LeaveQueue(*call);
            if (!call->Device.isEmpty()) LeaveLine(*call);
            if (!call->Phone.isEmpty()) Lamp(call->Phone, call->ID, kLampIdle, call->CLI);
            Release(call->ID);
            return;
        }
        if (!onLine(call)) return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        if (!call->Phone.isEmpty()) Lamp(call->Phone, call->ID, kLampIdle, call->CLI);
        // Clearing one side of a conference leaves the others talking to the operator.
        if (LeaveConference(*call, session)) return;
        LeaveLine(*call);
        Release(call->ID);
        return;
    }
    case 2: // hold
        if (!onLine(call) || call->Status != ICDAC_STATUS_CONNECTED)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        return send(*call, ICDAC_STATUS_HELD);
    case 3: // retrieve
        if (!onLine(call) || call->Status != ICDAC_STATUS_HELD)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        return send(*call, ICDAC_STATUS_CONNECTED);
    case 5:    // make call
    case 8:    // consultation transfer: the call is held and a new one dials the number
    case 17: { // conference transfer: the same, the held call leading the conference to come
        // A plain new call (5) may be made without any other; the two transfers need a call on
        // this line to hold.
        if ((r.Operation == 8 || r.Operation == 17) && (!onLine(call) || call->Status == ICDAC_STATUS_QUEUED))
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        // The number as the console stores and sends it, blanks and brackets included, is dialled by its
        // dialling characters.
        const QString dialled = Dialable(r.DialString);
        if (!IsNumber(dialled)) return session.Refuse(request, ICDEC_INVALIDPARAM);
        QString error;
        // Created before the confirmation and before the first call is held, so that reaching the
        // call limit refuses the request with nothing changed.
        TCall* leg = MakeCall(error);
        if (!leg) return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        if (r.Operation == 17) {
            call->Cause = EC_KEY_CONFERENCE;
            send(*call, ICDAC_STATUS_HELD, EC_KEY_CONFERENCE);
        } else if (call && call->Status != ICDAC_STATUS_HELD) {
            send(*call, ICDAC_STATUS_HELD);
        }
        leg->Category = ICDAC_CATEGORY_OUTBOUND;
        leg->Inbound = false;
        leg->Instance = ICDAC_INSTANCE_NEW;
        leg->CLI = op->DN;
        leg->DDI = dialled;
        leg->Internal = IsOwnExtension(dialled);
        leg->Device = op->DDID;
        leg->Queue.clear();
        // Linked both ways, which is what completing the consultation (7) checks before it joins
        // the two.
        if (call) {
            leg->Linked = call->ID;
            call->Linked = leg->ID;
        }
        // Sent before RingPhone. Since the leg has its Device, RingPhone leaves the status alone,
        // and the phone's answer or a busy result reaches the operator later through PhoneAnswered
        // or Revert.
        send(*leg, ICDAC_STATUS_ALERTING);
        if (const TCtSimExchangePhone* phone = FConfig.FindPhone(dialled)) {
            RingPhone(*leg, *phone);
        } else {
            // A number outside the exchange answers at once.
            send(*leg, ICDAC_STATUS_CONNECTED);
        }
        return;
    }
    case 7: { // complete the consultation: the held call goes to whom the operator consulted
        TCall* other = Find(r.SecondaryCallIdentifier);
        if (!onLine(call) || !onLine(other) || call->Linked != other->ID)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        // The two ids may come in either order. The operator's own leg is the outgoing one, so
        // Inbound tells the consultation from the held caller.
        TCall* consult = call->Inbound ? other : call;
        TCall* held = call->Inbound ? call : other;
        // Copied because the consultation, and its Phone with it, is released before the value is
        // used.
        const QString phone = consult->Phone;
        const bool answered = consult->Status == ICDAC_STATUS_CONNECTED;
        LeaveLine(*held);
        LeaveLine(*consult);
        // The lamp of the consultation goes out under its own id; the same phone is then lit again
        // under the held call's id.
        if (!phone.isEmpty()) Lamp(phone, consult->ID, kLampIdle, consult->CLI);
        Release(consult->ID);
        held->Linked = -1;
        if (const TCtSimExchangePhone* p = FConfig.FindPhone(phone)) {
            held->Instigator = op->ClientReference;
            // If the colleague had answered, the caller is talking to them at once. If the phone
            // was still ringing, it rings anew for the caller, and an unanswered call then comes
            // back to the service queue.
            if (answered) {
                held->Phone = p->DN;
                held->Status = ICDAC_STATUS_CONNECTED;
                ++held->Generation;
                Lamp(p->DN, held->ID, kLampTalking, held->CLI);
                if (FConfig.TalkMs > 0) After(FConfig.TalkMs, held->ID, &TCtSimExchange::TalkEnds);
            } else {
                RingPhone(*held, *p);
            }
        } else {
            // The consultation went to a number outside, or its phone was already cleared: the
            // exchange has no phone to connect, and the caller leaves it.
            Release(held->ID);
        }
        return;
    }
    case 9: // blind transfer
        // An empty number is refused, but any other text is confirmed; SendOn releases the call
        // when the number is none of the exchange's.
        if (!onLine(call) || r.DialString.isEmpty()) return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        SendOn(*call, Dialable(r.DialString), session);
        return;
    case 10:   // conference
    case 11: { // alternate
        TCall* other = Find(r.SecondaryCallIdentifier);
        if (!onLine(call) || !onLine(other) || call == other)
            return session.Refuse(request, ICDEC_INVALIDSTATE);
        session.Confirm(request);
        if (r.Operation == 11) {
            // Each call is switched by its own status: with one held and one connected they change
            // places.
            send(*call, call->Status == ICDAC_STATUS_HELD ? ICDAC_STATUS_CONNECTED : ICDAC_STATUS_HELD);
            send(*other, other->Status == ICDAC_STATUS_HELD ? ICDAC_STATUS_CONNECTED : ICDAC_STATUS_HELD);
            return;
        }
        // The operator's consultation leg leads the conference; the held caller joins it as a party.
        TCall* key = call->Inbound ? other : call;
        TCall* party = call->Inbound ? call : other;
        key->Cause = EC_KEY_CONFERENCE;
        party->Cause = EC_CONFERENCE_PARTY;
        // The causes and links are stored as well as sent, so that LeaveConference later finds
        // both members.
        key->Linked = party->ID;
        party->Linked = key->ID;
        send(*party, ICDAC_STATUS_CONNECTED, EC_CONFERENCE_PARTY);
        send(*key, ICDAC_STATUS_CONNECTED, EC_KEY_CONFERENCE);
        return;
    }
    case 23: // do not disturb
    case 24: // forward
        return DeviceFeature(session, request, r);
    case 30:
        return JoinCalls(session, request, r);
    default:
        // Tones, recording, message waiting and codes change no call of the exchange.
        session.Confirm(request);
        return;
    }
}

// Ties record types to handlers: several types share one where the handler reads the type itself,
// as Move, DataPacket and AgentState do. The bound functions keep a pointer to this exchange, so
// it must exist for as long as the server can call them.
void TCtSimExchange::Install() {
    const auto bind = [this](void (TCtSimExchange::*handler)(TCtSimSession&, const TCtSimRequest&)) {
        return [this, handler](TCtSimSession& session, const TCtSimRequest& request) {
            (this->*handler)(session, request);
        };
    };
    FServer.SetRequestHandler(223, bind(&TCtSimExchange::CallRequest));
    FServer.SetRequestHandler(98, bind(&TCtSimExchange::Accept));
    FServer.SetRequestHandler(121, bind(&TCtSimExchange::Move));
    FServer.SetRequestHandler(126, bind(&TCtSimExchange::Move));
    FServer.SetRequestHandler(123, bind(&TCtSimExchange::Completion));
    FServer.SetRequestHandler(99, bind(&TCtSimExchange::Pickup));
    FServer.SetRequestHandler(95, bind(&TCtSimExchange::Route));
    for (uint16_t type : {94, 100, 124, 125})
        FServer.SetRequestHandler(type, bind(&TCtSimExchange::DataPacket));
    for (uint16_t type : {673, 674})
        FServer.SetRequestHandler(type, bind(&TCtSimExchange::DataBatch));
    for (uint16_t type : {12, 13, 15})
        FServer.SetRequestHandler(type, bind(&TCtSimExchange::AgentState));
    FServer.SetRequestHandler(606, bind(&TCtSimExchange::QueueEmergency));
    FServer.SetRequestHandler(301, bind(&TCtSimExchange::Page));
    FServer.SetRequestHandler(304, bind(&TCtSimExchange::RecallPage));
    FServer.SetRequestHandler(302, bind(&TCtSimExchange::DeleteDataItem));
    FServer.SetRequestHandler(700, bind(&TCtSimExchange::AllocateVoicePort));
    FServer.SetRequestHandler(701, bind(&TCtSimExchange::DeallocateVoicePort));
    FServer.SetRequestHandler(702, bind(&TCtSimExchange::PlayPhrase));
}

} // namespace ctsim
