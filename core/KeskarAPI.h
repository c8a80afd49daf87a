#pragma once
// Run-time binding of the crypto library: loads it from the program's folder, binds its exports by name,
// owns one environment handle and wraps every export so that no failure escapes as an exception.

#include "core/KeskarDef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLibrary;

// Receives every debug line of the binding: level 1 for ordinary lines and errors, 2 for exception lines.
using TKeskarDebugEvent = std::function<void(int32_t level, const QString& text)>;

class TKeskarAPI {
public:
    // libraryCallback is registered with the library for its own debug texts; may be null.
    explicit TKeskarAPI(TCryptoDebugProc libraryCallback);
    // Frees nothing of the library: owners call UnLoadCryptoDLL first.
    ~TKeskarAPI();
    TKeskarAPI(const TKeskarAPI&) = delete;
    TKeskarAPI& operator=(const TKeskarAPI&) = delete;

    // The library's file name setting, default "libKeskar32.so". A relative name is taken from the
    // program's folder, never from the library search order; an absolute path is used as it is.
    static QString LibraryFileName();
    static void SetLibraryFileName(const QString& fileName);
    static QString LibraryPath(const QString& fileName);

    // Where the FIPS policy is read; default "/proc/sys/crypto/fips_enabled".
    static QString FipsPolicyFileName();
    static void SetFipsPolicyFileName(const QString& fileName);

    bool LoadCryptoDLL(const QString& fileName);
    void UnLoadCryptoDLL();
    bool IsLoaded() const;
    // 0 when the policy is off or cannot be read, else the policy's value.
    int32_t GetWindowsFipsMode();

    TCryptoHandle CryptoHandle() const { return FCryptoHandle; }

    // Wrappers: the export's arguments after the handle, the export's result; 0 when not loaded.
    bool NewCryptoHandle();
    bool DeleteCryptoHandle();
    int32_t Initialize(int32_t fipsMode);
    int32_t FreeBlock(void* buffer, int32_t size);
    // buffer must hold CRYPTO_SHA2_BUFFER_SIZE bytes.
    int32_t GenerateSHA2ForData(const void* data, int32_t length, int32_t hashType, char* buffer, int32_t& outLength);
    int32_t RSAPublicEncrypt(const char* key, const void* data, int32_t length, char*& out, int32_t& outLength,
                             int32_t base64Flag);
    int32_t PBKDF2_Hash(const char16_t* password, int32_t passwordLength, const void* salt, int32_t saltLength,
                        int32_t iterations, int32_t hashType, char*& out, int32_t& outLength);
    // buffer must hold 2 * count + 1 bytes with the hex flag, count bytes without.
    int32_t GenerateRandomBytes(char* buffer, int32_t count, int32_t hexFlag);
    int32_t ComputeSessionKey(const char* serverRandom, int32_t serverRandomLength, const char* clientRandom,
                              int32_t clientRandomLength, const char* premaster, int32_t premasterLength,
                              int32_t keySize, char*& out, int32_t& outLength, int32_t hexFlag);
    int32_t NormalizeData(const char16_t* text, int32_t form, char16_t*& out, int32_t& outLength);
    int32_t AES_EncryptData(const void* data, int32_t length, const char* key, int32_t keyLength, const char* iv,
                            int32_t ivLength, int32_t aesType, char*& out, int32_t& outLength, int32_t base64Flag);
    int32_t AES_DecryptData(const void* data, int32_t length, const char* key, int32_t keyLength, const char* iv,
                            int32_t ivLength, int32_t aesType, char*& out, int32_t& outLength, int32_t base64Flag);

    // Text wrappers.
    QString NormalizeText(const QString& text, int32_t form);
    // Result: FreeBlock's after a success, else the export's.
    int32_t AESEncryptText(const QString& plainText, const QString& key, const QString& iv, QString& cipherText);
    int32_t AESDecryptText(const QString& cipherText, const QString& key, const QString& iv, QString& plainText);

    // Assigned by the owner; an unassigned event is skipped.
    TKeskarDebugEvent OnDebug;

private:
    template <typename TFn>
    bool LoadProcedureAddress(TFn& field, const char* name);
    void Debug(int32_t level, const QString& text);
    template <typename TFn, typename... TArgs>
    int32_t CallExport(const char* logName, int32_t exceptionLevel, TFn fn, TArgs... args);

    std::unique_ptr<QLibrary> FLibrary;
    TCryptoHandle FCryptoHandle = nullptr;
    TCryptoDebugProc FLibraryCallback = nullptr;

    TNewCryptoEnvironmentHandle FNewCryptoEnvironmentHandle = nullptr;
    TDeleteCryptoEnvironmentHandle FDeleteCryptoEnvironmentHandle = nullptr;
    TInitialize FInitialize = nullptr;
    TUnInitialize FUnInitialize = nullptr;
    TGenerateRSAKeys FGenerateRSAKeys = nullptr;
    TReleaseRSAKeys FReleaseRSAKeys = nullptr;
    TFreeBlock FFreeBlock = nullptr;
    TGetRSAPublicKey FGetRSAPublicKey = nullptr;
    TGetRSAPrivateKey FGetRSAPrivateKey = nullptr;
    TGenerateSHA2ForFile FGenerateSHA2ForFile = nullptr;
    TGenerateSHA2ForData FGenerateSHA2ForData = nullptr;
    TRSAPublic_EncryptData FRSAPublic_EncryptData = nullptr;
    TRSAPrivate_DecryptData FRSAPrivate_DecryptData = nullptr;
    TPassword_Hash_PBKDF2 FPassword_Hash_PBKDF2 = nullptr;
    TGenerateRandomBytes FGenerateRandomBytes = nullptr;
    TComputeSessionKey FComputeSessionKey = nullptr;
    TNormalizeData FNormalizeData = nullptr;
    TAES_EncryptData FAES_EncryptData = nullptr;
    TAES_DecryptData FAES_DecryptData = nullptr;
    TComputeKEK FComputeKEK = nullptr;
    TWriteKeyToFileAsEncrypted FWriteKeyToFileAsEncrypted = nullptr;
    TReadKeyFromFileAsDecrypted FReadKeyFromFileAsDecrypted = nullptr;
    TSetDebugCBProc FSetDebugCBProc = nullptr;
};
