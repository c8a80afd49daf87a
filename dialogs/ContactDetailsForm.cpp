/*
 * Shows one contact on six pages for viewing, amending or creating, and sends what the operator
 * changed to the server. SetEnvironment loads the contact, the operator's rights and the source's
 * read-only fields into the controls; later edits go through Changed, which marks the part they
 * belong to. OK runs ValidateChanges and, for a stored contact, ApplyChanges, which sends the
 * marked parts and keeps the form open if sending fails. A new contact takes two steps:
 * CreateNewContact asks the server for one, and its items, numbers and notes follow in
 * ContactAdded, once TakeNewContactRef has brought the reference.
 */
#include "dialogs/ContactDetailsForm.h"

#include "call_handling/ContactRequests.h"
#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MessageFormat.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "dialogs/ReusableValueCompletion.h"
#include "directory/ContactDisplay.h"
#include "directory/DirectoryColumns.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDropEvent>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TUpdateContactForm* G_UpdateContactForm = nullptr;

// One text field of a page, bound to the contact item that stores it.
struct TUpdateContactForm::TFieldBinding {
    QLineEdit* Edit = nullptr;
    QString Caption;
    QString ItemField; // the contact property's field name
    int32_t Page = cdpDetails;
    // The value last loaded from the contact or last sent to the server, not the text on screen.
    // Sending passes it as the stored state, and Esc in an open drop list puts it back into the
    // edit.
    QString StoredValue;
    // Reference of the stored item. While it is empty, UpdateContactItems passes no stored item
    // for the field, unless the field is read-only.
    QString ItemRef;
    // Set when the operator lacks the right or the contact's source holds the field read-only. It
    // travels with the stored item when the form sends its fields.
    bool ReadOnly = false;
    // Kept so that SetupLabelNames can replace the caption given to AddField by the one of the
    // matching display column.
    QLabel* Label = nullptr;
};

namespace {

const QString kContactFormCaption = QStringLiteral("Contact Details");
// Runs parallel to kPageOrder: caption i names the page kPageOrder[i]. The loops in BuildControls
// and SetActivePage count to six, so a new page needs an entry in both arrays and both loops
// changed.
const char* const kPageCaptions[] = {"Details", "Contact Numbers", "Alternate Contacts",
                                     "Company", "Keywords",        "Notes"};
// The page list's order, by page index (SetEnvironment's numbering).
constexpr int32_t kPageOrder[] = {cdpDetails, cdpNumbers, cdpAlternates, cdpCompany, cdpKeywords, cdpNotes};

// Turns a one-letter colour code into the name the colour box lists. Case does not matter: "b" and
// "B" both give the blue text. A letter outside the table gives the default text, so an unknown
// code shows as the default colour.
const QString& NotesColourName(QChar letter) {
    static const std::pair<char, const QString*> colours[] = {
        {'B', &strBLUE_COLOUR_TEXT},  {'C', &strCYAN_COLOUR_TEXT},   {'G', &strGREEN_COLOUR_TEXT},
        {'L', &strLIME_COLOUR_TEXT},  {'M', &strMAROON_COLOUR_TEXT}, {'N', &strNAVY_COLOUR_TEXT},
        {'O', &strOLIVE_COLOUR_TEXT}, {'P', &strPINK_COLOUR_TEXT},   {'R', &strRED_COLOUR_TEXT},
        {'T', &strTEAL_COLOUR_TEXT},  {'V', &strVIOLET_COLOUR_TEXT}};
    for (const auto& [code, name] : colours)
        if (letter.toUpper() == QLatin1Char(code)) return *name;
    return strDEFAULT_TEXT;
}

// The field keys of the contact's source that it holds read-only.
TContactFieldAccess AccessOf(const TCustomContactRepository* contact) {
    TContactFieldAccess access;
    const TExternalSource* source = contact ? contact->GetExternalSource() : nullptr;
    // No contact, as for a new one, or a contact without an external source leaves the set empty:
    // nothing is read-only on the source's account, and just the operator's rights decide.
    if (!source) return access;
    for (int i = 0; i < source->Mappings.GetCount(); ++i) {
        const TExtSourceMapping* mapping = source->Mappings.GetItem(i);
        // Access code R, in either case, marks the mapped field read-only. The names go in as
        // upper case, and SetEnvironment upper-cases a field's key in the same way before it asks,
        // so the two spellings meet.
        if (TExternalSource::MappingAccessCode(*mapping).compare(QLatin1String("R"), Qt::CaseInsensitive) ==
            0)
            access.ReadOnlyFields << TExternalSource::MappingFieldName(*mapping).toUpper();
    }
    return access;
}

// A field the operator may not change shows so: the button face behind its text.
void ShowFieldReadOnly(QWidget* field, bool readOnly) {
    QPalette palette = field->palette();
    // The colours come from the application's palette for this kind of widget and not from the
    // field itself, whose base may already have been changed by an earlier call. That way a field
    // can go from read-only back to writable and get its normal background again.
    const QPalette standard = QApplication::palette(field);
    palette.setColor(QPalette::Base,
                     readOnly ? standard.color(QPalette::Button) : standard.color(QPalette::Base));
    field->setPalette(palette);
}

// Called from the catch blocks of the form's handlers, so an exception ends in the log under the
// method's name and does not travel on into Qt's event loop, which is not made to carry one.
void FormLog(const char* procedure) {
    GP_LogCaughtException(QStringLiteral("TUpdateContactForm.") + QLatin1String(procedure));
}

// What a drag of an alternate row carries: the list it started in, so that only that list takes it.
const QString kAlternateRowMime = QStringLiteral("application/x-tesmara-alternate-row");

} // namespace

// The alternates list: its rows are dragged to a new place within it, and only there.
class TContactFormAlternatesList : public QTreeWidget {
public:
    // The view's own moving of rows is not used. The list reports the drop point through FDropped
    // and the form moves the row itself. Single selection matters here, because the form moves the
    // current row, which has to be the dragged one.
    explicit TContactFormAlternatesList(std::function<void(const QPoint& at)> dropped)
        : FDropped(std::move(dropped)) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    QStringList mimeTypes() const override { return {kAlternateRowMime}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Without a row there is nothing to drag, and null data starts no drag.
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setData(kAlternateRowMime, Identity());
        return data;
    }
    void dragEnterEvent(QDragEnterEvent* event) override { Consider(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Consider(event); }
    void dropEvent(QDropEvent* event) override {
        if (!Ours(event)) {
            event->ignore();
            return;
        }
        // Reported as a copy: the view would otherwise remove the dragged row after the drop.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The point is in the viewport's coordinates, as the view receives its drag events;
        // itemAt, which AlternatesListViewDragDrop calls with it, expects the same.
        FDropped(event->position().toPoint());
    }

private:
    // The list's own address, written as a number. It tells this list from the alternates list of
    // a second open form, whose rows carry the same data type but another address.
    QByteArray Identity() const { return QByteArray::number(quintptr(this)); }
    bool Ours(const QDropEvent* event) const {
        return event->mimeData() && event->mimeData()->data(kAlternateRowMime) == Identity();
    }
    // Serves entering and moving alike, since QDragEnterEvent derives from QDragMoveEvent. The
    // action shown during the drag is the copy that dropEvent reports at the end.
    void Consider(QDragMoveEvent* event) {
        if (Ours(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    std::function<void(const QPoint& at)> FDropped;
};

TUpdateContactForm::TUpdateContactForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UpdateContactForm"));
    setWindowTitle(kContactFormCaption);
    // ShowMessage and AskYesNo are replaceable functions through which the form speaks to the
    // operator; these are the standard ones. AskYesNo counts anything but Yes as a no and makes No
    // the default button, so a stray Enter on a question about deleting or replacing changes
    // nothing.
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
    };
    AskYesNo = [this](const QString& text, const QString& caption) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // The controls have to exist before SetHelpJumps runs: it takes the pages from FPages and
    // looks up the fields by object name.
    BuildControls();
    SetHelpJumps();
    G_UpdateContactForm = this;
}

void TUpdateContactForm::SetHelpJumps() {
    const char* const property = "helpContext";
    setProperty(property, kContactFormHelpContext);
    FPages->widget(cdpDetails)->setProperty(property, kContactFormHelpContext);
    FPages->widget(cdpNotes)->setProperty(property, kContactNotesHelpContext);
    // A name without a matching control is passed over silently, so renaming an edit in AddField
    // calls for the same change here. The names of the alternates buttons are derived there from
    // the edit's name and must follow as well.
    const struct {
        const char* Name;
        int32_t Context;
    } jumps[] = {
        {"FirstNameEdit", 23},
        {"FirstNameAlternatesButton", 23},
        {"LastNameEdit", 24},
        {"LastNameAlternatesButton", 24},
        {"EMailEdit", 29},
        {"Email2Edit", 29},
        {"Email3Edit", 29},
        {"Address1Edit", 30},
        {"Address2Edit", 30},
        {"Address3Edit", 30},
        {"Address4Edit", 30},
        {"PostCodeEdit", 30},
        {"UserField1Edit", 30},
        {"UserField2Edit", 30},
        {"UserField3Edit", 30},
        {"DepartmentEdit", 33},
        {"DepartmentAlternatesButton", 33},
    };
    for (const auto& jump : jumps)
        if (QWidget* part = findChild<QWidget*>(QLatin1String(jump.Name)))
            part->setProperty(property, jump.Context);
}

void TUpdateContactForm::SetupFont() {
    // The operator's font size; the layouts make room for it.
    if (!QelStartupCfg) return;
    QFont sized = font();
    sized.setPointSize(QelStartupCfg->GetFontPointSize());
    setFont(sized);
}

TUpdateContactForm::~TUpdateContactForm() {
    // The constructor registers the newest form. Clearing the pointer just when it still names
    // this form keeps a newer one registered while an older one goes away.
    if (G_UpdateContactForm == this) G_UpdateContactForm = nullptr;
}

// Makes a captioned edit, adds it to the layout and records it in FFields, the list that loading
// and sending walk through, so a field added here takes part in both without further code.
// alternates, if given, names the property holding the field's alternate names and adds the "..."
// button. maxLength is a starting value which SetEnvironment may replace by the property's own
// length.
QLineEdit* TUpdateContactForm::AddField(QFormLayout* layout, const QString& caption, const char* name,
                                        const char* itemField, int32_t maxLength, int32_t page,
                                        const char* alternates) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    auto* label = new QLabel(caption);
    // Set by hand, because an edit with a button sits inside a row widget, where the form layout
    // would not link the caption to it. The link gives the caption's shortcut its target and lets
    // LabelOf find the label by the edit's object name.
    label->setBuddy(edit);
    const QString field = QLatin1String(itemField);
    // An address field has its "Send Email" button, on while the field holds an address.
    const bool address = field.startsWith(QLatin1String("EMAIL"));
    if (alternates || address) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(edit, 1);
        if (alternates) {
            auto* button = new QPushButton(QStringLiteral("..."));
            // Takes "Edit" off the end of the name: "FirstNameEdit" gives
            // "FirstNameAlternatesButton". The edit's name must therefore end in those four
            // letters.
            button->setObjectName(QLatin1String(name).chopped(4) + QStringLiteral("AlternatesButton"));
            // A push button in a dialog is auto-default otherwise, and Enter could then press it
            // in place of OK.
            button->setAutoDefault(false);
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
            rowLayout->addWidget(button);
            const QString propertyName = QLatin1String(alternates);
            const QString fieldCaption = QString(caption).remove(QLatin1Char(':'));
            connect(button, &QPushButton::clicked, this, [this, propertyName, edit, fieldCaption] {
                AlternatesButtonClick(propertyName, edit, fieldCaption);
            });
        } else {
            auto* button = new QPushButton(QStringLiteral("Send Email"));
            // Built from what follows "EMAIL" in the field name, without the underscore: "EMAIL"
            // gives "SendEMailPngBitBtn" and "EMAIL_2" gives "SendEMail2PngBitBtn".
            button->setObjectName(QStringLiteral("SendEMail") + field.mid(5).remove(QLatin1Char('_')) +
                                  QStringLiteral("PngBitBtn"));
            button->setAutoDefault(false);
            button->setEnabled(false);
            rowLayout->addWidget(button);
            FSendEMail.emplace_back(button, edit);
            connect(button, &QPushButton::clicked, this, [this, edit] {
                GP_CatchLogContinue("TUpdateContactForm.SendEMailPngBitBtnClick", [&] {
                    // Read at the moment of the click and trimmed, so the address goes out without
                    // blanks around it. While no SendEMail function is set, the click does
                    // nothing.
                    const QString address = edit->text().trimmed();
                    if (!address.isEmpty() && SendEMail) SendEMail(address);
                });
            });
            connect(edit, &QLineEdit::textChanged, button,
                    [button, edit] { button->setEnabled(!edit->text().trimmed().isEmpty()); });
        }
        layout->addRow(label, row);
    } else {
        layout->addRow(label, edit);
    }
    FFields.push_back({edit, caption, field, page, {}, {}, false, label});
    // Filling the edits in SetEnvironment fires this signal as well; Changed ignores it then, so
    // loading a contact does not count as an edit.
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(FItemsChanged); });
    return edit;
}

