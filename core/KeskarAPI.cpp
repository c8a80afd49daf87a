/*
 * Binds a crypto library at run time and calls its exports through function pointers.
 * LoadCryptoDLL loads the file, resolves each export by name, creates the environment handle and
 * registers the debug callback, in that order. The wrappers then go through CallExport, which puts
 * the handle first and turns an unloaded library, an unbound export or an exception into the
 * result 0. The text helpers at the end convert strings, call a wrapper and give the library's
 * block back through FreeBlock. The two file name settings are shared by the whole process under
 * one mutex.
 */
#include "core/KeskarAPI.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/KdIPConG.h"
#include "core/SecureString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

#include <mutex>

namespace {

// A wrapper called while its export could not be bound.
class EExportNotBound : public Exception {
public:
    using Exception::Exception;
};

// A local static is built on first use, and the language makes that thread-safe, so the lock is
// ready even for code that runs during static initialization.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

// Gives a reference to the shared value, so the caller must hold SettingsLock for as long as it
// uses it.
QString& LibraryFileNameSetting() {
    static QString value = QStringLiteral("libKeskar32.so");
    return value;
}

QString& FipsPolicyFileNameSetting() {
    static QString value = QStringLiteral("/proc/sys/crypto/fips_enabled");
    return value;
}

// Eight digits are a minimum: a longer 64-bit address is written in full.
QString AddressHex(const void* address) {
    return QString::number(reinterpret_cast<quintptr>(address), 16)
        .toUpper()
        .rightJustified(8, QLatin1Char('0'));
}

} // namespace

TKeskarAPI::TKeskarAPI(TCryptoDebugProc libraryCallback) : FLibraryCallback(libraryCallback) {}

TKeskarAPI::~TKeskarAPI() = default;

// The copy is made while the lock is held, so a later SetLibraryFileName does not change the text
// the caller got.
QString TKeskarAPI::LibraryFileName() {
    std::lock_guard guard(SettingsLock());
    return LibraryFileNameSetting();
}

// Changes the stored name only; a library that is already loaded stays as it is.
void TKeskarAPI::SetLibraryFileName(const QString& fileName) {
    std::lock_guard guard(SettingsLock());
    LibraryFileNameSetting() = fileName;
}

// A relative name is taken from the directory of the program, not from the working directory:
// "libKeskar32.so" for a program in /opt/app/bin becomes "/opt/app/bin/libKeskar32.so". As the
// path is then absolute, the system's library search does not come into play.
QString TKeskarAPI::LibraryPath(const QString& fileName) {
    if (QFileInfo(fileName).isAbsolute()) return QDir::cleanPath(fileName);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName);
}

QString TKeskarAPI::FipsPolicyFileName() {
    std::lock_guard guard(SettingsLock());
    return FipsPolicyFileNameSetting();
}

void TKeskarAPI::SetFipsPolicyFileName(const QString& fileName) {
    std::lock_guard guard(SettingsLock());
    FipsPolicyFileNameSetting() = fileName;
}

void TKeskarAPI::Debug(int32_t level, const QString& text) {
    if (!OnDebug) return;
    try {
        OnDebug(level, text);
    } catch (...) {
        // A failing handler must not break the call that reported.
    }
}

// Needs FLibrary to be set. An export that is not found leaves the field null and is only logged,
// so that the others can still be bound; CallExport reports the gap when the wrapper is used.
template <typename TFn> bool TKeskarAPI::LoadProcedureAddress(TFn& field, const char* name) {
    try {
        field = reinterpret_cast<TFn>(FLibrary->resolve(name));
        if (field) {
            Debug(1, QStringLiteral("CRAPI->LoadProcedrue,") + QLatin1String(name) +
                         QStringLiteral(",address=") + AddressHex(reinterpret_cast<const void*>(field)) +
                         QStringLiteral(", Loaded Successfully"));
            return true;
        }
        Debug(1,
              QStringLiteral("CRAPI->LoadProcedrue.Error Cannot find DLL Function:") + QLatin1String(name));
        return false;
    } catch (const std::exception& e) {
        field = nullptr;
        Debug(2, QStringLiteral("CRAPI->LoadProcedureAddress.Exception:") + ExceptionMessage(e));
        return false;
    }
}

