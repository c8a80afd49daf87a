// Load and unload of the shared library: the process attach and detach steps of the library's state.

#include "presence_driver/VantrooLCSImplementation.h"

namespace {

__attribute__((constructor)) void VenlowAttach() {
    venlow::LibraryLoad();
}

__attribute__((destructor)) void VenlowDetach() {
    venlow::LibraryUnload();
}

} // namespace
