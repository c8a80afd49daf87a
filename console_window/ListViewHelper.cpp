/*
 * Opens one shared text box or drop list over the value cell of a tree row and writes the result
 * back into the row. A click or Tab only arms FClickTimer; when it fires with the tree still
 * focused, BeginEdit places the editor and gives it the focus. Ending works through the focus too:
 * scrolling, resizing or clicking an entry hands it back to the tree, and the editor's FocusOut
 * then queues EndEdit. FEditing marks an open edit, FCommit decides whether it is written, and
 * FEnding keeps EndEdit from running inside itself.
 */
#include "console_window/ListViewHelper.h"

#include "core/ExceptionHandling.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyleHints>
#include <QTreeWidget>

#include <algorithm>

namespace {

// A field without a known size keeps values this long.
constexpr int kDefaultFieldLength = 40;
// The drop list shows at most this many entries before it scrolls.
constexpr int kListRows = 5;

} // namespace

TListViewHelper::TListViewHelper(QTreeWidget& listView, QWidget* owner)
    : QObject(&listView), FListView(listView), FOwner(owner) {
    FListView.setEditTriggers(QAbstractItemView::NoEditTriggers);
    FEditBox = new QLineEdit(FListView.viewport());
    FEditBox->setObjectName(QStringLiteral("ListViewEdit"));
    FEditBox->hide();
    FNumberValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9() \\-+.#*]*")), FEditBox);
    FListBox = new QListWidget(FListView.viewport());
    FListBox->setObjectName(QStringLiteral("ListViewListBox"));
    FListBox->hide();
    for (QWidget* editor : {static_cast<QWidget*>(FEditBox), static_cast<QWidget*>(FListBox)})
        editor->installEventFilter(this);
    FListView.installEventFilter(this);
    FListView.viewport()->installEventFilter(this);
    FClickTimer.setSingleShot(true);
    SetSingleClickMode(false);
    // The row is read when the timer fires, not when it is armed, and a tree that has lost the
    // focus opens nothing.
    connect(&FClickTimer, &QTimer::timeout, this, [this] {
        if (FListView.hasFocus() && FListView.currentItem()) BeginEdit(FListView.currentItem());
    });
    connect(&FListView, &QTreeWidget::itemClicked, this, [this] { RowClicked(); });
    connect(&FListView, &QTreeWidget::itemDoubleClicked, this, [this] { FClickTimer.stop(); });
    connect(FListBox, &QListWidget::itemClicked, this, [this] { FListView.setFocus(); });
    // Scrolling or resizing a column while editing ends the edit and keeps what was typed.
    for (QScrollBar* bar : {FListView.verticalScrollBar(), FListView.horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (FEditing) FListView.setFocus();
        });
    connect(FListView.header(), &QHeaderView::sectionResized, this, [this] {
        if (FEditing) FListView.setFocus();
    });
}

TListViewHelper::~TListViewHelper() {
    FClickTimer.stop();
}

void TListViewHelper::SetSingleClickMode(bool on) {
    FSingleClickMode = on;
    // Waiting 30 ms beyond the double-click time lets a second click cancel the edit first: at 400
    // ms the delay is 430 ms.
    FClickDelay = on ? 50 : QApplication::styleHints()->mouseDoubleClickInterval() + 30;
}

// The first click on a row only records it; the next click on the same row arms the timer.
// Selecting a row by keyboard or Tab records nothing, as FLastClickedRow is set only here.
void TListViewHelper::RowClicked() {
    QTreeWidgetItem* selected = FListView.currentItem();
    if (FSingleClickMode || (selected && selected == FLastClickedRow))
        FClickTimer.start(FClickDelay);
    else
        FClickTimer.stop();
    FLastClickedRow = selected;
}

void TListViewHelper::FillList(const QString& field, const QString& current) {
    FListBox->clear();
    const QStringList entries = ListEntries ? ListEntries(field) : QStringList();
    const QStringList keys = EntryKeys ? EntryKeys(field) : QStringList();
    FListBox->addItems(entries);
    // Keys pair with entries by position. With three entries and two keys the third gets an
    // invalid QVariant, which makes EndEdit store the entry's text.
    for (int i = 0; i < FListBox->count(); ++i)
        FListBox->item(i)->setData(Qt::UserRole, i < keys.size() ? QVariant(keys[i]) : QVariant());
    const int index = std::max<qsizetype>(0, entries.indexOf(current));
    if (!entries.isEmpty()) FListBox->setCurrentRow(index);
}

