// The login window with a recording host: when Login may be pressed, what a regular and a single sign-on
// login hand to the session, the remembered device, the administrator's message before the window, and
// the duplicate-device dialog's rows and buttons.

#include "DialogsTestSupport.h"

#include "ct_client/ServerRecords.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/LoginForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using dialogstest::DialogTest;

// Drives the login form and the duplicate-device form against a recording host, so a test reads
// the outcome from the host's call list, the widgets and the global startup settings. SetUp seeds
// those settings before a window exists, and Make then builds a form and loads it, so a test that
// needs other settings must change them before calling Make. Host calls are kept as text with
// their arguments, which lets one comparison check the values and their order. G_LoginKind is
// shared global state too, and a test that changes it has to put it back.
class LoginForm : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        QelStartupCfg->UserExt = QStringLiteral("2001");
        QelStartupCfg->DeviceMACAddress = QStringLiteral("SEP001122334455");
        QelStartupCfg->DeviceLineNumber = 2;
    }
    // Gives the caller a fresh form on the shared Host. Settings changed later need another form,
    // as the test of the number characters shows.
    std::unique_ptr<TLoginForm> Make() {
        auto form = std::make_unique<TLoginForm>(Host);
        form->SetEnvironment();
        return form;
    }

    // The forms are built on this object, so it has to outlive them. As a fixture member it does,
    // because locals of a test body are destroyed first.
    dialogstest::RecordingHost Host;
    dialogstest::RecordingForms Forms;
};

TEST_F(LoginForm, LoginButtonNeedsANameAndAnExtension) {
    const auto form = Make();
    struct Case {
        const char* Name;
        const char* Extension;
        bool Enabled;
    };
    // Both fields count without their outer blanks: three spaces are as good as empty, while " op
    // " with " 7 " is enough. The passphrase is not filled in, yet the first row expects an
    // enabled button.
    const Case cases[] = {{"operator1", "2001", true},
                          {"   ", "2001", false},
                          {"operator1", "  ", false},
                          {"", "", false},
                          {" op ", " 7 ", true}};
    // One form serves every row, so the button has to follow the text both ways: on, off for three
    // rows, then on again.
    for (const Case& c : cases) {
        form->LoginNameEdit()->setText(QString::fromLatin1(c.Name));
        form->ExtensionEdit()->setText(QString::fromLatin1(c.Extension));
        EXPECT_EQ(form->LoginButton()->isEnabled(), c.Enabled)
            << "'" << c.Name << "' '" << c.Extension << "'";
    }
}

TEST_F(LoginForm, RegularLoginHandsOverTheTypedDetailsAndEmptiesThePassphrase) {
    QelStartupCfg->UseExistingLoginName = true;
    QelStartupCfg->UserName = QStringLiteral("operator1");
    const auto form = Make();
    EXPECT_EQ(form->LoginNameEdit()->text(), "operator1");
    EXPECT_TRUE(form->RememberMyNameCheckBox()->isChecked());
    EXPECT_TRUE(form->ExistingDeviceDetailsCheckBox()->isEnabled());
    EXPECT_FALSE(form->ExistingDeviceDetailsCheckBox()->isChecked());
    form->PasswordEdit()->setText(QStringLiteral("Demo-1"));
    // Shown for the picture and the simulated mouse click; tests that call LoginBtnClick directly
    // press Login without showing the window.
    form->show();
    SaveScreen(*form, QStringLiteral("login"));
    QTest::mouseClick(form->LoginButton(), Qt::LeftButton);
    // The arguments are name, passphrase, extension, device address and line. With the device box
    // unticked the address is empty and the line is -1, although SetUp stored both.
    EXPECT_EQ(Host.Calls, (QStringList{"ResetSSOStage", "Login(operator1,Demo-1,2001,,-1)"}));
    EXPECT_EQ(G_LoginKind, lkRegular);
    // The call above still carries Demo-1, so emptying the field loses nothing of what was handed
    // over.
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    // Waiting for the server: nothing can be changed until the session gives the controls back.
    EXPECT_FALSE(form->LoginNameEdit()->isEnabled());
    EXPECT_FALSE(form->LoginButton()->isEnabled());
    form->EnableFormControls();
    EXPECT_TRUE(form->LoginNameEdit()->isEnabled());
    EXPECT_TRUE(form->LoginButton()->isEnabled());
    // The choices enabled at login were stored.
    EXPECT_FALSE(QelStartupCfg->UseExistingLoginDeviceDetails);
    EXPECT_TRUE(QelStartupCfg->UseExistingLoginName);
}

