#pragma once
// The record kinds a scenario can send (scripted events, configuration records): one encoder per kind
// name, turning the JSON fields of one record into its bytes through the client's own layouts. Every kind
// takes "invokeId" and "status" besides its fields; without them the record carries the invoke id of the
// request it follows and its kind's usual status.
//
// A new kind is one Register call with an encoder, usually made with EncoderOf:
//
//     kinds.Register("agentStatus", EncoderOf<TAgentStatusRecord>(14, 2, [](TJsonFields& f,
//     TAgentStatusRecord& r) {
//         f.U16("statusCode", r.StatusCode);
//         f.Text("anrUniqueRef", r.ANRUniqueRef);
//     }));

#include "core/Exception.h"
#include "ct_client/RecordIO.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>

namespace ctsim {

class TCtSimSession;

// A scenario value that cannot be used: unknown kind, missing or ill-typed field.
class ECtSimScenario : public Exception {
public:
    using Exception::Exception;
};

struct TCtSimRecordContext {
    TCtSimSession* Session = nullptr; // the connection it goes to; null outside a session
    uint32_t InvokeId = 0;            // of the request it answers or follows
};

using TCtSimEncoder =
    std::function<QByteArray(const QJsonObject& fields, const TCtSimRecordContext& context)>;

// Reads named JSON values into record fields; an absent name leaves the field as it is.
class TJsonFields {
public:
    explicit TJsonFields(const QJsonObject& object) : FObject(object) {}
    void Text(const char* name, QString& v);
    void Bool(const char* name, bool& v);
    void Double(const char* name, double& v);
    void I32(const char* name, int32_t& v) { Whole(name, v); }
    void I64(const char* name, int64_t& v) { Whole(name, v); }
    void U8(const char* name, uint8_t& v) { Whole(name, v); }
    void U16(const char* name, uint16_t& v) { Whole(name, v); }
    void U32(const char* name, uint32_t& v) { Whole(name, v); }
    bool Has(const char* name) const { return FObject.contains(QLatin1String(name)); }
    QJsonArray Array(const char* name) const { return FObject.value(QLatin1String(name)).toArray(); }
    const QJsonObject& Object() const { return FObject; }

private:
    template <class T> void Whole(const char* name, T& v);
    const QJsonObject& FObject;
};

class TCtSimRecordKinds {
public:
    // With every built-in kind.
    TCtSimRecordKinds();

    void Register(const QString& kind, TCtSimEncoder encoder);
    bool Has(const QString& kind) const { return FEncoders.count(kind) > 0; }
    QStringList Kinds() const;
    // One record: record["kind"] names its encoder. Raises ECtSimScenario.
    QByteArray Encode(const QJsonObject& record, const TCtSimRecordContext& context) const;

private:
    std::map<QString, TCtSimEncoder> FEncoders;
};

// The header every encoder writes: the kind's type, "status" or its usual one, "invokeId" or the context's.
TRecordHeader HeaderFor(uint16_t type, uint16_t status, const QJsonObject& fields,
                        const TCtSimRecordContext& context);

template <class TRec, class TFill> TCtSimEncoder EncoderOf(uint16_t type, uint16_t status, TFill fill) {
    return [type, status, fill](const QJsonObject& fields, const TCtSimRecordContext& context) {
        TRec record{};
        TJsonFields f(fields);
        if constexpr (std::is_invocable_v<TFill, TJsonFields&, TRec&, const TCtSimRecordContext&>)
            fill(f, record, context);
        else
            fill(f, record);
        record.Header = HeaderFor(type, status, fields, context);
        return WriteRecord(record);
    };
}

} // namespace ctsim
