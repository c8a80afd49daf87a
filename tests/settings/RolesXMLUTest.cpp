/*
 * Covers the XML form of a role: permissions with their features, named dock layouts, and the hex
 * text in which layout data is stored. OpenRoleXML or NewRole hands back a document and sets a
 * plain pointer to its role; ReadRoleDocument then gathers the tree into plain values, which the
 * tests compare with the tree itself. Typed getters also write a missing or blank value's default
 * into the document, so the tests call the getter first and look at the attribute afterwards. The
 * document has to stay in scope as long as its nodes are used.
 */
#include "SettingsTestSupport.h"

#include "settings/DockLayoutText.h"
#include "settings/RolesXMLU.h"

#include <tuple>

using settingstest::DataFile;

namespace {

// Decodes as UTF-8 and drops any XML encoding declaration's effect, since the parser receives text
// already converted.
QString ReadText(const QString& name) {
    return QString::fromUtf8(testsupport::ReadFile(DataFile(name)));
}

} // namespace

TEST(RolesXMLU, RoleWithOnlyANameReadsDefaultsAndWritesThemBack) {
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(QStringLiteral("<Role Name=\"Operators\"/>"), role);
    EXPECT_EQ(role->Name(), "Operators");
    EXPECT_EQ(role->LayoutName(), "");
    EXPECT_FALSE(role->VIOC());
    EXPECT_EQ(role->Version(), -1);
    EXPECT_EQ(role->Permissions()->Count(), 0);
    EXPECT_EQ(role->Layouts()->Count(), 0);
    // These attributes were not in the source text; the VIOC() and Version() calls above put them
    // there.
    EXPECT_EQ(role->FindAttribute("VIOC"), QString("false"));
    EXPECT_EQ(role->FindAttribute("Version"), QString("-1"));

    const TRoleDocumentValues values = ReadRoleDocument(role);
    // An empty layout name with no layouts is a normal result and not an error: the data is empty
    // and nothing is granted.
    EXPECT_FALSE(values.LayoutFound);
    EXPECT_EQ(values.LayoutData, "");
    EXPECT_FALSE(values.Granted(rpAvailability, rfQueueList));
}

TEST(RolesXMLU, FeatureReadOnlyDefaultsOnlyWhenBlank) {
    // text of ReadOnly, value read, text afterwards
    const std::tuple<const char*, int32_t, const char*> cases[] = {
        {"", 0, "0"}, {"  ", 0, "0"}, {"abc", 0, "abc"}, {"1", 1, "1"}, {"2", 2, "2"}, {" 2 ", 2, " 2 "},
    };
    // Only blank text is replaced by "0". "abc" also reads as 0 but stays in the document as it
    // was, and " 2 " reads as 2 with its blanks kept, so reading never destroys text somebody
    // entered.
    for (const auto& [text, expected, after] : cases) {
        TXMLRoleType* role = nullptr;
        auto document = OpenRoleXML(QStringLiteral("<Role><Permissions><Permission><Features>"
                                                   "<Feature Name=\"F\" ReadOnly=\"%1\"/>"
                                                   "</Features></Permission></Permissions></Role>")
                                        .arg(QLatin1String(text)),
                                    role);
        TXMLFeatureType* feature = role->Permissions()->Items(0)->Features()->Items(0);
        EXPECT_EQ(feature->ReadOnly(), expected) << text;
        EXPECT_EQ(feature->FindAttribute("ReadOnly"), QString(after)) << text;
    }
    // A missing attribute is treated like a blank one.
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(QStringLiteral("<Role><Permissions><Permission><Features><Feature/>"
                                               "</Features></Permission></Permissions></Role>"),
                                role);
    TXMLFeatureType* feature = role->Permissions()->Items(0)->Features()->Items(0);
    EXPECT_EQ(feature->ReadOnly(), 0);
    EXPECT_EQ(feature->FindAttribute("ReadOnly"), QString("0"));
}

TEST(RolesXMLU, HexDecodeTable) {
    // The text is taken two characters at a time, and a single one left over is dropped: "3c7"
    // gives just "<". A pair that is no hex number yields code 0 instead of being skipped, so
    // "ZZ41" keeps its length of two characters. "-1" is such a pair too, not a negative code.
    const std::pair<const char*, QString> cases[] = {
        {"", QString()},
        {"3C73", QStringLiteral("<s")},
        {"3c7", QStringLiteral("<")},
        {"ZZ41", QString(QChar(0)) + 'A'},
        {"616263", QStringLiteral("abc")},
        {"0a", QStringLiteral("\n")},
        {" A\t4", QString(QChar(0x0A)) + QChar(4)}, // blanks and control characters around a digit
        {"4", QString()},
        {"-1", QString(QChar(0))},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HexDecodeText(QString::fromLatin1(text)), expected) << text;
}

