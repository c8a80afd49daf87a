#include "core/KeskarAPI.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/KdIPConG.h"

#include "CryptoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <stdexcept>

using namespace cryptotest;

namespace {

// The order matters: the binding test compares this list with the names in the log, position by
// position. It has 23 entries, the same number that the binding counts elsewhere expect, so adding
// an export means changing those counts as well.
const char* const kExports[] = {
    "NewCryptoEnvironmentHandle",
    "DeleteCryptoEnvironmentHandle",
    "Initialize",
    "UnInitialize",
    "GenerateRSAKeys",
    "ReleaseRSAKeys",
    "FreeBlock",
    "GetRSAPublicKey",
    "GetRSAPrivateKey",
    "GenerateSHA2ForFile",
    "GenerateSHA2ForData",
    "RSAPublic_EncryptData",
    "RSAPrivate_DecryptData",
    "Password_Hash_PBKDF2",
    "GenerateRandomBytes",
    "ComputeSessionKey",
    "NormalizeData",
    "AES_EncryptData",
    "AES_DecryptData",
    "ComputeKEK",
    "WriteKeyToFileAsEncrypted",
    "ReadKeyFromFileAsDecrypted",
    "SetDebugCBProc",
};

// Every wrapper with the log name it reports under, called with harmless arguments.
struct WrapperCall {
    // Need not be unique: the AES text helpers log under the same names as the raw AES wrappers,
    // so both pairs appear in the table.
    const char* LogName;
    std::function<int32_t(TKeskarAPI&)> Call;
};

// The output variables are static because the lambdas run after this function has returned; static
// storage also lets them be used without a capture. The calls share them, so no entry may rely on
// what an earlier one left there.
std::vector<WrapperCall> AllWrappers() {
    static char buffer[CRYPTO_SHA2_BUFFER_SIZE];
    static int32_t outLength;
    static char* out;
    static char16_t* wideOut;
    return {
        {"NewCryptoHandle", [](TKeskarAPI& api) { return api.NewCryptoHandle() ? 1 : 0; }},
        {"DeleteCryptoHandle", [](TKeskarAPI& api) { return api.DeleteCryptoHandle() ? 1 : 0; }},
        {"Initialize", [](TKeskarAPI& api) { return api.Initialize(0); }},
        {"FreeBlock", [](TKeskarAPI& api) { return api.FreeBlock(nullptr, 0); }},
        {"GenerateSHA2ForData",
         [](TKeskarAPI& api) {
             return api.GenerateSHA2ForData("abc", 3, CRYPTO_HASH_SHA256, buffer, outLength);
         }},
        {"RSAPublicEncrypt",
         [](TKeskarAPI& api) { return api.RSAPublicEncrypt("", "abc", 3, out, outLength, 1); }},
        {"PBKDF2_Hash",
         [](TKeskarAPI& api) {
             return api.PBKDF2_Hash(u"pw", 2, "salt", 4, 1, CRYPTO_HASH_SHA512, out, outLength);
         }},
        {"GenerateRandomBytes", [](TKeskarAPI& api) { return api.GenerateRandomBytes(buffer, 4, 1); }},
        {"ComputeSessionKey",
         [](TKeskarAPI& api) {
             return api.ComputeSessionKey("aa", 2, "bb", 2, "cc", 2, 32, out, outLength, 1);
         }},
        {"NormalizeData", [](TKeskarAPI& api) { return api.NormalizeData(u"abc", 1, wideOut, outLength); }},
        {"AES_EncryptData",
         [](TKeskarAPI& api) { return api.AES_EncryptData("abc", 3, "k", 1, "i", 1, 3, out, outLength, 1); }},
        {"AES_DecryptData",
         [](TKeskarAPI& api) { return api.AES_DecryptData("abc", 3, "k", 1, "i", 1, 3, out, outLength, 2); }},
        {"AES_EncryptData",
         [](TKeskarAPI& api) {
             // Folds two checks into one number. The output starts non-empty, and if the failed
             // call does not clear it the lambda returns 99, which can never match the 0 the
             // caller expects.
             QString cipher = QStringLiteral("stale");
             const int32_t result = api.AESEncryptText("plain", "key", "iv", cipher);
             return cipher.isEmpty() ? result : 99;
         }},
        {"AES_DecryptData",
         [](TKeskarAPI& api) {
             QString plain = QStringLiteral("stale");
             const int32_t result = api.AESDecryptText("AAAA", "key", "iv", plain);
             return plain.isEmpty() ? result : 99;
         }},
    };
}

} // namespace

