#pragma once
// The earlier values of the operator's predefined contact fields (job title, company, room, ...): for each
// field, up to 100 distinct values that contacts of the operator's directory groups hold in the directory
// database, plus the values the operator saves, offered while a contact is typed in. A thread with a
// database connection of its own reads them, so that neither the search nor the main thread waits on it;
// the lists are swapped in whole, and reading them never waits on the database.

#include "directory/db/DBConnection.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// What the reusable data asks of the console; called on the data's own thread.
class IReusableDataHost {
public:
    virtual ~IReusableDataHost() = default;
    virtual bool IsLoggedIn() = 0;
    // A connection opened on the calling thread with the directory database's details; null while the
    // directory database is not connected.
    virtual std::unique_ptr<TDBConnection> OpenConnection() = 0;
    // Whether the contact summary has that column, as the database showed when it connected. A field of
    // any other name is never read.
    virtual bool IsSummaryColumn(const QString& name) = 0;
    // The statement's text as the database runs it.
    virtual QString StatementText(const QString& statement) { return statement; }
};

// The value list of one field: sorted, case-sensitive, without duplicates.
class TPredefinedField {
public:
    explicit TPredefinedField(const QString& fieldName) : FieldName(fieldName) {}
    const QString FieldName;
    bool Failed = false; // the load failed: never read again
    bool Loaded = false;
    QStringList Values;
    std::set<QString> Added; // saved by the operator; kept across loads
    uint64_t LoadStamp = 0;  // changes when the field must be read again
    // Adds the value in its sorted place unless it is there.
    void Insert(const QString& value);
};

class TReusableData : public QThread {
public:
    static constexpr int32_t kMaxValues = 100;

    // retryMs: how long to wait after a connect that did not happen, before trying again.
    explicit TReusableData(IReusableDataHost& host, int32_t retryMs = 5000);
    // Stops the thread and waits for it.
    ~TReusableData() override;

    // The statement that reads a field's values, with one parameter per group (none: all contacts).
    static QString ValuesStatement(const QString& fieldName, int32_t groupCount);

    // The fields follow the preference list: those it no longer names go at once, new ones are read.
    void UpdatePredefinedFields(const QStringList& fieldNames);
    // The operator's directory groups: every field is read again for them.
    void SetDirectoryGroups(const QStringList& groupRefs);
    // A value the operator saved; a blank value or an unknown field is ignored.
    void AddValue(const QString& fieldName, const QString& value);
    // The field's values, one a line ("\r\n" between them); empty for an unknown field.
    QString GetValues(const QString& fieldName) const;
    bool HasField(const QString& fieldName) const;
    bool FieldFailed(const QString& fieldName) const;
    void ClearFields();

    bool Initialised() const { return FInitialised.load(); }
    bool ReloadRequired() const { return FReloadRequired.load(); }
    // At logout: the lists go and the thread lets its connection go; the next login starts again.
    void Uninitialise();
    // Completed loading passes, for those who wait for one.
    uint64_t LoadPasses() const { return FPasses.load(); }
    void Stop();

protected:
    void run() override;

private:
    bool Initialise();
    void LoadPass();
    // Reads one field's values; false when the read failed.
    bool ReadValues(const QString& fieldName, const QStringList& groups, QStringList& values);
    void RequestReload();
    void WaitMs(int32_t ms);
    std::shared_ptr<TPredefinedField> Find(const QString& fieldName) const;

    IReusableDataHost& FHost;
    const int32_t FRetryMs;
    std::atomic<bool> FInitialised{false};
    std::atomic<bool> FReloadRequired{false};
    std::atomic<bool> FDropConnection{false};
    std::atomic<uint64_t> FPasses{0};
    // The fields and their values.
    mutable std::mutex FFieldsLock;
    std::vector<std::shared_ptr<TPredefinedField>> FFields;
    QStringList FGroups;
    uint64_t FNextStamp = 1;
    // Wakes the thread for a reload or the end.
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FWoken = false;
    std::unique_ptr<TDBConnection> FConnection; // the thread's own
};
