// The dialogs around a call as tables of fields, enablement and results: the paging window and its group
// picker, the hold notes, the code, the page response, the salutation and the e-mail choice.

#include "DialogsTestSupport.h"

#include "ct_client/codes/ICDCodes.h"
#include "dialogs/CallReplyForms.h"
#include "dialogs/CodeEntryForm.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PagingForms.h"
#include "session/calls/LocalCall.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using CallForms = dialogstest::DialogTest;

// One group with a timeout of 30, closed at first. Its messages cover the four mixes of fixed text
// and free text: MI1 has only fixed text, MI2 only free text, MI3 neither and MI4 both. The flag
// after the reference is what lets the memo be filled in.
std::vector<TPagingMessageGroup> PagingMessages() {
    return {{"Visitors",
             30,
             false,
             {{"Visitor waiting", "A visitor is waiting", "MI1", false, 1},
              {"Free text", "", "MI2", true, 2},
              {"Nothing to say", "", "MI3", false, 3},
              {"Delivery", "Parcel at reception", "MI4", true, 4}}}};
}

// Selects the message with that reference in the paging window's tree.
void SelectMessage(TPagingForm& form, const QString& reference) {
    auto* tree = form.findChild<QTreeWidget*>("MessagesTreeView");
    // The position in this list is used as the row in the tree, so the helper works only for forms
    // built from PagingMessages() whose first group shows its messages in the same order. An
    // unknown reference leaves the current choice alone.
    const std::vector<TPagingMessageGroup> messages = PagingMessages();
    for (size_t i = 0; i < messages[0].Messages.size(); ++i)
        if (messages[0].Messages[i].Reference == reference)
            tree->setCurrentItem(tree->topLevelItem(0)->child(int(i)));
}

