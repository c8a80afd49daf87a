#pragma once
// Stand-in for the DOM document and data-binding node classes: an XML document over pugixml whose elements
// are bound to node classes of our own. Reading a child element that is absent creates it, bound as the
// class its parent registered for that tag; names are checked against the XML name rules before anything
// is changed; content the bindings do not know (elements, attributes, comments, attribute order) is kept.

#include "core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// A malformed document, an invalid name or a node of the wrong binding class.
class EXMLError : public Exception {
public:
    using Exception::Exception;
};

// The largest XML file read: settings, preferences and history files are far smaller, and a file past
// this is not one of ours.
constexpr qint64 XML_FILE_SIZE_LIMIT = 16 * 1024 * 1024;

// Why a file cannot be read as an XML file: empty when it can (it exists, is a regular file, possibly
// through a link, and is within XML_FILE_SIZE_LIMIT); otherwise "File not found: ", "Not a regular
// file: " or "File too large: " with the name. Reads nothing.
QString XMLFileProblem(const QString& fileName);

// XML 1.0 Name production (fifth edition): what an element or attribute name may be.
bool IsValidXMLName(const QString& name);

enum TXMLEncoding : uint8_t { xeUTF8, xeUTF16LE, xeUTF16BE };

namespace pugi {
class xml_node;
struct xml_node_struct;
class xml_document;
} // namespace pugi

// An element of a document's DOM as the bindings hand it on. Opaque here, so that only the code that works
// on the DOM itself includes pugixml; it converts to and from pugi::xml_node there.
class TXMLDOMNode {
public:
    TXMLDOMNode() = default;
    TXMLDOMNode(const pugi::xml_node& node);
    operator pugi::xml_node() const;
    explicit operator bool() const { return FNode != nullptr; }

private:
    pugi::xml_node_struct* FNode = nullptr;
};

class TXMLDocument;
class TXMLNode;

// A binding class as a factory; registered by tag so that a child element is always bound to its class.
using TXMLNodeClass = std::unique_ptr<TXMLNode> (*)(TXMLDocument& document, TXMLDOMNode node);

template <class T> std::unique_ptr<TXMLNode> XMLNodeClass(TXMLDocument& document, TXMLDOMNode node) {
    return std::make_unique<T>(document, node);
}

// The platform's node class: an element of a document, bound to a class. The document owns every bound
// node; pointers handed out stay valid for the document's lifetime (a removed node is detached, not freed).
class TXMLNode {
public:
    TXMLNode(TXMLDocument& document, TXMLDOMNode node);
    virtual ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    QString NodeName() const;
    TXMLDocument& OwnerDocument() const { return *FDocument; }
    // False once the element was removed from its document.
    bool IsAttached() const { return static_cast<bool>(FNode); }
    TXMLDOMNode DOMNode() const { return FNode; }

    // Attributes. GetAttribute adds an absent attribute, empty, as every document here auto-creates.
    bool HasAttribute(const QString& name) const;
    std::optional<QString> FindAttribute(const QString& name) const;
    QString GetAttribute(const QString& name);
    void SetAttribute(const QString& name, const QString& value);
    void RemoveAttribute(const QString& name);
    // Names in document order.
    QStringList AttributeNames() const;
    void ClearAttributes();

    // The element's text content (its first text or CDATA child).
    QString Text() const;
    void SetText(const QString& text);
    // For a secret (a password on its way to a peer): the text set leaves no copy of its own behind, and
    // WipeText overwrites it where it stands before the document lets it go.
    void SetSecretText(const QString& text);
    void WipeText();

    // The first child element with the tag, created empty at the end when absent, bound as registered.
    TXMLNode* ChildNode(const QString& tag);
    template <class T> T* ChildNodeAs(const QString& tag);
    // The first child element with the tag, or nullptr; creates nothing.
    TXMLNode* FindChildNode(const QString& tag);
    bool HasChildNode(const QString& tag) const;
    int ChildElementCount() const;
    // nullptr for the document element.
    TXMLNode* ParentNode();

    // The element as XML text (no declaration).
    QString XML() const;
    // XML() for an element that holds a secret: the serialiser's buffer is wiped once the text is made.
    QString SecretXML() const;

    // The class under which a child with this tag is bound (nullptr: the plain node class).
    TXMLNodeClass ChildNodeClass(const QString& tag) const;
    void RegisterChildNode(const QString& tag, TXMLNodeClass nodeClass);
    template <class T> void RegisterChildNode(const QString& tag) {
        RegisterChildNode(tag, &XMLNodeClass<T>);
    }

    // A bound node for a DOM element of this node's document (used by collections).
    TXMLNode* Bind(TXMLDOMNode element, TXMLNodeClass nodeClass);

private:
    friend class TXMLDocument;
    TXMLDocument* FDocument;
    pugi::xml_node Element() const;
    TXMLDOMNode FNode;
    std::vector<std::pair<QString, TXMLNodeClass>> FChildClasses;
};

// The repeated child elements of one tag under an owner element, bound to one item class: the platform's
// node collection. Items are in document order; other children of the owner are left alone.
class TXMLNodeCollectionBase {
public:
    TXMLNodeCollectionBase(TXMLNode* owner, QString itemTag, TXMLNodeClass itemClass);
    virtual ~TXMLNodeCollectionBase() = default;