// numberType ties the edit to the contact's number of that type: SetEnvironment loads the number
// by it, and UpdateNumbers looks up the edit by it. Type 1 is the extension, which has a block and
// rules of its own.
QLineEdit* TUpdateContactForm::AddNumber(QFormLayout* layout, const QString& caption, const char* name,
                                         int32_t numberType) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(40);
    auto* label = new QLabel(caption);
    label->setBuddy(edit);
    layout->addRow(label, edit);
    FNumbers.emplace_back(edit, numberType);
    FNumberLabels.emplace_back(label, numberType);
    // One validator serves the number edits and belongs to the form. It is made here but attached
    // in SetEnvironment, where the setting for numeric numbers is read.
    if (!FNumberValidator)
        FNumberValidator =
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9() \\-+.#*]*")), this);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        // FUseNumber is made after the edits on the same page, so no number edit may be given a
        // text before BuildNumbersPage has finished.
        FUseNumber->setEnabled(!edit->text().trimmed().isEmpty());
        FLastNumberEdit = edit;
        Changed(FNumbersChanged);
    });
    return edit;
}

// flag is the mark of one part (items, numbers, group or notes) and tells OK what to send;
// FModified tells it whether there is anything to save at all. Both stay untouched while
// SetEnvironment fills the controls, since the signals cannot tell a loaded text from a typed one.
void TUpdateContactForm::Changed(bool& flag) {
    if (FSettingUp) return;
    flag = true;
    FModified = true;
}

QWidget* TUpdateContactForm::BuildDetailsPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    FContactTypeBox = new QComboBox;
    FContactTypeBox->setObjectName(QStringLiteral("ContactTypeComboBox"));
    layout->addRow(QStringLiteral("Contact Type:"), FContactTypeBox);
    connect(FContactTypeBox, &QComboBox::currentTextChanged, this, [this] { ContactTypeChanged(); });
    AddField(layout, QStringLiteral("Title:"), "TitleEdit", "TITLE", 20, cdpDetails);
    AddField(layout, QStringLiteral("Initials:"), "InitialsEdit", "INITIALS", 20, cdpDetails);
    AddField(layout, QStringLiteral("First Name:"), "FirstNameEdit", "FIRST_NAME", 20, cdpDetails,
             "ALTERNATE_FIRST_NAME");
    AddField(layout, QStringLiteral("Middle Name:"), "MiddleNameEdit", "MIDDLE_NAME", 5, cdpDetails);
    AddField(layout, QStringLiteral("Last Name:"), "LastNameEdit", "LAST_NAME", 30, cdpDetails,
             "ALTERNATE_LAST_NAME");
    AddField(layout, QStringLiteral("Email:"), "EMailEdit", "EMAIL", 30, cdpDetails);
    AddField(layout, QStringLiteral("Email 2:"), "Email2Edit", "EMAIL_2", 30, cdpDetails);
    AddField(layout, QStringLiteral("Email 3:"), "Email3Edit", "EMAIL_3", 30, cdpDetails);
    AddField(layout, QStringLiteral("Address Line 1:"), "Address1Edit", "HOME_ADDRESS_LINE_1", 30,
             cdpDetails);
    AddField(layout, QStringLiteral("Address Line 2:"), "Address2Edit", "HOME_ADDRESS_LINE_2", 30,
             cdpDetails);
    AddField(layout, QStringLiteral("Address Line 3:"), "Address3Edit", "HOME_ADDRESS_LINE_3", 30,
             cdpDetails);
    AddField(layout, QStringLiteral("Address Line 4:"), "Address4Edit", "HOME_ADDRESS_LINE_4", 30,
             cdpDetails);
    AddField(layout, QStringLiteral("Post/Zip Code:"), "PostCodeEdit", "HOME_POSTCODE", 30, cdpDetails);
    FRegionBox = new QComboBox;
    FRegionBox->setObjectName(QStringLiteral("RegionComboBox"));
    FRegionBox->addItem(strNONE_TEXT);
    layout->addRow(QStringLiteral("Region:"), FRegionBox);
    connect(FRegionBox, &QComboBox::currentIndexChanged, this, [this] { Changed(FItemsChanged); });
    AddField(layout, QStringLiteral("User Field 1:"), "UserField1Edit", "USER_FIELD_1", 30, cdpDetails);
    AddField(layout, QStringLiteral("User Field 2:"), "UserField2Edit", "USER_FIELD_2", 30, cdpDetails);
    AddField(layout, QStringLiteral("User Field 3:"), "UserField3Edit", "USER_FIELD_3", 30, cdpDetails);
    AddField(layout, QStringLiteral("User Profile:"), "UserProfileEdit", "USER_PROFILE", 30, cdpDetails);
    return page;
}

QWidget* TUpdateContactForm::BuildNumbersPage() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    FExtensionBlock = new QWidget;
    auto* block = new QFormLayout(FExtensionBlock);
    block->setContentsMargins(0, 0, 0, 0);
    FExtensionEdit = AddNumber(block, QStringLiteral("Main Extension:"), "ExtensionFilterAlignEdit", 1);
    FDisableBLF = new QCheckBox(QStringLiteral("Disable BLF"));
    FDisableBLF->setObjectName(QStringLiteral("DisableBLFCheckBox"));
    FUseDeviceName = new QCheckBox(QStringLiteral("Limit BLF to device name"));
    FUseDeviceName->setObjectName(QStringLiteral("UseDeviceNameCheckBox"));
    block->addRow(QString(), FDisableBLF);
    block->addRow(QString(), FUseDeviceName);
    FDeviceNameEdit = new QLineEdit;
    FDeviceNameEdit->setObjectName(QStringLiteral("DeviceNameFilterAlignEdit"));
    FDeviceNameEdit->setMaxLength(40);
    block->addRow(QStringLiteral("Device Name:"), FDeviceNameEdit);
    // Unticking the other box fires its own toggled signal and enters this handler a second time.
    // Both conditions ask for a ticked sender, so the second pass changes neither box and the
    // chain ends. The exclusion matters because GetBLFValue yields a single value, which can stand
    // for one of the two states but not for both.
    for (QCheckBox* box : {FDisableBLF, FUseDeviceName})
        connect(box, &QCheckBox::toggled, this, [this] {
            // Disabling the lamp and limiting it to the device name exclude each other.
            if (sender() == FDisableBLF && FDisableBLF->isChecked()) FUseDeviceName->setChecked(false);
            if (sender() == FUseDeviceName && FUseDeviceName->isChecked()) FDisableBLF->setChecked(false);
            FDeviceNameEdit->setEnabled(FUseDeviceName->isChecked());
            Changed(FNumbersChanged);
        });
    connect(FDeviceNameEdit, &QLineEdit::textChanged, this, [this] { Changed(FNumbersChanged); });
    outer->addWidget(FExtensionBlock);
    auto* rest = new QFormLayout;
    AddNumber(rest, QStringLiteral("Business 1:"), "Business1FilterAlignEdit", 4);
    AddNumber(rest, QStringLiteral("Business 2:"), "Business2FilterAlignEdit", 5);
    AddNumber(rest, QStringLiteral("Home:"), "HomeFilterAlignEdit", 2);
    AddNumber(rest, QStringLiteral("Mobile:"), "MobileFilterAlignEdit", 3);
    AddNumber(rest, QStringLiteral("Pager:"), "PagerFilterAlignEdit", 7);
    AddNumber(rest, QStringLiteral("Fax:"), "FaxFilterAlignEdit", 6);
    outer->addLayout(rest);
    FUseNumber = new QPushButton(QStringLiteral("&Use Number"));
    FUseNumber->setObjectName(QStringLiteral("UseNumberButton"));
    FUseNumber->setEnabled(false);
    connect(FUseNumber, &QPushButton::clicked, this, [this] {
        // The number edit last typed in, or the one the operator is in (the button takes no focus).
        QLineEdit* edit = FLastNumberEdit;
        for (const auto& [numberEdit, type] : FNumbers)
            if (numberEdit->hasFocus()) edit = numberEdit;
        // The number is stored trimmed and the form stays open. With no edit found, FChosenNumber
        // keeps what it had.
        if (edit) FChosenNumber = edit->text().trimmed();
    });
    FUseNumber->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(FUseNumber, 0, Qt::AlignLeft);
    auto* rrg = FRRGSection = new QGroupBox(QStringLiteral(" Resource Repository Group "));
    auto* rrgLayout = new QVBoxLayout(rrg);
    FRRGBox = new QComboBox;
    FRRGBox->setObjectName(QStringLiteral("RRGComboBox"));
    FRRGBox->addItem(strNONE_TEXT);
    rrgLayout->addWidget(FRRGBox);
    connect(FRRGBox, &QComboBox::currentIndexChanged, this, [this] { Changed(FRRGChanged); });
    outer->addWidget(rrg);
    outer->addStretch(1);
    return page;
}

QWidget* TUpdateContactForm::BuildAlternatesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Made switched off: AlternatesListViewClick decides which of these buttons go on, from the
    // rights, the source's access and the selection.
    const auto button = [](const QString& caption, const char* name) {
        auto* made = new QPushButton(caption);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        made->setEnabled(false);
        return made;
    };
    const auto section = [&](const QString& caption, QTreeWidget* list, const char* prefix, int stretch) {
        auto* box = new QGroupBox(caption);
        (list == FAssistantList ? FAssistantBox : FAlternatesBox) = box;
        auto* boxLayout = new QHBoxLayout(box);
        list->setObjectName(QLatin1String(prefix) + QStringLiteral("ListView"));
        list->setHeaderLabels({strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strNUMBER_TEXT});
        list->setRootIsDecorated(false);
        list->installEventFilter(this);
        boxLayout->addWidget(list, 1);
        auto* buttons = new QVBoxLayout;
        boxLayout->addLayout(buttons);
        layout->addWidget(box, stretch);
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { AlternatesListViewClick(); });
        return buttons;
    };
    // Must be assigned before section runs, because section tells the two lists apart by comparing
    // with FAssistantList when it stores the group box.
    FAssistantList = new QTreeWidget;
    QVBoxLayout* assistant = section(QStringLiteral(" Assistant "), FAssistantList, "Assistant", 0);
    // The assistant list holds one row at most.
    FAssistantList->setFixedHeight(FAssistantList->fontMetrics().height() * 5);
    FAssistantAdd = button(QStringLiteral("Add..."), "AssistantAddButton");
    FAssistantReplace = button(QStringLiteral("Replace..."), "AssistantReplaceButton");
    FAssistantDelete = button(QStringLiteral("Delete"), "AssistantDeleteButton");
    for (QPushButton* part : {FAssistantAdd, FAssistantReplace, FAssistantDelete})
        assistant->addWidget(part);
    assistant->addStretch(1);

    // This list reports drops so that rows can change order. The assistant list above is a plain
    // tree: with one row at most it has no order to change.
    FAlternatesList =
        new TContactFormAlternatesList([this](const QPoint& at) { AlternatesListViewDragDrop(at); });
    QVBoxLayout* alternates = section(QStringLiteral(" Alternate "), FAlternatesList, "Alternates", 1);
    FAlternateAdd = button(QStringLiteral("Add..."), "AlternateAddButton");
    FAlternateReplace = button(QStringLiteral("Replace..."), "AlternateReplaceButton");
    FAlternateDelete = button(QStringLiteral("Delete"), "AlternateDeleteButton");
    FMoveUp = button(QStringLiteral("Move Up"), "AlternateMoveUpButton");
    FMoveDown = button(QStringLiteral("Move Down"), "AlternateMoveDownButton");
    for (QPushButton* part : {FAlternateAdd, FAlternateReplace, FAlternateDelete, FMoveUp, FMoveDown})
        alternates->addWidget(part);
    alternates->addStretch(1);

    connect(FAssistantAdd, &QPushButton::clicked, this,
            [this] { AlternateAddReplaceButtonClick(FAssistantList, true); });
    connect(FAssistantReplace, &QPushButton::clicked, this,
            [this] { AlternateAddReplaceButtonClick(FAssistantList, false); });
    connect(FAlternateAdd, &QPushButton::clicked, this,
            [this] { AlternateAddReplaceButtonClick(FAlternatesList, true); });
    connect(FAlternateReplace, &QPushButton::clicked, this,
            [this] { AlternateAddReplaceButtonClick(FAlternatesList, false); });
    connect(FAssistantDelete, &QPushButton::clicked, this,
            [this] { AlternateDeleteButtonClick(FAssistantList); });
    connect(FAlternateDelete, &QPushButton::clicked, this,
            [this] { AlternateDeleteButtonClick(FAlternatesList); });
    connect(FMoveUp, &QPushButton::clicked, this, [this] { AltMoveBitBtnClick(true); });
    connect(FMoveDown, &QPushButton::clicked, this, [this] { AltMoveBitBtnClick(false); });
    return page;
}

QWidget* TUpdateContactForm::BuildCompanyPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    AddField(layout, QStringLiteral("Job Title:"), "JobTitleEdit", "FULL_JOB_TITLE", 30, cdpCompany);
    AddField(layout, QStringLiteral("Company:"), "CompanyNameEdit", "COMPANY_NAME", 50, cdpCompany);
    AddField(layout, QStringLiteral("Department:"), "DepartmentEdit", "DEPARTMENT", 50, cdpCompany,
             "ALTERNATE_DEPARTMENT");
    AddField(layout, QStringLiteral("Room Name:"), "RoomNameEdit", "ROOM_NAME", 30, cdpCompany);
    AddField(layout, QStringLiteral("Section:"), "SectionEdit", "COMPANY_SECTION", 30, cdpCompany);
    AddField(layout, QStringLiteral("Location:"), "LocationEdit", "LOCATION", 30, cdpCompany);
    AddField(layout, QStringLiteral("Cost Center:"), "CostCenterEdit", "COST_CENTER", 30, cdpCompany);
    return page;
}

