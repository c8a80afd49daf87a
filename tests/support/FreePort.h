#pragma once

#include <cstdint>

namespace testsupport {

// A loopback port for a server that the code under test opens itself on a port it is told. It is
// free when chosen and lies below the system's range of ephemeral ports, so that no outgoing
// connection of a test running beside this one takes it as its own local port before the server
// listens, as a port handed out by listen(0) could be. 0 when none was found.
uint16_t FreeFixedPort();

} // namespace testsupport
