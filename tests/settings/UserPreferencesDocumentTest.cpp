// The user preferences document: reading creates elements and fills defaults from the settings of the
// moment, pair lists and their escapes, item lists, and the layout and window documents.

#include "UserPrefsTestSupport.h"

#include "settings/UserPrefsXMLU.h"

#include <functional>
#include <vector>

using namespace settingstest;
using testsupport::ReadFile;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own. SetUp loads just
// the all-users settings, so each test calls LoadCurrentUser before it touches a document.
class UserPreferencesDocumentTest : public UserPrefsTest {};

// Starts from a bare root, so whatever stands in the result was created by the read itself. The
// store is created after the current-user settings, because the defaults come from them.
TEST_F(UserPreferencesDocumentTest, FullReadOfAnEmptyRootGivesTheCompleteDocument) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    const TICDUserPreferencesDetails record = PrefsRecord("<UserPreferences/>");
    store.LoadPreferences(&record);
    // The main window then applies the stored column widths of its two list views.
    QList<int32_t> widths{100, 80};
    // Both calls are expected to return false, for the first list view and for the second,
    // although the document held no widths before.
    EXPECT_FALSE(store.ApplyColumnWidths(true, widths));
    EXPECT_FALSE(store.ApplyColumnWidths(false, widths));
    const QString xml = store.XMLPreferences->Root()->XML();
    // The XML text has no line end of its own while the golden file ends with one, hence the added
    // "\n". The comparison is byte for byte, so a new default, a renamed attribute or a changed
    // order of reading fails here.
    EXPECT_EQ(xml.toUtf8() + "\n", ReadFile(DataFile("UserPreferencesDefaults.golden.xml")));
    // Filling in a whole document of defaults does not count as a change by the user. If it did,
    // merely reading the preferences would mark them as modified.
    EXPECT_FALSE(store.Modified);
}

TEST_F(UserPreferencesDocumentTest, DefaultsFollowTheSettingsAtTheMomentOfReading) {
    LoadCurrentUser();
    // The document is bound before the settings below are changed. The expected values therefore
    // prove that a default is fetched when its getter is called and not when the document is
    // loaded.
    auto bound = LoadUserPreferencesXML("<UserPreferences><AutoConnect/></UserPreferences>");
    TXMLUserPreferencesType* root = bound.Root;
    QelStartupCfg->SortQueuesAlphabetically = true;
    QelStartupCfg->FontSize = fssLarge;
    QelStartupCfg->EnterKeyBeginsSearching = false;
    Qelcfg->AutoConnectCallsonmyDevice = true;
    Qelcfg->AutoAnswerACDTypeCalls = false;
    // With VIOC set, EnterStartsSearch is expected to be true although EnterKeyBeginsSearching was
    // just set to false. In the table test below VIOC stays false, and there the same getter
    // follows the setting.
    Session.VIOC = true;
    EXPECT_TRUE(root->SortQueues());
    EXPECT_EQ(root->FontSizeStyle(), 2);
    EXPECT_TRUE(root->FilterSearch()->EnterStartsSearch());
    EXPECT_TRUE(root->FilterSearch()->ClearOnANDsearch());
    EXPECT_FALSE(root->SingleColumnCallPark());
    // Once written, later changes of the settings no longer matter.
    QelStartupCfg->SortQueuesAlphabetically = false;
    EXPECT_TRUE(root->SortQueues());
    // The enumeration is stored as its number: fssLarge reads as 2 and is written as the text "2".
    EXPECT_EQ(root->FindAttribute("FontSizeStyle"), QString("2"));

    TXMLAutoConnectType* connect = root->AutoConnect();
    // The two sources were given opposite values, AutoConnectCallsonmyDevice true and
    // AutoAnswerACDTypeCalls false. If the getters had their sources swapped, both this line and
    // the next would fail.
    EXPECT_TRUE(connect->QueuedCalls()->Enabled());
    EXPECT_FALSE(connect->ForcedDeliveryCalls()->Enabled());
    EXPECT_FALSE(connect->DirectCalls()->Enabled());
    // The delay is switched off by default but still carries its length, so DelayMS must give 2000
    // whether or not Enabled is true.
    EXPECT_FALSE(connect->QueuedCalls()->Delay()->Enabled());
    EXPECT_EQ(connect->QueuedCalls()->Delay()->DelayMS(), 2000);
}

