#pragma once
// The directory database's state as the operator sees it: the status bar's database panel, the toasts
// about the database, and the directory tabs' reaction to a connect or a disconnect. The search thread
// hands each change to the main thread, where this shows it.

#include "directory/db/DBSearchThread.h"

#include <QString>

#include <cstdint>
#include <mutex>

enum TDBToast : uint8_t { dbtNone, dbtConnectedSubscriberDB };

// What the status asks of the main window and the session; called on the main thread.
class IDBStatusHost {
public:
    virtual ~IDBStatusHost() = default;
    virtual bool IsLoggedIn() = 0;
    virtual bool IsDBConnected() = 0;
    // The connected database is the publisher's.
    virtual bool IsPublisherDBConnected() = 0;
    virtual QString DBHostName() = 0;
    virtual void SetFilterButtonStates() = 0;
    // dbtNone takes the database toast away.
    virtual void ShowDBToast(TDBToast toast) = 0;
    virtual void UpdateStatusBar(const QString& text, int32_t panel) = 0;
    virtual void DBConnectEvent() = 0;
    virtual void DBDisconnectEvent() = 0;
    virtual void SetupDirectoryPanes() = 0;
};

class TDBStatus {
public:
    static constexpr int32_t kStatusPanel = 2;

    explicit TDBStatus(IDBStatusHost& host) : FHost(host) {}

    // Main thread: the database came up or went down (the panel's text). Before login nothing changes on
    // the screen.
    void UpdateDBStatus(const QString& text, TDBStatusEvent pending);
    // Main thread: the panel shows the text ("Database searching", "Database connected").
    void UpdateStatusBar(const QString& text);
    QString StatusText() const;

private:
    void SetStatusText(const QString& text);

    IDBStatusHost& FHost;
    mutable std::mutex FLock;
    QString FStatusText;
};
