/*
 * Edits a working copy of a serial call's numbers, held in the rows of a list, and writes it to
 * the call only on Start or OK. SetEnviroment fills the widgets and remembers just the call's id.
 * Changes to the rows lead to NumberListClick, which derives the button states and the number box
 * from the list and has NumbersComboBoxChange pick the default button. StoreOnCall looks the call
 * up again by its id and rebuilds its numbers from the rows. OK then sends them as call data as
 * well, while Start leaves the calling to whoever reads the dialog's result.
 */
#include "dialogs/SerialCallForm.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallDataBatches.h"
#include "core/ExceptionHandling.h"
#include "core/HelpOpener.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Goes by the selection, not the current item: after clearSelection a row can still be current,
// and the handlers must then see no row at all.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// Item data role, on column 0, for the name stored with a number on the call. It is kept apart
// from the contact name shown in column 1.
constexpr int kKeptNameRole = Qt::UserRole + 1;

// Gives the call an empty serial call when it has none, so merely opening the dialog attaches one.
// The result is nullptr without a call, or when the object held there is not a TSerialCall.
TSerialCall* SerialOfCall(TLocalCall* call) {
    if (!call) return nullptr;
    if (!call->SerialCall) call->SerialCall = std::make_unique<TSerialCall>();
    return dynamic_cast<TSerialCall*>(call->SerialCall.get());
}

// The keys a number may be typed with; control keys (copy, paste, backspace) pass as well.
bool SerialNumberKey(const QString& text) {
    static const QString kAllowed = QStringLiteral(" #()*+-.0123456789");
    return text.size() == 1 && kAllowed.contains(text.front());
}

