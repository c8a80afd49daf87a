// The current-user settings file and object: loading with defaults, the kept values written back, the
// value rules of the attributes, the setters and the settings modes.

#include "SettingsTestSupport.h"

#include "settings/DisplayColumnCatalogues.h"
#include "settings/LoadedXMLDebug.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

using namespace settingstest;
using testsupport::ReadFile;

namespace {

// The fixture's helpers write a profile file, build a configuration and load it. Debug lines of
// every object made through Make gather in Debug, which is not emptied between loads, so a test
// that counts lines clears it first.
class CurrentUserSettingsTest : public SettingsTest {
protected:
    // Builds the object without loading. The mode is set first because it decides which file
    // LoadFromFile reads. The handler refers to the fixture, so the object must not outlive it.
    std::unique_ptr<TestStartupConfig> Make(uint8_t mode = 0) {
        auto config = std::make_unique<TestStartupConfig>(ProgramFolder());
        config->SetConfigMode(mode);
        config->SetOnDebug([this](QObject*, const QString& text) { Debug << text; });
        return config;
    }
    // Loads a "Fenmoor" > "Operator" document holding the given children.
    std::unique_ptr<TestStartupConfig> LoadOperator(const QString& children, int expected = 1) {
        WriteText(ProfileFile(),
                  "<?xml version=\"1.0\"?>\n<Fenmoor><Operator>" + children + "</Operator></Fenmoor>\n");
        auto config = Make();
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions only work in functions
        // returning void and this one returns the object. The caller gets it even when the load
        // result is not the expected one.
        EXPECT_EQ(config->LoadFromFile(), expected);
        return config;
    }
    std::unique_ptr<TestStartupConfig> LoadPreferences(const QString& attributes) {
        return LoadOperator("<Preferences " + attributes + "/>");
    }
    QString SavedFile() const { return QString::fromUtf8(ReadFile(ProfileFile())); }

