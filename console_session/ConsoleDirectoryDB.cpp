#include "console_session/ConsoleDirectoryDB.h"

#include "call_handling/FilterButtonStates.h"
#include "console_session/ConsoleLines.h"
#include "console_session/DirectoryTabsInView.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "directory/db/DBContactRepository.h"
#include "directory/db/DBSchema.h"
#include "presence/PresenceStatus.h"
#include "session/calls/CallsServices.h"
#include "session/contacts/ContactRows.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/ResourceGroupLink.h"
#include "session/model/DisplayColumn.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/UtilityThreads.h"
#include "session/ui/StatusUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"
#include "settings/UserPrefsXMLU.h"

#include <mutex>
#include <vector>

namespace {

void DirectoryTrace(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"GP_CreateSearchThread\",\"") + text + QLatin1Char('"'));
}

TDBContactRepository* DatabaseRow(TObject* row) {
    return dynamic_cast<TDBContactRepository*>(row);
}

} // namespace

TConsoleDirectoryDB::TConsoleDirectoryDB(const IConsoleLines& ui, const QString& driver,
                                         const QString& connection)
    : FUI(ui), FDriver(driver), FConnection(connection) {
    GP_RegisterService<IDirectoryLink>(this);
    GP_RegisterService<IDirectDBContactCache>(this);
    MakeReusable();
    GP_RegisterService<IReusableValues>(this);
}

TConsoleDirectoryDB::~TConsoleDirectoryDB() {
    GP_UnregisterService<IReusableValues>(this);
    Stop();
    {
        std::lock_guard<std::mutex> guard(FReusableLock);
        FReusable.reset();
    }
    GP_UnregisterService<IDirectDBContactCache>(this);
    GP_UnregisterService<IDirectoryLink>(this);
}

void TConsoleDirectoryDB::EndReusableValues() {
    GP_UnregisterService<IReusableValues>(this);
    std::lock_guard<std::mutex> guard(FReusableLock);
    FReusable.reset();
}

void TConsoleDirectoryDB::Stop() {
    {
        std::lock_guard<std::mutex> guard(FReusableLock);
        FReusable.reset();
    }
    {
        std::lock_guard<std::mutex> guard(FLookupsLock);
        FLookups.reset();
    }
    FSearchForReusable = nullptr;
    if (FSearch && SearchThreadEnding) SearchThreadEnding();
    if (FSearch) FSearch->Stop();
    // The search makes its contacts through the reader: it goes once the thread has ended.
    FReader.reset();
    FSearch.reset();
    FDBDetailsFinished = false;
    if (G_ContactRepositoryList) GP_FreeEndedLoginDBRows(*G_ContactRepositoryList);
    if (GP_FindService<IReusableValues>() == this) MakeReusable();
}

void GP_FreeEndedLoginDBRows(TContactRepositoryList& rows) {
    GP_CatchLogContinue("GP_FreeEndedLoginDBRows", [&] {
        // Result lists are filled (search thread) and freed with their rows (runtime events thread) under
        // the list lock, and rows let go of one another under the holders' lock: while both are held here
        // no row is made or freed elsewhere, so a row found unheld is freed by this walk alone.
        std::unique_lock<std::recursive_mutex> lists;
        if (G_CriticalSections) lists = std::unique_lock(G_CriticalSections->DBSearchListLock);
        std::lock_guard<std::recursive_mutex> holders(GP_DBContactHoldersLock());
        std::vector<TDBContactRepository*> database;
        for (TCustomContactRepository* row : rows.GetItems())
            if (TDBContactRepository* cached = DatabaseRow(row)) database.push_back(cached);
        for (TDBContactRepository* row : database) {
            row->Notes.clear();
            row->AbsentMessage.clear();
            row->NotesColour.clear();
            // The contact's status on the console's own presence source came with the login too; kept, it
            // would hold the row for ever (no result list frees a row with a status of its own).
            if (IContactPresence* presence = row->ExistingPresence())
                if (const auto* own = dynamic_cast<const TKeldryPresenceStatus*>(presence->Status(dtKeldry)))
                    if (!own->StatusRecordKey.isEmpty()) presence->ClearContactStatus(own->StatusRecordKey);
        }
        // A row freed lets go of the rows it held, freeing those nothing else holds: they are never among
        // the unheld found before.
        std::vector<TDBContactRepository*> unheld;
        for (TDBContactRepository* row : database)
            if (row->CanDestroy(nullptr)) unheld.push_back(row);
        for (TDBContactRepository* row : unheld)
            delete row;
    });
}

