#include "session/connection/LoginDevices.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ServerRecords.h"

namespace {

const QString kMACForm = QStringLiteral("MACAddressDetailsForm");
const QString kLoginForm = QStringLiteral("LoginForm");

template <class T> T* RegisteredForm(const QString& name, bool create) {
    IConsoleUI* ui = GP_ConsoleUI();
    return ui ? dynamic_cast<T*>(ui->Form(name, create)) : nullptr;
}

} // namespace

void TLoginDevices::ClearForm() {
    GP_CatchLogContinue("TLoginDevices.ClearForm", [] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(kMACForm, true)) form->ClearForm();
    });
}

void TLoginDevices::AddDevice(std::unique_ptr<TMacAddressInfo> info) {
    GP_CatchLogContinue("TLoginDevices.AddDevice", [&] {
        if (!info) return;
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(kMACForm, true))
            form->AddMACAddressDetails(std::move(info));
    });
}

int32_t TLoginDevices::DeviceCount() {
    int32_t count = 0;
    GP_CatchLogContinue("TLoginDevices.DeviceCount", [&] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(kMACForm, false)) count = form->DeviceCount();
    });
    return count;
}

void TLoginDevices::ShowForm() {
    GP_CatchLogContinue("TLoginDevices.ShowForm", [] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(kMACForm, false)) form->ShowNonBlocking();
    });
}

void TLoginDevices::DeviceLoginFailed() {
    GP_CatchLogContinue("TLoginDevices.DeviceLoginFailed", [] {
        auto* login = RegisteredForm<ILoginDialog>(kLoginForm, false);
        if (!login) return;
        login->EnableFormControls();
        if (login->ExtensionEnabled())
            login->FocusExtension();
        else
            login->FocusExistingDeviceDetails();
    });
}
