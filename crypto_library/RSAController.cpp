/*
 * Generates an RSA key pair with an ID, exports its halves as PEM text, and encrypts or decrypts
 * with a key given as PEM text. The pair, its context, the ID and the two memory BIOs are members
 * that live until the destructor; CreateRSAKeys must succeed before an export can. Encryption and
 * decryption do not use the stored pair: createRSA parses the given text into a temporary key for
 * each call. Output buffers come from malloc and pass to the caller on success, while failures
 * free them here and leave null and 0.
 */
#include "crypto_library/RSAController.h"

#include "crypto_library/CryptoEnvironment.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The libcrypto free functions accept null, so an object whose keys were never created or exported
// needs no tests. The ID came from malloc and therefore goes to free, not OPENSSL_free.
RSAController::~RSAController() {
    EVP_PKEY_CTX_free(pKeyCtx);
    EVP_PKEY_free(KeyPair);
    BIO_free(pBioPriv);
    BIO_free(pBioPub);
    if (keyID != nullptr) {
        Debug("CRYPT  generateRandomID.keyID.free=0x%llx", DebugAddress(keyID));
        free(keyID);
    }
}

// Replaces the ID. The old one is dropped first, so after a failure keyID is null and not out of
// date. Gives 1, 0 when no random bytes are available, or CRYPTO_OUTOFMEMORY.
int32_t RSAController::generateGUID() {
    if (keyID != nullptr) {
        free(keyID);
        keyID = nullptr;
    }
    // A version-4 id from 16 random bytes, written without hyphens.
    unsigned char guid[16];
    const int r = RAND_bytes(guid, sizeof(guid));
    // The trace uses 0 for success, while RAND_bytes uses 1, hence the mapping.
    Debug("CRYPT  generateGUID.CoCreateGuid()=%d", r == 1 ? 0 : -1);
    if (r != 1) return 0;
    // The upper half of byte 6 holds the version and the top two bits of byte 8 the variant. For
    // example 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8; the other 122 bits
    // stay random.
    guid[6] = static_cast<unsigned char>((guid[6] & 0x0F) | 0x40);
    guid[8] = static_cast<unsigned char>((guid[8] & 0x3F) | 0x80);
    Debug("CRYPT  generateGUID.UuidToStringA()=%d", 0);
    // 16 bytes make 32 hex digits, plus one for the terminator.
    char* id = static_cast<char*>(malloc(33));
    if (id == nullptr) {
        Debug("CRYPT  generateGUID.keyID.malloc.Error(System on low memory)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  generateGUID.keyID.malloc(%d),KeyID:0x%llx", 33, DebugAddress(id));
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half goes first: 0x4B in byte 6 becomes '4' at position 12 and 'b' at position
        // 13.
        id[2 * i] = digits[guid[i] >> 4];
        id[2 * i + 1] = digits[guid[i] & 0x0F];
    }
    id[32] = '\0';
    keyID = id;
    return 1;
}

// Generates the pair into KeyPair and returns 1. A failure to set up the context gives 0; a
// rejected key size or failed generation gives the translated libcrypto code.
int32_t RSAController::CreateRSAKeys(int32_t bits) {
    static constexpr const char* kPlace = "RSAController.CreateRSAKeys.Error";
    pKeyCtx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    if (pKeyCtx == nullptr) {
        Debug("CRYPT  RSAController.CreateRSAKeys.Error.EVP_PKEY_CTX_new_id()=NULL");
        return 0;
    }
    int r = EVP_PKEY_keygen_init(pKeyCtx);
    Debug("CRYPT  RSAController.CreateRSAKeys.EVP_PKEY_keygen_init()=%d", r);
    // EVP calls can return negative values as well as 0 on failure, so the test is for 0 or below
    // and not for 0 alone.
    if (r <= 0) {
        ReportCryptoErrorOnly(kPlace);
        return 0;
    }
    r = EVP_PKEY_CTX_set_rsa_keygen_bits(pKeyCtx, bits);
    Debug("CRYPT  RSAController.CreateRSAKeys.EVP_PKEY_CTX_set_rsa_keygen_bits()=%d", r);
    // Generation runs only if the size was accepted. Otherwise r keeps the failure of the size
    // call, and the single test below handles both cases.
    if (r > 0) {
        r = EVP_PKEY_keygen(pKeyCtx, &KeyPair);
        Debug("CRYPT  RSAController.CreateRSAKeys.EVP_PKEY_keygen()=%d", r);
    }
    if (r <= 0) {
        const int32_t code = ReportCryptoErrorOnly(kPlace);
        Debug("CRYPT  RSAController.CreateRSAKeys.translateErrorCode:%d", code);
        return code;
    }
    return 1;
}

