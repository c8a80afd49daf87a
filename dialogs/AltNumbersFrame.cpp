/*
 * Lists the numbers a contact can be reached on, with its alternates and assistant, in a sortable
 * tree view. SetEnvironment sets the columns and passes on to UpdateScreen, which has
 * GP_AltNumbersRows build the rows and hands them to the model. The model keeps no cell texts: it
 * makes a display object for a row whenever a cell is asked for. Rows hold plain pointers to the
 * contact's objects, so they must be replaced or removed before those objects go. Header painting
 * and pictures come from optional callbacks.
 */
#include "dialogs/AltNumbersFrame.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The list's header: sections painted by the frame's painter where it paints them, as high as the
// pictures it must fit need.
class TAltNumbersHeaderView final : public QHeaderView {
public:
    explicit TAltNumbersHeaderView(TAltNumbersFrame& frame, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), FFrame(frame) {
        // As a tree view's own header.
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setStretchLastSection(true);
    }
    // Only the height is adapted, and only when the frame has been given a picture size callback;
    // the width stays Qt's.
    QSize sizeHint() const override {
        QSize size = QHeaderView::sizeHint();
        if (FFrame.HeaderPictureSize)
            size.setHeight(GP_DirectoryHeaderHeight(size.height(), FFrame.HeaderPictureSize()));
        return size;
    }

protected:
    // The frame's callback gets the section with its pressed and hovered states. If it returns
    // false, or none is set, Qt draws the section.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (FFrame.CustomDrawHeaderColumn && rect.isValid()) {
            QStyleOptionHeader option;
            initStyleOptionForIndex(&option, logicalIndex);
            // Saved and restored around the callback, so a pen, font or clip it sets does not leak
            // into the default drawing or the next section.
            painter->save();
            const bool painted = FFrame.CustomDrawHeaderColumn(*painter, logicalIndex, rect,
                                                               option.state & QStyle::State_Sunken,
                                                               option.state & QStyle::State_MouseOver);
            painter->restore();
            if (painted) return;
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

private:
    // Held by reference, so callbacks set on the frame after construction are picked up at the
    // next paint.
    TAltNumbersFrame& FFrame;
};

// The display of a row: its number's own columns, the rest from the contact it shows.
std::unique_ptr<TCustomRowDisplay> AltNumbersDisplayOf(const TAltNumbersRow& row) {
    // Phone rows need a Phone and the two alternate kinds an Alternate, since these are
    // dereferenced unchecked; GP_AltNumbersRows adds such rows only with the pointer set.
    switch (row.Kind) {
    case arkPhone:
        return std::make_unique<TPhoneRowDisplay>(*row.Phone);
    case arkAssistant:
    case arkAlternate:
        return std::make_unique<TAlternateRowDisplay>(*row.Alternate);
    case arkPresenceAlternate:
        return std::make_unique<TPresenceAlternateRowDisplay>(row.Contact, row.PresenceNumber);
    }
    return nullptr;
}

} // namespace

// A presence alternate carries its number as plain text; the other kinds take it from a phone
// object and give an empty string when there is none.
QString TAltNumbersRow::Number() const {
    if (Kind == arkPresenceAlternate) return PresenceNumber;
    const TPhoneDisplayObject* phone = NumberRow();
    return phone ? phone->Number() : QString();
}

// For an assistant or alternate, Contact is the person it points to, so the result is that
// person's preferred number. A presence alternate has no phone object and gives null.
TPhoneDisplayObject* TAltNumbersRow::NumberRow() const {
    if (Kind == arkPhone) return Phone;
    if (Kind == arkPresenceAlternate) return nullptr;
    return Contact ? Contact->Phones().GetPreferredNumber() : nullptr;
}

