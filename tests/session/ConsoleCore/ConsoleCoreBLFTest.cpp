// The busy lamp field beside the console core over a live simulated CT server: the device snapshot of a
// monitored phone makes its static device, and the device call snapshots of the call flow, collected by
// the runtime events thread, move that device's lamp through ringing, connected and idle.

#include "ConsoleCoreTestSupport.h"

#include "presence/BLFLists.h"
#include "session/core/ConsoleCoreFailover.h"
#include "tests/presence/fake/PresenceFakes.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

class CoreBLF : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        Steps = TakeCallFlowScenario();
        ASSERT_FALSE(HasFailure());
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port());
        OverrideStartDownload([] {});
        // What the main window makes beside the core.
        Lists = std::make_unique<TBLFLists>();
        Core->Failover().ClearDownBLFLists = [this] { Lists->Clear(); };
    }
    void TearDown() override {
        Core.reset(); // its threads end before the lists go
        Lists.reset();
        CoreSimTest::TearDown();
    }
    void LogIn() {
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(WaitFor([&] { return Core->Agent()->LoggedIn(); })) << Log();
    }
    void PushStep(int index) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds(Steps.at(index).toObject().value("send").toArray(), 0);
    }

    QJsonArray Steps;
    std::unique_ptr<TBLFLists> Lists;
};

TEST_F(CoreBLF, TheCallFlowsDeviceSnapshotsMoveTheMonitoredPhonesLamp) {
    LogIn();
    PushStep(0);
    ASSERT_TRUE(WaitFor([&] { return G_StaticDeviceBLFList->FindByDDID("2001") != nullptr; })) << Log();
    TBLFDevice* phone = G_StaticDeviceBLFList->FindByDDID("2001");
    EXPECT_EQ(G_StaticDeviceBLFList->FindByDN("2001"), phone);
    EXPECT_TRUE(phone->IsActiveAndInService());
    EXPECT_EQ(phone->GetStatusText(false), "On hook");
    presencetest::RecordingPhoneRow row("2001", "N2001", nullptr, "Reception");
    row.SetBLFResource(phone);

    UI.ClearCalls();
    PushStep(1);
    ASSERT_TRUE(WaitFor([&] { return phone->GetCurrentCallID() == 501; })) << Log();
    EXPECT_EQ(phone->CurrentCall()->State, dcsRingingIn);
    EXPECT_EQ(phone->CurrentCall()->DDIName, "Sales");
    EXPECT_EQ(phone->GetStatusText(false), "Ringing");
    EXPECT_EQ(phone->GetImageIndex(false), biCallAlerting);
    EXPECT_EQ(phone->GetCallStateColour(), clRed);
    EXPECT_EQ(UI.CallsStartingWith("RepaintBLFCells"),
              QStringList{"RepaintBLFCells(Phone Status Icon;N2001;;)"});

    PushStep(2);
    ASSERT_TRUE(WaitFor([&] { return phone->CurrentCall() && phone->CurrentCall()->State == dcsConnected; }))
        << Log();
    EXPECT_EQ(phone->GetStatusText(false), "Talking");
    EXPECT_EQ(phone->GetCallCount(), 1);

    // Held in the service queue: the call has left the phone.
    PushStep(3);
    ASSERT_TRUE(WaitFor([&] { return !phone->HasCalls(); })) << Log();
    EXPECT_EQ(phone->GetCurrentCallID(), -1);
    EXPECT_EQ(phone->GetStatusText(false), "On hook");
    EXPECT_EQ(UI.Count("RepaintBLFCells"), 3);
    // Every transaction had its handler.
    EXPECT_FALSE(TraceText().contains(R"(No handler - dropped","EventType:retCallDeviceSnapShot)"));

    // The clear-down at logout frees the devices; the row that showed one keeps nothing of it.
    Core->Failover().ClearDownAllListObjects();
    EXPECT_EQ(G_StaticDeviceBLFList->Count(), 0);
    EXPECT_EQ(row.Resource, nullptr);
    EXPECT_EQ(row.Detached, 1);
}

} // namespace
} // namespace sessiontest
