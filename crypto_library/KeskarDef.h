/*
 * Fixes the binary contract between the library and callers that bind to it by name, so names,
 * parameter order and enum values must change on both sides together. A caller creates a handle,
 * may set a debug procedure, initialises, and passes that handle to the work functions. Results
 * come back as an int32_t status, with data either in a buffer the caller supplies or through an
 * out pointer and a length.
 */
#pragma once
// Declarations of the crypto library's exported interface: the handle, the debug procedure, the result
// codes and the 23 plain C functions. Plain C types only, so that the library and the console's
// run-time binding share one description of the boundary.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
// Keeps the symbol exported even when the library is built with hidden visibility as the default.
// Other compilers get an empty macro, so exporting there has to be arranged in some other way.
#define KESKAR_API __attribute__((visibility("default")))
#else
#define KESKAR_API
#endif

// Opaque to callers. The library compares the value with its registry before it treats it as an
// object.
typedef void* KESKAR_HANDLE;

// Debug procedure: level (1 trace and errors, 2 caught exceptions) and a NUL-terminated UTF-16 text that
// is valid during the call only.
typedef void (*CryptoDebugProc)(int32_t level, const char16_t* text);

// Success is 1 and the specific errors are negative, so test for a result above 0: in a plain
// truth test -6 would pass as success. The numbers cross the library boundary and must keep their
// values.
enum {
    CRYPTO_SUCCESS = 1,
    CRYPTO_FAILURE = 0,
    CRYPTO_RSA_INVALID_KEYLENGTH = -1,
    CRYPTO_RSA_KEYLENGTH_TOO_SHORT = -2,
    CRYPTO_RSA_INVALID_KEYID = -3,
    CRYPTO_RSA_INVALID_KEYBITS = -4,
    CRYPTO_RSA_KEYSIZE_NOSUPPORTED = -5,
    CRYPTO_INVALID_FILEPATH = -6,
    CRYPTO_OUTOFMEMORY = -7,
    CRYPTO_INVALID_HASHTYPE = -8,
    CRYPTO_RSA_DATA_TOOLARGER_FOR_KEYSIZE = -9,
    CRYPTO_RSA_PADINNG_CHECK_FAILURE = -10,
    CRYPTO_INVALID_KEYSIZE = -11,
    CRYPTO_INVALID_SALT = -12,
    CRYPTO_INVALID_PASSWORD = -13,
    CRYPTO_ALREADY_NORMALIZED = -14,
    CRYPTO_INVALID_PREMASTER_SECRET = -15,
    CRYPTO_INVALID_SERVER_RANDOM = -16,
    CRYPTO_INVALID_CLIENT_RANDOM = -17,
    CRYPTO_INVALID_AES_CIPHER_TYPE = -18,
    CRYPTO_INVALID_ENCRYPTIONDATA = -19,
    CRYPTO_INVALID_IV = -20,
    CRYPTO_GENERIC_INVALID_LEN = -21,
    CRYPTO_INVALID_SESSION_KEY_SIZE = -22,
    CRYPTO_INVALID_AES_KEY = -23,
    CRYPTO_INVALID_CIPHER = -24,
    CRYPTO_INVALID_KEY_OR_IV = -25,
    CRYPTO_INVALID_RANDOM_VALUE = -26,
    CRYPTO_INVALID_KEK = -27
};

// Hash types, AES types and normalisation forms as the exports take them.
enum { KESKAR_SHA224 = 1, KESKAR_SHA256 = 2, KESKAR_SHA384 = 3, KESKAR_SHA512 = 4 };
// These are selectors, not sizes: 3 stands for AES-256, whose key is 32 bytes long. The key length
// is passed separately.
enum { KESKAR_AES128 = 1, KESKAR_AES192 = 2, KESKAR_AES256 = 3 };
// The values equal those of the Windows NORM_FORM enumeration, hence the gap at 3 and 4.
// Renumbering them would change what existing callers ask for.
enum { KESKAR_NORM_C = 1, KESKAR_NORM_D = 2, KESKAR_NORM_KC = 5, KESKAR_NORM_KD = 6 };

// Null means failure. Any other value stays valid until DeleteCryptoEnvironmentHandle.
KESKAR_API KESKAR_HANDLE NewCryptoEnvironmentHandle(void);
KESKAR_API int32_t DeleteCryptoEnvironmentHandle(KESKAR_HANDLE handle);
KESKAR_API int32_t SetDebugCBProc(KESKAR_HANDLE handle, CryptoDebugProc proc);
// Needed before the functions from FreeBlock onward, which give 0 in any other state.
KESKAR_API int32_t Initialize(KESKAR_HANDLE handle, int32_t fipsMode);
KESKAR_API int32_t UnInitialize(KESKAR_HANDLE handle);
// Call it before UnInitialize, since an environment that is not initialised refuses it.
KESKAR_API int32_t FreeBlock(KESKAR_HANDLE handle, void* buffer, int32_t size);

