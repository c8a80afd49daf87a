#include "console_window/CallMessageWindow.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "session/calls/LocalCall.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The salutation on the screen, if any: one at a time.
QPointer<QMessageBox> G_SalutationBox;

} // namespace

std::vector<int32_t> TCallMessageWindow::CurrentCallRowIDs() const {
    std::vector<int32_t> rows;
    const TCallListModel& current = FPanels.CurrentCalls();
    for (int32_t row = 0; row < current.rowCount(); ++row)
        rows.push_back(current.CallIDAt(row));
    return rows;
}

bool TCallMessageWindow::SalutationShowing() const {
    return G_SalutationBox && G_SalutationBox->isVisible();
}

void TCallMessageWindow::ShowSalutation(const QString& greeting, TLocalCall* call) {
    const int32_t callID = call->CallID;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Salutation"), greeting, QMessageBox::Close,
                    &FWindow);
    QPushButton* answer = box.addButton(QStringLiteral("&Answer"), QMessageBox::AcceptRole);
    G_SalutationBox = &box;
    box.exec();
    G_SalutationBox = nullptr;
    // The window's short cut answers the call it was shown for, if it still rings.
    if (box.clickedButton() == answer) GP_WMAnswerCall(callID);
}

void TCallMessageWindow::AnswerNextQueuedCall() {
    if (QAction* action = FWindow.Actions().Action("QueuedCallsAnswerNextAction")) action->trigger();
}

void TCallMessageWindow::AnswerSelectedQueuedCall() {
    FPanels.QueuedCallAnswerAction();
}

void TCallMessageWindow::AnswerSelectedCall() {
    FPanels.AnswerAction();
}
