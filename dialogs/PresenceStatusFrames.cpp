/*
 * Two frames for a contact's presence status: one shows it read-only, the other lets the operator
 * change it. The read-only frame takes a status in UpdateScreenDetails, hides the rows that do not
 * apply and places the rest by hand in Arrange. The amend frame loads the status and the
 * definitions on offer, and StatusChosen resets the fields and applies the chosen definition's
 * rules. UpdatePresenceChanges validates the fields and sends them as one amendment. FFilling
 * separates changes made by code from the operator's own, so that the two expiry flags tell
 * whether a date or time was really given.
 */
#include "dialogs/PresenceStatusFrames.h"
#include "core/gui/LabelStyleEdit.h"

#include "call_handling/PresenceAmendment.h"
#include "core/ExceptionHandling.h"
#include "core/OleDate.h"
#include "ct_client/DirectoryRecords.h"
#include "presence/PresenceStatus.h"
#include "session/download/QelPresenceStatus.h"
#include "session/ui/FormsUI.h"
#include "settings/QelXMLConfig.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <algorithm>

namespace {

constexpr uint16_t kFrameButtonOK = 0x4; // [mbOK]
constexpr int kAlternateNumberLength = 40;
constexpr int kPresenceNotesLength = 255;
// The closing star lets an empty text match as well, so clearing the number is not refused by the
// validator.
const QString kPresenceNumericPattern = QStringLiteral("[0-9() \\-+.#*]*");

// Expects an upper-case letter, as its caller passes. Whatever is neither N nor R, an empty text
// included, makes the field optional.
TPresenceFieldState PresenceFieldStateOf(const QString& letter) {
    if (letter == QLatin1String("N")) return TPresenceFieldState::NotAllowed;
    if (letter == QLatin1String("R")) return TPresenceFieldState::Required;
    return TPresenceFieldState::Optional;
}

// An expiry's parts count only when they are not the zero date and midnight.
bool ExpiryHasDate(const QDateTime& value) {
    // Date and time are judged apart: the zero date at 14:30 is an expiry with a time and no date,
    // while a real date at 00:00 has a date and no time. Midnight can therefore not be told from
    // "no time".
    return value.isValid() && value.date() != OleZeroDate();
}
bool ExpiryHasTime(const QDateTime& value) {
    return value.isValid() && value.time() != QTime(0, 0);
}

// A bold label in its own text colour. Just the WindowText role is changed in the label's palette,
// so its other colours stay as they were.
QLabel* PresenceMarkLabel(const QString& caption, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit* PresenceReadOnlyEdit(QWidget* parent) {
    // Drawn like a label, one line of its font high, so that a value shown can be selected and copied.
    auto* edit = new TLabelStyleEdit(parent);
    // The edits take their parent's colour.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    return edit;
}

void ShowPresencePicture(QLabel* picture, const TPresenceImageSource& images, int32_t index) {
    // The pixmap stays empty for index -1 or without a picture source, and setting it then clears
    // the picture of the status shown before.
    QPixmap pixmap;
    if (index != -1 && images) pixmap = images(index);
    picture->setPixmap(pixmap);
}

// Stops repainting while a frame's controls change, so the operator never sees half a status.
class TPresenceRepaintPause {
public:
    // Updates come back on in the destructor, so each way out of the enclosing scope, an early
    // return or an exception too, ends the pause.
    explicit TPresenceRepaintPause(QWidget* widget) : FWidget(widget) { FWidget->setUpdatesEnabled(false); }
    ~TPresenceRepaintPause() { FWidget->setUpdatesEnabled(true); }
    // Not copyable: the destructor of a copy would turn repainting on again while the first object
    // still holds the pause.
    TPresenceRepaintPause(const TPresenceRepaintPause&) = delete;
    TPresenceRepaintPause& operator=(const TPresenceRepaintPause&) = delete;

private:
    QWidget* FWidget;
};

} // namespace

// The definition record carries its do-not-disturb mark and then the state letters of notes, expiry
// date, expiry time and alternate number.
TPresenceDefinitionRules GP_PresenceDefinitionRules(const TPresenceStatus* definition) {
    TPresenceDefinitionRules rules;
    // Without a definition, which is how the amend frame expresses "Available", the rules keep
    // their default values.
    if (!definition) return rules;
    // Letters are compared in upper case, so a lower-case mark counts too: "r" in Field7 becomes
    // "R" and makes the notes required.
    rules.DoNotDisturb = definition->Field6.toUpper() == QLatin1String("Y");
    rules.Notes = PresenceFieldStateOf(definition->Field7.toUpper());
    rules.ExpiryDate = PresenceFieldStateOf(definition->Field8.toUpper());
    rules.ExpiryTime = PresenceFieldStateOf(definition->Field9.toUpper());
    rules.AlternateNumber = PresenceFieldStateOf(definition->Field10.toUpper());
    return rules;
}

// ---------------------------------------------------------------------------------------------------------
// Read-only frame

TPresenceStatusROFrame::TPresenceStatusROFrame(QWidget* parent) : QWidget(parent) {
    PresenceImage = new QLabel(this);
    // Arrange takes this width as its left column: the labels start at 32 + 8 = 40 pixels.
    PresenceImage->setFixedSize(32, 32);
    StatusLabel = new QLabel(QStringLiteral("Status:"), this);
    CreatedLabel = new QLabel(QStringLiteral("Created:"), this);
    ExpiryDateLabel = new QLabel(QStringLiteral("Expiry Date:"), this);
    ExpiryTimeLabel = new QLabel(QStringLiteral("Expiry Time:"), this);
    AlternateNumberLabel = new QLabel(QStringLiteral("Alternate Number:"), this);
    NotesLabel = new QLabel(QStringLiteral("Notes:"), this);
    DoNotDisturbLabel = PresenceMarkLabel(QStringLiteral("DO NOT DISTURB"), Qt::red, this);
    AvailableLabel = PresenceMarkLabel(QStringLiteral("AVAILABLE"), QColor(0, 128, 0), this);
    AvailableLabel->setAlignment(Qt::AlignCenter);
    StatusEdit = PresenceReadOnlyEdit(this);
    CreatedEdit = PresenceReadOnlyEdit(this);
    ExpiryDateEdit = PresenceReadOnlyEdit(this);
    ExpiryTimeEdit = PresenceReadOnlyEdit(this);
    AlternateNumberEdit = PresenceReadOnlyEdit(this);
    NotesMemo = new QPlainTextEdit(this);
    NotesMemo->setReadOnly(true);
    NotesMemo->setBackgroundRole(QPalette::Button);
    // The frame paints no background of its own: it shows its parent's.
    setAutoFillBackground(false);
    // Gives the children the frame's own font size and places them. A font sized in pixels has a
    // point size of -1, which UpdateFontSize ignores; the first resize then does the placing.
    UpdateFontSize(font().pointSize());
}

void TPresenceStatusROFrame::UpdateScreenDetails(TCustomPresenceStatus* status) {
    // Without a status the frame keeps showing what it showed before.
    if (!status) return;
    TPresenceRepaintPause pause(this);
    ShowPresencePicture(PresenceImage, LargeImages, status->GetImageIndex());
    const bool available = status->IsAvailable();
    // The green mark and the status edit exclude each other and share one place, which Arrange
    // gives them.
    AvailableLabel->setVisible(available);
    StatusEdit->setVisible(!available);
    DoNotDisturbLabel->setVisible(status->DoNotDisturb.load());

    // The driver type decides whether the cast is valid, so it has to be tested before the status
    // is used as a TKeldryPresenceStatus. For other types own stays null, and the creation, expiry
    // and alternate number rows are hidden.
    auto* own = status->DriverType() == dtKeldry ? static_cast<TKeldryPresenceStatus*>(status) : nullptr;
    const bool ownDetails = own && !available;
    for (QWidget* w :
         {static_cast<QWidget*>(CreatedLabel), static_cast<QWidget*>(CreatedEdit),
          static_cast<QWidget*>(ExpiryDateLabel), static_cast<QWidget*>(ExpiryDateEdit),
          static_cast<QWidget*>(ExpiryTimeLabel), static_cast<QWidget*>(ExpiryTimeEdit),
          static_cast<QWidget*>(AlternateNumberLabel), static_cast<QWidget*>(AlternateNumberEdit)})
        w->setVisible(ownDetails);

    StatusEdit->setText(status->GetStatusText());
    const bool relevant = status->IsStatusRelevant();
    NotesLabel->setVisible(relevant);
    NotesMemo->setVisible(relevant);
    FNotesBelowStatus = !own;
    NotesMemo->setPlainText(status->Note());

    const QLocale locale;
    if (available) {
        // Clears the note set a few lines above. An available status of another source keeps its
        // note, which is seen when IsStatusRelevant holds.
        if (own) NotesMemo->clear();
        CreatedEdit->clear();
        ExpiryDateEdit->clear();
        ExpiryTimeEdit->clear();
        AlternateNumberEdit->clear();
    } else {
        const QDateTime created = status->StatusRecordTime();
        CreatedEdit->setText(created.isValid()
                                 ? locale.toString(created.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                       locale.toString(created.time(), QLocale::ShortFormat)
                                 : QString());
        const QDateTime until = status->Until();
        // An expiry may hold a date, a time or both; a part that is missing leaves its edit empty
        // instead of showing the zero date or midnight.
        ExpiryDateEdit->setText(ExpiryHasDate(until) ? locale.toString(until.date(), QLocale::ShortFormat)
                                                     : QString());
        ExpiryTimeEdit->setText(ExpiryHasTime(until) ? locale.toString(until.time(), QLocale::ShortFormat)
                                                     : QString());
        if (own) AlternateNumberEdit->setText(own->GetAlternateText());
    }
    // Has to come after the visibility changes, because Arrange gives hidden rows no space.
    Arrange();
}

void TPresenceStatusROFrame::UpdateFontSize(int32_t size) {
    if (size <= 0) return;
    // Each child's own font is changed in size alone, so the bold marks stay bold. The rows are
    // placed anew afterwards because label widths and edit heights follow the font.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QFont f = w->font();
        f.setPointSize(size);
        w->setFont(f);
    }
    Arrange();
}

void TPresenceStatusROFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

// Labels on the left at their edit's top; the edits stacked below one another, starting 8 pixels right of
// the widest label and stretching to the frame's width; the notes memo reaches the bottom.
void TPresenceStatusROFrame::Arrange() {
    // All the captions are measured, those of hidden rows too, so the edits keep their left edge
    // when rows come and go.
    int labelWidth = 0;
    for (QLabel* l :
         {StatusLabel, CreatedLabel, ExpiryDateLabel, ExpiryTimeLabel, AlternateNumberLabel, NotesLabel})
        labelWidth = std::max(labelWidth, QFontMetrics(l->font()).horizontalAdvance(l->text()));
    const int left = PresenceImage->width() + 8 + labelWidth + 8;
    // With a widest label of 100 pixels, left is 32 + 8 + 100 + 8 = 148: a frame 400 wide gives
    // edits of 252. One 160 wide would leave 12, so the minimum of 40 applies and the edits run
    // past the frame's edge.
    const int width = std::max(40, this->width() - left);
    int top = 0;
    DoNotDisturbLabel->setGeometry(left, top, width, DoNotDisturbLabel->sizeHint().height());
    PresenceImage->move(0, 0);
    // The height of the do-not-disturb row is reserved even while the mark is hidden, so the
    // status row does not jump when it appears.
    top += DoNotDisturbLabel->sizeHint().height() + 2;
    auto place = [&](QLabel* label, QWidget* edit) {
        // isVisibleTo asks whether the edit would show once the frame does, so the layout is also
        // right before the window opens. The status edit is placed even when hidden, because the
        // "AVAILABLE" mark takes over its geometry.
        if (!edit->isVisibleTo(this) && edit != StatusEdit) return;
        const int h = edit->sizeHint().height();
        edit->setGeometry(left, top, width, h);
        label->move(PresenceImage->width() + 8, top + 2);
        label->adjustSize();
        top += h;
    };
    place(StatusLabel, StatusEdit);
    AvailableLabel->setGeometry(StatusEdit->geometry());
    place(CreatedLabel, CreatedEdit);
    place(ExpiryDateLabel, ExpiryDateEdit);
    place(ExpiryTimeLabel, ExpiryTimeEdit);
    place(AlternateNumberLabel, AlternateNumberEdit);
    // bottom() is the last pixel row inside the edit, so one more gives the first free one.
    if (FNotesBelowStatus) top = StatusEdit->geometry().bottom() + 1;
    top += 11;
    // A frame 200 high with top at 60 leaves 140 for the memo. When fewer than 20 pixels remain
    // the memo keeps 20 and reaches below the frame.
    NotesMemo->setGeometry(left, top, width, std::max(20, height() - top));
    NotesLabel->move(PresenceImage->width() + 8, top + 2);
    NotesLabel->adjustSize();
}

// ---------------------------------------------------------------------------------------------------------
// Amend frame

TPresenceStatusAmendFrame::TPresenceStatusAmendFrame(QWidget* parent) : QWidget(parent) {
    PresenceImage = new QLabel(this);
    PresenceImage->setFixedSize(32, 32);
    DoNotDisturbLabel = PresenceMarkLabel(QStringLiteral("DO NOT DISTURB"), Qt::red, this);
    StatusLabel = new QLabel(QStringLiteral("Status:"), this);
    ExpiryDateLabel = new QLabel(QStringLiteral("Expiry Date:"), this);
    ExpiryTimeLabel = new QLabel(QStringLiteral("Expiry Time:"), this);
    AlternateNumberLabel = new QLabel(QStringLiteral("Alternate Number:"), this);
    NotesLabel = new QLabel(QStringLiteral("Notes:"), this);
    NoteLabel = PresenceMarkLabel(QStringLiteral("NOTE: Items in red are required!"), Qt::red, this);
    PresenceAmendStatusComboBox = new QComboBox(this);
    PresenceAmendExpiryDateDateTimePicker = new QDateEdit(this);
    PresenceAmendExpiryDateDateTimePicker->setCalendarPopup(true);
    PresenceAmendExpiryTimeDateTimePicker = new QTimeEdit(this);
    PresenceAmendExpiryTimeDateTimePicker->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
    PresenceAmendAlternateNumberFilterAlignEdit = new QLineEdit(this);
    PresenceAmendAlternateNumberFilterAlignEdit->setMaxLength(kAlternateNumberLength);
    PresenceAmendNotesMemo = new QPlainTextEdit(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(PresenceImage, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(DoNotDisturbLabel, 0, 2);
    // The five pairs take rows 1 to 5 and leave row at 6 for the note about required items. The
    // stretch set below for row 5 gives spare height to the notes memo; a pair added before it
    // would shift that number.
    int row = 1;
    for (auto [label, control] : {std::pair<QLabel*, QWidget*>{StatusLabel, PresenceAmendStatusComboBox},
                                  {ExpiryDateLabel, PresenceAmendExpiryDateDateTimePicker},
                                  {ExpiryTimeLabel, PresenceAmendExpiryTimeDateTimePicker},
                                  {AlternateNumberLabel, PresenceAmendAlternateNumberFilterAlignEdit},
                                  {NotesLabel, PresenceAmendNotesMemo}}) {
        grid->addWidget(label, row, 1, Qt::AlignTop);
        grid->addWidget(control, row, 2);
        ++row;
    }
    grid->addWidget(NoteLabel, row, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);

    // The three handlers ignore signals raised while FFilling is set. Without that, filling a
    // picker from code would count as an expiry entered by the operator.
    connect(PresenceAmendStatusComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling) StatusChosen();
    });
    connect(PresenceAmendExpiryDateDateTimePicker, &QDateEdit::dateChanged, this, [this] {
        if (!FFilling) FExpiryDateSet = true;
    });
    connect(PresenceAmendExpiryTimeDateTimePicker, &QTimeEdit::timeChanged, this, [this] {
        if (!FFilling) FExpiryTimeSet = true;
    });
    // The server keeps at most 255 characters of notes.
    connect(PresenceAmendNotesMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = PresenceAmendNotesMemo->toPlainText();
        if (text.size() <= kPresenceNotesLength) return;
        // Setting the text raises textChanged again; that nested call finds 255 characters and
        // returns at once. Of 300 pasted characters the first 255 stay, and the cursor, which the
        // new text puts at the start, goes back to the end.
        PresenceAmendNotesMemo->setPlainText(text.left(kPresenceNotesLength));
        PresenceAmendNotesMemo->moveCursor(QTextCursor::End);
    });
    // The list is still empty here, so no definition is selected and the fields start in the state
    // they have for "Available".
    StatusChosen();
}

