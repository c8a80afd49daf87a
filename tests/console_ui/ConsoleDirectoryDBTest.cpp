// The directory database as the headless console starts it: only in the database mode and once the
// download's steps allow it; a database that cannot be reached is reported, its reconnect queued, and the
// console goes on.

#include "console_ui/ConsoleDirectoryDB.h"
#include "console_ui/TextConsoleUI.h"

#include "CapturedStream.h"

#include "ct_client/BatchProcessing.h"
#include "platform/Messages.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs the directory database object against globals, a local environment and download batches
// that the fixture owns, with the text UI writing to a captured stream. Each test opens or shuts
// the conditions for starting the search thread, asks for the thread, then reads the object's
// state. The failure test also reads the printed lines.
class ConsoleDirectoryDB : public ::testing::Test {
protected:
    ConsoleDirectoryDB() {
        G_BatchProcessing = &Batches;
        G_ContactSourceReady = false;
        // An address where nothing listens.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Closing the listener before the port is used
        // means a connection to it finds no server.
        EXPECT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const uint16_t port = closed.serverPort();
        closed.close();
        Env.SecureDatabaseDetails->Database_Server = QStringLiteral("127.0.0.1,%1").arg(port);
        Env.SecureDatabaseDetails->Database_Name = QStringLiteral("Directory");
    }
    // The globals outlive the fixture, so the pointer is cleared here, before the Batches member
    // it points to is destroyed.
    ~ConsoleDirectoryDB() override {
        G_BatchProcessing = nullptr;
        G_ContactSourceReady = false;
    }
    // Leaves the batch completed with its outstanding count back where it began. Calling Reset on
    // the batch takes this back.
    static void Processed(TDownloadProcessed* batch) {
        batch->IncOutstanding();
        batch->SetCompleted(true);
        batch->DecOutstanding();
    }
    QString Output() const { return Out.Lines().join('\n'); }

    // Declared before UI, which is built on its file and so must also be destroyed first.
    consoletest::CapturedStream Out;
    TTextConsoleUI UI{Out.File()};
    TLocalEnvironment Env;
    TBatchProcessing Batches;
};

// Each step leaves one condition unmet and the others met, so a refusal can be put down to that
// condition alone.
TEST_F(ConsoleDirectoryDB, TheSearchThreadStartsOnlyInTheDatabaseModeOnceTheDownloadAllowsIt) {
    TConsoleDirectoryDB directory(UI);
    EXPECT_EQ(GP_FindService<IDirectoryLink>(), &directory);
    Processed(Batches.ContactPropertiesBatch());
    Processed(Batches.DirGroupAllocationsBatch());
    G_ContactSourceReady = true;
    Env.SetContactDownloadType(QStringLiteral("NATIVE"));
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the directory is in memory";

    Env.SetContactDownloadType(QStringLiteral("DIRECT"));
    G_ContactSourceReady = false;
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the database details have not come";
    G_ContactSourceReady = true;
    Batches.DirGroupAllocationsBatch()->Reset();
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the allocations are not processed";
    directory.Stop();
}

// The inner scope destroys the directory object before the last check, which expects its service
// registration to be gone.
TEST_F(ConsoleDirectoryDB, AnUnreachableDatabaseIsReportedAndTriedAgainLater) {
    {
        TConsoleDirectoryDB directory(UI);
        Processed(Batches.ContactPropertiesBatch());
        Processed(Batches.DirGroupAllocationsBatch());
        G_ContactSourceReady = true;
        Env.SetContactDownloadType(QStringLiteral("DIRECT"));
        directory.CreateSearchThread();
        ASSERT_TRUE(directory.SearchThreadStarted());
        // Waits for the reconnect to be queued, not for the retry itself. Messages are pumped
        // meanwhile, for up to 60000 ms.
        ASSERT_TRUE(platform::pumpUntil([&] { return directory.ReconnectsQueued() > 0; }, 60000))
            << Output().toStdString();
        EXPECT_FALSE(directory.IsDirectDBConnected());
        EXPECT_TRUE(Output().contains("database: not connected; trying again in 30000 ms"))
            << Output().toStdString();
        // A second request while the thread runs makes no other.
        directory.CreateSearchThread();
        directory.Stop();
        EXPECT_FALSE(directory.SearchThreadStarted());
        EXPECT_FALSE(directory.DisconnectDBSearchThread());
    }
    EXPECT_EQ(GP_FindService<IDirectoryLink>(), nullptr);
}

} // namespace
