// The call lists automatic answering reads, as the window's call panels hold them, and the dial key.

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"

#include "call_handling/CallStatus.h"
#include "call_handling/DialKey.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"

#include <QAbstractItemView>

// Answers call-list questions from the call panels and the queues list, and hands timer ticks and
// dial requests on to the code that acts on them. Counts are read from the panels at each call, so
// no copy is kept here. Typed and explicit dialling both end in GP_ProcessDialKey.
int32_t TConsoleWindow::ActiveCallCount() const {
    return FCallPanels ? FCallPanels->CurrentCalls().rowCount() : 0;
}

int32_t TConsoleWindow::QueuedCallCount() const {
    return FCallPanels ? FCallPanels->QueuedCalls().rowCount() : 0;
}

void TConsoleWindow::ExecRingTimer() {
    FCallPanels->Sounds().ExecRingTimer();
}

void TConsoleWindow::ExecBeepTimer() {
    FCallPanels->Sounds().ExecBeepTimer();
}

void TConsoleWindow::SelectCallProgressCall(int32_t callID) {
    auto* view = qobject_cast<QAbstractItemView*>(Part(QStringLiteral("CallProgressListView")));
    const int32_t row = FCallPanels ? FCallPanels->CallProgress().RowOf(callID) : -1;
    // RowOf's row is checked against the view's own model: with 3 rows, row 3 or -1 leaves the
    // selection alone.
    if (view && view->model() && row >= 0 && row < view->model()->rowCount())
        view->setCurrentIndex(view->model()->index(row, 0));
}

bool TConsoleWindow::ResetAnswerRequested(int32_t callID) {
    TCustomQueueCall* call = G_QueuesList ? G_QueuesList->AllQueues->QueueCalls.FindCall(callID) : nullptr;
    // False means no queues list or no such call, and nothing was changed.
    if (!call) return false;
    call->Answering = false;
    call->FailedAnswers = 0;
    return true;
}

// The automatic dial: what stands in the dial box is dialled as typed.
void TConsoleWindow::ExecDialTimer() {
    // A tick during dial key processing is dropped, so it starts no second dial.
    if (!FCallPanels || G_ProcessingDialKey) return;
    const QString text = FCallPanels->DialingBoxText();
    // Trimming serves only the blank test: " 12 " is passed on with its spaces.
    if (!text.trimmed().isEmpty()) GP_ProcessDialKey(nullptr, nullptr, 0, TDialKeyMode::Plain, text);
}

bool TConsoleWindow::ProcessingDialKey() const {
    return G_ProcessingDialKey;
}

void TConsoleWindow::ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number,
                                    int32_t key, TDialKeyMode mode, const QString& destination) {
    GP_ProcessDialKey(contact, number, key, mode, destination);
}

QString TConsoleWindow::RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) {
    // A given contact wins over the number's row; with neither, the result is an empty string.
    if (!contact && number) contact = number->Row();
    return contact ? contact->RRGRef() : QString();
}