QWidget* TUpdateContactForm::BuildKeywordsPage() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral(" Keyword Details "));
    auto* layout = new QVBoxLayout(box);
    FKeywords = new QListWidget;
    FKeywords->setObjectName(QStringLiteral("KeywordsListBox"));
    // The widget keeps its rows sorted, while FKeywordEntries holds the keywords in the order they
    // were loaded and added. Row numbers therefore do not fit the entries, and both sides are
    // matched by text, which works because KeywordTextRefused lets no text in twice.
    FKeywords->setSortingEnabled(true);
    layout->addWidget(FKeywords);
    FKeywordEdit = new QLineEdit;
    FKeywordEdit->setObjectName(QStringLiteral("KeywordEdit"));
    FKeywordEdit->setMaxLength(50);
    layout->addWidget(FKeywordEdit);
    auto* buttons = new QHBoxLayout;
    FKeywordAdd = new QPushButton(QStringLiteral("Add"));
    FKeywordReplace = new QPushButton(QStringLiteral("Replace"));
    FKeywordDelete = new QPushButton(QStringLiteral("Delete"));
    for (QPushButton* button : {FKeywordAdd, FKeywordReplace, FKeywordDelete}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    outer->addWidget(box);
    connect(FKeywords, &QListWidget::itemSelectionChanged, this, [this] {
        // Choosing a row copies its text into the edit and selects it, so that typing overwrites
        // it and Replace can take the result. With no current row the edit is emptied.
        QListWidgetItem* item = FKeywords->currentItem();
        FKeywordEdit->setText(item ? item->text() : QString());
        if (item) FKeywordEdit->selectAll();
        KeywordButtons();
    });
    connect(FKeywordEdit, &QLineEdit::textChanged, this, [this] {
        // KeywordButtons has to run first, as the default button is picked from Add's new state.
        // Enter then adds the typed keyword while there is one to add, and otherwise presses OK.
        KeywordButtons();
        FKeywordAdd->setDefault(FKeywordAdd->isEnabled());
        FOKButton->setDefault(!FKeywordAdd->isEnabled());
    });
    connect(FKeywordAdd, &QPushButton::clicked, this, [this] { KeywordAdd(); });
    connect(FKeywordReplace, &QPushButton::clicked, this, [this] { KeywordReplace(); });
    connect(FKeywordDelete, &QPushButton::clicked, this, [this] { KeywordDelete(); });
    return page;
}

QWidget* TUpdateContactForm::BuildNotesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* colour = new QGroupBox(QStringLiteral(" Contact Notes Icon Colour "));
    auto* colourLayout = new QVBoxLayout(colour);
    // The names must be the ones NotesColourName returns. SetEnvironment selects by text, and a
    // box that cannot be edited ignores a text it does not list, so a missing name would leave the
    // colour of the previous selection standing.
    FIconColour = new QComboBox;
    FIconColour->setObjectName(QStringLiteral("IconColourComboBox"));
    for (const QString* name :
         {&strDEFAULT_TEXT, &strBLUE_COLOUR_TEXT, &strCYAN_COLOUR_TEXT, &strGREEN_COLOUR_TEXT,
          &strLIME_COLOUR_TEXT, &strMAROON_COLOUR_TEXT, &strNAVY_COLOUR_TEXT, &strOLIVE_COLOUR_TEXT,
          &strPINK_COLOUR_TEXT, &strRED_COLOUR_TEXT, &strTEAL_COLOUR_TEXT, &strVIOLET_COLOUR_TEXT})
        FIconColour->addItem(*name);
    colourLayout->addWidget(FIconColour);
    layout->addWidget(colour);
    connect(FIconColour, &QComboBox::currentIndexChanged, this, [this] { Changed(FNotesChanged); });
    const auto memo = [&](const QString& caption, const char* name) {
        auto* box = new QGroupBox(caption);
        auto* boxLayout = new QVBoxLayout(box);
        auto* edit = new QPlainTextEdit;
        edit->setObjectName(QLatin1String(name));
        edit->installEventFilter(this);
        boxLayout->addWidget(edit);
        auto* hint = new QLabel(QStringLiteral("Press Ctrl+Enter for a new line."));
        hint->setWordWrap(true);
        boxLayout->addWidget(hint);
        layout->addWidget(box);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            // The server keeps 255 characters of each.
            if (edit->toPlainText().size() > 255) {
                // Setting the text fires textChanged again. The inner pass finds no more than 255
                // characters and cuts nothing, so the recursion stops there. A paste that makes
                // 300 characters ends as the first 255, with the cursor behind the last one.
                QString text = edit->toPlainText().left(255);
                edit->setPlainText(text);
                edit->moveCursor(QTextCursor::End);
            }
            Changed(FNotesChanged);
        });
        return edit;
    };
    FInfoMemo = memo(QStringLiteral(" Contact Information "), "InformationMemo");
    FAbsentMemo = memo(QStringLiteral(" Contact Absent Message "), "AbsentMessageMemo");
    return page;
}

void TUpdateContactForm::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    // The page list and the pages scroll together when the form is fitted to a smaller screen.
    FScroll = new QScrollArea;
    FScroll->setObjectName(QStringLiteral("FormScrollArea"));
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidgetResizable(true);
    FBody = new QWidget;
    auto* body = new QHBoxLayout(FBody);
    body->setContentsMargins(0, 0, 0, 0);
    FPageList = new QListWidget;
    FPageList->setObjectName(QStringLiteral("ContactDetailsListBox"));
    body->addWidget(FPageList);
    auto* right = new QVBoxLayout;
    FSelectedDetailsLabel = new QLabel;
    FSelectedDetailsLabel->setObjectName(QStringLiteral("SelectedDetailsLabel"));
    QFont bold = FSelectedDetailsLabel->font();
    bold.setBold(true);
    FSelectedDetailsLabel->setFont(bold);
    right->addWidget(FSelectedDetailsLabel);
    FSharedPDGNoteLabel = new QLabel(strOEM_SHARED_PDG_NOTE);
    FSharedPDGNoteLabel->setObjectName(QStringLiteral("SharedPDGNoteLabel"));
    FSharedPDGNoteLabel->setWordWrap(true);
    FSharedPDGNoteLabel->hide();
    right->addWidget(FSharedPDGNoteLabel);
    FPages = new QStackedWidget;
    FPages->setObjectName(QStringLiteral("PageControl"));
    // The stack holds the pages by their SetEnvironment index.
    FPages->addWidget(BuildNotesPage());
    // The order of these calls fixes each page's index. SetHelpJumps and SetActivePage use the cdp
    // values as indexes into the stack, so the calls must follow the values and not the order of
    // the list on the left.
    FPages->addWidget(BuildDetailsPage());
    FPages->addWidget(BuildNumbersPage());
    FPages->addWidget(BuildAlternatesPage());
    FPages->addWidget(BuildCompanyPage());
    FPages->addWidget(BuildKeywordsPage());
    right->addWidget(FPages, 1);
    body->addLayout(right, 1);
    FScroll->setWidget(FBody);
    outer->addWidget(FScroll, 1);
    for (int i = 0; i < 6; ++i) {
        auto* entry = new QListWidgetItem(QLatin1String(kPageCaptions[i]), FPageList);
        // The row in the list is not the page's index in the stack, so each entry carries its
        // page. Details, for example, is the first row but was added to the stack after Notes.
        entry->setData(Qt::UserRole, kPageOrder[i]);
    }
    // The list is as wide as its longest caption plus 10, but at least 150. A longest caption of
    // 130 gives max(150, 140) = 150, one of 160 gives 170.
    int widest = 0;
    for (int i = 0; i < FPageList->count(); ++i)
        widest = std::max(widest, FPageList->fontMetrics().horizontalAdvance(FPageList->item(i)->text()));
    FPageList->setFixedWidth(std::max(150, widest + 10));
    connect(FPageList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) SetActivePage(FPageList->item(row)->data(Qt::UserRole).toInt());
    });

    auto* buttons = new QHBoxLayout;
    FDeleteButton = new QPushButton(QStringLiteral("&Delete"));
    FDeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    FOKButton = new QPushButton(QStringLiteral("&OK"));
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    FOKButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("&Cancel"));
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(FDeleteButton);
    buttons->addStretch(1);
    buttons->addWidget(FOKButton);
    buttons->addWidget(FCancelButton);
    outer->addLayout(buttons);
    connect(FOKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
}

QLineEdit* TUpdateContactForm::Field(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

void TUpdateContactForm::SetActivePage(int32_t page) {
    // An index outside the stack is ignored, and the page shown before stays.
    if (page < 0 || page >= FPages->count()) return;
    FPages->setCurrentIndex(page);
    // F1 on the page control opens the shown page's help (the form's when the page has none).
    FPages->setProperty("helpContext", FPages->currentWidget()->property("helpContext"));
    // Keeps the list in step when the page is set by code. Choosing the row fires
    // currentRowChanged, which calls this method again for the same page; the test on currentRow
    // then finds the row already chosen, and the two stop calling each other.
    for (int i = 0; i < FPageList->count(); ++i)
        if (FPageList->item(i)->data(Qt::UserRole).toInt() == page && FPageList->currentRow() != i)
            FPageList->setCurrentRow(i);
    for (int i = 0; i < 6; ++i)
        if (kPageOrder[i] == page)
            FSelectedDetailsLabel->setText(QLatin1String(kPageCaptions[i]) + QLatin1Char(' '));
    // On the Keywords page Add is the default while it can be pressed.
    const bool keywordDefault = page == cdpKeywords && FKeywordAdd->isEnabled();
    // Set in both directions. On leaving the Keywords page Add has to give up the default, or
    // Enter on another page would add a keyword still standing in the edit.
    FKeywordAdd->setDefault(keywordDefault);
    FOKButton->setDefault(!keywordDefault);
}

int32_t TUpdateContactForm::ActivePage() const {
    return FPages->currentIndex();
}

void TUpdateContactForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Fits the form again, since the frame and the screen may differ from what SetEnvironment
    // found when it fitted the form before it was shown.
    FitToWorkArea();
}

bool TUpdateContactForm::event(QEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab walk the page list round.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            // The override event is merely accepted, which makes Qt deliver the keys as an
            // ordinary key press and not as a shortcut. The step is taken on the press alone;
            // acting on both events would move two pages for one stroke.
            if (event->type() == QEvent::KeyPress) {
                const int count = FPageList->count();
                const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                // Adding count - 1 steps back without going below zero. With six rows, back from
                // row 0 gives (0 + 5) % 6 = 5, and forward from row 5 gives (5 + 1) % 6 = 0.
                FPageList->setCurrentRow((FPageList->currentRow() + (back ? count - 1 : 1)) % count);
            }
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

// Watches the number edits, the two lists, the memos, and the predefined fields with their drop
// lists. Apart from keys that PredefinedFieldKey has dealt with, the events still reach their
// target, so the other branches add an effect without taking the event away.
bool TUpdateContactForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        if (TFieldBinding* field = PredefinedFieldOf(watched))
            if (PredefinedFieldKey(*field, *static_cast<QKeyEvent*>(event))) return true;
    // FPredefinedTyped is set by textEdited, which fires for typing but not for setText. A field
    // that was loaded or merely passed through is therefore not reformatted when the focus leaves
    // it.
    if (event->type() == QEvent::FocusOut && FPredefinedTyped == watched)
        if (TFieldBinding* field = PredefinedFieldOf(watched)) {
            // Not while the drop list is open: the focus stays with the field then.
            const QCompleter* completer = field->Edit->completer();
            if (!completer || !completer->popup()->isVisible()) FormatPredefinedField(*field);
        }
    // The Delete key in the assistant or alternates list presses that section's Delete button.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Going through click runs the same handler as the mouse, including its question. The
        // button's state carries the rights and the selection, so the key can delete nothing that
        // the button could not.
        if (watched == FAssistantList && FAssistantDelete->isEnabled()) FAssistantDelete->click();
        if (watched == FAlternatesList && FAlternateDelete->isEnabled()) FAlternateDelete->click();
    }
    // Entering a number edit offers its number to "&Use Number".
    if (event->type() == QEvent::FocusIn)
        for (const auto& [edit, type] : FNumbers)
            if (edit == watched) FUseNumber->setEnabled(!edit->text().trimmed().isEmpty());
    return QDialog::eventFilter(watched, event);
}

void TUpdateContactForm::WatchPredefinedField(QLineEdit& edit) {
    // A field without a completer offers no saved values, so there is no list whose keys need
    // watching.
    QCompleter* completer = edit.completer();
    if (!completer) return;
    // The list is made here, before this form watches it: the form then sees its keys before the
    // completer does.
    QAbstractItemView* popup = completer->popup();
    // SetEnvironment can run more than once for the same edit. The mark on the drop list keeps a
    // second run from connecting textEdited again.
    if (popup->property("watchedByContactForm").toBool()) return;
    popup->setProperty("watchedByContactForm", true);
    popup->installEventFilter(this);
    edit.installEventFilter(this);
    connect(&edit, &QLineEdit::textEdited, this, [this, &edit] { FPredefinedTyped = &edit; });
}

// Finds the field by its edit or by its drop list, because the keys arrive at the list while it is
// open. The pointer leads into FFields and holds as long as nothing is added there; fields are
// added only while the pages are built.
TUpdateContactForm::TFieldBinding* TUpdateContactForm::PredefinedFieldOf(QObject* watched) {
    for (TFieldBinding& field : FFields) {
        QCompleter* completer = field.Edit->completer();
        if (completer && (watched == field.Edit || watched == completer->popup())) return &field;
    }
    return nullptr;
}

