#pragma once
// Node classes of the directory documents that the user preferences document reuses for its column
// lists: field lists, multi-line column set-ups and column widths.

#include "core/CommonXMLU.h"

// "Column" items, each naming a display column in its "Name".
class TXMLFieldsType : public TXMLNodeCollection<TXMLNodeEx, TXMLNodeEx> {
public:
    TXMLFieldsType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};

// "Field" items whose text is the field name of a display column.
class TXMLFieldsListType : public TXMLNodeCollection<TXMLNode, TXMLNodeEx> {
public:
    TXMLFieldsListType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Field")) {}
    QString Field(int index) { return Items(index)->Text(); }
    TXMLNode* Add(const QString& text) {
        TXMLNode* item = TXMLNodeList<TXMLNode>::Add();
        item->SetText(text);
        return item;
    }
    // Before the item at index; at the end when index >= Count.
    TXMLNode* Insert(int index, const QString& text) {
        TXMLNode* item = TXMLNodeList<TXMLNode>::Insert(index);
        item->SetText(text);
        return item;
    }
};

// A column's name and width. A width is always written, so one that is absent or not a number is no
// width at all: reading it raises EXMLError.
class TXMLColumnPropertiesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_STRICT_INTEGER(Size)
};

// What Line2Column reads when the column never had a second-line setting recorded; the column reader
// then applies the default second-line columns. An empty attribute means no field under the column.
inline const QString kNoLine2Column = QStringLiteral("-NIL-");

// One column of a two-line view: its name, width and the column shown under it.
class TXMLMultiLineColumnType : public TXMLColumnPropertiesType {
public:
    using TXMLColumnPropertiesType::TXMLColumnPropertiesType;
    // Read only when present: an absent one is not added, and reads kNoLine2Column.
    QString Line2Column() const {
        return FindAttribute(QStringLiteral("Line2Column")).value_or(kNoLine2Column);
    }
    bool HasLine2Column() const { return HasAttribute(QStringLiteral("Line2Column")); }
    void SetLine2Column(const QString& value) { SetAttribute(QStringLiteral("Line2Column"), value); }
};

class TXMLMultiLineColumnsType : public TXMLNodeCollection<TXMLMultiLineColumnType, TXMLNodeEx> {
public:
    TXMLMultiLineColumnsType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};

class TXMLColumnPropertiesListType : public TXMLNodeCollection<TXMLColumnPropertiesType, TXMLNodeEx> {
public:
    TXMLColumnPropertiesListType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Column")) {}
};