void TConsoleDirectoryDB::MakeReusable() {
    std::lock_guard<std::mutex> guard(FReusableLock);
    // Without the directory database it stays uninitialised and offers the values saved since login.
    FReusable = std::make_unique<TReusableData>(static_cast<IReusableDataHost&>(*this));
    FReusable->start();
}

void TConsoleDirectoryDB::FollowPredefinedFields() {
    QStringList names;
    if (G_DBUserPreferences && G_DBUserPreferences->PreDefinedContentFields) {
        const TNotifyChangeList& fields = *G_DBUserPreferences->PreDefinedContentFields;
        for (int i = 0; i < fields.Count(); ++i)
            if (const auto* column = dynamic_cast<const TDisplayColumn*>(fields.Items(i));
                column && !column->FieldName.isEmpty())
                names << column->FieldName;
    }
    if (FReusable) FReusable->UpdatePredefinedFields(names);
}

bool TConsoleDirectoryDB::OffersValues(const QString& fieldName) {
    std::lock_guard<std::mutex> guard(FReusableLock);
    FollowPredefinedFields();
    return FReusable && FReusable->HasField(fieldName);
}

QStringList TConsoleDirectoryDB::Values(const QString& fieldName) {
    std::lock_guard<std::mutex> guard(FReusableLock);
    FollowPredefinedFields();
    if (!FReusable) return {};
    return FReusable->GetValues(fieldName).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

void TConsoleDirectoryDB::AddValue(const QString& fieldName, const QString& value) {
    std::lock_guard<std::mutex> guard(FReusableLock);
    FollowPredefinedFields();
    if (FReusable) FReusable->AddValue(fieldName, value);
}

bool TConsoleDirectoryDB::IsDirectDBConnected() {
    return FSearch && FSearch->IsDBConnected();
}

void TConsoleDirectoryDB::SetupNewPDGAction() {
    if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->SetupNewGroupAction();
}

int32_t TConsoleDirectoryDB::DirectoryFrameCount() {
    IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>();
    return tabs ? tabs->TabCount() : 0;
}

void TConsoleDirectoryDB::SetupDirectoryFrameControls() {
    if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->SetupTabControls();
}

void TConsoleDirectoryDB::DBConnectEvent() {
    if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->DatabaseConnected();
}

void TConsoleDirectoryDB::DBDisconnectEvent() {
    if (IDirectoryTabsInView* tabs = GP_FindService<IDirectoryTabsInView>()) tabs->DatabaseDisconnected();
}

void TConsoleDirectoryDB::CopyAvailableDisplayColumns() {
    GP_CatchLogContinue("GP_CopyAvailableDisplayColumns", [] {
        TDBUserPreferences* preferences = G_DBUserPreferences.get();
        if (!preferences || !preferences->AvailableAlternateColumns || !preferences->AlternateNumbersColumns)
            return;
        // The available columns are worked out, never stored: the preferences have not changed.
        const bool modified = preferences->Modified;
        GP_Service<IPreferenceColumns>().CopyAvailableDisplayColumns(*preferences->AvailableAlternateColumns,
                                                                     *preferences->AlternateNumbersColumns);
        preferences->Modified = modified;
    });
}

bool TConsoleDirectoryDB::DisconnectDBSearchThread() {
    if (!FSearch) return false;
    FSearch->DisconnectDB();
    return true;
}

void TConsoleDirectoryDB::CreateSearchThread() {
    GP_CatchLogContinue("GP_CreateSearchThread", [&] {
        if (FSearch) {
            DirectoryTrace(QStringLiteral("Search thread already exists - exit"));
            return;
        }
        // The headless console searches nothing in memory: only the database's search thread is made.
        if (!G_LocalEnvironment || G_LocalEnvironment->DownloadType() == cdtNative || !G_BatchProcessing)
            return;
        if (!G_BatchProcessing->ContactPropertiesBatch()->IsProcessed()) {
            DirectoryTrace(QStringLiteral("Contact properties not processed - exit"));
            return;
        }
        if (!G_BatchProcessing->DirGroupAllocationsBatch()->IsProcessed()) {
            DirectoryTrace(QStringLiteral("Directory allocations not processed - exit"));
            return;
        }
        if (!G_ContactSourceReady) {
            DirectoryTrace(QStringLiteral("DB details not processed - exit"));
            return;
        }
        FColumns.Build();
        FSearch = std::make_unique<TDBSearchThread>(static_cast<IDBSearchHost&>(*this), FDriver);
        FReader = std::make_unique<TDBContactReader>(FSearch->Database());
        FSearch->start();
        FSearchForReusable = FSearch.get();
    });
}

void TConsoleDirectoryDB::ReconnectDB() {
    if (FSearch) FSearch->ReconnectDB();
}

bool TConsoleDirectoryDB::CanDestroyContact(TObject* contact, TCustomSearchList* list) {
    TDBContactRepository* row = DatabaseRow(contact);
    return row && row->CanDestroy(list);
}

QStringList TConsoleDirectoryDB::FindAlternatesForList(const QString& contactRef) {
    if (!FSearch) return {};
    std::lock_guard<std::mutex> guard(FLookupsLock);
    if (!FLookups) FLookups = std::make_unique<TDBLookups>(*FSearch, static_cast<IDBLookupHost&>(*this));
    return FLookups->FindAlternatesForList(contactRef);
}

std::optional<TDBSummaryContact> TConsoleDirectoryDB::ContactLookup(const QString& number) {
    if (!FSearch) return std::nullopt;
    std::lock_guard<std::mutex> guard(FLookupsLock);
    if (!FLookups) FLookups = std::make_unique<TDBLookups>(*FSearch, static_cast<IDBLookupHost&>(*this));
    return FLookups->ContactLookup(number);
}

void TConsoleDirectoryDB::SetDirectoryGroups(const QStringList& groupRefs) {
    std::lock_guard<std::mutex> guard(FReusableLock);
    if (FReusable) FReusable->SetDirectoryGroups(groupRefs);
}

void TConsoleDirectoryDB::ResetDirGroupNumbers(TCustomContactRepository& row) {
    if (TDBContactRepository* cached = DatabaseRow(&row)) cached->ResetDirGroupNumbers();
}

void TConsoleDirectoryDB::RefreshContactNumbers(TCustomContactRepository& row) {
    if (TDBContactRepository* cached = DatabaseRow(&row)) cached->RefreshContactNumbers();
}

void TConsoleDirectoryDB::ContactItemChanged(TCustomContactRepository& row, const QString& itemRef,
                                             const QString& propertyRef, bool deleted) {
    TDBContactRepository* cached = DatabaseRow(&row);
    if (!cached) return;
    if (deleted)
        cached->DeleteAltenateItemDetails(itemRef, propertyRef);
    else
        cached->RefreshAltenateItemDetails(itemRef, propertyRef);
    cached->RefreshContactItem(propertyRef);
}

TDBConnectionDetails TConsoleDirectoryDB::DatabaseDetails() {
    TDBConnectionDetails details;
    if (!G_LocalEnvironment || !G_LocalEnvironment->SecureDatabaseDetails) return details;
    const TSecureDatabaseDetails& database = *G_LocalEnvironment->SecureDatabaseDetails;
    details.DriverName = database.Database_Driver;
    details.HostName = database.Database_Server;
    details.DatabaseName = database.Database_Name;
    details.UserName = database.Credentials->UserName;
    details.DriverFunction = database.DriverFunction;
    details.VendorLib = database.VendorLib;
    details.Password = database.Credentials->Password();
    return details;
}

QString TConsoleDirectoryDB::ConnectionString(const TDBConnectionDetails& details) {
    return FConnection.isEmpty() ? IDBSearchHost::ConnectionString(details) : FConnection;
}

int32_t TConsoleDirectoryDB::RetryLostConnectionDelayMs() {
    return Qelcfg ? Qelcfg->DBRetryLostConnectionDelayMilliseconds : 30000;
}

void TConsoleDirectoryDB::AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType eventType,
                                          int32_t delayMs) {
    // A connect that failed, or a connection lost, is tried again later: the operator sees why searches
    // find nothing meanwhile.
    // Counted once the line is out, so that whoever waits on the count finds the line there too.
    if (eventType == retReconnectDB) {
        FUI.Print(QStringLiteral("database: not connected; trying again in %1 ms").arg(delayMs));
        ++FReconnectsQueued;
    }
    if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
        thread->AddOfflineEvent(std::move(data), eventType, delayMs);
}

