#pragma once
// The console's one facade over the crypto library for the CT server client: random values, the session
// key, digests of secrets, AES texts with keys held as secure strings, RSA with the server's key and the
// password hash.

#include "core/Exception.h"
#include "core/KeskarAPI.h"
#include "core/SecureString.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Construction of a second instance of a class that allows only one.
class EForbiddenConstruction : public Exception {
public:
    using Exception::Exception;
};

class TCryptoEnvironment;
using TCryptoEnvironmentDebugEvent = std::function<void(TCryptoEnvironment* sender, const QString& text)>;

class TCryptoEnvironment {
public:
    // Raises EForbiddenConstruction while another instance exists.
    TCryptoEnvironment();
    // Unloads the library and clears G_CryptoEnvironment.
    ~TCryptoEnvironment();
    TCryptoEnvironment(const TCryptoEnvironment&) = delete;
    TCryptoEnvironment& operator=(const TCryptoEnvironment&) = delete;

    // The PBKDF2 salt of the password hash; the CT server uses the same value.
    static QString PasswordSalt();
    static void SetPasswordSalt(const QString& salt);
    static constexpr int32_t PasswordHashType = CRYPTO_HASH_SHA512;
    static constexpr int32_t PasswordIterations = 5000;

    bool LibraryLoaded() const { return FLibraryLoaded; }
    // Loads and initialises the library once; later calls repeat the first result.
    int32_t LoadCryptoLibrary();

    int32_t GenerateRandomBytes(int32_t count, QString& text);
    int32_t ComputeSessionKey(const QString& serverRandom, const QString& clientRandom, const QString& premaster,
                              QString& key);
    bool HashSecureString(const ISecureStringPtr& secret, QString& digest);
    int32_t PBKDF2Hash(const QString& password, const QString& salt, int32_t hashType, int32_t iterations,
                       bool normalise, QString& hash);
    int32_t PasswordHash(const QString& password, bool normalise, QString& hash);
    int32_t AESEncrypt(const QString& plainText, const ISecureStringPtr& key, const QString& iv, QString& cipherText);
    int32_t AESDecrypt(const QString& cipherText, const ISecureStringPtr& key, const QString& iv, QString& plainText);
    int32_t AESDecryptWithSecureIV(const QString& cipherText, const ISecureStringPtr& key, const ISecureStringPtr& iv,
                                   QString& plainText);
    bool RSAEncryptWithServerKey(const QString& text, QString& cipherText);

    ISecureStringPtr ServerPublicKey() const { return FServerPublicKey; }
    void SetServerPublicKey(const ISecureStringPtr& key) { FServerPublicKey = key; }

    TKeskarAPI& CryptoAPI() { return *FCryptoAPI; }

    // Receives the environment's texts, the binding's lines and the library's own debug texts.
    TCryptoEnvironmentDebugEvent OnDebug;

private:
    static void LibraryDebugCallback(int32_t level, const char16_t* text);
    void RelayDebug(const QString& text);

    bool FLibraryLoaded = false;
    int32_t FInitializeResult = CRYPTO_FAILURE;
    std::unique_ptr<TKeskarAPI> FCryptoAPI;
    ISecureStringPtr FServerPublicKey;
};

// The one environment of the process; null while there is none.
extern TCryptoEnvironment* G_CryptoEnvironment;