// The rows follow source.Order, where an entry is the alternates text, the assistant text or a
// number type. With the order phone type, alternates, assistant, a contact with that phone, two
// alternates with targets and no assistant gets three rows: the phone, then the two alternates.
std::vector<TAltNumbersRow> GP_AltNumbersRows(TCustomContactRepository& contact,
                                              const TAltNumbersSource& source) {
    std::vector<TAltNumbersRow> rows;
    const TContactRowDisplay display(contact);
    for (const QString& entry : source.Order) {
        const bool alternates = entry == strALTERNATE_TEXT;
        const bool assistant = entry == strASSISTANT_TEXT;
        // Passed over before the number lookup below, so these two words are not taken for a
        // number type.
        if ((alternates || assistant) && !source.AlternatesAvailable) continue;
        if (alternates) {
            for (int32_t i = 0; i < contact.Alternates.Count(); ++i)
                if (TCustomAlternateDisplayObject* alternate = contact.Alternates.GetItem(i);
                    alternate->Target)
                    rows.push_back({arkAlternate, nullptr, alternate, alternate->Target, {}});
            continue;
        }
        if (assistant) {
            if (TCustomAlternateDisplayObject* row = contact.Assistant(); row && row->Target)
                rows.push_back({arkAssistant, nullptr, row, row->Target, {}});
            continue;
        }
        TPhoneDisplayObject* phone = display.GetPhoneByTypeText(entry);
        // A type the contact has no number for is left out, and so is the type the source
        // excludes.
        if (!phone || phone->GetNumberType() == source.ExcludedType) continue;
        rows.push_back({arkPhone, phone, nullptr, &contact, {}});
    }
    if (source.ListKind == kAltNumbersWarningKind && !source.OwnPresenceAlternate.trimmed().isEmpty()) {
        // The number belongs to a contact of the directory when one of the contact's own numbers is it.
        TAltNumbersRow own{arkPresenceAlternate, nullptr, nullptr, &contact,
                           source.OwnPresenceAlternate.trimmed()};
        // Put in front of all rows whatever the order says, so in the example above it would be
        // row 0 of four.
        rows.insert(rows.begin(), own);
    }
    return rows;
}

// ---- model ----

int TAltNumbersModel::rowCount(const QModelIndex& parent) const {
    // Items have no children: a valid parent gives 0, which keeps the list flat.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TAltNumbersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FColumns.size());
}

// Gives an empty string for a cell outside the list, a column without a first line or a row
// without a display. For an image column it is the text that stands for the icon, which data()
// shows only as a tool tip.
QString TAltNumbersModel::CellText(int32_t row, int32_t column) const {
    if (row < 0 || row >= int32_t(FRows.size()) || column < 0 || column >= int32_t(FColumns.size()))
        return QString();
    const TDisplayColumn* shown = FColumns[size_t(column)].Line1;
    if (!shown) return QString();
    const auto display = AltNumbersDisplayOf(FRows[size_t(row)]);
    if (!display) return QString();
    return GP_IsImageColumn(shown) ? display->GetIconColumnText(shown->Caption)
                                   : display->GetColumnText(shown->Caption);
}

QVariant TAltNumbersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FRows.size()) || index.column() >= int(FColumns.size()))
        return {};
    QVariant result;
    // Views call this while painting, so the lookup runs inside the guard and result stays an
    // empty variant unless a value was found.
    GP_CatchLogContinue("TAltNumbersFrame.DirectoryListViewData", [&] {
        const TDisplayColumn* column = FColumns[size_t(index.column())].Line1;
        if (!column) return;
        const bool image = GP_IsImageColumn(column);
        switch (role) {
        case Qt::DisplayRole:
            if (!image) result = CellText(index.row(), index.column());
            break;
        case Qt::ToolTipRole:
            result = CellText(index.row(), index.column());
            break;
        case Qt::DecorationRole:
            if (image) {
                const auto display = AltNumbersDisplayOf(FRows[size_t(index.row())]);
                // -1 stands for no picture, as does any other negative index.
                const int32_t picture = display ? display->GetIconColumnImageIndex(column->Caption) : -1;
                if (picture >= 0 && Picture) result = Picture(picture);
            }
            break;
        default:
            break;
        }
    });
    return result;
}

