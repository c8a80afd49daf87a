#pragma once
// Small modal windows shown around a call: the greeting of the call's filter (Enter answers the call
// while it still rings), the response to a page about the call (with the way to send the call on that the
// responder chose), and the choice among a contact's e-mail addresses.

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TCustomCallObject;
class TLocalCall;

class TSalutationForm final : public QDialog {
public:
    explicit TSalutationForm(QWidget* parent = nullptr);
    void SetEnvironment(const QString& text, TLocalCall* call);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* FMemo;
    int32_t FCallID = -1;
};

class TXMLMsgReplyForm final : public QDialog {
public:
    // The directory's display name for a number; empty when it knows none.
    using TNameLookup = std::function<QString(const QString& number)>;
    explicit TXMLMsgReplyForm(TNameLookup lookup, QWidget* parent = nullptr);
    // The call on the operator's phone or held in the service queue.
    void SetEnvironment(TCustomCallObject* call);

    QString MemoText() const;
    QPushButton* SendCallButton() const { return FSend; }
    QPushButton* ClearCallButton() const { return FClear; }
    QPushButton* CloseButton() const { return FClose; }

private:
    void SendCallButtonClick();
    void ClearCallButtonClick();

    TNameLookup FLookup;
    QPlainTextEdit* FMemo;
    QPushButton* FSend;
    QPushButton* FClear;
    QPushButton* FClose;
    int32_t FCallID = -1;
    QString FResponder;
    QString FReplyType;
};

class TEmailAddressForm final : public QDialog {
public:
    explicit TEmailAddressForm(QWidget* parent = nullptr);
    void SetEnvironment(const QStringList& addresses);
    QString SelectedAddress() const;

private:
    QComboBox* FCombo;
};

// The send button's caption for a reply type; empty: the button is hidden.
QString GP_PageReplyButtonCaption(const QString& replyType);
