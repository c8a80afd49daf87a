/*
 * Exercises the single crypto environment of the process: its lifetime, its failure paths when the
 * library is missing or incomplete, and its results when the real library is built. Secrets go in
 * through Secure, debug texts come back through EnvironmentLog, and openssl or Qt's own hash
 * supplies the expected values independently of the library under test. The library file name and
 * the password salt are process-wide settings, so tests set the name before loading and put both
 * back afterwards. An environment left alive by one test would make the next construction throw.
 */
#include "core/CryptoEnv.h"
#include "core/KdIPConG.h"

#include "CryptoTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace cryptotest;

namespace {

// Records the environment's debug texts.
struct EnvironmentLog {
    // Filled in the order the texts arrive; tests clear it before a step so that what they find
    // afterwards belongs to that step.
    QStringList Texts;
    void Attach(TCryptoEnvironment& environment) {
        // The handler captures this log by address, so the log must outlive the environment. The
        // sender is checked for texts sent while unloading too, so the global pointer must still
        // be set at that time.
        environment.OnDebug = [this](TCryptoEnvironment* sender, const QString& text) {
            EXPECT_EQ(sender, G_CryptoEnvironment);
            Texts << text;
        };
    }
};

// Wraps a test text as a secret. The copy first shares its buffer with the caller's string; detach
// gives it a buffer of its own, so whatever happens to the text handed to CreateSecureString
// cannot change the caller's value.
ISecureStringPtr Secure(const QString& value) {
    QString text = value;
    text.detach();
    return CreateSecureString(text);
}

// Asks the concrete class, as the tests use this to see whether an operation gave its secret back.
// The cast to a reference throws std::bad_cast should the interface ever be implemented by another
// class.
bool IsRetrieved(const ISecureStringPtr& secret) {
    return dynamic_cast<const TSecureString&>(*secret).Retrieved();
}

// openssl's PBKDF2 output ("AB:CD:...") as lower-case hex.
QString OpenSslPbkdf2(const QByteArray& passwordBytes, const QString& salt, const char* digest,
                      int iterations, int keyLength) {
    // The password travels as hex, so a byte such as E9 reaches openssl unchanged by the command
    // line's encoding. The salt is passed as text: a salt of 32 hex digits counts as 32
    // characters, not as 16 decoded bytes.
    const auto [code, output] = RunOpenSsl(
        {"kdf", "-keylen", QString::number(keyLength), "-kdfopt",
         QStringLiteral("digest:") + QLatin1String(digest), "-kdfopt",
         QStringLiteral("hexpass:") + QString::fromLatin1(passwordBytes.toHex()), "-kdfopt",
         QStringLiteral("salt:") + salt, "-kdfopt", QStringLiteral("iter:%1").arg(iterations), "PBKDF2"});
    // This text can never equal a hex digest, so a failed openssl run shows up as a mismatch that
    // names its cause. RunOpenSsl also gives a non-zero code when openssl cannot be started.
    if (code != 0) return QStringLiteral("openssl failed");
    // Brings openssl's form to the library's: "AB:CD" with a line end becomes "abcd".
    return QString::fromLatin1(output).trimmed().remove(QLatin1Char(':')).toLower();
}

} // namespace

// Construction sets the global pointer and destruction clears it; a second construction in between
// must throw and leave the pointer alone.
TEST(CryptoEnvTest, OneEnvironmentPerProcess) {
    // Stops at once if an earlier test left its environment behind, since every later check would
    // then mislead.
    ASSERT_EQ(G_CryptoEnvironment, nullptr);
    {
        TCryptoEnvironment first;
        EXPECT_EQ(G_CryptoEnvironment, &first);
        try {
            TCryptoEnvironment second;
            FAIL() << "a second environment was created";
        } catch (const EForbiddenConstruction& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("You cannot create another instance of TCryptoEnvironment."));
        }
        // The refused construction left the first one in place.
        EXPECT_EQ(G_CryptoEnvironment, &first);
    }
    EXPECT_EQ(G_CryptoEnvironment, nullptr);
    // Once the first is destroyed a new one may be created, so the limit is one at a time and not
    // one per run.
    auto again = std::make_unique<TCryptoEnvironment>();
    EXPECT_EQ(G_CryptoEnvironment, again.get());
    again.reset();
    EXPECT_EQ(G_CryptoEnvironment, nullptr);
}

