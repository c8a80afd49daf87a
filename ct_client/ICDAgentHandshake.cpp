// The secure handshake: ClientHello, the server's random and RSA key, the premaster under that key, the
// session key both sides derive, and the finish words each side proves it with.

#include "ct_client/HandshakeRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ICDHandshake.h"
#include "ct_client/PlainCopy.h"
#include "ct_client/ReplyRecords.h"

#include "core/CryptoEnv.h"
#include "core/KdIPConG.h"

// Gate for the server's handshake records: a handler goes on only when this returns true, and
// returns at once otherwise. A ServerHello that arrives while the step is hsKeySent, for example,
// ends the handshake with a failure event.
bool TICDAgent::HandshakeInTurn(THandshakeStep expected, uint32_t invokeId, const char* record) {
    if (FSecure->Step() == expected) return true;
    Debug(QStringLiteral("HS - ") + QLatin1String(record) +
          QStringLiteral(" out of turn, Hand Shake Failure"));
    // Once failed, the outcome has been told; a late record of the same connection changes nothing.
    if (FSecure->Step() != hsFailed) HandshakeFailed(invokeId, ICDEC_HANDSHAKE_FAILURE);
    return false;
}

// Common end for a handshake that cannot go on. The step changes before the event is raised, so a
// listener that looks at the handshake from its handler already finds it failed.
void TICDAgent::HandshakeFailed(uint32_t invokeId, int32_t reason) {
    SetHandshakeStep(hsFailed);
    FEventType = aeHandshake;
    FInvokeIdentifier = int32_t(invokeId);
    FReasonCode = reason;
    RaiseAgentEvent(aeHandshake);
}

// Starting from hsIdle lets a handshake begin again after an earlier one reached hsFailed or
// hsDone. The rest is driven by replies: each handler checks its step and sends the next record.
void TICDAgent::InitiateHandShake() {
    try {
        Debug(QStringLiteral("HS - InitiateHandShake\",\"HandShake Started..."));
        SetHandshakeStep(hsIdle);
        int32_t invokeId = 0;
        const int32_t result = SendClientHello(invokeId);
        Debug(QStringLiteral("HS - SendClientHello()=") + Hex8(result));
    } catch (...) {
    }
}

