#include "console_session/ConsoleContactDisplay.h"

#include "console_session/AlternatesInView.h"
#include "console_session/ConsolePresence.h"
#include "console_session/DirectoryTabsInView.h"
#include "console_session/RowsInView.h"
#include "console_session/TextPresenceWindow.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"
#include "directory/ContactDisplay.h"
#include "directory/db/DBContactRepository.h"
#include "session/calls/PagingConfiguration.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/RRGDetails.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "settings/PreferenceServices.h"

#include <algorithm>

TConsoleContactDisplay::TConsoleContactDisplay(TConsoleCore& core, const TTextPresenceWindow& window)
    : FCore(core), FWindow(window) {
    GP_RegisterService<IContactDisplayServices>(this);
    GP_RegisterService<IContactPresenceFactory>(&FPresenceFactory);
    GP_RegisterService<IDBContactLamps>(&FDBLamps);
    GP_RegisterService<IContactPresenceHost>(this);
    GP_RegisterService<IContactRowsUI>(this);
}

TConsoleContactDisplay::~TConsoleContactDisplay() {
    GP_UnregisterService<IContactRowsUI>(this);
    GP_UnregisterService<IContactPresenceHost>(this);
    GP_UnregisterService<IDBContactLamps>(&FDBLamps);
    GP_UnregisterService<IContactPresenceFactory>(&FPresenceFactory);
    GP_UnregisterService<IContactDisplayServices>(this);
}

const TRRGDetails* TConsoleContactDisplay::FindRRG(const QString& rrgRef) {
    return rrgRef.trimmed().isEmpty() ? nullptr
                                      : FCore.DownloadWiring().DownloadedLists().FindRRG(rrgRef.trimmed());
}

const TRRGDetails* TConsoleContactDisplay::PriorityRRG() {
    return FCore.Agent() ? FindRRG(FCore.Agent()->RRG_Pkid()) : nullptr;
}

QString TConsoleContactDisplay::RRGName(const QString& rrgRef) {
    const TRRGDetails* group = FindRRG(rrgRef);
    return group ? group->Record.Name : QString();
}

QString TConsoleContactDisplay::RegionName(const QString& regionRef) {
    const QString reference = regionRef.trimmed();
    if (reference.isEmpty()) return QString();
    const TPageLocation* region = FCore.DownloadWiring().DownloadedLists().PageLocations.Find(reference);
    return region ? region->Name : QString();
}

TPresenceStatusView TConsoleContactDisplay::PresenceStatus(const TCustomContactRepository& contact,
                                                           int32_t driverType) {
    TPresenceStatusView view = FWindow.StatusView(contact.Key(), driverType);
    if (view.Present) return view;
    const auto* presence = dynamic_cast<const TContactPresence*>(contact.ExistingPresence());
    return GP_PresenceStatusView(presence ? presence->PresenceStatus(driverType) : nullptr);
}

TCustomPresenceStatus* TConsoleContactDisplay::WatchedStatus(const QString& contactRef, int32_t driverType) {
    if (driverType < 0 || driverType >= kDriverTypeCount) return nullptr;
    std::array<TCustomPresenceStatus*, kDriverTypeCount> statuses{};
    TRRGDetails* group = nullptr;
    return FWindow.FindContactPresence(contactRef, statuses, group) ? statuses[driverType] : nullptr;
}

QString TConsoleContactDisplay::NumberColumnText(const QString& caption) {
    const TDisplayColumn* column = G_NumberColumns ? G_NumberColumns->FindColumn(caption) : nullptr;
    return column ? column->DisplayCaption : QString();
}

bool TConsoleContactDisplay::HasBLFGroupNumber(const TCustomContactRepository& contact) {
    if (const auto* row = dynamic_cast<const TDBContactRepository*>(&contact)) {
        // Read from the database when due, as the contact's other lists are.
        const TDirectoryGroupNumbers& numbers = const_cast<TDBContactRepository*>(row)->GetDirGroupNumbers();
        return std::any_of(numbers.begin(), numbers.end(),
                           [](const TDirectoryGroupNumber& number) { return number.BLF; });
    }
    const auto& numbers = FCore.DownloadWiring().DownloadedLists().ContactGroupNumbers;
    const QString key = contact.Key();
    for (auto it = numbers.constFind(key); it != numbers.cend() && it.key() == key; ++it) {
        const QString& flag = (*it)->BLF;
        if (flag.size() == 1 && flag.at(0).toUpper() == QLatin1Char('Y')) return true;
    }
    return false;
}

QStringList TConsoleContactDisplay::ImportantNoteKeywords() {
    return FCore.DownloadWiring().DownloadedLists().KeywordTexts();
}

const TRRGDetails* TConsoleContactDisplay::ContactGroup(const TCustomContactRepository& contact) {
    return TContactRowDisplay(contact).GetRRGDetails();
}

void TConsoleContactDisplay::CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                                                TPresenceSourceSet sources) {
    GP_CloseContactSubscriptions(statuses, sources);
}

bool TConsoleContactDisplay::AllPanelsShown() {
    return FCore.LoginDownloadComplete();
}

void TConsoleContactDisplay::RepaintContactRows(const QString& contactRef, const QString& caption) {
    if (IRowsInView* shown = GP_FindService<IRowsInView>()) shown->RepaintContactRows(contactRef, caption);
}

void TConsoleContactDisplay::RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) {
    if (IAlternatesInView* shown = GP_FindService<IAlternatesInView>())
        shown->RemoveAlternateRow(ownerRef, itemRef);
}

void TConsoleContactDisplay::ShowAlternates(const QString& contactRef) {
    if (IAlternatesInView* shown = GP_FindService<IAlternatesInView>()) shown->ShowAlternates(contactRef);
}

void TConsoleContactDisplay::PresenceChanged(const QString& contactRef, int32_t /*driverType*/) {
    if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>())
        tabs->ContactPresenceChanged(contactRef);
}
