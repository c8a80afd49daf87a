#pragma once
// A colleague made away for the operator: the CT server (ctsim in the test's process) gives the contact
// the console's own presence status "In a meeting" (the demo's PST000001), and the operator asks to be
// warned before calling or transferring to someone whose presence says so.

#include "WindowAgainstServer.h"
#include "call_handling/DialKeyDestination.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/ServiceRegistry.h"
#include "platform/Messages.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace windowtest {

// One of the contact's presence sources is in use for it and does not report it available: the operator
// is warned before calling it.
inline bool AwayForTheOperator(TCustomContactRepository& contact) {
    const IContactPresence* presence = contact.Presence();
    if (!presence) return false;
    for (TDriverType driver : kDriverTypes) {
        const auto* status = dynamic_cast<const TCustomPresenceStatus*>(presence->Status(driver));
        if (status && status->CanSubscribe() && !status->IsAvailable()) return true;
    }
    return false;
}

// Whether the window would stop a call or transfer to the contact at the presence warning now: the prompt is
// on and a status the window's presence window follows for the contact is in use and not available. A
// source in use counts as not available until the presence server has reported the contact: a step that
// calls her waits until this is false instead of assuming that the report has come.
inline bool WarnedBeforeCalling(QWidget& window, TCustomContactRepository& contact) {
    if (!G_DBUserPreferences || !G_DBUserPreferences->GetPresenceStatusPrompt()) return false;
    const auto* warning = dynamic_cast<TWindowPresenceWarning*>(
        window.findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    if (!warning) return AwayForTheOperator(contact);
    TPresenceStatuses statuses{};
    warning->StatusesOf(contact, statuses);
    return std::any_of(statuses.begin(), statuses.end(), [](const TCustomPresenceStatus* status) {
        return status && status->CanSubscribe() && !status->IsAvailable();
    });
}

// The presence server has reported the contact: a status the window's presence window follows for her is
// in use and available. Until then a source made in use later would still stop a call at the warning.
inline bool ReportedAvailable(QWidget& window, TCustomContactRepository& contact) {
    const auto* warning = dynamic_cast<TWindowPresenceWarning*>(
        window.findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    if (!warning) return false;
    TPresenceStatuses statuses{};
    warning->StatusesOf(contact, statuses);
    return std::any_of(statuses.begin(), statuses.end(), [](const TCustomPresenceStatus* status) {
        return status && status->CanSubscribe() && status->IsAvailable();
    });
}

// Alice Anderson, the demo's colleague on 2101, as the window's number look-up finds her (Bram Holm of the
// full directory shares her number).
inline TCustomContactRepository* DemoAlice() {
    const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber("2101");
    return found ? found->Contact : nullptr;
}

// The contact the window finds for the number is known and a call to it goes through without the
// presence warning.
inline bool CallableWithoutWarning(QWidget& window, const QString& number) {
    const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(number);
    return found && found->Contact && !WarnedBeforeCalling(window, *found->Contact);
}

// The presence service comes up (the status definitions follow), then the contact gets the status.
inline void MakeAway(ctsim::TCtSimServer& server, TConsoleCore& core, TCustomContactRepository& contact) {
    G_DBUserPreferences->PresenceStatusPrompt = true;
    ctsim::TCtSimSession* session = server.LastSession();
    ASSERT_NE(session, nullptr);
    session->SendKinds(
        QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return core.DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0; },
        kStepWaitMs));
    session->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                              {"state", "add"},
                                              {"recordKind", "contactStatus"},
                                              {"record", QJsonObject{{"statusKey", "CSS900101"},
                                                                     {"contactRef", contact.ContactRef},
                                                                     {"statusRef", "PST000001"},
                                                                     {"ownerType", "USER"},
                                                                     {"doNotDisturb", "N"}}}}},
                       0);
    ASSERT_TRUE(platform::pumpUntil([&] { return AwayForTheOperator(contact); }, kStepWaitMs));
}

} // namespace windowtest
