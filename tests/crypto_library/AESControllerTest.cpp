// AES-CBC both ways against `openssl enc`, the key and IV rules, and encrypted key files.

#include "KeskarLibrary.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kIV = "000102030405060708090a0b0c0d0e0f";

struct CipherCase {
    int32_t AesType;
    const char* Name;
    QByteArray HexKey;
};

const CipherCase kCiphers[] = {
    {1, "aes-128-cbc", "2b7e151628aed2a6abf7158809cf4f3c"},
    {2, "aes-192-cbc", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"},
    {3, "aes-256-cbc", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"},
};

class AESControllerTest : public KeskarTest {
protected:
    QByteArray Encrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv, int32_t type,
                       int32_t flag, int32_t expect = 1) {
        char* out = nullptr;
        int32_t len = 0;
        EXPECT_EQ(K.AES_EncryptData(H, data.constData(), int32_t(data.size()), key.constData(),
                                    int32_t(key.size()), iv.constData(), int32_t(iv.size()), type, &out, &len,
                                    flag),
                  expect);
        return Take(out, len);
    }
    QByteArray Decrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv, int32_t type,
                       int32_t flag, int32_t expect = 1) {
        char* out = nullptr;
        int32_t len = 0;
        EXPECT_EQ(K.AES_DecryptData(H, data.constData(), int32_t(data.size()), key.constData(),
                                    int32_t(key.size()), iv.constData(), int32_t(iv.size()), type, &out, &len,
                                    flag),
                  expect);
        if (expect != 1) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(len, 0);
        }
        return Take(out, len);
    }
};

QByteArray OpensslEnc(const char* cipher, const QByteArray& hexKey, const QByteArray& hexIV,
                      const QByteArray& input, bool decrypt, bool base64) {
    QStringList args{"enc", QStringLiteral("-") + cipher, "-K", hexKey, "-iv", hexIV};
    if (decrypt) args << "-d";
    if (base64)
        args << "-base64"
             << "-A";
    return RunOpenssl(args, input);
}

} // namespace

TEST_F(AESControllerTest, EncryptionAndDecryptionMatchOpensslEncForEachKeySize) {
    const QByteArray lengths[] = {QByteArray("x"), QByteArray(15, 'a'), QByteArray(16, 'b'),
                                  QByteArray(1000, 'c')};
    for (const CipherCase& c : kCiphers) {
        for (const QByteArray& plain : lengths) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(plain.size()) + " bytes");
            const QByteArray raw = OpensslEnc(c.Name, c.HexKey, kIV, plain, false, false);
            EXPECT_EQ(raw.size(), (plain.size() / 16 + 1) * 16);
            EXPECT_EQ(Encrypt(plain, c.HexKey, kIV, c.AesType, 0), raw);
            const QByteArray b64 = OpensslEnc(c.Name, c.HexKey, kIV, plain, false, true).trimmed();
            EXPECT_EQ(Encrypt(plain, c.HexKey, kIV, c.AesType, 1), b64);
            // And back: ciphertext made by openssl, decrypted by the library (raw and Base64 input).
            EXPECT_EQ(Decrypt(raw, c.HexKey, kIV, c.AesType, 0), plain);
            EXPECT_EQ(Decrypt(b64, c.HexKey, kIV, c.AesType, 2), plain);
            // Ciphertext made by the library, decrypted by openssl.
            EXPECT_EQ(
                OpensslEnc(c.Name, c.HexKey, kIV, Encrypt(plain, c.HexKey, kIV, c.AesType, 0), true, false),
                plain);
        }
    }
}

TEST_F(AESControllerTest, FiveBytesGiveTwentyFourBase64Characters) {
    const QByteArray key = kCiphers[2].HexKey;
    const QByteArray text = Encrypt("hello", key, kIV, 3, 1);
    EXPECT_EQ(text.size(), 24);
    EXPECT_EQ(Decrypt(text, key, kIV, 3, 2), "hello");
    // Line breaks in Base64 input are skipped.
    EXPECT_EQ(Decrypt(text.left(10) + "\r\n" + text.mid(10), key, kIV, 3, 2), "hello");
}

