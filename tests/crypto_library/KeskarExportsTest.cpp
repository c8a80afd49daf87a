// The library's boundary: its exported symbols, the life cycle of a handle, refused arguments and the
// debug procedure.

#include "BuildFolders.h"
#include "KeskarLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kHexKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kHexIV[] = "000102030405060708090a0b0c0d0e0f";

// True when the handle is initialised and does real work.
bool Works(KeskarLibrary& k, KESKAR_HANDLE h) {
    char digest[129] = {};
    int32_t len = 0;
    return k.GenerateSHA2ForData(h, "abc", 3, KESKAR_SHA256, digest, &len) == 1 &&
           std::string(digest) == kAbcSha256;
}

} // namespace

TEST(KeskarExports, DynamicSymbolTableHoldsExactlyTheExports) {
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", testsupport::BuildPath(KESKAR_LIBRARY_PATH)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> defined;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 3) continue;
        EXPECT_EQ(parts[1], "T") << line.toStdString();
        defined.insert(QString::fromLatin1(parts[2]));
    }
    QSet<QString> expected;
#define KESKAR_NAME(name) expected.insert(QStringLiteral(#name));
    KESKAR_EXPORT_LIST(KESKAR_NAME)
#undef KESKAR_NAME
    EXPECT_EQ(expected.size(), 23);
    EXPECT_EQ(defined, expected);
}

// ---------------------------------------------------------------------------------------------------------
// One table: every export against handles in every state, and the refused arguments of every export.

namespace {

enum HandleKind { hkNull, hkForeign, hkDeleted, hkNew, hkUnInitialised, hkFipsRefused, hkInitialised };

const char* KindName(HandleKind kind) {
    static const char* names[] = {"null",          "foreign",      "deleted",    "new",
                                  "uninitialised", "fips-refused", "initialised"};
    return names[kind];
}

struct Fixture {
    QTemporaryDir Dir;
    std::string Path(const char* name) const { return (Dir.path() + "/" + name).toStdString(); }
};

using Call = std::function<int32_t(KeskarLibrary&, KESKAR_HANDLE, Fixture&)>;

struct Case {
    std::string Name;
    HandleKind Kind;
    Call Run;
    int32_t Expected;
};

// A call of each export with good arguments; none allocates when refused.
std::vector<std::pair<std::string, Call>> GoodCalls() {
    return {
        {"DeleteCryptoEnvironmentHandle",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.DeleteCryptoEnvironmentHandle(h); }},
        {"SetDebugCBProc",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.SetDebugCBProc(h, nullptr); }},
        {"Initialize", [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.Initialize(h, 0); }},
        {"UnInitialize", [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.UnInitialize(h); }},
        {"FreeBlock",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             void* block = malloc(8);
             const int32_t r = k.FreeBlock(h, block, 8);
             if (r != 1) free(block); // refused: the buffer is still ours
             return r;
         }},
        {"GenerateRandomBytes",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             unsigned char b[33] = {};
             return k.GenerateRandomBytes(h, b, 16, 1);
         }},
        {"NormalizeData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char16_t* out = nullptr;
             int32_t len = 0;
             return k.NormalizeData(h, u"e\u0301", 1, &out, &len);
         }},
        {"GenerateSHA2ForData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char d[129];
             int32_t len = 0;
             return k.GenerateSHA2ForData(h, "abc", 3, 2, d, &len);
         }},
        {"GenerateSHA2ForFile",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture& f) {
             char* out = nullptr;
             int32_t len = 0;
             return k.GenerateSHA2ForFile(h, f.Path("none").c_str(), 2, &out, &len);
         }},
        {"Password_Hash_PBKDF2",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", 4, 10, 4, &out, &len);
         }},
        {"ComputeSessionKey",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.ComputeSessionKey(h, "aabbcc", 6, "ddeeff", 6, "001122", 6, 32, &out, &len, 1);
         }},
        {"ComputeKEK",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.ComputeKEK(h, "pw", 2, "salt", 4, 10, 32, &out, &len, 1);
         }},
        {"AES_EncryptData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.AES_EncryptData(h, "hello", 5, kHexKey, 64, kHexIV, 32, 3, &out, &len, 1);
         }},
        {"AES_DecryptData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.AES_DecryptData(h, "0123456789abcdef", 16, kHexKey, 64, kHexIV, 32, 3, &out, &len, 0);
         }},
        {"WriteKeyToFileAsEncrypted",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture& f) {
             return k.WriteKeyToFileAsEncrypted(h, "key", 3, kHexKey, 64, kHexIV, 32, f.Path("k.bin").c_str(),
                                                0);
         }},
        {"ReadKeyFromFileAsDecrypted",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture& f) {
             char* out = nullptr;
             int32_t len = 0;
             return k.ReadKeyFromFileAsDecrypted(h, f.Path("k.bin").c_str(), kHexKey, 64, kHexIV, 32, &out,
                                                 &len, 0);
         }},
        {"GenerateRSAKeys",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* id = nullptr;
             return k.GenerateRSAKeys(h, 1024, &id);
         }},
        {"ReleaseRSAKeys", [](KeskarLibrary& k, KESKAR_HANDLE h,
                              Fixture&) { return k.ReleaseRSAKeys(h, "00000000000000000000000000000000"); }},
        {"GetRSAPublicKey",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.GetRSAPublicKey(h, "00000000000000000000000000000000", &out, &len);
         }},
        {"GetRSAPrivateKey",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.GetRSAPrivateKey(h, "00000000000000000000000000000000", &out, &len);
         }},
        {"RSAPublic_EncryptData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.RSAPublic_EncryptData(h, "-----BEGIN PUBLIC KEY-----\n", "x", 1, &out, &len, 1);
         }},
        {"RSAPrivate_DecryptData",
         [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) {
             char* out = nullptr;
             int32_t len = 0;
             return k.RSAPrivate_DecryptData(h, "-----BEGIN PRIVATE KEY-----\n", "x", 1, &out, &len, 0);
         }},
    };
}

