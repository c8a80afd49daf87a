// RSA-OAEP both ways against `openssl pkeyutl`, the PEM forms the key readers take, and the key store.

#include "KeskarLibrary.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Key pairs made once by the openssl command line, in every PEM form the library reads.
struct KeyFiles {
    QTemporaryDir Dir;
    QString Path(const char* name) const { return Dir.path() + "/" + name; }
    QByteArray Pkcs8, Pkcs1Private, Spki, Pkcs1Public, OtherPkcs8, EncryptedPkcs8, EcPrivate;

    KeyFiles() {
        RunOpenssl(
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", Path("priv.pem")});
        RunOpenssl(
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", Path("other.pem")});
        RunOpenssl({"rsa", "-in", Path("priv.pem"), "-traditional", "-out", Path("priv1.pem")});
        RunOpenssl({"pkey", "-in", Path("priv.pem"), "-pubout", "-out", Path("pub.pem")});
        RunOpenssl({"rsa", "-in", Path("priv.pem"), "-RSAPublicKey_out", "-out", Path("pub1.pem")});
        RunOpenssl(
            {"pkcs8", "-topk8", "-in", Path("priv.pem"), "-passout", "pass:secret", "-out", Path("enc.pem")});
        RunOpenssl(
            {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", Path("ec.pem")});
        Pkcs8 = testsupport::ReadFile(Path("priv.pem"));
        Pkcs1Private = testsupport::ReadFile(Path("priv1.pem"));
        Spki = testsupport::ReadFile(Path("pub.pem"));
        Pkcs1Public = testsupport::ReadFile(Path("pub1.pem"));
        OtherPkcs8 = testsupport::ReadFile(Path("other.pem"));
        EncryptedPkcs8 = testsupport::ReadFile(Path("enc.pem"));
        EcPrivate = testsupport::ReadFile(Path("ec.pem"));
    }
};

KeyFiles& Keys() {
    static KeyFiles keys;
    return keys;
}

class RSAControllerTest : public KeskarTest {
protected:
    int32_t Encrypt(const QByteArray& key, const QByteArray& data, int32_t flag, QByteArray* result) {
        char* out = nullptr;
        int32_t len = 0;
        const int32_t r = K.RSAPublic_EncryptData(H, key.constData(), data.constData(), int32_t(data.size()),
                                                  &out, &len, flag);
        *result = Take(out, len);
        return r;
    }
    int32_t Decrypt(const QByteArray& key, const QByteArray& data, int32_t flag, QByteArray* result) {
        char* out = nullptr;
        int32_t len = 0;
        const int32_t r = K.RSAPrivate_DecryptData(H, key.constData(), data.constData(), int32_t(data.size()),
                                                   &out, &len, flag);
        if (r != 1) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(len, 0);
        }
        *result = Take(out, len);
        return r;
    }
};

// OAEP with SHA-1 (openssl's default for OAEP).
QByteArray PkeyutlEncrypt(const QString& pubPath, const QByteArray& data) {
    return RunOpenssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", pubPath, "-pkeyopt",
                       "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1"},
                      data);
}
QByteArray PkeyutlDecrypt(const QString& privPath, const QByteArray& data) {
    return RunOpenssl({"pkeyutl", "-decrypt", "-inkey", privPath, "-pkeyopt", "rsa_padding_mode:oaep",
                       "-pkeyopt", "rsa_oaep_md:sha1"},
                      data);
}

} // namespace

TEST_F(RSAControllerTest, EncryptionIsOaepSha1ThatOpensslDecrypts) {
    KeyFiles& keys = Keys();
    const QByteArray data(214, 'd');
    for (const QByteArray* pub : {&keys.Spki, &keys.Pkcs1Public}) {
        QByteArray cipher;
        ASSERT_EQ(Encrypt(*pub, data, 0, &cipher), 1);
        EXPECT_EQ(cipher.size(), 256);
        EXPECT_EQ(PkeyutlDecrypt(keys.Path("priv.pem"), cipher), data);
        QByteArray b64;
        ASSERT_EQ(Encrypt(*pub, data, 1, &b64), 1);
        EXPECT_EQ(b64.size(), 344);
        EXPECT_EQ(PkeyutlDecrypt(keys.Path("priv.pem"), QByteArray::fromBase64(b64)), data);
    }
    QByteArray none;
    EXPECT_EQ(Encrypt(keys.Spki, QByteArray(215, 'd'), 0, &none), -9);
    EXPECT_TRUE(none.isEmpty());
    QByteArray empty;
    EXPECT_EQ(Encrypt(keys.Spki, QByteArray(), 0, &empty), 1);
    EXPECT_EQ(PkeyutlDecrypt(keys.Path("priv.pem"), empty), QByteArray());
}

TEST_F(RSAControllerTest, DecryptionReadsOpensslCiphertextWithBothPrivateForms) {
    KeyFiles& keys = Keys();
    const QByteArray data = "session secret for the library";
    const QByteArray cipher = PkeyutlEncrypt(keys.Path("pub.pem"), data);
    for (const QByteArray* priv : {&keys.Pkcs8, &keys.Pkcs1Private}) {
        QByteArray plain;
        EXPECT_EQ(Decrypt(*priv, cipher, 0, &plain), 1);
        EXPECT_EQ(plain, data);
        EXPECT_EQ(Decrypt(*priv, cipher.toBase64(), 2, &plain), 1);
        EXPECT_EQ(plain, data);
    }
    QByteArray plain;
    // Below every 2048-bit modulus (a leading zero byte), so it decrypts under any key and fails the OAEP
    // check: under another key, and under the right key once tampered with.
    QByteArray inRange = cipher;
    inRange[0] = 0;
    inRange[100] = char(inRange[100] ^ 0x01); // tampered even when the ciphertext began with a zero byte
    EXPECT_EQ(Decrypt(keys.OtherPkcs8, inRange, 0, &plain), -10);
    EXPECT_EQ(Decrypt(keys.Pkcs8, inRange, 0, &plain), -10);
    // A value above the modulus is no ciphertext of the key at all: a failure without a code of its own.
    EXPECT_EQ(Decrypt(keys.Pkcs8, QByteArray(256, char(0xFF)), 0, &plain), 0);
}

