/*
 * Puts a flat C interface over CryptoEnvironment objects and keeps a registry that decides which
 * handles are live. A handle is the object's address; it is registered on creation, removed on
 * deletion and checked against the registry before the object is used. The order of calls is
 * create, Initialize, the work calls, UnInitialize, delete. Work calls go through RunInState,
 * which demands the initialised state, clears the libcrypto error queue and runs a lambda behind
 * the exception guard. Where a lambda tests its arguments, it does so before passing them to the
 * environment. A refused call gives 0, the same number as CRYPTO_FAILURE.
 */
#include "crypto_library/Keskar.h"

#include "crypto_library/CryptoEnvironment.h"

#include <openssl/err.h>

#include <mutex>
#include <new>
#include <unordered_set>

// C linkage keeps the plain function name in the symbol table. With C++ linkage the name would
// carry the parameter types, and a lookup by the plain name at run time would find nothing.
#define KESKAR_EXPORT extern "C" KESKAR_API

namespace {

// One lock guards every access to Registry(). As a function-local static it is built on first use,
// so an export called during the construction of other statics still finds it ready. std::mutex is
// not recursive: code that holds it must not call LookupEnvironment.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// Call this only with RegistryLock() held. The set holds bare addresses, so testing a handle never
// reads the memory it points to. An entry owns nothing; the object is deleted separately.
std::unordered_set<const void*>& Registry() {
    static std::unordered_set<const void*> handles;
    return handles;
}

constexpr const char* kUnit = "Keskar";

// Runs an operation of an environment in the state it needs, behind the exception guard. Stale errors of
// earlier calls are dropped first, so that a failure is translated from its own libcrypto error.
template <class Body>
int32_t RunInState(KESKAR_HANDLE handle, int32_t requiredState, const char* place, int line,
                   Body&& body) noexcept {
    // An unknown handle or a wrong state ends here with 0 and the body does not run, so the
    // caller's output variables keep their old contents. The null test must come first because
    // State() needs an object.
    CryptoEnvironment* env = keskar::LookupEnvironment(handle);
    if (env == nullptr || env->State() != requiredState) return 0;
    // The place and line come from the export, since __LINE__ is expanded there and not in this
    // template. The 0 is the failure value given to the guard; Initialize and UnInitialize give it
    // -1 instead, because they have more to do after an exception.
    return CryptoGuarded(&env->Log(), place, kUnit, line, 0, [&]() -> int32_t {
        // The libcrypto error queue belongs to the calling thread, so this leaves the errors of
        // other threads alone.
        ERR_clear_error();
        return body(*env);
    });
}

} // namespace

CryptoEnvironment* keskar::LookupEnvironment(KESKAR_HANDLE handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(RegistryLock());
    // The cast back from void* must name the very type whose pointer was registered. Registering a
    // pointer to a base class instead could shift the address and break both the search and the
    // cast.
    return Registry().count(handle) != 0 ? static_cast<CryptoEnvironment*>(handle) : nullptr;
}

// Gives a handle only when the object was both built and registered, and null otherwise; no
// exception may cross the C boundary. The work calls run only in the state stInitialised, so
// Initialize comes next.
KESKAR_EXPORT KESKAR_HANDLE NewCryptoEnvironmentHandle(void) {
    try {
        auto* env = new CryptoEnvironment();
        std::lock_guard<std::mutex> guard(RegistryLock());
        try {
            // The insertion may have to allocate and can throw. No handle has been given out at
            // that point, so without the delete in the handler nobody could free the object.
            Registry().insert(env);
        } catch (...) {
            delete env;
            return nullptr;
        }
        return env;
    } catch (...) {
        return nullptr; // out of memory: no handle
    }
}

// Works in any state, so UnInitialize is not enforced first. 1 means that the handle was
// registered and is now gone; null, foreign and already deleted handles give 0.
KESKAR_EXPORT int32_t DeleteCryptoEnvironmentHandle(KESKAR_HANDLE handle) {
    if (handle == nullptr) return 0;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        // Removing the entry is also the test. If two threads delete the same handle, erase
        // returns 1 to one and 0 to the other, so the object is deleted once.
        if (Registry().erase(handle) == 0) return 0;
    }
    try {
        // Runs after the lock is released: a long destructor does not hold up other handles, and
        // anything it calls can take the registry lock again without a deadlock.
        delete static_cast<CryptoEnvironment*>(handle);
    } catch (...) {
    }
    return 1;
}

