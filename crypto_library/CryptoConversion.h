#pragma once
// Base64 and hex conversions, the hex-text test and the decoding of key, IV and random inputs.

#include "crypto_library/CryptoCallBack.h"

#include <cstddef>
#include <cstdint>

// Work buffer of one key, IV, KEK, random or premaster input: 64 bytes and a terminating NUL.
constexpr int kDecodeBufferSize = 64;
struct DecodeBuffer {
    unsigned char Bytes[kDecodeBufferSize + 1] =
        {}; // zero-filled: a short key is never padded with leftovers
    int32_t Length = 0;
    ~DecodeBuffer();
};

class CryptoConversion {
public:
    explicit CryptoConversion(CryptoEnvironment* env) : FCallBack(env) {}

    // Standard Base64 on one line, NUL-terminated, in a new malloc'd buffer. Returns its length, 0 or
    // CRYPTO_OUTOFMEMORY.
    int32_t ToBase64Crypto(const unsigned char* bytes, int32_t count, char** out) const;
    // Decodes Base64 text (white space skipped) into a new malloc'd buffer. Returns the number of bytes,
    // 0 (invalid text; *out may hold a buffer the caller frees) or CRYPTO_OUTOFMEMORY.
    int32_t FromBase64Crypto(const char* text, int32_t length, unsigned char** out) const;
    // Two lowercase hex digits per byte and a NUL; destSize counts the NUL. Returns 1 or 0.
    int32_t ToHexCryptoAPI(const unsigned char* bytes, int32_t count, char* dest, int32_t destSize) const;

private:
    CryptoCallBack FCallBack;
};

// Decodes pairs of hex digits; fails (0) on an odd count or a non-hex character. dest takes length/2 bytes
// and a NUL.
int32_t FromHexCryptoAPI(const char* text, int32_t length, unsigned char* dest);

// At least 3 characters, all characters from the third on hex digits.
bool IsHexString(const char* text, int32_t length);

// Decodes the text from hex into the work buffer (1) or copies its bytes (0). -1 when the text fits the
// buffer neither way (more than 128 hex digits or 64 raw bytes) or the arguments are bad.
int32_t DecodeHexOrCopy(const char* text, int32_t length, DecodeBuffer& buffer);

namespace Utils {
// Copies source[offset..count) into dest and terminates it; throws when the offset is beyond count or the
// copy and its NUL do not fit. Returns the number of bytes copied.
int32_t strCopy(unsigned char* dest, int32_t destSize, int32_t count, const char* source, int32_t offset);
} // namespace Utils