TEST(KeskarAPITest, ResultCodeNames) {
    // The codes run without a gap from 1 down to -27, leaving out 0. The last five rows probe 0,
    // both neighbours of the range and both int32_t extremes, which all have to fall back to
    // CRYPTO_FAILURE. Spelling is compared exactly, so the names must stay as the function returns
    // them.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "CRYPTO_SUCCESS"},
        {-1, "CRYPTO_RSA_INVALID_KEYLENGTH"},
        {-2, "CRYPTO_RSA_KEYLENGTH_TOO_SHORT"},
        {-3, "CRYPTO_RSA_INVALID_KEYID"},
        {-4, "CRYPTO_RSA_INVALID_KEYBITS"},
        {-5, "CRYPTO_RSA_KEYSIZE_NOSUPPORTED"},
        {-6, "CRYPTO_INVALID_FILEPATH"},
        {-7, "CRYPTO_OUTOFMEMORY"},
        {-8, "CRYPTO_INVALID_HASHTYPE"},
        {-9, "CRYPTO_RSA_DATA_TOOLARGER_FOR_KEYSIZE"},
        {-10, "CRYPTO_RSA_PADINNG_CHECK_FAILURE"},
        {-11, "CRYPTO_INVALID_KEYSIZE"},
        {-12, "CRYPTO_INVALID_SALT"},
        {-13, "CRYPTO_INVALID_PASSWORD"},
        {-14, "CRYPTO_ALREADY_NORMALIZED"},
        {-15, "CRYPTO_INVALID_PREMASTER_SECRET"},
        {-16, "CRYPTO_INVALID_SERVER_RANDOM"},
        {-17, "CRYPTO_INVALID_CLIENT_RANDOM"},
        {-18, "CRYPTO_INVALID_AES_CIPHER_TYPE"},
        {-19, "CRYPTO_INVALID_ENCRYPTIONDATA"},
        {-20, "CRYPTO_INVALID_IV"},
        {-21, "CRYPTO_GENERIC_INVALID_LEN"},
        {-22, "CRYPTO_INVALID_SESSION_KEY_SIZE"},
        {-23, "CRYPTO_INVALID_AES_KEY"},
        {-24, "CRYPTO_INVALID_CIPHER"},
        {-25, "CRYPTO_INVALID_KEY_OR_IV"},
        {-26, "CRYPTO_INVALID_RANDOM_VALUE"},
        {-27, "CRYPTO_INVALID_KEK"},
        {0, "CRYPTO_FAILURE"},
        {-28, "CRYPTO_FAILURE"},
        {2, "CRYPTO_FAILURE"},
        {INT32_MIN, "CRYPTO_FAILURE"},
        {INT32_MAX, "CRYPTO_FAILURE"},
    };
    // The code is streamed into the failure message because the loop would otherwise not show
    // which row failed.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GetCryptoResultName(code), QString::fromLatin1(name)) << code;
}

