/*
 * A dialog for picking one contact from a searchable, sortable directory list. Typing in a search
 * edit rebuilds FSearchInfo's terms and leads, at once, after a delay or on Enter, to StartSearch;
 * the results come back through OnPopulate into the list's model. The selected row enables the Add
 * button, and AddButtonClick checks the choice and either just accepts or also writes it into the
 * tree widget given by SetEnvironment. The caller calls SetEnvironment after construction and
 * before the operator can press Add.
 */
#include "console_window/AlternatePickerForm.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/HeaderPainting.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MessageFormat.h"
#include "core/StringConstants.h"
#include "directory/SearchInfo.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used both as the widget's object name and as the search's list name, so the two stay equal.
const QString kAlternatePickerListName = QStringLiteral("AlternateDirectoryListView");

} // namespace

TAlternatePickerForm::TAlternatePickerForm(const TAlternatePickerSource& source, QWidget* parent)
    : QDialog(parent), FSource(source) {
    setObjectName(QStringLiteral("AlternatePickerForm"));
    setWindowTitle(GP_FormatMessage(strSELECT_TEXT, {strASSISTANT_TEXT}));
    auto* layout = new QVBoxLayout(this);
    auto* searchPanel = new QWidget(this);
    searchPanel->setObjectName(QStringLiteral("AltSearchBasePanel"));
    auto* grid = new QGridLayout(searchPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    // Counts the grid columns in use, apart from the edit's number. With search fields 1 and 3
    // set, their edits take grid columns 0 and 1 with no gap, while edit 3 still reports as number
    // 3.
    int32_t shown = 0;
    for (int32_t i = 0; i < kAlternatePickerEdits; ++i) {
        FLabels[size_t(i)] = new QLabel(searchPanel);
        FEdits[size_t(i)] = new QLineEdit(searchPanel);
        FEdits[size_t(i)]->setObjectName(QStringLiteral("AltSearch%1Edit").arg(i + 1));
        FEdits[size_t(i)]->installEventFilter(this);
        const TDisplayColumn* column = FSource.SearchFields[size_t(i)];
        FLabels[size_t(i)]->setVisible(column != nullptr);
        FEdits[size_t(i)]->setVisible(column != nullptr);
        // An edit without a search field still exists, hidden and unconnected, so loops over
        // FEdits need no null checks.
        if (!column) continue;
        FLabels[size_t(i)]->setText(column->DisplayCaption);
        grid->addWidget(FLabels[size_t(i)], 0, shown);
        grid->addWidget(FEdits[size_t(i)], 1, shown);
        ++shown;
        // textEdited comes only from the operator's typing, not from clear() or setText(). That
        // lets SearchEditChange and ToggleFilter empty edits without starting further searches.
        connect(FEdits[size_t(i)], &QLineEdit::textEdited, this, [this, i] { SearchEditChange(i + 1); });
        connect(FEdits[size_t(i)], &QLineEdit::returnPressed, this, [this] {
            if (FSource.EnterStartsSearch) StartSearch(false);
        });
    }
    AlternateToggleContactsAction = new QToolButton(searchPanel);
    AlternateToggleContactsAction->setObjectName(QStringLiteral("AlternateToggleContactsAction"));
    AlternateToggleContactsAction->setCheckable(true);
    AlternateToggleContactsAction->setText(strFILTER_SEARCH_TEXT);
    AlternateToggleContactsAction->setVisible(FSource.FilterOffered);
    AlternateToggleContactsAction->setEnabled(FSource.FilterOffered);
    // Set before toggled is connected; otherwise ToggleFilter would run in the middle of
    // construction.
    AlternateToggleContactsAction->setChecked(FSource.FilterOffered && FSource.FilterChecked);
    AlternateToggleContactsAction->setToolTip(
        AlternateToggleContactsAction->isChecked() ? strALL_SEARCH_TEXT : strFILTER_SEARCH_TEXT);
    grid->addWidget(AlternateToggleContactsAction, 1, shown);
    connect(AlternateToggleContactsAction, &QToolButton::toggled, this, [this] { ToggleFilter(); });
    layout->addWidget(searchPanel);

    FList = new TDirectoryListView(this);
    FList->setObjectName(kAlternatePickerListName);
    FList->ShowFocused = [] { return true; };
    GP_DrawDirectoryHeaderPictures(*FList);
    FList->Model().SetColumns(FSource.Columns);
    FList->ApplyColumns();
    layout->addWidget(FList, 1);
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ButtonStates(); });
    connect(FList, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click obeys the same condition as the button, so it does nothing while no row
        // is selected.
        if (AddButton->isEnabled()) AddButtonClick();
    });
    connect(FList->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ColumnClicked(logical); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddButton = new QPushButton(QStringLiteral("Add"), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    AddButton->setFixedSize(75, 25);
    AddButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setFixedSize(75, 25);
    buttons->setSpacing(8);
    buttons->addWidget(AddButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(680, 358);

    FDelay = new QTimer(this);
    FDelay->setSingleShot(true);
    // Single shot: the search runs once after typing pauses, with the terms collected by the last
    // SearchEditChange.
    connect(FDelay, &QTimer::timeout, this, [this] { StartSearch(false); });

    GP_CatchLogContinue("TAlternatePickerForm.FormCreate", [&] {
        FSearchInfo = std::make_unique<TSearchInfo>(dtAlternatePicker);
        FSearchInfo->ListName = kAlternatePickerListName;
        FSearchInfo->Thread = FSource.Thread;
        // The callback uses the list and the buttons, so both must exist before the first search.
        // Capturing this is sound because the form owns FSearchInfo.
        FSearchInfo->OnPopulate = [this](TSearchInfo* info) {
            FList->Model().ShowList(info->ResultList(), info->ItemCount(), false);
            ButtonStates();
        };
        FSearchInfo->SetContactSortList(FSource.SortList);
        FSearchInfo->DefaultSortColumn = FSource.DefaultSortColumn;
        // A saved sort column wins; without one the list starts on the default column.
        FSearchInfo->SetCurSortCol(FSource.SortColumn ? FSource.SortColumn : FSource.DefaultSortColumn);
        FSearchInfo->SubsetOnly = AlternateToggleContactsAction->isChecked();
        // Last, because StartSearch uses the delay timer, the filter button, the list and
        // AddButton, and needs the sort columns set.
        StartSearch(true);
    });
    G_AlternatePickerForm = this;
}

TAlternatePickerForm::~TAlternatePickerForm() {
    // A newer form may have taken the global pointer since; it must not be cleared by the older
    // one's end.
    if (G_AlternatePickerForm == this) G_AlternatePickerForm = nullptr;
    // The list lets go of the rows before their search state goes.
    FList->Model().ShowList(nullptr, 0, false);
}

void TAlternatePickerForm::SetEnvironment(const QString& captionText, TCustomContactRepository* contact,
                                          TFormType type) {
    GP_WriteTraceLog(
        QStringLiteral("\"TAlternatePickerForm.SetEnvironment\",\"FormType:%1\"").arg(int(type)));
    // Only the form type, the edited contact and the title change here; FPick keeps what it held,
    // and AddButtonClick reads it for this form type too.
    FFormType = type;
    FEditedContactRef = contact ? contact->ContactRef : QString();
    setWindowTitle(GP_FormatMessage(strSELECT_TEXT, {captionText}));
}

void TAlternatePickerForm::SetEnvironment(const TAlternatePick& pick) {
    FFormType = ftSelectAlternate;
    FPick = pick;
    FEditedContactRef = pick.EditedContactRef;
    setWindowTitle(GP_FormatMessage(strSELECT_TEXT, {pick.ItemType.Name}));
}

QLineEdit* TAlternatePickerForm::SearchEdit(int32_t number) const {
    // Numbers start at 1, as in the object names: 1 gives FEdits[0], while 0 or a number past the
    // last edit gives null.
    return number >= 1 && number <= kAlternatePickerEdits ? FEdits[size_t(number - 1)] : nullptr;
}

TCustomContactRepository* TAlternatePickerForm::SelectedContact() const {
    return FList->Model().ContactAt(FList->SelectedRow());
}

bool TAlternatePickerForm::SelectContact(const QString& contactRef) {
    const int32_t row = FList->Model().RowOfContact(contactRef);
    // A contact outside the rows now shown, for instance one filtered out by the search, leaves
    // the selection as it was.
    if (row < 0) return false;
    FList->SelectRow(row);
    return SelectedContact() != nullptr;
}

void TAlternatePickerForm::ButtonStates() {
    const bool selected = FList->SelectedRow() >= 0;
    AddButton->setEnabled(selected);
    // As the default button, Add also answers Enter in the dialog, so it is the default only while
    // there is something to add.
    AddButton->setDefault(selected);
}

void TAlternatePickerForm::Tell(const QString& text) {
    // A ShowMessage handler replaces the message box, which would otherwise block until the
    // operator closes it. Ask does the same with AskYesNo.
    if (ShowMessage) {
        ShowMessage(text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

bool TAlternatePickerForm::Ask(const QString& text, const QString& caption) {
    if (AskYesNo) return AskYesNo(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TAlternatePickerForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    // For an object that is not a search edit, find returns the end, the number becomes
    // kAlternatePickerEdits + 1 and the event passes on. The second edit gives index 1 and number
    // 2.
    const auto number = int32_t(std::find(FEdits.begin(), FEdits.end(), watched) - FEdits.begin()) + 1;
    if (number > kAlternatePickerEdits) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int32_t rows = FList->Model().rowCount();
        if (rows == 0) return true;
        const int32_t row = FList->SelectedRow();
        // The arrows move the list selection while the focus stays in the edit. With 5 rows and
        // none selected either key picks row 0; Down on row 4 asks for 5 and stays at 4; Up on row
        // 0 stays at 0.
        FList->SelectRow(std::clamp(row < 0 ? 0 : row + (key == Qt::Key_Down ? 1 : -1), 0, rows - 1));
        FList->scrollTo(FList->Model().index(FList->SelectedRow(), 0));
        return true;
    }
    // Escape steps back one edit at a time. In the first edit it passes on to the dialog, which
    // closes as cancelled.
    if (key == Qt::Key_Escape && number > 1) {
        focusPreviousChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAlternatePickerForm::StartSearch(bool showAll) {
    GP_CatchLogContinue("TAlternatePickerForm.StartSearch", [&] {
        if (!FSearchInfo) return;
        // A search started by Enter or by the filter button overtakes a waiting one, which would
        // only repeat it.
        FDelay->stop();
        if (showAll) FSearchInfo->SearchTerms.clear();
        FSearchInfo->SubsetOnly = AlternateToggleContactsAction->isChecked();
        // Without terms the full list is asked for even when showAll is false, as when Enter is
        // pressed in an empty edit.
        FSearchInfo->Search(showAll || FSearchInfo->SearchTerms.empty());
        // An incremental search shows the whole list from the nearest row on.
        if (FSearchInfo->ResultList() && FSearchInfo->ResultList() == FSearchInfo->SortedList() &&
            !FSearchInfo->SearchTerms.empty()) {
            // The search's item index counts in the whole list, so it is turned into a row first.
            // A negative row means there is nothing to scroll to.
            const int32_t row = FList->Model().RowOfListIndex(FSearchInfo->ItemIndex());
            FList->SelectRow(row);
            if (row >= 0) FList->scrollTo(FList->Model().index(row, 0), QAbstractItemView::PositionAtTop);
        }
        ButtonStates();
    });
}

void TAlternatePickerForm::SearchEditChange(int32_t number) {
    GP_CatchLogContinue("TAlternatePickerForm.AltSearchEditChange", [&] {
        FDelay->stop();
        // The other edits are emptied before the terms are read below, so a cleared edit cannot
        // add a term.
        for (int32_t other :
             GP_AlternatePickerEditsToClear(number, FSource.AndSearching, FSource.ClearOnAndSearching))
            FEdits[size_t(other - 1)]->clear();
        FSearchInfo->SearchTerms.clear();
        for (int32_t n = 1; n <= kAlternatePickerEdits; ++n) {
            // Without combined searching only the edit just typed in counts: typing in edit 2
            // yields at most one term, from field 2.
            if (!FSource.AndSearching && n != number) continue;
            TDisplayColumn* column = FSource.SearchFields[size_t(n - 1)];
            const QString text = FEdits[size_t(n - 1)]->text();
            if (column && !text.isEmpty()) FSearchInfo->SearchTerms.emplace_back(column, text);
        }
        // Emptying the last edit brings the full list back at once, without waiting for Enter or
        // the delay.
        if (FSearchInfo->SearchTerms.empty()) {
            StartSearch(true);
            return;
        }
        if (FSource.EnterStartsSearch) return;
        if (FSource.SearchDelayMs <= 0)
            StartSearch(false);
        else
            FDelay->start(FSource.SearchDelayMs);
    });
}

void TAlternatePickerForm::ToggleFilter() {
    GP_CatchLogContinue("TAlternatePickerForm.AlternateToggleContactsActionExecute", [&] {
        const bool checked = AlternateToggleContactsAction->isChecked();
        AlternateToggleContactsAction->setToolTip(checked ? strALL_SEARCH_TEXT : strFILTER_SEARCH_TEXT);
        const bool anyText = std::any_of(FEdits.begin(), FEdits.end(),
                                         [](const QLineEdit* edit) { return !edit->text().isEmpty(); });
        // With empty edits only the tool tip changes here; StartSearch reads the button's state
        // itself the next time it runs.
        if (!anyText) return;
        for (QLineEdit* edit : FEdits)
            edit->clear();
        FSearchInfo->SearchTerms.clear();
        // The terms are cleared first, so that the search for the unchecked state lists
        // everything. Selecting row -1 afterwards removes any selection, and ButtonStates then
        // disables Add.
        if (!checked) StartSearch(true);
        FList->SelectRow(-1);
        ButtonStates();
    });
}

void TAlternatePickerForm::ColumnClicked(int32_t logical) {
    GP_CatchLogContinue("TAlternatePickerForm.AlternateDirectoryListViewColumnClick", [&] {
        const auto& columns = FList->Model().Columns();
        if (logical < 0 || logical >= int32_t(columns.size())) return;
        TDisplayColumn* column = columns[size_t(logical)].Line1;
        // Only the first line's column of a two-line header sorts. A click on the current sort
        // column does not reverse the order; it only repaints the list.
        if (!column || !column->CanSort() || column == FSearchInfo->SortColumn()) {
            FList->viewport()->update();
            return;
        }
        FSearchInfo->SetCurSortCol(column);
        // Searches directly with the terms already collected, so the edits and their results stay
        // and only the order changes.
        FSearchInfo->Search(FSearchInfo->SearchTerms.empty());
    });
}

void TAlternatePickerForm::AddButtonClick() {
    GP_CatchLogContinue("TAlternatePickerForm.AddButtonClick", [&] {
        TCustomContactRepository* chosen = SelectedContact();
        if (!chosen) return;
        // Checked before anything is written: the form type, the chosen and edited contacts and
        // the rows already in both lists decide. A refusal text is shown and the dialog stays open
        // for another choice.
        const QString refusal = GP_AlternatePickerRefusal(FFormType, chosen->ContactRef, FEditedContactRef,
                                                          GP_AlternateRowRefs(FPick.Assistant),
                                                          GP_AlternateRowRefs(FPick.Alternates));
        if (!refusal.isEmpty()) {
            Tell(refusal);
            return;
        }
        // With no tree to write into, accepting is all there is to do; the choice can still be
        // read through SelectedContact.
        if (FFormType == ftSelectCallFWD || !FPick.Target) {
            accept();
            return;
        }
        const QStringList texts = RowTexts ? RowTexts(*chosen) : QStringList{chosen->FullName()};
        if (FPick.Add) {
            auto* row = new QTreeWidgetItem(FPick.Target, texts);
            // The reference is stored as item data beside the visible texts, so the row can be
            // traced to its contact even when two contacts show the same name.
            row->setData(0, arrContactRef, chosen->ContactRef);
            row->setData(0, arrPropertyName, FPick.ItemType.PropertyName);
            FPick.Target->setCurrentItem(row);
            accept();
            return;
        }
        QTreeWidgetItem* row = FPick.Target->currentItem();
        if (!row) {
            accept();
            return;
        }
        const QString name = FPick.ItemType.Name;
        // Answering No leaves the old row untouched and the dialog open.
        if (!Ask(GP_FormatMessage(strSURE_TO_REPLACE_THIS, {name}),
                 GP_FormatMessage(strREPLACE_TEXT, {name})))
            return;
        // Stops at the shorter of the two: with 2 texts and 3 columns the third column keeps its
        // old text, and surplus texts are dropped.
        for (int column = 0; column < texts.size() && column < FPick.Target->columnCount(); ++column)
            row->setText(column, texts[column]);
        // Only the contact reference is replaced; the row keeps the property name it already has.
        row->setData(0, arrContactRef, chosen->ContactRef);
        accept();
    });
}
