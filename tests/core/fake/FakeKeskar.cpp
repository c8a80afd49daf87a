// A stand-in for the crypto library with the same exports, for the binding's failure paths:
// FAKE_DEBUG_RESULT is what SetDebugCBProc returns; FAKE_OMIT_SHA2 leaves GenerateSHA2ForData out.

#include <cstdint>

namespace {
// Only the address is used, as a handle that is not null. Every caller gets the same one, and
// deleting it does nothing.
int GEnvironment = 0;
// Counts up for as long as the library stays loaded; UnInitialize does not reset it.
int32_t GInitializeCalls = 0;
} // namespace

// C linkage keeps the names unmangled so that they can be looked up as text, and default
// visibility exports them even from a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// Shows whether a caller got as far as Initialize: 0 means it was never called.
FAKE_EXPORT int32_t FakeKeskarInitializeCalls() {
    return GInitializeCalls;
}

FAKE_EXPORT void* NewCryptoEnvironmentHandle() {
    return &GEnvironment;
}
FAKE_EXPORT int32_t DeleteCryptoEnvironmentHandle(void*) {
    return 1;
}
// The callback is dropped and never called. FAKE_DEBUG_RESULT has no default here, so the build
// must define it.
FAKE_EXPORT int32_t SetDebugCBProc(void*, void (*)(int32_t, const char16_t*)) {
    return FAKE_DEBUG_RESULT;
}
FAKE_EXPORT int32_t Initialize(void*, int32_t) {
    ++GInitializeCalls;
    return 1;
}
FAKE_EXPORT int32_t UnInitialize(void*) {
    return 1;
}
// Returns 0 and leaves the output pointer untouched, as do the other functions below that return
// 0. A caller sees whatever it put there before the call.
FAKE_EXPORT int32_t GenerateRSAKeys(void*, int32_t, char**) {
    return 0;
}
FAKE_EXPORT int32_t ReleaseRSAKeys(void*, const char*) {
    return 0;
}
// Nothing in this library allocates a block, so there is nothing to free and 1 is returned for any
// pointer.
FAKE_EXPORT int32_t FreeBlock(void*, void*, int32_t) {
    return 1;
}
FAKE_EXPORT int32_t GetRSAPublicKey(void*, const char*, char**, int32_t*) {
    return 0;
}
FAKE_EXPORT int32_t GetRSAPrivateKey(void*, const char*, char**, int32_t*) {
    return 0;
}
FAKE_EXPORT int32_t GenerateSHA2ForFile(void*, const char*, int32_t, char**, int32_t*) {
    return 0;
}
#ifndef FAKE_OMIT_SHA2
// When this is left out, a lookup fails for this one name while the others still resolve.
FAKE_EXPORT int32_t GenerateSHA2ForData(void*, const unsigned char*, int32_t, int32_t, char*, int32_t*) {
    return 0;
}
#endif
FAKE_EXPORT int32_t RSAPublic_EncryptData(void*, const char*, const unsigned char*, int32_t, char**, int32_t*,
                                          int32_t) {
    return 0;
}
FAKE_EXPORT int32_t RSAPrivate_DecryptData(void*, const char*, const unsigned char*, int32_t, char**,
                                           int32_t*, int32_t) {
    return 0;
}
FAKE_EXPORT int32_t Password_Hash_PBKDF2(void*, const char16_t*, int32_t, const unsigned char*, int32_t,
                                         int32_t, int32_t, char**, int32_t*) {
    return 0;
}
FAKE_EXPORT int32_t GenerateRandomBytes(void*, char*, int32_t, int32_t) {
    return 0;
}
FAKE_EXPORT int32_t ComputeSessionKey(void*, const char*, int32_t, const char*, int32_t, const char*, int32_t,
                                      int32_t, char**, int32_t*, int32_t) {
    return 0;
}
// The one function with a negative result, which lets a test tell a passed-on code from a plain 0.
FAKE_EXPORT int32_t NormalizeData(void*, const char16_t*, int32_t, char16_t**, int32_t*) {
    return -14;
}
FAKE_EXPORT int32_t AES_EncryptData(void*, const unsigned char*, int32_t, const char*, int32_t, const char*,
                                    int32_t, int32_t, char**, int32_t*, int32_t) {
    return 0;
}
FAKE_EXPORT int32_t AES_DecryptData(void*, const unsigned char*, int32_t, const char*, int32_t, const char*,
                                    int32_t, int32_t, char**, int32_t*, int32_t) {
    return 0;
}
FAKE_EXPORT int32_t ComputeKEK(void*, const char*, int32_t, const char*, int32_t, int32_t, int32_t, char**,
                               int32_t*, int32_t) {
    return 0;
}
// No file is created or changed, whatever path is given.
FAKE_EXPORT int32_t WriteKeyToFileAsEncrypted(void*, const char*, int32_t, const char*, int32_t, const char*,
                                              int32_t, const char*, int32_t) {
    return 0;
}
FAKE_EXPORT int32_t ReadKeyFromFileAsDecrypted(void*, const char*, const char*, int32_t, const char*, int32_t,
                                               char**, int32_t*, int32_t) {
    return 0;
}
