#pragma once
// A directory-style list (a directory tab, the cross-tab window) as an item model: the rows of the result
// list its search state shows, the columns of its column set. It keeps no contact: each read takes the
// row's contact from the result list at the row's place, so the rows follow the list the search state
// holds now. A row's contact reference and preferred number are roles, so that later readers (contact
// details, lamps and presence in rows) reach the row by key.
//
// A result list was fetched in one direction (the in-memory lists ascending, a database result in the
// direction its statement ordered by); the rows are shown reversed only while the direction shown differs
// from the one fetched.
//
// Main thread.

#include "directory/DirectoryColumns.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TCustomContactRepository;
class TCustomSearchList;
class TPhoneDisplayObject;

// Roles beyond the first line's text (Qt::DisplayRole).
enum TDirectoryListRole : int32_t {
    dlrContactRef = Qt::UserRole + 1, // QString
    dlrNumber,                        // the preferred number, QString
    dlrNumberRef,                     // its reference, QString
    dlrLine2,                         // the second line's text under the column, QString
    dlrImageIndex,                    // an image column's picture, int (-1 none)
    dlrLine2ImageIndex,               // the second line's picture, int (-1 none)
    dlrInformationColour,             // the notes colour, QColor (invalid: none)
};

class TDirectoryListModel : public QAbstractTableModel {
public:
    explicit TDirectoryListModel(QObject* parent = nullptr);

    // A flat list: an index is made without asking the model's counts again, and no row has children, so
    // that a view laying out every row of a new result asks each row as little as it can.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The list columns, in logical order; the view may show them in another.
    void SetColumns(std::vector<TListColumn> columns);
    const std::vector<TListColumn>& Columns() const { return FColumns; }
    std::vector<TListColumn>& Columns() { return FColumns; }
    // Counts the column sets given, so that a view can tell a new column set from new rows.
    uint64_t ColumnSets() const { return FColumnSets; }
    // The session's contact source for the headers: in the database (database) a click sorts only on a
    // column the database can order by, and while grey is asked for the columns its summary table lacks
    // are drawn grey.
    void SetHeaderRules(bool database, bool grey);
    bool DatabaseHeaders() const { return FDatabaseHeaders; }
    // Whether a click on the column's header sorts on it.
    bool ColumnClickAllowed(int32_t column) const;

    // The result list shown (nullptr: none) and how many rows of it; fetchedDescending: the direction the
    // list was fetched in.
    void ShowList(const TCustomSearchList* list, int32_t rowCount, bool fetchedDescending);
    // The direction shown (the sort column's indicator); the rows reverse when it differs from the fetched.
    void SetShownDescending(bool descending);
    bool ShownDescending() const { return FShownDescending; }
    bool FetchedDescending() const { return FFetchedDescending; }
    const TCustomSearchList* List() const { return FList; }

    // The place in the result list of a row, and back; -1 outside.
    int32_t ListIndex(int32_t row) const;
    int32_t RowOfListIndex(int32_t listIndex) const;
    // The row's contact, nullptr for none (a row the list no longer holds).
    TCustomContactRepository* ContactAt(int32_t row) const;
    // The row's contact's preferred number; nullptr for none.
    TPhoneDisplayObject* NumberAt(int32_t row) const;
    // The first row of the contact; -1 when none.
    int32_t RowOfContact(const QString& contactRef) const;
    // The contact's row nearest the row given, looked for outward from it; -1 when none.
    int32_t NearestRowOfContact(const QString& contactRef, int32_t near) const;
    // The rows are drawn again (first to last, clipped; -1: every row).
    void RepaintRows(int32_t first, int32_t last);
    // A column's text for the row (first line, or second when line2), by display column.
    static QString CellText(const TCustomContactRepository& contact, const TDisplayColumn* column);
    // What data() answers for a contact's cell under the column at the display, second-line, picture and
    // second-line picture roles, and for its row at the notes colour role: for a view that draws rows
    // whole, without a variant and a look-up of the row's contact for each.
    static QString Line1Text(const TCustomContactRepository& contact, const TListColumn& column);
    static QString Line2Text(const TCustomContactRepository& contact, const TListColumn& column);
    static int32_t ImageIndex(const TCustomContactRepository& contact, const TDisplayColumn* column);
    static QColor InformationColour(const TCustomContactRepository& contact);
    // The row read out for the accessibility role: every cell in column order, its second line after it,
    // "{line,caption,text}" for a text cell and "[line,label,picture's text]" for a picture cell.
    static QString AccessibleRowText(const TCustomContactRepository& contact,
                                     const std::vector<TListColumn>& columns);
    // While set and true, the first column's Qt::AccessibleTextRole is the row's accessible text;
    // otherwise it is empty.
    std::function<bool()> AccessibilityRole;

private:
    friend class TDirectoryListView;

    std::vector<TListColumn> FColumns;
    uint64_t FColumnSets = 0;
    const TCustomSearchList* FList = nullptr;
    int32_t FRowCount = 0;
    bool FFetchedDescending = false;
    bool FShownDescending = false;
    bool FDatabaseHeaders = false;
    bool FGreyHeaders = false;
    // Set by the view for a moment: the model counts no rows while the view's rows' header drops every
    // section at once.
    bool FCountingNone = false;
};
