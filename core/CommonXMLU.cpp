/*
 * Passes typed attribute access on to the xmlfield rules and turns an element's whole attribute
 * set into one line of text and back. SetAttributesText gathers its pairs in a list before it
 * touches the element, while GetChildIntegerValue goes past the bindings to the DOM.
 */
#include "core/CommonXMLU.h"

#include <pugixml.hpp>

#include <vector>

int32_t TXMLNodeEx::GetIntegerAttribute(const QString& name, int32_t defaultValue) {
    return xmlfield::GetInteger(*this, name, defaultValue);
}

bool TXMLNodeEx::GetBooleanAttribute(const QString& name, bool defaultValue) {
    return xmlfield::GetBoolean(*this, name, defaultValue);
}

void TXMLNodeEx::SetIntegerAttribute(const QString& name, int32_t value) {
    xmlfield::SetInteger(*this, name, value);
}

void TXMLNodeEx::SetBooleanAttribute(const QString& name, bool value) {
    xmlfield::SetBoolean(*this, name, value);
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
    // For "a=1,b=2" the first round finds "=" at 1 and "," at 3, takes the value "1" and leaves
    // "b=2"; the second finds no comma and empties the rest, which ends the loop.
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
    // A text that is empty or starts with "=" arrives here without pairs and so removes every
    // attribute.
    ClearAttributes();
    for (const auto& [name, value] : pairs)
        SetAttribute(name, value);
}

int32_t GetChildIntegerValue(TXMLNode* node, const QString& childTag, int32_t defaultValue) {
    if (!node) return defaultValue;
    // Straight from the DOM, so that no binding is made for the child.
    const pugi::xml_node child = pugi::xml_node(node->DOMNode()).child(childTag.toUtf8().constData());
    if (!child) return defaultValue;
    bool ok = false;
    // Blanks around the number are accepted, so " 12 " gives 12; "12px" or a number beyond the int
    // range gives the default.
    const int value = QString::fromUtf8(child.text().get()).trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}
