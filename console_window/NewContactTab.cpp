#include "console_window/NewContactTab.h"

#include "call_handling/ContactRequests.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "console_window/ListViewHelper.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "dialogs/AddContactHelper.h"
#include "session/contacts/ContactList.h"
#include "session/environment/LocalEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The fields a new contact is typed into, in their order, each with the contact property that stores it.
struct TNewContactField {
    const QString* Caption;
    const char* Property;
};

const std::vector<TNewContactField>& NewContactFields() {
    static const std::vector<TNewContactField> fields{
        {&strTITLE_TEXT, "TITLE"},
        {&strINITIALS_TEXT, "INITIALS"},
        {&strFIRST_NAME_TEXT, "FIRST_NAME"},
        {&strMIDDLE_NAME_TEXT, "MIDDLE_NAME"},
        {&strLAST_NAME_TEXT, "LAST_NAME"},
        {&strEMAIL_TEXT, "EMAIL"},
        {&strEMAIL_2_TEXT, "EMAIL_2"},
        {&strEMAIL_3_TEXT, "EMAIL_3"},
        {&strHOME_ADDRESS_LINE_1_TEXT, "HOME_ADDRESS_LINE_1"},
        {&strHOME_ADDRESS_LINE_2_TEXT, "HOME_ADDRESS_LINE_2"},
        {&strHOME_ADDRESS_LINE_3_TEXT, "HOME_ADDRESS_LINE_3"},
        {&strHOME_ADDRESS_LINE_4_TEXT, "HOME_ADDRESS_LINE_4"},
        {&strHOME_POSTCODE_TEXT, "HOME_POSTCODE"},
        {&strUSERFIELD1_TEXT, "USER_FIELD_1"},
        {&strUSERFIELD2_TEXT, "USER_FIELD_2"},
        {&strUSERFIELD3_TEXT, "USER_FIELD_3"},
        {&strUSER_PROFILE_TEXT, "USER_PROFILE"},
        {&strEXT_NO_TEXT, "INTNL"},
        {&strBUSINESS1_TEXT, "BUSN1"},
        {&strBUSINESS2_TEXT, "BUSN2"},
        {&strHOME_TEXT, "HOME"},
        {&strMOBILE_TEXT, "MOBLE"},
        {&strPAGER_TEXT, "PAGER"},
        {&strFAX_TEXT, "FAX"},
        {&strJOB_TITLE_TEXT, "FULL_JOB_TITLE"},
        {&strCOMPANY_TEXT, "COMPANY_NAME"},
        {&strDEPARTMENT_TEXT, "DEPARTMENT"},
        {&strROOM_NAME_TEXT, "ROOM_NAME"},
        {&strSECTION_TEXT, "COMPANY_SECTION"},
        {&strLOCATION_TEXT, "LOCATION"},
        {&strCOST_CENTER_TEXT, "COST_CENTER"},
    };
    return fields;
}

// What an empty main-number row shows in its value cell.
const QString kRequiredText = QStringLiteral("Required");
// A memo whose property the server did not describe keeps this many characters.
constexpr int kDefaultMemoLength = 255;

int NewContactPropertySize(const char* name, int fallback) {
    const TContactProperty* property =
        G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(QLatin1String(name)) : nullptr;
    return property && property->Field3 > 0 ? property->Field3 : fallback;
}

} // namespace

TNewContactTab::TNewContactTab(TDirectoryArea& area, QWidget* parent) : QWidget(parent), FArea(area) {
    setObjectName(QStringLiteral("NewContactTabSheet"));
    ShowError = [this](const QString& text) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(), text);
    };
    BuildControls();
    UpdateDisplayedFields();
}

TNewContactTab::~TNewContactTab() {
    FAddHelper.reset();
}

