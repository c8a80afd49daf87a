#pragma once
// Bookkeeping of the batched configuration download: per batched kind, the records the current batch has
// brought, the key the next batch starts from and whether the last batch has arrived. Kinds whose lists the
// runtime events thread processes also count the lists handed over and not yet processed, under a lock, so
// that other threads can ask whether the kind is complete and processed.
//
// A batch that brings as many records as asked for is followed by another from the next key. A server that
// ignores the key would answer the same batch for ever, so each item also remembers the key its batch was
// asked with: a full batch whose next key equals it, or is empty, stops the kind as failed.

#include "core/CustomSearchList.h"
#include "core/Object.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The key the next batch starts from after a record with this key: the digits of the key plus one, their
// width kept, after the other characters (RES000123 -> RES000124, A1B2 -> AB13). False, with the reason,
// when the key has no digits or they do not read as a 32-bit signed number.
bool NextBatchKey(const QString& key, QString& next, QString& error);

class TBatchProcessingItem : public TObject {
public:
    TBatchProcessingItem();

    virtual bool GetCompleted() const;
    virtual void SetCompleted(bool value);
    // ResetReceived, not completed, not failed, no requested key.
    virtual void Reset();
    // One more record; the next key follows from its key.
    virtual void IncReceived(const QString& key);
    void ResetReceived();

    int32_t Count() const { return FCount; }
    // The key the next batch starts from; main thread only.
    const QString& NextKey() const;
    // The field itself, without the lock of a processed item.
    bool Completed() const { return FCompleted; }

    // The key the batch in progress was asked with.
    const QString& RequestedKey() const { return FRequestedKey; }
    void SetRequestedKey(const QString& key) { FRequestedKey = key; }
    // The kind was stopped because a full batch did not move on.
    bool Failed() const { return FFailed; }

protected:
    friend class TBatchProcessing;

    int32_t FCount = 0;
    mutable QString FNextKey;
    // The key of the last record counted, when NextKey has not yet turned it into the next key.
    mutable QString FNextKeyFrom;
    bool FCompleted = false;
    QString FRequestedKey;
    bool FFailed = false;
};

// Kinds keyed by GUIDs continue from the last key itself.
class TGUIDBatchProcessingItem : public TBatchProcessingItem {
public:
    void IncReceived(const QString& key) override;
};

class TDownloadProcessed : public TBatchProcessingItem {
public:
    TDownloadProcessed();
    ~TDownloadProcessed() override;

    bool GetCompleted() const override;
    void SetCompleted(bool value) override;
    void Reset() override;
    // A list of the kind was handed to a runtime event.
    void IncOutstanding();
    // A runtime event has processed such a list.
    void DecOutstanding();
    // Complete, and every list handed over processed.
    bool IsProcessed() const;

    int32_t Outstanding() const;

private:
    std::unique_ptr<TMultiReadExclusiveWriteSynchronizer> FSynchronizer;
    bool FProcessed = false;
    int32_t FOutstanding = 0;
};

class TGUIDDownloadProcessed : public TDownloadProcessed {
public:
    void IncReceived(const QString& key) override;
};

// What the end marker of a batch leads to.
enum TBatchStep : uint8_t {
    bsComplete,  // fewer records than asked for: the kind is complete
    bsNextBatch, // full: ask again from NextKey, then ResetReceived
    bsStopped,   // full but the key did not move on: the kind is stopped and marked failed
};

class TBatchProcessing : public TObject {
public:
    TBatchProcessing();
    ~TBatchProcessing() override;
    TBatchProcessing(const TBatchProcessing&) = delete;
    TBatchProcessing& operator=(const TBatchProcessing&) = delete;

    void ResetAll();
    bool IsCallFilterDataReady() const;
    bool IsContactDownloadReady() const;

    // The item that counts a configuration kind, or null for a kind read in one go.
    TBatchProcessingItem* ItemOfKind(int32_t kind) const;

    // Decides at the end marker of a batch of the kind that asked for perRequest records. A stopped kind
    // writes an error line and calls OnBatchStopped.
    TBatchStep EndOfBatch(TBatchProcessingItem& item, int32_t kind, int32_t perRequest);

    // The kind's download message; the logon download fills it in.
    std::function<void(int32_t kind)> OnBatchStopped;
    std::function<void(const QString&)> OnError;

