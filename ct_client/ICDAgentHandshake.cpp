// The secure handshake: ClientHello, the server's random and RSA key, the premaster under that key, the
// session key both sides derive, and the finish words each side proves it with.

#include "ct_client/HandshakeRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/PlainCopy.h"
#include "ct_client/ReplyRecords.h"

#include "core/CryptoEnv.h"
#include "core/KdIPConG.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

QString NormalisedFingerprint(const QString& text) {
    QString hex = text.toLower();
    hex.remove(QRegularExpression(QStringLiteral("[\\s:]")));
    return hex;
}

} // namespace

namespace {

const QString PemBegin = QStringLiteral("-----BEGIN PUBLIC KEY-----");
const QString PemEnd = QStringLiteral("-----END PUBLIC KEY-----");

// The DER of the one public key block in the text. Text holding any other PEM block is refused: the crypto
// library reads the first block of any label, which could then be another key than the one checked.
bool OnePublicKeyDer(const QString& pem, QByteArray& der) {
    der.clear();
    const qsizetype from = pem.indexOf(PemBegin);
    const qsizetype to = from < 0 ? -1 : pem.indexOf(PemEnd, from + PemBegin.size());
    if (from < 0 || to < 0 || pem.count(QStringLiteral("-----BEGIN")) != 1) return false;
    QString body = pem.mid(from + PemBegin.size(), to - from - PemBegin.size());
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto decoded =
        QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& bytes = decoded.decoded;
    // The outer DER SEQUENCE must cover the bytes exactly: anything else is not one public key.
    if (!decoded || bytes.size() < 2 || uint8_t(bytes[0]) != 0x30) return false;
    qsizetype length = uint8_t(bytes[1]);
    qsizetype header = 2;
    if (length & 0x80) {
        const int octets = int(length & 0x7F);
        if (octets < 1 || octets > 4 || bytes.size() < 2 + octets) return false;
        length = 0;
        for (int i = 0; i < octets; ++i)
            length = (length << 8) | uint8_t(bytes[2 + i]);
        header += octets;
    }
    if (header + length != bytes.size()) return false;
    der = bytes;
    return true;
}

QString Sha256Hex(const QByteArray& der) {
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

// The checked key alone, so that nothing else in the server's text can reach the crypto library.
QString PemOf(const QByteArray& der) {
    const QByteArray base64 = der.toBase64();
    QString pem = PemBegin + QLatin1Char('\n');
    for (qsizetype at = 0; at < base64.size(); at += 64)
        pem += QString::fromLatin1(base64.mid(at, 64)) + QLatin1Char('\n');
    return pem + PemEnd + QLatin1Char('\n');
}

} // namespace

bool TICDAgent::PublicKeyFingerprint(const QString& pem, QString& fingerprint) {
    fingerprint.clear();
    QByteArray der;
    if (!OnePublicKeyDer(pem, der)) return false;
    fingerprint = Sha256Hex(der);
    return true;
}

void TICDAgent::WipeHandshakeSecrets() {
    for (ISecureStringPtr* secret : {&FClientRandom, &FServerRandom, &FPremaster, &FSessionKey}) {
        if (!*secret) continue;
        try {
            QString none;
            (*secret)->Assign(none);
        } catch (...) {
        }
        secret->reset();
    }
}

void TICDAgent::SetHandshakeStep(THandshakeStep step) {
    FHandshakeStep = step;
    if (step == hsIdle || step == hsFailed) WipeHandshakeSecrets();
}

bool TICDAgent::HandshakeInTurn(THandshakeStep expected, uint32_t invokeId, const char* record) {
    if (FHandshakeStep == expected) return true;
    Debug(QStringLiteral("HS - ") + QLatin1String(record) +
          QStringLiteral(" out of turn, Hand Shake Failure"));
    // Once failed, the outcome has been told; a late record of the same connection changes nothing.
    if (FHandshakeStep != hsFailed) HandshakeFailed(invokeId, ICDEC_HANDSHAKE_FAILURE);
    return false;
}

void TICDAgent::HandshakeFailed(uint32_t invokeId, int32_t reason) {
    SetHandshakeStep(hsFailed);
    FEventType = aeHandshake;
    FInvokeIdentifier = int32_t(invokeId);
    FReasonCode = reason;
    RaiseAgentEvent(aeHandshake);
}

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

int32_t TICDAgent::SendClientHello(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - ClientHello.Sendging Client Random"));
        TClientHelloRecord hello;
        int32_t result = ICDRC_FAILURE;
        QString random;
        if (FCrypto && FCrypto->GenerateRandomBytes(16, random) > 0) {
            hello.ClientRandom = random;
            StoreSecure(FClientRandom, random);
            result = SendRequest(691, hello, invokeId);
            if (result == ICDRC_SUCCESS) FHandshakeStep = hsHelloSent;
        }
        if (result != ICDRC_SUCCESS) {
            Debug(QStringLiteral("HS - ClientHello, Hand Shake Failure Local"));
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
        if (record.Header.Status != 1) return;
        if (!HandshakeInTurn(hsHelloSent, record.Header.InvokeId, "ServerHello")) return;
        TServerHelloRecord hello;
        ReadRecord(record, hello);
        FInvokeIdentifier = int32_t(hello.Header.InvokeId);
        if (!FServerKeyFingerprint.isEmpty()) {
            // A pinned key: any other key, or text that is no key, ends the handshake before the premaster
            // leaves the console.
            QByteArray der;
            if (!OnePublicKeyDer(hello.PublicKey, der) ||
                Sha256Hex(der) != NormalisedFingerprint(FServerKeyFingerprint)) {
                Debug(QStringLiteral("HS - ServerHello, server key does not match ServerKeyFingerprint"));
                HandshakeFailed(hello.Header.InvokeId, ICDEC_HANDSHAKE_FAILURE);
                return;
            }
            hello.PublicKey = PemOf(der);
        }
        StoreSecure(FServerRandom, hello.ServerRandom);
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

int32_t TICDAgent::SendKeyExchange(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - KeyExchange.Sending Pre Master Seccret"));
        TKeyExchangeRecord exchange;
        QString premaster;
        const bool drawn = FCrypto && FCrypto->GenerateRandomBytes(16, premaster) > 0;
        const bool encrypted =
            drawn && FCrypto->RSAEncryptWithServerKey(premaster, exchange.EncryptedPremaster);
        int32_t result = ICDRC_FAILURE;
        if (encrypted) result = SendRequest(693, exchange, invokeId);
        if (drawn) StoreSecure(FPremaster, premaster);
        if (result == ICDRC_SUCCESS) FHandshakeStep = hsKeySent;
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

void TICDAgent::IICDProcessKeyExchangeCompletedEvent(TRecordContext& record) {
    try {
        Debug(QStringLiteral("HS - KeyExchangeCompletedEvent, Key Exchange accepted by the server"));
        if (!HandshakeInTurn(hsKeySent, record.Header.InvokeId, "KeyExchangeCompletedEvent")) return;
        QString key;
        bool computed = false;
        {
            const TPlainCopy server(FServerRandom), client(FClientRandom), premaster(FPremaster);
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
        StoreSecure(FSessionKey, key);
        int32_t invokeId = 0;
        const int32_t result = SendClientFinish(invokeId);
        Debug(QStringLiteral("HS - SendClientFinish()=") + Hex8(result));
    } catch (...) {
    }
}

int32_t TICDAgent::SendClientFinish(int32_t& invokeId) {
    try {
        Debug(QStringLiteral("HS - ClientFinish.Sending encrypted message"));
        TClientFinishRecord finish;
        finish.Header.InvokeId = NextInvokeId();
        QString digest, iv, cipher;
        const bool ready = FCrypto && FSessionKey && FCrypto->HashSecureString(FSessionKey, digest) &&
                           FCrypto->GenerateRandomBytes(16, iv) > 0 &&
                           FCrypto->AESEncrypt(FClientFinishWord, FSessionKey, iv, cipher) > 0 &&
                           !cipher.isEmpty();
        int32_t result = ICDRC_FAILURE;
        if (ready) {
            finish.CipherText = cipher.left(512);
            finish.KeyDigest = digest.left(128);
            finish.IV = iv.left(32);
            result = SendNumberedRequest(695, finish, invokeId);
            if (result == ICDRC_SUCCESS) FHandshakeStep = hsFinishSent;
        }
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

void TICDAgent::ServerFinishEvent(TRecordContext& record) {
    try {
        Debug(QStringLiteral("HS - ServerFinishEvent, received from server"));
        if (!HandshakeInTurn(hsFinishSent, record.Header.InvokeId, "ServerFinishEvent")) return;
        TServerFinishRecord finish;
        ReadRecord(record, finish);
        QString word;
        // Only a word that decrypted counts: an empty result never matches, even an empty setting.
        const bool decrypted = FSessionKey &&
                               FCrypto->AESDecrypt(finish.CipherText, FSessionKey, finish.IV, word) > 0 &&
                               !word.isEmpty();
        const bool proven = decrypted && word.compare(FServerFinishWord, Qt::CaseInsensitive) == 0;
        SetHandshakeStep(proven ? hsDone : hsFailed);
        FEventType = aeHandshake;
        FReasonCode = proven ? ICDEC_HANDSHAKE_SUCCESS : ICDEC_HANDSHAKE_FAILURE;
        FInvokeIdentifier = int32_t(finish.Header.InvokeId);
        RaiseAgentEvent(aeHandshake);
        Debug(QStringLiteral("HS - ServerFinishEvent, HandShake finished"));
    } catch (...) {
    }
}

bool TICDAgent::EncryptWithSessionKey(const QString& plainText, QString& iv, QString& cipherText) {
    iv.clear();
    cipherText.clear();
    try {
        if (!FCrypto || !FSessionKey || FCrypto->GenerateRandomBytes(16, iv) <= 0) return false;
        return FCrypto->AESEncrypt(plainText, FSessionKey, iv, cipherText) > 0 && !cipherText.isEmpty();
    } catch (...) {
        return false;
    }
}

bool TICDAgent::DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv,
                                      QString& plainText) {
    plainText.clear();
    try {
        return FCrypto && FSessionKey &&
               FCrypto->AESDecryptWithSecureIV(cipherText, FSessionKey, iv, plainText) > 0;
    } catch (...) {
        return false;
    }
}