// Shorthands for the argument rows.
#define ROW(name, expected, body)                                                                            \
    cases.push_back({name, hkInitialised,                                                                    \
                     [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture& f) -> int32_t {                          \
                         (void)f;                                                                            \
                         body                                                                                \
                     },                                                                                      \
                     expected})

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    // Life cycle: only Initialize, SetDebugCBProc and DeleteCryptoEnvironmentHandle take a handle that is
    // not initialised; nothing takes a handle that does not exist (any more).
    for (HandleKind kind : {hkNull, hkForeign, hkDeleted, hkNew, hkUnInitialised, hkFipsRefused}) {
        for (const auto& [name, call] : GoodCalls()) {
            const bool live = kind == hkNew || kind == hkUnInitialised || kind == hkFipsRefused;
            const bool accepted = live && (name == "Initialize" || name == "SetDebugCBProc" ||
                                           name == "DeleteCryptoEnvironmentHandle");
            cases.push_back({name, kind, call, accepted ? 1 : 0});
        }
    }
    cases.push_back({"Initialize twice", hkInitialised,
                     [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.Initialize(h, 0); }, 0});
    cases.push_back({"UnInitialize", hkInitialised,
                     [](KeskarLibrary& k, KESKAR_HANDLE h, Fixture&) { return k.UnInitialize(h); }, 1});

    ROW("SetDebugCBProc null procedure", 1, return k.SetDebugCBProc(h, nullptr););
    ROW("FreeBlock null buffer", 1, return k.FreeBlock(h, nullptr, 10););
    ROW("FreeBlock size 0 frees without wiping", 1, return k.FreeBlock(h, malloc(4), 0););
    ROW("FreeBlock negative size", 1, return k.FreeBlock(h, malloc(4), -1););
    ROW("FreeBlock size beyond the block", 1, return k.FreeBlock(h, malloc(4), 4096););

    ROW("GenerateRandomBytes null buffer", 0, return k.GenerateRandomBytes(h, nullptr, 16, 1););
    ROW("GenerateRandomBytes negative count", 0, unsigned char b[4];
        return k.GenerateRandomBytes(h, b, -1, 0););
    ROW("GenerateRandomBytes count 0 hex", 1, unsigned char b[1] = {'x'};
        const int32_t r = k.GenerateRandomBytes(h, b, 0, 1); return b[0] == 0 ? r : -100;);

    ROW("NormalizeData null text", 0, char16_t* o = nullptr; int32_t n = 0;
        return k.NormalizeData(h, nullptr, 1, &o, &n););
    ROW("NormalizeData null out", 0, int32_t n = 0; return k.NormalizeData(h, u"e\u0301", 1, nullptr, &n););
    ROW("NormalizeData null out length", 0, char16_t* o = nullptr;
        return k.NormalizeData(h, u"e\u0301", 1, &o, nullptr););
    ROW("NormalizeData unknown form", 1, char16_t* o = nullptr; int32_t n = 0;
        const int32_t r = k.NormalizeData(h, u"e\u0301", 3, &o, &n);
        return o == nullptr && n == 0 ? r : -100;);

    ROW("GenerateSHA2ForData null data with length", 0, char d[129]; int32_t n = 0;
        return k.GenerateSHA2ForData(h, nullptr, 3, 2, d, &n););
    ROW("GenerateSHA2ForData negative length", 0, char d[129]; int32_t n = 0;
        return k.GenerateSHA2ForData(h, "abc", -1, 2, d, &n););
    ROW("GenerateSHA2ForData null buffer", 0, int32_t n = 0;
        return k.GenerateSHA2ForData(h, "abc", 3, 2, nullptr, &n););
    ROW("GenerateSHA2ForData null out length", 0, char d[129];
        return k.GenerateSHA2ForData(h, "abc", 3, 2, d, nullptr););
    ROW("GenerateSHA2ForData hash type 0", -8, char d[129] = {}; int32_t n = 5;
        const int32_t r = k.GenerateSHA2ForData(h, "abc", 3, 0, d, &n);
        return d[0] == 0 && n == 0 ? r : -100;);
    ROW("GenerateSHA2ForData hash type 5", -8, char d[129]; int32_t n = 0;
        return k.GenerateSHA2ForData(h, "abc", 3, 5, d, &n););

    ROW("GenerateSHA2ForFile null path", -6, char* o = nullptr; int32_t n = 0;
        return k.GenerateSHA2ForFile(h, nullptr, 2, &o, &n););
    ROW("GenerateSHA2ForFile null out", 0, int32_t n = 0;
        return k.GenerateSHA2ForFile(h, "/etc/hostname", 2, nullptr, &n););
    ROW("GenerateSHA2ForFile null out length", 0, char* o = nullptr;
        return k.GenerateSHA2ForFile(h, "/etc/hostname", 2, &o, nullptr););
    ROW("GenerateSHA2ForFile hash type 5", -8, char* o = nullptr; int32_t n = 0;
        return k.GenerateSHA2ForFile(h, "/etc/hostname", 5, &o, &n););

    ROW("PBKDF2 null salt before null password", -12, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, nullptr, 2, nullptr, 4, 10, 4, &o, &n););
    ROW("PBKDF2 negative salt length", -12, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", -1, 10, 4, &o, &n););
    ROW("PBKDF2 null password", -13, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, nullptr, 2, "salt", 4, 10, 4, &o, &n););
    ROW("PBKDF2 negative password length", -13, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", -2, "salt", 4, 10, 4, &o, &n););
    ROW("PBKDF2 hash type 9", -8, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", 4, 10, 9, &o, &n););
    ROW("PBKDF2 iteration count 0", 0, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", 4, 0, 4, &o, &n););
    ROW("PBKDF2 negative iteration count", 0, char* o = nullptr; int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", 4, -7, 4, &o, &n););
    ROW("PBKDF2 null out", 0, int32_t n = 0;
        return k.Password_Hash_PBKDF2(h, u"pw", 2, "salt", 4, 10, 4, nullptr, &n););

    ROW("ComputeSessionKey client random length 0", -21, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, "aa", 2, "bb", 0, "cc", 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey negative length", -21, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, "aa", -2, "bb", 2, "cc", 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey null server random", -16, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, nullptr, 2, "bb", 2, "cc", 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey null client random", -17, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, "aa", 2, nullptr, 2, "cc", 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey null premaster", -15, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, "aa", 2, "bb", 2, nullptr, 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey key size 20", -22, char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, "aa", 2, "bb", 2, "cc", 2, 20, &o, &n, 1););
    ROW("ComputeSessionKey server random of 130 hex digits", -16, const std::string sr(130, 'a');
        char* o = nullptr; int32_t n = 0;
        return k.ComputeSessionKey(h, sr.c_str(), 130, "bb", 2, "cc", 2, 32, &o, &n, 1););
    ROW("ComputeSessionKey premaster of 65 raw bytes", -15, const std::string pm(65, 'z'); char* o = nullptr;
        int32_t n = 0; return k.ComputeSessionKey(h, "aa", 2, "bb", 2, pm.c_str(), 65, 32, &o, &n, 1););
    ROW("ComputeSessionKey null out length", 0, char* o = nullptr;
        return k.ComputeSessionKey(h, "aa", 2, "bb", 2, "cc", 2, 32, &o, nullptr, 1););

    ROW("ComputeKEK null password", -26, char* o = nullptr; int32_t n = 0;
        return k.ComputeKEK(h, nullptr, 2, "salt", 4, 10, 32, &o, &n, 0););
    ROW("ComputeKEK null salt", -26, char* o = nullptr; int32_t n = 0;
        return k.ComputeKEK(h, "pw", 2, nullptr, 4, 10, 32, &o, &n, 0););
    ROW("ComputeKEK iteration count 0", -26, char* o = nullptr; int32_t n = 0;
        return k.ComputeKEK(h, "pw", 2, "salt", 4, 0, 32, &o, &n, 0););
    ROW("ComputeKEK key length 64", -11, char* o = nullptr; int32_t n = 0;
        return k.ComputeKEK(h, "pw", 2, "salt", 4, 10, 64, &o, &n, 0););
    ROW("ComputeKEK key length 16", -11, char* o = nullptr; int32_t n = 0;
        return k.ComputeKEK(h, "pw", 2, "salt", 4, 10, 16, &o, &n, 0););
    ROW("ComputeKEK null out", 0, int32_t n = 0;
        return k.ComputeKEK(h, "pw", 2, "salt", 4, 10, 32, nullptr, &n, 0););

    ROW("AES_EncryptData null data", -19, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, nullptr, 5, kHexKey, 64, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData empty data", -19, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 0, kHexKey, 64, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData negative length", -19, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", -1, kHexKey, 64, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData null key", -23, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, nullptr, 64, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData null IV", -20, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, nullptr, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData hex key of 62 digits", -23, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 62, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData raw key longer than the work buffer", -23, const std::string key(70, 'k');
        char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, key.c_str(), 70, kHexIV, 32, 3, &o, &n, 1););
    ROW("AES_EncryptData hex IV of 20 digits", -20, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, kHexIV, 20, 3, &o, &n, 1););
    ROW("AES_EncryptData raw IV of 15 bytes", -20, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, "ivivivivivivivi", 15, 3, &o, &n, 1););
    ROW("AES_EncryptData IV longer than the work buffer", -20, const std::string iv(130, 'a');
        char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, iv.c_str(), 130, 3, &o, &n, 1););
    ROW("AES_EncryptData AES type 4 with a raw key", -18, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, "rawkeyrawkeyrawkey", 18, kHexIV, 32, 4, &o, &n, 1););
    ROW("AES_EncryptData AES type 0", -18, char* o = nullptr; int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, kHexIV, 32, 0, &o, &n, 1););
    ROW("AES_EncryptData null out", 0, int32_t n = 0;
        return k.AES_EncryptData(h, "x", 1, kHexKey, 64, kHexIV, 32, 3, nullptr, &n, 1););

    ROW("AES_DecryptData null data", -19, char* o = nullptr; int32_t n = 0;
        return k.AES_DecryptData(h, nullptr, 16, kHexKey, 64, kHexIV, 32, 3, &o, &n, 0););
    ROW("AES_DecryptData 15 bytes", -24, char* o = nullptr; int32_t n = 0;
        return k.AES_DecryptData(h, "0123456789abcde", 15, kHexKey, 64, kHexIV, 32, 3, &o, &n, 0););
    ROW("AES_DecryptData hex key of 62 digits", -23, char* o = nullptr; int32_t n = 0;
        return k.AES_DecryptData(h, "0123456789abcdef", 16, kHexKey, 62, kHexIV, 32, 3, &o, &n, 0););
    ROW("AES_DecryptData invalid Base64", 0, char* o = nullptr; int32_t n = 0;
        return k.AES_DecryptData(h, "not*base64!", 11, kHexKey, 64, kHexIV, 32, 3, &o, &n, 2););
    ROW("AES_DecryptData null out length", 0, char* o = nullptr;
        return k.AES_DecryptData(h, "0123456789abcdef", 16, kHexKey, 64, kHexIV, 32, 3, &o, nullptr, 0););

    ROW("WriteKeyToFileAsEncrypted null key", -23,
        return k.WriteKeyToFileAsEncrypted(h, nullptr, 3, kHexKey, 64, kHexIV, 32, f.Path("w").c_str(), 0););
    ROW("WriteKeyToFileAsEncrypted empty key", -19,
        return k.WriteKeyToFileAsEncrypted(h, "k", 0, kHexKey, 64, kHexIV, 32, f.Path("w").c_str(), 0););
    ROW("WriteKeyToFileAsEncrypted null KEK", -27,
        return k.WriteKeyToFileAsEncrypted(h, "key", 3, nullptr, 64, kHexIV, 32, f.Path("w").c_str(), 0););
    ROW("WriteKeyToFileAsEncrypted null IV", -20,
        return k.WriteKeyToFileAsEncrypted(h, "key", 3, kHexKey, 64, nullptr, 32, f.Path("w").c_str(), 0););
    ROW("WriteKeyToFileAsEncrypted IV length 0", -20,
        return k.WriteKeyToFileAsEncrypted(h, "key", 3, kHexKey, 64, kHexIV, 0, f.Path("w").c_str(), 0););
    ROW("WriteKeyToFileAsEncrypted null path", -6,
        return k.WriteKeyToFileAsEncrypted(h, "key", 3, kHexKey, 64, kHexIV, 32, nullptr, 0););
    ROW("WriteKeyToFileAsEncrypted missing folder", -6,
        return k.WriteKeyToFileAsEncrypted(h, "key", 3, kHexKey, 64, kHexIV, 32,
                                           f.Path("no/such/dir").c_str(), 0););

    ROW("ReadKeyFromFileAsDecrypted null KEK", -27, char* o = nullptr; int32_t n = 0;
        return k.ReadKeyFromFileAsDecrypted(h, f.Path("r").c_str(), nullptr, 64, kHexIV, 32, &o, &n, 0););
    ROW("ReadKeyFromFileAsDecrypted null IV", -20, char* o = nullptr; int32_t n = 0;
        return k.ReadKeyFromFileAsDecrypted(h, f.Path("r").c_str(), kHexKey, 64, nullptr, 32, &o, &n, 0););
    ROW("ReadKeyFromFileAsDecrypted null path", -6, char* o = nullptr; int32_t n = 0;
        return k.ReadKeyFromFileAsDecrypted(h, nullptr, kHexKey, 64, kHexIV, 32, &o, &n, 0););
    ROW("ReadKeyFromFileAsDecrypted missing file", -6, char* o = nullptr; int32_t n = 0;
        return k.ReadKeyFromFileAsDecrypted(h, f.Path("r").c_str(), kHexKey, 64, kHexIV, 32, &o, &n, 0););
    ROW("ReadKeyFromFileAsDecrypted null out", 0, int32_t n = 0; return k.ReadKeyFromFileAsDecrypted(
        h, f.Path("r").c_str(), kHexKey, 64, kHexIV, 32, nullptr, &n, 0););

    ROW("GenerateRSAKeys null out", 0, return k.GenerateRSAKeys(h, 1024, nullptr););
    ROW("GenerateRSAKeys 100 bits", -4, char* id = nullptr; const int32_t r = k.GenerateRSAKeys(h, 100, &id);
        return id == nullptr ? r : -100;);
    ROW("ReleaseRSAKeys null key ID", -3, return k.ReleaseRSAKeys(h, nullptr););
    ROW("ReleaseRSAKeys unknown key ID", -3, return k.ReleaseRSAKeys(h, "0123456789abcdef0123456789abcdef"););
    ROW("GetRSAPublicKey null key ID", -3, char* o = nullptr; int32_t n = 0;
        return k.GetRSAPublicKey(h, nullptr, &o, &n););
    ROW("GetRSAPublicKey null out", 0, int32_t n = 0; return k.GetRSAPublicKey(h, "x", nullptr, &n););
    ROW("GetRSAPrivateKey null key ID", -3, char* o = nullptr; int32_t n = 0;
        return k.GetRSAPrivateKey(h, nullptr, &o, &n););
    ROW("GetRSAPrivateKey null out length", 0, char* o = nullptr;
        return k.GetRSAPrivateKey(h, "x", &o, nullptr););
    ROW("RSAPublic_EncryptData null key", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPublic_EncryptData(h, nullptr, "x", 1, &o, &n, 1););
    ROW("RSAPublic_EncryptData key text without PEM", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPublic_EncryptData(h, "no key here", "x", 1, &o, &n, 1););
    ROW("RSAPublic_EncryptData null data with length", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPublic_EncryptData(h, "k", nullptr, 5, &o, &n, 1););
    ROW("RSAPublic_EncryptData null out", 0, int32_t n = 0;
        return k.RSAPublic_EncryptData(h, "k", "x", 1, nullptr, &n, 1););
    ROW("RSAPrivate_DecryptData null key", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPrivate_DecryptData(h, nullptr, "x", 1, &o, &n, 0););
    ROW("RSAPrivate_DecryptData null data", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPrivate_DecryptData(h, "k", nullptr, 1, &o, &n, 0););
    ROW("RSAPrivate_DecryptData invalid Base64", 0, char* o = nullptr; int32_t n = 0;
        return k.RSAPrivate_DecryptData(h, "k", "***", 3, &o, &n, 2););
    ROW("RSAPrivate_DecryptData null out", 0, int32_t n = 0;
        return k.RSAPrivate_DecryptData(h, "k", "x", 1, nullptr, &n, 0););
    return cases;
}