void TNewContactTab::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    FSharedPDGNoteLabel = new QLabel(
        strOEM_SHARED_PDG_NOTE.trimmed().isEmpty()
            ? QStringLiteral(
                  "All users with access to the shared Personal Directory Group have the ability to "
                  "edit or delete this contact, depending on permissions.")
            : strOEM_SHARED_PDG_NOTE,
        this);
    FSharedPDGNoteLabel->setObjectName(QStringLiteral("SharedPDGNoteLabel"));
    FSharedPDGNoteLabel->setWordWrap(true);
    FSharedPDGNoteLabel->hide();
    layout->addWidget(FSharedPDGNoteLabel);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("NewContactTopAndBottomPanelSplitter"));
    FList = new QTreeWidget(splitter);
    FList->setObjectName(QStringLiteral("NewContactDetailsListView"));
    FList->setColumnCount(2);
    FList->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
    FList->header()->setSectionsClickable(false);
    FList->setRootIsDecorated(false);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FHelper = new TListViewHelper(*FList, this);
    FHelper->SetSingleClickMode(true);
    FHelper->ListEntries = [this](const QString& field) {
        return field == kNewContactTypeField ? FAllowedContactTypes : QStringList();
    };
    FHelper->CanEdit = [this](QTreeWidgetItem* row) {
        return row != FContactTypeRow || FAllowedContactTypes.size() > 1;
    };
    FHelper->MaxLength = [](const QString& field) {
        return NewContactPropertySize(field.toLatin1().constData(), 40);
    };
    FHelper->OnValueWritten = [this](QTreeWidgetItem* row, bool changed) { RowWritten(row, changed); };
    FHelper->ShowValue = [this](QTreeWidgetItem* row) { ShowValue(row); };
    FHelper->OnPastLast = [this] {
        if (FSave->isEnabled())
            FSave->setFocus();
        else
            FCancel->setFocus();
    };

    auto* notes = new QWidget(splitter);
    notes->setObjectName(QStringLiteral("NewContactAllNotesPanel"));
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(2, 2, 2, 2);
    auto* colourRow = new QHBoxLayout;
    auto* colourLabel = new QLabel(QStringLiteral("Notes Icon Colour:"), notes);
    colourLabel->setObjectName(QStringLiteral("NewContactNotesColourLabel"));
    FNotesColour = new QComboBox(notes);
    FNotesColour->setObjectName(QStringLiteral("NewContactNotesColourComboBox"));
    GP_FillContactNotesColourComboBox(FNotesColour);
    FNotesColour->setItemDelegate(new TNotesColourDelegate(FNotesColour));
    colourRow->addWidget(colourLabel);
    colourRow->addWidget(FNotesColour, 1);
    notesLayout->addLayout(colourRow);
    const auto memo = [&](const QString& caption, const char* labelName, const char* name,
                          const char* property) {
        auto* label = new QLabel(caption, notes);
        label->setObjectName(QLatin1String(labelName));
        auto* edit = new QPlainTextEdit(notes);
        edit->setObjectName(QLatin1String(name));
        edit->setTabChangesFocus(true);
        notesLayout->addWidget(label);
        notesLayout->addWidget(edit, 1);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, property] {
            const int limit = NewContactPropertySize(property, kDefaultMemoLength);
            if (edit->toPlainText().size() > limit) {
                edit->setPlainText(edit->toPlainText().left(limit));
                edit->moveCursor(QTextCursor::End);
            }
            if (!FResetting) FSave->setEnabled(true);
        });
        return edit;
    };
    FInfoMemo =
        memo(QStringLiteral("Contact Information:"), "NewContactInfoLabel", "NewContactInfoMemo", "NOTES");
    FAbsentMemo = memo(QStringLiteral("Absent Message:"), "NewContactAbsentLabel", "NewContactAbsentMsgMemo",
                       "ABSENT_MESSAGE");
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FSave = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this);
    FSave->setObjectName(QStringLiteral("SavePngBitBtn"));
    FSave->setToolTip(QStringLiteral("Save"));
    FCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QString(), this);
    FCancel->setObjectName(QStringLiteral("CancelPngBitBtn"));
    FCancel->setToolTip(QStringLiteral("Cancel"));
    buttons->addWidget(FSave);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    connect(FSave, &QPushButton::clicked, this, [this] { SavePngBitBtnClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { ResetNewContactDetails(); });
    connect(FNotesColour, &QComboBox::activated, this, [this] { FSave->setEnabled(true); });
}

QTreeWidgetItem* TNewContactTab::AddRow(const QString& caption, const QString& field, int index) {
    auto* row = new QTreeWidgetItem({caption, QString()});
    row->setData(0, TListViewHelper::kFieldRole, field);
    if (index < 0)
        FList->addTopLevelItem(row);
    else
        FList->insertTopLevelItem(index, row);
    return row;
}

QTreeWidgetItem* TNewContactTab::Row(const QString& caption) const {
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->text(0) == caption) return FList->topLevelItem(i);
    return nullptr;
}