// Has no state condition, so the procedure can be set before Initialize and receive its messages
// too. A null procedure is passed on as it is.
KESKAR_EXPORT int32_t SetDebugCBProc(KESKAR_HANDLE handle, CryptoDebugProc proc) {
    CryptoEnvironment* env = keskar::LookupEnvironment(handle);
    if (env == nullptr) return 0;
    env->SetDebugProc(proc);
    return 1;
}

// Starts a new environment or restarts one that was uninitialised; a second call while initialised
// gives 0 and changes nothing. RunInState does not fit here, as it accepts a single state and
// cannot reset the environment after an exception.
KESKAR_EXPORT int32_t Initialize(KESKAR_HANDLE handle, int32_t fipsMode) {
    CryptoEnvironment* env = keskar::LookupEnvironment(handle);
    if (env == nullptr) return 0;
    const int32_t state = env->State();
    if (state != CryptoEnvironment::stNew && state != CryptoEnvironment::stUnInitialised) return 0;
    const int32_t r = CryptoGuarded(&env->Log(), "Initialize", kUnit, __LINE__, -1,
                                    [&] { return env->CryptoInitialize(fipsMode); });
    // -1 marks the failure caught by the guard and stays inside this function: the state is reset
    // and the caller gets 0. Other results go out unchanged, so CryptoInitialize must not use -1
    // for an outcome of its own.
    if (r != -1) return r;
    env->ResetState();
    return 0;
}

// Valid only in the initialised state, so a repeated call gives 0 once the state has changed. The
// handle itself stays registered and can be initialised again or deleted.
KESKAR_EXPORT int32_t UnInitialize(KESKAR_HANDLE handle) {
    CryptoEnvironment* env = keskar::LookupEnvironment(handle);
    if (env == nullptr || env->State() != CryptoEnvironment::stInitialised) return 0;
    const int32_t r = CryptoGuarded(&env->Log(), "UnInitialize", kUnit, __LINE__, -1,
                                    [&] { return env->CryptoUnInitialize(); });
    if (r != -1) return r;
    // After a failed shutdown the state is reset and the call still reports 1, unlike Initialize,
    // which reports 0 in the same case.
    env->ResetState();
    return 1;
}

// Blocks must be handed back while the environment is initialised; after UnInitialize the call
// gives 0 and does not touch the buffer. The pointer and size are not checked here.
KESKAR_EXPORT int32_t FreeBlock(KESKAR_HANDLE handle, void* buffer, int32_t size) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "Crypto_Free", __LINE__,
                      [&](CryptoEnvironment& env) { return env.CryptoFreeBlock(buffer, size); });
}

KESKAR_EXPORT int32_t GenerateRandomBytes(KESKAR_HANDLE handle, unsigned char* buffer, int32_t count,
                                          int32_t hexFlag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "GenerateRandomBytes", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          // The buffer belongs to the caller and must have room for the output. A
                          // null buffer is refused even for a count of 0, while a count of 0 with
                          // a real buffer is passed on.
                          if (buffer == nullptr || count < 0) return 0;
                          return env.CryptoGenerateRandomBytes(buffer, count, hexFlag);
                      });
}

KESKAR_EXPORT int32_t NormalizeData(KESKAR_HANDLE handle, const char16_t* text, int32_t form, char16_t** out,
                                    int32_t* outLen) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "NormalizedData", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          // On this refusal neither output is written, so a caller must look at
                          // the result before reading them.
                          if (text == nullptr || out == nullptr || outLen == nullptr) return 0;
                          return env.NormalizedData(text, form, out, outLen);
                      });
}

