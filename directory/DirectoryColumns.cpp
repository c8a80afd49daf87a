/*
 * Loads the column set of a directory-style list, lays it out as list columns and carries the
 * operator's changes back. GP_ReadXMLDisplayColumns fills both lines from the stored element or
 * from defaults, GP_SetupIntExtColumns turns them into list columns with widths, and
 * GP_ListviewColumnDragged and GP_WriteXMLColumns bring a changed layout back to the document. The
 * lists hold pointers to the catalogue's column objects, so a stored width belongs to the column
 * and not to the list showing it. Loading and layout keep one rule: the second line gets at most
 * half as many columns as the first has text columns, rounded down.
 */
#include "directory/DirectoryColumns.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/model/DisplayColumn.h"
#include "settings/DirectoryFieldsXML.h"

#include <algorithm>

namespace {

// A list column without a stored width gets this one.
constexpr int32_t kDefaultColumnWidth = 150;
// The column type of a column that is no searchable contact field.
constexpr uint8_t kNotSearchableColumnType = 6;
// The width of a window edge (the sunken border of a header), in pixels.
constexpr int32_t kSystemEdge = 2;

bool ColumnsContain(const TCustomDisplayColumnList& list, const TDisplayColumn* column) {
    return list.IndexOf(column) >= 0;
}

// Needed where a first line is copied whole, since no running count of its text columns comes with
// it.
int32_t CountTextColumns(const TCustomDisplayColumnList& list) {
    int32_t count = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (!GP_IsImageColumn(list.Columns(i))) ++count;
    return count;
}

} // namespace

bool GP_IsImageColumn(const TDisplayColumn* column) {
    return dynamic_cast<const TBmpDisplayColumn*>(column) != nullptr;
}

// Zero means "no width stored" here. A cross-tab list whose own width is 0 while the directory
// width is 200 gets 200; a kind without a field gets 0, which GP_SetupIntExtColumns replaces by
// the default width.
int32_t GP_StoredColumnWidth(const TDisplayColumn& column, TDirType kind) {
    switch (kind) {
    case dtDirectory:
        return column.DirectoryWidth;
    case dtAlternate:
    case dtPresence:
        return column.AlternateWidth;
    case dtCrossTab:
        return column.CrossTabWidth != 0 ? column.CrossTabWidth : column.DirectoryWidth;
    default:
        return 0;
    }
}

// Alternate and presence lists write the same field, so a width set in one also shows in the
// other. A cross-tab width goes to its own field and leaves the directory width, its fallback, as
// it was.
void GP_StoreColumnWidth(TDisplayColumn& column, TDirType kind, int32_t width) {
    switch (kind) {
    case dtDirectory:
        column.DirectoryWidth = width;
        break;
    case dtAlternate:
    case dtPresence:
        column.AlternateWidth = width;
        break;
    case dtCrossTab:
        column.CrossTabWidth = width;
        break;
    default:
        break;
    }
}

QStringList GP_DefaultDirectoryColumnNames(bool twoLine) {
    // The two-line set leaves out the information and calendar icons, because GP_DefaultLine2Names
    // offers them for the second line.
    if (twoLine)
        return {strICON_DEFAULT_PRESENCE_TEXT,
                strICON_PHONE_STATUS_TEXT,
                strICON_WHISPER_PAGE_TEXT,
                strICON_ALTERNATES_TEXT,
                strNUMBER_TEXT,
                strLAST_NAME_TEXT,
                strFIRST_NAME_TEXT,
                strDEPARTMENT_TEXT,
                strJOB_TITLE_TEXT,
                strEMAIL_TEXT};
    return {strICON_DEFAULT_PRESENCE_TEXT,
            strICON_PHONE_STATUS_TEXT,
            strICON_CALENDAR_TEXT,
            strICON_WHISPER_PAGE_TEXT,
            strICON_INFORMATION_TEXT,
            strICON_ALTERNATES_TEXT,
            strNUMBER_TEXT,
            strLAST_NAME_TEXT,
            strFIRST_NAME_TEXT,
            strDEPARTMENT_TEXT,
            strJOB_TITLE_TEXT};
}

QStringList GP_DefaultOtherListColumnNames() {
    return {strICON_DEFAULT_PRESENCE_TEXT,
            strICON_PHONE_STATUS_TEXT,
            strICON_CALENDAR_TEXT,
            strICON_WHISPER_PAGE_TEXT,
            strICON_INFORMATION_TEXT,
            strPHONE_TYPE_TEXT,
            strLAST_NAME_TEXT,
            strFIRST_NAME_TEXT,
            strDEPARTMENT_TEXT,
            strNUMBER_TEXT};
}