// Every default that is not a constant, each read from a fresh document after its source was set: a
// default taken from the wrong setting cannot follow both values.
TEST_F(UserPreferencesDocumentTest, EachDefaultFollowsItsOwnSource) {
    LoadCurrentUser();
    // The two AutoCampon rows write their source through G_DBUserPreferences, so a store must
    // exist before the loop runs, though the test does not use the returned reference.
    CreateStore();
    using R = TXMLUserPreferencesType;
    // One default under test. SetSource puts a value into the setting, Element finds the element
    // that holds the attribute and Read calls the getter. Element and Read take the root as a
    // parameter because the document is a new one for each value.
    struct Row {
        const char* Attribute;
        bool Boolean;
        std::function<void(int32_t)> SetSource;
        std::function<TXMLNodeEx*(R&)> Element;
        std::function<int32_t(R&)> Read;
    };
// Here "element" is an expression in r and "source" a statement in v, so both have a meaning just
// inside the lambdas. The attribute name serves twice, as text and as getter: CU_BOOL(r.Popup(),
// QueuedCalls, PopupOnQueuedCalls) looks for "QueuedCalls" and calls r.Popup()->QueuedCalls().
#define PREFS_ROW(element, attribute, boolean, source)                                                       \
    Row {                                                                                                    \
#attribute, boolean, [](int32_t v) { source; }, [](R& r) -> TXMLNodeEx* { return element; },     \
            [](R& r) { return static_cast<int32_t>((element)->attribute()); }           \
    }
#define CU_BOOL(element, attribute, field) PREFS_ROW(element, attribute, true, QelStartupCfg->field = v != 0)
// The extra type parameter is needed because several of these settings are enumerations, which
// take no plain integer without a cast.
#define CU_INT(element, attribute, field, type)                                                              \
    PREFS_ROW(element, attribute, false, QelStartupCfg->field = static_cast<type>(v))
#define AU_BOOL(element, attribute, field) PREFS_ROW(element, attribute, true, Qelcfg->field = v != 0)
    // Two getters may share a source: OnDemandBLFEnabled and PresenceEnabled both follow
    // SearchableDeviceStatusEnabled. A new default that depends on a setting needs a row here, or
    // nothing in this test notices when it is tied to the wrong one.
    const Row rows[] = {
        CU_BOOL(&r, SortQueues, SortQueuesAlphabetically),
        CU_BOOL(&r, DirShrink, INTFilterOn),
        CU_BOOL(&r, IntFilterSearch, INTFilterSearchOn),
        CU_BOOL(&r, ChangeSelectedSectionColour, SelectedSectionColourChange),
        CU_INT(&r, SelectedSectionColour, SelectedSectionFontColour, int32_t),
        CU_BOOL(&r, ShowCallRoutingTag, DisplayCallRoutingTag),
        CU_BOOL(&r, ShowRevertedReason, DisplayCallRevertedReason),
        CU_BOOL(&r, ToggleCallFilter, DisplayCallFilterBusyLamp),
        CU_BOOL(&r, DisplayCallRelatedParkDevices, DisplayCallRelatedParkDevices),
        CU_BOOL(&r, PresenceStatusPrompt, PresenceStatusPrompt),
        CU_BOOL(&r, DisplayDragImage, DisplayDragImage),
        CU_BOOL(&r, AfterParkShowAllParkDevices, ShowAllParkDevicesAfterCallPark),
        CU_BOOL(&r, AutoCallAfterPersonalPark, AutocallAfterPersonalCallPark),
        CU_BOOL(&r, OneKeyPersonalCallPark, OneKeyPersonalCallPark),
        CU_BOOL(&r, PromptToSwitchServers, PromptToSwitchServers),
        CU_BOOL(&r, ColouredNotes, EnhancedColouredNotes),
        CU_INT(&r, FontSizeStyle, FontSize, TFontSizeStyle),
        CU_INT(&r, CallRecording, AutoRecordMode, TAutoRecordMode),
        CU_INT(&r, DirectTransfer, DirectTransferMode, TDirectTransferMode),
        CU_BOOL(&r, BlindXFerOnDragDrop, PerformBlindTransferonDragDrop),
        PREFS_ROW(&r, UnavailableColour, false, Qelcfg->QelUnavailableColour = v),
        CU_BOOL(r.Popup(), QueuedCalls, PopupOnQueuedCalls),
        CU_BOOL(r.Popup(), LocalCalls, PopupOnMyCalls),
        CU_BOOL(r.Popup(), AutoMinimize, AutoMinimize),
        CU_BOOL(r.AutoMute(), OnSearch, AutomuteOnSearch),
        CU_BOOL(r.AutoMute(), OnNumerics, AutomuteOnNumerics),
        CU_BOOL(r.AutoMute(), OnDirectory, AutomuteOnDirectoryChange),
        CU_BOOL(r.AutoUnavailable(), Enabled, AutoUnavailable),
        CU_INT(r.AutoUnavailable(), DelaySeconds, AutoUnavailableDelaySeconds, int32_t),
        PREFS_ROW(r.AutoCampon(), BlindXFer, true, G_DBUserPreferences->AutoCampon = v != 0),
        PREFS_ROW(r.AutoCampon(), ReEstablish, true, G_DBUserPreferences->AutoCamponReEstablish = v != 0),
        AU_BOOL(r.AutoConnect()->ForcedDeliveryCalls(), Enabled, AutoAnswerACDTypeCalls),
        AU_BOOL(r.AutoConnect()->QueuedCalls(), Enabled, AutoConnectCallsonmyDevice),
        CU_BOOL(r.Tones(), QueuedRingOn, QueuedRingOn),
        CU_BOOL(r.Tones(), RevertedRingOn, RevertedRingOn),
        CU_BOOL(r.Tones(), NoTones, NoTonesWhenUnavailable),
        AU_BOOL(r.Presence(), OnDemandBLFEnabled, SearchableDeviceStatusEnabled),
        AU_BOOL(r.Presence(), PresenceEnabled, SearchableDeviceStatusEnabled),
        CU_BOOL(r.FilterSearch(), UseAndSearch, UseANDSearching),
        CU_BOOL(r.FilterSearch(), EnterStartsSearch, EnterKeyBeginsSearching),
        CU_BOOL(r.FilterSearch(), DelaySearch, DelaySearch),
        CU_INT(r.FilterSearch(), DelayMS, DelaySearchDelayMilliseconds, int32_t),
        CU_BOOL(r.FilterSearch()->PhoneticSearch(), Enabled, UsePhoneticSearching),
        CU_INT(r.FilterSearch()->PhoneticSearch(), Accuracy, PhoneticSearchAccuracy, TPhoneticAccuracy),
        CU_BOOL(r.FilterSearch()->PhoneticSearch(), LikeMatches, PhoneticSearchSimilarMatches),
        CU_BOOL(r.View(), CallControl, DisplayCallControlToolbar),
        CU_BOOL(r.View(), AllQueues, DisplayAllQueues),
        CU_BOOL(r.View(), IndividualQueues, DisplayQueues),
        CU_BOOL(r.View(), QueuesStats, DisplayQueueStatistics),
        CU_BOOL(r.View(), ClassicStyle, UseClassicStyle),
        CU_BOOL(r.View(), Salutation, DisplaySalutation),
        CU_BOOL(r.View(), CampedOnCalls, DisplayCampedOnCalls),
        CU_BOOL(r.View(), SerialCalls, DisplaySerialCalls),
    };
#undef AU_BOOL
#undef CU_INT
#undef CU_BOOL
#undef PREFS_ROW
    for (const Row& row : rows) {
        // Both lists end in 1, so a source that has been tested stays at 1 while later rows run. A
        // later getter wrongly tied to it would then read 1 where 0 or 2 is expected first, and
        // fail.
        const std::vector<int32_t> values =
            row.Boolean ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{2, 1};
        for (const int32_t value : values) {
            row.SetSource(value);
            // A fresh document is needed for each value: the first read writes the default into
            // the element, and a second read would return that text instead of asking the setting
            // again.
            auto bound = NewUserPreferences();
            EXPECT_EQ(row.Read(*bound.Root), value) << row.Attribute;
            const QString written = row.Boolean ? (value ? "true" : "false") : QString::number(value);
            // This must come after the Read above, which is what creates the attribute. It checks
            // the stored text as well as the returned value, for example "false" for 0 in a
            // boolean row and "2" for 2 in a number row.
            EXPECT_EQ(row.Element(*bound.Root)->FindAttribute(row.Attribute), written) << row.Attribute;
        }
    }
}

