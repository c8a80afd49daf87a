// libFuzzer target: the receive path of the framed TCP server (framing, read queue, send packing).
#include "fuzz/ServerReceiveFuzz.h"

// One input allocates well under a megabyte, so a 16 MB quarantine still catches every use after free
// within a run; the default 256 MB one keeps handing out fresh pages, and their faults cost more than the
// runs themselves (a quarter of the executions per second). Short allocation stacks for the same reason.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:malloc_context_size=8";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzServerReceiveOne(data, size)) __builtin_trap();
    return 0;
}
