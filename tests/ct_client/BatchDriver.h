/*
 * Plays the client's side of one paged download and keeps what a test wants to check. Start asks
 * with an empty key, the recorder's events come back to OnConfiguration, and that handler sends
 * the follow-up requests itself until Done is set. TBatchProcessing decides how each batch ends;
 * only the sequence of calls is here.
 */
#pragma once
// A test driver that counts the batches of one configuration kind as the configuration download does:
// start marker: ResetReceived; each record: IncReceived with its key; end marker: complete, the next batch
// from NextKey, or stopped by the guard.

#include "ConfigTestSupport.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace cttest {

// The client's counting of one batched kind.
class DownloadDriver {
public:
    // The kind must be a batched one: ItemOfKind gives null for others and the result is
    // dereferenced here. The recorder's callback captures this driver, so it must not fire after
    // the driver is gone.
    DownloadDriver(TICDAgent& agent, AgentRecorder& rec, int32_t kind, int32_t perRequest)
        : FAgent(agent), FKind(kind), FPerRequest(perRequest), FItem(*FBatches.ItemOfKind(kind)) {
        FBatches.OnBatchStopped = [this](int32_t kind) { Stopped.push_back(kind); };
        FBatches.OnError = [this](const QString& line) { Errors << line; };
        rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            // Events that belong to other requests are skipped by their invoke id.
            if (event == aeConfiguration && agent->InvokeIdentifier() == FPending) OnConfiguration(*agent);
        };
    }

    void Start() { Request(QString()); }
    bool Finished() const { return Done; }

    std::vector<int32_t> BatchSizes;
    std::vector<int32_t> Stopped;
    QStringList Errors;
    bool Done = false;
    TBatchProcessingItem& Item() { return FItem; }

private:
    void Request(const QString& key) {
        FItem.SetRequestedKey(key);
        ASSERT_EQ(FAgent.ICDGetConfigurationInfo(FPending, FKind, key, FPerRequest), ICDRC_SUCCESS);
    }
    void OnConfiguration(TICDAgent& agent) {
        switch (agent.EventType()) {
        case ICDCTE_CONFIGURATION_START:
            FItem.ResetReceived();
            return;
        case ICDCTE_CONFIGURATION_END:
            break;
        case ICDCTE_HUNTDEVICE:
            FItem.IncReceived(static_cast<TICDHuntDeviceDetails*>(agent.EventObject())->DeviceRef);
            return;
        case ICDCTE_CONTACTDETAILS:
            FItem.IncReceived(static_cast<TICDContactDetails*>(agent.EventObject())->ContactRef);
            return;
        default:
            return;
        }
        BatchSizes.push_back(FItem.Count());
        switch (FBatches.EndOfBatch(FItem, FKind, FPerRequest)) {
        case bsComplete:
            FItem.SetCompleted(true);
            Done = true;
            break;
        case bsNextBatch: {
            // The next key is read before ResetReceived, which empties it.
            const QString next = FItem.NextKey();
            FItem.ResetReceived();
            Request(next);
            break;
        }
        // Done covers this ending too; Stopped and the item's Failed state tell it from
        // completion.
        case bsStopped:
            Done = true;
            break;
        }
    }

    TICDAgent& FAgent;
    TBatchProcessing FBatches;
    int32_t FKind;
    int32_t FPerRequest;
    // Refers into FBatches, so it has to stay declared after it.
    TBatchProcessingItem& FItem;
    int32_t FPending = 0;
};

} // namespace cttest