// The step moves to hsHelloSent only once the send has succeeded, and ServerHelloEvent accepts a
// reply in no other step. A local failure is told both ways, by the result and by a handshake
// event.
int32_t TICDAgent::SendClientHello(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - ClientHello.Sendging Client Random"));
        TClientHelloRecord hello;
        int32_t result = ICDRC_FAILURE;
        QString random;
        if (FCrypto && FCrypto->GenerateRandomBytes(16, random) > 0) {
            hello.ClientRandom = random;
            // The same text that goes out in the record is kept, because the session key is later
            // computed from it together with the server's random and the premaster.
            StoreSecure(FSecure->ClientRandom, random);
            result = SendRequest(691, hello, invokeId);
            if (result == ICDRC_SUCCESS) FSecure->SetStep(hsHelloSent);
        }
        if (result != ICDRC_SUCCESS) {
            Debug(QStringLiteral("HS - ClientHello, Hand Shake Failure Local"));
            // The reason code separates a crypto library that is not loaded from other local
            // failures, such as a send that was refused with the library in place.
            const bool loaded = FCrypto && FCrypto->LibraryLoaded();
            HandshakeFailed(hello.Header.InvokeId,
                            loaded ? ICDEC_HANDSHAKE_FAILURE : ICDEC_CRYPTO_LOAD_FAILURE);
        }
        return result;
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

void TICDAgent::ServerHelloEvent(TRecordContext& record) {
    try {
        Debug(QStringLiteral("HS - Receive Hello from server"));
        // A reply with another status is dropped before the turn check, so it neither moves the
        // step nor raises an event.
        if (record.Header.Status != 1) return;
        if (!HandshakeInTurn(hsHelloSent, record.Header.InvokeId, "ServerHello")) return;
        TServerHelloRecord hello;
        ReadRecord(record, hello);
        FInvokeIdentifier = int32_t(hello.Header.InvokeId);
        // A pinned key: any other key, or text that is no key, ends the handshake before the premaster
        // leaves the console.
        if (!FSecure->AcceptServerKey(hello.PublicKey)) {
            Debug(QStringLiteral("HS - ServerHello, server key does not match ServerKeyFingerprint"));
            HandshakeFailed(hello.Header.InvokeId, ICDEC_HANDSHAKE_FAILURE);
            return;
        }
        // The server's random is stored only after its key was accepted; a refused hello leaves
        // nothing of itself for the key computation.
        StoreSecure(FSecure->ServerRandom, hello.ServerRandom);
        // An existing key holder is refilled and a new one is made only when there is none.
        // FCrypto needs no null test for the normal path, since SendClientHello sets hsHelloSent
        // only after drawing bytes from it.
        if (ISecureStringPtr key = FCrypto->ServerPublicKey())
            key->Assign(hello.PublicKey);
        else
            FCrypto->SetServerPublicKey(CreateSecureString(hello.PublicKey));
        int32_t invokeId = 0;
        const int32_t result = SendKeyExchange(invokeId);
        Debug(QStringLiteral("HS - SendKeyExchange()=") + Hex8(result));
    } catch (...) {
    }
}

// Draws 16 random bytes as the premaster, encrypts them under the key ServerHelloEvent has just
// installed and sends only the encrypted form. That key must therefore be set before this runs.
int32_t TICDAgent::SendKeyExchange(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - KeyExchange.Sending Pre Master Seccret"));
        TKeyExchangeRecord exchange;
        QString premaster;
        const bool drawn = FCrypto && FCrypto->GenerateRandomBytes(16, premaster) > 0;
        // The && keeps encryption from running on an empty premaster when the draw failed.
        const bool encrypted =
            drawn && FCrypto->RSAEncryptWithServerKey(premaster, exchange.EncryptedPremaster);
        int32_t result = ICDRC_FAILURE;
        if (encrypted) result = SendRequest(693, exchange, invokeId);
        // The plain premaster is kept on this side, since the record carries it only encrypted and
        // IICDProcessKeyExchangeCompletedEvent needs it to compute the session key.
        if (drawn) StoreSecure(FSecure->Premaster, premaster);
        if (result == ICDRC_SUCCESS) FSecure->SetStep(hsKeySent);
        if (!encrypted) {
            Debug(QStringLiteral("HS - KeyExchange.Hand Shake Failure Local"));
            const bool loaded = FCrypto && FCrypto->LibraryLoaded();
            HandshakeFailed(0, loaded ? ICDEC_HANDSHAKE_FAILURE : ICDEC_CRYPTO_LOAD_FAILURE);
        }
        return result;
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

// The server has taken the premaster, so the session key can now be computed from the three stored
// secrets. The key is stored first and the finish message sent after it, because SendClientFinish
// reads the stored key.
void TICDAgent::IICDProcessKeyExchangeCompletedEvent(TRecordContext& record) {
    try {
        Debug(QStringLiteral("HS - KeyExchangeCompletedEvent, Key Exchange accepted by the server"));
        if (!HandshakeInTurn(hsKeySent, record.Header.InvokeId, "KeyExchangeCompletedEvent")) return;
        QString key;
        bool computed = false;
        {
            // The inner block ends the life of the three plain copies before any failure event is
            // raised or the next record is sent. Keep later steps outside it.
            const TPlainCopy server(FSecure->ServerRandom), client(FSecure->ClientRandom),
                premaster(FSecure->Premaster);
            // All three copies must be held before the computation starts, and a positive result
            // with an empty key still counts as a failure.
            computed = server.Held() && client.Held() && premaster.Held() &&
                       FCrypto->ComputeSessionKey(server.Text(), client.Text(), premaster.Text(), key) > 0 &&
                       !key.isEmpty();
        }
        if (!computed) {
            for (int i = 0; i < 2; ++i)
                Debug(QStringLiteral(
                    "HS - IICDProcessKeyExchangeCompletedEvent, Session Key Computation Failed"));
            WipeString(key);
            HandshakeFailed(record.Header.InvokeId, ICDEC_HANDSHAKE_FAILURE);
            return;
        }
        Debug(QStringLiteral("HS - KeyExchangeCompletedEvent, Session Key Computed Successfully"));
        StoreSecure(FSecure->SessionKey, key);
        int32_t invokeId = 0;
        const int32_t result = SendClientFinish(invokeId);
        Debug(QStringLiteral("HS - SendClientFinish()=") + Hex8(result));
    } catch (...) {
    }
}

// Proves to the server that this side has the session key: the client's finish word goes out
// encrypted under it, with a digest of the key and the IV needed for decryption.
int32_t TICDAgent::SendClientFinish(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - ClientFinish.Sending encrypted message"));
        TClientFinishRecord finish;
        // The number is drawn here and the record sent with SendNumberedRequest, so a failure
        // event can name this request even when nothing was sent.
        finish.Header.InvokeId = NextInvokeId();
        QString digest, iv, cipher;
        // The order matters: the IV has to be drawn before AESEncrypt uses it, and the first step
        // that fails skips the rest.
        const bool ready =
            FCrypto && FSecure->SessionKey && FCrypto->HashSecureString(FSecure->SessionKey, digest) &&
            FCrypto->GenerateRandomBytes(16, iv) > 0 &&
            FCrypto->AESEncrypt(FSecure->ClientFinishWord, FSecure->SessionKey, iv, cipher) > 0 &&
            !cipher.isEmpty();
        int32_t result = ICDRC_FAILURE;
        if (ready) {
            // Each text is cut to a fixed limit, and shorter text goes whole: a cipher text of 600
            // characters would lose its last 88.
            finish.CipherText = cipher.left(512);
            finish.KeyDigest = digest.left(128);
            finish.IV = iv.left(32);
            result = SendNumberedRequest(695, finish, invokeId);
            if (result == ICDRC_SUCCESS) FSecure->SetStep(hsFinishSent);
        }
        // The digest derives from the session key, so it is wiped whether or not the send went
        // through.
        WipeString(digest);
        if (result != ICDRC_SUCCESS) {
            Debug(QStringLiteral("HS - ClientFinish.Hand Shake Failure Local"));
            const bool loaded = FCrypto && FCrypto->LibraryLoaded();
            HandshakeFailed(finish.Header.InvokeId,
                            loaded ? ICDEC_HANDSHAKE_FAILURE : ICDEC_CRYPTO_LOAD_FAILURE);
        }
        return result;
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

// Last step of the handshake. A finish record that is read in turn raises one event for either
// outcome; the reason code tells success from failure.
void TICDAgent::ServerFinishEvent(TRecordContext& record) {
    try {
        Debug(QStringLiteral("HS - ServerFinishEvent, received from server"));
        if (!HandshakeInTurn(hsFinishSent, record.Header.InvokeId, "ServerFinishEvent")) return;
        TServerFinishRecord finish;
        ReadRecord(record, finish);
        QString word;
        // Only a word that decrypted counts: an empty result never matches, even an empty setting.
        const bool decrypted =
            FSecure->SessionKey &&
            FCrypto->AESDecrypt(finish.CipherText, FSecure->SessionKey, finish.IV, word) > 0 &&
            !word.isEmpty();
        // Letter case does not count in the comparison, so "Done" matches a setting of "DONE".
        const bool proven = decrypted && word.compare(FSecure->ServerFinishWord, Qt::CaseInsensitive) == 0;
        // Set before the event is raised, so that a listener finds the final step in place.
        SetHandshakeStep(proven ? hsDone : hsFailed);
        FEventType = aeHandshake;
        FReasonCode = proven ? ICDEC_HANDSHAKE_SUCCESS : ICDEC_HANDSHAKE_FAILURE;
        FInvokeIdentifier = int32_t(finish.Header.InvokeId);
        RaiseAgentEvent(aeHandshake);
        Debug(QStringLiteral("HS - ServerFinishEvent, HandShake finished"));
    } catch (...) {
    }
}

// FCrypto stays owned by the agent; only a plain pointer is lent for the call, and it is null when
// there is no crypto object.
bool TICDAgent::EncryptWithSessionKey(const QString& plainText, QString& iv, QString& cipherText) {
    return FSecure->Encrypt(FCrypto.get(), plainText, iv, cipherText);
}

bool TICDAgent::DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv,
                                      QString& plainText) {
    return FSecure->Decrypt(FCrypto.get(), cipherText, iv, plainText);
}

bool TICDAgent::PublicKeyFingerprint(const QString& pem, QString& fingerprint) {
    return TICDHandshake::PublicKeyFingerprint(pem, fingerprint);
}

const QString& TICDAgent::ClientFinishWord() const {
    return FSecure->ClientFinishWord;
}

// The word is read when SendClientFinish encrypts it, so a later change has no effect on a
// handshake already past that point.
void TICDAgent::SetClientFinishWord(const QString& value) {
    FSecure->ClientFinishWord = value;
}

const QString& TICDAgent::ServerFinishWord() const {
    return FSecure->ServerFinishWord;
}

// Read when ServerFinishEvent compares the decrypted word; it has to be set by then.
void TICDAgent::SetServerFinishWord(const QString& value) {
    FSecure->ServerFinishWord = value;
}

const QString& TICDAgent::ServerKeyFingerprint() const {
    return FSecure->ServerKeyFingerprint;
}

// Set this before the handshake starts, since the server's key is judged as soon as its hello
// arrives.
void TICDAgent::SetServerKeyFingerprint(const QString& value) {
    FSecure->ServerKeyFingerprint = value;
}

// Moves the step without telling anyone; callers that end the handshake raise the event
// themselves.
void TICDAgent::SetHandshakeStep(THandshakeStep step) {
    FSecure->SetStep(step);
}
