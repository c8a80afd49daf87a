#pragma once
// One input through the framed TCP server's receive path without a socket: a connection cuts the
// stream into messages, queues them for the read thread, the read thread's handler hands them to the
// owner, and the owner's replies are packed into send buffers. Shared by the libFuzzer target and
// the test that replays the corpus.

#include <cstddef>
#include <cstdint>

// Byte 0 chooses the framing (bits 0-1: 0 or 3 DWORD prefix, 1 CHAR prefix of 1 + (byte 0 >> 4) % 8
// digits, 2 no prefix) and the run (bit 2: a close is seen before the rest is delivered, by bit 7 the
// server's own, which drops what waits, else the client's, which does not; bit 3: every message is
// echoed back), byte 1 seeds the sizes of the reads and when the read thread
// runs (and with its top bit every diagnostic line is built), the rest is the received stream. Returns false
// when an invariant breaks: other messages than an independent reading of the stream gives, messages left in
// the read queue, or send buffers that are oversized or do not hold exactly the echoed frames.
bool FuzzServerReceiveOne(const uint8_t* data, size_t size);
