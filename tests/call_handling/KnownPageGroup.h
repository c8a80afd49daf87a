#pragma once
// The downloaded page groups as the call handling looks them up: only "PG7", the night porters, is known.

#include "session/calls/CallsServices.h"

class KnownPageGroup final : public ICallsDownload {
public:
    void DownloadsAfterServerInfo() override {}
    void DownloadPresenceDetails() override {}
    QString PageGroupName(const QString& reference) override {
        return reference == QLatin1String("PG7") ? QStringLiteral("Night Porters") : QString();
    }
    bool IsServiceDevice(const QString&) override { return false; }
};
