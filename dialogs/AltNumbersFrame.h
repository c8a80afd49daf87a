#pragma once
// The alternate numbers of a contact in the directory style: its other phone numbers, its assistant and
// its alternate contacts, in the order the operator chose for them, with the number the caller already
// shows left out. The presence window shows it; a row's number is what its call-control actions dial.
//
// Main thread.

#include "directory/DirectoryColumns.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QRect;
class QTreeView;
class TCustomAlternateDisplayObject;
class TCustomContactRepository;
class TMultiLineDisplayColumnList;
class TPhoneDisplayObject;

// What a row of the list stands for.
enum TAltNumbersRowKind : uint8_t {
    arkPhone,             // one of the contact's own numbers
    arkAssistant,         // the contact's assistant
    arkAlternate,         // one of its alternate contacts
    arkPresenceAlternate, // the alternate number the contact's own presence status names
};

struct TAltNumbersRow {
    TAltNumbersRowKind Kind = arkPhone;
    TPhoneDisplayObject* Phone = nullptr;               // arkPhone
    TCustomAlternateDisplayObject* Alternate = nullptr; // arkAssistant, arkAlternate
    TCustomContactRepository* Contact = nullptr;        // the contact the row shows
    QString PresenceNumber;                             // arkPresenceAlternate

    // The number the row dials (an alternate's: its contact's preferred number) and its phone row when the
    // number belongs to one.
    QString Number() const;
    TPhoneDisplayObject* NumberRow() const;
};

// The list kind of the presence window in its presence-warning mode: the own presence status's alternate
// number comes first there.
inline constexpr int32_t kAltNumbersWarningKind = 2;

// What fills the list besides the contact.
struct TAltNumbersSource {
    // The operator's order: number column captions, strASSISTANT_TEXT and strALTERNATE_TEXT.
    QStringList Order;
    bool AlternatesAvailable = true;
    int32_t ExcludedType = -1; // the number type left out; -1 none
    int32_t ListKind = 1;
    // The alternate number of the contact's own presence status when that is its default status; empty
    // otherwise.
    QString OwnPresenceAlternate;
};

// The rows for a contact, in order.
std::vector<TAltNumbersRow> GP_AltNumbersRows(TCustomContactRepository& contact,
                                              const TAltNumbersSource& source);

// The rows as an item model: the texts of the list columns, the row's pictures in the image columns.
class TAltNumbersModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetColumns(std::vector<TListColumn> columns);
    const std::vector<TListColumn>& Columns() const { return FColumns; }
    void SetRows(std::vector<TAltNumbersRow> rows);
    const std::vector<TAltNumbersRow>& Rows() const { return FRows; }
    void RemoveRow(int32_t row);
    // The column's text of a row (first line).
    QString CellText(int32_t row, int32_t column) const;
    // Sorts by a text column, ignoring case, ascending when ascending; picture columns do not sort.
    bool SortBy(int32_t column, bool ascending);
    // The picture of an image index; unassigned: image columns show their text as a tip alone.
    std::function<QPixmap(int32_t image)> Picture;

private:
    std::vector<TListColumn> FColumns;
    std::vector<TAltNumbersRow> FRows;
};

class TAltNumbersFrame : public QWidget {
public:
    explicit TAltNumbersFrame(QWidget* parent = nullptr);

    // Empties the list; with a contact and a column set, builds the columns and fills the rows.
    void SetEnvironment(TCustomContactRepository* contact, const TMultiLineDisplayColumnList* columns,
                        const TAltNumbersSource& source);
    // Fills the rows again for the contact, keeping the selected position.
    void UpdateScreen(TCustomContactRepository* contact, const TAltNumbersSource& source);
    // Removes the row of an assistant or alternate; a selected row hands the selection on.
    void RemoveItemFromScreen(const TCustomAlternateDisplayObject* alternate);

    TAltNumbersModel& Model() { return FModel; }
    QTreeView& DirectoryListView() const { return *FList; }
    int32_t SelectedRow() const;
    void SelectRow(int32_t row);
    // The selected row; nullptr for none.
    const TAltNumbersRow* SelectedItem() const;

    // The selection changed.
    std::function<void()> OnSelectionChanged;
    // Paints a header section in place of the header (pressed: the mouse holds it down; hot: the mouse is
    // over it); true when it did, false leaves the section to the header. The window installs the painter
    // of its directory lists' header pictures; unassigned: the header paints every section.
    std::function<bool(QPainter& painter, int32_t column, const QRect& section, bool pressed, bool hot)>
        CustomDrawHeaderColumn;
    // The size of the pictures the header must fit (the operator's list picture size); unassigned: the
    // header is as high as its captions need.
    std::function<int32_t()> HeaderPictureSize;

private:
    TAltNumbersModel FModel;
    QTreeView* FList = nullptr;
};
