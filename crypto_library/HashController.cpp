/*
 * Computes SHA-2 digests and PBKDF2 keys through OpenSSL and returns them as hex text or raw key
 * bytes. Each operation first clears its out parameters, then checks its input, picks a digest,
 * runs OpenSSL and publishes the result only when every step has worked, so a failure leaves null
 * or zero behind. Results returned through a char** are malloc blocks that pass to the caller. The
 * value 1 means success. PBKDF2 output sits in a stack buffer that is wiped on return.
 */
#include "crypto_library/HashController.h"

#include "crypto_library/CryptoEnvironment.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Files are hashed in pieces of this size, so memory use does not grow with the file.
constexpr int kFileBlock = 32768;

// Writes two lower-case digits per byte, high nibble first, then a NUL, so dest needs 2 * count +
// 1 bytes. The byte 0xAF becomes "af"; 32 bytes fill indexes 0 to 63 and the NUL goes to 64.
void WriteHex(const unsigned char* bytes, unsigned int count, char* dest) {
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < count; ++i) {
        dest[2 * i] = digits[bytes[i] >> 4];
        dest[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    dest[2 * count] = '\0';
}

// Lets unique_ptr release the context on every early return.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Wipes a secret work buffer on every way out.
template <size_t N> struct SecretBytes {
    unsigned char Bytes[N] = {};
    // OPENSSL_cleanse rather than memset, because a compiler may drop a plain memset on an object
    // that is about to die.
    ~SecretBytes() { OPENSSL_cleanse(Bytes, N); }
};

} // namespace

// Maps types 1 to 4 to a digest, for example 2 to SHA256 with a size of 32 bytes. Any other type
// gives null and leaves digestSize untouched, so callers must test the pointer before using the
// size. OpenSSL owns the returned object; it must not be freed.
const EVP_MD* HashController::getDigestObject(int32_t hashType, int32_t* digestSize) const {
    const char* name = nullptr;
    switch (hashType) {
    case 1:
        name = "SHA224";
        break;
    case 2:
        name = "SHA256";
        break;
    case 3:
        name = "SHA384";
        break;
    case 4:
        name = "SHA512";
        break;
    default:
        return nullptr;
    }
    const EVP_MD* md = EVP_get_digestbyname(name);
    if (md != nullptr && digestSize != nullptr) *digestSize = EVP_MD_get_size(md);
    return md;
}

// keyLen counts bytes. Compute_KEK relies on the null result to refuse every length but 32.
const EVP_MD* HashController::getAESDigestObject(int32_t keyLen) const {
    // Lengths 16 and 24 ask for digests that libcrypto does not have, so only 32 resolves.
    return keyLen == 32 ? EVP_get_digestbyname("SHA512") : nullptr;
}

// hexDigest must have room for the digits and a NUL: type 4 yields 64 bytes, hence 128 digits and
// a 129-byte buffer. outLen reports 128 here, without the NUL, whereas GenerateSHA2ForFile counts
// it.
int32_t HashController::GenerateSHA2ForData(const char* data, int32_t dataLen, int32_t hashType,
                                            char* hexDigest, int32_t* outLen) const {
    *outLen = 0;
    int32_t size = 0;
    const EVP_MD* md = getDigestObject(hashType, &size);
    if (md == nullptr) {
        Debug("CRYPT  HashController.GenerateSHA2ForData.Error(EVP_get_digestbyname()=NULL)");
        return CRYPTO_INVALID_HASHTYPE;
    }
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx) {
        Debug("CRYPT  HashController.GenerateSHA2ForData.Error(EVP_MD_CTX_create()=NULL)");
        return 0;
    }
    // EVP_MAX_MD_SIZE covers the largest digest OpenSSL produces, so one buffer serves all four
    // types.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    int r = EVP_DigestInit_ex(ctx.get(), md, nullptr);
    Debug("CRYPT  HashController.GenerateSHA2ForData.EVP_DigestInit_ex()=%d", r);
    // r carries the outcome forward: a failed step skips the later ones, and the single check
    // after them reports the error. hexDigest is not written in that case.
    if (r > 0) {
        r = EVP_DigestUpdate(ctx.get(), data, static_cast<size_t>(dataLen));
        Debug("CRYPT  HashController.GenerateSHA2ForData.EVP_DigestUpdate()=%d", r);
    }
    if (r > 0) {
        r = EVP_DigestFinal_ex(ctx.get(), digest, &digestLen);
        Debug("CRYPT  HashController.GenerateSHA2ForData.EVP_DigestFinal_ex()=%d", r);
    }
    if (r <= 0) return ReportCryptoError("HashController.GenerateSHA2ForData");
    WriteHex(digest, digestLen, hexDigest);
    *outLen = static_cast<int32_t>(digestLen * 2);
    return 1;
}

