/*
 * Carries the devices of a login reply into the duplicate-device form and settles how the login
 * goes on. The calls follow the reply: Start empties the form, Add runs once per device record,
 * and End shows the form or reports the failure. No state is kept here; the device count of the
 * form decides the outcome.
 */
#include "session/LoginDevices.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ServerRecords.h"
#include "session/SessionLog.h"

namespace {

const QString kMACForm = QStringLiteral("MACAddressDetailsForm");
const QString kLoginForm = QStringLiteral("LoginForm");
constexpr uint16_t kButtonOK = 4;

IMACAddressDetailsForm* MACForm(bool create) {
    IConsoleUI* ui = GP_ConsoleUI();
    // Null without a registered port, without the form, or when the form has another type; callers
    // must test it.
    return ui ? dynamic_cast<IMACAddressDetailsForm*>(ui->Form(kMACForm, create)) : nullptr;
}

} // namespace

void TLoginDevices::Start() {
    GP_CatchLogContinue("TLoginDevices.Start", [] {
        if (IMACAddressDetailsForm* form = MACForm(true)) form->ClearForm();
    });
}

void TLoginDevices::Add(const TMacAddressInfo& record) {
    GP_CatchLogContinue("TLoginDevices.Add", [&] {
        // The form takes ownership, so it gets its own copy and the caller keeps the record.
        if (IMACAddressDetailsForm* form = MACForm(true))
            form->AddMACAddressDetails(std::make_unique<TMacAddressInfo>(record));
    });
}

void TLoginDevices::End() {
    GP_CatchLogContinue("TLoginDevices.End", [] {
        // Not created here: a missing form counts as no devices and leads to the error below.
        IMACAddressDetailsForm* form = MACForm(false);
        if (form && form->DeviceCount() > 0) {
            form->ShowNonBlocking();
            return;
        }
        GP_SessionTrace({QStringLiteral("EVT_Process_ConfigurationEnd"),
                         QStringLiteral("Login failed - primary line not specified as the extension"),
                         QStringLiteral("Show error")});
        GP_DisplayMsgBox(strEXTENSION_MUST_BE_PRIMARY_LINE + QStringLiteral("\r\n\r\n") +
                             strENTER_VALID_EXTENSION,
                         kButtonOK, 1, QString());
        IConsoleUI* ui = GP_ConsoleUI();
        auto* login = ui ? dynamic_cast<ILoginDialog*>(ui->Form(kLoginForm, false)) : nullptr;
        if (!login) return;
        // Controls are enabled first, as the focus target depends on whether the extension field
        // is enabled.
        login->EnableFormControls();
        if (login->ExtensionEnabled())
            login->FocusExtension();
        else
            login->FocusExistingDeviceDetails();
    });
}
