/*
 * Turns crypto result codes, characters and numbers into short texts for diagnostic lines. The
 * functions keep no state and do not depend on each other's order; the two hex dumps share
 * HexCode.
 */
#include "core/KdIPConG.h"

#include "core/KeskarDef.h"

#include <array>

QString GetCryptoResultName(int32_t code) {
    // The position is the code: entry 0 stands for -1 and entry 26 for -27, so entries must not be
    // reordered or dropped.
    static constexpr std::array<const char*, 27> kFailureNames = {
        "CRYPTO_RSA_INVALID_KEYLENGTH",
        "CRYPTO_RSA_KEYLENGTH_TOO_SHORT",
        "CRYPTO_RSA_INVALID_KEYID",
        "CRYPTO_RSA_INVALID_KEYBITS",
        "CRYPTO_RSA_KEYSIZE_NOSUPPORTED",
        "CRYPTO_INVALID_FILEPATH",
        "CRYPTO_OUTOFMEMORY",
        "CRYPTO_INVALID_HASHTYPE",
        "CRYPTO_RSA_DATA_TOOLARGER_FOR_KEYSIZE",
        "CRYPTO_RSA_PADINNG_CHECK_FAILURE",
        "CRYPTO_INVALID_KEYSIZE",
        "CRYPTO_INVALID_SALT",
        "CRYPTO_INVALID_PASSWORD",
        "CRYPTO_ALREADY_NORMALIZED",
        "CRYPTO_INVALID_PREMASTER_SECRET",
        "CRYPTO_INVALID_SERVER_RANDOM",
        "CRYPTO_INVALID_CLIENT_RANDOM",
        "CRYPTO_INVALID_AES_CIPHER_TYPE",
        "CRYPTO_INVALID_ENCRYPTIONDATA",
        "CRYPTO_INVALID_IV",
        "CRYPTO_GENERIC_INVALID_LEN",
        "CRYPTO_INVALID_SESSION_KEY_SIZE",
        "CRYPTO_INVALID_AES_KEY",
        "CRYPTO_INVALID_CIPHER",
        "CRYPTO_INVALID_KEY_OR_IV",
        "CRYPTO_INVALID_RANDOM_VALUE",
        "CRYPTO_INVALID_KEK",
    };
    if (code == CRYPTO_SUCCESS) return QStringLiteral("CRYPTO_SUCCESS");
    // The size is cast to a signed type before the minus; negating it unsigned would spoil the
    // comparison with a negative code.
    if (code <= -1 && code >= -static_cast<int32_t>(kFailureNames.size()))
        return QString::fromLatin1(kFailureNames[static_cast<size_t>(-code - 1)]);
    return QStringLiteral("CRYPTO_FAILURE");
}

namespace {

// Two digits are a minimum, not a limit: 0x0A gives "0A" and 0x20AC gives "20AC".
QString HexCode(uint32_t code) {
    return QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString BytesToHex(const QString& text) {
    try {
        QString result;
        result.reserve(text.size() * 2);
        for (QChar c : text)
            result += HexCode(c.unicode());
        return result;
    } catch (...) {
        return QStringLiteral("??");
    }
}

QString BufferToHex(std::span<const uint16_t> values, int32_t count) {
    try {
        // A negative count is turned away before it is cast to size_t. A count of 0 passes and
        // gives an empty text.
        if (count < 0 || static_cast<size_t>(count) > values.size()) return QStringLiteral("??");
        QString result;
        result.reserve(count * 2);
        for (int32_t i = 0; i < count; ++i)
            result += HexCode(values[static_cast<size_t>(i)]);
        return result;
    } catch (...) {
        return QStringLiteral("??");
    }
}

// The cast drops the upper half, so -1 gives "FFFFFFFF" and 0x1000000FF gives "000000FF".
QString Hex8(qint64 value) {
    return QStringLiteral("%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper();
}
