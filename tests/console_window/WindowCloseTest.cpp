// Closing the window and logging out against the simulated CT server: the refusal while the operator has
// a call or would leave queues unsupervised, the question about an unsaved new contact, the saves before
// the exit question (which stand when the answer is No), and the tear-down of a logged-in console, whose
// agent logs out before the session's objects go.

#include "BoxAnswerer.h"
#include "WindowAgainstServer.h"

#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/support/FakeLinks.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "session/ui/UnsavedContact.h"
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
    // The scopes would put back what the session had registered, which a test that tears the session down
    // has freed already: nothing is put back.
    ~WindowClose() override {
        FDirectoryService.reset();
        FSenderService.reset();
        GP_RegisterService<IDirectoryLink>(nullptr);
        GP_RegisterService<IUserPreferencesSender>(nullptr);
    }
    void LogInWithChangesToSave() {
        ASSERT_NO_FATAL_FAILURE(Start(true));
        ASSERT_NO_FATAL_FAILURE(LogInThroughTheDialog());
        // A directory connected to its database: the operator's records may be sent from then on.
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
        FSenderService.emplace(&Saves);
        G_DBUserPreferences->Modified = true;
        GP_UserHistory()->Modified = true;
        Session->Window().show();
    }
    // Closing and logging out are both refused with their messages: the window stays and the close saves
    // nothing; the logout saves first and refuses after, sending no logout.
    void ExpectLeavingRefused(const QString& exitText, const QString& logoutText) {
        TConsoleWindow& window = Session->Window();
        {
            TBoxAnswerer boxes(QMessageBox::Ok);
            EXPECT_FALSE(window.close());
            EXPECT_EQ(boxes.Texts, QStringList({exitText}));
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.IsShuttingDown());
        EXPECT_TRUE(Saves.Sent.isEmpty());
        {
            TBoxAnswerer boxes(QMessageBox::Ok);
            Session->Logout();
            EXPECT_EQ(boxes.Texts, QStringList({logoutText}));
        }
        EXPECT_TRUE(Saves.Sent.contains(QStringLiteral("PREFS"))) << Saves.Sent.join('|').toStdString();
        EXPECT_TRUE(LoggedIn());
        EXPECT_EQ(Received(kLogout), 0u);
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
    ExpectLeavingRefused(QStringLiteral("You cannot exit while you have active calls."),
                         QStringLiteral("You cannot logout while you have active calls."));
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
    EXPECT_EQ(GP_UserHistory(), nullptr);
    EXPECT_EQ(G_DBUserPreferences, nullptr);
}

// The operator serves one queue, "Reception", under a profile that restricts leaving queues unsupervised;
// the colleagues are the test's.
class WindowCloseRestricted : public WindowClose {
protected:
    void LogInServingReception() {
        ASSERT_NO_FATAL_FAILURE(LogInWithChangesToSave());
        ASSERT_NE(G_QueuesList, nullptr);
        ASSERT_NE(G_ColleagueList, nullptr);
        G_QueuesList->ClearQueues();
        G_QueuesList->AddQueue(QStringLiteral("Q1"), QStringLiteral("Reception"), 6, {}, {}, {});
        G_ColleagueList->Clear();
        G_LocalEnvironment->RestrictedLogout = true;
    }
    // A colleague whose queue records have not come (yet): whether anyone else serves the queue is unknown.
    static void AddColleagueWithoutQueueRecords() {
        auto* colleague = new TColleague;
        colleague->AgentRef = QStringLiteral("AG2");
        colleague->Name = QStringLiteral("Mira Holt");
        G_ColleagueList->Add(colleague->AgentRef, colleague);
    }
};

TEST_F(WindowCloseRestricted, QueuesLeftUnsupervisedRefuseTheCloseAndTheLogoutNamingThem) {
    ASSERT_NO_FATAL_FAILURE(LogInServingReception());
    ExpectLeavingRefused(QStringLiteral("You are unable to exit as the following queue(s) will become "
                                        "unsupervised...\r\n  Reception"),
                         QStringLiteral("You are unable to logout as the following queue(s) will become "
                                        "unsupervised...\r\n  Reception"));
}