bool TUpdateContactForm::PredefinedFieldKey(TFieldBinding& field, QKeyEvent& key) {
    QCompleter* completer = field.Edit->completer();
    QAbstractItemView* popup = completer ? completer->popup() : nullptr;
    // With the list closed Enter and Esc are the form's (OK and Cancel).
    if (!popup || !popup->isVisible()) return false;
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Other keys, such as letters and arrows, stay with the completer and the edit.
    if (key.key() != Qt::Key_Escape && !enter) return false;
    // Enter on a value of the list takes it, as the list does.
    if (enter && popup->currentIndex().isValid()) return false;
    // The key is used up from here on. Enter with no value chosen in the list keeps the typed text
    // and formats it; Esc goes back to the stored value, unless the field is read-only. Returning
    // true keeps the key from the completer and from the dialog, where it would press OK or
    // Cancel.
    popup->hide();
    if (enter) {
        FormatPredefinedField(field);
    } else if (!field.Edit->isReadOnly()) {
        field.Edit->setText(field.StoredValue);
        FPredefinedTyped = nullptr;
    }
    field.Edit->setFocus();
    field.Edit->end(false);
    return true;
}

void TUpdateContactForm::FormatPredefinedField(TFieldBinding& field) {
    // Cleared first, so that losing the focus afterwards does not format the same text a second
    // time.
    if (FPredefinedTyped == field.Edit) FPredefinedTyped = nullptr;
    if (!FormatPredefinedText || field.Edit->isReadOnly()) return;
    const QString formatted = FormatPredefinedText(field.ItemField, field.Edit->text());
    if (formatted != field.Edit->text()) field.Edit->setText(formatted);
}

TContactProperty* TUpdateContactForm::FindProperty(const QString& fieldName) const {
    // Null when the list of properties is not there or does not know the field. Callers have to
    // check: the property's reference is needed for sending an item, and without it a contact
    // field is passed over, while an alternate row makes the save fail.
    return G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(fieldName) : nullptr;
}

void TUpdateContactForm::SetEnvironment(TCustomContactRepository* contact, int32_t contactType, uint8_t page,
                                        const QString& number, bool isGroupTab, const QString& groupRef) {
    // Set before the first control is touched and cleared as the last step, after the catch, so it
    // does not stay on when loading fails. Meanwhile Changed and ContactTypeChanged do nothing.
    FSettingUp = true;
    FPredefinedTyped = nullptr;
    try {
        FContact = contact;
        FIsNewContact = contact == nullptr;
        FContactRef = contact ? contact->ContactRef : QString();
        // A stored contact brings its own type; the contactType argument counts for a new one.
        FContactType = contact ? contact->ContactType() : contactType;
        FIsGroupTab = isGroupTab;
        FGroupRef = groupRef;
        const bool publisher = GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
        const TLocalEnvironment* env = G_LocalEnvironment;
        // Amending, like deleting below, needs the connection to the publisher as well as the
        // right for the contact's type. Without a local environment both are refused.
        const auto amendRight = [&](int32_t type) {
            return env && publisher &&
                   (type == 1 ? bool(env->IntContactsAmendRight) : bool(env->ExtContactsAmendRight));
        };
        FAmendAllowed = amendRight(FContactType);
        FAddAllowed = env && env->GetContactTypeAllowed(FContactType);
        FDeleteAllowed =
            env && publisher &&
            (FContactType == 1 ? env->CanDeleteInternalContacts() : env->CanDeleteExternalContacts());
        const TContactFieldAccess access = AccessOf(contact);
        const TExternalSource* source = contact ? contact->GetExternalSource() : nullptr;
        const bool sourceReadOnly =
            source && source->AccessCode().compare(QLatin1String("R"), Qt::CaseInsensitive) == 0;

        SetupLabelNames();
        FContactTypeBox->clear();
        QStringList types;
        if (env) env->PopulateContactTypes(types, FIsNewContact);
        // A stored contact gets the fixed pair of types, so that its own type can be shown, and
        // the box stays off. A new one gets the types the environment offers and can be switched
        // when there is more than one.
        if (!FIsNewContact || types.isEmpty()) types = QStringList{strINTERNAL_CONTACT, strEXTERNAL_CONTACT};
        FContactTypeBox->addItems(types);
        FContactTypeBox->setCurrentText(FContactType == 1 ? strINTERNAL_CONTACT : strEXTERNAL_CONTACT);
        FContactTypeBox->setEnabled(FIsNewContact && types.size() > 1);

        TCustomContactDetails* details = contact ? contact->ContactDetails : nullptr;
        for (TFieldBinding& field : FFields) {
            QString value;
            if (details) {
                if (TContactItemDetails* item = details->GetItemByFieldName(field.ItemField)) {
                    value = item->Value;
                    field.ItemRef = item->ItemRef;
                }
            }
            field.StoredValue = value;
            // For a new contact the right to add decides, for a stored one the right to amend. The
            // same choice is made below for the numbers, the region, the group, the keywords and
            // the notes.
            field.ReadOnly = !(FIsNewContact ? FAddAllowed : FAmendAllowed) ||
                             access.IsFieldReadOnly(field.ItemField.toUpper());
            // A positive length in the property replaces the one AddField set. It has to be in
            // place before setText, since an edit cuts a longer text down to its limit and raising
            // the limit afterwards would not bring the rest back.
            if (TContactProperty* property = FindProperty(field.ItemField))
                if (property->Field3 > 0) field.Edit->setMaxLength(property->Field3);
            field.Edit->setText(value);
            field.Edit->setReadOnly(field.ReadOnly);
            ShowFieldReadOnly(field.Edit, field.ReadOnly);
            // A predefined field offers the values saved before.
            if (GP_OfferReusableValues(*field.Edit, field.ItemField)) WatchPredefinedField(*field.Edit);
        }
        // While the site keeps numbers numeric, a number field takes only a number's characters (the device
        // name any).
        const bool numeric = Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric");
        for (const auto& [edit, type] : FNumbers) {
            // A null validator takes the check off again when numbers need not be numeric.
            edit->setValidator(numeric ? FNumberValidator : nullptr);
            const TPhoneDisplayObject* phone = contact ? contact->Phones().Phone(type) : nullptr;
            edit->setText(phone ? phone->Number() : QString());
            edit->setReadOnly(!(FIsNewContact ? FAddAllowed : FAmendAllowed) ||
                              access.IsFieldReadOnly(GP_GetNumberTypeKey(type)));
            ShowFieldReadOnly(edit, edit->isReadOnly());
        }
        const TPhoneDisplayObject* extension = contact ? contact->Phones().Phone(ntINTNL) : nullptr;
        const QString rid = extension ? extension->RID() : QString();
        // The extension's RID holds one of three states: "BLOCKBLF" ticks Disable BLF, an empty
        // value or "NULL" ticks neither box, and anything else is a device name. "DESK1", for
        // instance, ticks the limit box and fills the name. GetBLFValue turns the controls back
        // into the same values.
        FDisableBLF->setChecked(rid.compare(QLatin1String("BLOCKBLF"), Qt::CaseInsensitive) == 0);
        const bool deviceName = !rid.isEmpty() && !FDisableBLF->isChecked() &&
                                rid.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0;
        FUseDeviceName->setChecked(deviceName);
        FDeviceNameEdit->setText(deviceName ? rid : QString());
        FDeviceNameEdit->setEnabled(deviceName);
        // A number passed in for a new contact goes to the extension of an internal contact and to
        // Business 1 of an external one. For a stored contact it is ignored.
        if (FIsNewContact && !number.isEmpty()) {
            if (FContactType == 1)
                FExtensionEdit->setText(number);
            else if (QLineEdit* business = Field(QStringLiteral("Business1FilterAlignEdit")))
                business->setText(number);
        }
        // The region and the group: the stored one selected, "None" without one.
        const auto storedItem = [details](const QString& fieldName, QString& itemRef) {
            // Cleared before the search, so a contact without the item does not keep the reference
            // of the one shown before.
            itemRef.clear();
            TContactItemDetails* item = details ? details->GetItemByFieldName(fieldName) : nullptr;
            if (!item) return QString();
            itemRef = item->ItemRef;
            return item->Value;
        };
        FillChoices(FRegionBox, QStringLiteral("REGION_REF"));
        FRegionStored = storedItem(QStringLiteral("REGION_REF"), FRegionItemRef);
        const int region =
            FRegionStored.trimmed().isEmpty() ? 0 : FRegionBox->findData(FRegionStored.trimmed());
        FRegionBox->setCurrentIndex(std::max(region, 0));
        FRegionReadOnly = !(FIsNewContact ? FAddAllowed : FAmendAllowed) ||
                          access.IsFieldReadOnly(QStringLiteral("REGION_REF"));
        FRegionBox->setEnabled(!FRegionReadOnly);
        FillChoices(FRRGBox, QStringLiteral("RRG_PKID"));
        FRRGStored = storedItem(QStringLiteral("RRG_PKID"), FRRGItemRef);
        // The stored item comes first. When it is blank the contact's own group reference stands
        // in, so the group is shown for a contact that has one but no such item.
        const QString rrgKey =
            FRRGStored.trimmed().isEmpty() && contact ? contact->RRGRef().trimmed() : FRRGStored.trimmed();
        int rrg = 0;
        if (!rrgKey.isEmpty()) {
            // A group the session does not know is shown as unavailable and cannot be changed here.
            rrg = FRRGBox->findData(rrgKey);
            if (rrg < 0) {
                FRRGBox->addItem(strUNAVAILABLE_TEXT);
                rrg = FRRGBox->count() - 1;
            }
        }
        FRRGBox->setCurrentIndex(rrg);
        // Neither "None" nor the unavailable entry carries data, so the index has to tell them
        // apart: "None" is row 0, the unavailable entry is behind the known groups. The box goes
        // off for the latter, which keeps the operator from replacing a group he cannot see.
        const bool unavailable = rrg > 0 && !FRRGBox->currentData().isValid();
        FRRGBox->setEnabled(!sourceReadOnly && (FIsNewContact ? FAddAllowed : FAmendAllowed) && !unavailable);

        // The form edits its own entries and not the contact's lists, so leaving with Cancel
        // discards the changes. Deletions are collected in the removed lists until OK sends them.
        FKeywordEntries.clear();
        FRemovedKeywords.clear();
        FKeywords->clear();
        // An entry as the contact stores the keyword.
        const auto entryOf = [](const TCustomKeyword* keyword, const QString& propertyName) {
            auto entry = std::make_unique<TKeywordEntry>();
            entry->Text = keyword->Text();
            // Text is what the operator sees and edits, StoredValue what the server has. An item
            // with an empty value counts as stored under its displayed text, so an untouched
            // keyword does not look changed.
            entry->StoredValue =
                keyword->Details->Value.isEmpty() ? keyword->Text() : keyword->Details->Value;
            entry->ItemRef = keyword->Details->ItemRef;
            // The item's Visible member is read as its sequence number, here and for the rows of
            // the alternates lists. SendKeywordItems passes it on beside the new position.
            entry->StoredSequence = keyword->Details->Visible;
            entry->PropertyName = propertyName;
            return entry;
        };
        if (const TKeywordList* keywords = details ? details->FindKeywordList(kilKeyword) : nullptr)
            for (int i = 0; i < keywords->GetCount(); ++i) {
                auto entry = entryOf(keywords->GetItem(i), QStringLiteral("KEYWORD"));
                FKeywords->addItem(entry->Text);
                FKeywordEntries.push_back(std::move(entry));
            }
        FAlternateNames.clear();
        FRemovedAlternateNames.clear();
        if (details)
            for (auto [kind, propertyName] : {std::pair{kilFirstName, "ALTERNATE_FIRST_NAME"},
                                              std::pair{kilLastName, "ALTERNATE_LAST_NAME"},
                                              std::pair{kilDepartment, "ALTERNATE_DEPARTMENT"}})
                if (const TKeywordList* list = details->FindKeywordList(kind))
                    for (int i = 0; i < list->GetCount(); ++i) {
                        const TCustomKeyword* keyword = list->GetItem(i);
                        // The name's own item is filed in the same index list; it is no alternate of itself.
                        const TContactProperty* property = keyword->Details->Property;
                        if (property && property->FieldName.compare(QLatin1String(propertyName),
                                                                    Qt::CaseInsensitive) != 0)
                            continue;
                        FAlternateNames.push_back(entryOf(keyword, QLatin1String(propertyName)));
                    }
        const bool keywordsReadOnly =
            !(FIsNewContact ? FAddAllowed : FAmendAllowed) || (details && details->Keywords().IsReadOnly());
        FKeywordEdit->setReadOnly(keywordsReadOnly);
        FKeywordEdit->setEnabled(!keywordsReadOnly);
        KeywordButtons();

        FAssistantList->clear();
        FAlternatesList->clear();
        FRemovedAlternates.clear();
        const auto addRow = [this](QTreeWidget* list, const TCustomAlternateDisplayObject* row,
                                   const QString& propertyName) {
            // The alternate's contact may not be at hand. The row then has empty cells but keeps
            // the reference from the item's value, and since UpdateAlternates passes over rows
            // without a reference, this keeps the row in what is sent.
            const TCustomContactRepository* target = row->Target;
            AddAlternateRow(list, target ? AlternateRowTexts(*target) : QStringList(), row->Details.ItemRef,
                            target ? target->ContactRef : row->Details.Value, propertyName,
                            row->Details.Visible);
        };
        if (contact) {
            if (contact->Assistant())
                addRow(FAssistantList, contact->Assistant(), QStringLiteral("ASSISTANT_CONTACT_REF"));
            for (int32_t i = 0; i < contact->Alternates.Count(); ++i)
                addRow(FAlternatesList, contact->Alternates.GetItem(i),
                       QStringLiteral("ALTERNATE_CONTACT_REF"));
        }
        // Has to follow the filling of the lists, as the buttons depend on the number of rows and
        // on the selection.
        AlternatesListViewClick();

        FInformationRef = contact && contact->Info ? contact->Info->InfoRef : QString();
        FInfoMemo->setPlainText(contact ? contact->Notes : QString());
        FAbsentMemo->setPlainText(contact ? contact->AbsentMessage : QString());
        FStoredColourName = contact && !contact->NotesColour.isEmpty()
                                ? NotesColourName(contact->NotesColour.at(0))
                                : strDEFAULT_TEXT;
        FIconColour->setCurrentText(FStoredColourName);
        // What the operator may not change shows so: its captions greyed, its fields on the button face,
        // its boxes and buttons off. The page list stays as it is.
        const bool writable = FIsNewContact ? FAddAllowed : FAmendAllowed;
        for (QPlainTextEdit* memo : {FInfoMemo, FAbsentMemo}) {
            memo->setReadOnly(!writable);
            ShowFieldReadOnly(memo, !writable);
        }
        for (QLabel* label : FPages->findChildren<QLabel*>())
            label->setEnabled(writable);
        for (QWidget* box : {static_cast<QWidget*>(FDisableBLF), static_cast<QWidget*>(FUseDeviceName),
                             static_cast<QWidget*>(FIconColour), static_cast<QWidget*>(FKeywords)})
            box->setEnabled(writable);
        FDeviceNameEdit->setReadOnly(!writable);
        ShowFieldReadOnly(FDeviceNameEdit, !writable);
        for (QTreeWidget* list : {FAssistantList, FAlternatesList})
            ShowFieldReadOnly(list, !writable);
        ShowFieldReadOnly(FKeywordEdit, keywordsReadOnly);

        FDeleteButton->setVisible(!FIsNewContact && !sourceReadOnly);
        // Deleting a contact needs the right to amend it as well.
        FDeleteButton->setEnabled(!FIsNewContact && FDeleteAllowed && FAmendAllowed);
        // A new contact of a personal group shared with other operators may be changed by each of them.
        FSharedPDGNoteLabel->setVisible(FIsNewContact && FIsGroupTab && GP_IsSharedGroup(FGroupRef));
        PositionNumberControls();
        // A page number beyond Keywords, the highest one, opens Alternate Contacts. The argument
        // is unsigned, so there is no negative case to catch.
        SetActivePage(page <= cdpKeywords ? int32_t(page) : int32_t(cdpAlternates));
    } catch (...) {
        FormLog("SetEnvironment");
    }
    // Reached after a failed load as well. Filling the controls was not the operator's doing, so
    // the marks start anew here.
    FItemsChanged = FNumbersChanged = FRRGChanged = FNotesChanged = FModified = false;
    // The font comes before the fitting: a larger one needs more room, and FitToWorkArea measures
    // the form as it stands.
    SetupFont();
    FitToWorkArea();
    FSettingUp = false;
}

