#pragma once
// The speed dial list as an item model: one row per speed dial of the index shown (by name, company or
// number, ascending or descending), four columns: private or public, name, company, number. The rows
// hold the entries' texts and references as they were when the list was last filled, never the entries,
// which the session frees when the server deletes them; an entry is looked up again by its reference only
// when the operator acts on its row.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

class TSpeedDialSortList;

// The sortable columns' types: name, company, number; the first column (6) sorts nothing.
enum TSpeedDialColumnType : int32_t { sdtCompany = 3, sdtNumber = 5, sdtImage = 6, sdtName = 27 };

struct TSpeedDialRow {
    QString Reference;
    bool Private = false;
    QString Name, Company, Number;
};

class TSpeedDialListModel final : public QAbstractTableModel {
public:
    // Column of each kind.
    enum TColumn : int32_t { scImage, scName, scCompany, scNumber, scCount };
    // The role that gives a row's reference.
    static constexpr int ReferenceRole = Qt::UserRole + 1;

    explicit TSpeedDialListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The store shown (nullptr: none) and filled at once.
    void SetList(const TSpeedDialSortList* list);
    // The column type of a column (scImage 6, scName 27, scCompany 3, scNumber 5).
    static int32_t ColumnType(int32_t column);
    // Shows the index of the column type (27, 3 or 5; another type is ignored) in that direction.
    void SetSort(int32_t columnType, bool ascending);
    int32_t SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FAscending; }
    // Fills the rows again from the index shown.
    void Populate();

    const TSpeedDialRow* RowAt(int32_t row) const;
    // The row of the reference; -1 when not shown.
    int32_t RowOf(const QString& reference) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TSpeedDialSortList* FList = nullptr;
    int32_t FSortColumn = sdtNumber;
    bool FAscending = true;
    std::vector<TSpeedDialRow> FRows;
};