TEST_F(AESControllerTest, RawKeysAndIVsAreTheirBytesAndShortOnesAreZeroFilled) {
    const QByteArray rawKey = "0123456789ABCDEFGHIJKLMNOPQRSTUV"; // 32 characters, not hex text
    const QByteArray rawIV = "ivivivivivivivivXXXX";              // 20 raw characters: the first 16 are used
    const QByteArray plain = "raw key material";
    const QByteArray cipher = Encrypt(plain, rawKey, rawIV, 3, 0);
    EXPECT_EQ(cipher, OpensslEnc("aes-256-cbc", rawKey.toHex(), rawIV.left(16).toHex(), plain, false, false));
    EXPECT_EQ(Decrypt(cipher, rawKey, rawIV, 3, 0), plain);
    // A raw key shorter than the cipher's key is padded with zero bytes, never with leftover memory.
    const QByteArray shortKey = "short-key";
    const QByteArray padded = shortKey.toHex() + QByteArray(64 - 18, '0');
    EXPECT_EQ(Encrypt(plain, shortKey, rawIV, 3, 0),
              OpensslEnc("aes-256-cbc", padded, rawIV.left(16).toHex(), plain, false, false));
    // A longer hex IV: its first 16 bytes.
    EXPECT_EQ(Encrypt(plain, kCiphers[0].HexKey, kIV + "ffff", 1, 0),
              OpensslEnc("aes-128-cbc", kCiphers[0].HexKey, kIV, plain, false, false));
}

TEST_F(AESControllerTest, WrongKeyOrLengthFailsDecryption) {
    const QByteArray key = kCiphers[2].HexKey;
    const QByteArray cipher = Encrypt("sixteen byte msg", key, kIV, 3, 0);
    ASSERT_EQ(cipher.size(), 32);
    QByteArray otherKey = key;
    otherKey[0] = '7';
    // A wrong key nearly always ends in bad padding; this pair does (checked against openssl).
    Decrypt(cipher, otherKey, kIV, 3, 0, -25);
    Decrypt(cipher.left(31), key, kIV, 3, 0, -24);
    Decrypt(cipher, kCiphers[0].HexKey, kIV, 3, 0, -23);
}

// ---------------------------------------------------------------------------------------------------------
// Key files

class KeyFileTest : public AESControllerTest {
protected:
    void SetUp() override {
        AESControllerTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }
    int32_t Write(const QByteArray& key, const QString& path, int32_t flag, const QByteArray& kek = Kek,
                  const QByteArray& iv = kIV) {
        const QByteArray p = path.toLocal8Bit();
        return K.WriteKeyToFileAsEncrypted(H, key.constData(), int32_t(key.size()), kek.constData(),
                                           int32_t(kek.size()), iv.constData(), int32_t(iv.size()),
                                           p.constData(), flag);
    }
    QByteArray Read(const QString& path, int32_t flag, int32_t expect = 1) {
        const QByteArray p = path.toLocal8Bit();
        char* out = nullptr;
        int32_t len = 0;
        EXPECT_EQ(K.ReadKeyFromFileAsDecrypted(H, p.constData(), Kek.constData(), int32_t(Kek.size()),
                                               kIV.constData(), int32_t(kIV.size()), &out, &len, flag),
                  expect);
        return Take(out, len);
    }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }

    QTemporaryDir Dir;
    static inline const QByteArray Kek = "1f352c073b6108d72d9810a30914dff4603deb1015ca71be2b73aef0857d7781";
};

