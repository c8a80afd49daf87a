#pragma once
// Digests of data and files, PBKDF2 password hashes, the session key and key-encryption keys.

#include "crypto_library/CryptoCallBack.h"

#include <openssl/types.h>

#include <cstdint>

class HashController : public CAutoBase, public CryptoCallBack {
public:
    explicit HashController(CryptoEnvironment* env) : CryptoCallBack(env) {}

    // Digest for hash types 1 to 4 (SHA-224 ... SHA-512), null otherwise.
    const EVP_MD* getDigestObject(int32_t hashType, int32_t* digestSize) const;
    // Digest of a key-encryption key of the given length: only 32 bytes has one (SHA-512).
    const EVP_MD* getAESDigestObject(int32_t keyLen) const;

    int32_t GenerateSHA2ForData(const char* data, int32_t dataLen, int32_t hashType, char* hexDigest,
                                int32_t* outLen) const;
    int32_t GenerateSHA2ForFile(const char* filePath, int32_t hashType, char** out, int32_t* outLen) const;
    int32_t Hash_PBKDF2(const char16_t* password, int32_t passwordLen, const char* salt, int32_t saltLen,
                        int32_t iterations, int32_t hashType, char** out, int32_t* outLen) const;
    int32_t ComputeMasterSecret(const unsigned char* serverRandom, int32_t serverRandomLen,
                                const unsigned char* clientRandom, int32_t clientRandomLen,
                                const unsigned char* premaster, int32_t premasterLen, int32_t keySize,
                                char** out, int32_t* outLen) const;
    int32_t Compute_KEK(const char* password, int32_t passwordLen, const char* salt, int32_t saltLen,
                        int32_t iterations, int32_t keyLen, char** out, int32_t* outLen) const;

    static constexpr int32_t kSessionIterations = 10000;
    static constexpr int32_t kMaxKEKIterations = 100000;
};