TEST_F(CallForms, PagingMessageAndButtonsFollowTheChoices) {
    struct Case {
        const char* Message;
        const char* Memo;
        bool Urgent;
        bool MemoEnabled, PageEnabled;
        const char* Line1;
        const char* Line4;
        const char* ClientData;
    };
    // Page needs something to say: MI2 with an empty memo and MI3 have it off, while MI4 can go on
    // its fixed text alone. A memo is added after " - ", as in "Parcel at reception - Sign
    // needed", but one of blanks adds nothing and leaves ClientData empty.
    const Case cases[] = {
        {"MI1", "", false, false, true, "", "A visitor is waiting", ""},
        {"MI1", "", true, false, true, "URGENT", "A visitor is waiting", ""},
        {"MI2", "", false, true, false, "", "", ""},
        {"MI2", "  Room 4 ", false, true, true, "", "  Room 4 ", "  Room 4 "},
        {"MI3", "", false, false, false, "", "", ""},
        {"MI4", "Sign needed", false, true, true, "", "Parcel at reception - Sign needed", "Sign needed"},
        {"MI4", "   ", false, true, true, "", "Parcel at reception", ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own form, so a memo or an urgent mark from the case before cannot
        // leak into it.
        TPagingForm form(PagingMessages());
        TPagingTarget to;
        to.Number = "2005";
        to.ContactName = "Ann Smith";
        // No call, one person to page, and false for a single recipient as opposed to a group; the
        // window title below depends on that last value.
        form.SetEnvironment(nullptr, to, false);
        SelectMessage(form, c.Message);
        form.findChild<QLineEdit*>("FreeFormatMsgMemo")->setText(c.Memo);
        form.findChild<QCheckBox*>("UrgentCheckBox")->setChecked(c.Urgent);
        form.findChild<QLineEdit*>("NameEdit")->setText(" Jo Bloggs ");
        form.findChild<QLineEdit*>("CompanyEdit")->setText("Acme ");
        const std::string what = std::string(c.Message) + " memo '" + c.Memo + "'";
        EXPECT_EQ(form.findChild<QLineEdit*>("FreeFormatMsgMemo")->isEnabled(), c.MemoEnabled) << what;
        EXPECT_EQ(form.findChild<QPushButton*>("PageButton")->isEnabled(), c.PageEnabled) << what;
        // The form has not been shown, so isVisible() would be false for every button.
        // isVisibleTo() tells whether the button would appear once the form does.
        EXPECT_FALSE(form.findChild<QPushButton*>("ParkButton")->isVisibleTo(&form)) << "no call: " << what;
        const TXMLMsgPage page = form.GetPageMessage();
        EXPECT_EQ(page.MessageRef, c.Message) << what;
        EXPECT_EQ(page.Timeout, 30) << what;
        EXPECT_EQ(page.Line1(), c.Line1) << what;
        // Name and company lose their surrounding blanks, whereas a free text keeps them, as the "
        // Room 4 " case shows in Line4 and ClientData.
        EXPECT_EQ(page.Line2, "Jo Bloggs") << what;
        EXPECT_EQ(page.Line3, "Acme") << what;
        EXPECT_EQ(page.Line4, c.Line4) << what;
        EXPECT_EQ(page.ClientData, c.ClientData) << what;
        EXPECT_EQ(form.windowTitle(), "Paging Individual");
        EXPECT_EQ(form.findChild<QLineEdit*>("ToEdit")->text(), "Ann Smith (2005)");
        // The loop variable is a reference into the array, so comparing addresses picks out one
        // case, here MI4 with "Sign needed".
        if (&c == &cases[5]) SaveScreen(form, "callforms-paging-free-text");
    }
}

// With a call and a service queue the park and page is offered and is the default, before the window is
// first shown too; a data item is paged about without its call; Page sends with the call's id or 0.
TEST_F(CallForms, ParkAndPageIsOfferedForAVoiceCallOnly) {
    struct Case {
        int32_t Instance;
        bool ServiceQueue;
        bool ParkShown;
        int32_t PagedCallID;
    };
    // The last case has a service queue but a data item, so the kind of item alone is enough to
    // hide Park. Its expected id of 0 stands for a page that belongs to no call.
    const Case cases[] = {{ICDAC_INSTANCE_NEW, true, true, 61},
                          {ICDAC_INSTANCE_NEW, false, false, 61},
                          {ICDAC_INSTANCE_DATA, true, false, 0}};
    for (const Case& c : cases) {
        TLocalCall call;
        call.CallID = 61;
        call.Instance = c.Instance;
        TPagingForm form(PagingMessages());
        form.SetServiceQueueAvailable(c.ServiceQueue);
        // Starts at -1 because 0 is a real expected value; a page that was never sent would
        // otherwise pass as one sent without a call.
        int32_t sentFor = -1;
        int parked = 0;
        form.SendPage = [&](const TXMLMsgPage&, const TPagingTarget& target, int32_t callID) {
            EXPECT_EQ(target.GroupRef, "PG1");
            sentFor = callID;
            return true;
        };
        form.ParkAndPage = [&](const TXMLMsgPage&, const TPagingTarget&, TLocalCall* paged) {
            // Compares addresses: the handler must be given the very call the window was opened
            // for, since parking acts on it.
            EXPECT_EQ(paged, &call);
            ++parked;
            return true;
        };
        TPagingTarget group;
        group.GroupRef = "PG1";
        group.GroupName = "Reception";
        // The service queue and both handlers are set before the environment. The last argument
        // says that the target is a group, which gives the title "Paging Group" and the group's
        // name in the To field.
        form.SetEnvironment(&call, group, true);
        auto* park = form.findChild<QPushButton*>("ParkButton");
        auto* pageButton = form.findChild<QPushButton*>("PageButton");
        const std::string what =
            "instance " + std::to_string(c.Instance) + " queue " + std::to_string(c.ServiceQueue);
        EXPECT_EQ(park->isVisibleTo(&form), c.ParkShown) << what;
        EXPECT_EQ(park->isEnabled(), c.ParkShown) << what;
        EXPECT_EQ(park->isDefault(), c.ParkShown) << what;
        // The two buttons swap the default between them, so Enter parks and pages where that is
        // offered and merely pages where it is not.
        EXPECT_EQ(pageButton->isDefault(), !c.ParkShown) << what;
        EXPECT_EQ(form.windowTitle(), "Paging Group");
        EXPECT_EQ(form.findChild<QLineEdit*>("ToEdit")->text(), "Reception");
        if (c.ParkShown) {
            SaveScreen(form, "callforms-paging-park-and-page");
            form.ParkButtonClick();
            EXPECT_EQ(parked, 1) << what;
            EXPECT_EQ(form.result(), QDialog::Accepted) << what;
        }
        // Called directly, so it works even after Park has already accepted the window. One form
        // can therefore check both buttons.
        form.PageButtonClick();
        EXPECT_EQ(sentFor, c.PagedCallID) << what;
    }
}

// A page with no one to page or nothing to say stays in the window.
TEST_F(CallForms, APageWithoutRecipientOrMessageStaysOpen) {
    TPagingForm form(PagingMessages());
    int sent = 0;
    // Counts the page and reports success, as the count is above 0 once it has been raised.
    form.SendPage = [&](const TXMLMsgPage&, const TPagingTarget&, int32_t) { return ++sent > 0; };
    // An empty target has neither a number nor a group, so there is no one to send the page to.
    form.SetEnvironment(nullptr, TPagingTarget{}, false);
    form.PageButtonClick();
    EXPECT_EQ(sent, 0) << "no recipient";
    TPagingTarget to;
    to.Number = "2005";
    // The same window is set up again with a recipient, which leaves the missing message as the
    // one reason to refuse. A number without a contact name is enough.
    form.SetEnvironment(nullptr, to, false);
    SelectMessage(form, "MI3");
    form.PageButtonClick();
    EXPECT_EQ(sent, 0) << "no message";
    SelectMessage(form, "MI1");
    form.PageButtonClick();
    EXPECT_EQ(sent, 1);
    // The window is accepted once SendPage has returned true.
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(CallForms, ThePageGroupPickerNeedsAChoice) {
    TSelectPageGroupForm empty;
    // With no groups there is no row to choose, so the button starts disabled.
    empty.SetEnvironment({});
    EXPECT_FALSE(empty.findChild<QPushButton*>("PageButton")->isEnabled());
    EXPECT_EQ(empty.windowTitle(), "Internal Page");

    TSelectPageGroupForm picker;
    QStringList warned;
    picker.Warn = [&](const QString& text) { warned << text; };
    // Wards is given first but Reception sorts before it, so the row chosen at the start shows
    // that sorting comes before choosing.
    picker.SetEnvironment({{"PG2", "Wards"}, {"PG1", "Reception"}});
    auto* ok = picker.findChild<QPushButton*>("PageButton");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(picker.Selected().Reference, "PG1") << "sorted by name, the first chosen";
    SaveScreen(picker, "callforms-page-group");
    // Without a row chosen OK is off; choosing one turns it on and OK takes that group.
    auto* list = picker.findChild<QListWidget*>("PageListView");
    // Only the selection is cleared, not the list's current row. Selected() must follow the
    // selection, or it would still name a group here.
    list->clearSelection();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(picker.Selected().Reference, "");
    // Row 1 is Wards after sorting, hence PG2 at the end.
    list->item(1)->setSelected(true);
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    // Warn catches any complaint of the picker. A valid choice must close it without one.
    EXPECT_TRUE(warned.isEmpty());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Selected().Reference, "PG2");
}

TEST_F(CallForms, HoldNotesCaptionNamesTheActionAndTheParty) {
    struct Case {
        THoldNotesAction Action;
        const char* Number;
        const char* Name;
        const char* Caption;
        int32_t Help;
    };
    // Number and name are trimmed before the caption is built, so a name of blanks counts as none:
    // " 201 " with "  " gives "[201]". With neither, the bracket part goes too. Both kinds of park
    // share help topic 85.
    const Case cases[] = {
        {hnaHold, "201", "Anna", "Hold Call - [Anna (201)]", 75},
        {hnaHold, " 201 ", "  ", "Hold Call - [201]", 75},
        {hnaHold, "", "Anna ", "Hold Call - [Anna]", 75},
        {hnaHold, "", "", "Hold Call", 75},
        {hnaPark, "201", "Anna", "Park Call - [Anna (201)]", 85},
        {hnaPersonalPark, "", "", "Personal Call Park", 85},
    };
    // One form serves all the cases, so SetEnvironment has to replace the whole caption and help
    // topic and leave nothing of the previous party behind.
    THoldForm form;
    for (const Case& c : cases) {
        form.SetEnvironment(c.Number, c.Name, c.Action, "old notes");
        EXPECT_EQ(form.windowTitle(), c.Caption);
        EXPECT_EQ(form.HelpContext(), c.Help) << c.Caption;
        EXPECT_EQ(form.Notes(), "old notes");
    }
    SaveScreen(form, "callforms-hold-notes");
}

// Enter finishes, Ctrl+Enter breaks the line; the hold key's first press finishes, its repeat does not.
TEST_F(CallForms, HoldNotesKeys) {
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool AutoRepeat;
        bool Closes;
        const char* Notes;
    };
    // The Enter key of the number pad carries its own modifier, so it must not be mistaken for a
    // key combination. Page Up and Page Down act here as the hold key.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, false, true, "Ring back"},
        {Qt::Key_Enter, Qt::KeypadModifier, false, true, "Ring back"},
        {Qt::Key_Return, Qt::ControlModifier, false, false, "Ring back\n"},
        {Qt::Key_PageDown, Qt::NoModifier, false, true, "Ring back"},
        {Qt::Key_PageUp, Qt::NoModifier, false, true, "Ring back"},
        {Qt::Key_PageDown, Qt::NoModifier, true, false, "Ring back"},
    };
    for (const Case& c : cases) {
        THoldForm form;
        form.SetEnvironment("201", "Anna", hnaHold, "Ring back");
        form.show();
        auto* notes = form.findChild<QPlainTextEdit*>("HeldNotes");
        // The event is built by hand because the key helpers of QTest cannot mark a press as a
        // repeat.
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers, QString(), c.AutoRepeat);
        // Sent to the notes field, where the operator's typing goes, so the form has to catch
        // these keys before the field uses them. sendEvent returns after the handling and does not
        // take over the event, which can thus live on the stack.
        QCoreApplication::sendEvent(notes, &press);
        const std::string what = std::to_string(int(c.Key)) + (c.AutoRepeat ? " repeated" : "");
        EXPECT_EQ(form.isVisible(), !c.Closes) << what;
        // A dialog that was never finished has the result 0, the same as Rejected, so the
        // visibility is checked as well to tell the two apart.
        EXPECT_EQ(form.result(), c.Closes ? QDialog::Accepted : 0) << what;
        // The line break lands behind "Ring back", which also shows that the cursor starts at the
        // end of existing notes.
        EXPECT_EQ(form.Notes(), c.Notes) << what;
    }
}

