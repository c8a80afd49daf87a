#pragma once
// Declarations of the crypto library's exports, as the console binds them at run time.

#include <cstdint>

// The handle, the debug procedure and the result codes come from the library's own description of its
// boundary, so the two sides cannot drift apart.
#include "crypto_library/KeskarDef.h"

// The library's environment handle: the address of its environment object, opaque to the console.
using TCryptoHandle = KESKAR_HANDLE;

// Argument values the console passes.
constexpr int32_t CRYPTO_HASH_SHA256 = KESKAR_SHA256;
constexpr int32_t CRYPTO_HASH_SHA512 = KESKAR_SHA512;
constexpr int32_t CRYPTO_AES_256_CBC = KESKAR_AES256;
constexpr int32_t CRYPTO_NORMALIZATION_C = KESKAR_NORM_C;
constexpr int32_t CRYPTO_HEX_OUT = 1;
constexpr int32_t CRYPTO_BASE64_OUT = 1;
constexpr int32_t CRYPTO_BASE64_IN = 2;
// The caller's buffer of GenerateSHA2ForData must hold the longest hex digest and its terminator.
constexpr int32_t CRYPTO_SHA2_BUFFER_SIZE = 129;

// Called by the library, on the calling thread during an export, with a terminated UTF-16 text.
using TCryptoDebugProc = CryptoDebugProc;

// The exports' types are those the library declares: a call through a pointer of another type (char where
// the export takes unsigned char) is undefined behaviour.
using TNewCryptoEnvironmentHandle = decltype(&::NewCryptoEnvironmentHandle);
using TDeleteCryptoEnvironmentHandle = decltype(&::DeleteCryptoEnvironmentHandle);
using TInitialize = decltype(&::Initialize);
using TUnInitialize = decltype(&::UnInitialize);
using TGenerateRSAKeys = decltype(&::GenerateRSAKeys);
using TReleaseRSAKeys = decltype(&::ReleaseRSAKeys);
using TFreeBlock = decltype(&::FreeBlock);
using TGetRSAPublicKey = decltype(&::GetRSAPublicKey);
using TGetRSAPrivateKey = decltype(&::GetRSAPrivateKey);
using TGenerateSHA2ForFile = decltype(&::GenerateSHA2ForFile);
using TGenerateSHA2ForData = decltype(&::GenerateSHA2ForData);
using TRSAPublic_EncryptData = decltype(&::RSAPublic_EncryptData);
using TRSAPrivate_DecryptData = decltype(&::RSAPrivate_DecryptData);
using TPassword_Hash_PBKDF2 = decltype(&::Password_Hash_PBKDF2);
using TGenerateRandomBytes = decltype(&::GenerateRandomBytes);
using TComputeSessionKey = decltype(&::ComputeSessionKey);
using TNormalizeData = decltype(&::NormalizeData);
using TAES_EncryptData = decltype(&::AES_EncryptData);
using TAES_DecryptData = decltype(&::AES_DecryptData);
using TComputeKEK = decltype(&::ComputeKEK);
using TWriteKeyToFileAsEncrypted = decltype(&::WriteKeyToFileAsEncrypted);
using TReadKeyFromFileAsDecrypted = decltype(&::ReadKeyFromFileAsDecrypted);
using TSetDebugCBProc = decltype(&::SetDebugCBProc);
