/*
 * Keeps the state of downloads that come in batches, each request continuing from a key. For each
 * record IncReceived counts it and remembers its key; at the end of a batch EndOfBatch compares
 * the count with the number asked for and the next key with the requested one, and answers
 * complete, next batch or stopped. TDownloadProcessed adds a count of work still outstanding, with
 * its flags behind a lock, because some data is ready only when it has both arrived and been
 * worked through. TBatchProcessing owns the items and finds them by kind number; a few kinds share
 * one item.
 */
#include "ct_client/BatchProcessing.h"

#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

TBatchProcessing* G_BatchProcessing = nullptr;

namespace {

// Compares with '0' to '9' because QChar::isDigit also accepts digits of other scripts, for which
// subtracting '0' would give a wrong number.
bool IsKeyDigit(QChar ch) {
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// The digits of a batch key read as one number, and how many there are; false, with the reason, when the key
// has none or they do not read as a 32-bit signed number. Reads the key in place.
bool BatchKeyNumber(const QString& key, int64_t& value, qsizetype& digitCount, QString& error) {
    value = 0;
    digitCount = 0;
    bool valid = true;
    for (const QChar ch : key) {
        if (!IsKeyDigit(ch)) continue;
        ++digitCount;
        // Digits are taken wherever they stand in the key: "AGT000041" gives 41 with a digitCount
        // of 6. The sum stops growing once it passes the 32-bit limit, so value cannot overflow
        // its 64 bits however long the key is.
        if (valid) value = value * 10 + (ch.unicode() - '0');
        if (value > std::numeric_limits<int32_t>::max()) valid = false;
    }
    if (valid && digitCount > 0) return true;
    // The text of digits is built just for the message, so a good key costs no allocation.
    QString digits;
    for (const QChar ch : key)
        if (IsKeyDigit(ch)) digits += ch;
    error = QStringLiteral("'%1' is not a valid integer value").arg(digits);
    return false;
}

} // namespace

// Adds one to the number in the key and keeps its width. "AGT000099" has 6 digits and 99 + 1 takes
// 3, so 3 leading digits are kept and the result is "AGT000100". When the number outgrows its
// width the key gets longer: "Q99" becomes "Q100". On false, next is left as it was.
bool NextBatchKey(const QString& key, QString& next, QString& error) {
    // The digits must read as a 32-bit signed number; one more than that is still written out in full.
    int64_t value = 0;
    qsizetype digitCount = 0;
    if (!BatchKeyNumber(key, value, digitCount, error)) return false;
    // Sixteen characters are enough: the largest number written is 2147483648, ten characters
    // long. That is why the error code of to_chars is not looked at.
    std::array<char, 16> number{};
    const qsizetype numberSize =
        std::to_chars(number.data(), number.data() + number.size(), value + 1).ptr - number.data();
    // The width of the digits is kept by their leading ones. The next key is sized once and filled in
    // place.
    qsizetype keep = std::max<qsizetype>(digitCount - numberSize, 0);
    // next must not be the same string as key, as it is resized before key is read again below.
    next.resize(key.size() - digitCount + keep + numberSize);
    QChar* out = next.data();
    for (const QChar ch : key) {
        if (!IsKeyDigit(ch))
            *out++ = ch;
        else if (keep > 0) {
            *out++ = ch;
            // Once keep is used up, the remaining old digits are dropped; the new number written
            // after the loop takes their place.
            --keep;
        }
    }
    for (qsizetype i = 0; i < numberSize; ++i)
        *out++ = QLatin1Char(number[size_t(i)]);
    return true;
}

// ---- TBatchProcessingItem ----

TBatchProcessingItem::TBatchProcessingItem() {
    // The call names its class, so it runs this version; the part of a derived class does not
    // exist yet at this point.
    TBatchProcessingItem::Reset();
}

bool TBatchProcessingItem::GetCompleted() const {
    return FCompleted;
}

void TBatchProcessingItem::SetCompleted(bool value) {
    FCompleted = value;
}

void TBatchProcessingItem::Reset() {
    ResetReceived();
    FCompleted = false;
    FRequestedKey.clear();
    FFailed = false;
}

void TBatchProcessingItem::IncReceived(const QString& key) {
    // Counted before the key is looked at: a record with a bad key still belongs to the batch, and
    // a count too low would make EndOfBatch take a full batch for the last one.
    ++FCount;
    // Every record's key is checked as it comes, but only the last good one gives the next batch's key:
    // it is kept as it is (shared, not copied) and turned into that key when the key is asked for.
    int64_t value = 0;
    qsizetype digitCount = 0;
    QString error;
    if (BatchKeyNumber(key, value, digitCount, error))
        FNextKeyFrom = key;
    else if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TBatchProcessingItem.IncReceived\",\"") + error +
                         QLatin1Char('"'));
}

