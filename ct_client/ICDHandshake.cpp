/*
 * Keeps the secrets and the step of one connection's handshake, checks the server's public key
 * against a pinned fingerprint and encrypts and decrypts under the session key. A key text is
 * first reduced to the DER of its single key block; the hash is taken over those bytes, and the
 * text handed on is rebuilt from the same bytes, so the key checked is the key used. SessionKey
 * has to be set before Encrypt or Decrypt can succeed, and moving to idle or failed takes it away
 * again.
 */
#include "ct_client/ICDHandshake.h"

#include "core/CryptoEnv.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

// Brings a configured fingerprint to the form Sha256Hex produces: "AB:CD 01" becomes "abcd01".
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
    // The search starts behind the BEGIN line, so an END line standing before it is not taken as
    // the end of the block.
    const qsizetype to = from < 0 ? -1 : pem.indexOf(PemEnd, from + PemBegin.size());
    if (from < 0 || to < 0 || pem.count(QStringLiteral("-----BEGIN")) != 1) return false;
    QString body = pem.mid(from + PemBegin.size(), to - from - PemBegin.size());
    // Line breaks have to go first, because the strict decoding below refuses any character
    // outside the base64 alphabet.
    body.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto decoded =
        QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& bytes = decoded.decoded;
    // The outer DER SEQUENCE must cover the bytes exactly: anything else is not one public key.
    if (!decoded || bytes.size() < 2 || uint8_t(bytes[0]) != 0x30) return false;
    qsizetype length = uint8_t(bytes[1]);
    qsizetype header = 2;
    // Long form: the low seven bits give the number of length octets that follow. With 30 82 01 22
    // there are two, the length is 0x0122 = 290 and the header is 4 bytes, so exactly 294 bytes
    // must be present. A count of 0, the indefinite form, is refused.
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
    // Lines of 64 characters, the last one shorter: 294 bytes give 392 characters, which is six
    // full lines and one of 8.
    for (qsizetype at = 0; at < base64.size(); at += 64)
        pem += QString::fromLatin1(base64.mid(at, 64)) + QLatin1Char('\n');
    return pem + PemEnd + QLatin1Char('\n');
}

} // namespace

TICDHandshake::~TICDHandshake() = default;

bool TICDHandshake::PublicKeyFingerprint(const QString& pem, QString& fingerprint) {
    fingerprint.clear();
    QByteArray der;
    if (!OnePublicKeyDer(pem, der)) return false;
    fingerprint = Sha256Hex(der);
    return true;
}

// On a refusal the caller's text is left as it was; it is replaced only after the fingerprint has
// matched.
bool TICDHandshake::AcceptServerKey(QString& publicKeyPem) const {
    if (ServerKeyFingerprint.isEmpty()) return true;
    QByteArray der;
    if (!OnePublicKeyDer(publicKeyPem, der) || Sha256Hex(der) != NormalisedFingerprint(ServerKeyFingerprint))
        return false;
    publicKeyPem = PemOf(der);
    return true;
}

void TICDHandshake::WipeSecrets() {
    for (ISecureStringPtr* secret : {&ClientRandom, &ServerRandom, &Premaster, &SessionKey}) {
        if (!*secret) continue;
        // A throw from one Assign is swallowed, so that the pointer is still dropped and the
        // remaining secrets get their turn.
        try {
            QString none;
            (*secret)->Assign(none);
        } catch (...) {
        }
        secret->reset();
    }
}

// The order of steps is not checked here; the caller has to compare Step() before it moves on.
// Done keeps the secrets, since later encryption needs the session key.
void TICDHandshake::SetStep(THandshakeStep step) {
    FStep = step;
    if (step == hsIdle || step == hsFailed) WipeSecrets();
}

// The outputs count only when the result is true: a failed encryption can leave the IV already
// filled. The 16 bytes are the AES block size, which CBC needs for its IV.
bool TICDHandshake::Encrypt(TCryptoEnvironment* crypto, const QString& plainText, QString& iv,
                            QString& cipherText) const {
    iv.clear();
    cipherText.clear();
    try {
        if (!crypto || !SessionKey || crypto->GenerateRandomBytes(16, iv) <= 0) return false;
        return crypto->AESEncrypt(plainText, SessionKey, iv, cipherText) > 0 && !cipherText.isEmpty();
    } catch (...) {
        return false;
    }
}

bool TICDHandshake::Decrypt(TCryptoEnvironment* crypto, const QString& cipherText, const ISecureStringPtr& iv,
                            QString& plainText) const {
    plainText.clear();
    try {
        return crypto && SessionKey &&
               crypto->AESDecryptWithSecureIV(cipherText, SessionKey, iv, plainText) > 0;
    } catch (...) {
        return false;
    }
}
