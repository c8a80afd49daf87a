// The user preferences document: reading creates elements and fills defaults from the settings of the
// moment, pair lists and their escapes, item lists, and the layout and window documents.

#include "UserPrefsTestSupport.h"

#include "settings/UserPrefsXMLU.h"

using namespace settingstest;
using testsupport::ReadFile;

namespace {

class UserPreferencesDocumentTest : public UserPrefsTest {};

TEST_F(UserPreferencesDocumentTest, FullReadOfAnEmptyRootGivesTheCompleteDocument) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    const TICDUserPreferencesDetails record = PrefsRecord("<UserPreferences/>");
    store.LoadPreferences(&record);
    // The main window then applies the stored column widths of its two list views.
    QList<int32_t> widths{100, 80};
    EXPECT_FALSE(store.ApplyColumnWidths(true, widths));
    EXPECT_FALSE(store.ApplyColumnWidths(false, widths));
    const QString xml = store.XMLPreferences->Root()->XML();
    EXPECT_EQ(xml.toUtf8() + "\n", ReadFile(DataFile("UserPreferencesDefaults.golden.xml")));
    EXPECT_FALSE(store.Modified);
}

TEST_F(UserPreferencesDocumentTest, DefaultsFollowTheSettingsAtTheMomentOfReading) {
    LoadCurrentUser();
    auto bound = LoadUserPreferencesXML("<UserPreferences><AutoConnect/></UserPreferences>");
    TXMLUserPreferencesType* root = bound.Root;
    QelStartupCfg->SortQueuesAlphabetically = true;
    QelStartupCfg->FontSize = fssLarge;
    QelStartupCfg->EnterKeyBeginsSearching = false;
    Qelcfg->AutoConnectCallsonmyDevice = true;
    Qelcfg->AutoAnswerACDTypeCalls = false;
    Session.VIOC = true;
    EXPECT_TRUE(root->SortQueues());
    EXPECT_EQ(root->FontSizeStyle(), 2);
    EXPECT_TRUE(root->FilterSearch()->EnterStartsSearch());
    EXPECT_TRUE(root->FilterSearch()->ClearOnANDsearch());
    EXPECT_FALSE(root->SingleColumnCallPark());
    // Once written, later changes of the settings no longer matter.
    QelStartupCfg->SortQueuesAlphabetically = false;
    EXPECT_TRUE(root->SortQueues());
    EXPECT_EQ(root->FindAttribute("FontSizeStyle"), QString("2"));

    TXMLAutoConnectType* connect = root->AutoConnect();
    EXPECT_TRUE(connect->QueuedCalls()->Enabled());
    EXPECT_FALSE(connect->ForcedDeliveryCalls()->Enabled());
    EXPECT_FALSE(connect->DirectCalls()->Enabled());
    EXPECT_FALSE(connect->QueuedCalls()->Delay()->Enabled());
    EXPECT_EQ(connect->QueuedCalls()->Delay()->DelayMS(), 2000);
}

TEST_F(UserPreferencesDocumentTest, BooleanTextsReadAsTheRulesSay) {
    LoadCurrentUser();
    QelStartupCfg->SortQueuesAlphabetically = true;
    struct Row {
        QString Text;
        bool Read;
        QString Kept;
    };
    const Row rows[] = {{"", true, "true"},       {" ", true, "true"}, {"yes", true, "yes"},
                        {"1", true, "1"},         {"0", false, "0"},   {"TRUE", true, "TRUE"},
                        {"false", false, "false"}};
    for (const Row& row : rows) {
        auto bound = LoadUserPreferencesXML("<UserPreferences SortQueues=\"" + row.Text + "\"/>");
        EXPECT_EQ(bound.Root->SortQueues(), row.Read) << row.Text.toStdString();
        EXPECT_EQ(bound.Root->FindAttribute("SortQueues"), row.Kept) << row.Text.toStdString();
    }
}