// The arguments are taken by value, so a wrapper has to pass the address of each output, such as
// &out; a plain reference would be copied and the result lost. The returned 0 is a code that
// GetCryptoResultName names "CRYPTO_FAILURE".
template <typename TFn, typename... TArgs>
int32_t TKeskarAPI::CallExport(const char* logName, int32_t exceptionLevel, TFn fn, TArgs... args) {
    if (!IsLoaded()) {
        Debug(1,
              QStringLiteral("CRAPI->") + QLatin1String(logName) + QStringLiteral(".Error,DLL not Loaded"));
        return 0;
    }
    try {
        // Thrown inside the try block so that an unbound export takes the same path as an
        // exception from the call: one log line at exceptionLevel, then 0.
        if (!fn)
            throw EExportNotBound(QStringLiteral("Function of the crypto library not bound: ") +
                                  QLatin1String(logName));
        return fn(FCryptoHandle, args...);
    } catch (...) {
        Debug(exceptionLevel, QStringLiteral("CRAPI->") + QLatin1String(logName) +
                                  QStringLiteral(".Exception:") +
                                  CaughtExceptionMessage(QStringLiteral("unknown exception")));
    }
    return 0;
}

bool TKeskarAPI::LoadCryptoDLL(const QString& fileName) {
    try {
        if (IsLoaded()) {
            // The given name is not compared with the loaded one, so changing to another library
            // takes UnLoadCryptoDLL first.
            Debug(1, QStringLiteral("CRAPI->LoadCryptoDLL.Already Loaded DLL: ") + fileName);
            return true;
        }
        const QString path = LibraryPath(fileName);
        auto library = std::make_unique<QLibrary>(path);
        if (!library->load()) {
            Debug(1, QStringLiteral("CRAPI->LoadCryptoDLL.Error: Unable to load DLL ") + path +
                         QStringLiteral(",Error:") + library->errorString());
            return false;
        }
        // Stored only after the load has worked, since IsLoaded goes by this pointer; a failed
        // load leaves the object unloaded. It has to be set before the exports are bound, because
        // LoadProcedureAddress resolves through it.
        FLibrary = std::move(library);

        // QLibrary keeps the module handle to itself; a no-load open of the same path names it.
        quintptr instance = 0;
        // RTLD_NOLOAD gives a handle only for a library that is already mapped, but still adds a
        // reference, which dlclose takes back. The library stays mapped through the load above.
        // The number serves the log line only and is 0 when no handle is found.
        if (void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD)) {
            instance = reinterpret_cast<quintptr>(handle);
            dlclose(handle);
        }
        Debug(1, QStringLiteral("CRAPI->LoadCryptoDLL ") + path +
                     QStringLiteral(" Loaded Successfully,DLLInstance:") + QString::number(instance));

        // The results are not looked at, so one missing export does not stop the rest. The names
        // must match the library's exports exactly, and a pointer added here also has to be
        // cleared in UnLoadCryptoDLL.
        LoadProcedureAddress(FNewCryptoEnvironmentHandle, "NewCryptoEnvironmentHandle");
        LoadProcedureAddress(FDeleteCryptoEnvironmentHandle, "DeleteCryptoEnvironmentHandle");
        LoadProcedureAddress(FInitialize, "Initialize");
        LoadProcedureAddress(FUnInitialize, "UnInitialize");
        LoadProcedureAddress(FGenerateRSAKeys, "GenerateRSAKeys");
        LoadProcedureAddress(FReleaseRSAKeys, "ReleaseRSAKeys");
        LoadProcedureAddress(FFreeBlock, "FreeBlock");
        LoadProcedureAddress(FGetRSAPublicKey, "GetRSAPublicKey");
        LoadProcedureAddress(FGetRSAPrivateKey, "GetRSAPrivateKey");
        LoadProcedureAddress(FGenerateSHA2ForFile, "GenerateSHA2ForFile");
        LoadProcedureAddress(FGenerateSHA2ForData, "GenerateSHA2ForData");
        LoadProcedureAddress(FRSAPublic_EncryptData, "RSAPublic_EncryptData");
        LoadProcedureAddress(FRSAPrivate_DecryptData, "RSAPrivate_DecryptData");
        LoadProcedureAddress(FPassword_Hash_PBKDF2, "Password_Hash_PBKDF2");
        LoadProcedureAddress(FGenerateRandomBytes, "GenerateRandomBytes");
        LoadProcedureAddress(FComputeSessionKey, "ComputeSessionKey");
        LoadProcedureAddress(FNormalizeData, "NormalizeData");
        LoadProcedureAddress(FAES_EncryptData, "AES_EncryptData");
        LoadProcedureAddress(FAES_DecryptData, "AES_DecryptData");
        LoadProcedureAddress(FComputeKEK, "ComputeKEK");
        LoadProcedureAddress(FWriteKeyToFileAsEncrypted, "WriteKeyToFileAsEncrypted");
        LoadProcedureAddress(FReadKeyFromFileAsDecrypted, "ReadKeyFromFileAsDecrypted");
        LoadProcedureAddress(FSetDebugCBProc, "SetDebugCBProc");

        // Has to follow the binding, which supplies the export it calls, and come before
        // FSetDebugCBProc, which is given the handle.
        NewCryptoHandle();

        if (!FSetDebugCBProc)
            throw EExportNotBound(QStringLiteral("Function of the crypto library not bound: SetDebugCBProc"));
        if (FSetDebugCBProc(FCryptoHandle, FLibraryCallback) == CRYPTO_SUCCESS) {
            Debug(1, QStringLiteral("CRAPI->LoadCryptoDLL,Function: FSSODebugCBProc,Loaded Successfully"));
            return true;
        }
        Debug(1, QStringLiteral(
                     "CRAPI->LoadCryptoDLL->LoadProcedrue.Error Cannot find DLL Function: SetDebugCBProc"));
        return false;
    } catch (const std::exception& e) {
        Debug(2, QStringLiteral("CRAPI->LoadCryptoDLL.Exception:") + ExceptionMessage(e));
        return false;
    }
}

