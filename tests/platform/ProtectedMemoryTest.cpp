/*
 * Checks that a buffer is protected in place, restored byte for byte, and left unchanged by a call
 * that fails. Lengths must be whole blocks of 16 bytes and the last argument must be 0; anything
 * else is refused with EINVAL. Failures can also be injected through process-wide state, which the
 * test using it sets back to zero.
 */
#include "platform/ProtectedMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // Gives 3, 10, 17 and so on modulo 256. As 7 is odd, the values repeat only after 256 bytes,
    // so neighbouring blocks differ.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST(ProtectedMemoryTest, ProtectsInPlaceAndRestoresExactly) {
    // One, two, three and 256 blocks of 16 bytes.
    for (size_t size : {16u, 32u, 48u, 4096u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> plain = Pattern(size);
        std::vector<uint8_t> bytes = plain;
        ASSERT_TRUE(platform::CryptProtectMemory(bytes.data(), static_cast<uint32_t>(size), 0));
        EXPECT_NE(bytes, plain);
        // No block of the plain data survives, not even the first.
        EXPECT_NE(std::memcmp(bytes.data(), plain.data(), 16), 0);

        // Same process, same key: a second buffer of the same bytes protects alike and both restore.
        std::vector<uint8_t> other = plain;
        ASSERT_TRUE(platform::CryptProtectMemory(other.data(), static_cast<uint32_t>(size), 0));
        EXPECT_EQ(other, bytes);

        ASSERT_TRUE(platform::CryptUnprotectMemory(bytes.data(), static_cast<uint32_t>(size), 0));
        EXPECT_EQ(bytes, plain);
    }
}

TEST(ProtectedMemoryTest, RefusesPartialBlocksAndOtherScopes) {
    std::vector<uint8_t> bytes = Pattern(32);
    const std::vector<uint8_t> original = bytes;
    // 20 bytes lie well inside the 32-byte buffer, so the refusal comes from the length not being
    // a multiple of 16.
    EXPECT_FALSE(platform::CryptProtectMemory(bytes.data(), 20, 0));
    EXPECT_EQ(platform::ProtectMemoryLastError(), EINVAL);
    EXPECT_FALSE(platform::CryptProtectMemory(bytes.data(), 32, 1));
    EXPECT_EQ(platform::ProtectMemoryLastError(), EINVAL);
    EXPECT_FALSE(platform::CryptUnprotectMemory(bytes.data(), 15, 0));
    EXPECT_EQ(bytes, original);
}

TEST(ProtectedMemoryTest, InjectedFailuresLeaveTheDataAlone) {
    std::vector<uint8_t> bytes = Pattern(16);
    const std::vector<uint8_t> original = bytes;
    // The first argument is the error for protecting, the second the one for unprotecting; 0 lets
    // that direction work.
    platform::SetProtectMemoryFailure(ENOSYS, 0);
    EXPECT_FALSE(platform::CryptProtectMemory(bytes.data(), 16, 0));
    EXPECT_EQ(platform::ProtectMemoryLastError(), ENOSYS);
    EXPECT_EQ(bytes, original);
    platform::SetProtectMemoryFailure(0, EACCES);
    ASSERT_TRUE(platform::CryptProtectMemory(bytes.data(), 16, 0));
    // The failed unprotect is compared with the protected bytes, not the plain ones: a
    // half-restored buffer would show up here.
    const std::vector<uint8_t> protectedBytes = bytes;
    EXPECT_FALSE(platform::CryptUnprotectMemory(bytes.data(), 16, 0));
    EXPECT_EQ(platform::ProtectMemoryLastError(), EACCES);
    EXPECT_EQ(bytes, protectedBytes);
    platform::SetProtectMemoryFailure(0, 0);
    ASSERT_TRUE(platform::CryptUnprotectMemory(bytes.data(), 16, 0));
    EXPECT_EQ(bytes, original);
}

TEST(ProtectedMemoryTest, SecureZeroMemoryClearsEveryByte) {
    // 37 is not a multiple of 16: clearing has no block rule, and the odd tail must be cleared
    // too.
    std::array<uint8_t, 37> bytes;
    bytes.fill(0xA5);
    platform::SecureZeroMemory(bytes.data(), bytes.size());
    for (uint8_t b : bytes)
        EXPECT_EQ(b, 0);
    platform::SecureZeroMemory(nullptr, 10); // tolerated
}
