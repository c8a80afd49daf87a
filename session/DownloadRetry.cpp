/*
 * Decides what follows a failed logon download: queue another run, or give up and tell the
 * operator. Failures enter through EVT_ProcessDownloadFailure, which schedules first and then
 * either stops the retries or advances the retry number. The stopped flag and that number,
 * compared with the run count from the hooks, keep several failures of one run from being answered
 * twice. Limits come from Qelcfg, or from the application defaults while it is null.
 */
#include "session/DownloadRetry.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/ConsoleUI.h"
#include "session/MessageFormat.h"
#include "session/RuntimeEventsThread.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

bool G_LogonDownloadRetriesStopped = false;
int32_t G_LogonDownloadRetryNo = 1;

namespace {

constexpr uint16_t kButtonOK = 4;
constexpr int32_t kDownloadPanel = 2;

int32_t Retries() {
    return Qelcfg ? int32_t(Qelcfg->DBConfigurationRetries)
                  : TQelDefaultAppSettings::GetDBConfigurationRetries();
}

int32_t IntervalSecs() {
    return Qelcfg ? int32_t(Qelcfg->DBConfigurationRetriesIntervalSecs)
                  : TQelDefaultAppSettings::GetDBConfigurationRetriesIntervalSecs();
}

int32_t DownloadCount() {
    // Without the hook the count is 0, below the starting retry number 1, so failures go
    // unanswered.
    const auto& hooks = GP_DownloadRetryHooks();
    return hooks.LogonDownloadCount ? hooks.LogonDownloadCount() : 0;
}

// The configured number of runs is used up (a negative number allows none beyond the first).
bool RunsUsedUp(int32_t retries) {
    // Zero means no limit. With 3, run counts 1 to 3 may each queue another run, and a count of 4
    // ends the retries.
    return retries != 0 && (retries < 0 || retries < DownloadCount());
}

void ShowDownloadStatus(const QString& text) {
    if (IConsoleUI* ui = GP_ConsoleUI()) ui->SetStatusPanelText(kDownloadPanel, text);
}

void DeletePendingStart() {
    if (auto thread = GP_RuntimeEventsThread()) thread->DeleteStartLogonDownloadItem();
}

} // namespace

TDownloadRetryHooks& GP_DownloadRetryHooks() {
    static TDownloadRetryHooks hooks;
    return hooks;
}

void GP_ResetLogonDownloadRetries() {
    G_LogonDownloadRetriesStopped = false;
    G_LogonDownloadRetryNo = 1;
}

void EVT_ProcessDownloadFailure(const QString& reasonText) {
    GP_CatchLogContinue("EVT_ProcessDownloadFailure", [&] {
        // Each run of the download is answered once, however many of its requests fail.
        if (G_LogonDownloadRetriesStopped || DownloadCount() < G_LogonDownloadRetryNo) return;
        // Runs before the checks below; both stop paths remove a pending start again.
        EVT_ScheduleDownloadRetry(!reasonText.isEmpty());
        if (IntervalSecs() <= 0) {
            EVT_StopDownloadRetries(reasonText);
            return;
        }
        const int32_t retries = Retries();
        if (retries != 0) {
            if (RunsUsedUp(retries)) {
                EVT_StopDownloadRetries(reasonText);
                return;
            }
            if (!reasonText.isEmpty())
                ShowDownloadStatus(strDATABASE_NOT_CONNECTED + QStringLiteral(" - ") +
                                   GP_FormatMessage(strRETRY_X_OF_Y, {QString::number(G_LogonDownloadRetryNo),
                                                                      QString::number(retries)}));
        } else if (!reasonText.isEmpty()) {
            // Without a limit there is no total to show, only the retry number.
            ShowDownloadStatus(strDATABASE_NOT_CONNECTED + QStringLiteral(" - ") +
                               GP_FormatMessage(strRETRY_X, {QString::number(G_LogonDownloadRetryNo)}));
        }
        // Now above the current run count, so further failures of this run are dropped: after run
        // 1 it is 2, and a count of 1 returns early until the next run starts.
        ++G_LogonDownloadRetryNo;
    });
}

void EVT_ScheduleDownloadRetry(bool showStatus) {
    GP_CatchLogContinue("EVT_ScheduleDownloadRetry", [&] {
        const int32_t interval = IntervalSecs();
        // Nothing is queued for a zero interval; EVT_ProcessDownloadFailure then stops the
        // retries.
        if (interval == 0) return;
        if (RunsUsedUp(Retries())) {
            DeletePendingStart();
            if (showStatus) ShowDownloadStatus(strDATABASE_NOT_CONNECTED);
            return;
        }
        if (auto thread = GP_RuntimeEventsThread())
            thread->AddOfflineEvent(nullptr, retStartLogonDownload, SecondsToDelayMS(interval));
    });
}

void EVT_StopDownloadRetries(const QString& reasonText) {
    GP_CatchLogContinue("EVT_StopDownloadRetries", [&] {
        // Later failures return early from here on, until GP_ResetLogonDownloadRetries clears the
        // flag.
        G_LogonDownloadRetriesStopped = true;
        DeletePendingStart();
        const auto& hooks = GP_DownloadRetryHooks();
        // The retries are already stopped here; only the status text and the message box depend on
        // a login.
        if (!hooks.LoggedIn || !hooks.LoggedIn()) return;
        QString message = strERROR_RETRIEVING_DB_CONFIGURATION;
        if (!reasonText.isEmpty()) {
            ShowDownloadStatus(strDATABASE_NOT_CONNECTED);
            message += strDUE_TO_REASON + reasonText;
        }
        GP_DisplayMsgBox(message, kButtonOK, 1, QString());
    });
}