KESKAR_EXPORT int32_t GenerateSHA2ForData(KESKAR_HANDLE handle, const char* data, int32_t dataLen,
                                          int32_t hashType, char* hexDigest, int32_t* outLen) {
    return RunInState(
        handle, CryptoEnvironment::stInitialised, "GenerateSHA2ForData", __LINE__,
        [&](CryptoEnvironment& env) -> int32_t {
            // Null data is accepted only as empty input: null with length 0 goes on, null with
            // length 5 gives 0. There is no parameter for the capacity of hexDigest, so the caller
            // must provide room for the result of the chosen hash type.
            if (hexDigest == nullptr || outLen == nullptr || dataLen < 0 || (data == nullptr && dataLen > 0))
                return 0;
            // The substitute only spares the environment a null pointer; with length 0 its
            // contents do not matter.
            return env.GenerateSHA2ForData(data != nullptr ? data : "", dataLen, hashType, hexDigest, outLen);
        });
}

KESKAR_EXPORT int32_t GenerateSHA2ForFile(KESKAR_HANDLE handle, const char* filePath, int32_t hashType,
                                          char** out, int32_t* outLen) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "GenerateSHA2ForFile", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          // Must precede the path test, which writes through both pointers.
                          if (out == nullptr || outLen == nullptr) return 0;
                          // A missing path has a result code of its own, -6, and clears the
                          // outputs, unlike the plain 0 for missing output pointers.
                          if (filePath == nullptr) {
                              *out = nullptr;
                              *outLen = 0;
                              return CRYPTO_INVALID_FILEPATH;
                          }
                          return env.CryptoGenerateSHA2ForFile(filePath, hashType, out, outLen);
                      });
}

KESKAR_EXPORT int32_t Password_Hash_PBKDF2(KESKAR_HANDLE handle, const char16_t* password,
                                           int32_t passwordLen, const char* salt, int32_t saltLen,
                                           int32_t iterations, int32_t hashType, char** out,
                                           int32_t* outLen) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "Password_Hash_PBKDF2", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          // Only the output pointers are tested here. Password, salt, iterations
                          // and hash type reach the environment as given, and its result code is
                          // returned unchanged.
                          if (out == nullptr || outLen == nullptr) return 0;
                          return env.CryptoPassword_Hash_PBKDF2(password, passwordLen, salt, saltLen,
                                                                iterations, hashType, out, outLen);
                      });
}

KESKAR_EXPORT int32_t ComputeSessionKey(KESKAR_HANDLE handle, const char* serverRandom,
                                        int32_t serverRandomLen, const char* clientRandom,
                                        int32_t clientRandomLen, const char* premaster, int32_t premasterLen,
                                        int32_t keySize, char** out, int32_t* outLen, int32_t hexFlag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "ComputeSessionKey", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // Both random values and the premaster go on with their own lengths, so
                          // they need no terminator at this level. Keep the order server, client,
                          // premaster: the first two have the same types, and the compiler would
                          // not notice a swap.
                          return env.CryptoComputeSessionKey(serverRandom, serverRandomLen, clientRandom,
                                                             clientRandomLen, premaster, premasterLen,
                                                             keySize, out, outLen, hexFlag);
                      });
}

KESKAR_EXPORT int32_t ComputeKEK(KESKAR_HANDLE handle, const char* password, int32_t passwordLen,
                                 const char* salt, int32_t saltLen, int32_t iterations, int32_t keyLen,
                                 char** out, int32_t* outLen, int32_t hexFlag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "ComputeKEK", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // The iteration count and key length are passed on without a range test
                          // at this level.
                          return env.CryptoComputeKEK(password, passwordLen, salt, saltLen, iterations,
                                                      keyLen, out, outLen, hexFlag);
                      });
}

KESKAR_EXPORT int32_t AES_EncryptData(KESKAR_HANDLE handle, const char* data, int32_t dataLen,
                                      const char* key, int32_t keyLen, const char* iv, int32_t ivLen,
                                      int32_t aesType, char** out, int32_t* outLen, int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "AES_EncryptData", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // Data, key and IV each travel as a pointer with a length, so zero bytes
                          // inside them do not cut them short here.
                          return env.CryptoAES_EncryptData(data, dataLen, key, keyLen, iv, ivLen, aesType,
                                                           out, outLen, base64Flag);
                      });
}

