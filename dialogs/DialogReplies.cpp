/*
 * Passes session answers on to dialogs that may be closed by the time they arrive. Targets held in
 * global pointers or found as registered services are tested before use, and without one the
 * answer is dropped. The methods returning bool report whether a dialog took it.
 */
#include "dialogs/DialogReplies.h"

#include "dialogs/SpeedDialForm.h"
#include "dialogs/StatusForm.h"

#include "dialogs/AddContactHelper.h"
#include "dialogs/ContactDetailsForm.h"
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

bool TDialogReplies::ContactEditingTakeReference(const QString& reference) {
    // A form that exists but is hidden counts as closed: it is left untouched and the caller gets
    // false.
    if (!G_UpdateContactForm || !G_UpdateContactForm->isVisible()) return false;
    G_UpdateContactForm->TakeNewContactRef(reference);
    return true;
}

bool TDialogReplies::AddContactHandleConfirmation(int32_t invokeId, const QString& reference) {
    return G_AddContactHelper && G_AddContactHelper->HandleConfirmation(invokeId, reference);
}

bool TDialogReplies::AddContactHandleFailure(int32_t invokeId, const QString& reasonText) {
    return G_AddContactHelper && G_AddContactHelper->HandleFailure(invokeId, reasonText);
}

void TDialogReplies::PersonalDirGroupTakeReference(const QString& reference) {
    if (IPersonalDirGroupWindow* window = GP_FindService<IPersonalDirGroupWindow>())
        window->TakeGroupReference(reference);
}

void TDialogReplies::StatusWindowFWDFailure() {
    if (IBLFStatusWindowHost* host = GP_FindService<IBLFStatusWindowHost>())
        if (auto* form = dynamic_cast<TStatusForm*>(host->StatusWindow())) form->SetFWDFailure();
}
