#pragma once
// Helpers shared by the crypto binding and the framed TCP client and server: crypto result-code names and
// small texts for diagnostic lines.

#include <QString>

#include <cstdint>
#include <span>

// "CRYPTO_SUCCESS", "CRYPTO_INVALID_KEK", ...; "CRYPTO_FAILURE" for 0 and every unknown code.
QString GetCryptoResultName(int32_t code);

// Each character's code as upper-case hex, at least two digits; "??" on error.
QString BytesToHex(const QString& text);
// The first count values as upper-case hex, at least two digits each; "??" on error (count outside the
// array).
QString BufferToHex(std::span<const uint16_t> values, int32_t count);
// The low 32 bits as eight upper-case hex digits.
QString Hex8(qint64 value);