TEST_F(CallForms, TheCodeTakesDialDigitsAndEndsInHash) {
    // The limit is 17 characters: the text of 17 digits passes and the one of 18 does not. Star
    // and hash count as dial digits; letters, blanks and plus do not. An empty text is acceptable.
    const std::pair<const char*, bool> texts[] = {{"", true},
                                                  {"123", true},
                                                  {"*12#", true},
                                                  {"12345678901234567", true},
                                                  {"123456789012345678", false},
                                                  {"12a", false},
                                                  {"1 2", false},
                                                  {"+44", false}};
    for (const auto& [text, acceptable] : texts)
        EXPECT_EQ(GP_CodeTextAcceptable(text), acceptable) << text;

    TCodeForm form;
    form.SetEnvironment("Forced Authorisation Code", nullptr);
    EXPECT_EQ(form.windowTitle(), "Code Required");
    EXPECT_EQ(form.findChild<QLabel*>("CodeTypeLabel")->text(),
              "Please enter your Forced Authorisation Code.");
    auto* edit = form.findChild<QLineEdit*>("CodeFilterAlignEdit");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << "the code is not shown to onlookers";
    // The x is dropped as it is typed and the digits around it stay, so the field holds 123.
    // GetCode then adds the closing hash.
    QTest::keyClicks(edit, "12x3");
    EXPECT_EQ(form.GetCode(), "123#");
    SaveScreen(form, "callforms-code");
}

