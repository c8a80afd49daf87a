#pragma once
// The login window: login name, pass phrase and extension with the two remembered choices. It hands a
// regular login, or the start of a single sign-on login, to the session and waits disabled; the session
// closes it with OK on success or gives its controls back after a failure. The pass phrase leaves the edit
// as a secure string and the edit is emptied at once.

#include "session/connection/LoginDevices.h"
#include "session/connection/LoginServices.h"

#include <QDialog>

class IDialogsHost;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog, public ILoginWindow, public ILoginDialog {
    Q_OBJECT
public:
    TLoginForm(IDialogsHost& host, QWidget* parent = nullptr);
    ~TLoginForm() override;

    // Fills the dialog from the current-user settings; between creation and ShowModal.
    void SetEnvironment();
    // The administrator's before-login text first (declined: Cancel, the dialog is not shown), then the
    // dialog; its result.
    int ShowModal();

    // ILoginWindow, ILoginDialog.
    bool Visible() const override { return isVisible(); }
    QString LoginName() const override;
    QString Extension() const override;
    void EnableFormControls() override;
    void CloseWithOK() override { done(QDialog::Accepted); }
    bool ExtensionEnabled() const override;
    void FocusExtension() override;
    void FocusExistingDeviceDetails() override;

    void DisableFormControls();
    void LoginBtnClick();

    QLineEdit* LoginNameEdit() const { return FLoginName; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QLineEdit* ExtensionEdit() const { return FExtension; }
    QCheckBox* RememberMyNameCheckBox() const { return FRemember; }
    QCheckBox* ExistingDeviceDetailsCheckBox() const { return FExisting; }
    QPushButton* LoginButton() const { return FLoginBtn; }
    QPushButton* CancelButton() const { return FCancelBtn; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetControlState(QWidget* control, bool enable);
    void ExistingDeviceDetailsCheckBoxClick();
    void LoginNameChange();
    bool SSOUser() const;

    IDialogsHost& FHost;
    QGroupBox* FAgentDetails;
    QGroupBox* FDeviceDetails;
    QLineEdit* FLoginName;
    QLineEdit* FPassword;
    QCheckBox* FRemember;
    QCheckBox* FExisting;
    QLabel* FExtensionLabel;
    QLineEdit* FExtension;
    QPushButton* FLoginBtn;
    QPushButton* FCancelBtn;
    QPushButton* FHelpBtn;
};

// The login window while it exists; nullptr otherwise.
extern TLoginForm* G_LoginForm;

// The duplicate-device dialog: the operator picks which of the phones configured with the login extension
// to log in on. The rows are kept in line-number order; OK continues the login with the chosen device.
class TMACAddressDetailsForm : public QDialog, public IMACAddressDetailsForm {
    Q_OBJECT
public:
    TMACAddressDetailsForm(IDialogsHost& host, QWidget* parent = nullptr);
    ~TMACAddressDetailsForm() override;

    void ClearForm() override;
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override;
    int32_t DeviceCount() const override { return int32_t(FRows.size()); }
    void ShowNonBlocking() override { open(); }

    // The row the operator sees at an index, in list order.
    const TMacAddressInfo* Row(int32_t index) const;
    class QComboBox* MacAddressComboBox() const {
        return FCombo;
    }
    QPushButton* OKButton() const { return FOK; }
    QPushButton* CancelButton() const { return FCancel; }
    QLineEdit* DetailEdit(int32_t index) const { return FDetails[index]; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MacAddressComboBoxChange();
    void OKButtonClick();

    IDialogsHost& FHost;
    std::vector<std::unique_ptr<TMacAddressInfo>> FRows;
    class QComboBox* FCombo;
    QLineEdit* FDetails[4];
    QPushButton* FOK;
    QPushButton* FCancel;
};
