#pragma once
// Fields described once: what the XML bindings and the settings objects need to know of an attribute -
// its name, its type, the value a read of an absent or blank one returns (and writes back), and how an
// object reads, clamps and writes it - stands in one line, and the accessors, fields, start values,
// loading and saving are generated from it.
//
// A binding attribute is one line in its class; it gives a getter Name() and a setter SetName(value):
//
//   XML_INTEGER(Size, 10)                          // "Size", a decimal integer, 10 when absent or blank
//   XML_BOOLEAN(Visible, true)                     // "Visible", "true"/"false"
//   XML_TEXT(Caption)                              // "Caption", added empty when absent
//   XML_ELEMENT_TEXT(Prefix)                       // the text content of the child element "Prefix"
//   XML_STRICT_INTEGER(Count)                      // no default: text that does not convert raises
//   XML_ATTRIBUTE(Integer, ServerPortNo, "ServerPortNo.", 1859)   // an attribute not named as a C++ name
//
// A settings object whose fields mirror attributes describes them in a field table: a macro taking an
// expander E, with one row per field in the order the object reads them (which is the order in which a
// read adds missing attributes to a file):
//
//   #define EXAMPLE_FIELDS(E)  (each row continued with a backslash)
//       XML_SETTING(E, RingDelay, Integer, D::GetRingDelay(), Saved().AtLeast(1000))
//       XML_TEXT_SETTING(E, SearchType, QStringLiteral("Default Search"), Saved().NonBlank())
//
// The binding class of the element then says XML_FIELD_ACCESSORS(EXAMPLE_FIELDS), the object's class
// XML_FIELD_DECLARATIONS(EXAMPLE_FIELDS), and the object's code XML_START_FIELDS, XML_READ_FIELDS,
// XML_WRITE_FIELDS and XML_FIRST_USE_FIELDS where it sets its start values, loads, saves and takes its
// first-use values. Row shapes:
//
//   XML_SETTING(E, Name, Kind, Value, Rule)             field Name <-> attribute Name; Value is the
//                                                       value of an absent attribute and the start value
//   XML_SETTING_AS(E, Field, Accessor, Kind, Value, Rule)  the field and the accessor are named apart
//   XML_TEXT_SETTING(E, Name, Start, Rule)              a text attribute (read as empty when absent)
//   XML_TEXT_SETTING_AS(E, Field, Accessor, Start, Rule)
//   XML_PREFERENCE(E, Field, Accessor, Kind, Start, Value, Rule)  start value and absent value apart;
//                                                       Value is also the field's first-use value
//   XML_BOUND(E, Field, Accessor, Kind, Start, Value, Rule)  the element's accessor exists already
//                                                       (shared or hand-written); Value: first use
//   XML_MEMORY(E, Field, Kind, Start, Value)            a field with no attribute: start and first use
//   XML_STEP(E, ReadFunction, WriteFunction)            the object's own code at this point of the
//   XML_READ_STEP(E, ReadFunction)                      table: a member function taking the element
//   XML_WRITE_STEP(E, WriteFunction)
//   XML_CHILD(E, Accessor, Table)                       the table of a child element at this point, so
//                                                       a new element comes in its place; Accessor may
//                                                       be a path (Parent()->Child). One level deep.
//
// Kinds: Text, Integer, Boolean, ElementText, StrictInteger, StrictBoolean (core/CommonXMLU.h adds
// WindowPosition), and IntegerAs<T> / TextAs<T> for fields of another type (an enumeration, an unsigned
// number) kept in an integer or text attribute; TextAs<T> takes its conversion from a specialisation of
// xmlfield::TextConversion<T>. A kind is a struct in namespace xmlfield with Get and Set; a document
// with a value form of its own adds one there.
// Rules start with Saved() (read, and written back when the object saves) or LoadOnly(), and refine:
// AtLeast, AtMost, Between, ZeroAs, InRange(...).Otherwise, NonBlank, OnlyWhenPresent, Named, Older,
// Start, NoStart, NoFirstUse, ReadInStep, WriteOrder (below).
//
// Values, starts and rules are pasted where they are used: values into the binding's getter and the
// object's start and first-use code, so they must mean the same in both (settings classes name their
// defaults class D for this).

#include "core/XMLDocument.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace xmlfield {