// Closing other than with OK, Abort or Ignore asks first: No keeps the window, Yes lets it go.
TEST_F(CallForms, GivingUpTheCodeIsAskedFirst) {
    struct Case {
        int Result;
        bool Asked;
        bool Answer;
        bool Closes;
    };
    // Results 3 and 5 are Abort and Ignore. They close the window as OK does, with no question;
    // Rejected is the one that asks.
    const Case cases[] = {{QDialog::Accepted, false, false, true},
                          {3, false, false, true},
                          {5, false, false, true},
                          {QDialog::Rejected, true, false, false},
                          {QDialog::Rejected, true, true, true}};
    for (const Case& c : cases) {
        TCodeForm form;
        form.SetEnvironment("Client Matter Code", nullptr);
        QStringList asked;
        // Replaces the message box with a recorded answer, so no modal box holds up the test.
        form.SetCancelQuestion([&](const QString& caption, const QString& text) {
            asked << caption + ": " + text;
            return c.Answer;
        });
        form.show();
        // Goes through done() itself and not a button, as that is where the question has to be
        // asked for a result to be held back.
        form.done(c.Result);
        const std::string what = "result " + std::to_string(c.Result) + " answer " + std::to_string(c.Answer);
        EXPECT_EQ(!asked.isEmpty(), c.Asked) << what;
        EXPECT_EQ(form.isVisible(), !c.Closes) << what;
        if (c.Asked) {
            EXPECT_EQ(asked.value(0),
                      "Confirm: If you continue you will not be able to enter your code and the "
                      "call will be cleared.\n\nAre you sure you want to continue?");
        }
    }
}