TEST_F(WindowCloseRestricted, UnknownSupervisionAsksAndNoRefuses) {
    ASSERT_NO_FATAL_FAILURE(LogInServingReception());
    AddColleagueWithoutQueueRecords();
    const QString exitQuestion = QStringLiteral(
        "The operator profile is configured to restrict exiting if a queue will become unsupervised, however "
        "this is unable to be determined.  Do you want to continue to exit?");
    TConsoleWindow& window = Session->Window();
    {
        TBoxAnswerer boxes(QMessageBox::No);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({exitQuestion}));
    }
    EXPECT_FALSE(window.IsShuttingDown());
    EXPECT_TRUE(Saves.Sent.isEmpty());
    {
        TBoxAnswerer boxes(QMessageBox::No);
        Session->Logout();
        EXPECT_EQ(boxes.Texts, QStringList({QStringLiteral("The operator profile is configured to restrict "
                                                           "logging out if a queue will become unsupervised, "
                                                           "however this is unable to be determined.  Do you "
                                                           "want to continue to logout?")}));
    }
    EXPECT_EQ(Received(kLogout), 0u);
    // Yes goes on to the exit question.
    {
        TBoxAnswerer boxes(QMessageBox::Yes);
        EXPECT_TRUE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({exitQuestion, kExitQuestion}));
    }
    EXPECT_TRUE(window.IsShuttingDown());
}

// The contact side bar as leaving sees it: a new contact not saved yet.
class TUnsavedContactFake final : public IUnsavedContact {
public:
    bool HasUnsavedContact() const override { return true; }
    void ShowUnsavedContact() override { ++Shown; }
    int Shown = 0;
};

class WindowCloseUnsavedContact : public WindowClose {
protected:
    TUnsavedContactFake Contact;
    TScopedService<IUnsavedContact> FContactService{&Contact};
};

const QString kUnsavedExitQuestion =
    QStringLiteral("You have unsaved changes pending which will be lost if you exit.\r\n\r\n") +
    kExitQuestion;
const QString kUnsavedLogoutQuestion = QStringLiteral(
    "You have unsaved changes pending which will be lost if you continue.\r\n\r\nAre you sure you want to "
    "continue?");

// The contact's question takes the place of the exit question: No (or the box dismissed) keeps the window
// and shows the contact; Yes closes at once, without the saves that come with the exit question.
TEST_F(WindowCloseUnsavedContact, CloseAsksAboutTheContactInsteadOfTheExitQuestion) {
    ASSERT_NO_FATAL_FAILURE(LogInWithChangesToSave());
    TConsoleWindow& window = Session->Window();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        Contact.Shown = 0;
        TBoxAnswerer boxes(answer);
        EXPECT_FALSE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({kUnsavedExitQuestion}));
        EXPECT_EQ(Contact.Shown, 1);
    }
    EXPECT_FALSE(window.IsShuttingDown());
    EXPECT_TRUE(Saves.Sent.isEmpty()) << Saves.Sent.join('|').toStdString();
    {
        TBoxAnswerer boxes(QMessageBox::Yes);
        EXPECT_TRUE(window.close());
        EXPECT_EQ(boxes.Texts, QStringList({kUnsavedExitQuestion}));
    }
    EXPECT_TRUE(window.IsShuttingDown());
    EXPECT_TRUE(Saves.Sent.isEmpty()) << Saves.Sent.join('|').toStdString();
}

TEST_F(WindowCloseUnsavedContact, LogoutGoesOnOnlyWhenTheContactIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(LogInWithChangesToSave());
    {
        TBoxAnswerer boxes(QMessageBox::No);
        Session->Logout();
        EXPECT_EQ(boxes.Texts, QStringList({kUnsavedLogoutQuestion}));
    }
    EXPECT_EQ(Contact.Shown, 1);
    EXPECT_EQ(Received(kLogout), 0u);
    {
        TBoxAnswerer boxes(QMessageBox::Yes);
        Session->Logout();
        EXPECT_EQ(boxes.Texts, QStringList({kUnsavedLogoutQuestion}));
    }
    EXPECT_EQ(Contact.Shown, 1);
    ASSERT_TRUE(cttest::WaitFor([&] { return !LoggedIn(); })) << Log();
    EXPECT_EQ(Received(kLogout), 1u);
}

} // namespace
