#pragma once
// AES-CBC encryption and decryption through EVP, and whole-file reads and writes for key files.

#include "crypto_library/CryptoCallBack.h"

#include <openssl/types.h>

#include <cstdint>
#include <string>

class AESController : public CAutoBase, public CryptoCallBack {
public:
    explicit AESController(CryptoEnvironment* env) : CryptoCallBack(env, 2048) {}

    // Cipher for AES types 1 to 3 (AES-128/192/256-CBC) with its key size; null otherwise.
    static const EVP_CIPHER* getCipherObject(int32_t aesType, int32_t* keySize);

    int32_t EncryptData_AES(const unsigned char* data, int32_t dataLen, const unsigned char* key,
                            const unsigned char* iv, int32_t aesType, char** out, int32_t* outLen) const;
    int32_t DecryptData_AES(const unsigned char* data, int32_t dataLen, const unsigned char* key,
                            const unsigned char* iv, int32_t aesType, char** out, int32_t* outLen) const;

    int32_t WriteToFile(const char* path, const unsigned char* bytes, int32_t length) const;
    int32_t ReadFromFile(const char* path, unsigned char** out, int32_t* outLen) const;

    // Expands a leading %USERPROFILE%, %APPDATA%, %ALLUSERSPROFILE% or %WINDIR% (any case) into expanded.
    // Returns 1 when expanded, 0 when the path is used as given, -1 when the token's variable is unset and
    // -2 when the expanded path would not fit the 260-character path buffer.
    int32_t ExpandPathVariables(const char* path, std::string& expanded) const;

    static constexpr int32_t kMaxKeyFileSize = 8192;
    static constexpr size_t kMaxPath = 260;
};
