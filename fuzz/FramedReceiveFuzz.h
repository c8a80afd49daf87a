#pragma once
// One input through the receive path of the framed TCP link (length framing and checksum wrapper),
// without a socket. Shared by the libFuzzer target and the test that replays the corpus.

#include <cstddef>
#include <cstdint>

// Byte 0 chooses the framing (bit 0 checksum on, bit 1 CHAR prefix of 1 + (byte 0 >> 2) % 8 digits,
// else DWORD), byte 1 seeds the sizes of the reads, the rest is the received stream. Returns false
// when an invariant breaks: the stream cut into reads of other sizes yields other messages, a
// delivered message is larger than what was received, or a message framed by the sending side does
// not come back whole.
bool FuzzFramedReceiveOne(const uint8_t* data, size_t size);
