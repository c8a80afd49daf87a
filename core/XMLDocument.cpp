/*
 * Parses, edits and serialises XML through pugixml and hands elements out as bound node objects. A
 * load parses into a separate DOM and swaps it in only once that has succeeded, detaching the
 * bindings of the old tree on the way. Nodes, collections and the document root all get their
 * objects from TXMLDocument::Bind, which looks them up by the address of the pugixml element. An
 * element must therefore go through Unbind before it is removed, or a later element at the same
 * address would be given the old object. Text passes to and from the DOM as UTF-8, and names are
 * checked before an element or attribute is created.
 */
#include "core/XMLDocument.h"

#include "core/SecureString.h"

#include <pugixml.hpp>

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Comments, processing instructions, the declaration and the doctype are kept so that a document
// survives a load and a save; whitespace between elements is not (saving indents afresh).
constexpr unsigned kParseOptions = pugi::parse_full;
// The node serialisers add format_raw, which overrides the indent: an element's own text gets no
// added line breaks, while a whole document is indented.
constexpr unsigned kFormatOptions = pugi::format_indent;
const char* const kIndent = "  ";

// The result is a temporary: its constData() is good only to the end of the expression, so callers
// that need the bytes twice keep the array in a variable.
QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

// pugixml returns an empty string, not null, for the name or value of something absent, so a
// lookup that finds nothing becomes empty text here.
QString FromUtf8(const char* text) {
    return QString::fromUtf8(text);
}

