/*
 * Implements the operations of one environment object: switching libcrypto's FIPS mode, keeping
 * generated RSA keys under text IDs, producing random bytes, normalising UTF-16 text, and running
 * hashes, key derivations, AES and RSA. The cryptography is largely left to the hash, AES and RSA
 * controllers; the methods here check arguments, decode keys and IVs, convert data to or from
 * Base64 or hex and release temporary buffers. CryptoInitialize creates the hash controller and
 * CryptoUnInitialize destroys it, so digests and derivations must run between the two. The key map
 * is shared between threads under m_KeysLock. Result buffers allocated here come from malloc and
 * pass to the caller.
 */
#include "crypto_library/CryptoEnvironment.h"

#include "crypto_library/AESController.h"
#include "crypto_library/CryptoConversion.h"
#include "crypto_library/HashController.h"
#include "crypto_library/RSAController.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

// Releases a temporary library buffer, wiping it first.
void FreeTemp(void* p, size_t size) {
    // free would accept null, but the wipe would write through it. Null does arrive here, for
    // example when CryptoGenerateRandomBytes fails without having needed a temporary.
    if (p == nullptr) return;
    OPENSSL_cleanse(p, size);
    free(p);
}

} // namespace

CryptoEnvironment::CryptoEnvironment() = default;

CryptoEnvironment::~CryptoEnvironment() {
    FLog.Debug("CRYPT  DeleteCryptoEnvironmentHandle.Free:0x%llx", DebugAddress(this));
    clearKeysMap();
    m_pHashController.reset();
    // The procedure is cleared last, so the texts sent by clearKeysMap above can still reach it.
    m_DebugCBProc.store(nullptr);
}

// Delivers one text to the registered procedure. The call is made while m_CallBackLock is held, so
// the texts of this environment arrive one at a time even from several threads. The lock is
// re-entrant, so a procedure that triggers another text on the same thread does not block itself.
void CryptoEnvironment::SendDebugText(int32_t level, const char* text) const {
    // Each byte becomes one UTF-16 unit, so ASCII arrives unchanged.
    const size_t n = strlen(text);
    std::vector<char16_t> wide(n + 1);
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < n; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    wide[n] = 0;
    CryptoCriticalSectionGuard guard(m_CallBackLock);
    // The pointer is read once into a local, so the null test and the call use the same value even
    // if another thread clears the member in between.
    const CryptoDebugProc proc = m_DebugCBProc.load();
    if (proc == nullptr) return;
    try {
        proc(level, wide.data());
    } catch (...) {
        // The caller's procedure must not end the operation.
    }
}

// ---------------------------------------------------------------------------------------------------------
// Life cycle

int32_t CryptoEnvironment::getCryptoFipsMode() {
    FLog.Debug("CRYPT  getCryptoFipsMode, checking fips API mode is On/Off");
    // The null argument selects libcrypto's default context, so this reads a setting shared by the
    // whole process, while bfipsMode records the outcome of this object's own switches.
    const int mode = EVP_default_properties_is_fips_enabled(nullptr);
    FLog.Debug("CRYPT  getCryptoFipsMode, FIPS_mode= %d", mode);
    FLog.Debug(mode == 1 ? "CRYPT  getCryptoFipsMode, Fips API mode is On"
                         : "CRYPT  getCryptoFipsMode, Fips API mode is Off");
    return mode;
}

// Turns the FIPS property of the default context off for 0 and on for any other value. r stays 0
// when the provider is neither available nor loadable, and the property is then left as it was.
// After a successful switch bfipsMode follows the request, and CryptoUnInitialize relies on it to
// decide whether to switch back.
int32_t CryptoEnvironment::setCryptoFipsMode(int32_t value) {
    FLog.Debug("CRYPT  setCryptoFipsMode.Attempting to set FIPS mode with value:%d", value);
    int r = 0;
    if (value == 0) {
        r = EVP_default_properties_enable_fips(nullptr, 0);
    } else {
        // FIPS mode needs the FIPS provider; without it every later fetch would fail, so refuse the switch.
        // try_load keeps the default provider's automatic activation: a failed plain load as the process's
        // first provider call would leave libcrypto with no algorithms at all.
        if (OSSL_PROVIDER_available(nullptr, "fips") == 1 ||
            OSSL_PROVIDER_try_load(nullptr, "fips", 1) != nullptr)
            r = EVP_default_properties_enable_fips(nullptr, 1);
    }
    FLog.Debug("CRYPT  setCryptoFipsMode, FIPS_mode_set(%d)=%d", value, r);
    if (r == 1) {
        FLog.Debug("CRYPT  FIPS mode set successful");
        bfipsMode = value != 0;
    } else {
        FLog.Debug("CRYPT  FIPS mode set failure");
        const CryptoError err = GetLastCryptoError();
        FLog.Debug("CRYPT  ERR_get_error:%lu,ERR_error_string:%s", err.Code, err.Text);
        bfipsMode = false;
    }
    return r;
}

// Queries the current mode first and switches only when FIPS is requested and not yet on. A
// request of 0 does not turn an active FIPS mode off. Example: request 0 with FIPS off gets 0 from
// the query, loads the tables, has its result set to 1 and ends in stInitialised. Request 1 with
// no loadable provider keeps 0, goes back to stNew and returns 0.
int32_t CryptoEnvironment::CryptoInitialize(int32_t fipsRequest) {
    state = stInitialising;
    FLog.Debug("CRYPT  CryptoInitialize, for all other environments.");
    FLog.Debug("CRYPT  CryptoInitialize.In,Mode:%d,bfipsMode:%d,state:%d", fipsRequest, bfipsMode ? 1 : 0,
               state.load());
    // libcrypto hands out the oldest queued error first, so leftovers of earlier calls on this
    // thread must go; otherwise a failed switch would report one of them instead of its own error.
    ERR_clear_error();
    int32_t result = getCryptoFipsMode();
    if (fipsRequest != 0 && result != 1) result = setCryptoFipsMode(fipsRequest);
    if (result == 1 || fipsRequest == 0) {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        FLog.Debug("CRYPT  CryptoInitialize.ERR_load_crypto_strings()");
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        FLog.Debug("CRYPT  CryptoInitialize.OpenSSL_add_all_algorithms()");
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        FLog.Debug("CRYPT  CryptoInitialize.OpenSSL_add_all_digests()");
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
        FLog.Debug("CRYPT  CryptoInitialize.OpenSSL_add_all_ciphers()");
        if (fipsRequest == 0) result = 1;
    }
    if (result > 0) {
        // Initialising again keeps the existing controller. The state moves to stInitialised only
        // once the controller exists.
        if (!m_pHashController) m_pHashController = std::make_unique<HashController>(this);
        state = stInitialised;
        result = 1;
    } else {
        state = stNew;
        result = 0;
    }
    FLog.Debug("CRYPT  Initialize.Out,bfipsMode:%d,state:%d", bfipsMode ? 1 : 0, state.load());
    return result;
}