// Told of an attribute whose text a typed read could not take: its name, its text and the value used
// instead. Unassigned: nobody is told. Assigned and cleared on the main thread while nothing else reads.
using TUnreadableValueEvent =
    std::function<void(const QString& name, const QString& text, const QString& used)>;
void SetUnreadableValueEvent(TUnreadableValueEvent event);

// The node layer's typed reads: the attribute's value, or the default when it does not parse (the
// unreadable-value event is told). An absent, empty or blank attribute gets the default written into it;
// unparsable text is kept.
int32_t GetInteger(TXMLNode& node, const QString& name, int32_t defaultValue);
// "true"/"false" in any case, or a number (0 false, else true).
bool GetBoolean(TXMLNode& node, const QString& name, bool defaultValue);
void SetInteger(TXMLNode& node, const QString& name, int32_t value);
// Written "true" or "false".
void SetBoolean(TXMLNode& node, const QString& name, bool value);
// The integer under the name; when its text is blank, the integer under the older name instead (that one
// gets the default written when blank). Nothing is ever written under the older name otherwise.
int32_t GetIntegerOrOlder(TXMLNode& node, const QString& name, const QString& olderName,
                          int32_t defaultValue);

// Attribute kinds. Get takes the default as a function so that a kind without defaults never evaluates it.
struct Text {
    using Type = QString;
    using Param = const QString&;
    using Attribute = Text;
    using FieldType = QString;
    template <class F> static QString Get(TXMLNode& node, const QString& name, F&&) {
        return node.GetAttribute(name);
    }
    static void Set(TXMLNode& node, const QString& name, const QString& value) {
        node.SetAttribute(name, value);
    }
    static const QString& FromAttribute(const QString& value) { return value; }
    static const QString& ToAttribute(const QString& value) { return value; }
};

struct Integer {
    using Type = int32_t;
    using Param = int32_t;
    using Attribute = Integer;
    using FieldType = int32_t;
    template <class F> static int32_t Get(TXMLNode& node, const QString& name, F&& defaultValue) {
        return GetInteger(node, name, static_cast<int32_t>(defaultValue()));
    }
    static void Set(TXMLNode& node, const QString& name, int32_t value) { SetInteger(node, name, value); }
    static int32_t FromAttribute(int32_t value) { return value; }
    static int32_t ToAttribute(int32_t value) { return value; }
};

struct Boolean {
    using Type = bool;
    using Param = bool;
    using Attribute = Boolean;
    using FieldType = bool;
    template <class F> static bool Get(TXMLNode& node, const QString& name, F&& defaultValue) {
        return GetBoolean(node, name, static_cast<bool>(defaultValue()));
    }
    static void Set(TXMLNode& node, const QString& name, bool value) { SetBoolean(node, name, value); }
    static bool FromAttribute(bool value) { return value; }
    static bool ToAttribute(bool value) { return value; }
};

// The text content of the child element of that name, which a read creates empty when absent.
struct ElementText {
    using Type = QString;
    using Param = const QString&;
    using Attribute = ElementText;
    using FieldType = QString;
    template <class F> static QString Get(TXMLNode& node, const QString& tag, F&&) {
        return node.ChildNode(tag)->Text();
    }
    static void Set(TXMLNode& node, const QString& tag, const QString& value) {
        node.ChildNode(tag)->SetText(value);
    }
    static const QString& FromAttribute(const QString& value) { return value; }
    static const QString& ToAttribute(const QString& value) { return value; }
};

// An integer or Boolean without a default, for documents whose values are always written: a read of text
// that does not convert (an absent attribute among them, added empty) raises EXMLError.
int32_t GetStrictInteger(TXMLNode& node, const QString& name);
bool GetStrictBoolean(TXMLNode& node, const QString& name);

struct StrictInteger : Integer {
    template <class F> static int32_t Get(TXMLNode& node, const QString& name, F&&) {
        return GetStrictInteger(node, name);
    }
};

struct StrictBoolean : Boolean {
    template <class F> static bool Get(TXMLNode& node, const QString& name, F&&) {
        return GetStrictBoolean(node, name);
    }
};

