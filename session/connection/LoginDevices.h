#pragma once
// The forms the login's device choice uses, reached through the port's form registry: the duplicate-device
// form that the login reply's device records fill (the operator picks one to continue the login), and the
// login window that takes the focus back when the reply offers none. The configuration collection calls
// these at the login request's markers and records.

#include "session/ui/ConsoleUI.h"

#include <cstdint>
#include <memory>

class TMacAddressInfo;

// The duplicate-device form (cfMACAddressDetailsForm in the port's form registry).
class IMACAddressDetailsForm : public IConsoleForm {
public:
    virtual void ClearForm() = 0;
    // Adds the device at its sorted place (by MAC address) and keeps it.
    virtual void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) = 0;
    virtual int32_t DeviceCount() const = 0;
    // Shows the form without blocking the caller; its OK button continues the login with the device.
    virtual void ShowNonBlocking() = 0;
};

// The login window (cfLoginForm), while it exists.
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
    static void ClearForm();
    // A device record of the reply: the form (made when absent) keeps it.
    static void AddDevice(std::unique_ptr<TMacAddressInfo> info);
    // The devices the form lists; 0 without a form.
    static int32_t DeviceCount();
    static void ShowForm();
    // The reply offered no device: the login window's controls come back, with the focus on the
    // extension, or on "Use existing device details" while the extension is disabled.
    static void DeviceLoginFailed();
};
