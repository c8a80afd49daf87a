// The pass-phrase change dialog: the refusal texts and the edit they focus, when the change button may
// be pressed, and an attempt from the button to the server's answer, with a forced change's cancel.

#include "DialogsTestSupport.h"

#include "dialogs/EntropyStrengthMeter.h"
#include "dialogs/PassphraseChangeForm.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {

using dialogstest::DialogTest;

// One row of the refusal table: the server's reason code going in, then the text and the focus
// expected back.
struct RefusalCase {
    const char* Name;
    int32_t Reason;
    // A plain function pointer, so a row can use a lambda without captures, and the QString is
    // built when the test body calls it, not when the table is registered.
    QString (*Expected)();
    TPassphraseFocus Focus;
};

class PassphraseRefusal : public DialogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PassphraseRefusal, ReasonTextAndFocus) {
    // The general text is passed for every row, so a row that expects another text also proves
    // that the fallback was replaced.
    const TPassphraseRefusal refusal =
        GP_PassphraseRefusal(GetParam().Reason, QStringLiteral("General text"));
    EXPECT_EQ(refusal.Reason, GetParam().Expected());
    EXPECT_EQ(refusal.Focus, GetParam().Focus);
}

// 104, 154 and 163 are matched as whole codes, while the values from 0x100 up to 0x2000 are flags
// that may be combined. The last row's 17 is 0x11: it has none of those flags and is no known
// code, so the general text comes back with pfKeep.
INSTANTIATE_TEST_SUITE_P(
    Table, PassphraseRefusal,
    ::testing::Values(
        RefusalCase{"History", 104,
                    [] {
                        return QStringLiteral(
                            "Your new passphrase does not meet the configured history requirements.");
                    },
                    pfNew},
        RefusalCase{"OldPhraseWrong", 154,
                    [] { return QStringLiteral("The passphrase you have entered is incorrect."); }, pfOld},
        RefusalCase{"Dictionary", 163,
                    [] {
                        return QStringLiteral(
                            "Your new passphrase exists in a list of phrases that cannot be used.");
                    },
                    pfNew},
        RefusalCase{"LengthAlone", 0x2000,
                    [] { return QStringLiteral("Your passphrase is an invalid length."); }, pfNew},
        RefusalCase{"LengthWithNumericAndUpper", 0x2000 | 0x200 | 0x1000,
                    [] {
                        // The code is 0x3200. 0x2000 gives the length wording, which is joined to
                        // the list by "and needs to contain"; 0x200 adds the numeric line and
                        // 0x1000 the uppercase line, each after a line break and a tab.
                        return QStringLiteral("Your passphrase is an invalid length and needs to contain the "
                                              "following:\r\n\tNumeric characters\r\n\tUppercase characters");
                    },
                    pfNew},
        RefusalCase{"EveryRuleInOrder", 0x1000 | 0x800 | 0x400 | 0x200 | 0x100,
                    [] {
                        // The code is 0x1F00, without 0x2000, so the sentence starts directly with
                        // what is needed. Five flags give five lines, in a fixed order that does
                        // not depend on how the flags were combined.
                        return QStringLiteral(
                            "Your passphrase needs to contain the following:\r\n\tAlphabetic "
                            "characters\r\n\tNumeric characters\r\n\tSpecial characters\r\n\t"
                            "Lowercase characters\r\n\tUppercase characters");
                    },
                    pfNew},
        RefusalCase{"NoBitKeepsTheGeneralText", 17, [] { return QStringLiteral("General text"); }, pfKeep}),
    [](const auto& info) { return std::string(info.param.Name); });

class PassphraseChangeForm : public DialogTest {
protected:
    // setText emits textChanged but not textEdited, so the dialog has to follow textChanged for
    // its button to be right after this call.
    void Type(const QString& old, const QString& next, const QString& confirm) {
        Form->OldPassphraseEdit()->setText(old);
        Form->NewPassphraseEdit()->setText(next);
        Form->ConfirmPassphraseEdit()->setText(confirm);
    }

    // The form is built on Host and calls it later, so Host must stay declared before Form:
    // members are destroyed in reverse order, and the form then goes first.
    dialogstest::RecordingHost Host;
    dialogstest::RecordingForms Forms;
    std::unique_ptr<TPassphraseChangeForm> Form = std::make_unique<TPassphraseChangeForm>(Host);
};