    QStringList Debug;
};

// LoadFromFile gives 1 when a file was read and 0 when the defaults are used. UpdateXMLContents
// gives 1 after a save, 0 when there is nothing to save and -1 when the changes could not be
// written.
TEST_F(CurrentUserSettingsTest, MissingFileGivesDefaultsAndTheFirstSaveWritesOnlyTheKeptValues) {
    auto config = Make();
    EXPECT_EQ(config->LoadFromFile(), 0);
    EXPECT_TRUE(Debug.filter("Error loading from file. Will initialise from default values: ").size() == 1);
    EXPECT_TRUE(config->LoggingOn);
    EXPECT_FALSE(config->FullLoggingOn);
    EXPECT_FALSE(config->DBLoggingOn);
    EXPECT_EQ(config->HostCTIServicePortNo, 1459);
    // With no file at all the interval starts at 1000. A file that is there but lacks the
    // attribute gives 999 instead, as a later test shows.
    EXPECT_EQ(config->BlindTransferInterval, 1000);
    EXPECT_EQ(config->PredefinedFieldsCases, "1011110000");
    EXPECT_EQ(config->DirectTransfers, "Off");
    EXPECT_EQ(config->DirectTransferMode, dtmOff);
    EXPECT_EQ(config->AutoRecordFilter, "All");
    EXPECT_EQ(config->LegacyQueueColours.size(), 16);
    EXPECT_EQ(config->LegacyQueueColours.first(), "ColorA=0");
    EXPECT_EQ(config->LegacyQueueColours.last(), "ColorP=0");
    // Loading alone writes nothing.
    EXPECT_FALSE(config->Modified());
    EXPECT_FALSE(QFileInfo::exists(ProfileFile()));

    // The file is missing, so the first save (at logout) creates it with the kept values only.
    EXPECT_EQ(config->UpdateXMLContents(), 1);
    // Compared byte for byte, so adding a kept value, or changing the order or layout of the
    // written attributes, needs the golden file changed as well.
    EXPECT_EQ(ReadFile(ProfileFile()), ReadFile(DataFile("CurrentUserDefaults.golden.config")));
    // Now nothing changed and the file exists: no save.
    EXPECT_EQ(config->UpdateXMLContents(), 0);

    // A kept value changes: saved, and read back by the next start.
    config->SetStrValue(1, "anna");
    EXPECT_TRUE(config->Modified());
    EXPECT_EQ(config->UpdateXMLContents(), 1);
    EXPECT_FALSE(config->Modified());
    auto again = Make();
    EXPECT_EQ(again->LoadFromFile(), 1);
    EXPECT_EQ(again->UserName, "anna");
    EXPECT_FALSE(again->Modified());
}

TEST_F(CurrentUserSettingsTest, KeptValuesSurviveARoundTripAndOtherContentIsKept) {
    InstallFixture("CurrentUserFull.config", ProfileFile());
    auto config = Make();
    ASSERT_EQ(config->LoadFromFile(), 1);
    EXPECT_EQ(config->UserName, "jsmith");
    EXPECT_EQ(config->UserExt, "4410");
    EXPECT_EQ(config->DeviceMACAddress, "00:11:22:33:44:55");
    EXPECT_EQ(config->DeviceLineNumber, 2);
    EXPECT_EQ(config->FontSize, fssLarge);
    EXPECT_EQ(config->AlternateRowColour, 15790320);
    EXPECT_TRUE(config->AlternateRowColourEnabled);
    EXPECT_EQ(config->SpeedDialNameColumnWidth, 80);
    EXPECT_FALSE(config->DisplayQueues);
    EXPECT_EQ(config->PhoneticSearchAccuracy, paHigh);
    EXPECT_FALSE(config->UserPresenceStatus);
    EXPECT_EQ(config->HostCTIServicePortNo, 1600);
    EXPECT_EQ(config->BlindTransferInterval, 500);

    // The indices select fields. For texts: 0 DeviceMACAddress, 1 UserName, 2 LastUPN, 3 UserExt,
    // 4 LastConnectedServer. For numbers: 0 HostCTIServicePortNo, 1 DeviceLineNumber, 2
    // BlindTransferInterval. Text 1 is left alone here, so the old user name must survive the
    // save.
    config->SetStrValue(0, "66:77:88:99:AA:BB");
    config->SetStrValue(2, "jsmith@example.org");
    config->SetStrValue(3, "4411");
    config->SetStrValue(4, "ct2");
    config->SetBoolValue(0, true);
    config->SetBoolValue(3, true);
    config->SetBoolValue(5, false);
    config->SetBoolValue(6, true);
    config->SetBoolValue(7, true);
    config->SetBoolValue(8, false);
    config->SetIntValue(0, 0);
    config->SetIntValue(1, 3);
    config->SetIntValue(2, 1000);
    config->SetFontSize(fssExtraLarge);
    // A plain field write does not mark the object changed; the save below happens because the
    // setters before it did.
    config->AlternateRowColour = 255;
    // First-use values are never written back.
    config->DisplayQueues = true;
    ASSERT_EQ(config->UpdateXMLContents(), 1);

    const QString saved = SavedFile();
    EXPECT_TRUE(saved.contains("FontSize=\"Extra Large\""));
    EXPECT_TRUE(saved.contains("DisplayQueues=\"false\""));
    EXPECT_TRUE(saved.contains("ConfigVersion=\"7.2\""));
    EXPECT_TRUE(saved.contains("Unknown=\"kept\""));
    EXPECT_TRUE(saved.contains("<Extra Note=\"kept too\""));
    EXPECT_TRUE(saved.contains("<!-- a comment the console does not know -->"));

    auto again = Make();
    ASSERT_EQ(again->LoadFromFile(), 1);
    EXPECT_EQ(again->DeviceMACAddress, "66:77:88:99:AA:BB");
    EXPECT_EQ(again->UserName, "jsmith");
    EXPECT_EQ(again->LastUPN, "jsmith@example.org");
    EXPECT_EQ(again->UserExt, "4411");
    EXPECT_EQ(again->LastConnectedServer, "ct2");
    EXPECT_TRUE(again->UseExistingLoginDeviceDetails);
    EXPECT_TRUE(again->HostCTIServiceLoggingOn);
    EXPECT_FALSE(again->AllowLocalHistoryFile);
    EXPECT_TRUE(again->UseExistingLoginName);
    EXPECT_TRUE(again->SSO_User);
    EXPECT_FALSE(again->ShowLoginWindowOnStartup);
    EXPECT_EQ(again->HostCTIServicePortNo, 0);
    EXPECT_EQ(again->DeviceLineNumber, 3);
    EXPECT_EQ(again->BlindTransferInterval, 1000);
    EXPECT_EQ(again->FontSize, fssExtraLarge);
    EXPECT_EQ(again->AlternateRowColour, 255);
    EXPECT_FALSE(again->DisplayQueues);
}

TEST_F(CurrentUserSettingsTest, BlindTransferIntervalAbsentReadsTheNotSetMarkAndIsFilledIn) {
    auto config = LoadOperator("<Defaults HostCTIServicePortNo.=\"1459\"/>");
    // 999 marks an interval nobody has set. It is filled into the document too, but filling in a
    // default does not mark the object changed, so the mark alone causes no save.
    EXPECT_EQ(config->BlindTransferInterval, 999);
    EXPECT_EQ(config->OperatorNode->Defaults()->FindAttribute("BlindTransferInterval"), QString("999"));
    EXPECT_FALSE(config->Modified());
    // The call timer replaces the mark; the next save writes the value in use.
    config->SetIntValue(2, 1000);
    ASSERT_EQ(config->UpdateXMLContents(), 1);
    EXPECT_TRUE(SavedFile().contains("BlindTransferInterval=\"1000\""));
}

TEST_F(CurrentUserSettingsTest, ScreenPopPortIsReadOnlyUnderItsNameWithTheFullStop) {
    struct Case {
        QString defaults;
        int32_t port;
    };
    // 0 is a valid port value and is kept; an empty or non-numeric text is not and gives 1459. The
    // name without the full stop is not read, so its "0" has no effect.
    const Case cases[] = {
        {"HostCTIServicePortNo.=\"0\"", 0}, // no screen-pop API server
        {"HostCTIServicePortNo.=\"2001\"", 2001},
        {"HostCTIServicePortNo=\"0\"", 1459}, // without the full stop: another attribute
        {"HostCTIServicePortNo.=\"\"", 1459},
        {"HostCTIServicePortNo.=\"port\"", 1459},
    };
    for (const Case& c : cases) {
        auto config = LoadOperator("<Defaults " + c.defaults + "/>");
        EXPECT_EQ(config->HostCTIServicePortNo, c.port) << qPrintable(c.defaults);
    }
    auto config = LoadOperator("<Defaults HostCTIServicePortNo=\"0\"/>");
    EXPECT_EQ(config->OperatorNode->Defaults()->FindAttribute("HostCTIServicePortNo"), QString("0"));
    EXPECT_EQ(config->OperatorNode->Defaults()->FindAttribute("HostCTIServicePortNo."), QString("1459"));
}

TEST_F(CurrentUserSettingsTest, LoggingValuesFollowTheFileAndPushTheTraceSwitches) {
    struct Case {
        QString attributes;
        bool loggingOn, fullOn, dbOn;
        QString storedLoggingOn; // the attribute's text in the document after loading
        // These three are the expected global trace switches, which can differ from the object's
        // fields of the same row.
        bool gLogging, gFull, gDB;
    };
    // The detail switches count only while LoggingOn is on. In the third row FullLoggingOn and
    // DBLoggingOn are true in the object, but all three global switches are off. An empty text is
    // replaced by "true" in the document, while the unreadable "yes" stays.
    const Case cases[] = {
        {"LoggingOn=\"\"", true, false, false, "true", true, false, false},
        {"LoggingOn=\"yes\"", true, false, false, "yes", true, false, false}, // the default; text kept
        {"LoggingOn=\"false\" FullLoggingOn=\"true\" DBLoggingOn=\"true\"", false, true, true, "false", false,
         false, false},
        {"LoggingOn=\"TRUE\" FullLoggingOn=\"true\"", true, true, false, "TRUE", true, true, false},
        {"LoggingOn=\"1\" DBLoggingOn=\"1\"", true, false, true, "1", true, false, true},
        {"", true, false, false, "true", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.attributes));
        // The switches start at the opposite of what is expected, so a load that does not push
        // them fails the row.
        G_LoggingOn = !c.gLogging;
        G_FullLoggingOn = !c.gFull;
        G_DBLoggingOn = !c.gDB;
        auto config = LoadOperator("<RuntimeLogging " + c.attributes + "/>");
        EXPECT_EQ(config->LoggingOn, c.loggingOn);
        EXPECT_EQ(config->FullLoggingOn, c.fullOn);
        EXPECT_EQ(config->DBLoggingOn, c.dbOn);
        EXPECT_EQ(config->OperatorNode->RuntimeLogging()->FindAttribute("LoggingOn"), c.storedLoggingOn);
        EXPECT_EQ(G_LoggingOn, c.gLogging);
        EXPECT_EQ(G_FullLoggingOn, c.gFull);
        EXPECT_EQ(G_DBLoggingOn, c.gDB);
        EXPECT_FALSE(config->Modified());
    }
    // "yes" stays in the file until the object writes the attribute.
    auto config = LoadOperator("<RuntimeLogging LoggingOn=\"yes\"/>");
    // Any change will do here: a save writes the kept values as a whole, and LoggingOn goes out as
    // the "true" in use instead of "yes".
    config->SetStrValue(3, "100");
    ASSERT_EQ(config->UpdateXMLContents(), 1);
    EXPECT_TRUE(SavedFile().contains("LoggingOn=\"true\""));
}

