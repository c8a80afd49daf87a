#include "dialogs/DialogReplies.h"
#include "dialogs/SpeedDialForm.h"

#include "dialogs/PassphraseChangeForm.h"

void TDialogReplies::PassphraseChangeConfirmed() {
    if (G_PassphraseChangeForm) G_PassphraseChangeForm->ChangeConfirmed();
}

void TDialogReplies::PassphraseChangeFailed() {
    if (G_PassphraseChangeForm) G_PassphraseChangeForm->FailureCallback();
}

void TDialogReplies::CloseSpeedDialWindow() {
    GP_CloseSpeedDialForm();
}