TEST_F(UserPreferencesDocumentTest, SecondarySortEscapesRoundTrip) {
    LoadCurrentUser();
    auto bound = NewUserPreferences();
    TXMLSecondarySortType* sort = bound.Root->SecondarySort();
    sort->SetSortText("Post/ZipCode=Surname First\r\nFirst Name=Last Name");
    EXPECT_EQ(sort->FindAttribute("Post--2F--ZipCode"), QString("Surname--20--First"));
    EXPECT_EQ(sort->FindAttribute("First--20--Name"), QString("Last--20--Name"));
    EXPECT_EQ(sort->GetSortText(), "Post/ZipCode=Surname First\r\nFirst Name=Last Name");
    // Escapes are not themselves escaped.
    sort->SetPairsText("A--20--B=C");
    EXPECT_EQ(sort->GetSortText(), "A B=C");
    sort->SetSortText("");
    EXPECT_EQ(sort->GetPairsText(), "");
}

TEST_F(UserPreferencesDocumentTest, AnInvalidPairIsSkippedWithoutWipingTheOthers) {
    LoadCurrentUser();
    auto bound = NewUserPreferences();
    TXMLColoursListType* colours = bound.Root->QueueColours();
    colours->SetPairsText("Q1=255,Q2=65280");
    EXPECT_EQ(colours->GetPairsText(), "Q1=255,Q2=65280");
    colours->SetPairsText("Q1=1,9Queue=2,Sales Queue=3,,noequals,Q3=4");
    EXPECT_EQ(colours->GetPairsText(), "Q1=1,Q3=4");
    EXPECT_TRUE(bound.Document->XML().contains("<QueueColours Q1=\"1\" Q3=\"4\""));
    TXMLSecondarySortType* sort = bound.Root->SecondarySort();
    sort->SetSortText("A=B\r\n\r\n<bad>=C\r\nD=E");
    EXPECT_EQ(sort->GetSortText(), "A=B\r\nD=E");
}

TEST_F(UserPreferencesDocumentTest, ItemListsCountOnlyTheirOwnItems) {
    LoadCurrentUser();
    auto bound = LoadUserPreferencesXML(
        "<UserPreferences><InternalNumberPriority><DeviceType>1</DeviceType><Other/><DeviceType>x</"
        "DeviceType>"
        "</InternalNumberPriority><FieldHeaders><Translations><Mapping From=\"Surname\" To=\"A\"/>"
        "<Mapping From=\"SURNAME\" To=\"B\"/></Translations></FieldHeaders></UserPreferences>");
    TXMLNumberPriorityType* internal = bound.Root->InternalNumberPriority();
    EXPECT_EQ(internal->Count(), 2);
    EXPECT_EQ(internal->DeviceType(0), 1);
    EXPECT_THROW(internal->DeviceType(1), EConvertError);
    internal->Add(3);
    EXPECT_EQ(internal->Count(), 3);
    EXPECT_EQ(internal->DeviceType(2), 3);
    internal->Clear();
    EXPECT_EQ(internal->Count(), 0);
    EXPECT_EQ(internal->ChildElementCount(), 1);

    TXMLMappingListType* mappings = bound.Root->FieldHeaders()->Translations();
    ASSERT_NE(mappings->Find("surname"), nullptr);
    EXPECT_EQ(mappings->Find("surname")->To(), "A");
    EXPECT_EQ(mappings->Find("Company"), nullptr);
}

TEST_F(UserPreferencesDocumentTest, LoadingAcceptsEmptyTextAndRefusesOtherRoots) {
    LoadCurrentUser();
    EXPECT_EQ(LoadUserPreferencesXML("").Root->XML(), "<UserPreferences/>");
    EXPECT_THROW(LoadUserPreferencesXML("<Layout/>"), EXMLError);
    EXPECT_THROW(LoadUserPreferencesXML("<UserPreferences>"), EXMLError);

    auto layout = LoadLegacyLayoutXML("");
    TXMLWindowType* main = layout.Root->MainWindow();
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->Left(), 0);
    EXPECT_EQ(layout.Root->XML(), "<Layout><MainWindow Visible=\"true\" Left=\"0\"/></Layout>");
    EXPECT_EQ(NewWindowDocument().Root->NodeName(), "Window");
}

} // namespace
