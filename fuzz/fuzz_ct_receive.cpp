// libFuzzer target: the CT server client's receive walk, its record layouts and the component stream.
#include "fuzz/CtReceiveFuzz.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzCtReceiveOne(data, size)) __builtin_trap();
    return 0;
}