    int Count() const;
    // Throws EListError outside 0..Count-1.
    TXMLNode* Node(int index);
    // Every item in document order, read in one walk (a loop over Count and Node reads n * n elements).
    std::vector<TXMLNode*> Nodes();
    TXMLNode* AddNode();
    // At the end when index >= Count.
    TXMLNode* InsertNode(int index);
    void Delete(int index);
    // The index the node had, or -1 when it is not an item here.
    int Remove(TXMLNode* node);
    int IndexOf(const TXMLNode* node) const;
    void Clear();
    // First item whose "Name" attribute equals name ignoring case; nullptr when none.
    TXMLNode* FindNodeByName(const QString& name);
    const QString& ItemTag() const { return FItemTag; }
    // How many item elements the walks of this collection have stepped over so far: Count and Node walk
    // from the first item on every call, so a loop over them reads n * n elements.
    int64_t ElementVisits() const { return FElementVisits; }

private:
    pugi::xml_node ItemElement(int index) const;
    pugi::xml_node FirstItem() const;
    pugi::xml_node NextItem(pugi::xml_node item) const;
    TXMLNode* FOwner;
    QString FItemTag;
    QByteArray FItemTagUtf8;
    TXMLNodeClass FItemClass;
    mutable int64_t FElementVisits = 0;
};

template <class T> class TXMLNodeList : public TXMLNodeCollectionBase {
public:
    TXMLNodeList(TXMLNode* owner, const QString& itemTag)
        : TXMLNodeCollectionBase(owner, itemTag, &XMLNodeClass<T>) {}
    T* Items(int index) { return static_cast<T*>(Node(index)); }
    std::vector<T*> ItemList() {
        std::vector<T*> items;
        for (TXMLNode* node : Nodes())
            items.push_back(static_cast<T*>(node));
        return items;
    }
    T* operator[](int index) { return Items(index); }
    T* Add() { return static_cast<T*>(AddNode()); }
    T* Insert(int index) { return static_cast<T*>(InsertNode(index)); }
    T* FindByName(const QString& name) { return static_cast<T*>(FindNodeByName(name)); }
};

// An element whose repeated children of one tag are its items (a list element such as "Columns").
template <class TItem, class TBase = TXMLNode>
class TXMLNodeCollection : public TBase, public TXMLNodeList<TItem> {
public:
    TXMLNodeCollection(TXMLDocument& document, TXMLDOMNode node, const QString& itemTag)
        : TBase(document, node), TXMLNodeList<TItem>(this, itemTag) {}
};

// The platform's XML document. Files are UTF-8; text in memory and UTF-16 byte streams are read and
// written too.
class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Each load replaces the content only when the new text parses; otherwise it throws EXMLError and
    // keeps what it had. Bound nodes of the old content are detached. A file that is not a regular file
    // (a device, a pipe) or is larger than XML_FILE_SIZE_LIMIT is refused unread; the message names the
    // reason, or the parse error and its offset.
    void LoadFromFile(const QString& fileName);
    void LoadFromXML(const QString& text);
    // The encoding is detected from a byte-order mark or the first characters (UTF-8 or UTF-16).
    void LoadFromBytes(const QByteArray& data);
    // Writes through a temporary file, so a failed save leaves the previous file whole. Throws EXMLError.
    void SaveToFile(const QString& fileName, TXMLEncoding encoding = xeUTF8) const;
    QByteArray SaveToBytes(TXMLEncoding encoding = xeUTF8, bool byteOrderMark = false) const;
    // The whole document as text, declaration included.
    QString XML() const;

    bool IsEmpty() const;
    // Declaration values; setting one adds the declaration ("1.0") when absent.
    QString Encoding() const;
    void SetEncoding(const QString& encoding);
    QString Version() const;

    TXMLNode* DocumentElement();
    // The document element as the DOM's own node, bound to no class (null for an empty document): for a
    // reader that walks the DOM itself and holds no node past the next load, so that no binding is made
    // for it only to be detached again.
    TXMLDOMNode DocumentDOMElement() const;
    // Binds the document element as T under the tag: creates it (with a version "1.0" declaration) in an
    // empty document; throws EXMLError when the root has another tag or is bound to another class.
    template <class T> T* BindRoot(const QString& tag);

    // The binding of a DOM element of this document; created with nodeClass on first use.
    TXMLNode* Bind(TXMLDOMNode element, TXMLNodeClass nodeClass);
    // Detaches the bindings of an element and everything under it, before the element is removed.
    void Unbind(TXMLDOMNode element);
    // Detached nodes are kept so that a pointer from an earlier load or a removed element stays valid; a
    // document reloaded for every message would keep them without end. Its owner, once it knows no such
    // pointer is held any more (a message was handled), frees them here. Nodes still bound are untouched.
    void ReleaseDetached();
    // The bound and detached nodes the document keeps.
    size_t NodeCount() const { return FBindings.size() + FDetached.size(); }

private:
    TXMLNode* BindRootNode(const QString& tag, TXMLNodeClass nodeClass);
    void ReplaceContent(std::unique_ptr<pugi::xml_document> parsed);
    void DetachAll();
    pugi::xml_node Declaration(bool create);

    std::unique_ptr<pugi::xml_document> FDOM;
    std::unordered_map<const void*, std::unique_ptr<TXMLNode>> FBindings;
    std::vector<std::unique_ptr<TXMLNode>> FDetached;
};

template <class T> T* TXMLNode::ChildNodeAs(const QString& tag) {
    if (!ChildNodeClass(tag)) RegisterChildNode<T>(tag);
    TXMLNode* node = ChildNode(tag);
    T* typed = dynamic_cast<T*>(node);
    if (!typed) throw EXMLError("Element \"" + tag + "\" is bound to another node class");
    return typed;
}

template <class T> T* TXMLDocument::BindRoot(const QString& tag) {
    TXMLNode* node = BindRootNode(tag, &XMLNodeClass<T>);
    T* typed = dynamic_cast<T*>(node);
    if (!typed) throw EXMLError("Document element \"" + tag + "\" is bound to another node class");
    return typed;
}
