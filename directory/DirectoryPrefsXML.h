#pragma once
// The two documents the directory keeps in the operator's preference records on the CT server: the "DP"
// record's "DirectoryPreferences" (tab order, contact side bar, call-filter search) and one "PDGP" record's
// "Directory" per tab (search fields, columns, and a personal group's owner and filters).
//
// Reading creates: an absent child element is added, empty, when first asked for. A Boolean that is absent
// or blank reads as its default and gets the default written in; an integer never does, so reading one
// leaves the document alone. Field and column names are display names in the language of the writer.

#include "core/CommonXMLU.h"
#include "settings/DirectoryFieldsXML.h"
#include "settings/UserPrefsXMLU.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// The DOM handle the node layer passes to a binding's constructor.
using TXMLDOMHandle = decltype(std::declval<const TXMLNode&>().DOMNode());

namespace xmlfield {
// A decimal integer whose default is only read: absent, blank or unparsable text reads as the default and
// nothing is written back (an absent attribute is not added either).
struct ReadInteger : Integer {
    template <class F> static int32_t Get(TXMLNode& node, const QString& name, F&& defaultValue) {
        return GetReadInteger(node, name, static_cast<int32_t>(defaultValue()));
    }
    static int32_t GetReadInteger(TXMLNode& node, const QString& name, int32_t defaultValue);
};
} // namespace xmlfield

#define XML_READ_INTEGER(Name, Default) XML_ATTRIBUTE(ReadInteger, Name, #Name, Default)

// ------------------------------------------------------------------------------ "DirectoryPreferences"

class TXMLTabPositionType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // "ALL" or a personal directory group's reference: the Data_Unique of the tab's record.
    XML_TEXT(UniqueReference)
    // The tab's page index; -1: not known.
    XML_READ_INTEGER(Position, -1)
};

class TXMLTabPositionsType : public TXMLNodeCollection<TXMLTabPositionType, TXMLNodeEx> {
public:
    TXMLTabPositionsType(TXMLDocument& document, TXMLDOMHandle node)
        : TXMLNodeCollection(document, node, QStringLiteral("TabPosition")) {}
};

class TXMLContactPanelType : public TXMLNodeEx {
public:
    TXMLContactPanelType(TXMLDocument& document, TXMLDOMHandle node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLFieldsType>(QStringLiteral("IconFields"));
        RegisterChildNode<TXMLFieldsType>(QStringLiteral("DataFields"));
    }
    XML_BOOLEAN(Visible, true)
    XML_READ_INTEGER(Width, 210)
    XML_BOOLEAN(AbsentVisible, true)
    XML_BOOLEAN(NotesVisible, true)
    XML_READ_INTEGER(NotesHeight, 230)
    XML_READ_INTEGER(FieldColWidth, 100)
    // -2: the value column takes the width of its header.
    XML_READ_INTEGER(ValueColWidth, -2)
    TXMLFieldsType* IconFields() { return ChildNodeAs<TXMLFieldsType>(QStringLiteral("IconFields")); }
    TXMLFieldsType* DataFields() { return ChildNodeAs<TXMLFieldsType>(QStringLiteral("DataFields")); }
};

class TXMLFilterSearchPrefsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_BOOLEAN(KeepSearchResults, true)
};

class TXMLDirectoryPreferencesType : public TXMLNodeEx {
public:
    TXMLDirectoryPreferencesType(TXMLDocument& document, TXMLDOMHandle node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLTabPositionsType>(QStringLiteral("TabPositions"));
        RegisterChildNode<TXMLContactPanelType>(QStringLiteral("ContactPanel"));
        RegisterChildNode<TXMLFilterSearchPrefsType>(QStringLiteral("FilterSearchPrefs"));
    }
    XML_BOOLEAN(AllUseSameFields, true)
    TXMLTabPositionsType* TabPositions() {
        return ChildNodeAs<TXMLTabPositionsType>(QStringLiteral("TabPositions"));
    }
    TXMLContactPanelType* ContactPanel() {
        return ChildNodeAs<TXMLContactPanelType>(QStringLiteral("ContactPanel"));
    }
    TXMLFilterSearchPrefsType* FilterSearchPrefs() {
        return ChildNodeAs<TXMLFilterSearchPrefsType>(QStringLiteral("FilterSearchPrefs"));
    }
};