// A field of type T kept in an integer attribute (an enumeration, an unsigned number).
template <class T> struct IntegerAs {
    using Attribute = Integer;
    using FieldType = T;
    static T FromAttribute(int32_t value) { return static_cast<T>(value); }
    static int32_t ToAttribute(T value) { return static_cast<int32_t>(value); }
};

// How a field of type T is written as text and read back; specialised next to T's users.
template <class T> struct TextConversion;

template <class T> struct TextAs {
    using Attribute = Text;
    using FieldType = T;
    static T FromAttribute(const QString& text) { return TextConversion<T>::FromText(text); }
    static QString ToAttribute(T value) { return TextConversion<T>::ToText(value); }
};

// How an object reads and writes a field. Built at compile time: Saved().AtLeast(200).
struct TRule {
    bool Written = true;
    // Position among the written fields of a table whose written order is not its read order (a new
    // document gets its attributes in this order); 0: table order.
    int WriteRank = 0;
    bool FirstUse = true;
    bool SetsStart = true;
    bool Reads = true;
    bool SkipsBlank = false;
    bool NeedsPresent = false;
    bool HasFloor = false, HasCeiling = false, HasZero = false, HasRange = false, HasFallback = false,
         HasInitial = false;
    int64_t Floor = 0, Ceiling = 0, Zero = 0, Low = 0, High = 0, Fallback = 0, Initial = 0;
    const char* Name = nullptr;
    const char* OlderName = nullptr;

    // A number at or below the floor becomes the floor.
    constexpr TRule AtLeast(int64_t floor) const {
        TRule r = *this;
        r.HasFloor = true;
        r.Floor = floor;
        return r;
    }
    // A number above the ceiling becomes the ceiling.
    constexpr TRule AtMost(int64_t ceiling) const {
        TRule r = *this;
        r.HasCeiling = true;
        r.Ceiling = ceiling;
        return r;
    }
    // The ceiling applies first.
    constexpr TRule Between(int64_t floor, int64_t ceiling) const { return AtMost(ceiling).AtLeast(floor); }
    // 0 stands for this value.
    constexpr TRule ZeroAs(int64_t value) const {
        TRule r = *this;
        r.HasZero = true;
        r.Zero = value;
        return r;
    }
    // A number outside low..high leaves the field as it is (or, with Otherwise, sets that value).
    constexpr TRule InRange(int64_t low, int64_t high) const {
        TRule r = *this;
        r.HasRange = true;
        r.Low = low;
        r.High = high;
        return r;
    }
    constexpr TRule Otherwise(int64_t value) const {
        TRule r = *this;
        r.HasFallback = true;
        r.Fallback = value;
        return r;
    }
    // A blank text leaves the field as it is, so a blank attribute keeps the start value.
    constexpr TRule NonBlank() const {
        TRule r = *this;
        r.SkipsBlank = true;
        return r;
    }
    // Read only when the attribute is present and not empty, so an absent one is not added.
    constexpr TRule OnlyWhenPresent() const {
        TRule r = *this;
        r.NeedsPresent = true;
        return r;
    }
    // The attribute's name when it is not the accessor's.
    constexpr TRule Named(const char* name) const {
        TRule r = *this;
        r.Name = name;
        return r;
    }
    // An older name of an integer attribute, read when the current one is blank (never written).
    constexpr TRule Older(const char* name) const {
        TRule r = *this;
        r.OlderName = name;
        return r;
    }
    // The object's start value when it is not the absent attribute's value.
    constexpr TRule Start(int64_t value) const {
        TRule r = *this;
        r.HasInitial = true;
        r.Initial = value;
        return r;
    }
    // Read by the object's own step that follows in the table, not by the table.
    constexpr TRule ReadInStep() const {
        TRule r = *this;
        r.Reads = false;
        return r;
    }
    // The object's start code leaves the field alone.
    constexpr TRule NoStart() const {
        TRule r = *this;
        r.SetsStart = false;
        return r;
    }
    // No first-use value: the field keeps its start value until the document is read.
    constexpr TRule NoFirstUse() const {
        TRule r = *this;
        r.FirstUse = false;
        return r;
    }
    constexpr TRule WriteOrder(int rank) const {
        TRule r = *this;
        r.WriteRank = rank;
        return r;
    }
};