// The console closes the window while the operator is being asked whether to give the call up (the call
// moved on, the session ended): the question goes with the window, the console's result stands, and a Yes
// that still comes changes nothing.
TEST_F(CallForms, TheConsolesCloseTakesAnOpenQuestionWithIt) {
    struct Case {
        const char* Name;
        int Result;
        bool OwnQuestion; // the window's own question box; otherwise a question that answers Yes late
    };
    const Case cases[] = {{"own question, abort", 3, true}, {"late yes, ignore", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCodeForm form;
        form.SetEnvironment("Forced Authorisation Code", nullptr);
        // Closes the window from inside the question and then answers Yes. That Yes arrives after
        // the console's result has been set and must not turn it into Rejected.
        if (!c.OwnQuestion)
            form.SetCancelQuestion([&](const QString&, const QString&) {
                form.CloseUnasked(c.Result);
                return true;
            });
        // A guarded pointer: it becomes null if the box is destroyed, so it can be tested after
        // exec() whether the form deleted the box or just hid it.
        QPointer<QMessageBox> question;
        bool boxShown = false;
        bool cancelled = false;
        // A timer of interval 0 fires on each pass of whichever event loop is running, also the
        // nested loops of the dialog and its question. The modal widget on top tells it which step
        // comes next.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == &form && !cancelled) {
                // Set before the click is queued, because the timer may fire again first and would
                // press Cancel twice.
                cancelled = true;
                // Clicked outside the driver's own step, which the question's loop would otherwise hold up.
                QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton*>("CancelButton")->click(); });
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && !boxShown) {
                boxShown = true;
                question = box;
                // Runs inside the question's own event loop, with the form's loop still waiting
                // below it. Both have to end for exec() to return.
                form.CloseUnasked(c.Result);
            } else if (box) {
                // A question left behind: the operator answers it.
                box->button(QMessageBox::Yes)->click();
            }
        });
        // Started before exec(), which does not return until the window has closed.
        driver.start(0);
        EXPECT_EQ(form.exec(), c.Result);
        driver.stop();
        EXPECT_TRUE(cancelled);
        // With the substituted question no message box may appear at all, so boxShown must match
        // OwnQuestion.
        EXPECT_EQ(boxShown, c.OwnQuestion);
        EXPECT_TRUE(question.isNull() || !question->isVisible()) << "the question went with the window";
        EXPECT_FALSE(form.isVisible());
        // The window closed by the console stays closed whatever comes later.
        form.done(QDialog::Rejected);
        EXPECT_EQ(form.result(), c.Result);
    }
}

