/*
 * Keeps the latest database status text under a lock and turns state changes into calls on the
 * main window's host. A state change stores its text first, then reads the live connection state,
 * which settles the panel text and the toast, and finally refreshes the directory panes. Searches
 * use the shorter path, which changes just the text and the panel.
 */
#include "directory/db/DBStatus.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"

void TDBStatus::SetStatusText(const QString& text) {
    std::lock_guard<std::mutex> guard(FLock);
    FStatusText = text;
}

QString TDBStatus::StatusText() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FStatusText;
}

void TDBStatus::UpdateDBStatus(const QString& text, TDBStatusEvent pending) {
    SetStatusText(text);
    GP_CatchLogContinue("TDBSearchThread.UpdateDBStatus", [&] {
        // The text is already stored here, so StatusText gives it even before login.
        if (!FHost.IsLoggedIn()) return;
        FHost.SetFilterButtonStates();
        const bool connected = FHost.IsDBConnected();
        if (!connected) {
            SetStatusText(strDATABASE_NOT_CONNECTED);
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral(
                    "\"TDirectDBObject.AfterConnectEvent\",\"No DB COnnection\",\"Remove warning toast\""));
            FHost.ShowDBToast(dbtNone);
        }
        // Reads the stored text back, because the branch above may have replaced the one passed
        // in.
        FHost.UpdateStatusBar(StatusText(), kStatusPanel);
        if (connected && !FHost.IsPublisherDBConnected()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral("\"TDirectDBObject.AfterConnectEvent\",\"Connected to "
                                                "subscriber DB\",\"Warn user\",\"Connected DB:") +
                                 FHost.DBHostName() + QLatin1Char('"'));
            FHost.ShowDBToast(dbtConnectedSubscriberDB);
        }
        if (pending == dseConnected) FHost.DBConnectEvent();
        if (pending == dseDisconnected) FHost.DBDisconnectEvent();
        FHost.SetupDirectoryPanes();
    });
}

void TDBStatus::UpdateStatusBar(const QString& text) {
    GP_CatchLogContinue("TDBSearchThread.UpdateStatusBar", [&] {
        SetStatusText(text);
        FHost.UpdateStatusBar(text, kStatusPanel);
    });
}
