/*
 * Builds three dialogs, each filled through its SetEnvironment. The two that concern a call keep
 * its CallID rather than a pointer and look the call up again when the operator acts, because by
 * then it may have ended or left the phone. What the operator chooses is handed on: to
 * GP_WMAnswerCall, to the call control window as a message, or to the agent as a request. The
 * e-mail dialog touches no call and just gives back the chosen text.
 */
#include "dialogs/CallReplyForms.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/CallWindowMessages.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Writes nothing while G_LoggingOn is off. Both fields go into a single arg call, so a "%1" inside
// the text is not taken for a placeholder.
void ReplyFormTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QLatin1String(routine), text));
}

// Gives nullptr for a negative ID, such as the -1 a form starts with, and when there is no
// extension. Callers therefore need one null check for "no call", "no phone" and "call has ended".
TLocalCall* ReplyFormCall(int32_t callID) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

// The call on the operator's phone, else the one held in the service queue.
TCustomCallObject* ReplyFormAnyCall(int32_t callID) {
    // The phone is searched first, so a call found there wins over an entry with the same ID in
    // the service queue.
    if (TLocalCall* call = ReplyFormCall(callID)) return call;
    return G_ServiceQueueList && callID >= 0 ? G_ServiceQueueList->ServiceCalls.FindCall(callID) : nullptr;
}

// The parent owns the memo, so the forms keep a plain pointer and never delete it.
QPlainTextEdit* ReadOnlyMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    return memo;
}

} // namespace

// The match is exact and case-sensitive: "NOW" gives "&Take Call", while "now" or an unknown type
// gives an empty string. TXMLMsgReplyForm::SetEnvironment takes the empty string as the sign to
// hide the button, so a new reply type needs an entry here before it can be sent.
QString GP_PageReplyButtonCaption(const QString& replyType) {
    if (replyType == QLatin1String("NOW")) return QStringLiteral("&Take Call");
    if (replyType == QLatin1String("CAMPON")) return QStringLiteral("&Queue Call");
    if (replyType == QLatin1String("VMAIL")) return QStringLiteral("&Voice Mail");
    return {};
}

// ---- Salutation -------------------------------------------------------------------------------------------

TSalutationForm::TSalutationForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SalutationForm"));
    setWindowTitle(QStringLiteral("Salutation"));
    auto* layout = new QVBoxLayout(this);
    FMemo = ReadOnlyMemo(this, "SalutationMemo");
    layout->addWidget(FMemo, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    // As the default button, Close also takes an Enter that keyPressEvent passes on to QDialog, so
    // Enter closes the window when there is no ringing call.
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(360, 200);
}

// A null call is allowed: the text is still shown, and the ID of -1 makes the later lookup fail,
// so Enter only closes the window.
void TSalutationForm::SetEnvironment(const QString& text, TLocalCall* call) {
    GP_CatchLogContinue("TSalutationForm.SetEnvironment", [&] {
        FCallID = call ? call->CallID : -1;
        FMemo->setPlainText(text);
    });
}

