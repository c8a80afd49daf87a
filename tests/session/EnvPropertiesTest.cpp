// Environment properties and the directory database details as the configuration download hands them
// over: where each setting goes, what reaches the trace and what never does.

#include "ReplyTestSupport.h"

#include "core/SecureString.h"
#include "ct_client/ServerRecords.h"
#include "presence/model/ServerIPInfo.h"
#include "session/environment/EnvProperties.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <vector>

namespace sessiontest {
namespace {

// CreateSecureString is given a named local copy, so the caller's constant text is never what it
// works on.
ISecureStringPtr Secure(const QString& text) {
    QString copy = text;
    return CreateSecureString(copy);
}

QString Plain(const ISecureStringPtr& secret) {
    if (!secret) return QStringLiteral("<none>");
    IPlainStringPtr plain = secret->Retrieve();
    QString text = plain->ToString();
    text.detach();
    secret->Release(plain);
    return text;
}

// Builds one downloaded setting. Field4 carries the block number of an administrator message line,
// and Field5 the initialisation vector that the decryptor receives next to the data.
TEnvironmentProperty Property(const QString& group, const QString& name, const QString& data,
                              const QString& kind = {}, int32_t block = 0, const QString& iv = {}) {
    TEnvironmentProperty p;
    p.Property_Unique = group;
    p.Property_Name = name;
    p.Property_Data = data;
    p.PropertyKind = kind;
    p.Field4 = block;
    p.Field5 = Secure(iv);
    return p;
}

// Points each target at an object that the fixture owns, so a test processes a property and then
// reads the effect from Env, Presence, AdminLines or the global preferences.
class EnvProperties : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        Env = std::make_unique<TLocalEnvironment>();
        Targets.Environment = Env.get();
        Targets.Preferences = G_DBUserPreferences.get();
        Targets.PresenceServer = &Presence;
        Targets.DefaultLanguage = QStringLiteral("English");
        Targets.AdministratorMessage = &Admin;
        GP_SetSessionDecryptor([this](const QString& data, const QString& iv) {
            if (DecryptFails) throw std::runtime_error("bad key");
            return QStringLiteral("plain(%1|%2)").arg(data, iv);
        });
    }
    void TearDown() override {
        // The decryptor is global and captures this fixture, so it has to be cleared before the
        // fixture is destroyed.
        GP_SetSessionDecryptor(nullptr);
        Env.reset();
        G_DBUserPreferences.reset();
        ReplyTest::TearDown();
    }
    void Process(const TEnvironmentProperty& p) { ProcessEnvProperties(p, Targets); }

    std::unique_ptr<TLocalEnvironment> Env;
    TCredentialsInfo Presence;
    TEnvPropertyTargets Targets;
    QStringList AdminLines;
    bool DecryptFails = false;

private:
    // The administrator message noting each line it is given.
    class TAdminLines final : public IAdministratorMessage {
    public:
        explicit TAdminLines(QStringList& lines) : FLines(lines) {}
        void AddText(int32_t blockNo, const QString& text, const QString& kind) override {
            // Text and kind are filled in by one call, so a percent sign followed by a digit
            // within the text is not taken for a placeholder. Block 1 with "Line one" and CMABL
            // gives "1:Line one:CMABL".
            FLines << QStringLiteral("%1:%2:%3").arg(blockNo).arg(text, kind);
        }
        QString GetText() const override { return FLines.join(QString()); }
        QString GetBeforeLoginText() const override { return QString(); }
        void RequestText() override {}
        void Clear() override { FLines.clear(); }

    private:
        QStringList& FLines;
    };
    // Holds a reference to AdminLines, which is declared earlier and therefore is constructed
    // before it and destroyed after it.
    TAdminLines Admin{AdminLines};
};

TEST_F(EnvProperties, TheContactSourceTypeIsReadWhateverItsCase) {
    // Group and name match in either case, and the value is trimmed and put in upper case: "
    // direct " is stored as DIRECT.
    Process(Property("CONTACTDB", "contact_db_source_type", " direct "));
    EXPECT_EQ(Env->ContactDownloadType(), "DIRECT");
    // The group fits but the name does not, so NATIVE is ignored and the earlier value stays.
    Process(Property("ContactDB", "OTHER_NAME", "NATIVE"));
    EXPECT_EQ(Env->ContactDownloadType(), "DIRECT");
    Process(Property("contactdb", "CONTACT_DB_SOURCE_TYPE", "Native"));
    EXPECT_EQ(Env->ContactDownloadType(), "NATIVE");
    // A group that does not match takes no download type, even under the right name.
    Process(Property("CONTACTDBX", "CONTACT_DB_SOURCE_TYPE", "DIRECT"));
    EXPECT_EQ(Env->ContactDownloadType(), "NATIVE");
}

