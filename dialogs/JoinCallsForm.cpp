/*
 * Lists calls with tick boxes and sends one request that joins the ticked ones to a primary call.
 * SetEnvironment fills the rows and must run before the dialog is shown. Rows and the primary call
 * are held as call ids, not pointers, and are looked up again on the extension when the request is
 * built, so a call that ended meanwhile is left out. Ticks drive the state of the Join button and
 * the select-all box; a click on that box drives the ticks, with signals blocked so that the two
 * don't answer each other.
 */
#include "dialogs/JoinCallsForm.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/SecondaryCallList.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/messages/InvokeIDs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Item data role under which a row keeps its CallID, the only link from a row back to its call.
constexpr int kJoinCallIDRole = Qt::UserRole + 1;

// The extension's present call with this id, or nullptr when there is no extension or no such
// call. The pointer is for immediate use and is not kept.
TLocalCall* JoinExtensionCall(int32_t callID) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension ? extension->FindCall(callID) : nullptr;
}

} // namespace

TJoinCallsForm::TJoinCallsForm(std::function<QString(TLocalCall*)> rowText, QWidget* parent)
    : QDialog(parent), FRowText(std::move(rowText)) {
    setObjectName(QStringLiteral("JoinCallsForm"));
    auto* layout = new QVBoxLayout(this);
    FDescriptionLabel = new QLabel(
        QStringLiteral("Select the calls you wish to join by ticking the box next to the call."), this);
    FDescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    FDescriptionLabel->setWordWrap(true);
    layout->addWidget(FDescriptionLabel);
    FSelectAllCheckBox = new QCheckBox(QStringLiteral("Select/unselect all"), this);
    FSelectAllCheckBox->setObjectName(QStringLiteral("SelectAllCheckBox"));
    layout->addWidget(FSelectAllCheckBox);
    FCallsCheckListBox = new QListWidget(this);
    FCallsCheckListBox->setObjectName(QStringLiteral("CallsCheckListBox"));
    layout->addWidget(FCallsCheckListBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FJoinCallsButton = new QPushButton(QStringLiteral("Join Calls"), this);
    FJoinCallsButton->setObjectName(QStringLiteral("JoinCallsButton"));
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Keeps Cancel from becoming the default button when it gets the focus.
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FJoinCallsButton);
    buttons->addWidget(FCancelButton);
    layout->addLayout(buttons);
    connect(FJoinCallsButton, &QPushButton::clicked, this, [this] { JoinCallsButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes only from the operator, not from setChecked, so SetButtonStates can set the
    // box without changing the rows.
    connect(FSelectAllCheckBox, &QCheckBox::clicked, this, [this] { SelectAllCheckBoxClick(); });
    connect(FCallsCheckListBox, &QListWidget::itemChanged, this, [this] { CallsCheckListBoxClickCheck(); });
    resize(460, 240);
}

void TJoinCallsForm::SetEnvironment(TLocalCall* primaryCall) {
    GP_CatchLogContinue("TJoinCallsForm.SetEnvironment", [&] {
        // -1 stands for no primary call.
        FPrimaryCallID = primaryCall ? primaryCall->CallID : -1;
        setWindowTitle(QString(strJOIN_CALLS_ON_LINE)
                           .replace(QStringLiteral("%s"),
                                    primaryCall && primaryCall->Line ? primaryCall->Line->DN : QString()));
        // Each row is already in the list when its data, flags and check state are set, and each
        // of these would report itemChanged. Blocked, the button states are worked out once, after
        // the last row.
        const QSignalBlocker blocker(FCallsCheckListBox);
        FCallsCheckListBox->clear();
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        if (extension)
            for (int32_t i = 0; i < extension->Calls.Count(); ++i) {
                TLocalCall* call = extension->Calls.Items(i);
                // Skips the primary call itself and calls that are in a conference or have left
                // one.
                if (call == primaryCall || call->InConference() || call->LeftConference()) continue;
                auto* row = new QListWidgetItem(FRowText ? FRowText(call) : QString(), FCallsCheckListBox);
                row->setData(kJoinCallIDRole, call->CallID);
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                // Rows start ticked, so joining everything takes one click; setting a check state
                // is also what makes the box appear.
                row->setCheckState(Qt::Checked);
            }
        if (FCallsCheckListBox->count() > 0) FCallsCheckListBox->setCurrentRow(0);
        SetButtonStates();
        FCallsCheckListBox->setFocus();
    });
}

void TJoinCallsForm::SetButtonStates() {
    GP_CatchLogContinue("TJoinCallsForm.SetButtonStates", [&] {
        int ticked = 0;
        for (int row = 0; row < FCallsCheckListBox->count(); ++row)
            if (FCallsCheckListBox->item(row)->checkState() == Qt::Checked) ++ticked;
        // An empty list compares 0 with 0: the box is shown ticked while Join stays disabled. With
        // 2 of 3 rows ticked the box is clear and Join is enabled.
        FSelectAllCheckBox->setChecked(ticked == FCallsCheckListBox->count());
        FJoinCallsButton->setEnabled(ticked > 0);
        // Join is the default button only while it can be used, so Enter doesn't point at a
        // disabled button.
        FJoinCallsButton->setDefault(ticked > 0);
    });
}

void TJoinCallsForm::CallsCheckListBoxClickCheck() {
    GP_CatchLogContinue("TJoinCallsForm.CallsCheckListBoxClickCheck", [&] {
        // The box follows the rows here, never the other way round.
        const QSignalBlocker blocker(FSelectAllCheckBox);
        SetButtonStates();
    });
}

void TJoinCallsForm::SelectAllCheckBoxClick() {
    GP_CatchLogContinue("TJoinCallsForm.SelectCheckBoxClick", [&] {
        // The box has already changed when clicked arrives, so this is the new state to give to
        // the rows.
        const bool all = FSelectAllCheckBox->isChecked();
        {
            // Without the block the first changed row would call SetButtonStates, which could
            // reset the box halfway through the loop.
            const QSignalBlocker blocker(FCallsCheckListBox);
            for (int row = 0; row < FCallsCheckListBox->count(); ++row)
                FCallsCheckListBox->item(row)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
        }
        // Worked out here because the rows were changed silently; a ticked box over an empty list
        // still leaves Join disabled.
        const bool join = FCallsCheckListBox->count() > 0 && all;
        FJoinCallsButton->setEnabled(join);
        FJoinCallsButton->setDefault(join);
    });
}

// Returns an empty string when no ticked call is left, which JoinCallsButtonClick takes as nothing
// to send. With three ticked rows of which one call has ended, the list names the other two. A
// call without a line is still listed, with an empty device.
QString TJoinCallsForm::SecondaryCallListXML() const {
    TSecondaryCallList list = NewSecondaryCallList();
    for (int row = 0; row < FCallsCheckListBox->count(); ++row) {
        const QListWidgetItem* item = FCallsCheckListBox->item(row);
        if (item->checkState() != Qt::Checked) continue;
        const TLocalCall* call = JoinExtensionCall(item->data(kJoinCallIDRole).toInt());
        if (!call) continue; // gone while the dialog was open
        TXMLCallItemType* callItem = list.List->Add();
        callItem->SetCallID(call->CallID);
        callItem->DeviceID()->SetDDID(call->Line ? call->Line->DDID : QString());
    }
    return list.List->Count() > 0 ? list.List->XML() : QString();
}

void TJoinCallsForm::JoinCallsButtonClick() {
    GP_CatchLogContinue("TJoinCallsForm.JoinCallsButtonClick", [&] {
        const QString xml = SecondaryCallListXML();
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        // The primary call is looked up again: it may have ended while the dialog was open.
        const TLocalCall* primary = JoinExtensionCall(FPrimaryCallID);
        // If anything the request needs is gone, nothing is sent and the dialog still closes
        // below.
        if (xml.isEmpty() || !agent || !primary || !primary->Line || !G_InvokeIDs) return;
        const QString device = primary->Line->DDID;
        // The xml is filled in last, so a percent sign followed by a digit in it isn't taken for a
        // placeholder.
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TJoinCallsForm.JoinCallsButtonClick(%1,%2,%3)")
                                 .arg(device)
                                 .arg(primary->CallID)
                                 .arg(xml));
        // A reference to the stored number itself, so the second trace shows the value it has
        // after the request.
        int32_t& slot = G_InvokeIDs->JoinCalls;
        const int32_t result = agent->JoinCalls(slot, device, primary->CallID, xml, -1);
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral("\"TJoinCallsForm.JoinCallsButtonClick\",\"G_OperatorObj.JoinCalls - "
                               "%1\",\"Invoke: %2\"")
                    .arg(GP_GetReturnCode(result))
                    .arg(slot));
    });
    // Outside the guarded block: the dialog closes whether the request was sent, refused or
    // skipped.
    accept();
}
