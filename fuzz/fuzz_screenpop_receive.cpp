// libFuzzer target: the console's reading of a received screen-pop message.
#include "fuzz/ScreenPopReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzScreenPopReceiveOne(data, size)) __builtin_trap();
    return 0;
}
