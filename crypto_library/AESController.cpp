/*
 * Encrypts and decrypts buffers with AES-CBC through OpenSSL's EVP calls, and reads and writes
 * small files whole under a file lock. Both cipher methods pick the cipher by type number, run
 * Init, Update and Final, and hand over a malloc buffer that the caller must free. Both file
 * methods first pass their path through ExpandPathVariables. A result of 1 is success; anything
 * else, 0 included, is a failure, and the outputs then stay null and zero.
 */
#include "crypto_library/AESController.h"

#include "crypto_library/CryptoEnvironment.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets CipherCtxPtr free the context on every return path, so the early error returns below need
// no cleanup of their own.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Folder of a path token: the variable when set, else its Linux place (as the console maps it).
bool TokenFolder(const char* variable, std::string& value) {
    // A variable that is set wins over the Linux places, even when its value is empty.
    if (const char* v = getenv(variable); v != nullptr) {
        value = v;
        return true;
    }
    const char* home = getenv("HOME");
    if (strcmp(variable, "APPDATA") == 0) {
        const char* xdg = getenv("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and HOME
        // decides: /home/u gives /home/u/.config.
        if (xdg != nullptr && xdg[0] == '/')
            value = xdg;
        else if (home != nullptr)
            value = std::string(home) + "/.config";
        else
            return false;
        return true;
    }
    if (strcmp(variable, "ALLUSERSPROFILE") == 0) {
        const char* dirs = getenv("XDG_CONFIG_DIRS");
        // The variable is a colon-separated list and its first entry is taken: "/a:/b" gives "/a".
        // Without a colon, find returns npos and substr keeps the whole text.
        std::string first = dirs != nullptr ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
        value = first.empty() ? "/etc/xdg" : first;
        return true;
    }
    if (strcmp(variable, "USERPROFILE") == 0 && home != nullptr) {
        value = home;
        return true;
    }
    // WINDIR ends here unless it is set in the environment, as it has no Linux place; so does
    // USERPROFILE without HOME.
    return false;
}

} // namespace

// The key size is in bytes and is written only for a known type; callers that don't need it pass
// null. The lookup by name can also return null, which the cipher methods treat like an unknown
// type.
const EVP_CIPHER* AESController::getCipherObject(int32_t aesType, int32_t* keySize) {
    const char* name = nullptr;
    int32_t size = 0;
    switch (aesType) {
    case 1:
        name = "aes-128-cbc";
        size = 16;
        break;
    case 2:
        name = "aes-192-cbc";
        size = 24;
        break;
    case 3:
        name = "aes-256-cbc";
        size = 32;
        break;
    default:
        return nullptr;
    }
    if (keySize != nullptr) *keySize = size;
    return EVP_get_cipherbyname(name);
}

