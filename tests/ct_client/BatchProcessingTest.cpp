// Batch bookkeeping of the configuration download: the key the next batch starts from, the processed
// state shared with the runtime events thread, the ready queries and the guard against a batch that does
// not move on.

#include "ct_client/BatchProcessing.h"

#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(NextBatchKey, DigitsPlusOneKeepTheirWidthAfterTheOtherCharacters) {
    const struct {
        const char* Key;
        const char* Next;
    } cases[] = {
        {"RES000123", "RES000124"},
        {"Q0999", "Q1000"},
        {"99", "100"},
        {"A1B2", "AB13"},
        {"RES000999", "RES001000"},
        {"9", "10"},
        {"0", "1"},
        {"00099", "00100"},
        {"RES2147483647", "RES2147483648"},
        {"0000000000002147483647", "0000000000002147483648"},
    };
    for (const auto& c : cases) {
        QString next, error;
        EXPECT_TRUE(NextBatchKey(c.Key, next, error)) << c.Key;
        EXPECT_EQ(next, c.Next) << c.Key;
    }
    for (const char* bad : {"", "RES", "RES2147483648", "99999999999999999999"}) {
        QString next = "unchanged", error;
        EXPECT_FALSE(NextBatchKey(bad, next, error)) << bad;
        EXPECT_EQ(next, "unchanged");
        EXPECT_TRUE(error.contains("is not a valid integer value")) << error.toStdString();
    }
}

TEST(BatchProcessingItem, CountsRecordsAndKeepsTheLastGoodKey) {
    TBatchProcessingItem plain;
    plain.IncReceived("RES000099");
    EXPECT_EQ(plain.Count(), 1);
    EXPECT_EQ(plain.NextKey(), "RES000100");
    // A key without digits is counted but leaves the next key as it was.
    plain.IncReceived("NODIGITS");
    EXPECT_EQ(plain.Count(), 2);
    EXPECT_EQ(plain.NextKey(), "RES000100");
    plain.ResetReceived();
    EXPECT_EQ(plain.Count(), 0);
    EXPECT_EQ(plain.NextKey(), "");

    // Records counted in a run, the next key asked for only at the end, as a batch's end does: the last
    // good key gives it, whatever bad ones follow; a reset forgets a run not yet asked about.
    const struct {
        QStringList Keys;
        QString Next;
    } runs[] = {
        {{"A1", "A7", "A3"}, "A4"},
        {{"RES000099", "NODIGITS", "RES"}, "RES000100"},
        {{"NODIGITS"}, ""},
    };
    for (const auto& run : runs) {
        TBatchProcessingItem item;
        for (const QString& key : run.Keys)
            item.IncReceived(key);
        EXPECT_EQ(item.Count(), run.Keys.size());
        EXPECT_EQ(item.NextKey(), run.Next) << run.Keys.join(',').toStdString();
        item.IncReceived("Q0999");
        item.ResetReceived();
        EXPECT_EQ(item.NextKey(), "");
    }

    const QString guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    TGUIDBatchProcessingItem byGuid;
    byGuid.IncReceived(guid);
    EXPECT_EQ(byGuid.NextKey(), guid);
    TGUIDDownloadProcessed processedByGuid;
    processedByGuid.IncReceived(guid);
    processedByGuid.IncReceived("B");
    EXPECT_EQ(processedByGuid.Count(), 2);
    EXPECT_EQ(processedByGuid.NextKey(), "B");
}

