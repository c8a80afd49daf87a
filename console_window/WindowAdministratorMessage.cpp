#include "console_window/WindowAdministratorMessage.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/CMAMessage.h"
#include "session/threads/UtilityThreads.h"

#include <QWidget>

#include <memory>
#include <utility>

namespace {

// The kept form shown modally by the form thread; nothing when the form has gone meanwhile.
class TAdministratorMessageShowing final : public IModalForm {
public:
    TAdministratorMessageShowing(TCMATextForm* form, std::shared_ptr<bool> queued)
        : FForm(form), FQueued(std::move(queued)) {}
    // The administrator message form is a plain form, one the form thread shows.
    bool IsDirectForm() const override { return true; }
    void ShowModal() override {
        *FQueued = false;
        if (!FForm || FForm->isVisible()) return;
        FForm->exec();
    }

private:
    QPointer<TCMATextForm> FForm;
    std::shared_ptr<bool> FQueued;
};

} // namespace

TWindowAdministratorMessage::TWindowAdministratorMessage(IDialogsHost& host, QWidget* parent)
    : FHost(host), FParent(parent) {}

TWindowAdministratorMessage::~TWindowAdministratorMessage() = default;

void TWindowAdministratorMessage::Show() {
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessCMATextScreen", [&] {
        if (!FForm) FForm = std::make_unique<TCMATextForm>(FHost, FParent.data());
        if (FForm->isVisible() || *FShowQueued) return;
        *FShowQueued =
            TShowFormThread::Start(std::make_shared<TAdministratorMessageShowing>(FForm.get(), FShowQueued));
    });
}
