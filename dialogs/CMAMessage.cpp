/*
 * Collects the administrator's texts and makes the operator accept or decline one of them.
 * RequestText asks the server for the blocks, AddText sorts each block into the before-login or
 * after-login lines, and the getters join those lines. TCMATextForm does not touch that object: it
 * takes its text from the host each time it is shown, and declining calls the host's logout.
 */
#include "dialogs/CMAMessage.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "dialogs/DialogsHost.h"
#include "session/core/ConsoleCore.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelXMLConfig.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void CMATrace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

} // namespace

void TCMAMessage::AddText(int32_t blockNo, const QString& text, const QString& kind) {
    GP_CatchLogContinue("TCMAMessage.AddText", [&] {
        QStringList* lines = kind == QLatin1String("CMABL")   ? &FBeforeLogin
                             : kind == QLatin1String("CMAAL") ? &FAfterLogin
                                                              : nullptr;
        if (!lines) {
            CMATrace(QStringLiteral("\"TCMAMessage.AddText\",\"Invalid CMA Message type code.\""));
            return;
        }
        // Inserts and never overwrites. Block 1 arriving first is appended to the empty list;
        // block 0 then goes in at index 0, giving 0, 1. A repeated number pushes the earlier text
        // down a line.
        if (blockNo >= 0 && blockNo < lines->size())
            lines->insert(blockNo, text);
        else
            lines->append(text);
        CMATrace(QStringLiteral("\"TCMAMessage.AddText\",\"Updated CMA Message Text object.\",\"Type: ") +
                 kind + QStringLiteral("\",\"Block Index: ") + QString::number(blockNo) + QLatin1Char('"'));
    });
}

void TCMAMessage::RequestText() {
    GP_CatchLogContinue("TCMAMessage.RequestText", [&] {
        // A nonzero id means a request is still out; a second one would bring the same blocks
        // again, and AddText would add them twice.
        if (!G_InvokeIDs || !G_OperatorOBJ || G_InvokeIDs->AdministratorMessageProperty != 0) return;
        const int32_t count = Qelcfg ? Qelcfg->NoOfRecordsPerConfigRequest : 0;
        CMATrace(
            QStringLiteral("\"TCMAMessage.RequestText\",\"ICDGetConfigurationInfo(ICDCTR_ENVIRONMENTPROPERTY,"
                           "CMA,%1)\"")
                .arg(count));
        int32_t invokeId = 0;
        const int32_t result = G_OperatorOBJ->ICDGetConfigurationInfo(invokeId, ICDCTR_ENVIRONMENTPROPERTY,
                                                                      QStringLiteral("CMA"), count);
        // Kept only on success, so that a failed request does not block the next attempt.
        if (result == ICDRC_SUCCESS) G_InvokeIDs->AdministratorMessageProperty = invokeId;
        CMATrace(QStringLiteral("\"TCMAMessage.RequestText\",\"ICDGetConfigurationInfo - ") +
                 GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
                 QLatin1Char('"'));
    });
}

// Empties the texts but leaves the pending invoke id alone, so RequestText still sends nothing
// while that id is nonzero.
void TCMAMessage::Clear() {
    FBeforeLogin.clear();
    FAfterLogin.clear();
    CMATrace(QStringLiteral("\"TCMAMessage.Clear\",\"CMA Messages cleared.\""));
}

std::unique_ptr<IAdministratorMessage> TCMAMessageFactory::MakeAdministratorMessage(TLocalEnvironment&) {
    return std::make_unique<TCMAMessage>();
}

TCMATextForm::TCMATextForm(IDialogsHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FHost(host),
      FMemo(new QPlainTextEdit(this)), FAccept(new QPushButton(QStringLiteral("&Accept"), this)),
      FDecline(new QPushButton(QStringLiteral("&Decline"), this)) {
    setObjectName(QStringLiteral("CMATextForm"));
    setWindowTitle(QStringLiteral("Message from the Administrator"));
    FMemo->setObjectName(QStringLiteral("MessageMemo"));
    FMemo->setReadOnly(true);
    // Leaves the keyboard to the two buttons; the text is scrolled with the mouse.
    FMemo->setFocusPolicy(Qt::NoFocus);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FAccept->setObjectName(QStringLiteral("AcceptButton"));
    FAccept->setDefault(true);
    FDecline->setObjectName(QStringLiteral("DeclineButton"));
    connect(FAccept, &QPushButton::clicked, this, &QDialog::accept);
    // reject is virtual, so this runs the override below, logout included.
    connect(FDecline, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FAccept);
    buttons->addWidget(FDecline);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    layout->addLayout(buttons);
    resize(480, 320);
}

void TCMATextForm::showEvent(QShowEvent* event) {
    GP_CatchLogContinue("TCMATextForm.FormShow", [&] {
        FMemo->clear();
        // Chosen at each showing, not at construction, so one form can serve both before and after
        // the login.
        FMemo->setPlainText(FHost.LoggedIn() ? FHost.AfterLoginText() : FHost.BeforeLoginText());
        CMATrace(QStringLiteral("\"TCMATextForm.FormShow\",\"CMA Message Displayed\""));
    });
    QDialog::showEvent(event);
}

// The base class would turn a close request into reject, and so into a logout. The buttons are not
// affected, since they end the dialog without needing this event to be accepted.
void TCMATextForm::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TCMATextForm::reject() {
    GP_CatchLogContinue("TCMATextForm.DeclineButtonClick", [&] {
        CMATrace(QStringLiteral("\"TCMATextForm.DeclineButtonClick\",\"CMA Message Declined\""));
        FHost.Logout();
    });
    // Outside the guarded block, so the form ends as rejected even if the logout raises.
    QDialog::reject();
}
