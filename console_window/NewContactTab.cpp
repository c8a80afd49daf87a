/*
 * Builds a contact entry form from a two-column list of field rows plus notes, and hands what was
 * typed to a helper that adds the contact. Each row carries its property name, a display value and
 * a stored value; the list helper edits them, ShowValue draws them, and SavePngBitBtnClick sends
 * the stored ones. The rows are made late, by Contents, and rebuilt by UpdateDisplayedFields when
 * allowed types or preferences change, so row pointers do not outlive a rebuild. The contact type
 * decides which row is the main number, and the type row must be set before that row is chosen.
 * FAddHelper marks a save in progress, while the Save button's enabled state doubles as the sign
 * that something has been entered. A selected call or a dropped directory contact can fill the
 * rows as well.
 */
#include "console_window/NewContactTab.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/ContactRequests.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DragObjects.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "console_window/ListViewHelper.h"
#include "console_window/TextUtilities.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "core/gui/StandardIcons.h"
#include "dialogs/AddContactHelper.h"
#include "dialogs/ReusableValueCompletion.h"
#include "directory/DirectoryPreferences.h"
#include "directory/ReusableValues.h"
#include "directory/db/DBContactRepository.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/PagingConfiguration.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The fields a new contact is typed into, in their default order, each with the contact property that
// stores it.
struct TNewContactField {
    // Points at the shared caption constant instead of copying it, so comparing a row's text with
    // that constant is an exact match.
    const QString* Caption;
    // Also written into the row as its field role, which is how a row is later matched to a size
    // limit, a choice list, a validation failure or a stored value.
    const char* Property;
};

// Built once on the first call and not changed afterwards, so the addresses NewContactFieldOf
// returns stay valid. The order here becomes the row order when the preferences name no known
// field.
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
        {&strREGION_TEXT, "REGION_REF"},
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
        {&strRRG_TEXT, "RRG_PKID"},
    };
    return fields;
}

// Ignores letter case and outer spaces in the caption it is given, since captions from the
// preferences may differ from the constants. An unknown caption gives null; UpdateDisplayedFields
// does not test for that because its captions come from this same table.
const TNewContactField* NewContactFieldOf(const QString& caption) {
    for (const TNewContactField& field : NewContactFields())
        if (field.Caption->compare(caption.trimmed(), Qt::CaseInsensitive) == 0) return &field;
    return nullptr;
}

// The object name is the link between the constructor and GP_AttachNewContactLists, which looks
// tabs up by it; both must use this constant.
const QString kTabName = QStringLiteral("NewContactTabSheet");
// The region and resource group rows are the two whose shown name differs from what is stored: the
// cell holds a name, the stored role a reference.
const QString kRegionField = QStringLiteral("REGION_REF");
const QString kRRGField = QStringLiteral("RRG_PKID");

// The fields typed as telephone numbers.
// A contact's value of a field: its item, or its number of that type.
QString NewContactValueOf(TCustomContactRepository& contact, const QString& field) {
    // REGION_REF and RRG_PKID are in neither table, so they would come back empty from here;
    // DropContact resolves those two itself through the choice lists.
    static const std::pair<const char*, TContactField> items[] = {
        {"TITLE", cfTitle},
        {"INITIALS", cfInitials},
        {"FIRST_NAME", cfFirstName},
        {"MIDDLE_NAME", cfMiddleName},
        {"LAST_NAME", cfLastName},
        {"EMAIL", cfEmail1},
        {"EMAIL_2", cfEmail2},
        {"EMAIL_3", cfEmail3},
        {"HOME_ADDRESS_LINE_1", cfHomeAddress1},
        {"HOME_ADDRESS_LINE_2", cfHomeAddress2},
        {"HOME_ADDRESS_LINE_3", cfHomeAddress3},
        {"HOME_ADDRESS_LINE_4", cfHomeAddress4},
        {"HOME_POSTCODE", cfPostCode},
        {"USER_FIELD_1", cfUserField1},
        {"USER_FIELD_2", cfUserField2},
        {"USER_FIELD_3", cfUserField3},
        {"USER_PROFILE", cfUserProfile},
        {"FULL_JOB_TITLE", cfFullJobTitle},
        {"COMPANY_NAME", cfCompany},
        {"DEPARTMENT", cfDepartment},
        {"ROOM_NAME", cfRoom},
        {"COMPANY_SECTION", cfCompanySection},
        {"LOCATION", cfLocation},
        {"COST_CENTER", cfCostCentre},
    };
    static const std::pair<const char*, TNumberType> numbers[] = {
        {"INTNL", ntINTNL}, {"BUSN1", ntBUSN1}, {"BUSN2", ntBUSN2}, {"HOME", ntHOME},
        {"MOBLE", ntMOBLE}, {"PAGER", ntPAGER}, {"FAX", ntFAX},
    };
    for (const auto& [name, item] : items)
        if (field == QLatin1String(name)) return contact.Field(item);
    for (const auto& [name, type] : numbers)
        if (field == QLatin1String(name)) {
            // A contact without a number of this type gives a null entry, which is turned into an
            // empty value so that the row is cleared.
            const TPhoneDisplayObject* phone = contact.Phones().Phone(type);
            return phone ? phone->Number() : QString();
        }
    return QString();
}

