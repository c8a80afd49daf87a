// The device records of the login reply reach the duplicate-device form through the port's form
// registry; a reply without any hands the login window back with the primary-line message.

#include "ReplyTestSupport.h"

#include "ct_client/ServerRecords.h"
#include "session/LoginDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sessiontest {
namespace {

class FakeMACForm : public IMACAddressDetailsForm {
public:
    void ClearForm() override {
        Devices.clear();
        Log << "ClearForm";
    }
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override {
        Log << "Add(" + info->MACAddress + ")";
        Devices.push_back(std::move(info));
    }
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

TMacAddressInfo Device(const QString& mac, int32_t line) {
    TMacAddressInfo d;
    d.MACAddress = mac;
    d.DirectoryNumber = QStringLiteral("2001");
    d.Line_Index = line;
    return d;
}

class LoginDevices : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        UI.MakeForm = [this](const QString& name) -> IConsoleForm* {
            if (name != "MACAddressDetailsForm") return nullptr;
            Made = std::make_unique<FakeMACForm>();
            return Made.get();
        };
    }
    std::unique_ptr<FakeMACForm> Made;
    FakeLoginDialog Login;
    const QString PrimaryLine = "To login the extension number must be a primary line.\r\n\r\n"
                                "Please enter a valid extension.";
};

TEST_F(LoginDevices, TheReplysDevicesFillTheFormWhichIsShown) {
    TLoginDevices::Start();
    ASSERT_TRUE(Made);
    const TMacAddressInfo first = Device("SEP0011", 1), second = Device("SEP0022", 2);
    TLoginDevices::Add(first);
    TLoginDevices::Add(second);
    TLoginDevices::End();
    EXPECT_EQ(Made->Log, (QStringList{"ClearForm", "Add(SEP0011)", "Add(SEP0022)", "Show"}));
    EXPECT_EQ(Made->Devices[1]->Line_Index, 2);
    EXPECT_EQ(Made->Devices[1]->DirectoryNumber, "2001");
    EXPECT_TRUE(Boxes().isEmpty());

    // The next login's reply starts from an empty form.
    TLoginDevices::Start();
    EXPECT_EQ(Made->DeviceCount(), 0);
}

TEST_F(LoginDevices, ARecordWithoutAStartMarkerStillMakesTheForm) {
    TLoginDevices::Add(Device("SEP0033", 1));
    ASSERT_TRUE(Made);
    EXPECT_EQ(Made->DeviceCount(), 1);
}

TEST_F(LoginDevices, NoDeviceShowsThePrimaryLineMessageAndHandsTheLoginWindowBack) {
    UI.RegisteredForms["LoginForm"] = &Login;
    TLoginDevices::Start();
    TLoginDevices::End();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("AutoMsgBox(%1,4,1,)").arg(PrimaryLine)});
    EXPECT_EQ(Made->Log, QStringList{"ClearForm"});
    EXPECT_EQ(Login.Log, (QStringList{"EnableFormControls", "FocusExtension"}));

    // With "Use existing device details" on, the extension is disabled: the check box takes the focus.
    Login.Log.clear();
    Login.Extension = false;
    TLoginDevices::End();
    EXPECT_EQ(Login.Log, (QStringList{"EnableFormControls", "FocusExistingDeviceDetails"}));
}

TEST_F(LoginDevices, WithoutFormsOrLoginWindowOnlyTheMessageIsShown) {
    UI.MakeForm = nullptr;
    TLoginDevices::Start();
    TLoginDevices::Add(Device("SEP0044", 1));
    TLoginDevices::End();
    EXPECT_EQ(Boxes().size(), 1);
}

} // namespace
} // namespace sessiontest