TEST_F(LoginForm, ExistingDeviceDetailsPassTheRememberedDevice) {
    QelStartupCfg->UseExistingLoginDeviceDetails = true;
    const auto form = Make();
    EXPECT_TRUE(form->ExistingDeviceDetailsCheckBox()->isChecked());
    // The remembered device brings its own extension, so the field is locked while the box is
    // ticked.
    EXPECT_FALSE(form->ExtensionEdit()->isEnabled());
    EXPECT_FALSE(form->ExtensionEnabled());
    form->LoginNameEdit()->setText(QStringLiteral("operator1"));
    form->PasswordEdit()->setText(QStringLiteral("pw"));
    form->LoginBtnClick();
    // The disabled field still supplies 2001, and the stored address and line take the place of
    // the empty text and -1.
    EXPECT_EQ(Host.Calls.last(), "Login(operator1,pw,2001,SEP001122334455,2)");
    // Unchecking gives the extension back.
    form->EnableFormControls();
    form->show();
    QTest::mouseClick(form->ExistingDeviceDetailsCheckBox(), Qt::LeftButton);
    EXPECT_TRUE(form->ExtensionEdit()->isEnabled());
}

TEST_F(LoginForm, WithoutARememberedExtensionTheDeviceBoxIsOffAndNotStored) {
    // The setting asks for the remembered device, but there is no extension to go with it, so the
    // box must come up unticked and greyed.
    QelStartupCfg->UserExt.clear();
    QelStartupCfg->UseExistingLoginDeviceDetails = true;
    const auto form = Make();
    EXPECT_FALSE(form->ExistingDeviceDetailsCheckBox()->isEnabled());
    EXPECT_FALSE(form->ExistingDeviceDetailsCheckBox()->isChecked());
    form->LoginNameEdit()->setText(QStringLiteral("operator1"));
    form->ExtensionEdit()->setText(QStringLiteral("2002"));
    form->LoginBtnClick();
    EXPECT_EQ(Host.Calls.last(), "Login(operator1,,2002,,-1)");
    // A greyed box is not the user's choice, so its unticked state must not overwrite the stored
    // true. In the regular login the box was enabled, and false was stored.
    EXPECT_TRUE(QelStartupCfg->UseExistingLoginDeviceDetails);
}

TEST_F(LoginForm, NumericExtensionsAcceptOnlyTheNumberCharacters) {
    const auto form = Make();
    form->ExtensionEdit()->clear();
    form->ExtensionEdit()->setFocus();
    // Typed as keys so that each character meets the filter by itself: only the letter is dropped
    // from 2a0#1*, which leaves 20#1*.
    QTest::keyClicks(form->ExtensionEdit(), QStringLiteral("2a0#1*"));
    EXPECT_EQ(form->ExtensionEdit()->text(), "20#1*");
    Qelcfg->ContactNumberType = QStringLiteral("numeric");
    const auto anyText = Make();
    anyText->ExtensionEdit()->clear();
    QTest::keyClicks(anyText->ExtensionEdit(), QStringLiteral("2a0"));
    EXPECT_EQ(anyText->ExtensionEdit()->text(), "2a0");
}

TEST_F(LoginForm, SingleSignOnAsksForTheRealmWithoutAPassphrase) {
    QelStartupCfg->SSO_User = true;
    QelStartupCfg->LastUPN = QStringLiteral("op@example.org");
    const auto form = Make();
    EXPECT_EQ(form->LoginNameEdit()->text(), "op@example.org");
    EXPECT_FALSE(form->PasswordEdit()->isEnabled());
    // The refusal ends the login inside the button press, so the form has to recover before
    // LoginBtnClick returns.
    Host.RealmResult = false;
    form->LoginBtnClick();
    // No Login entry follows, since the press goes no further than the realm request, made with
    // the text of the name field.
    EXPECT_EQ(Host.Calls, (QStringList{"ResetSSOStage", "RequestRealmDetails(op@example.org)"}));
    EXPECT_EQ(G_LoginKind, lkSSO);
    // A refused realm request gives the window back.
    EXPECT_TRUE(form->LoginButton()->isEnabled());
    // Giving the controls back must not open the passphrase field, which stays off for single
    // sign-on.
    EXPECT_FALSE(form->PasswordEdit()->isEnabled());
    // The login kind outlives this test, so the regular kind is restored for those that follow.
    G_LoginKind = lkRegular;
}

