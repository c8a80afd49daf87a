// SHA-256 and AES-256-CBC of 1 MiB through the crypto library's exports (loaded with dlopen, as the console
// does) and directly through libcrypto's EVP interface, each export taking turns with its EVP baseline.
// Prints the throughput of each (median round) and the ratio of the export to EVP; the goal is at least 0.9.

#include "BuildFolders.h"
#include "crypto_library/KeskarDef.h"

#include "Turns.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The byte count is also the numerator of every throughput and, in Compare, the divisor that turns
// bytes per second into MiB/s. That label holds only while kSize is exactly one MiB, 1,048,576
// bytes.
constexpr size_t kSize = 1 << 20;
constexpr int kRounds = 300;
const char kHexKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kHexIV[] = "000102030405060708090a0b0c0d0e0f";

// The pointer types come from the header's declarations through decltype, so the compiler checks
// each call's arguments even though the addresses are only found at run time.
struct Library {
    void* Module = nullptr;
    decltype(&::NewCryptoEnvironmentHandle) New = nullptr;
    decltype(&::Initialize) Init = nullptr;
    decltype(&::FreeBlock) Free = nullptr;
    decltype(&::GenerateSHA2ForData) Sha = nullptr;
    decltype(&::AES_EncryptData) Aes = nullptr;
    KESKAR_HANDLE Handle = nullptr;

    // The lambda runs once, on the first call; later calls return the same loaded module and
    // initialized handle, so all rounds share one environment.
    static Library& Get() {
        static Library lib = [] {
            Library l;
            const QByteArray path = QFile::encodeName(testsupport::BuildPath(KESKAR_LIBRARY_PATH));
            // RTLD_NOW binds the library's undefined functions here, so lazy binding costs nothing
            // inside a timed round and an unresolved one fails at load.
            l.Module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            if (l.Module == nullptr) {
                fprintf(stderr, "cannot load %s: %s\n", path.constData(), dlerror());
                exit(1);
            }
            l.New = reinterpret_cast<decltype(l.New)>(dlsym(l.Module, "NewCryptoEnvironmentHandle"));
            l.Init = reinterpret_cast<decltype(l.Init)>(dlsym(l.Module, "Initialize"));
            l.Free = reinterpret_cast<decltype(l.Free)>(dlsym(l.Module, "FreeBlock"));
            l.Sha = reinterpret_cast<decltype(l.Sha)>(dlsym(l.Module, "GenerateSHA2ForData"));
            l.Aes = reinterpret_cast<decltype(l.Aes)>(dlsym(l.Module, "AES_EncryptData"));
            l.Handle = l.New();
            if (l.Init(l.Handle, 0) != 1) {
                fprintf(stderr, "Initialize failed\n");
                exit(1);
            }
            return l;
        }();
        return lib;
    }
};

