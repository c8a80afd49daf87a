// libFuzzer target: the CTI link's receive path, then the same input through the whole link.
#include "fuzz/CtiReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzCTIReceiveOne(data, size)) __builtin_trap();
    FuzzCTILinkOne(data, size);
    return 0;
}