TEST(RolesXMLU, HexEncodeIsUpperCaseAndRoundTripsEveryCodeBelow256) {
    EXPECT_EQ(HexEncodeText(QStringLiteral("abc")), "616263");
    EXPECT_EQ(HexEncodeText(QStringLiteral("\n")), "0A");
    EXPECT_EQ(HexEncodeText(QString(QChar(0xFF))), "FF");
    // No two-digit form: written as "?".
    EXPECT_EQ(HexEncodeText(QString(QChar(0x20AC))), "3F");

    // Starts at code 0, so the round trip also covers a null character inside the string, which a
    // zero-terminated copy would cut short.
    QString all;
    for (int code = 0; code < 256; ++code)
        all += QChar(code);
    EXPECT_EQ(HexDecodeText(HexEncodeText(all)), all);
    // Equality here also shows that the built-in layout holds no character above 255, since that
    // would come back as "?".
    EXPECT_EQ(HexDecodeText(HexEncodeText(kDefaultDockLayoutXML)), kDefaultDockLayoutXML);

    TXMLRoleType* role = nullptr;
    auto document = NewRole(role);
    TXMLLMDcontents* contents = role->Layouts()->Add()->LMDContents();
    // Line ends survive as 0D0A in the hex text, whereas an XML parser would turn a literal CR LF
    // into a single LF.
    contents->SetDataEncoded(QStringLiteral("<a b=\"1\"/>\r\n"));
    EXPECT_EQ(contents->Data(), "3C6120623D2231222F3E0D0A");
    EXPECT_EQ(contents->DataDecoded(), "<a b=\"1\"/>\r\n");
    EXPECT_EQ(contents->Version(), -1);
}

// The two layouts of the fixture have names that differ in case alone. Looking up the role's
// layout with Find would therefore return the wrong one, so ReadRoleDocument has to compare
// exactly.
TEST(RolesXMLU, LayoutNameSelectsByExactCaseWhileFindIgnoresCase) {
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(ReadText("RoleReception.xml"), role);
    TXMLLayoutsList* layouts = role->Layouts();
    ASSERT_EQ(layouts->Count(), 2);
    // Find takes the first match in any case: the layout the role does not use.
    EXPECT_EQ(layouts->Find(QStringLiteral("RECEPTION LAYOUT")), layouts->Items(0));
    EXPECT_EQ(layouts->Find(QStringLiteral("Reception Layout")), layouts->Items(0));
    EXPECT_EQ(layouts->Find(QStringLiteral("Night")), nullptr);

    const TRoleDocumentValues values = ReadRoleDocument(role);
    EXPECT_TRUE(values.VIOC);
    EXPECT_EQ(values.Version, 3);
    EXPECT_EQ(values.LayoutName, "Reception Layout");
    ASSERT_TRUE(values.LayoutFound);
    // Tells the two apart: the version and data must come from the second layout, not from
    // Items(0), which Find returns for the same name.
    EXPECT_EQ(values.LayoutVersion, 2);
    EXPECT_TRUE(values.LayoutData.startsWith("<sitelist> <site id=\"ConsoleForm.LMDDockSite1\">"));
    EXPECT_TRUE(values.LayoutData.endsWith("</sitelist> "));
}

TEST(RolesXMLU, ListsCountOnlyTheirItemsAndNamesAreRecognisedInAnyCase) {
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(ReadText("RoleReception.xml"), role);
    TXMLPermissionList* permissions = role->Permissions();
    EXPECT_EQ(permissions->Count(), 3);
    EXPECT_EQ(permissions->Items(0)->Features()->Count(), 5);
    // An index equal to the count and a negative one both throw; neither gives null, so callers
    // need no null check but must stay within the count.
    EXPECT_THROW(permissions->Items(3), EListError);
    EXPECT_THROW(permissions->Items(-1), EListError);
    EXPECT_EQ(permissions->Find(QStringLiteral("ROLE.PERMISSION.UNDOCK")), permissions->Items(1));

    // A feature that is not listed has no value at all, which differs from 0: a listed feature
    // with a blank or unreadable ReadOnly is granted, an absent one is not.
    const TRoleDocumentValues values = ReadRoleDocument(role);
    EXPECT_TRUE(values.Granted(rpAvailability, rfQueueList));
    EXPECT_FALSE(values.Granted(rpAvailability, rfCallPark));               // ReadOnly 2
    EXPECT_TRUE(values.Granted(rpAvailability, rfCallHistory));             // blank: 0
    EXPECT_EQ(values.ReadOnly[rpAvailability][rfSpeedDial], 0);             // letters: the default
    EXPECT_FALSE(values.ReadOnly[rpAvailability][rfDirectory].has_value()); // not a Feature element
    EXPECT_TRUE(values.Granted(rpUndock, rfDirectory));
    EXPECT_FALSE(values.Granted(rpUndock, rfQueueList)); // only the unknown permission names it
    for (int f = 0; f < kRoleFeatureCount; ++f)
        EXPECT_FALSE(values.ReadOnly[rpDisable][f].has_value()) << f; // a Description is no permission
}

TEST(RolesXMLU, TextsThatCannotBeOpened) {
    // In turn: no text, a tag cut short, well-formed XML with the wrong root name, and plain
    // words. One exception type covers them all, so a caller has a single case to handle.
    for (const char* text : {"", "<Role", "<Roles Name=\"x\"/>", "not xml"}) {
        TXMLRoleType* role = nullptr;
        EXPECT_THROW(OpenRoleXML(QString::fromLatin1(text), role), EXMLError) << text;
    }
}

