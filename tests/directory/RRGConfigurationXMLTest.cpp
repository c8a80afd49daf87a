/*
 * Exercises the loaders for the Sources, Partitions and Configuration documents. Each loader
 * returns the document and hands its typed root back through a reference parameter; the tests keep
 * the document in a local while they use the root. The round trips read a fixture, edit it through
 * the setters, write it with XML() and load that text again to see that the edits arrived.
 */
#include "DirectoryTestSupport.h"

#include "core/XMLDocument.h"
#include "directory/model/RRGConfigurationXML.h"

#include <gtest/gtest.h>

using directorytest::Fixture;

namespace {

// The driver of every number type 0 to 8, joined; out-of-range types have none.
QString Drivers(TXMLCTISourcesType* root) {
    QStringList drivers;
    // Types 0 and 8 lie outside the range and add empty entries, so the joined text begins and
    // ends with a bar. An absent driver is empty too: without a pager the text ends in two bars.
    for (int type = 0; type <= 8; ++type)
        drivers << root->DriverOfNumberType(type);
    return drivers.join('|');
}

TEST(LoadSources, EachNumberTypeReadsItsOwnElementAndSurvivesARoundTrip) {
    TXMLCTISourcesType* root = nullptr;
    auto document = LoadSources(Fixture("Sources.xml"), root);
    // 1 extension, 2 home, 3 mobile, 4 business 1, 5 business 2, 6 fax, 7 pager (absent here).
    const QString expected = "|CUCM-1|PSTN-HOME|MOBILITY|PSTN-EU|PSTN-US|FAXSRV||";
    EXPECT_EQ(Drivers(root), expected);
    EXPECT_EQ(root->Type(), "CTI");
    EXPECT_EQ(root->Default(), "CUCM-1");
    EXPECT_EQ(root->System(), "CUCM cluster A");

    TXMLCTISourcesType* again = nullptr;
    auto copy = LoadSources(root->XML(), again);
    EXPECT_EQ(Drivers(again), expected);
    // The pager has no element in the fixture, so this setter must create one, while the next
    // replaces an existing value.
    again->SetPager("PAGING");
    again->SetBusiness2("PSTN-CA");
    // Changing the default leaves the drivers alone: extension still reads CUCM-1 below.
    again->SetDefault("CUCM-2");
    TXMLCTISourcesType* changed = nullptr;
    auto third = LoadSources(again->XML(), changed);
    EXPECT_EQ(Drivers(changed), "|CUCM-1|PSTN-HOME|MOBILITY|PSTN-EU|PSTN-CA|FAXSRV|PAGING|");
    EXPECT_EQ(changed->Default(), "CUCM-2");
}

TEST(LoadPartitions, KeysJoinInDocumentOrderAndSurvivesARoundTrip) {
    TXMLCTIPartitionsType* root = nullptr;
    auto document = LoadPartitions(Fixture("Partitions.xml"), root);
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->PkidList(), "PT-Internal,PT-Lobby");
    EXPECT_EQ(root->Type(), "CUCM");
    EXPECT_EQ(root->Items(0)->Text(), "Internal phones");

    // Insert at 0 goes ahead of the two loaded partitions and Add goes behind them, which the key
    // order after reloading confirms.
    root->Insert(0)->SetPkid("PT-First");
    root->Add()->SetPkid("PT-Last");
    TXMLCTIPartitionsType* again = nullptr;
    auto copy = LoadPartitions(root->XML(), again);
    EXPECT_EQ(again->PkidList(), "PT-First,PT-Internal,PT-Lobby,PT-Last");

    // This reuses root, which from here on points into the new document. With no partitions the
    // joined list is empty text.
    auto empty = LoadPartitions("<Partitions type=\"CUCM\"/>", root);
    EXPECT_EQ(root->PkidList(), "");
}

TEST(LoadConfiguration, FixtureSurvivesARoundTrip) {
    TXMLConfigurationType* root = nullptr;
    auto document = LoadConfiguration(Fixture("Configuration.xml"), root);
    TXMLContactMatchSourcesType* sources = root->ContactMatching()->Sources();
    ASSERT_EQ(sources->Count(), 2);
    EXPECT_EQ(sources->Items(1)->Name(), "CallerID");
    EXPECT_TRUE(root->CallNameFirst());

    // The new priority begins with S, so CallNameFirst turns from true to false after the reload.
    root->ContactMatching()->SetPriority("Search");
    sources->Add()->SetName("Presence");
    TXMLConfigurationType* again = nullptr;
    auto copy = LoadConfiguration(root->XML(), again);
    EXPECT_FALSE(again->CallNameFirst());
    EXPECT_EQ(again->ContactMatching()->Sources()->Count(), 3);
    EXPECT_EQ(again->ContactMatching()->Sources()->Items(2)->Name(), "Presence");
}

TEST(LoadConfiguration, PriorityPPutsTheCallsNameFirst) {
    const std::pair<const char*, bool> cases[] = {
        {"Presented", true}, {"p", true}, {"S", false}, {"", false}, {"Xp", false}};
    // Just the first letter counts, in either case: "p" and "Presented" give true, but "Xp" gives
    // false because its p comes second. An empty priority also gives false.
    for (const auto& [priority, callFirst] : cases) {
        TXMLConfigurationType* root = nullptr;
        auto document = LoadConfiguration(
            QStringLiteral("<Configuration><ContactMatching Priority=\"%1\"/></Configuration>").arg(priority),
            root);
        EXPECT_EQ(root->CallNameFirst(), callFirst) << priority;
    }
    // No ContactMatching at all: the directory's match comes first.
    TXMLConfigurationType* root = nullptr;
    auto document = LoadConfiguration("<Configuration/>", root);
    EXPECT_FALSE(root->CallNameFirst());
}

TEST(LoadConfiguration, BrokenTextsAndOtherRootsRaise) {
    TXMLConfigurationType* configuration = nullptr;
    TXMLCTISourcesType* sources = nullptr;
    EXPECT_THROW(LoadConfiguration("<Configuration>", configuration), std::exception);
    // The text is well-formed, so it is the root's name that makes this load throw; the one above
    // fails on its unclosed element.
    EXPECT_THROW(LoadSources("<Partitions/>", sources), std::exception);
}

} // namespace
