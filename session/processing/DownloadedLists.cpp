#include "session/processing/DownloadedLists.h"

TDownloadedLists::TDownloadedLists() {
    ServiceDevices.SetOwnsObjects(true);
    PageLocations.SetOwnsObjects(true);
    PageMessages.SetOwnsObjects(true);
    SMSMessages.SetOwnsObjects(true);
    ImportantNoteKeywords.SetOwnsObjects(true);
    CallFilters.SetOwnsObjects(true);
    ExternalSources.SetOwnsObjects(true);
    if (!G_ResourceGroupsList) G_ResourceGroupsList = &ResourceGroups;
}

TDownloadedLists::~TDownloadedLists() {
    Clear();
    if (G_ResourceGroupsList == &ResourceGroups) G_ResourceGroupsList = nullptr;
}

TRRGDetails* TDownloadedLists::FindRRG(const QString& reference) const {
    std::lock_guard guard(FRRGLock);
    const auto found = FRRGs.find(reference);
    return found == FRRGs.end() ? nullptr : found->second.get();
}

TRRGDetails* TDownloadedLists::AddRRG(std::unique_ptr<TRRGDetails> group) {
    std::lock_guard guard(FRRGLock);
    auto& slot = FRRGs[group->Record.PKID];
    if (!slot) slot = std::move(group);
    return slot.get();
}

int32_t TDownloadedLists::RRGCount() const {
    std::lock_guard guard(FRRGLock);
    return static_cast<int32_t>(FRRGs.size());
}

QStringList TDownloadedLists::KeywordTexts() const {
    QStringList texts;
    for (int i = 0; i < ImportantNoteKeywords.GetCount(); ++i)
        texts << ImportantNoteKeywords.GetItem(i)->Keyword;
    return texts;
}

void TDownloadedLists::Clear() {
    // Park devices leave their groups when the park device list goes; the groups go first here so that
    // none is left as the current one.
    ResourceGroups.Clear();
    SpeedDials.ClearSpeedDials();
    ServiceDevices.Clear();
    PageLocations.Clear();
    PageMessages.IntIndex().Clear();
    PageMessages.Clear();
    SMSMessages.IntIndex().Clear();
    SMSMessages.Clear();
    ImportantNoteKeywords.Clear();
    CallFilters.Clear();
    ExternalSources.Clear();
    std::lock_guard guard(FRRGLock);
    FRRGs.clear();
}
