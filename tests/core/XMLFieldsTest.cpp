/*
 * Checks how the one-line accessors and the field tables move values between XML nodes and plain
 * members. One table of macros is expanded several times: into node accessors, member
 * declarations, start values, and read, write and first-use code. The binding classes hold the
 * accessors and the settings classes hold the members, so both must expand the same table. The
 * tests compare the whole XML text, because a read also adds absent attributes, and their order is
 * part of the expected result.
 */
#include "core/XMLFields.h"
#include "core/CommonXMLU.h"

#include <gtest/gtest.h>

#include <functional>

// A small document and a settings object described by field tables, as the settings files and the
// preference store use them.

enum TShade : uint8_t { shLight, shMedium, shDark };

namespace xmlfield {
// Used by the TextAs<TShade> field, Style. Text that matches no name, the empty text included,
// becomes shLight, so an absent Style reads as shLight and not as its start value shMedium.
template <> struct TextConversion<TShade> {
    static TShade FromText(const QString& text) {
        return text == QLatin1String("Dark") ? shDark : text == QLatin1String("Medium") ? shMedium : shLight;
    }
    static QString ToText(TShade value) {
        return value == shDark     ? QStringLiteral("Dark")
               : value == shMedium ? QStringLiteral("Medium")
                                   : QStringLiteral("Light");
    }
};
} // namespace xmlfield

namespace {

// The table names this variable rather than a number, so its value is taken when the expanded code
// runs. A test can change it before constructing the settings.
int32_t GDefaultSize = 10;

// clang-format off
#define EXAMPLE_FIELDS(E) \
    XML_SETTING(E, Size, Integer, GDefaultSize, Saved().AtLeast(5)) \
    XML_SETTING(E, Limit, Integer, 100, LoadOnly().Between(3, 500)) \
    XML_SETTING(E, Colour, Integer, 7, Saved().ZeroAs(0x444444)) \
    XML_TEXT_SETTING(E, Caption, QStringLiteral("Untitled"), Saved().NonBlank()) \
    XML_TEXT_SETTING(E, Note, QStringLiteral("none"), Saved()) \
    XML_SETTING(E, Port, Integer, 1859, Saved().Named("Port.")) \
    XML_SETTING_AS(E, Tries, MaxTries, Integer, 2, Saved().Older("OldTries")) \
    XML_STEP(E, ReadMarker, WriteMarker) \
    XML_SETTING(E, Shade, IntegerAs<TShade>, shMedium, Saved().InRange(shLight, shDark)) \
    XML_SETTING(E, Tone, IntegerAs<TShade>, shLight, Saved().InRange(shLight, shDark).Otherwise(shDark)) \
    XML_SETTING(E, Style, TextAs<TShade>, shMedium, Saved()) \
    XML_SETTING(E, Timeout, IntegerAs<uint32_t>, 15000, Saved().AtLeast(1000)) \
    XML_SETTING(E, Visible, Boolean, true, Saved().OnlyWhenPresent()) \
    XML_SETTING(E, Level, Integer, 999, Saved().Start(1000)) \
    XML_SETTING(E, Spare, Integer, 4, Saved().NoStart())

// Written in another order than read: a new document gets Second, Third, First.
#define ORDERED_FIELDS(E) \
    XML_SETTING(E, First, Integer, 1, Saved().WriteOrder(3)) \
    XML_SETTING(E, Second, Integer, 2, Saved().WriteOrder(1)) \
    XML_SETTING(E, Skipped, Integer, 0, LoadOnly()) \
    XML_SETTING(E, Third, Integer, 3, Saved().WriteOrder(2))

// A store whose absent values come from elsewhere and double as first-use values.
#define STORE_FIELDS(E) \
    XML_PREFERENCE(E, ShowTips, Tips, Boolean, true, GFirstUse.Tips, Saved()) \
    XML_PREFERENCE(E, Prefix, Prefix, ElementText, QStringLiteral("9"), GFirstUse.Prefix, Saved()) \
    XML_PREFERENCE(E, Rows, Rows, Integer, 20, 0, Saved().NoFirstUse()) \
    XML_BOUND(E, WindowTop, Top, WindowPosition, 5, GFirstUse.Top, Saved()) \
    XML_MEMORY(E, Remembered, Boolean, false, GFirstUse.Tips)

// A document whose child elements come in their places among the parent's fields, one reached by a path.
#define LEAF_FIELDS(E) XML_SETTING(E, Depth, Integer, 3, Saved())
// Leaf and Inner fields land as members of the same settings object as the outer ones, so field
// names must not repeat across the three tables.
#define INNER_FIELDS(E) XML_SETTING(E, Width, Integer, 4, Saved())
// Leaf is listed before Inner, although it lies inside it. Reaching Leaf through Inner() creates
// Inner on the way, so in an empty document Inner comes before Note, and the later Inner entry
// finds the element already there.
#define OUTER_FIELDS(E) \
    XML_SETTING(E, Before, Integer, 1, Saved()) \
    XML_CHILD(E, Inner()->Leaf, LEAF_FIELDS) \
    XML_PREFERENCE(E, Note, Note, ElementText, QStringLiteral("n"), QString(), Saved()) \
    XML_CHILD(E, Inner, INNER_FIELDS) \
    XML_SETTING(E, After, Integer, 2, Saved())
// clang-format on

struct TFirstUse {
    // These values differ from the start values in STORE_FIELDS (false against true, "0" against
    // "9", 40 against 5), so a test can see which source a field was filled from.
    bool Tips = false;
    QString Prefix = QStringLiteral("0");
    int32_t Top = 40;
} GFirstUse;

// Holds accessors for both tables on one node. Marker belongs to neither table; the WriteMarker
// step sets it.
class TXMLExampleType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(EXAMPLE_FIELDS)
    XML_FIELD_ACCESSORS(ORDERED_FIELDS)
    XML_TEXT(Marker)
};