TPresenceStatus* TPresenceStatusAmendFrame::SelectedDefinition() const {
    // Row 0 gives -1 and an empty list, whose current index is -1, gives -2; both return null. Row
    // 3 is the definition at index 2.
    const int index = PresenceAmendStatusComboBox->currentIndex() - 1; // after "Available"
    return index >= 0 && index < FDefinitions.size() ? FDefinitions[index] : nullptr;
}

void TPresenceStatusAmendFrame::UpdateScreenDetails(int32_t imageIndex, const QString& contactRef,
                                                    TKeldryPresenceStatus* ownStatus,
                                                    const QList<TPresenceStatus*>& definitions) {
    TPresenceRepaintPause pause(this);
    // The frame keeps the pointers, not copies of the status and definitions. They must stay alive
    // until the next call here or until the frame is no longer used.
    FContactRef = contactRef;
    FOwnStatus = ownStatus;
    FDefinitions = definitions;
    // Unlike in the read-only frame, an index of -1 leaves the former picture in place.
    if (imageIndex != -1) ShowPresencePicture(PresenceImage, LargeImages, imageIndex);
    {
        // Clearing and filling the list changes its current index, which would run StatusChosen on
        // a half-filled list.
        const QSignalBlocker block(PresenceAmendStatusComboBox);
        PresenceAmendStatusComboBox->clear();
        PresenceAmendStatusComboBox->addItem(QStringLiteral("Available"));
        for (const TPresenceStatus* definition : FDefinitions)
            PresenceAmendStatusComboBox->addItem(definition->Field5);
    }
    const bool numeric = Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric");
    // A null validator lifts the restriction that an earlier call may have set.
    PresenceAmendAlternateNumberFilterAlignEdit->setValidator(
        numeric ? new QRegularExpressionValidator(QRegularExpression(kPresenceNumericPattern),
                                                  PresenceAmendAlternateNumberFilterAlignEdit)
                : nullptr);

    TPresenceStatus* own = ownStatus ? ownStatus->PresenceStatus() : nullptr;
    // The window lists copies of the definitions: the own status's is found by its reference.
    int ownIndex = -1;
    for (int index = 0; own && ownIndex < 0 && index < FDefinitions.size(); ++index)
        if (FDefinitions[index]->StatusRef == own->StatusRef) ownIndex = index;
    {
        const QSignalBlocker block(PresenceAmendStatusComboBox);
        // Row 0 is "Available", so a definition found at index 2 selects row 3, and none found
        // (-1) selects row 0.
        PresenceAmendStatusComboBox->setCurrentIndex(ownIndex + 1);
    }
    // Called by hand because the signal was blocked. It must run before the stored values are
    // filled in, since it empties the fields and sets which of them may be edited.
    StatusChosen();
    const QDateTime until = ownStatus ? ownStatus->Until() : QDateTime();
    if (own) {
        // StatusChosen left the flag off, so it is set again for this second filling.
        FFilling = true;
        // The mark comes from the status itself here and replaces the one StatusChosen took from
        // the definition.
        DoNotDisturbLabel->setVisible(ownStatus->DoNotDisturb.load());
        const QDateTime now = Now();
        // A picker cannot be empty, so an expiry part that is missing shows the current date or
        // time.
        PresenceAmendExpiryDateDateTimePicker->setDate(ExpiryHasDate(until) ? until.date() : now.date());
        PresenceAmendExpiryTimeDateTimePicker->setTime(ExpiryHasTime(until) ? until.time() : now.time());
        PresenceAmendAlternateNumberFilterAlignEdit->setText(ownStatus->AlternateNumber());
        PresenceAmendNotesMemo->setPlainText(ownStatus->Note());
        FFilling = false;
    }
    // Set last, from the stored expiry: a date or time that merely stands in for a missing one
    // does not count as given.
    FExpiryDateSet = own && ExpiryHasDate(until);
    FExpiryTimeSet = own && ExpiryHasTime(until);
    PresenceAmendStatusComboBox->setFocus();
}

