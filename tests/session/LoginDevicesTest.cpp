// The device records of the login reply reach the duplicate-device form through the port's form
// registry; a reply without any hands the login window back.

#include "ReplyTestSupport.h"

#include "ct_client/ServerRecords.h"
#include "session/connection/LoginDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sessiontest {
namespace {

// Runs the TLoginDevices calls against recording fakes instead of real windows. The fixture's
// factory builds a FakeMACForm when one is asked for, keeps it in Made and hands out a bare
// pointer; the login dialog is registered by the test that needs it. Both fakes append the calls
// that change something to Log, so comparing a whole Log checks which calls arrived and in what
// order.
class FakeMACForm : public IMACAddressDetailsForm {
public:
    void ClearForm() override {
        Devices.clear();
        Log << "ClearForm";
    }
    // The address is read before the move, since info is empty afterwards. There is no null check,
    // so a null record has to be dropped before it gets here.
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override {
        Log << "Add(" + info->MACAddress + ")";
        Devices.push_back(std::move(info));
    }
    // Not logged, so a test can ask for the count without changing the Log it compares later.
    int32_t DeviceCount() const override { return int32_t(Devices.size()); }
    void ShowNonBlocking() override { Log << "Show"; }
    std::vector<std::unique_ptr<TMacAddressInfo>> Devices;
    QStringList Log;
};

class FakeLoginDialog : public ILoginDialog {
public:
    void EnableFormControls() override { Log << "EnableFormControls"; }
    bool ExtensionEnabled() const override { return Extension; }
    void FocusExtension() override { Log << "FocusExtension"; }
    void FocusExistingDeviceDetails() override { Log << "FocusExistingDeviceDetails"; }
    bool Extension = true;
    QStringList Log;
};

std::unique_ptr<TMacAddressInfo> Device(const QString& mac, int32_t line) {
    auto d = std::make_unique<TMacAddressInfo>();
    d->MACAddress = mac;
    d->DirectoryNumber = QStringLiteral("2001");
    d->Line_Index = line;
    return d;
}

class LoginDevices : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        // Each call replaces Made and destroys the form before it, so pointers to the earlier form
        // dangle and its Log is lost. Other names get no form.
        UI.MakeForm = [this](const QString& name) -> IConsoleForm* {
            if (name != "MACAddressDetailsForm") return nullptr;
            Made = std::make_unique<FakeMACForm>();
            return Made.get();
        };
    }
    std::unique_ptr<FakeMACForm> Made;
    FakeLoginDialog Login;
};

TEST_F(LoginDevices, TheReplysDevicesFillTheFormWhichIsShown) {
    EXPECT_EQ(TLoginDevices::DeviceCount(), 0);
    EXPECT_FALSE(Made); // asking does not make the form
    TLoginDevices::ClearForm();
    ASSERT_TRUE(Made);
    TLoginDevices::AddDevice(Device("SEP0011", 1));
    TLoginDevices::AddDevice(Device("SEP0022", 2));
    // A null record is ignored: the count stays at 2 and no third Add is logged.
    TLoginDevices::AddDevice(nullptr);
    EXPECT_EQ(TLoginDevices::DeviceCount(), 2);
    TLoginDevices::ShowForm();
    // "ClearForm" being still in the Log also shows that all the calls reached one and the same
    // form.
    EXPECT_EQ(Made->Log, (QStringList{"ClearForm", "Add(SEP0011)", "Add(SEP0022)", "Show"}));
    EXPECT_EQ(Made->Devices[1]->Line_Index, 2);

    // The next login's reply starts from an empty form.
    TLoginDevices::ClearForm();
    EXPECT_EQ(TLoginDevices::DeviceCount(), 0);
}

TEST_F(LoginDevices, ARecordWithoutAStartMarkerStillMakesTheForm) {
    // No ClearForm comes first here, so adding the record has to create the form itself.
    TLoginDevices::AddDevice(Device("SEP0033", 1));
    ASSERT_TRUE(Made);
    EXPECT_EQ(Made->DeviceCount(), 1);
}

TEST_F(LoginDevices, AFailedDeviceLoginHandsTheLoginWindowBack) {
    TLoginDevices::DeviceLoginFailed(); // no login window: nothing to do
    UI.RegisteredForms["LoginForm"] = &Login;
    TLoginDevices::DeviceLoginFailed();
    // The list compares in order: controls are enabled before the focus moves.
    EXPECT_EQ(Login.Log, (QStringList{"EnableFormControls", "FocusExtension"}));

    // With "Use existing device details" on, the extension is disabled: the check box takes the focus.
    Login.Log.clear();
    Login.Extension = false;
    TLoginDevices::DeviceLoginFailed();
    EXPECT_EQ(Login.Log, (QStringList{"EnableFormControls", "FocusExistingDeviceDetails"}));
}

TEST_F(LoginDevices, WithoutAFormNothingIsShownOrCounted) {
    // Removes the factory set in SetUp, so no form can be made and each call below must cope
    // without one.
    UI.MakeForm = nullptr;
    TLoginDevices::ClearForm();
    TLoginDevices::AddDevice(Device("SEP0044", 1));
    TLoginDevices::ShowForm();
    EXPECT_EQ(TLoginDevices::DeviceCount(), 0);
}

} // namespace
} // namespace sessiontest
