/*
 * Runs a pass-phrase change from typing to answer: it checks the three edits as they change, sends
 * the old and new phrase through the host and pumps events until an answer arrives, the session
 * closes or the wait times out. ChangePassphraseButtonClick opens the attempt by raising FWaiting;
 * ChangeConfirmed and FailureCallback arrive during its wait and both end in ChangeCompletion,
 * which undoes the dimming and the wait cursor. FWaiting, FAnswered and FClosedUnasked carry the
 * state between these calls. SetEnvironment sets the forced and login flags that reject and
 * ChangeCompletion act on.
 */
#include "dialogs/PassphraseChangeForm.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/SecureString.h"
#include "core/StringConstants.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/DialogsHost.h"
#include "dialogs/EntropyStrengthMeter.h"
#include "platform/Messages.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/FormsUI.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPassphraseChangeForm* G_PassphraseChangeForm = nullptr;

namespace {

// The first two constants are button flags passed to MessageDialog, while kDialogYes is the value
// its answer is compared with; the two kinds are not interchangeable.
constexpr uint16_t kDialogOK = 0x4;
constexpr uint16_t kDialogYesNo = 0x1 | 0x2;
constexpr int32_t kDialogYes = 6;
// 30,000 ms gives the server 30 seconds before the attempt is ended as timed out.
constexpr uint64_t kAnswerWaitMs = 30000;

void PassphraseTrace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

} // namespace

// Single reasons are matched as whole values before any bit is tested. Example: 0x2100 carries the
// length bit and the alphabetic bit, so the text is the length heading followed by one tabbed
// line; 0x2000 alone gives the plain length text. Both send the focus to the new phrase.
TPassphraseRefusal GP_PassphraseRefusal(int32_t reason, const QString& generalText) {
    switch (reason) {
    case ICDEC_ALREADYASSIGNED:
        return {strPASSPHRASE_HISTORY_ERROR, pfNew};
    case ICDEC_MISMATCH:
        return {strPWD_MISMATCH_ERROR, pfOld};
    case ICDEC_EXISTS:
        return {strPASSPHRASE_EXISTS_DICTIONARY_ERROR, pfNew};
    default:
        break;
    }
    // The order of this table, not the bit values, decides the order of the lines shown.
    const std::pair<int32_t, const QString*> rules[] = {
        {ICDEC_MINALPHA, &strALPHABETIC_CHARACTERS_TEXT}, {ICDEC_MINNUMERIC, &strNUMERIC_CHARACTERS_TEXT},
        {ICDEC_MINSPECIAL, &strSPECIAL_CHARACTERS_TEXT},  {ICDEC_MINLOWER, &strLOWERCASE_CHARACTERS_TEXT},
        {ICDEC_MINUPPER, &strUPPERCASE_CHARACTERS_TEXT},
    };
    QStringList list;
    for (const auto& [bit, text] : rules)
        if (reason & bit) list << QLatin1Char('\t') + *text;
    const QString lines = list.join(QStringLiteral("\r\n"));
    if (reason & ICDEC_INVALIDLENGTH)
        return {list.isEmpty() ? strPWD_INVALID_LENGTH_ERROR
                               : strPWD_INVALID_LENGTH_CONTAINS_ERROR + QStringLiteral("\r\n") + lines,
                pfNew};
    if (!list.isEmpty()) return {strPWD_CONTAINS_ERROR + QStringLiteral("\r\n") + lines, pfNew};
    // With no known bit set, pfKeep leaves the focus on the widget that had it when the attempt
    // began.
    return {generalText, pfKeep};
}