void TUpdateContactForm::ContactTypeChanged() {
    if (FSettingUp) return;
    FContactType = FContactTypeBox->currentText() == strINTERNAL_CONTACT ? 1 : 2;
    // Which types may be added is granted type by type, so switching the type of a new contact can
    // turn the right to save on or off.
    if (FIsNewContact && G_LocalEnvironment)
        FAddAllowed = G_LocalEnvironment->GetContactTypeAllowed(FContactType);
    PositionNumberControls();
    // Sets FModified alone, because the type belongs to none of the four parts: it goes to the
    // server with the request that creates the contact.
    FModified = true;
}

void TUpdateContactForm::PositionNumberControls() {
    // The extension block shows for an internal contact while contacts may be viewed; the rows below it
    // move up with it (the layout closes the gap).
    const bool visible = FContactType == 1 && G_LocalEnvironment && G_LocalEnvironment->CanViewContacts();
    FExtensionBlock->setVisible(visible);
}

// ---- keywords ----

void TUpdateContactForm::KeywordButtons() {
    // Add needs a text, Delete a chosen row, and Replace both. A read-only edit turns off all
    // three, so the edit's state is what guards the keywords.
    const bool text = !FKeywordEdit->text().trimmed().isEmpty() && !FKeywordEdit->isReadOnly();
    const bool selected = FKeywords->currentItem() != nullptr && !FKeywordEdit->isReadOnly();
    FKeywordReplace->setEnabled(selected && text);
    FKeywordAdd->setEnabled(text);
    FKeywordDelete->setEnabled(selected);
}

bool TUpdateContactForm::KeywordTextRefused(const QString& text, const TKeywordEntry* except) {
    if (text.isEmpty()) {
        FKeywordEdit->setFocus();
        ShowMessage(strMUST_ENTER_KEYWORD);
        return true;
    }
    // Markup is refused on Replace as on Add: Replace would otherwise let it in.
    QString offending;
    if (GP_ContainsMarkup(text, offending)) {
        FKeywordEdit->setFocus();
        ShowDangerousInputMessage(offending);
        return true;
    }
    // except is the entry being replaced, which may keep its text or change just its case; on Add
    // it is null and the text is compared with all entries. With "Sales" in the list, adding
    // "sales" is refused, but replacing "Sales" by "sales" is allowed.
    for (const auto& entry : FKeywordEntries)
        if (entry.get() != except && entry->Text.compare(text, Qt::CaseInsensitive) == 0) {
            ShowMessage(strKEYWORD_ALREADY_EXISTS);
            return true;
        }
    return false;
}

void TUpdateContactForm::KeywordAdd() {
    const QString text = FKeywordEdit->text().trimmed();
    if (KeywordTextRefused(text, nullptr)) return;
    // The entry gets no ItemRef. That marks it as new: sending passes no stored item for it, and
    // deleting it before OK leaves nothing to tell the server.
    auto entry = std::make_unique<TKeywordEntry>();
    entry->Text = text;
    entry->PropertyName = QStringLiteral("KEYWORD");
    FKeywordEntries.push_back(std::move(entry));
    auto* item = new QListWidgetItem(text);
    FKeywords->addItem(item);
    FKeywords->setCurrentItem(item);
    FKeywordEdit->selectAll();
    Changed(FItemsChanged);
    // Choosing the new row has just run KeywordButtons, which turned both on for the text in the
    // edit. They go off last, since that text is now in the list and would be refused as a
    // duplicate.
    FKeywordReplace->setEnabled(false);
    FKeywordAdd->setEnabled(false);
    FOKButton->setDefault(true);
}

void TUpdateContactForm::KeywordReplace() {
    QListWidgetItem* item = FKeywords->currentItem();
    if (!item) return;
    const QString text = FKeywordEdit->text().trimmed();
    TKeywordEntry* selected = nullptr;
    for (const auto& entry : FKeywordEntries)
        if (entry->Text == item->text() && !selected) selected = entry.get();
    if (KeywordTextRefused(text, selected)) return;
    // The question comes after the text has passed the checks, so the operator is not asked to
    // confirm a text that is then refused.
    if (!selected || !AskYesNo(strREPLACE_KEYWORD, strCONFIRM_TEXT)) {
        FKeywordEdit->setFocus();
        return;
    }
    // ItemRef and StoredValue are left alone, so OK amends the stored item instead of deleting it
    // and creating another.
    selected->Text = text;
    item->setText(text);
    // In a sorted list the new text can move the row to another place; the row is made current
    // again there.
    FKeywords->setCurrentItem(item);
    FKeywordEdit->setFocus();
    FKeywordEdit->selectAll();
    Changed(FItemsChanged);
    FKeywordReplace->setEnabled(false);
    FKeywordAdd->setEnabled(false);
    FOKButton->setDefault(true);
}

void TUpdateContactForm::KeywordDelete() {
    QListWidgetItem* item = FKeywords->currentItem();
    if (!item) return;
    if (!AskYesNo(strDELETE_KEYWORD, strCONFIRM_TEXT)) {
        FKeywordEdit->setFocus();
        return;
    }
    // Row and text are read before the item is deleted, as both come from it.
    const int row = FKeywords->row(item);
    auto found = std::find_if(FKeywordEntries.begin(), FKeywordEntries.end(),
                              [&](const auto& entry) { return entry->Text == item->text(); });
    if (found != FKeywordEntries.end()) {
        // A stored keyword moves to the removed list, from which OK sends its deletion; one added
        // since the form was opened has no reference and just disappears. The emptied slot is then
        // erased in either case.
        if (!(*found)->ItemRef.isEmpty()) FRemovedKeywords.push_back(std::move(*found));
        FKeywordEntries.erase(found);
    }
    delete item;
    // Chooses the row that moved up into the gap, or the new last row when the last one went. With
    // three rows and row 2 deleted, two are left and min(2, 1) gives row 1.
    if (FKeywords->count() > 0) FKeywords->setCurrentRow(std::min(row, FKeywords->count() - 1));
    FKeywordEdit->setText(FKeywords->currentItem() ? FKeywords->currentItem()->text() : QString());
    Changed(FItemsChanged);
    KeywordButtons();
    // The edit now shows a keyword already in the list, so the two buttons that KeywordButtons
    // turned on go off again until the operator types.
    FKeywordAdd->setEnabled(false);
    FKeywordReplace->setEnabled(false);
}

// ---- alternate names ----

void TUpdateContactForm::AlternatesButtonClick(const QString& propertyName, QLineEdit* field,
                                               const QString& caption) {
    try {
        TCustomContactDetails* details = FContact ? FContact->ContactDetails : nullptr;
        bool readOnly = !(FIsNewContact ? FAddAllowed : FAmendAllowed);
        // A stored contact's list for this property can be read-only by itself, on top of the
        // operator's rights. A new contact has no such list to ask.
        if (details && !FIsNewContact) {
            TKeywordList& list =
                propertyName == QLatin1String("ALTERNATE_FIRST_NAME")  ? details->FirstNameKeywords()
                : propertyName == QLatin1String("ALTERNATE_LAST_NAME") ? details->LastNameKeywords()
                                                                       : details->DepartmentKeywords();
            readOnly = readOnly || list.IsReadOnly();
        }
        TAlternatesForm form(this);
        if (Qelcfg) form.SetMaxAlternates(Qelcfg->MaxAlternates);
        // Both lists hold the names of the three alternate properties together, and propertyName
        // says which of them this form is for. Nothing is copied back after OK: the form's changes
        // have to be in these lists by then.
        form.SetEnvironment(FAlternateNames, FRemovedAlternateNames, readOnly, propertyName, caption,
                            field->text().trimmed());
        if (OnAlternatesShown) OnAlternatesShown(form);
        if (form.exec() == QDialog::Accepted) Changed(FItemsChanged);
    } catch (...) {
        FormLog("AlternatesButtonClick");
    }
}

QStringList TUpdateContactForm::AlternateNames(const QString& propertyName) const {
    QStringList names;
    for (const auto& entry : FAlternateNames)
        if (entry->PropertyName == propertyName) names << entry->Text;
    return names;
}

// ---- assistant and alternate contacts ----

namespace {

// The columns of the assistant and alternates lists: the operator's alternate-number columns of the first
// line as his role offers them, without the number type and the pictures.
std::vector<const TDisplayColumn*> AlternateListColumns() {
    std::vector<const TDisplayColumn*> columns;
    const TMultiLineDisplayColumnList* shown =
        G_DBUserPreferences ? G_DBUserPreferences->ShownAlternateColumns() : nullptr;
    if (!shown) return columns;
    const TCustomDisplayColumnList& line = shown->FirstLine();
    for (int i = 0; i < line.Count(); ++i) {
        const TDisplayColumn* column = line.Columns(i);
        if (!column || column->Caption == strPHONE_TYPE_TEXT || GP_IsImageColumn(column)) continue;
        columns.push_back(column);
    }
    return columns;
}

} // namespace

QStringList TUpdateContactForm::AlternateRowTexts(const TCustomContactRepository& contact) {
    const TPhoneDisplayObject* phone = contact.Phones().GetPreferredNumber();
    // SetupLabelNames builds the headings from the same function, which keeps the cells under
    // their captions. A change to the choice of columns has to be made there and not in one of the
    // callers.
    const std::vector<const TDisplayColumn*> columns = AlternateListColumns();
    // Without columns from the preferences the row has last name, first name and number, in the
    // order of the headings BuildAlternatesPage sets. A contact without a preferred number gets an
    // empty cell.
    if (columns.empty())
        return {contact.Field(cfLastName), contact.Field(cfFirstName), phone ? phone->Number() : QString()};
    const TContactRowDisplay display(contact);
    QStringList texts;
    for (const TDisplayColumn* column : columns)
        texts << (column->Caption == strNUMBER_TEXT ? (phone ? phone->Number() : QString())
                                                    : display.GetColumnText(column->Caption));
    return texts;
}

QLabel* TUpdateContactForm::LabelOf(const QString& fieldName) const {
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() && label->buddy()->objectName() == fieldName) return label;
    return nullptr;
}