TEST_F(CurrentUserSettingsTest, MissingRuntimeLoggingElementIsAddedWithTheFourDefaults) {
    auto config = LoadOperator("<Defaults/>");
    EXPECT_TRUE(config->LoggingOn);
    EXPECT_FALSE(config->FullLoggingOn);
    EXPECT_FALSE(config->DBLoggingOn);
    EXPECT_FALSE(config->HostCTIServiceLoggingOn);
    // The comparison covers the order as well: DBLoggingOn stands before FullLoggingOn, so the
    // element must be filled in this order for the line to match.
    EXPECT_EQ(config->OperatorNode->RuntimeLogging()->GetAttributesText(),
              "LoggingOn=true,DBLoggingOn=false,FullLoggingOn=false,HostCTIServiceLoggingOn=false");
}

TEST_F(CurrentUserSettingsTest, LoggingSettersKeepTheDetailSwitchesUnderTheMasterSwitch) {
    auto config =
        LoadOperator("<RuntimeLogging LoggingOn=\"true\" FullLoggingOn=\"true\" DBLoggingOn=\"true\"/>");
    ASSERT_TRUE(G_LoggingOn && G_FullLoggingOn && G_DBLoggingOn);

    // The logging setters return the switch state that results, not success: with the master
    // switch off, SetDBLoggingOn(true) leaves the setting on but returns false.
    EXPECT_FALSE(config->SetLoggingOn(false));
    EXPECT_FALSE(G_LoggingOn);
    EXPECT_FALSE(G_FullLoggingOn);
    EXPECT_FALSE(G_DBLoggingOn);
    EXPECT_TRUE(config->Modified());
    // The detail settings themselves are kept.
    EXPECT_TRUE(config->FullLoggingOn);
    EXPECT_TRUE(config->DBLoggingOn);

    EXPECT_FALSE(config->SetDBLoggingOn(true));
    EXPECT_FALSE(G_DBLoggingOn);
    EXPECT_FALSE(config->SetFullLoggingOn(true));
    EXPECT_FALSE(G_FullLoggingOn);

    // Turning the master switch on again pushes the two kept detail settings, so both come back
    // without being set anew.
    EXPECT_TRUE(config->SetLoggingOn(true));
    EXPECT_TRUE(G_LoggingOn);
    EXPECT_TRUE(G_FullLoggingOn);
    EXPECT_TRUE(G_DBLoggingOn);
    EXPECT_FALSE(config->SetFullLoggingOn(false));
    EXPECT_FALSE(G_FullLoggingOn);
    EXPECT_TRUE(G_DBLoggingOn);

    // The index setters touch the field only.
    config->SetBoolValue(2, false);
    EXPECT_FALSE(config->LoggingOn);
    EXPECT_TRUE(G_LoggingOn);
}

