/*
 * Lets the operator choose which columns appear on the first and second line of a display, and in
 * what order. Each list item carries a pointer to its column, so the two lists are the working
 * state: Show fills them from the offered and stored columns, and UpdateUserDisplayColumns writes
 * them back. Edits end in Changed, which notifies the page and refreshes the buttons, while
 * FLoading silences changes the code makes itself. The second line may hold at most half as many
 * columns as there are checked text columns, which Validate enforces.
 */
#include "dialogs/SettingsColumnLines.h"

#include "core/StringConstants.h"
#include "dialogs/DirectoryGroupSettings.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsPageLists.h"
#include "session/model/DisplayColumn.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace settingspages {

// Whatever is not a bitmap column counts as text; nullptr does not.
bool IsTextColumn(const TDisplayColumn* column) {
    return column && !dynamic_cast<const TBmpDisplayColumn*>(column);
}

namespace {

// Recognises the four search columns by caption. The column must not be null, which both callers
// check first.
bool IsDirectSearchName(const TDisplayColumn* column) {
    for (const QString* name :
         {&strPHONE_TYPE_TEXT, &strNUMBER_TEXT, &strKEYWORD_TEXT, &strQUICK_SEARCH_TEXT})
        if (column->Caption == *name) return true;
    return false;
}

} // namespace

// With the "NATIVE" download type any column will do. Otherwise bitmap columns still pass, but a
// text column must be a search column or be in the database.
bool DirectDBValidColumn(const TSettingsSession& session, const TDisplayColumn* column) {
    if (!column) return false;
    if (session.DownloadType == QLatin1String("NATIVE") || !IsTextColumn(column)) return true;
    return IsDirectSearchName(column) || column->InDatabase;
}

// Stricter than DirectDBValidColumn: outside "NATIVE", bitmap columns get no free pass and need
// Indexed like the rest.
bool DirectDBValidIndex(const TSettingsSession& session, const TDisplayColumn* column) {
    if (!column) return false;
    if (session.DownloadType == QLatin1String("NATIVE")) return true;
    return IsDirectSearchName(column) || column->Indexed;
}

