/*
 * Lets callers work with Qt strings and secure strings, while the library's raw buffers, their
 * release and the wiping of temporary byte copies stay in here. The constructor creates the
 * binding and enters the object in G_CryptoEnvironment, through which the library's plain callback
 * finds its way back to OnDebug. The operations do not load the library themselves, so
 * LoadCryptoLibrary has to be called separately. Each operation clears its output text first, so
 * an early failure leaves no earlier result behind.
 */
#include "core/CryptoEnv.h"

#include "core/KdIPConG.h"
#include "platform/ProtectedMemory.h"

#include <limits>
#include <vector>

TCryptoEnvironment* G_CryptoEnvironment = nullptr;

namespace {

// Created on first use, so it is ready even for code that runs during static initialisation. The
// reference lets SetPasswordSalt replace the very value that PasswordSalt returns.
QString& PasswordSaltSetting() {
    static QString salt = QStringLiteral("5b3e9f20d7a1c46e8f0b2d9a3c7e51f6");
    return salt;
}

// Gives a retrieved secret back when the scope ends, also on an exception.
class TRetrieval {
public:
    // The secret must not be null; callers check that first. If Retrieve throws, the destructor
    // does not run, so Release is called only after a retrieval that came back.
    explicit TRetrieval(const ISecureStringPtr& secret) : FSecret(secret), FPlain(secret->Retrieve()) {}
    ~TRetrieval() { FSecret->Release(FPlain); }
    // A copy would release the same plain text a second time.
    TRetrieval(const TRetrieval&) = delete;
    TRetrieval& operator=(const TRetrieval&) = delete;
    QString Text() const { return FPlain ? FPlain->ToString() : QString(); }

private:
    // Held as a pointer of its own, so that Release reaches the secret that was retrieved even if
    // FServerPublicKey is replaced meanwhile.
    ISecureStringPtr FSecret;
    IPlainStringPtr FPlain;
};

} // namespace

TCryptoEnvironment::TCryptoEnvironment() {
    // Checked before anything is built. A refused instance never runs its destructor, so the
    // existing one stays registered.
    if (G_CryptoEnvironment != nullptr)
        throw EForbiddenConstruction(QStringLiteral("You cannot create another instance of %1.")
                                         .arg(QStringLiteral("TCryptoEnvironment")));
    FCryptoAPI = std::make_unique<TKeskarAPI>(&TCryptoEnvironment::LibraryDebugCallback);
    // Capturing this is sound because the environment cannot be copied and destroys the binding
    // before it goes away itself.
    FCryptoAPI->OnDebug = [this](int32_t, const QString& text) { RelayDebug(text); };
    QString empty;
    // An empty secure string instead of null, so there is an object to retrieve from before the
    // server's key is set.
    FServerPublicKey = CreateSecureString(empty);
    // Set last: if an earlier step throws, the pointer stays null and a later construction is
    // still possible.
    G_CryptoEnvironment = this;
}

TCryptoEnvironment::~TCryptoEnvironment() {
    try {
        // The global pointer is still set here, so debug texts the library sends while unloading
        // are relayed. An exception must not leave the destructor.
        FCryptoAPI->UnLoadCryptoDLL();
    } catch (...) {
    }
    FCryptoAPI.reset();
    if (G_CryptoEnvironment == this) G_CryptoEnvironment = nullptr;
}

QString TCryptoEnvironment::PasswordSalt() {
    return PasswordSaltSetting();
}

void TCryptoEnvironment::SetPasswordSalt(const QString& salt) {
    PasswordSaltSetting() = salt;
}

void TCryptoEnvironment::LibraryDebugCallback(int32_t, const char16_t* text) {
    // Called from inside the library: nothing may escape.
    try {
        // The text is copied into a QString, so a handler may keep it after the callback has
        // returned.
        if (G_CryptoEnvironment && text) G_CryptoEnvironment->RelayDebug(QString::fromUtf16(text));
    } catch (...) {
    }
}

void TCryptoEnvironment::RelayDebug(const QString& text) {
    if (!OnDebug) return;
    try {
        // A handler's exception is dropped, so logging cannot change an operation's result or skip
        // the wiping and freeing that follow it.
        OnDebug(this, text);
    } catch (...) {
    }
}

