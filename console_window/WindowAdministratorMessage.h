#pragma once
// The administrator's message after the login: one message form, made the first time and kept, shown
// modally (after the current event, so that the session's processing goes on) whenever a message comes
// while it is hidden. Declining it logs the operator out (the form's own step).

#include <QPointer>

#include <memory>

class IDialogsHost;
class QWidget;
class TCMATextForm;

class TWindowAdministratorMessage {
public:
    TWindowAdministratorMessage(IDialogsHost& host, QWidget* parent);
    ~TWindowAdministratorMessage();
    TWindowAdministratorMessage(const TWindowAdministratorMessage&) = delete;
    TWindowAdministratorMessage& operator=(const TWindowAdministratorMessage&) = delete;

    // Shows the form with the session's after-login text unless it is on the screen already.
    void Show();
    // The form, once made; nullptr before the first message.
    TCMATextForm* Form() const { return FForm.get(); }

private:
    IDialogsHost& FHost;
    QPointer<QWidget> FParent;
    std::unique_ptr<TCMATextForm> FForm;
    // A showing queued and not yet begun: a second message meanwhile shows nothing more.
    std::shared_ptr<bool> FShowQueued = std::make_shared<bool>(false);
};