// Hashes the file as a stream and returns the hex text in a malloc block. An empty file is not an
// error: the first read returns 0 and the result is the digest of zero bytes.
int32_t HashController::GenerateSHA2ForFile(const char* filePath, int32_t hashType, char** out,
                                            int32_t* outLen) const {
    static constexpr const char* kPlace = "HashController.GenerateSHA2ForFile";
    *out = nullptr;
    *outLen = 0;
    int32_t size = 0;
    const EVP_MD* md = getDigestObject(hashType, &size);
    if (md == nullptr) {
        Debug("CRYPT  HashController.GenerateSHA2ForFile.Error(EVP_get_digestbyname()=NULL)");
        return CRYPTO_INVALID_HASHTYPE;
    }
    // O_CLOEXEC keeps the descriptor from leaking into a program started by exec in another
    // thread.
    const int fd = open(filePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Debug("CRYPT  HashController.GenerateSHA2ForFile.Error(hFile=INVALID_HANDLE_VALUE)");
        return CRYPTO_INVALID_FILEPATH;
    }
    // Closes the descriptor on every return below. Being declared before the context and the
    // block, it is destroyed after them. A local struct has no access to the enclosing this, so
    // Owner carries it for the log call.
    struct FdCloser {
        int Fd;
        const HashController* Owner;
        const char* Path;
        ~FdCloser() {
            close(Fd);
            Owner->Debug("CRYPT  HashController.GenerateSHA2ForFile:%s, closed Successfully", Path);
        }
    } closer{fd, this, filePath};
    Debug("CRYPT  HashController.GenerateSHA2ForFile:%s, opened successfully", filePath);

    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx) {
        Debug("CRYPT  HashController.GenerateSHA2ForFile.Error(EVP_MD_CTX_create()=NULL)");
        return 0;
    }
    int r = EVP_DigestInit_ex(ctx.get(), md, nullptr);
    Debug("CRYPT  HashController.GenerateSHA2ForFile.EVP_DigestInit_ex()=%d", r);
    if (r <= 0) return ReportCryptoError(kPlace);

    std::unique_ptr<unsigned char, decltype(&free)> block(static_cast<unsigned char*>(malloc(kFileBlock)),
                                                          &free);
    if (!block) {
        Debug("CRYPT  HashController.GenerateSHA2ForFile.Error(fileBuffer=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  HashController.GenerateSHA2ForFile.malloc(%d) = 0x%llx", kFileBlock,
          DebugAddress(block.get()));
    for (;;) {
        // read may deliver fewer bytes than asked for, so the digest is fed n bytes and not the
        // block size; only 0 marks the end of the file.
        const ssize_t n = read(fd, block.get(), kFileBlock);
        if (n < 0) {
            // A signal interrupted the call before any data arrived, so repeating it neither loses
            // nor doubles bytes.
            if (errno == EINTR) continue;
            // A digest of the bytes read so far would look valid but cover a part of the file only.
            Debug("CRYPT  HashController.GenerateSHA2ForFile.ReadFile.GetLastError()=%d,errorDesc:%s", errno,
                  strerror(errno));
            Debug("CRYPT  HashController.GenerateSHA2ForFile.free(0x%llx)", DebugAddress(block.get()));
            return 0;
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), block.get(), static_cast<size_t>(n)) <= 0)
            return ReportCryptoError(kPlace);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &digestLen) <= 0) return ReportCryptoError(kPlace);
    ctx.reset();

    // Counts the NUL as well: SHA256 gives 32 * 2 + 1 = 65, and this same number goes to outLen.
    const int32_t textSize = static_cast<int32_t>(digestLen * 2 + 1);
    char* text = static_cast<char*>(malloc(static_cast<size_t>(textSize)));
    if (text == nullptr) {
        Debug("CRYPT  HashController.GenerateSHA2ForFile.Error(outHash=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  HashController.GenerateSHA2ForFile.malloc(%d) = 0x%llx", textSize, DebugAddress(text));
    WriteHex(digest, digestLen, text);
    *out = text;
    *outLen = textSize;
    // Logged just before the event: the unique_ptr frees the block when the function returns.
    Debug("CRYPT  HashController.GenerateSHA2ForFile.free(0x%llx)", DebugAddress(block.get()));
    return 1;
}