int32_t CryptoEnvironment::CryptoUnInitialize() {
    state = stUnInitialising;
    FLog.Debug("CRYPT  CryptoUnInitialize.In,FipsMode:%d,state:%d", bfipsMode ? 1 : 0, state.load());
    // bfipsMode limits the switch back to a mode that this object itself turned on. The property
    // belongs to the whole process, so the switch also affects other environments that use the
    // default context.
    if (bfipsMode) setCryptoFipsMode(0);
    // libcrypto 3 cleans up at process exit by itself; its explicit clean-ups are no-ops now, and the
    // tables stay usable for the other environments of the process.
    FLog.Debug("CRYPT  CryptoUnInitialize.EVP_cleanup()");
    FLog.Debug("CRYPT  CryptoUnInitialize.CRYPTO_cleanup_all_ex_data()");
    FLog.Debug("CRYPT  CryptoUnInitialize.ERR_free_strings()");
    // Destroys the stored RSA controllers, so key IDs handed out earlier are no longer found, even
    // after a new CryptoInitialize.
    clearKeysMap();
    state = stUnInitialised;
    m_pHashController.reset();
    FLog.Debug("CRYPT  CryptoUnInitialize.out,FipsMode:%d,state:%d", bfipsMode ? 1 : 0, state.load());
    return 1;
}

