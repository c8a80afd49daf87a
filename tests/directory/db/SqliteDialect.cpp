/*
 * Lets statements written for SQL Server run on SQLite through a Qt driver of its own. The driver
 * opens a private QSQLITE connection and hands out results that translate the text, pass it to an
 * inner query and copy that query's state back to Qt. A state shared by the whole process, guarded
 * by one mutex, supplies the phonetic keys and the failures a test asks for. Such a failure is
 * used up by the first open or matching query that meets it.
 */
#include "SqliteDialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace dbtest {

namespace {

// The first key of each index of the summary table other than its primary key, as SQL Server's catalogue
// query gives them.
const char* const kSqliteIndexQuery =
    "select il.name as IndexName, ii.name as Index_Keys "
    "from pragma_index_list('Contact_Summary_Details') il, pragma_index_info(il.name) ii "
    "where ii.seqno = 0 and il.origin = 'c' and upper(il.name) <> 'PK_CONTACT_SD'";
const char* const kSqliteColumnQuery =
    "select name as Column_Name from pragma_table_info('Contact_Summary_Details')";
// The inner select names the parameter once, so a single bound value feeds both functions.
const char* const kSqliteMetaphoneQuery = "select tesmara_dm_primary(w) as PrimaryKey, "
                                          "tesmara_dm_alternate(w) as AlternateKey from (select ? as w)";

// Shared by all connections and threads of the process, so each access takes Lock. What one test
// sets stays for the next until it is cleared or replaced.
struct FaultState {
    std::mutex Lock;
    std::map<QString, std::pair<int32_t, int32_t>> Keys;
    std::optional<QString> FailQuery;
    int32_t FailCode = 0;
    bool FailOpen = false;
    int32_t Failures = 0;
};

FaultState& State() {
    static FaultState state;
    return state;
}

// The code of the injected failure for the query, or 0 for none.
int32_t TakeQueryFault(const QString& text) {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    if (!state.FailQuery || !text.contains(*state.FailQuery, Qt::CaseInsensitive)) return 0;
    // Cleared on the first match, so running the same statement again succeeds.
    state.FailQuery.reset();
    ++state.Failures;
    return state.FailCode;
}

bool TakeOpenFault() {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    // Reads and clears the flag in one step under the lock. A refused open does not raise
    // Failures, which counts queries only.
    return std::exchange(state.FailOpen, false);
}

// Serves both SQL functions. A null argument or a word missing from the table gives SQL NULL, not
// -1, and the lookup is exact, so "smyth" does not find "Smyth".
void PhoneticKey(sqlite3_context* context, int argc, sqlite3_value** argv, bool primary) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString word = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                           sqlite3_value_bytes(argv[0]));
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    const auto it = state.Keys.find(word);
    if (it == state.Keys.end()) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, primary ? it->second.first : it->second.second);
}

void PrimaryKeyFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    PhoneticKey(context, argc, argv, true);
}

void AlternateKeyFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    PhoneticKey(context, argc, argv, false);
}

// One statement on the wrapped SQLite connection.
class DialectResult : public QSqlResult {
public:
    DialectResult(const QSqlDriver* driver, const QSqlDatabase& inner) : QSqlResult(driver), FQuery(inner) {}

protected:
    // Asks for no injected failure: a prepared statement meets it in exec, so prepare still
    // succeeds.
    bool prepare(const QString& query) override {
        FText = ToSqliteDialect(query);
        // Has to be set before the inner query is prepared or run, since it decides how the
        // results are held.
        FQuery.setForwardOnly(isForwardOnly());
        if (FQuery.prepare(FText)) return true;
        setLastError(FQuery.lastError());
        return false;
    }

    bool exec() override {
        if (Fails()) return false;
        // Values go over by position, so their order must be that of the question marks in the
        // translated text.
        const QVariantList values = boundValues();
        for (int i = 0; i < values.size(); ++i)
            FQuery.bindValue(i, values[i]);
        return Finish(FQuery.exec());
    }