// Names that the first line already shows are dropped later by GP_ApplyLine2Defaults, so with the
// classic directory columns only the phone type can remain of the three.
QStringList GP_DefaultLine2Names(bool directoryFrame) {
    if (directoryFrame) return {strPHONE_TYPE_TEXT, strICON_INFORMATION_TEXT, strICON_CALENDAR_TEXT};
    return {strJOB_TITLE_TEXT, strEMAIL_TEXT};
}

// Adds to textColumns without resetting it, so the caller must pass in zero to get the count of
// this set. Names that the catalogue lacks, or whose column is unavailable, are skipped silently.
void GP_SetupDefaultDisplayColumns(const TCustomDisplayColumnList& catalogue, bool directoryFrame,
                                   TMultiLineDisplayColumnList& columns, bool twoLine, int32_t& textColumns) {
    const QStringList names =
        directoryFrame ? GP_DefaultDirectoryColumnNames(twoLine) : GP_DefaultOtherListColumnNames();
    for (const QString& name : names) {
        TDisplayColumn* column = catalogue.FindColumn(name);
        if (!column || !column->IsAvailable()) continue;
        columns.FirstLine().Add(column);
        if (!GP_IsImageColumn(column)) ++textColumns;
    }
}

void GP_ApplyLine2Defaults(const TCustomDisplayColumnList& catalogue, TMultiLineDisplayColumnList& columns,
                           bool onlyAvailable, int32_t textColumns, const QStringList& names) {
    columns.SecondLine().Clear();
    // The second line is already cleared here, so with one text column or none it ends up empty.
    if (textColumns <= 1) return;
    // Six text columns and three names allow three columns, five text columns allow two. Skipped
    // names do not use up the limit, because the loop compares it with the columns really added.
    const int32_t limit = std::min<int32_t>(textColumns / 2, static_cast<int32_t>(names.size()));
    for (const QString& name : names) {
        if (columns.SecondLine().Count() >= limit) break;
        TDisplayColumn* column = catalogue.FindColumn(name);
        if (!column || (onlyAvailable && !column->IsAvailable())) continue;
        if (ColumnsContain(columns.FirstLine(), column)) continue;
        columns.SecondLine().Add(column);
    }
}

void GP_ReadXMLDisplayColumns(const TCustomDisplayColumnList& catalogue, TXMLMultiLineColumnsType* xml,
                              TMultiLineDisplayColumnList& columns, TDirType kind,
                              const TColumnDefaults& defaults) {
    GP_CatchLogContinue("GP_ReadXMLDisplayColumns", [&] {
        columns.BeginUpdate();
        // The destructor pairs EndUpdate with BeginUpdate however the block is left, also when an
        // exception passes through it.
        struct TEndUpdate {
            TMultiLineDisplayColumnList& Columns;
            ~TEndUpdate() { Columns.EndUpdate(); }
        } endUpdate{columns};
        columns.FirstLine().Clear();
        columns.SecondLine().Clear();
        int32_t textColumns = 0;
        bool line2Defaults = false;
        if (xml)
            for (TXMLMultiLineColumnType* item : xml->ItemList()) {
                TDisplayColumn* column = catalogue.FindColumn(item->Name().trimmed());
                if (column && column->IsAvailable()) {
                    columns.FirstLine().Add(column);
                    // The stored size goes into the column object itself, where
                    // GP_SetupIntExtColumns later reads it for the same kind.
                    GP_StoreColumnWidth(*column, kind, item->Size());
                    if (!GP_IsImageColumn(column)) ++textColumns;
                }
                // The second-line name is read even when the first-line name of the same item was
                // unknown or unavailable.
                const QString line2 = item->Line2Column().trimmed();
                if (line2.isEmpty()) continue;
                // One such marker switches the whole second line to the defaults: later names are
                // ignored, and names taken before it are cleared by GP_ApplyLine2Defaults.
                if (line2 == kNoLine2Column) {
                    line2Defaults = true;
                    continue;
                }
                if (line2Defaults) continue;
                TDisplayColumn* second = catalogue.FindColumn(line2);
                if (second && second->IsAvailable() && !ColumnsContain(columns.FirstLine(), second))
                    columns.SecondLine().Add(second);
            }
        // Reached without an element, with an empty one, or when none of its names gave an
        // available column. The count starts again, as the columns now come from another source.
        if (columns.FirstLine().Count() == 0) {
            textColumns = 0;
            if (defaults.MainFrameColumns) {
                const TMultiLineDisplayColumnList& main = *defaults.MainFrameColumns;
                for (int i = 0; i < main.FirstLine().Count(); ++i)
                    columns.FirstLine().Add(main.FirstLine().Columns(i));
                for (int i = 0; i < main.SecondLine().Count(); ++i)
                    columns.SecondLine().Add(main.SecondLine().Columns(i));
                textColumns = CountTextColumns(columns.FirstLine());
            } else {
                GP_SetupDefaultDisplayColumns(catalogue, defaults.DirectoryFrame, columns, defaults.TwoLine,
                                              textColumns);
                GP_ApplyLine2Defaults(catalogue, columns, true, textColumns,
                                      GP_DefaultLine2Names(defaults.DirectoryFrame));
            }
            // The second line has just been settled together with the first; a marker met in the
            // element must not replace it with defaults again.
            line2Defaults = false;
        }
        if (line2Defaults) {
            GP_ApplyLine2Defaults(catalogue, columns, true, textColumns,
                                  GP_DefaultLine2Names(defaults.DirectoryFrame));
        } else {
            // Drops columns from the end until the half rule holds: with five text columns a
            // stored second line of four keeps its first two.
            while (columns.SecondLine().Count() > textColumns / 2)
                columns.SecondLine().Delete(columns.SecondLine().Count() - 1);
        }
    });
}

