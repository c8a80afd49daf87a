#pragma once
// The pass-phrase change dialog: old, new and confirmed phrase with the strength meter under the new one.
// The change goes to the CT server through the session; while it is outstanding the dialog is dimmed and
// disabled, and the server's confirmation or refusal, routed here by the session, ends the attempt. A
// forced change (the server reset the phrase) warns, asks before it is cancelled and logs out on Yes; when
// it interrupted a login, success continues that login.

#include <QDialog>

#include <cstdint>

class IDialogsHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TEntropyStrengthMeter;

// Which edit takes the focus after a refusal.
enum TPassphraseFocus : uint8_t { pfKeep, pfOld, pfNew };

struct TPassphraseRefusal {
    QString Reason;
    TPassphraseFocus Focus = pfKeep;
};

// The reason text of a refused change: the single reasons 104, 154 and 163 by their own text, otherwise
// the rule bits (0x100 alphabetic ... 0x1000 upper-case, 0x2000 invalid length) listed one per line under
// their heading; generalText when no bit is set.
TPassphraseRefusal GP_PassphraseRefusal(int32_t reason, const QString& generalText);

class TPassphraseChangeForm : public QDialog {
    Q_OBJECT
public:
    TPassphraseChangeForm(IDialogsHost& host, QWidget* parent = nullptr);
    ~TPassphraseChangeForm() override;

    void SetEnvironment(bool forced, bool duringLogin);

    // The session's answers to the request.
    void ChangeConfirmed();
    void FailureCallback();
    void ChangeCompletion(bool success);

    void ChangePassphraseButtonClick();
    // Cancel and the close icon: a forced change asks first; refused while the request is outstanding.
    void reject() override;
    // The session's close (logout, lost connection): the session is over, so nothing is asked and no
    // logout sent; an outstanding attempt ends, since its answer can no longer come.
    void CloseUnasked();

    bool Forced() const { return FForced; }
    bool Waiting() const { return FWaiting; }
    QLineEdit* OldPassphraseEdit() const { return FOld; }
    QLineEdit* NewPassphraseEdit() const { return FNew; }
    QLineEdit* ConfirmPassphraseEdit() const { return FConfirm; }
    QPushButton* ChangePassphraseButton() const { return FChange; }
    QPushButton* CancelButton() const { return FCancel; }
    QWidget* WarningMsgPanel() const { return FWarning; }
    TEntropyStrengthMeter* EntropyStrengthMeter() const { return FMeter; }

private:
    void PassphraseEditChange();
    void SetControlsEnabled(bool enabled);

    IDialogsHost& FHost;
    QWidget* FWarning;
    QLineEdit* FOld;
    QLineEdit* FNew;
    QLineEdit* FConfirm;
    TEntropyStrengthMeter* FMeter;
    QPushButton* FChange;
    QPushButton* FCancel;
    QWidget* FOverlay;
    QWidget* FFocusAfterFailure = nullptr;
    bool FForced = false;
    bool FDuringLogin = false;
    bool FWaiting = false;
    bool FAnswered = false;
    bool FClosedUnasked = false;
};

// The open pass-phrase dialog; nullptr while none is open.
extern TPassphraseChangeForm* G_PassphraseChangeForm;
