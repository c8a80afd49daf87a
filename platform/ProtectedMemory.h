#pragma once
// Stands in for CryptProtectMemory/CryptUnprotectMemory with same-process scope: a random key made once per
// process and kept in locked memory that core dumps leave out, AES-256-CBC in place with libcrypto.

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t CRYPTPROTECTMEMORY_BLOCK_SIZE = 16;
constexpr uint32_t CRYPTPROTECTMEMORY_SAME_PROCESS = 0;

// Encrypt or decrypt size bytes in place; size must be a multiple of the block size and flags the
// same-process scope. False on failure, with the error code in ProtectMemoryLastError().
bool CryptProtectMemory(void* data, uint32_t size, uint32_t flags);
bool CryptUnprotectMemory(void* data, uint32_t size, uint32_t flags);
// The error code of the calling thread's last failed call (an errno value).
int32_t ProtectMemoryLastError();

// Overwrites memory with zeros in a way the optimiser cannot drop.
void SecureZeroMemory(void* data, size_t size);

// For tests: while an error code is not 0, every protection (or unprotection) fails with it.
void SetProtectMemoryFailure(int32_t protectError, int32_t unprotectError);

} // namespace platform
