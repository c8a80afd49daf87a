// The presence status frames: the own status's entries checked against the chosen definition's rules
// (required and optional fields, expiry not in the past) with the operator told why and the offending
// control focused; choosing a status arms its fields; the read-only frame shows created, expiry and
// alternate number only for the own source.

#include "DialogsTestSupport.h"

#include "ct_client/DirectoryRecords.h"
#include "dialogs/PresenceStatusFrames.h"
#include "presence/PresenceStatus.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

#include <memory>
#include <vector>

namespace {

using dialogstest::DialogTest;

// 15 December 2026, 17:00: the frames' clock.
const QDateTime kFramesNow(QDate(2026, 12, 15), QTime(17, 0));

// A definition with its do-not-disturb mark and the letters of notes, expiry date, expiry time and
// alternate number.
std::unique_ptr<TPresenceStatus> Definition(const char* ref, const char* text, const char* dnd,
                                            const char* notes, const char* date, const char* time,
                                            const char* alternate) {
    // The letters go straight into the record in the order notes, date, time, alternate. The tests
    // below show what they mean: "N" closes a field, "O" opens it as optional and "R" makes it
    // required. For the do-not-disturb mark, "Y" shows the label and "N" hides it.
    auto d = std::make_unique<TPresenceStatus>();
    d->StatusRef = ref;
    d->Field5 = text;
    d->Field6 = dnd;
    d->Field7 = notes;
    d->Field8 = date;
    d->Field9 = time;
    d->Field10 = alternate;
    return d;
}

// Frame is declared after Defs, so it is destroyed first. The list given to it holds plain
// pointers into Defs and must not outlive them.
class PresenceFrames : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        Defs.push_back(Definition("PST1", "Out to lunch", "N", "O", "N", "O", "N"));
        // The richest definition: notes, expiry date and alternate number are required, while
        // expiry time is optional. The other two leave at least one field closed.
        Defs.push_back(Definition("PST2", "On leave", "Y", "R", "R", "O", "R"));
        Defs.push_back(Definition("PST3", "In a meeting", "N", "N", "O", "R", "O"));
        // The clock is replaced before the first UpdateScreenDetails, so that "today" and "later"
        // mean the same on whatever day the tests run.
        Frame.Now = [] { return kFramesNow; };
        Frame.resize(420, 260);
        Frame.UpdateScreenDetails(-1, QStringLiteral("CON00001"), nullptr, List());
    }
    // Ownership stays with Defs. The order matters, because the combo box puts "Available" at
    // index 0 and Defs[i] at index i + 1; PST2 is therefore status 2 throughout the tests.
    QList<TPresenceStatus*> List() const {
        QList<TPresenceStatus*> list;
        for (const auto& d : Defs)
            list << d.get();
        return list;
    }
    // QComboBox reports a change only when the index really differs, so choosing the current
    // status again does not reset the fields.
    void Choose(int index) { Frame.PresenceAmendStatusComboBox->setCurrentIndex(index); }

    dialogstest::RecordingForms Forms;
    std::vector<std::unique_ptr<TPresenceStatus>> Defs;
    TPresenceStatusAmendFrame Frame;
};