// Derives from the window type because that class already has the Top accessor, which the
// WindowTop field is bound to.
class TXMLStoreType : public TXMLWindowType {
public:
    using TXMLWindowType::TXMLWindowType;
    XML_FIELD_ACCESSORS(STORE_FIELDS)
};

// The plain one-line attributes of a binding class.
class TXMLPlainType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // Port is given its attribute name separately, since the dot in "Port." cannot be part of a
    // C++ identifier. The two strict attributes take no default, so they have nothing to fall back
    // on.
    XML_INTEGER(Size, 10)
    XML_BOOLEAN(Visible, true)
    XML_TEXT(Caption)
    XML_ELEMENT_TEXT(Prefix)
    XML_ATTRIBUTE(Integer, Port, "Port.", 1859)
    XML_STRICT_INTEGER(Count)
    XML_STRICT_BOOLEAN(Ended)
};

class TXMLLeafType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(LEAF_FIELDS)
};

class TXMLInnerType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(INNER_FIELDS)
    TXMLLeafType* Leaf() { return ChildNodeAs<TXMLLeafType>("Leaf"); }
};

class TXMLOuterType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(OUTER_FIELDS)
    TXMLInnerType* Inner() { return ChildNodeAs<TXMLInnerType>("Inner"); }
};

// A flat object for a nested document: Depth and Width are members here, and the table's paths
// lead each to its own element.
class TOuterSettings {
public:
    TOuterSettings() { XML_START_FIELDS(OUTER_FIELDS); }
    void Read(TXMLOuterType* node) { XML_READ_FIELDS(OUTER_FIELDS, node); }
    void Write(TXMLOuterType* node) { XML_WRITE_FIELDS(OUTER_FIELDS, node); }
    XML_FIELD_DECLARATIONS(OUTER_FIELDS)
};