QVariant TAltNumbersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(FColumns.size())) return {};
    const TDisplayColumn* column = FColumns[size_t(section)].Line1;
    if (!column) return {};
    // An image column shows no heading text; its caption is still found in the tool tip.
    if (role == Qt::DisplayRole) return GP_IsImageColumn(column) ? QString() : column->DisplayCaption;
    if (role == Qt::ToolTipRole) return column->DisplayCaption;
    return {};
}

void TAltNumbersModel::SetColumns(std::vector<TListColumn> columns) {
    beginResetModel();
    FColumns = std::move(columns);
    endResetModel();
}

// A model reset makes the view drop its selection, so a caller that wants to keep it must read it
// first, as UpdateScreen does.
void TAltNumbersModel::SetRows(std::vector<TAltNumbersRow> rows) {
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TAltNumbersModel::RemoveRow(int32_t row) {
    if (row < 0 || row >= int32_t(FRows.size())) return;
    // Announced as a removal and not as a reset, so the view keeps its state for the other rows.
    beginRemoveRows(QModelIndex(), row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

// Returns false, leaving the rows alone, for a missing column, one without a first line or an
// image column. The order lasts until the next SetRows, which brings back the order of the source.
bool TAltNumbersModel::SortBy(int32_t column, bool ascending) {
    if (column < 0 || column >= int32_t(FColumns.size())) return false;
    if (!FColumns[size_t(column)].Line1 || GP_IsImageColumn(FColumns[size_t(column)].Line1)) return false;
    // The texts are fetched once per row up front, as each CellText call builds a display object
    // and the sort compares a row many times.
    std::vector<std::pair<QString, TAltNumbersRow>> keyed;
    for (int32_t row = 0; row < int32_t(FRows.size()); ++row)
        keyed.emplace_back(CellText(row, column), FRows[size_t(row)]);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        // Compared as text without regard to case, so "10" sorts before "9".
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        // Both directions use a strict comparison, so equal texts count as neither before nor
        // after each other and the stable sort keeps their order.
        return ascending ? order < 0 : order > 0;
    });
    beginResetModel();
    for (size_t i = 0; i < keyed.size(); ++i)
        FRows[i] = keyed[i].second;
    endResetModel();
    return true;
}

// ---- frame ----

TAltNumbersFrame::TAltNumbersFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FList = new QTreeView(this);
    FList->setObjectName(QStringLiteral("DirectoryListView"));
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Set before the header() calls below, which would otherwise configure and connect the header
    // being replaced.
    FList->setHeader(new TAltNumbersHeaderView(*this, FList));
    // setModel gives the view a new selection model, so the connection to selectionModel() has to
    // come after it.
    FList->setModel(&FModel);
    FList->header()->setSectionsMovable(true);
    FList->header()->setSectionsClickable(true);
    layout->addWidget(FList);
    connect(FList->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (OnSelectionChanged) OnSelectionChanged();
    });
    connect(FList->header(), &QHeaderView::sectionClicked, this, [this](int logical) {
        GP_CatchLogContinue("TAltNumbersFrame.DirectoryListViewColumnClick", [&] {
            if (logical < 0 || logical >= int(FModel.Columns().size())) return;
            const TDisplayColumn* column = FModel.Columns()[size_t(logical)].Line1;
            const TAltNumbersRow* selected = SelectedItem();
            // Copied because SelectedItem points into the model's rows, which the sort overwrites.
            const TAltNumbersRow kept = selected ? *selected : TAltNumbersRow{};
            if (!column || !FModel.SortBy(logical, column->SortAscending)) return;
            // The selected row stays selected where the sort put it.
            if (!selected) return;
            const auto& rows = FModel.Rows();
            // The row is recognised by its kind and pointers, not its text, since two rows may
            // show the same text.
            for (int32_t row = 0; row < int32_t(rows.size()); ++row)
                if (rows[size_t(row)].Kind == kept.Kind && rows[size_t(row)].Phone == kept.Phone &&
                    rows[size_t(row)].Alternate == kept.Alternate)
                    SelectRow(row);
        });
    });
}

