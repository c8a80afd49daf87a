/*
 * Does its cryptography with libcrypto directly, taking and giving Qt strings and byte arrays. One
 * RSA key is the only state, held in FKey: GenerateKey or LoadPrivateKey must succeed before
 * PublicKeyPem, PublicKeyDer or DecryptOaep can give a result. The remaining members are static.
 * The inputs of SessionKey, AesEncrypt and AesDecrypt pass through DecodeHexOrRaw, so a key may
 * come as hexadecimal text or as raw characters, and the output of SessionKey can be handed on as
 * an AES key. Failures are reported as false or an empty value, not by exceptions.
 */
#include "tools/ctsim/CtSimCrypto.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <vector>

namespace ctsim {

namespace {

// This and the next three deleters let a unique_ptr own a libcrypto object, so that the early
// returns below free it without a cleanup branch.
struct TPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct TCipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Key and IV of AES-256-CBC: 32 and 16 bytes, a shorter input zero-padded as the crypto library does.
bool CipherInputs(const QString& key, const QString& iv, QByteArray& keyBytes, QByteArray& ivBytes) {
    // Both inputs follow one rule: 64 hex digits become the 32 key bytes, and 32 hex digits become
    // 16 bytes, which the next line pads with zeros to 32.
    if (!DecodeHexOrRaw(key.toUtf8(), keyBytes) || !DecodeHexOrRaw(iv.toUtf8(), ivBytes)) return false;
    // EVP reads 32 key bytes and 16 IV bytes from the bare pointers, whatever the arrays' lengths,
    // so shorter arrays must be padded or it would read past their end. Longer input keeps its
    // length, and the bytes beyond are not used.
    keyBytes.resize(qMax<qsizetype>(keyBytes.size(), 32), '\0');
    ivBytes.resize(qMax<qsizetype>(ivBytes.size(), 16), '\0');
    return true;
}

// OPENSSL_cleanse is used because a plain memset before the buffer is dropped may be optimised
// away. data() detaches a shared array, so pass the array that alone holds the secret.
void Wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

bool DecodeHexOrRaw(const QByteArray& text, QByteArray& bytes) {
    bytes.clear();
    // "abcd" is taken as the two bytes AB CD; "abc" has an odd length and "wxyz" has other
    // characters, so both stay as text. Raw text that happens to be an even run of hex digits is
    // therefore decoded too.
    bool hex = !text.isEmpty() && text.size() % 2 == 0 && text.size() <= 128;
    for (char c : text)
        hex = hex && IsHexDigit(c);
    if (hex) {
        bytes = QByteArray::fromHex(text);
        return true;
    }
    // Hex text of 128 digits also gives 64 bytes, so neither form yields more than 64. Empty text
    // is not hex and succeeds with no bytes.
    if (text.size() > 64) return false;
    bytes = text;
    return true;
}

// Wrapping the key in a type defined here keeps the OpenSSL headers out of the class's header.
struct TCtSimCrypto::TKey {
    std::unique_ptr<EVP_PKEY, TPkeyFree> Key;
};

TCtSimCrypto::TCtSimCrypto() : FKey(std::make_unique<TKey>()) {}

// Defaulted here, where TKey is complete; the unique_ptr could not delete it from the header.
TCtSimCrypto::~TCtSimCrypto() = default;

bool TCtSimCrypto::GenerateKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) return false;
    // reset frees an earlier key. When generation fails, the earlier key stays in use.
    FKey->Key.reset(key);
    return true;
}

bool TCtSimCrypto::LoadPrivateKey(const QByteArray& pem) {
    // The BIO reads straight from the memory of pem and copies nothing, so pem has to stay
    // unchanged until the key is parsed.
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio) return false;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    // Other key types are refused, since DecryptOaep sets RSA padding. EVP_PKEY_free accepts null,
    // so one branch serves both a failed parse and a wrong type.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return false;
    }
    FKey->Key.reset(key);
    return true;
}

QString TCtSimCrypto::PublicKeyPem() const {
    if (!FKey->Key) return {};
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), FKey->Key.get()) != 1) return {};
    char* data = nullptr;
    // data points into the BIO's own buffer; the string must be built before bio goes out of
    // scope.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromLatin1(data, qsizetype(size));
}

QByteArray TCtSimCrypto::PublicKeyDer() const {
    if (!FKey->Key) return {};
    // A null pointer makes i2d_PUBKEY allocate the buffer itself, which then has to be released
    // with OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(FKey->Key.get(), &der);
    if (size <= 0) return {};
    QByteArray bytes(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return bytes;
}

bool TCtSimCrypto::DecryptOaep(const QString& base64, QByteArray& plain) const {
    plain.clear();
    if (!FKey->Key) return false;
    // Strict decoding: a character outside the Base64 alphabet fails the call instead of being
    // skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return false;
    std::unique_ptr<EVP_PKEY_CTX, TCtxFree> ctx(EVP_PKEY_CTX_new(FKey->Key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    size_t size = 0;
    // The first call only asks for a buffer size, an upper bound (256 bytes for a 2048-bit key).
    // The second call writes the text and sets size to its real length, which the last resize cuts
    // plain down to.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, size_t(decoded.decoded.size())) <= 0) return false;
    plain.resize(qsizetype(size));
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &size, in,
                         size_t(decoded.decoded.size())) <= 0) {
        Wipe(plain);
        return false;
    }
    plain.resize(qsizetype(size));
    return true;
}

// If the random generator fails, the result is empty, so a caller can tell it from 2n digits.
QString TCtSimCrypto::RandomHex(int n) {
    QByteArray bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1) return {};
    return QString::fromLatin1(bytes.toHex());
}