// Frees a malloc'd block and wipes it first when the size lies between 1 and INT_MAX - 1. A size
// of 0, a negative one or INT_MAX skips the wipe and only frees. Null is accepted and also returns
// 1.
int32_t CryptoEnvironment::CryptoFreeBlock(void* buffer, int32_t size) {
    FLog.Debug("CRYPT  CryptoFreeBlock:0x%llx,size:%d", DebugAddress(buffer), size);
    if (buffer == nullptr) return 1;
    if (size > 0 && size < INT_MAX) {
        // Never wipe past the block, whatever size the caller claims.
        const size_t usable = malloc_usable_size(buffer);
        // A size of 100 claimed for a 33-byte block is cut to what malloc really set aside, which
        // is at least 33 and may be slightly more.
        OPENSSL_cleanse(buffer, std::min(static_cast<size_t>(size), usable));
    }
    free(buffer);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Key store

int32_t CryptoEnvironment::InsertObjectToMap(const std::string& keyID,
                                             std::unique_ptr<RSAController> controller) {
    CryptoCriticalSectionGuard guard(m_KeysLock);
    // The address is taken for the debug text before the move leaves controller empty.
    RSAController* raw = controller.get();
    m_KeysObjectList.emplace(keyID, std::move(controller)); // an existing entry stays
    FLog.Debug("CRYPT  CryptoEnvironment::InsertObjectToMap.m_KeysObjectList.insert(%s,0x%llx)=%zu",
               keyID.c_str(), DebugAddress(raw), m_KeysObjectList.size());
    return 1;
}

// The map keeps ownership of the returned controller, and the guard here ends with the return. A
// caller that uses the pointer must therefore hold m_KeysLock around both the lookup and the use,
// as CryptoGetRSAPublicKey does. A null ID is treated like an unknown one.
RSAController* CryptoEnvironment::FindObjectFromMapByKeyID(const char* keyID) {
    CryptoCriticalSectionGuard guard(m_KeysLock);
    if (keyID != nullptr) {
        const auto it = m_KeysObjectList.find(keyID);
        if (it != m_KeysObjectList.end()) return it->second.get();
    }
    FLog.Debug("CRYPT  CryptoEnvironment::FindObjectFromMapByKeyID.Error(Key Not Found)");
    return nullptr;
}

int32_t CryptoEnvironment::RemoveObjectFromMap(const char* keyID) {
    CryptoCriticalSectionGuard guard(m_KeysLock);
    FLog.Debug("CRYPT   CryptoEnvironment::RemoveObjectFromMap.In,count=%zu", m_KeysObjectList.size());
    const auto it = keyID != nullptr ? m_KeysObjectList.find(keyID) : m_KeysObjectList.end();
    if (it == m_KeysObjectList.end()) {
        FLog.Debug("CRYPT   CryptoEnvironment::RemoveObjectFromMap.Error(Key Not Found)");
        return CRYPTO_RSA_INVALID_KEYID;
    }
    // Erasing the entry destroys the controller through its unique_ptr, so pointers obtained from
    // an earlier lookup become invalid here.
    m_KeysObjectList.erase(it);
    FLog.Debug("CRYPT   CryptoEnvironment::RemoveObjectFromMap.Out,count=%zu", m_KeysObjectList.size());
    return 1;
}

// Runs from CryptoUnInitialize and again from the destructor; on an empty map the second run only
// sends its texts.
void CryptoEnvironment::clearKeysMap() {
    CryptoCriticalSectionGuard guard(m_KeysLock);
    FLog.Debug("CRYPT  CryptoEnvironment.clearKeysMap.In,keyCount:%zu,", m_KeysObjectList.size());
    m_KeysObjectList.clear();
    FLog.Debug("CRYPT  CryptoEnvironment.clearKeysMap.Out,keyCount:%zu,", m_KeysObjectList.size());
}

// ---------------------------------------------------------------------------------------------------------
// Random bytes and normalisation

int32_t CryptoEnvironment::CryptoGenerateRandomBytes(unsigned char* buffer, int32_t count, int32_t hexFlag) {
    // With hexFlag 1 the caller's buffer must hold count * 2 + 1 characters, so 16 random bytes
    // need 33. With any other value exactly count raw bytes are written and no terminator follows.
    FLog.Debug("CRYPT  CryptoGenerateRandomBytes.In,numOfRANDBytes:%d", count);
    unsigned char* temp = nullptr;
    const size_t tempSize = static_cast<size_t>(count) * 2 + 1;
    if (hexFlag == 1) {
        temp = static_cast<unsigned char*>(malloc(tempSize));
        if (temp == nullptr) {
            FLog.Debug("CRYPT  CryptoGenerateRandomBytes.Error(CRYPTO_OUTOFMEMORY)");
            return CRYPTO_OUTOFMEMORY;
        }
        FLog.Debug("CRYPT  CryptoGenerateRandomBytes.malloc(%zu) = 0x%llx", tempSize, DebugAddress(temp));
    }
    // In hex mode the raw bytes go to the temporary first, because the caller's buffer is to
    // receive the text made from them.
    const int r = RAND_bytes(hexFlag == 1 ? temp : buffer, count);
    FLog.Debug("CRYPT  CryptoGenerateRandomBytes.RAND_bytes()=%d", r);
    // RAND_bytes returns 1 on success and 0 or -1 on failure. On failure the return value comes
    // from the translated libcrypto error instead.
    if (r <= 0) {
        const CryptoError err = GetLastCryptoError();
        FLog.Debug("CRYPT  CryptoGenerateRandomBytes.ERR_get_error:%lu,ERR_error_string:%s", err.Code,
                   err.Text);
        const int32_t code = translateErrorCode(err.Code);
        FLog.Debug("CRYPT  CryptoGenerateRandomBytes,translateErrorCode:%d", code);
        FreeTemp(temp, tempSize);
        return code;
    }
    if (hexFlag == 1) {
        CryptoConversion conv(this);
        // The hex text of more than 2^30 bytes does not fit the conversion's size: no text, no success.
        const int32_t converted = tempSize <= static_cast<size_t>(INT32_MAX)
                                      ? conv.ToHexCryptoAPI(temp, count, reinterpret_cast<char*>(buffer),
                                                            static_cast<int32_t>(tempSize))
                                      : 0;
        FLog.Debug("CRYPT  CryptoGenerateRandomBytes.free(%zu) = 0x%llx", tempSize, DebugAddress(temp));
        // The temporary is wiped and freed before the conversion result is examined, so both
        // outcomes release it.
        FreeTemp(temp, tempSize);
        if (converted != 1) return 0;
    }
    FLog.Debug("CRYPT  CryptoGenerateRandomBytes.Out");
    return r;
}

int32_t CryptoEnvironment::NormalizedData(const char16_t* text, int32_t form, char16_t** out,
                                          int32_t* outLen) {
    *out = nullptr;
    *outLen = 0;
    // text must be a non-null, NUL-terminated string. Counting stops at INT32_MAX because ICU
    // takes its lengths as int32_t.
    size_t length = 0;
    while (text[length] != 0 && length < static_cast<size_t>(INT32_MAX))
        ++length;
    const auto len = static_cast<int32_t>(length);
    FLog.Debug("CRYPT  NormalizedData.In,NT:%d,dataLen:%d", form, len);

    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm = nullptr;
    // Forms 1, 2, 5 and 6 select NFC, NFD, NFKC and NFKD. Any other value leaves norm null and
    // ends at the test below. A return of 1 alone does not promise a result: an unknown form,
    // invalid text or a failed allocation also returns 1, with *out null and *outLen 0, so callers
    // have to look at *out.
    switch (form) {
    case 1:
        norm = unorm2_getNFCInstance(&status);
        break;
    case 2:
        norm = unorm2_getNFDInstance(&status);
        break;
    case 5:
        norm = unorm2_getNFKCInstance(&status);
        break;
    case 6:
        norm = unorm2_getNFKDInstance(&status);
        break;
    default:
        break;
    }
    if (norm == nullptr || U_FAILURE(status)) {
        FLog.Debug("CRYPT  NormalizedData.Error.GetLastError()=%d", 87);
        FLog.Debug("CRYPT  NormalizedData.Out");
        return 1;
    }
    // Unpaired surrogates are no Unicode text: nothing to normalise and nothing produced.
    for (int32_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        // A valid pair is stepped over as a whole, so its trail unit is not judged alone. For
        // 0xD83D 0xDE00 the lead matches and i moves on to the trail. A trail without a lead, or a
        // lead as the last unit, falls into the second branch and ends the call.
        if (U16_IS_LEAD(c) && i + 1 < len && U16_IS_TRAIL(text[i + 1])) {
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            FLog.Debug("CRYPT  NormalizedData.Error.GetLastError()=%d", 1113);
            FLog.Debug("CRYPT  NormalizedData.Error.Invalid Unicode found at input character index=%d", i);
            FLog.Debug("CRYPT  NormalizedData.Out");
            return 1;
        }
    }
    // Tested before anything is allocated, so text that needs no change leaves *out null; the
    // caller goes on using its own input.
    if (unorm2_isNormalized(norm, reinterpret_cast<const UChar*>(text), len, &status) && U_SUCCESS(status)) {
        FLog.Debug("CRYPT  NormalizedData.Already noramlized in this form");
        return CRYPTO_ALREADY_NORMALIZED;
    }
    // ICU functions do nothing when status already holds a failure, so an error from the check
    // above must be cleared before the next call.
    status = U_ZERO_ERROR;
    const int32_t needed =
        unorm2_normalize(norm, reinterpret_cast<const UChar*>(text), len, nullptr, 0, &status);
    // The call without a destination only measures the result. ICU answers it with
    // U_BUFFER_OVERFLOW_ERROR when there is something to write, so this one failure status is
    // expected and lets the method go on.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        FLog.Debug("CRYPT  NormalizedData.Error.GetLastError()=%d", static_cast<int>(status));
        FLog.Debug("CRYPT  NormalizedData.Out");
        return 1;
    }
    // needed counts UTF-16 units without the terminator: a result of 5 units takes (5 + 1) * 2 =
    // 12 bytes.
    const size_t bytes = (static_cast<size_t>(needed) + 1) * sizeof(char16_t);
    auto* dst = static_cast<char16_t*>(malloc(bytes));
    if (dst == nullptr) {
        FLog.Debug("CRYPT  NormalizedData.Error(CRYPTO_OUTOFMEMORY)");
        FLog.Debug("CRYPT  NormalizedData.Out");
        return 1;
    }
    FLog.Debug("CRYPT  NormalizedData.outnormalizedData.malloc(%zu) = 0x%llx", bytes, DebugAddress(dst));
    // The overflow status left by the measuring call counts as a failure for ICU, so without this
    // reset the real conversion would write nothing.
    status = U_ZERO_ERROR;
    const int32_t written = unorm2_normalize(norm, reinterpret_cast<const UChar*>(text), len,
                                             reinterpret_cast<UChar*>(dst), needed + 1, &status);
    if (U_FAILURE(status)) {
        FLog.Debug("CRYPT  NormalizedData.Error.GetLastError()=%d", static_cast<int>(status));
        FreeTemp(dst, bytes);
        FLog.Debug("CRYPT  NormalizedData.Out");
        return 1;
    }
    dst[written] = 0;
    *out = dst;
    *outLen = written;
    FLog.Debug("CRYPT  NormalizedData.Success.Actual Size=%d,normalizeDataLen=%d", written + 1, written);
    FLog.Debug("CRYPT  NormalizedData.Out");
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Digests and derivations

int32_t CryptoEnvironment::GenerateSHA2ForData(const char* data, int32_t dataLen, int32_t hashType,
                                               char* hexDigest, int32_t* outLen) {
    FLog.Debug("CRYPT  GenerateSHA2ForData.In,szData:%d,hashType:%d", dataLen, hashType);
    // This dereferences m_pHashController, so CryptoInitialize must have succeeded before. The
    // same holds for the file hash, PBKDF2, session-key and KEK methods below.
    const int32_t r = m_pHashController->GenerateSHA2ForData(data, dataLen, hashType, hexDigest, outLen);
    FLog.Debug("CRYPT  GenerateSHA2ForData.Out,retCode=%d", r);
    return r;
}

int32_t CryptoEnvironment::CryptoGenerateSHA2ForFile(const char* filePath, int32_t hashType, char** out,
                                                     int32_t* outLen) {
    FLog.Debug("CRYPT  CryptoGenerateSHA2ForFile.In,FilePath:%s,hashType:%d", filePath, hashType);
    const int32_t r = m_pHashController->GenerateSHA2ForFile(filePath, hashType, out, outLen);
    FLog.Debug("CRYPT  CryptoGenerateSHA2ForFile.Out");
    return r;
}

int32_t CryptoEnvironment::CryptoPassword_Hash_PBKDF2(const char16_t* password, int32_t passwordLen,
                                                      const char* salt, int32_t saltLen, int32_t iterations,
                                                      int32_t hashType, char** out, int32_t* outLen) {
    FLog.Debug("CRYPT  CryptoPassword_Hash_PBKDF2.In,passLen:%d,saltLen:%d", passwordLen, saltLen);
    const int32_t r = m_pHashController->Hash_PBKDF2(password, passwordLen, salt, saltLen, iterations,
                                                     hashType, out, outLen);
    FLog.Debug("CRYPT  CryptoPassword_Hash_PBKDF2.Out");
    return r;
}

// Derives a key from two randoms and a premaster secret, each given as hex digits or raw
// characters. The first failing check decides the code: lengths, then null pointers, then decoding
// in the order server, client, premaster. With hexFlag 1 the caller gets lowercase hex text and
// *outLen counts its digits without the NUL, so a 32-byte key gives 64; otherwise the controller
// fills out and outLen itself.
int32_t CryptoEnvironment::CryptoComputeSessionKey(const char* serverRandom, int32_t serverRandomLen,
                                                   const char* clientRandom, int32_t clientRandomLen,
                                                   const char* premaster, int32_t premasterLen,
                                                   int32_t keySize, char** out, int32_t* outLen,
                                                   int32_t hexFlag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug(
        "CRYPT  "
        "CryptoComputeSessionKey.In,serverRandomLen:%d,clientRandomLen:%d,premasterSecretLen:%d,HType:%d",
        serverRandomLen, clientRandomLen, premasterLen, keySize);
    if (serverRandomLen <= 0 || clientRandomLen <= 0 || premasterLen <= 0) {
        FLog.Debug("CRYPT  CryptoComputeSessionKey.Error(CRYPTO_GENERIC_INVALID_LEN)");
        return CRYPTO_GENERIC_INVALID_LEN;
    }
    if (serverRandom == nullptr) return CRYPTO_INVALID_SERVER_RANDOM;
    if (clientRandom == nullptr) return CRYPTO_INVALID_CLIENT_RANDOM;
    if (premaster == nullptr) return CRYPTO_INVALID_PREMASTER_SECRET;
    // The destructors of these buffers wipe the decoded secrets on whichever path the method
    // returns.
    DecodeBuffer sr;
    DecodeBuffer cr;
    DecodeBuffer pm;
    // Inputs that fit the work buffers neither as hex nor as raw bytes are refused, never cut.
    if (DecodeHexOrCopy(serverRandom, serverRandomLen, sr) < 0) {
        FLog.Debug("CRYPT  CryptoComputeSessionKey.Error(CRYPTO_INVALID_SERVER_RANDOM)");
        return CRYPTO_INVALID_SERVER_RANDOM;
    }
    if (DecodeHexOrCopy(clientRandom, clientRandomLen, cr) < 0) {
        FLog.Debug("CRYPT  CryptoComputeSessionKey.Error(CRYPTO_INVALID_CLIENT_RANDOM)");
        return CRYPTO_INVALID_CLIENT_RANDOM;
    }
    if (DecodeHexOrCopy(premaster, premasterLen, pm) < 0) {
        FLog.Debug("CRYPT  CryptoComputeSessionKey.Error(CRYPTO_INVALID_PREMASTER_SECRET)");
        return CRYPTO_INVALID_PREMASTER_SECRET;
    }
    int32_t result = 0;
    if (hexFlag != 1) {
        result = m_pHashController->ComputeMasterSecret(sr.Bytes, sr.Length, cr.Bytes, cr.Length, pm.Bytes,
                                                        pm.Length, keySize, out, outLen);
    } else {
        // The binary key stays in locals in hex mode. The caller's pointers are set only once the
        // text is complete, so a failed conversion leaves them at null and 0.
        char* key = nullptr;
        int32_t keyLen = 0;
        result = m_pHashController->ComputeMasterSecret(sr.Bytes, sr.Length, cr.Bytes, cr.Length, pm.Bytes,
                                                        pm.Length, keySize, &key, &keyLen);
        if (result == 1) {
            const int32_t size = keyLen * 2 + 1;
            char* text = static_cast<char*>(malloc(static_cast<size_t>(size)));
            if (text == nullptr) {
                FLog.Debug("CRYPT  CryptoComputeSessionKey.Error(CRYPTO_OUTOFMEMORY)");
                result = CRYPTO_OUTOFMEMORY;
            } else {
                FLog.Debug("CRYPT  CryptoComputeSessionKey.malloc(%d),pDst=0x%llx", size, DebugAddress(text));
                CryptoConversion conv(this);
                if (conv.ToHexCryptoAPI(reinterpret_cast<unsigned char*>(key), keyLen, text, size) == 1) {
                    *out = text;
                    *outLen = keyLen * 2;
                } else {
                    free(text);
                    result = 0;
                }
            }
            FLog.Debug("CRYPT  CryptoEnvironment.CryptoComputeSessionKey.masterSecret.Free:0x%llx",
                       DebugAddress(key));
            // Reached whether or not the text could be made, so the binary key is wiped in each
            // case. The wipe covers keyLen + 1 bytes, so ComputeMasterSecret has to return a
            // buffer of at least that size.
            FreeTemp(key, static_cast<size_t>(keyLen) + 1);
        }
    }
    FLog.Debug("CRYPT  CryptoComputeSessionKey.Out");
    return result;
}

// Passes password, salt and iteration count to Compute_KEK as given, without hex decoding, and
// itself takes care only of the output form. hexFlag works as in CryptoComputeSessionKey.
int32_t CryptoEnvironment::CryptoComputeKEK(const char* password, int32_t passwordLen, const char* salt,
                                            int32_t saltLen, int32_t iterations, int32_t keyLen, char** out,
                                            int32_t* outLen, int32_t hexFlag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoComputeKEK.In,passLen:%d,saltLen:%d,ic:%d,hexFlag:%d", passwordLen, saltLen,
               iterations, hexFlag);
    int32_t result = 0;
    if (hexFlag != 1) {
        result = m_pHashController->Compute_KEK(password, passwordLen, salt, saltLen, iterations, keyLen, out,
                                                outLen);
    } else {
        char* key = nullptr;
        int32_t len = 0;
        result = m_pHashController->Compute_KEK(password, passwordLen, salt, saltLen, iterations, keyLen,
                                                &key, &len);
        if (result == 1) {
            // Two digits per byte and the NUL: a 32-byte key takes 65 bytes, and *outLen becomes
            // 64.
            const int32_t size = len * 2 + 1;
            char* text = static_cast<char*>(malloc(static_cast<size_t>(size)));
            if (text == nullptr) {
                FLog.Debug("CRYPT  CryptoComputeKEK.Error(CRYPTO_OUTOFMEMORY)");
                result = CRYPTO_OUTOFMEMORY;
            } else {
                FLog.Debug("CRYPT  CryptoComputeKEK.malloc(%d),pDst=0x%llx", size, DebugAddress(text));
                CryptoConversion conv(this);
                if (conv.ToHexCryptoAPI(reinterpret_cast<unsigned char*>(key), len, text, size) == 1) {
                    *out = text;
                    *outLen = len * 2;
                } else {
                    free(text);
                    result = 0;
                }
            }
            FLog.Debug("CRYPT  CryptoEnvironment.CryptoComputeKEK.keyEncryptionKey.Free:0x%llx",
                       DebugAddress(key));
            // As with the session key, Compute_KEK must return at least len + 1 bytes, because
            // this wipe reaches one byte past the key.
            FreeTemp(key, static_cast<size_t>(len) + 1);
        }
    }
    FLog.Debug("CRYPT  CryptoComputeKEK.Out");
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// AES and key files

namespace {

// Key and IV rules shared by encryption and decryption. Returns 1 with both buffers filled, or the refusal.
int32_t DecodeKeyAndIV(const CryptoCallBack& log, const char* op, const char* key, int32_t keyLen,
                       const char* iv, int32_t ivLen, int32_t aesType, DecodeBuffer& keyBuf,
                       DecodeBuffer& ivBuf) {
    if (key == nullptr || keyLen < 0) {
        log.Debug("CRYPT  Crypto%s.Error(CRYPTO_INVALID_AES_KEY)", op);
        return CRYPTO_INVALID_AES_KEY;
    }
    if (iv == nullptr || ivLen < 0) {
        log.Debug("CRYPT  Crypto%s.Error(CRYPTO_INVALID_IV)", op);
        return CRYPTO_INVALID_IV;
    }
    // Only keys that look like hex are held to an exact size: 32, 48 or 64 digits for types 1, 2
    // and 3, which decode to 16, 24 or 32 bytes. A 32-character key made of hex digits is thus
    // refused for type 3. Raw keys skip this test, and so does a type outside 1 to 3, which is
    // passed on to the AES controller.
    if (IsHexString(key, keyLen)) {
        const bool sizeOk = (aesType == 1 && keyLen == 32) || (aesType == 2 && keyLen == 48) ||
                            (aesType == 3 && keyLen == 64) || aesType < 1 || aesType > 3;
        if (!sizeOk) {
            log.Debug("CRYPT  AESController.%s.Error(input invalid key length)", op);
            return CRYPTO_INVALID_AES_KEY;
        }
    }
    // An IV needs at least 16 bytes, which is 32 digits as hex or 16 raw characters. Longer ones
    // pass here and are bounded only by the work buffer below.
    if (ivLen < (IsHexString(iv, ivLen) ? 32 : 16)) {
        log.Debug("CRYPT  AESController.%s.Error(input invalid iv length)", op);
        return CRYPTO_INVALID_IV;
    }
    // Texts longer than a work buffer are refused; short raw ones leave the rest of the buffer zero.
    if (DecodeHexOrCopy(key, keyLen, keyBuf) < 0) {
        log.Debug("CRYPT  Crypto%s.Error(CRYPTO_INVALID_AES_KEY)", op);
        return CRYPTO_INVALID_AES_KEY;
    }
    if (DecodeHexOrCopy(iv, ivLen, ivBuf) < 0) {
        log.Debug("CRYPT  Crypto%s.Error(CRYPTO_INVALID_IV)", op);
        return CRYPTO_INVALID_IV;
    }
    return 1;
}

} // namespace

// base64Flag 1 asks for Base64 text, and any other value for binary cipher text.
// CryptoAES_DecryptData uses 2 for Base64 input, so the same flag value does not select Base64 in
// both directions.
int32_t CryptoEnvironment::CryptoAES_EncryptData(const char* data, int32_t dataLen, const char* key,
                                                 int32_t keyLen, const char* iv, int32_t ivLen,
                                                 int32_t aesType, char** out, int32_t* outLen,
                                                 int32_t base64Flag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoAES_EncryptData.In,plaintext_len:%d,key_len:%d,iv_len:%d", dataLen, keyLen,
               ivLen);
    DecodeBuffer keyBuf;
    DecodeBuffer ivBuf;
    int32_t result = DecodeKeyAndIV(FLog, "AES_EncryptData", key, keyLen, iv, ivLen, aesType, keyBuf, ivBuf);
    if (result != 1) return result;
    AESController aes(this);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (base64Flag != 1) {
        result = aes.EncryptData_AES(bytes, dataLen, keyBuf.Bytes, ivBuf.Bytes, aesType, out, outLen);
    } else {
        // In Base64 mode the binary cipher text is only an intermediate: ToBase64Crypto allocates
        // the caller's buffer, and this one is freed below.
        char* cipher = nullptr;
        int32_t cipherLen = 0;
        result = aes.EncryptData_AES(bytes, dataLen, keyBuf.Bytes, ivBuf.Bytes, aesType, &cipher, &cipherLen);
        if (result == 1) {
            CryptoConversion conv(this);
            const int32_t n = conv.ToBase64Crypto(reinterpret_cast<unsigned char*>(cipher), cipherLen, out);
            // ToBase64Crypto returns the text length, 0 or an error code. A 0, which an empty
            // cipher text would also give, turns the result into 0; a negative code is passed on.
            // *outLen stays 0 in both cases.
            if (n > 0) {
                *outLen = n;
            } else {
                FLog.Debug("CRYPT  CryptoEnvironment.CryptoAES_EncryptData.GetLastError=%d", n);
                *out = nullptr;
                result = n < 0 ? n : 0;
            }
            FLog.Debug("CRYPT  CryptoEnvironment.CryptoAES_EncryptData.AESEncrypedData.Free:0x%llx",
                       DebugAddress(cipher));
            free(cipher);
        }
    }
    FLog.Debug("CRYPT  CryptoAES_EncryptData.Out");
    return result;
}

