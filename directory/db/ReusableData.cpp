/*
 * Keeps the value lists of the predefined fields and fills them on a worker thread. Callers change
 * the fields, the groups or the saved values under FFieldsLock, then set FReloadRequired and wake
 * the thread. The thread's loop opens its connection once the host is logged in, and each loading
 * pass copies what is due under the lock, queries without it and takes it again to put a result in
 * place. Stamps tell a pass that its result has become outdated. FWakeLock guards only the wake
 * flag.
 */
#include "directory/db/ReusableData.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/db/DBSchema.h"
#include "directory/db/DBSearchStatement.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>

// Relies on Values being sorted. Inserting "B" into "A","C" finds the place of "C" and goes before
// it; a second "B" finds the first and changes nothing.
void TPredefinedField::Insert(const QString& value) {
    const auto at = std::lower_bound(Values.begin(), Values.end(), value);
    if (at == Values.end() || *at != value) Values.insert(at, value);
}

TReusableData::TReusableData(IReusableDataHost& host, int32_t retryMs) : FHost(host), FRetryMs(retryMs) {}

TReusableData::~TReusableData() {
    Stop();
}

// The flag is set under FWakeLock, so a thread just about to sleep cannot miss it. A query already
// running is waited for. A second call, as from the destructor after an explicit Stop, finds the
// thread ended and returns.
void TReusableData::Stop() {
    requestInterruption();
    {
        std::lock_guard<std::mutex> guard(FWakeLock);
        FWoken = true;
    }
    FWake.notify_all();
    wait();
    // Orders the thread's last steps before what follows, for race detectors too.
    std::lock_guard<std::mutex> guard(FWakeLock);
}

// A column name cannot be a bound parameter, so it goes into the text quoted, while the groups
// stay parameters: a count of 2 gives "in (:G1,:G2)". The inner select is grouped so that a
// contact with several numbers joins once. The collation makes "distinct" tell "Sales" from
// "sales", as the lists do.
QString TReusableData::ValuesStatement(const QString& fieldName, int32_t groupCount) {
    QString groupPart = QStringLiteral(" ");
    if (groupCount > 0) {
        QStringList names;
        for (int32_t i = 1; i <= groupCount; ++i)
            names << QStringLiteral(":G%1").arg(i);
        groupPart = QStringLiteral(" where Directory_Group_Unique_Ref in (") + names.join(QLatin1Char(',')) +
                    QStringLiteral(")  ");
    }
    const QString field = GP_DBQuoteIdentifier(fieldName);
    return QStringLiteral("SELECT TOP 100 Afield as TheField from (select distinct ") + field +
           QStringLiteral(
               " COLLATE sql_latin1_general_cp1_cs_as as Afield FROM [Contact_Summary_Details] as "
               "ContactSummaryTBL Inner Join (Select Contact_Unique_Ref  from Directory_Group_Numbers ") +
           groupPart +
           QStringLiteral(" group by Contact_Unique_Ref) DGNumbers on ContactSummaryTBL.Contact_Unique_Ref = "
                          "DGNumbers.Contact_Unique_Ref where ") +
           field + QStringLiteral(" is not null) as TheTbl");
}

// The caller holds FFieldsLock; the mutex is not recursive, so locking here would deadlock.
std::shared_ptr<TPredefinedField> TReusableData::Find(const QString& fieldName) const {
    for (const auto& field : FFields)
        if (field->FieldName == fieldName) return field;
    return nullptr;
}

// The request is set before the wake, so the woken thread sees it. Made before the connection is
// open, it stays pending until the first connected turn.
void TReusableData::RequestReload() {
    FReloadRequired = true;
    {
        std::lock_guard<std::mutex> guard(FWakeLock);
        FWoken = true;
    }
    FWake.notify_all();
}

// A field that stays keeps its values and its loaded state. A name listed twice is added once, as
// the second turn finds the first.
void TReusableData::UpdatePredefinedFields(const QStringList& fieldNames) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(FFieldsLock);
        const auto gone = std::remove_if(FFields.begin(), FFields.end(), [&](const auto& field) {
            return !fieldNames.contains(field->FieldName);
        });
        changed = gone != FFields.end();
        FFields.erase(gone, FFields.end());
        for (const QString& name : fieldNames) {
            if (Find(name)) continue;
            auto field = std::make_shared<TPredefinedField>(name);
            field->LoadStamp = FNextStamp++;
            FFields.push_back(std::move(field));
            changed = true;
        }
    }
    if (changed) RequestReload();
}

// The old values stay readable until the new ones replace them. The new stamp makes a pass already
// reading for the former groups discard its result.
void TReusableData::SetDirectoryGroups(const QStringList& groupRefs) {
    {
        std::lock_guard<std::mutex> guard(FFieldsLock);
        FGroups = groupRefs;
        for (const auto& field : FFields) {
            field->Loaded = false;
            field->LoadStamp = FNextStamp++;
        }
    }
    RequestReload();
}

// The value goes into Added as well, because a load replaces Values whole and would lose it. It is
// kept as typed; trimming serves only the blank test.
void TReusableData::AddValue(const QString& fieldName, const QString& value) {
    if (value.trimmed().isEmpty()) return;
    std::lock_guard<std::mutex> guard(FFieldsLock);
    if (const auto field = Find(fieldName)) {
        field->Added.insert(value);
        field->Insert(value);
    }
}

