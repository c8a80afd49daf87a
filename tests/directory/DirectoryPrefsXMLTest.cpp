/*
 * Checks that DirectoryPreferences and Directory documents read as typed values and keep them when
 * written out and loaded again. Two helpers flatten a bound tree into one line, so a test can
 * compare a whole document before and after a round trip. Reading is not passive: it can create
 * missing elements and write defaults into blank Booleans, so whether a test takes the markup
 * before or after a read changes what it sees. The other tests cover single attributes, list
 * edits, copying of filters and texts that fail to load.
 */
#include "DirectoryTestSupport.h"

#include "directory/DirectoryPrefsXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using directorytest::Fixture;

namespace {

// Every value the console reads of a "DirectoryPreferences" document, in one comparable line.
QString DescribePreferences(TXMLDirectoryPreferencesType* root) {
    QStringList parts;
    parts << QStringLiteral("same=%1").arg(root->AllUseSameFields());
    for (TXMLTabPositionType* tab : root->TabPositions()->ItemList())
        parts << tab->UniqueReference() + "@" + QString::number(tab->Position());
    // Asking for the panel creates it when the document has none, as the bare-root test shows. The
    // chained arg calls run in the order written, so missing Booleans are added as Visible,
    // AbsentVisible, NotesVisible.
    TXMLContactPanelType* panel = root->ContactPanel();
    parts << QStringLiteral("panel=%1,%2,%3,%4,%5,%6,%7")
                 .arg(panel->Visible())
                 .arg(panel->Width())
                 .arg(panel->AbsentVisible())
                 .arg(panel->NotesVisible())
                 .arg(panel->NotesHeight())
                 .arg(panel->FieldColWidth())
                 .arg(panel->ValueColWidth());
    // The brackets keep an empty list visible as [], with the icon fields always ahead of the data
    // fields.
    for (TXMLFieldsType* list : {panel->IconFields(), panel->DataFields()}) {
        QStringList names;
        for (TXMLNodeEx* column : list->ItemList())
            names << column->Name();
        parts << "[" + names.join('|') + "]";
    }
    parts << QStringLiteral("keep=%1").arg(root->FilterSearchPrefs()->KeepSearchResults());
    return parts.join(' ');
}

// The same for a "Directory" document; Size is left out, as one column has none.
QString DescribeDirectory(TXMLDirectoryType* root) {
    QStringList parts;
    parts << "owner=" + root->OwnerID();
    TXMLSearchFieldsType* fields = root->SearchFields();
    parts << "sort=" + fields->DefaultSortOrder();
    for (int i = 0; i < fields->Count(); ++i)
        parts << "field=" + fields->Field(i);
    // A column without the second-line attribute reads as -NIL- and one with an empty attribute as
    // empty text, so the two stay apart: "First Name/-NIL-" against "Number/".
    for (TXMLMultiLineColumnType* column : root->Columns()->ItemList())
        parts << "col=" + column->Name() + "/" + column->Line2Column();
    // Filters are listed before groups wherever they stand in the markup, so the line shows the
    // order within each kind but not how the two kinds interleave.
    TXMLFiltersType* filters = root->Filters();
    parts << QStringLiteral("phonetics=%1").arg(filters->UsePhonetics());
    for (TXMLFilterType* filter : filters->Filter()->ItemList())
        parts << "filter=" + filter->Condition() + "|" + filter->Field() + "|" + filter->Value();
    for (int i = 0; i < filters->DirectoryGroup()->Count(); ++i)
        parts << "group=" + filters->DirectoryGroup()->Item(i);
    return parts.join(' ');
}

TEST(DirectoryPreferencesDocument, FixtureReadsAndSurvivesARoundTrip) {
    auto bound = LoadDirectoryPreferences(Fixture("DirectoryPreferences.xml"));
    const QString read = DescribePreferences(bound.Root);
    // "False" and "1" are Booleans too; the note among the tab positions is not one of them.
    EXPECT_EQ(read, "same=0 ALL@0 {5D0C2A11-PDG-SALES}@2 {77E1B0F3-PDG-desk}@1 "
                    "panel=0,180,0,1,150,90,240 [Default Presence Icon|Alternates Icon] "
                    "[First Name|Last Name|Department] keep=0");
    // Three tab positions and the Note make four child elements, while ItemList yielded just the
    // three.
    EXPECT_EQ(bound.Root->TabPositions()->ChildElementCount(), 4);

    // Taken after the first read, so any default which that read wrote in is already part of the
    // text. The second document is also read before it is written, which is why the two markups
    // can be compared character for character.
    const QString markup = bound.Root->XML();
    EXPECT_FALSE(markup.startsWith("<?xml"));
    EXPECT_TRUE(markup.contains("<Note>kept as it is</Note>"));
    auto again = LoadDirectoryPreferences(markup);
    EXPECT_EQ(DescribePreferences(again.Root), read);
    EXPECT_EQ(again.Root->XML(), markup);
}

TEST(DirectoryPreferencesDocument, ARootAloneGainsItsBooleanDefaultsButNoIntegers) {
    auto bound = LoadDirectoryPreferences("<DirectoryPreferences/>");
    // The description must run before XML() below, because these reads are what build the tree.
    // Width 210, NotesHeight 230, FieldColWidth 100 and ValueColWidth -2 are reported here yet
    // leave no attribute in the markup.
    EXPECT_EQ(DescribePreferences(bound.Root), "same=1 panel=1,210,1,1,230,100,-2 [] [] keep=1");
    EXPECT_EQ(bound.Root->XML(),
              "<DirectoryPreferences AllUseSameFields=\"true\"><TabPositions/>"
              "<ContactPanel Visible=\"true\" AbsentVisible=\"true\" NotesVisible=\"true\"><IconFields/>"
              "<DataFields/></ContactPanel><FilterSearchPrefs KeepSearchResults=\"true\"/>"
              "</DirectoryPreferences>");
}

// How one attribute reads, and what the document holds afterwards.
struct AttributeCase {
    // Selects both the element that carries the attribute and the getter to call, so a new name
    // needs an entry in the readers map, and one in the node choice unless it belongs to the
    // contact panel.
    const char* name;
    std::optional<QString> stored; // nullopt: absent
    QString read;                  // the value read, as text
    std::optional<QString> after;  // the attribute afterwards; nullopt: absent
};

class AttributeReading : public ::testing::TestWithParam<AttributeCase> {};

// Each case builds fresh documents, stores the attribute as raw text, reads it through its typed
// getter and then looks at the raw attribute again. Defaults written in by one case therefore
// cannot reach the next.
TEST_P(AttributeReading, ReadsAndWritesBackByType) {
    const AttributeCase& c = GetParam();
    auto bound = NewDirectoryPreferences();
    TXMLContactPanelType* panel = bound.Root->ContactPanel();
    // A new document has no tab positions, so one is added to carry Position.
    TXMLTabPositionType* tab = bound.Root->TabPositions()->Add();
    // UsePhonetics belongs to the other kind of document, hence a Directory beside the
    // preferences.
    auto directory = NewDirectory();
    TXMLFiltersType* filters = directory.Root->Filters();
    const QString name = QString::fromLatin1(c.name);
    // The casts give the branches one common pointer type. Names not listed, such as Width or
    // Visible, fall through to the panel.
    TXMLNode* node = name == "AllUseSameFields"    ? static_cast<TXMLNode*>(bound.Root)
                     : name == "Position"          ? static_cast<TXMLNode*>(tab)
                     : name == "UsePhonetics"      ? static_cast<TXMLNode*>(filters)
                     : name == "KeepSearchResults" ? static_cast<TXMLNode*>(bound.Root->FilterSearchPrefs())
                                                   : static_cast<TXMLNode*>(panel);
    // Absent and empty are separate cases: nullopt sets nothing, while QString("") stores an
    // attribute with no text.
    if (c.stored) node->SetAttribute(name, *c.stored);

    // The getters are wrapped in lambdas so that just the one under test runs; calling them all to
    // fill the map would already write the Boolean defaults.
    const std::map<QString, std::function<QString()>> readers = {
        {"AllUseSameFields", [&] { return QString::number(bound.Root->AllUseSameFields()); }},
        {"Visible", [&] { return QString::number(panel->Visible()); }},
        {"NotesHeight", [&] { return QString::number(panel->NotesHeight()); }},
        {"ValueColWidth", [&] { return QString::number(panel->ValueColWidth()); }},
        {"Width", [&] { return QString::number(panel->Width()); }},
        {"Position", [&] { return QString::number(tab->Position()); }},
        {"UsePhonetics", [&] { return QString::number(filters->UsePhonetics()); }},
        {"KeepSearchResults",
         [&] { return QString::number(bound.Root->FilterSearchPrefs()->KeepSearchResults()); }},
    };
    // A name without a reader makes at() throw, so a mistyped case fails instead of passing
    // unnoticed.
    EXPECT_EQ(readers.at(name)(), c.read);
    // Has to follow the read, which is what writes the default: a stored " " reads as 1 and is
    // "true" by now, whereas "yes" also reads as 1 but is still "yes".
    EXPECT_EQ(node->FindAttribute(name), c.after);
}

// Two rows show that letter case does not matter, since their results differ from the defaults:
// "FALSE" gives 0 where the default is 1, and "True" gives 1 where it is 0.
INSTANTIATE_TEST_SUITE_P(
    DirectoryPreferencesDocument, AttributeReading,
    ::testing::Values(
        // Booleans: a blank one gets its default written in; text that does not parse is left alone.
        AttributeCase{"AllUseSameFields", std::nullopt, "1", QString("true")},
        AttributeCase{"AllUseSameFields", QString(""), "1", QString("true")},
        AttributeCase{"AllUseSameFields", QString(" "), "1", QString("true")},
        AttributeCase{"AllUseSameFields", QString("yes"), "1", QString("yes")},
        AttributeCase{"AllUseSameFields", QString("0"), "0", QString("0")},
        AttributeCase{"AllUseSameFields", QString("2"), "1", QString("2")},
        AttributeCase{"AllUseSameFields", QString("FALSE"), "0", QString("FALSE")},
        AttributeCase{"Visible", QString(""), "1", QString("true")},
        AttributeCase{"KeepSearchResults", std::nullopt, "1", QString("true")},
        AttributeCase{"UsePhonetics", std::nullopt, "0", QString("false")},
        AttributeCase{"UsePhonetics", QString("True"), "1", QString("True")},
        // Integers: the default is read and never written.
        AttributeCase{"Position", std::nullopt, "-1", std::nullopt},
        AttributeCase{"Position", QString(""), "-1", QString("")},
        AttributeCase{"Position", QString("two"), "-1", QString("two")},
        AttributeCase{"Position", QString("3"), "3", QString("3")},
        AttributeCase{"NotesHeight", std::nullopt, "230", std::nullopt},
        AttributeCase{"ValueColWidth", QString("x"), "-2", QString("x")},
        AttributeCase{"Width", QString(""), "210", QString("")}));

TEST(DirectoryDocument, FixtureReadsAndSurvivesARoundTrip) {
    auto bound = LoadDirectory(Fixture("PersonalGroupDirectory.xml"));
    const QString read = DescribeDirectory(bound.Root);
    EXPECT_EQ(read, "owner=U-1042 sort=Last Name field=First Name field=Last Name field=Department "
                    "col=Last Name/Department col=First Name/-NIL- col=Number/ col=Job Title/-NIL- "
                    "phonetics=1 filter=is equal to|Contact type|internal contact "
                    "filter=contains|Location|Bldg 4: east wing group=DGA-0007 group=DGA-0019");
    // Indexes follow document order: 0 Last Name, 1 First Name, 2 Number, 3 Job Title. Sizes are
    // checked singly for the first three, because reading a missing one throws.
    TXMLMultiLineColumnsType* columns = bound.Root->Columns();
    EXPECT_EQ(columns->Items(0)->Size(), 120);
    EXPECT_EQ(columns->Items(2)->Size(), 90);
    // The reader tells "never recorded" from "no second line" by the attribute.
    EXPECT_FALSE(columns->Items(1)->HasLine2Column());
    EXPECT_TRUE(columns->Items(2)->HasLine2Column());

    const QString markup = bound.Root->XML();
    auto again = LoadDirectory(markup);
    EXPECT_EQ(DescribeDirectory(again.Root), read);
    EXPECT_EQ(again.Root->Columns()->Items(1)->Size(), 100);
}

TEST(DirectoryDocument, AColumnWithoutAUsableSizeFailsToRead) {
    auto bound = LoadDirectory("<Directory><Columns><Column Name=\"A\"/><Column Name=\"B\" Size=\"\"/>"
                               "<Column Name=\"C\" Size=\"wide\"/><Column Name=\"D\" Size=\"-3\"/>"
                               "</Columns></Directory>");
    // Loading succeeds although three sizes are unusable; the error comes when Size() is called.
    // Absent, blank and non-numeric text all throw, as there is no default to fall back on.
    TXMLMultiLineColumnsType* columns = bound.Root->Columns();
    EXPECT_THROW(columns->Items(0)->Size(), EXMLError);
    EXPECT_THROW(columns->Items(1)->Size(), EXMLError);
    EXPECT_THROW(columns->Items(2)->Size(), EXMLError);
    // A negative number parses, and the getter applies no range check to it.
    EXPECT_EQ(columns->Items(3)->Size(), -3);
}

TEST(DirectoryDocument, TextListsAddAndInsertTheirItemsText) {
    auto bound = NewDirectory();
    TXMLSearchFieldsType* fields = bound.Root->SearchFields();
    fields->Add("Last Name");
    fields->Insert(0, "First Name");
    // An index past the end appends: with two fields present, position 9 puts Number third.
    fields->Insert(9, "Number");
    fields->SetDefaultSortOrder("Number");
    TXMLString_List* groups = bound.Root->Filters()->DirectoryGroup();
    groups->Add("G2");
    groups->Insert(0, "G1");
    // Filters and groups share one parent element, yet each list counts its own kind, giving 1 and
    // 2 below. UsePhonetics is never read here, so no default for it appears in the markup.
    bound.Root->Filters()->Filter()->Add()->SetField("Department");
    EXPECT_EQ(bound.Root->XML(),
              "<Directory><SearchFields DefaultSortOrder=\"Number\"><Field>First Name</Field>"
              "<Field>Last Name</Field><Field>Number</Field></SearchFields><Filters>"
              "<DirectoryGroup>G1</DirectoryGroup><DirectoryGroup>G2</DirectoryGroup>"
              "<Filter><Field>Department</Field></Filter></Filters></Directory>");
    EXPECT_EQ(groups->Count(), 2);
    EXPECT_EQ(bound.Root->Filters()->Filter()->Count(), 1);
}

TEST(DirectoryDocument, CopyFromReplacesFiltersAndGroupsInOrder) {
    auto source = LoadDirectory(Fixture("PersonalGroupDirectory.xml"));
    auto target = LoadDirectory("<Directory OwnerID=\"U-9\"><Filters UsePhonetics=\"false\"><Filter>"
                                "<Field>Old</Field></Filter><DirectoryGroup>OLD</DirectoryGroup>"
                                "</Filters></Directory>");
    // The old filter, the old group and the false flag all give way to the source's values, while
    // OwnerID, which lies outside Filters, stays U-9.
    target.Root->Filters()->CopyFrom(source.Root->Filters());
    EXPECT_EQ(DescribeDirectory(target.Root),
              "owner=U-9 sort= phonetics=1 filter=is equal to|Contact type|internal contact "
              "filter=contains|Location|Bldg 4: east wing group=DGA-0007 group=DGA-0019");
    // Source and target are the same element here. Clearing the target before copying would leave
    // nothing to copy, so the count has to remain 2.
    target.Root->Filters()->CopyFrom(target.Root->Filters());
    EXPECT_EQ(target.Root->Filters()->Filter()->Count(), 2);
}

TEST(DirectoryDocuments, EmptyTextsLoadAsARootAndOthersFail) {
    // Nothing has been read from these two roots, so they are written without default attributes
    // or child elements.
    EXPECT_EQ(LoadDirectory(QString()).Root->XML(), "<Directory/>");
    EXPECT_EQ(NewDirectoryPreferences().Root->XML(), "<DirectoryPreferences/>");
    EXPECT_THROW(LoadDirectory("<Directory>"), EXMLError);
    // Well-formed text with the wrong root element fails just like text that does not parse.
    EXPECT_THROW(LoadDirectory("<DirectoryPreferences/>"), EXMLError);
    EXPECT_THROW(LoadDirectoryPreferences("not xml"), EXMLError);
}

} // namespace
