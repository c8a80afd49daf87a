/*
 * Checks which calls UpdateDBStatus makes on its host, and in what order, for combinations of
 * login, database and publisher state with a pending event. The recording host answers from plain
 * flags and writes each call down as text, so comparing one list covers the calls, their arguments
 * and their order.
 */
#include "directory/db/DBStatus.h"

#include "core/StringConstants.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The flags start as a logged-in client with both connections up; a case overwrites them before
// the status object is created.
class RecordingStatusHost : public IDBStatusHost {
public:
    bool IsLoggedIn() override { return LoggedIn; }
    bool IsDBConnected() override { return Connected; }
    bool IsPublisherDBConnected() override { return Publisher; }
    QString DBHostName() override { return QStringLiteral("dbhost"); }
    void SetFilterButtonStates() override { Calls.push_back(QStringLiteral("filters")); }
    void ShowDBToast(TDBToast toast) override { Calls.push_back(QStringLiteral("toast %1").arg(toast)); }
    void UpdateStatusBar(const QString& text, int32_t panel) override {
        // The text is appended after arg has run, so a percent sign in it is not taken for a
        // placeholder.
        Calls.push_back(QStringLiteral("panel %1: ").arg(panel) + text);
    }
    void DBConnectEvent() override {
        Calls.push_back(QStringLiteral("connect event"));
        OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void DBDisconnectEvent() override { Calls.push_back(QStringLiteral("disconnect event")); }
    void SetupDirectoryPanes() override { Calls.push_back(QStringLiteral("panes")); }

    bool LoggedIn = true;
    bool Connected = true;
    bool Publisher = true;
    bool OnMainThread = false;
    QStringList Calls;
};

TEST(DBStatus, TheStatusShowsTheConnectionToastsASubscriberAndRaisesTheTabsEvent) {
    // These texts are global variables; they get known values here because the expected lists
    // spell them out.
    strDATABASE_CONNECTED = QStringLiteral("Database connected");
    strDATABASE_NOT_CONNECTED = QStringLiteral("Database not connected");
    struct Case {
        bool loggedIn;
        bool connected;
        bool publisher;
        TDBStatusEvent pending;
        QStringList calls;
    };
    // Without a login nothing is called, even with an event pending. When the database is
    // connected the panel text comes before the toast, and when it is lost the toast comes first.
    // The connect event belongs to the pending dseConnected; the subscriber case has none pending
    // and gets toast 1 instead.
    const Case cases[] = {
        {false, true, true, dseConnected, {}},
        {true,
         true,
         true,
         dseConnected,
         {"filters", "panel 2: Database connected", "connect event", "panes"}},
        {true, true, false, dseNone, {"filters", "panel 2: Database connected", "toast 1", "panes"}},
        {true,
         false,
         false,
         dseDisconnected,
         {"filters", "toast 0", "panel 2: Database not connected", "disconnect event", "panes"}},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that calls recorded earlier cannot leak into the next list.
        RecordingStatusHost host;
        host.LoggedIn = c.loggedIn;
        host.Connected = c.connected;
        host.Publisher = c.publisher;
        TDBStatus status(host);
        // The thread's text may be stale: the database's state decides.
        status.UpdateDBStatus(strDATABASE_CONNECTED, c.pending);
        EXPECT_EQ(host.Calls, c.calls);
    }
}

} // namespace
