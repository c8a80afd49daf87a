#pragma once
// The library's boundary: the registry of live environment handles behind the 23 exports.

#include "crypto_library/KeskarDef.h"

class CryptoEnvironment;

namespace keskar {

// The environment of a handle that NewCryptoEnvironmentHandle made and DeleteCryptoEnvironmentHandle has not
// ended yet; null for anything else, so that a stale or foreign handle is refused instead of dereferenced.
CryptoEnvironment* LookupEnvironment(KESKAR_HANDLE handle);

} // namespace keskar