TEST_F(UserPreferencesDocumentTest, BooleanTextsReadAsTheRulesSay) {
    LoadCurrentUser();
    // The default is set to true so that the "0" and "false" rows can only read false from their
    // own text.
    QelStartupCfg->SortQueuesAlphabetically = true;
    // Kept is the attribute text after the getter has run. It separates blank text, which is
    // replaced by the default ("" becomes "true"), from text that stays as it was written ("yes"
    // stays "yes", "TRUE" is not changed to lower case).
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
        // The getter has to run before the next line, since it is the read that replaces a blank
        // attribute.
        EXPECT_EQ(bound.Root->SortQueues(), row.Read) << row.Text.toStdString();
        EXPECT_EQ(bound.Root->FindAttribute("SortQueues"), row.Kept) << row.Text.toStdString();
    }
}

TEST_F(UserPreferencesDocumentTest, IntegerTextsReadAsTheRulesSay) {
    LoadCurrentUser();
    // Read and Kept together tell two cases apart that both return 2000. Blank text is overwritten
    // with "2000", whereas "abc" or "1.5" reads as the default but stays in the document.
    // 2147483647 is the largest number accepted; one more reads as 2000.
    struct Row {
        QString Text;
        int32_t Read;
        QString Kept;
    };
    // Signed 32-bit only: a wider number is not an integer here and reads as the default.
    const Row rows[] = {{"", 2000, "2000"},
                        {"  ", 2000, "2000"},
                        {"150", 150, "150"},
                        {"-5", -5, "-5"},
                        {"2147483647", 2147483647, "2147483647"},
                        {"2147483648", 2000, "2147483648"},
                        {"1.5", 2000, "1.5"},
                        {"abc", 2000, "abc"}};
    for (const Row& row : rows) {
        auto bound = LoadUserPreferencesXML("<UserPreferences><AutoDial DelayMS=\"" + row.Text +
                                            "\"/></UserPreferences>");
        EXPECT_EQ(bound.Root->AutoDial()->DelayMS(), row.Read) << row.Text.toStdString();
        EXPECT_EQ(bound.Root->AutoDial()->FindAttribute("DelayMS"), row.Kept) << row.Text.toStdString();
    }
}