KESKAR_HANDLE MakeHandle(KeskarLibrary& k, HandleKind kind) {
    static int foreign = 0;
    switch (kind) {
    case hkNull:
        return nullptr;
    case hkForeign:
        return &foreign;
    case hkDeleted: {
        KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
        k.DeleteCryptoEnvironmentHandle(h);
        return h;
    }
    case hkNew:
        return k.NewCryptoEnvironmentHandle();
    case hkUnInitialised: {
        KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
        EXPECT_EQ(k.Initialize(h, 0), 1);
        EXPECT_EQ(k.UnInitialize(h), 1);
        return h;
    }
    case hkFipsRefused: {
        KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
        EXPECT_EQ(k.Initialize(h, 1), 0) << "a FIPS provider is installed; this case expects none";
        return h;
    }
    case hkInitialised: {
        KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
        EXPECT_EQ(k.Initialize(h, 0), 1);
        return h;
    }
    }
    return nullptr;
}

} // namespace

TEST(KeskarExports, HandleStatesAndRefusedArgumentsOfEveryExport) {
    KeskarLibrary& k = KeskarLibrary::Get();
    ASSERT_TRUE(k.Loaded()) << k.Error.toStdString();
    Fixture fixture;
    ASSERT_TRUE(fixture.Dir.isValid());
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(c.Name + " on a " + KindName(c.Kind) + " handle");
        KESKAR_HANDLE h = MakeHandle(k, c.Kind);
        const bool live = c.Kind >= hkNew;
        const int32_t result = c.Run(k, h, fixture);
        EXPECT_EQ(result, c.Expected);
        const bool deleted = c.Name == "DeleteCryptoEnvironmentHandle" && result == 1;
        if (live && !deleted) {
            if (c.Kind == hkInitialised && c.Name != "UnInitialize") {
                // A refused call leaves the handle usable, with no stale error to mistranslate later.
                EXPECT_TRUE(Works(k, h));
                char* o = nullptr;
                int32_t n = 0;
                EXPECT_EQ(k.AES_DecryptData(h, "0123456789abcde", 15, kHexKey, 64, kHexIV, 32, 3, &o, &n, 0),
                          -24);
            } else if (c.Name == "Initialize" && result == 1) {
                EXPECT_TRUE(Works(k, h));
            } else {
                EXPECT_FALSE(Works(k, h));
            }
            EXPECT_EQ(k.DeleteCryptoEnvironmentHandle(h), 1);
        }
        if (live || c.Kind == hkDeleted) {
            EXPECT_EQ(k.DeleteCryptoEnvironmentHandle(h), 0) << "deleted twice";
        }
    }
}