void TPresenceStatusAmendFrame::ApplyFieldState(QLabel* label, QWidget* control, TPresenceFieldState state) {
    control->setEnabled(state != TPresenceFieldState::NotAllowed);
    const bool required = state == TPresenceFieldState::Required;
    // Only ever switches the note on, so that one required field is enough to show it.
    // StatusChosen hides it before going through the fields.
    if (required) NoteLabel->setVisible(true);
    QFont font = label->font();
    font.setBold(required);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     required ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    label->setPalette(palette);
}

// Starts the fields afresh for the selected status: what was typed for the former one is dropped,
// and both expiry flags go back to not given.
void TPresenceStatusAmendFrame::StatusChosen() {
    TPresenceRepaintPause pause(this);
    FFilling = true;
    NoteLabel->setVisible(false);
    const QDateTime now = Now();
    PresenceAmendExpiryDateDateTimePicker->setDate(now.date());
    PresenceAmendExpiryTimeDateTimePicker->setTime(now.time());
    PresenceAmendAlternateNumberFilterAlignEdit->clear();
    PresenceAmendNotesMemo->clear();
    const TPresenceDefinitionRules rules = GP_PresenceDefinitionRules(SelectedDefinition());
    DoNotDisturbLabel->setVisible(rules.DoNotDisturb);
    ApplyFieldState(ExpiryDateLabel, PresenceAmendExpiryDateDateTimePicker, rules.ExpiryDate);
    ApplyFieldState(ExpiryTimeLabel, PresenceAmendExpiryTimeDateTimePicker, rules.ExpiryTime);
    ApplyFieldState(AlternateNumberLabel, PresenceAmendAlternateNumberFilterAlignEdit, rules.AlternateNumber);
    ApplyFieldState(NotesLabel, PresenceAmendNotesMemo, rules.Notes);
    FFilling = false;
    FExpiryDateSet = false;
    FExpiryTimeSet = false;
}