// Writes into the caller's buffer, unlike NormalizeData, which returns a pointer through out.
KESKAR_API int32_t GenerateRandomBytes(KESKAR_HANDLE handle, unsigned char* buffer, int32_t count,
                                       int32_t hexFlag);
KESKAR_API int32_t NormalizeData(KESKAR_HANDLE handle, const char16_t* text, int32_t form, char16_t** out,
                                 int32_t* outLen);

// The digest goes to a caller-supplied buffer, whereas the file variant returns a pointer through
// out.
KESKAR_API int32_t GenerateSHA2ForData(KESKAR_HANDLE handle, const char* data, int32_t dataLen,
                                       int32_t hashType, char* hexDigest, int32_t* outLen);
KESKAR_API int32_t GenerateSHA2ForFile(KESKAR_HANDLE handle, const char* filePath, int32_t hashType,
                                       char** out, int32_t* outLen);
KESKAR_API int32_t Password_Hash_PBKDF2(KESKAR_HANDLE handle, const char16_t* password, int32_t passwordLen,
                                        const char* salt, int32_t saltLen, int32_t iterations,
                                        int32_t hashType, char** out, int32_t* outLen);
KESKAR_API int32_t ComputeSessionKey(KESKAR_HANDLE handle, const char* serverRandom, int32_t serverRandomLen,
                                     const char* clientRandom, int32_t clientRandomLen, const char* premaster,
                                     int32_t premasterLen, int32_t keySize, char** out, int32_t* outLen,
                                     int32_t hexFlag);
KESKAR_API int32_t ComputeKEK(KESKAR_HANDLE handle, const char* password, int32_t passwordLen,
                              const char* salt, int32_t saltLen, int32_t iterations, int32_t keyLen,
                              char** out, int32_t* outLen, int32_t hexFlag);

// Encryption and decryption have identical signatures, so a binding that mixes up the two names
// still links and runs.
KESKAR_API int32_t AES_EncryptData(KESKAR_HANDLE handle, const char* data, int32_t dataLen, const char* key,
                                   int32_t keyLen, const char* iv, int32_t ivLen, int32_t aesType, char** out,
                                   int32_t* outLen, int32_t base64Flag);
KESKAR_API int32_t AES_DecryptData(KESKAR_HANDLE handle, const char* data, int32_t dataLen, const char* key,
                                   int32_t keyLen, const char* iv, int32_t ivLen, int32_t aesType, char** out,
                                   int32_t* outLen, int32_t base64Flag);
KESKAR_API int32_t WriteKeyToFileAsEncrypted(KESKAR_HANDLE handle, const char* key, int32_t keyLen,
                                             const char* kek, int32_t kekLen, const char* iv, int32_t ivLen,
                                             const char* filePath, int32_t base64Flag);
// The outputs follow the IV here; the writing function has filePath in that place.
KESKAR_API int32_t ReadKeyFromFileAsDecrypted(KESKAR_HANDLE handle, const char* filePath, const char* kek,
                                              int32_t kekLen, const char* iv, int32_t ivLen, char** out,
                                              int32_t* outLen, int32_t base64Flag);

// The ID returned through outKeyID is what ReleaseRSAKeys and the two key getters take.
KESKAR_API int32_t GenerateRSAKeys(KESKAR_HANDLE handle, int32_t keyBits, char** outKeyID);
KESKAR_API int32_t ReleaseRSAKeys(KESKAR_HANDLE handle, const char* keyID);
KESKAR_API int32_t GetRSAPublicKey(KESKAR_HANDLE handle, const char* keyID, char** out, int32_t* outLen);
KESKAR_API int32_t GetRSAPrivateKey(KESKAR_HANDLE handle, const char* keyID, char** out, int32_t* outLen);
// Takes the key itself as PEM text instead of an ID, so no generated pair is needed.
KESKAR_API int32_t RSAPublic_EncryptData(KESKAR_HANDLE handle, const char* keyText, const char* data,
                                         int32_t dataLen, char** out, int32_t* outLen, int32_t base64Flag);
KESKAR_API int32_t RSAPrivate_DecryptData(KESKAR_HANDLE handle, const char* keyText, const char* data,
                                          int32_t dataLen, char** out, int32_t* outLen, int32_t base64Flag);

#ifdef __cplusplus
}
#endif