class TExampleSettings {
public:
    TExampleSettings() { SetDefaultValues(); }
    // Start values come from the tables too, so a new field needs no line here. Spare is marked
    // NoStart and is skipped; it keeps the 0 it was declared with.
    void SetDefaultValues() {
        XML_START_FIELDS(EXAMPLE_FIELDS);
        XML_START_FIELDS(ORDERED_FIELDS);
    }
    // The two tables run one after the other, so attributes added for ORDERED_FIELDS follow those
    // added for EXAMPLE_FIELDS. Fields that a rule leaves unread keep what they held before, which
    // is why the tests begin with a freshly constructed object.
    void Read(TXMLExampleType* node) {
        XML_READ_FIELDS(EXAMPLE_FIELDS, node);
        XML_READ_FIELDS(ORDERED_FIELDS, node);
    }
    void Write(TXMLExampleType* node) {
        XML_WRITE_FIELDS(EXAMPLE_FIELDS, node);
        XML_WRITE_FIELDS(ORDERED_FIELDS, node);
    }

    XML_FIELD_DECLARATIONS(EXAMPLE_FIELDS)
    XML_FIELD_DECLARATIONS(ORDERED_FIELDS)
    QStringList Steps;

private:
    // The step runs at its place in the table: after Tries, before Shade.
    void ReadMarker(TXMLExampleType* node) { Steps << "read " + node->AttributeNames().join(','); }
    // The names are collected before SetMarker adds the attribute, so on a first write Marker is
    // not in its own list.
    void WriteMarker(TXMLExampleType* node) {
        node->SetMarker("written after " + node->AttributeNames().join(','));
    }
};

// Shows the four sources a field can be filled from: start values on construction, first-use
// values on request, the node on a read, and the absent value when the node lacks the attribute.
class TStore {
public:
    TStore() { XML_START_FIELDS(STORE_FIELDS); }
    void Read(TXMLStoreType* node) { XML_READ_FIELDS(STORE_FIELDS, node); }
    void Write(TXMLStoreType* node) { XML_WRITE_FIELDS(STORE_FIELDS, node); }
    void FirstUse() { XML_FIRST_USE_FIELDS(STORE_FIELDS); }
    XML_FIELD_DECLARATIONS(STORE_FIELDS)
};

// Empty xml skips the load, and BindRoot then makes a root named tag in the blank document. The
// node belongs to the document, so the document must outlive the returned pointer.
template <class T> T* Bind(TXMLDocument& document, const QString& xml, const QString& tag) {
    if (!xml.isEmpty()) document.LoadFromXML(xml);
    return document.BindRoot<T>(tag);
}

} // namespace

// Reading has side effects on the node. A blank Visible is replaced by its default, while "abc" in
// Size gives 10 to the caller but stays in the document, so text that somebody typed is not lost
// by a mere read.
TEST(XMLFieldAccessors, OneLineAttributesReadDefaultsWriteThemBackAndKeepUnparsableText) {
    TXMLDocument document;
    auto* node = Bind<TXMLPlainType>(document, R"(<Plain Visible=" " Size="abc"/>)", "Plain");
    EXPECT_EQ(node->Size(), 10);
    EXPECT_TRUE(node->Visible());
    EXPECT_EQ(node->Caption(), "");
    EXPECT_EQ(node->Port(), 1859);
    EXPECT_EQ(node->Prefix(), "");
    // Loaded attributes keep their places, and Caption and "Port." follow in the order in which
    // the getters above were called.
    EXPECT_EQ(node->XML(), R"(<Plain Visible="true" Size="abc" Caption="" Port.="1859"><Prefix/></Plain>)");

    node->SetSize(-3);
    node->SetVisible(false);
    node->SetCaption("a<b");
    node->SetPort(1860);
    node->SetPrefix("8");
    EXPECT_EQ(node->XML(),
              R"(<Plain Visible="false" Size="-3" Caption="a&lt;b" Port.="1860"><Prefix>8</Prefix></Plain>)");
    EXPECT_EQ(node->Size(), -3);
}