constexpr TRule Saved() {
    return TRule{};
}
constexpr TRule LoadOnly() {
    TRule r;
    r.Written = false;
    return r;
}
// A field that no document holds.
constexpr TRule Memory() {
    TRule r;
    r.Written = false;
    return r;
}

inline QString AttributeName(const TRule& rule, const char* accessorName) {
    return QString::fromLatin1(rule.Name ? rule.Name : accessorName);
}

// The getter of a generated accessor.
template <class Attribute, class F>
typename Attribute::Type GetAttribute(TXMLNode& node, const TRule& rule, const char* accessorName,
                                      F&& defaultValue) {
    if constexpr (std::is_same_v<Attribute, Integer>) {
        if (rule.OlderName)
            return GetIntegerOrOlder(node, AttributeName(rule, accessorName),
                                     QString::fromLatin1(rule.OlderName),
                                     static_cast<int32_t>(defaultValue()));
    }
    return Attribute::Get(node, AttributeName(rule, accessorName), std::forward<F>(defaultValue));
}

// Whether a read under the rule takes place: always, unless the rule asks for a present, non-empty value.
bool ReadsAttribute(TXMLNode& node, const TRule& rule, const char* accessorName);

// The field from the attribute's value under the rule.
template <class Kind>
void Take(typename Kind::FieldType& field, const typename Kind::Attribute::Type& value, const TRule& rule) {
    using Value = typename Kind::Attribute::Type;
    if constexpr (std::is_same_v<Value, QString>) {
        if (rule.SkipsBlank && value.trimmed().isEmpty()) return;
        field = Kind::FromAttribute(value);
    } else if constexpr (std::is_same_v<Value, int32_t>) {
        int64_t number = value;
        if (rule.HasZero && number == 0) number = rule.Zero;
        if (rule.HasCeiling && number > rule.Ceiling) number = rule.Ceiling;
        if (rule.HasFloor && number <= rule.Floor) number = rule.Floor;
        if (rule.HasRange && (number < rule.Low || number > rule.High)) {
            if (!rule.HasFallback) return;
            number = rule.Fallback;
        }
        field = Kind::FromAttribute(static_cast<int32_t>(number));
    } else {
        field = Kind::FromAttribute(value);
    }
}

template <class Kind, class V> typename Kind::FieldType StartValue(const TRule& rule, V&& value) {
    if constexpr (std::is_arithmetic_v<typename Kind::FieldType> ||
                  std::is_enum_v<typename Kind::FieldType>) {
        if (rule.HasInitial) return static_cast<typename Kind::FieldType>(rule.Initial);
    }
    return static_cast<typename Kind::FieldType>(std::forward<V>(value));
}

// The writes of one table, run in write order.
class TWrites {
public:
    void Add(int rank, std::function<void()> write) { FWrites.emplace_back(rank, std::move(write)); }
    void Run() {
        std::stable_sort(FWrites.begin(), FWrites.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : FWrites)
            entry.second();
    }

private:
    std::vector<std::pair<int, std::function<void()>>> FWrites;
};

} // namespace xmlfield

// ------------------------------------------------------------------------------------ binding accessors

#define XML_ATTRIBUTE(Kind, Name, Attribute, ...)                                                            \
    xmlfield::Kind::Type Name() {                                                                            \
        return xmlfield::Kind::Get(*this, QStringLiteral(Attribute), [&] { return __VA_ARGS__; });           \
    }                                                                                                        \
    void Set##Name(xmlfield::Kind::Param value) {                                                            \
        xmlfield::Kind::Set(*this, QStringLiteral(Attribute), value);                                        \
    }
#define XML_TEXT(Name) XML_ATTRIBUTE(Text, Name, #Name, QString())
#define XML_INTEGER(Name, Default) XML_ATTRIBUTE(Integer, Name, #Name, Default)
#define XML_BOOLEAN(Name, Default) XML_ATTRIBUTE(Boolean, Name, #Name, Default)
#define XML_ELEMENT_TEXT(Name) XML_ATTRIBUTE(ElementText, Name, #Name, QString())
#define XML_STRICT_INTEGER(Name) XML_ATTRIBUTE(StrictInteger, Name, #Name, 0)
#define XML_STRICT_BOOLEAN(Name) XML_ATTRIBUTE(StrictBoolean, Name, #Name, false)