int32_t TCryptoEnvironment::LoadCryptoLibrary() {
    if (FLibraryLoaded) return FInitializeResult;
    // Only a successful load is remembered: a failed one is tried again on the next call. A failed
    // Initialize is not repeated; its result is returned each time, and LibraryLoaded() is true
    // all the same.
    FLibraryLoaded = FCryptoAPI->LoadCryptoDLL(TKeskarAPI::LibraryFileName());
    if (!FLibraryLoaded) return CRYPTO_FAILURE;
    FInitializeResult = FCryptoAPI->Initialize(FCryptoAPI->GetWindowsFipsMode());
    return FInitializeResult;
}

int32_t TCryptoEnvironment::GenerateRandomBytes(int32_t count, QString& text) {
    text.clear();
    // Keeps count * 2 + 1 within int32_t: the largest count allowed is 1073741823, which gives
    // exactly 2147483647.
    if (count < 0 || count > (std::numeric_limits<int32_t>::max() - 1) / 2) {
        RelayDebug(QStringLiteral("CryptoAPI.generateRandomBytes() = ") +
                   GetCryptoResultName(CRYPTO_FAILURE));
        return CRYPTO_FAILURE;
    }
    // Two hex digits for each byte and one more for an ending zero: 16 bytes need 33 characters,
    // of which 32 go into the text.
    std::vector<char> buffer(static_cast<size_t>(count) * 2 + 1, 0);
    const int32_t result = FCryptoAPI->GenerateRandomBytes(buffer.data(), count, CRYPTO_HEX_OUT);
    RelayDebug(QStringLiteral("CryptoAPI.generateRandomBytes() = ") + GetCryptoResultName(result));
    if (result == CRYPTO_SUCCESS) text = QString::fromUtf8(buffer.data(), static_cast<qsizetype>(count) * 2);
    // Wiped whatever the result, since a failed call may have filled part of it.
    platform::SecureZeroMemory(buffer.data(), buffer.size());
    return result;
}

int32_t TCryptoEnvironment::ComputeSessionKey(const QString& serverRandom, const QString& clientRandom,
                                              const QString& premaster, QString& key) {
    key.clear();
    const QByteArray server = serverRandom.toUtf8();
    const QByteArray client = clientRandom.toUtf8();
    QByteArray secret = premaster.toUtf8();
    char* out = nullptr;
    int32_t outLength = 0;
    const int32_t result = FCryptoAPI->ComputeSessionKey(
        server.constData(), static_cast<int32_t>(server.size()), client.constData(),
        static_cast<int32_t>(client.size()), secret.constData(), static_cast<int32_t>(secret.size()), 32, out,
        outLength, CRYPTO_HEX_OUT);
    // Wiped before the result is looked at, so that the failure return leaves no copy either. The
    // caller's premaster is not touched.
    WipeBytes(secret);
    // Every failure becomes CRYPTO_FAILURE here, whereas PBKDF2Hash returns the library's own
    // code.
    if (result != CRYPTO_SUCCESS || !out) return CRYPTO_FAILURE;
    if (outLength > 0) key = QString::fromUtf8(out, outLength);
    // The block belongs to the library and goes back to it even when it is empty. A length of zero
    // or less leaves the key empty although the call reports success.
    FCryptoAPI->FreeBlock(out, outLength > 0 ? outLength : 0);
    return CRYPTO_SUCCESS;
}

bool TCryptoEnvironment::HashSecureString(const ISecureStringPtr& secret, QString& digest) {
    digest.clear();
    if (!secret) return false;
    QByteArray data;
    {
        // The inner scope gives the plain text back before hashing starts; only the byte copy,
        // wiped below, lives on.
        TRetrieval retrieval(secret);
        data = retrieval.Text().toUtf8();
    }
    char buffer[CRYPTO_SHA2_BUFFER_SIZE] = {};
    int32_t outLength = 0;
    const int32_t result = FCryptoAPI->GenerateSHA2ForData(
        data.constData(), static_cast<int32_t>(data.size()), CRYPTO_HASH_SHA256, buffer, outLength);
    WipeBytes(data);
    // The length must lie between 2 and CRYPTO_SHA2_BUFFER_SIZE - 1, so the digest is never read
    // past the buffer.
    if (result != CRYPTO_SUCCESS || outLength <= 1 || outLength >= CRYPTO_SHA2_BUFFER_SIZE) return false;
    digest = QString::fromLatin1(buffer, outLength);
    return true;
}