int32_t CryptoEnvironment::CryptoAES_DecryptData(const char* data, int32_t dataLen, const char* key,
                                                 int32_t keyLen, const char* iv, int32_t ivLen,
                                                 int32_t aesType, char** out, int32_t* outLen,
                                                 int32_t base64Flag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoAES_DecryptData.In,ciphertext_len:%d,key_len:%d,iv_len:%d", dataLen, keyLen,
               ivLen);
    // A dataLen of 0 passes this test. With base64Flag 2 the call then ends with 0, because
    // FromBase64Crypto decodes nothing.
    if (data == nullptr || dataLen < 0) {
        FLog.Debug("CRYPT  CryptoAES_DecryptData.Error(CRYPTO_INVALID_ENCRYPTIONDATA)");
        return CRYPTO_INVALID_ENCRYPTIONDATA;
    }
    DecodeBuffer keyBuf;
    DecodeBuffer ivBuf;
    int32_t result = DecodeKeyAndIV(FLog, "AES_DecryptData", key, keyLen, iv, ivLen, aesType, keyBuf, ivBuf);
    if (result != 1) return result;
    AESController aes(this);
    if (base64Flag == 2) {
        CryptoConversion conv(this);
        unsigned char* decoded = nullptr;
        const int32_t n = conv.FromBase64Crypto(data, dataLen, &decoded);
        if (n <= 0) {
            FLog.Debug("CRYPT  CryptoEnvironment.CryptoAES_DecryptData.GetLastError=%d", n);
            result = n < 0 ? n : 0;
        } else {
            // The length passed on is the number of decoded bytes, not dataLen, which also counts
            // padding and white space.
            result = aes.DecryptData_AES(decoded, n, keyBuf.Bytes, ivBuf.Bytes, aesType, out, outLen);
        }
        FLog.Debug("CRYPT  CryptoEnvironment.CryptoAES_DecryptData.AESEncrypedData.Free:0x%llx",
                   DebugAddress(decoded));
        // FromBase64Crypto can leave a buffer behind even when it returns 0, so decoded is freed
        // on both paths. If nothing was allocated it is null, which free accepts.
        free(decoded);
    } else {
        result = aes.DecryptData_AES(reinterpret_cast<const unsigned char*>(data), dataLen, keyBuf.Bytes,
                                     ivBuf.Bytes, aesType, out, outLen);
    }
    FLog.Debug("CRYPT  CryptoAES_DecryptData.Out");
    return result;
}