TEST_F(KeyFileTest, KeyFilesAreAes256CiphertextReadableByOpensslAndOwnerOnly) {
    const QByteArray key =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    ASSERT_EQ(Write(key, Path("raw.key"), 0), 1);
    const QByteArray raw = testsupport::ReadFile(Path("raw.key"));
    EXPECT_EQ(raw.size(), 48);
    EXPECT_EQ(OpensslEnc("aes-256-cbc", Kek, kIV, raw, true, false), key);
    EXPECT_EQ(Read(Path("raw.key"), 0), key);

    ASSERT_EQ(Write(key, Path("b64.key"), 1), 1);
    const QByteArray b64 = testsupport::ReadFile(Path("b64.key"));
    EXPECT_EQ(b64.size(), 64);
    EXPECT_FALSE(b64.contains('\n'));
    EXPECT_EQ(b64, raw.toBase64());
    EXPECT_EQ(Read(Path("b64.key"), 2), key);
    {
        // Read as raw, the Base64 text is no ciphertext of the key (padding may pass by chance, the key
        // never).
        const QByteArray p = Path("b64.key").toLocal8Bit();
        char* out = nullptr;
        int32_t len = 0;
        const int32_t r = K.ReadKeyFromFileAsDecrypted(H, p.constData(), Kek.constData(), int32_t(Kek.size()),
                                                       kIV.constData(), int32_t(kIV.size()), &out, &len, 0);
        EXPECT_TRUE(r != 1 || Take(out, len) != key);
    }

    // A key file made by openssl is read by the library.
    testsupport::WriteFile(Path("openssl.key"),
                           OpensslEnc("aes-256-cbc", Kek, kIV, "made elsewhere", false, false));
    EXPECT_EQ(Read(Path("openssl.key"), 0), "made elsewhere");

    struct stat st {};
    ASSERT_EQ(stat(Path("raw.key").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Replacing a readable file narrows it too.
    testsupport::WriteFile(Path("old.key"), "old");
    QFile::setPermissions(Path("old.key"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_EQ(Write(key, Path("old.key"), 0), 1);
    ASSERT_EQ(stat(Path("old.key").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Read(Path("old.key"), 0), key);
}

TEST_F(KeyFileTest, FilesAbove8192BytesAreRefused) {
    testsupport::WriteFile(Path("big"), QByteArray(8193, 'A'));
    Read(Path("big"), 0, -6);
    // Exactly 8192 bytes are read (and then fail as ciphertext of the wrong key, not as a file).
    testsupport::WriteFile(Path("limit"),
                           OpensslEnc("aes-256-cbc", Kek, kIV, QByteArray(8100, 'k'), false, false));
    EXPECT_EQ(QFileInfo(Path("limit")).size(), 8112);
    EXPECT_EQ(Read(Path("limit"), 0), QByteArray(8100, 'k'));
    testsupport::WriteFile(Path("exact"), QByteArray(8192, 'A'));
    Read(Path("exact"), 0, -25);
}

TEST_F(KeyFileTest, LeadingPathTokensExpandWithoutRegardToCase) {
    testsupport::ScopedEnv env;
    env.Set("APPDATA", Dir.path());
    env.Unset("WINDIR");
    const QByteArray key = "expanded";
    ASSERT_EQ(Write(key, "%appdata%/lower.key", 0), 1);
    EXPECT_TRUE(QFileInfo::exists(Path("lower.key")));
    EXPECT_EQ(Read("%APPDATA%/lower.key", 0), key);
    // A token after the beginning is not expanded: the path stands as given (and its folder is missing).
    EXPECT_EQ(Write(key, Dir.path() + "/%APPDATA%/x.key", 0), -6);
    // A token whose variable is not set touches no file.
    EXPECT_EQ(Write(key, "%WINDIR%/x.key", 0), 0);
    Read("%WINDIR%/x.key", 0, 0);
    // An expanded path that does not fit 260 characters is refused, never cut.
    const QString longName = QString(300, 'n');
    EXPECT_EQ(Write(key, "%APPDATA%/" + longName, 0), -6);
}

TEST_F(KeyFileTest, AKeyFileInUseIsNeitherRewrittenUnderItsWriterNorReadHalfWritten) {
    const QByteArray key = "the key in the file";
    ASSERT_EQ(Write(key, Path("busy.key"), 0), 1);
    const QByteArray before = testsupport::ReadFile(Path("busy.key"));
    // Another writer or reader holds the file the way the library does (its own open file, so the
    // holder may as well be another thread or process).
    const int holder = ::open(Path("busy.key").toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);

    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // a writer at work
    EXPECT_EQ(Write("another key", Path("busy.key"), 0), -6);
    EXPECT_EQ(testsupport::ReadFile(Path("busy.key")), before); // not truncated by the refused writer
    Read(Path("busy.key"), 0, -6);

    ASSERT_EQ(::flock(holder, LOCK_SH), 0); // a reader: others may read, nobody may write
    EXPECT_EQ(Read(Path("busy.key"), 0), key);
    EXPECT_EQ(Write("another key", Path("busy.key"), 0), -6);

    ::close(holder);
    ASSERT_EQ(Write("another key", Path("busy.key"), 0), 1);
    EXPECT_EQ(Read(Path("busy.key"), 0), "another key");
}
