/*
 * Turns one index of the speed dial store into table rows for a view. SetList and SetSort record
 * what to show and then call Populate, which empties FRows and copies the chosen index into it
 * inside a model reset. The lookups and the Qt overrides read FRows alone, so a change in the
 * store shows only after another Populate.
 */
#include "call_lists/SpeedDialListModel.h"

#include "call_lists/AppGraphics.h"
#include "core/StringConstants.h"
#include "session/download/SpeedDialSortList.h"

namespace {

// Pictures of the main image list: the private one is the small partner (169) of the large picture 170.
constexpr int32_t kPrivateSpeedDialImage = 169;
constexpr int32_t kPublicSpeedDialImage = 181;

} // namespace

void TSpeedDialListModel::SetList(const TSpeedDialSortList* list) {
    FList = list;
    Populate();
}

int32_t TSpeedDialListModel::ColumnType(int32_t column) {
    switch (column) {
    case scName:
        return sdtName;
    case scCompany:
        return sdtCompany;
    case scNumber:
        return sdtNumber;
    default:
        return sdtImage;
    }
}

// An unsortable type, such as the sdtImage that ColumnType gives for the picture column, returns
// before anything changes, so the shown order stays. Populate relies on this check: it takes a
// type other than name and company to be the number.
void TSpeedDialListModel::SetSort(int32_t columnType, bool ascending) {
    if (columnType != sdtName && columnType != sdtCompany && columnType != sdtNumber) return;
    FSortColumn = columnType;
    FAscending = ascending;
    Populate();
}

void TSpeedDialListModel::Populate() {
    // The reset brackets the whole refill, so attached views drop their indexes and read the new
    // row count afterwards. Pointers got from RowAt do not survive it, because FRows is cleared.
    beginResetModel();
    FRows.clear();
    const TSearchList<TSpeedDial>* index = nullptr;
    if (FList)
        index = FSortColumn == sdtName      ? FList->LabelIndex.get()
                : FSortColumn == sdtCompany ? FList->SecondTextIndex.get()
                                            : FList->NumberIndex.get();
    const int count = index ? index->GetCount() : 0;
    FRows.reserve(size_t(count));
    // With 3 entries shown descending, row 0 reads item 2 and row 2 reads item 0.
    for (int row = 0; row < count; ++row) {
        // Descending shows the index from its end.
        const TSpeedDial* entry = index->GetItem(FAscending ? row : count - 1 - row);
        // A null entry leaves no blank row, so FRows can be shorter than count and a row number
        // need not match a position in the index.
        if (!entry) continue;
        // An entry with an owner counts as private.
        FRows.push_back(
            {entry->Reference, !entry->Owner.isEmpty(), entry->Name, entry->Company, entry->Number()});
    }
    endResetModel();
}

const TSpeedDialRow* TSpeedDialListModel::RowAt(int32_t row) const {
    return row >= 0 && size_t(row) < FRows.size() ? &FRows[size_t(row)] : nullptr;
}

int32_t TSpeedDialListModel::RowOf(const QString& reference) const {
    for (size_t row = 0; row < FRows.size(); ++row)
        if (FRows[row].Reference == reference) return int32_t(row);
    return -1;
}

int TSpeedDialListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TSpeedDialListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : scCount;
}

QVariant TSpeedDialListModel::data(const QModelIndex& index, int role) const {
    const TSpeedDialRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row) return {};
    // Answered before the column is looked at, so any cell of a row gives its reference.
    if (role == ReferenceRole) return row->Reference;
    if (index.column() == scImage) {
        // The first column draws the private or public picture; its caption is for screen readers.
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return row->Private ? strPRIVATE_TEXT : strPUBLIC_TEXT;
        if (role == Qt::DecorationRole && G_AppGraphics)
            return G_AppGraphics->ImageOf(ilMain,
                                          row->Private ? kPrivateSpeedDialImage : kPublicSpeedDialImage);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
    case scName:
        return row->Name;
    case scCompany:
        return row->Company;
    case scNumber:
        return row->Number;
    default:
        return {};
    }
}

QVariant TSpeedDialListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case scName:
        return strNAME_TEXT;
    case scCompany:
        return strCOMPANY_TEXT;
    case scNumber:
        return strNUMBER_TEXT;
    default:
        return QString();
    }
}