TEST_F(PresenceFrames, ValidationOverTheDefinitionsRules) {
    // A default-constructed Time or a null string means that the case leaves that control alone.
    // An empty Message is not the same as nullptr: it expects a failure with the longer text held
    // in "late".
    struct Case {
        const char* Name;
        int Status; // 0 "Available", then the definitions in order
        int DateDays = 0;
        bool SetDate = false;
        QTime Time;
        QString Alternate;
        QString Notes;
        const char* Message; // nullptr: passes
        int FocusField = -1; // 0 date, 1 time, 2 alternate, 3 notes
    };
    const QString late = QStringLiteral("You must enter an expiry time that is later than the current time.");
    // Date and time are judged together against 15 December, 17:00. Tomorrow at 09:00 passes
    // because it falls on the 16th, while 09:00 with no date chosen counts as today and is eight
    // hours past. A required date left untouched passes, as the picker already stands on today.
    // Blanks and line breaks do not count as a number or as notes.
    const Case cases[] = {
        {"AvailableAlwaysPasses", 0, -3, true, QTime(8, 0), {}, {}, nullptr},
        {"OptionalFieldsUntouched", 1, 0, false, {}, {}, {}, nullptr},
        {"RequiredDateYesterday",
         2,
         -1,
         true,
         {},
         "2102",
         "Away",
         "You must enter an expiry date of today or later.",
         0},
        {"RequiredDateTodayCounts", 2, 0, false, {}, "2102", "Away", nullptr},
        {"TomorrowAtNinePasses", 3, 1, true, QTime(9, 0), {}, {}, nullptr},
        {"NineWithoutADateIsPast", 1, 0, false, QTime(9, 0), {}, {}, "", 1},
        {"RequiredTimeLaterToday", 3, 0, false, QTime(17, 30), {}, {}, nullptr},
        {"RequiredAlternateBlank", 2, 0, false, {}, "   ", "Away", "You must enter an alternate number.", 2},
        {"RequiredNotesBlank",
         2,
         0,
         false,
         {},
         "2102",
         " \n ",
         "You must enter some presence status notes.",
         3},
        {"AllRequiredGiven", 2, 2, true, {}, "2102", "Back Monday", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Forms.Dialogs.clear();
        // All the cases share one frame, and several neighbours use the same status. Going through
        // "Available" first makes the second choice a real change, which clears what the previous
        // case entered.
        Choose(0);
        Choose(c.Status);
        if (c.SetDate)
            Frame.PresenceAmendExpiryDateDateTimePicker->setDate(kFramesNow.date().addDays(c.DateDays));
        // QTime() is invalid, unlike midnight, so it can serve as "not given".
        if (c.Time.isValid()) Frame.PresenceAmendExpiryTimeDateTimePicker->setTime(c.Time);
        if (!c.Alternate.isNull()) Frame.PresenceAmendAlternateNumberFilterAlignEdit->setText(c.Alternate);
        if (!c.Notes.isNull()) Frame.PresenceAmendNotesMemo->setPlainText(c.Notes);
        const bool ok = Frame.ValidatePresenceStatus(Frame.SelectedDefinition());
        // The answer must be false exactly when the case expects a message.
        EXPECT_EQ(ok, c.Message == nullptr);
        if (!c.Message) {
            // A passing status must also be silent. Dialogs was emptied at the top of the loop, so
            // anything in it comes from this case.
            EXPECT_TRUE(Forms.Dialogs.isEmpty()) << Forms.Dialogs.join('|').toStdString();
            continue;
        }
        // This has to be fatal, because the next check reads the first dialog. It also pins that
        // one failure brings up a single message.
        ASSERT_EQ(Forms.Dialogs.size(), 1);
        EXPECT_EQ(Forms.Dialogs[0], *c.Message ? QString::fromUtf8(c.Message) : late);
        // The order must match the numbering of FocusField. Passing cases keep -1 there, but they
        // have left through the continue above and never use it as an index.
        QWidget* fields[] = {Frame.PresenceAmendExpiryDateDateTimePicker,
                             Frame.PresenceAmendExpiryTimeDateTimePicker,
                             Frame.PresenceAmendAlternateNumberFilterAlignEdit, Frame.PresenceAmendNotesMemo};
        // QWidget::focusWidget gives the child that last asked for focus, even in a window that is
        // not shown or active, so this test needs no show().
        EXPECT_EQ(Frame.focusWidget(), fields[c.FocusField]);
    }
}

TEST_F(PresenceFrames, ChoosingAStatusArmsItsFieldsAndClearsTheEntries) {
    struct Case {
        int Status;
        bool Dnd, Note;
        bool Date, Time, Alternate, Notes;       // enabled
        bool DateRed, TimeRed, AltRed, NotesRed; // required
    };
    // The rows follow from the letters in SetUp. PST1 has notes "O", date "N", time "O" and
    // alternate "N", so only time and notes open and no label is marked. PST3 has time "R", which
    // opens the time and marks its label. The note label is expected just where at least one field
    // is required.
    const Case cases[] = {
        {1, false, false, false, true, false, true, false, false, false, false},
        {2, true, true, true, true, true, true, true, false, true, true},
        {3, false, true, true, true, true, false, false, true, false, false},
        {0, false, false, false, false, false, false, false, false, false, false},
    };
    // isVisible is false for a child whose window is hidden, so without this the label checks for
    // status 2 would fail.
    Frame.show();
    // Each case is a change of status: "Available" comes last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        // Entries of the previous status go, and so does the operator's choice of expiry.
        Frame.PresenceAmendAlternateNumberFilterAlignEdit->setText(QStringLiteral("2102"));
        // Setting a value from code works on a disabled field too, so leftovers exist even where
        // the previous status had closed the field.
        Frame.PresenceAmendNotesMemo->setPlainText(QStringLiteral("note"));
        Frame.PresenceAmendExpiryDateDateTimePicker->setDate(kFramesNow.date().addDays(4));
        // Moving the picker to 19 December has to count as the operator's choice first; otherwise
        // the EXPECT_FALSE after the change of status would prove nothing.
        ASSERT_TRUE(Frame.ExpiryDateSet());
        Choose(c.Status);
        EXPECT_FALSE(Frame.ExpiryDateSet());
        EXPECT_FALSE(Frame.ExpiryTimeSet());
        // The picker holds some date at all times, so its value alone cannot say whether an expiry
        // was chosen. After the reset it shows today while ExpiryDateSet is false.
        EXPECT_EQ(Frame.PresenceAmendExpiryDateDateTimePicker->date(), kFramesNow.date());
        EXPECT_TRUE(Frame.PresenceAmendAlternateNumberFilterAlignEdit->text().isEmpty());
        EXPECT_TRUE(Frame.PresenceAmendNotesMemo->toPlainText().isEmpty());
        EXPECT_EQ(Frame.DoNotDisturbLabel->isVisible(), c.Dnd);
        EXPECT_EQ(Frame.NoteLabel->isVisible(), c.Note);
        EXPECT_EQ(Frame.PresenceAmendExpiryDateDateTimePicker->isEnabled(), c.Date);
        EXPECT_EQ(Frame.PresenceAmendExpiryTimeDateTimePicker->isEnabled(), c.Time);
        EXPECT_EQ(Frame.PresenceAmendAlternateNumberFilterAlignEdit->isEnabled(), c.Alternate);
        EXPECT_EQ(Frame.PresenceAmendNotesMemo->isEnabled(), c.Notes);
        // The "Red" columns are checked through the bold font of the label, not through its
        // colour.
        EXPECT_EQ(Frame.ExpiryDateLabel->font().bold(), c.DateRed);
        EXPECT_EQ(Frame.ExpiryTimeLabel->font().bold(), c.TimeRed);
        EXPECT_EQ(Frame.AlternateNumberLabel->font().bold(), c.AltRed);
        EXPECT_EQ(Frame.NotesLabel->font().bold(), c.NotesRed);
        if (c.Status == 2) SaveScreen(Frame, QStringLiteral("PresenceStatusAmendFrame-Required"));
    }
    EXPECT_EQ(Frame.PresenceAmendStatusComboBox->itemText(0), QStringLiteral("Available"));
    EXPECT_EQ(Frame.PresenceAmendStatusComboBox->itemText(2), QStringLiteral("On leave"));
}