    // The path for text run without preparing; translation, failure check and execution all happen
    // here.
    bool reset(const QString& query) override {
        FText = ToSqliteDialect(query);
        if (Fails()) return false;
        FQuery.setForwardOnly(isForwardOnly());
        return Finish(FQuery.exec(FText));
    }

    QVariant data(int i) override { return FQuery.value(i); }
    bool isNull(int i) override { return FQuery.isNull(i); }
    // A step to the next row uses next, which a forward-only query allows. Before the first row
    // at() is -1, so fetch(0) is such a step too.
    bool fetch(int i) override { return Moved(i == at() + 1 ? FQuery.next() : FQuery.seek(i)); }
    bool fetchNext() override { return Moved(FQuery.next()); }
    bool fetchFirst() override { return Moved(FQuery.first()); }
    bool fetchLast() override { return Moved(FQuery.last()); }
    int size() override { return FQuery.size(); }
    int numRowsAffected() override { return FQuery.numRowsAffected(); }
    QSqlRecord record() const override { return FQuery.record(); }
    void detachFromResultSet() override { FQuery.finish(); }

private:
    bool Fails() {
        // The search runs on the translated text: a metaphone query is found by
        // tesmara_dm_primary, no longer by xp_metaphone.
        const int32_t code = TakeQueryFault(FText);
        if (code == 0) return false;
        setLastError(QSqlError(QStringLiteral("Injected failure"), QStringLiteral("Injected failure"),
                               QSqlError::StatementError, QString::number(code)));
        setActive(false);
        return true;
    }

    // Copies the outcome of the inner query into this result, since Qt asks the outer one whether
    // it is active and is a select. Resetting the position makes a statement that runs again start
    // before its first row.
    bool Finish(bool ran) {
        if (!ran) {
            setLastError(FQuery.lastError());
            setActive(false);
            return false;
        }
        setSelect(FQuery.isSelect());
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        return true;
    }

    // Takes over the inner position only after a successful move; a failed one leaves at() as it
    // was.
    bool Moved(bool moved) {
        if (moved) setAt(FQuery.at());
        return moved;
    }

    QSqlQuery FQuery;
    QString FText;
};

// The wrapping driver: an SQLite connection of its own, registered under a name of its own.
class DialectDriver : public QSqlDriver {
public:
    DialectDriver() : QSqlDriver(nullptr) {}
    ~DialectDriver() override { close(); }

    bool hasFeature(DriverFeature feature) const override {
        // As the ODBC driver: prepared statements with positional parameters only.
        switch (feature) {
        case PreparedQueries:
        case PositionalPlaceholders:
        case Unicode:
            return true;
        default:
            return false;
        }
    }

    bool open(const QString& db, const QString&, const QString&, const QString&, int,
              const QString&) override {
        // Drops the connection of an earlier open, whose name would otherwise be overwritten and
        // stay registered.
        close();
        if (TakeOpenFault()) {
            setLastError(QSqlError(QStringLiteral("Connection refused"), QStringLiteral("Unable to connect"),
                                   QSqlError::ConnectionError, QStringLiteral("20009")));
            setOpenError(true);
            return false;
        }
        // The counter gives each open its own name, SqliteDialect#1, then #2. Qt replaces a
        // connection when its name is added again, so a shared name would cut off another driver.
        static std::atomic<uint32_t> next{0};
        FName = QStringLiteral("SqliteDialect#") + QString::number(++next);
        FInner = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FInner.setDatabaseName(db);
        if (!FInner.open()) {
            setLastError(FInner.lastError());
            // The name stays set after a failure, so the next close, or the destructor, still
            // removes the registered connection.
            setOpenError(true);
            return false;
        }
        const QVariant handle = FInner.driver()->handle();
        // The type name is checked before the cast, because the handle is an untyped variant. If
        // it does not match, the connection opens without the phonetic functions.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.data());
            // SQLite keeps such functions per connection, so they are registered on every open.
            sqlite3_create_function_v2(sqlite, "tesmara_dm_primary", 1, SQLITE_UTF8, nullptr,
                                       &PrimaryKeyFunction, nullptr, nullptr, nullptr);
            sqlite3_create_function_v2(sqlite, "tesmara_dm_alternate", 1, SQLITE_UTF8, nullptr,
                                       &AlternateKeyFunction, nullptr, nullptr, nullptr);
        }
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override {
        // An empty name means nothing is registered, so closing twice does no harm.
        if (FName.isEmpty()) return;
        FInner.close();
        // The member must let go of the connection before removeDatabase, or Qt warns that it is
        // still in use.
        FInner = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        FName.clear();
        setOpen(false);
    }