void TNewContactTab::ShowValue(QTreeWidgetItem* row) const {
    const QString value = row->data(1, TListViewHelper::kValueRole).toString();
    const bool required = row == FMainNumberRow && value.isEmpty();
    row->setText(1, required ? kRequiredText : value);
    row->setForeground(1, required ? palette().brush(QPalette::Disabled, QPalette::Text)
                                   : palette().brush(QPalette::Active, QPalette::Text));
}

int32_t TNewContactTab::ContactType() const {
    if (!FContactTypeRow) return 1;
    return FContactTypeRow->data(1, TListViewHelper::kValueRole).toString() == strEXTERNAL_CONTACT ? 2 : 1;
}

void TNewContactTab::UpdateDisplayedFields() {
    GP_CatchLogContinue("TContactFrame.UpdateDisplayedFields", [&] {
        FAllowedContactTypes.clear();
        if (G_LocalEnvironment) G_LocalEnvironment->PopulateContactTypes(FAllowedContactTypes, true);
        FList->clear();
        FContactTypeRow = nullptr;
        FMainNumberRow = nullptr;
        if (!FAllowedContactTypes.isEmpty()) {
            FContactTypeRow = AddRow(strCONTACT_TYPE_TEXT, kNewContactTypeField);
            FContactTypeRow->setData(1, TListViewHelper::kValueRole, FAllowedContactTypes.first());
            ShowValue(FContactTypeRow);
        }
        const bool internal = ContactType() == 1;
        for (const TNewContactField& field : NewContactFields()) {
            // An external contact has no main extension.
            if (!internal && *field.Caption == strEXT_NO_TEXT) continue;
            QTreeWidgetItem* row = AddRow(*field.Caption, QLatin1String(field.Property));
            if (*field.Caption == (internal ? strEXT_NO_TEXT : strBUSINESS1_TEXT)) FMainNumberRow = row;
            ShowValue(row);
        }
        FSave->setEnabled(false);
        if (FList->topLevelItemCount() > 0) FList->setCurrentItem(FList->topLevelItem(0));
    });
}

void TNewContactTab::ContactTypeChanged() {
    GP_CatchLogContinue("TContactFrame.ContactTypeChanged", [&] {
        const bool internal = ContactType() == 1;
        QTreeWidgetItem* extension = Row(strEXT_NO_TEXT);
        if (internal) {
            if (!extension) {
                const int after = FContactTypeRow ? FList->indexOfTopLevelItem(FContactTypeRow) + 1 : 0;
                extension = AddRow(strEXT_NO_TEXT, QStringLiteral("INTNL"), after);
            }
            QTreeWidgetItem* old = FMainNumberRow;
            FMainNumberRow = extension;
            if (old) ShowValue(old);
            ShowValue(extension);
            return;
        }
        // The business number is an external contact's main number; the extension row goes.
        FMainNumberRow = Row(strBUSINESS1_TEXT);
        if (extension) delete extension;
        if (FMainNumberRow) ShowValue(FMainNumberRow);
    });
}

void TNewContactTab::RowWritten(QTreeWidgetItem* row, bool changed) {
    if (row == FContactTypeRow && changed) ContactTypeChanged();
    FSave->setEnabled(true);
}

bool TNewContactTab::DirectoryTabChanged() {
    bool shown = false;
    GP_CatchLogContinue("TContactFrame.DirectoryTabChanged", [&] {
        TDirectoryFrame* frame = FArea.ActiveFrame();
        const bool whole = !frame || frame->GroupRef() == QLatin1String("ALL") || frame->SearchInfo();
        const bool groups = whole ? !GP_PopulateAmendableDirGroups().empty() : true;
        const TLocalEnvironment* env = G_LocalEnvironment;
        shown = groups && env && (env->GetContactTypeAllowed(1) || env->GetContactTypeAllowed(2));
        // The rights arrive with the login: the rows follow the types the operator may now add, unless
        // a contact is being typed.
        QStringList allowed;
        if (env) env->PopulateContactTypes(allowed, true);
        if (allowed != FAllowedContactTypes && !FAddHelper && !FSave->isEnabled() && !FHelper->Editing())
            UpdateDisplayedFields();
        FSharedPDGNoteLabel->setVisible(false);
    });
    return shown;
}

