/*
 * Checks how the bound nodes of the all-users settings document turn attributes into typed values,
 * and what a mere read writes back into it. Tests walk from the root down to Defaults or Presence
 * and compare a getter with the raw text from FindAttribute. Missing nodes and attributes can come
 * into being on first access, so the order of the checks matters.
 */
#include "SettingsTestSupport.h"

using settingstest::DataFile;

namespace {

class AllUsersXMLTest : public settingstest::SettingsTest {
protected:
    // A second call replaces the document, so nodes obtained from the earlier one must not be used
    // afterwards.
    TXMLAllUsersFenmoorNode* Load(const QString& fixture) {
        FDocument = LoadFenmoor(DataFile(fixture), FRoot);
        return FRoot;
    }
    TXMLAllUsersFenmoorNode* FRoot = nullptr;
    std::unique_ptr<TXMLDocument> FDocument;
};

} // namespace

TEST_F(AllUsersXMLTest, EmptyRootIsFilledWithDefaultsOnRead) {
    TXMLAllUsersFenmoorNode* root = Load("EmptyFenmoor.config");
    // Has to come before any getter: loading adds nothing, and only the attribute that is then
    // asked for appears.
    EXPECT_EQ(root->XML(), "<Fenmoor/>");
    TXMLAllUsersDefaultsNode* defaults = root->Operator()->Defaults();
    EXPECT_EQ(defaults->ServerPortNo(), 1859);
    EXPECT_EQ(root->XML(), R"(<Fenmoor><Operator><Defaults ServerPortNo.="1859"/></Operator></Fenmoor>)");
    // The same bound objects come back.
    EXPECT_EQ(root->Operator()->Defaults(), defaults);
    EXPECT_EQ(defaults->ServerName(), "");
    EXPECT_TRUE(defaults->HasAttribute("ServerName"));
    EXPECT_TRUE(defaults->DataIntegrityCheck());
    EXPECT_EQ(defaults->FindAttribute("DataIntegrityCheck"), QString("true"));
    EXPECT_EQ(defaults->IdleTimeoutResetTimerInterval(), 30000);
    EXPECT_EQ(root->Operator()->ClientVersion()->MajorNo(), 0);
    EXPECT_EQ(root->Operator()->RuntimeLogging()->MaxLines(), 30000);
    EXPECT_NE(root->Operator()->Gathrel(), nullptr);
    EXPECT_TRUE(root->Operator()->HasChildNode("Gathrel"));
}

// A blank number is replaced in the document by its default, while text that is not a number
// yields the default but stays as written.
TEST_F(AllUsersXMLTest, BlankAndUnparsableNumbers) {
    TXMLAllUsersDefaultsNode* defaults = Load("Legacy.config")->Operator()->Defaults();
    EXPECT_EQ(defaults->ServerPortNo(), 1859);
    EXPECT_EQ(defaults->FindAttribute("ServerPortNo."), QString("1859"));
    EXPECT_EQ(defaults->ServerPortNo2(), 1859);
    EXPECT_EQ(defaults->FindAttribute("ServerPortNo.2"), QString("abc"));
}

TEST_F(AllUsersXMLTest, OlderAttributeNamesAreReadWhenTheCurrentOnesAreBlank) {
    TXMLAllUsersPresenceNode* presence = Load("Legacy.config")->Operator()->Defaults()->Presence();
    // The value comes from the older attribute, and the blank current one is not filled in from
    // it.
    EXPECT_EQ(presence->RefreshDelay(dtSkype), 20000);
    EXPECT_EQ(presence->FindAttribute("SkypeSourceRefreshDelay"), QString(""));
    EXPECT_EQ(presence->RefreshDelay(dtUCMA), 10000);
    EXPECT_EQ(presence->FindAttribute("RemotePresenceSourceRefreshDelay"), QString(""));
    EXPECT_EQ(presence->FindAttribute("NimbrelSourceRefreshDelay"), QString("10000"));
    EXPECT_EQ(presence->PresenceSkypeMaxTries(), 4);
    EXPECT_EQ(presence->RemotePresenceMaxTries(), 5);

    const QString before = presence->XML();
    EXPECT_EQ(presence->RefreshDelay(dtKeldry), 10000);
    EXPECT_EQ(presence->XML(), before);

    // Setters write the current names only; the older ones stay as found.
    presence->SetRefreshDelay(dtXMPPonSite, 11000);
    presence->SetRefreshDelay(dtHalcot, 12000);
    // This type shares its attribute with dtHalcot, so 13000 replaces the 12000 set just before
    // and both read 13000. The 14000 for dtKeldry is not stored at all.
    presence->SetRefreshDelay(dtUCMA, 13000);
    presence->SetRefreshDelay(dtKeldry, 14000);
    presence->SetRefreshDelay(dtSkype, 1500);
    presence->SetPresenceSkypeMaxTries(2);
    EXPECT_EQ(presence->FindAttribute("RemotePresenceSourceRefreshDelay"), QString("13000"));
    EXPECT_EQ(presence->RefreshDelay(dtHalcot), 13000);
    EXPECT_EQ(presence->RefreshDelay(dtSkype), 1500);
    EXPECT_EQ(presence->FindAttribute("LCSSourceRefreshDelay"), QString("20000"));
    EXPECT_EQ(presence->FindAttribute("PresenceMSPresenceMaxTries"), QString("4"));
    EXPECT_FALSE(presence->GetAttributesText().contains("14000"));
}

TEST_F(AllUsersXMLTest, BooleansAreWrittenInLowerCase) {
    TXMLAllUsersDefaultsNode* defaults = Load("EmptyFenmoor.config")->Operator()->Defaults();
    defaults->SetMusicOnHold(false);
    defaults->SetAllowStyleChange(true);
    EXPECT_EQ(defaults->GetAttributesText(), "MusicOnHold=false,AllowStyleChange=true");
}

// A missing file, mismatched tags and a well-formed document with a different root all end in the
// same exception type, so callers need only one handler.
TEST_F(AllUsersXMLTest, MissingOrMalformedFilesOrAnotherRootThrow) {
    TXMLAllUsersFenmoorNode* root = nullptr;
    EXPECT_THROW(LoadFenmoor(Profile.Root() + "/missing.config", root), EXMLError);
    testsupport::WriteFile(Profile.Root() + "/bad.config", "<Fenmoor><Operator></Fenmoor>");
    EXPECT_THROW(LoadFenmoor(Profile.Root() + "/bad.config", root), EXMLError);
    EXPECT_THROW(LoadFenmoor(DataFile("Gathrel.config"), root), EXMLError);
}
