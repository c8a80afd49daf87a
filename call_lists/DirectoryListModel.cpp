/*
 * Answers a Qt view's questions about rows and columns from a result list it points to but does
 * not own, so the list must stay alive until ShowList replaces it. A view row goes through
 * ListIndex, which mirrors it when the shown and fetched directions differ, then ContactAt takes
 * the contact at that place, and the static text, picture and colour functions read it through
 * TContactRowDisplay. data() uses the same static functions as a view that paints whole rows, so
 * both get the same answers. ShowList and SetColumns swap their part inside a model reset.
 */
#include "call_lists/DirectoryListModel.h"

#include "core/CustomSearchList.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

TDirectoryListModel::TDirectoryListModel(QObject* parent) : QAbstractTableModel(parent) {}

QModelIndex TDirectoryListModel::index(int row, int column, const QModelIndex& parent) const {
    // The bound is FRowCount, not rowCount(), so indexes can still be made while FCountingNone has
    // the model report no rows.
    if (parent.isValid() || row < 0 || row >= FRowCount || column < 0 ||
        column >= static_cast<int>(FColumns.size()))
        return QModelIndex();
    return createIndex(row, column);
}

int TDirectoryListModel::rowCount(const QModelIndex& parent) const {
    // FRowCount keeps its value while FCountingNone is set, so once the flag is cleared the row
    // header can count the same rows again without a new ShowList.
    return parent.isValid() || FCountingNone ? 0 : FRowCount;
}

int TDirectoryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

void TDirectoryListModel::SetColumns(std::vector<TListColumn> columns) {
    beginResetModel();
    FColumns = std::move(columns);
    // Raised before endResetModel, because the view compares this counter in its modelReset
    // handler to decide whether the column header must be reset as well.
    ++FColumnSets;
    endResetModel();
}

void TDirectoryListModel::SetHeaderRules(bool database, bool grey) {
    if (database == FDatabaseHeaders && grey == FGreyHeaders) return;
    FDatabaseHeaders = database;
    FGreyHeaders = grey;
    // With no columns the last section would be -1, so nothing is announced.
    if (!FColumns.empty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(FColumns.size()) - 1);
}

bool TDirectoryListModel::ColumnClickAllowed(int32_t column) const {
    if (column < 0 || column >= static_cast<int32_t>(FColumns.size())) return false;
    return GP_ColumnClickAllowed(FColumns[static_cast<size_t>(column)].Line1, FDatabaseHeaders);
}

void TDirectoryListModel::ShowList(const TCustomSearchList* list, int32_t rowCount, bool fetchedDescending) {
    beginResetModel();
    FList = list;
    // Without a list the count is forced to 0, whatever the caller passed.
    FRowCount = list ? rowCount : 0;
    FFetchedDescending = fetchedDescending;
    endResetModel();
}

void TDirectoryListModel::SetShownDescending(bool descending) {
    if (descending == FShownDescending) return;
    emit layoutAboutToBeChanged();
    // No row data moves: ListIndex reads this flag on each call, so flipping it reverses the rows.
    FShownDescending = descending;
    emit layoutChanged();
}

int32_t TDirectoryListModel::ListIndex(int32_t row) const {
    if (row < 0 || row >= FRowCount) return -1;
    // With 5 rows, row 0 is place 4 when the directions differ. When both are descending they
    // agree, and row 0 stays place 0.
    return FShownDescending != FFetchedDescending ? FRowCount - 1 - row : row;
}

int32_t TDirectoryListModel::RowOfListIndex(int32_t listIndex) const {
    // The mapping is its own inverse.
    return ListIndex(listIndex);
}

TCustomContactRepository* TDirectoryListModel::ContactAt(int32_t row) const {
    const int32_t index = ListIndex(row);
    // The list may have become shorter since ShowList. With 10 rows shown in fetched order and 7
    // objects left, rows 7 to 9 have no contact, so callers must check for nullptr.
    if (index < 0 || !FList || index >= FList->GetCount()) return nullptr;
    return static_cast<TCustomContactRepository*>(FList->GetObject(index));
}

