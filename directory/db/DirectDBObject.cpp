#include "directory/db/DirectDBObject.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

namespace {

void WriteDBLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

} // namespace

TDirectDBObject::TDirectDBObject(IDirectDBHost& host, const QString& driver)
    : FHost(host), FDriver(driver), FMain(QStringLiteral("MainConnection"), driver) {}

TDirectDBObject::~TDirectDBObject() = default;

void TDirectDBObject::ScheduleReconnect() {
    const int32_t delay = FHost.RetryLostConnectionDelayMs();
    if (delay > 0) FHost.AddOfflineEvent(retReconnectDB, delay);
}

void TDirectDBObject::SetConnectedState(bool connect) {
    if (!connect) {
        Disconnect(false);
        return;
    }
    bool connected = false;
    bool already = false;
    GP_CatchLogContinue("TDirectDBObject.SetConnectedState", [&] {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        already = FMain.IsOpen();
        if (already) return;
        WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"Connecting to Database...\""));
        const TDBConnectionDetails details = FHost.DatabaseDetails();
        connected = FMain.Open(details, FHost.ConnectionString(details));
        WriteDBLog(QStringLiteral(
            "\"TDirectDBObject.SetConnectedState\",\"Connection/Disconnection command executed\""));
        if (!connected)
            WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"") +
                       FMain.LastError().Message + QLatin1Char('"'));
    });
    if (already) return;
    if (connected) {
        GP_CatchLogContinue("TDirectDBObject.AfterConnectEvent", [&] { FHost.DatabaseConnected(); });
        return;
    }
    ScheduleReconnect();
}

void TDirectDBObject::Disconnect(bool requested) {
    bool wasOpen = false;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        wasOpen = FMain.IsOpen();
        if (!wasOpen) return;
        WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"Disconnecting Database...\""));
        FMain.Close();
    }
    GP_CatchLogContinue("TDirectDBObject.AfterDisconnectEvent",
                        [&] { FHost.DatabaseDisconnected(requested); });
    if (!requested) ScheduleReconnect();
}

bool TDirectDBObject::GetConnectedState() const {
    return FMain.IsOpen();
}

void TDirectDBObject::DisconnectDB() {
    Disconnect(true);
}

void TDirectDBObject::ReconnectDB() {
    WriteDBLog(QStringLiteral("\"TDBSearchThread.ReconnectDB\""));
    if (GetConnectedState()) {
        WriteDBLog(QStringLiteral("\"TDBSearchThread.ReconnectDB\",\"Already Connected\""));
        return;
    }
    SetConnectedState(true);
}

std::unique_ptr<TDBConnection> TDirectDBObject::OpenThreadConnection(const QString& name) {
    if (!GetConnectedState()) return nullptr;
    auto connection = std::make_unique<TDBConnection>(name, FDriver);
    const TDBConnectionDetails details = FHost.DatabaseDetails();
    if (!connection->Open(details, FHost.ConnectionString(details))) return nullptr;
    return connection;
}

TDBErrorKind TDirectDBObject::HandleDBError(const QString& routine, const TDBError& error) {
    WriteDBLog(QStringLiteral("\"DBObjects.HandleDBError\",\"ErrorRoutine:") + routine +
               QStringLiteral("\",\"Error:") + error.Message + QStringLiteral("\",\"ErrorCode:") +
               QString::number(error.Code) + QStringLiteral("\""));
    if (error.Kind == dbeLostConnection && GetConnectedState()) Disconnect(false);
    return error.Kind;
}
