// The window's answers to the call status handling: the call's own windows close when the call ends, and
// the window comes up for calls that need the operator.

#include "call_handling/CallListFeed.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowParkPage.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowSerialCalls.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>

#include <mutex>

namespace {

// The text is built by the caller even while logging is off, so keep it cheap. Both values go in
// with a single arg call, so a percent sign inside the text is not taken for a place marker.
void CallFormsTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QLatin1String(routine), text));
}

} // namespace

// Each window is looked up on its own, so a missing one does not keep the others open. One guard
// covers them all: an exception in an earlier step skips the later ones.
void TCallPanels::CloseCallForms(int32_t callID) {
    GP_CatchLogContinue("GP_CloseCallForms", [&] {
        if (FParkPage) FParkPage->CloseCallForms(callID);
        if (FSerialCalls) FSerialCalls->CloseForm(callID);
        TWindowPresenceWarning* presence = FWindow.PresenceWarning();
        TPresenceSetWarningForm* form = presence ? presence->Form() : nullptr;
        // There is one presence form for the whole window, so the call must match too: the end of
        // call 12 leaves a warning shown for call 15 open.
        if (form && form->isVisible() && presence->WarningCallID() == callID) {
            CallFormsTrace("GP_CloseCallForms",
                           QStringLiteral("Presence warning of the ended call closed,CallID:%1").arg(callID));
            // Rejected, not accepted: DisplayPresenceWarning accepts the form when the operator
            // goes on with the action, and an ended call must not go on.
            form->reject();
        }
    });
}

void TCallPanels::CloseHoldForm() {
    if (FParkPage) FParkPage->CloseHoldForm();
}

void TCallPanels::CloseCodeEntry(int32_t callID) {
    if (FParkPage) FParkPage->CloseCodeEntry(callID);
}

void TCallPanels::MaximizeApp(int32_t mode) {
    FWindow.MaximizeApp(mode);
}

// Looks first at the calls waiting in all queues, then at the calls in the progress list. If
// something throws on the way, the answer is what was found up to then.
bool TCallPanels::HasPriorityCall() const {
    bool priority = false;
    GP_CatchLogContinue("Genproc.HasPriorityCall", [&] {
        if (G_QueuesList) {
            // The lock covers the walk over the waiting calls alone and is released before the
            // progress rows are read.
            std::lock_guard lock(G_QueuesList->CallsLock);
            const TQCallPriorityList& waiting = G_QueuesList->AllQueues->QueueCalls;
            for (int32_t i = 0; i < waiting.Count() && !priority; ++i)
                priority = waiting.Items(i) && waiting.Items(i)->PriorityFlagged();
        }
        if (priority || !G_ServiceQueueList) return;
        for (const TCallProgressRow& row : FCallEvents->CallProgressRows()) {
            const TCustomQueueCall* held = G_ServiceQueueList->ServiceCalls.FindCall(row.CallID);
            // A flagged call in the service queue counts only once it is a recall; one that is
            // merely held there does not. A row whose call has already left the service queue is
            // passed over.
            if (held && held->PriorityFlagged() && GP_IsRecallCall(*held)) {
                priority = true;
                return;
            }
        }
    });
    return priority;
}

// Accepts modes 0 to 3 and ignores others. Mode 0 gives way as soon as the current calls list has
// a row, and mode 3 is the only one that works while the operator is unavailable.
void TConsoleWindow::MaximizeApp(int32_t mode) {
    GP_CatchLogContinue("GP_MaximizeApp", [&] {
        if (mode < 0 || mode > 3) return;
        if (mode == 0 && FCallPanels && FCallPanels->CurrentCalls().rowCount() > 0) return;
        const bool available = G_LocalEnvironment && G_LocalEnvironment->IsAvailable();
        if (!available && mode != 3) return;
        if (isMinimized()) {
            CallFormsTrace("GP_MaximizeApp", QStringLiteral("Restore,Mode:%1").arg(mode));
            // Only the minimized bit is cleared, so a window that was maximized before comes back
            // maximized.
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            show();
        }
        // Only when the console is not the application in front: a window, menu or dialog of its own
        // that the operator works in keeps the focus.
        if (!QApplication::activeWindow() && !QApplication::activePopupWidget()) {
            CallFormsTrace("GP_MaximizeApp", QStringLiteral("Bring to front,Mode:%1").arg(mode));
            raise();
            activateWindow();
        }
    });
}

void TConsoleWindow::SetupFormPosition() {
    GP_CatchLogContinue("TConsoleForm.SetupFormPosition", [&] {
        // No screen is found when the middle of the window lies outside them all, for instance
        // after a monitor was unplugged; the window's own screen is used then.
        QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen) screen = this->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QSize size(area.width() / 2, area.height() / 2);
        resize(size);
        // Centres by the size the window really took, since a minimum size can keep it larger than
        // asked. In a 1920 by 1040 area at 0,0 it asks for 960 by 520 and lands at 480,260; held
        // at 1000 wide, it lands at 460.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    });
}
