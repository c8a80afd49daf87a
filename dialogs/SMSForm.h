#pragma once
// The "Send SMS" dialog: the operator picks one of a contact's numbers or types one, checks the
// originator, picks a predefined message and may add free text; the message is queued on the SMS sender
// and the dialog closes. When the sender later reports a failure the main window fills the same dialog
// from the pending request and shows it again. Main thread.

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomContactRepository;

// A message sent and waiting for its result, kept by the main window under its invoke id.
struct TSMSRequest {
    int32_t InvokeID = 0;
    QString VendorRef;
    QString FromText;
    QString ToNumber;
    QString FreeText;
    QString MessageRef; // empty when no predefined message was chosen
    QString MessageText;
    TCustomContactRepository* Contact = nullptr; // not owned
    int32_t ResultCode = 0;
};

struct TSMSMessageChoice {
    QString Reference;
    QString Caption;
    QString Text;
    bool FreeText = false; // the operator may add text of his own after it
};
struct TSMSMessageGroup {
    QString Caption;
    bool Expanded = false;
    std::vector<TSMSMessageChoice> Messages;
};

// What the dialog needs of the session and of the SMS sender.
class ISMSFormPort {
public:
    virtual ~ISMSFormPort() = default;
    // The session's SMS message groups and their messages, in display order.
    virtual std::vector<TSMSMessageGroup> MessageGroups() = 0;
    // The vendor reference for a message to the contact (nullptr: a typed number): the contact's
    // directory region's, else the operator's community's, else the system default's; empty when none.
    virtual QString VendorReference(TCustomContactRepository* contact) = 0;
    // The vendor's name; false when the sender lists no such vendor.
    virtual bool VendorName(const QString& reference, QString& name) = 0;
    virtual int32_t NoOfSMS(const QString& reference, const QString& text) = 0;
    // Queues the message; 0 and the request's invoke id, or the sender's refusal code.
    virtual int32_t SendSMS(int32_t& invokeID, const QString& reference, const QString& text,
                            const QString& from, const QString& to) = 0;
    virtual void AddPendingRequest(std::unique_ptr<TSMSRequest> request) = 0;
    // The picture of a number type in the number list; none by default.
    virtual QIcon NumberTypeImage(int32_t /*numberType*/) { return {}; }
};

class TSMSForm : public QDialog {
public:
    TSMSForm(ISMSFormPort& port, QWidget* parent = nullptr);

    // Fills the dialog for a new message to the contact (its numbers), or to the number without one.
    void SetEnvironment(TCustomContactRepository* contact, const QString& number);
    // Fills the dialog from a request whose send failed, and shows why.
    void SetFailureEnvironment(const TSMSRequest& request);

    // The text sent: the chosen message, " - " and the free text when the message takes some, or the free
    // text alone without a message.
    QString GetMsgText() const;
    // The dialog's text for a sender's result code; empty for codes without one.
    static QString GetSMSErrorDescription(int32_t code);

    QLineEdit* VendorEdit() const { return FVendorEdit; }
    QComboBox* ContactNoCombo() const { return FContactNoCombo; }
    QLineEdit* RecipEdit() const { return FRecipEdit; }
    QLineEdit* ContactNoMask() const { return FContactNoMask; }
    QLineEdit* FromEdit() const { return FFromEdit; }
    QTreeWidget* MessagesTreeView() const { return FMessagesTreeView; }
    QPlainTextEdit* FreeFormatMsgMemo() const { return FFreeFormatMsgMemo; }
    QLabel* MsgCountNumLbl() const { return FMsgCountNumLbl; }
    QLabel* CharUsedLblNum() const { return FCharUsedLblNum; }
    QLabel* WarningLbl() const { return FWarningLbl; }
    QLabel* VendorLbl() const { return FVendorLbl; }
    QLabel* ToLbl() const { return FToLbl; }
    QLabel* FromLbl() const { return FFromLbl; }
    QPushButton* SMSButton() const { return FSMSButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // Handlers.
    void SMSButtonClick();
    void MessagesTreeViewChange();
    void MessagesTreeViewClick();
    void FreeFormatMsgMemoChange();
    void FromEditChange();
    void RecipEditChange();
    void RecipEditKeyUp();
    void ContactNoComboSelect();
    void ContactNoComboCloseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateFormDisplay();
    void FindVendor(TCustomContactRepository* contact);
    void RebuildMessages();
    const TSMSMessageChoice* SelectedMessage() const;
    void EnableMemo(bool enabled);
    void ShowWarning(const QString& text);
    static void SetLabelColour(QLabel* label, bool red);
    int ComboIndexOf(const QString& number) const;

    ISMSFormPort& FPort;
    TCustomContactRepository* FContact = nullptr;
    QString FVendorRef;
    bool FHasVendor = false;
    std::vector<TSMSMessageGroup> FGroups;

    QLineEdit* FVendorEdit;
    QComboBox* FContactNoCombo;
    QLineEdit* FRecipEdit;
    QLineEdit* FContactNoMask;
    QLineEdit* FFromEdit;
    QTreeWidget* FMessagesTreeView;
    QPlainTextEdit* FFreeFormatMsgMemo;
    QLabel* FMsgCountNumLbl;
    QLabel* FCharUsedLblNum;
    QLabel* FWarningLbl;
    QLabel* FVendorLbl;
    QLabel* FToLbl;
    QLabel* FFromLbl;
    QPushButton* FSMSButton;
    QPushButton* FCancelButton;
};