// Enter on either part of the keyboard answers the call if it is still alerting. Any other key,
// and Enter for a call that has ended or was already answered, goes on to QDialog, which presses
// the default button or handles Escape.
void TSalutationForm::keyPressEvent(QKeyEvent* event) {
    bool consumed = false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        GP_CatchLogContinue("TSalutationForm.FormShortCut", [&] {
            // The operator answers the call from its greeting, while it still rings.
            const TLocalCall* call = ReplyFormCall(FCallID);
            // This return leaves only the lambda; consumed stays false and the key reaches QDialog
            // below.
            if (!call || call->Status() != ICDAC_STATUS_ALERTING) return;
            ReplyFormTrace("TSalutationForm.FormShortCut", QString());
            consumed = true;
        });
    if (consumed) {
        // The answer runs once the window is down, as a posted answer would.
        const int32_t callID = FCallID;
        // The ID is copied before this, since the queued lambda must not read a member of a form
        // that may be gone when it runs. For the same reason the parent or the application, not
        // this form, is the receiver: a queued call is dropped when its receiver is destroyed.
        accept();
        QMetaObject::invokeMethod(
            parentWidget() ? static_cast<QObject*>(parentWidget()) : qApp,
            [callID] { GP_WMAnswerCall(callID); }, Qt::QueuedConnection);
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Page response ----------------------------------------------------------------------------------------

TXMLMsgReplyForm::TXMLMsgReplyForm(TNameLookup lookup, QWidget* parent)
    : QDialog(parent), FLookup(std::move(lookup)) {
    setObjectName(QStringLiteral("XMLMsgReplyForm"));
    setWindowTitle(QStringLiteral("Message Response"));
    auto* layout = new QVBoxLayout(this);
    FMemo = ReadOnlyMemo(this, "XMLMsgReplyMemo");
    layout->addWidget(FMemo, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FClear = new QPushButton(QStringLiteral("Clear Call"), this);
    FClear->setObjectName(QStringLiteral("ClearCallButton"));
    // This caption holds only until SetEnvironment replaces it with the one for the reply type or
    // hides the button.
    FSend = new QPushButton(QStringLiteral("&Send Call Now"), this);
    FSend->setObjectName(QStringLiteral("SendCallButton"));
    FClose = new QPushButton(QStringLiteral("&Close"), this);
    FClose->setObjectName(QStringLiteral("CloseButton"));
    for (QPushButton* button : {FClear, FSend, FClose})
        row->addWidget(button);
    layout->addLayout(row);
    connect(FSend, &QPushButton::clicked, this, [this] { SendCallButtonClick(); });
    connect(FClear, &QPushButton::clicked, this, [this] { ClearCallButtonClick(); });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 260);
}

// Composes the memo from the page and its answer, then picks the buttons that suit the call. A
// null call leaves the form as it was; any other call must carry a PageResponse, as it is read
// without a check.
void TXMLMsgReplyForm::SetEnvironment(TCustomCallObject* call) {
    GP_CatchLogContinue("TXMLMsgReplyForm.SetEnvironment", [&] {
        if (!call) return;
        FCallID = call->CallID;
        const TXMLMsgResponse& response = *call->PageResponse;
        FReplyType = response.ReplyType;
        const QString number = response.ReplyExtn;
        QString responder = call->CallForName;
        // The shown name and the stored one differ. With CallForName "Ann" and number 204 the memo
        // says "Ann (204)" and FResponder is "Ann". Without a CallForName the lookup supplies the
        // name; if it finds none, the memo shows just "204" and FResponder stays empty.
        // SendCallButtonClick writes FResponder back to the call, so the number must not be part
        // of it.
        if (responder.isEmpty()) {
            const QString found = FLookup && !number.isEmpty() ? FLookup(number) : QString();
            FResponder = found;
            responder = found.isEmpty() ? number : found + QStringLiteral(" (%1)").arg(number);
        } else {
            FResponder = responder;
            if (!number.isEmpty()) responder += QStringLiteral(" (%1)").arg(number);
        }
        QStringList lines;
        lines << QStringLiteral("%1 says:").arg(response.OriginalSender);
        // Each line of the message is indented separately, so a message of several lines stays
        // visibly apart from the "says:" and "responds:" headings.
        for (const QString& line : response.Line4.split(QLatin1Char('\n')))
            lines << QStringLiteral("  ") + line;
        lines << QString() << QStringLiteral("%1 responds:").arg(responder);
        QString kind;
        // The text comes back through the reference argument.
        response.GetResponseText(kind);
        lines << QStringLiteral("  ") + kind;
        FMemo->setPlainText(lines.join(QLatin1Char('\n')));

        // Only data items can be cleared from here; for other calls the button is hidden.
        FClear->setVisible(call->Instance == ICDAC_INSTANCE_DATA);
        const QString caption = GP_PageReplyButtonCaption(FReplyType);
        FSend->setVisible(!caption.isEmpty());
        if (!caption.isEmpty()) FSend->setText(caption);
        // The choice follows the visibility rules above, so the default is never a hidden button:
        // Send if the reply type has a caption, else Clear for a data item, else Close.
        QPushButton* byDefault = !caption.isEmpty()                      ? FSend
                                 : call->Instance == ICDAC_INSTANCE_DATA ? FClear
                                                                         : FClose;
        // The flag is also removed from the other two, because the form may have been filled
        // before with another default.
        for (QPushButton* button : {FClear, FSend, FClose})
            button->setDefault(button == byDefault);
        // Focus goes to the same button because a focused push button in a dialog acts as the
        // default; focus left elsewhere could make Enter press a different one.
        byDefault->setFocus();
    });
}

QString TXMLMsgReplyForm::MemoText() const {
    return FMemo->toPlainText();
}

// If the call is no longer on the phone or in the queue, nothing is sent and the form stays open.
void TXMLMsgReplyForm::SendCallButtonClick() {
    GP_CatchLogContinue("TXMLMsgReplyForm.SendCallButtonClick", [&] {
        ReplyFormTrace("TXMLMsgReplyForm.SendCallButtonClick", QStringLiteral("ReplyType:") + FReplyType);
        TCustomCallObject* call = ReplyFormAnyCall(FCallID);
        if (!call) return;
        // The name is set before the message is posted, so that it is already on the call when the
        // page response is processed.
        call->CallForName = FResponder;
        GP_Service<ICallControlWindow>().PostCallMessage(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::ProcessPageResponse, TCallKey{FCallID}));
        accept();
    });
}

// Takes one of two ways, depending on where the call is now. A call on the phone is completed
// through a message to the call window; an item in the service queue is deleted by a request to
// the agent. Neither way closes the form here.
void TXMLMsgReplyForm::ClearCallButtonClick() {
    GP_CatchLogContinue("TXMLMsgReplyForm.ClearCallButtonClick", [&] {
        if (ReplyFormCall(FCallID)) {
            GP_Service<ICallControlWindow>().PostCallMessage(std::make_unique<TCallWindowEvent>(
                TCallWindowMessage::AssignCallState, TCallKey{FCallID, ICDNCS_COMPLETECALL}));
            return;
        }
        // A data item held in the service queue is deleted there.
        if (!dynamic_cast<TServiceQCall*>(ReplyFormAnyCall(FCallID))) return;
        // Without a queue reference the request could not say where to delete from, so nothing is
        // sent.
        const QString queue = CC_ServiceQueueRef();
        if (queue.isEmpty()) return;
        TICDAgent& agent = CC_Agent();
        int32_t invokeID = 0;
        // The lambda captures invokeID by reference, so the agent gets the value it holds when the
        // lambda runs, not a copy of the 0 set above.
        CC_SendRequest("TXMLMsgReplyForm.ClearCallButtonClick",
                       QStringLiteral("G_OperatorOBJ.DeleteQueuedDataCall(%1,%2)").arg(queue).arg(FCallID),
                       QStringLiteral("DeleteQueuedDataCall"), invokeID,
                       [&] { return agent.DeleteQueuedDataCall(invokeID, queue, FCallID); });
    });
}

// ---- E-mail choice ----------------------------------------------------------------------------------------

TEmailAddressForm::TEmailAddressForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EmailAddressForm"));
    setWindowTitle(QStringLiteral("Multiple Email Choice"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select Email:"), this));
    FCombo = new QComboBox(this);
    FCombo->setObjectName(QStringLiteral("EmailComboBox"));
    layout->addWidget(FCombo);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The old entries are removed first, so filling the form again does not mix two contacts'
// addresses. An empty list leaves the box empty, and SelectedAddress then returns an empty string.
void TEmailAddressForm::SetEnvironment(const QStringList& addresses) {
    GP_CatchLogContinue("TEmailAddressForm.SetEnvironment", [&] {
        FCombo->clear();
        FCombo->addItems(addresses);
        if (!addresses.isEmpty()) FCombo->setCurrentIndex(0);
    });
}

// Returns the current entry even after Cancel, so the caller must look at the dialog's result
// first.
QString TEmailAddressForm::SelectedAddress() const {
    return FCombo->currentText();
}