TEST_F(RSAControllerTest, KeyTextsOfTheWrongKindAreRefusedWithoutPrompting) {
    KeyFiles& keys = Keys();
    const QByteArray cipher = PkeyutlEncrypt(keys.Path("pub.pem"), "x");
    QByteArray out;
    // A private key where a public one is due, and the other way round.
    EXPECT_EQ(Encrypt(keys.Pkcs8, "x", 0, &out), 0);
    EXPECT_EQ(Decrypt(keys.Spki, cipher, 0, &out), 0);
    // A password-protected key is never decrypted (and no password is asked for on a terminal).
    EXPECT_EQ(Decrypt(keys.EncryptedPkcs8, cipher, 0, &out), 0);
    // Keys of another algorithm.
    EXPECT_EQ(Decrypt(keys.EcPrivate, cipher, 0, &out), 0);
    // A key ID as key text selects nothing.
    char* id = nullptr;
    ASSERT_EQ(K.GenerateRSAKeys(H, 1024, &id), 1);
    EXPECT_EQ(Encrypt(QByteArray(id), "x", 0, &out), 0);
    EXPECT_EQ(K.FreeBlock(H, id, 33), 1);
}

TEST_F(RSAControllerTest, GeneratedKeyPairsExportPemThatOpensslUses) {
    KeyFiles& keys = Keys();
    char* id = nullptr;
    ASSERT_EQ(K.GenerateRSAKeys(H, 2048, &id), 1);
    const QByteArray keyID(id);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(keyID)).hasMatch()) << id;
    EXPECT_EQ(K.FreeBlock(H, id, 33), 1);

    char* out = nullptr;
    int32_t len = 0;
    ASSERT_EQ(K.GetRSAPublicKey(H, keyID.constData(), &out, &len), 1);
    EXPECT_EQ(out[len], '\0');
    const QByteArray pub = Take(out, len + 1).left(len);
    EXPECT_TRUE(pub.startsWith("-----BEGIN PUBLIC KEY-----\n"));
    ASSERT_EQ(K.GetRSAPrivateKey(H, keyID.constData(), &out, &len), 1);
    const QByteArray priv = Take(out, len + 1).left(len);
    EXPECT_TRUE(priv.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_FALSE(priv.contains("ENCRYPTED"));

    // The exported pair is one key: openssl derives the same public key and decrypts what the library
    // encrypts with it; the library decrypts with the private key what openssl encrypts.
    testsupport::WriteFile(keys.Path("gen_priv.pem"), priv);
    testsupport::WriteFile(keys.Path("gen_pub.pem"), pub);
    EXPECT_EQ(RunOpenssl({"pkey", "-in", keys.Path("gen_priv.pem"), "-pubout"}), pub);
    QByteArray cipher;
    ASSERT_EQ(Encrypt(pub, "to openssl", 0, &cipher), 1);
    EXPECT_EQ(PkeyutlDecrypt(keys.Path("gen_priv.pem"), cipher), "to openssl");
    QByteArray plain;
    ASSERT_EQ(Decrypt(priv, PkeyutlEncrypt(keys.Path("gen_pub.pem"), "from openssl"), 0, &plain), 1);
    EXPECT_EQ(plain, "from openssl");

    EXPECT_EQ(K.ReleaseRSAKeys(H, keyID.constData()), 1);
    EXPECT_EQ(K.ReleaseRSAKeys(H, keyID.constData()), -3);
    EXPECT_EQ(K.GetRSAPublicKey(H, keyID.constData(), &out, &len), -3);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RSAControllerTest, KeyIDsAreDistinctAndLiveUntilReleaseOrUnInitialize) {
    char* a = nullptr;
    char* b = nullptr;
    ASSERT_EQ(K.GenerateRSAKeys(H, 1024, &a), 1);
    ASSERT_EQ(K.GenerateRSAKeys(H, 1024, &b), 1);
    const QByteArray idA(a), idB(b);
    K.FreeBlock(H, a, 33);
    K.FreeBlock(H, b, 33);
    EXPECT_NE(idA, idB);
    // Version-4 ids: the version digit is 4 and the variant digit one of 8, 9, a, b.
    EXPECT_EQ(idA[12], '4');
    EXPECT_TRUE(QByteArray("89ab").contains(idA[16]));
    // Key IDs are case-sensitive.
    char* out = nullptr;
    int32_t len = 0;
    EXPECT_EQ(K.GetRSAPublicKey(H, idA.toUpper().constData(), &out, &len), idA == idA.toUpper() ? 1 : -3);
    if (out) Take(out, len);
    // A refused bit count leaves nothing behind; uninitialising empties the store.
    char* none = nullptr;
    EXPECT_EQ(K.GenerateRSAKeys(H, 64, &none), -4);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(K.UnInitialize(H), 1);
    ASSERT_EQ(K.Initialize(H, 0), 1);
    EXPECT_EQ(K.GetRSAPublicKey(H, idB.constData(), &out, &len), -3);
}
