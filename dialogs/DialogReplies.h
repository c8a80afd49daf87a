#pragma once
// The session's answers that reach the dialogs: the pass-phrase change's confirmation and refusal go to the
// open pass-phrase dialog, a new personal group's reference to the open personal group window. Registered
// once as the IReplyDialogs service.

#include "core/ServiceRegistry.h"
#include "session/core/ConfirmationHandling.h"

#include <QString>

// The personal directory group window while it is open, registered by the window itself: the server's
// confirmation of a new group names the group, and the window, waiting for that confirmation, takes it.
class IPersonalDirGroupWindow {
public:
    static constexpr const char* ServiceName = "IPersonalDirGroupWindow";
    class TAbsent;
    virtual ~IPersonalDirGroupWindow() = default;
    virtual void TakeGroupReference(const QString& reference) = 0;
};

class IPersonalDirGroupWindow::TAbsent final : public IPersonalDirGroupWindow {
public:
    void TakeGroupReference(const QString&) override {}
};

class TDialogReplies final : public IReplyDialogs {
public:
    bool AddContactHandleConfirmation(int32_t invokeId, const QString& reference) override;
    bool AddContactHandleFailure(int32_t invokeId, const QString& reasonText) override;
    void PassphraseChangeConfirmed() override;
    void PassphraseChangeFailed() override;
    bool ContactEditingTakeReference(const QString& reference) override;
    // The open personal directory group window, when there is one, takes the new group's reference.
    void PersonalDirGroupTakeReference(const QString& reference) override;
    void CloseSpeedDialWindow() override;
    // A forward or do-not-disturb request of the open status window failed.
    void StatusWindowFWDFailure() override;
};
