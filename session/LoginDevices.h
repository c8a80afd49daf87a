#pragma once
// The devices the login reply offers when the operator's extension line is ambiguous: the reply's
// device records fill the duplicate-device form, which lets the operator pick one to continue the login;
// a reply without any says the extension must be a primary line and hands the login window back. The
// configuration markers of the login request call these.

#include "session/ConsoleUI.h"

#include <cstdint>
#include <memory>

class TMacAddressInfo;

// The duplicate-device form ("MACAddressDetailsForm" in the port's form registry).
class IMACAddressDetailsForm : public IConsoleForm {
public:
    virtual void ClearForm() = 0;
    // Adds the device at its sorted place (by MAC address) and keeps it.
    virtual void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) = 0;
    virtual int32_t DeviceCount() const = 0;
    // Shows the form without blocking the caller; its OK button continues the login with the device.
    virtual void ShowNonBlocking() = 0;
};

// The login window ("LoginForm"), while it exists.
class ILoginDialog : public IConsoleForm {
public:
    virtual void EnableFormControls() = 0;
    virtual bool ExtensionEnabled() const = 0;
    virtual void FocusExtension() = 0;
    virtual void FocusExistingDeviceDetails() = 0;
};

class TLoginDevices {
public:
    TLoginDevices() = delete;
    // Start marker of the login request: the form is made when absent and emptied.
    static void Start();
    // A device record of the reply: a copy goes to the form (made when absent).
    static void Add(const TMacAddressInfo& record);
    // End marker of the login request: the form with its devices, or the primary-line message.
    static void End();
};
