#pragma once
// One received byte stream through the presence-server client's receive path (length framing, header,
// UTF-16 XML, the notification handlers and their data objects), without a socket. Shared by the
// libFuzzer target and the test that replays the corpus.

#include <cstddef>
#include <cstdint>

// The input is the stream as it arrives (4-byte little-endian lengths before each message). Returns false
// when an invariant breaks: a message shorter than the header raises an event, an event outside the
// client's codes is raised, or a presence state or response event comes without its data object.
bool FuzzPresenceReceiveOne(const uint8_t* data, size_t size);