TPhoneDisplayObject* TDirectoryListModel::NumberAt(int32_t row) const {
    TCustomContactRepository* contact = ContactAt(row);
    return contact ? contact->Phones().GetPreferredNumber() : nullptr;
}

int32_t TDirectoryListModel::RowOfContact(const QString& contactRef) const {
    for (int32_t row = 0; row < FRowCount; ++row)
        if (const TCustomContactRepository* contact = ContactAt(row))
            if (contact->ContactRef == contactRef) return row;
    return -1;
}

int32_t TDirectoryListModel::NearestRowOfContact(const QString& contactRef, int32_t near) const {
    // std::clamp needs a low bound that is not above the high one; with no rows the high bound
    // would be -1.
    if (FRowCount == 0) return -1;
    near = std::clamp(near, 0, FRowCount - 1);
    const auto holds = [&](int32_t row) {
        const TCustomContactRepository* contact = ContactAt(row);
        return contact && contact->ContactRef == contactRef;
    };
    // Each step tries the row below before the row above, so the lower one wins a tie. From row 3
    // of 6 the order is 3, 4, 2, 5, 1, 0. The loop ends once both sides are out of range.
    for (int32_t step = 0; near - step >= 0 || near + step < FRowCount; ++step) {
        if (near + step < FRowCount && holds(near + step)) return near + step;
        if (step > 0 && near - step >= 0 && holds(near - step)) return near - step;
    }
    return -1;
}

void TDirectoryListModel::RepaintRows(int32_t first, int32_t last) {
    if (FRowCount == 0 || FColumns.empty()) return;
    if (first < 0) first = 0;
    if (last < 0 || last >= FRowCount) last = FRowCount - 1;
    // A first row past the end stops here: with 10 rows, 12 to 12 is clipped to 12 to 9.
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, static_cast<int>(FColumns.size()) - 1));
}

QString TDirectoryListModel::CellText(const TCustomContactRepository& contact, const TDisplayColumn* column) {
    if (!column) return QString();
    const TContactRowDisplay display(contact);
    if (GP_IsImageColumn(column)) return display.GetIconColumnText(column->Caption);
    return display.GetColumnText(column->Caption);
}

QString TDirectoryListModel::Line1Text(const TCustomContactRepository& contact, const TListColumn& column) {
    return GP_IsImageColumn(column.Line1) ? QString() : CellText(contact, column.Line1);
}

