// The simulated server's own cryptography against the console's crypto library: the same session key, AES
// texts each side reads, and the same password hash, over tables of inputs.

#include "CtSimSupport.h"

#include "tools/ctsim/CtSimCrypto.h"

#include <QRegularExpression>

using namespace cttest;
using ctsim::TCtSimCrypto;

namespace {

class CtSimCryptoVsLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        if (BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<CryptoLibraryScope>(BuiltCryptoLibrary());
        ASSERT_EQ(G_CryptoEnvironment, nullptr);
        Env = std::make_unique<TCryptoEnvironment>();
        ASSERT_EQ(Env->LoadCryptoLibrary(), CRYPTO_SUCCESS);
    }
    void TearDown() override { Env.reset(); }

    ISecureStringPtr Secret(QString text) { return CreateSecureString(text); }

    std::unique_ptr<CryptoLibraryScope> FLibrary;
    std::unique_ptr<TCryptoEnvironment> Env;
};

TEST_F(CtSimCryptoVsLibrary, SessionKeyEqualsTheLibrarysOverATableOfInputs) {
    struct Case {
        QString Server, Client, Premaster;
    };
    const Case cases[] = {
        {"00112233445566778899aabbccddeeff", "ffeeddccbbaa99887766554433221100",
         "0123456789abcdef0123456789abcdef"},
        {"00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100",
         "0123456789ABCDEF0123456789ABCDEF"},
        // Texts that are no hexadecimal are taken as their bytes.
        {"server random", "client random", "premaster secret"},
        {"abc", "0a", "not-hex-but-short"},
        {TCtSimCrypto::RandomHex(16), TCtSimCrypto::RandomHex(16), TCtSimCrypto::RandomHex(16)},
        {TCtSimCrypto::RandomHex(64), TCtSimCrypto::RandomHex(1), TCtSimCrypto::RandomHex(32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Server + " / " + c.Client + " / " + c.Premaster).toStdString());
        QString library, simulated;
        ASSERT_EQ(Env->ComputeSessionKey(c.Server, c.Client, c.Premaster, library), CRYPTO_SUCCESS);
        ASSERT_TRUE(TCtSimCrypto::SessionKey(c.Server, c.Client, c.Premaster, simulated));
        EXPECT_EQ(simulated, library);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(simulated).hasMatch());
    }
    // Inputs the library refuses, the simulated server refuses too.
    QString key;
    EXPECT_FALSE(TCtSimCrypto::SessionKey(QString(65, QLatin1Char('x')), QStringLiteral("00"),
                                          QStringLiteral("00"), key));
    EXPECT_FALSE(TCtSimCrypto::SessionKey({}, QStringLiteral("00"), QStringLiteral("00"), key));
}

TEST_F(CtSimCryptoVsLibrary, AesTextsReadOnTheOtherSide) {
    const QString key = TCtSimCrypto::RandomHex(32);
    const QStringList texts{"CLIENTFINISH", "pass phrase with ü and €", QString(100, QLatin1Char('x'))};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString iv = TCtSimCrypto::RandomHex(16);
        QString cipher, plain;
        ASSERT_TRUE(TCtSimCrypto::AesEncrypt(text, key, iv, cipher));
        EXPECT_GT(Env->AESDecrypt(cipher, Secret(key), iv, plain), 0);
        EXPECT_EQ(plain, text);
        ASSERT_GT(Env->AESEncrypt(text, Secret(key), iv, cipher), 0);
        EXPECT_TRUE(TCtSimCrypto::AesDecrypt(cipher, key, iv, plain));
        EXPECT_EQ(plain, text);
    }
    // A wrong key never gives the word back.
    QString cipher, plain;
    const QString iv = TCtSimCrypto::RandomHex(16);
    ASSERT_TRUE(TCtSimCrypto::AesEncrypt(QStringLiteral("SERVERFINISH"), key, iv, cipher));
    TCtSimCrypto::AesDecrypt(cipher, TCtSimCrypto::RandomHex(32), iv, plain);
    EXPECT_NE(plain, QStringLiteral("SERVERFINISH"));
}

TEST_F(CtSimCryptoVsLibrary, PasswordHashEqualsTheLibrarys) {
    // Composed and decomposed forms hash alike: both sides normalise first.
    const QStringList passwords{"Secret-1", "", "Pa\u0301ssw\u00f6rd", QString(300, QLatin1Char('p'))};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        QString library;
        ASSERT_GT(Env->PasswordHash(password, true, library), 0);
        EXPECT_EQ(TCtSimCrypto::PasswordHash(password, TCryptoEnvironment::PasswordSalt()), library);
        EXPECT_EQ(library.size(), 128);
    }
}

TEST(CtSimCrypto, KeyIsRsa2048FromAPemOrNew) {
    TCtSimCrypto generated;
    ASSERT_TRUE(generated.GenerateKey());
    const QByteArray der = generated.PublicKeyDer();
    EXPECT_GT(der.size(), 290);
    EXPECT_TRUE(generated.PublicKeyPem().startsWith("-----BEGIN PUBLIC KEY-----"));
    QString fingerprint;
    ASSERT_TRUE(TICDAgent::PublicKeyFingerprint(generated.PublicKeyPem(), fingerprint));
    EXPECT_EQ(fingerprint, TCtSimCrypto::Sha256Hex(der));

    TCtSimCrypto loaded;
    EXPECT_FALSE(loaded.LoadPrivateKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    EXPECT_TRUE(loaded.PublicKeyPem().isEmpty());
}

} // namespace