TEST(KeskarAPITest, ConnectionTextHelpers) {
    EXPECT_EQ(BytesToHex(QString()), QString());
    // Each character gives at least two hex digits and is not cut to a byte: 'A' gives 41, 0x01
    // gives 01, 0xE9 gives E9, and 0x141 gives three digits, 141. The output therefore has no
    // fixed width per character.
    EXPECT_EQ(BytesToHex(QString::fromUtf8("A\x01\x7F") + QChar(0xE9) + QChar(0x141)),
              QStringLiteral("41017FE9141"));

    // Values are padded to two digits, not four: 0x0001 becomes 01, 0x00AB becomes AB and 0xBEEF
    // stays BEEF, which joins to 01ABBEEF.
    const std::array<uint16_t, 3> values = {0x0001, 0x00AB, 0xBEEF};
    EXPECT_EQ(BufferToHex(values, 3), QStringLiteral("01ABBEEF"));
    EXPECT_EQ(BufferToHex(values, 1), QStringLiteral("01"));
    EXPECT_EQ(BufferToHex(values, 0), QString());
    EXPECT_EQ(BufferToHex(values, 4), QStringLiteral("??")); // never reads past the array
    EXPECT_EQ(BufferToHex(values, -1), QStringLiteral("??"));

    EXPECT_EQ(GetExceptionText(EListError(QStringLiteral("List index out of bounds (3)"))),
              QStringLiteral("EListError - List index out of bounds (3)"));
    EXPECT_EQ(GetExceptionText(std::runtime_error("boom")), QStringLiteral("std::runtime_error - boom"));
}

TEST(KeskarAPITest, LibraryIsTakenFromTheProgramsFolderOnly) {
    EXPECT_EQ(TKeskarAPI::LibraryFileName(), QStringLiteral("libKeskar32.so"));
    // A bare name is placed in the program's folder, while a path that is already absolute passes
    // through unchanged.
    EXPECT_EQ(TKeskarAPI::LibraryPath(QStringLiteral("libKeskar32.so")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/libKeskar32.so"));
    EXPECT_EQ(TKeskarAPI::LibraryPath(QStringLiteral("/opt/x/libK.so")), QStringLiteral("/opt/x/libK.so"));

    // A library that the search order would find is not found by its bare name.
    TKeskarAPI api(nullptr);
    DebugRecorder log;
    api.OnDebug = log.Event();
    EXPECT_FALSE(api.LoadCryptoDLL(QStringLiteral("libc.so.6")));
    EXPECT_FALSE(api.IsLoaded());
    ASSERT_EQ(log.Lines.size(), 1u);
    // Only the start is compared, because the text after "Error:" is the reason for the failure
    // and may differ between systems. The full path in the message shows which file was tried.
    EXPECT_TRUE(log.Lines[0].Text.startsWith(
        QStringLiteral("CRAPI->LoadCryptoDLL.Error: Unable to load DLL ") +
        QCoreApplication::applicationDirPath() + QStringLiteral("/libc.so.6,Error:")))
        << log.Lines[0].Text.toStdString();
}

TEST(KeskarAPITest, MissingLibraryMakesEveryWrapperLogAndReturnZero) {
    QTemporaryDir dir;
    TKeskarAPI api(nullptr);
    DebugRecorder log;
    api.OnDebug = log.Event();
    // The temporary folder is empty, so the path is well formed but nothing is there to load.
    EXPECT_FALSE(api.LoadCryptoDLL(dir.filePath(QStringLiteral("libKeskar32.so"))));
    EXPECT_FALSE(api.IsLoaded());
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("CRAPI->LoadCryptoDLL.Error: Unable to load DLL ")), 1);

    for (const WrapperCall& wrapper : AllWrappers()) {
        SCOPED_TRACE(wrapper.LogName);
        // Clearing before each call makes the count below mean exactly one line per wrapper.
        log.Lines.clear();
        EXPECT_EQ(wrapper.Call(api), 0);
        // An ASSERT, because the next checks index the first line and must not run when nothing
        // was logged.
        ASSERT_EQ(log.Lines.size(), 1u);
        EXPECT_EQ(log.Lines[0].Level, 1);
        EXPECT_EQ(log.Lines[0].Text, QStringLiteral("CRAPI->") + QLatin1String(wrapper.LogName) +
                                         QStringLiteral(".Error,DLL not Loaded"));
    }

    log.Lines.clear();
    // NormalizeText hands back its input when the call fails. The input is 'e' plus a combining
    // accent, which normalization would change, so getting it back unchanged shows that nothing
    // was converted.
    EXPECT_EQ(api.NormalizeText(QStringLiteral("e\u0301"), 1), QStringLiteral("e\u0301"));
    EXPECT_TRUE(log.Has(QStringLiteral("CRAPI->NormalizeData.NormalizeData() = CRYPTO_FAILURE")));

    log.Lines.clear();
    // Unloading without a loaded library is allowed and only logs. The fixture relies on this,
    // since its TearDown can run after a skipped SetUp or after a test that has already unloaded.
    api.UnLoadCryptoDLL();
    EXPECT_TRUE(log.Has(QStringLiteral("CRAPI->UnLoadCryptoDLL.Already")));
}

