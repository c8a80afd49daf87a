#pragma once
// What the XML bindings share: the node base with typed attribute access that writes defaults back into
// the document, the attribute-text helpers, and the window position element several documents reuse.
//
// Adding a binding class: derive from TXMLNodeEx (or TXMLNode), take (TXMLDocument&, pugi::xml_node) in
// the constructor, register the child classes there (RegisterChildNode<TChild>("Tag"), or a
// TXMLNodeList<TItem> member for repeated children), and write each accessor as one line over the
// helpers below:
//
//   class TXMLExampleType : public TXMLNodeEx {
//   public:
//       TXMLExampleType(TXMLDocument& d, pugi::xml_node n) : TXMLNodeEx(d, n) {
//           RegisterChildNode<TXMLWindowType>("Window");
//       }
//       int32_t Size() { return GetIntegerAttribute("Size", 10); }
//       void SetSize(int32_t v) { SetIntegerAttribute("Size", v); }
//       TXMLWindowType* Window() { return ChildNodeAs<TXMLWindowType>("Window"); }
//   };

#include "core/XMLDocument.h"

#include <cstdint>

class TXMLNodeEx : public TXMLNode {
public:
    using TXMLNode::TXMLNode;

    // The attribute's decimal value; the default when it is not an integer. An absent, empty or blank
    // attribute gets the default written into it; unparsable text is kept.
    int32_t GetIntegerAttribute(const QString& name, int32_t defaultValue);
    // "true"/"false" in any case, or a number (0 false, else true); otherwise as the integer read.
    bool GetBooleanAttribute(const QString& name, bool defaultValue);
    void SetIntegerAttribute(const QString& name, int32_t value);
    // Written "true" or "false".
    void SetBooleanAttribute(const QString& name, bool value);
    // A text attribute: absent ones are added empty.
    QString GetTextAttribute(const QString& name) { return GetAttribute(name); }
    void SetTextAttribute(const QString& name, const QString& value) { SetAttribute(name, value); }

    // The attribute "Name".
    QString Name() { return GetAttribute(QStringLiteral("Name")); }
    void SetName(const QString& value) { SetAttribute(QStringLiteral("Name"), value); }

    // Attribute names in document order, joined by ",".
    QString GetAttributeNames() const;
    // name=value pairs joined by ","; nothing is escaped.
    QString GetAttributesText() const;
    // Replaces every attribute with the pairs of such a text, stopping at the first part without a name.
    // Every name is checked first: an invalid one throws EXMLError and leaves the element unchanged.
    void SetAttributesText(const QString& text);
};

// The child's text as a decimal integer, or the default when the child is absent or not a number.
// Creates nothing.
int32_t GetChildIntegerValue(TXMLNode* node, const QString& childTag, int32_t defaultValue);

// A window's position and size.
class TXMLWindowType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool Visible() { return GetBooleanAttribute(QStringLiteral("Visible"), true); }
    int32_t Top() { return GetIntegerAttribute(QStringLiteral("Top"), 0); }
    int32_t Left() { return GetIntegerAttribute(QStringLiteral("Left"), 0); }
    int32_t Width() { return GetIntegerAttribute(QStringLiteral("Width"), 0); }
    int32_t Height() { return GetIntegerAttribute(QStringLiteral("Height"), 0); }
    int32_t State() { return GetIntegerAttribute(QStringLiteral("State"), 0); }
    void SetVisible(bool value) { SetBooleanAttribute(QStringLiteral("Visible"), value); }
    // -9999 and below mean "no position" and leave the attribute as it is.
    void SetTop(int32_t value) { SetPosition(QStringLiteral("Top"), value); }
    void SetLeft(int32_t value) { SetPosition(QStringLiteral("Left"), value); }
    void SetWidth(int32_t value) { SetPosition(QStringLiteral("Width"), value); }
    void SetHeight(int32_t value) { SetPosition(QStringLiteral("Height"), value); }
    void SetState(int32_t value) { SetIntegerAttribute(QStringLiteral("State"), value); }

private:
    void SetPosition(const QString& name, int32_t value) {
        if (value > -9999) SetIntegerAttribute(name, value);
    }
};
