#include "directory/db/DBStatus.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"

namespace {

void WriteStatusDBLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

} // namespace

void TDBStatus::SetStatusText(const QString& text) {
    std::lock_guard<std::mutex> guard(FLock);
    FStatusText = text;
}

QString TDBStatus::StatusText() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FStatusText;
}

void TDBStatus::AfterDBConnect() {
    WriteStatusDBLog(QStringLiteral("\"TDBSearchThread.AfterDBConnect\",\"Enter\""));
    SetStatusText(strDATABASE_CONNECTED);
    platform::Synchronize([this] { UpdateDBStatus(dseConnected); });
    WriteStatusDBLog(QStringLiteral("\"TDBSearchThread.AfterDBConnect\",\"Exit\""));
}

void TDBStatus::AfterDBDisconnect() {
    WriteStatusDBLog(QStringLiteral("\"TDBSearchThread.AfterDBDisconnect\",\"Enter\""));
    SetStatusText(strDATABASE_NOT_CONNECTED);
    platform::Synchronize([this] { UpdateDBStatus(dseDisconnected); });
    WriteStatusDBLog(QStringLiteral("\"TDBSearchThread.AfterDBDisconnect\",\"Exit\""));
}

void TDBStatus::UpdateDBStatus(TDBStatusEvent pending) {
    GP_CatchLogContinue("TDBSearchThread.UpdateDBStatus", [&] {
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