TEST(KeskarAPITest, FailedDebugRegistrationReportsFalseButKeepsTheLibrary) {
    TKeskarAPI api(nullptr);
    DebugRecorder log;
    api.OnDebug = log.Event();
    // A false result does not mean that nothing was loaded. Here the library stays bound with a
    // live handle, so a caller has to ask IsLoaded and still unload.
    EXPECT_FALSE(api.LoadCryptoDLL(FakeNoDebugPath()));
    EXPECT_TRUE(api.IsLoaded());
    EXPECT_NE(api.CryptoHandle(), nullptr);
    // The comma is part of the prefix, so the "LoadProcedrue.Error" message checked next is not
    // included in this count.
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("CRAPI->LoadProcedrue,")), 23);
    EXPECT_TRUE(log.Has(QStringLiteral(
        "CRAPI->LoadCryptoDLL->LoadProcedrue.Error Cannot find DLL Function: SetDebugCBProc")));
    EXPECT_FALSE(
        log.Has(QStringLiteral("CRAPI->LoadCryptoDLL,Function: FSSODebugCBProc,Loaded Successfully")));

    log.Lines.clear();
    api.UnLoadCryptoDLL();
    EXPECT_FALSE(api.IsLoaded());
    EXPECT_EQ(api.CryptoHandle(), nullptr);
    EXPECT_TRUE(log.Has(QStringLiteral("CRAPI->UnLoadCryptoDLL.Success")));
}