void TUpdateContactForm::SetupLabelNames() {
    try {
        // The caption given for display wins; a column without one shows its own name.
        const auto shown = [](const TDisplayColumn* column) {
            return column->DisplayCaption.isEmpty() ? column->Caption : column->DisplayCaption;
        };
        // Ties each contact item to the name its display column is found by. A field whose column
        // is not found keeps the caption from AddField.
        static const std::pair<const char*, const QString*> fields[] = {
            {"TITLE", &strTITLE_TEXT},
            {"INITIALS", &strINITIALS_TEXT},
            {"FIRST_NAME", &strFIRST_NAME_TEXT},
            {"MIDDLE_NAME", &strMIDDLE_NAME_TEXT},
            {"LAST_NAME", &strLAST_NAME_TEXT},
            {"EMAIL", &strEMAIL_TEXT},
            {"EMAIL_2", &strEMAIL_2_TEXT},
            {"EMAIL_3", &strEMAIL_3_TEXT},
            {"HOME_ADDRESS_LINE_1", &strHOME_ADDRESS_LINE_1_TEXT},
            {"HOME_ADDRESS_LINE_2", &strHOME_ADDRESS_LINE_2_TEXT},
            {"HOME_ADDRESS_LINE_3", &strHOME_ADDRESS_LINE_3_TEXT},
            {"HOME_ADDRESS_LINE_4", &strHOME_ADDRESS_LINE_4_TEXT},
            {"HOME_POSTCODE", &strHOME_POSTCODE_TEXT},
            {"USER_FIELD_1", &strUSERFIELD1_TEXT},
            {"USER_FIELD_2", &strUSERFIELD2_TEXT},
            {"USER_FIELD_3", &strUSERFIELD3_TEXT},
            {"FULL_JOB_TITLE", &strJOB_TITLE_TEXT},
            {"COMPANY_NAME", &strCOMPANY_TEXT},
            {"DEPARTMENT", &strDEPARTMENT_TEXT},
            {"ROOM_NAME", &strROOM_NAME_TEXT},
            {"COMPANY_SECTION", &strSECTION_TEXT},
            {"LOCATION", &strLOCATION_TEXT},
            {"COST_CENTER", &strCOST_CENTER_TEXT},
            {"USER_PROFILE", &strUSER_PROFILE_TEXT},
        };
        if (G_FieldColumns) {
            for (TFieldBinding& field : FFields)
                for (const auto& [itemField, key] : fields)
                    if (field.ItemField == QLatin1String(itemField) && field.Label)
                        if (const TDisplayColumn* column = G_FieldColumns->FindColumn(*key))
                            field.Label->setText(shown(column) + QLatin1Char(':'));
            // The label of the region row was made by the form layout and is in no binding, so it
            // is found through its buddy, the region box.
            if (QLabel* region = LabelOf(FRegionBox->objectName()))
                if (const TDisplayColumn* column = G_FieldColumns->FindColumn(strREGION_TEXT))
                    region->setText(shown(column) + QLatin1Char(':'));
            if (const TDisplayColumn* column = G_FieldColumns->FindColumn(strRRG_TEXT))
                FRRGSection->setTitle(QLatin1Char(' ') + shown(column) + QLatin1Char(' '));
        }
        if (G_NumberColumns) {
            static const std::pair<int32_t, const QString*> numbers[] = {
                {1, &strEXT_NO_TEXT}, {4, &strBUSINESS1_TEXT}, {5, &strBUSINESS2_TEXT}, {2, &strHOME_TEXT},
                {3, &strMOBILE_TEXT}, {7, &strPAGER_TEXT},     {6, &strFAX_TEXT}};
            for (const auto& [label, type] : FNumberLabels)
                for (const auto& [numberType, key] : numbers)
                    if (numberType == type)
                        if (const TDisplayColumn* column = G_NumberColumns->FindColumn(*key))
                            label->setText(shown(column) + QLatin1Char(':'));
            if (const TDisplayColumn* column = G_NumberColumns->FindColumn(strASSISTANT_TEXT))
                FAssistantBox->setTitle(QLatin1Char(' ') + shown(column) + QLatin1Char(' '));
            if (const TDisplayColumn* column = G_NumberColumns->FindColumn(strALTERNATE_TEXT))
                FAlternatesBox->setTitle(QLatin1Char(' ') + shown(column) + QLatin1Char(' '));
        }
        // The lists' columns: each as wide as its caption and a margin.
        const std::vector<const TDisplayColumn*> columns = AlternateListColumns();
        if (G_LocalEnvironment && G_LocalEnvironment->IsAlternatesAvailable() && !columns.empty())
            for (QTreeWidget* list : {FAssistantList, FAlternatesList}) {
                QStringList captions;
                for (const TDisplayColumn* column : columns)
                    captions << shown(column);
                list->setColumnCount(int(captions.size()));
                list->setHeaderLabels(captions);
                for (int i = 0; i < captions.size(); ++i)
                    list->setColumnWidth(i, list->fontMetrics().horizontalAdvance(captions[i]) + 12);
            }
    } catch (...) {
        FormLog("SetupLabelNames");
    }
}

void TUpdateContactForm::FitToWorkArea() {
    try {
        // The size the form takes with every page whole.
        FScroll->setMinimumSize(FBody->sizeHint());
        // Measures first: with the whole body as the minimum size and no scroll bars, the hints
        // give the size at which nothing is cut off. This also undoes what an earlier, smaller fit
        // has set.
        FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Makes the layout take up the new minimum at once. Left to the next event, the size hint
        // read below would still be the old one.
        layout()->activate();
        QSize size = sizeHint().expandedTo(minimumSizeHint());
        // With a parent, its screen decides, so the form is fitted to the screen the operator is
        // working on.
        QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
        if (!shownOn) shownOn = QGuiApplication::primaryScreen();
        if (!shownOn) return;
        const QRect work = shownOn->availableGeometry();
        // Frame and title bar count towards the room on the screen but not in resize, so their
        // size is taken off the work area here and added again for the placing below.
        const QSize frame = frameGeometry().size() - geometry().size();
        const QSize room = work.size() - frame;
        bool scroll = false;
        // A form that is too high gets a vertical scroll bar, and its width grows by the bar where
        // there is room, so that no horizontal bar is needed because of it. With room for 1350 x
        // 689, a form of 900 x 850 and a bar of 17 ends at 917 x 689.
        if (size.height() > room.height()) {
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const bool tooWide = size.width() > room.width();
            size.setHeight(room.height());
            if (!tooWide && size.width() + bar < room.width()) size.setWidth(size.width() + bar);
            scroll = true;
        }
        if (size.width() > room.width()) {
            size.setWidth(room.width());
            scroll = true;
        }
        if (scroll) {
            // The full body size must no longer be the minimum, or the layout would keep the
            // dialog from becoming as small as the screen asks.
            FScroll->setMinimumSize(0, 0);
            FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            layout()->activate();
        }
        resize(size);
        // Kept within the work area.
        QRect place(pos(), size + frame);
        // Bottom and right are corrected before top and left. If the form should not fit, the
        // later corrections win, and its upper left corner stays in view.
        if (place.bottom() > work.bottom()) place.moveBottom(work.bottom());
        if (place.right() > work.right()) place.moveRight(work.right());
        if (place.top() < work.top()) place.moveTop(work.top());
        if (place.left() < work.left()) place.moveLeft(work.left());
        move(place.topLeft());
    } catch (...) {
        FormLog("FitToWorkArea");
    }
}

QPushButton* TUpdateContactForm::AlternateButton(const QString& name) const {
    return findChild<QPushButton*>(name);
}

void TUpdateContactForm::AddAlternateRow(QTreeWidget* list, const QStringList& texts, const QString& itemRef,
                                         const QString& contactRef, const QString& propertyName,
                                         int32_t sequence) {
    auto* row = new QTreeWidgetItem(list, texts);
    row->setFlags(row->flags() & ~Qt::ItemIsDropEnabled);
    // A column too narrow for a cell's text is widened to it.
    for (int i = 0; i < texts.size() && i < list->columnCount(); ++i)
        list->setColumnWidth(
            i, std::max(list->columnWidth(i), list->fontMetrics().horizontalAdvance(texts[i]) + 12));
    // The row carries what UpdateAlternates needs. The contact reference is the one to be sent;
    // the stored reference and sequence are what the server has, and stay empty and 0 for a row
    // without an item there. Replacing the contact in a row must therefore leave the stored values
    // as they are.
    row->setData(0, arrItemRef, itemRef);
    row->setData(0, arrContactRef, contactRef);
    row->setData(0, arrStoredRef, itemRef.isEmpty() ? QString() : contactRef);
    row->setData(0, arrStoredSequence, itemRef.isEmpty() ? 0 : sequence);
    row->setData(0, arrPropertyName, propertyName);
}

void TUpdateContactForm::AlternatesListViewClick() {
    // Begins with every button off and turns on what applies, so a case not covered below leaves
    // its button off.
    for (QPushButton* part : {FAssistantAdd, FAssistantReplace, FAssistantDelete, FAlternateAdd,
                              FAlternateReplace, FAlternateDelete, FMoveUp, FMoveDown})
        part->setEnabled(false);
    if (FAmendAllowed) {
        const TContactFieldAccess access = AccessOf(FContact);
        const bool assistantReadOnly =
            !FIsNewContact && access.IsFieldReadOnly(QStringLiteral("ASSISTANT_CONTACT_REF"));
        const bool alternatesReadOnly =
            !FIsNewContact && access.IsFieldReadOnly(QStringLiteral("ALTERNATE_CONTACT_REF"));
        const bool assistantSelected =
            FAssistantList->currentItem() && FAssistantList->currentItem()->isSelected();
        // Add is on only while the list is empty, which holds the assistant to one row; after that
        // Replace is the way to change it.
        FAssistantAdd->setEnabled(!assistantReadOnly && FAssistantList->topLevelItemCount() == 0);
        FAssistantReplace->setEnabled(!assistantReadOnly && assistantSelected);
        FAssistantDelete->setEnabled(!assistantReadOnly && assistantSelected);
        QTreeWidgetItem* selected = FAlternatesList->currentItem();
        // A tree can have a current row that is not selected. Such a row does not count, or the
        // buttons would act on something not highlighted.
        if (selected && !selected->isSelected()) selected = nullptr;
        const int row = selected ? FAlternatesList->indexOfTopLevelItem(selected) : -1;
        FAlternateAdd->setEnabled(!alternatesReadOnly);
        FAlternateReplace->setEnabled(!alternatesReadOnly && selected);
        FAlternateDelete->setEnabled(!alternatesReadOnly && selected);
        // The ends of the list limit the moves: of three rows, row 0 can go down but not up, and
        // row 2 up but not down. With nothing selected both stay off.
        FMoveUp->setEnabled(!alternatesReadOnly && selected && row > 0);
        FMoveDown->setEnabled(!alternatesReadOnly && selected &&
                              row < FAlternatesList->topLevelItemCount() - 1);
    }
    // The focus leaves a button that went off: to the other move button, else to the section's list.
    QWidget* focused = focusWidget();
    // Happens, for instance, when Move Up brings a row to the top: the button pressed goes off,
    // and Move Down takes the focus, so that the keyboard still works on the same row.
    if (focused && !focused->isEnabled()) {
        if (focused == FMoveUp && FMoveDown->isEnabled())
            FMoveDown->setFocus();
        else if (focused == FMoveDown && FMoveUp->isEnabled())
            FMoveUp->setFocus();
        else if (focused == FAssistantAdd || focused == FAssistantReplace || focused == FAssistantDelete)
            FAssistantList->setFocus();
        else if (focused == FAlternateAdd || focused == FAlternateReplace || focused == FAlternateDelete ||
                 focused == FMoveUp || focused == FMoveDown)
            FAlternatesList->setFocus();
    }
}

void TUpdateContactForm::AlternateAddReplaceButtonClick(QTreeWidget* target, bool add) {
    try {
        // Choosing the contact is left to a function set from outside. Without it, Add and Replace
        // do nothing.
        if (!PickAlternate) return;
        const bool assistant = target == FAssistantList;
        TAlternatePick pick;
        pick.ItemType = assistant
                            ? TAlternateItemType{strASSISTANT_TEXT, QStringLiteral("ASSISTANT_CONTACT_REF")}
                            : TAlternateItemType{strALTERNATE_TEXT, QStringLiteral("ALTERNATE_CONTACT_REF")};
        // Names the contact being edited, so that the picker can tell it from the others. The
        // reference is empty for a new contact.
        pick.EditedContactRef = FContactRef;
        pick.Add = add;
        pick.Alternates = FAlternatesList;
        pick.Assistant = FAssistantList;
        pick.Target = target;
        // The picker works on the lists through the pointers in pick, so the rows are already
        // changed when it returns true. False means that nothing was taken, and then nothing is
        // marked as changed.
        if (!PickAlternate(pick)) return;
        Changed(FItemsChanged);
        AlternatesListViewClick();
    } catch (...) {
        FormLog("AlternateAddReplaceButtonClick");
    }
}

void TUpdateContactForm::AlternateDeleteButtonClick(QTreeWidget* list) {
    try {
        QTreeWidgetItem* row = list->currentItem();
        if (!row) return;
        const QString name = list == FAssistantList ? strASSISTANT_TEXT : strALTERNATE_TEXT;
        if (!AskYesNo(GP_FormatMessage(strSURE_TO_DELETE_THIS, {name}),
                      GP_FormatMessage(strDELETE_TEXT, {name})))
            return;
        // A row without an item reference was added here and is unknown to the server, so it is
        // simply dropped. For the others the stored values are kept, not the shown contact, since
        // the row may have been replaced before it was deleted. They are copied now because the
        // row is deleted below.
        const QString itemRef = row->data(0, arrItemRef).toString();
        if (!itemRef.isEmpty())
            FRemovedAlternates.push_back({itemRef, row->data(0, arrStoredRef).toString(),
                                          row->data(0, arrStoredSequence).toInt(),
                                          row->data(0, arrPropertyName).toString()});
        const int index = list->indexOfTopLevelItem(row);
        delete row;
        if (list->topLevelItemCount() > 0) {
            // The row that moved up is chosen, or the last one when the end of the list was
            // deleted, so repeated deletes need no new click.
            QTreeWidgetItem* next = list->topLevelItem(std::min(index, list->topLevelItemCount() - 1));
            list->setCurrentItem(next);
            next->setSelected(true);
        }
        AlternatesListViewClick();
        Changed(FItemsChanged);
    } catch (...) {
        FormLog("AlternateDeleteButtonClick");
    }
}

