/*
 * Converts between raw bytes and Base64 or hex text, and fills the fixed work buffers that hold
 * decoded keys, IVs and random inputs. The Base64 routines allocate their result with malloc and
 * hand it to the caller, while the hex routines write into memory the caller supplies.
 * DecodeHexOrCopy joins the pieces: it tries FromHexCryptoAPI first and falls back to a raw copy
 * by Utils::strCopy, so one text parameter can carry either form. Failures come back as return
 * values, except in Utils::strCopy, which throws.
 */
#include "crypto_library/CryptoConversion.h"

#include "crypto_library/KeskarDef.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// OPENSSL_cleanse is used because an optimiser may drop a plain memset on an object that is about
// to die.
DecodeBuffer::~DecodeBuffer() {
    OPENSSL_cleanse(Bytes, sizeof(Bytes));
}

int32_t CryptoConversion::ToBase64Crypto(const unsigned char* bytes, int32_t count, char** out) const {
    *out = nullptr;
    if (count <= 0 || bytes == nullptr) return 0;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The sum is done in 64 bits so that count + 2 cannot overflow.
    const int64_t needed = (static_cast<int64_t>(count) + 2) / 3 * 4;
    FCallBack.Debug("CRYPT  CryptoConversion::ToBase64Crypto.CryptBinaryToStringA.nLenOut=%lld",
                    static_cast<long long>(needed + 1));
    char* dst = static_cast<char*>(malloc(static_cast<size_t>(needed) + 2));
    if (dst == nullptr) {
        FCallBack.Debug("CryptoConversion::ToBase64Crypto.CryptBinaryToStringA.Error(CRYPTO_OUTOFMEMORY)");
        return CRYPTO_OUTOFMEMORY;
    }
    FCallBack.Debug("CRYPT  CryptoConversion::ToBase64Crypto.malloc(%lld),pDst=0x%llx",
                    static_cast<long long>(needed + 2),
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dst)));
    int64_t o = 0;
    int32_t i = 0;
    // Packs three bytes into 24 bits and cuts them into four 6-bit indices: 0x4D 0x61 0x6E gives
    // 19, 22, 5 and 46, which is "TWFu".
    for (; i + 2 < count; i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        dst[o++] = kBase64Alphabet[(v >> 18) & 63];
        dst[o++] = kBase64Alphabet[(v >> 12) & 63];
        dst[o++] = kBase64Alphabet[(v >> 6) & 63];
        dst[o++] = kBase64Alphabet[v & 63];
    }
    // One or two bytes are left. Missing bytes count as zero bits and unused places are padded, so
    // 0x4D alone gives "TQ==".
    if (i < count) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < count) v |= uint32_t(bytes[i + 1]) << 8;
        dst[o++] = kBase64Alphabet[(v >> 18) & 63];
        dst[o++] = kBase64Alphabet[(v >> 12) & 63];
        dst[o++] = (i + 1 < count) ? kBase64Alphabet[(v >> 6) & 63] : '=';
        dst[o++] = '=';
    }
    dst[o] = '\0';
    *out = dst;
    return static_cast<int32_t>(o);
}