// Works out the key on the first call after a record and keeps it, so repeated calls are cheap.
// The reference points to the member, which ResetReceived clears: copy the key before resetting.
const QString& TBatchProcessingItem::NextKey() const {
    if (!FNextKeyFrom.isEmpty()) {
        QString next;
        QString error;
        if (NextBatchKey(FNextKeyFrom, next, error)) FNextKey = std::move(next);
        // Clearing the source marks the work as done; the next call returns FNextKey directly.
        FNextKeyFrom.clear();
    }
    return FNextKey;
}

// Prepares the item for the next batch. The requested key and the completed and failed flags stay;
// Reset clears those too.
void TBatchProcessingItem::ResetReceived() {
    FCount = 0;
    FNextKey.clear();
    FNextKeyFrom.clear();
}

void TGUIDBatchProcessingItem::IncReceived(const QString& key) {
    ++FCount;
    // The received key is itself the key to continue from, with no number to raise. FNextKeyFrom
    // stays empty, so NextKey returns this value unchanged.
    FNextKey = key;
}

// ---- TDownloadProcessed ----

TDownloadProcessed::TDownloadProcessed()
    : FSynchronizer(std::make_unique<TMultiReadExclusiveWriteSynchronizer>()) {
    TDownloadProcessed::Reset();
}

TDownloadProcessed::~TDownloadProcessed() = default;

bool TDownloadProcessed::GetCompleted() const {
    FSynchronizer->BeginRead();
    const bool value = FCompleted;
    FSynchronizer->EndRead();
    return value;
}

void TDownloadProcessed::SetCompleted(bool value) {
    FSynchronizer->BeginWrite();
    FCompleted = value;
    FSynchronizer->EndWrite();
}

void TDownloadProcessed::Reset() {
    FSynchronizer->BeginWrite();
    // The base version writes the flag directly. Going through SetCompleted here would ask for the
    // write lock a second time while it is held.
    TBatchProcessingItem::Reset();
    FOutstanding = 0;
    // False although nothing is outstanding: DecOutstanding is what sets it, so a download without
    // any work must still pass through that method before IsProcessed can be true.
    FProcessed = false;
    FSynchronizer->EndWrite();
}

void TDownloadProcessed::IncOutstanding() {
    FSynchronizer->BeginWrite();
    ++FOutstanding;
    // New work takes back an earlier true, for instance when the first batch was finished before
    // the second arrived.
    FProcessed = false;
    FSynchronizer->EndWrite();
}

void TDownloadProcessed::DecOutstanding() {
    FSynchronizer->BeginWrite();
    --FOutstanding;
    // After two calls of IncOutstanding the first decrement leaves 1 and changes nothing; the
    // second leaves 0 and sets the flag.
    if (FOutstanding < 1) FProcessed = true;
    FSynchronizer->EndWrite();
}

bool TDownloadProcessed::IsProcessed() const {
    FSynchronizer->BeginRead();
    // Both flags are read under one lock, so they belong to the same moment. FProcessed alone
    // would not do: the outstanding count can reach zero between two batches while more are still
    // to come.
    const bool value = FCompleted && FProcessed;
    FSynchronizer->EndRead();
    return value;
}

int32_t TDownloadProcessed::Outstanding() const {
    FSynchronizer->BeginRead();
    const int32_t value = FOutstanding;
    FSynchronizer->EndRead();
    return value;
}

void TGUIDDownloadProcessed::IncReceived(const QString& key) {
    ++FCount;
    FNextKey = key;
}

// ---- TBatchProcessing ----