TEST(KeskarAPITest, BindsInOrderAndAMissingExportFailsOnlyItsWrapper) {
    TKeskarAPI api(nullptr);
    DebugRecorder log;
    api.OnDebug = log.Event();
    // Unlike a failed debug registration, a missing ordinary export leaves the load successful.
    ASSERT_TRUE(api.LoadCryptoDLL(FakeMissingExportPath()));

    // Rebuilds the binding sequence from the log, marking failures in place. The part after the
    // first colon is taken as it stands, so "...Function:GenerateSHA2ForData" turns into
    // "missing:GenerateSHA2ForData"; a space after that colon would break the comparison.
    QStringList bound;
    for (const auto& line : log.Lines) {
        static const QRegularExpression pattern(
            QStringLiteral("^CRAPI->LoadProcedrue,(\\w+),address=[0-9A-F]{8,16}, Loaded Successfully$"));
        const auto match = pattern.match(line.Text);
        if (match.hasMatch())
            bound << match.captured(1);
        else if (line.Text.startsWith(QStringLiteral("CRAPI->LoadProcedrue.Error Cannot find DLL Function:")))
            bound << QStringLiteral("missing:") + line.Text.section(QLatin1Char(':'), 1);
    }
    QStringList expected;
    for (const char* name : kExports)
        expected << (QLatin1String(name) == QLatin1String("GenerateSHA2ForData") ? QStringLiteral("missing:")
                                                                                 : QString()) +
                        QLatin1String(name);
    EXPECT_EQ(bound, expected);
    // The first and last lines fix the outer order: the library is announced before any export is
    // bound, and the callback registration comes last.
    EXPECT_TRUE(log.Lines.front().Text.startsWith(QStringLiteral("CRAPI->LoadCryptoDLL ") +
                                                  FakeMissingExportPath() +
                                                  QStringLiteral(" Loaded Successfully,DLLInstance:")));
    EXPECT_EQ(log.Lines.back().Text,
              QStringLiteral("CRAPI->LoadCryptoDLL,Function: FSSODebugCBProc,Loaded Successfully"));

    log.Lines.clear();
    char buffer[CRYPTO_SHA2_BUFFER_SIZE] = {};
    int32_t outLength = 0;
    // The library is loaded here, so the wrapper gets past its "not Loaded" check and fails on the
    // missing function instead. The caller still sees 0 and one level 1 line, but the text says
    // Exception.
    EXPECT_EQ(api.GenerateSHA2ForData("abc", 3, CRYPTO_HASH_SHA256, buffer, outLength), 0);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0].Level, 1);
    EXPECT_TRUE(log.Lines[0].Text.startsWith(QStringLiteral("CRAPI->GenerateSHA2ForData.Exception:")));
    EXPECT_EQ(api.Initialize(0), 1); // the rest still works

    // Loading again binds nothing anew.
    log.Lines.clear();
    EXPECT_TRUE(api.LoadCryptoDLL(FakeMissingExportPath()));
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0].Text,
              QStringLiteral("CRAPI->LoadCryptoDLL.Already Loaded DLL: ") + FakeMissingExportPath());
    api.UnLoadCryptoDLL();
}

TEST(KeskarAPITest, FipsModeFromThePolicyFile) {
    QTemporaryDir dir;
    // The file name is static and shared by every TKeskarAPI in the process, so it is saved here
    // and restored at the end; otherwise later code would read a path in a deleted folder.
    const QString saved = TKeskarAPI::FipsPolicyFileName();
    EXPECT_EQ(saved, QStringLiteral("/proc/sys/crypto/fips_enabled"));
    struct Case {
        const char* content; // null: no file
        int32_t mode;
    };
    // The content is read as a number, not as a flag: "2" gives 2, and a trailing newline is
    // accepted. Empty or non-numeric text gives 0, as does a missing file.
    const Case cases[] = {{"1\n", 1}, {"0\n", 0}, {"2", 2}, {"", 0}, {"yes\n", 0}, {nullptr, 0}};
    TKeskarAPI api(nullptr);
    DebugRecorder log;
    api.OnDebug = log.Event();
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own path, so the null case finds no file left over from an earlier
        // one.
        const QString path = dir.filePath(QStringLiteral("fips%1").arg(index++));
        if (c.content) testsupport::WriteFile(path, QByteArray(c.content));
        TKeskarAPI::SetFipsPolicyFileName(path);
        log.Lines.clear();
        EXPECT_EQ(api.GetWindowsFipsMode(), c.mode) << (c.content ? c.content : "(missing)");
        // Mode 0 alone cannot tell a missing file from one that says 0; the log line can, and it
        // must appear for the missing file only.
        EXPECT_EQ(log.Has(QStringLiteral("CRAPI->GetWindowsFipsMode.Cannot Connect Open Key:") + path),
                  c.content == nullptr);
    }
    TKeskarAPI::SetFipsPolicyFileName(saved);
}