// Encrypts a key under a key-encryption key and stores the cipher text in a file, as Base64 when
// base64Flag is 1 and as binary otherwise. KEK and IV go straight to DecodeHexOrCopy without the
// length rules of DecodeKeyAndIV, so a shorter value leaves the rest of its buffer zero.
int32_t CryptoEnvironment::WriteKeyToFileAsEncrypted(const char* key, int32_t keyLen, const char* kek,
                                                     int32_t kekLen, const char* iv, int32_t ivLen,
                                                     const char* filePath, int32_t base64Flag) {
    FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.In,keyToWrite_len:%d,KEK_len:%d", keyLen, kekLen);
    if (key == nullptr) {
        FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Error(CRYPTO_INVALID_AES_KEY)");
        return CRYPTO_INVALID_AES_KEY;
    }
    if (kek == nullptr || kekLen < 0) {
        FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Error(input KEK is invalid)");
        return CRYPTO_INVALID_KEK;
    }
    if (iv == nullptr || ivLen <= 0) {
        FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Error(input iv is invalid)");
        return CRYPTO_INVALID_IV;
    }
    if (filePath == nullptr) return CRYPTO_INVALID_FILEPATH;
    DecodeBuffer kekBuf;
    DecodeBuffer ivBuf;
    if (DecodeHexOrCopy(kek, kekLen, kekBuf) < 0) {
        FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Error(input KEK is invalid)");
        return CRYPTO_INVALID_KEK;
    }
    if (DecodeHexOrCopy(iv, ivLen, ivBuf) < 0) {
        FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Error(input iv is invalid)");
        return CRYPTO_INVALID_IV;
    }
    AESController aes(this);
    char* cipher = nullptr;
    int32_t cipherLen = 0;
    // The key is encrypted as the characters given, not decoded first: 64 hex digits are 64 bytes
    // of plain text. The type is fixed at 3, so ReadKeyFromFileAsDecrypted has to use 3 as well.
    int32_t result = aes.EncryptData_AES(reinterpret_cast<const unsigned char*>(key), keyLen, kekBuf.Bytes,
                                         ivBuf.Bytes, 3, &cipher, &cipherLen);
    if (result == 1) {
        if (base64Flag == 1) {
            CryptoConversion conv(this);
            char* text = nullptr;
            const int32_t n = conv.ToBase64Crypto(reinterpret_cast<unsigned char*>(cipher), cipherLen, &text);
            if (n <= 0) {
                FLog.Debug("CRYPT  CryptoEnvironment.WriteKeyToFileAsEncrypted.GetLastError=%d", n);
                result = n < 0 ? n : 0;
            } else {
                // n leaves out the terminating NUL, so the terminator is not among the bytes
                // handed over for the file.
                result = aes.WriteToFile(filePath, reinterpret_cast<unsigned char*>(text), n);
            }
            FLog.Debug("CRYPT  CryptoEnvironment.WriteKeyToFileAsEncrypted.base64Data.Free:0x%llx",
                       DebugAddress(text));
            // Null when the conversion got no memory or had nothing to convert, which free
            // accepts.
            free(text);
        } else {
            result = aes.WriteToFile(filePath, reinterpret_cast<unsigned char*>(cipher), cipherLen);
        }
        FLog.Debug("CRYPT  CryptoEnvironment.WriteKeyToFileAsEncrypted.AESEncrypedData.Free:0x%llx",
                   DebugAddress(cipher));
        free(cipher);
    }
    FLog.Debug("CRYPT  WriteKeyToFileAsEncrypted.Out");
    return result;
}

