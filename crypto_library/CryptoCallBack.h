#pragma once
// Locks, the debug-text routing shared by every worker object, the per-thread exception record and the
// translation of libcrypto errors into result codes.

#include <cstdint>
#include <mutex>

class CryptoEnvironment;

// A re-entrant lock, as the worker objects expect of a critical section.
class CryptoCriticalSection {
public:
    CryptoCriticalSection() = default;
    virtual ~CryptoCriticalSection() = default;
    CryptoCriticalSection(const CryptoCriticalSection&) = delete;
    CryptoCriticalSection& operator=(const CryptoCriticalSection&) = delete;

    void Enter() { FLock.lock(); }
    void Leave() { FLock.unlock(); }

private:
    std::recursive_mutex FLock;
};

class CryptoCriticalSectionGuard {
public:
    explicit CryptoCriticalSectionGuard(CryptoCriticalSection& section) : FSection(section) {
        FSection.Enter();
    }
    virtual ~CryptoCriticalSectionGuard() { FSection.Leave(); }
    CryptoCriticalSectionGuard(const CryptoCriticalSectionGuard&) = delete;
    CryptoCriticalSectionGuard& operator=(const CryptoCriticalSectionGuard&) = delete;

private:
    CryptoCriticalSection& FSection;
};

class CAutoBase {
public:
    CAutoBase() = default;
    virtual ~CAutoBase() = default;
};

// Routes debug texts of a worker object to its environment's debug procedure.
class CryptoCallBack {
public:
    explicit CryptoCallBack(CryptoEnvironment* env, int bufferSize = 1024)
        : FEnv(env), FBufferSize(bufferSize) {}

    // Formats by printf rules into the object's buffer size (longer texts are cut) and sends the text at
    // level 1. Nothing is formatted while no debug procedure is registered.
    void Debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void DebugLevel(int32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

    // Takes the first error of the thread's libcrypto queue, reports it with "<place>.ERR_get_error:..."
    // and "<place>.translateErrorCode:..." and returns the translated result.
    int32_t ReportCryptoError(const char* place) const;
    // Only the ERR_get_error text; returns the translated result without sending the translate text.
    int32_t ReportCryptoErrorOnly(const char* place) const;

    CryptoEnvironment* Environment() const { return FEnv; }

private:
    CryptoEnvironment* FEnv;
    int FBufferSize;
};

// First error of the thread's libcrypto queue and its text.
struct CryptoError {
    unsigned long Code = 0;
    char Text[260] = {};
};
CryptoError GetLastCryptoError();

// libcrypto error -> library result code.
int32_t translateErrorCode(unsigned long error);

// The last caught exception of the calling thread.
struct CryptoExceptionRecord {
    int32_t Code = 0;
    int32_t Line = 0;
    char Unit[260] = {};
    char Description[1024] = {};
};
CryptoExceptionRecord& LastCryptoException();

// Records an exception caught by a guard and sends the two level-2 texts through cb (when not null).
void ReportGuardException(const CryptoCallBack* cb, const char* place, const char* unit, int line,
                          const char* what);

// Runs body and turns any C++ exception into failResult after the guard texts.
template <class Body>
int32_t CryptoGuarded(const CryptoCallBack* cb, const char* place, const char* unit, int line,
                      int32_t failResult, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        ReportGuardException(cb, place, unit, line, e.what());
    } catch (...) {
        ReportGuardException(cb, place, unit, line, "unknown exception");
    }
    return failResult;
}