// The gaps in the ranges are deliberate parts of the rule: U+00D7 and U+00F7, for example, fall
// between two ranges and are refused.
bool IsNameStartChar(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, '-' and '.' are accepted only after the first character: "a-1" is a name, "1a" and "-a"
// are not.
bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Called on the paths that create something, before the DOM is touched, so a refused name leaves
// the document as it was. The second argument is the word for the message, "attribute" or
// "element".
void CheckName(const QString& name, const char* what) {
    // Both values go into one arg call, so a name that itself contains "%1" is not expanded a
    // second time.
    if (!IsValidXMLName(name))
        throw EXMLError(QStringLiteral("Invalid %1 name: \"%2\"").arg(QLatin1String(what), name));
}

// Collects serialised output. pugixml may deliver it in several pieces, already in the target
// encoding, so each is appended as raw bytes.
class ByteWriter : public pugi::xml_writer {
public:
    QByteArray Data;
    void write(const void* data, size_t size) override {
        Data.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// Leaving out a default case lets the compiler warn when an encoding is added; the return after
// the switch serves UTF-8.
pugi::xml_encoding PugiEncoding(TXMLEncoding encoding) {
    switch (encoding) {
    case xeUTF16LE:
        return pugi::encoding_utf16_le;
    case xeUTF16BE:
        return pugi::encoding_utf16_be;
    case xeUTF8:
        break;
    }
    return pugi::encoding_utf8;
}

// Builds a new DOM and does not touch a document's current one, so a throw here costs the caller
// nothing. load_buffer copies its input, and the result does not depend on the buffer afterwards.
std::unique_ptr<pugi::xml_document> Parse(const void* data, size_t size, pugi::xml_encoding encoding) {
    auto parsed = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = parsed->load_buffer(data, size, kParseOptions, encoding);
    if (!result)
        throw EXMLError(QStringLiteral("XML parse error: %1 at offset %2")
                            .arg(FromUtf8(result.description()))
                            .arg(static_cast<qint64>(result.offset)));
    if (!parsed->document_element()) throw EXMLError(QStringLiteral("XML parse error: no document element"));
    return parsed;
}

} // namespace

bool IsValidXMLName(const QString& name) {
    if (name.isEmpty()) return false;
    // Tested by code point, not by UTF-16 unit: a character above U+FFFF is a pair of units in a
    // QString, and half a pair lies outside the ranges.
    const QList<uint> codes = name.toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        if (i == 0 ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------- TXMLDOMNode

TXMLDOMNode::TXMLDOMNode(const pugi::xml_node& node) : FNode(node.internal_object()) {}

TXMLDOMNode::operator pugi::xml_node() const {
    return pugi::xml_node(FNode);
}

// ---------------------------------------------------------------------------------------------- TXMLNode

TXMLNode::TXMLNode(TXMLDocument& document, TXMLDOMNode node) : FDocument(&document), FNode(node) {}

TXMLNode::~TXMLNode() = default;

// Null once the node is detached. pugixml answers calls on a null handle with empty results, so
// the readers below return empty values for a removed element instead of failing.
pugi::xml_node TXMLNode::Element() const {
    return FNode;
}

QString TXMLNode::NodeName() const {
    return FromUtf8(Element().name());
}

bool TXMLNode::HasAttribute(const QString& name) const {
    return static_cast<bool>(Element().attribute(Utf8(name).constData()));
}

// Tells an absent attribute (nullopt) from an empty one, which GetAttribute cannot, and adds
// nothing.
std::optional<QString> TXMLNode::FindAttribute(const QString& name) const {
    const pugi::xml_attribute attribute = Element().attribute(Utf8(name).constData());
    if (!attribute) return std::nullopt;
    return FromUtf8(attribute.value());
}

// A read that can change the document: an absent attribute is added and an empty text returned, so
// the next HasAttribute is true. The name is checked only in that case.
QString TXMLNode::GetAttribute(const QString& name) {
    const QByteArray key = Utf8(name);
    pugi::xml_attribute attribute = Element().attribute(key.constData());
    if (attribute) return FromUtf8(attribute.value());
    CheckName(name, "attribute");
    Element().append_attribute(key.constData());
    return {};
}

// The name needs no check when the attribute is found, since it is already in the document.
// pugixml copies the value, so the temporary UTF-8 bytes may go at once.
void TXMLNode::SetAttribute(const QString& name, const QString& value) {
    const QByteArray key = Utf8(name);
    pugi::xml_attribute attribute = Element().attribute(key.constData());
    if (!attribute) {
        CheckName(name, "attribute");
        attribute = Element().append_attribute(key.constData());
    }
    attribute.set_value(Utf8(value).constData());
}

void TXMLNode::RemoveAttribute(const QString& name) {
    Element().remove_attribute(Utf8(name).constData());
}

QStringList TXMLNode::AttributeNames() const {
    QStringList names;
    for (const pugi::xml_attribute& attribute : Element().attributes())
        names << FromUtf8(attribute.name());
    return names;
}

void TXMLNode::ClearAttributes() {
    Element().remove_attributes();
}

QString TXMLNode::Text() const {
    return FromUtf8(Element().text().get());
}

// Replaces the first text or CDATA child and leaves child elements alone; with no such child, a
// text is appended after the existing children.
void TXMLNode::SetText(const QString& text) {
    if (!FNode) return;
    Element().text().set(Utf8(text).constData());
}

void TXMLNode::SetSecretText(const QString& text) {
    if (!FNode) return;
    // Held in a variable, unlike in SetText, so that the UTF-8 copy can be wiped once pugixml has
    // taken its own. The caller's text and the copy in the DOM remain.
    QByteArray bytes = Utf8(text);
    Element().text().set(bytes.constData());
    WipeBytes(bytes);
}

void TXMLNode::WipeText() {
    if (!FNode) return;
    pugi::xml_text text = Element().text();
    if (!text) return;
    // A value of the same length is written over the old one in its own buffer.
    const std::string zeros(std::strlen(text.get()), '0');
    // The order matters: setting an empty text first would make pugixml let go of the buffer with
    // the old bytes still in it. The length is in UTF-8 bytes, so a two-byte letter followed by a
    // digit is overwritten by three zeros.
    text.set(zeros.c_str());
    text.set("");
}

// The tag is checked before anything is appended. When the element is already bound, Bind returns
// that object whatever class is registered now, so register a child's class before its first use.
TXMLNode* TXMLNode::ChildNode(const QString& tag) {
    const QByteArray key = Utf8(tag);
    pugi::xml_node child = Element().child(key.constData());
    if (!child) {
        CheckName(tag, "element");
        // Appending to a null handle would yield a null child, and Bind would then fail without
        // naming the element.
        if (!FNode) throw EXMLError("Element \"" + tag + "\" cannot be created under a removed node");
        child = Element().append_child(key.constData());
    }
    return FDocument->Bind(child, ChildNodeClass(tag));
}

// Creates no element, but does bind the one it finds, so the class registered at this moment is
// fixed for it.
TXMLNode* TXMLNode::FindChildNode(const QString& tag) {
    const pugi::xml_node child = Element().child(Utf8(tag).constData());
    return child ? FDocument->Bind(child, ChildNodeClass(tag)) : nullptr;
}

bool TXMLNode::HasChildNode(const QString& tag) const {
    return static_cast<bool>(Element().child(Utf8(tag).constData()));
}

// Text and comments are children in the DOM too, hence the type test: a text, two elements and a
// comment count as 2.
int TXMLNode::ChildElementCount() const {
    int count = 0;
    for (const pugi::xml_node& child : Element().children())
        if (child.type() == pugi::node_element) ++count;
    return count;
}

TXMLNode* TXMLNode::ParentNode() {
    // The parent of the document element is the DOM's document node, which is not an element; it
    // is turned into nullptr, as is the missing parent of a detached node.
    const pugi::xml_node parent = Element().parent();
    if (!parent || parent.type() != pugi::node_element) return nullptr;
    // The parent's own binding class is whatever bound it first; unbound parents get the plain class.
    return FDocument->Bind(parent, nullptr);
}

QString TXMLNode::SecretXML() const {
    // Measured first, so that the buffer is never reallocated and leaves no partial copies behind.
    class CountingWriter : public pugi::xml_writer {
    public:
        qsizetype Size = 0;
        void write(const void*, size_t size) override { Size += static_cast<qsizetype>(size); }
    } counter;
    // Both passes must use the same flags and encoding, or the counted size would not fit the
    // second output and the buffer could grow.
    Element().print(counter, kIndent, kFormatOptions | pugi::format_raw, pugi::encoding_utf8);
    ByteWriter writer;
    writer.Data.reserve(counter.Size);
    Element().print(writer, kIndent, kFormatOptions | pugi::format_raw, pugi::encoding_utf8);
    QString text = QString::fromUtf8(writer.Data);
    // The text returned is a separate copy and still holds the secret, so its lifetime is the
    // caller's concern.
    WipeBytes(writer.Data);
    return text;
}

QString TXMLNode::XML() const {
    ByteWriter writer;
    Element().print(writer, kIndent, kFormatOptions | pugi::format_raw, pugi::encoding_utf8);
    return QString::fromUtf8(writer.Data);
}

TXMLNodeClass TXMLNode::ChildNodeClass(const QString& tag) const {
    for (const auto& [registered, nodeClass] : FChildClasses)
        if (registered == tag) return nodeClass;
    return nullptr;
}

// A second registration of a tag replaces the first but does not rebind children already bound.
// The list belongs to this node object, not to its class or to other elements of the same name.
void TXMLNode::RegisterChildNode(const QString& tag, TXMLNodeClass nodeClass) {
    for (auto& entry : FChildClasses)
        if (entry.first == tag) {
            entry.second = nodeClass;
            return;
        }
    FChildClasses.emplace_back(tag, nodeClass);
}

TXMLNode* TXMLNode::Bind(TXMLDOMNode element, TXMLNodeClass nodeClass) {
    return FDocument->Bind(element, nodeClass);
}

// -------------------------------------------------------------------------------- TXMLNodeCollectionBase

TXMLNodeCollectionBase::TXMLNodeCollectionBase(TXMLNode* owner, QString itemTag, TXMLNodeClass itemClass)
    : FOwner(owner), FItemTag(std::move(itemTag)), FItemTagUtf8(Utf8(FItemTag)), FItemClass(itemClass) {
    // Checked once here, so AddNode and InsertNode can create items without testing the name
    // again.
    if (!IsValidXMLName(FItemTag)) throw EXMLError("Invalid element name: \"" + FItemTag + "\"");
    // Makes the owner's ChildNode and FindChildNode bind this tag to the item class too, so an
    // item gets the same class whichever way it is reached first.
    FOwner->RegisterChildNode(FItemTag, FItemClass);
}

// The walks of this class go through FirstItem and NextItem, which keeps the visit count complete;
// reaching the end is not counted. With three items, Count adds 3 and Node(2) adds 3 more. A
// detached owner looks like an empty collection.
pugi::xml_node TXMLNodeCollectionBase::FirstItem() const {
    const pugi::xml_node item = pugi::xml_node(FOwner->DOMNode()).child(FItemTagUtf8.constData());
    if (item) ++FElementVisits;
    return item;
}

pugi::xml_node TXMLNodeCollectionBase::NextItem(pugi::xml_node item) const {
    const pugi::xml_node next = item.next_sibling(FItemTagUtf8.constData());
    if (next) ++FElementVisits;
    return next;
}

// Returns a null element for a negative index or one past the end and leaves the response to the
// caller: Node and Delete throw, InsertNode appends.
pugi::xml_node TXMLNodeCollectionBase::ItemElement(int index) const {
    if (index >= 0) {
        int i = 0;
        for (pugi::xml_node child = FirstItem(); child; child = NextItem(child), ++i)
            if (i == index) return child;
    }
    return {};
}

int TXMLNodeCollectionBase::Count() const {
    int count = 0;
    for (pugi::xml_node child = FirstItem(); child; child = NextItem(child))
        ++count;
    return count;
}

TXMLNode* TXMLNodeCollectionBase::Node(int index) {
    const pugi::xml_node element = ItemElement(index);
    if (!element) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FOwner->Bind(element, FItemClass);
}

std::vector<TXMLNode*> TXMLNodeCollectionBase::Nodes() {
    std::vector<TXMLNode*> nodes;
    for (pugi::xml_node child = FirstItem(); child; child = NextItem(child))
        nodes.push_back(FOwner->Bind(child, FItemClass));
    return nodes;
}

TXMLNode* TXMLNodeCollectionBase::AddNode() {
    pugi::xml_node owner = FOwner->DOMNode();
    if (!owner) throw EXMLError("Item \"" + FItemTag + "\" cannot be added under a removed node");
    // Appended after all the owner's children, not directly after the last item, when other
    // elements follow the items.
    return FOwner->Bind(owner.append_child(FItemTagUtf8.constData()), FItemClass);
}

// With two items, index 1 inserts directly before the second, and index 2 goes to AddNode. A
// negative index finds no item either, so it also appends.
TXMLNode* TXMLNodeCollectionBase::InsertNode(int index) {
    const pugi::xml_node before = ItemElement(index);
    if (!before) return AddNode();
    return FOwner->Bind(
        pugi::xml_node(FOwner->DOMNode()).insert_child_before(FItemTagUtf8.constData(), before), FItemClass);
}

void TXMLNodeCollectionBase::Delete(int index) {
    const pugi::xml_node element = ItemElement(index);
    if (!element) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // Must come before remove_child: Unbind walks the element's children, and their memory is
    // released with the element. Pointers to the removed items stay usable but report IsAttached
    // as false.
    FOwner->OwnerDocument().Unbind(element);
    pugi::xml_node(FOwner->DOMNode()).remove_child(element);
}

// Compares DOM elements, not binding objects. A detached node has a null element, which equals no
// item, so it gives -1.
int TXMLNodeCollectionBase::IndexOf(const TXMLNode* node) const {
    if (!node) return -1;
    int i = 0;
    for (pugi::xml_node child = FirstItem(); child; child = NextItem(child), ++i)
        if (child == node->DOMNode()) return i;
    return -1;
}

int TXMLNodeCollectionBase::Remove(TXMLNode* node) {
    const int index = IndexOf(node);
    if (index >= 0) Delete(index);
    return index;
}

void TXMLNodeCollectionBase::Clear() {
    // From the last to the first, so that the remaining indexes stay right as items go. Every
    // Delete walks from the first item again: three items cost 3 visits for Count and 3 + 2 + 1
    // for the deletions.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

// An item without the attribute compares as having an empty name, so an empty search text finds
// the first such item. Only the match is bound; the items passed over are not.
TXMLNode* TXMLNodeCollectionBase::FindNodeByName(const QString& name) {
    for (pugi::xml_node child = FirstItem(); child; child = NextItem(child))
        if (QString::compare(FromUtf8(child.attribute("Name").value()), name, Qt::CaseInsensitive) == 0)
            return FOwner->Bind(child, FItemClass);
    return nullptr;
}

// ------------------------------------------------------------------------------------------ TXMLDocument

TXMLDocument::TXMLDocument() : FDOM(std::make_unique<pugi::xml_document>()) {}

// Defined here because destroying the DOM needs the complete pugixml type, which the header only
// declares. Members go in reverse order of declaration, so the nodes are destroyed before the DOM
// they point into.
TXMLDocument::~TXMLDocument() = default;

namespace {

// Used for the size the file system reports and for the bytes actually read; in the second case
// the size shown is one past the limit, since reading stops there.
QString TooLarge(const QString& fileName, qint64 size) {
    return QStringLiteral("File too large: %1 (%2 bytes; the limit is %3)")
        .arg(fileName)
        .arg(size)
        .arg(XML_FILE_SIZE_LIMIT);
}

// The type is tested first, because the size of a pipe or device says nothing about what reading
// it would yield. A file of exactly the limit passes.
QString Problem(const QString& fileName, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "Not a regular file: " + fileName;
    if (info.st_size > XML_FILE_SIZE_LIMIT) return TooLarge(fileName, info.st_size);
    return {};
}

} // namespace

// stat follows links, so a link is judged by its target. The answer holds only for this moment,
// which is why LoadFromFile repeats the test on the file it has opened.
QString XMLFileProblem(const QString& fileName) {
    struct stat info {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return "File not found: " + fileName;
    return Problem(fileName, info);
}

void TXMLDocument::LoadFromFile(const QString& fileName) {
    // Opened without waiting (a pipe would block an open for reading) and checked on the open file, so
    // that what is read is what was checked.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == ENOENT) throw EXMLError("File not found: " + fileName);
        throw EXMLError("Unable to open " + fileName + ": " + QString::fromLocal8Bit(std::strerror(error)));
    }
    QByteArray data;
    // Problems are collected here rather than thrown on the spot, so that the descriptor is closed
    // in one place before the throw.
    QString problem;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        problem = "Unable to open " + fileName + ": " + QString::fromLocal8Bit(std::strerror(errno));
    else
        problem = Problem(fileName, info);
    if (problem.isEmpty()) {
        // At most one byte past the limit: a file that grew meanwhile is still refused.
        data.resize(qsizetype(std::min<qint64>(info.st_size, XML_FILE_SIZE_LIMIT) + 1));
        qsizetype used = 0;
        // One read may return less than asked, so it goes on until end of file. For a 100-byte
        // file the buffer has 101 bytes: the first read can bring 100, and the spare byte lets the
        // next return 0 without growing the buffer.
        while (used < data.size()) {
            const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
            // Interrupted by a signal before anything was read; the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = "Unable to read " + fileName + ": " + QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) break;
            used += n;
            // A full buffer means the file is longer than its reported size. It doubles, so a
            // reported size of 0 gives 1, 2, 4, 8 bytes and so on, up to one byte past the limit,
            // where the loop ends.
            if (used == data.size() && used <= XML_FILE_SIZE_LIMIT)
                data.resize(std::min<qsizetype>(used * 2, XML_FILE_SIZE_LIMIT + 1));
        }
        // Cuts off the part of the buffer that was not filled, which would otherwise be parsed as
        // content.
        data.truncate(used);
        if (problem.isEmpty() && used > XML_FILE_SIZE_LIMIT) problem = TooLarge(fileName, used);
    }
    ::close(fd);
    if (!problem.isEmpty()) throw EXMLError(problem);
    try {
        LoadFromBytes(data);
    } catch (const EXMLError& e) {
        // The parser sees only bytes, so the file name is put in front of its message here.
        throw EXMLError(fileName + ": " + e.Message());
    }
}

// The size is passed in bytes, two per UTF-16 unit: a text of 10 units is 20 bytes. The encoding
// is stated rather than detected, so an encoding named in the text's declaration plays no part.
void TXMLDocument::LoadFromXML(const QString& text) {
    // QString holds UTF-16; handing pugixml that exact buffer keeps every character as it is.
    ReplaceContent(Parse(text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t),
                         QSysInfo::ByteOrder == QSysInfo::LittleEndian ? pugi::encoding_utf16_le
                                                                       : pugi::encoding_utf16_be));
}

void TXMLDocument::LoadFromBytes(const QByteArray& data) {
    ReplaceContent(Parse(data.constData(), static_cast<size_t>(data.size()), pugi::encoding_auto));
}

void TXMLDocument::SaveToFile(const QString& fileName, TXMLEncoding encoding) const {
    // Serialised before the file is opened. UTF-16 output gets a byte-order mark, UTF-8 output
    // does not.
    const QByteArray data = SaveToBytes(encoding, encoding != xeUTF8);
    QSaveFile file(fileName);
    // A folder the user may not create files in, while the file itself is writable, still gets saved.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw EXMLError("Unable to write " + fileName + ": " + file.errorString());
    // commit is reached only after a complete write, and it is what puts a temporary file in the
    // target's place; without it QSaveFile discards that temporary file.
    if (file.write(data) != data.size() || !file.commit())
        throw EXMLError("Unable to write " + fileName + ": " + file.errorString());
}

QByteArray TXMLDocument::SaveToBytes(TXMLEncoding encoding, bool byteOrderMark) const {
    ByteWriter writer;
    // Stops pugixml from adding a declaration of its own; one the document holds is a node like
    // the others and is still written.
    unsigned flags = kFormatOptions | pugi::format_no_declaration;
    if (byteOrderMark) flags |= pugi::format_write_bom;
    FDOM->save(writer, kIndent, flags, PugiEncoding(encoding));
    return writer.Data;
}

QString TXMLDocument::XML() const {
    ByteWriter writer;
    FDOM->save(writer, kIndent, kFormatOptions | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromUtf8(writer.Data);
}

// A declaration or comment alone makes this false, so a document that is not empty may still have
// no document element.
bool TXMLDocument::IsEmpty() const {
    return !FDOM->first_child();
}

pugi::xml_node TXMLDocument::Declaration(bool create) {
    for (pugi::xml_node child = FDOM->first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_declaration) return child;
    if (!create) return {};
    // Put in front of whatever is there, because XML allows a declaration only at the very start.
    // The version is added first, since it must precede the encoding.
    pugi::xml_node declaration = FDOM->prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    return declaration;
}

QString TXMLDocument::Encoding() const {
    // The cast is harmless: with create false, Declaration only searches. Without a declaration
    // the result is empty.
    return FromUtf8(const_cast<TXMLDocument*>(this)->Declaration(false).attribute("encoding").value());
}

// Changes the declaration's text only; the bytes written follow the encoding passed to SaveToFile
// or SaveToBytes, so the caller keeps the two in step.
void TXMLDocument::SetEncoding(const QString& encoding) {
    pugi::xml_node declaration = Declaration(true);
    pugi::xml_attribute attribute = declaration.attribute("encoding");
    if (!attribute) attribute = declaration.append_attribute("encoding");
    attribute.set_value(Utf8(encoding).constData());
}

QString TXMLDocument::Version() const {
    return FromUtf8(const_cast<TXMLDocument*>(this)->Declaration(false).attribute("version").value());
}

// Binds an unbound root to the plain class, and that binding stays: a later BindRoot for a derived
// class would throw. Call BindRoot first when a typed root is needed.
TXMLNode* TXMLDocument::DocumentElement() {
    const pugi::xml_node root = FDOM->document_element();
    return root ? Bind(root, nullptr) : nullptr;
}

TXMLDOMNode TXMLDocument::DocumentDOMElement() const {
    return FDOM->document_element();
}

// Creates the root only when there is none, and checks the tag before adding the declaration, so a
// refused tag changes nothing. An existing root must match the tag exactly, including case.
TXMLNode* TXMLDocument::BindRootNode(const QString& tag, TXMLNodeClass nodeClass) {
    pugi::xml_node root = FDOM->document_element();
    if (!root) {
        if (!IsValidXMLName(tag)) throw EXMLError("Invalid element name: \"" + tag + "\"");
        Declaration(true);
        root = FDOM->append_child(Utf8(tag).constData());
    } else if (FromUtf8(root.name()) != tag) {
        throw EXMLError("Document element is \"" + FromUtf8(root.name()) + "\", expected \"" + tag + "\"");
    }
    return Bind(root, nodeClass);
}

// The class counts only on the first call for an element; later calls return the same object
// whatever class they pass. Callers that need a certain type check it with dynamic_cast, as
// BindRoot and ChildNodeAs do.
TXMLNode* TXMLDocument::Bind(TXMLDOMNode handle, TXMLNodeClass nodeClass) {
    const pugi::xml_node element = handle;
    if (!element || element.type() != pugi::node_element) throw EXMLError("No element to bind");
    const auto found = FBindings.find(element.internal_object());
    if (found != FBindings.end()) return found->second.get();
    // Built before it is filed, so a class that fails to construct leaves no empty entry behind.
    auto node = nodeClass ? nodeClass(*this, element) : std::make_unique<TXMLNode>(*this, element);
    // Taken before ownership moves into the table. The object itself stays where it is, so the
    // pointer survives later growth of the table.
    TXMLNode* bound = node.get();
    FBindings.emplace(element.internal_object(), std::move(node));
    return bound;
}

void TXMLDocument::Unbind(TXMLDOMNode element) {
    // pugixml reuses the memory of removed nodes, so a stale binding must never be found again by address.
    std::vector<pugi::xml_node> pending{element};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        // Children are queued before this element's own binding is looked up, since an unbound
        // element may have bound descendants. A list of pending nodes replaces recursion, so deep
        // nesting does not use up the stack.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) pending.push_back(child);
        const auto found = FBindings.find(node.internal_object());
        if (found == FBindings.end()) continue;
        // Clearing the handle is what makes IsAttached false. An item with two bound children
        // moves three objects to the detached list, and NodeCount stays the same.
        found->second->FNode = TXMLDOMNode();
        FDetached.push_back(std::move(found->second));
        FBindings.erase(found);
    }
}

void TXMLDocument::ReleaseDetached() {
    FDetached.clear();
}

void TXMLDocument::DetachAll() {
    // Moving the pointers out leaves null entries in the table, so nothing may look up a binding
    // until the table is replaced below.
    for (auto& [key, node] : FBindings) {
        node->FNode = TXMLDOMNode();
        FDetached.push_back(std::move(node));
    }
    // A fresh table, not clear(): clear() keeps the buckets a large document needed, and zeroing them
    // again at every later message cost more than the message itself.
    FBindings = decltype(FBindings)();
}

void TXMLDocument::ReplaceContent(std::unique_ptr<pugi::xml_document> parsed) {
    // Must run before the old DOM is destroyed by the assignment: afterwards the nodes would point
    // into freed memory, and new elements could match old addresses. The detached objects add up
    // over repeated loads until ReleaseDetached is called.
    DetachAll();
    FDOM = std::move(parsed);
}