// Outside the database each searchable column may be clicked; in the database it must also be
// indexed or be the number column.
bool GP_ColumnClickAllowed(const TDisplayColumn* column, bool database) {
    if (!column || column->GetColumnType() == kNotSearchableColumnType) return false;
    return !database || column->Indexed || column->Caption == strNUMBER_TEXT;
}

bool GP_ColumnHeaderGreyed(const TDisplayColumn* column, bool grey, bool database) {
    if (!column || !grey || !database) return false;
    if (column->Caption == strPHONE_TYPE_TEXT || column->Caption == strNUMBER_TEXT) return false;
    return !column->InDatabase;
}

int32_t GP_DirectoryHeaderHeight(int32_t height, int32_t pictureSize) {
    // With a picture size of 24 the minimum is 2 * 2 + 24 = 28, so a height of 20 becomes 28 and
    // one of 30 stays.
    return std::max(height, 2 * kSystemEdge + pictureSize);
}

std::vector<TListColumn> GP_SetupIntExtColumns(const TMultiLineDisplayColumnList& columns, TDirType kind,
                                               bool includeImages, bool twoLine, int32_t iconColumnWidth,
                                               int32_t imageWidth) {
    std::vector<TListColumn> listColumns;
    int32_t textColumns = 0;
    for (int i = 0; i < columns.FirstLine().Count(); ++i) {
        TDisplayColumn* column = columns.FirstLine().Columns(i);
        if (!column || !column->IsAvailable()) continue;
        const bool image = GP_IsImageColumn(column);
        if (image && !includeImages) continue;
        TListColumn listColumn;
        listColumn.Line1 = column;
        if (image) {
            // The icon width goes to an image column only when it is the leftmost list column; an
            // image column placed after any other gets imageWidth.
            listColumn.Width = listColumns.empty() ? iconColumnWidth : imageWidth;
        } else {
            const int32_t stored = GP_StoredColumnWidth(*column, kind);
            listColumn.Width = stored != 0 ? stored : kDefaultColumnWidth;
            ++textColumns;
        }
        listColumns.push_back(listColumn);
    }
    // Only the columns that made it into the list count for the half. No element is passed, so
    // laying out the list does not alter the document.
    if (twoLine)
        GP_AssignLine2Columns(listColumns, columns.SecondLine(),
                              std::min<int32_t>(textColumns / 2, columns.SecondLine().Count()), nullptr);
    return listColumns;
}