// Surrounding spaces are tolerated: " 7 " reads as 7 and " 0 " as false. The error message quotes
// the trimmed text, so " yes " appears as 'yes'.
TEST(XMLFieldAccessors, StrictAttributesHaveNoDefaultAndRaiseOnTextThatDoesNotConvert) {
    TXMLDocument document;
    auto* node = Bind<TXMLPlainType>(document, R"(<Plain Count=" 7 " Ended=" 0 "/>)", "Plain");
    EXPECT_EQ(node->Count(), 7);
    EXPECT_FALSE(node->Ended());
    node->SetEnded(true);
    EXPECT_TRUE(node->Ended());
    node->SetAttribute("Ended", " yes ");
    node->SetAttribute("Count", "x");
    // A try block instead of EXPECT_THROW, because the message is checked as well. ADD_FAILURE is
    // reached only when Ended() returns normally.
    try {
        node->Ended();
        ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
        EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value for Ended");
    }
    EXPECT_THROW(node->Count(), EXMLError);

    TXMLDocument empty;
    auto* absent = Bind<TXMLPlainType>(empty, QString(), "Plain");
    // The getter first adds the absent attribute with empty text and then fails to convert that
    // text, so it throws and still leaves a trace in the document.
    EXPECT_THROW(absent->Count(), EXMLError);
    EXPECT_EQ(absent->XML(), R"(<Plain Count=""/>)"); // added empty, nothing invented
}

TEST(XMLFieldAccessors, WindowPositionsBelowTheMarkLeaveTheAttribute) {
    TXMLDocument document;
    auto* window = Bind<TXMLWindowType>(document, R"(<Window Top="7"/>)", "Window");
    // The two values lie on either side of the limit: -9999 is dropped and Top stays 7, while
    // -9998 is stored.
    window->SetTop(-9999);
    window->SetLeft(-9998);
    EXPECT_EQ(window->XML(), R"(<Window Top="7" Left="-9998"/>)");
}

TEST(XMLFieldTables, StartValuesComeFromTheTable) {
    GDefaultSize = 12;
    TExampleSettings settings;
    // Put back at once, as the variable is shared by the other tests. The settings object copied
    // 12 on construction and does not follow the change.
    GDefaultSize = 10;
    EXPECT_EQ(settings.Size, 12);
    EXPECT_EQ(settings.Caption, "Untitled");
    EXPECT_EQ(settings.Note, "none");
    EXPECT_EQ(settings.Shade, shMedium);
    EXPECT_EQ(settings.Style, shMedium);
    EXPECT_EQ(settings.Timeout, 15000u);
    EXPECT_TRUE(settings.Visible);
    EXPECT_EQ(settings.Level, 1000); // the start value, not the absent value
    EXPECT_EQ(settings.Spare, 0);    // left alone
}

// Loaded attributes stay in front and the added ones follow in table order. MaxTries is added
// blank and its older name OldTries then receives the default 2. Limit and Skipped are added too,
// since LoadOnly restrains writing and not reading.
TEST(XMLFieldTables, AReadAddsMissingAttributesInTableOrderAndStepsRunInPlace) {
    TXMLDocument document;
    auto* node = Bind<TXMLExampleType>(document, R"(<Example Keep="me" Caption=" "/>)", "Example");
    TExampleSettings settings;
    settings.Read(node);
    EXPECT_EQ(node->XML(),
              R"(<Example Keep="me" Caption=" " Size="10" Limit="100" Colour="7" Note="" )"
              R"(Port.="1859" MaxTries="" OldTries="2" Shade="1" Tone="0" Style="" Timeout="15000" )"
              R"(Level="999" Spare="4" First="1" Second="2" Skipped="0" Third="3"/>)");
    // Lists what the node held at the moment of the step: the two loaded attributes and those
    // added by the fields up to Tries. Shade and later ones are not there yet.
    EXPECT_EQ(settings.Steps,
              QStringList{"read Keep,Caption,Size,Limit,Colour,Note,Port.,MaxTries,OldTries"});
    EXPECT_EQ(settings.Caption, "Untitled"); // blank keeps the start value
    EXPECT_EQ(settings.Note, "");            // taken as it is
    EXPECT_EQ(settings.Tries, 2);
    EXPECT_EQ(settings.Style, shLight); // the conversion of an empty text
    EXPECT_TRUE(settings.Visible);      // absent: not read, and not added
    EXPECT_EQ(settings.Level, 999);
}

