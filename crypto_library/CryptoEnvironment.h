/*
 * Holds the state behind one library handle: a life-cycle state, a FIPS flag, a debug procedure, a
 * hash controller and a map that owns RSA controllers by key ID. The life-cycle state and the
 * debug procedure are atomics, so they can be read without a lock, while the key map relies on
 * m_KeysLock. Operations return an int32_t code and hand their results back through out
 * parameters.
 */
#pragma once
// The environment behind a handle of the crypto library: life-cycle state, FIPS switch, key store,
// debug procedure and the operations that the exports reach.

#include "crypto_library/CryptoCallBack.h"
#include "crypto_library/KeskarDef.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Forward declarations are enough for the unique_ptr members, provided the constructor and
// destructor are defined where both classes are complete. Defaulting either one inside this header
// would not compile for users that see only these declarations.
class HashController;
class RSAController;

// Copying is deleted, which also suppresses the implicit moves. The object owns its controllers,
// and FLog is built from its address, so it has to stay where it was constructed.
class CryptoEnvironment {
public:
    enum : int32_t {
        stNew = 0,
        stInitialising = 1,
        stInitialised = 2,
        stUnInitialising = 3,
        stUnInitialised = 4
    };

    CryptoEnvironment();
    ~CryptoEnvironment();
    CryptoEnvironment(const CryptoEnvironment&) = delete;
    CryptoEnvironment& operator=(const CryptoEnvironment&) = delete;

    // A snapshot: another thread may change the state before the caller acts on the value.
    int32_t State() const { return state.load(); }
    // After an exception in (un)initialisation the handle starts over as new.
    void ResetState() { state = stNew; }

    // Debug procedure and routing.
    void SetDebugProc(CryptoDebugProc proc) { m_DebugCBProc.store(proc); }
    // The procedure can be replaced right after this test, so code that calls it should load the
    // pointer once and check that copy.
    bool HasDebugProc() const { return m_DebugCBProc.load() != nullptr; }
    void SendDebugText(int32_t level, const char* text) const;
    const CryptoCallBack& Log() const { return FLog; }

    // Life cycle.
    int32_t CryptoInitialize(int32_t fipsRequest);
    int32_t CryptoUnInitialize();
    int32_t getCryptoFipsMode();
    int32_t setCryptoFipsMode(int32_t value);
    int32_t CryptoFreeBlock(void* buffer, int32_t size);

    // Key store; every access under m_KeysLock.
    int32_t InsertObjectToMap(const std::string& keyID, std::unique_ptr<RSAController> controller);
    // The map keeps ownership, so the raw pointer dangles once its entry is erased. Hold
    // KeysLock() from the lookup until the last use of the controller.
    RSAController* FindObjectFromMapByKeyID(const char* keyID);
    int32_t RemoveObjectFromMap(const char* keyID);
    void clearKeysMap();
    CryptoCriticalSection& KeysLock() { return m_KeysLock; }

    // Operations.
    int32_t CryptoGenerateRandomBytes(unsigned char* buffer, int32_t count, int32_t hexFlag);
    int32_t NormalizedData(const char16_t* text, int32_t form, char16_t** out, int32_t* outLen);
    // hexDigest is the caller's own buffer and comes without a size, unlike the char** results of
    // the neighbouring operations.
    int32_t GenerateSHA2ForData(const char* data, int32_t dataLen, int32_t hashType, char* hexDigest,
                                int32_t* outLen);
    int32_t CryptoGenerateSHA2ForFile(const char* filePath, int32_t hashType, char** out, int32_t* outLen);
    int32_t CryptoPassword_Hash_PBKDF2(const char16_t* password, int32_t passwordLen, const char* salt,
                                       int32_t saltLen, int32_t iterations, int32_t hashType, char** out,
                                       int32_t* outLen);
    int32_t CryptoComputeSessionKey(const char* serverRandom, int32_t serverRandomLen,
                                    const char* clientRandom, int32_t clientRandomLen, const char* premaster,
                                    int32_t premasterLen, int32_t keySize, char** out, int32_t* outLen,
                                    int32_t hexFlag);
    int32_t CryptoComputeKEK(const char* password, int32_t passwordLen, const char* salt, int32_t saltLen,
                             int32_t iterations, int32_t keyLen, char** out, int32_t* outLen,
                             int32_t hexFlag);
    int32_t CryptoAES_EncryptData(const char* data, int32_t dataLen, const char* key, int32_t keyLen,
                                  const char* iv, int32_t ivLen, int32_t aesType, char** out, int32_t* outLen,
                                  int32_t base64Flag);
    int32_t CryptoAES_DecryptData(const char* data, int32_t dataLen, const char* key, int32_t keyLen,
                                  const char* iv, int32_t ivLen, int32_t aesType, char** out, int32_t* outLen,
                                  int32_t base64Flag);
    int32_t WriteKeyToFileAsEncrypted(const char* key, int32_t keyLen, const char* kek, int32_t kekLen,
                                      const char* iv, int32_t ivLen, const char* filePath,
                                      int32_t base64Flag);
    int32_t ReadKeyFromFileAsDecrypted(const char* filePath, const char* kek, int32_t kekLen, const char* iv,
                                       int32_t ivLen, char** out, int32_t* outLen, int32_t base64Flag);
    int32_t CryptoGenerateRSAKeys(int32_t keyBits, char** outKeyID);
    int32_t CryptoReleaseRSAKeys(const char* keyID);
    int32_t CryptoGetRSAPublicKey(const char* keyID, char** out, int32_t* outLen);
    int32_t CryptoGetRSAPrivateKey(const char* keyID, char** out, int32_t* outLen);
    int32_t CryptoPublic_EncryptData(const char* keyText, const char* data, int32_t dataLen, char** out,
                                     int32_t* outLen, int32_t base64Flag);
    int32_t CryptoPivate_DecryptData(const char* keyText, const char* data, int32_t dataLen, char** out,
                                     int32_t* outLen, int32_t base64Flag);

private:
    bool bfipsMode = false;
    std::atomic<int32_t> state{stNew};
    // Erasing an entry destroys its controller, and with it whatever pointer a lookup handed out.
    std::map<std::string, std::unique_ptr<RSAController>> m_KeysObjectList;
    // mutable so that const member functions can take this lock too.
    mutable CryptoCriticalSection m_CallBackLock;
    CryptoCriticalSection m_KeysLock;
    std::unique_ptr<HashController> m_pHashController;
    std::atomic<CryptoDebugProc> m_DebugCBProc{nullptr};
    // Declared last on purpose of order: the locks and the debug procedure already exist when FLog
    // receives this, and FLog is destroyed before them.
    CryptoCallBack FLog{this};
};

// Address as the debug texts print it.
inline unsigned long long DebugAddress(const void* p) {
    // Widened to unsigned long long so that the value matches %llx whatever the pointer width.
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}