bool GP_AssignLine2Columns(std::vector<TListColumn>& listColumns, const TCustomDisplayColumnList& line2,
                           int32_t count, TXMLMultiLineColumnsType* xml) {
    bool changed = false;
    int next = 0;
    // Starting at 2 lets the first eligible column take one at once. With six text columns and a
    // count of three, columns 0, 2 and 4 take one. With an icon at position 0 followed by text
    // columns, they are 1, 3 and 5.
    int gap = 2;
    for (size_t i = 0; i < listColumns.size(); ++i) {
        TListColumn& column = listColumns[i];
        const bool image = GP_IsImageColumn(column.Line1);
        TDisplayColumn* assigned = nullptr;
        if (count > 0 && line2.Count() > next && gap == 2 && !(image && i == 0)) {
            assigned = line2.Columns(next);
            ++next;
            gap = 0;
            --count;
        }
        // Columns that get nothing are set to nullptr too, so an assignment from an earlier layout
        // does not linger.
        if (assigned != column.Line2) changed = true;
        column.Line2 = assigned;
        // Only text columns widen the gap, and the one that just took a second line counts as the
        // first of the two.
        if (!image) ++gap;
        // Items are matched to list columns by position, so the element must be in the same order;
        // positions it does not hold are left out.
        if (xml && static_cast<int>(i) < xml->Count())
            xml->Items(static_cast<int>(i))->SetLine2Column(assigned ? assigned->Caption : QString());
    }
    return changed;
}

void GP_WriteXMLColumns(const std::vector<TListColumn>& listColumns, TXMLMultiLineColumnsType* xml) {
    if (!xml) return;
    // The element is rebuilt from nothing, so entries of columns no longer in the list disappear.
    xml->Clear();
    for (const TListColumn& column : listColumns) {
        if (!column.Line1) continue;
        TXMLMultiLineColumnType* item = xml->Add();
        item->SetName(column.Line1->Caption);
        item->SetSize(column.Width);
        item->SetLine2Column(column.Line2 ? column.Line2->Caption : QString());
    }
}

// Expects listColumns already in the new order and brings the first line into step position by
// position. When C is dragged ahead of A and B, all three positions differ and are replaced.
bool GP_ListviewColumnDragged(std::vector<TListColumn>& listColumns, TMultiLineDisplayColumnList& columns,
                              TXMLMultiLineColumnsType* xml, int32_t iconColumnWidth) {
    bool changed = false;
    int32_t withLine2 = 0;
    TCustomDisplayColumnList& first = columns.FirstLine();
    for (size_t i = 0; i < listColumns.size(); ++i) {
        TListColumn& column = listColumns[i];
        const int index = static_cast<int>(i);
        if (index >= first.Count() || first.Columns(index) != column.Line1) {
            changed = true;
            if (index < first.Count()) {
                first.Delete(index);
                first.Insert(index, column.Line1);
            } else {
                first.Add(column.Line1);
            }
            // An icon that lands leftmost takes the icon column's width, as it would in a fresh
            // layout.
            if (GP_IsImageColumn(column.Line1) && index == 0) column.Width = iconColumnWidth;
            if (xml) {
                // The element may hold fewer items than the list has columns, so it is filled up
                // until the position exists.
                while (xml->Count() <= index)
                    xml->Add();
                xml->Items(index)->SetSize(column.Width);
                xml->Items(index)->SetName(column.Line1->Caption);
            }
        }
        if (column.Line2) ++withLine2;
    }
    // As many second-line columns are handed out as were shown before the drag. A list that showed
    // none, such as one in classic mode, stays without.
    if (changed && columns.SecondLine().Count() > 0 && withLine2 > 0)
        GP_AssignLine2Columns(listColumns, columns.SecondLine(), withLine2, xml);
    return changed;
}

QString GP_SplitCamelCaseName(const QString& name) {
    if (name.size() <= 2) return name;
    QString result = name;
    result.replace(QStringLiteral("--2F--"), QStringLiteral("/"));
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto isSmall = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    const auto isCapital = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    const QChar blank(QLatin1Char(' '));
    // From the last character down to the third; what is inserted lies behind the walk.
    for (qsizetype p = result.size() - 1; p >= 2; --p) {
        if (isDigit(result[p]) && !isDigit(result[p - 1]) && result[p - 1] != blank) {
            result.insert(p, blank);
            continue;
        }
        // The blank goes before the capital, unless a blank or a slash already parts the words:
        // "City--2F--Town" becomes "City/Town".
        if (isSmall(result[p]) && isCapital(result[p - 1]) && result[p - 2] != blank &&
            result[p - 2] != QLatin1Char('/'))
            result.insert(p - 1, blank);
    }
    return result;
}