void TKeskarAPI::UnLoadCryptoDLL() {
    try {
        if (!IsLoaded()) {
            Debug(1, QStringLiteral("CRAPI->UnLoadCryptoDLL.Already"));
            return;
        }
        // Comes first because it needs both the bound export and FLibrary. If the export is
        // unbound or throws a standard exception, DeleteCryptoHandle logs that and returns false,
        // and the unloading goes on.
        DeleteCryptoHandle();
        // QLibrary shares one load among all its objects of the same file, so unloading here could pull the
        // library from under the other binding of the process; it stays mapped and this object lets go of it.
        Debug(1, QStringLiteral("CRAPI->UnLoadCryptoDLL.Success"));
        // From here on IsLoaded is false, so CallExport turns calls away before it looks at a
        // pointer.
        FLibrary.reset();
        // The addresses point into a library that may be gone now.
        FNewCryptoEnvironmentHandle = nullptr;
        FDeleteCryptoEnvironmentHandle = nullptr;
        FInitialize = nullptr;
        FUnInitialize = nullptr;
        FGenerateRSAKeys = nullptr;
        FReleaseRSAKeys = nullptr;
        FFreeBlock = nullptr;
        FGetRSAPublicKey = nullptr;
        FGetRSAPrivateKey = nullptr;
        FGenerateSHA2ForFile = nullptr;
        FGenerateSHA2ForData = nullptr;
        FRSAPublic_EncryptData = nullptr;
        FRSAPrivate_DecryptData = nullptr;
        FPassword_Hash_PBKDF2 = nullptr;
        FGenerateRandomBytes = nullptr;
        FComputeSessionKey = nullptr;
        FNormalizeData = nullptr;
        FAES_EncryptData = nullptr;
        FAES_DecryptData = nullptr;
        FComputeKEK = nullptr;
        FWriteKeyToFileAsEncrypted = nullptr;
        FReadKeyFromFileAsDecrypted = nullptr;
        FSetDebugCBProc = nullptr;
    } catch (const std::exception& e) {
        Debug(2, QStringLiteral("CRAPI->UnLoadCryptoDLL.Exception:") + ExceptionMessage(e));
    }
}

