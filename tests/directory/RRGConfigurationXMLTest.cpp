#include "TestSupport.h"

#include "core/XMLDocument.h"
#include "directory/model/RRGConfigurationXML.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadSources, EachNumberTypeReadsItsOwnElement) {
    TXMLCTISourcesType* root = nullptr;
    auto document = LoadSources("<Sources type=\"CTI\" default=\"CUCM\"><System>S</System>"
                                "<Extension>EXT</Extension><Home>HOME</Home><Mobile>MOB</Mobile>"
                                "<Business1>B1</Business1><Business2>B2</Business2><Fax>FAX</Fax></Sources>",
                                root);
    const char* expected[] = {"", "EXT", "HOME", "MOB", "B1", "B2", "FAX", "", ""};
    for (int type = 0; type <= 8; ++type)
        EXPECT_EQ(root->DriverOfNumberType(type), expected[type]) << type; // no Pager element: empty
    EXPECT_EQ(root->Type(), "CTI");
    EXPECT_EQ(root->Default(), "CUCM");
}

TEST(LoadPartitions, KeysJoinInDocumentOrder) {
    TXMLCTIPartitionsType* root = nullptr;
    auto document = LoadPartitions(
        "<Partitions type=\"x\"><Partition pkid=\"P2\">b</Partition><Partition pkid=\"P1\"/></Partitions>",
        root);
    EXPECT_EQ(root->Count(), 2);
    EXPECT_EQ(root->PkidList(), "P2,P1");
    auto empty = LoadPartitions("<Partitions/>", root);
    EXPECT_EQ(root->PkidList(), "");
}

TEST(LoadConfiguration, PriorityPPutsTheCallsNameFirst) {
    const std::pair<const char*, bool> cases[] = {
        {"Presented", true}, {"p", true}, {"S", false}, {"", false}, {"Xp", false}};
    for (const auto& [priority, callFirst] : cases) {
        TXMLConfigurationType* root = nullptr;
        auto document = LoadConfiguration(
            QStringLiteral("<Configuration><ContactMatching Priority=\"%1\"><Sources><Source Name=\"A\"/>"
                           "</Sources></ContactMatching></Configuration>")
                .arg(priority),
            root);
        EXPECT_EQ(root->CallNameFirst(), callFirst) << priority;
        EXPECT_EQ(root->ContactMatching()->Sources()->Count(), 1);
    }
}

TEST(LoadConfiguration, BrokenTextsAndOtherRootsRaise) {
    TXMLConfigurationType* configuration = nullptr;
    TXMLCTISourcesType* sources = nullptr;
    EXPECT_THROW(LoadConfiguration("<Configuration>", configuration), std::exception);
    EXPECT_THROW(LoadSources("<Partitions/>", sources), std::exception);
}

} // namespace
