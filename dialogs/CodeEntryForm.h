#pragma once
// The code the network wants before it connects a dialled call: a forced authorisation code or a client
// matter code, typed as digits, "#" and "*". The code is handed on ending in "#" and is never written to
// the trace log. Closing other than with OK, Abort or Ignore asks first, since the call is then cleared.

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QMessageBox;
class TLocalCall;

class TCodeForm final : public QDialog {
public:
    explicit TCodeForm(QWidget* parent = nullptr);

    // codeKind: the kind's name ("Forced Authorisation Code", "Client Matter Code").
    void SetEnvironment(const QString& codeKind, TLocalCall* call);
    // The typed code, trimmed, followed by "#".
    QString GetCode() const;
    // Asks whether the operator gives up the code (and with it the call); true: yes.
    bool DoesUserWantToCancel();
    // The question DoesUserWantToCancel asks (its answer is given by this, for the tests).
    void SetCancelQuestion(std::function<bool(const QString& caption, const QString& text)> question) {
        FQuestion = std::move(question);
    }

    void done(int result) override;
    // The console's own close, when the code no longer matters (the call moved on, the session ended):
    // with a result that clears nothing (Abort, Ignore), without a question. A question already up goes
    // with the window, and its answer, should one still come, changes nothing.
    void CloseUnasked(int result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* FCodeTypeLabel;
    QLineEdit* FCode;
    std::function<bool(const QString&, const QString&)> FQuestion;
    QPointer<QMessageBox> FQuestionBox;
    bool FAsked = false;
    bool FClosedUnasked = false;
};

// What TCodeForm's edit takes: digits, "#" and "*", at most 17 of them.
bool GP_CodeTextAcceptable(const QString& text);
