/*
 * Checks the settings document of the log collector: the defaults of a bare root, the list of
 * modules with their sources, and what happens with unknown content and unusable files.
 * LoadGathrelConfig returns the document and hands out its root through the second argument. The
 * root is a node of that document, so each test keeps the document in a local even where it reads
 * nothing but the root.
 */
#include "SettingsTestSupport.h"

#include "log_collector/XMLGathrelType.h"

using settingstest::DataFile;

TEST(XMLGathrelType, BareRootReadsTheDefaults) {
    TXMLGathrelType* root = nullptr;
    auto document = LoadGathrelConfig(DataFile("GathrelBare.config"), root);
    EXPECT_EQ(root->MainCaption(), "");
    EXPECT_EQ(root->Password(), "");
    EXPECT_EQ(root->LoggingFilePath(), "");
    EXPECT_TRUE(root->MainDisplay());
    EXPECT_FALSE(root->AutoStart());
    EXPECT_FALSE(root->IncludePaths());
    EXPECT_FALSE(root->DisplayCompletionMsg());
    EXPECT_FALSE(root->DisplayErrorMsg());
    EXPECT_TRUE(root->DisplayMainMenu());
    EXPECT_TRUE(root->DisplayAboutMenu());
    // Without a range in the file the getter gives 3652.
    EXPECT_EQ(root->DateRange()->Range(), 3652);
    EXPECT_TRUE(root->TargetArchive()->Read_Only());
    // The date range is of a more special type than the other options, so it needs the cast for
    // the braced list to have one element type.
    for (TXMLCheckBoxOptionsType* option :
         {root->AdvancedOptions(), root->IncludeConfig(), root->IncludeClipboard(), root->IncludePassword(),
          root->IncludeDesktopScreenshot(), root->IncludeAppScreenshot(),
          static_cast<TXMLCheckBoxOptionsType*>(root->DateRange())}) {
        EXPECT_FALSE(option->Visible()) << option->NodeName().toStdString();
        EXPECT_FALSE(option->Read_Only());
    }
    // A root without modules still gives a usable, empty list and not null.
    EXPECT_EQ(root->Module()->Count(), 0);
}

TEST(XMLGathrelType, ModulesInDocumentOrderAndUnknownContentKept) {
    TXMLGathrelType* root = nullptr;
    auto document = LoadGathrelConfig(DataFile("Gathrel.config"), root);
    EXPECT_EQ(root->MainCaption(), "Tesmara log collector");
    EXPECT_TRUE(root->AutoStart());
    EXPECT_EQ(root->Password(), "*");
    EXPECT_TRUE(root->IncludeConfig()->Checked());
    EXPECT_EQ(root->DateRange()->Range(), 3652);
    EXPECT_EQ(root->DateRange()->FindAttribute("Range"), QString("3652"));

    TXMLModuleTypeList* modules = root->Module();
    // Stops the test if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(modules->Count(), 2);
    TXMLModuleType* logs = modules->Items(0);
    EXPECT_EQ(logs->Caption(), "Console logs");
    EXPECT_TRUE(logs->Recursive());
    ASSERT_EQ(logs->ContentSource()->Count(), 2);
    EXPECT_EQ(logs->ContentSource()->Items(0)->Path(), "%APPDATA%/Quorvel/Tesmara/Console/Logging/*.log");
    // The second source gives an empty path and raises no error, so users of the list have to
    // expect one.
    EXPECT_EQ(logs->ContentSource()->Items(1)->Path(), "");
    EXPECT_EQ(logs->ConfigFile()->Items(0)->Path(), "%ALLUSERSPROFILE%/Quorvel/Tesmara/Qel.config");
    EXPECT_EQ(logs->ApplicationScreenshot()->Path(), "%TMP%/console.png");
    EXPECT_EQ(modules->Items(1)->Caption(), "Crash dumps");
    EXPECT_FALSE(modules->Items(1)->Visible());
    EXPECT_EQ(root->TargetArchive()->Filename(), "%TMP%/Logs.zip");

    TXMLModuleType* added = modules->Add();
    added->SetCaption("Screens");
    added->ContentSource()->Add()->SetPath("%TMP%/*.png");
    // Removes "Crash dumps" at index 1. The module added above was at index 2 and moves down to 1,
    // where the last check finds it.
    modules->Delete(1);
    const QString xml = document->XML();
    // The unknown attribute and element must still be there after a module was added and another
    // deleted.
    EXPECT_TRUE(xml.contains(R"(Vendor="unknown-to-us")"));
    EXPECT_TRUE(xml.contains(R"(<Extra Kind="kept" />)"));
    EXPECT_FALSE(xml.contains("Crash dumps"));
    ASSERT_EQ(modules->Count(), 2);
    EXPECT_EQ(modules->Items(1)->ContentSource()->Items(0)->Path(), "%TMP%/*.png");
}

TEST(XMLGathrelType, NewDocumentAndBadFiles) {
    // Here the test owns the document, and GetGathrel supplies the root of an empty one.
    TXMLDocument document;
    TXMLGathrelType* root = GetGathrel(document);
    root->SetServerMode("S");
    root->TargetArchive()->SetFilename("/tmp/x.zip");
    // Setting a value writes that value and the element it needs, and no defaults beside them.
    EXPECT_EQ(root->XML(), R"(<Gathrel ServerMode="S"><TargetArchive Filename="/tmp/x.zip"/></Gathrel>)");
    TXMLGathrelType* loaded = nullptr;
    // A missing file is an error and is not treated as an empty document.
    EXPECT_THROW(LoadGathrelConfig(DataFile("missing.config"), loaded), EXMLError);
    EXPECT_THROW(LoadGathrelConfig(DataFile("EmptyFenmoor.config"), loaded), EXMLError);
}
