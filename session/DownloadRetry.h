#pragma once
// Retries of the logon download: a run of the download whose requests fail is answered once, by queuing
// the next run after the configured interval, until the configured number of runs is used up; then the
// retries stop and the operator is told. The state lives from one opening of the login dialog to the next.

#include <QString>

#include <cstdint>
#include <functional>

extern bool G_LogonDownloadRetriesStopped; // False at start
extern int32_t G_LogonDownloadRetryNo;     // 1 at start

// What the retries read of the logon download and the agent; unassigned: 0 runs, not logged in.
struct TDownloadRetryHooks {
    // G_LogonDownloadCount: runs of the logon download so far.
    std::function<int32_t()> LogonDownloadCount;
    std::function<bool()> LoggedIn;
};
TDownloadRetryHooks& GP_DownloadRetryHooks();

// Back to the start state, as the login dialog does when it is shown.
void GP_ResetLogonDownloadRetries();

// A failed request of the logon download (reason text of the failure, empty for a run that could not
// start).
void EVT_ProcessDownloadFailure(const QString& reasonText);
void EVT_ScheduleDownloadRetry(bool showStatus);
void EVT_StopDownloadRetries(const QString& reasonText);