// ------------------------------------------------------------------------------------------ "Directory"

// The "Field" items of a search field set-up; the first six name the search edits in order.
class TXMLSearchFieldsType : public TXMLFieldsListType {
public:
    using TXMLFieldsListType::TXMLFieldsListType;
    // Empty: the list has no default sort field.
    XML_TEXT(DefaultSortOrder)
};

class TXMLFilterType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // The comparison as its message-table text; empty means "begins with".
    XML_ELEMENT_TEXT(Condition)
    // Empty: the filter is not used.
    XML_ELEMENT_TEXT(Field)
    XML_ELEMENT_TEXT(Value)
};

// The "Filter" children of a "Filters" element.
class TXMLFilterTypeList : public TXMLNodeList<TXMLFilterType> {
public:
    explicit TXMLFilterTypeList(TXMLNode* owner) : TXMLNodeList(owner, QStringLiteral("Filter")) {}
};

// The "DirectoryGroup" children of a "Filters" element: each the text of an allocation reference.
class TXMLString_List : public TXMLNodeList<TXMLNode> {
public:
    explicit TXMLString_List(TXMLNode* owner) : TXMLNodeList(owner, QStringLiteral("DirectoryGroup")) {}
    QString Item(int index) { return Items(index)->Text(); }
    TXMLNode* Add(const QString& text);
    // Before the item at index; at the end when index >= Count.
    TXMLNode* Insert(int index, const QString& text);
};

class TXMLFiltersType : public TXMLNodeEx {
public:
    TXMLFiltersType(TXMLDocument& document, TXMLDOMHandle node)
        : TXMLNodeEx(document, node), FFilter(this), FDirectoryGroup(this) {}
    XML_BOOLEAN(UsePhonetics, false)
    TXMLFilterTypeList* Filter() { return &FFilter; }
    TXMLString_List* DirectoryGroup() { return &FDirectoryGroup; }
    // Takes over the other's UsePhonetics, filters and directory groups, in order; its own go.
    void CopyFrom(TXMLFiltersType* source);

private:
    TXMLFilterTypeList FFilter;
    TXMLString_List FDirectoryGroup;
};

class TXMLDirectoryType : public TXMLNodeEx {
public:
    TXMLDirectoryType(TXMLDocument& document, TXMLDOMHandle node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLSearchFieldsType>(QStringLiteral("SearchFields"));
        RegisterChildNode<TXMLMultiLineColumnsType>(QStringLiteral("Columns"));
        RegisterChildNode<TXMLFiltersType>(QStringLiteral("Filters"));
    }
    // The user reference of the operator who owns a personal group; empty for the main tab.
    XML_TEXT(OwnerID)
    TXMLSearchFieldsType* SearchFields() {
        return ChildNodeAs<TXMLSearchFieldsType>(QStringLiteral("SearchFields"));
    }
    TXMLMultiLineColumnsType* Columns() {
        return ChildNodeAs<TXMLMultiLineColumnsType>(QStringLiteral("Columns"));
    }
    TXMLFiltersType* Filters() { return ChildNodeAs<TXMLFiltersType>(QStringLiteral("Filters")); }
};

// -------------------------------------------------------------------------------------------- documents

// Each parses the text and binds its root; an empty text gives a new document with an empty root. Throws
// EXMLError when the text is not well-formed or its root has another name.
TBoundXMLDocument<TXMLDirectoryPreferencesType> LoadDirectoryPreferences(const QString& text);
TBoundXMLDocument<TXMLDirectoryType> LoadDirectory(const QString& text);
TBoundXMLDocument<TXMLDirectoryPreferencesType> NewDirectoryPreferences();
TBoundXMLDocument<TXMLDirectoryType> NewDirectory();