int32_t CryptoConversion::FromBase64Crypto(const char* text, int32_t length, unsigned char** out) const {
    *out = nullptr;
    if (text == nullptr || length <= 0) return 0;
    // This is an upper bound, not the exact result: 8 characters reserve 12 bytes and one more,
    // but decode to 6 at most.
    const int64_t size = (static_cast<int64_t>(length) + 2) / 3 * 4;
    FCallBack.Debug("CRYPT  CryptoConversion::FromBase64Crypto.CryptBinaryToStringA.nLenOut=%lld",
                    static_cast<long long>(size));
    auto* dst = static_cast<unsigned char*>(malloc(static_cast<size_t>(size) + 1));
    if (dst == nullptr) {
        FCallBack.Debug("CRYPT  CryptoConversion::FromBase64Crypto.Error(CRYPTO_OUTOFMEMORY)");
        return CRYPTO_OUTOFMEMORY;
    }
    FCallBack.Debug("CRYPT  CryptoConversion::FromBase64Crypto.malloc(%lld), pDst=0x%llx",
                    static_cast<long long>(size + 1),
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dst)));
    *out = dst;

    // acc takes in sextets from the right and bits counts those not yet written. After two sextets
    // bits is 12, one byte is written and 4 bits stay. Older bits remain in acc, which is why the
    // byte is masked with 0xFF.
    uint32_t acc = 0;
    int bits = 0;
    int32_t produced = 0;
    int sextets = 0;
    int padding = 0;
    bool ok = true;
    for (int32_t i = 0; i < length && ok; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsBlank(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = Base64Value(c);
        if (v < 0 || padding > 0) { // a data character after padding is as invalid as a foreign one
            ok = false;
            break;
        }
        ++sextets;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            dst[produced++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    // A lone sextet in the last group cannot encode a byte; more than two pad characters is no Base64.
    if (ok && (sextets % 4 == 1 || padding > 2 || (padding > 0 && (sextets + padding) % 4 != 0))) ok = false;
    // Text made up only of blanks passes the checks above but produces nothing, and is reported
    // like invalid text.
    if (!ok || produced == 0) {
        FCallBack.Debug("CRYPT  CryptoConversion::FromBase64Crypto.GetLastError()=%d,errorDesc:%s", 13,
                        "The data is invalid.");
        return 0;
    }
    return produced;
}

int32_t CryptoConversion::ToHexCryptoAPI(const unsigned char* bytes, int32_t count, char* dest,
                                         int32_t destSize) const {
    // The size is compared in 64 bits, so a large count cannot wrap into one that seems to fit. 16
    // bytes need a destSize of 33; a count of 0 needs 1.
    const bool fits = count >= 0 && dest != nullptr && (bytes != nullptr || count == 0) &&
                      static_cast<int64_t>(count) * 2 + 1 <= destSize;
    FCallBack.Debug("CRYPT  CryptoConversion::ToHexCryptoAPI.CryptBinaryToStringA.nLenOut=%d,ret=%d",
                    fits ? count * 2 : 0, fits ? 1 : 0);
    if (!fits) {
        FCallBack.Debug("CRYPT  CryptoConversion::ToHexCryptoAPI.GetLastError()=%d,errorDesc:%s", 234,
                        "More data is available.");
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        dest[2 * i] = kHexDigits[bytes[i] >> 4];
        dest[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    dest[2 * count] = '\0';
    return 1;
}

// Checks the whole text before writing, so dest is untouched on failure and DecodeHexOrCopy can
// still copy the raw text into it.
int32_t FromHexCryptoAPI(const char* text, int32_t length, unsigned char* dest) {
    if (text == nullptr || dest == nullptr || length <= 0 || length % 2 != 0) return 0;
    for (int32_t i = 0; i < length; ++i)
        if (HexValue(text[i]) < 0) return 0;
    for (int32_t i = 0; i < length / 2; ++i)
        dest[i] = static_cast<unsigned char>((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
    dest[length / 2] = 0;
    return 1;
}

// The first two characters are not examined, so "zz12" passes here although FromHexCryptoAPI
// rejects it.
bool IsHexString(const char* text, int32_t length) {
    if (text == nullptr || length < 3) return false;
    for (int32_t i = 2; i < length; ++i)
        if (HexValue(text[i]) < 0) return false;
    return true;
}

int32_t DecodeHexOrCopy(const char* text, int32_t length, DecodeBuffer& buffer) {
    buffer.Length = 0;
    if (text == nullptr || length < 0) return -1;
    // Hex wins whenever the text decodes: 32 hex digits become 16 bytes, not 32 characters. The
    // length is tested first because FromHexCryptoAPI does not know the buffer size; 128 digits
    // fill all 64 bytes and the NUL takes the extra one.
    if (length <= 2 * kDecodeBufferSize && FromHexCryptoAPI(text, length, buffer.Bytes) == 1) {
        buffer.Length = length / 2;
        return 1;
    }
    if (length > kDecodeBufferSize) return -1;
    buffer.Length = Utils::strCopy(buffer.Bytes, sizeof(buffer.Bytes), length, text, 0);
    return 0;
}

int32_t Utils::strCopy(unsigned char* dest, int32_t destSize, int32_t count, const char* source,
                       int32_t offset) {
    if (offset < 0 || offset > count) throw std::out_of_range("Utils::strCopy: offset beyond count");
    // count is the end position in source, not the number of bytes to copy: count 10 with offset 4
    // copies 6.
    const int32_t n = count - offset;
    if (n + 1 > destSize) throw std::length_error("Utils::strCopy: destination too small");
    if (n > 0) memcpy(dest, source + offset, static_cast<size_t>(n));
    dest[n] = 0;
    return n;
}
