/*
 * Shows and edits one personal directory group in a dialog: its name and description, the
 * directory groups it uses and up to kRows filter rows. Build makes the controls and Fill loads
 * the setup into them; after that each edit reaches Changed, which records whether details or
 * filter were touched. FFilling mutes that path while code itself writes to the controls. OK runs
 * Validate, which collects the filter rows, and then sends the name and description through the
 * server interface when they changed or the group is new. The filter rows and used groups are not
 * sent here; they stay in the form to be read.
 */
#include "console_window/PersonalDirGroupForm.h"

#include "core/ExceptionHandling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Has to stay the first entry of each field box: FieldOf takes index 0 to mean that no field is
// chosen.
const char* const kSelectField = "Select field";
// These texts are more than captions: Fill looks a stored condition up by its text, and
// GroupFormIsRange compares against two of them. A changed wording must be changed in those places
// too.
const QStringList kTextConditions = {"begins with", "contains", "ends with", "is equal to"};
const QStringList kNumberConditions = {"begins with",
                                       "contains",
                                       "ends with",
                                       "is equal to",
                                       "is greater than or equal to",
                                       "is less than or equal to"};
const QStringList kContactTypes = {"internal contact", "external contact"};
// The characters a number value may hold when numbers are numeric.
const QString kNumberChars = QStringLiteral("0123456789() -+.#*,");

// Tells the two conditions that can be paired as lower and upper bound; DuplicateFilter lets a
// number field appear twice only for such a pair.
bool GroupFormIsRange(const QString& condition) {
    return condition == QLatin1String("is greater than or equal to") ||
           condition == QLatin1String("is less than or equal to");
}

} // namespace

// Returns the first piece of the text that looks like the start of markup, or an empty string when
// there is none. Each position is tried against both lists. "a<b" gives "<b", while "a < b" and
// "1<2" pass, since a space or a digit follows the sign. "&#60;5" passes the first list because of
// the digit, but the second finds "&" before "#" and gives "&#".
QString TPersonalDirGroupForm::DangerousInput(const QString& text) {
    // "<" (or an encoding of it) before "!", "/", "?" or a letter; "&" (or an encoding) before "#".
    static const QStringList kOpen = {"<", "%3c", "&lt;", "&#60;", "&#x3c;"};
    static const QStringList kAmp = {"&", "%26", "&amp;", "&#38;", "&#x26;"};
    // The encodings are matched in any case, so "%3C" counts like "%3c"; the piece returned is cut
    // from the text as typed.
    const QString lower = text.toLower();
    for (qsizetype at = 0; at < lower.size(); ++at) {
        for (const QString& open : kOpen) {
            if (!lower.mid(at).startsWith(open)) continue;
            const qsizetype next = at + open.size();
            // An opening at the very end has nothing after it and does not count: "a<" passes.
            if (next >= lower.size()) continue;
            const QChar c = lower.at(next);
            if (c == '!' || c == '/' || c == '?' || c.isLetter()) return text.mid(at, next - at + 1);
        }
        for (const QString& amp : kAmp) {
            if (!lower.mid(at).startsWith(amp)) continue;
            const qsizetype next = at + amp.size();
            if (next < lower.size() && lower.at(next) == '#') return text.mid(at, next - at + 1);
        }
    }
    return {};
}

TPersonalDirGroupForm::TPersonalDirGroupForm(const TPersonalGroupFormSetup& setup,
                                             IPersonalGroupServer& server, QWidget* parent)
    : QDialog(parent), FSetup(setup), FServer(server), FGroupRef(setup.GroupRef) {
    setObjectName(QStringLiteral("PersonalDirGroupForm"));
    setWindowTitle(setup.NewGroup ? QStringLiteral("New Personal Directory Group")
                                  : QStringLiteral("Personal Directory Group Details"));
    // Fill writes into the controls that Build makes, so the order is fixed. The signals are
    // already connected by then, which is why Fill works under FFilling.
    Build();
    Fill();
}