void TUpdateContactForm::MoveAlternateRow(int32_t from, int32_t to) {
    QTreeWidgetItem* row = FAlternatesList->takeTopLevelItem(from);
    // takeTopLevelItem gives null for an index outside the list, and nothing has changed then.
    // Otherwise the row belongs to this method until it is inserted again.
    if (!row) return;
    // to counts in the list without the row. With four rows, three are left after the taking, so 0
    // to 3 are valid and 3 puts the row at the end.
    FAlternatesList->insertTopLevelItem(std::clamp(to, 0, FAlternatesList->topLevelItemCount()), row);
    FAlternatesList->setCurrentItem(row);
    row->setSelected(true);
    FAlternatesList->setFocus();
    AlternatesListViewClick();
    Changed(FItemsChanged);
}

void TUpdateContactForm::AltMoveBitBtnClick(bool up) {
    QTreeWidgetItem* row = FAlternatesList->currentItem();
    if (!row) return;
    const int index = FAlternatesList->indexOfTopLevelItem(row);
    const int other = up ? index - 1 : index + 1;
    // The first row has none above and the last none below it; the move is then left out instead
    // of wrapping round.
    if (other < 0 || other >= FAlternatesList->topLevelItemCount()) return;
    MoveAlternateRow(index, other);
}

void TUpdateContactForm::AlternatesListViewDragDrop(const QPoint& at) {
    QTreeWidgetItem* row = FAlternatesList->currentItem();
    if (!row) return;
    const int from = FAlternatesList->indexOfTopLevelItem(row);
    QTreeWidgetItem* under = FAlternatesList->itemAt(at);
    // Dropping a row on itself changes nothing and leaves the form unmodified.
    if (under == row) return;
    // The row lands above the one it is dropped on when moved up or down, and at the end when
    // dropped below the rows. In A, B, C, D, dragging B onto D has from 1 and to 3; to becomes 2
    // and the result is A, C, B, D. Dragging D onto B keeps to at 1 and gives A, D, B, C.
    int to = under ? FAlternatesList->indexOfTopLevelItem(under) : FAlternatesList->topLevelItemCount();
    // Taken out first, the row leaves a gap above the place it goes to.
    if (to > from) --to;
    MoveAlternateRow(from, to);
}

void TUpdateContactForm::RemoveAlternateFromScreen(const QString& contactRef) {
    if (contactRef.isEmpty()) return;
    for (QTreeWidget* list : {FAssistantList, FAlternatesList}) {
        // Runs from the end, so that deleting a row does not shift the indexes still to be
        // visited.
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (row->data(0, arrContactRef).toString() != contactRef) continue;
            const bool wasSelected = list->currentItem() == row;
            delete row;
            if (wasSelected && list->topLevelItemCount() > 0)
                list->setCurrentItem(list->topLevelItem(std::min(i, list->topLevelItemCount() - 1)));
        }
    }
    // Deletions waiting for OK are dropped as well when they concern this contact, and the rows
    // deleted above are not added to them. OK therefore sends no deletion for a contact taken off
    // the screen in this way.
    std::erase_if(FRemovedAlternates,
                  [&](const TRemovedAlternate& removed) { return removed.StoredRef == contactRef; });
    AlternatesListViewClick();
}

// ---- validation and saving ----

void TUpdateContactForm::ShowDangerousInputMessage(const QString& offending) {
    QString shown = offending;
    shown.replace(QLatin1String("&"), QLatin1String("&&"));
    ShowMessage(strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + QStringLiteral("\r\n\r\n") + shown);
}

bool TUpdateContactForm::FocusMarkup(QWidget* field, int32_t page, const QString& text, bool focus) {
    QString offending;
    if (!GP_ContainsMarkup(text, offending)) return false;
    // The page is brought up before the focus is set, so the operator sees the field the message
    // is about. The result is true when markup was found, which the caller takes as a reason to
    // stop.
    SetActivePage(page);
    if (focus) field->setFocus();
    ShowDangerousInputMessage(offending);
    return true;
}

bool TUpdateContactForm::ValidateChanges() {
    // A new contact is checked whatever the marks say, since all its parts are going to be sent.
    if (FItemsChanged || FIsNewContact) {
        // The fields in the order the pages show them, the device name after the Details page.
        for (const TFieldBinding& field : FFields) {
            if (field.Page != cdpDetails) continue;
            if (FocusMarkup(field.Edit, field.Page, field.Edit->text(), true)) return false;
        }
        if (FocusMarkup(FDeviceNameEdit, cdpNumbers, FDeviceNameEdit->text(), false)) return false;
        for (const TFieldBinding& field : FFields) {
            if (field.Page != cdpCompany) continue;
            if (FocusMarkup(field.Edit, field.Page, field.Edit->text(), true)) return false;
        }
    }
    if (FNotesChanged || FIsNewContact) {
        if (FocusMarkup(FInfoMemo, cdpNotes, FInfoMemo->toPlainText(), true)) return false;
        if (FocusMarkup(FAbsentMemo, cdpNotes, FAbsentMemo->toPlainText(), true)) return false;
    }
    // Asked of an internal contact on every save, whichever part was changed.
    if (FContactType == 1 && FExtensionEdit->text().trimmed().isEmpty()) {
        ShowMessage(strMUST_ENTER_EXTENSION_NO);
        SetActivePage(cdpNumbers);
        FExtensionEdit->setFocus();
        return false;
    }
    // A new contact goes by the type chosen in the box, a stored one by the type the contact
    // itself has.
    const bool external = FIsNewContact ? FContactType != 1 : (FContact && FContact->ContactType() == 2);
    if ((FNumbersChanged || FIsNewContact) && external) {
        // The extension does not count here: one typed before the type was switched to external
        // would otherwise pass as the contact's number.
        bool any = false;
        for (const auto& [edit, type] : FNumbers)
            if (type != 1 && !edit->text().trimmed().isEmpty()) any = true;
        if (!any) {
            ShowMessage(strMUST_ENTER_ATLEAST_ONE_CONTACT);
            SetActivePage(cdpNumbers);
            Field(QStringLiteral("Business1FilterAlignEdit"))->setFocus();
            return false;
        }
    }
    return true;
}

QString TUpdateContactForm::GetBLFValue() const {
    // The counterpart to reading the RID in SetEnvironment. A ticked limit with a blank device
    // name has nothing to limit to and yields "NULL", the same as no box ticked.
    if (FDisableBLF->isChecked()) return QStringLiteral("BLOCKBLF");
    if (FUseDeviceName->isChecked() && !FDeviceNameEdit->text().trimmed().isEmpty())
        return FDeviceNameEdit->text().trimmed();
    return QStringLiteral("NULL");
}

bool TUpdateContactForm::SendKeywordItems(const QString& contactRef, const QString& propertyName,
                                          TWorkingKeywords& removed,
                                          const std::vector<TKeywordEntry*>& entries) {
    TContactProperty* property = FindProperty(propertyName);
    bool sent = true;
    // A removed entry whose deletion could not be sent stays for the next OK.
    for (auto it = removed.end(); it != removed.begin() && sent;) {
        // Goes through the list backwards: erase returns the place behind the removed entry, and
        // stepping back from there reaches the next one to check. A failure ends the loop with the
        // unsent entries still in the list.
        --it;
        if ((*it)->PropertyName != propertyName) continue;
        // A stored item together with an empty new value stands for a deletion. The property check
        // above is needed because the list of removed alternate names is shared by three
        // properties.
        const TStoredContactItem stored{(*it)->ItemRef, (*it)->StoredValue, 0, false,
                                        property ? property->PropertyRef : QString()};
        sent = GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, QString(), &stored, 0,
                                       stored.PropertyRef);
        if (sent) it = removed.erase(it);
    }
    if (!sent) return false;
    // Without the property nothing can be stored: only entries as the server has them pass.
    if (!property)
        return std::all_of(entries.begin(), entries.end(), [](const TKeywordEntry* entry) {
            return !entry->ItemRef.isEmpty() && entry->Text == entry->StoredValue;
        });
    // An entry's position is its sequence: a stored entry that moved is sent again even with its text kept.
    int32_t sequence = 0;
    // Positions count from 1 and close up after a deletion. With "alpha", "beta" and "gamma"
    // stored as 1, 2 and 3, deleting "alpha" makes "beta" 1 and "gamma" 2, so both differ from
    // their stored sequence.
    for (TKeywordEntry* entry : entries) {
        ++sequence;
        const TStoredContactItem stored{entry->ItemRef, entry->StoredValue, entry->StoredSequence, false,
                                        property->PropertyRef};
        if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, entry->Text,
                                     entry->ItemRef.isEmpty() ? nullptr : &stored, sequence,
                                     property->PropertyRef))
            return false;
        // Noted entry by entry, so that when a later one fails, the next OK compares the stored
        // ones with what has already been sent.
        entry->StoredValue = entry->Text;
        entry->StoredSequence = sequence;
    }
    return true;
}

bool TUpdateContactForm::UpdateKeywords(const QString& contactRef) {
    GP_WriteTraceLog(
        QStringLiteral("\"TUpdateContactForm.UpdateKeywords\",\"ContactRef:%1\"").arg(contactRef));
    if (!G_InvokeIDs) return false;
    std::vector<TKeywordEntry*> sorted;
    for (const auto& entry : FKeywordEntries)
        sorted.push_back(entry.get());
    // The keywords are numbered by their alphabetical order, regardless of case, and not by the
    // order of entry. A new "beta" between "alpha" and "gamma" moves "gamma" from position 2 to 3.
    // Pointers are sorted, so FKeywordEntries keeps its own order.
    std::sort(sorted.begin(), sorted.end(), [](const TKeywordEntry* a, const TKeywordEntry* b) {
        return a->Text.compare(b->Text, Qt::CaseInsensitive) < 0;
    });
    if (!SendKeywordItems(contactRef, QStringLiteral("KEYWORD"), FRemovedKeywords, sorted)) return false;
    // The alternate names in the order the alternates form left them.
    for (const char* propertyName : {"ALTERNATE_FIRST_NAME", "ALTERNATE_LAST_NAME", "ALTERNATE_DEPARTMENT"}) {
        std::vector<TKeywordEntry*> entries;
        for (const auto& entry : FAlternateNames)
            if (entry->PropertyName == QLatin1String(propertyName)) entries.push_back(entry.get());
        if (!SendKeywordItems(contactRef, QLatin1String(propertyName), FRemovedAlternateNames, entries))
            return false;
    }
    return true;
}

bool TUpdateContactForm::UpdateAlternates(const QString& contactRef) {
    GP_WriteTraceLog(
        QStringLiteral("\"TUpdateContactForm.UpdateAlternates\",\"ContactRef:%1\"").arg(contactRef));
    if (!G_InvokeIDs) return false;
    const auto propertyRef = [this](const QString& name) {
        const TContactProperty* property = FindProperty(name);
        return property ? property->PropertyRef : QString();
    };
    // The removed rows of both lists, from the last; one whose deletion could not be sent stays for the
    // next OK.
    while (!FRemovedAlternates.empty()) {
        const TRemovedAlternate& removed = FRemovedAlternates.back();
        const TStoredContactItem stored{removed.ItemRef, removed.StoredRef, removed.StoredSequence, false,
                                        propertyRef(removed.PropertyName)};
        if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, QString(), &stored, 0,
                                     stored.PropertyRef))
            return false;
        FRemovedAlternates.pop_back();
    }
    // The assistant, then the alternates: a row's position is its sequence.
    for (QTreeWidget* list : {FAssistantList, FAlternatesList}) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            const QString alternateRef = row->data(0, arrContactRef).toString().trimmed();
            // A row without a contact reference is passed over but still takes up its position: if
            // the second of three rows has none, the others are sent as 1 and 3.
            if (alternateRef.isEmpty()) continue;
            const int32_t sequence = i + 1;
            const QString itemRef = row->data(0, arrItemRef).toString();
            const QString property = propertyRef(row->data(0, arrPropertyName).toString());
            // A row that cannot be stored for want of its property makes the save fail, where a
            // contact field in the same position is passed over.
            if (property.isEmpty()) return false;
            const TStoredContactItem stored{itemRef, row->data(0, arrStoredRef).toString(),
                                            row->data(0, arrStoredSequence).toInt(), false, property};
            if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, alternateRef,
                                         itemRef.isEmpty() ? nullptr : &stored, sequence, property))
                return false;
            // Sent: a second OK (after a later part failed) does not send it again.
            if (!itemRef.isEmpty()) {
                row->setData(0, arrStoredRef, alternateRef);
                row->setData(0, arrStoredSequence, sequence);
            }
        }
    }
    return true;
}

