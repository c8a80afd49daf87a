// The reference filer is all in its header; this file stays for the targets that still list it.
#include "ReferenceCallFiler.h"
