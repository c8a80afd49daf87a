// The presence objects other threads meet: the status update thread reads and sets a lamp's
// subscription bookkeeping while the main thread changes it; drivers and local presence threads write
// statuses while the main thread draws them; a repaint asked for off the main thread paints nothing.

#include "PresenceTestSupport.h"
#include "presence/BLFResource.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using presencetest::FakeDriver;
using presencetest::PresenceTest;
using presencetest::RecordingContact;

constexpr int kRounds = 2000;

TPresenceImageSet Images() {
    TPresenceImageSet images{};
    for (size_t slot = 0; slot < images.size(); ++slot)
        images[slot] = int32_t(100 + slot);
    return images;
}

class PresenceThreads : public PresenceTest {};

TEST_F(PresenceThreads, ARepaintAskedForOffTheMainThreadPaintsNothingAndIsLogged) {
    TBLFDevice device;
    RecordingContact ann("C1", "Ann", "Smith");
    ann.AddRow(1, "2001")->SetBLFResource(&device);
    UI->ClearCalls();
    std::thread worker([&] { device.PerformScreenRefresh(kPhoneStatusColumnKey); });
    worker.join();
    EXPECT_TRUE(Repaints().isEmpty());
    EXPECT_TRUE(Traced(R"("EXCEPTION","TCustomBLFResource.PerformScreenRefresh",)"
                       R"("TCustomBLFResource.PerformScreenRefresh running outside main thread")"));
    device.PerformScreenRefresh(kPhoneStatusColumnKey);
    EXPECT_EQ(Repaints(), QStringList{"RepaintBLFCells(Phone Status Icon;C1#1;;)"});
}

// What the status update thread reads and sets of a lamp while the main thread subscribes and drops it.
TEST_F(PresenceThreads, TheStatusUpdateThreadReadsSubscriptionsWhileTheMainThreadChangesThem) {
    TBLFDevice device;
    std::atomic<bool> done{false};
    std::atomic<int32_t> seenActive{0};
    std::thread statusUpdate([&] {
        while (!done.load()) {
            if (device.GetSubscriptionState() == gsActive && device.HasActiveLevels()) ++seenActive;
            (void)device.GetNextRefreshTime();
            device.SetRetries(device.Retries() + 1);
            if (device.RetriesSet()) device.ResetRetries();
            (void)device.IsActiveAndInService();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        device.SetSubscriptionState("Active", round % 2 ? "Status" : "Control");
        device.SetInService(round % 3 != 0);
        device.SetNextRefreshTime(QDateTime::currentDateTime().addSecs(round));
        device.SetSubscriptionState("Inactive", round % 2 ? "Status" : "Control");
    }
    done = true;
    statusUpdate.join();
    EXPECT_EQ(device.GetSubscriptionState(), gsInactive);
    EXPECT_FALSE(device.HasActiveLevels());
}

// Several writers bracket their changes with updates while the main thread draws the status; every
// change reaches the screen and the status-number index stays whole.
TEST_F(PresenceThreads, StatusesWrittenOnSeveralThreadsStayConsistent) {
    Presence.ServerReady = true;
    RecordingContact contact("C1", "Ann", "Smith");
    contact.AddRow(1, "2001");
    contact.AddRow(2, "2002");
    FakeDriver driver;
    auto* remote = contact.AddStatus<TXMPPPresenceStatus>(Images());
    remote->SetDriver(&driver);
    remote->SetAddress("ann@example.org", true);
    auto* skype = contact.AddStatus<TSkypePresenceStatus>(Images());
    skype->SetDriver(&driver);
    skype->SetAddress("ann@example.org", true);

    std::atomic<bool> done{false};
    auto writer = [&](TCustomRefreshPresenceStatus* status, std::vector<int32_t> codes) {
        for (int round = 0; round < kRounds; ++round) {
            status->BeginUpdate();
            status->SetStatusCode(codes[size_t(round) % codes.size()]);
            status->SetNote(QString::number(round));
            status->ApplyActivityTexts({round % 2 ? "Idle" : "In a meeting"});
            status->EndUpdate();
        }
    };
    std::thread first(writer, remote, std::vector<int32_t>{1, 4, 2, 8});
    std::thread second(writer, skype, std::vector<int32_t>{2, 10, 162, 34});
    int32_t draws = 0;
    while (!done.load()) {
        for (TCustomPresenceStatus* status :
             {static_cast<TCustomPresenceStatus*>(remote), static_cast<TCustomPresenceStatus*>(skype)}) {
            (void)status->GetStatusText();
            (void)status->GetImageIndex();
            (void)status->Note();
        }
        (void)StatusNumbers.FindContact("2001");
        if (++draws > 200) done = true;
    }
    first.join();
    second.join();
    EXPECT_GT(contact.Refreshes(remote), 0);
    EXPECT_GT(contact.Refreshes(skype), 0);
    EXPECT_EQ(remote->UpdateCount(), 0);
    EXPECT_EQ(skype->UpdateCount(), 0);
    // Both end unavailable (codes 8 and 34): the rows are listed, each once.
    EXPECT_EQ(remote->StatusCode(), 8);
    EXPECT_EQ(skype->StatusCode(), 34);
    EXPECT_EQ(StatusNumbers.GetCount(), 2);
}

} // namespace