TEST_F(CallForms, ThePageResponseOffersWhatTheResponderChose) {
    struct Case {
        const char* Reply;
        int32_t Instance;
        const char* SendCaption; // empty: hidden
        bool ClearShown;
        const char* Default;
    };
    // An unknown reply is treated like DISMISS: there is nothing to send and Close is the default.
    // A data item adds Clear Call whatever the reply, but that becomes the default only when Send
    // is hidden.
    const Case cases[] = {
        {"NOW", ICDAC_INSTANCE_NEW, "&Take Call", false, "SendCallButton"},
        {"CAMPON", ICDAC_INSTANCE_NEW, "&Queue Call", false, "SendCallButton"},
        {"VMAIL", ICDAC_INSTANCE_NEW, "&Voice Mail", false, "SendCallButton"},
        {"DISMISS", ICDAC_INSTANCE_NEW, "", false, "CloseButton"},
        {"SOMETHING", ICDAC_INSTANCE_NEW, "", false, "CloseButton"},
        {"NOW", ICDAC_INSTANCE_DATA, "&Take Call", true, "SendCallButton"},
        {"TIMEOUT", ICDAC_INSTANCE_DATA, "", true, "ClearCallButton"},
    };
    for (const Case& c : cases) {
        TLocalCall call;
        call.CallID = 71;
        call.Instance = c.Instance;
        call.PageResponse->ReplyType = c.Reply;
        // The lookup finds no names, as this test looks at the buttons and not at who replied.
        TXMLMsgReplyForm form([](const QString&) { return QString(); });
        form.SetEnvironment(&call);
        const std::string what = std::string(c.Reply) + " instance " + std::to_string(c.Instance);
        EXPECT_EQ(form.windowTitle(), "Message Response");
        // An empty caption in the table means that the button is hidden, so its text is compared
        // only when there is one.
        EXPECT_EQ(form.SendCallButton()->isVisibleTo(&form), *c.SendCaption != '\0') << what;
        if (*c.SendCaption) {
            EXPECT_EQ(form.SendCallButton()->text(), c.SendCaption) << what;
        }
        EXPECT_EQ(form.ClearCallButton()->isVisibleTo(&form), c.ClearShown) << what;
        // Goes through all three buttons, so a second default left over beside the expected one
        // would fail too.
        for (QPushButton* button : {form.SendCallButton(), form.ClearCallButton(), form.CloseButton()})
            EXPECT_EQ(button->isDefault(), button->objectName() == c.Default)
                << what << " " << button->objectName().toStdString();
    }
}

// Who responded: the call's call-for name, else the directory's name for the number, else the number.
TEST_F(CallForms, ThePageResponseNamesWhoResponded) {
    struct Case {
        const char* CallFor;
        const char* Number;
        const char* Found;
        const char* Line;
    };
    // The number is put in brackets after a name, and dropped when it is empty, as in "Ann
    // responds:". When no name is found, the number stands alone without brackets.
    const Case cases[] = {{"Ann", "2005", "", "Ann (2005) responds:"},
                          {"Ann", "", "", "Ann responds:"},
                          {"", "2005", "Bob Jones", "Bob Jones (2005) responds:"},
                          {"", "2005", "", "2005 responds:"}};
    for (const Case& c : cases) {
        TLocalCall call;
        call.CallID = 72;
        call.CallForName = c.CallFor;
        call.PageResponse->ReplyType = "NOW";
        call.PageResponse->ReplyExtn = c.Number;
        call.PageResponse->OriginalSender = "Operator 1";
        call.PageResponse->Line4 = "Visitor waiting";
        const QString found = c.Found;
        // Answers for 2005 and nothing else, so a form that looked up some other number would fall
        // back to the bare number and fail the Bob Jones case.
        TXMLMsgReplyForm form([&](const QString& number) { return number == "2005" ? found : QString(); });
        form.SetEnvironment(&call);
        const QStringList lines = form.MemoText().split('\n');
        // Stops the test here if the memo is too short, since the lines below are read by index.
        ASSERT_GE(lines.size(), 4) << c.Line;
        EXPECT_EQ(lines[0], "Operator 1 says:");
        EXPECT_EQ(lines[1], "  Visitor waiting");
        // A blank line separates the original message from the reply.
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], c.Line);
        if (&c == &cases[2]) SaveScreen(form, "callforms-page-response");
    }
}