TEST_F(UserPreferencesDocumentTest, UnknownContentAndTextElementsSurviveASaveAndLoad) {
    LoadCurrentUser();
    auto bound = LoadUserPreferencesXML(
        "<UserPreferences Future=\"1\"><Popup Extra=\"x\"/><Newer><Deep a=\"b\"/></Newer></UserPreferences>");
    TXMLUserPreferencesType* root = bound.Root;
    // An element that is not there reads as an empty string and raises no error.
    EXPECT_EQ(root->SMSDisplayName(), "");
    // The ampersand and the angle brackets have to be escaped when the XML is written and restored
    // when it is loaded, or the second document would not parse or would hold another name.
    root->SetSMSDisplayName("Front & <desk>");
    root->SetVoicemailPrefix("8");
    // These two reads write defaults next to the unknown attributes Extra and Future, so the
    // checks below also show that filling in a default leaves its unknown neighbours alone.
    root->Popup()->QueuedCalls();
    root->SortQueues();

    auto again = LoadUserPreferencesXML(root->XML());
    EXPECT_EQ(again.Root->SMSDisplayName(), "Front & <desk>");
    EXPECT_EQ(again.Root->VoicemailPrefix(), "8");
    EXPECT_EQ(again.Root->FindAttribute("Future"), QString("1"));
    EXPECT_EQ(again.Root->Popup()->FindAttribute("Extra"), QString("x"));
    // The unknown element is compared as text, so its child and the child's attribute must come
    // through unchanged too.
    EXPECT_TRUE(again.Root->XML().contains("<Newer><Deep a=\"b\"/></Newer>"));
    // A well-formed document with another root is refused; the layout loader wants "Layout".
    EXPECT_THROW(LoadLegacyLayoutXML("<UserPreferences/>"), EXMLError);
}

