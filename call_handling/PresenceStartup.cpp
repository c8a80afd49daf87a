/*
 * Decides from preferences, permissions and login state when the CTI server link and the status
 * update thread get made, and looks up the resource group whose CTI settings count.
 * GP_UpdateGlobalPresenceStatus is the switch: it runs GP_InitialisePresence and then the presence
 * link's own start, or has a running thread disable presence. The group lookups share one fallback
 * chain, which GP_GetCTIDriver and GP_GetCTIPartitions enter when they are given no group. Nothing
 * is cached here, so each call reads the current state again.
 */
#include "call_handling/PresenceStartup.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallsServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"
#include "session/links/ResourceGroupLink.h"
#include "session/messages/SessionLog.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"

#include <algorithm>

namespace {

// Counts as off until the user preferences exist.
bool OnDemandBLFEnabled() {
    return G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled;
}

// The sources whose permission lets the status update thread start; the console's own presence does not
// count.
bool AnyOutsideSourceAllowed(IPresenceStartup& presence) {
    for (const TDriverType type : {dtSkype, dtCalendar, dtXMPPonSite, dtHalcot, dtUCMA})
        if (presence.IsSourceAllowed(type)) return true;
    return false;
}

// An empty key means "no group" and is answered here without asking the link, so callers can pass
// on a key they may not have.
TRRGDetails* FindDetails(const QString& pkid) {
    return pkid.isEmpty() ? nullptr : GP_Service<IResourceGroupLink>().FindRRGDetails(pkid);
}

} // namespace

void GP_UpdateGlobalPresenceStatus() {
    GP_CatchLogContinue("GP_UpdateGlobalPresenceStatus", [] {
        IPresenceStartup& presence = GP_Service<IPresenceStartup>();
        const bool available = presence.IsPresenceAvailable();
        GP_SessionTrace({"GP_UpdateGlobalPresenceStatus", "Enable:" + GP_GetStringValue(available)});
        if (available) {
            GP_InitialisePresence();
            // Runs even when GP_InitialisePresence returned early, for instance because the thread
            // already existed. The order matters: the server link and the thread are given their
            // chance to exist first.
            GP_Service<IPresenceLink>().InitialisePresence();
        } else if (presence.StatusUpdateThreadExists()) {
            presence.DisablePresence();
        }
    });
}

void GP_InitialisePresence() {
    // Static, so that the lambda below can use it without a capture.
    static const QString kProcedure = QStringLiteral("GP_InitialisePresence");
    GP_CatchLogContinue("GP_InitialisePresence", [] {
        GP_SessionTrace({kProcedure});
        const TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        if (!agent || !agent->LoggedIn() || GP_Service<ICallsConnection>().IsFailoverInProgress()) return;
        IPresenceStartup& presence = GP_Service<IPresenceStartup>();
        // The server is made once. A later call skips this block but still goes on to the thread,
        // which may have been unwanted the first time.
        if (!presence.CTIServerCreated()) {
            // A host of blanks only counts as not specified.
            const bool named =
                G_LocalEnvironment && !G_LocalEnvironment->CTIServerInfo->Host.trimmed().isEmpty();
            if (named) {
                GP_SessionTrace({kProcedure, "Create CTIServer"});
                presence.CreateCTIServer();
            } else {
                GP_SessionTrace({kProcedure, "CTIServer not specified"});
            }
        }
        if (presence.StatusUpdateThreadExists()) return;
        // Asked again because the block above may just have created the server.
        const bool cti = presence.CTIServerCreated();
        // Two conditions must hold: a reason to run and something to watch. With the CTI server
        // and on-demand BLF the thread starts even if presence is unavailable. Without the server,
        // presence must be available and at least one outside source allowed. With the server, BLF
        // off and presence unavailable, no thread is made.
        const bool wanted = (cti && OnDemandBLFEnabled()) || presence.IsPresenceAvailable();
        if (wanted && (cti || AnyOutsideSourceAllowed(presence))) presence.CreateStatusUpdateThread();
    });
}

bool GP_IsAnyPresenceDriverActive(std::initializer_list<int32_t> driverTypes) {
    bool active = false;
    GP_CatchLogContinue("GP_IsAnyPresenceDriverActive", [&] {
        IPresenceStartup& presence = GP_Service<IPresenceStartup>();
        // Walks the known types rather than the caller's list, so a value outside 0 to
        // kDriverTypeCount - 1 is ignored and an empty list gives false. The loop ends at the
        // first active driver.
        for (int32_t type = 0; type < kDriverTypeCount && !active; ++type)
            if (std::find(driverTypes.begin(), driverTypes.end(), type) != driverTypes.end())
                active = presence.IsDriverActive(type);
    });
    return active;
}

TRRGDetails* GP_GetPriorityBasedRRG() {
    static const QString kProcedure = QStringLiteral("GP_GetPriorityBasedRRG");
    TRRGDetails* group = nullptr;
    GP_CatchLogContinue("GP_GetPriorityBasedRRG", [&] {
        IResourceGroupLink& groups = GP_Service<IResourceGroupLink>();
        const TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        if (agent) group = FindDetails(agent->RRG_Pkid());
        if (!group) {
            QString community;
            // Caught here and not by the outer handler, because an exception leaving the lambda
            // would skip the system group below. After a failure the community key is empty, which
            // finds no group, and the search goes on.
            try {
                community = groups.CommunityResourceGroupPKID();
            } catch (...) {
                GP_SessionTrace({kProcedure, "Find community resource", CaughtExceptionMessage()});
            }
            group = FindDetails(community);
        }
        if (!group) group = FindDetails(groups.SystemResourceGroupPKID());
    });
    return group;
}

QString GP_GetPriorityBasedRRGPKID() {
    const TRRGDetails* group = GP_GetPriorityBasedRRG();
    return group ? group->Record.PKID : QString();
}

// Only an empty key falls back to the priority group. An unknown one gives nullptr, so a caller
// can tell a wrong key from a missing one.
TRRGDetails* GP_GetRRGDetails(const QString& pkid) {
    TRRGDetails* group = nullptr;
    GP_CatchLogContinue("GP_GetRRGDetails",
                        [&] { group = pkid.isEmpty() ? GP_GetPriorityBasedRRG() : FindDetails(pkid); });
    return group;
}

QString GP_GetCTIDriver(TRRGDetails* group, int32_t numberType) {
    QString driver;
    GP_CatchLogContinue("GP_GetCTIDriver", [&] {
        // Replaces only the local pointer; the caller's own is untouched.
        if (!group) group = GP_GetPriorityBasedRRG();
        if (group && group->Sources) driver = group->Sources->DriverOfNumberType(numberType);
    });
    return driver;
}

QString GP_GetCTIPartitions(TRRGDetails* group) {
    QString partitions;
    GP_CatchLogContinue("GP_GetCTIPartitions", [&] {
        // The default goes in first and is overwritten only by a group that has partitions. With
        // default "P1", a group holding A and B gives "A,B", and a group with an empty list leaves
        // "P1".
        if (G_LocalEnvironment) G_LocalEnvironment->GetDefaultPartition(partitions);
        if (!group) group = GP_GetPriorityBasedRRG();
        if (group && group->Partitions && group->Partitions->Count() > 0)
            partitions = group->Partitions->PkidList();
    });
    return partitions;
}
