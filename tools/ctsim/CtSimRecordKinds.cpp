/*
 * Turns one JSON record of a scenario into bytes by looking up the encoder registered under its
 * "kind". The constructor fills the map that Register, Kinds and Encode share, then passes itself
 * to two functions that add further kinds. An encoder made with EncoderOf lets TJsonFields copy
 * the JSON values into a record and then has HeaderFor build its header. A value of the wrong type
 * or range raises ECtSimScenario, which passes through Encode to its caller.
 */
#include "tools/ctsim/CtSimRecordKinds.h"

#include "ct_client/ICDRecords.h"
#include "ct_client/ReplyRecords.h"

#include <cmath>
#include <limits>

namespace ctsim {

// ---- fields ----

void TJsonFields::Text(const char* name, QString& v) {
    const QJsonValue value = FObject.value(QLatin1String(name));
    if (value.isUndefined()) return;
    if (!value.isString()) throw ECtSimScenario(QStringLiteral("\"%1\" must be a text").arg(name));
    v = value.toString();
}

void TJsonFields::Bool(const char* name, bool& v) {
    const QJsonValue value = FObject.value(QLatin1String(name));
    if (value.isUndefined()) return;
    if (!value.isBool()) throw ECtSimScenario(QStringLiteral("\"%1\" must be true or false").arg(name));
    v = value.toBool();
}

void TJsonFields::Double(const char* name, double& v) {
    const QJsonValue value = FObject.value(QLatin1String(name));
    if (value.isUndefined()) return;
    if (!value.isDouble()) throw ECtSimScenario(QStringLiteral("\"%1\" must be a number").arg(name));
    v = value.toDouble();
}

// Refuses a value rather than rounding or wrapping it: for a uint8_t field 255 is stored, while
// 256, -1 and 3.5 raise ECtSimScenario before v is touched.
template <class T> void TJsonFields::Whole(const char* name, T& v) {
    const QJsonValue value = FObject.value(QLatin1String(name));
    if (value.isUndefined()) return;
    const double d = value.toDouble(std::nan(""));
    if (!value.isDouble() || d != std::floor(d) || d < double(std::numeric_limits<T>::min()) ||
        d > double(std::numeric_limits<T>::max()))
        throw ECtSimScenario(QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                                 .arg(name)
                                 .arg(std::numeric_limits<T>::min())
                                 .arg(std::numeric_limits<T>::max()));
    v = T(d);
}

// The template's body stands in this .cpp, but the header's inline I32 to U32 call it from other
// translation units, which can link only to the instantiations listed here. A further integer type
// needs its own line.
template void TJsonFields::Whole<int32_t>(const char*, int32_t&);
template void TJsonFields::Whole<int64_t>(const char*, int64_t&);
template void TJsonFields::Whole<uint8_t>(const char*, uint8_t&);
template void TJsonFields::Whole<uint16_t>(const char*, uint16_t&);
template void TJsonFields::Whole<uint32_t>(const char*, uint32_t&);

TRecordHeader HeaderFor(uint16_t type, uint16_t status, const QJsonObject& fields,
                        const TCtSimRecordContext& context) {
    // The arguments are defaults that the record's own fields may replace: a "failure" record
    // following request 17 gets {2, 1, 17}, and with "invokeId": 5 it gets {2, 1, 5}.
    TRecordHeader header{type, status, context.InvokeId};
    TJsonFields f(fields);
    f.U16("status", header.Status);
    f.U32("invokeId", header.InvokeId);
    return header;
}

// ---- kinds ----

void TCtSimRecordKinds::Register(const QString& kind, TCtSimEncoder encoder) {
    // A second registration under the same name replaces the first encoder.
    FEncoders[kind] = std::move(encoder);
}

QStringList TCtSimRecordKinds::Kinds() const {
    QStringList kinds;
    for (const auto& [kind, encoder] : FEncoders)
        kinds << kind;
    return kinds;
}

QByteArray TCtSimRecordKinds::Encode(const QJsonObject& record, const TCtSimRecordContext& context) const {
    const QString kind = record.value(QLatin1String("kind")).toString();
    const auto it = FEncoders.find(kind);
    if (it == FEncoders.end()) throw ECtSimScenario(QStringLiteral("unknown record kind \"%1\"").arg(kind));
    return it->second(record, context);
}

void RegisterReplyKinds(TCtSimRecordKinds& kinds);
void RegisterSessionKinds(TCtSimRecordKinds& kinds);

TCtSimRecordKinds::TCtSimRecordKinds() {
    // Bytes given as hexadecimal text, sent as they are.
    Register(QStringLiteral("raw"), [](const QJsonObject& fields, const TCtSimRecordContext&) {
        return QByteArray::fromHex(fields.value(QLatin1String("hex")).toString().toLatin1());
    });
    // Status 0 is the value that the server's own KeepAlive handler answers; it ignores the
    // others.
    Register(QStringLiteral("keepAlive"),
             EncoderOf<THeaderRecord>(256, 0, [](TJsonFields&, THeaderRecord&) {}));
    const struct {
        const char* Kind;
        uint16_t Type;
    } markers[] = {{"configurationStart", 61},
                   {"configurationEnd", 62},
                   {"broadcast79", 79},
                   {"broadcast80", 80},
                   {"broadcast81", 81}};
    // EncoderOf copies the type into its lambda, so the encoders do not depend on this local table
    // after the constructor ends.
    for (const auto& m : markers)
        Register(QLatin1String(m.Kind),
                 EncoderOf<THeaderRecord>(m.Type, 2, [](TJsonFields&, THeaderRecord&) {}));
    Register(QStringLiteral("confirmation"),
             EncoderOf<TConfirmationRecord>(1, 1, [](TJsonFields&, TConfirmationRecord&) {}));
    Register(QStringLiteral("failure"),
             EncoderOf<TFailureRecord>(2, 1,
                                       [](TJsonFields& f, TFailureRecord& r) { f.U16("reason", r.Reason); }));
    RegisterReplyKinds(*this);
    RegisterSessionKinds(*this);
}

} // namespace ctsim