// Tells only that a library is held, not that every export was bound or that a crypto handle
// exists.
bool TKeskarAPI::IsLoaded() const {
    return FLibrary != nullptr;
}

// Takes the mode from a text file, such as "1" followed by a line end, which trimmed() removes. A
// file that cannot be opened and a text that is not a number both give 0, so 0 does not prove that
// the file says 0.
int32_t TKeskarAPI::GetWindowsFipsMode() {
    const QString fileName = FipsPolicyFileName();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Debug(1, QStringLiteral("CRAPI->GetWindowsFipsMode.Cannot Connect Open Key:") + fileName);
        return 0;
    }
    bool ok = false;
    const int32_t value = QString::fromLatin1(file.read(64)).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// True means that the export was called and returned; the handle itself is not examined. A handle
// already stored is overwritten, so DeleteCryptoHandle has to come before a second call.
bool TKeskarAPI::NewCryptoHandle() {
    if (!IsLoaded()) {
        Debug(1, QStringLiteral("CRAPI->NewCryptoHandle.Error,DLL not Loaded"));
        return false;
    }
    try {
        if (!FNewCryptoEnvironmentHandle)
            throw EExportNotBound(
                QStringLiteral("Function of the crypto library not bound: NewCryptoEnvironmentHandle"));
        FCryptoHandle = FNewCryptoEnvironmentHandle();
        return true;
    } catch (const std::exception& e) {
        Debug(2, QStringLiteral("CRAPI->NewCryptoHandle.Exception:") + ExceptionMessage(e));
        return false;
    }
}

bool TKeskarAPI::DeleteCryptoHandle() {
    if (!IsLoaded()) {
        Debug(1, QStringLiteral("CRAPI->DeleteCryptoHandle.Error,DLL not Loaded"));
        return false;
    }
    try {
        if (!FDeleteCryptoEnvironmentHandle)
            throw EExportNotBound(
                QStringLiteral("Function of the crypto library not bound: DeleteCryptoEnvironmentHandle"));
        FDeleteCryptoEnvironmentHandle(FCryptoHandle);
        // Cleared only after the export has returned. If it throws, the old handle stays in place.
        FCryptoHandle = nullptr;
        return true;
    } catch (const std::exception& e) {
        Debug(2, QStringLiteral("CRAPI->DeleteCryptoHandle.Exception:") + ExceptionMessage(e));
        return false;
    }
}

// Exceptions are logged at level 2 here, while the other wrappers use level 1.
int32_t TKeskarAPI::Initialize(int32_t fipsMode) {
    return CallExport("Initialize", 2, FInitialize, fipsMode);
}

// The size is in bytes, not characters, and has to cover the whole text if all of it is to be
// wiped. NormalizeText, AESEncryptText and AESDecryptText call this for the blocks they receive.
int32_t TKeskarAPI::FreeBlock(void* buffer, int32_t size) {
    return CallExport("FreeBlock", 1, FFreeBlock, buffer, size);
}

// The digest goes into memory the caller supplies, whereas the AES calls hand back a block through
// their out parameter.
int32_t TKeskarAPI::GenerateSHA2ForData(const void* data, int32_t length, int32_t hashType, char* buffer,
                                        int32_t& outLength) {
    return CallExport("GenerateSHA2ForData", 1, FGenerateSHA2ForData, static_cast<const char*>(data), length,
                      hashType, buffer, &outLength);
}

// When the library is not loaded or the export is not bound, out and outLength stay untouched.
// Callers should set them to nullptr and 0 beforehand, as the text helpers below do, and look at
// the result before using them.
int32_t TKeskarAPI::RSAPublicEncrypt(const char* key, const void* data, int32_t length, char*& out,
                                     int32_t& outLength, int32_t base64Flag) {
    return CallExport("RSAPublicEncrypt", 1, FRSAPublic_EncryptData, key, static_cast<const char*>(data),
                      length, &out, &outLength, base64Flag);
}