void TUpdateContactForm::FillChoices(QComboBox* box, const QString& fieldName) {
    std::vector<TContactFormChoice> choices =
        Choices ? Choices(fieldName) : std::vector<TContactFormChoice>();
    // "None" is taken out of the offered choices and put in front of the sorted ones. It is thus
    // listed once and sits at index 0, which UpdateRRG, UpdateNumbers and UpdateContactItems read
    // as nothing chosen.
    std::erase_if(choices, [](const TContactFormChoice& choice) {
        return choice.Name.compare(strNONE_TEXT, Qt::CaseInsensitive) == 0;
    });
    std::sort(choices.begin(), choices.end(), [](const TContactFormChoice& a, const TContactFormChoice& b) {
        return a.Name.localeAwareCompare(b.Name) < 0;
    });
    box->clear();
    box->addItem(strNONE_TEXT);
    for (const TContactFormChoice& choice : choices)
        box->addItem(choice.Name, choice.Reference);
}

bool TUpdateContactForm::UpdateRRG(const QString& contactRef) {
    if (!FRRGChanged || !G_InvokeIDs) return true;
    TContactProperty* property = FindProperty(QStringLiteral("RRG_PKID"));
    const bool none = FRRGBox->currentIndex() == 0;
    const QString key = FRRGBox->currentData().toString().trimmed();
    // Without the property nothing can be stored; an unavailable group was not chosen here.
    if (!property || (!none && key.isEmpty())) return true;
    const QString value = none ? QString() : key;
    // Choosing "None" sends an empty value against this stored one. Where the contact has neither
    // an item nor a value for the group, null is passed in its place to say that nothing is
    // stored.
    const TStoredContactItem stored{FRRGItemRef, FRRGStored, 1, false, property->PropertyRef};
    if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, value,
                                 FRRGItemRef.isEmpty() && FRRGStored.isEmpty() ? nullptr : &stored, 1,
                                 property->PropertyRef))
        return false;
    FRRGStored = value;
    return true;
}

bool TUpdateContactForm::UpdateContactItems(const QString& contactRef) {
    if (!G_InvokeIDs) return false;
    for (TFieldBinding& field : FFields) {
        const QString value = field.Edit->text().trimmed();
        TContactProperty* property = FindProperty(field.ItemField);
        // An item the server has no property for cannot be stored; only a changed one is missed.
        if (!property) continue;
        const TStoredContactItem stored{field.ItemRef, field.StoredValue, 1, field.ReadOnly,
                                        property->PropertyRef};
        // A read-only field is passed with its stored state even without an item reference,
        // because the read-only mark travels in that state. For other fields a missing reference
        // means that the item is new.
        const bool known = !field.ItemRef.isEmpty() || field.ReadOnly;
        if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, value, known ? &stored : nullptr,
                                     1, property->PropertyRef))
            return false;
        // From here on this value counts as the stored one, so a later OK compares against it.
        field.StoredValue = value;
    }
    // The region: "None" sends an empty value, which deletes a stored region.
    if (TContactProperty* property = FindProperty(QStringLiteral("REGION_REF"))) {
        const QString value =
            FRegionBox->currentIndex() > 0 ? FRegionBox->currentData().toString().trimmed() : QString();
        const TStoredContactItem stored{FRegionItemRef, FRegionStored, 1, FRegionReadOnly,
                                        property->PropertyRef};
        const bool known = !FRegionItemRef.isEmpty() || FRegionReadOnly;
        if (!GP_SendPropertyToServer(G_InvokeIDs->ContactItems, contactRef, value, known ? &stored : nullptr,
                                     1, property->PropertyRef))
            return false;
        FRegionStored = value;
    }
    // Runs in this order and stops at the first failure. ApplyChanges then leaves the items
    // marked, and the next OK goes through them again from the start.
    return UpdateKeywords(contactRef) && UpdateAlternates(contactRef);
}

bool TUpdateContactForm::UpdateNumbers(const QString& contactRef, bool isNew, bool forceExtension) {
    if (!G_InvokeIDs) return false;
    TContactNumberInvokes invokes{G_InvokeIDs->NewContactNumbers, G_InvokeIDs->AmendContactNumbers,
                                  G_InvokeIDs->DeleteContactNumbers};
    const TContactFieldAccess access = AccessOf(FContact);
    // The group's key goes along with each number, which is why ApplyChanges sends the numbers
    // after a change of group too.
    const QString rrgKey =
        FRRGBox->currentIndex() > 0 ? FRRGBox->currentData().toString().trimmed() : QString();
    // Describes the number of a type as the server has it, or gives null for a new contact or a
    // type without a number. The result points to the caller's own structure, so that has to live
    // until the number is sent.
    const auto stored = [&](int32_t type, TStoredContactNumber& number) -> const TStoredContactNumber* {
        const TPhoneDisplayObject* phone = !isNew && FContact ? FContact->Phones().Phone(type) : nullptr;
        if (!phone) return nullptr;
        number = {phone->NumberRef(), phone->Number(), phone->RID(), phone->DataSourceType};
        // A number stored without a device name carries none: the same as "NULL".
        if (type == 1 && number.RID.isEmpty()) number.RID = QStringLiteral("NULL");
        return &number;
    };
    // Shown or not on the page now, the block counts while the form offers it.
    if (FContactType == 1 && !FExtensionBlock->isHidden()) {
        TStoredContactNumber number;
        // Only the extension takes its RID from the controls and can be forced out, which happens
        // when the group was changed.
        if (!GP_SendNumberToServer(invokes, forceExtension, 1, rrgKey, GetBLFValue(),
                                   FExtensionEdit->text().trimmed(), stored(1, number), contactRef,
                                   isNew ? nullptr : &access))
            return false;
    }
    // The six types besides the extension. BuildNumbersPage makes an edit for each of them, and
    // the search below relies on that.
    for (int32_t type : {4, 5, 2, 3, 6, 7}) {
        QLineEdit* edit = nullptr;
        for (const auto& [numberEdit, numberType] : FNumbers)
            if (numberType == type) edit = numberEdit;
        TStoredContactNumber number;
        const TStoredContactNumber* existing = stored(type, number);
        // The form has no control for the RID of these numbers, so a stored one is handed back
        // unchanged and a new number gets none.
        if (!GP_SendNumberToServer(invokes, false, type, rrgKey, existing ? existing->RID : QString(),
                                   edit->text().trimmed(), existing, contactRef, isNew ? nullptr : &access))
            return false;
    }
    return true;
}

bool TUpdateContactForm::UpdateInfo(const QString& contactRef, bool isNew) {
    if (!G_InvokeIDs) return false;
    const TContactFieldAccess access = AccessOf(FContact);
    TStoredContactInformation stored;
    if (!isNew && FContact && FContact->Info) stored = {FContact->Info->AbsentRaw, FContact->Info->NotesRaw};
    // The default colour is sent as an empty text, any other by its listed name.
    const QString colour =
        FIconColour->currentText() == strDEFAULT_TEXT ? QString() : FIconColour->currentText();
    // A new contact has no information record, no source access and no stored texts, so an empty
    // reference and nulls are passed. For a stored contact FContact must be set.
    return GP_UpdateContactInfo(G_InvokeIDs->ContactInfo, contactRef, isNew ? QString() : FInformationRef,
                                isNew ? nullptr : &access, isNew || !FContact->Info ? nullptr : &stored,
                                colour, FAbsentMemo->toPlainText(), FInfoMemo->toPlainText());
}

bool TUpdateContactForm::ApplyChanges() {
    if (!ValidateChanges()) return false;
    bool failed = false;
    // The marks for items and notes are cleared just after their part was sent. If another part
    // fails, the form stays open and the next OK does not repeat what has gone through.
    if (FItemsChanged) {
        if (UpdateContactItems(FContactRef))
            FItemsChanged = false;
        else
            failed = true;
    }
    const bool rrgChanged = FRRGChanged;
    if (rrgChanged && !failed && !UpdateRRG(FContactRef)) failed = true;
    // A change of group brings the numbers in even if none was edited, as they carry the group's
    // key, and forces the extension out.
    if (FNumbersChanged || rrgChanged) {
        if (UpdateNumbers(FContactRef, false, rrgChanged)) {
            FNumbersChanged = false;
            FRRGChanged = false;
        } else {
            failed = true;
        }
    }
    if (FNotesChanged) {
        if (UpdateInfo(FContactRef, false))
            FNotesChanged = false;
        else
            failed = true;
    }
    if (failed) {
        ShowMessage(strMSG_FAILED_SEND_CONTACT_AMEND);
        return false;
    }
    StorePredefinedValues();
    FModified = false;
    return true;
}

void TUpdateContactForm::StorePredefinedValues() {
    // A completer marks the fields that offer saved values. This runs after the contact has been
    // sent, so a value from a failed save is not offered later.
    for (const TFieldBinding& field : FFields)
        if (field.Edit->completer()) GP_StoreReusableValue(field.ItemField, field.Edit->text().trimmed());
}

void TUpdateContactForm::OKButtonClick() {
    // A second press while the first runs, or while a new contact waits for the server, sends nothing:
    // it would create a second contact.
    if (FSaving || FCreationPending) return;
    // Cleared below the catch, so that an exception does not leave OK dead. For a new contact this
    // call ends while the server's answer is still out; FCreationPending then blocks further
    // presses until ContactAdded.
    FSaving = true;
    try {
        if (!FModified) {
            accept();
        } else if (FIsNewContact && FAddAllowed) {
            CreateNewContact();
        } else if (!FIsNewContact && FAmendAllowed) {
            if (ApplyChanges()) accept();
        } else {
            accept();
        }
    } catch (...) {
        FormLog("OKButtonClick");
    }
    FSaving = false;
}

void TUpdateContactForm::CreateNewContact() {
    if (!ValidateChanges() || !G_InvokeIDs) return;
    // A contact that could join no directory group could not be seen: refused before anything is sent.
    if (!FIsGroupTab && GP_PopulateAmendableDirGroups().empty()) {
        ShowMessage(GP_FormatMessage(strNO_DIR_GROUPS, {strFULL_DIRECTORY_TEXT}));
        return;
    }
    GP_WriteTraceLog(QStringLiteral("\"TUpdateContactForm.CreateNewContact\""));
    // Forgets a reference from an earlier attempt, so that ContactAdded cannot take an old contact
    // for this one.
    FNewContactRef.clear();
    if (!GP_AmendContactDetails(G_InvokeIDs->CreateContact, QString(), FContactType, QString(), QString(),
                                QString(), QString(), QString())) {
        ShowMessage(strMSG_FAILED_SEND_CONTACT_AMEND);
        return;
    }
    // Set once the request has gone out, so a failed one leaves OK usable for another try. The
    // wait cursor set here is taken off in ContactAdded, and the two calls have to stay paired.
    FCreationPending = true;
    FOKButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TUpdateContactForm::TakeNewContactRef(const QString& reference) {
    // A reference that arrives while no creation is pending belongs to something else and is
    // ignored.
    if (FCreationPending) FNewContactRef = reference;
}

void TUpdateContactForm::ContactAdded(const QString& contactRef) {
    // Contacts added by others are reported here too. The form reacts only to the reference it was
    // given, so TakeNewContactRef has to come first; without it the stored reference is empty and
    // matches nothing.
    if (!FCreationPending || contactRef.isEmpty() || contactRef != FNewContactRef) return;
    FCreationPending = false;
    QApplication::restoreOverrideCursor();
    FOKButton->setEnabled(true);
    bool sent = true;
    try {
        GP_WriteTraceLog(
            QStringLiteral("\"TUpdateContactForm.CreateNewContactItems\",\"ContactRef:%1\"").arg(contactRef));
        UpdateContactItems(contactRef);
        UpdateRRG(contactRef);
        // The true argument says that the contact is new: neither stored numbers nor the source's
        // access is consulted. No number is forced out, since each one is sent for the first time.
        sent = UpdateNumbers(contactRef, true, false);
        if (!UpdateInfo(contactRef, true)) sent = false;
        AddNewContactToDirectoryGroup(contactRef);
    } catch (...) {
        FormLog("ContactAdded");
        sent = false;
    }
    if (!sent)
        ShowMessage(strMSG_FAILED_SEND_CONTACT_AMEND);
    else
        StorePredefinedValues();
    FModified = false;
    // Closes even after the message about a failure. The contact exists by now, and a form left
    // open would still treat it as a new one.
    accept();
}

void TUpdateContactForm::AddNewContactToDirectoryGroup(const QString& contactRef) {
    QString groupRef;
    if (FIsGroupTab) {
        groupRef = FGroupRef;
    } else {
        std::vector<TDirectoryGroup*> groups = GP_PopulateAmendableDirGroups();
        // Outside a group tab the contact joins the group whose name comes first in the alphabet,
        // regardless of case, among those the operator may amend.
        std::sort(groups.begin(), groups.end(), [](const TDirectoryGroup* a, const TDirectoryGroup* b) {
            return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
        });
        // CreateNewContact has refused the empty case already, but the groups are read afresh
        // here, after the wait for the server, and can have changed since.
        if (groups.empty()) return;
        groupRef = groups.front()->Reference;
    }
    GP_WriteTraceLog(
        QStringLiteral("\"TUpdateContactForm.AddNewContactToDirectoryGroup\",\"%1\"").arg(groupRef));
    int32_t invokeId = 0;
    GP_BatchAmendDirGroupNumber(invokeId, {groupRef}, QString(), 15, false, false, false,
                                FIsGroupTab ? FGroupRef : QStringLiteral("ALL"), contactRef);
}

void TUpdateContactForm::DeleteButtonClick() {
    try {
        // A new contact has no FContact and nothing to delete. The right is checked here as well
        // as on the button.
        if (!FContact || !FDeleteAllowed) return;
        // The form closes only when the call returns 0; otherwise it stays open with its contents.
        // It closes by reject, so the caller does not take it for a saved contact.
        if (GP_DeleteContactFromServer(FContactRef) == 0) reject();
    } catch (...) {
        FormLog("DeleteButtonClick");
    }
}