// Reverses WriteKeyToFileAsEncrypted and needs the same KEK and IV. A file written with base64Flag
// 1 must be read with 2. The file is read before KEK and IV are decoded, so a read failure is
// reported ahead of an overlong KEK or IV.
int32_t CryptoEnvironment::ReadKeyFromFileAsDecrypted(const char* filePath, const char* kek, int32_t kekLen,
                                                      const char* iv, int32_t ivLen, char** out,
                                                      int32_t* outLen, int32_t base64Flag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  ReadKeyFromFileAsDecrypted.In,KEK_len:%d", kekLen);
    if (kek == nullptr || kekLen < 0) {
        FLog.Debug("CRYPT  ReadKeyFromFileAsDecrypted.Error(CRYPTO_INVALID_KEK)");
        return CRYPTO_INVALID_KEK;
    }
    if (iv == nullptr || ivLen <= 0) {
        FLog.Debug("CRYPT  ReadKeyFromFileAsDecrypted.Error(CRYPTO_INVALID_IV)");
        return CRYPTO_INVALID_IV;
    }
    if (filePath == nullptr) return CRYPTO_INVALID_FILEPATH;
    AESController aes(this);
    unsigned char* fileData = nullptr;
    int32_t fileLen = 0;
    int32_t result = aes.ReadFromFile(filePath, &fileData, &fileLen);
    if (result != 1) return result;
    DecodeBuffer kekBuf;
    DecodeBuffer ivBuf;
    unsigned char* decoded = nullptr;
    // From here on a refusal only sets result instead of returning, because fileData still has to
    // be freed at the end.
    if (DecodeHexOrCopy(kek, kekLen, kekBuf) < 0) {
        result = CRYPTO_INVALID_KEK;
    } else if (DecodeHexOrCopy(iv, ivLen, ivBuf) < 0) {
        result = CRYPTO_INVALID_IV;
    } else if (base64Flag == 2) {
        CryptoConversion conv(this);
        const int32_t n = conv.FromBase64Crypto(reinterpret_cast<char*>(fileData), fileLen, &decoded);
        // A positive n is the cipher text length for the decryption. 0 means the file held no
        // valid Base64, and a negative code is passed on as it is.
        result = n > 0 ? aes.DecryptData_AES(decoded, n, kekBuf.Bytes, ivBuf.Bytes, 3, out, outLen)
                       : (n < 0 ? n : 0);
    } else {
        result = aes.DecryptData_AES(fileData, fileLen, kekBuf.Bytes, ivBuf.Bytes, 3, out, outLen);
    }
    FLog.Debug("CRYPT  CryptoEnvironment.ReadKeyFromFileAsDecrypted.AESEncrypedData.Free:0x%llx",
               DebugAddress(fileData));
    free(fileData);
    FLog.Debug("CRYPT  CryptoEnvironment.ReadKeyFromFileAsDecrypted.base64Data.Free:0x%llx",
               DebugAddress(decoded));
    // Stays null unless the Base64 branch ran, and may be set even if decoding failed there.
    free(decoded);
    FLog.Debug("CRYPT  ReadKeyFromFileAsDecrypted.Out");
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// RSA

int32_t CryptoEnvironment::CryptoGenerateRSAKeys(int32_t keyBits, char** outKeyID) {
    *outKeyID = nullptr;
    // The key pair stays in the store until CryptoReleaseRSAKeys or clearKeysMap drops it. The
    // caller receives only a malloc'd copy of the ID, which the export and release methods take.
    FLog.Debug("CRYPT  CryptoGenerateRSAKeys.In,keySize:%d,address:0x%x", keyBits, 0);
    auto controller = std::make_unique<RSAController>(this);
    int32_t result = controller->CreateRSAKeys(keyBits);
    // An ID is generated only for a key that was created, so a failure of either step returns its
    // code before anything enters the store.
    if (result == 1) result = controller->generateGUID();
    if (result != 1) return result; // the controller is destroyed here
    // The ID is copied before the move. Afterwards the store owns the controller, and another
    // thread could release it.
    const std::string id = controller->KeyID();
    InsertObjectToMap(id, std::move(controller));
    char* text = static_cast<char*>(malloc(33));
    if (text == nullptr) {
        FLog.Debug("CRYPT  CryptoEnvironment.CryptoGenerateRSAKeys.Error(CRYPTO_OUTOFMEMORY)");
        return CRYPTO_OUTOFMEMORY;
    }
    FLog.Debug("CRYPT  CryptoEnvironment.CryptoGenerateRSAKeys.malloc(%d) = 0x%llx", 33, DebugAddress(text));
    // Copies 32 characters and the NUL. The fixed size relies on generateGUID producing an ID of
    // exactly 32 characters; a shorter one would make this read past its end.
    memcpy(text, id.c_str(), 33);
    FLog.Debug("CRYPT  CryptoEnvironment.CryptoGenerateRSAKeys.Utils::strCopy() = %d", 32);
    *outKeyID = text;
    return 1;
}

int32_t CryptoEnvironment::CryptoReleaseRSAKeys(const char* keyID) {
    FLog.Debug("CRYPT  CryptoReleaseRSAKeys.In,KeyID:%s,address:0x%llx", keyID ? keyID : "",
               DebugAddress(keyID));
    // Held across lookup and removal, so no other thread can take the entry out in between. Both
    // helpers lock m_KeysLock again, which works because the lock is re-entrant.
    CryptoCriticalSectionGuard guard(m_KeysLock);
    if (FindObjectFromMapByKeyID(keyID) == nullptr) {
        FLog.Debug("CRYPT  CryptoReleaseRSAKeys.Error(Key not found)");
        return CRYPTO_RSA_INVALID_KEYID;
    }
    const int32_t r = RemoveObjectFromMap(keyID); // destroys the controller
    FLog.Debug("CRYPT  CryptoReleaseRSAKeys.RemoveObjectFromMap()=%d", r);
    FLog.Debug("CRYPT  CryptoReleaseRSAKeys.Out");
    return 1;
}

// Exports the public half of a stored key, chosen by its ID. A null or unknown ID returns
// CRYPTO_RSA_INVALID_KEYID with *out null and *outLen 0.
int32_t CryptoEnvironment::CryptoGetRSAPublicKey(const char* keyID, char** out, int32_t* outLen) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoGetRSAPublicKey.In,KeyID:%s", keyID ? keyID : "");
    // The key store lock is held while the controller is used, so a concurrent release cannot free it.
    CryptoCriticalSectionGuard guard(m_KeysLock);
    RSAController* controller = FindObjectFromMapByKeyID(keyID);
    if (controller == nullptr) return CRYPTO_RSA_INVALID_KEYID;
    const int32_t r = controller->getRSAPublicKey(out, outLen);
    FLog.Debug("CRYPT  CryptoGetRSAPublicKey.Out");
    return r;
}

