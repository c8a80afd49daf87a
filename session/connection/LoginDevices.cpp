/*
 * Passes the login's device records to the duplicate-device form and gives the login window its
 * controls back. Each call looks its form up again and keeps no pointer, and without the UI port
 * or the form it does nothing. ClearForm has to run before a reply's AddDevice calls, or they add
 * to the earlier list.
 */
#include "session/connection/LoginDevices.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ServerRecords.h"

namespace {

// The cast gives null for a form of another type, so callers need one test for every failure.
template <class T> T* RegisteredForm(TConsoleForm form, bool create) {
    IFormsUI* ui = GP_FindService<IFormsUI>();
    return ui ? dynamic_cast<T*>(ui->Form(form, create)) : nullptr;
}

} // namespace

void TLoginDevices::ClearForm() {
    GP_CatchLogContinue("TLoginDevices.ClearForm", [] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(cfMACAddressDetailsForm, true))
            form->ClearForm();
    });
}

void TLoginDevices::AddDevice(std::unique_ptr<TMacAddressInfo> info) {
    GP_CatchLogContinue("TLoginDevices.AddDevice", [&] {
        // A null record is dropped before the lookup, which would otherwise create the form.
        if (!info) return;
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(cfMACAddressDetailsForm, true))
            form->AddMACAddressDetails(std::move(info));
    });
}

int32_t TLoginDevices::DeviceCount() {
    int32_t count = 0;
    GP_CatchLogContinue("TLoginDevices.DeviceCount", [&] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(cfMACAddressDetailsForm, false))
            count = form->DeviceCount();
    });
    return count;
}

void TLoginDevices::ShowForm() {
    GP_CatchLogContinue("TLoginDevices.ShowForm", [] {
        if (auto* form = RegisteredForm<IMACAddressDetailsForm>(cfMACAddressDetailsForm, false))
            form->ShowNonBlocking();
    });
}

void TLoginDevices::DeviceLoginFailed() {
    GP_CatchLogContinue("TLoginDevices.DeviceLoginFailed", [] {
        auto* login = RegisteredForm<ILoginDialog>(cfLoginForm, false);
        if (!login) return;
        login->EnableFormControls();
        if (login->ExtensionEnabled())
            login->FocusExtension();
        else
            login->FocusExistingDeviceDetails();
    });
}