    // Ownership of the new result passes to the caller, as Qt expects of a driver.
    QSqlResult* createResult() const override { return new DialectResult(this, FInner); }

private:
    QString FName;
    QSqlDatabase FInner;
};

} // namespace

// Catalogue and metaphone queries are recognised by a name in them and replaced whole; in others a
// row limit moves to the end. "SELECT TOP 100 Afield from t" becomes "SELECT Afield from t", then
// "LIMIT 100" on a line of its own. Text without such a limit comes back unchanged.
QString ToSqliteDialect(const QString& statement) {
    if (statement.contains(QLatin1String("SYSINDEXES"), Qt::CaseInsensitive))
        return QString::fromLatin1(kSqliteIndexQuery);
    if (statement.contains(QLatin1String("INFORMATION_SCHEMA.COLUMNS"), Qt::CaseInsensitive))
        return QString::fromLatin1(kSqliteColumnQuery);
    if (statement.contains(QLatin1String("xp_metaphone"), Qt::CaseInsensitive))
        return QString::fromLatin1(kSqliteMetaphoneQuery);
    static const QRegularExpression top(QStringLiteral("\\btop (\\d+) "),
                                        QRegularExpression::CaseInsensitiveOption);
    // Finds the first TOP only; a second one, in a subquery for instance, would stay in the text.
    // The word boundary keeps a word that merely ends in "top" from matching.
    const QRegularExpressionMatch match = top.match(statement);
    if (!match.hasMatch()) return statement;
    QString text = statement;
    text.remove(match.capturedStart(), match.capturedLength());
    return text + QStringLiteral("\nLIMIT ") + match.captured(1);
}

QString SqliteDialectDriver() {
    // The static initialiser registers the driver once, on the first call, even when several
    // threads ask. Qt takes ownership of the creator.
    static const QString name = [] {
        const QString driver = QStringLiteral("TESMARA_SQLITE_DIALECT");
        QSqlDatabase::registerSqlDriver(driver, new QSqlDriverCreator<DialectDriver>);
        return driver;
    }();
    return name;
}

// Replaces the whole table and does not add to it, so pass every word a test needs in one call.
void SetPhoneticKeys(std::map<QString, std::pair<int32_t, int32_t>> keys) {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    state.Keys = std::move(keys);
}

// Holds one pending failure; a second call before it is met replaces the first. The code must not
// be 0, which TakeQueryFault uses to say that there is no failure.
void FailNextQuery(const QString& containing, int32_t code) {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    state.FailQuery = containing;
    state.FailCode = code;
}

void FailNextOpen() {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    state.FailOpen = true;
}

// Leaves the phonetic keys in place; pass an empty map to SetPhoneticKeys to remove those.
void ClearFaults() {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    state.FailQuery.reset();
    state.FailOpen = false;
    state.Failures = 0;
}

// Counts failed queries since the last ClearFaults, so a test can tell that its failure was really
// met.
int32_t InjectedFailures() {
    FaultState& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    return state.Failures;
}

} // namespace dbtest