bool TConsoleDirectoryDB::DBAutoSearch() {
    return !Qelcfg || Qelcfg->DBAutoSearch;
}

TDBStatementSettings TConsoleDirectoryDB::StatementSettings() {
    TDBStatementSettings settings;
    if (Qelcfg) settings.MaximumDBSearchLimit = Qelcfg->MaximumDBSearchLimit;
    settings.ContactFieldColumns = FColumns.ContactFieldColumns();
    // Names are matched by sound as the operator chose, while the session offers it.
    if (const TDBUserPreferences* prefs = G_DBUserPreferences.get()) {
        settings.PhoneticSearch = prefs->GetPhoneticSearch() && G_LocalEnvironment &&
                                  G_LocalEnvironment->IsPhoneticSearchAvailable();
        settings.PhoneticAccuracy = prefs->PhoneticAccuracyLevel;
        settings.AccuracyLike = prefs->AccuracyLike;
    }
    return settings;
}

void TConsoleDirectoryDB::SchemaDiscovered(const TDBDiscovery& discovery) {
    // What the database holds is what the settings pages offer; what it indexed, what the tabs search.
    if (G_FieldColumns && G_NumberColumns)
        GP_MarkDiscoveredColumns(discovery, *G_FieldColumns, *G_NumberColumns);
}