TEST_F(UserPreferencesDocumentTest, SecondarySortEscapesRoundTrip) {
    LoadCurrentUser();
    auto bound = NewUserPreferences();
    TXMLSecondarySortType* sort = bound.Root->SecondarySort();
    // Each line is a pair, and its left side becomes an attribute name. A slash or a blank is not
    // allowed in an XML name, so such a character is stored as its hexadecimal code between double
    // dashes: "/" is --2F-- and a blank is --20--.
    sort->SetSortText("Post/ZipCode=Surname First\r\nFirst Name=Last Name");
    // The right side is escaped in the same way, although an attribute value could hold a blank.
    EXPECT_EQ(sort->FindAttribute("Post--2F--ZipCode"), QString("Surname--20--First"));
    EXPECT_EQ(sort->FindAttribute("First--20--Name"), QString("Last--20--Name"));
    EXPECT_EQ(sort->GetSortText(), "Post/ZipCode=Surname First\r\nFirst Name=Last Name");
    // Escapes are not themselves escaped.
    sort->SetPairsText("A--20--B=C");
    // The text went in through SetPairsText already looking like an escape, and GetSortText
    // decodes it to a blank. A name that really contains "--20--" therefore cannot be told from
    // one with a blank.
    EXPECT_EQ(sort->GetSortText(), "A B=C");
    sort->SetSortText("");
    // Setting an empty text removes the pairs that were there; it is not ignored.
    EXPECT_EQ(sort->GetPairsText(), "");
}

TEST_F(UserPreferencesDocumentTest, AnInvalidPairIsSkippedWithoutWipingTheOthers) {
    LoadCurrentUser();
    auto bound = NewUserPreferences();
    TXMLColoursListType* colours = bound.Root->QueueColours();
    colours->SetPairsText("Q1=255,Q2=65280");
    EXPECT_EQ(colours->GetPairsText(), "Q1=255,Q2=65280");
    // Four entries are dropped: "9Queue" starts with a digit and "Sales Queue" has a blank, so
    // neither is a valid attribute name, one entry is empty and one has no equals sign. Q2 from
    // the earlier call is gone as well, because setting the text replaces the whole list.
    colours->SetPairsText("Q1=1,9Queue=2,Sales Queue=3,,noequals,Q3=4");
    EXPECT_EQ(colours->GetPairsText(), "Q1=1,Q3=4");
    // The match stops before the end of the tag, so it does not depend on how the document closes
    // an empty element.
    EXPECT_TRUE(bound.Document->XML().contains("<QueueColours Q1=\"1\" Q3=\"4\""));
    TXMLSecondarySortType* sort = bound.Root->SecondarySort();
    // The same rule holds for the sort text. The blank line and "<bad>", whose name the escapes do
    // not make valid, are skipped, and the pair after them is still taken.
    sort->SetSortText("A=B\r\n\r\n<bad>=C\r\nD=E");
    EXPECT_EQ(sort->GetSortText(), "A=B\r\nD=E");
}

TEST_F(UserPreferencesDocumentTest, ItemListsCountOnlyTheirOwnItems) {
    LoadCurrentUser();
    // The unknown element stands between two items on purpose: an index that counted all children
    // would find it at 1.
    auto bound = LoadUserPreferencesXML(
        "<UserPreferences><InternalNumberPriority><DeviceType>1</DeviceType><Other/><DeviceType>x</"
        "DeviceType>"
        "</InternalNumberPriority><FieldHeaders><Translations><Mapping From=\"Surname\" To=\"A\"/>"
        "<Mapping From=\"SURNAME\" To=\"B\"/></Translations></FieldHeaders></UserPreferences>");
    TXMLNumberPriorityType* internal = bound.Root->InternalNumberPriority();
    EXPECT_EQ(internal->Count(), 2);
    EXPECT_EQ(internal->DeviceType(0), 1);
    // Index 1 is the item with the text "x", the one after the unknown element. A list item that
    // is not a number raises an error, unlike an integer attribute, which falls back to its
    // default.
    EXPECT_THROW(internal->DeviceType(1), EConvertError);
    internal->Add(3);
    EXPECT_EQ(internal->Count(), 3);
    EXPECT_EQ(internal->DeviceType(2), 3);
    internal->Clear();
    EXPECT_EQ(internal->Count(), 0);
    // Clear removed the three DeviceType items and left the unknown element, which is the one
    // child still counted.
    EXPECT_EQ(internal->ChildElementCount(), 1);

    TXMLMappingListType* mappings = bound.Root->FieldHeaders()->Translations();
    // The search ignores case and returns the first match in document order, so "surname" finds
    // the mapping to "A" and not the later "SURNAME". The assertion stops the test before the next
    // line could use a null pointer.
    ASSERT_NE(mappings->Find("surname"), nullptr);
    EXPECT_EQ(mappings->Find("surname")->To(), "A");
    // A name without a mapping gives null, so callers have to test the result.
    EXPECT_EQ(mappings->Find("Company"), nullptr);
}