TEST_F(EnvProperties, TheDefaultImportPartitionIsTrimmed) {
    Process(Property("zevaredodazi", "Default_Import_Partition", "  PART-1 "));
    EXPECT_EQ(Env->DefaultPartition, "PART-1");
    Process(Property("ZEVAREDODAZI", "OTHER", "PART-2"));
    EXPECT_EQ(Env->DefaultPartition, "PART-1");
}

TEST_F(EnvProperties, AdministratorMessageLinesOfTheDefaultLanguageOnly) {
    // Two of the five lines pass. The second has another language, the third spells the language
    // in lower case and the fifth the kind, and both comparisons respect case, unlike those for
    // group and name in the tests above.
    Process(Property("CMA", "English", "Line one", "CMABL", 1));
    Process(Property("CMA", "French", "Ligne un", "CMABL", 1));
    Process(Property("CMA", "english", "lower case language", "CMAAL", 2));
    Process(Property("CMA", "English", "All users", "CMAAL", 3));
    Process(Property("CMA", "English", "kind in lower case", "cmabl", 4));
    EXPECT_EQ(AdminLines, (QStringList{"1:Line one:CMABL", "3:All users:CMAAL"}));
}

TEST_F(EnvProperties, PreferenceStoreDefaults) {
    // Only "resource", trimmed and in either case, turns the flag off. Another value, or an empty
    // one, turns it on.
    const std::vector<std::tuple<const char*, const char*, bool>> blf = {
        {"Resource", "x", false}, {" RESOURCE ", "x", false}, {"Line", "x", true}, {"", "x", true}};
    for (const auto& [value, unused, expected] : blf) {
        // The flag starts at the opposite of the expected value, so the check fails if the
        // property is not applied at all.
        G_DBUserPreferences->DefaultBLFToLineState = !expected;
        Process(Property("BLF", "Type", value, "CNBLF"));
        EXPECT_EQ(G_DBUserPreferences->DefaultBLFToLineState, expected) << "CNBLF '" << value << "'";
    }
    // Here the empty value means false, the reverse of the table above: only a trimmed Y in either
    // case turns the flag on.
    const std::vector<std::pair<const char*, bool>> device = {
        {"y", true}, {" Y ", true}, {"N", false}, {"", false}};
    for (const auto& [value, expected] : device) {
        G_DBUserPreferences->DefaultUseDeviceName = !expected;
        Process(Property("DEV", "UseDevice", value, "USEDV"));
        EXPECT_EQ(G_DBUserPreferences->DefaultUseDeviceName, expected) << "USEDV '" << value << "'";
    }
}

TEST_F(EnvProperties, ServerAccountsAreDecryptedAndNeverTraced) {
    // The log must be open before the first property is processed, or the search for secrets would
    // run over an empty trace.
    OpenTraceLog();
    Process(Property("ctiLow", "ctiuser", "C1PHER", "", 0, "IV1"));
    Process(Property("PRSLOW", "prsuser", "C2PHER", "", 0, "IV2"));
    Process(Property("CtiHigh", "hiuser", "C3PHER"));
    Process(Property("prshigh", "hiuser2", "C4PHER"));
    // An ordinary property that has to appear in the trace. It proves that tracing works, so the
    // missing account names mean that they were left out.
    Process(Property("OTHER", "Visible", "ShownValue"));

    const TCredentialsInfo& cti = *Env->CTIServerInfo->Credentials;
    // CtiHigh was processed after ctiLow, yet the account is still the one from ctiLow; the
    // presence account likewise comes from PRSLOW.
    EXPECT_EQ(cti.UserName, "ctiuser");
    EXPECT_EQ(Plain(cti.Password()), "plain(C1PHER|IV1)");
    EXPECT_EQ(Presence.UserName, "prsuser");
    EXPECT_EQ(Plain(Presence.Password()), "plain(C2PHER|IV2)");

    const QString trace = TraceLines().join('\n');
    for (const char* secret : {"ctiuser", "C1PHER", "prsuser", "C2PHER", "hiuser", "C3PHER", "C4PHER"})
        EXPECT_FALSE(trace.contains(QLatin1String(secret))) << secret << " traced";
    EXPECT_TRUE(trace.contains("\"ProcessEnvProperties\",\"Property_Name:Visible\",\"Property_Unique:OTHER\","
                               "\"Property_Data:ShownValue\""));
}