// The key must hold as many bytes as the type needs (16, 24 or 32) and the iv 16, since neither
// comes with a length. Empty input is refused, although padding alone could encrypt it.
int32_t AESController::EncryptData_AES(const unsigned char* data, int32_t dataLen, const unsigned char* key,
                                       const unsigned char* iv, int32_t aesType, char** out,
                                       int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  AESController.EncryptData_AES.In,plaintext_len =%d,cipher_type=%d", dataLen, aesType);
    const EVP_CIPHER* cipher = getCipherObject(aesType, nullptr);
    if (cipher == nullptr) {
        Debug("CRYPT  AESController.EncryptData_AES.Error(input cipher type is invalid)");
        return CRYPTO_INVALID_AES_CIPHER_TYPE;
    }
    if (data == nullptr || dataLen < 1) {
        Debug("CRYPT  AESController.EncryptData_AES.Error(input invalid plaint text)");
        return CRYPTO_INVALID_ENCRYPTIONDATA;
    }
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        ReportCryptoErrorOnly("AESController.EncryptData_AES.EVP_CIPHER_CTX_new");
        return ReportCryptoError("AESController.EncryptData_AES");
    }
    // EVP's default padding stays on, so the data may have any length and the result is a whole
    // number of 16-byte blocks.
    int r = EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv);
    Debug("CRYPT  AESController.EncryptData_AES.EVP_EncryptInit_ex()=%d", r);
    if (r <= 0) return ReportCryptoError("AESController.EncryptData_AES.EVP_EncryptInit_ex");

    // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes become 32 in a buffer of
    // 36, and 16 bytes become 32 in a buffer of exactly 32.
    const size_t capacity = static_cast<size_t>(dataLen) + 16;
    auto* cipherText = static_cast<unsigned char*>(malloc(capacity));
    if (cipherText == nullptr) {
        Debug("CRYPT  AESController.EncryptData_AES.Error(outEncryptedData=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  AESController.EncryptData_AES.outByteCiphertext.malloc(%zu) = 0x%llx", capacity,
          DebugAddress(cipherText));
    int len1 = 0;
    int len2 = 0;
    int32_t result = 1;
    r = EVP_EncryptUpdate(ctx.get(), cipherText, &len1, data, dataLen);
    Debug("CRYPT  AESController.EncryptData_AES.EVP_EncryptUpdate()=%d", r);
    if (r <= 0) {
        ReportCryptoErrorOnly("AESControllerEncryptData_AES.EVP_EncryptUpdate");
        result = ReportCryptoError("AESController.EncryptData_AES.EVP_EncryptUpdate");
    } else {
        // Final writes the padded last block right behind Update's output. For 20 bytes, Update
        // gives len1 = 16 and Final len2 = 16, 32 in all.
        r = EVP_EncryptFinal_ex(ctx.get(), cipherText + len1, &len2);
        Debug("CRYPT  AESController.EncryptData_AES.EVP_EncryptFinal_ex()=%d", r);
        if (r <= 0) result = ReportCryptoError("AESController.EncryptData_AES.EVP_EncryptFinal_ex");
    }
    // The outputs are set only after this point, so a caller never receives a buffer that was
    // filled in part.
    if (result != 1) {
        Debug("CRYPT  AESController.EncryptData_AES.outByteCiphertext.free(%zu) = 0x%llx", capacity,
              DebugAddress(cipherText));
        free(cipherText);
        return result;
    }
    *out = reinterpret_cast<char*>(cipherText);
    *outLen = len1 + len2;
    Debug("CRYPT  AESController.EncryptData_AES.Out");
    return 1;
}

// Mirrors EncryptData_AES, with the same needs for key and iv. The plaintext is binary with its
// length in outLen; no terminating zero is added.
int32_t AESController::DecryptData_AES(const unsigned char* data, int32_t dataLen, const unsigned char* key,
                                       const unsigned char* iv, int32_t aesType, char** out,
                                       int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    Debug("CRYPT  AESController.DecryptData_AES.In,ciphertext_len =%d,cipher_type=%d", dataLen, aesType);
    const EVP_CIPHER* cipher = getCipherObject(aesType, nullptr);
    if (cipher == nullptr) {
        Debug("CRYPT  AESController.DecryptData_AES.Error(input cipher type is invalid)");
        return CRYPTO_INVALID_AES_CIPHER_TYPE;
    }
    if (data == nullptr || dataLen < 1) {
        Debug("CRYPT  AESController.DecryptData_AES.Error(input invalid cipher text)");
        return CRYPTO_INVALID_ENCRYPTIONDATA;
    }
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return ReportCryptoError("AESController.DecryptData_AES.EVP_CIPHER_CTX_new");
    int r = EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key, iv);
    Debug("CRYPT  AESController.DecryptData_AES.EVP_DecryptInit_ex()=%d", r);
    if (r <= 0) return ReportCryptoError("AESController.DecryptData_AES.EVP_DecryptInit_ex()");

    // Update may hold back the last block until Final, so the plaintext never exceeds the ciphertext
    // plus one block.
    const size_t capacity = static_cast<size_t>(dataLen) + 16;
    auto* plain = static_cast<unsigned char*>(malloc(capacity));
    if (plain == nullptr) {
        Debug("CRYPT  AESController.DecryptData_AES.Error(outPlaintext=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    Debug("CRYPT  AESController.DecryptData_AES.outPlaintext.malloc(%zu) = 0x%llx", capacity,
          DebugAddress(plain));
    int len1 = 0;
    int len2 = 0;
    int32_t result = 1;
    r = EVP_DecryptUpdate(ctx.get(), plain, &len1, data, dataLen);
    Debug("CRYPT  AESController.DecryptData_AES.EVP_DecryptUpdate()=%d", r);
    if (r <= 0) {
        result = ReportCryptoError("AESController.DecryptData_AES.EVP_DecryptUpdate");
    } else {
        // The padding is checked here, so a wrong key usually shows up at this call and not in
        // Update. translateErrorCode turns that into CRYPTO_INVALID_KEY_OR_IV, and a length that
        // is no multiple of 16 into CRYPTO_INVALID_CIPHER.
        r = EVP_DecryptFinal_ex(ctx.get(), plain + len1, &len2);
        Debug("CRYPT  AESController.DecryptData_AES.EVP_DecryptFinal_ex()=%d", r);
        if (r <= 0) result = ReportCryptoError("AESController.DecryptData_AES.EVP_DecryptFinal_ex");
    }
    if (result != 1) {
        Debug("CRYPT  AESController.DecryptData_AES.outPlaintext.free(%zu) = 0x%llx", capacity,
              DebugAddress(plain));
        // Update may already have written plaintext before Final failed. OPENSSL_cleanse is used
        // because a compiler may drop a plain memset on memory about to be freed.
        OPENSSL_cleanse(plain, capacity);
        free(plain);
        return result;
    }
    *out = reinterpret_cast<char*>(plain);
    *outLen = len1 + len2;
    Debug("CRYPT  AESController.DecryptData_AES.Out");
    return 1;
}