// Writes the chosen half of the pair into a memory BIO and copies it to a terminated malloc block.
// The labels produced, PUBLIC KEY and PRIVATE KEY, are among those createRSA accepts, so exported
// text can be fed straight back to encryption or decryption.
int32_t RSAController::ExportPem(bool isPublic, char** out, int32_t* outLen) {
    const char* name = isPublic ? "getRSAPublicKey" : "getRSAPrivateKey";
    *out = nullptr;
    *outLen = 0;
    if (KeyPair == nullptr) {
        Debug("CRYPTRSAController.%s.Error, KeyPair=NULL", name);
        return 0;
    }
    // A reference, so that the new BIO lands in the member and is freed by the next export or the
    // destructor on every return path below.
    BIO*& bio = isPublic ? pBioPub : pBioPriv;
    // Starting with a fresh BIO keeps remains of an earlier export from being read ahead of the
    // new text.
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    Debug("CRYPT  RSAController.%s.BIO_new()", name);
    if (bio == nullptr) {
        Debug("CRYPT  RSAController.%s.Error, %s=NULL", name, isPublic ? "pBioPub" : "pBioPriv");
        return 0;
    }
    char place[64];
    snprintf(place, sizeof(place), "RSAController.%s", name);
    int r = 0;
    if (isPublic) {
        r = PEM_write_bio_PUBKEY(bio, KeyPair);
        Debug("CRYPT  RSAController.getRSAPublicKey.PEM_write_bio_PUBKEY()=%d", r);
    } else {
        // Without a cipher or password the result is plain PKCS#8, the form createRSA can read; it
        // has no way to ask for a password.
        r = PEM_write_bio_PKCS8PrivateKey(bio, KeyPair, nullptr, nullptr, 0, nullptr, nullptr);
        Debug("CRYPT  RSAController.getRSAPrivateKey.PEM_write_bio_PKCS8PrivateKey()=%d", r);
    }
    if (r <= 0) return ReportCryptoError(place);
    const auto pending = static_cast<int32_t>(BIO_ctrl_pending(bio));
    // One byte more than the pending text leaves room for the terminator. With 451 bytes pending,
    // 452 are allocated and outLen becomes 451.
    char* text = static_cast<char*>(malloc(static_cast<size_t>(pending) + 1));
    if (text == nullptr) {
        Debug("CRYPT  RSAController.%s.Error(%s=NULL)", name, isPublic ? "outPubKey" : "outPrivKey");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  RSAController.%s.malloc(%d) = 0x%llx", name, pending + 1, DebugAddress(text));
    const int got = BIO_read(bio, text, pending);
    Debug("CRYPT  RSAController.%s.BIO_read(%d)=%d", name, pending, got);
    if (got <= 0) {
        const int32_t code = ReportCryptoError(place);
        Debug("CRYPT  RSAController.%s.Free:0x%llx", name, DebugAddress(text));
        // The block may hold private key text, so it is wiped before it returns to the heap.
        // OPENSSL_cleanse is used because a plain memset before free may be optimised away.
        OPENSSL_cleanse(text, static_cast<size_t>(pending) + 1);
        free(text);
        return code;
    }
    text[got] = '\0';
    *out = text;
    *outLen = got;
    return 1;
}

int32_t RSAController::getRSAPublicKey(char** out, int32_t* outLen) {
    return ExportPem(true, out, outLen);
}

int32_t RSAController::getRSAPrivateKey(char** out, int32_t* outLen) {
    return ExportPem(false, out, outLen);
}

// Returns a new key that the caller must free, or null. Text of the wrong half gives null: a
// public key cannot be loaded for decryption, nor a private one for encryption.
EVP_PKEY* RSAController::createRSA(const char* keyText, bool isPublic) const {
    // Length -1 makes libcrypto measure the text, so it must be NUL-terminated. The BIO reads the
    // caller's memory without copying it.
    BIO* bio = BIO_new_mem_buf(keyText, -1);
    if (bio == nullptr) {
        printf("Failed to create key BIO\n");
        return nullptr;
    }
    // Read the PEM block generically and pick the decoder by its label, so that no password prompt can
    // ever be reached and no other kind of key is taken.
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long derLen = 0;
    EVP_PKEY* key = nullptr;
    // Takes the first PEM block in the text; later blocks are not looked at. On success name,
    // header and der are allocated and have to be freed below.
    if (PEM_read_bio(bio, &name, &header, &der, &derLen) == 1) {
        // The d2i functions advance the pointer they are given, so they get a copy and der keeps
        // the start of the block for freeing.
        const unsigned char* p = der;
        // Traditional encrypted keys keep their usual label and show the encryption only in this
        // header. Encrypted PKCS#8 has a label of its own, which matches none of the branches.
        const bool encrypted = header != nullptr && strstr(header, "ENCRYPTED") != nullptr;
        if (!encrypted) {
            if (isPublic && strcmp(name, PEM_STRING_PUBLIC) == 0)
                key = d2i_PUBKEY(nullptr, &p, derLen);
            else if (isPublic && strcmp(name, PEM_STRING_RSA_PUBLIC) == 0)
                key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, derLen);
            else if (!isPublic && strcmp(name, PEM_STRING_PKCS8INF) == 0)
                key = d2i_AutoPrivateKey(nullptr, &p, derLen);
            else if (!isPublic && strcmp(name, PEM_STRING_RSA) == 0)
                key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, derLen);
        }
        // PUBLIC KEY and PRIVATE KEY are generic labels that can also hold, say, an elliptic curve
        // key, so the type is tested after decoding.
        if (key != nullptr && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
            EVP_PKEY_free(key);
            key = nullptr;
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        // Cleared before release, since the block may contain a private key.
        if (der != nullptr) OPENSSL_clear_free(der, static_cast<size_t>(derLen));
    }
    if (key == nullptr) Debug("CRYPT  RSAController.createRSA.Failed to create RSA");
    BIO_free(bio);
    return key;
}