// Matches the property name exactly, not the caption. The list helper's numeric check relies on
// it, so a new telephone property has to be added here as well as to the two tables above.
bool NewContactNumberField(const QString& field) {
    static const QStringList numbers{"INTNL", "BUSN1", "BUSN2", "HOME", "MOBLE", "PAGER", "FAX"};
    return numbers.contains(field);
}

// What an empty main-number row shows in its value cell.
const QString kRequiredText = QStringLiteral("Required");
// A memo whose property the server did not describe keeps this many characters.
constexpr int kDefaultMemoLength = 255;

// The fallback applies in three cases: the property list is not loaded, the name is not in it, or
// its Field3 is zero or negative. With Field3 at 0, a row asking with fallback 40 gets 40; with
// Field3 at 60 it gets 60.
int NewContactPropertySize(const char* name, int fallback) {
    const TContactProperty* property =
        G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(QLatin1String(name)) : nullptr;
    return property && property->Field3 > 0 ? property->Field3 : fallback;
}

} // namespace

// Creates the controls but no rows; those wait for Contents. ShowError starts as a modal message
// box and is a replaceable function, so other code can take the messages over.
TNewContactTab::TNewContactTab(TDirectoryArea& area, QWidget* parent) : QWidget(parent), FArea(area) {
    setObjectName(kTabName);
    ShowError = [this](const QString& text) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(), text);
    };
    BuildControls();
}

// The helper's callbacks capture this tab, so it is released first, while the members and child
// widgets those callbacks use still exist.
TNewContactTab::~TNewContactTab() {
    FAddHelper.reset();
}

// Rows are made before the widget appears, so the first showing already has its fields. Hiding
// does not create them.
void TNewContactTab::setVisible(bool visible) {
    if (visible) Contents();
    QWidget::setVisible(visible);
}

// Makes the rows on first use and does nothing afterwards. It is const so that read accessors such
// as Row can call it, which is why the building goes through a const_cast.
const TNewContactTab& TNewContactTab::Contents() const {
    if (FContentsMade) return *this;
    auto* tab = const_cast<TNewContactTab*>(this);
    // Must be set before UpdateDisplayedFields, which returns at once while the flag is false. It
    // also stops a nested call to Contents from starting over.
    tab->FContentsMade = true;
    FNotesColour->setItemDelegate(new TNotesColourDelegate(FNotesColour));
    tab->UpdateDisplayedFields();
    if (OnContentsMade) OnContentsMade();
    return *this;
}

