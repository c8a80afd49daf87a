#pragma once
// The administrator's two texts that every operator must accept: one before the login window opens, one
// after a successful login. TCMAMessage assembles them from the CT server's numbered blocks; TCMATextForm
// shows one of them with Accept and Decline. Declining logs the operator out (after login) or keeps the
// login window from opening (before).

#include "session/environment/LocalEnvironmentSlots.h"

#include <QDialog>
#include <QStringList>

class IDialogsHost;
class QPlainTextEdit;
class QPushButton;

class TCMAMessage final : public IAdministratorMessage {
public:
    // "CMABL" fills the before-login text, "CMAAL" the after-login text; another code is logged and
    // dropped. A block below the text's line count goes in at its index, any other is appended.
    void AddText(int32_t blockNo, const QString& text, const QString& kind) override;
    QString GetText() const override { return FAfterLogin.join(QLatin1Char('\n')); }
    QString GetBeforeLoginText() const override { return FBeforeLogin.join(QLatin1Char('\n')); }
    // Asks the CT server for the "CMA" environment properties, unless that request is still pending.
    void RequestText() override;
    void Clear() override;

private:
    QStringList FBeforeLogin;
    QStringList FAfterLogin;
};

// The factory the session environment makes its administrator message with; registered once by the
// program (GP_RegisterService<IAdministratorMessageFactory>).
class TCMAMessageFactory final : public IAdministratorMessageFactory {
public:
    std::unique_ptr<IAdministratorMessage> MakeAdministratorMessage(TLocalEnvironment& env) override;
};

class TCMATextForm : public QDialog {
    Q_OBJECT
public:
    TCMATextForm(IDialogsHost& host, QWidget* parent = nullptr);

    QPlainTextEdit* MessageMemo() const { return FMemo; }
    QPushButton* AcceptButton() const { return FAccept; }
    QPushButton* DeclineButton() const { return FDecline; }

protected:
    void showEvent(QShowEvent* event) override;
    // Only the buttons end the form: Escape declines, the window has no close icon.
    void closeEvent(QCloseEvent* event) override;

public:
    // Decline, and Escape: the logout command runs, the form ends with Cancel.
    void reject() override;

private:
    IDialogsHost& FHost;
    QPlainTextEdit* FMemo;
    QPushButton* FAccept;
    QPushButton* FDecline;
};