TEST_F(LoginForm, DeclinedAdministratorMessageCancelsWithoutTheWindow) {
    Host.Before = QStringLiteral("Authorised users only.");
    const auto form = Make();
    // Registered ahead of ShowModal, which does not return until the windows it opens are closed.
    WhenModal([](QWidget* modal) {
        auto* message = qobject_cast<TCMATextForm*>(modal);
        // A failure here leaves the lambda, not the test, and keeps the null pointer from being
        // used below.
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->windowTitle(), "Message from the Administrator");
        EXPECT_EQ(message->MessageMemo()->toPlainText(), "Authorised users only.");
        SaveScreen(*message, QStringLiteral("administrator-message"));
        QTest::mouseClick(message->DeclineButton(), Qt::LeftButton);
    });
    EXPECT_EQ(form->ShowModal(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    // Neither ResetSSOStage nor Login is listed: declining ends the attempt before a login starts.
    EXPECT_EQ(Host.Calls, (QStringList{"ResetLoginState", "Logout"}));
}

TEST_F(LoginForm, AcceptedAdministratorMessageOpensTheWindowAndABlankOneIsNotShown) {
    for (const QString& text : {QStringLiteral("Read this."), QStringLiteral("   ")}) {
        Host.Before = text;
        const auto form = Make();
        int modals = 0;
        // Held in a std::function so that it can name itself: after accepting the message it
        // registers again to meet the login window.
        std::function<void(QWidget*)> step = [&](QWidget* modal) {
            ++modals;
            if (auto* message = qobject_cast<TCMATextForm*>(modal)) {
                QTest::mouseClick(message->AcceptButton(), Qt::LeftButton);
                WhenModal(step);
            } else {
                EXPECT_EQ(modal, form.get());
                form->reject();
            }
        };
        WhenModal(step);
        EXPECT_EQ(form->ShowModal(), QDialog::Rejected);
        // "Read this." brings two modal windows, the message and the login window; three spaces
        // trim to nothing and bring the login window alone.
        EXPECT_EQ(modals, text.trimmed().isEmpty() ? 1 : 2) << text.toStdString();
    }
}

// Builds one record and gives its ownership to the caller; the line goes to Line_Index, by which
// the rows are expected to be sorted.
std::unique_ptr<TMacAddressInfo> Device(const char* mac, int32_t line, const char* partition = "") {
    auto info = std::make_unique<TMacAddressInfo>();
    info->MACAddress = QString::fromLatin1(mac);
    info->DirectoryNumber = QStringLiteral("2001");
    info->DeviceDesc = QStringLiteral("Phone %1").arg(QLatin1String(mac));
    info->PartitionIdentifier = QString::fromLatin1(partition);
    info->Line_Index = line;
    return info;
}

TEST_F(LoginForm, DuplicateDevicesInLineOrderAndOKContinuesWithTheChoice) {
    const auto login = Make();
    TMACAddressDetailsForm devices(Host);
    devices.ClearForm();
    // The lines arrive as 3, 1, 2, null, 2. The null is dropped, leaving four rows, and SEP-B1
    // stays before SEP-B2 because equal lines keep the order in which they were added.
    devices.AddMACAddressDetails(Device("SEP-C", 3));
    devices.AddMACAddressDetails(Device("SEP-A", 1, "Internal"));
    devices.AddMACAddressDetails(Device("SEP-B1", 2));
    devices.AddMACAddressDetails(nullptr);
    devices.AddMACAddressDetails(Device("SEP-B2", 2));
    ASSERT_EQ(devices.DeviceCount(), 4);
    QStringList order;
    for (int32_t i = 0; i < devices.DeviceCount(); ++i)
        order << devices.Row(i)->MACAddress;
    EXPECT_EQ(order, (QStringList{"SEP-A", "SEP-B1", "SEP-B2", "SEP-C"}));
    // Nothing chosen: OK is off and Cancel is the default.
    EXPECT_FALSE(devices.OKButton()->isEnabled());
    EXPECT_TRUE(devices.CancelButton()->isDefault());
    // Puts the login window into its waiting state, so that the last check can tell that closing
    // the device dialog ended it.
    login->DisableFormControls();
    devices.ShowNonBlocking();
    // Showing the dialog selects the first row, SEP-A, which fills the details and moves the
    // default from Cancel to OK.
    EXPECT_EQ(devices.MacAddressComboBox()->currentIndex(), 0);
    EXPECT_EQ(devices.DetailEdit(2)->text(), "Internal");
    EXPECT_EQ(devices.DetailEdit(3)->text(), "None");
    EXPECT_TRUE(devices.OKButton()->isDefault());
    SaveScreen(devices, QStringLiteral("duplicate-device"));
    // Index 2 counts in the sorted rows, so it is SEP-B2 and not the third device added.
    devices.MacAddressComboBox()->setCurrentIndex(2);
    QTest::mouseClick(devices.OKButton(), Qt::LeftButton);
    EXPECT_EQ(Host.Calls.last(), "ContinueLogin(SEP-B2,2)");
    EXPECT_FALSE(devices.isVisible());
    // Closing gives the login window its controls back.
    EXPECT_TRUE(login->LoginNameEdit()->isEnabled());
}

} // namespace