TEST(KeskarExports, ReinitialisedHandleWorksAgainAndOtherHandlesAreUntouched) {
    KeskarLibrary& k = KeskarLibrary::Get();
    KESKAR_HANDLE a = k.NewCryptoEnvironmentHandle();
    KESKAR_HANDLE b = k.NewCryptoEnvironmentHandle();
    ASSERT_EQ(k.Initialize(a, 0), 1);
    ASSERT_EQ(k.Initialize(b, 0), 1);
    EXPECT_EQ(k.UnInitialize(a), 1);
    EXPECT_FALSE(Works(k, a));
    EXPECT_TRUE(Works(k, b)) << "uninitialising one handle must not empty libcrypto for the others";
    EXPECT_EQ(k.Initialize(a, 0), 1);
    EXPECT_TRUE(Works(k, a));
    // A failed FIPS request leaves a handle in state new; initialising it without FIPS then works.
    KESKAR_HANDLE c = k.NewCryptoEnvironmentHandle();
    EXPECT_EQ(k.Initialize(c, 1), 0);
    EXPECT_TRUE(Works(k, b));
    EXPECT_EQ(k.Initialize(c, 0), 1);
    EXPECT_TRUE(Works(k, c));
    for (KESKAR_HANDLE h : {a, b, c})
        EXPECT_EQ(k.DeleteCryptoEnvironmentHandle(h), 1);
}