namespace {

// Lets unique_ptr release the context on every return path.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// OAEP with SHA-1 for the label hash and MGF1: what the CT server decrypts.
bool SetOaep(EVP_PKEY_CTX* ctx) {
    // The order matters: libcrypto accepts the two digest settings only once OAEP padding is
    // selected. Both sides must use the same digests, or decryption fails.
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
}

} // namespace

// Encrypts one block with the public key. OAEP with SHA-1 takes 42 bytes of the modulus, so a
// 2048-bit key, 256 bytes, holds at most 214 bytes of data; 215 make libcrypto fail and the
// translated code is returned.
int32_t RSAController::RSAPublic_EncryptData(const char* keyText, const unsigned char* data, int32_t dataLen,
                                             char** out, int32_t* outLen) const {
    static constexpr const char* kPlace = "RSAController.RSAPublic_EncryptData";
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  RSAController.RSAPublic_EncryptData.dataSizeInBytes=%d", dataLen);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(createRSA(keyText, true));
    if (!key) {
        Debug("CRYPT  RSAController.RSAPublic_EncryptData.Error(rsa=NULL)");
        return 0;
    }
    const int size = EVP_PKEY_get_size(key.get());
    char* cipher = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (cipher == nullptr) {
        Debug("CRYPT  RSAController.RSAPublic_EncryptData.Error(outEncryptedData=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  RSAController.RSAPublic_EncryptData.outEncryptedData.malloc(%d) = 0x%llx", size + 1,
          DebugAddress(cipher));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // On entry the room available, on return the bytes written.
    size_t len = static_cast<size_t>(size);
    // A null context, a failed start or a refused padding all become r = 0 and share the cleanup
    // below. SetOaep has to follow the init call, which fixes the operation.
    int r = ctx && EVP_PKEY_encrypt_init(ctx.get()) > 0 && SetOaep(ctx.get()) ? 1 : 0;
    if (r > 0)
        r = EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher), &len, data,
                             static_cast<size_t>(dataLen));
    Debug("CRYPT  RSAController.RSAPublic_EncryptData.RSA_public_encrypt()=%d",
          r > 0 ? static_cast<int>(len) : -1);
    if (r <= 0) {
        const int32_t code = ReportCryptoError(kPlace);
        Debug("CRYPT  RSAController.RSAPublic_EncryptData.Free:0x%llx", DebugAddress(cipher));
        // Still owned here, as the caller's pointer is set only after success. The ciphertext is
        // binary and may contain zero bytes, so callers must go by outLen.
        free(cipher);
        return code;
    }
    *out = cipher;
    *outLen = static_cast<int32_t>(len);
    return 1;
}

