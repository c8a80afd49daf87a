/*
 * Answers three session switches on whatever thread asks: each getter calls Refresh, which reads
 * the live state on the main thread only, so another thread gets the values last stored there.
 */
#include "console_session/ConsolePresence.h"

#include "platform/Messages.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

TConsoleSessionSwitches::TConsoleSessionSwitches() {
    Refresh();
}

void TConsoleSessionSwitches::Refresh() const {
    if (!platform::IsMainThread()) return;
    FLoggedIn.store(GP_OperatorLoggedIn());
    // Until the user's preferences exist, presence and on-demand BLF count as enabled.
    FPresence.store(!G_DBUserPreferences || G_DBUserPreferences->PresenceEnabled);
    FOnDemandBLF.store(!G_DBUserPreferences || G_DBUserPreferences->OnDemandBLFEnabled);
}

bool TConsoleSessionSwitches::LoggedIn() const {
    Refresh();
    return FLoggedIn.load();
}

bool TConsoleSessionSwitches::PresenceEnabled() const {
    Refresh();
    return FPresence.load();
}

bool TConsoleSessionSwitches::OnDemandBLFEnabled() const {
    Refresh();
    return FOnDemandBLF.load();
}