KESKAR_EXPORT int32_t AES_DecryptData(KESKAR_HANDLE handle, const char* data, int32_t dataLen,
                                      const char* key, int32_t keyLen, const char* iv, int32_t ivLen,
                                      int32_t aesType, char** out, int32_t* outLen, int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "AES_DecryptData", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // Takes its arguments in the same order as encryption, with the same
                          // aesType and base64Flag parameters, so a caller can reverse a call by
                          // exchanging the data.
                          return env.CryptoAES_DecryptData(data, dataLen, key, keyLen, iv, ivLen, aesType,
                                                           out, outLen, base64Flag);
                      });
}

KESKAR_EXPORT int32_t WriteKeyToFileAsEncrypted(KESKAR_HANDLE handle, const char* key, int32_t keyLen,
                                                const char* kek, int32_t kekLen, const char* iv,
                                                int32_t ivLen, const char* filePath, int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "WriteKeyToFileAsEncrypted", __LINE__,
                      [&](CryptoEnvironment& env) {
                          // The result is a status alone. With no output pointers to test, the
                          // lambda passes everything on, a null path included.
                          return env.WriteKeyToFileAsEncrypted(key, keyLen, kek, kekLen, iv, ivLen, filePath,
                                                               base64Flag);
                      });
}

KESKAR_EXPORT int32_t ReadKeyFromFileAsDecrypted(KESKAR_HANDLE handle, const char* filePath, const char* kek,
                                                 int32_t kekLen, const char* iv, int32_t ivLen, char** out,
                                                 int32_t* outLen, int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "ReadKeyFromFileAsDecrypted", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // Here the path comes before the key-encryption key, whereas the writing
                          // call has it after the IV.
                          return env.ReadKeyFromFileAsDecrypted(filePath, kek, kekLen, iv, ivLen, out, outLen,
                                                                base64Flag);
                      });
}

KESKAR_EXPORT int32_t GenerateRSAKeys(KESKAR_HANDLE handle, int32_t keyBits, char** outKeyID) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "GenerateRSAKeys", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          // The key ID is the only way the caller can name the new pair later, so
                          // a call that could not return it is refused before any key is
                          // generated.
                          if (outKeyID == nullptr) return 0;
                          return env.CryptoGenerateRSAKeys(keyBits, outKeyID);
                      });
}

KESKAR_EXPORT int32_t ReleaseRSAKeys(KESKAR_HANDLE handle, const char* keyID) {
    // The ID is not tested here; null reaches the environment too.
    return RunInState(handle, CryptoEnvironment::stInitialised, "ReleaseRSAKeys", __LINE__,
                      [&](CryptoEnvironment& env) { return env.CryptoReleaseRSAKeys(keyID); });
}

KESKAR_EXPORT int32_t GetRSAPublicKey(KESKAR_HANDLE handle, const char* keyID, char** out, int32_t* outLen) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "GetRSAPublicKey", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          return env.CryptoGetRSAPublicKey(keyID, out, outLen);
                      });
}

KESKAR_EXPORT int32_t GetRSAPrivateKey(KESKAR_HANDLE handle, const char* keyID, char** out, int32_t* outLen) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "GetRSAPrivateKey", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          return env.CryptoGetRSAPrivateKey(keyID, out, outLen);
                      });
}

KESKAR_EXPORT int32_t RSAPublic_EncryptData(KESKAR_HANDLE handle, const char* keyText, const char* data,
                                            int32_t dataLen, char** out, int32_t* outLen,
                                            int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "RSAPublic_EncryptData", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // The key is passed as text, not as a key ID, so a public key received
                          // from elsewhere can be used.
                          return env.CryptoPublic_EncryptData(keyText, data, dataLen, out, outLen,
                                                              base64Flag);
                      });
}

KESKAR_EXPORT int32_t RSAPrivate_DecryptData(KESKAR_HANDLE handle, const char* keyText, const char* data,
                                             int32_t dataLen, char** out, int32_t* outLen,
                                             int32_t base64Flag) {
    return RunInState(handle, CryptoEnvironment::stInitialised, "RSAPrivate_DecryptData", __LINE__,
                      [&](CryptoEnvironment& env) -> int32_t {
                          if (out == nullptr || outLen == nullptr) return 0;
                          // The odd spelling is the environment's method name and must stay in
                          // step with its declaration.
                          return env.CryptoPivate_DecryptData(keyText, data, dataLen, out, outLen,
                                                              base64Flag);
                      });
}
