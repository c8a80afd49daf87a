#pragma once
// One input through the CT server client's receive side, without a socket: the input is walked as one
// received message by an agent, and read as the two streamed objects on their own. Shared by the libFuzzer
// target and the test that replays the corpus.

#include <cstddef>
#include <cstdint>

// Returns false when an invariant breaks: the walk of one message reports more than one line that ends
// it, or a record or stream that was read does not come back the same after being written and read again.
// Reads outside the input are left to the sanitizers (the input is copied to a block of its exact size).
bool FuzzCtReceiveOne(const uint8_t* data, size_t size);

// Frees the agent the inputs share (made on the first input), and with it the process's crypto environment.
void FuzzCtReceiveShutdown();