int32_t TKeskarAPI::PBKDF2_Hash(const char16_t* password, int32_t passwordLength, const void* salt,
                                int32_t saltLength, int32_t iterations, int32_t hashType, char*& out,
                                int32_t& outLength) {
    return CallExport("PBKDF2_Hash", 1, FPassword_Hash_PBKDF2, password, passwordLength,
                      static_cast<const char*>(salt), saltLength, iterations, hashType, &out, &outLength);
}

// Without a loaded library this returns 0 and leaves the buffer as it was, so its content must not
// be taken as random before the result has been checked.
int32_t TKeskarAPI::GenerateRandomBytes(char* buffer, int32_t count, int32_t hexFlag) {
    return CallExport("GenerateRandomBytes", 1, FGenerateRandomBytes,
                      reinterpret_cast<unsigned char*>(buffer), count, hexFlag);
}

// The server and the client value have the same types, so the compiler does not notice if the two
// pairs are swapped. The order here has to match the export's parameters.
int32_t TKeskarAPI::ComputeSessionKey(const char* serverRandom, int32_t serverRandomLength,
                                      const char* clientRandom, int32_t clientRandomLength,
                                      const char* premaster, int32_t premasterLength, int32_t keySize,
                                      char*& out, int32_t& outLength, int32_t hexFlag) {
    return CallExport("ComputeSessionKey", 1, FComputeSessionKey, serverRandom, serverRandomLength,
                      clientRandom, clientRandomLength, premaster, premasterLength, keySize, &out, &outLength,
                      hexFlag);
}

// No input length is passed, so the text has to end with a zero. The output is UTF-16, and
// NormalizeText takes outLength as a count of 16-bit units without the terminator.
int32_t TKeskarAPI::NormalizeData(const char16_t* text, int32_t form, char16_t*& out, int32_t& outLength) {
    return CallExport("NormalizeData", 1, FNormalizeData, text, form, &out, &outLength);
}

// Key and IV are neighbouring pairs of the same types, so a swap would compile. Their lengths are
// passed on unchecked.
int32_t TKeskarAPI::AES_EncryptData(const void* data, int32_t length, const char* key, int32_t keyLength,
                                    const char* iv, int32_t ivLength, int32_t aesType, char*& out,
                                    int32_t& outLength, int32_t base64Flag) {
    return CallExport("AES_EncryptData", 1, FAES_EncryptData, static_cast<const char*>(data), length, key,
                      keyLength, iv, ivLength, aesType, &out, &outLength, base64Flag);
}

int32_t TKeskarAPI::AES_DecryptData(const void* data, int32_t length, const char* key, int32_t keyLength,
                                    const char* iv, int32_t ivLength, int32_t aesType, char*& out,
                                    int32_t& outLength, int32_t base64Flag) {
    return CallExport("AES_DecryptData", 1, FAES_DecryptData, static_cast<const char*>(data), length, key,
                      keyLength, iv, ivLength, aesType, &out, &outLength, base64Flag);
}

// Returns the original text whenever a step fails, so the caller cannot tell from the text alone
// whether it was normalized; the log holds the result codes.
QString TKeskarAPI::NormalizeText(const QString& text, int32_t form) {
    try {
        char16_t* out = nullptr;
        int32_t outLength = 0;
        const int32_t result =
            NormalizeData(reinterpret_cast<const char16_t*>(text.utf16()), form, out, outLength);
        Debug(1, QStringLiteral("CRAPI->NormalizeData.NormalizeData() = ") + GetCryptoResultName(result));
        if (result != CRYPTO_SUCCESS || !out) return text;
        QString normalized;
        // Copied out before the block is given back. For an outLength of 5, FreeBlock below is
        // told (5 + 1) * 2 = 12 bytes.
        if (outLength > 0) normalized = QString::fromUtf16(out, outLength);
        // The terminator counts too, so that the whole text is wiped.
        const int32_t freed = FreeBlock(out, outLength > 0 ? (outLength + 1) * 2 : 0);
        Debug(1, QStringLiteral("CRAPI->NormalizeData.FreeBlock() = ") + GetCryptoResultName(freed));
        // A block that could not be freed makes the normalized text count as failed too, and an
        // empty result also gives back the original text.
        if (freed != CRYPTO_SUCCESS || outLength <= 0) return text;
        return normalized;
    } catch (const std::exception& e) {
        Debug(1, QStringLiteral("CRAPI->NormalizeData.Exception:") + ExceptionMessage(e));
        return text;
    }
}