TPassphraseChangeForm::TPassphraseChangeForm(IDialogsHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FWarning(new QWidget(this)), FOld(new QLineEdit), FNew(new QLineEdit),
      FConfirm(new QLineEdit), FMeter(new TEntropyStrengthMeter),
      FChange(new QPushButton(QStringLiteral("Change Passphrase"), this)),
      FCancel(new QPushButton(QStringLiteral("Cancel"), this)), FOverlay(new QWidget(this)) {
    setObjectName(QStringLiteral("PassphraseChangeForm"));
    setWindowTitle(QStringLiteral("Passphrase Change"));
    FWarning->setObjectName(QStringLiteral("WarningMsgPanel"));
    auto* warningLabel = new QLabel(QStringLiteral(
        "Your passphrase has been reset. You must enter a new one to continue using the system."));
    warningLabel->setObjectName(QStringLiteral("WarningLabel"));
    warningLabel->setWordWrap(true);
    QFont bold = warningLabel->font();
    bold.setBold(true);
    warningLabel->setFont(bold);
    auto* warningLayout = new QHBoxLayout(FWarning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->addWidget(warningLabel);

    const struct {
        QLineEdit* Edit;
        const char* Name;
        const char* Hint;
    } edits[] = {{FOld, "OldPassphraseEdit", "Old Passphrase"},
                 {FNew, "NewPassphraseEdit", "New Passphrase"},
                 {FConfirm, "ConfirmPassphraseEdit", "Confirm Passphrase"}};
    for (const auto& e : edits) {
        e.Edit->setObjectName(QLatin1String(e.Name));
        e.Edit->setEchoMode(QLineEdit::Password);
        e.Edit->setPlaceholderText(QLatin1String(e.Hint));
        // textChanged also fires when code clears an edit, so emptying the edits re-evaluates the
        // Change button as typing does.
        connect(e.Edit, &QLineEdit::textChanged, this, &TPassphraseChangeForm::PassphraseEditChange);
    }
    FMeter->SetAssociatedEdit(FNew);
    // The threshold is altered in place, so LevelsChanged has to follow it.
    FMeter->Strength().Weak.Entropy = 28;
    FMeter->LevelsChanged();
    FChange->setObjectName(QStringLiteral("ChangePassphraseButton"));
    FCancel->setObjectName(QStringLiteral("CancelButton"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Old Passphrase:")), 0, 0);
    grid->addWidget(FOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("New Passphrase:")), 1, 0);
    grid->addWidget(FNew, 1, 1);
    grid->addWidget(FMeter, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Confirm Passphrase:")), 3, 0);
    grid->addWidget(FConfirm, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FChange);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(FWarning);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(FOld, FNew);
    setTabOrder(FNew, FConfirm);
    setTabOrder(FConfirm, FChange);
    setTabOrder(FChange, FCancel);

    // The dimming overlay while the request is outstanding: a translucent black pane over the dialog.
    FOverlay->setObjectName(QStringLiteral("BlackoutForm"));
    // The pane belongs to no layout, so ChangePassphraseButtonClick sizes and raises it for each
    // attempt. It takes the mouse events itself, which keeps clicks from the dialog below.
    FOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    FOverlay->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 175);"));
    FOverlay->setCursor(Qt::WaitCursor);
    FOverlay->hide();

    connect(FChange, &QPushButton::clicked, this, &TPassphraseChangeForm::ChangePassphraseButtonClick);
    // reject is virtual, so this connection reaches the override with its waiting and forced
    // checks.
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    G_PassphraseChangeForm = this;
}

TPassphraseChangeForm::~TPassphraseChangeForm() {
    // A form created later may have taken over the pointer; it is reset only while it still names
    // this one.
    if (G_PassphraseChangeForm == this) G_PassphraseChangeForm = nullptr;
    FOld->clear();
    FNew->clear();
    FConfirm->clear();
}

void TPassphraseChangeForm::SetEnvironment(bool forced, bool duringLogin) {
    FForced = forced;
    FDuringLogin = duringLogin;
    FWarning->setVisible(forced);
    // No textChanged has to come before the first key, so the button is switched off explicitly.
    FChange->setEnabled(false);
    FChange->setDefault(false);
    FOld->setFocus();
}

void TPassphraseChangeForm::PassphraseEditChange() {
    // The new phrase must differ from the old and match its confirmation. Three empty edits fail
    // the first test, which is what turns the button off after an attempt has cleared them.
    const bool ready = QString::localeAwareCompare(FOld->text(), FNew->text()) != 0 &&
                       QString::localeAwareCompare(FNew->text(), FConfirm->text()) == 0;
    FChange->setEnabled(ready);
    FChange->setDefault(ready);
}

// The search covers nested children as well. The overlay is left out so that it stays enabled
// above the disabled controls; enabling also switches on the Change button, whatever the edits
// hold.
void TPassphraseChangeForm::SetControlsEnabled(bool enabled) {
    for (QWidget* widget : findChildren<QWidget*>())
        if (widget != FOverlay) widget->setEnabled(enabled);
}

void TPassphraseChangeForm::ChangePassphraseButtonClick() {
    GP_CatchLogContinue("TPassphraseChangeForm.ChangePassphraseButtonClick", [&] {
        // The method is public and can be called without a click, so it repeats the button's
        // condition and refuses a second attempt during a running one.
        if (!FChange->isEnabled() || FWaiting) return;
        // Taken before the controls are disabled, because a disabled widget loses the focus.
        FFocusAfterFailure = focusWidget();
        FWaiting = true;
        FAnswered = false;
        FOverlay->setGeometry(rect());
        FOverlay->raise();
        FOverlay->show();
        // Override cursors are stacked: this push is matched by one restore, made where FWaiting
        // is taken back.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetControlsEnabled(false);
        // The phrases leave the edits as secure strings; the edits keep no copy.
        QString oldText = FOld->text(), newText = FNew->text();
        FOld->clear();
        FNew->clear();
        FConfirm->clear();
        const ISecureStringPtr current = CreateSecureString(oldText);
        const ISecureStringPtr next = CreateSecureString(newText);
        int32_t invokeId = 0;
        const int32_t result = FHost.SendPassphraseChange(invokeId, current, next);
        // Nothing was sent, so no answer is awaited; the attempt is completed here to give the
        // dialog back.
        if (result != ICDRC_SUCCESS) {
            GP_Service<IFormsUI>().MessageDialog(strPWD_AMEND_SEND_ERROR, mtError, kDialogOK);
            ChangeCompletion(false);
            return;
        }
        // The id of the outstanding request is shared through G_InvokeIDs; its return to 0 is one
        // of the conditions that end the wait below.
        if (G_InvokeIDs) G_InvokeIDs->PasswordChange = invokeId;
        // The answer is handled while this waits: the session calls ChangeConfirmed or FailureCallback.
        // The session's close ends the wait as well.
        const bool answered = platform::pumpUntil(
            [this] {
                return FAnswered || FClosedUnasked || (G_InvokeIDs && G_InvokeIDs->PasswordChange == 0);
            },
            kAnswerWaitMs);
        // Reached with FWaiting still set only when no answer completed the attempt in time.
        if (!answered && FWaiting) {
            PassphraseTrace(
                QStringLiteral("\"TPassphraseChangeForm.ChangePassphraseButtonClick\",\"ICDEC_TIMEOUT\""));
            GP_Service<IFormsUI>().MessageDialog(strSERVER_UNABLE_TO_PROCESS_UPDATE, mtError, kDialogOK);
            ChangeCompletion(false);
        }
    });
}

void TPassphraseChangeForm::ChangeConfirmed() {
    GP_CatchLogContinue("TPassphraseChangeForm.ChangeConfirmed", [&] {
        // An answer after the session closed the dialog belongs to no attempt: no login goes on from it.
        if (FClosedUnasked) return;
        // Set before the message box, so the wait's condition already holds while the box is open.
        FAnswered = true;
        GP_Service<IFormsUI>().MessageDialog(strPWD_SUCCESSFULL, mtInformation, kDialogOK);
        ChangeCompletion(true);
    });
}

void TPassphraseChangeForm::FailureCallback() {
    GP_CatchLogContinue("TPassphraseChangeForm.FailureCallback", [&] {
        if (FClosedUnasked) return;
        FAnswered = true;
        const int32_t reason = FHost.FailureReason();
        const TPassphraseRefusal refusal =
            GP_PassphraseRefusal(reason, TCTServerEvents::GetFailReason(reason));
        // A refusal that points at an edit replaces the focus saved at the start; pfKeep matches
        // neither test.
        if (refusal.Focus == pfOld) FFocusAfterFailure = FOld;
        if (refusal.Focus == pfNew) FFocusAfterFailure = FNew;
        GP_Service<IFormsUI>().MessageDialog(strPWD_CHANGE_ERROR + strDUE_TO_REASON + refusal.Reason, mtError,
                                             kDialogOK);
        ChangeCompletion(false);
    });
}

void TPassphraseChangeForm::ChangeCompletion(bool success) {
    GP_CatchLogContinue("TPassphraseChangeForm.ChangeCompletion", [&] {
        // Restoring only while FWaiting is set keeps a completion outside an attempt from popping
        // a cursor it did not push.
        if (FWaiting) QApplication::restoreOverrideCursor();
        FWaiting = false;
        FOverlay->hide();
        if (success) {
            // Dropped before accept(), so a reject() from here on closes without the logout
            // question. The dialog is accepted before the login goes on.
            FForced = false;
            accept();
            if (FDuringLogin) {
                PassphraseTrace(
                    QStringLiteral("\"TPassphraseChangeForm.ChangeCompletion\",\"Continue logon\""));
                FHost.ContinueInterruptedLogin();
            }
            return;
        }
        // The order matters: everything is enabled first, then the Change button is set again from
        // the edits, and last the focus moves, since a disabled edit could not take it.
        SetControlsEnabled(true);
        PassphraseEditChange();
        if (FFocusAfterFailure) FFocusAfterFailure->setFocus();
    });
}

void TPassphraseChangeForm::reject() {
    if (FWaiting) return;
    // Stays true for a change that is not forced or when nobody is logged in, so those close
    // without a question. Otherwise only Yes closes, after the logout; another answer leaves the
    // dialog open.
    bool close = true;
    GP_CatchLogContinue("TPassphraseChangeForm.FormClose", [&] {
        if (!FForced || !FHost.LoggedIn()) return;
        const int32_t answer = GP_Service<IFormsUI>().MessageDialog(
            strSURE_TO_CANCEL_TEXT + QStringLiteral("\n\n") + strUNABLE_USE_SYSTEM_PWD_TEXT, mtConfirmation,
            kDialogYesNo);
        close = answer == kDialogYes;
        if (close) FHost.Logout();
    });
    if (close) QDialog::reject();
}

void TPassphraseChangeForm::CloseUnasked() {
    GP_CatchLogContinue("TPassphraseChangeForm.FormClose", [&] {
        if (FClosedUnasked || !isVisible()) return;
        // Nothing in this class resets the flag, so answers that arrive later are ignored for the
        // rest of the form's life.
        FClosedUnasked = true;
        if (FWaiting) QApplication::restoreOverrideCursor();
        FWaiting = false;
        FOverlay->hide();
        // The base version is called directly, because the override would ask and could log out.
        QDialog::reject();
    });
}