bool TPresenceStatusAmendFrame::Fail(QWidget* control, const QString& message) {
    GP_Service<IFormsUI>().MessageDialog(message, mtInformation, kFrameButtonOK);
    control->setFocus();
    // The constant result lets a check show its message and end the validation in one return
    // statement.
    return false;
}

bool TPresenceStatusAmendFrame::ValidatePresenceStatus(const TPresenceStatus* definition) {
    // "Available" has no rules to meet, so it passes whatever the fields hold.
    if (!definition) return true;
    const TPresenceDefinitionRules rules = GP_PresenceDefinitionRules(definition);
    const QDateTime now = Now();
    // A required date is checked even when untouched; an optional one just when it was given.
    // Today itself is accepted.
    const bool dateCounts = rules.ExpiryDate == TPresenceFieldState::Required || FExpiryDateSet;
    const QDate date = PresenceAmendExpiryDateDateTimePicker->date();
    if (dateCounts && date < now.date())
        return Fail(PresenceAmendExpiryDateDateTimePicker,
                    QStringLiteral("You must enter an expiry date of today or later."));
    if (rules.ExpiryTime == TPresenceFieldState::Required || FExpiryTimeSet) {
        // Without a date the time is taken as today's. At 14:30, a time of 09:00 with tomorrow's
        // date passes, but alone it is refused. A required time left as it was filled in has
        // normally passed by now, so the operator has to pick a later one or a later date.
        const QDateTime expiry(dateCounts ? date : now.date(), PresenceAmendExpiryTimeDateTimePicker->time());
        if (expiry < now)
            return Fail(PresenceAmendExpiryTimeDateTimePicker,
                        QStringLiteral("You must enter an expiry time that is later than the current time."));
    }
    // Blanks alone do not satisfy a required number or note. Trimming serves this test only; the
    // text is sent as typed.
    if (rules.AlternateNumber == TPresenceFieldState::Required &&
        PresenceAmendAlternateNumberFilterAlignEdit->text().trimmed().isEmpty())
        return Fail(PresenceAmendAlternateNumberFilterAlignEdit,
                    QStringLiteral("You must enter an alternate number."));
    if (rules.Notes == TPresenceFieldState::Required &&
        PresenceAmendNotesMemo->toPlainText().trimmed().isEmpty())
        return Fail(PresenceAmendNotesMemo, QStringLiteral("You must enter some presence status notes."));
    return true;
}