// Makes all kRows filter rows at once; later rows are only shown and hidden by ShowRows, never
// created or destroyed. The slots can therefore capture a row's index, which stays the same for
// its controls, while RemoveRow moves the contents between rows.
void TPersonalDirGroupForm::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    FName = new QLineEdit(this);
    FName->setObjectName(QStringLiteral("NameEdit"));
    FName->setMaxLength(30);
    top->addWidget(FName, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    FDescription = new QLineEdit(this);
    FDescription->setObjectName(QStringLiteral("DescriptionEdit"));
    FDescription->setMaxLength(50);
    top->addWidget(FDescription, 1, 1);
    layout->addLayout(top);

    auto* details = new QGroupBox(QStringLiteral("Details "), this);
    auto* detailsLayout = new QVBoxLayout(details);
    auto* owner = new QHBoxLayout;
    owner->addWidget(new QLabel(QStringLiteral("Owner:"), details));
    FOwner = new QLabel(details);
    FOwner->setObjectName(QStringLiteral("OwnerNameLabel"));
    owner->addWidget(FOwner, 1);
    detailsLayout->addLayout(owner);
    FUseGroups = new QCheckBox(QStringLiteral("Use an existing directory group"), details);
    FUseGroups->setObjectName(QStringLiteral("UseDirGroupsCheckBox"));
    detailsLayout->addWidget(FUseGroups);
    FGroupArea = new QWidget(details);
    auto* groups = new QGridLayout(FGroupArea);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(new QLabel(QStringLiteral("Available directory groups:"), FGroupArea), 0, 0);
    groups->addWidget(new QLabel(QStringLiteral("Used directory groups:"), FGroupArea), 0, 2);
    FAvailable = new QListWidget(FGroupArea);
    FAvailable->setObjectName(QStringLiteral("AvailableGroupsListBox"));
    FUsed = new QListWidget(FGroupArea);
    FUsed->setObjectName(QStringLiteral("UsedGroupsListBox"));
    for (QListWidget* list : {FAvailable, FUsed}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Sorted lists place a moved group by name, so MoveGroups need not look for a position.
        list->setSortingEnabled(true);
        list->setMaximumHeight(110);
    }
    groups->addWidget(FAvailable, 1, 0);
    groups->addWidget(FUsed, 1, 2);
    auto* moves = new QVBoxLayout;
    FAdd = new QPushButton(QStringLiteral("Add >"), FGroupArea);
    FAddAll = new QPushButton(QStringLiteral("Add All >>"), FGroupArea);
    FRemoveGroup = new QPushButton(QStringLiteral("< Remove"), FGroupArea);
    FRemoveAll = new QPushButton(QStringLiteral("<< Remove All"), FGroupArea);
    for (QPushButton* button : {FAdd, FAddAll, FRemoveGroup, FRemoveAll})
        moves->addWidget(button);
    groups->addLayout(moves, 1, 1);
    detailsLayout->addWidget(FGroupArea);
    layout->addWidget(details);

    auto* filter = new QGroupBox(QStringLiteral("Filter "), this);
    auto* filterLayout = new QVBoxLayout(filter);
    auto* headings = new QHBoxLayout;
    headings->addWidget(new QLabel(QStringLiteral("Field"), filter), 2);
    headings->addWidget(new QLabel(QStringLiteral("Value"), filter), 5);
    filterLayout->addLayout(headings);
    for (int row = 0; row < kRows; ++row) {
        TRowControls& c = FFilter[size_t(row)];
        // The first row has no "AND" above it, so its And is not made here and ShowRows tests the
        // pointer before using it.
        if (row > 0) {
            c.And = new QLabel(QStringLiteral("AND"), filter);
            filterLayout->addWidget(c.And);
        }
        c.Panel = new QWidget(filter);
        c.Panel->setObjectName(QStringLiteral("FilterPanel%1").arg(row + 1));
        auto* line = new QHBoxLayout(c.Panel);
        line->setContentsMargins(0, 0, 0, 0);
        c.Field = new QComboBox(c.Panel);
        c.Field->setObjectName(QStringLiteral("FieldComboBox%1").arg(row + 1));
        c.Condition = new QComboBox(c.Panel);
        c.Condition->setObjectName(QStringLiteral("ConditionComboBox%1").arg(row + 1));
        c.Condition->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c.Value = new QComboBox(c.Panel);
        c.Value->setObjectName(QStringLiteral("ValueComboBox%1").arg(row + 1));
        c.Value->setEditable(true);
        // Pressing Enter in the box must not add the typed value to its drop-down list.
        c.Value->setInsertPolicy(QComboBox::NoInsert);
        c.Value->setMinimumWidth(160);
        // The keys go to the line edit inside the box, not to the box, so the number check in
        // eventFilter has to watch the line edit.
        c.Value->lineEdit()->installEventFilter(this);
        c.New = new QPushButton(QStringLiteral("New"), c.Panel);
        c.New->setObjectName(QStringLiteral("NewButton%1").arg(row + 1));
        // The last possible row can have no row after it, so it offers no New button.
        c.New->setVisible(row < kRows - 1);
        c.Remove = new QPushButton(QStringLiteral("Remove"), c.Panel);
        c.Remove->setObjectName(QStringLiteral("RemoveButton%1").arg(row + 1));
        line->addWidget(c.Field, 2);
        line->addWidget(c.Condition, 2);
        line->addWidget(c.Value, 3);
        line->addWidget(c.New);
        line->addWidget(c.Remove);
        filterLayout->addWidget(c.Panel);
        connect(c.Field, &QComboBox::currentIndexChanged, this, [this, row] {
            // Code that sets a field under FFilling calls FieldChanged itself, at the point where
            // it needs the row's lists rebuilt.
            if (!FFilling) FieldChanged(row);
        });
        connect(c.Condition, &QComboBox::currentIndexChanged, this, [this] { Changed(false); });
        connect(c.Value, &QComboBox::currentTextChanged, this, [this] { Changed(false); });
        // New takes no row index: a new row is always added after the last one shown, and
        // SetButtonStates enables the button only there.
        connect(c.New, &QPushButton::clicked, this, [this] { AddRow(); });
        connect(c.Remove, &QPushButton::clicked, this, [this, row] { RemoveRow(row); });
    }
    FPhonetic = new QCheckBox(QStringLiteral("Use phonetic searching"), filter);
    FPhonetic->setObjectName(QStringLiteral("UsePhoneticSearchCheckBox"));
    filterLayout->addWidget(FPhonetic);
    layout->addWidget(filter);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOk = new QPushButton(QStringLiteral("&OK"), this);
    FOk->setObjectName(QStringLiteral("OKButton"));
    FOk->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    FDelete = new QPushButton(QStringLiteral("&Delete"), this);
    FDelete->setObjectName(QStringLiteral("DeleteButton"));
    for (QPushButton* button : {FOk, FCancel, FDelete})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // textEdited comes only from typing, not from setText, so filling the form does not mark the
    // details as changed.
    connect(FName, &QLineEdit::textEdited, this, [this] { Changed(true); });
    connect(FDescription, &QLineEdit::textEdited, this, [this] { Changed(true); });
    connect(FName, &QLineEdit::editingFinished, this, [this] {
        // A description left empty takes the name when the name is finished; one already typed is
        // kept. Since setText sends no textEdited, the change is reported by hand.
        if (FDescription->text().trimmed().isEmpty() && !FName->text().trimmed().isEmpty()) {
            FDescription->setText(FName->text());
            Changed(true);
        }
    });
    // clicked, unlike toggled, is not sent for setChecked, so Fill can set the box without running
    // this.
    connect(FUseGroups, &QCheckBox::clicked, this, [this](bool checked) {
        FGroupArea->setVisible(checked);
        adjustSize();
        Changed(false);
    });
    connect(FPhonetic, &QCheckBox::clicked, this, [this] { Changed(false); });
    connect(FAdd, &QPushButton::clicked, this, [this] { MoveGroups(true, false); });
    connect(FAddAll, &QPushButton::clicked, this, [this] { MoveGroups(true, true); });
    connect(FRemoveGroup, &QPushButton::clicked, this, [this] { MoveGroups(false, false); });
    connect(FRemoveAll, &QPushButton::clicked, this, [this] { MoveGroups(false, true); });
    connect(FAvailable, &QListWidget::itemDoubleClicked, this, [this] { MoveGroups(true, false); });
    connect(FUsed, &QListWidget::itemDoubleClicked, this, [this] { MoveGroups(false, false); });
    connect(FAvailable, &QListWidget::itemSelectionChanged, this, [this] { SetButtonStates(); });
    connect(FUsed, &QListWidget::itemSelectionChanged, this, [this] { SetButtonStates(); });
    connect(FOk, &QPushButton::clicked, this,
            [this] { GP_CatchLogContinue("TPersonalDirGroupForm.OKButtonClick", [this] { OkClicked(); }); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FDelete, &QPushButton::clicked, this, [this] {
        GP_CatchLogContinue("TPersonalDirGroupForm.DeleteButtonClick", [this] {
            FServer.DeleteGroup();
            // The dialog closes with the same result as after OK, so this mark is what tells a
            // deletion apart. It is set only once DeleteGroup has returned; an exception from it
            // skips both the mark and the closing.
            FDeleted = true;
            accept();
        });
    });
}

// Loads the setup into the controls with FFilling set, then puts the change flags into their
// starting state. The flags come last, so nothing done while loading counts as an edit.
void TPersonalDirGroupForm::Fill() {
    FFilling = true;
    FName->setText(FSetup.Name);
    FDescription->setText(FSetup.Description);
    FOwner->setText(FSetup.OwnerName);
    for (const TGroupFormSystemGroup& group : FSetup.Groups) {
        auto* item = new QListWidgetItem(group.Name);
        // The reference travels with the item from list to list, and UsedGroups reads it back from
        // there.
        item->setData(Qt::UserRole, group.AllocationRef);
        (group.Used ? FUsed : FAvailable)->addItem(item);
    }
    FUseGroups->setChecked(FUsed->count() > 0);
    FUseGroups->setVisible(FUseGroups->isChecked() || FAvailable->count() > 1);
    FGroupArea->setVisible(FUseGroups->isVisible() && FUseGroups->isChecked());
    for (int row = 0; row < kRows; ++row) {
        QComboBox* field = FieldBox(row);
        field->clear();
        QStringList captions;
        for (const TGroupFormField& f : FSetup.Fields)
            captions << f.Caption;
        // Each row gets the same captions in the same order; RemoveRow relies on this when it
        // copies a field from one row to another by index.
        captions.sort(Qt::CaseInsensitive);
        field->addItem(QString::fromLatin1(kSelectField));
        field->addItems(captions);
        field->setCurrentIndex(0);
        FieldChanged(row);
    }
    // A setup without rows still shows one empty row: 0 is raised to 1.
    const int rows = std::clamp(int(FSetup.Rows.size()), 1, kRows);
    for (int row = 0; row < int(FSetup.Rows.size()) && row < kRows; ++row) {
        const TGroupFormRow& values = FSetup.Rows[size_t(row)];
        // A field name that is not offered gives -1 from findText and falls back to index 0, so
        // the row counts as having no field.
        FieldBox(row)->setCurrentIndex(std::max(0, FieldBox(row)->findText(values.Field)));
        // Must come between the field and the other two values: it rebuilds the conditions and may
        // replace or empty the value box, so a condition or value set earlier would be lost.
        FieldChanged(row);
        // A condition the field does not offer leaves the first one selected.
        if (const int at = ConditionBox(row)->findText(values.Condition); at >= 0)
            ConditionBox(row)->setCurrentIndex(at);
        if (ValueBox(row)->isEditable())
            ValueBox(row)->setEditText(values.Value);
        else if (const int at = ValueBox(row)->findText(values.Value); at >= 0)
            ValueBox(row)->setCurrentIndex(at);
    }
    ShowRows(rows);
    FPhonetic->setVisible(FSetup.PhoneticOffered);
    FPhonetic->setChecked(FSetup.Phonetic);
    FDelete->setVisible(!FSetup.NewGroup && FSetup.DeleteVisible);
    FDelete->setEnabled(FSetup.DeleteEnabled);
    SetReadOnly(!FSetup.Editable);
    FFilling = false;
    FDetailsChanged = false;
    if (!FSetup.Connected) {
        // Nothing can be saved: only OK and Cancel, and OK closes without sending.
        SetReadOnly(true);
        FDelete->setEnabled(false);
        FModified = false;
    } else {
        // A group whose stored filter could not be read counts as changed from the start, so OK
        // goes through Validate instead of just closing the form.
        FModified = FSetup.FilterUnreadable;
    }
    FFilterChanged = FModified;
    SetButtonStates();
}

void TPersonalDirGroupForm::SetReadOnly(bool readOnly) {
    const bool editable = !readOnly;
    FName->setReadOnly(readOnly);
    FDescription->setReadOnly(readOnly);
    FUseGroups->setEnabled(editable);
    FPhonetic->setEnabled(editable && FPhonetic->isEnabled());
    for (int row = 0; row < kRows; ++row) {
        FieldBox(row)->setEnabled(editable);
        // A box with a single entry leaves nothing to choose and stays disabled even when the form
        // can be edited.
        ConditionBox(row)->setEnabled(editable && ConditionBox(row)->count() > 1);
        const TGroupFormField* field = FieldOf(row);
        ValueBox(row)->setEnabled(editable && field &&
                                  (ValueBox(row)->isEditable() || ValueBox(row)->count() > 1));
    }
    SetButtonStates();
}

// Returns the field chosen in a row, or nullptr while "Select field" stands there. The pointer
// leads into FSetup.Fields, so two rows with the same field give the same address; DuplicateFilter
// compares them that way.
const TGroupFormField* TPersonalDirGroupForm::FieldOf(int row) const {
    const QString caption = FieldBox(row)->currentText();
    if (FieldBox(row)->currentIndex() <= 0) return nullptr;
    for (const TGroupFormField& field : FSetup.Fields)
        if (field.Caption == caption) return &field;
    return nullptr;
}

// Rebuilds a row's condition and value boxes for its field: a contact type is picked from a fixed
// list, other fields take typed text. The condition goes back to the first entry each time. Typed
// text survives a change between two typed fields, cut to the new length limit if it is longer.
void TPersonalDirGroupForm::FieldChanged(int row) {
    // Fill and RemoveRow call this with FFilling already set. Restoring the earlier value, rather
    // than clearing it, keeps the rest of their work muted, and the Changed at the end then does
    // nothing.
    const bool wasFilling = FFilling;
    FFilling = true;
    const TGroupFormField* field = FieldOf(row);
    QComboBox* condition = ConditionBox(row);
    QComboBox* value = ValueBox(row);
    condition->clear();
    // Remembered before the box is switched, to tell whether its content was typed text or the
    // fixed contact types.
    const bool wasTyped = value->isEditable();
    if (!field) {
        condition->addItem(QStringLiteral("begins with"));
        value->setEditable(true);
    } else if (field->Kind == TGroupFormField::fkContactType) {
        condition->addItem(QStringLiteral("is equal to"));
        value->clear();
        value->setEditable(false);
        value->addItems(kContactTypes);
        value->setCurrentIndex(0);
    } else {
        condition->addItems(field->Kind == TGroupFormField::fkNumber ? kNumberConditions : kTextConditions);
        value->setEditable(true);
        value->lineEdit()->setMaxLength(field->Kind == TGroupFormField::fkNumber ? 40 : field->MaxLength);
    }
    if (value->isEditable()) {
        // Switching the box to a fixed list destroys its line edit, and switching back creates a
        // new one without the filter. Installing it again on the same line edit does no harm, as
        // Qt keeps a filter object only once.
        value->lineEdit()->installEventFilter(this);
        // Coming from a contact type, the fixed entries would otherwise stay in the drop-down list
        // of a typed value.
        if (!wasTyped) value->clear();
        value->setInsertPolicy(QComboBox::NoInsert);
    }
    condition->setCurrentIndex(0);
    condition->setEnabled(FSetup.Editable && condition->count() > 1);
    // With one condition there is nothing to choose, so the Tab key passes over the box.
    condition->setFocusPolicy(condition->count() > 1 ? Qt::StrongFocus : Qt::NoFocus);
    value->setEnabled(FSetup.Editable && field && (value->isEditable() || value->count() > 1));
    // A row without a field keeps no leftover text. In a form that cannot be edited this empties
    // typed values as well, so Fill writes the stored value only after this method.
    if (!value->isEnabled() && value->isEditable()) value->setEditText(QString());
    // Phonetic matching applies to the name and department fields.
    if (FSetup.PhoneticOffered) {
        // One shown row with such a field is enough to offer the check box; hidden rows do not
        // count.
        bool named = false;
        for (int r = 0; r < FShownRows; ++r)
            if (const TGroupFormField* f = FieldOf(r))
                named = named || f->Caption == QLatin1String("First Name") ||
                        f->Caption == QLatin1String("Last Name") || f->Caption == QLatin1String("Department");
        FPhonetic->setEnabled(FSetup.Editable && named);
    }
    FFilling = wasFilling;
    Changed(false);
}

// Drops typed characters that do not belong in a number, when the setup asks for numeric numbers.
// It applies only to the line edit of a row whose field is a number: there "a" is swallowed and
// "+" goes through.
bool TPersonalDirGroupForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FSetup.NumericNumbers) {
        for (int row = 0; row < kRows; ++row) {
            if (!ValueBox(row)->isEditable() || watched != ValueBox(row)->lineEdit()) continue;
            const TGroupFormField* field = FieldOf(row);
            if (!field || field->Kind != TGroupFormField::fkNumber) break;
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // Keys that produce no printable character, such as arrows and control combinations,
            // have to reach the line edit or it could not be operated.
            if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint()) break;
            // A character no number holds is dropped.
            if (!kNumberChars.contains(text.at(0))) return true;
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the first count rows with the "AND" labels between them, keeping at least one row and at
// most kRows.
void TPersonalDirGroupForm::ShowRows(int count) {
    FShownRows = std::clamp(count, 1, kRows);
    for (int row = 0; row < kRows; ++row) {
        const bool shown = row < FShownRows;
        FFilter[size_t(row)].Panel->setVisible(shown);
        if (FFilter[size_t(row)].And) FFilter[size_t(row)].And->setVisible(shown);
    }
    SetButtonStates();
    adjustSize();
}

void TPersonalDirGroupForm::AddRow() {
    if (FShownRows >= kRows) return;
    // The count of shown rows is also the index of the first hidden one: with two rows shown, the
    // new row has index 2.
    const int row = FShownRows;
    // The row may still hold a field from earlier use. It is reset silently, so that the explicit
    // FieldChanged below is the one that clears its condition and value.
    FFilling = true;
    FieldBox(row)->setCurrentIndex(0);
    FFilling = false;
    FieldChanged(row);
    ShowRows(FShownRows + 1);
    FieldBox(row)->setFocus();
    Changed(false);
}

// Takes a row out by moving contents, not controls. With three rows shown and row 0 removed, row 1
// is copied to 0 and row 2 to 1, then row 2 is emptied and hidden.
void TPersonalDirGroupForm::RemoveRow(int row) {
    if (FShownRows == 1) {
        // The only row is only cleared.
        FieldBox(0)->setCurrentIndex(0);
        // Called directly as well, because the box sends no signal when it already stood at index
        // 0.
        FieldChanged(0);
        ValueBox(0)->setEditText(QString());
        SetButtonStates();
        Changed(false);
        return;
    }
    // The rows below move up into its place.
    FFilling = true;
    for (int r = row; r + 1 < FShownRows; ++r) {
        FieldBox(r)->setCurrentIndex(FieldBox(r + 1)->currentIndex());
        // Gives this row the same condition list and kind of value box as the row below, so that
        // the indexes and text copied next fit.
        FieldChanged(r);
        ConditionBox(r)->setCurrentIndex(ConditionBox(r + 1)->currentIndex());
        if (ValueBox(r)->isEditable())
            ValueBox(r)->setEditText(ValueBox(r + 1)->currentText());
        else
            ValueBox(r)->setCurrentIndex(ValueBox(r + 1)->currentIndex());
    }
    FieldBox(FShownRows - 1)->setCurrentIndex(0);
    FieldChanged(FShownRows - 1);
    // Has to be cleared before the Changed at the end, which would otherwise ignore the removal.
    FFilling = false;
    ShowRows(FShownRows - 1);
    Changed(false);
}

// Moves the selected groups, or all of them, from one list to the other. With nothing to move it
// returns before Changed, so an empty move does not count as an edit.
void TPersonalDirGroupForm::MoveGroups(bool toUsed, bool all) {
    QListWidget* source = toUsed ? FAvailable : FUsed;
    QListWidget* target = toUsed ? FUsed : FAvailable;
    if (all) source->selectAll();
    const QList<QListWidgetItem*> selected = source->selectedItems();
    if (selected.isEmpty()) return;
    const int position = source->row(selected.front());
    // The row is looked up anew for each item, as each one taken shifts those after it. takeItem
    // hands over ownership of the item and addItem passes it to the target list.
    for (QListWidgetItem* item : selected)
        target->addItem(source->takeItem(source->row(item)));
    // Selects the item that moved into the freed place, so the button can be pressed repeatedly.
    // After the last of three items is taken, position 2 is limited to row 1.
    if (source->count() > 0) source->setCurrentRow(std::min(position, source->count() - 1));
    Changed(false);
    SetButtonStates();
}

// Derives the buttons' state from the lists, the selection and the shown rows, so it can be called
// at any time and is called after each change to one of these.
void TPersonalDirGroupForm::SetButtonStates() {
    const bool editable = FSetup.Editable && FSetup.Connected;
    FAdd->setEnabled(editable && !FAvailable->selectedItems().isEmpty());
    FAddAll->setEnabled(editable && FAvailable->count() > 0);
    FRemoveGroup->setEnabled(editable && !FUsed->selectedItems().isEmpty());
    FRemoveAll->setEnabled(editable && FUsed->count() > 0);
    for (int row = 0; row < kRows; ++row) {
        const bool last = row == FShownRows - 1;
        NewButton(row)->setEnabled(editable && last && row < kRows - 1);
        // The only row can be removed while it has a field, which just clears it; with several
        // rows shown, each can go.
        RemoveButton(row)->setEnabled(editable && (FShownRows > 1 || (row == 0 && FieldOf(0))));
    }
}

// Records an edit: details means the name or description, otherwise the filter, the used groups or
// the phonetic choice. OkClicked sends the details only if they were touched or the group is new.
void TPersonalDirGroupForm::Changed(bool details) {
    if (FFilling) return;
    FModified = true;
    if (details)
        FDetailsChanged = true;
    else
        FFilterChanged = true;
    SetButtonStates();
}

QString TPersonalDirGroupForm::GroupName() const {
    return FName->text().trimmed();
}

QString TPersonalDirGroupForm::GroupDescription() const {
    return FDescription->text().trimmed();
}

QStringList TPersonalDirGroupForm::UsedGroups() const {
    QStringList used;
    // Unticking the box leaves the list as it is, so ticking it again brings the choice back;
    // until then the groups count as unused.
    if (!FUseGroups->isChecked()) return used;
    for (int i = 0; i < FUsed->count(); ++i)
        used << FUsed->item(i)->data(Qt::UserRole).toString();
    return used;
}

bool TPersonalDirGroupForm::Phonetic() const {
    return FPhonetic->isVisible() && FPhonetic->isEnabled() && FPhonetic->isChecked();
}

// Checks a row against those above it and, on a clash, informs the operator and returns true. The
// row must have a field: an earlier row without one would otherwise match it as nullptr and the
// field's kind would be read through that pointer.
bool TPersonalDirGroupForm::DuplicateFilter(int row) {
    const TGroupFormField* field = FieldOf(row);
    for (int earlier = 0; earlier < row; ++earlier) {
        if (FieldOf(earlier) != field) continue;
        QWidget* focus = FieldBox(row);
        bool duplicate = field->Kind != TGroupFormField::fkNumber;
        if (!duplicate) {
            // A number is filtered twice only as a range.
            const QString mine = ConditionBox(row)->currentText();
            const QString theirs = ConditionBox(earlier)->currentText();
            // "is greater than or equal to" 100 with "is less than or equal to" 200 passes: the
            // conditions differ and both are bounds. Two equal conditions, or "contains" beside a
            // bound, are refused. A third row for the same number always repeats one of the two
            // bounds.
            if (mine == theirs || !GroupFormIsRange(mine)) {
                duplicate = true;
                // Another condition could settle this clash, so the focus goes there instead of to
                // the field.
                focus = ConditionBox(row);
            } else if (!GroupFormIsRange(theirs)) {
                duplicate = true;
            }
        }
        if (duplicate) {
            focus->setFocus();
            FServer.Inform(
                QStringLiteral("This field is already being used. You can only use a field once."));
            return true;
        }
    }
    return false;
}

// Checks the form from top to bottom and stops at the first problem, with the focus on the control
// concerned. FFilterRows is complete only after it returns true; a failure among the rows leaves
// it partly filled until the next call clears it.
bool TPersonalDirGroupForm::Validate() {
    for (QLineEdit* edit : {FName, FDescription}) {
        const QString dangerous = DangerousInput(edit->text());
        if (dangerous.isEmpty()) continue;
        edit->setFocus();
        FServer.Inform(QStringLiteral("The following potentially dangerous input value was detected: \n\n") +
                       QString(dangerous).replace(QStringLiteral("&"), QStringLiteral("&&")));
        return false;
    }
    if (GroupName().isEmpty()) {
        FName->setFocus();
        FServer.Inform(QStringLiteral("You must specify a name"));
        return false;
    }
    if (GroupDescription().isEmpty()) {
        FDescription->setFocus();
        FServer.Inform(QStringLiteral("You must specify a description"));
        return false;
    }
    if (FUseGroups->isChecked() && FUsed->count() == 0) {
        FAvailable->setFocus();
        FServer.Inform(QStringLiteral("You must specify at least one directory group."));
        return false;
    }
    FFilterRows.clear();
    for (int row = 0; row < FShownRows; ++row) {
        const TGroupFormField* field = FieldOf(row);
        // Rows without a field are passed over, even between filled ones, and need no value.
        if (!field) continue;
        if (row > 0 && DuplicateFilter(row)) return false;
        const QString value = ValueBox(row)->currentText().trimmed();
        if (value.isEmpty()) {
            ValueBox(row)->setFocus();
            FServer.Inform(QStringLiteral("You must specify a filter value."));
            return false;
        }
        FFilterRows.push_back({field->Caption, ConditionBox(row)->currentText(), value});
    }
    // Asks before the group ends up with neither filter rows nor directory groups. An existing
    // group that was already empty is not asked about again.
    if (FFilterRows.empty() && !FUseGroups->isChecked() && !(!FSetup.NewGroup && FSetup.EmptyFilter)) {
        const QString question =
            FSetup.NewGroup ? QStringLiteral("You are about to create an empty Personal Directory Group.")
                            : QStringLiteral("You are about to change this Personal Directory Group "
                                             "to an empty group.");
        if (!FServer.Ask(question + QStringLiteral("\n\nAre you sure you want to continue?"))) return false;
    }
    return true;
}

void TPersonalDirGroupForm::OkClicked() {
    // With nothing changed the form closes without checks or requests, and this OK does not fill
    // FFilterRows.
    if (!FModified) {
        accept();
        return;
    }
    if (!Validate()) return;
    SetReadOnly(true);
    // Keeps a second click from starting another save while a request waits.
    FOk->setEnabled(false);
    bool done = true;
    if (FDetailsChanged || FSetup.NewGroup) {
        // A new group is named by the server's confirmation of this request, which the form takes while
        // the request waits: a reference of an earlier try does not stand for it.
        if (FSetup.NewGroup) FGroupRef.clear();
        done = FServer.SaveDetails(FGroupRef, GroupName(), GroupDescription());
        if (done && FSetup.NewGroup) {
            // A reported success without a reference leaves the new group unnamed, so nothing can
            // be allocated to it and the save counts as failed.
            if (FGroupRef.isEmpty()) {
                FServer.Inform(QStringLiteral("The server has been unable to process this update"));
                done = false;
            } else {
                done = FServer.AllocateNewGroup(FGroupRef);
            }
        }
    }
    FOk->setEnabled(true);
    // The change flags are still set here, so the next OK validates and sends again.
    if (!done) {
        // The form stays open as it was, editable again.
        SetReadOnly(!FSetup.Editable);
        return;
    }
    // An unticked box means that no directory group is used, so the list is emptied to agree with
    // it. This waits until the save has succeeded; after a failure the operator still finds the
    // earlier choice.
    if (!FUseGroups->isChecked()) MoveGroups(false, true);
    accept();
}
