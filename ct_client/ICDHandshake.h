#pragma once
// The secure handshake of the present connection: where it stands, the secrets it draws and derives, the
// finish words each side proves the session key with and the server key it accepts. The secrets belong to
// one connection: a new connection, its end and a failed handshake wipe them. The agent's record handlers
// drive it.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>

class TCryptoEnvironment;

// Each of the server's records is taken only in its turn.
enum THandshakeStep : uint8_t {
    hsIdle,       // nothing sent on this connection
    hsHelloSent,  // waits for the ServerHello
    hsKeySent,    // waits for the key exchange completed
    hsFinishSent, // waits for the ServerFinish
    hsDone,       // the server proved the session key
    hsFailed,     // nothing more of the handshake on this connection
};

class TICDHandshake {
public:
    TICDHandshake() = default;
    ~TICDHandshake();
    TICDHandshake(const TICDHandshake&) = delete;
    TICDHandshake& operator=(const TICDHandshake&) = delete;

    THandshakeStep Step() const { return FStep; }
    // Moves to the step; idle and failed wipe the secrets.
    void SetStep(THandshakeStep step);
    void WipeSecrets();

    // The server key as the ServerHello gave it: true when no key is pinned, or when the text is one public
    // key with the pinned fingerprint, which then replaces the text, so nothing else in it reaches the
    // crypto library.
    bool AcceptServerKey(QString& publicKeyPem) const;
    // The fingerprint of a PEM public key, lower-case hexadecimal; false when the text is no public key.
    static bool PublicKeyFingerprint(const QString& pem, QString& fingerprint);

    // AES-256-CBC under the session key; false without one. Encrypting draws a fresh IV first.
    bool Encrypt(TCryptoEnvironment* crypto, const QString& plainText, QString& iv,
                 QString& cipherText) const;
    bool Decrypt(TCryptoEnvironment* crypto, const QString& cipherText, const ISecureStringPtr& iv,
                 QString& plainText) const;

    // The secrets of this connection's handshake.
    ISecureStringPtr ClientRandom;
    ISecureStringPtr ServerRandom;
    ISecureStringPtr Premaster;
    ISecureStringPtr SessionKey;
    // The words each side encrypts to prove it holds the session key.
    QString ClientFinishWord = QStringLiteral("CLIENTFINISH");
    QString ServerFinishWord = QStringLiteral("SERVERFINISH");
    // SHA-256 of the accepted server key's SubjectPublicKeyInfo as hexadecimal text (case, blanks and
    // colons ignored); empty accepts any key.
    QString ServerKeyFingerprint;

private:
    THandshakeStep FStep = hsIdle;
};
