/*
 * Passes the call message handlers' requests on to the call panels, the park page or an action,
 * and keeps no call state of its own.
 */
#include "console_window/CallMessageWindow.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowParkPage.h"
#include "session/calls/LocalCall.h"

#include <QAction>

std::vector<int32_t> TCallMessageWindow::CurrentCallRowIDs() const {
    std::vector<int32_t> rows;
    const TCallListModel& current = FPanels.CurrentCalls();
    for (int32_t row = 0; row < current.rowCount(); ++row)
        rows.push_back(current.CallIDAt(row));
    return rows;
}

bool TCallMessageWindow::SalutationShowing() const {
    return FPanels.ParkPage().SalutationShowing();
}

void TCallMessageWindow::ShowSalutation(const QString& greeting, TLocalCall* call) {
    FPanels.ParkPage().ShowSalutation(greeting, call);
}

void TCallMessageWindow::AnswerNextQueuedCall() {
    // Nothing happens when the registry lacks the action.
    if (QAction* action = FWindow.Actions().Action("QueuedCallsAnswerNextAction")) action->trigger();
}

void TCallMessageWindow::AnswerSelectedQueuedCall() {
    // Answers only while the active calls list is empty.
    FPanels.QueuedCallAnswerAction();
}

void TCallMessageWindow::AnswerSelectedCall() {
    // Without a selected active call this only writes a trace.
    FPanels.AnswerAction();
}
