#pragma once
// A directory database on SQLite for the tests: the directory's tables with a handful of contacts.

#include "SqliteDialect.h"
#include "directory/db/DBSearchStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace dbtest {

struct ResultRow {
    QString ContactRef;
    int Score = -1; // the match score when the statement selects one
    bool operator==(const ResultRow&) const = default;
};

inline void PrintTo(const ResultRow& row, std::ostream* os) {
    *os << row.ContactRef.toStdString() << "/" << row.Score;
}

class SqliteDirectory {
public:
    // Creates the tables and the contacts in a database file at path.
    explicit SqliteDirectory(const QString& path);
    ~SqliteDirectory();
    SqliteDirectory(const SqliteDirectory&) = delete;
    SqliteDirectory& operator=(const SqliteDirectory&) = delete;

    QSqlDatabase Database() const;
    // Runs the statement with its parameters; the rows' contact references (and scores) in order.
    std::vector<ResultRow> Run(const TSQLClause& clause, QString* error = nullptr) const;

private:
    QString FName;
};

} // namespace dbtest