TEST_F(EnvProperties, AFailedDecryptionKeepsTheAccountHeldBefore) {
    Process(Property("CTILOW", "first", "C1", "", 0, "IV"));
    DecryptFails = true;
    // The decryptor throws here, and the exception must not leave Process. The password is still
    // the one decrypted from C1 with IV.
    Process(Property("CTILOW", "second", "C2", "", 0, "IV"));
    EXPECT_EQ(Plain(Env->CTIServerInfo->Credentials->Password()), "plain(C1|IV)");
}

class DBDetails : public EnvProperties {
protected:
    // Gives nearly every field a value of its own, so that two fields swapped during copying would
    // show up in the joined text below.
    TDatabaseDetails Record() const {
        TDatabaseDetails r;
        r.PKID = "PK";
        r.Server_ID = "SRV";
        r.Database_Mode = "MODE";
        r.Field4 = "F4";
        r.Database_Type = "MSSQL";
        r.Database_Name = "Directory";
        r.Database_Status = "ONLINE";
        r.Database_Server = "db.example";
        r.Database_Driver = "libsomething.so";
        r.UserName = "dbuser";
        r.PasswordData = Secure("D8CIPHER");
        r.Database_ODBCDSN = "DSN";
        r.VendorLib = "vendor.so";
        r.Field14 = "F14";
        r.DriverFunction = "getDriver";
        r.Field16 = "F16";
        r.PasswordIV = Secure("0011");
        return r;
    }
    TDatabaseDetails Details;
    TCredentialsInfo Credentials;
};

TEST_F(DBDetails, EveryFieldIsCopiedAndThePasswordDecrypted) {
    OpenTraceLog();
    const TDatabaseDetails record = Record();
    EVT_ProcessDBDetails(record, Details, Credentials);
    const QStringList copied = {Details.PKID,
                                Details.Server_ID,
                                Details.Database_Mode,
                                Details.Field4,
                                Details.Database_Type,
                                Details.Database_Name,
                                Details.Database_Status,
                                Details.Database_Server,
                                Details.Database_Driver,
                                Details.UserName,
                                Details.Database_ODBCDSN,
                                Details.VendorLib,
                                Details.Field14,
                                Details.DriverFunction,
                                Details.Field16};
    EXPECT_EQ(copied.join('|'), "PK|SRV|MODE|F4|MSSQL|Directory|ONLINE|db.example|libsomething.so|dbuser|DSN|"
                                "vendor.so|F14|getDriver|F16");
    EXPECT_EQ(Details.PasswordIV, record.PasswordIV); // shared, not copied as text
    EXPECT_EQ(Credentials.UserName, "dbuser");
    EXPECT_EQ(Plain(Credentials.Password()), "plain(D8CIPHER|0011)");

    // Exactly one trace line is expected for the record, and its full text is compared, so a field
    // newly added to the trace makes this test fail. The user name, the password data and its
    // vector are not part of it.
    const QStringList lines = TraceLines().filter("\"EVT_ProcessDBDetails\"");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "\"EVT_ProcessDBDetails\",\"Database_Type:MSSQL\",\"PKID:PK\",\"Server_ID:SRV\","
                        "\"Database_Mode:MODE\",\"Database_Name:Directory\",\"Database_Status:ONLINE\","
                        "\"Database_Server:db.example\",\"Database_Driver:libsomething.so\","
                        "\"Database_ODBCDSN:DSN\"");
    // The search covers the whole trace, not just the line above, so that no other step may write
    // the account either.
    const QString trace = TraceLines().join('\n');
    EXPECT_FALSE(trace.contains("dbuser"));
    EXPECT_FALSE(trace.contains("D8CIPHER"));
}

TEST_F(DBDetails, AnEmptyUserStillHasItsPasswordDecrypted) {
    TDatabaseDetails record = Record();
    record.UserName.clear();
    // The old name shows that an empty user name is copied over it instead of being skipped, and
    // the password is decrypted all the same.
    Credentials.UserName = "stale";
    EVT_ProcessDBDetails(record, Details, Credentials);
    EXPECT_EQ(Credentials.UserName, "");
    EXPECT_EQ(Plain(Credentials.Password()), "plain(D8CIPHER|0011)");
}

TEST_F(DBDetails, AFailedDecryptionIsLoggedAndTheCopiedFieldsStay) {
    OpenTraceLog();
    // The decryptor throws "bad key", and that text must reach the trace while the call returns
    // normally. The password stays null because these credentials never held one, and the plain
    // fields are copied in spite of the failure.
    DecryptFails = true;
    EVT_ProcessDBDetails(Record(), Details, Credentials);
    EXPECT_EQ(Details.Database_Name, "Directory");
    EXPECT_EQ(Credentials.Password(), nullptr);
    EXPECT_TRUE(TraceLines().join('\n').contains("\"EVT_ProcessDBDetails\",\"bad key\""));
}

} // namespace
} // namespace sessiontest
