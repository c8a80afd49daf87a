// The Unified Collaboration client: settling the version, keeping what worked, and the direct status read
// that leaves all of it alone.

#include "PresenceDriverTestSupport.h"

#include "presence_driver/SkypeAutomation.h"

using namespace presencetest;
using venlow::TSkypeAutomation;

namespace {

class SkypeAutomationTest : public PresenceDriverTest {};

std::vector<QString> Versions(int from, int to) {
    std::vector<QString> versions;
    for (int n = from; n >= to; --n)
        versions.push_back(QStringLiteral("%1.0.0.0").arg(n));
    return versions;
}

} // namespace

TEST_F(SkypeAutomationTest, ProbesTheVersionsFromNewestToOldest) {
    // A version whose probe throws is passed over like one that does not match, as 14 is in the
    // second case. The oldest, 10, differs: it is used even without a match, but not when its own
    // probe throws, and then no version is left.
    struct Case {
        const char* Name;
        QString Matching;
        std::set<QString> Failing;
        std::vector<QString> Probes;
        QString Version;
        bool ClientQueried;
    } cases[] = {
        {"the newest matches: one probe", "15.0.0.0", {}, Versions(15, 15), "15.0.0.0", true},
        {"an older one matches", "13.0.0.0", {"14.0.0.0"}, Versions(15, 13), "13.0.0.0", true},
        {"none matches: the oldest, still queried", "", {}, Versions(15, 10), "10.0.0.0", true},
        {"the oldest fails: no version, no query",
         "",
         {"15.0.0.0", "14.0.0.0", "13.0.0.0", "12.0.0.0", "11.0.0.0", "10.0.0.0"},
         Versions(15, 10),
         "",
         false},
        {"only the oldest fails", "", {"10.0.0.0"}, Versions(15, 10), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fake starts each case with empty records and a creation count of zero. It has to
        // be installed before the reload, which makes the library forget what the previous case
        // settled.
        UC = std::make_shared<fakes::FakeUCAPI>();
        UC->OfficeIntegration->MatchingVersion = c.Matching;
        UC->OfficeIntegration->FailingVersions = c.Failing;
        venlow::SetUCCollaborationAPI(UC);
        Reload();

        const auto client = TSkypeAutomation::LyncClient();
        EXPECT_EQ(UC->OfficeIntegration->Probes, c.Probes);
        EXPECT_EQ(TSkypeAutomation::VersionText(), c.Version);
        // True even where no version was found: it tells that the search was completed, not that a
        // client is there.
        EXPECT_TRUE(TSkypeAutomation::Initialised());
        if (c.ClientQueried) {
            using Query = std::pair<QString, int32_t>;
            // Exactly one query, for kind 1, which the fake answers with its client object.
            EXPECT_EQ(UC->OfficeIntegration->InterfaceQueries, (std::vector<Query>{{c.Version, 1}}));
            EXPECT_EQ(client, UC->OfficeIntegration->Client);
        } else {
            EXPECT_TRUE(UC->OfficeIntegration->InterfaceQueries.empty());
            EXPECT_EQ(client, nullptr);
        }
        // What the first use settled is kept: no second creation or probe.
        TSkypeAutomation::LyncClient();
        TSkypeAutomation::OfficeIntegration();
        EXPECT_EQ(UC->CreateCalls, 1);
        EXPECT_EQ(UC->OfficeIntegration->Probes.size(), c.Probes.size());
    }
}

TEST_F(SkypeAutomationTest, WithoutTheClassEveryUseTriesAgain) {
    // Creation now throws. Unlike a version search that ends without a result, this is not
    // remembered, so the two calls below cost two creations and two log lines.
    UC->Available = false;
    EXPECT_EQ(TSkypeAutomation::LyncClient(), nullptr);
    EXPECT_EQ(TSkypeAutomation::OfficeIntegration(), nullptr);
    EXPECT_FALSE(TSkypeAutomation::Initialised());
    EXPECT_EQ(UC->CreateCalls, 2);
    EXPECT_EQ(
        CapturedLog::Matching("\"Exception\",\"ManageContacts\",\"TSkypeAutomation.Initialise\"").size(), 2);

    // A client installed later is found on the next use.
    UC->Available = true;
    EXPECT_EQ(TSkypeAutomation::LyncClient(), UC->OfficeIntegration->Client);
}

TEST_F(SkypeAutomationTest, GetStatusDirectReadsAFreshClientEveryTime) {
    UseLync();
    // The raw availability 15500 is reported as status 34.
    AddLyncContact("ann@example.com", 15500);
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 34);
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 34);
    EXPECT_EQ(UC->CreateCalls, 2);
    // Neither the library's Lync objects, nor the selected API, nor the cache were touched.
    EXPECT_FALSE(TSkypeAutomation::Initialised());
    EXPECT_EQ(venlow::SelectedAPI(), "");
    EXPECT_EQ(CachedContactCount(), 0);

    // State 2 is not signed in, so the result is 0 although the contact could still be read.
    UC->OfficeIntegration->Client->StateValue = 2;
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 0);
    UC->OfficeIntegration->Client->StateValue = 3;
    // No probe can match now and the oldest one throws, so there is no version and no client to
    // ask.
    UC->OfficeIntegration->FailingVersions = {"10.0.0.0"};
    UC->OfficeIntegration->MatchingVersion = "";
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 0);

    // An unknown contact fails the read: logged, 0.
    UC->OfficeIntegration->FailingVersions.clear();
    // The matching version is still empty, so version 10 serves as the fallback and the call gets
    // as far as the contact lookup. The log is cleared so that just this failure is counted.
    CapturedLog::Clear();
    EXPECT_EQ(GetStatusDirect(u"nobody@example.com"), 0);
    EXPECT_EQ(
        CapturedLog::Matching("\"Exception\",\"VantrooLCSImplementation\",\"GetStatusDirect\",\"").size(), 1);
}

TEST_F(SkypeAutomationTest, GetStatusDirectOnTheCommunicatorPath) {
    UseCommunicator();
    SetRunning(1);
    // Property 0 holds 50 while the member is set to 66 below, so the result shows which of the
    // two was read.
    auto ann = AddCommunicatorContact("ann@example.com", 50);
    // The plain Status member, not the presence properties.
    ann->StatusValue = 66;
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 66);
    EXPECT_EQ(CachedContactCount(), 0);
    CapturedLog::Clear();
    // The fake messenger returns null for an unknown name; the export turns that into 0 and one
    // log line.
    EXPECT_EQ(GetStatusDirect(u"nobody@example.com"), 0);
    EXPECT_EQ(
        CapturedLog::Matching("\"Exception\",\"VantrooLCSImplementation\",\"GetStatusDirect\",\"").size(), 1);
    // Without an API there is nothing to ask.
    WriteRegistry("LocalMachine.ini", "");
    // No reload comes before this call, so the direct read has to notice the changed store by
    // itself.
    EXPECT_EQ(GetStatusDirect(u"ann@example.com"), 0);
}