TEST_F(PassphraseChangeForm, ChangeButtonOnlyForANewConfirmedPhrase) {
    Form->SetEnvironment(false, false);
    struct Case {
        const char* Old;
        const char* New;
        const char* Confirm;
        bool Enabled;
    };
    // Both comparisons are case-sensitive: "New" does not confirm "new", and "same" counts as a
    // new phrase after "Same". An empty old phrase does not block the button.
    const Case cases[] = {{"", "", "", false},           {"old", "old", "old", false},
                          {"old", "new", "New", false},  {"old", "new", "ne", false},
                          {"old", "new", "new", true},   {"", "new", "new", true},
                          {"Same", "same", "same", true}};
    for (const Case& c : cases) {
        Type(QString::fromLatin1(c.Old), QString::fromLatin1(c.New), QString::fromLatin1(c.Confirm));
        EXPECT_EQ(Form->ChangePassphraseButton()->isEnabled(), c.Enabled)
            << c.Old << "/" << c.New << "/" << c.Confirm;
        // Enter presses a dialog's default button, so the default state has to follow the enabled
        // state.
        EXPECT_EQ(Form->ChangePassphraseButton()->isDefault(), c.Enabled);
    }
    // The meter measures the new phrase with the dialog's own weak level.
    EXPECT_EQ(Form->EntropyStrengthMeter()->Strength().Weak.Entropy, 28);
    EXPECT_EQ(Form->EntropyStrengthMeter()->AssociatedEdit(), Form->NewPassphraseEdit());
}

TEST_F(PassphraseChangeForm, ConfirmedForcedChangeClosesAndContinuesTheLogin) {
    Host.IsLoggedIn = true;
    Form->SetEnvironment(true, true);
    // The form is not shown yet, so isVisible() would be false for any child; isHidden() tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(Form->WarningMsgPanel()->isHidden());
    // The answer must be set before the click, because the checks right after the click already
    // expect its outcome. It reaches the dialog through the global pointer, not through the
    // fixture's member.
    Host.Answer = [] { G_PassphraseChangeForm->ChangeConfirmed(); };
    Form->show();
    Type(QStringLiteral("Old-1"), QStringLiteral("New-2"), QStringLiteral("New-2"));
    SaveScreen(*Form, QStringLiteral("passphrase-change-forced"));
    QTest::mouseClick(Form->ChangePassphraseButton(), Qt::LeftButton);
    // Comparing the whole list also fixes the order: the login continues after the change was
    // sent, and no logout is among the calls.
    EXPECT_EQ(Host.Calls, (QStringList{"SendPassphraseChange(Old-1,New-2)", "ContinueInterruptedLogin"}));
    EXPECT_EQ(Forms.Dialogs, QStringList{"Your passphrase has been changed."});
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // The forced state has to end with the success, since cancelling in that state asks the
    // operator and can log out.
    EXPECT_FALSE(Form->Forced());
    // The phrases left the edits.
    EXPECT_TRUE(Form->OldPassphraseEdit()->text().isEmpty());
    EXPECT_TRUE(Form->NewPassphraseEdit()->text().isEmpty());
    EXPECT_TRUE(Form->ConfirmPassphraseEdit()->text().isEmpty());
}

TEST_F(PassphraseChangeForm, RefusalKeepsTheDialogOpenAndFocusesTheEditConcerned) {
    Form->SetEnvironment(false, false);
    Form->show();
    // Keyboard focus goes to the active window, so the form is activated before the focus is set
    // and compared.
    QApplication::setActiveWindow(Form.get());
    for (const auto& [reason, edit] :
         {std::pair{154, Form->OldPassphraseEdit()}, {0x2000, Form->NewPassphraseEdit()}}) {
        Host.Reason = reason;
        Host.Answer = [] { G_PassphraseChangeForm->FailureCallback(); };
        Forms.Dialogs.clear();
        Type(QStringLiteral("Old-1"), QStringLiteral("New-2"), QStringLiteral("New-2"));
        // Starts from an edit that neither reason names, so the focus found afterwards was moved
        // by the refusal and is not left over from the previous round.
        Form->ConfirmPassphraseEdit()->setFocus();
        QTest::mouseClick(Form->ChangePassphraseButton(), Qt::LeftButton);
        ASSERT_EQ(Forms.Dialogs.size(), 1);
        EXPECT_TRUE(Forms.Dialogs[0].startsWith(QStringLiteral("Unable to change you passphrase.")));
        EXPECT_TRUE(Form->isVisible());
        EXPECT_FALSE(Form->Waiting());
        EXPECT_TRUE(Form->OldPassphraseEdit()->isEnabled());
        EXPECT_EQ(Form->focusWidget(), edit) << reason;
    }
    // Calls is not cleared between the rounds, so this covers both refusals.
    EXPECT_FALSE(Host.Calls.contains("ContinueInterruptedLogin"));
}