TEST(DownloadProcessed, ProcessedOnlyWhenCompleteAndEveryListHandedOverIsDone) {
    TDownloadProcessed item;
    EXPECT_FALSE(item.GetCompleted());
    EXPECT_FALSE(item.IsProcessed());

    // Complete without any list handed over: not processed until one DecOutstanding.
    item.SetCompleted(true);
    EXPECT_FALSE(item.IsProcessed());
    item.DecOutstanding();
    EXPECT_TRUE(item.IsProcessed());

    item.Reset();
    EXPECT_FALSE(item.GetCompleted());
    EXPECT_EQ(item.Outstanding(), 0);
    item.IncOutstanding();
    item.IncOutstanding();
    item.SetCompleted(true);
    item.DecOutstanding();
    EXPECT_FALSE(item.IsProcessed());
    item.DecOutstanding();
    EXPECT_TRUE(item.IsProcessed());
    // A new list handed over makes it unprocessed again.
    item.IncOutstanding();
    EXPECT_FALSE(item.IsProcessed());
}

TEST(BatchProcessing, ReadyQueriesFollowTheirKindsAndResetAllClearsThem) {
    TBatchProcessing batches;
    EXPECT_FALSE(batches.IsCallFilterDataReady());
    EXPECT_FALSE(batches.IsContactDownloadReady());

    batches.ExtSourceMappingBatch()->SetCompleted(true);
    EXPECT_FALSE(batches.IsContactDownloadReady());
    batches.ContactPropertiesBatch()->SetCompleted(true);
    EXPECT_TRUE(batches.IsContactDownloadReady());

    batches.FilterItemsBatch()->SetCompleted(true);
    batches.FilterItemsBatch()->DecOutstanding();
    EXPECT_FALSE(batches.IsCallFilterDataReady());
    batches.DirGroupAllocationsBatch()->IncOutstanding();
    batches.DirGroupAllocationsBatch()->SetCompleted(true);
    EXPECT_FALSE(batches.IsCallFilterDataReady());
    batches.DirGroupAllocationsBatch()->DecOutstanding();
    EXPECT_TRUE(batches.IsCallFilterDataReady());

    for (TBatchProcessingItem* item : batches.Items()) {
        item->SetCompleted(true);
        item->IncReceived("K1");
    }
    batches.ResetAll();
    for (TBatchProcessingItem* item : batches.Items()) {
        EXPECT_FALSE(item->GetCompleted());
        EXPECT_EQ(item->Count(), 0);
        EXPECT_EQ(item->NextKey(), "");
    }
    EXPECT_FALSE(batches.IsCallFilterDataReady());
    EXPECT_FALSE(batches.IsContactDownloadReady());
}

TEST(BatchProcessing, EachBatchedKindHasItsItem) {
    TBatchProcessing batches;
    const struct {
        int32_t Kind;
        TBatchProcessingItem* Item;
    } cases[] = {
        {ICDCTR_CONTACTDETAILS, batches.ContactDetailsBatch()},
        {ICDCTR_CONTACTNUMBERS, batches.ContactNumbersBatch()},
        {ICDCTR_CONTACTNUMBERSINT, batches.ContactNumbersBatch()},
        {ICDCTR_CONTACTNUMBERSEXT, batches.ContactNumbersBatch()},
        {ICDCTR_PERMISSIONGROUP, batches.PermissionGroupsBatch()},
        {ICDCTR_PERMISSIONGROUPS, batches.PermissionGroupsBatch()},
        {ICDCTR_HUNTDEVICE, batches.HuntDevicesBatch()},
        {ICDCTR_MEDIAPHRASES, batches.MediaPhrasesBatch()},
        {ICDCTR_DEFAULTDETAILS, nullptr},
        {ICDCTR_ROLE, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batches.ItemOfKind(c.Kind), c.Item) << c.Kind;
    // Every item serves at least one kind, and the GUID kinds continue from the key itself.
    for (TBatchProcessingItem* item : batches.Items()) {
        bool served = false;
        for (int32_t kind = 1; kind < 100; ++kind)
            served = served || batches.ItemOfKind(kind) == item;
        EXPECT_TRUE(served);
    }
    for (int32_t kind : {11, 12, 13, 16, 17, 18, 35, 82}) {
        TBatchProcessingItem* item = batches.ItemOfKind(kind);
        item->IncReceived("ABC");
        EXPECT_EQ(item->NextKey(), "ABC") << kind;
    }
}

struct GuardFixture : ::testing::Test {
    GuardFixture() {
        Batches.OnError = [this](const QString& line) { Errors << line; };
        Batches.OnBatchStopped = [this](int32_t kind) { Stopped.push_back(kind); };
    }
    TBatchProcessing Batches;
    QStringList Errors;
    std::vector<int32_t> Stopped;
};

TEST_F(GuardFixture, AFullBatchMovesOnAShortOneCompletes) {
    TBatchProcessingItem& item = *Batches.QueuesBatch();
    item.SetRequestedKey("");
    for (const char* key : {"Q001", "Q002", "Q003"})
        item.IncReceived(key);
    EXPECT_EQ(Batches.EndOfBatch(item, ICDCTR_QUEUE, 3), bsNextBatch);
    item.SetRequestedKey(item.NextKey());
    item.ResetReceived();
    item.IncReceived("Q004");
    EXPECT_EQ(Batches.EndOfBatch(item, ICDCTR_QUEUE, 3), bsComplete);
    // An empty batch after an exactly full one completes too.
    item.ResetReceived();
    EXPECT_EQ(Batches.EndOfBatch(item, ICDCTR_QUEUE, 3), bsComplete);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Stopped.empty());
}

