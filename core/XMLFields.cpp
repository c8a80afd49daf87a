/*
 * Converts XML attributes between text and integers or booleans. The lenient getters can change
 * the node: blank text is replaced by the default, while unparsable text stays and goes, with the
 * default used, to a single shared event. The strict getters raise EXMLError instead and never
 * touch that event. ReadsAttribute is asked before a read, so that a rule can prevent one that
 * would add an attribute.
 */
#include "core/XMLFields.h"

#include <utility>

namespace {

bool ParseInteger(const QString& text, int32_t& value) {
    bool ok = false;
    // Base 10 is fixed, so "010" gives 10 and "0x10" fails; "3000000000" fails too, as it
    // overflows int.
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok) value = parsed;
    return ok;
}

bool ParseBoolean(const QString& text, bool& value) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    // Any other text must be an integer: "-1" and "2" give true, "0" gives false, and "yes" fails
    // with value untouched.
    int32_t number = 0;
    if (!ParseInteger(trimmed, number)) return false;
    value = number != 0;
    return true;
}

xmlfield::TUnreadableValueEvent& UnreadableValueEvent() {
    // Constructed on first call, so the event can be assigned even during static initialisation.
    static xmlfield::TUnreadableValueEvent event;
    return event;
}

void ReportUnreadable(const QString& name, const QString& text, const QString& used) {
    // An unassigned std::function tests false; calling it would throw std::bad_function_call.
    if (const xmlfield::TUnreadableValueEvent& event = UnreadableValueEvent()) event(name, text, used);
}

} // namespace

namespace xmlfield {

void SetUnreadableValueEvent(TUnreadableValueEvent event) {
    UnreadableValueEvent() = std::move(event);
}

int32_t GetInteger(TXMLNode& node, const QString& name, int32_t defaultValue) {
    const QString text = node.GetAttribute(name);
    if (text.trimmed().isEmpty()) {
        SetInteger(node, name, defaultValue);
        return defaultValue;
    }
    int32_t value = defaultValue;
    if (ParseInteger(text, value)) return value;
    ReportUnreadable(name, text, QString::number(defaultValue));
    return defaultValue;
}

bool GetBoolean(TXMLNode& node, const QString& name, bool defaultValue) {
    const QString text = node.GetAttribute(name);
    if (text.trimmed().isEmpty()) {
        SetBoolean(node, name, defaultValue);
        return defaultValue;
    }
    bool value = defaultValue;
    if (ParseBoolean(text, value)) return value;
    ReportUnreadable(name, text, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
    return defaultValue;
}

void SetInteger(TXMLNode& node, const QString& name, int32_t value) {
    node.SetAttribute(name, QString::number(value));
}

void SetBoolean(TXMLNode& node, const QString& name, bool value) {
    node.SetAttribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

int32_t GetIntegerOrOlder(TXMLNode& node, const QString& name, const QString& olderName,
                          int32_t defaultValue) {
    const QString text = node.GetAttribute(name).trimmed();
    // Only blank text falls back to the older name. With "abc" here and "5" there, the result is
    // the default, not 5.
    if (text.isEmpty()) return GetInteger(node, olderName, defaultValue);
    int32_t value = defaultValue;
    if (ParseInteger(text, value)) return value;
    ReportUnreadable(name, text, QString::number(defaultValue));
    return defaultValue;
}

int32_t GetStrictInteger(TXMLNode& node, const QString& name) {
    const QString text = node.GetAttribute(name);
    int32_t value = 0;
    if (!ParseInteger(text, value))
        throw EXMLError("'" + text + "' is not a valid integer value for " + name);
    return value;
}

bool GetStrictBoolean(TXMLNode& node, const QString& name) {
    const QString text = node.GetAttribute(name);
    bool value = false;
    if (!ParseBoolean(text, value))
        throw EXMLError("'" + text.trimmed() + "' is not a valid boolean value for " + name);
    return value;
}

bool ReadsAttribute(TXMLNode& node, const TRule& rule, const char* accessorName) {
    if (!rule.NeedsPresent) return true;
    const std::optional<QString> value = node.FindAttribute(AttributeName(rule, accessorName));
    // Not trimmed: an attribute of " " counts as present, so a lenient integer or boolean read
    // then overwrites it with the default.
    return value && !value->isEmpty();
}

} // namespace xmlfield
