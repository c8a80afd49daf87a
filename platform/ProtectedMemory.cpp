#include "platform/ProtectedMemory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

struct TProcessKey {
    unsigned char Key[32];
    unsigned char IV[16];
};

// The key lives in its own page: locked so that it is never swapped, left out of core dumps, never freed.
TProcessKey* CreateProcessKey() {
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t size = pageSize > 0 ? static_cast<size_t>(pageSize) : 4096;
    void* page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    // A low RLIMIT_MEMLOCK must not disable secure strings; the key is still excluded from dumps.
    (void)mlock(page, size);
    (void)madvise(page, size, MADV_DONTDUMP);
    auto* key = static_cast<TProcessKey*>(page);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key), sizeof(TProcessKey)) != 1) {
        OPENSSL_cleanse(page, size);
        munlock(page, size);
        munmap(page, size);
        return nullptr;
    }
    return key;
}

const TProcessKey* ProcessKey() {
    static const TProcessKey* key = CreateProcessKey();
    return key;
}

std::atomic<int32_t> GProtectFailure{0};
std::atomic<int32_t> GUnprotectFailure{0};
thread_local int32_t GLastError = 0;

bool Fail(int32_t error) {
    GLastError = error;
    return false;
}

bool Transform(void* data, uint32_t size, uint32_t flags, bool encrypt, int32_t injected) {
    if (injected != 0) return Fail(injected);
    if (flags != CRYPTPROTECTMEMORY_SAME_PROCESS || size % CRYPTPROTECTMEMORY_BLOCK_SIZE != 0 ||
        (data == nullptr && size != 0))
        return Fail(EINVAL);
    if (size == 0) return true;
    const TProcessKey* key = ProcessKey();
    if (!key) return Fail(ENOMEM);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return Fail(ENOMEM);
    auto* bytes = static_cast<unsigned char*>(data);
    int outLength = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key->Key, key->IV, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, bytes, &outLength, bytes, static_cast<int>(size)) == 1 &&
              outLength == static_cast<int>(size);
    int finalLength = 0;
    ok = ok && EVP_CipherFinal_ex(ctx, bytes + outLength, &finalLength) == 1 && finalLength == 0;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? true : Fail(EIO);
}

} // namespace

bool CryptProtectMemory(void* data, uint32_t size, uint32_t flags) {
    return Transform(data, size, flags, true, GProtectFailure.load());
}

bool CryptUnprotectMemory(void* data, uint32_t size, uint32_t flags) {
    return Transform(data, size, flags, false, GUnprotectFailure.load());
}

int32_t ProtectMemoryLastError() {
    return GLastError;
}

void SecureZeroMemory(void* data, size_t size) {
    // The C library's zeroing runs at the speed of its memset (OPENSSL_cleanse stores eight bytes at a
    // time, several times slower on the kilobytes of a send queue) and is just as sure not to be dropped.
    if (data && size > 0) explicit_bzero(data, size);
}

void SetProtectMemoryFailure(int32_t protectError, int32_t unprotectError) {
    GProtectFailure = protectError;
    GUnprotectFailure = unprotectError;
}

} // namespace platform