bool TPresenceStatusAmendFrame::UpdatePresenceChanges() {
    bool sent = false;
    GP_CatchLogContinue("TPresenceStatusAmendFrame.UpdatePresenceChanges", [&] {
        TPresenceStatus* definition = SelectedDefinition();
        // This return leaves just the lambda, so sent stays false and the caller learns that
        // nothing was sent.
        if (!ValidatePresenceStatus(definition)) return;
        TPresenceAmendment amendment;
        // The key of the status record being amended, empty when the contact has no status of this
        // kind.
        amendment.StatusKey = FOwnStatus ? FOwnStatus->StatusRecordKey : QString();
        amendment.ContactRef = FContactRef;
        // An empty reference stands for the choice of "Available".
        amendment.DefinitionRef = definition ? definition->StatusRef : QString();
        amendment.Notes = PresenceAmendNotesMemo->toPlainText();
        amendment.AlternateNumber = PresenceAmendAlternateNumberFilterAlignEdit->text();
        amendment.ExpiryDate = PresenceAmendExpiryDateDateTimePicker->date();
        // The pickers hold a date and time in any case, so the flags travel with them to tell a
        // given value from a filled-in one.
        amendment.ExpiryDateSet = FExpiryDateSet;
        amendment.ExpiryTime = PresenceAmendExpiryTimeDateTimePicker->time();
        amendment.ExpiryTimeSet = FExpiryTimeSet;
        sent = GP_SendPresenceAmendment(amendment);
    });
    return sent;
}