// Gives each test a freshly loaded and initialized library, with FLog recording the wrapper's
// messages and FLibraryLines those of the library itself.
class KeskarAPIRealLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, but TearDown still runs.
        if (RealLibraryPath().isEmpty()) GTEST_SKIP() << "the crypto library is not part of this build";
        FApi.OnDebug = FLog.Event();
        ASSERT_TRUE(FApi.LoadCryptoDLL(RealLibraryPath()));
        ASSERT_EQ(FApi.Initialize(0), CRYPTO_SUCCESS);
    }
    // Unloading here, before the members are destroyed, means its log lines are written while FLog
    // still exists; FLog is declared after FApi and so is destroyed first.
    void TearDown() override { FApi.UnLoadCryptoDLL(); }

    // Static because the callback receives no object pointer, which is also why its lines go to a
    // static list. The text has to be null-terminated, since no length is passed.
    static void LibraryCallback(int32_t level, const char16_t* text) {
        FLibraryLines.push_back({level, QString::fromUtf16(text)});
    }

    // Shared by all tests of this fixture and not cleared between them, so lines from earlier
    // tests in the same process may still be present.
    static inline std::vector<DebugLine> FLibraryLines;
    TKeskarAPI FApi{&KeskarAPIRealLibraryTest::LibraryCallback};
    DebugRecorder FLog;
};

TEST_F(KeskarAPIRealLibraryTest, BindsEveryExportAndRegistersTheCallback) {
    EXPECT_EQ(FLog.CountStartingWith(QStringLiteral("CRAPI->LoadProcedrue,")), 23);
    EXPECT_EQ(FLog.CountStartingWith(QStringLiteral("CRAPI->LoadProcedrue.Error")), 0);
    EXPECT_TRUE(
        FLog.Has(QStringLiteral("CRAPI->LoadCryptoDLL,Function: FSSODebugCBProc,Loaded Successfully")));
    // The library reports through the registered callback.
    bool libraryText = false;
    for (const auto& line : FLibraryLines)
        libraryText = libraryText || line.Text.startsWith(QStringLiteral("CRYPT  "));
    EXPECT_TRUE(libraryText);
}

TEST_F(KeskarAPIRealLibraryTest, Sha256DigestAsHexText) {
    char buffer[CRYPTO_SHA2_BUFFER_SIZE] = {};
    int32_t outLength = 0;
    ASSERT_EQ(FApi.GenerateSHA2ForData("abc", 3, CRYPTO_HASH_SHA256, buffer, outLength), CRYPTO_SUCCESS);
    // SHA-256 yields 32 bytes, written as 64 hex digits. The ASSERT also keeps a wrong length from
    // being used to read the buffer below.
    ASSERT_EQ(outLength, 64);
    EXPECT_EQ(QByteArray(buffer, outLength),
              QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex());
}

