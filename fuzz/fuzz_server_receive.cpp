// libFuzzer target: the receive path of the framed TCP server (framing, read queue, send packing).
#include "fuzz/ServerReceiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzServerReceiveOne(data, size)) __builtin_trap();
    return 0;
}