int32_t CryptoEnvironment::CryptoGetRSAPrivateKey(const char* keyID, char** out, int32_t* outLen) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoGetRSAPrivateKey.In,KeyID:%s", keyID ? keyID : "");
    // FindObjectFromMapByKeyID gives up its own lock on return, so without this guard the
    // controller could be destroyed between the lookup and the export.
    CryptoCriticalSectionGuard guard(m_KeysLock);
    RSAController* controller = FindObjectFromMapByKeyID(keyID);
    if (controller == nullptr) return CRYPTO_RSA_INVALID_KEYID;
    const int32_t r = controller->getRSAPrivateKey(out, outLen);
    FLog.Debug("CRYPT  CryptoGetRSAPrivateKey.Out");
    return r;
}

// Encrypts with the key in keyText and does not use the key store. Null data is accepted only
// together with a length of 0; other bad arguments return 0. base64Flag 1 gives Base64 text, any
// other value the binary block.
int32_t CryptoEnvironment::CryptoPublic_EncryptData(const char* keyText, const char* data, int32_t dataLen,
                                                    char** out, int32_t* outLen, int32_t base64Flag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoPublic_EncryptData.In,dSize:%d,base64:%d", dataLen, base64Flag);
    if (keyText == nullptr || dataLen < 0 || (data == nullptr && dataLen > 0)) return 0;
    // The key text is always read as PEM; a key ID selects nothing.
    RSAController rsa(this);
    // Null gets here only with dataLen 0 and is replaced so that the RSA call receives a valid
    // address.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data != nullptr ? data : "");
    int32_t result = 0;
    if (base64Flag == 1) {
        char* cipher = nullptr;
        int32_t cipherLen = 0;
        result = rsa.RSAPublic_EncryptData(keyText, bytes, dataLen, &cipher, &cipherLen);
        if (result == 1) {
            CryptoConversion conv(this);
            const int32_t n = conv.ToBase64Crypto(reinterpret_cast<unsigned char*>(cipher), cipherLen, out);
            // If the conversion fails, *out is null, because ToBase64Crypto clears it before doing
            // anything else.
            if (n > 0) {
                *outLen = n;
            } else {
                FLog.Debug("CRYPT  CryptoEnvironment.CryptoPublic_EncryptData.GetLastError=%d", n);
                result = n < 0 ? n : 0;
            }
        }
        FLog.Debug("CRYPT  CryptoEnvironment.CryptoPublic_EncryptData.encryptBuffer.Free:0x%llx",
                   DebugAddress(cipher));
        free(cipher);
    } else {
        result = rsa.RSAPublic_EncryptData(keyText, bytes, dataLen, out, outLen);
    }
    FLog.Debug("CRYPT  CryptoPublic_EncryptData.Out");
    return result;
}