TEST_F(PresenceFrames, EntryLimits) {
    // "On leave" opens both the notes and the alternate number, the two fields limited here.
    Choose(2);
    Frame.PresenceAmendNotesMemo->setPlainText(QString(300, QLatin1Char('n')));
    // QPlainTextEdit has no length limit of its own, so the frame does the cutting: of 300
    // characters 255 remain, even when the text is set from code.
    EXPECT_EQ(Frame.PresenceAmendNotesMemo->toPlainText().size(), 255);
    EXPECT_EQ(Frame.PresenceAmendAlternateNumberFilterAlignEdit->maxLength(), 40);
    // The all-users number-entry mode decides which characters an alternate number takes.
    Qelcfg->ContactNumberType = QStringLiteral("Numeric");
    // The frame is filled again after each change of the setting, so that the validator follows
    // the new mode.
    Frame.UpdateScreenDetails(-1, QStringLiteral("CON00001"), nullptr, List());
    QString text = QStringLiteral("+44 (20) 7946-0958#");
    int pos = 0;
    ASSERT_NE(Frame.PresenceAmendAlternateNumberFilterAlignEdit->validator(), nullptr);
    // validate takes the text and the position by non-const reference, which is why both are
    // variables and not literals.
    EXPECT_EQ(Frame.PresenceAmendAlternateNumberFilterAlignEdit->validator()->validate(text, pos),
              QValidator::Acceptable);
    text = QStringLiteral("ext 12");
    // Invalid, and not Intermediate, is what makes a QLineEdit refuse the keystroke, so letters
    // cannot be typed even for a moment.
    EXPECT_EQ(Frame.PresenceAmendAlternateNumberFilterAlignEdit->validator()->validate(text, pos),
              QValidator::Invalid);
    Qelcfg->ContactNumberType = QStringLiteral("Alphanumeric");
    Frame.UpdateScreenDetails(-1, QStringLiteral("CON00001"), nullptr, List());
    // No validator at all means that any character is taken, up to the length limit. It also shows
    // that the one from the numeric mode is removed.
    EXPECT_EQ(Frame.PresenceAmendAlternateNumberFilterAlignEdit->validator(), nullptr);
}

