/*
 * Edits the alternate texts of one property on private copies, so the caller's lists stay as they
 * were until OK. SetEnvironment copies the matching entries into FEntries and gives each list row
 * the address of its copy; Add, Replace and Delete then change rows and copies together and set
 * FModified. OKButtonClick moves the result into the caller's two lists, which are held by address
 * and must live until then. Selecting a row fills the edit, and the edit's text decides which
 * buttons are enabled and which one Enter presses.
 */
#include "dialogs/AlternatesForm.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/MessageFormat.h"
#include "core/StringConstants.h"
#include "session/contacts/ContactList.h"
#include "settings/QelStartupConfigU.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Called from catch blocks, so that an exception ends in the log instead of passing through Qt's
// signal delivery, which does not support that.
void AlternatesFormLog(const char* procedure) {
    GP_LogCaughtException(QStringLiteral("TAlternatesForm.") + QLatin1String(procedure));
}

// An unknown property keeps alternates this short.
constexpr int32_t kDefaultAlternateLength = 20;

} // namespace

TAlternatesForm::TAlternatesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlternatesForm"));
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
    };
    AskYesNo = [this](const QString& text, const QString& caption) {
        // No is the default button, so pressing Enter at once leaves the entry as it is.
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    BuildControls();
}

TAlternatesForm::~TAlternatesForm() = default;