void TNewContactTab::ResetNewContactDetails() {
    GP_CatchLogContinue("TContactFrame.ResetNewContactDetails", [&] {
        FResetting = true;
        if (FHelper->Editing()) {
            FList->setFocus();
            FHelper->EndEdit();
        }
        if (ShowTab) ShowTab(false);
        UpdateDisplayedFields();
        FNotesColour->setCurrentIndex(0);
        FInfoMemo->clear();
        FAbsentMemo->clear();
        FSave->setEnabled(false);
        FResetting = false;
    });
}

void TNewContactTab::SavePngBitBtnClick() {
    if (FAddHelper) return;
    FSave->setEnabled(false);
    if (FHelper->Editing()) {
        FList->setFocus();
        FHelper->EndEdit();
    }
    const int32_t contactType = ContactType();
    FAddHelper = std::make_unique<TAddContactHelper>(
        this, [this](TAddContactHelper&, const QString& message) { AddContactFailed(message); },
        [this](TAddContactHelper&, bool success) {
            // Freed once the helper's own step has returned.
            QTimer::singleShot(0, this, [this, success] { AddContactFinished(success); });
        },
        contactType);
    G_AddContactHelper = FAddHelper.get();
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FList->topLevelItem(i);
        if (row == FContactTypeRow) continue;
        FAddHelper->AddDetail(row->data(0, TListViewHelper::kStoredRole).toString(),
                              row->data(0, TListViewHelper::kFieldRole).toString(), row->text(0));
    }
    FAddHelper->SetInformation(FInfoMemo->toPlainText(), FAbsentMemo->toPlainText(),
                               FNotesColour->currentIndex() > 0 ? FNotesColour->currentText() : QString());
    try {
        TAddContactTarget target;
        TDirectoryFrame* frame = FArea.ActiveFrame();
        if (frame && frame->GroupRef() != QLatin1String("ALL") && !frame->SearchInfo())
            target = {false, frame->GroupRef(), frame->GroupName()};
        FAddHelper->ValidateAndStart(target);
    } catch (const EValidationFailure& failure) {
        QTreeWidgetItem* row = nullptr;
        QPlainTextEdit* memo = nullptr;
        if (dynamic_cast<const EInvalidExtension*>(&failure) ||
            dynamic_cast<const EInvalidExternalPhone*>(&failure))
            row = FMainNumberRow;
        else if (const auto* data = dynamic_cast<const EInvalidData*>(&failure)) {
            for (int i = 0; i < FList->topLevelItemCount() && !row; ++i)
                if (FList->topLevelItem(i)->data(0, TListViewHelper::kFieldRole).toString() == data->Field)
                    row = FList->topLevelItem(i);
        } else if (dynamic_cast<const EInvalidNotes*>(&failure))
            memo = FInfoMemo;
        else if (dynamic_cast<const EInvalidAbsentMessage*>(&failure))
            memo = FAbsentMemo;
        FAddHelper.reset();
        FSave->setEnabled(true);
        ShowError(failure.Message());
        if (row) {
            FList->setCurrentItem(row);
            FList->setFocus();
            FList->scrollToItem(row);
            FHelper->BeginEdit(row);
        } else if (memo) {
            memo->setFocus();
            memo->selectAll();
        }
    } catch (const std::exception& e) {
        FAddHelper.reset();
        FSave->setEnabled(true);
        GP_LogException(
            QStringLiteral("\"TContactFrame.SavePngBitBtnClick\",\"%1\"").arg(QString::fromUtf8(e.what())));
    }
}

void TNewContactTab::AddContactFailed(const QString& message) {
    FSave->setEnabled(true);
    if (ShowTab) ShowTab(true);
    if (!message.isEmpty()) ShowError(message);
}

void TNewContactTab::AddContactFinished(bool success) {
    FAddHelper.reset();
    FSave->setEnabled(!success);
    if (success) ResetNewContactDetails();
}

void TNewContactTab::keyPressEvent(QKeyEvent* event) {
    // Enter saves and Escape cancels only from inside the tab.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && FSave->isEnabled() &&
        !FHelper->Editing()) {
        SavePngBitBtnClick();
        return;
    }
    if (event->key() == Qt::Key_Escape && FCancel->isEnabled() && !FHelper->Editing()) {
        ResetNewContactDetails();
        return;
    }
    QWidget::keyPressEvent(event);
}
