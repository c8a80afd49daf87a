#pragma once
// RSA key pairs kept under key IDs, their PEM export, and RSA-OAEP encryption with PEM key texts.

#include "crypto_library/CryptoCallBack.h"

#include <openssl/types.h>

#include <cstdint>

class RSAController : public CAutoBase, public CryptoCallBack {
public:
    explicit RSAController(CryptoEnvironment* env) : CryptoCallBack(env, 2048) {}
    ~RSAController() override;
    RSAController(const RSAController&) = delete;
    RSAController& operator=(const RSAController&) = delete;

    int32_t CreateRSAKeys(int32_t bits);
    int32_t getRSAPublicKey(char** out, int32_t* outLen);
    int32_t getRSAPrivateKey(char** out, int32_t* outLen);
    // Reads a PEM key text: public keys as "PUBLIC KEY" or "RSA PUBLIC KEY", private keys as "PRIVATE KEY"
    // or "RSA PRIVATE KEY". Only RSA keys; null for anything else. The caller frees the key.
    EVP_PKEY* createRSA(const char* keyText, bool isPublic) const;
    int32_t RSAPublic_EncryptData(const char* keyText, const unsigned char* data, int32_t dataLen, char** out,
                                  int32_t* outLen) const;
    int32_t RSAPrivate_DecryptData(const char* keyText, const unsigned char* data, int32_t dataLen,
                                   char** out, int32_t* outLen) const;
    // Makes the 32-character key ID into keyID. 1, 0 or CRYPTO_OUTOFMEMORY.
    int32_t generateGUID();

    const char* KeyID() const { return keyID; }

private:
    int32_t ExportPem(bool isPublic, char** out, int32_t* outLen);

    EVP_PKEY* KeyPair = nullptr;
    EVP_PKEY_CTX* pKeyCtx = nullptr;
    BIO* pBioPub = nullptr;
    BIO* pBioPriv = nullptr;
    char* keyID = nullptr;
};