TEST_F(PassphraseChangeForm, RequestThatCannotBeSentEndsTheAttempt) {
    Form->SetEnvironment(false, false);
    // A nonzero result means nothing was sent. No answer is set up here, so the dialog must stop
    // waiting on the send result alone.
    Host.SendResult = 2;
    Form->show();
    Type(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"));
    QTest::mouseClick(Form->ChangePassphraseButton(), Qt::LeftButton);
    EXPECT_EQ(Forms.Dialogs, QStringList{"Unable to submit your passphrase change."});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->Waiting());
}

TEST_F(PassphraseChangeForm, CancellingAForcedChangeAsksAndOnlyYesLogsOut) {
    Host.IsLoggedIn = true;
    Form->SetEnvironment(true, true);
    Form->show();
    Forms.Answer = 7; // No
    // QDialog also calls reject() for Escape, so the question has to be asked from there.
    Form->reject();
    EXPECT_TRUE(Form->isVisible());
    // Stops the test before the first entry is read from a list that might be empty.
    ASSERT_EQ(Forms.Dialogs.size(), 1);
    EXPECT_EQ(Forms.Dialogs[0],
              "Are you sure you want to cancel?\n\nYou will not be able to use the system until "
              "you change your passphrase.");
    EXPECT_TRUE(Host.Calls.isEmpty());
    Forms.Answer = 6; // Yes
    Form->reject();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Host.Calls, QStringList{"Logout"});
}

// The session closes a forced change (logout, lost connection), even while the dialog still counts the
// operator as logged in: nothing is asked and no logout sent; a change that was sent ends with the dialog,
// and an answer that still comes continues no login.
TEST_F(PassphraseChangeForm, TheSessionsCloseAsksNothingAndEndsAnOutstandingChange) {
    Host.IsLoggedIn = true;
    Forms.Answer = 6; // an operator who is asked says Yes
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "change sent" : "typing");
        Host.Calls.clear();
        Forms.Dialogs.clear();
        // The new form is constructed before the assignment destroys the old one, so two exist for
        // a moment. The global pointer must still lead to the new one when the answer below uses
        // it.
        Form = std::make_unique<TPassphraseChangeForm>(Host);
        Form->SetEnvironment(true, true);
        Form->show();
        bool waiting = false;
        if (sent) {
            // Waiting() is read before the close, which ends it. The lambda refers to this round's
            // local variable, so it must not run after the round; the round with a click is the
            // last one.
            Host.Answer = [&] {
                waiting = Form->Waiting();
                Form->CloseUnasked();
                G_PassphraseChangeForm->ChangeConfirmed();
            };
            Type(QStringLiteral("Old-1"), QStringLiteral("New-2"), QStringLiteral("New-2"));
            QTest::mouseClick(Form->ChangePassphraseButton(), Qt::LeftButton);
        } else {
            Form->CloseUnasked();
        }
        // In the sent round this proves that the close really met an outstanding change.
        EXPECT_EQ(waiting, sent);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->result(), QDialog::Rejected);
        EXPECT_FALSE(Form->Waiting());
        // An override cursor belongs to the whole application, so one left set would outlast the
        // dialog.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(Forms.Dialogs, QStringList());
        // With Yes as the prepared answer, a question asked by mistake would also show up here as
        // a logout.
        EXPECT_EQ(Host.Calls, sent ? QStringList{"SendPassphraseChange(Old-1,New-2)"} : QStringList());
    }
}

TEST_F(PassphraseChangeForm, CancellingAVoluntaryChangeClosesWithoutAQuestion) {
    // Logged in as in the forced case, so it is the environment, not the login, that decides
    // whether a cancel asks.
    Host.IsLoggedIn = true;
    Form->SetEnvironment(false, false);
    EXPECT_TRUE(Form->WarningMsgPanel()->isHidden());
    Form->show();
    SaveScreen(*Form, QStringLiteral("passphrase-change"));
    Form->reject();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Forms.Dialogs.isEmpty());
    EXPECT_TRUE(Host.Calls.isEmpty());
}

} // namespace
