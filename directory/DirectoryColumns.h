#pragma once
// The column set of a directory-style list: which display columns its list columns show on the first line
// and which under them on the second, read from and written to the "Columns" element of its directory
// document, with the defaults of a list that has none, and the widths the operator gave each column.
// Main thread; headless, so that the rules are tested without a list view.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCustomDisplayColumnList;
class TDisplayColumn;
class TMultiLineDisplayColumnList;
class TXMLMultiLineColumnsType;

// The kinds of directory-style lists; the kind chooses which stored width a column takes.
enum TDirType : uint8_t {
    dtDirectory,
    dtAlternate,
    dtPresence,
    dtAlternateNumbers,
    dtAlternatePicker,
    dtSpeedDial,
    dtCallsInProgress,
    dtCrossTab
};

bool GP_IsImageColumn(const TDisplayColumn* column);
// The width the kind keeps for the column: 0 for kinds that keep none (and for a cross-tab list without a
// width of its own, the directory width).
int32_t GP_StoredColumnWidth(const TDisplayColumn& column, TDirType kind);
// Stores a width the operator gave the column, for the kinds that keep one.
void GP_StoreColumnWidth(TDisplayColumn& column, TDirType kind, int32_t width);

// The default first-line names of a directory tab (two-line or classic) and of the other lists, and the
// default second-line names of each. Texts of the current language.
QStringList GP_DefaultDirectoryColumnNames(bool twoLine);
// A stored column name in its spaced form: "--2F--" is a slash, a number is a word of its own, and a
// capital followed by a small letter starts a word (a run of capitals stays together).
QString GP_SplitCamelCaseName(const QString& name);
QStringList GP_DefaultOtherListColumnNames();
QStringList GP_DefaultLine2Names(bool directoryFrame);

// Appends the default first-line columns that the catalogue holds and that are available; counts the
// text columns into textColumns.
void GP_SetupDefaultDisplayColumns(const TCustomDisplayColumnList& catalogue, bool directoryFrame,
                                   TMultiLineDisplayColumnList& columns, bool twoLine, int32_t& textColumns);
// Fills the second line from the names: at most textColumns / 2 columns, none of the first line.
void GP_ApplyLine2Defaults(const TCustomDisplayColumnList& catalogue, TMultiLineDisplayColumnList& columns,
                           bool onlyAvailable, int32_t textColumns, const QStringList& names);

// Where a directory tab's columns come from when its document names none.
struct TColumnDefaults {
    bool DirectoryFrame = true;
    bool TwoLine = true;
    // The main tab's set, copied as it stands when every tab uses the main tab's columns; nullptr: the
    // defaults.
    const TMultiLineDisplayColumnList* MainFrameColumns = nullptr;
};
// Loads a column set from its "Columns" element (nullptr: none); the widths go to the kind's width.
void GP_ReadXMLDisplayColumns(const TCustomDisplayColumnList& catalogue, TXMLMultiLineColumnsType* xml,
                              TMultiLineDisplayColumnList& columns, TDirType kind,
                              const TColumnDefaults& defaults);

// The headers of a directory-style list in the session's contact source (database: the contacts are
// searched in the directory database). A click sorts on a column that is a searchable contact field; in the
// database only on an indexed column or the number, which the database can order by.
bool GP_ColumnClickAllowed(const TDisplayColumn* column, bool database);
// The header is drawn grey while greying is asked for (the list takes searches) in the database, for a
// column other than the type and the number that the database's summary table does not hold.
bool GP_ColumnHeaderGreyed(const TDisplayColumn* column, bool grey, bool database);
// The header's height: at least two edges and a list picture (the operator's picture size), so that
// picture headers fit.
int32_t GP_DirectoryHeaderHeight(int32_t height, int32_t pictureSize);

// The list columns of a column set, with the second-line column each shows (nullptr for none).
struct TListColumn {
    TDisplayColumn* Line1 = nullptr;
    TDisplayColumn* Line2 = nullptr;
    int32_t Width = 0;
};
// The first line's available columns as list columns, image columns included when asked for; their
// widths: the first image column iconColumnWidth, other image columns imageWidth, text columns the kind's
// stored width, 150 when none. In two-line mode the second line is handed out as GP_AssignLine2Columns
// does, to at most (text columns / 2) of them.
std::vector<TListColumn> GP_SetupIntExtColumns(const TMultiLineDisplayColumnList& columns, TDirType kind,
                                               bool includeImages, bool twoLine, int32_t iconColumnWidth,
                                               int32_t imageWidth);
// Hands out up to count second-line columns: the first eligible column from the left takes the first,
// then each next one goes to the column that follows two more text columns; an image column in position 0
// never takes one. Returns whether any column's second line changed. Writes each column's "Line2Column"
// into xml when given.
bool GP_AssignLine2Columns(std::vector<TListColumn>& listColumns, const TCustomDisplayColumnList& line2,
                           int32_t count, TXMLMultiLineColumnsType* xml);
// Rewrites the "Columns" element from the list columns, in their order: "Name", "Size", "Line2Column".
void GP_WriteXMLColumns(const std::vector<TListColumn>& listColumns, TXMLMultiLineColumnsType* xml);
// The list columns in their new order after a header drag; the first line follows it and a changed order
// hands the second line out again. Returns whether the order changed.
bool GP_ListviewColumnDragged(std::vector<TListColumn>& listColumns, TMultiLineDisplayColumnList& columns,
                              TXMLMultiLineColumnsType* xml, int32_t iconColumnWidth);