// The path must not be null. With APPDATA and XDG_CONFIG_HOME unset and HOME=/home/u,
// "%appdata%/k.bin" becomes "/home/u/.config/k.bin" and the result is 1.
int32_t AESController::ExpandPathVariables(const char* path, std::string& expanded) const {
    expanded = path;
    if (strchr(path, '%') == nullptr) return 0;
    static constexpr const char* kTokens[] = {"%USERPROFILE%", "%APPDATA%", "%ALLUSERSPROFILE%", "%WINDIR%"};
    for (const char* token : kTokens) {
        const size_t len = strlen(token);
        // Only the start of the path is compared, so a token further in stays as it is and the
        // method returns 0.
        if (strncasecmp(path, token, len) != 0) continue;
        // Drops the percent signs: "%APPDATA%" has 9 characters, and 7 from index 1 give
        // "APPDATA". The name comes from the table, so the lookup is in upper case however the
        // path spells it.
        const std::string variable(token + 1, len - 2);
        std::string folder;
        const bool found = TokenFolder(variable.c_str(), folder);
        Debug("CRYPT  AESController._dupenv_s()=%d", found ? 0 : 22);
        if (!found) return -1;
        expanded = folder + (path + len);
        // The expanded path must fit the 260-character path buffer; cutting it would name another file.
        return expanded.size() < kMaxPath ? 1 : -2;
    }
    return 0;
}