TBatchProcessing::TBatchProcessing()
    : FContactDetailsBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FContactInfoBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FDirGroupDetailsBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FDirGroupNumbersBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FPresenceStatusBatch(std::make_unique<TBatchProcessingItem>()),
      FContactStatusBatch(std::make_unique<TBatchProcessingItem>()),
      FContactNumbersBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FExtSourceDetailsBatch(std::make_unique<TBatchProcessingItem>()),
      FExtSourceMappingBatch(std::make_unique<TBatchProcessingItem>()),
      FMessageGroupsBatch(std::make_unique<TBatchProcessingItem>()),
      FSMSVendorsBatch(std::make_unique<TBatchProcessingItem>()),
      FDirRegionsBatch(std::make_unique<TBatchProcessingItem>()),
      FQueuesBatch(std::make_unique<TBatchProcessingItem>()),
      FSpeedDialsBatch(std::make_unique<TBatchProcessingItem>()),
      FNotesKeywordsBatch(std::make_unique<TBatchProcessingItem>()),
      FMediaPhrasesBatch(std::make_unique<TBatchProcessingItem>()),
      FContactItemsBatch(std::make_unique<TGUIDBatchProcessingItem>()),
      FContactPropertiesBatch(std::make_unique<TDownloadProcessed>()),
      FFilterItemsBatch(std::make_unique<TDownloadProcessed>()),
      FDirGroupAllocationsBatch(std::make_unique<TGUIDDownloadProcessed>()),
      FUserPreferencesBatch(std::make_unique<TGUIDDownloadProcessed>()),
      FResourceGroupsBatch(std::make_unique<TDownloadProcessed>()),
      FHuntDevicesBatch(std::make_unique<TDownloadProcessed>()),
      FAgentsBatch(std::make_unique<TDownloadProcessed>()),
      FPermissionGroupsBatch(std::make_unique<TDownloadProcessed>()) {}

// Frees the items in this written order; the implicit way would be the reverse of their
// declaration. Pointers obtained from Items or ItemOfKind are invalid afterwards.
TBatchProcessing::~TBatchProcessing() {
    FContactDetailsBatch.reset();
    FContactInfoBatch.reset();
    FDirGroupDetailsBatch.reset();
    FDirGroupNumbersBatch.reset();
    FPresenceStatusBatch.reset();
    FContactStatusBatch.reset();
    FContactNumbersBatch.reset();
    FExtSourceDetailsBatch.reset();
    FExtSourceMappingBatch.reset();
    FMessageGroupsBatch.reset();
    FSMSVendorsBatch.reset();
    FDirRegionsBatch.reset();
    FQueuesBatch.reset();
    FSpeedDialsBatch.reset();
    FNotesKeywordsBatch.reset();
    FMediaPhrasesBatch.reset();
    FContactItemsBatch.reset();
    FContactPropertiesBatch.reset();
    FFilterItemsBatch.reset();
    FDirGroupAllocationsBatch.reset();
    FUserPreferencesBatch.reset();
    FResourceGroupsBatch.reset();
    FHuntDevicesBatch.reset();
    FAgentsBatch.reset();
    FPermissionGroupsBatch.reset();
}

// The size must match the list. With a size larger than the list the remaining entries would
// silently be null, and ResetAll calls each entry without a check.
std::array<TBatchProcessingItem*, 25> TBatchProcessing::Items() const {
    return {FContactDetailsBatch.get(),  FContactInfoBatch.get(),         FDirGroupDetailsBatch.get(),
            FDirGroupNumbersBatch.get(), FPresenceStatusBatch.get(),      FContactStatusBatch.get(),
            FContactNumbersBatch.get(),  FExtSourceDetailsBatch.get(),    FExtSourceMappingBatch.get(),
            FMessageGroupsBatch.get(),   FSMSVendorsBatch.get(),          FDirRegionsBatch.get(),
            FQueuesBatch.get(),          FSpeedDialsBatch.get(),          FNotesKeywordsBatch.get(),
            FMediaPhrasesBatch.get(),    FContactItemsBatch.get(),        FContactPropertiesBatch.get(),
            FFilterItemsBatch.get(),     FDirGroupAllocationsBatch.get(), FUserPreferencesBatch.get(),
            FResourceGroupsBatch.get(),  FHuntDevicesBatch.get(),         FAgentsBatch.get(),
            FPermissionGroupsBatch.get()};
}

void TBatchProcessing::ResetAll() {
    for (TBatchProcessingItem* item : Items())
        item->Reset();
}

// Needs both kinds worked through, not just received.
bool TBatchProcessing::IsCallFilterDataReady() const {
    return FFilterItemsBatch->IsProcessed() && FDirGroupAllocationsBatch->IsProcessed();
}

