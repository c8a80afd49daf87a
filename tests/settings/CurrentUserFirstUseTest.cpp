// The first-use pass of the current-user settings over the older list-shaped preferences, and the store
// taking its results over.

#include "UserPrefsTestSupport.h"

using namespace settingstest;
using testsupport::ReadFile;

namespace {

// Adds two helpers that turn number codes and the default table into caption lists, so one
// comparison covers content, order and length, and a failure prints captions.
class CurrentUserFirstUseTest : public UserPrefsTest {
protected:
    static QStringList Priorities(const uint8_t* codes, int count) {
        QStringList captions;
        for (int i = 0; i < count; ++i)
            captions << NumberTypeCaption(codes[i]);
        return captions;
    }
    QStringList DefaultFirstLine() const {
        QStringList names;
        for (const QString& name : G_DefaultAlternateFirstLine)
            names << name;
        return names;
    }
};

// A load with nothing older to take over must leave the results of the pass at their defaults:
// tables copied, lists filled, and the lateral search column left null.
TEST_F(CurrentUserFirstUseTest, AFileWithoutOlderValuesGivesTheDefaults) {
    LoadCurrentUser();
    const TQelXMLStartupConfig& cfg = *QelStartupCfg;
    EXPECT_EQ(cfg.QueueCallColours.GetCount(), 0);
    EXPECT_TRUE(std::equal(cfg.InternalNumbersPriority.begin(), cfg.InternalNumbersPriority.end(),
                           kDefaultInternalNumberPriority));
    EXPECT_TRUE(std::equal(cfg.ExternalNumbersPriority.begin(), cfg.ExternalNumbersPriority.end(),
                           kDefaultExternalNumberPriority));
    EXPECT_EQ(Captions(cfg.AlternateNumbersColumns.FirstLine()), DefaultFirstLine());
    // Four text columns of five: two second-line columns.
    EXPECT_EQ(Captions(cfg.AlternateNumbersColumns.SecondLine()),
              (QStringList{strJOB_TITLE_TEXT, strEMAIL_TEXT}));
    EXPECT_EQ(Captions(cfg.AlternateNumbersOrder), G_DefaultNumbersOrder);
    // The sixteen colours are "Name=value" texts at fixed places, so index 2 is ColorC, and "0" is
    // the value of one not given.
    EXPECT_EQ(cfg.LegacyQueueColours.size(), 16);
    EXPECT_EQ(cfg.LegacyQueueColours[2], "ColorC=0");
    EXPECT_FALSE(cfg.RegDimensionsFound);
    EXPECT_EQ(cfg.KBLateralSearchField, nullptr);
}

TEST_F(CurrentUserFirstUseTest, AnOlderFileIsCarriedOver) {
    // The fixture is written to the profile first and LoadCurrentUser then gets a null string, so
    // the values come from that file and not from preferences passed as text.
    WriteText(ProfileFile(), QString::fromUtf8(ReadFile(DataFile("LegacyPreferences.config"))));
    LoadCurrentUser(QString());
    const TQelXMLStartupConfig& cfg = *QelStartupCfg;

    // Queue colours in document order, equal names kept; without an indicator the branding colour.
    ASSERT_EQ(cfg.QueueCallColours.GetCount(), 3);
    EXPECT_EQ(cfg.QueueCallColours.GetItem(0)->QueueRef, "Billing");
    // 16119285 is $F5F5F5, 245 in each of the three bytes. The other two are 255, red in the low
    // byte, and 65280, which is 255 * 256, green in the middle byte.
    EXPECT_EQ(cfg.QueueCallColours.GetItem(0)->Colour(), 16119285);
    EXPECT_EQ(cfg.QueueCallColours.GetItem(1)->Colour(), 255);
    EXPECT_EQ(cfg.QueueCallColours.GetItem(2)->Colour(), 65280);
    EXPECT_EQ(cfg.QueueCallColours.GetItem(2)->SecondColour, 65280);

    // Priorities by caption, in the order of the sorted attribute names.
    EXPECT_EQ(Priorities(cfg.InternalNumbersPriority.data(), 7),
              (QStringList{"Mobile", "Main Extension", "Business 1", "Business 2", "Home", "Pager", "Fax"}));
    // Two captions are not six: the defaults.
    EXPECT_TRUE(std::equal(cfg.ExternalNumbersPriority.begin(), cfg.ExternalNumbersPriority.end(),
                           kDefaultExternalNumberPriority));

    // The text after the equals sign is carried over as it stands: "000000" for ColorC is not
    // shortened to the default "0" that ColorB shows.
    EXPECT_EQ(cfg.LegacyQueueColours[0], "ColorA=00ff00");
    EXPECT_EQ(cfg.LegacyQueueColours[2], "ColorC=000000");
    EXPECT_EQ(cfg.LegacyQueueColours[1], "ColorB=0");
    EXPECT_EQ(cfg.AutoUnavailableDelaySeconds, 300);
    // The field points at the column object that Field finds, so this compares addresses, not
    // captions.
    EXPECT_EQ(cfg.KBLateralSearchField, Field(strDEPARTMENT_TEXT));
    EXPECT_TRUE(cfg.RegDimensionsFound);
    EXPECT_EQ(cfg.StartWidth, 1024);

    // Headers first, so "Surname" finds the last-name column; three text columns keep one second line.
    EXPECT_EQ(Field(strLAST_NAME_TEXT)->DisplayCaption, "Surname");
    EXPECT_EQ(Number(strHOME_TEXT)->DisplayCaption, "Home phone");
    EXPECT_EQ(Field(strLAST_NAME_TEXT)->DirectoryWidth, 150);
    EXPECT_EQ(Captions(cfg.AlternateNumbersColumns.FirstLine()),
              (QStringList{strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strDEPARTMENT_TEXT}));
    EXPECT_EQ(Field(strLAST_NAME_TEXT)->AlternateWidth, 120);
    EXPECT_EQ(Field(strFIRST_NAME_TEXT)->AlternateWidth, 0);
    EXPECT_EQ(Captions(cfg.AlternateNumbersColumns.SecondLine()), QStringList{strJOB_TITLE_TEXT});

    // Eight entries without the extension gain it as ninth; "Home phone" is found by its header.
    EXPECT_EQ(cfg.AlternateNumbersOrder.Count(), 9);
    EXPECT_EQ(cfg.AlternateNumbersOrder.Columns(0), Number(strHOME_TEXT));
    EXPECT_EQ(cfg.AlternateNumbersOrder.Columns(8), Number(strEXT_NO_TEXT));

    // Secondary sorts: run-together names split into captions; a link equal to the default adds no line.
    EXPECT_EQ(Field("Post/Zip Code")->SecondarySortColumn, Field(strLAST_NAME_TEXT));
    EXPECT_EQ(Field(strFIRST_NAME_TEXT)->SecondarySortColumn, Field(strCOMPANY_TEXT));
    // Only a link that differs from its default is listed. Post/Zip Code sorts by the last name,
    // which is its default, and is left out; First Name by Company is not the default and gives
    // the single line.
    EXPECT_EQ(QelStartupCfg->ReadSecondarySortSettings(), "First Name=Company");

    // Only blanks were filled in: nothing new was created in the document.
    EXPECT_FALSE(QelStartupCfg->OperatorNode->Preferences()->XML().contains("<DisplayNoNames/>"));
}

// Only a size the file gives counts as found: loading a file must not add one of its own.
TEST_F(CurrentUserFirstUseTest, WindowSizeIsFoundOnlyWhenTheFileHasIt) {
    const auto defaults = TQelDefaultAppSettings::GetStartSize();
    struct Case {
        const char* preferences;
        bool found;
        int32_t width, height;
    } cases[] = {
        {"<Preferences FontSize=\"Large\"/>", false, defaults.X, defaults.Y},
        {"<Preferences StartWidth=\"1024\"/>", true, 1024, defaults.Y},
        {"<Preferences StartHeight=\"700\"/>", true, defaults.X, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferences);
        LoadCurrentUser(c.preferences);
        // Either dimension is enough: with only StartWidth="1024" the size counts as found, the
        // width is 1024 and the height still comes from the defaults.
        EXPECT_EQ(QelStartupCfg->RegDimensionsFound, c.found);
        EXPECT_EQ(QelStartupCfg->StartWidth, c.width);
        EXPECT_EQ(QelStartupCfg->StartHeight, c.height);
        EXPECT_EQ(QelStartupCfg->AutoUnavailableDelaySeconds, 300);
    }
}

TEST_F(CurrentUserFirstUseTest, ValueLogNamesEachQueueColourAndTheLateralSearchColumn) {
    WriteText(ProfileFile(), QString::fromUtf8(ReadFile(DataFile("LegacyPreferences.config"))));
    LoadCurrentUser(QString());
    QStringList debug;
    // The handler is set after the first load, so the list holds only what the explicit
    // LoadValuesFromXML call below writes.
    QelStartupCfg->SetOnDebug([&debug](QObject*, const QString& text) { debug << text; });
    QelStartupCfg->LoadValuesFromXML();
    const QString p = QStringLiteral("TQelXMLStartupConfig.LoadValuesFromXML= ");
    // indexOf matches a whole line and gives -1 when there is none. The assertion stops there,
    // because mid(heading + 1) would then start at the first line and compare unrelated text.
    const qsizetype heading =
        debug.indexOf("TQelXMLStartupConfig.LoadValuesFromXML\",\"===Legacy Queue Colors===\"");
    ASSERT_GE(heading, 0);
    // The search column's line directly after three colour lines shows that no fourth colour was
    // logged. 255 and 65280 print as names, while 16119285 has no name and prints in hexadecimal.
    EXPECT_EQ(debug.mid(heading + 1, 4),
              (QStringList{p + "Billing= $00F5F5F5", p + "Sales= clRed", p + "Sales= clLime",
                           "TQelXMLStartupConfig.LoadValuesFromXML\",\"KBLateralSearchField= " +
                               strDEPARTMENT_TEXT + "\""}));
}

TEST_F(CurrentUserFirstUseTest, PrioritiesNeedTheExactCountAndKnownCaptions) {
    struct Row {
        QStringList Captions;
        bool Kept;
    };
    const QStringList seven{"Fax", "Pager", "Home", "Mobile", "Business 2", "Business 1", "Main Extension"};
    QStringList unknown = seven;
    unknown[3] = "Cell";
    QStringList lowerCase = seven;
    lowerCase[0] = "fax";
    const Row rows[] = {{seven, true}, {seven.mid(0, 6), false}, {unknown, false}, {lowerCase, false}};
    LoadCurrentUser();
    for (const Row& row : rows) {
        // Nines are put in first so that a setter which leaves the array alone fails in both
        // branches instead of passing on the previous row's values.
        QelStartupCfg->InternalNumbersPriority.fill(9);
        QelStartupCfg->SetInternalNumbersPriority(row.Captions);
        if (row.Kept)
            EXPECT_EQ(Priorities(QelStartupCfg->InternalNumbersPriority.data(), 7), row.Captions);
        else
            EXPECT_TRUE(std::equal(QelStartupCfg->InternalNumbersPriority.begin(),
                                   QelStartupCfg->InternalNumbersPriority.end(),
                                   kDefaultInternalNumberPriority))
                << row.Captions.join(',').toStdString();
    }
}

TEST_F(CurrentUserFirstUseTest, AutoUnavailableDelayKeepsOnlyTheOfferedValues) {
    // 450 is a number but not one of the choices, so it is treated like an empty or non-numeric
    // text and gives 300. It is not rounded to a neighbour.
    for (const auto& [text, expected] : std::vector<std::pair<QString, int32_t>>{
             {"900", 900}, {"3600", 3600}, {"450", 300}, {"", 300}, {"abc", 300}}) {
        LoadCurrentUser("<Preferences AutoUnavailableDelaySeconds=\"" + text + "\"/>");
        EXPECT_EQ(QelStartupCfg->AutoUnavailableDelaySeconds, expected) << text.toStdString();
    }
}

TEST_F(CurrentUserFirstUseTest, SevenOrderEntriesGiveTheDefaultOrder) {
    // Eight entries would be completed with the extension. These seven lack Business 2 as well, so
    // adding it would still make only eight, and the whole list is dropped.
    LoadCurrentUser(
        "<Preferences><AlternateNumbersDisplay><AlternateNumbersOrder DisplayOrder1=\"Home\" "
        "DisplayOrder2=\"Mobile\" DisplayOrder3=\"Fax\" DisplayOrder4=\"Pager\" DisplayOrder5=\"Assistant\" "
        "DisplayOrder6=\"Alternate\" DisplayOrder7=\"Business 1\"/></AlternateNumbersDisplay></Preferences>");
    EXPECT_EQ(Captions(QelStartupCfg->AlternateNumbersOrder), G_DefaultNumbersOrder);
}

TEST_F(CurrentUserFirstUseTest, NumbersOrderKeepsNineColumnsWithTheExtensionOnce) {
    struct Row {
        const char* Name;
        QStringList Entries;  // the headers of DisplayOrder1, DisplayOrder2, ...
        QStringList Expected; // empty: the default order
    };
    // The extension stands first, so mid(1) drops exactly it and leaves eight that can be
    // completed, while mid(0, 8) keeps it and drops Business 1.
    const QStringList nine{strEXT_NO_TEXT,    strFAX_TEXT,       strPAGER_TEXT,
                           strMOBILE_TEXT,    strHOME_TEXT,      strALTERNATE_TEXT,
                           strBUSINESS2_TEXT, strASSISTANT_TEXT, strBUSINESS1_TEXT};
    const QStringList eightWithout = nine.mid(1);
    const QStringList eightWith = nine.mid(0, 8);
    QStringList unknown = nine;
    unknown[4] = QStringLiteral("Holiday home");
    // Appending the extension to eight entries that already hold it would list it twice and still
    // leave Business 1 out, so that row falls back. So does one unknown header, even though the
    // count is right.
    const Row rows[] = {
        {"nine with the extension listed", nine, nine},
        {"eight without the extension", eightWithout, eightWithout + QStringList{strEXT_NO_TEXT}},
        {"eight with the extension", eightWith, {}},
        {"an unknown header among nine", unknown, {}},
    };
    for (const Row& row : rows) {
        QString attributes;
        for (qsizetype i = 0; i < row.Entries.size(); ++i)
            attributes += QStringLiteral(" DisplayOrder%1=\"%2\"").arg(i + 1).arg(row.Entries[i]);
        LoadCurrentUser("<Preferences><AlternateNumbersDisplay><AlternateNumbersOrder" + attributes +
                        "/></AlternateNumbersDisplay></Preferences>");
        EXPECT_EQ(Captions(QelStartupCfg->AlternateNumbersOrder),
                  row.Expected.isEmpty() ? G_DefaultNumbersOrder : row.Expected)
            << row.Name;
    }
}

TEST_F(CurrentUserFirstUseTest, TheStoreTakesTheResultsOver) {
    WriteText(ProfileFile(), QString::fromUtf8(ReadFile(DataFile("LegacyPreferences.config"))));
    LoadCurrentUser(QString());
    TDBUserPreferences& store = CreateStore();
    EXPECT_EQ(store.QueueColours, (QStringList{"Billing=16119285", "Sales=255", "Sales=65280"}));
    EXPECT_EQ(store.CustomColours.size(), 16);
    EXPECT_TRUE(store.CustomColours.contains("ColorA=00ff00"));
    EXPECT_EQ(store.SecondarySort, QStringList{"First Name=Company"});
    EXPECT_EQ(store.LateralSearch, strDEPARTMENT_TEXT);
    // The store keeps codes, not captions. The same file gives "Mobile" as the first internal
    // priority, so 3 is the code of that caption.
    EXPECT_EQ(store.InternalNumberPriority[0], 3);
    EXPECT_EQ(Captions(store.AlternateNumbersColumns->FirstLine()),
              Captions(QelStartupCfg->AlternateNumbersColumns.FirstLine()));
    EXPECT_EQ(store.AlternateNumbersOrder->Count(), 9);
    // Taking the values over does not count as a change, which is why the test sets the flag
    // itself before it saves.
    EXPECT_FALSE(store.Modified);

    // The first save writes the colours with their names as keys, and drops "0" and "000000" colours.
    store.Modified = true;
    store.UpdateSettings();
    ASSERT_EQ(Sent.size(), 1u);
    TXMLUserPreferencesType* root = store.XMLPreferences->Root();
    // As keys, names can occur only once: the two Sales entries, 255 and then 65280, become one
    // with the later value.
    EXPECT_EQ(root->QueueColours()->GetPairsText(), "Billing=16119285,Sales=65280");
    // nullopt means the attribute is absent, not empty: ColorB had "0" and is left out of the
    // saved document.
    EXPECT_EQ(root->CustomColours()->FindAttribute("ColorB"), std::nullopt);
    EXPECT_EQ(root->CustomColours()->FindAttribute("ColorA"), QString("00ff00"));
    EXPECT_EQ(root->AlternateNumbers()->NumbersOrder()->Count(), 9);
    EXPECT_EQ(root->AlternateNumbers()->NumbersOrder()->Field(0), strHOME_TEXT);
    EXPECT_EQ(root->FieldHeaders()->Translations()->Count(), 2);
    EXPECT_EQ(root->SecondarySort()->GetSortText(), "First Name=Company");
}

} // namespace
