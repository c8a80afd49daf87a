// Load and unload of the shared library: the process attach and detach steps of the library's state.

#include "presence_driver/VantrooLCSImplementation.h"

#include <atomic>

namespace {

// When the library is unloaded, the loader calls VenlowDetach before the library's static destructors run.
// When the process ends with the library still loaded (a program keeps it for its whole life), every
// module's static destructors run first, the host's included, and VenlowDetach only afterwards: by then the
// library's own statics are gone, and so may be whatever the registered log procedure writes to. The
// sentinel's destructor tells the two apart; at exit the state is left to the system.
std::atomic<bool> GStaticsDestroyed{false};

struct TStaticsSentinel {
    TStaticsSentinel() = default;
    TStaticsSentinel(const TStaticsSentinel&) = delete;
    TStaticsSentinel& operator=(const TStaticsSentinel&) = delete;
    ~TStaticsSentinel() { GStaticsDestroyed = true; }
} GStaticsSentinel;

__attribute__((constructor)) void VenlowAttach() {
    venlow::LibraryLoad();
}

__attribute__((destructor)) void VenlowDetach() {
    if (GStaticsDestroyed.load()) return;
    venlow::LibraryUnload();
}

} // namespace