    TGUIDBatchProcessingItem* ContactDetailsBatch() const { return FContactDetailsBatch.get(); }
    TGUIDBatchProcessingItem* ContactInfoBatch() const { return FContactInfoBatch.get(); }
    TGUIDBatchProcessingItem* DirGroupDetailsBatch() const { return FDirGroupDetailsBatch.get(); }
    TGUIDBatchProcessingItem* DirGroupNumbersBatch() const { return FDirGroupNumbersBatch.get(); }
    TBatchProcessingItem* PresenceStatusBatch() const { return FPresenceStatusBatch.get(); }
    TBatchProcessingItem* ContactStatusBatch() const { return FContactStatusBatch.get(); }
    TGUIDBatchProcessingItem* ContactNumbersBatch() const { return FContactNumbersBatch.get(); }
    TBatchProcessingItem* ExtSourceDetailsBatch() const { return FExtSourceDetailsBatch.get(); }
    TBatchProcessingItem* ExtSourceMappingBatch() const { return FExtSourceMappingBatch.get(); }
    TBatchProcessingItem* MessageGroupsBatch() const { return FMessageGroupsBatch.get(); }
    TBatchProcessingItem* SMSVendorsBatch() const { return FSMSVendorsBatch.get(); }
    TBatchProcessingItem* DirRegionsBatch() const { return FDirRegionsBatch.get(); }
    TBatchProcessingItem* QueuesBatch() const { return FQueuesBatch.get(); }
    TBatchProcessingItem* SpeedDialsBatch() const { return FSpeedDialsBatch.get(); }
    TBatchProcessingItem* NotesKeywordsBatch() const { return FNotesKeywordsBatch.get(); }
    TBatchProcessingItem* MediaPhrasesBatch() const { return FMediaPhrasesBatch.get(); }
    TGUIDBatchProcessingItem* ContactItemsBatch() const { return FContactItemsBatch.get(); }
    TDownloadProcessed* ContactPropertiesBatch() const { return FContactPropertiesBatch.get(); }
    TDownloadProcessed* FilterItemsBatch() const { return FFilterItemsBatch.get(); }
    TGUIDDownloadProcessed* DirGroupAllocationsBatch() const { return FDirGroupAllocationsBatch.get(); }
    TGUIDDownloadProcessed* UserPreferencesBatch() const { return FUserPreferencesBatch.get(); }
    TDownloadProcessed* ResourceGroupsBatch() const { return FResourceGroupsBatch.get(); }
    TDownloadProcessed* HuntDevicesBatch() const { return FHuntDevicesBatch.get(); }
    TDownloadProcessed* AgentsBatch() const { return FAgentsBatch.get(); }
    TDownloadProcessed* PermissionGroupsBatch() const { return FPermissionGroupsBatch.get(); }

    // Every item, in the order of creation.
    std::array<TBatchProcessingItem*, 25> Items() const;

private:
    // Created in this order, freed in the same order.
    std::unique_ptr<TGUIDBatchProcessingItem> FContactDetailsBatch;
    std::unique_ptr<TGUIDBatchProcessingItem> FContactInfoBatch;
    std::unique_ptr<TGUIDBatchProcessingItem> FDirGroupDetailsBatch;
    std::unique_ptr<TGUIDBatchProcessingItem> FDirGroupNumbersBatch;
    std::unique_ptr<TBatchProcessingItem> FPresenceStatusBatch;
    std::unique_ptr<TBatchProcessingItem> FContactStatusBatch;
    std::unique_ptr<TGUIDBatchProcessingItem> FContactNumbersBatch;
    std::unique_ptr<TBatchProcessingItem> FExtSourceDetailsBatch;
    std::unique_ptr<TBatchProcessingItem> FExtSourceMappingBatch;
    std::unique_ptr<TBatchProcessingItem> FMessageGroupsBatch;
    std::unique_ptr<TBatchProcessingItem> FSMSVendorsBatch;
    std::unique_ptr<TBatchProcessingItem> FDirRegionsBatch;
    std::unique_ptr<TBatchProcessingItem> FQueuesBatch;
    std::unique_ptr<TBatchProcessingItem> FSpeedDialsBatch;
    std::unique_ptr<TBatchProcessingItem> FNotesKeywordsBatch;
    std::unique_ptr<TBatchProcessingItem> FMediaPhrasesBatch;
    std::unique_ptr<TGUIDBatchProcessingItem> FContactItemsBatch;
    std::unique_ptr<TDownloadProcessed> FContactPropertiesBatch;
    std::unique_ptr<TDownloadProcessed> FFilterItemsBatch;
    std::unique_ptr<TGUIDDownloadProcessed> FDirGroupAllocationsBatch;
    std::unique_ptr<TGUIDDownloadProcessed> FUserPreferencesBatch;
    std::unique_ptr<TDownloadProcessed> FResourceGroupsBatch;
    std::unique_ptr<TDownloadProcessed> FHuntDevicesBatch;
    std::unique_ptr<TDownloadProcessed> FAgentsBatch;
    std::unique_ptr<TDownloadProcessed> FPermissionGroupsBatch;
};

// The console's one instance; the main window creates and frees it.
extern TBatchProcessing* G_BatchProcessing;
