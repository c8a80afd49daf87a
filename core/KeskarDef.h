#pragma once
// Declarations of the crypto library's exports, as the console binds them at run time.

#include <cstdint>

// The handle, the debug procedure and the result codes come from the library's own description of its
// boundary, so the two sides cannot drift apart.
#include "crypto_library/KeskarDef.h"

// The library's environment handle: the address of its environment object, opaque to the console.
using TCryptoHandle = KESKAR_HANDLE;

// Argument values the console passes.
constexpr int32_t CRYPTO_HASH_SHA256 = KESKAR_SHA256;
constexpr int32_t CRYPTO_HASH_SHA512 = KESKAR_SHA512;
constexpr int32_t CRYPTO_AES_256_CBC = KESKAR_AES256;
constexpr int32_t CRYPTO_NORMALIZATION_C = KESKAR_NORM_C;
constexpr int32_t CRYPTO_HEX_OUT = 1;
constexpr int32_t CRYPTO_BASE64_OUT = 1;
constexpr int32_t CRYPTO_BASE64_IN = 2;
// The caller's buffer of GenerateSHA2ForData must hold the longest hex digest and its terminator.
constexpr int32_t CRYPTO_SHA2_BUFFER_SIZE = 129;

extern "C" {
// Called by the library, on the calling thread during an export, with a terminated UTF-16 text.
typedef CryptoDebugProc TCryptoDebugProc;

typedef TCryptoHandle (*TNewCryptoEnvironmentHandle)();
typedef int32_t (*TDeleteCryptoEnvironmentHandle)(TCryptoHandle handle);
typedef int32_t (*TInitialize)(TCryptoHandle handle, int32_t fipsMode);
typedef int32_t (*TUnInitialize)(TCryptoHandle handle);
typedef int32_t (*TGenerateRSAKeys)(TCryptoHandle handle, int32_t keyBits, char** keyId);
typedef int32_t (*TReleaseRSAKeys)(TCryptoHandle handle, const char* keyId);
typedef int32_t (*TFreeBlock)(TCryptoHandle handle, void* buffer, int32_t size);
typedef int32_t (*TGetRSAPublicKey)(TCryptoHandle handle, const char* keyId, char** out, int32_t* outLength);
typedef int32_t (*TGetRSAPrivateKey)(TCryptoHandle handle, const char* keyId, char** out, int32_t* outLength);
typedef int32_t (*TGenerateSHA2ForFile)(TCryptoHandle handle, const char* path, int32_t hashType, char** out,
                                        int32_t* outLength);
typedef int32_t (*TGenerateSHA2ForData)(TCryptoHandle handle, const unsigned char* data, int32_t length,
                                        int32_t hashType, char* buffer, int32_t* outLength);
typedef int32_t (*TRSAPublic_EncryptData)(TCryptoHandle handle, const char* key, const unsigned char* data,
                                          int32_t length, char** out, int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TRSAPrivate_DecryptData)(TCryptoHandle handle, const char* key, const unsigned char* data,
                                           int32_t length, char** out, int32_t* outLength,
                                           int32_t base64Flag);
typedef int32_t (*TPassword_Hash_PBKDF2)(TCryptoHandle handle, const char16_t* password,
                                         int32_t passwordLength, const unsigned char* salt,
                                         int32_t saltLength, int32_t iterations, int32_t hashType, char** out,
                                         int32_t* outLength);
typedef int32_t (*TGenerateRandomBytes)(TCryptoHandle handle, char* buffer, int32_t count, int32_t hexFlag);
typedef int32_t (*TComputeSessionKey)(TCryptoHandle handle, const char* serverRandom,
                                      int32_t serverRandomLength, const char* clientRandom,
                                      int32_t clientRandomLength, const char* premaster,
                                      int32_t premasterLength, int32_t keySize, char** out,
                                      int32_t* outLength, int32_t hexFlag);
typedef int32_t (*TNormalizeData)(TCryptoHandle handle, const char16_t* text, int32_t form, char16_t** out,
                                  int32_t* outLength);
typedef int32_t (*TAES_EncryptData)(TCryptoHandle handle, const unsigned char* data, int32_t length,
                                    const char* key, int32_t keyLength, const char* iv, int32_t ivLength,
                                    int32_t aesType, char** out, int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TAES_DecryptData)(TCryptoHandle handle, const unsigned char* data, int32_t length,
                                    const char* key, int32_t keyLength, const char* iv, int32_t ivLength,
                                    int32_t aesType, char** out, int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TComputeKEK)(TCryptoHandle handle, const char* password, int32_t passwordLength,
                               const char* salt, int32_t saltLength, int32_t iterations, int32_t keyLength,
                               char** out, int32_t* outLength, int32_t hexFlag);
typedef int32_t (*TWriteKeyToFileAsEncrypted)(TCryptoHandle handle, const char* key, int32_t keyLength,
                                              const char* kek, int32_t kekLength, const char* iv,
                                              int32_t ivLength, const char* path, int32_t base64Flag);
typedef int32_t (*TReadKeyFromFileAsDecrypted)(TCryptoHandle handle, const char* path, const char* kek,
                                               int32_t kekLength, const char* iv, int32_t ivLength,
                                               char** out, int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TSetDebugCBProc)(TCryptoHandle handle, TCryptoDebugProc proc);
}
