#pragma once
// One received screen-pop message through the console's reading of it (header, UTF-16 body, request
// elements and checks, the body as it is logged), without a socket. Shared by the libFuzzer target and
// the test that replays the corpus.

#include <cstddef>
#include <cstdint>

// The input is one framed payload. Returns false when an invariant breaks: a payload shorter than the
// header is not refused, a decoded message does not encode back to the payload (less an odd last
// byte), a check gives a code outside the protocol's failure codes, or an authorisation code found
// in the body is still present in its logged form.
bool FuzzScreenPopReceiveOne(const uint8_t* data, size_t size);
