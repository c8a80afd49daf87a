#pragma once
// The session's answers that reach the dialogs: the pass-phrase change's confirmation and refusal go to the
// open pass-phrase dialog. Registered once as the IReplyDialogs service; what belongs to other windows
// is not answered here.

#include "session/core/ConfirmationHandling.h"

class TDialogReplies final : public IReplyDialogs {
public:
    bool AddContactHandleConfirmation(int32_t invokeId, const QString& reference) override;
    bool AddContactHandleFailure(int32_t invokeId, const QString& reasonText) override;
    void PassphraseChangeConfirmed() override;
    void PassphraseChangeFailed() override;
    bool ContactEditingTakeReference(const QString& reference) override;
    void PersonalDirGroupTakeReference(const QString&) override {}
    void CloseSpeedDialWindow() override;
    // A forward or do-not-disturb request of the open status window failed.
    void StatusWindowFWDFailure() override;
};