TEST_F(KeskarAPIRealLibraryTest, NormalizeTextThroughTheLibrary) {
    struct Case {
        QString input;
        QString output;
        const char* resultName;
    };
    // The first two rows combine a letter and its accent into one character. The last two return
    // the negative code CRYPTO_ALREADY_NORMALIZED, and NormalizeText must still give back the full
    // text.
    const Case cases[] = {
        {QStringLiteral("e\u0301"), QStringLiteral("\u00E9"), "CRYPTO_SUCCESS"},
        {QStringLiteral("Cafe\u0301 A\u030A"), QStringLiteral("Caf\u00E9 \u00C5"), "CRYPTO_SUCCESS"},
        {QStringLiteral("already plain"), QStringLiteral("already plain"), "CRYPTO_ALREADY_NORMALIZED"},
        {QStringLiteral("\u00E9"), QStringLiteral("\u00E9"), "CRYPTO_ALREADY_NORMALIZED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        FLog.Lines.clear();
        EXPECT_EQ(FApi.NormalizeText(c.input, CRYPTO_NORMALIZATION_C), c.output);
        EXPECT_TRUE(FLog.Has(QStringLiteral("CRAPI->NormalizeData.NormalizeData() = ") +
                             QLatin1String(c.resultName)));
        // Where the text changed, the log must also show the FreeBlock call succeeding; for
        // unchanged text the test makes no demand either way.
        if (c.input != c.output) {
            EXPECT_TRUE(FLog.Has(QStringLiteral("CRAPI->NormalizeData.FreeBlock() = CRYPTO_SUCCESS")));
        }
    }
}

TEST_F(KeskarAPIRealLibraryTest, AesTextsMatchTheOpensslCommandLine) {
    // Key and IV are hex text: 64 digits make the 32 bytes of AES-256 and 32 digits make the
    // 16-byte IV. The last character of the plain text takes three bytes in UTF-8, so the
    // comparison also covers the text encoding.
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const QString iv = QStringLiteral("0f0e0d0c0b0a09080706050403020100");
    const QString plain = QString::fromUtf8("Hello, operator \xE2\x98\x8E");
    QString cipher;
    ASSERT_EQ(FApi.AESEncryptText(plain, key, iv, cipher), CRYPTO_SUCCESS);

    // The options -a -A ask for Base64 on a single line, the form in which AESEncryptText returns
    // its cipher text.
    const auto [code, reference] =
        RunOpenSsl({"enc", "-aes-256-cbc", "-K", key, "-iv", iv, "-a", "-A"}, plain.toUtf8());
    ASSERT_EQ(code, 0);
    EXPECT_EQ(cipher, QString::fromLatin1(reference.trimmed()));

    QString decrypted;
    ASSERT_EQ(FApi.AESDecryptText(cipher, key, iv, decrypted), CRYPTO_SUCCESS);
    EXPECT_EQ(decrypted, plain);

    // Only the first byte differs, ff instead of 00. CBC has no integrity check, so a wrong key
    // normally shows up as bad padding; with fixed inputs the outcome is the same on every run.
    const QString wrongKey =
        QStringLiteral("ff112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    decrypted = QStringLiteral("stale");
    EXPECT_NE(FApi.AESDecryptText(cipher, wrongKey, iv, decrypted), CRYPTO_SUCCESS);
    EXPECT_TRUE(decrypted.isEmpty());
}

TEST_F(KeskarAPIRealLibraryTest, UnloadDeletesTheHandleAndStopsTheWrappers) {
    FLog.Lines.clear();
    FApi.UnLoadCryptoDLL();
    EXPECT_TRUE(FLog.Has(QStringLiteral("CRAPI->UnLoadCryptoDLL.Success")));
    EXPECT_EQ(FApi.CryptoHandle(), nullptr);
    FLog.Lines.clear();
    // After unloading, the wrapper must stop at its own check and not call through a pointer into
    // the unloaded library.
    EXPECT_EQ(FApi.Initialize(0), 0);
    EXPECT_TRUE(FLog.Has(QStringLiteral("CRAPI->Initialize.Error,DLL not Loaded")));
}

TEST_F(KeskarAPIRealLibraryTest, TwoBindingsInOneProcessKeepTheirOwnHandles) {
    // The console binds the library twice: the crypto environment and the message checksums.
    TKeskarAPI second(nullptr);
    ASSERT_TRUE(second.LoadCryptoDLL(RealLibraryPath()));
    ASSERT_EQ(second.Initialize(0), CRYPTO_SUCCESS);
    EXPECT_NE(second.CryptoHandle(), FApi.CryptoHandle());

    // The first binding goes away while the second is in use. The hash below then shows that the
    // second one's functions and handle still work.
    FApi.UnLoadCryptoDLL();
    EXPECT_TRUE(second.IsLoaded());
    char buffer[CRYPTO_SHA2_BUFFER_SIZE] = {};
    int32_t outLength = 0;
    EXPECT_EQ(second.GenerateSHA2ForData("abc", 3, CRYPTO_HASH_SHA256, buffer, outLength), CRYPTO_SUCCESS);
    EXPECT_EQ(outLength, 64);
    second.UnLoadCryptoDLL();
    EXPECT_FALSE(second.IsLoaded());
}
