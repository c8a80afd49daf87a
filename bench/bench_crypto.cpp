// SHA-256 and AES-256-CBC of 1 MiB through the crypto library's exports (loaded with dlopen, as the console
// does) and directly through libcrypto's EVP interface, with the throughput ratio of the two.

#include "crypto_library/KeskarDef.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kSize = 1 << 20;
const char kHexKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char kHexIV[] = "000102030405060708090a0b0c0d0e0f";

struct Library {
    void* Module = nullptr;
    decltype(&::NewCryptoEnvironmentHandle) New = nullptr;
    decltype(&::Initialize) Init = nullptr;
    decltype(&::FreeBlock) Free = nullptr;
    decltype(&::GenerateSHA2ForData) Sha = nullptr;
    decltype(&::AES_EncryptData) Aes = nullptr;
    KESKAR_HANDLE Handle = nullptr;

    static Library& Get() {
        static Library lib = [] {
            Library l;
            l.Module = dlopen(KESKAR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (l.Module == nullptr) {
                fprintf(stderr, "cannot load %s: %s\n", KESKAR_LIBRARY_PATH, dlerror());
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

std::vector<char> Data() {
    std::vector<char> data(kSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    return data;
}

void BM_Sha256_Export(benchmark::State& state) {
    Library& lib = Library::Get();
    const std::vector<char> data = Data();
    char digest[129];
    int32_t len = 0;
    for (auto _ : state) {
        if (lib.Sha(lib.Handle, data.data(), int32_t(data.size()), KESKAR_SHA256, digest, &len) != 1)
            state.SkipWithError("GenerateSHA2ForData failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Sha256_Evp(benchmark::State& state) {
    const std::vector<char> data = Data();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
            state.SkipWithError("EVP_Digest failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Aes256Cbc_Export(benchmark::State& state) {
    Library& lib = Library::Get();
    const std::vector<char> data = Data();
    for (auto _ : state) {
        char* out = nullptr;
        int32_t len = 0;
        if (lib.Aes(lib.Handle, data.data(), int32_t(data.size()), kHexKey, 64, kHexIV, 32, KESKAR_AES256,
                    &out, &len, 0) != 1)
            state.SkipWithError("AES_EncryptData failed");
        benchmark::DoNotOptimize(out);
        lib.Free(lib.Handle, out, len); // as the console does: the buffer is wiped and given back
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Aes256Cbc_Evp(benchmark::State& state) {
    const std::vector<char> data = Data();
    std::vector<unsigned char> out(kSize + 16);
    unsigned char key[32];
    unsigned char iv[16];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(strtoul(std::string(kHexKey + 2 * i, 2).c_str(), nullptr, 16));
    for (int i = 0; i < 16; ++i)
        iv[i] = static_cast<unsigned char>(strtoul(std::string(kHexIV + 2 * i, 2).c_str(), nullptr, 16));
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len1 = 0;
        int len2 = 0;
        if (EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv) != 1 ||
            EVP_EncryptUpdate(ctx, out.data(), &len1, reinterpret_cast<const unsigned char*>(data.data()),
                              int(data.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx, out.data() + len1, &len2) != 1)
            state.SkipWithError("EVP encryption failed");
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_Sha256_Export)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha256_Evp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Aes256Cbc_Export)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Aes256Cbc_Evp)->Unit(benchmark::kMicrosecond);

// Console output plus the time per run of each benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* exportName, const char* evpName, const char* label) {
        const auto e = reporter.Times.find(exportName);
        const auto d = reporter.Times.find(evpName);
        if (e == reporter.Times.end() || d == reporter.Times.end() || e->second <= 0) return;
        // Throughput of the export relative to direct EVP: 1.0 is parity, the goal is at least 0.9.
        printf("%s throughput ratio export/EVP: %.3f\n", label, d->second / e->second);
    };
    ratio("BM_Sha256_Export", "BM_Sha256_Evp", "SHA-256 1 MiB");
    ratio("BM_Aes256Cbc_Export", "BM_Aes256Cbc_Evp", "AES-256-CBC 1 MiB");
    benchmark::Shutdown();
    return 0;
}
