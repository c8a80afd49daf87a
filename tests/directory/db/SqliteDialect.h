#pragma once
// The directory database of the tests runs on SQLite. The product speaks SQL Server only, so the tests
// translate: a Qt SQL driver of their own wraps SQLite, binds parameters the way the ODBC driver does
// (named parameters become positional ones, a name used twice takes its one value twice), and turns each
// SQL Server statement into SQLite's dialect before it runs. It also injects faults: the next query can be
// made to fail with the driver's lost-connection code.

#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace dbtest {

// SQL Server text in SQLite's dialect: "top N" becomes a trailing LIMIT N, the catalogue queries of index
// and column discovery read SQLite's pragmas, and the double-metaphone batch calls two functions that the
// driver registers on every connection.
QString ToSqliteDialect(const QString& statement);

// The name of the wrapping driver, registered on first use; give it where the product names "QODBC".
QString SqliteDialectDriver();

// The keys the phonetic functions give for a word; a word not listed has none (null).
void SetPhoneticKeys(std::map<QString, std::pair<int32_t, int32_t>> keys);

// The driver's code for a connection lost under a statement.
inline constexpr int32_t kLostConnection = 16389;
// The next query whose translated text contains the text (any query for an empty text) fails with the
// code (the lost-connection one unless told) instead of running. Cleared by the failure or ClearFaults.
void FailNextQuery(const QString& containing = QString(), int32_t code = kLostConnection);
// The next open fails as a refused connection.
void FailNextOpen();
void ClearFaults();
// How many queries failed by injection since the last ClearFaults.
int32_t InjectedFailures();

} // namespace dbtest