// Auto-default is switched off because a dialog's buttons otherwise become the default on taking
// the focus, which would upset the choice NumbersComboBoxChange makes.
QPushButton* NamedButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TSerialCallForm::TSerialCallForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SerialCallForm"));
    setWindowTitle(QStringLiteral("Serial Call"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    FNumbersComboBox = new QComboBox(this);
    FNumbersComboBox->setObjectName(QStringLiteral("NumbersComboBox"));
    FNumbersComboBox->setEditable(true);
    // Without this, Enter in the box would add the typed text to the drop-down list.
    FNumbersComboBox->setInsertPolicy(QComboBox::NoInsert);
    FNumbersComboBox->lineEdit()->setMaxLength(15);
    FNumbersComboBox->lineEdit()->installEventFilter(this);
    top->addWidget(FNumbersComboBox, 0, 0);
    FAddButton = NamedButton(QStringLiteral("&Add"), "AddButton", this);
    FReplaceButton = NamedButton(QStringLiteral("&Replace"), "ReplaceButton", this);
    top->addWidget(FAddButton, 0, 1);
    top->addWidget(FReplaceButton, 0, 2);

    FNumberList = new QTreeWidget(this);
    FNumberList->setObjectName(QStringLiteral("NumberList"));
    FNumberList->setHeaderLabels({QStringLiteral("Number"), QStringLiteral("Name")});
    FNumberList->setRootIsDecorated(false);
    FNumberList->setSelectionMode(QAbstractItemView::SingleSelection);
    FNumberList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FNumberList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FNumberList->header()->setStretchLastSection(true);
    top->addWidget(FNumberList, 1, 0, 4, 1);
    FNumberUp = new QToolButton(this);
    FNumberUp->setObjectName(QStringLiteral("NumberUp"));
    FNumberUp->setArrowType(Qt::UpArrow);
    FNumberDown = new QToolButton(this);
    FNumberDown->setObjectName(QStringLiteral("NumberDown"));
    FNumberDown->setArrowType(Qt::DownArrow);
    FDeleteButton = NamedButton(QStringLiteral("&Delete"), "DeleteButton", this);
    FClearButton = NamedButton(QStringLiteral("Cl&ear"), "ClearButton", this);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(FNumberUp);
    arrows->addWidget(FNumberDown);
    top->addLayout(arrows, 1, 1, 1, 2);
    top->addWidget(FDeleteButton, 2, 1, 1, 2);
    top->addWidget(FClearButton, 3, 1, 1, 2);
    layout->addLayout(top, 1);

    auto* completion = new QGroupBox(QStringLiteral(" When serial call completes "), this);
    completion->setObjectName(QStringLiteral("CallCompletionRadio"));
    auto* radios = new QHBoxLayout(completion);
    FCallCompletionRadio = new QButtonGroup(this);
    const QStringList items{QStringLiteral("Recall to operator"), QStringLiteral("Clear call")};
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], completion);
        // The button id is the completion action itself, 0 for recall and 1 for clear:
        // SetEnviroment picks the radio by it and StoreOnCall writes it back. The order of the
        // captions therefore matters.
        FCallCompletionRadio->addButton(radio, i);
        radios->addWidget(radio);
    }
    layout->addWidget(completion);

    FNotes = new QPlainTextEdit(this);
    FNotes->setObjectName(QStringLiteral("Notes"));
    FNotes->setTabChangesFocus(true);
    FNotes->setToolTip(QStringLiteral("Press Ctrl+Enter for a new line."));
    FNotes->installEventFilter(this);
    FNotes->setMaximumHeight(80);
    layout->addWidget(FNotes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FStartButton = NamedButton(QStringLiteral("&Start"), "StartButton", this);
    FOkButton = NamedButton(QStringLiteral("&OK"), "OkButton", this);
    FCancelButton = NamedButton(QStringLiteral("&Cancel"), "CancelButton", this);
    QPushButton* help = NamedButton(QStringLiteral("&Help"), "HelpButton", this);
    for (QPushButton* button : {FStartButton, FOkButton, FCancelButton, help})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] {
        GP_CatchLogContinue("TSerialCallForm.HelpButtonClick", [this] { GP_OpenHelpContext(HelpContext()); });
    });

    connect(FAddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(FReplaceButton, &QPushButton::clicked, this, [this] { ReplaceButtonClick(); });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(FClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    connect(FNumberUp, &QToolButton::clicked, this, [this] { NumberUpClick(); });
    connect(FNumberDown, &QToolButton::clicked, this, [this] { NumberDownClick(); });
    // The signal also comes when code changes the selection, as ExchangeItems does.
    // NumberListClick must therefore not alter the selection itself, or it would call itself
    // again.
    connect(FNumberList, &QTreeWidget::itemSelectionChanged, this, [this] { NumberListClick(); });
    connect(FNumbersComboBox, &QComboBox::editTextChanged, this, [this] { NumbersComboBoxChange(); });
    connect(FStartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
    connect(FOkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    // Closes without StoreOnCall, so the rows are dropped. scrCancel equals QDialog::Rejected, so
    // Escape gives the same result.
    connect(FCancelButton, &QPushButton::clicked, this, [this] { done(scrCancel); });
    resize(420, 400);
}

// The shown name is looked up afresh, while keptName goes unseen into the item data for
// StoreOnCall. Numbers typed by the operator pass an empty keptName.
void TSerialCallForm::FillRow(QTreeWidgetItem* row, const QString& number, const QString& keptName) {
    const QString name = ContactNameOf ? ContactNameOf(number) : QString();
    row->setText(0, number);
    row->setText(1, name);
    row->setData(0, kKeptNameRole, keptName);
}

void TSerialCallForm::SetEnviroment(TLocalCall* call) {
    GP_CatchLogContinue("TSerialCallForm.SetEnviroment", [&] {
        // With -1 for a missing call, the fill stops below once the list has been emptied.
        FCallID = call ? call->CallID : -1;
        FNumberUp->setEnabled(false);
        FNumberDown->setEnabled(false);
        FReplaceButton->setEnabled(false);
        FDeleteButton->setEnabled(false);
        FNumberList->clear();
        const TSerialCall* serial = SerialOfCall(call);
        if (!serial) return;
        for (const QString& entry : serial->Numbers) {
            auto* row = new QTreeWidgetItem(FNumberList);
            // An entry is "number=name", split at the first "=": "0123=Desk=2" gives the number
            // "0123" and the kept name "Desk=2". An entry without "=" has an empty kept name.
            FillRow(row, entry.section('=', 0, 0), entry.section('=', 1));
        }
        // The entry being called stands out while the serial call runs.
        if (serial->Count() > 0 && serial->Started && !serial->Completed)
            if (QTreeWidgetItem* current = FNumberList->topLevelItem(serial->Position)) {
                // topLevelItem returns nullptr for a position outside the list, in which case no
                // row is marked.
                QFont bold = current->font(0);
                bold.setBold(true);
                for (int column = 0; column < 2; ++column) {
                    current->setFont(column, bold);
                    current->setForeground(column, Qt::blue);
                }
            }
        if (QAbstractButton* radio = FCallCompletionRadio->button(serial->CompletionAction ? 1 : 0))
            radio->setChecked(true);
        // The call cannot be null here, since SerialOfCall returns nullptr for a null call and the
        // fill has then already ended.
        FNotes->setPlainText(call->Notes);
        // Runs once the rows are in place, because Start and Clear depend on their count.
        NumberListClick();
        NumbersComboBoxChange();
        FNumbersComboBox->setFocus();
    });
}

// Refuses a number found in the queue location list and tells the operator itself, so callers only
// have to stop. While no such list exists, numbers pass unchecked.
bool TSerialCallForm::ValidateNumber(const QString& number) {
    bool valid = true;
    GP_CatchLogContinue("TSerialCallForm.ValidateNumber", [&] {
        if (G_QueueLocationList && G_QueueLocationList->IndexByRRG(number) >= 0) {
            valid = false;
            QMessageBox::warning(this, windowTitle(), strSERIAL_CALL_Q_LOC_ERROR);
        }
    });
    return valid;
}

void TSerialCallForm::AddButtonClick() {
    GP_CatchLogContinue("TSerialCallForm.AddButtonClick", [&] {
        const QString number = FNumbersComboBox->currentText().trimmed();
        if (number.isEmpty() || !ValidateNumber(number)) return;
        // An item built with the list as its parent is appended at once, so the checks have to
        // come first. Duplicates are accepted: the same number may stand in the list twice.
        FillRow(new QTreeWidgetItem(FNumberList), number, QString());
        FNumberList->clearSelection();
        // Called outright, because clearing a selection that is already empty sends no signal, and
        // the new row count must still reach Start and Clear. With no row selected it also empties
        // the box for the next number.
        NumberListClick();
    });
}

void TSerialCallForm::ReplaceButtonClick() {
    GP_CatchLogContinue("TSerialCallForm.ReplaceButtonClick", [&] {
        QTreeWidgetItem* row = SelectedRow(FNumberList);
        const QString number = FNumbersComboBox->currentText().trimmed();
        if (!row || number.isEmpty() || !ValidateNumber(number)) return;
        // The empty kept name drops the one stored with the old number, which would not belong to
        // the new one.
        FillRow(row, number, QString());
        FNumberList->clearSelection();
        NumberListClick();
    });
}

void TSerialCallForm::DeleteButtonClick() {
    GP_CatchLogContinue("TSerialCallForm.DeleteButtonClick", [&] {
        // Deleting a tree item takes it out of its list, and deleting nullptr does nothing, so no
        // check for a selection is needed. Clearing the selection next leaves Delete disabled
        // until a row is picked again.
        delete SelectedRow(FNumberList);
        FNumberList->clearSelection();
        NumberListClick();
    });
}

void TSerialCallForm::ClearButtonClick() {
    GP_CatchLogContinue("TSerialCallForm.ClearButtonClick", [&] {
        FNumberList->clear();
        NumberListClick();
    });
}

// Takes the row out and puts it back at the other index, which for neighbours is a swap: moving A
// down in A, B, C leaves B, C, and inserting at 1 gives B, A, C. The range check also covers
// NumberDownClick on the last row, where "to" equals the row count.
void TSerialCallForm::ExchangeItems(int32_t from, int32_t to) {
    GP_CatchLogContinue("TSerialCallForm.ExchangeItems", [&] {
        if (from < 0 || to < 0 || from >= FNumberList->topLevelItemCount() ||
            to >= FNumberList->topLevelItemCount())
            return;
        QTreeWidgetItem* row = FNumberList->takeTopLevelItem(from);
        FNumberList->insertTopLevelItem(to, row);
        // The row lost its selection when it was taken out. Selecting it again lets the operator
        // press the arrow repeatedly, and the selection signal makes NumberListClick set the
        // arrows for the new position.
        FNumberList->setCurrentItem(row);
        row->setSelected(true);
    });
}

void TSerialCallForm::NumberUpClick() {
    // Without a selected row the index is -1, which the test below rejects together with 0, the
    // top row.
    const int32_t index = FNumberList->indexOfTopLevelItem(SelectedRow(FNumberList));
    if (index > 0) ExchangeItems(index, index - 1);
}

void TSerialCallForm::NumberDownClick() {
    const int32_t index = FNumberList->indexOfTopLevelItem(SelectedRow(FNumberList));
    if (index >= 0) ExchangeItems(index, index + 1);
}

// Brings the dialog in line with the rows and the selection. Start and Clear need at least one
// row; Replace, Delete and the arrows need a selected one. The box takes the selected number, so
// that Replace starts from it, or is left empty.
void TSerialCallForm::NumberListClick() {
    GP_CatchLogContinue("TSerialCallForm.NumberListClick", [&] {
        const int32_t count = FNumberList->topLevelItemCount();
        FStartButton->setEnabled(count > 0);
        FClearButton->setEnabled(count > 0);
        FNumbersComboBox->clear();
        FNumbersComboBox->clearEditText();
        QTreeWidgetItem* row = SelectedRow(FNumberList);
        const int32_t index = row ? FNumberList->indexOfTopLevelItem(row) : -1;
        // Of three rows, the first can only go down, the last only up, and the middle one both
        // ways.
        FNumberUp->setEnabled(row && index > 0);
        FNumberDown->setEnabled(row && index < count - 1);
        FReplaceButton->setEnabled(row != nullptr);
        FDeleteButton->setEnabled(row != nullptr);
        if (row) FNumbersComboBox->setEditText(row->text(0));
        // Needed even when the box text stayed the same and sent no signal, since the default
        // button also depends on whether Start was enabled above.
        NumbersComboBoxChange();
    });
}

// Keeps one default button for Enter: Add while there is text, else Start if it is enabled, else
// OK. Blanks count as no text, just as AddButtonClick trims them away.
void TSerialCallForm::NumbersComboBoxChange() {
    const bool text = !FNumbersComboBox->currentText().trimmed().isEmpty();
    FAddButton->setEnabled(text);
    FAddButton->setDefault(text);
    FStartButton->setDefault(!text && FStartButton->isEnabled());
    FOkButton->setDefault(!FAddButton->isDefault() && !FStartButton->isDefault());
}

// Replaces the call's numbers with the rows, in list order, rather than merging them. When the
// extension or the call is no longer found, nothing is written and nullptr is returned.
TLocalCall* TSerialCallForm::StoreOnCall() {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    TLocalCall* call = extension ? extension->FindCall(FCallID) : nullptr;
    TSerialCall* serial = SerialOfCall(call);
    if (!serial) return nullptr;
    // The call's own action is put back after Clear and stands while the numbers are added; the
    // radio choice replaces it after the loop.
    const uint8_t completion = serial->CompletionAction;
    serial->Clear();
    serial->CompletionAction = completion;
    for (int row = 0; row < FNumberList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = FNumberList->topLevelItem(row);
        // A number the list already carried keeps the resource name it came with.
        serial->AddNumber(item->text(0), item->data(0, kKeptNameRole).toString(), true);
    }
    // checkedId is -1 when no radio is checked; max turns that into 0, recall to operator, where
    // the bare cast would store 255.
    serial->CompletionAction = uint8_t(std::max(0, FCallCompletionRadio->checkedId()));
    call->Notes = FNotes->toPlainText();
    return call;
}

void TSerialCallForm::OkButtonClick() {
    GP_CatchLogContinue("TSerialCallForm.OkButtonClick", [&] {
        TLocalCall* call = StoreOnCall();
        if (!call) return;
        const auto* serial = dynamic_cast<const TSerialCall*>(call->SerialCall.get());
        // An emptied list is still stored on the call, but no call data is sent for it.
        if (serial && serial->Count() > 0) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TSerialCallForm.OkButtonClick\",\"Adding serial call data to call\""));
            QString list;
            serial->GetAsText(list);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_DataAddedBy"), CC_ClientReference(), false,
                                      true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_SerialCallNumList"), list, false, true);
            // Blank notes are kept on the call by StoreOnCall but are not sent.
            if (!call->Notes.trimmed().isEmpty())
                GP_PrepareBatchDataToCall(QStringLiteral("Console_HeldNotes"), call->Notes, false, true);
            // Only this step is handed the call, so the items above must have been prepared before
            // it.
            GP_AddBatchDataToCall(call, true);
        }
    });
    // Stands outside the guarded block, so the dialog closes even when the call has ended in the
    // meantime and nothing was stored.
    done(scrKeep);
}

