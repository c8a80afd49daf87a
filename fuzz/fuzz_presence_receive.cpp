// libFuzzer target: the presence-server client's receive path.
#include "fuzz/PresenceReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzPresenceReceiveOne(data, size)) __builtin_trap();
    return 0;
}