void TAlternatesForm::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    FGroup = new QGroupBox(QStringLiteral(" Alternate Details "));
    FGroup->setObjectName(QStringLiteral("KeywordDetailsGroupBox"));
    auto* group = new QVBoxLayout(FGroup);
    FList = new QListWidget;
    FList->setObjectName(QStringLiteral("AlternatesListBox"));
    // With sorting on, the list picks the row of an added or renamed item itself, so code that
    // adds or renames must go on with the item and not with a row number.
    FList->setSortingEnabled(true);
    FList->setMinimumSize(235, 249);
    FList->installEventFilter(this);
    group->addWidget(FList);
    FEdit = new QLineEdit;
    FEdit->setObjectName(QStringLiteral("AlternateEdit"));
    group->addWidget(FEdit);
    auto* buttons = new QHBoxLayout;
    FAdd = new QPushButton(QStringLiteral("Add"));
    FAdd->setObjectName(QStringLiteral("AddButton"));
    FReplace = new QPushButton(QStringLiteral("Replace"));
    FReplace->setObjectName(QStringLiteral("ReplaceButton"));
    FDelete = new QPushButton(QStringLiteral("Delete"));
    FDelete->setObjectName(QStringLiteral("DeleteButton"));
    // Push buttons in a dialog are auto default unless told otherwise and would take Enter while
    // they have the focus. Here the default is moved by hand between Add and OK.
    for (QPushButton* button : {FAdd, FReplace, FDelete}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    group->addLayout(buttons);
    outer->addWidget(FGroup);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FOK = new QPushButton(QStringLiteral("&OK"));
    FOK->setObjectName(QStringLiteral("OKButton"));
    FOK->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("&Cancel"));
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    bottom->addWidget(FOK);
    bottom->addWidget(FCancel);
    outer->addLayout(bottom);

    // A click, the arrow keys and a selection the form makes itself all show the chosen entry.
    connect(FList, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
    // Enter adds while the text can be added and confirms the dialog otherwise. ButtonStates has
    // to run first, because both defaults follow from the new state of FAdd. A text set by the
    // form itself arrives here too, which is why a finished change ends with ButtonsAfterChange.
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        ButtonStates();
        FAdd->setDefault(FAdd->isEnabled());
        FOK->setDefault(!FAdd->isEnabled());
    });
    connect(FAdd, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(FReplace, &QPushButton::clicked, this, [this] { ReplaceButtonClick(); });
    connect(FDelete, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(FOK, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAlternatesForm::SetupFont() {
    try {
        // The operator's font size; the layouts grow the buttons and the group with their captions.
        if (QelStartupCfg) {
            QFont font = this->font();
            font.setPointSize(QelStartupCfg->GetFontPointSize());
            setFont(font);
        }
    } catch (...) {
        AlternatesFormLog("SetupFont");
    }
}

void TAlternatesForm::SetEnvironment(TWorkingKeywords& working, TWorkingKeywords& removed, bool readOnly,
                                     const QString& propertyName, const QString& fieldCaption,
                                     const QString& mainValue) {
    try {
        SetupFont();
        FReadOnly = readOnly;
        setWindowTitle(strALTERNATE_TEXT + QLatin1Char(' ') + fieldCaption);
        FWorkingList = &working;
        FRemovedList = &removed;
        FPropertyName = propertyName;
        FFieldCaption = fieldCaption;
        FMainValue = mainValue;
        // Removals of an earlier visit that did not end in OK are dropped here, so they cannot
        // reach the new caller's removed list.
        FOwnRemoved.clear();
        const TContactProperty* property =
            G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(propertyName) : nullptr;
        // A property that is found but has a Field3 of 0 or less gets the default of 20 as well.
        FEdit->setMaxLength(property && property->Field3 > 0 ? property->Field3 : kDefaultAlternateLength);
        // The rows go before the copies, since each row holds the plain address of one.
        FList->clear();
        FEntries.clear();
        for (const auto& entry : working) {
            if (entry->PropertyName != propertyName) continue;
            // The copy keeps the entry's stored value, so that a text replaced in an earlier visit is
            // still sent as a change.
            auto copy = std::make_unique<TWorkingKeyword>(*entry);
            auto* item = new QListWidgetItem(copy->Text);
            // The address is that of the heap object, so it stays valid when the owning pointer
            // moves into FEntries and when that vector grows.
            item->setData(Qt::UserRole, QVariant::fromValue(quintptr(copy.get())));
            FList->addItem(item);
            FEntries.push_back(std::move(copy));
        }
        FGroup->setEnabled(!FReadOnly);
        FEdit->setFocus();
        ButtonStates();
    } catch (...) {
        AlternatesFormLog("SetEnvironment");
    }
    // Stands outside the try so that a failed fill also counts as unmodified; OK without a later
    // change then closes like Cancel and leaves the caller's lists alone.
    FModified = false;
}

// The pointer is borrowed: FEntries owns the entry, and the row must be gone before the entry is.
// A row outside the list gives nullptr.
TWorkingKeyword* TAlternatesForm::EntryOf(int row) const {
    QListWidgetItem* item = FList->item(row);
    return item ? reinterpret_cast<TWorkingKeyword*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Searches by address, because sorting can move an entry to another row at every change; -1 when
// no row shows it.
int TAlternatesForm::RowOf(const TWorkingKeyword* entry) const {
    for (int row = 0; row < FList->count(); ++row)
        if (EntryOf(row) == entry) return row;
    return -1;
}

void TAlternatesForm::ButtonStates() {
    const bool text = !FEdit->text().trimmed().isEmpty();
    // A list can have a current item that is not selected, so both are tested before Replace and
    // Delete are offered.
    const bool selected =
        FList->currentRow() >= 0 && FList->currentItem() && FList->currentItem()->isSelected();
    FReplace->setEnabled(selected && text);
    // A full list turns off Add alone; Replace does not change the count and stays available.
    FAdd->setEnabled(text && FList->count() < FMaxAlternates);
    FDelete->setEnabled(selected);
}

// Must be the last step on the controls after a change: filling the edit and moving the selection
// run ButtonStates, which enables Add again for a text that is already in the list. The next
// change of the text brings the buttons back through textChanged.
void TAlternatesForm::ButtonsAfterChange() {
    FReplace->setEnabled(false);
    FAdd->setEnabled(false);
    FAdd->setDefault(false);
    FDelete->setEnabled(FList->currentItem() != nullptr);
    FOK->setDefault(true);
}

void TAlternatesForm::FocusEdit(bool selectAll) {
    FEdit->setFocus();
    if (selectAll)
        FEdit->selectAll();
    else
        FEdit->end(false);
}

// Runs for selections made in code as well, such as the setCurrentItem in Add, so it must not rely
// on a click or change the list itself.
void TAlternatesForm::ListClick() {
    try {
        QListWidgetItem* item = FList->currentItem();
        if (!item) {
            FEdit->clear();
        } else {
            FEdit->setText(item->text());
            // The edit counts as disabled while its group is, as in a read-only visit, and is then
            // not given the focus.
            if (FEdit->isEnabled()) FocusEdit(true);
        }
        // Needed although textChanged does the same: setting a text the edit already holds sends
        // no signal, yet the selection has changed.
        ButtonStates();
    } catch (...) {
        AlternatesFormLog("AlternatesListBoxClick");
    }
}

bool TAlternatesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key follows the button's state and takes the same path, question included. The event
        // still goes on to the base class.
        if (key == Qt::Key_Delete && FDelete->isEnabled()) DeleteButtonClick();
    }
    return QDialog::eventFilter(watched, event);
}

// Ignores case and looks only at this property's copies. Replace passes its own entry as except,
// so changing "anna" to "Anna" is allowed; Add passes nullptr, which leaves no entry out.
bool TAlternatesForm::HeldByAnother(const QString& text, const TWorkingKeyword* except) const {
    for (const auto& entry : FEntries)
        if (entry.get() != except && entry->Text.compare(text, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TAlternatesForm::ShowDangerousInputMessage(const QString& offending) {
    QString shown = offending;
    shown.replace(QLatin1String("&"), QLatin1String("&&"));
    ShowMessage(strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + QStringLiteral("\r\n\r\n") + shown);
}

void TAlternatesForm::AddButtonClick() {
    try {
        const QString text = FEdit->text().trimmed();
        QString offending;
        // The tests run from the text alone to the comparison with other entries, and the first
        // that fails gives the one message shown. Focus is set before the message so that typing
        // can go on in the edit once it closes.
        if (text.isEmpty()) {
            FEdit->setFocus();
            ShowMessage(GP_FormatMessage(strMUST_ENTER_ALTERNATE, {FFieldCaption}));
        } else if (GP_ContainsMarkup(text, offending)) {
            FEdit->setFocus();
            ShowDangerousInputMessage(offending);
        } else if (text.compare(FMainValue, Qt::CaseInsensitive) == 0) {
            FEdit->setFocus();
            ShowMessage(GP_FormatMessage(strALTERNATE_MUST_BE_DIFFERENT, {FFieldCaption, FFieldCaption}));
        } else if (HeldByAnother(text, nullptr)) {
            FocusEdit(false);
            ShowMessage(GP_FormatMessage(strALTERNATE_ALREADY_EXISTS, {FFieldCaption}));
        } else {
            auto entry = std::make_unique<TWorkingKeyword>();
            entry->Text = text;
            entry->PropertyName = FPropertyName;
            auto* item = new QListWidgetItem(text);
            // The address has to be read before the next line moves the entry away and leaves the
            // local pointer null.
            item->setData(Qt::UserRole, QVariant::fromValue(quintptr(entry.get())));
            FEntries.push_back(std::move(entry));
            FList->addItem(item);
            // Fires the selection signal, so ListClick refills the edit and updates the buttons
            // before this call returns.
            FList->setCurrentItem(item);
            FEdit->selectAll();
            ButtonsAfterChange();
            FModified = true;
        }
    } catch (...) {
        AlternatesFormLog("AddButtonClick");
    }
}

void TAlternatesForm::ReplaceButtonClick() {
    try {
        QListWidgetItem* item = FList->currentItem();
        if (!item) return;
        TWorkingKeyword* selected = EntryOf(FList->row(item));
        const QString text = FEdit->text().trimmed();
        // Markup is refused as on Add: Replace would otherwise let it in.
        QString offending;
        if (text.isEmpty()) {
            FEdit->setFocus();
            ShowMessage(GP_FormatMessage(strMUST_ENTER_ALTERNATE, {FFieldCaption}));
        } else if (GP_ContainsMarkup(text, offending)) {
            FEdit->setFocus();
            ShowDangerousInputMessage(offending);
        } else if (text.compare(FMainValue, Qt::CaseInsensitive) == 0) {
            FEdit->setFocus();
            ShowMessage(GP_FormatMessage(strALTERNATE_MUST_BE_DIFFERENT, {FFieldCaption, FFieldCaption}));
        } else if (HeldByAnother(text, selected)) {
            FocusEdit(false);
            ShowMessage(GP_FormatMessage(strALTERNATE_ALREADY_EXISTS, {FFieldCaption}));
        } else if (!AskYesNo(GP_FormatMessage(strREPLACE_ALTERNATE, {FFieldCaption}), strCONFIRM_TEXT)) {
            FEdit->setFocus();
        } else {
            // The stored value stays: the change goes to the server as an amendment of the same item.
            selected->Text = text;
            // Can move the row to its new sorted place; the item pointer stays valid, so the
            // selection is set through it.
            item->setText(text);
            FList->setCurrentItem(item);
            FocusEdit(true);
            ButtonsAfterChange();
            FModified = true;
        }
    } catch (...) {
        AlternatesFormLog("ReplaceButtonClick");
    }
}

void TAlternatesForm::DeleteButtonClick() {
    try {
        QListWidgetItem* item = FList->currentItem();
        if (!item) return;
        if (!AskYesNo(GP_FormatMessage(strDELETE_ALTERNATE, {FFieldCaption}), strCONFIRM_TEXT)) {
            FEdit->setFocus();
            return;
        }
        const int row = FList->row(item);
        // Read before the row is taken out, since the address is stored in the item.
        TWorkingKeyword* entry = EntryOf(row);
        // takeItem hands the item over to the caller, so it has to be deleted here; the entry
        // itself is still owned by FEntries.
        delete FList->takeItem(row);
        auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                  [&](const auto& owned) { return owned.get() == entry; });
        if (found != FEntries.end()) {
            // One the server holds is deleted there on OK; one added here is simply gone.
            if (!(*found)->ItemRef.isEmpty()) FOwnRemoved.push_back(std::move(*found));
            // Erases the slot in both cases; for an entry moved to FOwnRemoved it holds only a
            // null pointer by now.
            FEntries.erase(found);
        }
        // Selects the entry that moved up into the gap, or the new last one: with three rows,
        // deleting row 0 selects row 0, and deleting row 2 gives min(2, 1) = 1.
        if (FList->count() > 0) FList->setCurrentRow(std::min(row, FList->count() - 1));
        // Also covers the emptied list, where no row is left to fill the edit and it has to become
        // empty.
        FEdit->setText(FList->currentItem() ? FList->currentItem()->text() : QString());
        ButtonsAfterChange();
        FModified = true;
    } catch (...) {
        AlternatesFormLog("DeleteButtonClick");
    }
}

void TAlternatesForm::OKButtonClick() {
    try {
        // Without a change the dialog ends as rejected, so the caller can tell that its lists were
        // not touched.
        if (!FModified || !FWorkingList || !FRemovedList) {
            reject();
            return;
        }
        // The latest removal goes first: deleting A and then B appends B, A.
        for (auto it = FOwnRemoved.rbegin(); it != FOwnRemoved.rend(); ++it)
            FRemovedList->push_back(std::move(*it));
        FOwnRemoved.clear();
        // Has to come before the copies are appended, as they carry the same property name and
        // would be erased too. Entries of other properties stay and end up in front of the new
        // ones.
        std::erase_if(*FWorkingList, [&](const auto& entry) { return entry->PropertyName == FPropertyName; });
        // In the list's (sorted) order: the order the entries are numbered in when they are sent.
        for (int row = 0; row < FList->count(); ++row) {
            TWorkingKeyword* shown = EntryOf(row);
            auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                      [&](const auto& owned) { return owned.get() == shown; });
            // Leaves a null pointer in FEntries, which later searches pass over because a row's
            // address is not null.
            if (found != FEntries.end()) FWorkingList->push_back(std::move(*found));
        }
        // What is left here are emptied slots, and the rows now point into the caller's list, so
        // both go. The form needs SetEnvironment again before its next use.
        FEntries.clear();
        FList->clear();
        accept();
    } catch (...) {
        AlternatesFormLog("OKButtonClick");
    }
}