TDBSchema TConsoleDirectoryDB::Schema() {
    return FSearch ? FSearch->Database().Schema() : TDBSchema();
}

QString TConsoleDirectoryDB::VoicemailPrefix() {
    try {
        return userprefsdefaults::CurrentUser().VoicemailPrefix;
    } catch (...) {
        // No preferences yet: no prefix.
        return QString();
    }
}

bool TConsoleDirectoryDB::IsAlternatesAvailable() {
    return G_LocalEnvironment && G_LocalEnvironment->IsAlternatesAvailable();
}

QString TConsoleDirectoryDB::AssistantPropertyRef() {
    return FSearch ? FSearch->Database().AssistantPropertyRef() : IDBLookupHost::AssistantPropertyRef();
}

QString TConsoleDirectoryDB::AlternatePropertyRef() {
    return FSearch ? FSearch->Database().AlternatePropertyRef() : IDBLookupHost::AlternatePropertyRef();
}

bool TConsoleDirectoryDB::IsLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

TDBRRGPriority TConsoleDirectoryDB::PriorityGroups() {
    TDBRRGPriority groups;
    GP_CatchLogContinue("TDBSearchThread.ContactLookup", [&] {
        if (const TICDAgent* agent = GP_Service<ICallsHost>().Agent()) groups.OperatorRRG = agent->RRG_Pkid();
        IResourceGroupLink& resources = GP_Service<IResourceGroupLink>();
        groups.SystemRRG = resources.SystemResourceGroupPKID();
        // A community whose group cannot be found ranks no group second.
        groups.CommunityRRG = resources.CommunityResourceGroupPKID();
    });
    return groups;
}

QString TConsoleDirectoryDB::DBHostName() {
    return DatabaseDetails().HostName;
}

void TConsoleDirectoryDB::ShowDBToast(TDBToast toast) {
    if (toast == dbtConnectedSubscriberDB)
        FUI.Print(QStringLiteral("database: connected to a subscriber database"));
}

void TConsoleDirectoryDB::UpdateStatusBar(const QString& text, int32_t panel) {
    FUI.Print(QStringLiteral("database: ") + text);
    // The window's status bar, when there is one, shows the database's state in its own panel.
    if (IStatusUI* ui = GP_FindService<IStatusUI>()) ui->SetStatusPanelText(TStatusPanel(panel), text);
}

std::unique_ptr<TDBConnection> TConsoleDirectoryDB::OpenConnection() {
    // The search thread outlives the reusable data's thread, which Stop ends first.
    TDBSearchThread* search = FSearchForReusable.load();
    return search ? search->Database().OpenThreadConnection(QStringLiteral("ReusableDataConnection"))
                  : nullptr;
}

bool TConsoleDirectoryDB::IsSummaryColumn(const QString& name) {
    TDBSearchThread* search = FSearchForReusable.load();
    return search && search->Database().Schema().HasSummaryColumn(name);
}

void TConsoleDirectoryDB::SetFilterButtonStates() {
    GP_SetFilterButtonStates();
}
