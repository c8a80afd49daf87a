// The presence warning before the console calls or transfers to a contact: when the operator asked to be
// warned and one of the contact's presence sources says the contact is not available, the presence window
// shows the contact and the action stops; the operator goes on from the window (an action that reaches
// here while it is open closes it and goes on) or closes it. Within the act that went on, the operator is
// not asked again about the call. A call the operator already sent on past the warning carries the
// override mark, which lets the next check through once. A serial call waiting in the service queue is not
// warned about there: the first time its next destination needs a decision it comes back to the
// operator's calls in progress, marked as stopped at the presence check, and the warning shows when the
// operator takes it up again.

#include "call_handling/HeldCallDisplay.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/PresenceStatus.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/LocalCall.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"

#include <algorithm>

namespace {

void CallPresenceWarningTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_DisplayPresenceWarning\",\"%1\"").arg(text));
}

// One of the contact's six presence statuses is in use for the contact and does not report it available:
// the statuses the window follows, those the presence server reports among them.
bool CallPresenceWarningNeeded(const TWindowPresenceWarning* window, TCustomContactRepository& contact) {
    TPresenceStatuses statuses{};
    if (window) {
        window->StatusesOf(contact, statuses);
    } else if (const IContactPresence* presence = contact.Presence()) {
        for (TDriverType type : kDriverTypes)
            statuses[type] = dynamic_cast<TCustomPresenceStatus*>(presence->Status(type));
    }
    return std::any_of(statuses.begin(), statuses.end(), [](const TCustomPresenceStatus* status) {
        return status && status->CanSubscribe() && !status->IsAvailable();
    });
}

} // namespace

TWindowPresenceWarning* TCallPanels::PresenceWindow() const {
    return FWindow.PresenceWarning();
}

bool TCallPanels::PresenceWindowOpen() const {
    const TWindowPresenceWarning* window = PresenceWindow();
    const TPresenceSetWarningForm* form = window ? window->Form() : nullptr;
    return form && form->isVisible();
}

bool TCallPanels::DisplayPresenceWarning(TCustomCallObject* call, TCustomContactRepository* contact) {
    TWindowPresenceWarning* window = PresenceWindow();
    TPresenceSetWarningForm* form = window ? window->Form() : nullptr;
    if (form && form->isVisible()) {
        // The operator goes on from the window: it closes and the action runs.
        CallPresenceWarningTrace(QStringLiteral("Presence already visible"));
        form->accept();
        return false;
    }
    if (call && call->CallID >= 0 && call->CallID == FPresenceAnsweredCallID) {
        // Earlier in the same act the operator went on from the window: not asked twice.
        CallPresenceWarningTrace(QStringLiteral("Presence already answered"));
        return false;
    }
    if (!G_DBUserPreferences || !G_DBUserPreferences->GetPresenceStatusPrompt()) {
        CallPresenceWarningTrace(QStringLiteral("Presence prompt not set"));
        return false;
    }
    if (!contact) {
        CallPresenceWarningTrace(QStringLiteral("No contact"));
        return false;
    }
    if (!CallPresenceWarningNeeded(window, *contact)) {
        CallPresenceWarningTrace(QStringLiteral("No status set"));
        return false;
    }
    if (call && call->Marks.OverridePresence) {
        CallPresenceWarningTrace(QStringLiteral("Override presence"));
        call->Marks.OverridePresence = false;
        return false;
    }
    auto* serial = call ? dynamic_cast<TSerialCall*>(call->SerialCall.get()) : nullptr;
    if (auto* service = dynamic_cast<TServiceQCall*>(call);
        service && serial && service->CallReason == QLatin1String("Serial Call") &&
        !serial->PresenceCheckPending) {
        CallPresenceWarningTrace(QStringLiteral("Serial call presence check, recall to operator"));
        service->SetCallCause(-1);
        serial->PresenceCheckPending = true;
        service->Marks.ToDisplay = true;
        GP_UpdateHeldCallDisplay(service, service->Marks.Displayed ? 2 : 0, *this);
        return true;
    }
    // The first number of a serial call still on the operator's line: the warning below is its check.
    if (serial && dynamic_cast<TLocalCall*>(call) && serial->Count() > 0 && serial->Position == 0)
        serial->PresenceCheckPending = true;
    if (!window) return false;
    CallPresenceWarningTrace(QStringLiteral("Display Presence Warning"));
    FWindow.ClearDialingBox();
    window->ShowPresenceWarning(*contact, call ? call->CallID : -1);
    FWindow.ClearDialingBox();
    // While the window waits on a serial call, only the serial call goes on from it.
    if (serial && serial->PresenceCheckPending) SetupToolButtonState();
    return true;
}