TEST_F(CallForms, TheEmailChoiceStartsOnTheFirstAddress) {
    TEmailAddressForm form;
    form.SetEnvironment({"ann@example.org", "a.smith@example.org"});
    EXPECT_EQ(form.windowTitle(), "Multiple Email Choice");
    EXPECT_EQ(form.SelectedAddress(), "ann@example.org");
    form.findChild<QComboBox*>("EmailComboBox")->setCurrentIndex(1);
    EXPECT_EQ(form.SelectedAddress(), "a.smith@example.org");
    SaveScreen(form, "callforms-email-choice");
    TSalutationForm salutation;
    salutation.SetEnvironment("Good morning, Acme, how may I help?", nullptr);
    EXPECT_EQ(salutation.windowTitle(), "Salutation");
    EXPECT_EQ(salutation.findChild<QPlainTextEdit*>()->toPlainText(), "Good morning, Acme, how may I help?");
    EXPECT_TRUE(salutation.findChild<QPlainTextEdit*>()->isReadOnly());
    SaveScreen(salutation, "callforms-salutation");
}

} // namespace

namespace {

// Tab and Shift+Tab walk the messages tree node by node, into expanded groups only, and leave it at its
// ends (walking back, the tree's first node is not gone back onto).
TEST_F(CallForms, TabAndShiftTabWalkTheMessagesTree) {
    std::vector<TPagingMessageGroup> messages = PagingMessages();
    // PagingMessages() gives a closed group. It is opened here so that the walk can enter it,
    // while "Closed group" stays shut and its message must be skipped.
    messages[0].Expanded = true;
    messages.push_back({"Closed group", 30, false, {{"Hidden", "Not walked", "MI5", false, 1}}});
    messages.push_back({"Deliveries", 30, true, {{"Parcel", "Parcel", "MI6", false, 1}}});
    TPagingForm form(messages);
    TPagingTarget target;
    target.Number = "2102";
    form.SetEnvironment(nullptr, target, false);
    form.show();
    form.activateWindow();
    // Keyboard focus exists only in the active window; without this wait focusWidget() could be
    // null or belong elsewhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* tree = form.findChild<QTreeWidget*>("MessagesTreeView");
    tree->setFocus();
    // Names the tree's current node, or gives a marker text once the focus is elsewhere, so that a
    // walk can be compared as one list.
    const auto current = [&] {
        return QApplication::focusWidget() == tree && tree->currentItem() ? tree->currentItem()->text(0)
                                                                          : QStringLiteral("<left the tree>");
    };
    // Nothing was selected by hand, so the walk starts where the form put the current row: on the
    // first message and not on its group.
    QStringList walked{current()};
    // Six Tabs from the first message reach the last of the seven nodes expected. The break ends
    // the walk early if the focus leaves too soon, and the shorter list then fails.
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << current();
        if (QApplication::focusWidget() != tree) break;
    }
    EXPECT_EQ(walked, QStringList({"Visitor waiting", "Free text", "Nothing to say", "Delivery",
                                   "Closed group", "Deliveries", "Parcel"}));
    QTest::keyClick(tree, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), tree) << "Tab on the last node leaves the tree";

    tree->setFocus();
    // Starts the walk back on the closed group, whose predecessor is the last message of the open
    // group before it.
    tree->setCurrentItem(tree->topLevelItem(1));
    QStringList back{current()};
    for (int step = 0; step < 6 && QApplication::focusWidget() == tree; ++step) {
        QTest::keyClick(tree, Qt::Key_Backtab, Qt::ShiftModifier);
        back << current();
    }
    // From "Visitor waiting" the next step would be the group "Visitors", the tree's first node.
    // The focus leaves the tree there.
    EXPECT_EQ(back, QStringList({"Closed group", "Delivery", "Nothing to say", "Free text", "Visitor waiting",
                                 "<left the tree>"}));
}

} // namespace
