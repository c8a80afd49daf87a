// Digests, PBKDF2, the session key and key-encryption keys against published vectors and the openssl
// command line.

#include "KeskarLibrary.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

struct DigestVector {
    int32_t HashType;
    std::string Message;
    const char* Hex;
};

// FIPS 180-4 example vectors (NIST CSRC): "abc", the empty message and the 448-bit two-block message.
const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const DigestVector kVectors[] = {
    {1, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {2, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {3, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {4, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {1, "", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {2, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {3, "",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {4, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
     "63b931bd47417a81a538327af927da3e"},
    {1, kTwoBlock, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {2, kTwoBlock, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {3, kTwoBlock,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {4, kTwoBlock,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca0"
     "31ad85c7a71dd70354ec631238ca3445"},
};

class HashControllerTest : public KeskarTest {
protected:
    QByteArray Pbkdf2(const std::u16string& password, int32_t length, const QByteArray& salt,
                      int32_t iterations, int32_t hashType, int32_t* result = nullptr) {
        char* out = nullptr;
        int32_t len = 0;
        const int32_t r = K.Password_Hash_PBKDF2(H, password.c_str(), length, salt.constData(),
                                                 int32_t(salt.size()), iterations, hashType, &out, &len);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 1);
        return Take(out, len);
    }
    QByteArray SessionKey(const QByteArray& sr, const QByteArray& cr, const QByteArray& pm, int32_t size,
                          int32_t hexFlag) {
        char* out = nullptr;
        int32_t len = 0;
        EXPECT_EQ(K.ComputeSessionKey(H, sr.constData(), int32_t(sr.size()), cr.constData(),
                                      int32_t(cr.size()), pm.constData(), int32_t(pm.size()), size, &out,
                                      &len, hexFlag),
                  1);
        return Take(out, len);
    }
    QByteArray Kek(const QByteArray& pw, const QByteArray& salt, int32_t iterations, int32_t hexFlag) {
        char* out = nullptr;
        int32_t len = 0;
        EXPECT_EQ(K.ComputeKEK(H, pw.constData(), int32_t(pw.size()), salt.constData(), int32_t(salt.size()),
                               iterations, 32, &out, &len, hexFlag),
                  1);
        return Take(out, len);
    }
};

// PBKDF2 by the openssl command line, as lowercase hex.
QByteArray OpensslPbkdf2(const QByteArray& password, const QByteArray& salt, int iterations,
                         const char* digest, int keyLen) {
    return NormalHex(
        RunOpenssl({"kdf", "-keylen", QString::number(keyLen), "-kdfopt", QStringLiteral("digest:") + digest,
                    "-kdfopt", "hexpass:" + password.toHex(), "-kdfopt", "hexsalt:" + salt.toHex(), "-kdfopt",
                    "iter:" + QString::number(iterations), "PBKDF2"}));
}

} // namespace

TEST_F(HashControllerTest, DataDigestsMatchTheFips180Vectors) {
    for (const DigestVector& v : kVectors) {
        SCOPED_TRACE("hash type " + std::to_string(v.HashType) + " of \"" + v.Message + "\"");
        char buffer[130];
        memset(buffer, 'x', sizeof(buffer));
        int32_t len = -1;
        ASSERT_EQ(
            K.GenerateSHA2ForData(H, v.Message.data(), int32_t(v.Message.size()), v.HashType, buffer, &len),
            1);
        const size_t hexLen = strlen(v.Hex);
        EXPECT_EQ(len, int32_t(hexLen));
        EXPECT_EQ(std::string(buffer, hexLen), v.Hex);
        EXPECT_EQ(buffer[hexLen], '\0');
        EXPECT_EQ(buffer[hexLen + 1], 'x') << "nothing written after the terminator";
    }
}

TEST_F(HashControllerTest, FileDigestsMatchOpensslAtBlockBoundaries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Size {
        int Bytes;
        int32_t HashType;
        const char* Digest;
    };
    const Size sizes[] = {{0, 2, "sha256"},     {1, 1, "sha224"},     {32767, 3, "sha384"},
                          {32768, 2, "sha256"}, {32769, 4, "sha512"}, {100000, 2, "sha256"}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.Bytes) + " bytes");
        QByteArray content;
        for (int i = 0; i < s.Bytes; ++i)
            content.append(char((i * 131 + 7) & 0xFF));
        const QString path = dir.path() + "/f" + QString::number(s.Bytes);
        testsupport::WriteFile(path, content);
        char* out = nullptr;
        int32_t len = 0;
        ASSERT_EQ(K.GenerateSHA2ForFile(H, path.toLocal8Bit().constData(), s.HashType, &out, &len), 1);
        const QByteArray expected =
            RunOpenssl({"dgst", QStringLiteral("-") + s.Digest, "-r", path}).split(' ').value(0);
        EXPECT_EQ(len, expected.size() + 1) << "the length counts the terminator";
        EXPECT_EQ(out[len - 1], '\0');
        EXPECT_EQ(QByteArray(out, len - 1), expected);
        EXPECT_EQ(K.FreeBlock(H, out, len), 1);
    }
}

TEST_F(HashControllerTest, FileDigestFailsForMissingFilesAndReadErrors) {
    QTemporaryDir dir;
    char* out = reinterpret_cast<char*>(1);
    int32_t len = 7;
    EXPECT_EQ(K.GenerateSHA2ForFile(H, (dir.path() + "/missing").toLocal8Bit().constData(), 2, &out, &len),
              -6);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0);
    // A folder opens but cannot be read: a failure, never the digest of the bytes read so far.
    EXPECT_EQ(K.GenerateSHA2ForFile(H, dir.path().toLocal8Bit().constData(), 2, &out, &len), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0);
}

TEST_F(HashControllerTest, Pbkdf2MatchesOpensslKdfWithLowBytePasswords) {
    const QByteArray salt = "5b3e9f20d7a1c46e8f0b2d9a3c7e51f6";
    // The console's password hash: SHA-512, 5000 iterations, the 32 salt characters as bytes.
    EXPECT_EQ(Pbkdf2(u"Operator1!", 10, salt, 5000, 4),
              OpensslPbkdf2("Operator1!", salt, 5000, "SHA512", 64));
    // Characters above U+00FF keep their low byte only: U+0141 gives 0x41, U+00E9 gives 0xE9, U+20AC 0xAC.
    const std::u16string wide = u"Z\u0141\u00e9\u20ac";
    EXPECT_EQ(Pbkdf2(wide, 4, salt, 5000, 4),
              OpensslPbkdf2(QByteArray::fromHex("5a41e9ac"), salt, 5000, "SHA512", 64));
    // Each hash type derives as many bytes as its digest.
    EXPECT_EQ(Pbkdf2(u"pw", 2, "NaCl", 3, 1), OpensslPbkdf2("pw", "NaCl", 3, "SHA224", 28));
    EXPECT_EQ(Pbkdf2(u"pw", 2, "NaCl", 3, 2), OpensslPbkdf2("pw", "NaCl", 3, "SHA256", 32));
    EXPECT_EQ(Pbkdf2(u"pw", 2, "NaCl", 3, 3), OpensslPbkdf2("pw", "NaCl", 3, "SHA384", 48));
}

TEST_F(HashControllerTest, Pbkdf2TakesNoMorePasswordThanGivenOrThanTheText) {
    const QByteArray salt = "salt";
    // A length shorter than the text: only that many characters.
    EXPECT_EQ(Pbkdf2(u"password", 4, salt, 10, 2), OpensslPbkdf2("pass", salt, 10, "SHA256", 32));
    // A length beyond the terminating NUL: the text up to the NUL, nothing past it.
    const char16_t withNul[] = u"pw\0garbage";
    EXPECT_EQ(Pbkdf2(std::u16string(withNul, 10), 10, salt, 10, 2),
              OpensslPbkdf2("pw", salt, 10, "SHA256", 32));
    EXPECT_EQ(Pbkdf2(u"", 0, salt, 10, 2), OpensslPbkdf2("", salt, 10, "SHA256", 32));
}

TEST_F(HashControllerTest, SessionKeyMatchesOpensslKdfForHexAndRawInputs) {
    const QByteArray sr = "1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988";
    const QByteArray cr = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const QByteArray pm = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
    // Hex texts are decoded: salt = server random bytes + client random bytes, password = premaster bytes.
    const QByteArray expected =
        OpensslPbkdf2(QByteArray::fromHex(pm), QByteArray::fromHex(sr + cr), 10000, "SHA512", 64);
    const QByteArray key = SessionKey(sr, cr, pm, 32, 1);
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(key, expected.left(64));
    EXPECT_EQ(SessionKey(sr, cr, pm, 16, 1), expected.left(32));
    EXPECT_EQ(SessionKey(sr, cr, pm, 24, 0).toHex(), expected.left(48));
    // Texts that are not hex are taken as their raw bytes.
    const QByteArray rsr = "server-random-20byte", rcr = "client-random-20byte", rpm = "premaster-secret-20b";
    EXPECT_EQ(SessionKey(rsr, rcr, rpm, 32, 1), OpensslPbkdf2(rpm, rsr + rcr, 10000, "SHA512", 64).left(64));
    // "0x..." does not decode as hex and is used as it stands.
    EXPECT_EQ(SessionKey("0x1F", "0x2E", "0x3D", 32, 1),
              OpensslPbkdf2("0x3D", "0x1F0x2E", 10000, "SHA512", 64).left(64));
}

TEST_F(HashControllerTest, KeyEncryptionKeyUsesSha512AndCapsIterations) {
    const QByteArray expected = OpensslPbkdf2("kek password", "kek salt", 100000, "SHA512", 32);
    EXPECT_EQ(Kek("kek password", "kek salt", 100000, 1), expected);
    EXPECT_EQ(Kek("kek password", "kek salt", 200000, 0).toHex(), expected);
    EXPECT_EQ(Kek("kek password", "kek salt", 7, 1),
              OpensslPbkdf2("kek password", "kek salt", 7, "SHA512", 32));
}
