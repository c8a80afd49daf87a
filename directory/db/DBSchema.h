#pragma once
// What the directory database shows of itself after a connect: which columns of the contact summary
// carry an index (the number columns among them search numbers by index) and which columns it has at
// all. Only names found here ever reach a statement as identifiers. Also the readers of row values.

#include "directory/db/DBConnection.h"
#include "directory/db/DBSearchStatement.h"

#include <QStringList>
#include <QVariant>

class TDisplayColumnList;

struct TDBDiscovery {
    TDBSchema Schema;
    QStringList IndexedFields;      // other indexed columns, by field name
    QStringList IndexedNumberTypes; // the number types of the indexed number columns ("MOBLE", ...)
};

// From the index keys (each "column[, column...]": the first one counts) and the summary's column names.
TDBDiscovery GP_DiscoverDBSchema(const QStringList& indexKeys, const QStringList& columnNames);
// Runs the catalogue queries on the connection; false with the error when one fails.
bool GP_ReadDBSchema(QSqlDatabase& db, TDBDiscovery& discovery, TDBError& error);
// Marks what was found: the indexed flag of the field columns (those always indexed stay so) and of the
// number columns, and the summary-table flag of the field columns.
void GP_MarkDiscoveredColumns(const TDBDiscovery& discovery, TDisplayColumnList& fields,
                              TDisplayColumnList& numbers);

// A row value as text, trimmed; null reads empty. A braced 38-character reference read from a reference
// column loses its braces; the same text in any other column stays as it is.
QString GP_DBFieldString(const QVariant& value, const QString& columnName);
// A row value as an integer; null or not a number reads -1.
int32_t GP_DBFieldInteger(const QVariant& value);

// The double-metaphone keys of a word as the database's extended procedure computes them, read on the
// connection of the calling thread.
class TDBPhoneticKeys : public IPhoneticKeySource {
public:
    explicit TDBPhoneticKeys(QSqlDatabase db) : FDb(std::move(db)) {}
    // -1 for each key on a failure (logged) or a null key.
    void FindKeys(const QString& word, int32_t& primary, int32_t& alternate) override;
    // The batch that computes the keys of :Search.
    static const char* const Batch;

protected:
    // The text run; tests put their own dialect here.
    virtual QString BatchText() const { return QString::fromLatin1(Batch); }

private:
    QSqlDatabase FDb;
};