// The salt is static, so this test needs no environment. It uses EXPECT throughout: a failed check
// still reaches the last line, which restores the default that the password hash test depends on.
TEST(CryptoEnvTest, PasswordSaltIsASettingWithTheProtocolDefault) {
    EXPECT_EQ(TCryptoEnvironment::PasswordSalt(), QStringLiteral("5b156d5b741deebbfb233da20b97c218"));
    TCryptoEnvironment::SetPasswordSalt(QStringLiteral("other"));
    EXPECT_EQ(TCryptoEnvironment::PasswordSalt(), QStringLiteral("other"));
    TCryptoEnvironment::SetPasswordSalt(QStringLiteral("5b156d5b741deebbfb233da20b97c218"));
}

TEST(CryptoEnvTest, MissingLibraryFailsEveryOperationWithEmptyTexts) {
    // The directory stays empty, so the file name points to a library that does not exist.
    QTemporaryDir dir;
    ScopedLibraryFileName library(dir.filePath(QStringLiteral("libKeskar32.so")));
    EnvironmentLog log; // outlives the environment, which reports while it unloads
    TCryptoEnvironment environment;
    log.Attach(environment);

    EXPECT_EQ(environment.LoadCryptoLibrary(), CRYPTO_FAILURE);
    EXPECT_FALSE(environment.LibraryLoaded());

    // 64 hex digits, a 32-byte key; the IV below has 32 digits, 16 bytes. Well-formed values leave
    // the missing library as the reason for failure.
    const ISecureStringPtr key =
        Secure(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
    const ISecureStringPtr iv = Secure(QStringLiteral("0f0e0d0c0b0a09080706050403020100"));
    // Brings operations with different signatures and result types, bool or a status number, to
    // one form, so that a single loop checks them all alike.
    struct Operation {
        const char* name;
        std::function<bool(QString&)> call; // true: reported success
    };
    const Operation operations[] = {
        {"GenerateRandomBytes", [&](QString& out) { return environment.GenerateRandomBytes(16, out) == 1; }},
        {"ComputeSessionKey",
         [&](QString& out) { return environment.ComputeSessionKey("aa", "bb", "cc", out) == 1; }},
        {"HashSecureString", [&](QString& out) { return environment.HashSecureString(key, out); }},
        {"PBKDF2Hash",
         [&](QString& out) { return environment.PBKDF2Hash("pw", "salt", 4, 10, true, out) == 1; }},
        {"PasswordHash", [&](QString& out) { return environment.PasswordHash("pw", false, out) == 1; }},
        {"AESEncrypt",
         [&](QString& out) {
             return environment.AESEncrypt("plain", key, "0f0e0d0c0b0a09080706050403020100", out) == 1;
         }},
        {"AESDecrypt",
         [&](QString& out) {
             return environment.AESDecrypt("AAAA", key, "0f0e0d0c0b0a09080706050403020100", out) == 1;
         }},
        {"AESDecryptWithSecureIV",
         [&](QString& out) { return environment.AESDecryptWithSecureIV("AAAA", key, iv, out) == 1; }},
        {"RSAEncryptWithServerKey",
         [&](QString& out) { return environment.RSAEncryptWithServerKey("data", out); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        log.Texts.clear();
        // A non-empty start value proves that the failing operation clears its output instead of
        // just leaving it untouched.
        QString out = QStringLiteral("stale");
        EXPECT_FALSE(operation.call(out));
        EXPECT_TRUE(out.isEmpty());
        // Matches part of a text, because each operation puts its own prefix before this ending.
        EXPECT_FALSE(log.Texts.filter(QStringLiteral(".Error,DLL not Loaded")).isEmpty())
            << log.Texts.join('\n').toStdString();
    }
    // Secrets were given back after every operation.
    EXPECT_NO_THROW({
        auto plain = key->Retrieve();
        key->Release(plain);
        plain = iv->Retrieve();
        iv->Release(plain);
    });
}

// Uses a fake library without the debug registration function. Loading must stop at that missing
// function and must not go on to initialise the library.
TEST(CryptoEnvTest, FailedDebugRegistrationLeavesTheLibraryUninitialised) {
    ScopedLibraryFileName library(FakeNoDebugPath());
    EnvironmentLog log; // outlives the environment, which reports while it unloads
    TCryptoEnvironment environment;
    log.Attach(environment);
    EXPECT_EQ(environment.LoadCryptoLibrary(), CRYPTO_FAILURE);
    EXPECT_FALSE(environment.LibraryLoaded());
    // The list is searched for the whole text, so any change of wording in the environment fails
    // here.
    EXPECT_TRUE(log.Texts.contains(QStringLiteral(
        "CRAPI->LoadCryptoDLL->LoadProcedrue.Error Cannot find DLL Function: SetDebugCBProc")));

    QLibrary fake(FakeNoDebugPath());
    // The fake exports its own counter of initialise calls. The signature in the cast must match
    // that export, and the pointer is checked before use because resolve returns null for an
    // unknown name.
    auto initializeCalls = reinterpret_cast<int32_t (*)()>(fake.resolve("FakeKeskarInitializeCalls"));
    ASSERT_NE(initializeCalls, nullptr);
    EXPECT_EQ(initializeCalls(), 0);
}

// No library is loaded here, yet the operations must throw instead of returning a failure code.
// The secret is therefore retrieved before a missing library can end the call.
TEST(CryptoEnvTest, RetrievedSecretsRaiseOutOfTheOperation) {
    QTemporaryDir dir;
    ScopedLibraryFileName library(dir.filePath(QStringLiteral("libKeskar32.so")));
    TCryptoEnvironment environment;
    const ISecureStringPtr key = Secure(QStringLiteral("key"));
    // Holding the plain text makes the secret busy, so the operation's own attempt to retrieve it
    // raises.
    IPlainStringPtr held = key->Retrieve();
    QString out;
    EXPECT_THROW(environment.AESEncrypt("plain", key, "iv", out), ESecureStringUnavailable);
    EXPECT_THROW(environment.HashSecureString(key, out), ESecureStringUnavailable);
    EXPECT_TRUE(IsRetrieved(key)); // the holder's retrieval is not ended by the failed operation
    // The key must be free again for the next part; otherwise the decryption would fail on the key
    // and never get as far as the busy IV.
    key->Release(held);

    // A busy IV releases the key that was already retrieved.
    const ISecureStringPtr iv = Secure(QStringLiteral("iv"));
    held = iv->Retrieve();
    EXPECT_THROW(environment.AESDecryptWithSecureIV("AAAA", key, iv, out), ESecureStringUnavailable);
    EXPECT_FALSE(IsRetrieved(key));
    iv->Release(held);
}

// Gives each test a loaded environment on the real library, with its debug texts recorded from
// before the load.
class CryptoEnvRealLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs and then
        // resets pointers that are null.
        if (RealLibraryPath().isEmpty()) GTEST_SKIP() << "the crypto library is not part of this build";
        FLibrary = std::make_unique<ScopedLibraryFileName>(RealLibraryPath());
        FEnvironment = std::make_unique<TCryptoEnvironment>();
        // Attached before loading, because the first test reads the texts that the load itself
        // produces.
        FLog.Attach(*FEnvironment);
        ASSERT_EQ(FEnvironment->LoadCryptoLibrary(), CRYPTO_SUCCESS);
        ASSERT_TRUE(FEnvironment->LibraryLoaded());
    }
    void TearDown() override {
        // The environment reports while it unloads, and FLog, being declared last, is destroyed
        // first among the members. Resetting here makes those texts arrive while the log still
        // exists; the file name is restored only after that.
        FEnvironment.reset();
        FLibrary.reset();
    }

    std::unique_ptr<ScopedLibraryFileName> FLibrary;
    std::unique_ptr<TCryptoEnvironment> FEnvironment;
    EnvironmentLog FLog;
};

TEST_F(CryptoEnvRealLibraryTest, LoadsOnceAndRelaysTheLibrarysOwnTexts) {
    EXPECT_FALSE(FLog.Texts.filter(QRegularExpression(QStringLiteral("^CRYPT  "))).isEmpty());
    EXPECT_TRUE(FLog.Texts.contains(
        QStringLiteral("CRAPI->LoadCryptoDLL,Function: FSSODebugCBProc,Loaded Successfully")));
    // A second load succeeds without a single text, which shows that the loading steps are not run
    // again.
    FLog.Texts.clear();
    EXPECT_EQ(FEnvironment->LoadCryptoLibrary(), CRYPTO_SUCCESS);
    EXPECT_TRUE(FLog.Texts.isEmpty()) << FLog.Texts.join('\n').toStdString();
}

TEST_F(CryptoEnvRealLibraryTest, RandomBytesAndSessionKeyAsHex) {
    QString random;
    EXPECT_EQ(FEnvironment->GenerateRandomBytes(16, random), CRYPTO_SUCCESS);
    // 16 bytes give 32 lower-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(random).hasMatch())
        << random.toStdString();
    EXPECT_TRUE(FLog.Texts.contains(QStringLiteral("CryptoAPI.generateRandomBytes() = CRYPTO_SUCCESS")));
    QString other;
    EXPECT_EQ(FEnvironment->GenerateRandomBytes(16, other), CRYPTO_SUCCESS);
    EXPECT_NE(random, other);

    QString key;
    ASSERT_EQ(FEnvironment->ComputeSessionKey("0a0b0c0d", "01020304", "deadbeefdeadbeef", key), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch())
        << key.toStdString();
    QString same;
    // The same three inputs must give the same key, unlike the random bytes above.
    ASSERT_EQ(FEnvironment->ComputeSessionKey("0a0b0c0d", "01020304", "deadbeefdeadbeef", same), 1);
    EXPECT_EQ(same, key);
    QString missing = QStringLiteral("stale");
    // An empty first argument is refused with 0, and the stale output is cleared.
    EXPECT_EQ(FEnvironment->ComputeSessionKey("", "01020304", "deadbeef", missing), 0);
    EXPECT_TRUE(missing.isEmpty());
}

// Compares the hash with openssl's PBKDF2 using the default salt, SHA-512, 5000 iterations and 64
// bytes, which is 128 hex digits.
TEST_F(CryptoEnvRealLibraryTest, PasswordHashEqualsAnIndependentPbkdf2) {
    const QString salt = QStringLiteral("5b156d5b741deebbfb233da20b97c218");
    struct Case {
        QString password;
        QByteArray bytes; // what the library hashes: the low byte of each UTF-16 unit
    };
    // The second password separates the encodings: U+00E9 must go in as the single byte E9, where
    // UTF-8 would give C3 A9.
    const Case cases[] = {
        {QStringLiteral("Secret#2024"), QByteArray("Secret#2024")},
        {QStringLiteral("caf\u00E9"), QByteArray("caf\xE9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        QString hash;
        FLog.Texts.clear();
        ASSERT_EQ(FEnvironment->PasswordHash(c.password, true, hash), CRYPTO_SUCCESS);
        EXPECT_TRUE(FLog.Texts.contains(QStringLiteral("CryptoAPI.PBKDF2_Hash() = CRYPTO_SUCCESS")));
        EXPECT_EQ(hash.size(), 128);
        EXPECT_EQ(hash, OpenSslPbkdf2(c.bytes, salt, "SHA512", 5000, 64));
    }

    // Form D with normalisation hashes like form C; without it, it does not.
    QString composed, decomposed, raw;
    ASSERT_EQ(FEnvironment->PasswordHash(QStringLiteral("caf\u00E9"), true, composed), 1);
    ASSERT_EQ(FEnvironment->PasswordHash(QStringLiteral("cafe\u0301"), true, decomposed), 1);
    // Left decomposed, the password ends in "e" and U+0301, whose low byte is 01. The hashed bytes
    // are 63 61 66 65 01 instead of 63 61 66 E9, hence another hash.
    ASSERT_EQ(FEnvironment->PasswordHash(QStringLiteral("cafe\u0301"), false, raw), 1);
    EXPECT_EQ(decomposed, composed);
    EXPECT_NE(raw, composed);

    // The salt setting reaches the hash.
    TCryptoEnvironment::SetPasswordSalt(QStringLiteral("0123456789abcdef0123456789abcdef"));
    QString salted;
    // The result is kept and checked only after the salt is restored: a failing ASSERT leaves the
    // test at once and would pass the changed salt on to later tests.
    const int32_t result = FEnvironment->PasswordHash(QStringLiteral("Secret#2024"), false, salted);
    TCryptoEnvironment::SetPasswordSalt(salt);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(salted, OpenSslPbkdf2("Secret#2024", QStringLiteral("0123456789abcdef0123456789abcdef"),
                                    "SHA512", 5000, 64));

    // PBKDF2Hash passes its own parameters.
    QString sha256;
    // No output length is passed; the result has the digest's size, 32 bytes for SHA-256.
    ASSERT_EQ(FEnvironment->PBKDF2Hash("pw", "NaCl", CRYPTO_HASH_SHA256, 1000, false, sha256), 1);
    EXPECT_EQ(sha256, OpenSslPbkdf2("pw", "NaCl", "SHA256", 1000, 32));
}

TEST_F(CryptoEnvRealLibraryTest, HashOfASecret) {
    // The euro sign tells the encodings apart: a secret is hashed as UTF-8, here E2 82 AC, not by
    // low bytes as passwords are.
    const QString text = QString::fromUtf8("pass phrase \xE2\x82\xAC");
    const ISecureStringPtr secret = Secure(text);
    QString digest;
    ASSERT_TRUE(FEnvironment->HashSecureString(secret, digest));
    EXPECT_EQ(digest, QString::fromLatin1(
                          QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(IsRetrieved(secret));
}

// One cipher text is decrypted with the IV as plain text and again with it as a secret; both must
// return the original, umlauts included, and leave both secrets released.
TEST_F(CryptoEnvRealLibraryTest, AesWithSecureKeysRoundTrips) {
    const ISecureStringPtr key =
        Secure(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
    const QString ivText = QStringLiteral("0f0e0d0c0b0a09080706050403020100");
    const ISecureStringPtr iv = Secure(ivText);
    const QString plain = QString::fromUtf8("call data \xC3\xA4\xC3\xB6");

    QString cipher;
    ASSERT_EQ(FEnvironment->AESEncrypt(plain, key, ivText, cipher), CRYPTO_SUCCESS);
    EXPECT_FALSE(cipher.isEmpty());
    QString back;
    ASSERT_EQ(FEnvironment->AESDecrypt(cipher, key, ivText, back), CRYPTO_SUCCESS);
    EXPECT_EQ(back, plain);
    QString backSecureIV;
    ASSERT_EQ(FEnvironment->AESDecryptWithSecureIV(cipher, key, iv, backSecureIV), CRYPTO_SUCCESS);
    EXPECT_EQ(backSecureIV, plain);
    EXPECT_FALSE(IsRetrieved(key));
    EXPECT_FALSE(IsRetrieved(iv));
}

TEST_F(CryptoEnvRealLibraryTest, RsaWithTheServerKeyDecryptsWithOpenssl) {
    QString cipher = QStringLiteral("stale");
    // Without a server key the call fails and clears the output, even though the library is
    // loaded.
    EXPECT_FALSE(FEnvironment->RSAEncryptWithServerKey(QStringLiteral("too early"), cipher));
    EXPECT_TRUE(cipher.isEmpty());

    QTemporaryDir dir;
    const QString privatePem = dir.filePath(QStringLiteral("server.pem"));
    // A fresh key pair for each run; the private half stays in the temporary directory, which is
    // removed with the test.
    ASSERT_EQ(
        RunOpenSsl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", privatePem})
            .first,
        0);
    const auto [code, publicPem] = RunOpenSsl({"pkey", "-in", privatePem, "-pubout"});
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(publicPem.startsWith("-----BEGIN PUBLIC KEY-----"));

    FEnvironment->SetServerPublicKey(Secure(QString::fromLatin1(publicPem)));
    const QString message = QString::fromUtf8("session secret \xC3\xA9");
    ASSERT_TRUE(FEnvironment->RSAEncryptWithServerKey(message, cipher));
    const QByteArray encrypted = QByteArray::fromBase64(cipher.toLatin1());
    // An RSA block is as long as the modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(encrypted.size(), 256);

    const QString cipherFile = dir.filePath(QStringLiteral("cipher.bin"));
    testsupport::WriteFile(cipherFile, encrypted);
    // Only the OAEP padding is named and its digest is left to openssl's default, so decryption
    // succeeds only if the library's padding agrees with both.
    const auto [decryptCode, decrypted] = RunOpenSsl({"pkeyutl", "-decrypt", "-inkey", privatePem, "-pkeyopt",
                                                      "rsa_padding_mode:oaep", "-in", cipherFile});
    ASSERT_EQ(decryptCode, 0);
    EXPECT_EQ(decrypted, message.toUtf8());
    EXPECT_FALSE(IsRetrieved(FEnvironment->ServerPublicKey()));
}