// Counterpart of CryptoPublic_EncryptData that expects base64Flag 2 for Base64 input. Unlike
// there, null data is refused even with a length of 0.
int32_t CryptoEnvironment::CryptoPivate_DecryptData(const char* keyText, const char* data, int32_t dataLen,
                                                    char** out, int32_t* outLen, int32_t base64Flag) {
    *out = nullptr;
    *outLen = 0;
    FLog.Debug("CRYPT  CryptoPivate_DecryptData.In,dSize:%d,base64:%d", dataLen, base64Flag);
    if (keyText == nullptr || data == nullptr || dataLen < 0) return 0;
    RSAController rsa(this);
    int32_t result = 0;
    if (base64Flag == 2) {
        CryptoConversion conv(this);
        unsigned char* decoded = nullptr;
        const int32_t n = conv.FromBase64Crypto(data, dataLen, &decoded);
        if (n <= 0) {
            FLog.Debug("CRYPT  CryptoEnvironment.CryptoPivate_DecryptData.GetLastError=%d", n);
            result = n < 0 ? n : 0;
        } else {
            // n is the size of the decoded block: 344 Base64 characters, for example, carry a
            // 256-byte RSA block.
            result = rsa.RSAPrivate_DecryptData(keyText, decoded, n, out, outLen);
        }
        FLog.Debug("CRYPT  CryptoEnvironment.CryptoPivate_DecryptData.encryptBuffer.Free:0x%llx",
                   DebugAddress(decoded));
        // Freed on both paths, since a failed decoding may also have left a buffer here.
        free(decoded);
    } else {
        result = rsa.RSAPrivate_DecryptData(keyText, reinterpret_cast<const unsigned char*>(data), dataLen,
                                            out, outLen);
    }
    FLog.Debug("CRYPT  CryptoPivate_DecryptData.Out");
    return result;
}
