#pragma once
// Stand-in handlers of the runtime events that receive the logon download's holders, until the session
// lists that process them exist: each frees its holder and counts it processed on the kind's download
// tracker, so that the vital-kinds test (and with it the agent-ready rule) works. Also the handler of the
// queued retry of the logon download.

#include "session/base/RuntimeEventList.h"

#include <cstddef>
#include <functional>

class TLogonDownload;

struct TLogonDownloadStubHooks {
    // Runs on the main thread after a vital kind was processed.
    std::function<void()> MakeAgentReadyAfterLogin;
    std::function<void()> CreateSearchThread;
    // Sees every holder before it is freed: its kind, how many records it held, and whether it came on the
    // runtime events thread. Called on that thread.
    std::function<void(TRuntimeEventType kind, size_t records, bool onRuntimeThread)> OnHolder;
};

// Registers the stand-ins for every holder kind, and retStartLogonDownload to run the download again.
void GP_RegisterLogonDownloadStubHandlers(TLogonDownloadStubHooks hooks, TLogonDownload* download);