// Mirrors the encryption with the private key and the same OAEP settings. The plaintext is
// returned with its length and is not terminated here.
int32_t RSAController::RSAPrivate_DecryptData(const char* keyText, const unsigned char* data, int32_t dataLen,
                                              char** out, int32_t* outLen) const {
    static constexpr const char* kPlace = "RSAController.RSAPrivate_DecryptData";
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  RSAController.RSAPrivate_DecryptData.dataSizeInBytes=%d", dataLen);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(createRSA(keyText, false));
    if (!key) {
        Debug("CRYPT  RSAController.RSAPrivate_DecryptData.Error(rsa=NULL)");
        return 0;
    }
    // libcrypto wants room for a whole modulus, whatever the plaintext turns out to be.
    const size_t capacity = static_cast<size_t>(std::max(dataLen, EVP_PKEY_get_size(key.get()))) + 1;
    // For 256 bytes of data and a 2048-bit key the capacity is 257, and libcrypto is told of 256.
    // A 20-byte message then sets outLen to 20.
    char* plain = static_cast<char*>(malloc(capacity));
    if (plain == nullptr) {
        Debug("CRYPT  RSAController.RSAPrivate_DecryptData.Error(outEncryptedData=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  RSAController.RSAPrivate_DecryptData.malloc(%zu) = 0x%llx", capacity, DebugAddress(plain));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t len = capacity - 1;
    int r = ctx && EVP_PKEY_decrypt_init(ctx.get()) > 0 && SetOaep(ctx.get()) ? 1 : 0;
    if (r > 0)
        r = EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain), &len, data,
                             static_cast<size_t>(dataLen));
    Debug("CRYPT  RSAController.RSAPrivate_DecryptData.RSA_private_decrypt()=%d",
          r > 0 ? static_cast<int>(len) : -1);
    if (r <= 0) {
        const int32_t code = ReportCryptoError(kPlace);
        Debug("CRYPT  RSAController.RSAPrivate_DecryptData.Free:0x%llx", DebugAddress(plain));
        // Wipes the whole block, as a failed decryption may have left part of the plaintext in it.
        OPENSSL_cleanse(plain, capacity);
        free(plain);
        return code;
    }
    *out = plain;
    *outLen = static_cast<int32_t>(len);
    return 1;
}