// Limits are applied to the signed number before it is stored: Timeout "-1" becomes 1000, not a
// huge unsigned value. "3000000000" is above 2147483647, so it counts as unparsable and gives the
// default 15000. For Tries a blank MaxTries passes on to OldTries and gives 9, but "x" stops there
// and gives the default 2.
TEST(XMLFieldTables, RulesShapeTheReadValue) {
    struct Case {
        const char* attributes;
        // Returning int64_t lets integers, enums, booleans and unsigned fields share one table and
        // one comparison.
        std::function<int64_t(const TExampleSettings&)> field;
        int64_t expected;
    } cases[] = {
        {R"(Size="4")", [](auto& s) { return s.Size; }, 5},
        {R"(Size="5")", [](auto& s) { return s.Size; }, 5},
        {R"(Size="6")", [](auto& s) { return s.Size; }, 6},
        {R"(Size="x")", [](auto& s) { return s.Size; }, 10},
        {R"(Limit="501")", [](auto& s) { return s.Limit; }, 500},
        {R"(Limit="2")", [](auto& s) { return s.Limit; }, 3},
        {R"(Colour="0")", [](auto& s) { return s.Colour; }, 0x444444},
        {R"(Colour="5")", [](auto& s) { return s.Colour; }, 5},
        {R"(Port.="1870" Port="1")", [](auto& s) { return s.Port; }, 1870},
        {R"(MaxTries="3" OldTries="9")", [](auto& s) { return s.Tries; }, 3},
        {R"(MaxTries=" " OldTries="9")", [](auto& s) { return s.Tries; }, 9},
        {R"(MaxTries="x" OldTries="9")", [](auto& s) { return s.Tries; }, 2},
        {R"(Shade="2")", [](auto& s) { return s.Shade; }, shDark},
        {R"(Shade="7")", [](auto& s) { return s.Shade; }, shMedium}, // out of range: kept
        {R"(Tone="-1")", [](auto& s) { return s.Tone; }, shDark},    // out of range: the fallback
        {R"(Style="Dark")", [](auto& s) { return s.Style; }, shDark},
        {R"(Timeout="-1")", [](auto& s) { return s.Timeout; }, 1000},
        {R"(Timeout="3000000000")", [](auto& s) { return s.Timeout; }, 15000}, // not a 32-bit number
        {R"(Visible="false")", [](auto& s) { return s.Visible; }, 0},
        {R"(Visible="")", [](auto& s) { return s.Visible; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        TXMLDocument document;
        auto* node =
            Bind<TXMLExampleType>(document, QStringLiteral("<Example %1/>").arg(c.attributes), "Example");
        // Built anew for each row, so a value that is kept, such as Shade for "7", is the start
        // value and not a leftover of the row before.
        TExampleSettings settings;
        settings.Read(node);
        EXPECT_EQ(c.field(settings), c.expected);
    }
}

TEST(XMLFieldTables, AWriteStoresSavedFieldsInWriteOrderAndSkipsLoadOnlyOnes) {
    TXMLDocument document;
    auto* node = Bind<TXMLExampleType>(document, QString(), "Example");
    TExampleSettings settings;
    // Below the minimum of 5, yet written as "3": the limits act on reading, not on writing.
    settings.Size = 3;
    settings.Timeout = 20000;
    settings.Shade = shDark;
    settings.Style = shDark;
    settings.Write(node);
    // Limit and Skipped do not appear because they are LoadOnly. Visible does, since
    // OnlyWhenPresent concerns reads. The write order numbers 1, 2 and 3 put Second, Third and
    // First in that sequence.
    EXPECT_EQ(node->XML(), R"(<Example Size="3" Colour="7" Caption="Untitled" Note="none" Port.="1859" )"
                           R"(MaxTries="2" Marker="written after Size,Colour,Caption,Note,Port.,MaxTries" )"
                           R"(Shade="2" Tone="0" Style="Dark" Timeout="20000" Visible="true" )"
                           R"(Level="1000" Spare="0" Second="2" Third="3" First="1"/>)");

    // Read back, the same values; what the read adds goes to the end, and a loaded document keeps its
    // attribute order whatever the write order.
    TExampleSettings again;
    again.Read(node);
    EXPECT_EQ(again.Timeout, 20000u);
    EXPECT_EQ(again.Style, shDark);
    // Compares just the tail, because the front has changed: Size was read as 5 and is stored so,
    // and Marker now lists more names.
    again.Write(node);
    EXPECT_TRUE(node->XML().endsWith(R"(Second="2" Third="3" First="1" Limit="100" Skipped="0"/>)"))
        << node->XML().toStdString();
}

TEST(XMLFieldTables, StoreFieldsTakeStartAbsentAndFirstUseValuesApart) {
    // The values are global and this test alters them, so it starts by resetting them.
    GFirstUse = TFirstUse{};
    TStore store;
    EXPECT_TRUE(store.ShowTips);
    EXPECT_EQ(store.Prefix, "9");
    EXPECT_EQ(store.Rows, 20);
    EXPECT_EQ(store.WindowTop, 5);
    EXPECT_FALSE(store.Remembered);

    // Tips feeds two fields. ShowTips was true already, so Remembered, which goes from false to
    // true, is the one that shows the effect.
    GFirstUse.Tips = true;
    store.FirstUse();
    EXPECT_TRUE(store.ShowTips);
    EXPECT_EQ(store.Prefix, "0");
    EXPECT_EQ(store.Rows, 20); // no first-use value
    EXPECT_EQ(store.WindowTop, 40);
    EXPECT_TRUE(store.Remembered);

    // An absent attribute reads as the first-use value of the moment.
    GFirstUse.Tips = false;
    TXMLDocument document;
    auto* node = Bind<TXMLStoreType>(document, R"(<Store Top="12"/>)", "Store");
    // Rows goes from 20 to 0, its absent value, and the read stores that 0 in the node. Top is
    // present, so 12 wins over the first-use 40.
    store.Read(node);
    EXPECT_FALSE(store.ShowTips);
    EXPECT_EQ(store.Rows, 0);
    EXPECT_EQ(store.WindowTop, 12);
    EXPECT_TRUE(store.Remembered); // no attribute: left alone
    EXPECT_EQ(node->XML(), R"(<Store Top="12" Tips="false" Rows="0"><Prefix/></Store>)");

    // A position at the mark is not written, so the attribute keeps its old 12 while Prefix is
    // updated as usual.
    store.WindowTop = -9999;
    store.Prefix = "7";
    store.Write(node);
    EXPECT_EQ(node->XML(), R"(<Store Top="12" Tips="false" Rows="0"><Prefix>7</Prefix></Store>)");
}

TEST(XMLFieldTables, ChildTablesKeepTheElementsInTheirPlaces) {
    // Leaf sits inside Inner, and Inner precedes Note, because the table reaches Leaf through
    // Inner first. Before and After are attributes of Outer, so the child entries between them
    // leave no gap.
    const QString expected = R"(<Outer Before="1" After="2"><Inner Width="4"><Leaf Depth="3"/></Inner>)"
                             R"(<Note>n</Note></Outer>)";
    {
        TXMLDocument document;
        auto* node = Bind<TXMLOuterType>(document, QString(), "Outer");
        TOuterSettings settings;
        EXPECT_EQ(settings.Depth, 3);
        EXPECT_EQ(settings.Width, 4);
        settings.Write(node);
        EXPECT_EQ(node->XML(), expected);
    }
    TXMLDocument document;
    auto* node = Bind<TXMLOuterType>(document, R"(<Outer><Inner Width="9"/></Outer>)", "Outer");
    TOuterSettings settings;
    settings.Read(node);
    EXPECT_EQ(settings.Width, 9);
    // An absent Note takes its absent value, the empty string, and not the start value "n" that
    // the constructor gave it.
    EXPECT_EQ(settings.Note, "");
    // Inner was loaded, so it is reused with its Width of 9. Leaf is created inside it with the
    // default 3, and an empty Note is added after it.
    EXPECT_EQ(node->XML(), R"(<Outer Before="1" After="2"><Inner Width="9"><Leaf Depth="3"/></Inner>)"
                           R"(<Note/></Outer>)");
}