bool TCtSimCrypto::SessionKey(const QString& serverRandom, const QString& clientRandom,
                              const QString& premaster, QString& key) {
    key.clear();
    QByteArray server, client, secret;
    if (serverRandom.isEmpty() || clientRandom.isEmpty() || premaster.isEmpty()) return false;
    if (!DecodeHexOrRaw(serverRandom.toUtf8(), server) || !DecodeHexOrRaw(clientRandom.toUtf8(), client) ||
        !DecodeHexOrRaw(premaster.toUtf8(), secret))
        return false;
    // The order is part of the derivation: client before server would give another key.
    const QByteArray salt = server + client;
    unsigned char derived[64];
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     int(salt.size()), 10000, EVP_sha512(), sizeof derived, derived);
    Wipe(secret);
    if (ok != 1) return false;
    // 64 bytes are derived and the first 32 kept; as 64 hex digits they pass through CipherInputs
    // and come out as the same 32 bytes.
    key = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(derived), 32).toHex());
    OPENSSL_cleanse(derived, sizeof derived);
    return true;
}

bool TCtSimCrypto::AesEncrypt(const QString& plain, const QString& key, const QString& iv, QString& base64) {
    base64.clear();
    QByteArray keyBytes, ivBytes;
    if (!CipherInputs(key, iv, keyBytes, ivBytes)) return false;
    QByteArray data = plain.toUtf8();
    std::unique_ptr<EVP_CIPHER_CTX, TCipherFree> ctx(EVP_CIPHER_CTX_new());
    // PKCS#7 adds 1 to 16 bytes, so 32 spare bytes are enough. 20 bytes of text give n1 = 16 from
    // the update and n2 = 16 from the final step, 32 in all.
    std::vector<unsigned char> out(size_t(data.size()) + 32);
    int n1 = 0, n2 = 0;
    const bool ok =
        ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(keyBytes.constData()),
                           reinterpret_cast<const unsigned char*>(ivBytes.constData())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data(), &n1,
                          reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2) == 1;
    Wipe(data);
    Wipe(keyBytes);
    if (!ok) return false;
    base64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), n1 + n2).toBase64());
    return true;
}

bool TCtSimCrypto::AesDecrypt(const QString& base64, const QString& key, const QString& iv, QString& plain) {
    plain.clear();
    QByteArray keyBytes, ivBytes;
    if (!CipherInputs(key, iv, keyBytes, ivBytes)) return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return false;
    const QByteArray& data = decoded.decoded;
    std::unique_ptr<EVP_CIPHER_CTX, TCipherFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(data.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The steps stop at the first failure. A wrong key mostly shows in EVP_DecryptFinal_ex, where
    // the padding does not fit.
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(keyBytes.constData()),
                           reinterpret_cast<const unsigned char*>(ivBytes.constData())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(data.constData()),
                          int(data.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), o + n1, &n2) == 1;
    Wipe(keyBytes);
    // Set only after the final step succeeded, so text from a failed decryption does not reach the
    // caller.
    if (ok) plain = QString::fromUtf8(out.constData(), n1 + n2);
    Wipe(out);
    return ok;
}

QString TCtSimCrypto::Sha256Hex(const QByteArray& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
}

QString TCtSimCrypto::PasswordHash(const QString& password, const QString& salt) {
    const QString normalised = password.normalized(QString::NormalizationForm_C);
    QByteArray bytes;
    // Composition comes first and changes the bytes: "e" with a combining acute accent becomes
    // U+00E9 and gives one byte, E9. Units above 255 lose their high byte: U+20AC gives AC.
    for (QChar c : normalised) {
        // The password ends at the first NUL character; what follows does not count.
        if (c.unicode() == 0) break;
        bytes.append(char(c.unicode() & 0xFF));
    }
    const QByteArray saltBytes = salt.toUtf8();
    unsigned char derived[64];
    static const char empty[1] = {0};
    const int ok = PKCS5_PBKDF2_HMAC(bytes.isEmpty() ? empty : bytes.constData(), int(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(saltBytes.constData()),
                                     int(saltBytes.size()), 5000, EVP_sha512(), sizeof derived, derived);
    Wipe(bytes);
    if (ok != 1) return {};
    const QString hash = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(derived), 64).toHex());
    OPENSSL_cleanse(derived, sizeof derived);
    return hash;
}

} // namespace ctsim
