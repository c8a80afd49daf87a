#pragma once
// Declarations of the crypto library's exports, as the console binds them at run time.

#include <cstdint>

// The library's environment handle: the address of its environment object, opaque to the console.
using TCryptoHandle = void*;

// Result codes of every export.
constexpr int32_t CRYPTO_SUCCESS = 1;
constexpr int32_t CRYPTO_FAILURE = 0;
constexpr int32_t CRYPTO_RSA_INVALID_KEYLENGTH = -1;
constexpr int32_t CRYPTO_RSA_KEYLENGTH_TOO_SHORT = -2;
constexpr int32_t CRYPTO_RSA_INVALID_KEYID = -3;
constexpr int32_t CRYPTO_RSA_INVALID_KEYBITS = -4;
constexpr int32_t CRYPTO_RSA_KEYSIZE_NOSUPPORTED = -5;
constexpr int32_t CRYPTO_INVALID_FILEPATH = -6;
constexpr int32_t CRYPTO_OUTOFMEMORY = -7;
constexpr int32_t CRYPTO_INVALID_HASHTYPE = -8;
constexpr int32_t CRYPTO_RSA_DATA_TOOLARGER_FOR_KEYSIZE = -9;
constexpr int32_t CRYPTO_RSA_PADINNG_CHECK_FAILURE = -10;
constexpr int32_t CRYPTO_INVALID_KEYSIZE = -11;
constexpr int32_t CRYPTO_INVALID_SALT = -12;
constexpr int32_t CRYPTO_INVALID_PASSWORD = -13;
constexpr int32_t CRYPTO_ALREADY_NORMALIZED = -14;
constexpr int32_t CRYPTO_INVALID_PREMASTER_SECRET = -15;
constexpr int32_t CRYPTO_INVALID_SERVER_RANDOM = -16;
constexpr int32_t CRYPTO_INVALID_CLIENT_RANDOM = -17;
constexpr int32_t CRYPTO_INVALID_AES_CIPHER_TYPE = -18;
constexpr int32_t CRYPTO_INVALID_ENCRYPTIONDATA = -19;
constexpr int32_t CRYPTO_INVALID_IV = -20;
constexpr int32_t CRYPTO_GENERIC_INVALID_LEN = -21;
constexpr int32_t CRYPTO_INVALID_SESSION_KEY_SIZE = -22;
constexpr int32_t CRYPTO_INVALID_AES_KEY = -23;
constexpr int32_t CRYPTO_INVALID_CIPHER = -24;
constexpr int32_t CRYPTO_INVALID_KEY_OR_IV = -25;
constexpr int32_t CRYPTO_INVALID_RANDOM_VALUE = -26;
constexpr int32_t CRYPTO_INVALID_KEK = -27;

// Argument values the console passes.
constexpr int32_t CRYPTO_HASH_SHA256 = 2;
constexpr int32_t CRYPTO_HASH_SHA512 = 4;
constexpr int32_t CRYPTO_AES_256_CBC = 3;
constexpr int32_t CRYPTO_NORMALIZATION_C = 1;
constexpr int32_t CRYPTO_HEX_OUT = 1;
constexpr int32_t CRYPTO_BASE64_OUT = 1;
constexpr int32_t CRYPTO_BASE64_IN = 2;
// The caller's buffer of GenerateSHA2ForData must hold the longest hex digest and its terminator.
constexpr int32_t CRYPTO_SHA2_BUFFER_SIZE = 129;

extern "C" {
// Called by the library, on the calling thread during an export, with a terminated UTF-16 text.
typedef void (*TCryptoDebugProc)(int32_t level, const char16_t* text);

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
                                           int32_t length, char** out, int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TPassword_Hash_PBKDF2)(TCryptoHandle handle, const char16_t* password, int32_t passwordLength,
                                         const unsigned char* salt, int32_t saltLength, int32_t iterations,
                                         int32_t hashType, char** out, int32_t* outLength);
typedef int32_t (*TGenerateRandomBytes)(TCryptoHandle handle, char* buffer, int32_t count, int32_t hexFlag);
typedef int32_t (*TComputeSessionKey)(TCryptoHandle handle, const char* serverRandom, int32_t serverRandomLength,
                                      const char* clientRandom, int32_t clientRandomLength, const char* premaster,
                                      int32_t premasterLength, int32_t keySize, char** out, int32_t* outLength,
                                      int32_t hexFlag);
typedef int32_t (*TNormalizeData)(TCryptoHandle handle, const char16_t* text, int32_t form, char16_t** out,
                                  int32_t* outLength);
typedef int32_t (*TAES_EncryptData)(TCryptoHandle handle, const unsigned char* data, int32_t length, const char* key,
                                    int32_t keyLength, const char* iv, int32_t ivLength, int32_t aesType, char** out,
                                    int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TAES_DecryptData)(TCryptoHandle handle, const unsigned char* data, int32_t length, const char* key,
                                    int32_t keyLength, const char* iv, int32_t ivLength, int32_t aesType, char** out,
                                    int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TComputeKEK)(TCryptoHandle handle, const char* password, int32_t passwordLength, const char* salt,
                               int32_t saltLength, int32_t iterations, int32_t keyLength, char** out,
                               int32_t* outLength, int32_t hexFlag);
typedef int32_t (*TWriteKeyToFileAsEncrypted)(TCryptoHandle handle, const char* key, int32_t keyLength,
                                              const char* kek, int32_t kekLength, const char* iv, int32_t ivLength,
                                              const char* path, int32_t base64Flag);
typedef int32_t (*TReadKeyFromFileAsDecrypted)(TCryptoHandle handle, const char* path, const char* kek,
                                               int32_t kekLength, const char* iv, int32_t ivLength, char** out,
                                               int32_t* outLength, int32_t base64Flag);
typedef int32_t (*TSetDebugCBProc)(TCryptoHandle handle, TCryptoDebugProc proc);
}