// Returns 1 when every byte was written, 0 when the token has no folder or writing failed, and
// CRYPTO_INVALID_FILEPATH when the path is too long or the file can't be opened, locked or
// prepared. A length of 0 leaves an empty file.
int32_t AESController::WriteToFile(const char* path, const unsigned char* bytes, int32_t length) const {
    std::string target;
    const int32_t expanded = ExpandPathVariables(path, target);
    if (expanded == -1) return 0;
    if (expanded == -2) {
        Debug("CRYPT  AESController.WriteToFile.Error(hFile=CRYPTO_INVALID_FILEPATH)");
        return CRYPTO_INVALID_FILEPATH;
    }
    // Key files hold secrets: readable by their owner only, also when an existing file is replaced.
    // The file is written exclusively: a second writer (or a reader) in the middle of it is refused
    // before anything is truncated, so a key file is never the mix of two writes.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The order matters: the lock comes before ftruncate, which is why open is not given O_TRUNC.
    // LOCK_NB fails at once instead of waiting. The mode given to open counts only for a new file,
    // so fchmod sets it on an existing one.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
        // Saved first, because close and the debug calls may change errno.
        const int err = errno;
        if (fd >= 0) close(fd);
        Debug("CRYPT  AESController.WriteToFile.Error(hFile=CRYPTO_INVALID_FILEPATH)");
        Debug("CRYPT  AESController.WriteToFile.GetLastError()=%d,errorDesc:%s", err, strerror(err));
        return CRYPTO_INVALID_FILEPATH;
    }
    Debug("CRYPT  AESController.WriteToFile, File Opened Successfully");
    int32_t written = 0;
    bool ok = true;
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a return of 0 counts as failure, or the loop might not end.
    while (written < length) {
        const ssize_t n = write(fd, bytes + written, static_cast<size_t>(length - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<int32_t>(n);
    }
    Debug("CRYPT  AESController.WriteFile():%d,data_Len:%d,bytesWritten:%d", ok ? 1 : 0, length, written);
    if (!ok) Debug("CRYPT  AESControllerWriteFile.GetLastError()=%d,errorDesc:%s", errno, strerror(errno));
    // Some file systems report a failed write only at close, so its result counts too. Closing
    // also releases the lock.
    if (close(fd) != 0) ok = false;
    Debug("CRYPT  AESController.WriteToFile, File Closed Successfully");
    return ok ? 1 : 0;
}

// On success the caller owns a malloc buffer, even for an empty file, which gives 1 with a length
// of 0. As in WriteToFile, 0 means a token without a folder or a failed transfer.
int32_t AESController::ReadFromFile(const char* path, unsigned char** out, int32_t* outLen) const {
    *out = nullptr;
    *outLen = 0;
    std::string target;
    const int32_t expanded = ExpandPathVariables(path, target);
    if (expanded == -1) return 0;
    if (expanded == -2) {
        Debug("CRYPT  AESController.ReadFromFile.Error(hFile=CRYPTO_INVALID_FILEPATH)");
        return CRYPTO_INVALID_FILEPATH;
    }
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    // Other readers are welcome; a file that is being written is not read half done.
    if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int err = errno;
        // The closer below does not exist yet, so this path closes the descriptor itself.
        if (fd >= 0) close(fd);
        Debug("CRYPT  AESController.ReadFromFile.Error(hFile=CRYPTO_INVALID_FILEPATH)");
        Debug("CRYPT  AESController.ReadFromFile.GetLastError()=%d,errorDesc:%s", err, strerror(err));
        return CRYPTO_INVALID_FILEPATH;
    }
    // Closes the file, and with it drops the shared lock, on every return from here on.
    struct FdCloser {
        int Fd;
        const AESController* Owner;
        ~FdCloser() {
            close(Fd);
            Owner->Debug("CRYPT  AESController.ReadFromFile, File Closed Successfully");
        }
    } closer{fd, this};
    Debug("CRYPT  AESController.ReadFromFile, File Opened Successfully");
    struct stat st {};
    // Folders, pipes and devices are refused, since the size below is meaningful only for a
    // regular file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        Debug("CRYPT  AESController.GetFileSizeEx.Error(hFile=CRYPTO_INVALID_FILEPATH)");
        Debug("CRYPT  AESController.GetFileSizeEx.GetLastError()=%d,errorDesc:%s", err, strerror(err));
        return CRYPTO_INVALID_FILEPATH;
    }
    // A file of exactly 8192 bytes still passes. The limit also keeps the cast to int32_t below
    // within range.
    if (st.st_size > kMaxKeyFileSize) {
        Debug("CRYPT  AESController.ReadFromFile.Error(%d)", kMaxKeyFileSize);
        return CRYPTO_INVALID_FILEPATH;
    }
    const auto size = static_cast<int32_t>(st.st_size);
    // The extra byte holds the zero written at the end, so text can be read as a C string; outLen
    // does not count it.
    auto* data = static_cast<unsigned char*>(malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) {
        Debug("CRYPT  AESController.ReadFromFile.Error(data=NULL)");
        return CRYPTO_OUTOFMEMORY;
    }
    int32_t got = 0;
    bool ok = true;
    while (got < size) {
        const ssize_t n = read(fd, data + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        // The file ended before the size fstat gave. This is no error: got, not size, becomes the
        // length.
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    Debug("CRYPT  AESController.ReadFromFile():%d,bytesRead:%d", ok ? 1 : 0, got);
    if (!ok) {
        Debug("CRYPT  ReadFromFile.GetLastError()=%d,errorDesc:%s", errno, strerror(errno));
        free(data);
        return 0;
    }
    data[got] = 0;
    *out = data;
    *outLen = got;
    return 1;
}