int32_t TCryptoEnvironment::PBKDF2Hash(const QString& password, const QString& salt, int32_t hashType,
                                       int32_t iterations, bool normalise, QString& hash) {
    hash.clear();
    QString text = normalise ? FCryptoAPI->NormalizeText(password, CRYPTO_NORMALIZATION_C) : password;
    const QByteArray saltBytes = salt.toUtf8();
    char* out = nullptr;
    int32_t outLength = 0;
    // The password's length counts UTF-16 units, the salt's counts UTF-8 bytes: a single "é" is 1
    // in the first and 2 in the second.
    const int32_t result = FCryptoAPI->PBKDF2_Hash(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()),
        saltBytes.constData(), static_cast<int32_t>(saltBytes.size()), iterations, hashType, out, outLength);
    // Only a normalised copy is ours to wipe; the caller's password is left to the caller.
    if (text.constData() != password.constData()) WipeString(text);
    RelayDebug(QStringLiteral("CryptoAPI.PBKDF2_Hash() = ") + GetCryptoResultName(result));
    if (result == CRYPTO_SUCCESS && out) {
        if (outLength > 0) hash = QString::fromLatin1(out, outLength);
        FCryptoAPI->FreeBlock(out, outLength > 0 ? outLength : 0);
    }
    return result;
}

int32_t TCryptoEnvironment::PasswordHash(const QString& password, bool normalise, QString& hash) {
    // The salt is read at each call, so a new one affects later hashes only.
    return PBKDF2Hash(password, PasswordSalt(), PasswordHashType, PasswordIterations, normalise, hash);
}

int32_t TCryptoEnvironment::AESEncrypt(const QString& plainText, const ISecureStringPtr& key,
                                       const QString& iv, QString& cipherText) {
    cipherText.clear();
    if (!key) return CRYPTO_FAILURE;
    // Lives until the library call has returned, so the key is released on success, failure and
    // exception alike.
    TRetrieval keyText(key);
    return FCryptoAPI->AESEncryptText(plainText, keyText.Text(), iv, cipherText);
}

int32_t TCryptoEnvironment::AESDecrypt(const QString& cipherText, const ISecureStringPtr& key,
                                       const QString& iv, QString& plainText) {
    plainText.clear();
    if (!key) return CRYPTO_FAILURE;
    TRetrieval keyText(key);
    return FCryptoAPI->AESDecryptText(cipherText, keyText.Text(), iv, plainText);
}

int32_t TCryptoEnvironment::AESDecryptWithSecureIV(const QString& cipherText, const ISecureStringPtr& key,
                                                   const ISecureStringPtr& iv, QString& plainText) {
    plainText.clear();
    // Both are checked before either is retrieved, because TRetrieval dereferences its secret.
    if (!key || !iv) return CRYPTO_FAILURE;
    // Declared key first so that the IV is released first.
    TRetrieval keyText(key);
    TRetrieval ivText(iv);
    return FCryptoAPI->AESDecryptText(cipherText, keyText.Text(), ivText.Text(), plainText);
}

bool TCryptoEnvironment::RSAEncryptWithServerKey(const QString& text, QString& cipherText) {
    cipherText.clear();
    if (!FServerPublicKey) return false;
    QByteArray key;
    {
        TRetrieval keyText(FServerPublicKey);
        key = keyText.Text().toLocal8Bit();
    }
    QByteArray data = text.toUtf8();
    char* out = nullptr;
    int32_t outLength = 0;
    // The key is passed without a length and so relies on the zero that ends a QByteArray; the
    // data carries its own length.
    const int32_t result =
        FCryptoAPI->RSAPublicEncrypt(key.constData(), data.constData(), static_cast<int32_t>(data.size()),
                                     out, outLength, CRYPTO_BASE64_OUT);
    WipeBytes(data);
    WipeBytes(key);
    if (result != CRYPTO_SUCCESS || !out) return false;
    // With a length of zero or less the result is still true and the cipher text stays empty.
    if (outLength > 0) cipherText = QString::fromUtf8(out, outLength);
    FCryptoAPI->FreeBlock(out, outLength > 0 ? outLength : 0);
    return true;
}
