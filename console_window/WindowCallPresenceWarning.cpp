// The presence warning before the console calls or transfers to a contact: when the operator asked to be
// warned and one of the contact's presence sources says the contact is not available, the presence window
// shows the contact and the action stops; the operator goes on from the window (an action that reaches
// here while it is open closes it and goes on) or closes it. A call the operator already sent on past the
// warning carries the override mark, which lets the next check through once.

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/PresenceStatus.h"
#include "session/calls/CustomCallObject.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"

namespace {

void CallPresenceWarningTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_DisplayPresenceWarning\",\"%1\"").arg(text));
}

// One of the contact's six presence statuses is in use for the contact and does not report it available.
bool CallPresenceWarningNeeded(TCustomContactRepository& contact) {
    const IContactPresence* presence = contact.Presence();
    if (!presence) return false;
    for (int32_t driver = dtCalendar; driver <= dtKeldry; ++driver) {
        const auto* status = dynamic_cast<const TCustomPresenceStatus*>(presence->Status(driver));
        if (status && status->CanSubscribe() && !status->IsAvailable()) return true;
    }
    return false;
}

} // namespace

bool TCallPanels::DisplayPresenceWarning(TCustomCallObject* call, TCustomContactRepository* contact) {
    auto* window = dynamic_cast<TWindowPresenceWarning*>(
        FWindow.findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    TPresenceSetWarningForm* form = window ? window->Form() : nullptr;
    if (form && form->isVisible()) {
        // The operator goes on from the window: it closes and the action runs.
        CallPresenceWarningTrace(QStringLiteral("Presence already visible"));
        form->accept();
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
    if (!CallPresenceWarningNeeded(*contact)) {
        CallPresenceWarningTrace(QStringLiteral("No status set"));
        return false;
    }
    if (call && call->Marks.OverridePresence) {
        CallPresenceWarningTrace(QStringLiteral("Override presence"));
        call->Marks.OverridePresence = false;
        return false;
    }
    if (!window) return false;
    CallPresenceWarningTrace(QStringLiteral("Display Presence Warning"));
    FWindow.ClearDialingBox();
    window->ShowPresenceWarning(*contact);
    FWindow.ClearDialingBox();
    return true;
}