// Each byte is the low 8 bits of i * 31 + 7: 7, 38, 69 and so on, with i = 9 giving 286, stored as
// 30. The pattern repeats every 256 bytes and is the same on each run.
std::vector<char> Data() {
    std::vector<char> data(kSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    return data;
}

// ---- the four runs, each one operation on the 1 MiB; bytes per second, or 0 when it failed ----

double ShaExport(const std::vector<char>& data) {
    Library& lib = Library::Get();
    char digest[129];
    int32_t len = 0;
    int result = 0;
    const double seconds = bench::Seconds([&] {
        result = lib.Sha(lib.Handle, data.data(), int32_t(data.size()), KESKAR_SHA256, digest, &len);
        benchmark::DoNotOptimize(digest);
    });
    // For example, 0.0005 s gives 2,097,152,000 bytes per second, printed as 2000 MiB/s. A failed
    // call must yield 0, because Compare recognizes failure by the ratio.
    return result == 1 ? kSize / seconds : 0;
}

double ShaEvp(const std::vector<char>& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    int result = 0;
    const double seconds = bench::Seconds([&] {
        result = EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    });
    return result == 1 ? kSize / seconds : 0;
}

double AesExport(const std::vector<char>& data) {
    Library& lib = Library::Get();
    int result = 0;
    const double seconds = bench::Seconds([&] {
        // The export hands back a buffer of its own through out, so it has to go back through the
        // library's FreeBlock. That release is part of the timed work.
        char* out = nullptr;
        int32_t len = 0;
        // Key and IV go in as hex text, and their lengths count digits, 64 and 32, not the 32 and
        // 16 bytes they stand for.
        result = lib.Aes(lib.Handle, data.data(), int32_t(data.size()), kHexKey, 64, kHexIV, 32,
                         KESKAR_AES256, &out, &len, 0);
        benchmark::DoNotOptimize(out);
        if (result == 1)
            lib.Free(lib.Handle, out, len); // as the console does: the buffer is wiped and given back
    });
    return result == 1 ? kSize / seconds : 0;
}

// Key and IV are decoded once and Out is reused, so a timed run neither parses hex nor allocates
// the output. Each call overwrites the previous ciphertext.
class AesEvp {
public:
    // CBC padding is on by default and adds a whole block when the input is already a multiple of
    // 16: 65,536 blocks become 65,537, hence the 16 extra bytes.
    AesEvp() : Out(kSize + 16) {
        // Each pair is cut out as its own string because strtoul would otherwise read on through
        // the remaining digits. For i = 1 the pair "3d" gives 61.
        for (int i = 0; i < 32; ++i)
            Key[i] =
                static_cast<unsigned char>(strtoul(std::string(kHexKey + 2 * i, 2).c_str(), nullptr, 16));
        for (int i = 0; i < 16; ++i)
            IV[i] = static_cast<unsigned char>(strtoul(std::string(kHexIV + 2 * i, 2).c_str(), nullptr, 16));
    }
    double operator()(const std::vector<char>& data) {
        bool ok = false;
        const double seconds = bench::Seconds([&] {
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            int len1 = 0;
            int len2 = 0;
            // The chain stops at the first step that fails. Final has to write at len1, right
            // behind what Update produced, or it would overwrite ciphertext.
            ok =
                EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, Key, IV) == 1 &&
                EVP_EncryptUpdate(ctx, Out.data(), &len1, reinterpret_cast<const unsigned char*>(data.data()),
                                  int(data.size())) == 1 &&
                EVP_EncryptFinal_ex(ctx, Out.data() + len1, &len2) == 1;
            // Stands outside the chain, so the context is released after a failed step too.
            EVP_CIPHER_CTX_free(ctx);
            benchmark::DoNotOptimize(Out.data());
        });
        return ok ? kSize / seconds : 0;
    }

private:
    std::vector<unsigned char> Out;
    unsigned char Key[32];
    unsigned char IV[16];
};

// One export against its EVP baseline, taking turns; false when a round failed.
bool Compare(const char* label, const bench::TRun& exported, const bench::TRun& evp) {
    const bench::TComparison best = bench::Compare(kRounds, bench::plEachProcessor, exported, evp);
    // The runs report failure as 0 bytes per second, so a ratio that isn't positive means there is
    // no valid result to print.
    if (best.Ratio() <= 0) return false;
    std::printf("%s: export %.0f MiB/s, EVP %.0f MiB/s\n", label, best.Measured / kSize,
                best.Baseline / kSize);
    // Throughput of the export relative to direct EVP: 1.0 is parity.
    bench::PrintRatio((std::string(label) + " export/EVP").c_str(), best.Ratio(), 0.9);
    return true;
}

} // namespace

int main() {
    // Loads the library up front, so a load failure ends the program before the data is built and
    // loading stays out of the rounds.
    Library::Get();
    const std::vector<char> data = Data();
    AesEvp aesEvp;
    const auto shaExport = [&] { return ShaExport(data); };
    const auto shaEvp = [&] { return ShaEvp(data); };
    const auto aesExport = [&] { return AesExport(data); };
    const auto aesEvpRun = [&] { return aesEvp(data); };
    // A failed SHA-256 comparison skips the AES one, and the exit code is then 1.
    const bool ok =
        Compare("SHA-256 1 MiB", shaExport, shaEvp) && Compare("AES-256-CBC 1 MiB", aesExport, aesEvpRun);
    return ok ? 0 : 1;
}
