#pragma once
// The directory as the headless console keeps it: with the contact download type "DIRECT" the database
// search thread is made once the download's steps allow it and connects the directory database, with the
// database's status, the contacts' reader and the reusable data's thread beside it; the download's
// changes reach the cached database contacts. Without a database (none answers here) the status shows "not
// connected", the reconnect is queued and the run goes on. Registered as the session's directory link for its
// lifetime.

#include "console_session/DirectoryDBColumns.h"
#include "directory/ReusableValues.h"
#include "directory/db/DBContactReader.h"
#include "directory/db/DBLookups.h"
#include "directory/db/DBStatus.h"
#include "directory/db/ReusableData.h"
#include "session/links/DirectoryLink.h"
#include "session/processing/ProcessingServices.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class IConsoleLines;
class TContactRepositoryList;

// The login has ended: the notes, absence messages and note colours it gave the directory database's rows
// go, and every database row that nothing holds any more (no result list, no other row, no status of its
// own) is freed now; a row still held is freed by its last holder, which finds nothing of the login's on
// it. A row made only for a contact's information is freed here: no list ever held it. Main thread.
void GP_FreeEndedLoginDBRows(TContactRepositoryList& rows);

class TConsoleDirectoryDB final : public IDirectoryLink,
                                  public IDirectDBContactCache,
                                  private IDBSearchHost,
                                  private IDBStatusHost,
                                  private IDBLookupHost,
                                  private IReusableDataHost,
                                  public IReusableValues {
public:
    // driver: the Qt SQL driver of the database's connections; connection: what the driver opens, else
    // the ODBC connection string of the session's database details.
    explicit TConsoleDirectoryDB(const IConsoleLines& ui, const QString& driver = QStringLiteral("QODBC"),
                                 const QString& connection = QString());
    // Stops the search and reusable data threads and withdraws the registrations.
    ~TConsoleDirectoryDB() override;
    TConsoleDirectoryDB(const TConsoleDirectoryDB&) = delete;
    TConsoleDirectoryDB& operator=(const TConsoleDirectoryDB&) = delete;

    bool SearchThreadStarted() const { return FSearch != nullptr; }
    // The database search thread while it runs; nullptr otherwise. Main thread.
    TDBSearchThread* SearchThread() const { return FSearch.get(); }
    // The statement columns of the display columns, built when the search thread is made.
    const TDBColumnCatalogue& Columns() const { return FColumns; }
    // Another database than the session's details name (tests: a file through their own driver); before
    // the search thread is made.
    void UseDatabase(const QString& driver, const QString& connection) {
        FDriver = driver;
        FConnection = connection;
    }
    // The window's directory tabs: told when the database came up or went down (main thread), and before
    // the search thread ends, so that their searches leave it first.
    std::function<void()> DirectoryPanesChanged;
    std::function<void()> SearchThreadEnding;
    // Whether the session's database details name the publisher's database (the server connections'
    // answer), which the console warns about when it connects to another; unset (no server connections,
    // as in a test of the directory alone) nothing is known to warn about.
    std::function<bool()> PublisherDBConnected;
    // The number of operators in the server's list; -1 while there is none (unset: none).
    std::function<int32_t()> OperatorCount;
    QString DBStatusText() const { return FStatus.StatusText(); }
    // The reconnects queued after a failed connect or a lost connection.
    int32_t ReconnectsQueued() const { return FReconnectsQueued.load(); }
    // Main thread: the threads end (logout); the next login makes them again.
    void Stop();
    // Main thread, as the session ends: the saved values' thread ends for good and their service goes. That
    // thread asks the environment whether the operator is logged in, so it ends before the agent goes.
    void EndReusableValues();

    // IDirectoryLink
    // The New Personal Directory Group action, the tabs' count and their controls belong to the directory
    // tabs a front end shows (IDirectoryTabsInView): the window's, in both contact sources. The headless
    // console registers no tabs: there is nothing to set up and none to count.
    void SetupNewPDGAction() override;
    void SetFilterButtonStates() override;
    // The operator's alternate-number columns that the role makes available: derived again from his
    // stored columns, which are left as they are.
    void CopyAvailableDisplayColumns() override;
    bool IsDirectDBConnected() override;
    int32_t DirectoryFrameCount() override;
    // The operators the server downloaded (-1 before that list came): the menu's sharing entry stays hidden
    // while there is no one to share with.
    int32_t OtherOperatorCount() override { return OperatorCount ? OperatorCount() : -1; }
    void SetupDirectoryFrameControls() override;
    void SetDBDetailsFinished(bool finished) override { FDBDetailsFinished = finished; }
    bool DisconnectDBSearchThread() override;
    void CreateSearchThread() override;
    void ReconnectDB() override;
    bool CanDestroyContact(TObject* contact, TCustomSearchList* list) override;
    // On the connection of the thread that first asks (the main thread, deleting a contact); empty while
    // the search thread does not exist.
    QStringList FindAlternatesForList(const QString& contactRef) override;
    // The database's contact of the number (bound as a parameter); none while the search thread does not
    // exist. Main thread.
    std::optional<TDBSummaryContact> ContactLookup(const QString& number);
    void SetDirectoryGroups(const QStringList& groupRefs) override;

    // IReusableValues: the fields follow the operator's predefined field preference at each call.
    bool OffersValues(const QString& fieldName) override;
    QStringList Values(const QString& fieldName) override;
    void AddValue(const QString& fieldName, const QString& value) override;

    // IDirectDBContactCache
    void ResetDirGroupNumbers(TCustomContactRepository& row) override;
    void RefreshContactNumbers(TCustomContactRepository& row) override;
    void ContactItemChanged(TCustomContactRepository& row, const QString& itemRef, const QString& propertyRef,
                            bool deleted) override;

private:
    // IDBSearchHost
    TDBConnectionDetails DatabaseDetails() override;
    QString ConnectionString(const TDBConnectionDetails& details) override;
    int32_t RetryLostConnectionDelayMs() override;
    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType eventType,
                         int32_t delayMs) override;
    bool DBAutoSearch() override;
    TDBStatementSettings StatementSettings() override;
    TDBSchema Schema() override;
    void UpdateStatusBar(const QString& text) override { FStatus.UpdateStatusBar(text); }
    void UpdateDBStatus(const QString& text, TDBStatusEvent event) override {
        FStatus.UpdateDBStatus(text, event);
    }
    // The display columns learn which of them the database holds and which it has indexed.
    void SchemaDiscovered(const TDBDiscovery& discovery) override;
    // IDBStatusHost
    bool IsLoggedIn() override;
    bool IsDBConnected() override { return IsDirectDBConnected(); }
    bool IsPublisherDBConnected() override { return !PublisherDBConnected || PublisherDBConnected(); }
    QString DBHostName() override;
    void ShowDBToast(TDBToast toast) override;
    void UpdateStatusBar(const QString& text, int32_t panel) override;
    // The directory tabs a front end shows react to the database coming and going; the headless console
    // has none.
    void DBConnectEvent() override;
    void DBDisconnectEvent() override;
    void SetupDirectoryPanes() override {
        if (DirectoryPanesChanged) DirectoryPanesChanged();
    }
    // IDBLookupHost
    QString VoicemailPrefix() override;
    // The operator's own resource group, the community's, the system's: a number several contacts share
    // is the contact's of the first of them.
    TDBRRGPriority PriorityGroups() override;
    bool IsAlternatesAvailable() override;
    QString AssistantPropertyRef() override;
    QString AlternatePropertyRef() override;
    // IReusableDataHost
    std::unique_ptr<TDBConnection> OpenConnection() override;
    bool IsSummaryColumn(const QString& name) override;

    const IConsoleLines& FUI;
    QString FDriver;
    QString FConnection;
    TDBStatus FStatus{*this};
    std::atomic<bool> FDBDetailsFinished{false};
    std::atomic<int32_t> FReconnectsQueued{0};
    TDBColumnCatalogue FColumns;
    std::unique_ptr<TDBSearchThread> FSearch;
    // Made with the search thread, gone before it.
    std::unique_ptr<TDBContactReader> FReader;
    std::mutex FLookupsLock;
    std::unique_ptr<TDBLookups> FLookups;
    // The reusable data's thread reads the search thread's database; both live on the main thread.
    std::mutex FReusableLock;
    std::unique_ptr<TReusableData> FReusable;
    // The search thread as the reusable data's thread sees it: set once it runs, cleared before it goes
    // (the reusable data's thread has ended by then).
    std::atomic<TDBSearchThread*> FSearchForReusable{nullptr};
    // The store of the session: made with it and again after each Stop, so that values the operator
    // saves are kept whether or not the directory database is connected.
    void MakeReusable();
    void FollowPredefinedFields();
};
