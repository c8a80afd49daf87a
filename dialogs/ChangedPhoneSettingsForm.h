#pragma once
// The notice that the operator's own phone has been set to do not disturb or to forward its calls. It
// offers only logging out: no close icon, Alt+F4 refused; the session closes it when the phone is back to
// normal.

#include <QDialog>

class QLabel;
class QPushButton;

// What the Logout button checks before it closes the notice: each refusal has shown its own message.
class ILogoutChecks {
public:
    virtual ~ILogoutChecks() = default;
    virtual bool ActiveOrHeldCalls() = 0;
    virtual bool RestrictedLogout() = 0;
    // 7 when the operator keeps an unsaved new contact.
    virtual int32_t IgnorePendingChanges() = 0;
};

class TChangedPhoneSettingsForm : public QDialog {
    Q_OBJECT
public:
    TChangedPhoneSettingsForm(ILogoutChecks& checks, QWidget* parent = nullptr);

    // The reason shown; the do-not-disturb picture for strDO_NOT_DISTURB_SET, forwarding otherwise.
    void SetEnvironment(const QString& reason);
    void LogoutButtonClick();
    bool DoNotDisturbPicture() const { return FDoNotDisturb; }
    QLabel* ReasonLabel() const { return FReason; }
    QPushButton* LogoutButton() const { return FLogout; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    // Escape does not close the notice.
    void reject() override {}

private:
    ILogoutChecks& FChecks;
    QLabel* FReason;
    QLabel* FImage;
    QPushButton* FLogout;
    bool FCloseAllowed = true;
    bool FDoNotDisturb = false;
};
