#pragma once
// The simulated server's cryptography, on libcrypto directly and never through the console's crypto
// library, so that each side checks the other: its RSA key, the session key derivation, AES-256-CBC of the
// finish words and pass-phrases, SHA-256 and the PBKDF2 password hash.

#include <QByteArray>
#include <QString>

#include <memory>

namespace ctsim {

// An input as the crypto library takes it: the bytes its hexadecimal text stands for (an even number of
// hex digits, at most 128), else its own bytes (at most 64); false when neither fits.
bool DecodeHexOrRaw(const QByteArray& text, QByteArray& bytes);

class TCtSimCrypto {
public:
    TCtSimCrypto();
    ~TCtSimCrypto();
    TCtSimCrypto(const TCtSimCrypto&) = delete;
    TCtSimCrypto& operator=(const TCtSimCrypto&) = delete;

    // A new RSA-2048 key, or the private key of a PEM text; false when it cannot be made or read.
    bool GenerateKey();
    bool LoadPrivateKey(const QByteArray& pem);
    // The public key as PEM (SubjectPublicKeyInfo) and as its DER.
    QString PublicKeyPem() const;
    QByteArray PublicKeyDer() const;

    // RSA-OAEP (SHA-1, MGF1 SHA-1) decryption of Base64 text; false on any failure.
    bool DecryptOaep(const QString& base64, QByteArray& plain) const;

    // n random bytes as 2n lower-case hexadecimal characters.
    static QString RandomHex(int n);
    // The session key from the three handshake texts: PBKDF2-HMAC-SHA512 of the premaster over the server
    // random followed by the client random, 10000 rounds, the first 32 bytes as 64 hexadecimal characters.
    static bool SessionKey(const QString& serverRandom, const QString& clientRandom, const QString& premaster,
                           QString& key);
    // AES-256-CBC with PKCS#7 padding; key and IV as the crypto library decodes them; text as UTF-8;
    // cipher text as Base64.
    static bool AesEncrypt(const QString& plain, const QString& key, const QString& iv, QString& base64);
    static bool AesDecrypt(const QString& base64, const QString& key, const QString& iv, QString& plain);
    // Lower-case hexadecimal SHA-256.
    static QString Sha256Hex(const QByteArray& data);
    // The console's password hash: PBKDF2-HMAC-SHA512 of the low byte of each UTF-16 unit of the NFC form,
    // the salt text's UTF-8 bytes, 5000 rounds, 64 bytes as hexadecimal text.
    static QString PasswordHash(const QString& password, const QString& salt);

private:
    struct TKey;
    std::unique_ptr<TKey> FKey;
};

} // namespace ctsim