// ------------------------------------------------------------------------------------------ row shapes

// Every shape becomes E##_FIELD(How, Field, Accessor, Kind, Start, Value, Rule), E##_STEP(Read, Write) or
// E##_CHILD(Accessor, Table);
// How: ACCESSOR (the table gives the binding's accessor), BOUND (the binding has it), MEMORY (none).
#define XML_SETTING(E, Name, Kind, Value, Rule) E##_FIELD(ACCESSOR, Name, Name, Kind, Value, Value, Rule)
#define XML_SETTING_AS(E, Field, Accessor, Kind, Value, Rule)                                                \
    E##_FIELD(ACCESSOR, Field, Accessor, Kind, Value, Value, Rule)
#define XML_TEXT_SETTING(E, Name, Start, Rule) E##_FIELD(ACCESSOR, Name, Name, Text, Start, QString(), Rule)
#define XML_TEXT_SETTING_AS(E, Field, Accessor, Start, Rule)                                                 \
    E##_FIELD(ACCESSOR, Field, Accessor, Text, Start, QString(), Rule)
#define XML_PREFERENCE(E, Field, Accessor, Kind, Start, Value, Rule)                                         \
    E##_FIELD(ACCESSOR, Field, Accessor, Kind, Start, Value, Rule)
#define XML_BOUND(E, Field, Accessor, Kind, Start, Value, Rule)                                              \
    E##_FIELD(BOUND, Field, Accessor, Kind, Start, Value, Rule)
#define XML_MEMORY(E, Field, Kind, Start, Value) E##_FIELD(MEMORY, Field, Field, Kind, Start, Value, Memory())
#define XML_STEP(E, Read, Write) E##_STEP(Read, Write)
#define XML_READ_STEP(E, Read) E##_STEP(Read, )
#define XML_WRITE_STEP(E, Write) E##_STEP(, Write)
#define XML_CHILD(E, Accessor, Table) E##_CHILD(Accessor, Table)

// ------------------------------------------------------------------------------------------- expanders

#define XMLF_CALL_STEP(...) __VA_OPT__(__VA_ARGS__(xmlfNode);)

// Accessors, in the binding class of the element.
#define XML_FIELD_ACCESSORS(Table) Table(XMLF_ACCESSORS)
#define XMLF_ACCESSORS_FIELD(How, Field, Accessor, Kind, Start, Value, Rule)                                 \
    XMLF_ACCESSORS_##How(Accessor, Kind, Value, Rule)
