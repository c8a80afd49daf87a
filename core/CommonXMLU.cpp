#include "core/CommonXMLU.h"

#include <vector>

namespace {

bool ParseInteger(const QString& text, int32_t& value) {
    bool ok = false;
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
    int32_t number = 0;
    if (!ParseInteger(trimmed, number)) return false;
    value = number != 0;
    return true;
}

} // namespace

int32_t TXMLNodeEx::GetIntegerAttribute(const QString& name, int32_t defaultValue) {
    const QString text = GetAttribute(name);
    if (text.trimmed().isEmpty()) {
        SetIntegerAttribute(name, defaultValue);
        return defaultValue;
    }
    int32_t value = defaultValue;
    return ParseInteger(text, value) ? value : defaultValue;
}

bool TXMLNodeEx::GetBooleanAttribute(const QString& name, bool defaultValue) {
    const QString text = GetAttribute(name);
    if (text.trimmed().isEmpty()) {
        SetBooleanAttribute(name, defaultValue);
        return defaultValue;
    }
    bool value = defaultValue;
    return ParseBoolean(text, value) ? value : defaultValue;
}

void TXMLNodeEx::SetIntegerAttribute(const QString& name, int32_t value) {
    SetAttribute(name, QString::number(value));
}

void TXMLNodeEx::SetBooleanAttribute(const QString& name, bool value) {
    SetAttribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString TXMLNodeEx::GetAttributeNames() const {
    return AttributeNames().join(',');
}

QString TXMLNodeEx::GetAttributesText() const {
    QStringList pairs;
    for (const QString& name : AttributeNames())
        pairs << name + '=' + FindAttribute(name).value_or(QString());
    return pairs.join(',');
}

void TXMLNodeEx::SetAttributesText(const QString& text) {
    std::vector<std::pair<QString, QString>> pairs;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype equals = rest.indexOf('=');
        if (equals <= 0) break;
        const QString name = rest.left(equals);
        const qsizetype comma = rest.indexOf(',');
        QString value;
        if (comma < 0) {
            value = rest.mid(equals + 1);
            rest.clear();
        } else {
            // A comma before the "=" leaves the value empty, like a cut-off pair.
            value = comma > equals ? rest.mid(equals + 1, comma - equals - 1) : QString();
            rest = rest.mid(comma + 1);
        }
        if (!IsValidXMLName(name)) throw EXMLError("Invalid attribute name: \"" + name + "\"");
        pairs.emplace_back(name, value);
    }
    ClearAttributes();
    for (const auto& [name, value] : pairs)
        SetAttribute(name, value);
}

int32_t GetChildIntegerValue(TXMLNode* node, const QString& childTag, int32_t defaultValue) {
    if (!node) return defaultValue;
    // Straight from the DOM, so that no binding is made for the child.
    const pugi::xml_node child = node->DOMNode().child(childTag.toUtf8().constData());
    if (!child) return defaultValue;
    bool ok = false;
    const int value = QString::fromUtf8(child.text().get()).trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}