void TListViewHelper::BeginEdit(QTreeWidgetItem* row) {
    GP_CatchLogContinue("TListViewHelper.BeginEdit", [&] {
        if (!row || (CanEdit && !CanEdit(row))) return;
        FEditing = true;
        FCommit = true;
        FEditedRow = row;
        FListView.scrollToItem(row);
        QRect cell = FListView.visualItemRect(row);
        // sectionPosition ignores scrolling, so the offset is taken off: a value column at 120,
        // scrolled by 30, starts at 90.
        cell.setLeft(FListView.header()->sectionPosition(1) - FListView.header()->offset());
        cell.setRight(std::min(cell.right(), FListView.viewport()->width() - 1));
        cell.adjust(1, 0, -1, 0);
        cell.setHeight(std::max(cell.height(), FListView.fontMetrics().height() + 1));
        const QString field = row->data(0, kFieldRole).toString();
        const QString value = row->data(1, kValueRole).toString();
        const QStringList entries = ListEntries ? ListEntries(field) : QStringList();
        if (!entries.isEmpty()) {
            FillList(field, value);
            const int rows = std::min<int>(kListRows, FListBox->count());
            // Eight entries of 18 pixels with a 1-pixel frame give 5 * 18 + 2 = 92.
            const int height = rows * FListBox->sizeHintForRow(0) + 2 * FListBox->frameWidth();
            FListBox->setGeometry(cell.left(), cell.bottom() + 1, cell.width(), height);
            FListBox->show();
            FListBox->raise();
            FListBox->setFocus();
            return;
        }
        // Set before the text, because QLineEdit cuts text to the limit in force, which may be a
        // shorter one from the previous field.
        FEditBox->setMaxLength(MaxLength ? MaxLength(field) : kDefaultFieldLength);
        FEditBox->setValidator(NumericOnly && NumericOnly(field) ? FNumberValidator : nullptr);
        FEditBox->setText(value);
        FEditBox->setGeometry(cell);
        FEditBox->show();
        FEditBox->raise();
        FEditBox->setFocus();
        FEditBox->selectAll();
    });
}

void TListViewHelper::EndEdit() {
    if (!FEditing || FEnding) return;
    FEnding = true;
    GP_CatchLogContinue("TListViewHelper.EndEdit", [&] {
        QTreeWidgetItem* row = FEditedRow;
        if (FCommit && row) {
            const QString before = row->data(1, kValueRole).toString();
            QString display, stored;
            if (FListBox->isVisible()) {
                if (QListWidgetItem* entry = FListBox->currentItem()) {
                    display = entry->text();
                    // An empty key is still a valid QVariant, so it is stored as empty rather than
                    // replaced by the text.
                    const QVariant key = entry->data(Qt::UserRole);
                    stored = key.isValid() ? key.toString() : display;
                }
            } else {
                display = stored =
                    FormatEditedText ? FormatEditedText(row->data(0, kFieldRole).toString(), FEditBox->text())
                                     : FEditBox->text();
            }
            row->setData(1, kValueRole, display);
            row->setData(0, kStoredRole, stored);
            if (ShowValue) ShowValue(row);
            // Runs for a committed edit even when nothing changed. The flag compares the shown
            // texts only, so two entries with equal text but different keys count as unchanged.
            if (OnValueWritten) OnValueWritten(row, display != before);
        }
        // The callbacks above still see the edit as open, and an edit they started would be closed
        // here.
        FEditBox->hide();
        FListBox->hide();
        FEditedRow = nullptr;
        FCommit = false;
        FEditing = false;
    });
    FEnding = false;
}

// Returns true when the move left the rows at either end, false when a row was armed or an already
// pending edit kept its place. Without a current row the index is -1, so forward goes to row 0 and
// backward leaves the list.
bool TListViewHelper::EditNextField(bool backward) {
    bool moved = false;
    GP_CatchLogContinue("TListViewHelper.EditNextField", [&] {
        QTreeWidgetItem* current = FListView.currentItem();
        const int index = current ? FListView.indexOfTopLevelItem(current) : -1;
        const int next = backward ? index - 1 : index + 1;
        if (next < 0) {
            if (QWidget* before = FListView.previousInFocusChain()) before->setFocus(Qt::BacktabFocusReason);
            moved = true;
            return;
        }
        if (next >= FListView.topLevelItemCount()) {
            if (OnPastLast) OnPastLast();
            moved = true;
            return;
        }
        if (FClickTimer.isActive()) return;
        QTreeWidgetItem* row = FListView.topLevelItem(next);
        // The timer's handler needs this row current and the tree focused, so both are set before
        // it is armed.
        FListView.setCurrentItem(row);
        FListView.setFocus();
        FListView.scrollToItem(row);
        FClickTimer.start(FClickDelay);
    });
    return moved;
}

bool TListViewHelper::eventFilter(QObject* watched, QEvent* event) {
    const bool editor = watched == FEditBox || watched == FListBox;
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Set before the focus moves; the direct EndEdit call then leaves the queued one
            // nothing to do.
            FCommit = key->key() != Qt::Key_Escape;
            FListView.setFocus();
            EndEdit();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            FListView.setFocus();
            EndEdit();
            EditNextField(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            return true;
        default:
            break;
        }
    }
    // Leaving an editor ends the edit once the focus change is done.
    if (editor && event->type() == QEvent::FocusOut && FEditing)
        QTimer::singleShot(0, this, [this] {
            // The focus may have come back to an editor by now, or a key may have ended the edit
            // already.
            if (FEditing && !FEditBox->hasFocus() && !FListBox->hasFocus()) EndEdit();
        });
    if (watched == &FListView && event->type() == QEvent::FocusOut) FClickTimer.stop();
    if (watched == &FListView && event->type() == QEvent::Resize && FEditing) FListView.setFocus();
    return QObject::eventFilter(watched, event);
}