QString TReusableData::GetValues(const QString& fieldName) const {
    std::lock_guard<std::mutex> guard(FFieldsLock);
    const auto field = Find(fieldName);
    return field ? field->Values.join(QStringLiteral("\r\n")) : QString();
}

bool TReusableData::HasField(const QString& fieldName) const {
    std::lock_guard<std::mutex> guard(FFieldsLock);
    return Find(fieldName) != nullptr;
}

bool TReusableData::FieldFailed(const QString& fieldName) const {
    std::lock_guard<std::mutex> guard(FFieldsLock);
    const auto field = Find(fieldName);
    return field && field->Failed;
}

void TReusableData::ClearFields() {
    std::lock_guard<std::mutex> guard(FFieldsLock);
    FFields.clear();
}

void TReusableData::Uninitialise() {
    GP_CatchLogContinue("TReusableData.Uninitialise", [&] {
        FReloadRequired = false;
        ClearFields();
        // Only a request: a Qt SQL connection may be used only on the thread that opened it, so
        // that thread closes it in run.
        FDropConnection = true;
        FInitialised = false;
    });
}

bool TReusableData::Initialise() {
    GP_CatchLogContinue("TReusableData.Initialise", [&] {
        if (FInitialised) return;
        FConnection = FHost.OpenConnection();
        FInitialised = FConnection != nullptr;
    });
    return FInitialised;
}

// A wake that came before the wait ends it at once, and each wake is used up by one wait.
void TReusableData::WaitMs(int32_t ms) {
    std::unique_lock<std::mutex> guard(FWakeLock);
    FWake.wait_for(guard, std::chrono::milliseconds(ms), [&] { return FWoken || isInterruptionRequested(); });
    FWoken = false;
}

void TReusableData::run() {
    while (!isInterruptionRequested()) {
        GP_CatchLogContinue("TReusableData.Execute", [&] {
            if (FDropConnection.exchange(false)) FConnection.reset();
            if (FInitialised) {
                // Taken before the pass: a request made during it brings another pass.
                if (FReloadRequired.exchange(false)) LoadPass();
                // Logging in or out does not wake the thread, so this short wait also sets how
                // soon it notices.
                WaitMs(100);
            } else if (FHost.IsLoggedIn()) {
                if (!Initialise()) WaitMs(FRetryMs);
            } else {
                WaitMs(100);
            }
        });
    }
    FConnection.reset();
    std::lock_guard<std::mutex> guard(FWakeLock);
}

// No lock is held during a query, so GetValues never waits on the database. The shared pointers
// keep a field alive if it is removed meanwhile.
void TReusableData::LoadPass() {
    struct TDue {
        std::shared_ptr<TPredefinedField> Field;
        uint64_t Stamp;
    };
    std::vector<TDue> due;
    QStringList groups;
    {
        std::lock_guard<std::mutex> guard(FFieldsLock);
        groups = FGroups;
        for (const auto& field : FFields)
            if (!field->Loaded && !field->Failed) due.push_back({field, field->LoadStamp});
    }
    for (const TDue& item : due) {
        if (isInterruptionRequested()) break;
        QStringList values;
        const bool read = ReadValues(item.Field->FieldName, groups, values);
        // Swapped in whole, unless the field went or must be read again meanwhile.
        std::lock_guard<std::mutex> guard(FFieldsLock);
        // The pointer test catches a field removed and added again under its name, the stamp test
        // one that fell due again: read under stamp 3 but now at 5, it is left for the next pass.
        if (Find(item.Field->FieldName) != item.Field || item.Field->LoadStamp != item.Stamp) continue;
        item.Field->Loaded = true;
        if (!read) {
            item.Field->Failed = true;
            continue;
        }
        // Merged before sorting, since Insert needs the order of QString's own comparison. Saved
        // values come on top of the limit: 100 read and 3 new ones give 103.
        for (const QString& added : item.Field->Added)
            values << added;
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        item.Field->Values = std::move(values);
    }
    ++FPasses;
}

bool TReusableData::ReadValues(const QString& fieldName, const QStringList& groups, QStringList& values) {
    // Only a column the database showed is ever named in a statement.
    if (fieldName.isEmpty() || !FHost.IsSummaryColumn(fieldName)) {
        GP_LogException(QStringLiteral("\"TPredefinedField.LoadValues\",\"Not a contact column: ") +
                        fieldName + QLatin1Char('"'));
        return false;
    }
    if (!FConnection || !FConnection->IsOpen()) return false;
    QSqlQuery query(FConnection->Database());
    query.setForwardOnly(true);
    bool ran = query.prepare(FHost.StatementText(ValuesStatement(fieldName, int32_t(groups.size()))));
    if (ran) {
        // Parameters count from 1 as in ValuesStatement: groups.at(0) goes to :G1.
        for (int32_t i = 0; i < groups.size(); ++i)
            query.bindValue(QStringLiteral(":G%1").arg(i + 1), groups.at(i));
        ran = query.exec();
    }
    if (!ran) {
        GP_LogException(QStringLiteral("\"TPredefinedField.LoadValues\",\"") + query.lastError().text() +
                        QLatin1Char('"'));
        return false;
    }
    // The limit holds whatever text StatementText returned. Blank rows are dropped after the
    // statement's own TOP 100, so one blank among 100 rows leaves 99 values.
    while (query.next() && values.size() < kMaxValues) {
        const QString value = query.value(0).toString();
        if (!value.trimmed().isEmpty()) values << value;
    }
    return true;
}
