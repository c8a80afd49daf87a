/*
 * Formats debug lines for the environment's debug receiver, turns OpenSSL errors into the
 * library's own codes, and records exceptions caught by guards. An error report takes one entry
 * from OpenSSL's queue, logs it with the place it happened and returns the translated code. The
 * exception record and the OpenSSL queue belong to the calling thread, so a failure must be
 * reported on the thread where it happened.
 */
#include "crypto_library/CryptoCallBack.h"

#include "crypto_library/CryptoEnvironment.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/proverr.h>
#include <openssl/rsa.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

void SendFormatted(const CryptoEnvironment* env, int bufferSize, int32_t level, const char* fmt,
                   va_list args) {
    if (env == nullptr || !env->HasDebugProc()) return;
    // The buffer sizes are the library's own limits; vsnprintf cuts a longer text instead of overrunning.
    std::vector<char> narrow(static_cast<size_t>(bufferSize));
    // At most bufferSize - 1 characters are kept: 2047 for the 2048 that AESController passes.
    vsnprintf(narrow.data(), narrow.size(), fmt, args);
    env->SendDebugText(level, narrow.data());
}

} // namespace

void CryptoCallBack::Debug(const char* fmt, ...) const {
    // Tested here as well as in SendFormatted, so that without a receiver the arguments are not
    // even collected.
    if (FEnv == nullptr || !FEnv->HasDebugProc()) return;
    va_list args;
    va_start(args, fmt);
    SendFormatted(FEnv, FBufferSize, 1, fmt, args);
    va_end(args);
}

void CryptoCallBack::DebugLevel(int32_t level, const char* fmt, ...) const {
    if (FEnv == nullptr || !FEnv->HasDebugProc()) return;
    va_list args;
    va_start(args, fmt);
    SendFormatted(FEnv, FBufferSize, level, fmt, args);
    va_end(args);
}

int32_t CryptoCallBack::ReportCryptoErrorOnly(const char* place) const {
    const CryptoError err = GetLastCryptoError();
    Debug("CRYPT  %s.ERR_get_error:%lu,ERR_error_string:%s", place, err.Code, err.Text);
    return translateErrorCode(err.Code);
}

int32_t CryptoCallBack::ReportCryptoError(const char* place) const {
    // The code is passed on and not read again, because reading removes the entry from the queue.
    const int32_t code = ReportCryptoErrorOnly(place);
    Debug("CRYPT  %s.translateErrorCode:%d", place, code);
    return code;
}

CryptoError GetLastCryptoError() {
    CryptoError err;
    // Takes the oldest entry, or 0 when the queue is empty. Text is cut to its array and always
    // terminated.
    err.Code = ERR_get_error();
    ERR_error_string_n(err.Code, err.Text, sizeof(err.Text));
    return err;
}

// An error without a code of its own gives 0, as an empty queue does, so callers must test for 1
// and not for "not 0".
int32_t translateErrorCode(unsigned long error) {
    if (error == 1) return 1;
    // OpenSSL packs library and reason into one number; a reason has meaning only together with
    // its library, hence the nested tests.
    const int lib = ERR_GET_LIB(error);
    const int reason = ERR_GET_REASON(error);
    switch (lib) {
    case ERR_LIB_RSA:
        if (reason == RSA_R_DATA_TOO_LARGE_FOR_KEY_SIZE) return CRYPTO_RSA_DATA_TOOLARGER_FOR_KEYSIZE;
        if (reason == RSA_R_OAEP_DECODING_ERROR) return CRYPTO_RSA_PADINNG_CHECK_FAILURE;
        // Raised by the FIPS provider for keys below its minimum; the default provider refuses short
        // keys already when the bit count is set (below).
        if (reason == RSA_R_KEY_SIZE_TOO_SMALL) return CRYPTO_RSA_KEYLENGTH_TOO_SHORT;
        break;
    case ERR_LIB_EVP:
        if (reason == EVP_R_BAD_DECRYPT) return CRYPTO_INVALID_KEY_OR_IV;
        if (reason == EVP_R_WRONG_FINAL_BLOCK_LENGTH) return CRYPTO_INVALID_CIPHER;
        if (reason == EVP_R_COMMAND_NOT_SUPPORTED) return CRYPTO_RSA_KEYSIZE_NOSUPPORTED;
        break;
    case ERR_LIB_PROV:
        // The ciphers and key generation run in providers, which report these under their own library.
        if (reason == PROV_R_BAD_DECRYPT) return CRYPTO_INVALID_KEY_OR_IV;
        if (reason == PROV_R_WRONG_FINAL_BLOCK_LENGTH) return CRYPTO_INVALID_CIPHER;
        if (reason == PROV_R_KEY_SIZE_TOO_SMALL) return CRYPTO_RSA_INVALID_KEYBITS;
        break;
    default:
        break;
    }
    return 0;
}

// Each thread has its own record, which lasts as long as the thread and holds the latest exception
// reported there.
CryptoExceptionRecord& LastCryptoException() {
    thread_local CryptoExceptionRecord record;
    return record;
}

// The record is filled before anything is sent, so it is complete even if the receiver throws.
// Without cb only the record is written. Long texts are cut to their arrays, and a null what gives
// just "CPP:".
void ReportGuardException(const CryptoCallBack* cb, const char* place, const char* unit, int line,
                          const char* what) {
    try {
        CryptoExceptionRecord& rec = LastCryptoException();
        rec.Code = 0;
        rec.Line = line;
        snprintf(rec.Unit, sizeof(rec.Unit), "%s", unit);
        snprintf(rec.Description, sizeof(rec.Description), "CPP:%s", what ? what : "");
        if (cb != nullptr) {
            cb->DebugLevel(2, "CRYPT  %s.Exception Occured....", place);
            cb->DebugLevel(2, "CRYPT  ECode:%d,EDesc:%s,line:%d,file:%s", rec.Code, rec.Description, rec.Line,
                           rec.Unit);
        }
    } catch (...) {
        // Describing the exception must never raise out of the guard.
    }
}