// A source other than the own one, with a fixed answer.
class FixedPresenceStatus final : public TCustomPresenceStatus {
public:
    explicit FixedPresenceStatus(TDriverType type)
        : TCustomPresenceStatus(type, TPresenceImageSet{}, nullptr) {}
    int32_t GetImageIndex() const override { return -1; }
    // Both availability answers come from the same flag, so they cannot contradict each other; the
    // code passed to IsUnavailableCode plays no part.
    bool IsAvailable() const override { return Available; }
    bool IsUnavailableCode(int32_t) const override { return !Available; }
    bool CanSubscribe() const override { return true; }
    bool Available = false;
};

TEST_F(PresenceFrames, ReadOnlyFrameOfARemoteSourceShowsStatusAndNotesOnly) {
    FixedPresenceStatus status(dtXMPPonSite);
    status.SetStatusText(QStringLiteral("Busy"));
    status.SetNote(QStringLiteral("In the lab all day"));
    // The record time and the expiry are filled in on purpose: the hidden fields below then follow
    // from the kind of source and not from missing data.
    status.SetStatusRecordTime(kFramesNow.addDays(-1));
    status.SetUntil(kFramesNow.addDays(1));
    TPresenceStatusROFrame frame;
    frame.resize(360, 200);
    frame.show();
    // The same frame is filled twice, so the second pass also proves that the status box of the
    // first one is hidden again.
    for (bool available : {false, true}) {
        SCOPED_TRACE(available);
        status.Available = available;
        frame.UpdateScreenDetails(&status);
        EXPECT_EQ(frame.AvailableLabel->isVisible(), available);
        EXPECT_EQ(frame.StatusEdit->isVisible(), !available);
        EXPECT_EQ(frame.StatusEdit->text(), QStringLiteral("Busy"));
        // The casts give the list one element type, which the loop needs because the controls may
        // be of different classes.
        for (QWidget* w :
             {static_cast<QWidget*>(frame.CreatedEdit), static_cast<QWidget*>(frame.ExpiryDateEdit),
              static_cast<QWidget*>(frame.ExpiryTimeEdit), static_cast<QWidget*>(frame.AlternateNumberEdit)})
            EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(frame.NotesMemo->isVisible());
        // A remote source keeps its note even when available.
        EXPECT_EQ(frame.NotesMemo->toPlainText(), QStringLiteral("In the lab all day"));
        EXPECT_FALSE(frame.DoNotDisturbLabel->isVisible());
        // The notes sit just below the status.
        EXPECT_EQ(frame.NotesMemo->y(), frame.StatusEdit->geometry().bottom() + 1 + 11);
        SaveScreen(frame, available ? QStringLiteral("PresenceStatusROFrame-Available")
                                    : QStringLiteral("PresenceStatusROFrame-Busy"));
    }
}

} // namespace