TEST_F(CurrentUserSettingsTest, DirectTransfersAndAutoRecordFilterParsing) {
    struct Transfer {
        QString attribute; // empty: absent
        QString text;
        TDirectTransferMode mode;
    };
    // "yes" and "no" in any case become "All" and "Off". Other known words keep the spelling of
    // the file, trimmed, so "external" stays in lower case. "off" equals the held "Off" when case
    // is ignored and is therefore not taken over.
    const Transfer transfers[] = {
        {"DirectTransfers=\"YES\"", "All", dtmAll},
        {"DirectTransfers=\"no\"", "Off", dtmOff},
        {"DirectTransfers=\" Internal \"", "Internal", dtmInternal},
        {"DirectTransfers=\"external\"", "external", dtmExternal},
        {"DirectTransfers=\"all\"", "all", dtmAll},
        {"DirectTransfers=\"off\"", "Off", dtmOff},               // the same as held: nothing changes
        {"DirectTransfers=\" Sometimes \"", "Sometimes", dtmOff}, // stored trimmed; mode as it was
        {"DirectTransfers=\"\"", "Off", dtmOff},
        {"", "Off", dtmOff},
    };
    for (const Transfer& t : transfers) {
        auto config = LoadPreferences(t.attribute);
        EXPECT_EQ(config->DirectTransfers, t.text) << qPrintable(t.attribute);
        EXPECT_EQ(config->DirectTransferMode, t.mode) << qPrintable(t.attribute);
    }
    struct Record {
        QString attribute;
        QString text;
        TAutoRecordMode mode;
    };
    // Here the text keeps its blanks and case while the mode is found without regard to either: "
    // INTERNAL " gives armInternal. An unknown word gives All for both, unlike DirectTransfers,
    // where the word is stored and only the mode stays.
    const Record records[] = {
        {"AutoRecordFilter=\"external\"", "external", armExternal},
        {"AutoRecordFilter=\"Internal\"", "Internal", armInternal},
        {"AutoRecordFilter=\" INTERNAL \"", " INTERNAL ", armInternal},
        {"AutoRecordFilter=\"None\"", "All", armAll},
        {"AutoRecordFilter=\"\"", "All", armAll},
        {"", "All", armAll},
    };
    for (const Record& r : records) {
        auto config = LoadPreferences(r.attribute);
        EXPECT_EQ(config->AutoRecordFilter, r.text) << qPrintable(r.attribute);
        EXPECT_EQ(config->AutoRecordMode, r.mode) << qPrintable(r.attribute);
    }
    // Later calls start from the held value and never mark the object changed.
    auto config = LoadPreferences("DirectTransfers=\"Internal\"");
    // Text and mode part here: the unknown word is stored, but the mode stays at the dtmInternal
    // held from the load.
    config->SetDirectTransfers("Bogus");
    EXPECT_EQ(config->DirectTransfers, "Bogus");
    EXPECT_EQ(config->DirectTransferMode, dtmInternal);
    config->SetAutoRecordFilter("EXTERNAL");
    EXPECT_EQ(config->AutoRecordMode, armExternal);
    EXPECT_FALSE(config->Modified());
}

TEST_F(CurrentUserSettingsTest, FontSizeReadsIgnoringCaseAndIsWrittenInItsOwnSpelling) {
    struct Case {
        QString text;
        TFontSizeStyle style;
        int32_t points, icon;
        QString written;
    };
    // An unknown size falls back to Normal, so "Huge" gives 8 points and icon size 16, and is
    // replaced by "Normal" in the file at the next save. Medium and Normal differ in points, 10
    // and 8, but share the icon size.
    const Case cases[] = {
        {"extra large", fssExtraLarge, 18, 32, "Extra Large"},
        {"Large", fssLarge, 14, 24, "Large"},
        {"MEDIUM", fssMedium, 10, 16, "Medium"},
        {"Normal", fssNormal, 8, 16, "Normal"},
        {"Huge", fssNormal, 8, 16, "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        auto config = LoadPreferences("FontSize=\"" + c.text + "\"");
        EXPECT_EQ(config->FontSize, c.style);
        EXPECT_EQ(config->GetFontPointSize(), c.points);
        EXPECT_EQ(config->GetIconSize(), c.icon);
        config->SetStrValue(4, "server");
        ASSERT_EQ(config->UpdateXMLContents(), 1);
        EXPECT_TRUE(SavedFile().contains("FontSize=\"" + c.written + "\""));
    }
}

TEST_F(CurrentUserSettingsTest, TextsThatMustNotBeBlankAndTheParkDevicesSwitch) {
    // PredefinedFieldsCases absent: kept, filled in empty, not a change; written at the next save.
    auto config = LoadPreferences("");
    EXPECT_EQ(config->PredefinedFieldsCases, "1011110000");
    EXPECT_FALSE(config->Modified());
    EXPECT_TRUE(config->ShowAllParkDevicesAfterCallPark);
    // This switch is read as true when absent without being filled in, so the attribute appears
    // neither in the document nor in the saved file.
    EXPECT_FALSE(config->OperatorNode->Preferences()->HasAttribute("ShowAllParkDevicesAfterCallPark"));
    config->SetStrValue(4, "server");
    ASSERT_EQ(config->UpdateXMLContents(), 1);
    EXPECT_TRUE(SavedFile().contains("PredefinedFieldsCases=\"1011110000\""));
    EXPECT_FALSE(SavedFile().contains("ShowAllParkDevicesAfterCallPark"));

    config = LoadPreferences(
        "PredefinedFieldsCases=\"  \" LastActiveContactWindow=\"\" ShowAllParkDevicesAfterCallPark=\"\"");
    EXPECT_EQ(config->PredefinedFieldsCases, "1011110000");
    EXPECT_TRUE(config->ShowAllParkDevicesAfterCallPark);
    // The attribute is there but empty. An absent one would give nullopt and fail this comparison,
    // so the test shows that reading left the empty text alone.
    EXPECT_EQ(config->OperatorNode->Preferences()->FindAttribute("ShowAllParkDevicesAfterCallPark"),
              QString());

    config = LoadPreferences("PredefinedFieldsCases=\"1\" LastActiveContactWindow=\"Sales\" "
                             "ShowAllParkDevicesAfterCallPark=\"false\"");
    // A single digit is taken as it stands although the default has ten: a blank text is replaced,
    // a short one is not.
    EXPECT_EQ(config->PredefinedFieldsCases, "1");
    EXPECT_EQ(config->LastActiveContactWindow, "Sales");
    EXPECT_FALSE(config->ShowAllParkDevicesAfterCallPark);
}

