// The settings of the CT server link's security: the pinned server key and the finish words in the
// all-users file, the user principal name in the current-user file. An administrator sets them; the
// console only reads them, so files without them stay as they are.

#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class HandshakeSettings : public SettingsTest {};

TEST_F(HandshakeSettings, AllUsersValuesAreReadWhenPresentAndNeverAdded) {
    struct Case {
        const char* Attributes;
        QString Fingerprint, ClientWord, ServerWord;
    };
    const Case cases[] = {
        {"", "", "CLIENTFINISH", "SERVERFINISH"},
        {R"(ClientFinishWord="" ServerFinishWord="")", "", "CLIENTFINISH", "SERVERFINISH"},
        {R"(ServerKeyFingerprint="AB:CD" ClientFinishWord="CLIENTWORDXY" ServerFinishWord="SERVERWORDXY")",
         "AB:CD", "CLIENTWORDXY", "SERVERWORDXY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attributes);
        PutShared(QStringLiteral("<Fenmoor><Operator><Defaults %1/></Operator></Fenmoor>")
                      .arg(QLatin1String(c.Attributes))
                      .toUtf8());
        TTestQelXMLConfig config;
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_EQ(config.ServerKeyFingerprint, c.Fingerprint);
        EXPECT_EQ(config.ClientFinishWord, c.ClientWord);
        EXPECT_EQ(config.ServerFinishWord, c.ServerWord);
        ASSERT_EQ(config.SaveToFile(), 1);
        const QByteArray written = testsupport::ReadFile(SharedFile());
        EXPECT_EQ(written.contains("ServerKeyFingerprint"),
                  QByteArray(c.Attributes).contains("ServerKeyFingerprint"));
    }
}

TEST_F(HandshakeSettings, UserPrincipalNameIsReadFromThePersonalFile) {
    for (const char* attribute : {"", R"(UserPrincipalName="op1@tenant.example")"}) {
        SCOPED_TRACE(attribute);
        WriteText(ProfileFile(), QStringLiteral("<Fenmoor><Operator><Preferences %1/></Operator></Fenmoor>")
                                     .arg(QLatin1String(attribute)));
        TestStartupConfig config(ProgramFolder());
        ASSERT_EQ(config.LoadFromFile(), 1);
        EXPECT_EQ(config.UserPrincipalName, *attribute ? "op1@tenant.example" : "");
        config.SetStrValue(1, QStringLiteral("someone"));
        ASSERT_EQ(config.UpdateXMLContents(), 1);
        EXPECT_EQ(testsupport::ReadFile(ProfileFile()).contains("UserPrincipalName"), *attribute != 0);
    }
}

} // namespace
