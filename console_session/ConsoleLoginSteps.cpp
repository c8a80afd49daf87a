/*
 * Carries out the console's own part of a login and answers two preferences for a server switch,
 * with one object registered under both interfaces. The steps work on state held elsewhere: the
 * global preferences, call history and counters, and the page locations reached through the core's
 * download wiring. The core is kept by reference, so it must outlive this object. The preferences,
 * the history and the window may each be absent; the code that needs one then skips its work or
 * falls back to a default.
 */
#include "console_session/ConsoleLoginSteps.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/SessionUtilities.h"
#include "core/ServiceRegistry.h"
#include "session/calls/PagingConfiguration.h"
#include "session/calls/ParkDevices.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/LogonDownload.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/UserHistoryU.h"

#include <memory>

TConsoleLoginSteps::TConsoleLoginSteps(TConsoleCore& core) : FCore(core) {
    GP_RegisterService<ILoginSteps>(this);
    GP_RegisterService<IFailoverPreferences>(this);
}

TConsoleLoginSteps::~TConsoleLoginSteps() {
    GP_UnregisterService<IFailoverPreferences>(this);
    GP_UnregisterService<ILoginSteps>(this);
}

void TConsoleLoginSteps::PrepareLayoutsAndHistory() {
    // The same operator logging in again keeps the layouts; another starts from the server's.
    if (G_DBUserPreferences && G_DBUserPreferences->LayoutList)
        G_DBUserPreferences->LayoutList->ClearIfNotOwner();
    if (TUserHistory* history = GP_UserHistory()) history->LoadHistoryFile();
}

// A repeated call finds the entry under the null key and returns, so "None" is added once. The
// list takes over the pointer that release gives up.
void TConsoleLoginSteps::AddNonePageLocation() {
    TSearchList<TPageLocation>& locations = FCore.DownloadWiring().DownloadedLists().PageLocations;
    if (locations.Find(QString())) return;
    auto none = std::make_unique<TPageLocation>();
    none->Name = QStringLiteral("None");
    locations.Add(QString(), none.release());
}

// The counters go back to zero with or without a window; only the park list needs one.
void TConsoleLoginSteps::ResetLoginCounters() {
    G_KeepAliveFailCounts[kaCTServer] = 0;
    G_KeepAliveFailCounts[kaPresenceServer] = 0;
    G_DirGroupNumberTotal = 0;
    G_ExtNumberTotal = 0;
    // The window shows the system's park devices again; a console without a window shows none.
    if (ICallControlWindow* window = GP_FindService<ICallControlWindow>())
        window->PopulateParkDeviceList(G_CallParkDeviceList);
}

QString TConsoleLoginSteps::RoleName(const QString& rolePkid) {
    return GP_GetRoleName(rolePkid);
}

void TConsoleLoginSteps::LoginContinued() {
    if (OnLoginContinued) OnLoginContinued();
}

// While there is no preferences object, the interface's own TAbsent answers, so the default is not
// repeated here.
bool TConsoleLoginSteps::AfterParkShowAllParkDevices() {
    return G_DBUserPreferences ? bool(G_DBUserPreferences->AfterParkShowAllParkDevices)
                               : IFailoverPreferences::TAbsent().AfterParkShowAllParkDevices();
}

bool TConsoleLoginSteps::PromptToSwitchServers() {
    return G_DBUserPreferences ? bool(G_DBUserPreferences->PromptToSwitchServers)
                               : IFailoverPreferences::TAbsent().PromptToSwitchServers();
}