TEST_F(CurrentUserSettingsTest, SettersMarkTheObjectChangedOnlyForANewValue) {
    // Each case pairs a setter call with a check of the result, and changes says whether the
    // object must report itself changed. The cases for DBLoggingOn and FullLoggingOn also check
    // that the global switch stays off, since the index setters leave it alone.
    struct Case {
        const char* name;
        std::function<void(TQelXMLStartupConfig&)> set;
        std::function<bool(const TQelXMLStartupConfig&)> check;
        bool changes;
    };
    const Case cases[] = {
        {"str 1 same", [](auto& c) { c.SetStrValue(1, "jsmith"); },
         [](auto& c) { return c.UserName == "jsmith"; }, false},
        {"str 1 other case", [](auto& c) { c.SetStrValue(1, "JSmith"); },
         [](auto& c) { return c.UserName == "JSmith"; }, true},
        {"bool 1 DBLoggingOn", [](auto& c) { c.SetBoolValue(1, true); },
         [](auto& c) { return c.DBLoggingOn && !G_DBLoggingOn; }, true},
        {"bool 4 FullLoggingOn", [](auto& c) { c.SetBoolValue(4, true); },
         [](auto& c) { return c.FullLoggingOn && !G_FullLoggingOn; }, true},
        {"bool 5 same", [](auto& c) { c.SetBoolValue(5, true); },
         [](auto& c) { return c.AllowLocalHistoryFile; }, false},
        {"int 1 same", [](auto& c) { c.SetIntValue(1, 2); }, [](auto& c) { return c.DeviceLineNumber == 2; },
         false},
        {"int 0", [](auto& c) { c.SetIntValue(0, 0); }, [](auto& c) { return c.HostCTIServicePortNo == 0; },
         true},
        {"font same", [](auto& c) { c.SetFontSize(fssLarge); },
         [](auto& c) { return c.FontSize == fssLarge; }, false},
        {"font", [](auto& c) { c.SetFontSize(fssMedium); }, [](auto& c) { return c.FontSize == fssMedium; },
         true},
        {"logging same", [](auto& c) { c.SetLoggingOn(true); },
         [](auto& c) { return c.LoggingOn && G_LoggingOn; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is put back for every case, because a case that changes something saves over
        // it.
        InstallFixture("CurrentUserFull.config", ProfileFile());
        auto config = Make();
        ASSERT_EQ(config->LoadFromFile(), 1);
        // The raw bytes are kept so that the cases without a change can show that the file was not
        // rewritten, not even with equal values in another layout.
        const QByteArray before = ReadFile(ProfileFile());
        c.set(*config);
        EXPECT_TRUE(c.check(*config));
        EXPECT_EQ(config->Modified(), c.changes);
        // At logout: a save only after a change.
        EXPECT_EQ(config->UpdateXMLContents(), c.changes ? 1 : 0);
        if (!c.changes) {
            EXPECT_EQ(ReadFile(ProfileFile()), before);
        }
    }
}

TEST_F(CurrentUserSettingsTest, IndexOutsideTheTableChangesNothingAndIsLogged) {
    G_LoggingOn = true;
    GP_StartTraceLog(false);
    // The lines checked at the end go to the trace log, so the test stops here if no log could be
    // opened.
    ASSERT_TRUE(G_TraceLogOpen);
    InstallFixture("CurrentUserFull.config", ProfileFile());
    auto config = Make();
    ASSERT_EQ(config->LoadFromFile(), 1);
    G_LoggingOn = true; // the file's own switch; the line is an exception line
    const QString name = config->UserName;
    const int32_t port = config->HostCTIServicePortNo;
    // 5, 9 and 3 are the first indices past the end, as texts run from 0 to 4, switches from 0 to
    // 8 and numbers from 0 to 2. The -1 covers the lower end.
    config->SetStrValue(5, "x");
    config->SetStrValue(-1, "x");
    config->SetBoolValue(9, true);
    config->SetIntValue(3, 7);
    EXPECT_FALSE(config->Modified());
    EXPECT_EQ(config->UserName, name);
    EXPECT_EQ(config->HostCTIServicePortNo, port);
    const QStringList lines = TraceLines();
    EXPECT_TRUE(
        lines.contains("\"EXCEPTION\",\"TQelXMLStartupConfig.SetStrValue\",\"Index not defined: 5\""));
    EXPECT_TRUE(
        lines.contains("\"EXCEPTION\",\"TQelXMLStartupConfig.SetStrValue\",\"Index not defined: -1\""));
    EXPECT_TRUE(
        lines.contains("\"EXCEPTION\",\"TQelXMLStartupConfig.SetBoolValue\",\"Index not defined: 9\""));
    EXPECT_TRUE(
        lines.contains("\"EXCEPTION\",\"TQelXMLStartupConfig.SetIntValue\",\"Index not defined: 3\""));
}

TEST_F(CurrentUserSettingsTest, BrokenFilesFallBackToTheDefaults) {
    const QString files[] = {
        "<Fenmoor><Operator>",                                   // not well-formed
        "<?xml version=\"1.0\"?>\n<Other><Operator/></Other>\n", // another root
        "",
    };
    for (const QString& text : files) {
        SCOPED_TRACE(qPrintable(text));
        WriteText(ProfileFile(), text);
        // Debug still holds the lines of the previous file, and the count of one below would be
        // wrong without this.
        Debug.clear();
        auto config = Make();
        EXPECT_EQ(config->LoadFromFile(), 0);
        EXPECT_EQ(Debug.filter("Error loading from file. Will initialise from default values: ").size(), 1);
        EXPECT_EQ(config->HostCTIServicePortNo, 1459);
        // Even after a failed load there is a document with an operator node, so the setters and
        // the save have something to work on.
        ASSERT_NE(config->OperatorNode, nullptr);
        EXPECT_FALSE(config->Modified());
        // The broken file is replaced by the kept values once the operator accepts settings of their own.
        config->SetStrValue(1, "anna");
        // Accepting is what permits a save over a file that could not be read; without it
        // UpdateXMLContents gives -1, as the last test shows.
        config->AcceptNewSettings();
        ASSERT_EQ(config->UpdateXMLContents(), 1);
        auto again = Make();
        EXPECT_EQ(again->LoadFromFile(), 1);
        EXPECT_EQ(again->UserName, "anna");
    }
}

TEST_F(CurrentUserSettingsTest, SettingsModesChooseWhereTheFileIsReadAndWritten) {
    const QString programFile = ProgramFolder() + "/Qel_Startup.config";
    const QString allUsersCopy = Profile.AllUsers() + "/Quorvel/Tesmara/Qel_Startup.config";
    struct Case {
        uint8_t mode;
        QString present; // where the test puts the file (empty: nowhere)
        int loaded;
        QString savedTo; // where the next save goes (empty: nowhere)
    };
    // Mode 0 finds a file in the profile or the shared folder but not in the program folder. Modes
    // 1 and 2 start from the program folder's file and save to the profile. Mode 3 reads and
    // writes the program folder only. Mode 4 reads there and saves nowhere.
    const Case cases[] = {
        {0, ProfileFile(), 1, ProfileFile()},
        {0, allUsersCopy, 1, ProfileFile()}, // a shared starting copy, saved to the profile
        {0, programFile, 0, ProfileFile()},
        {1, programFile, 1, ProfileFile()},
        {2, programFile, 1, ProfileFile()},
        {3, programFile, 1, programFile},
        {3, ProfileFile(), 0, programFile},
        {4, programFile, 1, QString()}, // read-only
        {4, QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " file " << qPrintable(c.present));
        // All three places are emptied first, so a file saved by the previous case is not found
        // instead of the one under test.
        for (const QString& f : {ProfileFile(), allUsersCopy, programFile})
            QFile::remove(f);
        if (!c.present.isEmpty())
            WriteText(c.present,
                      "<?xml version=\"1.0\"?>\n<Fenmoor><Operator><Preferences UserName=\"from file\"/>"
                      "</Operator></Fenmoor>\n");
        auto config = Make(c.mode);
        EXPECT_EQ(config->LoadFromFile(), c.loaded);
        EXPECT_EQ(config->UserName, c.loaded == 1 ? "from file" : "");
        config->SetStrValue(1, "saved");
        EXPECT_EQ(config->UpdateXMLContents(), c.savedTo.isEmpty() ? -1 : 1);
        if (c.savedTo.isEmpty()) {
            EXPECT_TRUE(config->Modified()); // kept for the next try
            continue;
        }
        EXPECT_TRUE(QString::fromUtf8(ReadFile(c.savedTo)).contains("UserName=\"saved\""))
            << qPrintable(c.savedTo);
    }
}

TEST_F(CurrentUserSettingsTest, BindingFillsInTypedDefaultsAndKeepsUnknownNames) {
    WriteText(ProfileFile(), "<?xml version=\"1.0\"?>\n<Fenmoor><Operator><Preferences>"
                             "<QueueCallColours><QueueCallColours Name=\"Sales\"/>"
                             "<QueueCallColours Name=\"Support\" IndicatorColour=\"255\"/></QueueCallColours>"
                             "<SecondarySort Post--2F--ZipCode=\"Town\" LastName=\"FirstName\"/>"
                             "</Preferences></Operator></Fenmoor>\n");
    auto config = Make();
    ASSERT_EQ(config->LoadFromFile(), 1);
    TXMLCurrentUserPreferencesNode* prefs = config->OperatorNode->Preferences();
    TXMLCurrentUserQueueCallColoursNode* colours = prefs->QueueCallColours();
    ASSERT_EQ(colours->Count(), 2);
    EXPECT_EQ(colours->Items(0)->Name(), "Sales");
    // An entry without a colour reads as -1, which keeps it apart from a real colour such as 0,
    // black. The first-use pass gives such an entry the branding colour.
    EXPECT_EQ(colours->Items(0)->IndicatorColour(), -1);
    EXPECT_EQ(colours->Items(0)->FindAttribute("IndicatorColour"), QString("-1"));
    EXPECT_EQ(colours->Items(1)->IndicatorColour(), 255);
    // A name in XML cannot hold a slash, so it is written as --2F--, 2F being the slash's
    // character code in hexadecimal; PostZipCode finds the attribute under that name.
    EXPECT_EQ(prefs->SecondarySort()->PostZipCode(), "Town");
    EXPECT_EQ(prefs->SecondarySort()->GetAttributeNames(), "Post--2F--ZipCode,LastName");
    // Read accessors of the first-use values write their defaults back, as every typed read does...
    EXPECT_EQ(prefs->Presence()->FindAttribute("UserPresenceNotes"), QString("false"));
    // ...but the window size and the delay are left to the first-use pass, which tells them from absent.
    for (const char* name : {"StartHeight", "StartWidth", "AutoUnavailableDelaySeconds"})
        EXPECT_EQ(prefs->FindAttribute(name), std::nullopt) << name;
}

// The loaded document is shown whole in one debug line when it is small, and cut at the bound when it is
// large: a file nested thousands of levels deep (an indented dump grows with the square of the depth)
// loads and is read with the line bounded, and without a handler too.
TEST_F(CurrentUserSettingsTest, TheLoadedDocumentsDebugLineIsBounded) {
    // Builds the text without the declaration and the closing line break, because the expected
    // debug line starts at the root element. The same function serves the file and the
    // expectation.
    const auto document = [](const QString& inner) {
        return "<Fenmoor><Operator><Preferences UserName=\"anna\"/>" + inner + "</Operator></Fenmoor>";
    };
    const auto dumps = [this] { return Debug.filter(QRegularExpression("^loaded xml: \r\n")); };

    WriteText(ProfileFile(), "<?xml version=\"1.0\"?>\n" + document({}) + "\n");
    auto small = Make();
    ASSERT_EQ(small->LoadFromFile(), 1);
    ASSERT_EQ(dumps().size(), 1);
    EXPECT_EQ(dumps().first(), "loaded xml: \r\n" + document({}));

    constexpr int depth = 5000;
    // 4999 opening tags of 7 characters, one empty element of 8 and 4999 closing tags of 8 make
    // 34993 + 8 + 39992 = 74993 characters, without any indentation.
    const QString deepDocument = document(QString("<Level>").repeated(depth - 1) + "<Level/>" +
                                          QString("</Level>").repeated(depth - 1));
    ASSERT_GT(deepDocument.size(), kLoadedXMLDebugLimit);
    WriteText(ProfileFile(), "<?xml version=\"1.0\"?>\n" + deepDocument + "\n");
    Debug.clear();
    auto deep = Make();
    ASSERT_EQ(deep->LoadFromFile(), 1);
    EXPECT_EQ(deep->UserName, "anna");
    ASSERT_EQ(dumps().size(), 1);
    // The line is the first kLoadedXMLDebugLimit characters plus a note giving the number left
    // off, so its length stays bounded however large the file is.
    EXPECT_EQ(dumps().first(),
              "loaded xml: \r\n" + deepDocument.left(kLoadedXMLDebugLimit) +
                  QString(" ... (%1 more characters)").arg(deepDocument.size() - kLoadedXMLDebugLimit));

    // Nothing to write the line to: the file is loaded and read all the same.
    auto silent = std::make_unique<TestStartupConfig>(ProgramFolder());
    // The object is built directly here, since Make would set a debug handler.
    ASSERT_EQ(silent->LoadFromFile(), 1);
    EXPECT_EQ(silent->UserName, "anna");
}

// Supplies one or two fixed columns per list, some with a caption that differs from the name (Last
// Name shown as Surname), so the log lines prove which of the two texts goes where.
class FakeCatalogues : public IDisplayColumnCatalogues {
public:
    QList<TColumnCaption> FieldColumns() const override {
        return {{"Last Name", "Surname"}, {"First Name", "First Name"}};
    }
    QList<TColumnCaption> NumberColumns() const override { return {{"Mobile", "Cell"}}; }
    QList<TSecondarySort> SecondarySortColumns() const override { return {{"Last Name", "First Name"}}; }
};

TEST_F(CurrentUserSettingsTest, ValueLogWritesEveryValueThroughTheDebugEvent) {
    InstallFixture("CurrentUserFull.config", ProfileFile());
    auto config = Make();
    ASSERT_EQ(config->LoadFromFile(), 1);
    // The load itself has written debug lines; without this the check of the first line below
    // would see those.
    Debug.clear();
    {
        // Without a handler nothing at all.
        auto silent = std::make_unique<TestStartupConfig>(ProgramFolder());
        silent->LoadValuesFromXML();
    }
    FakeCatalogues catalogues;
    // Both registrations are global, and the catalogue is a local object, so they are set back to
    // null right after the call, before anything else can reach it.
    GP_SetDisplayColumnCatalogues(&catalogues);
    GP_SetNumberTypeCaptionFunc(
        [](uint8_t code) { return code == 1 ? QString("Main Extension") : QString("Other"); });
    // Priority1 is code 1, which the function above calls Main Extension; Priority2 is code 4 and
    // becomes Other, so the log must translate each code through the registered function.
    config->InternalNumbersPriority = {1, 4, 5, 3, 2, 7, 6};
    config->LoadValuesFromXML();
    GP_SetDisplayColumnCatalogues(nullptr);
    GP_SetNumberTypeCaptionFunc(nullptr);

    const QString p = "TQelXMLStartupConfig.LoadValuesFromXML\",\"";
    ASSERT_FALSE(Debug.isEmpty());
    EXPECT_EQ(Debug.first(), p + "======Active properties======");
    EXPECT_EQ(Debug.last(), p + "=====================================================\"");
    // Each text must equal a whole debug line, letter for letter, as contains compares entries and
    // not parts of them. Their order is not checked here, only for the two headings below.
    for (const QString& expected : {
             p + "Loaded Defaults.HostCTIServicePortNo= 1600",
             p + "Loaded Defaults.BlindTransferInterval= 500",
             p + "Loaded Preferences.AlternateRowColour= $00F0F0F0",
             p + "Loaded Preferences.DeviceMACAddress 00:11:22:33:44:55",
             p + "Loaded Preferences.FontSize= fssLarge",
             p + "Loaded Preferences.ShowLoginOnStart= True",
             p + "Loaded RuntimeLogging.LoggingOn= True",
             p + "Assumed RegDimensionsFound= False",
             p + "Loaded Preferences.PhoneticSearchAccuracy= paHigh",
             p + "Loaded Preferences.SelectedSectionFontColour)= 255",
             p + "Loaded Preferences.StartHeightt= -1",
             p + "Loaded Preferences.VoicemailPrefix 9",
             p + "Loaded Preferences.Presence.UserPresenceStatus= False",
             p + "Loaded RegCrosstabFormTopLeft.X= -1",
             p + "KBLateralSearchField= nil\"",
             p + "Col 1:\",\"Last Name->Surname",
             p + "Col 1:\",\"Mobile->Cell",
             p + "Last Name\",\"First Name",
             p + "Internal Number Priority1= Main Extension",
             p + "Internal Number Priority2= Other",
             p + "External Number Priority6= uknown",
         })
        EXPECT_TRUE(Debug.contains(expected)) << qPrintable(expected);
    EXPECT_LT(Debug.indexOf(p + "===Legacy Display Names===\""),
              Debug.indexOf(p + "Col 1:\",\"Last Name->Surname"));
    EXPECT_LT(Debug.indexOf(p + "===Legacy Display No Names===\""),
              Debug.indexOf(p + "Col 1:\",\"Mobile->Cell"));
}

} // namespace

// A current-user file that is there but cannot be read is never written over by the saves the console
// makes by itself (a server chosen, the logout, the exit). When the operator accepts settings of their
// own, the file is moved aside first, so its contents stay to be recovered.
TEST_F(CurrentUserSettingsTest, AFileThatCouldNotBeReadIsKeptUntilTheOperatorSavesNewSettings) {
    const QByteArray truncated = "<?xml version=\"1.0\"?>\n<Fenmoor><Operator><Preferences UserName=\"anna\" "
                                 "UserExt=\"2101\" DeviceMACAddress=\"00:11:22:33:44:55\"";
    // The spaces alone already pass the limit by one byte. The element put in front makes the
    // document well-formed, so that only its size can be the reason for the refusal.
    QByteArray oversized(XML_FILE_SIZE_LIMIT + 1, ' ');
    oversized.prepend("<?xml version=\"1.0\"?>\n<Fenmoor/>");
    struct Case {
        const char* name;
        QByteArray contents;
        const char* reason;
    };
    const Case cases[] = {
        {"half-truncated", truncated, "XML parse error"},
        {"too large", oversized, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = ProfileFile() + ".damaged";
        // A copy left over would change the name chosen for the next one to "-2", so it is removed
        // before and after each case.
        QFile::remove(copy);
        testsupport::WriteFile(ProfileFile(), c.contents);
        auto config = Make();
        EXPECT_EQ(config->LoadFromFile(), 0);
        EXPECT_TRUE(config->LoadError().contains(c.reason, Qt::CaseInsensitive))
            << qPrintable(config->LoadError());
        // The load only notes the file's name and the name for its copy. Nothing is moved until a
        // save follows AcceptNewSettings.
        EXPECT_EQ(config->DamagedFileName(), ProfileFile());
        EXPECT_EQ(config->DamagedCopyName(), copy);

        // The console's own saves leave it alone, however often they come.
        config->SetStrValue(4, "server2");
        // -1 reports that the save was refused, while the change stays in the object. Calling
        // twice shows that the first refusal does not open the way for the second.
        EXPECT_EQ(config->UpdateXMLContents(), -1);
        EXPECT_EQ(config->UpdateXMLContents(), -1);
        EXPECT_EQ(ReadFile(ProfileFile()), c.contents);
        EXPECT_FALSE(QFileInfo::exists(copy));

        // The operator's settings are saved, the old file kept beside them.
        config->SetStrValue(1, "bert");
        config->AcceptNewSettings();
        EXPECT_EQ(config->UpdateXMLContents(), 1);
        EXPECT_EQ(ReadFile(copy), c.contents);
        EXPECT_TRUE(SavedFile().contains("UserName=\"bert\"")) << qPrintable(SavedFile());
        // Once the old file has been moved aside and the new one saved, the object no longer
        // reports a damaged file.
        EXPECT_TRUE(config->DamagedFileName().isEmpty());
        // A second damaged file later is kept under a name of its own.
        testsupport::WriteFile(ProfileFile(), c.contents);
        auto later = Make();
        EXPECT_EQ(later->LoadFromFile(), 0);
        // The first copy is still there, so the new name gets "-2" and the earlier contents are
        // not overwritten. The name is settled by the load; no save follows here.
        EXPECT_EQ(later->DamagedCopyName(), copy + "-2");
        QFile::remove(copy);
    }
}
