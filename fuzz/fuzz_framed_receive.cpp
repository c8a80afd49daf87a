// libFuzzer target: the receive path of the framed TCP link (framing and checksum wrapper).
#include "fuzz/FramedReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzFramedReceiveOne(data, size)) __builtin_trap();
    return 0;
}