// Lays out the note, the list, the notes area and the buttons, and wires them together. Several
// handlers created here use FSave or FCancel, which are made near the end; that works because the
// handlers run later, on user input.
void TNewContactTab::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // A blank or space-only constant selects the built-in wording. The label starts hidden, and
    // DirectoryTabChanged decides when it shows.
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
    // The values take what the captions leave (the side bar sets the captions' width).
    FList->header()->setStretchLastSection(true);
    FList->setRootIsDecorated(false);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FHelper = new TListViewHelper(*FList, this);
    FHelper->SetSingleClickMode(true);
    // Names and EntryKeys must line up by position. Both call Choices, which sorts the same way
    // each time, so the entry at index 0 is "None" and its key at index 0 is the empty reference.
    FHelper->ListEntries = [this](const QString& field) {
        if (field == kNewContactTypeField) return FAllowedContactTypes;
        QStringList names;
        if (field == kRegionField || field == kRRGField)
            for (const TNewContactChoice& choice : Choices(field))
                names << choice.Name;
        return names;
    };
    FHelper->EntryKeys = [this](const QString& field) {
        QStringList keys;
        if (field == kRegionField || field == kRRGField)
            for (const TNewContactChoice& choice : Choices(field))
                keys << choice.Reference;
        return keys;
    };
    // The configuration is read at each call, so a change of number type applies without
    // rebuilding the tab. Without a configuration, number fields accept other characters too.
    FHelper->NumericOnly = [](const QString& field) {
        return NewContactNumberField(field) && Qelcfg &&
               Qelcfg->ContactNumberType == QLatin1String("Numeric");
    };
    // With a single allowed type there is nothing to choose, so the type row is locked; the other
    // rows can be edited.
    FHelper->CanEdit = [this](QTreeWidgetItem* row) {
        return row != FContactTypeRow || FAllowedContactTypes.size() > 1;
    };
    FHelper->MaxLength = [](const QString& field) {
        return NewContactPropertySize(field.toLatin1().constData(), 40);
    };
    // A field that offers its stored values takes the letter case the operator set for it.
    FHelper->FormatEditedText = [](const QString& field, const QString& text) {
        if (!GP_Service<IReusableValues>().OffersValues(field)) return text;
        // The index is negative when the columns are not loaded or do not include this field; the
        // text is then kept as typed.
        const int index = G_FieldColumns ? G_FieldColumns->IndexOfFieldName(field) : -1;
        return index < 0 ? text : GP_ApplyTextCase(text, G_FieldColumns->Columns(index)->PredefinedCase);
    };
    FHelper->OnValueWritten = [this](QTreeWidgetItem* row, bool changed) { RowWritten(row, changed); };
    FHelper->ShowValue = [this](QTreeWidgetItem* row) { ShowValue(row); };
    // A disabled button cannot take the focus, so moving on from the last row goes to Cancel when
    // Save is still off.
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
    colourRow->addWidget(colourLabel);
    colourRow->addWidget(FNotesColour, 1);
    notesLayout->addLayout(colourRow);
    const auto memo = [&](const QString& caption, const char* labelName, const char* name,
                          const char* property) {
        auto* label = new QLabel(caption, notes);
        label->setObjectName(QLatin1String(labelName));
        auto* edit = new QPlainTextEdit(notes);
        edit->setObjectName(QLatin1String(name));
        // Lets the Tab key move on to the next control instead of inserting a tab character into
        // the memo.
        edit->setTabChangesFocus(true);
        notesLayout->addWidget(label);
        notesLayout->addWidget(edit, 1);
        // Enforces the length after the fact, because a plain text edit has no maximum of its own.
        // Setting the cut text emits textChanged again, but that nested run finds the length
        // within the limit and stops. With the fallback of 255, a pasted text of 260 characters
        // keeps its first 255.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, property] {
            const int limit = NewContactPropertySize(property, kDefaultMemoLength);
            if (edit->toPlainText().size() > limit) {
                edit->setPlainText(edit->toPlainText().left(limit));
                // Replacing the whole text puts the cursor at the start, so it is moved to the end
                // to let typing go on there.
                edit->moveCursor(QTextCursor::End);
            }
            // ResetNewContactDetails clears the memos, which also fires this signal; the flag
            // keeps that from counting as input.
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
    // A contact dragged from a directory list may be dropped on the list.
    FList->setAcceptDrops(true);
    // An item view receives drag events on its viewport, so both the drop setting and the filter
    // go there. The filters are installed after FList and FHelper exist, because eventFilter uses
    // both for any event it sees.
    FList->viewport()->setAcceptDrops(true);
    FList->viewport()->installEventFilter(this);
    FHelper->EditBox().installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FSave = new QPushButton(GP_StandardIcon(style(), QStyle::SP_DialogSaveButton), QString(), this);
    FSave->setObjectName(QStringLiteral("SavePngBitBtn"));
    FSave->setToolTip(QStringLiteral("Save"));
    // Nothing typed yet.
    FSave->setEnabled(false);
    FCancel = new QPushButton(GP_StandardIcon(style(), QStyle::SP_DialogCancelButton), QString(), this);
    FCancel->setObjectName(QStringLiteral("CancelPngBitBtn"));
    FCancel->setToolTip(QStringLiteral("Cancel"));
    buttons->addWidget(FSave);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    connect(FSave, &QPushButton::clicked, this, [this] { SavePngBitBtnClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { ResetNewContactDetails(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so resetting
    // the colour in code does not enable Save.
    connect(FNotesColour, &QComboBox::activated, this, [this] { FSave->setEnabled(true); });
}

// A negative index appends the row. The new row has a field name but no value or stored data yet;
// reading those gives empty text until SetRowValues fills them.
QTreeWidgetItem* TNewContactTab::AddRow(const QString& caption, const QString& field, int index) {
    auto* row = new QTreeWidgetItem({caption, QString()});
    row->setData(0, TListViewHelper::kFieldRole, field);
    if (index < 0)
        FList->addTopLevelItem(row);
    else
        FList->insertTopLevelItem(index, row);
    return row;
}

// Compares the caption exactly and returns the first match, or null. Contents runs first, so a
// lookup before the tab was ever shown still finds rows.
QTreeWidgetItem* TNewContactTab::Row(const QString& caption) const {
    Contents();
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->text(0) == caption) return FList->topLevelItem(i);
    return nullptr;
}

// The cell text is for display; the real value stays in the value role. That separation keeps the
// greyed "Required" hint from being read back as a typed number. The result depends on
// FMainNumberRow, so call this again for both rows when the main number moves.
void TNewContactTab::ShowValue(QTreeWidgetItem* row) const {
    const QString value = row->data(1, TListViewHelper::kValueRole).toString();
    const bool required = row == FMainNumberRow && value.isEmpty();
    row->setText(1, required ? kRequiredText : value);
    row->setForeground(1, required ? palette().brush(QPalette::Disabled, QPalette::Text)
                                   : palette().brush(QPalette::Active, QPalette::Text));
}

// Returns 2 for external and 1 for internal. Without a type row, as when no type is allowed or the
// rows are not made yet, it counts as internal.
int32_t TNewContactTab::ContactType() const {
    if (!FContactTypeRow) return 1;
    return FContactTypeRow->data(1, TListViewHelper::kValueRole).toString() == strEXTERNAL_CONTACT ? 2 : 1;
}

// Asks the attached source anew each time, so the result follows the current lists; without a
// source it holds just "None". For example "South", "none" and "North" become "None", "North",
// "South", with the first entry's reference empty.
std::vector<TNewContactChoice> TNewContactTab::Choices(const QString& field) const {
    std::vector<TNewContactChoice> choices;
    if (field == kRegionField && Regions) choices = Regions();
    if (field == kRRGField && ResourceGroups) choices = ResourceGroups();
    // Sorted by name, the region called "None" left out, and "None" (nothing stored) first.
    std::erase_if(choices, [](const TNewContactChoice& choice) {
        return choice.Name.compare(strNONE_TEXT, Qt::CaseInsensitive) == 0;
    });
    std::sort(choices.begin(), choices.end(), [](const TNewContactChoice& a, const TNewContactChoice& b) {
        return a.Name.localeAwareCompare(b.Name) < 0;
    });
    choices.insert(choices.begin(), TNewContactChoice{strNONE_TEXT, QString()});
    return choices;
}

// Gives the row captions in preference order, skipping unknown columns and repeats. Captions are
// returned in the table's own spelling, so callers can compare them exactly with the constants.
// With no preferences, or none that match, the whole table is used.
QStringList TNewContactTab::ListedCaptions() const {
    QStringList captions;
    TDirectoryPreferences* preferences =
        FArea.Sources().Preferences ? FArea.Sources().Preferences() : nullptr;
    if (preferences && preferences->XMLPreferences) {
        const TNotifyChangeList& fields = preferences->XMLPreferences->ContactSideBar->DataFields;
        for (int i = 0; i < fields.Count(); ++i)
            if (const auto* column = dynamic_cast<const TDisplayColumn*>(fields.Items(i)))
                if (const TNewContactField* field = NewContactFieldOf(column->Caption))
                    if (!captions.contains(*field->Caption)) captions << *field->Caption;
    }
    if (!captions.isEmpty()) return captions;
    for (const TNewContactField& field : NewContactFields())
        captions << *field.Caption;
    return captions;
}

// Sets both halves of a row together. For typed fields the two values are the same text; for a
// region or resource group the display is the name and the stored value its reference. The save
// reads the stored half, so changing the display alone would not be saved.
void TNewContactTab::SetRowValues(QTreeWidgetItem* row, const QString& display, const QString& stored) {
    row->setData(1, TListViewHelper::kValueRole, display);
    row->setData(0, TListViewHelper::kStoredRole, stored);
    ShowValue(row);
}

// Rebuilds every row from the allowed types and listed captions. With keepValues, entries are put
// back by caption and the Save state is left alone; without it the form starts empty and Save goes
// off.
void TNewContactTab::UpdateDisplayedFields(bool keepValues) {
    // The rows come with the tab's contents.
    if (!FContentsMade) return;
    GP_CatchLogContinue("TContactFrame.UpdateDisplayedFields", [&] {
        // What was typed, by caption.
        QHash<QString, std::pair<QString, QString>> typed;
        // Copied out before the list is cleared, since clearing deletes the row items and their
        // data.
        if (keepValues)
            for (int i = 0; i < FList->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = FList->topLevelItem(i);
                typed.insert(row->text(0), {row->data(1, TListViewHelper::kValueRole).toString(),
                                            row->data(0, TListViewHelper::kStoredRole).toString()});
            }
        FAllowedContactTypes.clear();
        if (G_LocalEnvironment) G_LocalEnvironment->PopulateContactTypes(FAllowedContactTypes, true);
        FList->clear();
        // Both pointers refer to items just deleted, and ShowValue compares against one of them,
        // so they are emptied before new rows are added.
        FContactTypeRow = nullptr;
        FMainNumberRow = nullptr;
        if (!FAllowedContactTypes.isEmpty()) {
            FContactTypeRow = AddRow(strCONTACT_TYPE_TEXT, kNewContactTypeField);
            const QString kept = typed.value(strCONTACT_TYPE_TEXT).first;
            // Keeps the previous type while it is still allowed; otherwise the first allowed type
            // takes over.
            const QString type = FAllowedContactTypes.contains(kept) ? kept : FAllowedContactTypes.first();
            SetRowValues(FContactTypeRow, type, QString());
        }
        // Reads the type row, so it has to come after that row has its value: internal makes the
        // extension the main number, external the first business number.
        const bool internal = ContactType() == 1;
        const QString mainCaption = internal ? strEXT_NO_TEXT : strBUSINESS1_TEXT;
        const QStringList listed = ListedCaptions();
        // Remembered so that DirectoryTabChanged can tell whether the preferences have changed
        // since this build.
        FListed = listed;
        // The main number is always asked for, listed or not.
        if (!listed.contains(mainCaption)) {
            // Assigned before SetRowValues, because ShowValue shows the "Required" hint just for
            // the row this pointer names.
            FMainNumberRow = AddRow(mainCaption, QLatin1String(NewContactFieldOf(mainCaption)->Property));
            SetRowValues(FMainNumberRow, QString(), QString());
        }
        for (const QString& caption : listed) {
            // An external contact has no main extension.
            if (!internal && caption == strEXT_NO_TEXT) continue;
            const TNewContactField* field = NewContactFieldOf(caption);
            const QString property = QLatin1String(field->Property);
            QTreeWidgetItem* row = AddRow(caption, property);
            // Has to be set before the row's value is written below, or the empty main number
            // would be drawn as an ordinary blank cell.
            if (caption == mainCaption) FMainNumberRow = row;
            const bool choice = property == kRegionField || property == kRRGField;
            SetRowValues(row, choice ? strNONE_TEXT : QString(), QString());
        }
        // Entries return by caption, so a value whose row no longer exists is dropped. If the type
        // fell back from internal to external, a typed extension has no row to return to. The type
        // row is skipped because its value was settled above.
        for (int i = 0; i < FList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = FList->topLevelItem(i);
            if (row != FContactTypeRow && typed.contains(row->text(0)))
                SetRowValues(row, typed.value(row->text(0)).first, typed.value(row->text(0)).second);
        }
        if (!keepValues) FSave->setEnabled(false);
        if (FList->topLevelItemCount() > 0) FList->setCurrentItem(FList->topLevelItem(0));
    });
}

// Moves the main-number role to the row that fits the new type without rebuilding the list, so the
// other fields keep what was typed. Callers set the type row's value first, as the direction is
// read from it.
void TNewContactTab::ContactTypeChanged() {
    GP_CatchLogContinue("TContactFrame.ContactTypeChanged", [&] {
        const QStringList listed = ListedCaptions();
        QTreeWidgetItem* old = FMainNumberRow;
        if (ContactType() == 1) {
            QTreeWidgetItem* extension = Row(strEXT_NO_TEXT);
            if (!extension && old && !listed.contains(old->text(0))) {
                // The old main number was asked for only as the main number: its row turns into the
                // extension.
                extension = old;
                extension->setText(0, strEXT_NO_TEXT);
                extension->setData(0, TListViewHelper::kFieldRole, QStringLiteral("INTNL"));
                SetRowValues(extension, QString(), QString());
            } else if (!extension) {
                // Puts the new extension directly below the type row: with the type row at index 0
                // the extension goes to index 1, and without a type row to index 0.
                const int after = FContactTypeRow ? FList->indexOfTopLevelItem(FContactTypeRow) + 1 : 0;
                extension = AddRow(strEXT_NO_TEXT, QStringLiteral("INTNL"), after);
            }
            FMainNumberRow = extension;
            // The former main number stays as an ordinary field. FMainNumberRow already points
            // elsewhere, so redrawing it removes the "Required" hint if it is empty.
            if (old && old != extension) ShowValue(old);
            ShowValue(extension);
            return;
        }
        // The business number is an external contact's main number; the extension row goes.
        QTreeWidgetItem* business = Row(strBUSINESS1_TEXT);
        // A listed business row already exists beside the extension, so the extension row is
        // dropped and the business row takes over with its value intact. Deleting the item also
        // removes it from the tree, and the pointer is moved on at once.
        if (business && business != old) {
            delete old;
            FMainNumberRow = business;
        } else if (!business && old) {
            // Without a listed business row the extension row is reused in place. Its value is
            // cleared, since an extension would be wrong as a business number.
            old->setText(0, strBUSINESS1_TEXT);
            old->setData(0, TListViewHelper::kFieldRole, QStringLiteral("BUSN1"));
            SetRowValues(old, QString(), QString());
        }
        if (FMainNumberRow) ShowValue(FMainNumberRow);
    });
}

// A rewritten type that did not change must not touch the main-number row, hence the test. Save
// goes on for any written value, changed or not.
void TNewContactTab::RowWritten(QTreeWidgetItem* row, bool changed) {
    if (row == FContactTypeRow && changed) ContactTypeChanged();
    FSave->setEnabled(true);
}

// Returns whether the tab should be offered for the current directory tab, and brings the rows and
// the shared-group note up to date on the way.
bool TNewContactTab::DirectoryTabChanged() {
    bool shown = false;
    GP_CatchLogContinue("TContactFrame.DirectoryTabChanged", [&] {
        TDirectoryFrame* frame = FArea.ActiveFrame();
        // A missing frame, the "ALL" tab and a search tab do not name a group to add to, so they
        // need at least one amendable group; a group's own tab passes this test directly.
        const bool whole = !frame || frame->GroupRef() == QLatin1String("ALL") || frame->SearchInfo();
        const bool groups = whole ? !GP_PopulateAmendableDirGroups().empty() : true;
        const TLocalEnvironment* env = G_LocalEnvironment;
        shown = groups && env && (env->GetContactTypeAllowed(1) || env->GetContactTypeAllowed(2));
        // The rights arrive with the login: the rows follow the types the operator may now add, unless
        // a contact is being typed.
        QStringList allowed;
        if (env) env->PopulateContactTypes(allowed, true);
        // A change of allowed types starts the form afresh, so it waits until nothing has been
        // entered, no editor is open and no save is running. Rebuilding during an edit would
        // delete the row being edited, and during a save the rows whose values are still needed
        // afterwards.
        if (allowed != FAllowedContactTypes && !FAddHelper && !FSave->isEnabled() && !FHelper->Editing())
            UpdateDisplayedFields();
        // The side-bar preferences choose the rows; what was typed stays.
        else if (ListedCaptions() != FListed && !FAddHelper && !FHelper->Editing())
            UpdateDisplayedFields(true);
        // A new contact of a personal group shared with other operators may be changed by each of them.
        const bool groupTab =
            frame && frame != FArea.MainFrame() && frame->GroupRef() != QLatin1String("ALL");
        // The group test includes that a frame exists, so it must stay on the left of the
        // condition to protect the call on the frame.
        FSharedPDGNoteLabel->setVisible(groupTab && GP_IsSharedGroup(frame->GroupRef()));
    });
    return shown;
}

// Shows or hides the two memos with their labels, found by object name. Hiding both hides the
// whole panel, colour choice included, and SavePngBitBtnClick then leaves the notes out of the
// contact.
void TNewContactTab::UpdateNotesPanels(bool notes, bool absent) {
    GP_CatchLogContinue("TContactFrame.UpdateNotesPanels", [&] {
        for (const char* name : {"NewContactInfoLabel", "NewContactInfoMemo"})
            if (auto* part = findChild<QWidget*>(QLatin1String(name))) part->setVisible(notes);
        for (const char* name : {"NewContactAbsentLabel", "NewContactAbsentMsgMemo"})
            if (auto* part = findChild<QWidget*>(QLatin1String(name))) part->setVisible(absent);
        if (auto* panel = findChild<QWidget*>(QStringLiteral("NewContactAllNotesPanel")))
            panel->setVisible(notes || absent);
    });
}

// Returns the form to its empty state; Cancel, Escape and a successful save all come through here.
void TNewContactTab::ResetNewContactDetails() {
    GP_CatchLogContinue("TContactFrame.ResetNewContactDetails", [&] {
        // Stays set until the end so that clearing the memos does not enable Save through their
        // change handlers.
        FResetting = true;
        // An open editor is closed before the rebuild deletes the row it stands over.
        if (FHelper->Editing()) {
            FList->setFocus();
            FHelper->EndEdit();
        }
        if (ShowTab) ShowTab(false);
        UpdateDisplayedFields(false);
        FNotesColour->setCurrentIndex(0);
        FInfoMemo->clear();
        FAbsentMemo->clear();
        // Repeated here because UpdateDisplayedFields does nothing before the rows exist, while
        // the other steps still run.
        FSave->setEnabled(false);
        FResetting = false;
    });
}

// Collects the rows into a new helper and starts it. A rejected value brings the operator back to
// the field concerned; otherwise the outcome arrives later through the two callbacks.
void TNewContactTab::SavePngBitBtnClick() {
    // One save at a time: a second click or Enter while a helper exists is ignored.
    if (FAddHelper) return;
    Contents();
    FSave->setEnabled(false);
    // The editor is closed before the rows are read, so the values below are not taken in the
    // middle of an edit.
    if (FHelper->Editing()) {
        FList->setFocus();
        FHelper->EndEdit();
    }
    const int32_t contactType = ContactType();
    // The type is passed at construction, so it is read before the helper is made. The finish
    // callback is queued with this tab as its context, so it is dropped if the tab is destroyed
    // first.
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
        // The type was already given to the helper's constructor and is not a contact property.
        if (row == FContactTypeRow) continue;
        FAddHelper->AddDetail(row->data(0, TListViewHelper::kStoredRole).toString(),
                              row->data(0, TListViewHelper::kFieldRole).toString(), row->text(0));
    }
    // The notes go with the contact while the notes area shows.
    if (const auto* notes = findChild<QWidget*>(QStringLiteral("NewContactAllNotesPanel"));
        notes && !notes->isHidden())
        FAddHelper->SetInformation(FInfoMemo->toPlainText(), FAbsentMemo->toPlainText(),
                                   FNotesColour->currentIndex() > 0 ? FNotesColour->currentText()
                                                                    : QString());
    try {
        // Stays at its defaults for the "ALL" tab, a search tab or no tab; a group's tab replaces
        // it with that group's reference and name.
        TAddContactTarget target;
        TDirectoryFrame* frame = FArea.ActiveFrame();
        if (frame && frame->GroupRef() != QLatin1String("ALL") && !frame->SearchInfo())
            target = {false, frame->GroupRef(), frame->GroupName()};
        FAddHelper->ValidateAndStart(target);
    } catch (const EValidationFailure& failure) {
        // At most one of these is set, choosing where the focus goes. Number failures lead to the
        // main-number row, data failures to the row whose field role equals the failure's field,
        // and notes failures to their memo. If nothing matches, just the message is shown.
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
        // Released before the message box, which runs its own event loop. While a helper exists,
        // drops and further saves are refused, and the corrected form has to be able to save
        // again.
        FAddHelper.reset();
        FSave->setEnabled(true);
        ShowError(failure.Message());
        if (row) {
            FList->setCurrentItem(row);
            FList->setFocus();
            FList->scrollToItem(row);
            // The row is made current and scrolled into view first, so the editor opens over a
            // visible cell.
            FHelper->BeginEdit(row);
        } else if (memo) {
            memo->setFocus();
            memo->selectAll();
        }
    } catch (const std::exception& e) {
        // Other exceptions are logged without a message box; the helper is dropped and Save comes
        // back so that the operator can try again.
        FAddHelper.reset();
        FSave->setEnabled(true);
        GP_LogException(
            QStringLiteral("\"TContactFrame.SavePngBitBtnClick\",\"%1\"").arg(QString::fromUtf8(e.what())));
    }
}

// Offers the selected call's number as the main number of an untouched form. It leaves the form
// alone when something was entered, a save is running, a directory contact is selected or no call
// is found.
void TNewContactTab::PrefillFromCall() {
    Contents();
    GP_CatchLogContinue("TContactFrame.ContactDetailsPageControlChanging", [&] {
        if (FSave->isEnabled() || FAddHelper) return;
        // The directory's selected contact comes first; failing it, the selected current call.
        if (TDirectoryFrame* frame = FArea.ActiveFrame();
            frame && frame->ListView().Model().ContactAt(frame->ListView().SelectedRow()))
            return;
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        // A negative ID means that no current call is selected, so no lookup is made.
        const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
        TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
        if (!call) return;
        if (FContactTypeRow && G_LocalEnvironment) {
            // The call's kind is just a suggestion: the environment picks the default type from
            // it, and the row changes if that type differs and is in the allowed list.
            const int32_t type = G_LocalEnvironment->GetDefaultContactType(call->IsInternal() ? 1 : 2, true);
            const QString text = type == 2 ? strEXTERNAL_CONTACT : strINTERNAL_CONTACT;
            if (text != FContactTypeRow->data(1, TListViewHelper::kValueRole).toString() &&
                FAllowedContactTypes.contains(text)) {
                SetRowValues(FContactTypeRow, text, QString());
                // Must run before the number is written below, because it can replace or clear the
                // main-number row.
                ContactTypeChanged();
            }
        }
        QString number = call->NumberText.trimmed();
        // The display number stands in when the number text is blank. Text such as " 2001 " is
        // stored as "2001".
        if (number.isEmpty()) number = call->DisplayNumber.trimmed();
        // Save is not enabled here, so a prefilled number does not count as input, and a later
        // call may replace it.
        if (FMainNumberRow) SetRowValues(FMainNumberRow, number, number);
    });
}

// Copies a contact from the active directory tab into the rows. False means that it was not found
// there and the form is unchanged. The memos and the notes colour are not filled from the contact.
bool TNewContactTab::DropContact(const QString& contactRef) {
    Contents();
    bool dropped = false;
    GP_CatchLogContinue("TContactFrame.NewContactDragDrop", [&] {
        TCustomContactRepository* contact = nullptr;
        if (TDirectoryFrame* frame = FArea.ActiveFrame()) {
            const TDirectoryListModel& model = frame->ListView().Model();
            contact = model.ContactAt(model.RowOfContact(contactRef));
        }
        if (!contact) return;
        // Closed before any row is overwritten, as the type change below may delete the row being
        // edited.
        if (FHelper->Editing()) {
            FList->setFocus();
            FHelper->EndEdit();
        }
        if (FContactTypeRow) {
            const QString text = contact->ContactType() == 2 ? strEXTERNAL_CONTACT : strINTERNAL_CONTACT;
            if (text != FContactTypeRow->data(1, TListViewHelper::kValueRole).toString() &&
                FAllowedContactTypes.contains(text)) {
                SetRowValues(FContactTypeRow, text, QString());
                // Settles which number rows exist before the loop fills them, so that the loop
                // runs over the final set of rows.
                ContactTypeChanged();
            }
        }
        // The region reference is read from this class; for another kind of contact the pointer is
        // null and the region becomes "None".
        const auto* databaseRow = dynamic_cast<const TDBContactRepository*>(contact);
        for (int i = 0; i < FList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = FList->topLevelItem(i);
            if (row == FContactTypeRow) continue;
            const QString caption = row->text(0);
            const QString field = row->data(0, TListViewHelper::kFieldRole).toString();
            // A second contact of the same names and extension would only confuse: those stay empty.
            if (caption == strFIRST_NAME_TEXT || caption == strLAST_NAME_TEXT || caption == strEXT_NO_TEXT) {
                SetRowValues(row, QString(), QString());
            } else if (field == kRRGField || field == kRegionField) {
                const QString reference = field == kRRGField ? contact->RRGRef()
                                          : databaseRow      ? databaseRow->RegionRef
                                                             : QString();
                QString name = strNONE_TEXT;
                // A reference missing from the current choices leaves the name at "None", and the
                // stored value is then emptied too. The row never shows "None" while holding a
                // reference.
                for (const TNewContactChoice& choice : Choices(field))
                    if (!reference.isEmpty() && choice.Reference == reference) name = choice.Name;
                SetRowValues(row, name, name == strNONE_TEXT ? QString() : reference);
            } else {
                const QString value = NewContactValueOf(*contact, field);
                SetRowValues(row, value, value);
            }
        }
        // The dropped values count as input, so the form can be saved as it stands and
        // DirectoryTabChanged will not wipe it.
        FSave->setEnabled(true);
        if (ShowTab) ShowTab(true);
        dropped = true;
    });
    return dropped;
}

// Serves two watched widgets: the list helper's edit box, when it appears, and the list's
// viewport, for drags. Other events go on to the base class.
bool TNewContactTab::eventFilter(QObject* watched, QEvent* event) {
    // The edit box opening over a predefined field offers the field's saved values.
    if (watched == &FHelper->EditBox() && event->type() == QEvent::Show) {
        // Without an edited row an empty field name is passed on.
        QTreeWidgetItem* row = FHelper->EditedRow();
        GP_OfferReusableValues(FHelper->EditBox(),
                               row ? row->data(0, TListViewHelper::kFieldRole).toString() : QString());
    }
    if (watched == FList->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop)) {
        // Qt's drag-enter and drag-move events derive from the drop event, so one cast serves all
        // three types.
        auto* drop = static_cast<QDropEvent*>(event);
        // The check is on the class of the data object, which holds for drags started inside this
        // application; text or files from elsewhere give null and are refused.
        const auto* contact = dynamic_cast<const TContactDragObject*>(drop->mimeData());
        // Only a contact from a directory list, and never while the helper is sending one.
        if (!contact || FAddHelper) {
            drop->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop && !DropContact(contact->ContactRef())) {
            drop->ignore();
            return true;
        }
        // A copy, so the source list is not asked to remove its contact. Returning true keeps the
        // tree's own drop handling out of it.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Called by the helper itself, so the helper is not destroyed here; AddContactFinished does that
// later. An empty message still brings the tab forward but shows no box.
void TNewContactTab::AddContactFailed(const QString& message) {
    FSave->setEnabled(true);
    if (ShowTab) ShowTab(true);
    if (!message.isEmpty()) ShowError(message);
}

// Runs from the event loop after the helper's callback has returned, which is what makes it
// possible to destroy the helper here.
void TNewContactTab::AddContactFinished(bool success) {
    FAddHelper.reset();
    // The saved contact's predefined fields join their saved values.
    if (success)
        for (int i = 0; i < FList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = FList->topLevelItem(i);
            const QString field = row->data(0, TListViewHelper::kFieldRole).toString();
            // Stored values are read while the rows still hold them, so this has to precede the
            // reset, which rebuilds the list. The type row is left out, as it is not a contact
            // property.
            if (row != FContactTypeRow && GP_Service<IReusableValues>().OffersValues(field))
                GP_StoreReusableValue(field, row->data(0, TListViewHelper::kStoredRole).toString().trimmed());
        }
    // After a failure the entries stay and can be sent again; after a success the form is emptied.
    FSave->setEnabled(!success);
    if (success) ResetNewContactDetails();
}

// Handles keys the focused child did not use: a memo takes Enter as a new line, so that does not
// save. While a cell is being edited both keys are left to the base class. Enter also needs Save
// enabled.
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

// Connects each such tab under the window to the downloaded lists, or disconnects it when lists is
// null. The functions keep the bare pointer, so the lists must outlive them or be detached with a
// null call first.
void GP_AttachNewContactLists(QWidget& window, const TDownloadedLists* lists) {
    // The tab has no meta-object of its own: it is found by its name, then checked for its class.
    for (QWidget* child : window.findChildren<QWidget*>(kTabName)) {
        auto* tab = dynamic_cast<TNewContactTab*>(child);
        if (!tab) continue;
        if (!lists) {
            tab->Regions = nullptr;
            tab->ResourceGroups = nullptr;
            continue;
        }
        // Reads the list at each call rather than copying it now, so entries downloaded later
        // appear the next time the choices are opened. Null items are skipped.
        tab->Regions = [lists] {
            std::vector<TNewContactChoice> regions;
            for (int i = 0; i < lists->PageLocations.GetCount(); ++i)
                if (const TPageLocation* location = lists->PageLocations.GetItem(i))
                    regions.push_back({location->Name, location->Reference});
            return regions;
        };
        // Each group by the name the download gave it; one sent without a name by its reference.
        tab->ResourceGroups = [lists] {
            std::vector<TNewContactChoice> groups;
            for (const QString& reference : lists->RRGReferences()) {
                // The record may be missing as well as unnamed; in both cases the reference serves
                // as the name, so the group can still be chosen.
                const TRRGDetails* group = lists->FindRRG(reference);
                const QString name = group ? group->Record.Name.trimmed() : QString();
                groups.push_back({name.isEmpty() ? reference : name, reference});
            }
            return groups;
        };
    }
}