// Without new columns the list keeps those it has; without a contact it ends up empty.
void TAltNumbersFrame::SetEnvironment(TCustomContactRepository* contact,
                                      const TMultiLineDisplayColumnList* columns,
                                      const TAltNumbersSource& source) {
    GP_CatchLogContinue("TAltNumbersFrame.SetEnvironment", [&] {
        // The old rows go first, so they are not shown under the new columns, and a call with
        // neither contact nor columns simply empties the list.
        FModel.SetRows({});
        if (!contact && !columns) return;
        if (columns) {
            const int32_t iconWidth = 50;
            FModel.SetColumns(GP_SetupIntExtColumns(*columns, dtPresence, true, false, iconWidth, 24));
            for (int32_t i = 0; i < int32_t(FModel.Columns().size()); ++i)
                FList->setColumnWidth(i, FModel.Columns()[size_t(i)].Width);
        }
        FList->clearSelection();
        UpdateScreen(contact, source);
    });
}

void TAltNumbersFrame::UpdateScreen(TCustomContactRepository* contact, const TAltNumbersSource& source) {
    GP_CatchLogContinue("TAltNumbersFrame.UpdateScreen", [&] {
        // Read before SetRows, whose reset clears it. The position is kept, not the item: with row
        // 2 selected and only two new rows, 2 < 2 fails and nothing is selected.
        const int32_t selected = SelectedRow();
        FModel.SetRows(contact ? GP_AltNumbersRows(*contact, source) : std::vector<TAltNumbersRow>{});
        if (selected >= 0 && selected < FModel.rowCount()) SelectRow(selected);
    });
}

// Removes the first row that holds this alternate. Pass a real one: phone and presence rows have a
// null Alternate, so null would match the first of them.
void TAltNumbersFrame::RemoveItemFromScreen(const TCustomAlternateDisplayObject* alternate) {
    GP_CatchLogContinue("TAltNumbersFrame.RemoveItemFromScreen", [&] {
        const auto& rows = FModel.Rows();
        for (int32_t row = 0; row < int32_t(rows.size()); ++row) {
            if (rows[size_t(row)].Alternate != alternate) continue;
            const bool wasSelected = SelectedRow() == row;
            FModel.RemoveRow(row);
            // The next row moves up into the selection; after the last row it is the one before.
            // Removing selected row 3 of four leaves three rows, and min(3, 2) selects row 2.
            if (wasSelected && FModel.rowCount() > 0) SelectRow(std::min(row, FModel.rowCount() - 1));
            return;
        }
    });
}

int32_t TAltNumbersFrame::SelectedRow() const {
    const QModelIndexList selected = FList->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// A row outside the list clears the selection. Otherwise the row becomes current, which calls
// OnSelectionChanged if it was not current already.
void TAltNumbersFrame::SelectRow(int32_t row) {
    if (row < 0 || row >= FModel.rowCount()) {
        FList->clearSelection();
        return;
    }
    FList->setCurrentIndex(FModel.index(row, 0));
    // Selects all columns explicitly, which also covers a row that is still current after its
    // selection was cleared.
    FList->selectionModel()->select(FModel.index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Null when nothing is selected. The pointer leads into the model's rows and holds only until they
// are next set, sorted or removed.
const TAltNumbersRow* TAltNumbersFrame::SelectedItem() const {
    const int32_t row = SelectedRow();
    return row >= 0 && row < int32_t(FModel.Rows().size()) ? &FModel.Rows()[size_t(row)] : nullptr;
}