QString TDirectoryListModel::Line2Text(const TCustomContactRepository& contact, const TListColumn& column) {
    if (!column.Line2 || GP_IsImageColumn(column.Line2)) return QString();
    // Each CR LF pair becomes one space, so that a text with several lines runs on in the single
    // second line.
    return CellText(contact, column.Line2).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

int32_t TDirectoryListModel::ImageIndex(const TCustomContactRepository& contact,
                                        const TDisplayColumn* column) {
    return column && GP_IsImageColumn(column)
               ? TContactRowDisplay(contact).GetIconColumnImageIndex(column->Caption)
               : -1;
}

QColor TDirectoryListModel::InformationColour(const TCustomContactRepository& contact) {
    const int32_t colour = TContactRowDisplay(contact).GetInformationColour();
    if (colour == kNoInformationColour) return {};
    // Red is in the lowest byte and blue in the third: 0x0000FF is pure red.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QString TDirectoryListModel::AccessibleRowText(const TCustomContactRepository& contact,
                                               const std::vector<TListColumn>& columns) {
    const TContactRowDisplay display(contact);
    QString text;
    // Appends one group to the text, and nothing for a null column, so a list column without a
    // second line gives only its "1" group.
    const auto cell = [&](const TDisplayColumn* column, QChar line) {
        if (!column) return;
        if (GP_IsImageColumn(column)) {
            QString label = column->DisplayCaption;
            if (column->Caption == strICON_INFORMATION_TEXT)
                label = display.HasImportantNote() ? strGRAPHIC_DESC_IMPORTANT_NOTES : strGRAPHIC_DESC_NOTES;
            text += QLatin1Char('[') + line + QLatin1Char(',') + label + QLatin1Char(',') +
                    display.GetIconColumnText(column->Caption) + QLatin1Char(']');
        } else {
            text += QLatin1Char('{') + line + QLatin1Char(',') + column->DisplayCaption + QLatin1Char(',') +
                    CellText(contact, column) + QLatin1Char('}');
        }
    };
    for (const TListColumn& column : columns) {
        cell(column.Line1, QLatin1Char('1'));
        cell(column.Line2, QLatin1Char('2'));
    }
    return text;
}

QVariant TDirectoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(FColumns.size())) return {};
    // Declared outside the lambda, whose return leaves only the lambda: a row without a contact
    // ends as an empty variant.
    QVariant result;
    GP_CatchLogContinue("GP_ListViewGetData", [&] {
        const TCustomContactRepository* contact = ContactAt(index.row());
        if (!contact) return;
        const TListColumn& column = FColumns[static_cast<size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            if (!GP_IsImageColumn(column.Line1)) result = Line1Text(*contact, column);
            break;
        case Qt::ToolTipRole:
            if (GP_IsImageColumn(column.Line1)) result = CellText(*contact, column.Line1);
            break;
        case dlrLine2:
            if (column.Line2 && !GP_IsImageColumn(column.Line2)) result = Line2Text(*contact, column);
            break;
        case dlrImageIndex:
            // A text column answers -1 here, but a row without a contact leaves the variant empty,
            // which toInt() reads as 0.
            result = ImageIndex(*contact, column.Line1);
            break;
        case dlrLine2ImageIndex:
            result = ImageIndex(*contact, column.Line2);
            break;
        case Qt::AccessibleTextRole:
            // The whole row is given once, at column 0; the other columns answer nothing, so it is
            // not repeated for each cell.
            if (index.column() == 0)
                result = AccessibilityRole && AccessibilityRole() ? AccessibleRowText(*contact, FColumns)
                                                                  : QString();
            break;
        case dlrContactRef:
            result = contact->ContactRef;
            break;
        case dlrNumber:
        case dlrNumberRef:
            if (const TPhoneDisplayObject* number = contact->Phones().GetPreferredNumber())
                result = role == dlrNumber ? number->Number() : number->NumberRef();
            break;
        case dlrInformationColour:
            // An invalid colour is left out because a variant holding one would itself be valid,
            // and the view's column tracking tests the variant's isValid() to find rows with a
            // notes colour.
            if (const QColor colour = InformationColour(*contact); colour.isValid()) result = colour;
            break;
        default:
            break;
        }
    });
    return result;
}

QVariant TDirectoryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(FColumns.size()))
        return {};
    // The header speaks for the first line only; a second line's column has no caption, tip or
    // grey of its own here.
    const TDisplayColumn* column = FColumns[static_cast<size_t>(section)].Line1;
    if (!column) return {};
    // Image columns have no caption; their name is the header's tool tip.
    if (role == Qt::DisplayRole) return GP_IsImageColumn(column) ? QString() : column->DisplayCaption;
    if (role == Qt::ToolTipRole) return column->DisplayCaption;
    // The grey of a column the database cannot search (the header's own colour otherwise).
    if (role == Qt::ForegroundRole && GP_ColumnHeaderGreyed(column, FGreyHeaders, FDatabaseHeaders))
        return QBrush(QColor(0x80, 0x80, 0x80));
    return {};
}

Qt::ItemFlags TDirectoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows can be dragged out, but have neither an edit nor a drop flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}