TEST_F(GuardFixture, AFullBatchThatDoesNotMoveOnStopsTheKindAsFailed) {
    const struct {
        const char* Name;
        int32_t Kind;
        TBatchProcessingItem* Item;
        const char* Requested;
        std::vector<const char*> Keys;
    } cases[] = {
        // The server ignored the key and sent the first batch again.
        {"unchanged",
         ICDCTR_HUNTDEVICE,
         Batches.HuntDevicesBatch(),
         "DEV004",
         {"DEV001", "DEV002", "DEV003"}},
        {"unchanged GUID", ICDCTR_CONTACTDETAILS, Batches.ContactDetailsBatch(), "G3", {"G1", "G2", "G3"}},
        // Keys without digits leave the next key empty, which would ask for the first batch again.
        {"empty", ICDCTR_SPEEDDIALS, Batches.SpeedDialsBatch(), "", {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Stopped.clear();
        TBatchProcessingItem& item = *c.Item;
        item.SetRequestedKey(c.Requested);
        item.ResetReceived();
        for (const char* key : c.Keys)
            item.IncReceived(key);
        EXPECT_EQ(Batches.EndOfBatch(item, c.Kind, 3), bsStopped);
        EXPECT_EQ(Stopped, std::vector<int32_t>{c.Kind});
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].startsWith("\"TBatchProcessing.EndOfBatch\",\"E:")) << Errors[0].toStdString();
        EXPECT_TRUE(item.Failed());
        EXPECT_FALSE(item.GetCompleted());
    }
    // No ready query reports a stopped kind, and the next login starts it afresh.
    EXPECT_FALSE(Batches.HuntDevicesBatch()->IsProcessed());
    Batches.ResetAll();
    EXPECT_FALSE(Batches.HuntDevicesBatch()->Failed());
    EXPECT_EQ(Batches.HuntDevicesBatch()->RequestedKey(), "");
}

// Run under the tsan preset as well: the runtime events thread marks lists processed while the main
// thread asks.
TEST(DownloadProcessed, DecOutstandingAgainstIsProcessedFromTwoThreads) {
    TDownloadProcessed item;
    constexpr int lists = 2000;
    for (int i = 0; i < lists; ++i)
        item.IncOutstanding();
    item.SetCompleted(true);
    std::atomic<bool> done{false};
    std::atomic<int> seenProcessed{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (item.IsProcessed()) seenProcessed.fetch_add(1);
            (void)item.GetCompleted();
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < lists; ++i)
            item.DecOutstanding();
    });
    worker.join();
    done = true;
    reader.join();
    EXPECT_TRUE(item.IsProcessed());
    EXPECT_EQ(item.Outstanding(), 0);
}

} // namespace