TEST_F(UserPreferencesDocumentTest, ColumnListsOfTheDirectoryDocuments) {
    LoadCurrentUser();
    auto bound = LoadUserPreferencesXML(
        "<UserPreferences><AlternateNumbers><NumbersOrder><Field>Home</Field><Other/></NumbersOrder>"
        "<Columns><Column Name=\"Home\" Size=\"120\" Line2Column=\"\"/><Column Name=\"Mobile\"/></Columns>"
        "</AlternateNumbers></UserPreferences>");
    TXMLFieldsListType* order = bound.Root->AlternateNumbers()->NumbersOrder();
    EXPECT_EQ(order->Count(), 1);
    EXPECT_EQ(order->Field(0), "Home");
    order->Add("Work");
    // The new field has index 1, although the unknown element stands before it in the document.
    EXPECT_EQ(order->Field(1), "Work");

    // An empty second-line column is not the same as none: only a present attribute is read.
    TXMLMultiLineColumnsType* columns = bound.Root->AlternateNumbers()->Columns();
    ASSERT_EQ(columns->Count(), 2);
    EXPECT_TRUE(columns->Items(0)->HasLine2Column());
    EXPECT_EQ(columns->Items(0)->Size(), 120);
    EXPECT_EQ(columns->Items(0)->Line2Column(), "");
    // Where the attribute is missing the getter returns the marker "-NIL-", which callers can tell
    // from an empty name. The next line shows that this read, unlike that of most defaults here,
    // does not write the marker into the document.
    EXPECT_EQ(columns->Items(1)->Line2Column(), "-NIL-");
    EXPECT_FALSE(columns->Items(1)->HasLine2Column());
    EXPECT_EQ(columns->Items(1)->Name(), "Mobile");

    TXMLColumnPropertiesType* held = bound.Root->HeldCallsCols()->Add();
    held->SetName("COL_0");
    held->SetSize(80);
    TXMLNodeEx* field = bound.Root->PreDefinedContentFields()->Add();
    // SetName writes the Name attribute; the tag itself remains "Column", as the expected text
    // below shows.
    field->SetName("DEPARTMENT");
    const QString xml = bound.Root->XML();
    EXPECT_TRUE(xml.contains("<HeldCallsCols><Column Name=\"COL_0\" Size=\"80\"/></HeldCallsCols>"));
    EXPECT_TRUE(
        xml.contains("<PreDefinedContentFields><Column Name=\"DEPARTMENT\"/></PreDefinedContentFields>"));
    // The reads of Line2Column and Name above have left no attribute behind on this column.
    EXPECT_TRUE(xml.contains("<Column Name=\"Mobile\"/>"));
    // A column without a width has none: nothing stands in for it.
    EXPECT_THROW(columns->Items(1)->Size(), EXMLError);
}

TEST_F(UserPreferencesDocumentTest, LoadingAcceptsEmptyTextAndRefusesOtherRoots) {
    LoadCurrentUser();
    // Loading by itself writes no defaults: the root stays bare until a getter is called.
    EXPECT_EQ(LoadUserPreferencesXML("").Root->XML(), "<UserPreferences/>");
    EXPECT_THROW(LoadUserPreferencesXML("<Layout/>"), EXMLError);
    // XML that is not closed raises the same error type as a wrong root, so a caller can handle
    // both in one place.
    EXPECT_THROW(LoadUserPreferencesXML("<UserPreferences>"), EXMLError);

    auto layout = LoadLegacyLayoutXML("");
    TXMLWindowType* main = layout.Root->MainWindow();
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->Left(), 0);
    // The two attributes are there because the two lines above read them, and they stand in the
    // order of those reads. Reading another property first would change this text.
    EXPECT_EQ(layout.Root->XML(), "<Layout><MainWindow Visible=\"true\" Left=\"0\"/></Layout>");
    // The temporary document lives until the end of the full expression, so its root may be used
    // here but must not be kept.
    EXPECT_EQ(NewWindowDocument().Root->NodeName(), "Window");
}

} // namespace
