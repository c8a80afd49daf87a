// libFuzzer target: the CTI link's receive path.
#include "fuzz/CtiReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzCTIReceiveOne(data, size)) __builtin_trap();
    return 0;
}
