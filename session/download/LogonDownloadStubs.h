#pragma once
// Stand-in handlers of the runtime events that receive the logon download's holders, for the kinds the
// download processing (session/processing) does not take: it replaces the stand-ins of its own kinds when
// it is made. A stand-in frees its holder and counts it processed on the kind's download tracker, so that
// the vital-kinds test (and with it the agent-ready rule) works. Also the handler of the
// queued retry of the logon download. Whoever wants to see the holders registers an IHolderObserver
// (DownloadServices.h).

#include "session/threads/RuntimeEventList.h"

#include <cstdint>
#include <functional>

class TLogonDownload;

// Counts a processed holder of a vital kind on its download tracker, then runs on the main thread what
// follows the kind: the directory's search thread made (when a directory is registered), the agent made
// ready (skipped while empty). Shared by the stand-ins and the handlers that replace them.
void GP_CountProcessedHolder(TRuntimeEventType kind, int32_t param,
                             const std::function<void()>& makeAgentReady);

// Registers the stand-ins for every holder kind, and retStartLogonDownload to run the download again.
// After a vital kind the download's host makes the agent ready (on the main thread), after the kinds the
// directory searches the directory link makes its search thread; every holder is shown to the registered
// IHolderObserver first. Null download: neither the agent-ready rule nor the
// retry run.
void GP_RegisterLogonDownloadStubHandlers(TLogonDownload* download);
