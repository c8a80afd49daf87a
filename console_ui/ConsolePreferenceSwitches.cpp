/*
 * Answers the two presence switches from atomics: a query on the main thread refreshes them first,
 * while other threads get the values last stored there.
 */
#include "console_ui/ConsolePresence.h"

#include "platform/Messages.h"
#include "settings/DBUserPreferences.h"

TConsolePreferenceSwitches::TConsolePreferenceSwitches() {
    Refresh();
}

void TConsolePreferenceSwitches::Refresh() const {
    // The preference store changes on the main thread only.
    if (!platform::IsMainThread()) return;
    // Both switches count as on while no preferences are loaded.
    FPresence.store(!G_DBUserPreferences || G_DBUserPreferences->PresenceEnabled);
    FOnDemandBLF.store(!G_DBUserPreferences || G_DBUserPreferences->OnDemandBLFEnabled);
}

bool TConsolePreferenceSwitches::PresenceEnabled() const {
    Refresh();
    return FPresence.load();
}

bool TConsolePreferenceSwitches::OnDemandBLFEnabled() const {
    Refresh();
    return FOnDemandBLF.load();
}