#define XMLF_ACCESSORS_STEP(Read, Write)
#define XMLF_ACCESSORS_CHILD(Accessor, Table)
#define XMLF_ACCESSORS_BOUND(Accessor, Kind, Value, Rule)
#define XMLF_ACCESSORS_MEMORY(Accessor, Kind, Value, Rule)
#define XMLF_ACCESSORS_ACCESSOR(Accessor, Kind, Value, Rule)                                                 \
    xmlfield::Kind::Attribute::Type Accessor() {                                                             \
        return xmlfield::GetAttribute<xmlfield::Kind::Attribute>(*this, xmlfield::Rule, #Accessor,           \
                                                                 [&] { return Value; });                     \
    }                                                                                                        \
    void Set##Accessor(xmlfield::Kind::Attribute::Param value) {                                             \
        xmlfield::Kind::Attribute::Set(*this, xmlfield::AttributeName(xmlfield::Rule, #Accessor), value);    \
    }

// Field declarations, in the object's class.
#define XML_FIELD_DECLARATIONS(Table) Table(XMLF_DECLARE)
#define XMLF_DECLARE_FIELD(How, Field, Accessor, Kind, Start, Value, Rule) xmlfield::Kind::FieldType Field{};
#define XMLF_DECLARE_STEP(Read, Write)
#define XMLF_DECLARE_CHILD(Accessor, Table) Table(XMLF_DECLARE)

// Start values, in the object's start code.
#define XML_START_FIELDS(Table)                                                                              \
    do {                                                                                                     \
        Table(XMLF_START)                                                                                    \
    } while (false)
#define XMLF_START_FIELD(How, Field, Accessor, Kind, Start, Value, Rule)                                     \
    if constexpr (xmlfield::Rule.SetsStart)                                                                  \
        Field = xmlfield::StartValue<xmlfield::Kind>(xmlfield::Rule, Start);
#define XMLF_START_STEP(Read, Write)
#define XMLF_START_CHILD(Accessor, Table) Table(XMLF_START)

// First-use values (the settings a new operator starts from), in the object's first-use code.
#define XML_FIRST_USE_FIELDS(Table)                                                                          \
    do {                                                                                                     \
        Table(XMLF_FIRST_USE)                                                                                \
    } while (false)
#define XMLF_FIRST_USE_FIELD(How, Field, Accessor, Kind, Start, Value, Rule)                                 \
    if constexpr (xmlfield::Rule.FirstUse) Field = (Value);
#define XMLF_FIRST_USE_STEP(Read, Write)
#define XMLF_FIRST_USE_CHILD(Accessor, Table) Table(XMLF_FIRST_USE)

// Loading: every field from its attribute of the element Node, in table order.
#define XML_READ_FIELDS(Table, Node)                                                                         \
    do {                                                                                                     \
        auto* const xmlfNode = (Node);                                                                       \
        Table(XMLF_READ)                                                                                     \
    } while (false)
#define XMLF_READ_FIELD(How, Field, Accessor, Kind, Start, Value, Rule)                                      \
    XMLF_READ_##How(Field, Accessor, Kind, Rule)
#define XMLF_READ_ACCESSOR(Field, Accessor, Kind, Rule)                                                      \
    if (xmlfield::Rule.Reads && xmlfield::ReadsAttribute(*xmlfNode, xmlfield::Rule, #Accessor))              \
        xmlfield::Take<xmlfield::Kind>(Field, xmlfNode->Accessor(), xmlfield::Rule);
#define XMLF_READ_BOUND(Field, Accessor, Kind, Rule)                                                         \
    if (xmlfield::Rule.Reads) xmlfield::Take<xmlfield::Kind>(Field, xmlfNode->Accessor(), xmlfield::Rule);
#define XMLF_READ_MEMORY(Field, Accessor, Kind, Rule)
#define XMLF_READ_STEP(Read, Write) XMLF_CALL_STEP(Read)
#define XMLF_READ_CHILD(Accessor, Table)                                                                     \
    {                                                                                                        \
        auto* const xmlfParent = xmlfNode;                                                                   \
        auto* const xmlfNode = xmlfParent->Accessor();                                                       \
        Table(XMLF_READ)                                                                                     \
    }

// Saving: every written field into its attribute of the element Node, in write order.
#define XML_WRITE_FIELDS(Table, Node)                                                                        \
    do {                                                                                                     \
        auto* const xmlfNode = (Node);                                                                       \
        xmlfield::TWrites xmlfWrites;                                                                        \
        Table(XMLF_WRITE) xmlfWrites.Run();                                                                  \
    } while (false)
#define XMLF_WRITE_FIELD(How, Field, Accessor, Kind, Start, Value, Rule)                                     \
    XMLF_WRITE_##How(Field, Accessor, Kind, Rule)
#define XMLF_WRITE_ACCESSOR(Field, Accessor, Kind, Rule)                                                     \
    if constexpr (xmlfield::Rule.Written)                                                                    \
        xmlfWrites.Add(xmlfield::Rule.WriteRank,                                                             \
                       [&] { xmlfNode->Set##Accessor(xmlfield::Kind::ToAttribute(Field)); });
#define XMLF_WRITE_BOUND XMLF_WRITE_ACCESSOR
#define XMLF_WRITE_MEMORY(Field, Accessor, Kind, Rule)
#define XMLF_WRITE_STEP(Read, Write) XMLF_WRITE_STEP_CALL(Write)
#define XMLF_WRITE_STEP_CALL(...) __VA_OPT__(xmlfWrites.Add(0, [&] { __VA_ARGS__(xmlfNode); });)
// The child's writes run at the child's place, the element being created only then.
#define XMLF_WRITE_CHILD(Accessor, Table)                                                                    \
    xmlfWrites.Add(0, [&, xmlfParent = xmlfNode] {                                                           \
        auto* const xmlfNode = xmlfParent->Accessor();                                                       \
        xmlfield::TWrites xmlfWrites;                                                                        \
        Table(XMLF_WRITE) xmlfWrites.Run();                                                                  \
    });
