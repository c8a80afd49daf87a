// The choice of client API from the machine's registry keys, and who stores it.

#include "PresenceDriverTestSupport.h"

#include "presence_driver/SkypeAutomation.h"

using namespace presencetest;

namespace {

// The log lines tell which provider keys were looked at and in what order. Comparing whole lines
// therefore checks the path of the decision as well as its outcome.
const char kLyncFound[] = "Lync 2010/2013 Unified Collaboration API detected";
const char kLyncMissing[] =
    "Lync 2010/2013 Unified Collaboration API NOT detected at: Software\\IM Providers\\Lync";
const char kOcsFound[] = "OCS 2007 Communicator API detected";
const char kOcsMissing[] = "OCS 2007 Communicator API NOT detected at: Software\\IM Providers\\Communicator";

// Adds nothing to the shared fixture. It only gives these tests a suite name of their own.
class APIChoiceTest : public PresenceDriverTest {};

} // namespace

// Each row gives the contents of three registry files, the choice they must lead to and the
// complete log of making it. When the Lync key is found, the expected log has no line about
// Communicator: with both keys present, the search ends at Lync.
TEST_F(APIChoiceTest, ChoosesFromTheProviderKeysInEitherView) {
    struct Case {
        const char* Name;
        QByteArray Machine64;
        QByteArray Machine32;
        QByteArray User;
        QString Result;
        QStringList Lines;
    } cases[] = {
        {"both keys",
         "[Software\\IM Providers\\Lync]\n[Software\\IM Providers\\Communicator]\n",
         "",
         "",
         "UCCollaborationLib",
         {kLyncFound, "GetAPIFromVersion result = UCCollaborationLib"}},
        {"Lync in the 32-bit view only",
         "",
         "[SOFTWARE\\IM Providers\\Lync\\Sub]\n",
         "",
         "UCCollaborationLib",
         {kLyncFound, "GetAPIFromVersion result = UCCollaborationLib"}},
        {"Communicator in the 32-bit view only",
         "",
         "[Software\\IM Providers\\Communicator]\n",
         "",
         "CommunicatorAPI",
         {kLyncMissing, kOcsFound, "GetAPIFromVersion result = CommunicatorAPI"}},
        {"neither key",
         "[Software\\IM Providers]\n",
         "",
         "",
         "",
         {kLyncMissing, kOcsMissing, "GetAPIFromVersion result = "}},
        {"the user's keys do not count",
         "",
         "",
         "[Software\\IM Providers\\Lync]\n[Software\\IM Providers\\Communicator]\n",
         "",
         {kLyncMissing, kOcsMissing, "GetAPIFromVersion result = "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All three files are written for every row, the empty ones too, so no key from the row
        // before can decide this one.
        WriteRegistry("LocalMachine.ini", c.Machine64);
        WriteRegistry("LocalMachine32.ini", c.Machine32);
        WriteRegistry("CurrentUser.ini", c.User);
        CapturedLog::Clear();
        EXPECT_EQ(venlow::GetAPIFromVersion(), c.Result);
        EXPECT_EQ(CapturedLog::Lines(), c.Lines);
        // Deciding does not store the choice.
        EXPECT_EQ(venlow::SelectedAPI(), "");
    }
}

// Follows the stored choice through a changing registry: stored by GetWindHandle, kept when the
// manager is made, replaced by the next GetWindHandle, and gone after a reload.
TEST_F(APIChoiceTest, GetWindHandleStoresEveryDecisionAndTheManagerOnlyTheFirst) {
    UseLync();
    int32_t values[4] = {0, 0, -1, -1};
    EXPECT_EQ(GetWindHandle(&values[0], &values[1], &values[2], &values[3]), 0);
    EXPECT_EQ(venlow::SelectedAPI(), "UCCollaborationLib");
    EXPECT_EQ(CapturedLog::Matching("Selected API for Lync/Skype: "),
              QStringList{"Selected API for Lync/Skype: UCCollaborationLib"});
    // The Lync path leaves the caller's values alone.
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], -1);

    // The manager made afterwards keeps the stored choice though the registry now says otherwise.
    UseCommunicator();
    // Asking for the manager is what creates it here, so this call must come after UseCommunicator
    // for the test to show that the registry is not consulted again.
    ASSERT_NE(venlow::ContactManager(), nullptr);
    EXPECT_EQ(venlow::SelectedAPI(), "UCCollaborationLib");
    // The next GetWindHandle decides again.
    GetWindHandle(&values[0], &values[1], &values[2], &values[3]);
    EXPECT_EQ(venlow::SelectedAPI(), "CommunicatorAPI");

    // With nothing stored, the manager's creation decides.
    Reload();
    // The reload empties the stored choice but leaves the registry as UseCommunicator set it.
    // Counting the contacts then creates the manager, which finds nothing stored and picks
    // CommunicatorAPI.
    EXPECT_EQ(venlow::SelectedAPI(), "");
    EXPECT_EQ(CachedContactCount(), 0);
    EXPECT_EQ(venlow::SelectedAPI(), "CommunicatorAPI");
}