TEST(RolesXMLU, BuiltInFullRole) {
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(DefaultRoleXML(), role);
    EXPECT_EQ(role->Name(), "Full");
    // Keeps its capital letter because the attribute was already there: reading it does not
    // rewrite it in the lower case used for a default.
    EXPECT_EQ(role->FindAttribute("VIOC"), QString("False"));
    const TRoleDocumentValues values = ReadRoleDocument(role);
    EXPECT_FALSE(values.VIOC);
    EXPECT_EQ(values.Version, 1);
    EXPECT_EQ(values.LayoutName, "Full - Default");

    // feature: Availability, Undock, Disable
    const int32_t expected[kRoleFeatureCount][kRolePermissionCount] = {
        {0, 0, 0}, {1, 2, 2}, {1, 2, 2}, {1, 0, 2}, {0, 0, 0},
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 0},
    };
    ASSERT_EQ(role->Permissions()->Count(), 3);
    for (int p = 0; p < kRolePermissionCount; ++p) {
        // Position and enum value must agree: the built-in text has to list its permissions in the
        // order of TRolePermissionKind.
        EXPECT_EQ(role->Permissions()->Items(p)->Name(),
                  RolePermissionName(static_cast<TRolePermissionKind>(p)));
        EXPECT_EQ(role->Permissions()->Items(p)->Features()->Count(), kRoleFeatureCount);
        // ReadOnly holds optional values, and an empty one is not equal to 0, so a feature missing
        // from the text fails here even where 0 is expected.
        for (int f = 0; f < kRoleFeatureCount; ++f)
            EXPECT_EQ(values.ReadOnly[p][f], expected[f][p]) << p << ' ' << f;
    }
    EXPECT_EQ(RoleFeatureName(rfToolBars), "ROLE.Feature.ToolBars");

    ASSERT_TRUE(values.LayoutFound);
    EXPECT_EQ(values.LayoutVersion, 1);
    EXPECT_EQ(values.LayoutData, kDefaultDockLayoutXML);
    auto* window = role->Layouts()->Items(0)->ChildNodeAs<TXMLWindowType>(QStringLiteral("MainWindow"));
    EXPECT_EQ(window->GetAttributesText(), "Visible=true,State=0,Width=271,Height=708,Top=6,Left=182");

    // The panels left to right, with the sizes stored for each zone.
    const QString dock = values.LayoutData;
    // Each search starts where the previous panel was found, so the names must appear in this
    // order and not merely be present. A missing panel sets the position to -1, after which the
    // remaining ones fail too; the first message is the one to read.
    qsizetype at = 0;
    for (const char* panel :
         {"CallHistoryPanel\" visible=\"1\" hiddenwidth=\"142\" hiddenheight=\"655\" size=\"142\"",
          "QueueListPanel\" visible=\"1\" size=\"150\"", "CallsAreaBasePanel\" visible=\"1\" size=\"458\"",
          "ActiveCallsToolbarPanel\" visible=\"1\" size=\"175\"",
          "PanelDirectories\" visible=\"1\" size=\"303\"", "HoldQueueListPanel\" visible=\"1\" size=\"150\"",
          "ParkDevicesPanel\" visible=\"1\" size=\"465\"", "SpeedDialPanel\" visible=\"1\" size=\"249\"",
          "ContactSidebarPanel\" visible=\"1\" size=\"192\""}) {
        const qsizetype found = dock.indexOf("\"ConsoleForm." + QLatin1String(panel), at);
        EXPECT_GT(found, at) << panel;
        at = found;
    }
    // No run of two blanks may remain in the layout text.
    EXPECT_FALSE(dock.contains("  "));
}

TEST(RolesXMLU, UnknownPermissionAndFeatureNamesAreReportedInDocumentOrder) {
    TXMLRoleType* role = nullptr;
    auto document = OpenRoleXML(
        QStringLiteral("<Role><Permissions>"
                       "<Permission Name=\"ROLE.Permission.Print\"><Features>"
                       "<Feature Name=\"ROLE.Feature.Fax\"/></Features></Permission>"
                       "<Permission Name=\"ROLE.Permission.Availability\"><Features>"
                       "<Feature Name=\"ROLE.Feature.Clock\"/><Feature Name=\"ROLE.Feature.directory\"/>"
                       "<Feature Name=\"Pager\"/></Features></Permission>"
                       "</Permissions></Role>"),
        role);
    const TRoleDocumentValues values = ReadRoleDocument(role);
    // Unknown names are collected and do not stop the reading: the Availability permission after
    // the skipped one is still evaluated.
    EXPECT_EQ(values.SkippedPermissions, QStringList{"ROLE.Permission.Print"});
    // The features of a skipped permission are not looked at.
    EXPECT_EQ(values.SkippedFeatures, (QStringList{"ROLE.Feature.Clock", "Pager"}));
    // Written "directory" in small letters above, yet recognised, and so absent from the skipped
    // names.
    EXPECT_TRUE(values.Granted(rpAvailability, rfDirectory));
}
