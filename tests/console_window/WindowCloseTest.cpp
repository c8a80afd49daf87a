// Closing the window and logging out against the simulated CT server: the refusal while the operator has
// a call, the saves before the question (which stand when the answer is No), and the tear-down of a
// logged-in console, whose agent logs out before the session's objects go.

#include "BoxAnswerer.h"
#include "WindowAgainstServer.h"

#include "session/base/RuntimeEventsThread.h"
#include "session/base/TimeThread.h"
#include "session/base/links/DirectoryLink.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/support/FakeLinks.h"
#include "settings/DBUserPreferences.h"
#include "settings/UserHistoryU.h"

#include <optional>

namespace {

using windowtest::TBoxAnswerer;
constexpr uint16_t kLogout = 4;

// The server's side of the operator's saved records: the kind of each record sent, in order.
class TRecordingPreferencesSender final : public IUserPreferencesSender {
public:
    bool IsConnectedToPublisher() override { return true; }
    bool GetPublisherDBConnected() override { return true; }
    bool UpdateUserPreferences(TUserPreferencesInvokeSlot /*slot*/, TICDUserPreferencesDetails& record,
                               bool /*showError*/) override {
        Sent << record.Data_Type;
        return true;
    }
    QStringList Sent;
};

// A logged-in operator whose records can be saved, with preferences and history changed since the last
// save.
class WindowClose : public windowtest::WindowAgainstServer {
protected:
    void LogInWithChangesToSave() {
        ASSERT_NO_FATAL_FAILURE(Start(true));
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
        // A directory connected to its database: the operator's records may be sent from then on.
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
        FSenderService.emplace(&Saves);
        G_DBUserPreferences->Modified = true;
        G_UserHistory->Modified = true;
        Session->Window().show();
    }
    TRecordingPreferencesSender Saves;

private:
    sessiontest::FakeDirectoryLink FDirectory;
    std::optional<TScopedService<IDirectoryLink>> FDirectoryService;
    std::optional<TScopedService<IUserPreferencesSender>> FSenderService;
};

const QString kExitQuestion = QStringLiteral("Are you sure you want to exit Quorvel Sorvane?");

TEST_F(WindowClose, RefusedWithTheMessageWhileACallIsUpAndNothingIsSaved) {
    ASSERT_NO_FATAL_FAILURE(LogInWithChangesToSave());
    TExtensionDetails* extension = TConsoleCoreCalls::Extension();
    ASSERT_NE(extension, nullptr);
    extension->Calls.Add(new TLocalCall);
    TConsoleWindow& window = Session->Window();
    {
        TBoxAnswerer boxes(QMessageBox::Ok);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({QStringLiteral("You cannot exit while you have active calls.")}));
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsShuttingDown());
    EXPECT_TRUE(Saves.Sent.isEmpty());
    // The logout saves first and refuses after.
    {
        TBoxAnswerer boxes(QMessageBox::Ok);
        Session->Logout();
        EXPECT_EQ(boxes.Texts,
                  QStringList({QStringLiteral("You cannot logout while you have active calls.")}));
    }
    EXPECT_TRUE(Saves.Sent.contains(QStringLiteral("PREFS"))) << Saves.Sent.join('|').toStdString();
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(Received(kLogout), 0u);
}

TEST_F(WindowClose, AnsweredNoTheSavesStandAndTheWindowStaysThenYesTearsDown) {
    ASSERT_NO_FATAL_FAILURE(LogInWithChangesToSave());
    TConsoleWindow& window = Session->Window();
    {
        TBoxAnswerer boxes(QMessageBox::No);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({kExitQuestion}));
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.IsShuttingDown());
    EXPECT_TRUE(Saves.Sent.contains(QStringLiteral("PREFS"))) << Saves.Sent.join('|').toStdString();
    {
        TBoxAnswerer boxes(QMessageBox::Yes);
        EXPECT_TRUE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({kExitQuestion}));
    }
    EXPECT_TRUE(window.IsShuttingDown());
    // The tear-down: the agent logs out and the threads end before the session's objects go.
    ctsim::TCtSimSession* serverSide = Server->LastSession();
    Session.reset();
    ASSERT_TRUE(cttest::WaitFor([&] { return !serverSide->IsOpen(); }));
    EXPECT_EQ(Received(kLogout), 1u) << Log();
    EXPECT_EQ(G_OperatorOBJ, nullptr);
    EXPECT_EQ(G_TimeThread, nullptr);
    EXPECT_EQ(GP_RuntimeEventsThread(), nullptr);
    EXPECT_EQ(G_UserHistory, nullptr);
    EXPECT_EQ(G_DBUserPreferences, nullptr);
}

} // namespace
