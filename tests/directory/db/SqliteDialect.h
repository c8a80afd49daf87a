#pragma once
// The product's SQL Server text in SQLite's dialect, for the tests and the benchmark that run the
// product's statements on SQLite.

#include <QRegularExpression>
#include <QString>

namespace dbtest {

// "top N" becomes a trailing LIMIT N.
inline QString ToSqliteDialect(const QString& statement) {
    static const QRegularExpression top(QStringLiteral("\\btop (\\d+) "),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = top.match(statement);
    if (!match.hasMatch()) return statement;
    QString text = statement;
    text.remove(match.capturedStart(), match.capturedLength());
    return text + QStringLiteral("\nLIMIT ") + match.captured(1);
}

} // namespace dbtest