TDisplayColumn* ColumnOfItem(const QListWidgetItem* item) {
    return item ? static_cast<TDisplayColumn*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

QListWidgetItem* AddColumnItem(QListWidget* list, TDisplayColumn* column) {
    auto* item = new QListWidgetItem(column->DisplayCaption, list);
    // Stored as void* because ColumnOfItem reads back exactly that type. The item only points at
    // the column and does not own it.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(column)));
    item->setData(Qt::UserRole + 1, column->Caption);
    return item;
}

TColumnLines::TColumnLines(TOperatorSettingsForm& form, QWidget* parent, const QString& prefix,
                           bool checkedMovesOnly)
    : QObject(parent), FForm(form), FCheckedMovesOnly(checkedMovesOnly) {
    FLayout = new QHBoxLayout;
    FFirstLine = new QListWidget(parent);
    FFirstLine->setObjectName(prefix + QStringLiteral("FirstLineCheckListBox"));
    FFirstLine->setDragDropMode(QAbstractItemView::InternalMove);
    FFirstLine->installEventFilter(this);
    FLayout->addWidget(FFirstLine, 1);
    FLayout->addLayout(MoveButtons(parent, FFirstLine, [this] {
        // An unchecked column moved on the first line is not shown, so there is nothing to apply.
        QListWidgetItem* item = FFirstLine->currentItem();
        if (!FCheckedMovesOnly || (item && item->checkState() == Qt::Checked)) Changed();
    }));
    auto* secondColumn = new QVBoxLayout;
    FSecondLine = new QListWidget(parent);
    FSecondLine->setObjectName(prefix + QStringLiteral("SecondLineListBox"));
    FSecondLine->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FSecondLine->installEventFilter(this);
    FAdd = new QPushButton(QStringLiteral("Add"), parent);
    FAdd->setObjectName(prefix + QStringLiteral("AddButton"));
    FDelete = new QPushButton(QStringLiteral("Delete"), parent);
    FDelete->setObjectName(prefix + QStringLiteral("DeleteButton"));
    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(FSecondLine, 1);
    secondRow->addLayout(MoveButtons(parent, FSecondLine, [this] { Changed(); }));
    secondColumn->addLayout(secondRow, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FAdd);
    buttons->addWidget(FDelete);
    secondColumn->addLayout(buttons);
    FLayout->addLayout(secondColumn, 1);

    connect(FFirstLine, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Show and AddToSecondLine set check states themselves, and those must not count as edits.
        // The loop below runs backwards so that taking an item out does not shift the ones still
        // to be looked at.
        if (FLoading) return;
        // A column checked on the first line leaves the second.
        if (item->checkState() == Qt::Checked)
            for (int i = FSecondLine->count() - 1; i >= 0; --i)
                if (ColumnOfItem(FSecondLine->item(i)) == ColumnOfItem(item)) delete FSecondLine->takeItem(i);
        Changed();
    });
    // Only flips the check mark; the itemChanged handler above does the rest.
    connect(FFirstLine, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(FFirstLine, &QListWidget::currentRowChanged, this, [this] { FollowButtons(); });
    connect(FSecondLine, &QListWidget::itemSelectionChanged, this, [this] { FollowButtons(); });
    connect(FAdd, &QPushButton::clicked, this, [this] { AddToSecondLine(); });
    connect(FDelete, &QPushButton::clicked, this, [this] { DeleteFromSecondLine(); });
}

bool TColumnLines::eventFilter(QObject* watched, QEvent* event) {
    // Only entering counts: "Add" keeps its state while the press on it takes the focus.
    if (watched == FFirstLine && event->type() == QEvent::FocusIn) FollowButtons();
    // Switching to another window does not count as leaving the list.
    if (watched == FFirstLine && event->type() == QEvent::FocusOut && StopWhenLeftEmpty &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
        // The focus has reached its new widget once the event loop runs again.
        QTimer::singleShot(0, this, [this] { LeftFirstLine(); });
    if (watched == FSecondLine && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && FDelete->isEnabled()) {
        DeleteFromSecondLine();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Takes effect at the next Show; the lists on screen stay as they are.
void TColumnLines::SetOffered(const QList<TDisplayColumn*>& columns) {
    FOffered = columns;
}

// Puts the stored first-line columns on top, checked and in stored order, with the other offered
// ones unchecked below. With A, B, C, D offered and C, A stored, C moves to 0 and A to 1, giving
// C, A, B, D with two checked. A stored column that is not offered has index -1, and a repeated
// one lies below "placed"; both are skipped.
void TColumnLines::Show(const TMultiLineDisplayColumnList& stored) {
    // Setting the check state of an item already in the list fires itemChanged, which would report
    // the filling as an edit.
    FLoading = true;
    FFirstLine->clear();
    FSecondLine->clear();
    QList<TDisplayColumn*> columns = FOffered;
    int placed = 0;
    for (int i = 0; i < stored.FirstLine().Count(); ++i) {
        const int at = columns.indexOf(stored.FirstLine().Columns(i));
        if (at >= placed) columns.move(at, placed++);
    }
    for (int i = 0; i < columns.size(); ++i)
        AddColumnItem(FFirstLine, columns[i])->setCheckState(i < placed ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < stored.SecondLine().Count(); ++i)
        if (TDisplayColumn* column = stored.SecondLine().Columns(i); column && column->IsAvailable())
            AddColumnItem(FSecondLine, column);
    if (FFirstLine->count() > 0) FFirstLine->setCurrentRow(0);
    FLoading = false;
    FollowButtons();
}

// Hiding only affects the widgets: the second line keeps its items, and UpdateUserDisplayColumns
// still stores them. Adding and the count check in Validate stop applying.
void TColumnLines::SetSecondLineShown(bool shown) {
    FSecondLineShown = shown;
    FSecondLine->setVisible(shown);
    FAdd->setVisible(shown);
    FDelete->setVisible(shown);
    FollowButtons();
}

QList<TDisplayColumn*> TColumnLines::CheckedColumns() const {
    QList<TDisplayColumn*> columns;
    for (int i = 0; i < FFirstLine->count(); ++i)
        if (FFirstLine->item(i)->checkState() == Qt::Checked) columns << ColumnOfItem(FFirstLine->item(i));
    return columns;
}

QList<TDisplayColumn*> TColumnLines::SecondLineColumns() const {
    QList<TDisplayColumn*> columns;
    for (int i = 0; i < FSecondLine->count(); ++i)
        columns << ColumnOfItem(FSecondLine->item(i));
    return columns;
}

int TColumnLines::CheckedTextCount() const {
    int text = 0;
    for (const TDisplayColumn* column : CheckedColumns())
        text += IsTextColumn(column);
    return text;
}

bool TColumnLines::UpdateUserDisplayColumns(TMultiLineDisplayColumnList& stored) const {
    stored.BeginUpdate();
    // Both results are taken before they are combined; calling within the "||" would skip the
    // second line whenever the first had changed.
    const bool first = GP_UpdateDisplayColumnLine(stored.FirstLine(), CheckedColumns());
    const bool second = GP_UpdateDisplayColumnLine(stored.SecondLine(), SecondLineColumns());
    stored.EndUpdate();
    return first || second;
}

bool TColumnLines::Validate(TSettingsPage* page) const {
    if (CheckedColumns().isEmpty()) {
        if (FFirstLine->count() > 0) FFirstLine->setCurrentRow(0);
        return FForm.Refuse(page, FFirstLine, strMUST_DISPLAY_ATLEAST_ONE_ITEM);
    }
    const int second = FSecondLine->count();
    // The division rounds down: five checked text columns allow two on the second line. For three
    // on the second line, the first "%d" of the message becomes 3 and the remaining one 6, the
    // number of columns needed.
    if (FSecondLineShown && second > CheckedTextCount() / 2)
        return FForm.Refuse(
            page, FFirstLine,
            QString(strINVALID_NUMBER_OF_ITEMS)
                .replace(strINVALID_NUMBER_OF_ITEMS.indexOf(QStringLiteral("%d")), 2, QString::number(second))
                .replace(QStringLiteral("%d"), QString::number(second * 2)));
    return true;
}

bool TColumnLines::OnSecondLine(const TDisplayColumn* column) const {
    // The cast only matches the list's element type for the comparison; the column is not changed.
    return SecondLineColumns().contains(const_cast<TDisplayColumn*>(column));
}

// Add needs the focus on the first line, a current column not yet on the second line, and room
// there: with four checked text columns and one already below, 4 / 2 - 1 leaves room for one more.
bool TColumnLines::CanAdd() const {
    const QListWidgetItem* item = FFirstLine->currentItem();
    return FForm.CanChangeSettings() && FSecondLineShown && FFirstLine->hasFocus() && item &&
           !OnSecondLine(ColumnOfItem(item)) && CheckedTextCount() / 2 - FSecondLine->count() > 0;
}

void TColumnLines::FollowButtons() {
    FAdd->setEnabled(CanAdd());
    FDelete->setEnabled(FForm.CanChangeSettings() && !FSecondLine->selectedItems().isEmpty());
}

void TColumnLines::AddToSecondLine() {
    QListWidgetItem* item = FFirstLine->currentItem();
    // Repeats the tests without CanAdd, since that wants the focus on the first line and the click
    // may have moved it to the button.
    if (!item || OnSecondLine(ColumnOfItem(item)) || CheckedTextCount() / 2 - FSecondLine->count() <= 0)
        return;
    // Keeps the uncheck from reporting a half-finished move; the page is notified once, when both
    // lists are final.
    FLoading = true;
    item->setCheckState(Qt::Unchecked);
    FLoading = false;
    AddColumnItem(FSecondLine, ColumnOfItem(item));
    Changed();
}

void TColumnLines::DeleteFromSecondLine() {
    // selectedItems returns a list of its own, so items can be deleted during the loop. The column
    // stays unchecked on the first line.
    for (QListWidgetItem* item : FSecondLine->selectedItems())
        delete item;
    if (FSecondLine->count() > 0) FSecondLine->setCurrentRow(0);
    Changed();
}

// Runs after the focus change has settled, so it looks at the state afresh: a checked column or a
// focus that came back ends the matter.
void TColumnLines::LeftFirstLine() {
    if (!CheckedColumns().isEmpty() || FFirstLine->hasFocus()) return;
    // "&Cancel" may be reached: it throws the edits away.
    if (QApplication::focusWidget() == FForm.CancelButton()) return;
    if (FFirstLine->count() > 0) FFirstLine->setCurrentRow(0);
    FForm.Refuse(StopWhenLeftEmpty, FFirstLine, strMUST_DISPLAY_ATLEAST_ONE_ITEM);
}

void TColumnLines::Changed() {
    if (FLoading) return;
    // The page hears of the change first, so the buttons reflect whatever its callback did.
    if (OnChanged) OnChanged();
    FollowButtons();
}

} // namespace settingspages