// Derives as many bytes as the digest has and returns them as hex. Type 3 derives 48 bytes, so 97
// are allocated and outLen is 96, without the NUL. Null salt or password is refused, but a length
// of zero is accepted for both.
int32_t HashController::Hash_PBKDF2(const char16_t* password, int32_t passwordLen, const char* salt,
                                    int32_t saltLen, int32_t iterations, int32_t hashType, char** out,
                                    int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  HashController.Hash_PBKDF2.ic=%d,sLen=%d,hashType=%d", iterations, saltLen, hashType);
    if (salt == nullptr || saltLen < 0) {
        Debug("CRYPT  HashController.Hash_PBKDF2.Error(salt=NULL)");
        return CRYPTO_INVALID_SALT;
    }
    if (password == nullptr || passwordLen < 0) {
        Debug("CRYPT  HashController.Hash_PBKDF2.Error(passw=NULL)");
        return CRYPTO_INVALID_PASSWORD;
    }
    // One byte per UTF-16 unit, its low 8 bits: the CT server hashes the same bytes. The conversion
    // stops at the caller's length or a NUL, and PBKDF2 gets exactly the bytes converted.
    std::vector<unsigned char> bytes;
    // Reserving the full length up front keeps push_back from reallocating, which would leave
    // unwiped copies of the password in freed memory.
    bytes.reserve(static_cast<size_t>(passwordLen));
    // The length test comes first, so no unit past the caller's length is read. U+20AC, for
    // instance, contributes the byte 0xAC.
    for (int32_t i = 0; i < passwordLen && password[i] != 0; ++i)
        bytes.push_back(static_cast<unsigned char>(password[i] & 0xFF));
    // Declared after bytes, so it is destroyed first and wipes the memory while the vector still
    // owns it. The empty test avoids passing a possibly null data pointer.
    struct Wipe {
        std::vector<unsigned char>& B;
        ~Wipe() {
            if (!B.empty()) OPENSSL_cleanse(B.data(), B.size());
        }
    } wipe{bytes};
    Debug("CRYPT  HashController.Hash_PBKDF2.passLen=%d", static_cast<int32_t>(bytes.size()));

    int32_t size = 0;
    const EVP_MD* md = getDigestObject(hashType, &size);
    if (md == nullptr) {
        Debug("CRYPT  HashController.Hash_PBKDF2.Error(EVP_get_digestbyname()=NULL)");
        return CRYPTO_INVALID_HASHTYPE;
    }
    SecretBytes<EVP_MAX_MD_SIZE> derived;
    // An empty vector may return a null data pointer; this gives PBKDF2 a real address to go with
    // length 0.
    static const char kEmpty[1] = {0};
    // The requested length equals the digest size, so PBKDF2 computes exactly one output block.
    const int r = PKCS5_PBKDF2_HMAC(
        bytes.empty() ? kEmpty : reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
        reinterpret_cast<const unsigned char*>(salt), saltLen, iterations, md, size, derived.Bytes);
    Debug("CRYPT  HashController.Hash_PBKDF2.PKCS5_PBKDF2_HMAC()=%d", r);
    if (r <= 0) return ReportCryptoError("HashController.Hash_PBKDF2");

    char* text = static_cast<char*>(malloc(static_cast<size_t>(size) * 2 + 1));
    if (text == nullptr) {
        Debug("CRYPT  HashController.Hash_PBKDF2.Error(outHashed=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    WriteHex(derived.Bytes, static_cast<unsigned int>(size), text);
    *out = text;
    *outLen = size * 2;
    return 1;
}

// Derives a session key with the premaster secret as the PBKDF2 password and both randoms as the
// salt. The result is raw bytes, not hex. Lengths are checked before pointers, so a null input
// with length 0 reports the length error, not the code of that input.
int32_t HashController::ComputeMasterSecret(const unsigned char* serverRandom, int32_t serverRandomLen,
                                            const unsigned char* clientRandom, int32_t clientRandomLen,
                                            const unsigned char* premaster, int32_t premasterLen,
                                            int32_t keySize, char** out, int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  HashController.ComputeMasterSecret,srLen:%d,crLen:%d,pmLen:%d", serverRandomLen,
          clientRandomLen, premasterLen);
    if (serverRandomLen <= 0 || clientRandomLen <= 0 || premasterLen <= 0) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(length=0)");
        return CRYPTO_GENERIC_INVALID_LEN;
    }
    if (premaster == nullptr) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(PreMaster=Blank)");
        return CRYPTO_INVALID_PREMASTER_SECRET;
    }
    if (serverRandom == nullptr) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(ServerRandom=Blank)");
        return CRYPTO_INVALID_SERVER_RANDOM;
    }
    if (clientRandom == nullptr) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(ClientRandom=Blank)");
        return CRYPTO_INVALID_CLIENT_RANDOM;
    }
    // Sizes in bytes, matching AES-128, AES-192 and AES-256. The check also keeps the copy below
    // within the 64 derived bytes.
    if (keySize != 16 && keySize != 24 && keySize != 32) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(CRYPTO_INVALID_SESSION_KEY_SIZE)");
        return CRYPTO_INVALID_SESSION_KEY_SIZE;
    }
    // Server random first, then client random. The order is part of the derivation: swapping them
    // gives a different key.
    std::vector<unsigned char> saltBytes(serverRandom, serverRandom + serverRandomLen);
    saltBytes.insert(saltBytes.end(), clientRandom, clientRandom + clientRandomLen);
    // 64 bytes are derived whatever keySize is, and the key is their prefix. With the same inputs,
    // a 16-byte key equals the first half of the 32-byte key.
    SecretBytes<64> derived;
    // The CT server derives the same key: PBKDF2 with SHA-512, 10000 iterations, 64 bytes.
    const int r = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(premaster), premasterLen, saltBytes.data(),
                                    static_cast<int>(saltBytes.size()), kSessionIterations, EVP_sha512(), 64,
                                    derived.Bytes);
    Debug("CRYPT  HashController.ComputeMasterSecret.PKCS5_PBKDF2_HMAC()=%d", r);
    if (r <= 0) return ReportCryptoError("HashController.ComputeMasterSecret");
    char* key = static_cast<char*>(malloc(static_cast<size_t>(keySize) + 1));
    if (key == nullptr) {
        Debug("CRYPT  HashController.ComputeMasterSecret.Error(outmasterSecret=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    memcpy(key, derived.Bytes, static_cast<size_t>(keySize));
    // The NUL lies outside outLen. Key bytes can themselves be zero, so the length must come from
    // outLen and not from strlen.
    key[keySize] = '\0';
    *out = key;
    *outLen = keySize;
    return 1;
}

// Derives a raw 32-byte key from password and salt. Empty input with a non-null pointer is
// accepted. Null password, null salt and a zero iteration count share one return code, so only the
// number in the log text tells them apart.
int32_t HashController::Compute_KEK(const char* password, int32_t passwordLen, const char* salt,
                                    int32_t saltLen, int32_t iterations, int32_t keyLen, char** out,
                                    int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    if (password == nullptr || passwordLen < 0) {
        Debug("CRYPT  HashController.Compute_KEK.Error.1(CRYPTO_INVALID_RANDOM_VALUE)");
        return CRYPTO_INVALID_RANDOM_VALUE;
    }
    if (salt == nullptr || saltLen < 0) {
        Debug("CRYPT  HashController.Compute_KEK.Error.2(CRYPTO_INVALID_RANDOM_VALUE)");
        return CRYPTO_INVALID_RANDOM_VALUE;
    }
    if (iterations == 0) {
        Debug("CRYPT  HashController.Compute_KEK.Error.3(CRYPTO_INVALID_RANDOM_VALUE)");
        return CRYPTO_INVALID_RANDOM_VALUE;
    }
    const EVP_MD* md = getAESDigestObject(keyLen);
    if (md == nullptr) {
        Debug("CRYPT  HashController.Compute_KEK.Error(EVP_get_digestbyname()=NULL)");
        return CRYPTO_INVALID_KEYSIZE;
    }
    // Counts above the limit are lowered silently, so they all yield the key of the limit itself.
    // Changing kMaxKEKIterations would change the keys derived for such callers.
    if (iterations > kMaxKEKIterations) iterations = kMaxKEKIterations;
    SecretBytes<64> derived;
    // keyLen is 32 at this point, so only the first half of the 64-byte buffer is filled.
    const int r = PKCS5_PBKDF2_HMAC(password, passwordLen, reinterpret_cast<const unsigned char*>(salt),
                                    saltLen, iterations, md, keyLen, derived.Bytes);
    if (r <= 0) return ReportCryptoError("HashController.Compute_KEK");
    // One byte more than the key, 33 in all, for the closing NUL that outLen leaves out.
    char* key = static_cast<char*>(malloc(static_cast<size_t>(keyLen) + 1));
    if (key == nullptr) {
        Debug("CRYPT  HashController.Compute_KEK.Error(outKey=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  HashController.Compute_KEK.malloc(%d) = 0x%llx", keyLen + 1, DebugAddress(key));
    memcpy(key, derived.Bytes, static_cast<size_t>(keyLen));
    key[keyLen] = '\0';
    *out = key;
    *outLen = keyLen;
    return 1;
}
