#pragma once
// What the XML bindings share: the node base with typed attribute access that writes defaults back into
// the document, the attribute-text helpers, and the window position element several documents reuse.
//
// Adding a binding class: derive from TXMLNodeEx (or TXMLNode), take (TXMLDocument&, TXMLDOMNode) in
// the constructor, register the child classes there (RegisterChildNode<TChild>("Tag"), or a
// TXMLNodeList<TItem> member for repeated children), and give each attribute its one line
// (core/XMLFields.h):
//
//   class TXMLExampleType : public TXMLNodeEx {
//   public:
//       TXMLExampleType(TXMLDocument& d, TXMLDOMNode n) : TXMLNodeEx(d, n) {
//           RegisterChildNode<TXMLWindowType>("Window");
//       }
//       XML_INTEGER(Size, 10)
//       XML_TEXT(Caption)
//       TXMLWindowType* Window() { return ChildNodeAs<TXMLWindowType>("Window"); }
//   };

#include "core/XMLDocument.h"
#include "core/XMLFields.h"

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
    XML_TEXT(Name)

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

namespace xmlfield {
// A window coordinate: an integer of which -9999 and below mean "no position", so writing one leaves the
// attribute as it is.
struct WindowPosition : Integer {
    static void Set(TXMLNode& node, const QString& name, int32_t value) {
        if (value > -9999) Integer::Set(node, name, value);
    }
};
} // namespace xmlfield

// A window's position and size.
class TXMLWindowType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_BOOLEAN(Visible, true)
    XML_ATTRIBUTE(WindowPosition, Top, "Top", 0)
    XML_ATTRIBUTE(WindowPosition, Left, "Left", 0)
    XML_ATTRIBUTE(WindowPosition, Width, "Width", 0)
    XML_ATTRIBUTE(WindowPosition, Height, "Height", 0)
    XML_INTEGER(State, 0)
};
