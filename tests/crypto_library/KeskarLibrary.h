#pragma once
// The crypto library as the console sees it: loaded with dlopen from the build's bin folder, every export
// bound by name. Also helpers to run the openssl command line for independent results.

#include "crypto_library/KeskarDef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#define KESKAR_EXPORT_LIST(X)                                                                                \
    X(NewCryptoEnvironmentHandle)                                                                            \
    X(DeleteCryptoEnvironmentHandle)                                                                         \
    X(SetDebugCBProc)                                                                                        \
    X(Initialize)                                                                                            \
    X(UnInitialize)                                                                                          \
    X(FreeBlock)                                                                                             \
    X(GenerateRandomBytes)                                                                                   \
    X(NormalizeData)                                                                                         \
    X(GenerateSHA2ForData)                                                                                   \
    X(GenerateSHA2ForFile)                                                                                   \
    X(Password_Hash_PBKDF2)                                                                                  \
    X(ComputeSessionKey)                                                                                     \
    X(ComputeKEK)                                                                                            \
    X(AES_EncryptData)                                                                                       \
    X(AES_DecryptData)                                                                                       \
    X(WriteKeyToFileAsEncrypted)                                                                             \
    X(ReadKeyFromFileAsDecrypted)                                                                            \
    X(GenerateRSAKeys)                                                                                       \
    X(ReleaseRSAKeys)                                                                                        \
    X(GetRSAPublicKey)                                                                                       \
    X(GetRSAPrivateKey)                                                                                      \
    X(RSAPublic_EncryptData)                                                                                 \
    X(RSAPrivate_DecryptData)

struct KeskarLibrary {
#define KESKAR_FIELD(name) decltype(&::name) name = nullptr;
    KESKAR_EXPORT_LIST(KESKAR_FIELD)
#undef KESKAR_FIELD
    void* Module = nullptr;
    QString Error;

    // The one loaded instance of the test process (loaded on first use, never unloaded).
    static KeskarLibrary& Get();
    bool Loaded() const {
        return Module != nullptr && Error.isEmpty();
    }
};

// Fixture: a fresh environment handle, initialised without FIPS, deleted afterwards.
class KeskarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    KeskarLibrary& K = KeskarLibrary::Get();
    KESKAR_HANDLE H = nullptr;

    // Copies a returned buffer and gives it back to the library.
    QByteArray Take(char* buffer, int32_t length);
};

// Runs the openssl command line; fails the current test when it does not exit with 0.
QByteArray RunOpenssl(const QStringList& args, const QByteArray& input = {});
// "AB:CD:..." (openssl kdf) or plain hex -> lowercase hex without separators.
QByteArray NormalHex(const QByteArray& text);