TEST(KeskarExports, FreeBlockRefusedOutsideTheInitialisedStateLeavesTheBufferAllocated) {
    KeskarLibrary& k = KeskarLibrary::Get();
    KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
    char* block = static_cast<char*>(malloc(16));
    memcpy(block, "0123456789abcdef", 16);
    EXPECT_EQ(k.FreeBlock(h, block, 16), 0);
    EXPECT_EQ(memcmp(block, "0123456789abcdef", 16), 0); // neither wiped nor freed (ASan would report a use)
    free(block);
    EXPECT_EQ(k.DeleteCryptoEnvironmentHandle(h), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Debug procedure

namespace {

std::mutex gTextsLock;
std::vector<std::pair<int32_t, std::u16string>> gTexts;

void CaptureText(int32_t level, const char16_t* text) {
    std::lock_guard<std::mutex> guard(gTextsLock);
    gTexts.emplace_back(level, text);
}

std::vector<std::pair<int32_t, std::u16string>> TakeTexts() {
    std::lock_guard<std::mutex> guard(gTextsLock);
    auto texts = std::move(gTexts);
    gTexts.clear();
    return texts;
}

bool Contains(const std::vector<std::pair<int32_t, std::u16string>>& texts, const std::u16string& text) {
    for (const auto& t : texts)
        if (t.second == text) return true;
    return false;
}

} // namespace

class KeskarDebugTest : public KeskarTest {};

TEST_F(KeskarDebugTest, TextsReachTheRegisteredProcedureOnlyWhileRegistered) {
    char digest[129] = {};
    int32_t len = 0;
    TakeTexts();
    ASSERT_EQ(K.GenerateSHA2ForData(H, "abc", 3, 2, digest, &len), 1);
    EXPECT_TRUE(TakeTexts().empty());

    ASSERT_EQ(K.SetDebugCBProc(H, &CaptureText), 1);
    ASSERT_EQ(K.GenerateSHA2ForData(H, "abc", 3, 2, digest, &len), 1);
    auto texts = TakeTexts();
    EXPECT_TRUE(Contains(texts, u"CRYPT  GenerateSHA2ForData.In,szData:3,hashType:2"));
    EXPECT_TRUE(Contains(texts, u"CRYPT  HashController.GenerateSHA2ForData.EVP_DigestFinal_ex()=1"));
    EXPECT_TRUE(Contains(texts, u"CRYPT  GenerateSHA2ForData.Out,retCode=1"));
    for (const auto& t : texts)
        EXPECT_EQ(t.first, 1);

    ASSERT_EQ(K.GenerateSHA2ForData(H, "abc", 3, 7, digest, &len), -8);
    EXPECT_TRUE(Contains(TakeTexts(),
                         u"CRYPT  HashController.GenerateSHA2ForData.Error(EVP_get_digestbyname()=NULL)"));

    ASSERT_EQ(K.SetDebugCBProc(H, nullptr), 1);
    ASSERT_EQ(K.GenerateSHA2ForData(H, "abc", 3, 2, digest, &len), 1);
    EXPECT_TRUE(TakeTexts().empty());
}

TEST_F(KeskarDebugTest, LibcryptoFailuresAreReportedWithTheirTranslation) {
    ASSERT_EQ(K.SetDebugCBProc(H, &CaptureText), 1);
    TakeTexts();
    char* out = nullptr;
    int32_t len = 0;
    ASSERT_EQ(K.AES_DecryptData(H, "0123456789abcde", 15, kHexKey, 64, kHexIV, 32, 3, &out, &len, 0), -24);
    bool sawError = false;
    for (const auto& t : TakeTexts())
        if (t.second.find(u"ERR_get_error:") != std::u16string::npos) sawError = true;
    EXPECT_TRUE(sawError);
    EXPECT_EQ(K.SetDebugCBProc(H, nullptr), 1);
}

TEST_F(KeskarDebugTest, SecretsNeverAppearInDebugTexts) {
    ASSERT_EQ(K.SetDebugCBProc(H, &CaptureText), 1);
    TakeTexts();
    const char key[] = "Zq7KeyMaterialZq7KeyMaterialZq7K"; // 32 raw bytes
    const char iv[] = "Zq7IVMaterial123";
    char* out = nullptr;
    int32_t len = 0;
    ASSERT_EQ(K.AES_EncryptData(H, "PlainZq7TextXYZ", 15, key, 32, iv, 16, 3, &out, &len, 1), 1);
    Take(out, len);
    ASSERT_EQ(K.Password_Hash_PBKDF2(H, u"Zq7PasswordXYZ", 14, "salt", 4, 10, 4, &out, &len), 1);
    Take(out, len);
    ASSERT_EQ(K.ComputeSessionKey(H, "Zq7ServerRandomXYZ", 18, "Zq7ClientRandomXYZ", 18, "Zq7PremasterXYZ",
                                  15, 32, &out, &len, 1),
              1);
    Take(out, len);
    const auto texts = TakeTexts();
    EXPECT_FALSE(texts.empty());
    for (const auto& t : texts)
        EXPECT_EQ(t.second.find(u"Zq7"), std::u16string::npos)
            << QString::fromStdU16String(t.second).toStdString();
    EXPECT_EQ(K.SetDebugCBProc(H, nullptr), 1);
}

// A FIPS request that fails as the very first thing a process asks of libcrypto must not leave the
// process without algorithms. Runs in a child process of this test program so that nothing was loaded yet.
TEST(KeskarExports, RefusedFipsRequestFirstInAProcessLeavesLibcryptoUsable) {
    if (qEnvironmentVariableIsSet("KESKAR_FIPS_FIRST_CHILD")) {
        KeskarLibrary& k = KeskarLibrary::Get();
        KESKAR_HANDLE h = k.NewCryptoEnvironmentHandle();
        EXPECT_EQ(k.Initialize(h, 1), 0);
        EXPECT_EQ(k.Initialize(h, 0), 1);
        EXPECT_TRUE(Works(k, h));
        EXPECT_EQ(k.DeleteCryptoEnvironmentHandle(h), 1);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESKAR_FIPS_FIRST_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KeskarExports.RefusedFipsRequestFirstInAProcessLeavesLibcryptoUsable"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
