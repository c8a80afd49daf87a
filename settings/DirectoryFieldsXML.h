#pragma once
// Node classes of the directory documents that the user preferences document reuses for its column
// lists: field lists, multi-line column set-ups and column widths.

#include "core/CommonXMLU.h"

// "Column" items, each naming a display column in its "Name".
class TXMLFieldsType : public TXMLNodeCollection<TXMLNodeEx, TXMLNodeEx> {
public:
    TXMLFieldsType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};

// "Field" items whose text is the field name of a display column.
class TXMLFieldsListType : public TXMLNodeCollection<TXMLNode, TXMLNodeEx> {
public:
    TXMLFieldsListType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Field")) {}
    QString Field(int index) { return Items(index)->Text(); }
    TXMLNode* Add(const QString& text) {
        TXMLNode* item = TXMLNodeList<TXMLNode>::Add();
        item->SetText(text);
        return item;
    }
};

// One column of a two-line view: its name, width and the column shown under it.
class TXMLMultiLineColumnType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_INTEGER(Size, 0)
    // Read only when present: an absent one is not added.
    QString Line2Column() const { return FindAttribute(QStringLiteral("Line2Column")).value_or(QString()); }
    bool HasLine2Column() const { return HasAttribute(QStringLiteral("Line2Column")); }
    void SetLine2Column(const QString& value) { SetAttribute(QStringLiteral("Line2Column"), value); }
};

class TXMLMultiLineColumnsType : public TXMLNodeCollection<TXMLMultiLineColumnType, TXMLNodeEx> {
public:
    TXMLMultiLineColumnsType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};

// A column's name and width.
class TXMLColumnPropertiesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_INTEGER(Size, 0)
};

class TXMLColumnPropertiesListType : public TXMLNodeCollection<TXMLColumnPropertiesType, TXMLNodeEx> {
public:
    TXMLColumnPropertiesListType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};