void TSerialCallForm::StartButtonClick() {
    // Only stores the list and sends no call data; the scrStart result is what tells the opener to
    // begin calling.
    GP_CatchLogContinue("TSerialCallForm.StartButtonClick", [&] { StoreOnCall(); });
    done(scrStart);
}

bool TSerialCallForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FNumbersComboBox->lineEdit()) {
            // Only what dials is typed; control keys (copy, paste, backspace, moves) pass.
            const QString text = key->text();
            // The empty test comes first because text.front() needs a character; arrow keys, for
            // instance, carry no text. Return and Escape carry control characters and so pass too.
            const bool control = text.isEmpty() || (key->modifiers() & Qt::ControlModifier) ||
                                 key->key() == Qt::Key_Backspace ||
                                 text.front().category() == QChar::Other_Control;
            if (!control && !SerialNumberKey(text)) return true;
        } else if (watched == FNotes && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (key->modifiers() & Qt::ControlModifier) {
                // The line break is inserted here and the key swallowed, so the memo does not
                // handle it a second time.
                FNotes->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            // Enter alone presses the default button, as anywhere else in the dialog.
            for (QPushButton* button : {FAddButton, FStartButton, FOkButton})
                if (button->isDefault() && button->isEnabled()) {
                    // The loop has to end with this click. Adding a number empties the box and
                    // makes Start the default, so going on would press Start as well.
                    button->click();
                    return true;
                }
            // Swallowed even when no default button could be pressed, so that plain Enter does not
            // break the line in the notes.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