// Key and IV are used as the UTF-8 bytes of their texts, not decoded from hex or Base64. AES-256
// takes a key of 32 bytes, which 32 ASCII characters give; other characters take more than one
// byte each. The lengths are not checked here.
int32_t TKeskarAPI::AESEncryptText(const QString& plainText, const QString& key, const QString& iv,
                                   QString& cipherText) {
    cipherText.clear();
    // Declared outside the try block so that the catch branch can wipe them as well.
    QByteArray data;
    QByteArray keyBytes;
    try {
        data = plainText.toUtf8();
        keyBytes = key.toUtf8();
        const QByteArray ivBytes = iv.toUtf8();
        char* out = nullptr;
        int32_t outLength = 0;
        int32_t result = AES_EncryptData(data.constData(), static_cast<int32_t>(data.size()),
                                         keyBytes.constData(), static_cast<int32_t>(keyBytes.size()),
                                         ivBytes.constData(), static_cast<int32_t>(ivBytes.size()),
                                         CRYPTO_AES_256_CBC, out, outLength, CRYPTO_BASE64_OUT);
        if (result == CRYPTO_SUCCESS && out) {
            if (outLength > 0) cipherText = QString::fromUtf8(out, outLength);
            // The result of freeing replaces that of encrypting, so success stands for both steps.
            // The cipher text may already be filled when another code is returned, so the caller
            // has to go by the result.
            result = FreeBlock(out, outLength > 0 ? outLength : 0);
        }
        // The plain text and the key are wiped before their memory goes back to the heap. The IV
        // is left alone, as CBC does not need it to be secret.
        WipeBytes(data);
        WipeBytes(keyBytes);
        return result;
    } catch (const std::exception& e) {
        WipeBytes(data);
        WipeBytes(keyBytes);
        Debug(1, QStringLiteral("CRAPI->AES_EncryptData.Exception:") + ExceptionMessage(e));
        cipherText.clear();
        return 0;
    }
}

// Takes Base64 text and reads the decrypted bytes as UTF-8. Bytes that are not valid UTF-8 become
// replacement characters, so this suits text and not binary data. The plain text belongs to the
// caller, who has to wipe it if needed.
int32_t TKeskarAPI::AESDecryptText(const QString& cipherText, const QString& key, const QString& iv,
                                   QString& plainText) {
    plainText.clear();
    // Only the key is wiped in this direction, because the input is cipher text.
    QByteArray keyBytes;
    try {
        const QByteArray data = cipherText.toUtf8();
        keyBytes = key.toUtf8();
        const QByteArray ivBytes = iv.toUtf8();
        char* out = nullptr;
        int32_t outLength = 0;
        int32_t result = AES_DecryptData(data.constData(), static_cast<int32_t>(data.size()),
                                         keyBytes.constData(), static_cast<int32_t>(keyBytes.size()),
                                         ivBytes.constData(), static_cast<int32_t>(ivBytes.size()),
                                         CRYPTO_AES_256_CBC, out, outLength, CRYPTO_BASE64_IN);
        if (result == CRYPTO_SUCCESS && out) {
            // Decoded straight from the library's buffer, which FreeBlock wipes.
            if (outLength > 0) plainText = QString::fromUtf8(out, outLength);
            // As in AESEncryptText, a failure to free the block becomes the result even though the
            // text has been decoded.
            result = FreeBlock(out, outLength > 0 ? outLength : 0);
        }
        WipeBytes(keyBytes);
        return result;
    } catch (const std::exception& e) {
        WipeBytes(keyBytes);
        Debug(1, QStringLiteral("CRAPI->AES_DecryptData.Exception:") + ExceptionMessage(e));
        // Decoding may have filled the text before the exception, so it is emptied to go with the
        // result 0.
        plainText.clear();
        return 0;
    }
}
