#pragma once
// The library's boundary: the 19 exports of VenlowDef.h, the contact manager behind them, and what happens
// when the library is loaded and unloaded.

#include "presence_driver/VenlowDef.h"

namespace venlow {

class TContactManager;

// The library-wide manager, made on first use (once, whichever thread comes first); nullptr when it
// cannot be made.
TContactManager* ContactManager();

// Load: the Communicator client object exists, nothing is held of the Lync client and no API is selected.
// Unload: the manager with every entry, the selected API, the Lync objects, the Communicator object, the
// kept result texts and the log procedure are let go, in that order. The shared library runs them from its
// constructor and destructor (not the unload when the process ends with the library loaded); tests run
// them to simulate a reload.
void LibraryLoad() noexcept;
void LibraryUnload() noexcept;

} // namespace venlow