// Asks only whether both kinds have arrived; outstanding work on the contact properties does not
// hold it back.
bool TBatchProcessing::IsContactDownloadReady() const {
    return FExtSourceMappingBatch->Completed() && FContactPropertiesBatch->GetCompleted();
}

// The item stays owned by this object. An unknown kind gives null, so the caller has to check
// before using the result.
TBatchProcessingItem* TBatchProcessing::ItemOfKind(int32_t kind) const {
    switch (kind) {
    case ICDCTR_CONTACTDETAILS:
        return FContactDetailsBatch.get();
    case ICDCTR_CONTACTINFO:
        return FContactInfoBatch.get();
    case ICDCTR_DIRECTORYGROUP_DETAILS:
        return FDirGroupDetailsBatch.get();
    case ICDCTR_DIRECTORYGROUP_NUMBERS:
        return FDirGroupNumbersBatch.get();
    case ICDCTR_PRESENCESTATUS:
        return FPresenceStatusBatch.get();
    case ICDCTR_CONTACTSTATUS:
        return FContactStatusBatch.get();
    // The three kinds of contact numbers share one item, so their counts and keys run together and
    // a reset of one resets all three.
    case ICDCTR_CONTACTNUMBERS:
    case ICDCTR_CONTACTNUMBERSINT:
    case ICDCTR_CONTACTNUMBERSEXT:
        return FContactNumbersBatch.get();
    case ICDCTR_EXTSOURCEDETAILS:
        return FExtSourceDetailsBatch.get();
    case ICDCTR_EXTSOURCEMAPPING:
        return FExtSourceMappingBatch.get();
    case ICDCTR_MESSAGEGROUPS:
        return FMessageGroupsBatch.get();
    case ICDCTR_SMSVENDORS:
        return FSMSVendorsBatch.get();
    case ICDCTR_DIRECTORYREGION:
        return FDirRegionsBatch.get();
    case ICDCTR_QUEUE:
        return FQueuesBatch.get();
    case ICDCTR_SPEEDDIALS:
        return FSpeedDialsBatch.get();
    case ICDCTR_NOTESKEYWORD:
        return FNotesKeywordsBatch.get();
    case ICDCTR_MEDIAPHRASES:
        return FMediaPhrasesBatch.get();
    case ICDCTR_CONTACTITEM:
        return FContactItemsBatch.get();
    case ICDCTR_CONTACTPROPERTY:
        return FContactPropertiesBatch.get();
    case ICDCTR_FILTERITEM:
        return FFilterItemsBatch.get();
    case ICDCTR_DIRECTORYGROUP_ALLOCATIONS:
        return FDirGroupAllocationsBatch.get();
    case ICDCTR_USERPREFERENCES:
        return FUserPreferencesBatch.get();
    case ICDCTR_RESOURCEGROUP:
        return FResourceGroupsBatch.get();
    case ICDCTR_HUNTDEVICE:
        return FHuntDevicesBatch.get();
    case ICDCTR_AGENT:
        return FAgentsBatch.get();
    // Both kind numbers lead to the same item.
    case ICDCTR_PERMISSIONGROUP:
    case ICDCTR_PERMISSIONGROUPS:
        return FPermissionGroupsBatch.get();
    default:
        return nullptr;
    }
}

// Decides how a download goes on but leaves marking it completed or asking for the next batch to
// the caller. With 100 per request and 200 records in all, the second batch is still full and
// gives bsNextBatch; the third brings none, and 0 < 100 gives bsComplete.
TBatchStep TBatchProcessing::EndOfBatch(TBatchProcessingItem& item, int32_t kind, int32_t perRequest) {
    if (item.Count() < perRequest) return bsComplete;
    // A full batch must lead to a new key. Asking again with the key just used would fetch the
    // same batch without end, and an empty key names no place to continue from.
    if (!item.NextKey().isEmpty() && item.NextKey() != item.RequestedKey()) return bsNextBatch;
    if (OnError)
        OnError(
            QStringLiteral(
                "\"TBatchProcessing.EndOfBatch\",\"E:kind %1: a full batch asked from '%2' leads to '%3'; "
                "the download of the kind stops\"")
                .arg(kind)
                .arg(item.RequestedKey(), item.NextKey()));
    // Both flags are set before OnBatchStopped runs, so its handler already finds the item as
    // failed and not completed. The failed flag stays until Reset.
    item.SetCompleted(false);
    item.FFailed = true;
    if (OnBatchStopped) OnBatchStopped(kind);
    return bsStopped;
}
