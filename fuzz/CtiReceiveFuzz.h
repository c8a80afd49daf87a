#pragma once
// One received byte stream through the CTI link's receive path (length framing, header, UTF-16 XML, the
// events and the handlers that read their XML), without a socket. Shared by the libFuzzer target and the
// test that replays the corpus.

#include <cstddef>
#include <cstdint>

// The input is the stream as it arrives (4-byte little-endian lengths before each message). Returns false
// when an invariant breaks: a message shorter than the header is decoded or raises an event, or a decoded
// message does not encode back to its bytes (less an odd last byte).
bool FuzzCTIReceiveOne(const uint8_t* data, size_t size);
